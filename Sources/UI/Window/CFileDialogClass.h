// CFileDialogClass: the window class of the hidden owner windows of the file dialogs, registered
// once at start-up under the module instance and named prefix + "FileDialog" (start-up passes
// "Halvorn LYR-305 vst "). One process-wide holder; a class of the same name that already exists
// in the process (another copy of the module registered it) counts as success and is never
// unregistered by this holder; the destructor unregisters only what init registered.
//
// Threading: init runs on the loading thread before any file dialog opens; the name is read-only
// afterwards.
#pragma once

#include "Core/CCheckedObject.h"
#include "Core/CSingleWindowClass.h"
#include "Core/CString.h"
#include "Core/Platform/PlatformWindow.h"

namespace qor {

class CErrorTrace;

class CFileDialogClass : public CCheckedObject {
public:
    constexpr CFileDialogClass() = default;
    // Unregisters the class when this holder registered it (through the member holder).
    ~CFileDialogClass() = default;
    CFileDialogClass(const CFileDialogClass&) = delete;
    CFileDialogClass& operator=(const CFileDialogClass&) = delete;

    // The one holder of the process.
    static CFileDialogClass& processClass();

    // Registers prefix + "FileDialog" with ownerWindowProc. Failure: "Unable to register window
    // class '%1' (error %2)." with the class name and the system error code in decimal.
    [[nodiscard]] CErrorTrace* init(const CString& prefix);

    const CString& name() const { return m_class.name(); }
    bool isRegistered() const { return m_class.isRegistered(); }

    // The message that starts a dialog; its second parameter is the dialog's id.
    static constexpr uint32_t kMessageStartDialog = 0x1403;
    // Runs the dialog of that id to its end (the file-dialog service sets it before it posts its
    // first start message); returns an error chain or null.
    using StartHandler = CErrorTrace* (*)(int32_t dialogId);
    static void setStartHandler(StartHandler handler);

    // Under the floating-point guard: kMessageStartDialog runs the start handler (when one is set)
    // and logs and deletes its error chain, answering 0; every other message gets the default
    // handling.
    static intptr_t ownerWindowProc(platform::WindowHandle window, uint32_t message, uintptr_t firstParam,
                                    intptr_t secondParam);

private:
    CSingleWindowClass m_class;
};

} // namespace qor
