// CEditorSnapshot: a picture of one editor window as the product draws it, for review and for
// checks that drawing stays the same run to run. The run does what a host and the module do:
//   1. writes the local settings "ui-scale" and "ui-color-scheme" (so start-up reads the scale);
//   2. starts the application as the module's entry point does (AppInit);
//   3. makes a top-level window of its own to stand for the host's editor frame, builds the editor
//      tree from "UserInterface.xml" under a root whose "ParentWindow" is that window (as the
//      editor's open call will), so the main window opens as its child;
//   3a. sets each user setting of "settings" through its shared attribute ("ui.global-data.<name>"
//      or "ui.local-data.<name>"), as the settings window would, so the open window follows it;
//   4. gives the host window the editor's size, shows it, and dispatches messages until the window
//      has rendered and nothing is left to paint;
//   5. copies the window's client area (CWindowSnapshot), with outline set draws every view's total
//      rectangle and name over it (CViewOutline), and writes
//      <output folder>/<window>-<scheme>-<scale>.png (with outline: ...-<scale>-outline.png; each
//      setting of step 3a adds "-<name>-<value>" before the extension), then gives the settings of
//      step 3a back the values they had, so the store keeps what it held before the run;
//   6. destroys the tree and the host window, finalises the application and releases what start-up
//      built, so a process may run it again.
//
// Threading: the calling thread becomes the editor's thread for the run.
#pragma once

#include "Core/CString.h"

#include <utility>
#include <vector>

namespace qor {

class CErrorTrace;

struct CEditorSnapshotOptions {
    CString window{"main-window"}; // the window's root view under "ui"
    CString scale{"1.0"};          // the text written as "ui-scale"
    CString scheme{"Military"};    // the text written as "ui-color-scheme"
    CString outputFolder{"."};
    bool outline = false; // the views' rectangles and names over the picture
    // User settings by name and value text, such as {"ui-textures", "false"}: the look switches.
    std::vector<std::pair<CString, CString>> settings;
    int timeoutMs = 10000;
};

class CEditorSnapshot {
public:
    // Runs the sequence above; writtenPath receives the file's path. Failures: start-up's chain,
    // the description's, "No window '<name>' in UserInterface.xml.",
    // "No setting '<name>' in UserInterface.xml.", "The window did not finish
    // painting within <n> ms.", and those of the capture and the file.
    static CErrorTrace* run(const CEditorSnapshotOptions& options, CString& writtenPath);
};

} // namespace qor
