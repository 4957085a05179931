// CWindowClass: the holder of the two window classes of the editor side, registered once at
// start-up under the module instance:
//   - the UI window class, named prefix + "UIWindow", of every editor window (double-click
//     messages, redraw on horizontal and vertical resizing, the arrow cursor, no background
//     brush), with the window procedure the caller gives;
//   - the bridge window class, named prefix + "Bridge", of the hidden windows of the cross-thread
//     event bridges (CUIEventBridge.h), with the bridge window procedure.
// Start-up passes the prefix "Halvorn LYR-305 ". A class of the same name that already exists in
// the process (another copy of the module registered it) counts as success and is never
// unregistered by this holder; the destructor unregisters only what init registered.
//
// Threading: init runs on the loading thread before any editor window or bridge exists; the names
// are read-only afterwards and may be read from any thread.
#pragma once

#include "CCheckedObject.h"
#include "CSingleWindowClass.h"
#include "CString.h"
#include "Platform/PlatformWindow.h"

namespace qor {

class CErrorTrace;

class CWindowClass : public CCheckedObject {
public:
    constexpr CWindowClass() = default;
    // Unregisters the UI class, then the bridge class, each only when this holder registered it
    // (the members' destructors, in reverse order of declaration).
    ~CWindowClass() = default;
    CWindowClass(const CWindowClass&) = delete;
    CWindowClass& operator=(const CWindowClass&) = delete;

    // The one holder of the process, whose class names the editor windows and bridges use.
    static CWindowClass& processClasses();

    // Registers the UI class with uiProcedure (null: plainWindowProc, for a process without an
    // editor procedure), then the bridge class. Failures, with the class name and the system
    // error code in decimal: "Unable to register window class '<name>' (error <code>)." for the
    // UI class, after which the bridge class is not tried, and "Unable to register bridge window
    // class '<name>' (error <code>)." for the bridge class.
    [[nodiscard]] CErrorTrace* init(const CString& prefix, platform::WindowProc uiProcedure = nullptr);

    const CString& uiClassName() const { return m_ui.name(); }
    const CString& bridgeClassName() const { return m_bridge.name(); }
    bool isUiClassRegistered() const { return m_ui.isRegistered(); }
    bool isBridgeClassRegistered() const { return m_bridge.isRegistered(); }

    // The least a UI window needs: WM_ERASEBKGND answered with 0 (the windows paint their whole
    // area), everything else by the default handling, under the floating-point guard.
    static intptr_t plainWindowProc(platform::WindowHandle window, uint32_t message, uintptr_t firstParam,
                                    intptr_t secondParam);

private:
    // Declared bridge first so that the UI class is unregistered first.
    CSingleWindowClass m_bridge;
    CSingleWindowClass m_ui;
};

} // namespace qor
