// The module as a host loads it (LYR-305.dll, under Windows): its editor opened, the preset
// manager opened by its button and bank Load clicked, all through the windows' messages; once
// the system's Open dialog stands the host closes the editor, the dialog goes, the host deletes the
// effect and unloads the module. The host's thread then goes on: it sends and dispatches messages,
// runs a timer and makes and destroys windows, a dialog window among them, and the hooks the host
// set on its thread before it loaded the module see each of them. A hook the module left on the
// thread would be called first and run into the unloaded module's code: the system then ends the
// process, or (Wine, as 64-bit Windows does with a fault inside a callback from the system) drops
// the fault and the call with it, so that the hooks after it (the host's) no longer see anything.
// The views' places are read from the same product linked into this program, which shows the same
// windows. Run in a process of its own.
#include "ProductUndoStepsSupport.h"

#include "MessagePump.h"

#include "Core/StreamTestFolder.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <optional>
#include <cstdlib>
#include <cwchar>
#include <functional>
#include <string>
#include <vector>

#if defined(_WIN32) && defined(QOR_MODULE_FILE)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace qor::test::product_module_unload {
namespace {

constexpr wchar_t kWindowClass[] = L"Halvorn LYR-305 UIWindow";
constexpr wchar_t kDialogOwnerClass[] = L"Halvorn LYR-305 vst FileDialog";

// A path of the build machine as Wine's drive Z: shows it.
std::wstring windowsPath(const char* path)
{
    std::wstring out = L"Z:";
    for (const char* p = path; *p; ++p)
        out.push_back(*p == '/' ? L'\\' : static_cast<wchar_t>(*p));
    return out;
}

bool hasClass(HWND window, const wchar_t* name)
{
    wchar_t found[64] = {};
    return GetClassNameW(window, found, 64) > 0 && wcscmp(found, name) == 0;
}

bool isOfModule(HWND window, HMODULE module)
{
    return reinterpret_cast<HMODULE>(GetClassLongPtrW(window, GCLP_HMODULE)) == module;
}

std::vector<HWND> threadWindows()
{
    std::vector<HWND> windows;
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND window, LPARAM data) {
            reinterpret_cast<std::vector<HWND>*>(data)->push_back(window);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&windows));
    return windows;
}

// A shown window of the module's window class, other than except; null when there is none.
HWND shownModuleWindow(HMODULE module, HWND except)
{
    for (HWND window : threadWindows()) {
        if (window != except && hasClass(window, kWindowClass) && isOfModule(window, module) && IsWindowVisible(window))
            return window;
    }
    return nullptr;
}

// The module's file dialog: a dialog window of the system's owned by the module's dialog owner.
HWND moduleFileDialog(HMODULE module)
{
    for (HWND window : threadWindows()) {
        const HWND owner = GetWindow(window, GW_OWNER);
        if (hasClass(window, L"#32770") && owner != nullptr && hasClass(owner, kDialogOwnerClass) &&
            isOfModule(owner, module))
            return window;
    }
    return nullptr;
}

// A left click at a point of a window (window pixels), as the system sends it.
void clickAt(HWND window, double x, double y)
{
    const LPARAM at = MAKELPARAM(static_cast<int>(x + 0.5), static_cast<int>(y + 0.5));
    SendMessageW(window, WM_MOUSEMOVE, 0, at);
    SendMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessageW(window, WM_LBUTTONUP, 0, at);
}

struct Point {
    double x = 0;
    double y = 0;
};
Point middleOf(const CView& view)
{
    return {view.totalRect.x + view.totalRect.width / 2.0, view.totalRect.y + view.totalRect.height / 2.0};
}

// The host's own hooks: what they saw of the probe's messages and windows.
constexpr UINT kProbeMessage = WM_APP + 0x305;
constexpr WPARAM kProbeSent = 0x5e;
constexpr WPARAM kProbePosted = 0x90;
struct HostHooksSaw {
    bool sent = false;
    bool sentReturned = false;
    bool retrieved = false;
    int created = 0;
};
HostHooksSaw g_saw;

