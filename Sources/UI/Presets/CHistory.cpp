/*
 * Mirrors an undo history held behind the audio interface client and turns clicks into requests to
 * it. Data runs one way: "history-change" copies labels and position from the client into the list
 * and the select button, and updateButtons then works from those copies alone. Clicks and popup
 * choices leave the display as it is; they go to the client, and the view follows when the next
 * change arrives. The children have to be found before the client link is resolved, because
 * resolving can run "history-change" at once.
 */
#include "CHistory.h"

#include "Audio/Link/CAudioInterfaceClient.h"

#include "Core/CAttrMap.h"
#include "Core/CErrorTrace.h"
#include "Core/CStringArray.h"
#include "UI/Parameters/CValueList.h"

namespace qor {

namespace {

const char kSourcePath[] = "Sources/UI/Presets/CHistory";

// The flag goes in as the text "true" or "false" because the attribute is set through its text
// setter. The setter's error chain goes back to the caller, which adds its own location.
[[nodiscard]] CErrorTrace* disableButton(CView* button, bool disabled)
{
    return button->setAttributeText(CString("is-disabled"), CString(disabled ? "true" : "false"), true);
}

} // namespace

CObject* CHistory::create(CObjectClass* record)
{
    auto* object = new CHistory();
    object->classRecord = record;
    // Points into the class record, so the record has to outlive the object.
    object->commandMap = &record->commands;
    object->pendingSetters = nullptr;
    return object;
}

void CHistory::registerHandlers(CObjectClass* record)
{
    CView::registerHandlers(record);
    record->registerCommand("history-change", QOR_COMMAND_HANDLER(CHistory, onHistoryChange, kSourcePath));
    record->registerCommand("redo-clicked", QOR_COMMAND_HANDLER(CHistory, onRedoClicked, kSourcePath));
    record->registerCommand("undo-clicked", QOR_COMMAND_HANDLER(CHistory, onUndoClicked, kSourcePath));
}

CErrorTrace* CHistory::initChilds()
{
    // Each lookup returns at the first failure, which leaves the pointers after it null.
    if (CErrorTrace* chain = CView::initChilds())
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    if (CErrorTrace* chain = findObjectChecked(redoButton, CString(".button-redo")))
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    if (CErrorTrace* chain = findObjectChecked(selectButton, CString(".button-select")))
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    if (CErrorTrace* chain = findObjectChecked(undoButton, CString(".button-undo")))
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    if (CErrorTrace* chain = findObjectChecked(historyList, CString(".history-list")))
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    interfaceClient.setup(this, CString("interface-client"), true, CString("history-change"));
    interfaceClient.setReportMissing(true);
    interfaceClient.listen(CString("undo-history-changed"), CString("history-change"));
    // A found client runs "history-change" once, so the view shows what the client holds.
    if (interfaceClient.resolve() == nullptr) {
        // With no client no "history-change" has run, so the buttons get their state here; an
        // empty list disables both.
        if (CErrorTrace* chain = updateButtons())
            return appendError(chain, QOR_HERE, fullName, g_emptyString);
    }
    return nullptr;
}

CErrorTrace* CHistory::onHistoryChange()
{
    // Without a client or a list the last shown history stays as it is.
    CAudioInterfaceClient* client = interfaceClient.get();
    if (client == nullptr || historyList == nullptr)
        return nullptr;
    // With the steps that still wait to leave: what the same hand sees with a host that lets the
    // edits leave at once.
    CStringArray labels;
    int32_t position = 0;
    client->shownHistory(labels, position);
    // The order matters: updateButtons reads back both the list's size and "selected-item", so it
    // runs after the two are set.
    if (CErrorTrace* chain = historyList->setValues(labels))
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    if (CErrorTrace* chain = selectButton->setAttrInt(CString("selected-item"), position, true))
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    return updateButtons();
}

CErrorTrace* CHistory::updateButtons()
{
    if (historyList == nullptr)
        return nullptr;
    const int32_t n = historyList->values.count();
    const int32_t s = shownPosition();
    // With 4 entries, position 3 disables redo (3 + 1 == 4), position 0 disables undo, and 1 or 2
    // leaves both enabled. The sum is made in 64 bits so that the largest int32_t position cannot
    // overflow.
    const bool known = n != 0 && s != -1;
    if (CErrorTrace* chain = disableButton(redoButton, !known || static_cast<int64_t>(s) + 1 == n))
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    if (CErrorTrace* chain = disableButton(undoButton, !known || s == 0))
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    return nullptr;
}

int32_t CHistory::shownPosition() const
{
    // A missing select button reads as position 0, the history start.
    return selectButton != nullptr ? selectButton->getAttrInt(CString("selected-item")) : 0;
}

void CHistory::askFor(int32_t position)
{
    if (CAudioInterfaceClient* client = interfaceClient.get())
        client->setUndoHistoryPos(position);
}

// Undo and redo ask for one step from where the history is when the request leaves: an edit that
// still waits to leave (CAudioInterfaceClient) is a step of its own before it, as the list shows.
void CHistory::askForStep(int32_t steps)
{
    if (CAudioInterfaceClient* client = interfaceClient.get())
        client->stepUndoHistoryPos(steps);
}

CErrorTrace* CHistory::onUndoClicked()
{
    // Entries run from oldest to newest, so -1 is undo and 1 is redo. The step is sent without a
    // look at the shown position, which may lag behind the audio side.
    askForStep(-1);
    return nullptr;
}

CErrorTrace* CHistory::onRedoClicked()
{
    askForStep(1);
    return nullptr;
}

CErrorTrace* CHistory::onPopupResult(CAttrMap& args)
{
    // Entry 0 is the history start, so a result without an index asks to go back before the first
    // step.
    const CAttrValue* index = args.findValue(CString("index"));
    askFor(index != nullptr ? index->getInt(0) : 0);
    return nullptr;
}

} // namespace qor
