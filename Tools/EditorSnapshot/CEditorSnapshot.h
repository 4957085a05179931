// CEditorSnapshot: a picture of one editor window as the product draws it, for review and for
// checks that drawing stays the same run to run. The run is a host of the module's effect, in
// process:
//   1. writes the local settings "ui-scale" and "ui-color-scheme" (so start-up reads the scale);
//   2. starts the application as the module's entry point does (AppInit) and creates the effect
//      through the entry point's code (createVstEffect), with a host callback of its own;
//   2o. opens the effect and switches it on (effOpen, effMainsChanged 1) as a host does before it
//      opens an editor; with "offline" the host reports the offline process level, so the
//      editor shows what it shows while a host renders offline (the file name gets "-offline");
//   3. asks the editor's rectangle (effEditGetRect), makes a top-level window of that size to stand
//      for the host's editor frame and opens the editor in it (effEditOpen), so the main window
//      opens as its child;
//   3a. sets each user setting of "settings" through its shared attribute ("ui.global-data.<name>"
//      or "ui.local-data.<name>") of the editor's tree, as the settings window would, so the open
//      window follows it;
//   3p. sets each parameter of "params" through its bridge ("ui.<bridge>") as a control would
//      type its value (element 0 of the current channel group), so the window shows the audio
//      side's answer: the parameter and whatever the change sets in turn (a scale preset its
//      ends); each adds "-<bridge>-<text>" to the file name after the settings; then each of
//      "steps" the same way inside an undo transaction of its own, as a control's edit makes it, so
//      that it is a step of the undo history too (its entry in the history's list), each adding
//      "-step-<bridge>-<text>"; the instance ends with the run, so nothing of it is kept;
//   4. gives the host window the window's laid-out size, shows it, and dispatches messages with
//      the editor's idle call after each round (effEditIdle) until the window has settled: it has
//      rendered, its renderer has no work left for a pass (nothing queued for layout or redraw, no
//      dirty tile, no transition stepping) and nothing is left to paint; every later wait is for
//      the same, and the windows of the picture are taken once they have settled together;
//   4p. with a hover or press view (a path under "ui"), moves the pointer over the view's centre
//      and, for press, puts the left button down there (never releasing it), as window messages
//      through the window procedure of the main window (CWindowProc::uiWindowProc), the system's
//      left button reported held meanwhile (platform::setMouseButtonHook, so that the editor's idle
//      does not end the press as one whose release was lost), then waits for the window to render
//      and paint the new looks; the file name gets "-hover" or "-press";
//   4a. with a popup template, runs "popup-toggle" {"popup-tag": the template, and with a text
//      source "popup-text-source": it} on the opener view (a path under "ui") as a click of that
//      view would, and dispatches until the popup's window has settled (the preset manager, for
//      one, fills its lists after its window's first pass has drawn them empty);
//   5. copies the window's client area (CWindowSnapshot), with outline set draws every view's total
//      rectangle and name over it (CViewOutline), and writes
//      <output folder>/<window>-<scheme>-<scale>.png (with outline: ...-<scale>-outline.png; each
//      setting of step 3a adds "-<name>-<value>" before the extension), then gives the settings of
//      step 3a back the values they had, so the store keeps what it held before the run. With a
//      popup the picture holds the window and the popup where they stand on the screen (what lies
//      under neither stays black, the popup drawn over the window, the outline of both) and the
//      file is named after the template without its "ui:" prefix instead of the window; the font
//      sample's picture holds its window alone (font-sample-<scheme>-<scale>.png);
//   4b. with fontSample, loads the templates of FontSample.xml (embedded in the tool) into the
//      editor's "ui" and opens the font sample "ui:font-sample" from the main window's root view as
//      step 4a does: one read-only text view per font of the shared skin, drawn with the skin, the
//      scheme's palette and the UI scale like every window of the editor. Each text view's text
//      must fit inside its view (within its inner borders): its lines, their glyphs and every
//      glyph's baseline; a text that does not fails the run after the picture is written;
//   5r. gives the total rectangle of each view of "rectViews" as it was laid out for the picture
//      (in its own window's client area), so a test can find a part of the picture elsewhere;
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

// One text view of the font sample as it was laid out (pixels at the run's scale): the text's
// widest line and height against the room inside the view's borders, the font's line (ascent and
// descent) and the band of the view that every line and every glyph's baseline lay in.
struct CTextFit {
    CString font; // the text view's "font-name"
    double textWidth = 0.0;
    double textHeight = 0.0;
    double roomWidth = 0.0;
    double roomHeight = 0.0;
    bool linesInside = false; // every line, its glyphs and their baselines inside the view
};

// Where a view stood in its window's client area as the picture was taken (pixels at the run's
// scale).
struct CViewRect {
    CString view; // the path under "ui" it was asked by
    double x = 0.0;
    double y = 0.0;
    double width = 0.0;
    double height = 0.0;
};

struct CEditorSnapshotOptions {
    CString window{"main-window"}; // the window's root view under "ui"
    CString popup;                 // a popup template to open (empty: none)
    CString opener;                // the view under "ui" that opens it
    CString popupTextSource;       // handed to the popup as "popup-text-source" (a popup list's items)
    CString hover;                 // a view under "ui" the pointer rests on (empty: none)
    CString press;                 // a view under "ui" the left button is held down on (empty: none)
    CString scale{"1.0"};          // the text written as "ui-scale"
    CString scheme{"Military"};    // the text written as "ui-color-scheme"
    CString outputFolder{"."};
    bool outline = false;                      // the views' rectangles and names over the picture
    bool offline = false;                      // the host renders offline (step 2o)
    bool reopen = false;                       // drawn by an editor opened again after the parameters
    bool fontSample = false;                   // the font sample's window instead of window and popup (step 4b)
    std::vector<CTextFit>* textFits = nullptr; // receives the font sample's text views (may be null)
    // User settings by name and value text, such as {"ui-textures", "false"}: the look switches.
    std::vector<std::pair<CString, CString>> settings;
    // Parameters by bridge name and value text, such as {"corrscale-bridge", "1"} (step 3p).
    std::vector<std::pair<CString, CString>> params;
    // The same, each as an undo step of its own, such as {"pan-bridge", "10"} (step 3p).
    std::vector<std::pair<CString, CString>> steps;
    // More arguments handed to the popup by name and value text, such as {"title-message", "..."}.
    std::vector<std::pair<CString, CString>> popupArgs;
    // Views under "ui" whose rectangles are wanted (step 5r), and where they go (may be null).
    std::vector<CString> rectViews;
    std::vector<CViewRect>* rects = nullptr;
    int timeoutMs = 10000;
};

class CEditorSnapshot {
public:
    // Runs the sequence above; writtenPath receives the file's path. Failures: start-up's chain,
    // "The effect could not be created.", "The effect did not open its editor.",
    // "No window '<name>' in UserInterface.xml.", "No view '<name>' in UserInterface.xml.",
    // "The view '<name>' is not in the window.",
    // "The popup '<template>' did not open.", "The text of '<view>' does not fit its view.",
    // "No setting '<name>' in UserInterface.xml.", "No bridge '<name>' in UserInterface.xml.",
    // "The window did not settle within <n> ms: it still had views to lay out or draw, or a paint
    // pending.", and those of the capture and the file.
    static CErrorTrace* run(const CEditorSnapshotOptions& options, CString& writtenPath);
};

} // namespace qor