LRESULT CALLBACK hostSentHook(int code, WPARAM first, LPARAM second)
{
    const auto* sent = reinterpret_cast<const CWPSTRUCT*>(second);
    if (code == HC_ACTION && sent->message == kProbeMessage && sent->wParam == kProbeSent)
        g_saw.sent = true;
    return CallNextHookEx(nullptr, code, first, second);
}
LRESULT CALLBACK hostSentReturnHook(int code, WPARAM first, LPARAM second)
{
    const auto* done = reinterpret_cast<const CWPRETSTRUCT*>(second);
    if (code == HC_ACTION && done->message == kProbeMessage && done->wParam == kProbeSent)
        g_saw.sentReturned = true;
    return CallNextHookEx(nullptr, code, first, second);
}
LRESULT CALLBACK hostRetrievedHook(int code, WPARAM first, LPARAM second)
{
    const auto* retrieved = reinterpret_cast<const MSG*>(second);
    if (code == HC_ACTION && retrieved->message == kProbeMessage && retrieved->wParam == kProbePosted)
        g_saw.retrieved = true;
    return CallNextHookEx(nullptr, code, first, second);
}
LRESULT CALLBACK hostCreationHook(int code, WPARAM first, LPARAM second)
{
    if (code == HCBT_CREATEWND)
        ++g_saw.created;
    return CallNextHookEx(nullptr, code, first, second);
}

// The host's hooks on its thread for as long as this lives.
class HostHooks {
public:
    HostHooks()
    {
        const int kinds[] = {WH_CALLWNDPROC, WH_CALLWNDPROCRET, WH_GETMESSAGE, WH_CBT};
        const HOOKPROC procs[] = {hostSentHook, hostSentReturnHook, hostRetrievedHook, hostCreationHook};
        for (int i = 0; i < 4; ++i)
            m_hooks[i] = SetWindowsHookExW(kinds[i], procs[i], nullptr, GetCurrentThreadId());
    }
    ~HostHooks()
    {
        for (HHOOK hook : m_hooks)
            UnhookWindowsHookEx(hook);
    }
    HostHooks(const HostHooks&) = delete;
    HostHooks& operator=(const HostHooks&) = delete;
    bool isSet() const
    {
        return std::all_of(std::begin(m_hooks), std::end(m_hooks), [](HHOOK hook) { return hook != nullptr; });
    }

private:
    HHOOK m_hooks[4] = {};
};

constexpr char kReportVariable[] = "QOR_TEST_MODULE_UNLOAD_REPORT";

std::function<void()> g_tick;
void CALLBACK onTick(HWND, UINT, UINT_PTR, DWORD)
{
    if (g_tick)
        g_tick();
}

class ProductModuleUnloadTest : public WindowMessageFixture {
protected:
    static void SetUpTestSuite() { startModule(nullptr, "vst-product-module-unload"); }

