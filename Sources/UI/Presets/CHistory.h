// CHistory ("ui:history"): the undo history view of the main window's button row: an undo button
// (child "button-undo"), a select button that opens the history as a popup list
// ("button-select"), a redo button ("button-redo") and the invisible value list that holds the
// history's entry texts ("history-list", a CValueList).
//
// The history lives on the audio side; the audio interface client named by "interface-client"
// keeps the last list of entry names (entry 0 the history start, then one label per step, oldest
// first) and the position, and raises "undo-history-changed" whenever an update arrives. The view
// copies them into its list and into the select button's "selected-item", then disables undo at
// position 0 and redo at the last entry (both when the list is empty or the position is -1).
// Undo and redo ask the client for one step back or forward from the position the audio side has
// when the request leaves, a chosen popup entry for its position; the view changes only when the
// new position comes back as an update. A missing client is reported and asks for nothing.
//
// Commands: "history-change", "redo-clicked", "undo-clicked", and "popup-result" ("index", an
// absent index being 0) in place of the view's own.
//
// Threading: the editor's thread only.
#pragma once

#include "Core/CTargetListened.h"
#include "UI/View/CView.h"

#include <cstdint>

namespace qor {

class CAudioInterfaceClient;
class CValueList;

class CHistory : public CView {
public:
    static CObject* create(CObjectClass* record);
    // The view's names, then "history-change", "redo-clicked" and "undo-clicked".
    static void registerHandlers(CObjectClass* record);

    // The view's initChilds, then the four children (the first one missing or of another class
    // fails it), then the client, whose current history is shown at once.
    [[nodiscard]] CErrorTrace* initChilds() override;
    [[nodiscard]] CErrorTrace* onPopupResult(CAttrMap& args) override;

    [[nodiscard]] virtual CErrorTrace* onHistoryChange();
    [[nodiscard]] virtual CErrorTrace* onRedoClicked();
    [[nodiscard]] virtual CErrorTrace* onUndoClicked();

    CView* undoButton = nullptr;   // not owned (a child)
    CView* selectButton = nullptr; // not owned (a child)
    CView* redoButton = nullptr;   // not owned (a child)
    CValueList* historyList = nullptr;
    CTargetListened<CAudioInterfaceClient> interfaceClient;

protected:
    CHistory() = default;

private:
    // Enables and disables the buttons by the list's size and the shown position.
    [[nodiscard]] CErrorTrace* updateButtons();
    // The position the view shows: the select button's "selected-item" (0 when absent).
    int32_t shownPosition() const;
    // Asks the client for a position; nothing without a client.
    void askFor(int32_t position);
    // Asks the client for a position steps from where the history is when the request leaves.
    void askForStep(int32_t steps);
};

} // namespace qor
