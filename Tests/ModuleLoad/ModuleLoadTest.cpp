// The module as a host loads it: LoadLibrary runs start-up, FreeLibrary shut-down, again and
// again; the window classes exist exactly while it is loaded; the host's floating-point control
// word survives both; the module exports only its entry point VSTPluginMain and imports only the
// system's own modules (no run-time library of its own). A
// module whose start-up fails shows the fatal error window and fails the load without hanging the
// loading thread.
#include <windows.h>

#include <gtest/gtest.h>

#include <float.h>

#include <string>
#include <vector>

namespace {

constexpr DWORD kLoadTimeoutMs = 60000;

// A path of the build machine as Wine's drive Z: shows it.
std::wstring windowsPath(const char* path)
{
    std::wstring out = L"Z:";
    for (const char* p = path; *p; ++p)
        out.push_back(*p == '/' ? L'\\' : static_cast<wchar_t>(*p));
    return out;
}

const wchar_t* const kClassNames[] = {
    L"Halvorn LYR-305 vst Timer",
    L"Halvorn LYR-305 UIWindow",
    L"Halvorn LYR-305 Bridge",
    L"Halvorn LYR-305 vst FileDialog",
};

std::string narrow(const std::wstring& text)
{
    return std::string(text.begin(), text.end());
}

bool classRegistered(HMODULE module, const wchar_t* name)
{
    WNDCLASSEXW record = {};
    record.cbSize = sizeof(record);
    return GetClassInfoExW(module, name, &record) != 0;
}

struct LoadResult {
    HMODULE module = nullptr;
    DWORD error = 0;
    bool finished = false;
};

// LoadLibraryW on a thread of its own, so that a load that never returns fails the test instead
// of hanging it.
LoadResult loadWithTimeout(const std::wstring& path)
{
    struct Job {
        std::wstring path;
        LoadResult result;
    } job{path, {}};
    HANDLE thread = CreateThread(
        nullptr, 0,
        [](LPVOID argument) -> DWORD {
            Job* job = static_cast<Job*>(argument);
            job->result.module = LoadLibraryW(job->path.c_str());
            job->result.error = job->result.module ? 0 : GetLastError();
            return 0;
        },
        &job, 0, nullptr);
    if (thread == nullptr)
        return {};
    const DWORD waited = WaitForSingleObject(thread, kLoadTimeoutMs);
    if (waited != WAIT_OBJECT_0) {
        std::fprintf(stderr, "LoadLibrary did not return within %lu ms\n", kLoadTimeoutMs);
        std::fflush(stderr);
        TerminateProcess(GetCurrentProcess(), 4);
    }
    CloseHandle(thread);
    job.result.finished = true;
    return job.result;
}

const IMAGE_DATA_DIRECTORY& directory(HMODULE module, int index)
{
    const auto* base = reinterpret_cast<const BYTE*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(base + dos->e_lfanew);
    return nt->OptionalHeader.DataDirectory[index];
}

// The names the export table lists, and the number of exported functions (named or not).
std::vector<std::string> exportedNames(HMODULE module, int& functions)
{
    std::vector<std::string> names;
    functions = 0;
    const IMAGE_DATA_DIRECTORY& entry = directory(module, IMAGE_DIRECTORY_ENTRY_EXPORT);
    if (entry.VirtualAddress == 0 || entry.Size == 0)
        return names;
    const auto* base = reinterpret_cast<const BYTE*>(module);
    const auto* exports = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + entry.VirtualAddress);
    functions = static_cast<int>(exports->NumberOfFunctions);
    const auto* nameOffsets = reinterpret_cast<const DWORD*>(base + exports->AddressOfNames);
    for (DWORD i = 0; i < exports->NumberOfNames; ++i)
        names.emplace_back(reinterpret_cast<const char*>(base + nameOffsets[i]));
    return names;
}

// Whether a module of that name is one of the system's own: present in the system folder.
bool isSystemModule(const std::string& name)
{
    wchar_t folder[MAX_PATH] = {};
    const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return false;
    std::wstring path = std::wstring(folder, length) + L"\\" + std::wstring(name.begin(), name.end());
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::vector<std::string> importedModules(HMODULE module)
{
    std::vector<std::string> names;
    const IMAGE_DATA_DIRECTORY& entry = directory(module, IMAGE_DIRECTORY_ENTRY_IMPORT);
    const auto* base = reinterpret_cast<const BYTE*>(module);
    for (const auto* import = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + entry.VirtualAddress);
         entry.VirtualAddress != 0 && import->Name != 0; ++import) {
        std::string name(reinterpret_cast<const char*>(base + import->Name));
        for (char& c : name)
            c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
        names.push_back(name);
    }
    return names;
}

