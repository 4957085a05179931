// CFileDialog: the process-wide service through which a view asks the user for a file to open,
// a file name to save under, or a folder. createDialog registers the request, makes a hidden
// topmost owner window (class CFileDialogClass) and posts it message 0x1403 with the dialog's id,
// then returns; the system dialog opens when the thread's message loop delivers that message.
// When the user confirms, the result is raised as the request's resultEvent from the requester's
// full name on the notify server of its tree, with every listener's command queued through its
// event bridge: a requester binds resultEvent to one of its commands (listenObject) before it
// asks. A cancelled or failed dialog raises nothing. Either way the owner window is destroyed and
// the entry removed afterwards; the same happens when a dialog cannot start.
//
// A dialog starts once the calls to the host under way on the thread have returned: its start
// message, delivered inside such a call (a host that runs the editor's messages there), waits for
// the end of the code that made the call (CHostCallScope). A system dialog's loop holds what is
// below it until it closes: below a host call, the host's call and the editor's edits that leave
// through it, which would then wait for the dialog and overwrite the host's own values set
// meanwhile. Started afterwards, the loop is a top like any other (CLoopScope): the edits made
// while it is open reach the host at once.
//
// The dialogs of an editor's tree that goes (closeDialogsOf, by its notify server) go with it:
// one shown is asked to close as its Cancel closes it, with the questions and messages the dialog
// itself opened over itself, from the inside out, each from its own loop (platform::cancelDialogsOf):
// while a loop of another window runs above it (another editor's dialog, a box or dialog of the
// host's, owned by the dialog or not) it stays as it is, that window is left to its user, and the
// dialog closes once its own loop runs again and goes idle. One not shown yet is released. Neither delivers a
// result nor writes anything. The dialog's loop holds nothing of the tree: the service's code runs it,
// so the closed tree goes as soon as the code under way above the loop has returned
// (CEntryScope::runWhenReturned), whichever editor's dialog runs there.
//
// The owner window is handed to the keyboard hook for as long as it lives (CKeyboardHook's dialog
// owners): the keys typed into the dialog reach it, also while a view of the editor holds the keys.
//
// Result arguments (after a copy of resultArgs): "path" (modes 0 and 1: the folder of the chosen
// file or files with "/" separators, ending in "/"; mode 2: the chosen folder), and either
// "filename" and "extension", or with isMultiSelect "filecount" (an integer) and numbered
// "filename1", "extension1", ... A chosen name without extension gets "." + defaultExtension.
//
// Threading: requests, dialogs and results run on the requester's thread (the editor's thread);
// the registry lock guards the entries and the id counter and is never held while a dialog runs
// or a notification is raised. Ids start at 1 and are never reused.
#pragma once

#include "Core/CAttrMap.h"
#include "Core/CMap.h"
#include "Core/CMapTypes.h"
#include "Core/CString.h"
#include "Core/CStringArray.h"
#include "Core/Platform/PlatformSync.h"
#include "Core/Platform/PlatformSystem.h"

#include <cstdint>
#include <vector>

namespace qor {

class CErrorTrace;
class CObject;
class CView;

// A request; copied by value into the registry (the maps are copied node by node).
struct CFileDialogRequest {
    CFileDialogRequest() = default;
    CFileDialogRequest(const CFileDialogRequest& other) { *this = other; }
    CFileDialogRequest& operator=(const CFileDialogRequest& other);

    int32_t mode = 0;            // kModeOpen, kModeSave or kModeFolder; others are refused
    CString initialFolder = "."; // "." or empty: the system's choice
    CString defaultFileName;     // the file-name box's text (open and save)
    CString defaultExtension;    // without the dot; empty: the first filter's extension
    CStringMap filters;          // extension (no dot) -> description, walked in key order
    bool isMultiSelect = false;  // several files in mode 0; numbered result arguments
    CString resultEvent;         // the notification raised with a result
    CAttrMap resultArgs;         // copied into the notification ahead of the result
    CString folderSettingKey;    // local settings key ("adat") remembering "path"; empty: none
};

struct CFileDialogEntry {
    platform::WindowHandle ownerWindow = nullptr; // null: no such dialog
    CFileDialogRequest request;
    CString requesterName;
    int32_t notifyServerId = 0;
    bool isShown = false;     // the system dialog runs
    bool isCancelled = false; // its requester's tree went: nothing is delivered
};

class CFileDialog {
public:
    static constexpr int32_t kModeOpen = 0;
    static constexpr int32_t kModeSave = 1;
    static constexpr int32_t kModeFolder = 2;

    CFileDialog();
    ~CFileDialog();
    CFileDialog(const CFileDialog&) = delete;
    CFileDialog& operator=(const CFileDialog&) = delete;

    // The one service of the process.
    static CFileDialog& processDialogs();

    // Asks for a dialog on behalf of view (its system window places the owner window).
    [[nodiscard]] CErrorTrace* createDialog(CView& view, const CFileDialogRequest& request);
    // The same for any requester; window (may be null) places the owner window. Failures: the
    // owner window cannot be made, the remembered folder cannot be read, the start message cannot
    // be posted; nothing stays registered then.
    [[nodiscard]] CErrorTrace* createDialog(CObject& requester, platform::WindowHandle window,
                                            CFileDialogRequest request);
    // Runs the dialog of that id and delivers its result (message 0x1403); inside a call to the
    // host, once the code that made the call has returned. An unknown id does nothing; a mode
    // outside 0..2 fails with "Invalid file dialog mode." and the dialog is released.
    [[nodiscard]] CErrorTrace* handleEvent(int32_t dialogId);
    // Cancels the dialogs requested from the tree of that notify server, which goes: those shown
    // close as the user's Cancel closes them, with what they opened over themselves, once their
    // loops take it (after this returns); the others are released; none delivers a result.
    void closeDialogsOf(int32_t notifyServerId);

    // A copy of the entry of that id; an empty entry when there is none.
    CFileDialogEntry findDialog(int32_t dialogId);
    // The number of dialogs registered and not yet finished.
    int dialogCount();
    // The ids of the dialogs registered and not yet finished, in ascending order.
    std::vector<int32_t> dialogIds();
    // Whether a dialog requested from the tree of that notify server is registered and not
    // cancelled: waiting for its start or shown.
    bool hasDialogsOf(int32_t notifyServerId);

    // The strings of a result buffer of the system's open dialog, in order: each zero-terminated
    // string up to the first empty one, within units units. A string that runs to the end of the
    // buffer without a terminator is dropped.
    static void splitResultBuffer(const char16_t* buffer, int units, CStringArray& out);
    // The extension rule: the text after the last "." of name; when it is empty and
    // defaultExtension is not, "." + defaultExtension is appended to name and that is the
    // extension.
    static void completeFileName(CString& name, CString& extension, const CString& defaultExtension);

private:
    static CErrorTrace* startDialog(int32_t dialogId);
    // Runs the first dialog whose start waited for a call to the host.
    static void startWaiting(void* dialogs);
    CErrorTrace* runDialog(int32_t dialogId);
    void runFileDialog(const CFileDialogEntry& entry, CStringArray& results);
    void deliverResult(int32_t dialogId, const CStringArray& results);
    void releaseDialog(int32_t dialogId);

    CCriticalSection m_lock{4000};
    CMap<int32_t, CFileDialogEntry> m_entries;
    int32_t m_nextId = 1;
    // Dialogs whose start message came inside a call to the host, in the order they came.
    std::vector<int32_t> m_waitingStarts;
};

} // namespace qor
