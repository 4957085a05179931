/*
 * Starts a program as a child process with CreateProcessW, waits for it up to the time limit and
 * turns its exit code into a ChildOutcome. Windows passes one command line instead of an argument
 * list, so runChild converts each UTF-8 argument to UTF-16 and quotes it for the child to split
 * again.
 */
#include "ChildProcess.h"

#include <windows.h>

#include <cstdio>

namespace qor::conformance {
namespace {

std::wstring wide(const std::string& text)
{
    if (text.empty())
        return {};
    // The first call only measures, the second converts. With an explicit length no terminating
    // zero is counted.
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), length);
    return out;
}

std::string narrow(const std::wstring& text)
{
    if (text.empty())
        return {};
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), length, nullptr, nullptr);
    return out;
}

// One argument as the C run time's command-line parser reads it back: quoted when it holds a
// space, a tab or a quote; backslashes doubled only where a quote follows them.
void appendQuoted(std::wstring& line, const std::wstring& argument)
{
    // An empty argument goes on to be quoted, as it would otherwise vanish from the line.
    if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring::npos) {
        line += argument;
        return;
    }
    line += L'"';
    size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Before a quote the pending backslashes are doubled and one more escapes the quote: one
        // backslash and a quote become three backslashes and a quote. Before any other character
        // they stay as they are.
        line.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        line += c;
    }
    // The closing quote follows, so trailing backslashes are doubled, or the last would escape it.
    line.append(backslashes * 2, L'\\');
    line += L'"';
}

} // namespace

std::string currentProgramPath()
{
    wchar_t path[MAX_PATH * 4];
    const DWORD length = GetModuleFileNameW(nullptr, path, static_cast<DWORD>(sizeof(path) / sizeof(path[0])));
    return narrow(std::wstring(path, length));
}

ChildOutcome runChild(const std::string& program, const std::vector<std::string>& arguments, int timeLimitSeconds)
{
    ChildOutcome outcome;
    const std::wstring application = wide(program);
    std::wstring line;
    appendQuoted(line, application);
    for (const std::string& argument : arguments) {
        line += L' ';
        appendQuoted(line, wide(argument));
    }
    // What the runner printed must come before the child's lines.
    std::fflush(stdout);
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    // CreateProcessW may write to the command line, hence the modifiable buffer. TRUE lets the
    // child inherit handles.
    if (!CreateProcessW(application.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                        &process)) {
        outcome.reason = "CreateProcess failed with error " + std::to_string(GetLastError());
        return outcome;
    }
    // The thread handle is not needed and would leak if left open.
    CloseHandle(process.hThread);
    const DWORD waited = WaitForSingleObject(process.hProcess, static_cast<DWORD>(timeLimitSeconds) * 1000u);
    // Any result but the process ending takes this path, a failed wait included.
    if (waited != WAIT_OBJECT_0) {
        TerminateProcess(process.hProcess, 1);
        // TerminateProcess only requests the end, so this waits until the process is gone.
        WaitForSingleObject(process.hProcess, INFINITE);
        CloseHandle(process.hProcess);
        outcome.kind = ChildOutcome::Kind::TimedOut;
        outcome.reason = "timed out after " + std::to_string(timeLimitSeconds) + " s";
        return outcome;
    }
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hProcess);
    // An unhandled exception ends a process with its exception code (0xC0000005 and the like).
    if (code >= 0xC0000000u) {
        char text[64];
        std::snprintf(text, sizeof(text), "exception 0x%08lX", static_cast<unsigned long>(code));
        outcome.kind = ChildOutcome::Kind::Crashed;
        outcome.reason = text;
        return outcome;
    }
    outcome.kind = ChildOutcome::Kind::Exited;
    outcome.exitCode = static_cast<int>(code);
    return outcome;
}

void prepareChildProcess()
{
    // Set in the child itself, so that a crash ends it at once instead of holding it in a dialog
    // until the time limit.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
}

} // namespace qor::conformance
