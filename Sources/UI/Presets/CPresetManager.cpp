// The preset manager's life cycle, its registry listener, the pending requests and the names.
#include "CPresetManager.h"
#include "PresetManagerPrivate.h"

#include "CDynListPresets.h"

#include "Audio/CAudioPreset.h"
#include "Audio/Link/CAudioInterfaceClient.h"
#include "UI/Layout/CViewArea.h"
#include "UI/Layout/CViewAreaGraph.h"
#include "UI/Parameters/CParamGroupSelector.h"
#include "UI/Text/CTextView.h"
#include "UI/Window/UiClock.h"

#include "Core/CApplicationData.h"
#include "Core/CInputStream.h"
#include "Core/CMemoryWriteBuffer.h"
#include "Core/CObjectClass.h"

namespace qor {

constexpr const char* kSourcePath = presetmanager::kPresetManagerSourcePath;
using presetmanager::logPassed;
using presetmanager::passUpManager;

namespace {

// What follows every "[" of a shown name (CDynListPresets::inertMarkup): drawn as nothing, it keeps
// the bracket from opening a tag.
constexpr unsigned kZeroWidthSpace = 0x200B;

// True for control codes and for the characters Windows refuses in file names; fileNameOf replaces
// them. Codes above the ASCII range pass.
bool isFileNameBreaker(unsigned c)
{
    if (c < 32)
        return true;
    for (const char* p = "\\/:*?\"<>|"; *p != 0; ++p) {
        if (c == static_cast<unsigned char>(*p))
            return true;
    }
    return false;
}

} // namespace

// --- bridge ----------------------------------------------------------------------------------------

CPresetManagerListBridge::~CPresetManagerListBridge()
{
    // A notification in progress on another thread ends before the owner's members go.
    connect(nullptr, nullptr);
}

void CPresetManagerListBridge::onNotify(const CBridgeNotification* record)
{
    (void)record;
    CPresetManager* window = owner();
    // The notification may come from another thread, so the work is left to the posted command.
    if (window == nullptr)
        return;
    CAttrMap args;
    window->postEvent(window->fullName, CString("shared-banks-update"), args);
}

// --- life cycle ----------------------------------------------------------------------------------

CPresetManager::CPresetManager() : bankListBridge(this) {}

CPresetManager::~CPresetManager()
{
    // The bridge is detached before the members it could reach go. The map holds plain pointers,
    // and clear would not free the requests, so they are deleted one by one.
    bankListBridge.connect(nullptr, nullptr);
    for (auto& node : pendingRequests)
        delete node.value;
    pendingRequests.clear();
}

CObject* CPresetManager::create(CObjectClass* record)
{
    auto* object = new CPresetManager();
    object->classRecord = record;
    object->commandMap = &record->commands;
    object->pendingSetters = nullptr;
    return object;
}

void CPresetManager::registerHandlers(CObjectClass* record)
{
    CWinDrag::registerHandlers(record);
    // Handlers that take the event's arguments are registered with registerCommandWithArgs, the
    // rest without. The "perform-" names and the update and rename names are also the targets of
    // listenObject in init and initChilds, so both places have to agree.
    record->registerCommandWithArgs("bank-add", QOR_COMMAND_ARGS_HANDLER(CPresetManager, onBankAdd, kSourcePath));
    record->registerCommand("bank-can-rename", QOR_COMMAND_HANDLER(CPresetManager, onBankCanRename, kSourcePath));
    record->registerCommand("bank-delete", QOR_COMMAND_HANDLER(CPresetManager, onBankDelete, kSourcePath));
    record->registerCommand("bank-load", QOR_COMMAND_HANDLER(CPresetManager, onBankLoad, kSourcePath));
    record->registerCommand("bank-rename", QOR_COMMAND_HANDLER(CPresetManager, onBankRename, kSourcePath));
    record->registerCommand("bank-save", QOR_COMMAND_HANDLER(CPresetManager, onBankSave, kSourcePath));
    record->registerCommandWithArgs("perform-bank-load",
                                    QOR_COMMAND_ARGS_HANDLER(CPresetManager, onPerformBankLoad, kSourcePath));
    record->registerCommandWithArgs("perform-bank-save",
                                    QOR_COMMAND_ARGS_HANDLER(CPresetManager, onPerformBankSave, kSourcePath));
    record->registerCommandWithArgs("perform-preset-load",
                                    QOR_COMMAND_ARGS_HANDLER(CPresetManager, onPerformPresetLoad, kSourcePath));
    record->registerCommandWithArgs("perform-preset-save",
                                    QOR_COMMAND_ARGS_HANDLER(CPresetManager, onPerformPresetSave, kSourcePath));
    record->registerCommand("preset-activate", QOR_COMMAND_HANDLER(CPresetManager, onPresetActivate, kSourcePath));
    record->registerCommandWithArgs("preset-add", QOR_COMMAND_ARGS_HANDLER(CPresetManager, onPresetAdd, kSourcePath));
    record->registerCommand("preset-can-rename", QOR_COMMAND_HANDLER(CPresetManager, onPresetCanRename, kSourcePath));
    record->registerCommand("preset-delete", QOR_COMMAND_HANDLER(CPresetManager, onPresetDelete, kSourcePath));
    record->registerCommand("preset-load", QOR_COMMAND_HANDLER(CPresetManager, onPresetLoad, kSourcePath));
    record->registerCommand("preset-rename", QOR_COMMAND_HANDLER(CPresetManager, onPresetRename, kSourcePath));
    record->registerCommand("preset-replace", QOR_COMMAND_HANDLER(CPresetManager, onPresetReplace, kSourcePath));
    record->registerCommand("preset-save", QOR_COMMAND_HANDLER(CPresetManager, onPresetSave, kSourcePath));
    record->registerCommand("preset-set-default", QOR_COMMAND_HANDLER(CPresetManager, onPresetSetDefault, kSourcePath));
    record->registerCommand("preset-update", QOR_COMMAND_HANDLER(CPresetManager, onPresetUpdate, kSourcePath));
    record->registerCommand("shared-banks-update",
                            QOR_COMMAND_HANDLER(CPresetManager, onSharedBanksUpdate, kSourcePath));
}

CErrorTrace* CPresetManager::init()
{
    if (CErrorTrace* chain = CWinDrag::init())
        return passUpManager(chain, __LINE__, this);
    isCheckRoutingCompatibility = getAttrBool(CString("is-check-routing-compatibility"));
    isMidSide = getAttrBool(CString("is-mid-side"));
    isSidechain = getAttrBool(CString("is-sidechain"));
    interfaceClient.setup(this, CString("interface-client"), true);
    interfaceClient.setReportMissing(true);
    if (CErrorTrace* chain = findObjectByAttr(groupSelector, CString("group-selector"), false))
        return passUpManager(chain, __LINE__, this);
    // store() chooses by this flag, so it has to be set before initChilds attaches the bridge and
    // reads the banks.
    isGlobalData = getAttrBool(CString("is-global-data"));
    // The window listens to its own events: "on-bank-load" raised under its name runs
    // "perform-bank-load", and likewise for the other three.
    listenObject(fullName, CString("on-bank-load"), CString("perform-bank-load"));
    listenObject(fullName, CString("on-bank-save"), CString("perform-bank-save"));
    listenObject(fullName, CString("on-preset-load"), CString("perform-preset-load"));
    listenObject(fullName, CString("on-preset-save"), CString("perform-preset-save"));
    return nullptr;
}

CErrorTrace* CPresetManager::initChilds()
{
    if (CErrorTrace* chain = CWinDrag::initChilds())
        return passUpManager(chain, __LINE__, this);
    CString path(".");
    path.append(getAttr(CString("bank-list-path")));
    // The cast gives null both for a view that is not found and for one of another class. The bank
    // list may be missing, and selectedBank then supplies a fixed row; a missing preset list fails
    // the window.
    bankList = dynamic_cast<CTextView*>(findObjectByPath(path));
    path = CString(".");
    path.append(getAttr(CString("preset-list-path")));
    presetList = dynamic_cast<CTextView*>(findObjectByPath(path));
    if (presetList == nullptr) {
        return appendError(nullptr, CString(kSourcePath), __LINE__, fullName,
                           "@qorstr_CPresetManager_initChilds_NoPresetList No preset list view found.");
    }
    if (bankList != nullptr) {
        // A new selection in either list runs "preset-update", and an edited text runs the rename
        // command of its own list.
        listenObject(bankList->fullName, CString("selected-paragraph-changed"), CString("preset-update"));
        listenObject(bankList->fullName, CString("paragraph-text-changed"), CString("bank-rename"));
    }
    listenObject(presetList->fullName, CString("paragraph-dbl-clicked"), CString("preset-activate"));
    listenObject(presetList->fullName, CString("selected-paragraph-changed"), CString("preset-update"));
    listenObject(presetList->fullName, CString("paragraph-text-changed"), CString("preset-rename"));

    // Builds the path from the group and the button name: parent "bar" and name "add" give
    // ".bar.add". A button that is not found stays null and is no error.
    const auto findButton = [this](const CString& parent, const char* name) {
        CString buttonPath(".");
        buttonPath.append(parent);
        buttonPath.appendChar('.');
        buttonPath.appendC(name);
        return dynamic_cast<CView*>(findObjectByPath(buttonPath));
    };
    const CString bankButtons(getAttr(CString("bank-buttons-path")));
    bankAddButton = findButton(bankButtons, "add");
    bankDeleteButton = findButton(bankButtons, "delete");
    bankLoadButton = findButton(bankButtons, "load");
    bankSaveButton = findButton(bankButtons, "save");
    const CString presetButtons(getAttr(CString("preset-buttons-path")));
    presetAddButton = findButton(presetButtons, "add");
    presetDeleteButton = findButton(presetButtons, "delete");
    presetReplaceButton = findButton(presetButtons, "replace");
    presetLoadButton = findButton(presetButtons, "load");
    presetSaveButton = findButton(presetButtons, "save");
    presetActivateButton = findButton(presetButtons, "activate");
    presetSetDefaultButton = findButton(presetButtons, "set-default");

    const CString registry(getAttr(CString("param-registry")));
    if (!registry.isEmpty()) {
        // Comes after the lists and buttons are found, because a registry update runs
        // onPresetUpdate.
        if (CAudioInterfaceClient* c = client())
            c->listenRegistry(registry, this, registryListenerId);
    }
    const CString storeName(getAttr(CString("store-name")));
    // Attached before the first read, so a write that falls between the two is announced rather
    // than missed.
    if (!storeName.isEmpty())
        bankListBridge.attach(store(), storeName);
    // A bank list that cannot be read is logged and the window still opens; a failure of
    // onPresetUpdate is returned.
    logPassed(readBankList(true), __LINE__, this);
    if (CErrorTrace* chain = onPresetUpdate())
        return passUpManager(chain, __LINE__, this);
    return nullptr;
}

void CPresetManager::uninit()
{
    // The bridge is detached and the listening ended while the id still holds; the base class is
    // taken down last.
    bankListBridge.connect(nullptr, nullptr);
    CAudioInterfaceClient* c = client();
    if (c != nullptr && registryListenerId != -1)
        c->unlistenRegistry(registryListenerId);
    registryListenerId = -1;
    CWinDrag::uninit();
}

// --- registry listener -------------------------------------------------------------------------

void CPresetManager::onRegistryUpdate(bool factory, const CString& registryId, const CStringArray& names,
                                      int32_t current)
{
    registryName = registryId;
    // The two kinds of names are kept apart, and the current index is taken only with the program
    // names. The method returns nothing, so an error from the refresh is logged.
    if (factory) {
        factoryPresetNames.assign(names);
    } else {
        programNames.assign(names);
        currentProgram = current;
    }
    logPassed(onPresetUpdate(), __LINE__, this);
}

void CPresetManager::onPresetRefused(int32_t refusalTag)
{
    // Only a refusal of the preset tagged as loaded from here raises the message; other tags are
    // ignored.
    if (refusalTag == kLoadedPresetTag)
        logPassed(raiseOrPass("error-preset-type", __LINE__), __LINE__, this);
}

void CPresetManager::onPresetData(int32_t requestTag, CAudioPreset& preset)
{
    // The tag is the id newRequest gave out. An unknown tag, such as one already answered, is
    // ignored.
    auto* node = pendingRequests.find(requestTag);
    if (node == nullptr)
        return;
    // The pointer is taken before the node goes, and from here on this method owns the request:
    // each way out below deletes it. With the node gone, a second answer finds nothing.
    CPresetManagerRequest* request = node->value;
    pendingRequests.erase(node);

    if (request->isStoreInBank) {
        // The bank may have gone while the request was pending: the preset has no place then.
        if (request->bankIndex >= 0 && request->bankIndex < banks.count()) {
            CAudioPresetBank* bank = banks.at(request->bankIndex);
            const int32_t n = bank->count();
            // The bank comes with the request, but the preset position is the selection at the
            // time of the answer, which may have moved since.
            const int32_t s = selectedPreset();
            // A replacement needs a selected preset; an insertion without one appends.
            int32_t position = -1;
            CString name;
            // In a bank of 5 with row 2 selected, a replacement overwrites 2 and keeps its name,
            // an insertion makes a new preset at 2, and a plain addition goes to 5. With nothing
            // selected, a replacement leaves position at -1 and is dropped.
            if (request->isReplace) {
                if (s >= 0 && s < n) {
                    position = s;
                    name = bank->at(s)->name;
                }
            } else {
                position = request->isInsert && s >= 0 && s < n ? s : n;
                bank->presets.insertNew(position);
                name = CAudioPreset::composeName(registryName, getAttr(CString("defpresetname")));
            }
            if (position >= 0 && !name.isEmpty()) {
                CAudioPreset* target = bank->at(position);
                target->assign(preset);
                // Set after assign, so the chosen name stands whatever name the data brought
                // along.
                target->name = name;
                logPassed(writeBankList(), __LINE__, this);
                selectParagraph(presetList, position);
                // Only a new preset is marked for renaming; a replaced one keeps the name it had.
                if (!request->isReplace)
                    isPresetRenamePending = true;
            }
        }
        delete request;
        return;
    }

    // The file and the default preset take the same saved bytes. If a request had both flags, only
    // the file would be written.
    CMemoryWriteBuffer buffer;
    logPassed(preset.save(buffer), __LINE__, this);
    CByteBuffer bytes;
    buffer.takeBytes(bytes, false);
    if (request->isSavePresetFile)
        logPassed(writePresetFile(request->filePath, bytes), __LINE__, this);
    else if (request->isSetDefault)
        storeDefaultPreset(bytes);
    delete request;
}

void CPresetManager::onBankData(int32_t requestTag, CAudioPresetBank& bank)
{
    auto* node = pendingRequests.find(requestTag);
    if (node == nullptr)
        return;
    CPresetManagerRequest* request = node->value;
    pendingRequests.erase(node);
    // The file is written only for a request that asked for it, and the message is raised only
    // when that write fails. Other requests are just removed.
    if (request->isSaveBankFile && !saveBankFile(request->filePath, bank))
        logPassed(tell("error-bank-save"), __LINE__, this);
    delete request;
}

void CPresetManager::storeDefaultPreset(const CByteBuffer& bytes)
{
    // Key and tag are the ones CPluginControl::loadDefaultPreset reads with.
    store().writeValue(CString("default-preset"), bytes, this, kTagPreset);
}

// --- names ---------------------------------------------------------------------------------------

CString CPresetManager::displayName(const CString& name)
{
    // Drops the part before the colon: "Synth:Lead" is shown as "Lead".
    CString before;
    CString after;
    name.splitAtColon(before, after);
    return after;
}

CString CPresetManager::escapeText(const CString& text)
{
    return CDynListPresets::inertMarkup(text);
}

CString CPresetManager::unescapeText(const CString& text)
{
    // The invisible mark is only put after "[", so a text without one is returned as it is.
    if (text.find('[', 0) < 0)
        return text;
    CString out;
    // The copy is made wide up front when the source is, so it can hold the same characters.
    if (text.isWide())
        out.toWide();
    for (int i = 0; i < text.length(); ++i) {
        const unsigned c = text.charAt(i);
        // Looks at the source, not at the result, so one mark is removed for each bracket. "A[",
        // U+200B, "b]" becomes "A[b]", while a second U+200B in a row follows the first mark and
        // stays.
        if (c == kZeroWidthSpace && i > 0 && text.charAt(i - 1) == '[')
            continue;
        out.appendChar(c);
    }
    return out;
}

CString CPresetManager::fileNameOf(const CString& name)
{
    CString cleaned;
    if (name.isWide())
        cleaned.toWide();
    // Cut to length before the trimming below, so a cut that ends on a blank or a dot is still
    // tidied. Each character gives exactly one, with "_" for the refused ones.
    for (int i = 0; i < name.length() && cleaned.length() < kMaxFileNameChars; ++i) {
        const unsigned c = name.charAt(i);
        cleaned.appendChar(isFileNameBreaker(c) ? '_' : c);
    }
    // Windows drops trailing dots and blanks of a file name; leading ones only hide it.
    int first = 0;
    int end = cleaned.length();
    // " Lead/Bass. " is by now " Lead_Bass. " and ends as "Lead_Bass". A name of dots and blanks
    // alone moves first up to end and gives an empty text.
    while (first < end && (cleaned.charAt(first) == ' ' || cleaned.charAt(first) == '.'))
        ++first;
    while (end > first && (cleaned.charAt(end - 1) == ' ' || cleaned.charAt(end - 1) == '.'))
        --end;
    return cleaned.mid(first, end - first);
}

// --- selections, requests, client ----------------------------------------------------------------

int32_t CPresetManager::selectedBank() const
{
    // Row 2 is the first user bank, so a window without a bank list works on banks[0].
    if (bankList == nullptr)
        return 2;
    return bankList->wrapper != nullptr ? bankList->wrapper->selectedParagraph : -1;
}

int32_t CPresetManager::selectedPreset() const
{
    // Unlike selectedBank there is no default row here: without a list or its wrapper nothing
    // counts as selected.
    if (presetList == nullptr || presetList->wrapper == nullptr)
        return -1;
    return presetList->wrapper->selectedParagraph;
}

int32_t CPresetManager::selectedUserBank() const
{
    const int32_t s = selectedBank();
    // Rows 0 and 1 are not user banks. With 3 banks, rows 2 to 4 give indexes 0 to 2, and row 5
    // gives -1 because 5 - 2 is not below 3.
    if (s < 2 || s - 2 >= banks.count())
        return -1;
    return s - 2;
}

void CPresetManager::selectParagraph(CTextView* list, int32_t index)
{
    if (list == nullptr || list->wrapper == nullptr)
        return;
    list->wrapper->selectedParagraph = index;
    // The list keeps scrolling to the selection until the clock has advanced by 1.0, so the row is
    // brought into view over the coming updates.
    list->scrollToSelectionUntil = uiClock + 1.0;
    // A list that has no area or graph yet gets its selection but no queued update.
    if (list->area != nullptr && list->area->graph != nullptr)
        list->area->graph->queueCompactUpdate(list->area);
}

CPresetManagerRequest& CPresetManager::newRequest()
{
    // Ids count upward, so an answer can be matched to its request by the tag alone.
    lastRequestId += 1;
    auto* request = new CPresetManagerRequest();
    request->requestId = lastRequestId;
    auto* node = pendingRequests.findOrInsert(lastRequestId);
    // Relies on a new node holding null, for which delete does nothing; a request still stored
    // under the same id would be freed here.
    delete node->value;
    node->value = request;
    // The map keeps ownership. The reference is good until the answer arrives, when onPresetData
    // or onBankData deletes the request.
    return *request;
}

CAudioInterfaceClient* CPresetManager::client()
{
    return interfaceClient.get();
}

CErrorTrace* CPresetManager::raiseViewEvent(const char* eventName)
{
    return runCommand(CString(eventName), nullptr);
}

CErrorTrace* CPresetManager::tell(const char* eventName)
{
    if (isMessageUp()) {
        // Only the pointer is queued, so event names have to be string literals or live as long as
        // the window.
        waitingMessages.push_back(eventName);
        return nullptr;
    }
    return raiseViewEvent(eventName);
}

bool CPresetManager::isMessageUp()
{
    // The name alone is not enough, since it may still be set after the popup has gone; the lookup
    // decides.
    return !popupWindowName.isEmpty() && findObjectByPath(popupWindowName) != nullptr;
}

CErrorTrace* CPresetManager::onReleaseChildBridged(CAttrMap& args)
{
    // The base class handles the released child first, so the check below sees the state after the
    // release.
    if (CErrorTrace* chain = CWinDrag::onReleaseChildBridged(args))
        return passUpManager(chain, __LINE__, this);
    // One at a time: each message told waits for the user to close it.
    while (!waitingMessages.empty() && !isMessageUp()) {
        // Taken off the queue before it is raised, because the event may call tell again and
        // change the queue. An event that opens a popup ends the loop; one that opens none lets
        // the next follow at once.
        const char* next = waitingMessages.front();
        waitingMessages.erase(waitingMessages.begin());
        logPassed(raiseViewEvent(next), __LINE__, this);
    }
    return nullptr;
}

CErrorTrace* CPresetManager::raiseOrPass(const char* eventName, int line)
{
    // The line is the caller's, so the trace shows where the message was raised.
    if (CErrorTrace* chain = tell(eventName))
        return passUpManager(chain, line, this);
    return nullptr;
}

CApplicationData& CPresetManager::store() const
{
    return isGlobalData ? CGlobalData : CLocalData;
}

CErrorTrace* CPresetManager::requestFileDialog(const CFileDialogRequest& request)
{
    // Pending renames and requested edit boxes are dropped first, so that no edit box opens while
    // the file dialog is up. The bank list may be null here, hence the test in the loop.
    isBankRenamePending = false;
    isPresetRenamePending = false;
    for (CTextView* list : {bankList, presetList}) {
        if (list != nullptr) {
            list->stopEditBoxTimer();
            list->editBoxRequested = 0;
        }
    }
    return CFileDialog::processDialogs().createDialog(*this, request);
}

bool CPresetManager::isFileDialogUp()
{
    // Asks by this window's own id, so dialogs opened by other windows do not count.
    return CFileDialog::processDialogs().hasDialogsOf(getNotifyServerId());
}

int32_t CPresetManager::currentGroup()
{
    // The result is -1 without a group selector.
    return groupSelector != nullptr ? groupSelector->groupIndex : -1;
}

} // namespace qor
