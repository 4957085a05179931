// CEditorSnapshot: a picture of one editor window as the product draws it, for review and for
// checks that drawing stays the same run to run. The run is a host of the module's effect, in
// process:
//   1. writes the local settings "ui-scale" and "ui-color-scheme" (so start-up reads the scale);
//   2. starts the application as the module's entry point does (AppInit) and creates the effect
//      through the entry point's code (createVstEffect), with a host callback of its own;
//   3. asks the editor's rectangle (effEditGetRect), makes a top-level window of that size to stand
//      for the host's editor frame and opens the editor in it (effEditOpen), so the main window
//      opens as its child;
//   3a. sets each user setting of "settings" through its shared attribute ("ui.global-data.<name>"
//      or "ui.local-data.<name>") of the editor's tree, as the settings window would, so the open
//      window follows it;
//   4. gives the host window the window's laid-out size, shows it, and dispatches messages with
//      the editor's idle call after each round (effEditIdle) until the window has rendered and
//      nothing is left to paint;
//   4a. with a popup template, runs "popup-toggle" {"popup-tag": the template} on the opener view
//      (a path under "ui") as a click of that view would, and dispatches until the popup's window
//      has rendered and painted;
//   5. copies the window's client area (CWindowSnapshot), with outline set draws every view's total
//      rectangle and name over it (CViewOutline), and writes
//      <output folder>/<window>-<scheme>-<scale>.png (with outline: ...-<scale>-outline.png; each
//      setting of step 3a adds "-<name>-<value>" before the extension), then gives the settings of
//      step 3a back the values they had, so the store keeps what it held before the run. With a
//      popup the picture holds the window and the popup where they stand on the screen (what lies
//      under neither stays black, the popup drawn over the window, the outline of both) and the
//      file is named after the template without its "ui:" prefix instead of the window;
//   6. closes the editor (effEditClose) and the effect (effClose), destroys the host window,
//      finalises the application and releases what start-up built, so a process may run it again.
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
    CString popup;                 // a popup template to open (empty: none)
    CString opener;                // the view under "ui" that opens it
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
    // "The effect could not be created.", "The effect did not open its editor.",
    // "No window '<name>' in UserInterface.xml.", "No view '<name>' in UserInterface.xml.",
    // "The popup '<template>' did not open.",
    // "No setting '<name>' in UserInterface.xml.", "The window did not finish
    // painting within <n> ms.", and those of the capture and the file.
    static CErrorTrace* run(const CEditorSnapshotOptions& options, CString& writtenPath);
};

} // namespace qor
