// The preset manager's preset half: the preset commands, preset files, the default preset and the
// rebuild of both lists (preset-update).
#include "CPresetManager.h"
#include "PresetManagerPrivate.h"

#include "CFileDialog.h"

#include "Audio/CAudioPreset.h"
#include "Audio/Link/CAudioInterfaceClient.h"
#include "UI/Parameters/CDynList.h"
#include "UI/Parameters/CValueList.h"
#include "UI/Text/CTextView.h"

#include "Core/CInputStream.h"
#include "Core/CMemoryWriteBuffer.h"

namespace qor {

constexpr const char* kSourcePath = presetmanager::kPresetManagerSourcePath;
using presetmanager::logPassed;
using presetmanager::passUpManager;

namespace {

CFileDialogRequest presetDialogRequest(int32_t mode, const char* resultEvent)
{
    return presetmanager::fileDialogRequest(mode, resultEvent, "cpf", "Compressed preset files", "defpath-preset");
}

// The values go in before the selection is checked, because an index that fitted the old list may
// lie past the end of the new one. When setValues fails, its chain is returned and the selection
// stays unchecked.
CErrorTrace* showInList(CTextView* list, const CStringArray& items)
{
    if (CErrorTrace* chain = list->textSourceValueList->setValues(items))
        return chain;
    return list->validateSelectedParagraph(false);
}

} // namespace

// --- helpers ---------------------------------------------------------------------------------------

void CPresetManager::collectBankPresetNames(int32_t bank, CStringArray& names)
{
    // An index outside the banks adds nothing, so the caller ends up with an empty list. This
    // covers a window without banks, and a bank list with nothing selected, where onPresetUpdate
    // passes -1 - 2 = -3.
    if (bank < 0 || bank >= banks.count())
        return;
    const CAudioPresetBank* b = banks.at(bank);
    for (int i = 0; i < b->count(); ++i) {
        const CAudioPreset* preset = b->at(i);
        CString shown(escapeText(displayName(preset->name)));
        // The routing is asked for only while the compatibility check is on. Otherwise every
        // preset is listed plainly.
        if (isCheckRoutingCompatibility && !preset->getRoutingFlags(isMidSide, isSidechain)) {
            // The mark goes in front of a name that is already escaped, so the name is not escaped
            // a second time.
            CString marked("(n/a) ");
            marked.append(shown);
            shown = markNotAvailable(marked, false);
        }
        // An unavailable preset is marked but not left out, so row p of the list stays preset p of
        // the bank. The commands below use the selected row directly as the preset's index.
        names.add(shown);
    }
}

// --- commands --------------------------------------------------------------------------------------

CErrorTrace* CPresetManager::onPresetActivate()
{
    // -1 stands for no registered listener, and there is then nothing to send a preset to.
    if (registryListenerId == -1)
        return nullptr;
    const int32_t s = selectedBank();
    const int32_t p = selectedPreset();
    // The first two rows of the bank list are the session bank and the factory presets. Their
    // presets are not held in banks, so only the index p is sent.
    if (s == 0 || s == 1) {
        CAudioInterfaceClient* c = client();
        if (c == nullptr)
            return nullptr;
        if (s == 0)
            c->setCurrentProgram(registryListenerId, p);
        else
            c->activateFactoryPreset(registryListenerId, p);
        return nullptr;
    }
    // User banks start at row 2, so row 3 is banks.at(1). The rows 0 and 1, or no selection, give
    // a negative index, which the range checks here and in the other commands turn away.
    const int32_t i = s - 2;
    if (i < 0 || i >= banks.count() || p < 0 || p >= banks.at(i)->count())
        return nullptr;
    // A preset of a user bank is handed over itself, not by number, together with the current
    // group.
    if (CAudioInterfaceClient* c = client())
        c->activatePreset(registryListenerId, *banks.at(i)->at(p), currentGroup());
    return nullptr;
}

// Stores nothing itself: it notes in a request record what is to be done with the current state,
// and then asks the client for that state under the record's id. onPresetAdd and onPresetReplace
// differ only in the flags they pass.
CErrorTrace* CPresetManager::requestCurrentState(bool isInsert, bool isReplace)
{
    if (registryListenerId == -1 || registryName.isEmpty())
        return nullptr;
    const int32_t s = selectedBank();
    // The session bank, the factory presets and an empty selection cannot take a stored preset.
    if (s < 2)
        return nullptr;
    // A window without user banks gets an unnamed one, stored with the list when the preset comes.
    if (banks.isEmpty() && !isReplace)
        banks.addNew();
    // A replace adds no bank, so with an empty list row 2 gives index 0, which is not below the
    // count of 0, and the command ends here.
    const int32_t i = s - 2;
    if (i >= banks.count())
        return nullptr;
    // The record is filled in completely before requestPreset is called, so it is ready whenever
    // the answer comes.
    CPresetManagerRequest& request = newRequest();
    request.isStoreInBank = true;
    request.isInsert = isInsert;
    request.isReplace = isReplace;
    request.bankIndex = i;
    // The -1 stands where handOffSelectedPreset passes a preset's index: here the current state is
    // wanted, not a numbered preset.
    if (CAudioInterfaceClient* c = client())
        c->requestPreset(registryListenerId, request.requestId, false, -1, currentGroup());
    return nullptr;
}

CErrorTrace* CPresetManager::onPresetAdd(CAttrMap& args)
{
    // Without an "is-insert" argument the default false applies.
    return requestCurrentState(args[CString("is-insert")].getBool(false), false);
}

CErrorTrace* CPresetManager::onPresetReplace()
{
    return requestCurrentState(false, true);
}

CErrorTrace* CPresetManager::onPresetDelete()
{
    const int32_t s = selectedBank();
    const int32_t p = selectedPreset();
    const int32_t i = s - 2;
    // Both indices are checked against the banks as they are now, so a stale selection deletes
    // nothing.
    if (i < 0 || i >= banks.count() || p < 0 || p >= banks.at(i)->count())
        return nullptr;
    banks.at(i)->presets.removeAt(p);
    // A failed write is only logged. The preset is gone from the bank in memory either way, and
    // the command goes on to check the selection.
    logPassed(writeBankList(), __LINE__, this);
    if (bankList != nullptr) {
        if (CErrorTrace* chain = bankList->validateSelectedParagraph(true))
            return passUpManager(chain, __LINE__, this);
    }
    return nullptr;
}

CErrorTrace* CPresetManager::onPresetCanRename()
{
    // Factory presets keep their names, and no edit box is opened while a file dialog is up.
    if (presetList == nullptr || selectedBank() == 1 || isFileDialogUp())
        return nullptr;
    if (CErrorTrace* chain = presetList->requestEditBox(-1, false))
        return passUpManager(chain, __LINE__, this);
    return nullptr;
}

CErrorTrace* CPresetManager::onPresetRename()
{
    const int32_t p = selectedPreset();
    if (p < 0 || presetList == nullptr || presetList->wrapper == nullptr)
        return nullptr;
    // The edited text is read back from the list's paragraph. It was escaped for display, so the
    // escaping is undone before it becomes a name.
    const CString text(unescapeText(presetList->wrapper->getParagraph(p)->text));
    const int32_t s = selectedBank();
    // Names of the session bank belong to the client, so the new name is sent there and no bank
    // list is written.
    if (s == 0) {
        if (registryListenerId == -1)
            return nullptr;
        if (CAudioInterfaceClient* c = client())
            c->renamePreset(registryListenerId, p, text);
        return nullptr;
    }
    const int32_t i = s - 2;
    if (i < 0 || i >= banks.count() || p >= banks.at(i)->count())
        return nullptr;
    CAudioPreset* preset = banks.at(i)->at(p);
    CString before;
    CString after;
    // Only the part after the colon is replaced. The part before it must survive, because
    // onPerformPresetLoad compares it with registryName: "Reg:Old" renamed to "New" is composed
    // again from "Reg" and "New".
    preset->name.splitAtColon(before, after);
    preset->name = CAudioPreset::composeName(before, text);
    logPassed(writeBankList(), __LINE__, this);
    return nullptr;
}

CErrorTrace* CPresetManager::onPresetLoad()
{
    if (CErrorTrace* chain = requestFileDialog(presetDialogRequest(CFileDialog::kModeOpen, "on-preset-load")))
        return passUpManager(chain, __LINE__, this);
    return nullptr;
}

CErrorTrace* CPresetManager::onPresetSave()
{
    // Only opens the dialog. The writing happens in onPerformPresetSave, once the dialog's result
    // arrives as "on-preset-save".
    CFileDialogRequest request = presetDialogRequest(CFileDialog::kModeSave, "on-preset-save");
    request.defaultFileName = getAttr(CString("filename-prefix"));
    request.defaultFileName.append(fileNameOf(shownPresetName(selectedPreset())));
    if (CErrorTrace* chain = requestFileDialog(request))
        return passUpManager(chain, __LINE__, this);
    return nullptr;
}

// Gives the name without the escaping and the "(n/a)" mark of the list, since it goes into a file
// name. No selection, or an index past the end of its list or bank, gives an empty string.
CString CPresetManager::shownPresetName(int32_t p)
{
    if (p < 0)
        return CString();
    const int32_t s = selectedBank();
    const CStringArray* names = s == 0 ? &programNames : (s == 1 ? &factoryPresetNames : nullptr);
    if (names != nullptr)
        return p < names->count() ? displayName((*names)[p]) : CString();
    const int32_t i = s - 2;
    if (i < 0 || i >= banks.count() || p >= banks.at(i)->count())
        return CString();
    return displayName(banks.at(i)->at(p)->name);
}

CErrorTrace* CPresetManager::onPerformPresetLoad(CAttrMap& args)
{
    const CString path = presetmanager::dialogResultPath(args);
    // A dialog result without a file name gives an empty path, and nothing is loaded.
    if (path.isEmpty())
        return nullptr;
    CAudioPreset loaded;
    // The detailed chain goes to the log, while the user's side gets the general
    // "error-preset-load" event.
    if (CErrorTrace* chain = loaded.loadResource(path)) {
        logErrorsAndDelete(chain);
        return raiseOrPass("error-preset-load", __LINE__);
    }
    CString before;
    CString after;
    loaded.name.splitAtColon(before, after);
    // A preset's name carries its owner before the colon. A file whose first part differs from
    // registryName, in case too, is refused before any bank or the client sees it.
    if (before.compare(registryName) != 0)
        return raiseOrPass("error-preset-load", __LINE__);

    const int32_t s = selectedBank();
    // With the session bank selected the file is activated at once and no bank changes. Without a
    // client nothing happens, and a client that turns the preset down raises "error-preset-type".
    if (s == 0) {
        if (registryListenerId == -1)
            return nullptr;
        CAudioInterfaceClient* c = client();
        if (c != nullptr && !c->activatePreset(registryListenerId, loaded, -1, kLoadedPresetTag))
            return raiseOrPass("error-preset-type", __LINE__);
        return nullptr;
    }
    const int32_t i = s - 2;
    if (s == 1 || i < 0 || i >= banks.count())
        return nullptr;
    CAudioPresetBank* bank = banks.at(i);
    int32_t q = selectedPreset();
    // Without a shown selection q becomes -1, which puts the new preset at the front of the bank.
    if (q < -1 || !isPresetShown())
        q = -1;
    if (q >= bank->count())
        return nullptr;
    // The preset goes in right after the selected one: with row 2 selected it becomes preset 3 and
    // the later ones move up by one.
    bank->presets.insertNew(q + 1)->assign(loaded);
    logPassed(writeBankList(), __LINE__, this);
    selectParagraph(presetList, q + 1);
    return nullptr;
}

// Gets the selected preset's bytes in one of two ways. For a user bank they are saved into bytes
// and the result is true, so the caller finishes the job at once. For the session bank and the
// factory presets the client is asked, mark writes the purpose into the request, and the result is
// false. False also means that nothing usable is selected, so callers act on true alone.
bool CPresetManager::handOffSelectedPreset(CByteBuffer& bytes, const std::function<void(CPresetManagerRequest&)>& mark)
{
    const int32_t p = selectedPreset();
    if (p < 0)
        return false;
    const int32_t s = selectedBank();
    if (s == 0 || s == 1) {
        if (registryListenerId == -1)
            return false;
        CPresetManagerRequest& request = newRequest();
        mark(request);
        // The third argument tells factory presets from session ones, as p counts within either
        // list.
        if (CAudioInterfaceClient* c = client())
            c->requestPreset(registryListenerId, request.requestId, s == 1, p, -1);
        return false;
    }
    const int32_t i = s - 2;
    if (i < 0 || i >= banks.count() || p >= banks.at(i)->count())
        return false;
    CMemoryWriteBuffer buffer;
    logPassed(banks.at(i)->at(p)->save(buffer), __LINE__, this);
    buffer.takeBytes(bytes, true);
    return true;
}

CErrorTrace* CPresetManager::onPerformPresetSave(CAttrMap& args)
{
    const CString path = presetmanager::dialogResultPath(args);
    if (path.isEmpty())
        return nullptr;
    CByteBuffer bytes;
    // For a requested preset the path travels in the request, because this call is over before the
    // bytes are there.
    if (handOffSelectedPreset(bytes, [&](CPresetManagerRequest& request) {
            request.isSavePresetFile = true;
            request.filePath = path;
        }))
        logPassed(writePresetFile(path, bytes), __LINE__, this);
    return nullptr;
}

CErrorTrace* CPresetManager::onPresetSetDefault()
{
    CByteBuffer bytes;
    // As with saving a file, the request is marked so that the same job can be done when the
    // client answers.
    if (handOffSelectedPreset(bytes, [](CPresetManagerRequest& request) { request.isSetDefault = true; }))
        storeDefaultPreset(bytes);
    return nullptr;
}

// --- preset-update ---------------------------------------------------------------------------------

bool CPresetManager::isPresetShown()
{
    if (presetList == nullptr || presetList->wrapper == nullptr || presetList->textSourceValueList == nullptr)
        return false;
    if (presetList->textSourceValueList->values.isEmpty())
        return false;
    // The layout is brought up to date before the paragraph count and the selection are read from
    // it.
    presetList->wrapper->layout();
    return presetList->wrapper->paragraphCount() >= 1 && presetList->wrapper->selectedParagraph != -1;
}

CErrorTrace* CPresetManager::onPresetUpdate()
{
    if (presetList == nullptr || presetList->wrapper == nullptr || presetList->textSourceValueList == nullptr)
        return nullptr;
    // Clears the mark of the active program first, so that it does not stay on a row that now
    // shows a preset of another bank. It is set again below for the session bank only.
    presetList->wrapper->setActiveParagraph(-1);

    CStringArray presetNames;
    bool showsPrograms = false;
    const bool hasBankList =
        bankList != nullptr && bankList->wrapper != nullptr && bankList->textSourceValueList != nullptr;
    if (hasBankList) {
        CStringArray bankNames;
        bankNames.add(CString("Session Bank"));
        bankNames.add(CString("Factory ROM"));
        for (int i = 0; i < banks.count(); ++i)
            bankNames.add(escapeText(banks.at(i)->name));
        // The bank list must be filled and its selection checked before the selected row is read,
        // since that row decides which presets are listed.
        if (CErrorTrace* chain = showInList(bankList, bankNames))
            return passUpManager(chain, __LINE__, this);
        const int32_t s = bankList->wrapper->selectedParagraph;
        const CStringArray* names = s == 0 ? &programNames : (s == 1 ? &factoryPresetNames : nullptr);
        if (names != nullptr) {
            showsPrograms = s == 0 && registryListenerId != -1;
            // Without a registered listener the loop does not run, and the session and factory
            // rows show no presets.
            for (int i = 0; registryListenerId != -1 && i < names->count(); ++i)
                presetNames.add(escapeText(displayName((*names)[i])));
        } else {
            collectBankPresetNames(s - 2, presetNames);
        }
    } else {
        // A window without a bank list shows the presets of the first bank. The selection is taken
        // as row 2 below, so the buttons follow the user bank rules.
        collectBankPresetNames(0, presetNames);
    }
    if (CErrorTrace* chain = showInList(presetList, presetNames))
        return passUpManager(chain, __LINE__, this);
    if (showsPrograms)
        presetList->wrapper->setActiveParagraph(currentProgram);

    const int32_t s = hasBankList ? bankList->wrapper->selectedParagraph : 2;
    const bool user = s >= 2;
    const bool factory = s == 1;
    const bool shown = isPresetShown();
    // Which buttons are off follows from the kind of bank and whether a preset is selected.
    // Loading is always possible into a user bank, never into the factory presets, and for the
    // session bank only with a program selected: there !user is true, factory is false, and !shown
    // decides.
    const struct {
        CView* button;
        bool disabled;
    } states[] = {
        {bankAddButton, false},
        {bankLoadButton, false},
        {bankSaveButton, false},
        {bankDeleteButton, !user},
        {presetAddButton, !user},
        {presetDeleteButton, !(user && shown)},
        {presetReplaceButton, !(user && shown)},
        {presetLoadButton, !user && (factory || !shown)},
        {presetSaveButton, !shown},
        {presetActivateButton, !shown},
        {presetSetDefaultButton, !shown},
    };
    // A window may lack any of the buttons, and a failure of one is logged so that the others are
    // still set.
    for (const auto& state : states) {
        if (state.button != nullptr)
            logPassed(state.button->setDisabled(state.disabled), __LINE__, this);
    }

    // Edit boxes open last, once the lists hold the rows to be renamed. Each flag is cleared
    // before its box is requested, so a failure does not bring the box up again at the next
    // update.
    if (isBankRenamePending) {
        isBankRenamePending = false;
        if (hasBankList) {
            if (CErrorTrace* chain = bankList->requestEditBox(-1, true))
                return passUpManager(chain, __LINE__, this);
        }
    }
    if (isPresetRenamePending) {
        isPresetRenamePending = false;
        if (CErrorTrace* chain = presetList->requestEditBox(-1, true))
            return passUpManager(chain, __LINE__, this);
    }
    return nullptr;
}

} // namespace qor
