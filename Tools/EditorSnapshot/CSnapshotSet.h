// CSnapshotSet: every picture that the review of the editor's look covers (`EditorSnapshot --all`):
// the main window and each window that views open, in the five colour schemes at the three UI
// scales of the settings window. A popup is drawn over the main window, opened by a view of it
// as a click there opens it (for most windows a button of the main window's button row, which
// opens any of them centred; the calculator under its own button, the correlation meter window
// from the correlation read-out).
#pragma once

#include <vector>

namespace qor {

struct CSnapshotSubject {
    const char* popup;                // the window template ("ui:win-settings"); null for the main window itself
    const char* opener;               // the view under "ui" that opens it; null for the main window
    const char* textSource = nullptr; // the popup's "popup-text-source" (a popup list's items)
};

class CSnapshotSet {
public:
    // The main window first, then the popups in the order of the review's table.
    static const std::vector<CSnapshotSubject>& subjects();
    static const std::vector<const char*>& schemes(); // Military, Default, Red, Blue, Green
    static const std::vector<const char*>& scales();  // "0.8", "1.0", "1.25"
};

} // namespace qor
