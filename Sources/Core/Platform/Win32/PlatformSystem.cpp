// Win32 system services: thin wrappers over the system calls.
#include "Core/Platform/PlatformSystem.h"

#include "Win32Private.h"

#include <windows.h>
#include <shlobj.h>

namespace qor::platform {

using win32::instanceOrProgram;
using win32::wideCopy;
using win32::wideText;

namespace {

// Null until setModuleInstance runs; instanceOrProgram then falls back to the program's own
// module.
HINSTANCE g_moduleInstance = nullptr;
// Once set, runFatalErrorWindow reports its window here and then closes it without waiting for the
// user.
FatalWindowHook g_fatalWindowHook = nullptr;

constexpr wchar_t kErrorWindowClass[] = L"ErrorWindowClass";
constexpr int kErrorWindowSize = 600;

// Reads a window's text in two steps: ask for the length, then copy into a buffer of that size. A
// null window or one without text gives an empty string.
CString windowText(HWND window)
{
    CString text;
    if (!window)
        return text;
    const int length = GetWindowTextLengthW(window);
    if (length <= 0)
        return text;
    CString buffer;
    // Makes the string 16-bit before it is resized, because the text is written through
    // buffer16().
    buffer.assignUtf16(u"");
    buffer.resize(length, false);
    // The size passed counts the terminator, so the buffer needs room for one unit beyond length.
    const int got = GetWindowTextW(window, reinterpret_cast<wchar_t*>(buffer.buffer16()), length + 1);
    // GetWindowTextLengthW may report more than the real length, so the string is cut to what was
    // copied.
    buffer.resize(got > 0 ? got : 0, true);
    return buffer;
}

// A hidden popup of a system class: the owner the clipboard needs (SetClipboardData fails after
// OpenClipboard(NULL) and EmptyClipboard), and a receiver of posted messages.
HWND createHiddenWindow()
{
    return CreateWindowExW(WS_EX_TOOLWINDOW, L"STATIC", L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                           instanceOrProgram(), nullptr);
}

bool autoCloseRequested()
{
    wchar_t value[8] = {};
    const DWORD n = GetEnvironmentVariableW(L"QOR_FATAL_WINDOW_AUTOCLOSE", value, 8);
    // GetEnvironmentVariableW gives 0 for an unset variable and the needed size for one that does
    // not fit, so this accepts exactly the text "1".
    return n == 1 && value[0] == L'1';
}

// Closing ends the message loop and leaves the window alive. DefWindowProcW would destroy it on
// WM_CLOSE, but runFatalErrorWindow destroys it itself after the loop.
LRESULT CALLBACK fatalErrorWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_CLOSE) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// Creates a visible child control with its own font. The font goes to the caller, who deletes it
// once the control is gone. When the control cannot be created, *font is not written, so the
// caller has to set it to null beforehand.
HWND createFatalChild(HWND parent, const wchar_t* className, DWORD style, const CString& text, int x, int y, int width,
                      int height, HFONT* font)
{
    const CString wide = wideCopy(text);
    HWND child = CreateWindowExW(WS_EX_TOPMOST, className, wideText(wide), WS_CHILD | style, x, y, width, height,
                                 parent, nullptr, instanceOrProgram(), nullptr);
    if (!child)
        return nullptr;
    LOGFONTW logFont = {};
    // A negative height asks for characters 12 units high; a positive one would measure the whole
    // cell, internal leading included.
    logFont.lfHeight = -12;
    lstrcpynW(logFont.lfFaceName, L"Verdana", LF_FACESIZE);
    *font = CreateFontIndirectW(&logFont);
    if (*font)
        SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(*font), TRUE);
    ShowWindow(child, SW_SHOW);
    return child;
}

// Collects what the window really looks like, read back from the system, and hands it to the hook.
// The caller checks that the hook is set; a missing details control merely gives an empty text and
// editReadOnly false.
void reportFatalWindow(HWND window, HWND notice, HWND details, const RECT& workArea)
{
    FatalWindowInfo info;
    info.created = true;
    info.workAreaRight = workArea.right;
    info.workAreaBottom = workArea.bottom;
    RECT rect = {};
    GetWindowRect(window, &rect);
    info.x = rect.left;
    info.y = rect.top;
    info.width = rect.right - rect.left;
    info.height = rect.bottom - rect.top;
    wchar_t className[64] = {};
    const int n = GetClassNameW(window, className, 64);
    info.className.assignUtf16(reinterpret_cast<const char16_t*>(className), n > 0 ? n : 0);
    info.title = windowText(window);
    info.notice = windowText(notice);
    info.details = windowText(details);
    info.editReadOnly = details && (GetWindowLongW(details, GWL_STYLE) & ES_READONLY) != 0;
    info.topmost = (GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
    g_fatalWindowHook(info);
}

} // namespace