    // The whole run; empty when the thread went on, else what went wrong before the module went.
    std::string unloadAfterTheDialogThenRunTheThread()
    {
        // Where the preset manager's button and bank Load stand, in the product linked in.
        if (!host.openEditor())
            return "the linked product's editor did not open: " + host.error();
        settle();
        auto* open = dynamic_cast<CAudioWrapperVSTEditor*>(instance(host).getEditor());
        const CView* presets = find<CView>(open->renderer()->rootView, ".button-row.presets.button");
        CWindowRenderer* manager = openPresetManagerBesideTheEditor();
        const CView* load = manager != nullptr ? find<CView>(manager->rootView, ".c.banks.buttons.load") : nullptr;
        if (presets == nullptr || load == nullptr)
            return "the preset manager's button or bank Load was not found";
        const Point presetsAt = middleOf(*presets);
        const Point loadAt = middleOf(*load);
        host.closeEditor();
        settle();

        const std::wstring path = windowsPath(QOR_MODULE_FILE);
        const HostHooks hostHooks;
        if (!hostHooks.isSet())
            return "the host's hooks could not be set";
        {
            testhost::TestHost module;
            if (!module.open(QOR_MODULE_FILE))
                return "the module did not open: " + module.error();
            const HMODULE loaded = GetModuleHandleW(path.c_str());
            module.resume();
            if (!module.openEditor())
                return "the module's editor did not open: " + module.error();
            pumpFor(200);
            const HWND main =
                FindWindowExW(static_cast<HWND>(module.editorFrame().handle()), nullptr, kWindowClass, nullptr);
            if (main == nullptr)
                return "the module's main window was not found";
            clickAt(main, presetsAt.x, presetsAt.y);
            HWND managerWindow = nullptr;
            pumpUntil([&] { return (managerWindow = shownModuleWindow(loaded, main)) != nullptr; }, 5000);
            if (managerWindow == nullptr)
                return "the module's preset manager did not open";
            pumpFor(200);

            // Once the Open dialog stands, the host closes the editor from a timer of its thread,
            // which the dialog's loop runs.
            bool closed = false;
            g_tick = [&] {
                if (closed || moduleFileDialog(loaded) == nullptr || !IsWindowVisible(moduleFileDialog(loaded)))
                    return;
                closed = true;
                module.closeEditor();
            };
            const UINT_PTR timer = SetTimer(nullptr, 0, 20, onTick);
            clickAt(managerWindow, loadAt.x, loadAt.y);
            const bool gone = pumpUntil([&] { return closed && moduleFileDialog(loaded) == nullptr; }, 15000);
            KillTimer(nullptr, timer);
            g_tick = nullptr;
            if (!closed)
                return "the module's Open dialog did not open";
            if (!gone)
                return "the closed editor's Open dialog stayed";
            pumpFor(200);
            void* entry = reinterpret_cast<void*>(GetProcAddress(loaded, "VSTPluginMain"));
            module.close();
            MEMORY_BASIC_INFORMATION info{};
            VirtualQuery(entry, &info, sizeof(info));
            std::fprintf(stderr, "DEBUG entry %p state %lx handle %p\n", entry, (unsigned long)info.State,
                         (void*)GetModuleHandleW(path.c_str()));
            if (GetModuleHandleW(path.c_str()) != nullptr)
                return "the module stayed loaded";
        }

        // The host's thread goes on: sent messages, dispatched ones, a timer, windows made and
        // destroyed, a dialog window among them; its hooks see them.
        g_saw = {};
        HWND probe = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
        SendMessageW(probe, kProbeMessage, kProbeSent, 0);
        PostMessageW(probe, kProbeMessage, kProbePosted, 0);
        HWND dialog =
            CreateWindowExW(0, MAKEINTATOM(32770), L"", WS_POPUP, 0, 0, 10, 10, probe, nullptr, nullptr, nullptr);
        SendMessageW(dialog, WM_NULL, 0, 0);
        DestroyWindow(dialog);
        pumpFor(50);
        std::string problems;
        if (probe == nullptr || dialog == nullptr)
            problems += "a window was not made; ";
        if (g_saw.created < 2)
            problems += "the host's WH_CBT hook missed a window made; ";
        if (!g_saw.sent)
            problems += "the host's WH_CALLWNDPROC hook missed a message sent; ";
        if (!g_saw.sentReturned)
            problems += "the host's WH_CALLWNDPROCRET hook missed a message sent; ";
        if (!g_saw.retrieved)
            problems += "the host's WH_GETMESSAGE hook missed a message posted; ";
        int ticks = 0;
        g_tick = [&] { ++ticks; };
        const UINT_PTR timer = SetTimer(nullptr, 0, 10, onTick);
        pumpUntil([&] { return ticks >= 3; }, 2000);
        KillTimer(nullptr, timer);
        g_tick = nullptr;
        DestroyWindow(probe);
        if (ticks < 3)
            problems += "the thread's timer did not run";
        return problems;
    }
};

TEST_F(ProductModuleUnloadTest, TheHostsThreadGoesOnOnceTheModuleWhoseEditorsDialogClosedIsUnloaded)
{
    // The run's process tells what went wrong through a file named in its environment. That
    // process runs this test again up to the run: there the name is already set.
    std::optional<streamtest::TestFolder> folder;
    char named[1024] = {};
    if (GetEnvironmentVariableA(kReportVariable, named, sizeof(named)) == 0) {
        folder.emplace("module-unload");
        ASSERT_TRUE(SetEnvironmentVariableA(kReportVariable, folder->file("problems.txt").c_str()));
    }
    EXPECT_EXIT(
        {
            const DWORD length = GetEnvironmentVariableA(kReportVariable, named, sizeof(named));
            const std::string problems = unloadAfterTheDialogThenRunTheThread();
            if (length > 0 && length < sizeof(named)) {
                if (std::FILE* out = std::fopen(named, "wb")) {
                    std::fputs(problems.c_str(), out);
                    std::fclose(out);
                }
            }
            std::_Exit(problems.empty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    SetEnvironmentVariableA(kReportVariable, nullptr);
    ASSERT_TRUE(folder.has_value());
    EXPECT_EQ("", folder->get("problems.txt"));
}

} // namespace
} // namespace qor::test::product_module_unload

#endif