std::wstring environmentValue(const wchar_t* name)
{
    std::vector<wchar_t> buffer(65536);
    const DWORD n = GetEnvironmentVariableW(name, buffer.data(), static_cast<DWORD>(buffer.size()));
    return n > 0 && n < buffer.size() ? std::wstring(buffer.data(), n) : std::wstring();
}

unsigned controlWord()
{
    return _controlfp(0, 0);
}

// The host's own word for these tests: rounding down (the guard sets rounding to nearest).
class ModuleLoadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved = controlWord();
        _controlfp(_RC_DOWN, _MCW_RC);
        hostWord = controlWord();
        SetEnvironmentVariableW(L"QOR_FATAL_WINDOW_AUTOCLOSE", L"1");
        SetEnvironmentVariableW(L"QOR_TEST_REPORT_FATAL_WINDOW", nullptr);
        SetEnvironmentVariableW(L"QOR_TEST_FATAL_WINDOW", nullptr);
    }
    void TearDown() override { _controlfp(saved, _MCW_RC); }

    unsigned saved = 0;
    unsigned hostWord = 0;
};

TEST_F(ModuleLoadTest, LoadsAndUnloadsCleanlyAgainAndAgain)
{
    const std::wstring path = windowsPath(QOR_MODULE_FILE);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        const LoadResult loaded = loadWithTimeout(path);
        ASSERT_NE(nullptr, loaded.module) << "error " << loaded.error;
        EXPECT_EQ(hostWord, controlWord());
        for (const wchar_t* name : kClassNames)
            EXPECT_TRUE(classRegistered(loaded.module, name)) << narrow(name);

        ASSERT_TRUE(FreeLibrary(loaded.module));
        EXPECT_EQ(hostWord, controlWord());
        // The classes went with the module: nothing points into its code any more.
        for (const wchar_t* name : kClassNames)
            EXPECT_FALSE(classRegistered(loaded.module, name)) << narrow(name);
    }
}

TEST_F(ModuleLoadTest, ExportsOnlyTheEntryPointAndImportsOnlySystemModules)
{
    HMODULE module = LoadLibraryW(windowsPath(QOR_MODULE_FILE).c_str());
    ASSERT_NE(nullptr, module);
    int functions = 0;
    EXPECT_EQ(exportedNames(module, functions), std::vector<std::string>{"VSTPluginMain"});
    EXPECT_EQ(functions, 1);
    EXPECT_NE(GetProcAddress(module, "VSTPluginMain"), nullptr);
    const std::vector<std::string> imports = importedModules(module);
    EXPECT_FALSE(imports.empty());
    for (const std::string& name : imports) {
        EXPECT_TRUE(name.rfind("api-ms-win-", 0) == 0 || isSystemModule(name)) << name;
        EXPECT_EQ(std::string::npos, name.find("libstdc++")) << name;
        EXPECT_EQ(std::string::npos, name.find("libgcc")) << name;
        EXPECT_EQ(std::string::npos, name.find("libwinpthread")) << name;
        EXPECT_EQ(std::string::npos, name.find("zlib")) << name;
    }
    ASSERT_TRUE(FreeLibrary(module));
}

// The fatal error window opens on the loading thread inside the loader's lock and closes (here at
// once, through QOR_FATAL_WINDOW_AUTOCLOSE); the load then fails and nothing hangs.
TEST_F(ModuleLoadTest, AFailingStartUpShowsTheFatalWindowAndFailsTheLoad)
{
    const std::wstring path = windowsPath(QOR_FAILING_MODULE_FILE);

    const LoadResult plain = loadWithTimeout(path);
    EXPECT_TRUE(plain.finished);
    EXPECT_EQ(nullptr, plain.module);
    EXPECT_EQ(static_cast<DWORD>(ERROR_DLL_INIT_FAILED), plain.error);
    EXPECT_EQ(hostWord, controlWord());

    SetEnvironmentVariableW(L"QOR_TEST_REPORT_FATAL_WINDOW", L"1");
    const LoadResult reported = loadWithTimeout(path);
    EXPECT_EQ(nullptr, reported.module);
    const std::wstring report = environmentValue(L"QOR_TEST_FATAL_WINDOW");
    EXPECT_EQ(0u, report.find(L"created\nErrorWindowClass\nCreator for 'core:object' has already been registered.\r\n"))
        << narrow(report);

    // The failure left nothing behind that stops the product from loading.
    const LoadResult product = loadWithTimeout(windowsPath(QOR_MODULE_FILE));
    ASSERT_NE(nullptr, product.module);
    EXPECT_TRUE(FreeLibrary(product.module));
}

} // namespace
