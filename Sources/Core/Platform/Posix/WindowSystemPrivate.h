// The headless stand-in's one table of windows, shared by the POSIX files of the platform layer:
// hidden message and tool windows (PlatformWindow.cpp, PlatformSystem.h's posting), the editor's
// visible windows with their screen rectangle and pixel surface (PlatformUIWindow.cpp), and the
// window contexts that draw into those surfaces (PlatformGraphics.cpp).
//
// Threading: one lock guards the whole table; a procedure is never called under it.
#pragma once

#include "Core/Platform/PlatformGraphics.h"
#include "Core/Platform/PlatformSystem.h"
#include "Core/Platform/PlatformWindow.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace qor::platform::posix {

using Clock = std::chrono::steady_clock;

struct Timer {
    uint32_t elapseMs = 0;
    Clock::time_point due;
};

struct Window {
    uint32_t thread = 0;
    WindowProc procedure = nullptr; // null for the plain message windows
    void* userData = nullptr;
    std::map<uintptr_t, Timer> timers;
    // Visible editor windows (createWindow) only.
    bool isUi = false;
    uint32_t style = 0;
    uint32_t exStyle = 0;
    uintptr_t parent = 0;
    bool visible = false;
    std::u16string title;
    PixelRect rect;               // screen pixels
    std::vector<uint8_t> surface; // 4 bytes per pixel of rect's size, rows top-down
    PixelRect update;             // bounding box of the update region, client pixels; empty: none
};

struct Posted {
    uintptr_t window;
    PostedMessage message;
};

struct WindowSystem {
    std::mutex lock;
    uintptr_t nextId = 0x1000;
    std::map<uintptr_t, Window> windows;
    std::map<uint32_t, std::deque<Posted>> queues; // by thread
    std::map<std::u16string, WindowProc> classes;
    std::vector<uintptr_t> zOrder;        // visible editor windows' order, top first
    uintptr_t focus = 0;                  // the window with the keyboard focus
    std::map<uint32_t, bool> quitPending; // by thread
};

// The table; never destroyed (exit-time destructors of window-class holders still use it).
WindowSystem& windowSystem();

inline uintptr_t idOf(WindowHandle window)
{
    return reinterpret_cast<uintptr_t>(window);
}

inline WindowHandle handleOf(uintptr_t id)
{
    return reinterpret_cast<WindowHandle>(id);
}

inline std::u16string keyOf(const CString& name)
{
    std::u16string out;
    for (int i = 0; i < name.length(); ++i)
        out += static_cast<char16_t>(name.charAt(i));
    return out;
}

// A new window of the calling thread in the table (under the lock).
WindowHandle addWindow(WindowSystem& system, WindowProc procedure);

} // namespace qor::platform::posix
