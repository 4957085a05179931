// Headless POSIX stand-ins of the system services: an in-memory clipboard, standard error instead
// of windows and the debugger. Posted messages go through the in-process window table of
// PlatformWindow.cpp.
#include "Core/Platform/PlatformSystem.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace qor::platform {

namespace {

void* g_moduleInstance = nullptr;
FatalWindowHook g_fatalWindowHook = nullptr;

// The flag tells an empty text that was copied from no copy at all; the lock guards both.
struct Clipboard {
    std::mutex lock;
    std::u16string text;
    bool hasText = false;
};

Clipboard& clipboard()
{
    // Built on the first call, and the language makes that initialization happen once even when
    // threads race.
    static Clipboard instance;
    return instance;
}

// UTF-8 for the terminal; a zero-terminated copy of an 8-bit path.
std::string toUtf8(const CString& text)
{
    std::string out;
    for (int i = 0; i < text.length(); ++i) {
        const unsigned c = text.charAt(i);
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

} // namespace

void setModuleInstance(void* instance)
{
    g_moduleInstance = instance;
}

void* moduleInstance()
{
    return g_moduleInstance;
}

// Returns the number of units written, or 0 on failure. The terminating zero is added only if it
// fits: a 10-unit path with capacity 11 returns 10 and is terminated, while capacity 10 returns 10
// without a zero and sets truncated.
int getModuleFileName(char16_t* buffer, int capacity, bool* truncated)
{
    *truncated = false;
    if (capacity <= 0)
        return 0;
    char path[4096];
    // readlink adds no zero, so one byte of the array is kept back for the one set below.
    const ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (n <= 0)
        return 0;
    path[n] = 0;
    CString name;
    name.assignUtf8(path);
    const int length = name.length();
    const int copied = length < capacity ? length : capacity;
    for (int i = 0; i < copied; ++i)
        buffer[i] = static_cast<char16_t>(name.charAt(i));
    if (length >= capacity) {
        *truncated = true;
        return capacity;
    }
    buffer[copied] = 0;
    return copied;
}

// postWindowMessage and the message windows live with the other windows in PlatformWindow.cpp.

void clipboardPasteText(CString& out)
{
    Clipboard& c = clipboard();
    std::lock_guard<std::mutex> guard(c.lock);
    // With nothing copied yet, the caller's string stays as it was.
    if (c.hasText)
        out.assignUtf16(c.text.c_str(), static_cast<int>(c.text.size()));
}

void clipboardCopyText(const CString& text)
{
    Clipboard& c = clipboard();
    std::lock_guard<std::mutex> guard(c.lock);
    c.text.clear();
    for (int i = 0; i < text.length(); ++i)
        c.text += static_cast<char16_t>(text.charAt(i));
    c.hasText = true;
}

void debugOutput(const CString& text)
{
    std::fprintf(stderr, "%s\n", toUtf8(text).c_str());
}

// Uses XDG_CONFIG_HOME if it is an absolute path, otherwise .config below an absolute HOME:
// HOME=/home/u gives /home/u/.config. A relative value counts as unset. The folder is not created
// here, and out is left alone when the result is false.
bool getAppDataFolder(bool allUsers, CString& out)
{
    if (allUsers)
        return false;
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config && config[0] == '/') {
        out.assignUtf8(config);
        return true;
    }
    const char* home = std::getenv("HOME");
    if (!home || home[0] != '/')
        return false;
    out.assignUtf8(home);
    out.appendC("/.config");
    return true;
}

// stat follows symbolic links, so a link to a folder counts as one.
bool folderExists(const CString& path)
{
    struct stat info;
    return stat(toUtf8(path).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Makes the last path component only: its parent must exist, and a folder already there gives
// false. The process's umask takes bits away from 0777.
bool createFolder(const CString& path)
{
    return mkdir(toUtf8(path).c_str(), 0777) == 0;
}

// Hands the three texts to the hook if one is set, otherwise prints them, one per line. It does
// not end the process itself.
void runFatalErrorWindow(const CString& title, const CString& notice, const CString& details)
{
    if (!g_fatalWindowHook) {
        std::fprintf(stderr, "%s\n%s\n%s\n", toUtf8(title).c_str(), toUtf8(notice).c_str(), toUtf8(details).c_str());
        return;
    }
    FatalWindowInfo info;
    info.title = title;
    info.notice = notice;
    info.details = details;
    g_fatalWindowHook(info);
}

void setFatalWindowHook(FatalWindowHook hook)
{
    g_fatalWindowHook = hook;
}

} // namespace qor::platform