// Set this before classes are registered: a class belongs to the instance it was registered under,
// and unregistering looks it up under the current one.
void setModuleInstance(void* instance)
{
    g_moduleInstance = static_cast<HINSTANCE>(instance);
}

void* moduleInstance()
{
    return g_moduleInstance;
}

// Returns the number of units written without the terminator, or 0 on failure. With no instance
// set, the path is that of the program's executable.
int getModuleFileName(char16_t* buffer, int capacity, bool* truncated)
{
    *truncated = false;
    if (capacity <= 0)
        return 0;
    // Clears an error left by an earlier call, which the truncation test below would otherwise
    // take for its own.
    SetLastError(ERROR_SUCCESS);
    const DWORD n =
        GetModuleFileNameW(g_moduleInstance, reinterpret_cast<wchar_t*>(buffer), static_cast<DWORD>(capacity));
    // A path that does not fit returns the capacity itself and sets an error: with a capacity of
    // 100, a path of 150 units gives 100 and truncated becomes true.
    if (n == static_cast<DWORD>(capacity) && GetLastError() != ERROR_SUCCESS)
        *truncated = true;
    return static_cast<int>(n);
}

// Queues the message and returns without waiting for it to be handled. The result is 0 or a
// Windows error code.
uint32_t postWindowMessage(WindowHandle window, uint32_t message, uintptr_t firstParam, intptr_t secondParam)
{
    // PostMessage without a window would post to the calling thread instead, where nobody waits
    // for the message.
    if (!window)
        return kErrorInvalidWindowHandle;
    if (PostMessageW(static_cast<HWND>(window), message, static_cast<WPARAM>(firstParam),
                     static_cast<LPARAM>(secondParam)))
        return 0;
    return GetLastError();
}

WindowHandle createMessageWindow()
{
    return createHiddenWindow();
}

void destroyMessageWindow(WindowHandle window)
{
    if (window)
        DestroyWindow(static_cast<HWND>(window));
}

// Removes one message from the queue without dispatching it, and returns false at once when none
// waits. Call it on the thread that created the window, since a queue belongs to its thread.
bool takePostedMessage(WindowHandle window, PostedMessage* out)
{
    MSG msg;
    if (!PeekMessageW(&msg, static_cast<HWND>(window), 0, 0, PM_REMOVE))
        return false;
    out->message = msg.message;
    out->firstParam = msg.wParam;
    out->secondParam = msg.lParam;
    return true;
}

// Leaves out unchanged when the clipboard cannot be opened or offers no Unicode text.
void clipboardPasteText(CString& out)
{
    HWND owner = createHiddenWindow();
    if (!OpenClipboard(owner)) {
        if (owner)
            DestroyWindow(owner);
        return;
    }
    // The handle stays the clipboard's property: it is unlocked but not freed here, and the text
    // has to be copied before CloseClipboard.
    HANDLE data = GetClipboardData(CF_UNICODETEXT);
    if (data) {
        const wchar_t* text = static_cast<const wchar_t*>(GlobalLock(data));
        if (text) {
            // The block is foreign: read no further than its size, even without a terminator.
            const SIZE_T units = GlobalSize(data) / sizeof(wchar_t);
            SIZE_T length = 0;
            while (length < units && text[length] != 0)
                ++length;
            out.assignUtf16(reinterpret_cast<const char16_t*>(text), static_cast<int>(length));
            GlobalUnlock(data);
        }
    }
    CloseClipboard();
    if (owner)
        DestroyWindow(owner);
}

// Replaces the clipboard's contents with the text. If the clipboard cannot be opened, its contents
// stay as they were.
void clipboardCopyText(const CString& text)
{
    HWND owner = createHiddenWindow();
    if (!OpenClipboard(owner)) {
        if (owner)
            DestroyWindow(owner);
        return;
    }
    EmptyClipboard();
    // Two bytes for each UTF-16 unit plus a terminator: 3 units need 8 bytes, an empty text 2.
    const SIZE_T bytes = 2 * static_cast<SIZE_T>(text.length()) + 2;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, bytes);
    wchar_t* target = block ? static_cast<wchar_t*>(GlobalLock(block)) : nullptr;
    if (target) {
        for (int i = 0; i < text.length(); ++i)
            target[i] = static_cast<wchar_t>(text.charAt(i));
        target[text.length()] = 0;
        // The block must be unlocked before SetClipboardData. If that call succeeds, the system
        // owns the block and it must not be freed here.
        GlobalUnlock(block);
        if (!SetClipboardData(CF_UNICODETEXT, block))
            GlobalFree(block); // the clipboard did not take it over
    } else if (block) {
        GlobalFree(block);
    }
    // Close first: the owner window has to exist while the clipboard is open.
    CloseClipboard();
    if (owner)
        DestroyWindow(owner);
}

void debugOutput(const CString& text)
{
    const CString wide = wideCopy(text);
    OutputDebugStringW(wideText(wide));
}

// Gives the application data folder shared by all users or that of the current user. On failure
// out keeps its value.
bool getAppDataFolder(bool allUsers, CString& out)
{
    wchar_t path[MAX_PATH] = {};
    const int folder = allUsers ? CSIDL_COMMON_APPDATA : CSIDL_APPDATA;
    if (FAILED(SHGetFolderPathW(nullptr, folder, nullptr, 0, path)))
        return false;
    path[MAX_PATH - 1] = 0;
    out.assignUtf16(reinterpret_cast<const char16_t*>(path));
    return true;
}

bool folderExists(const CString& path)
{
    const CString wide = wideCopy(path);
    const DWORD attributes = GetFileAttributesW(wideText(wide));
    // INVALID_FILE_ATTRIBUTES has all bits set, so without the first test a missing path would
    // pass as a folder. A plain file gives false.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool createFolder(const CString& path)
{
    const CString wide = wideCopy(path);
    // Creates just the last part of the path; a missing parent or an existing folder gives false.
    return CreateDirectoryW(wideText(wide), nullptr) != 0;
}

// Shows the error window and blocks in its own message loop until the window is closed. If the
// class cannot be registered, or the work area or window cannot be had, it returns without showing
// anything.
void runFatalErrorWindow(const CString& title, const CString& notice, const CString& details)
{
    HINSTANCE instance = instanceOrProgram();
    WNDCLASSW windowClass = {};
    windowClass.style = CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = fatalErrorWindowProc;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    // A system colour used as a class brush is passed as its index plus one.
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_MENU + 1));
    windowClass.lpszClassName = kErrorWindowClass;
    if (!RegisterClassW(&windowClass))
        return;

    RECT workArea = {};
    HWND window = nullptr;
    if (SystemParametersInfoW(SPI_GETWORKAREA, 0, &workArea, 0)) {
        const CString wideTitle = wideCopy(title);
        // With a work area of 1920 by 1040 at the origin, the window goes to x = (1920 - 600) / 2
        // = 660 and y = (1040 - 600) / 2 = 220.
        window = CreateWindowExW(WS_EX_TOPMOST | WS_EX_DLGMODALFRAME, kErrorWindowClass, wideText(wideTitle),
                                 WS_POPUP | WS_OVERLAPPEDWINDOW, (workArea.right - kErrorWindowSize) / 2,
                                 (workArea.bottom - kErrorWindowSize) / 2, kErrorWindowSize, kErrorWindowSize, nullptr,
                                 nullptr, instance, nullptr);
    }
    if (window) {
        ShowWindow(window, SW_SHOWNORMAL);
        RECT client = {};
        GetClientRect(window, &client);
        const int w = client.right - client.left;
        const int h = client.bottom - client.top;
        HFONT noticeFont = nullptr;
        HFONT detailsFont = nullptr;
        // The notice takes the upper third and the details the rest, with margins of 10. For a
        // client area 560 high, h / 3 is 186: the notice spans 10 to 176 and the details 196 to
        // 550.
        HWND noticeWindow = createFatalChild(window, L"STATIC", 0, notice, 10, 10, w - 20, h / 3 - 20, &noticeFont);
        HWND detailsWindow = createFatalChild(
            window, L"EDIT", WS_VSCROLL | WS_HSCROLL | ES_READONLY | ES_AUTOHSCROLL | ES_AUTOVSCROLL | ES_MULTILINE,
            details, 10, h / 3 + 10, w - 20, h - h / 3 - 20, &detailsFont);

        if (g_fatalWindowHook)
            reportFatalWindow(window, noticeWindow, detailsWindow, workArea);
        // The message is posted, not sent, so it waits in the queue until the loop below takes it
        // and the window procedure turns it into a quit.
        if (g_fatalWindowHook || autoCloseRequested())
            PostMessageW(window, WM_CLOSE, 0, 0);

        MSG msg;
        // GetMessageW gives 0 for WM_QUIT and -1 for an error; both end the loop.
        while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        DestroyWindow(window);
        // The fonts outlive the window only until here.
        if (noticeFont)
            DeleteObject(noticeFont);
        if (detailsFont)
            DeleteObject(detailsFont);
    }
    // A class can be unregistered only after its windows are destroyed. Removing it lets a later
    // call register the name again.
    UnregisterClassW(kErrorWindowClass, instance);
}

void setFatalWindowHook(FatalWindowHook hook)
{
    g_fatalWindowHook = hook;
}

} // namespace qor::platform
