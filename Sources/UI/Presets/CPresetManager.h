// CPresetManager ("ui:preset-manager"): the popup window in which the user manages presets. It
// shows the bank list (paragraph 0 the Session Bank, the host's programs; paragraph 1 the Factory
// ROM; paragraph 2 + i the user bank banks[i]) and the presets of the selected bank, and runs the
// 21 commands of its buttons and lists.
//
// The Session Bank and the Factory ROM live on the audio side and are reached through the audio
// interface client named by "interface-client": the window listens to the registry named by
// "param-registry" and asks for presets and banks under request ids (one counter for both), which
// come back through onPresetData and onBankData.
//
// The user banks are one settings value (key "store-name", type "alst": int32 count, then the
// banks) in the local store, or the global one with "is-global-data". Every successful write of
// the key, this window's own included, reaches every preset manager of the process through its
// bridge, which posts "shared-banks-update" to its owner; the window then reads the value again
// and rebuilds both lists. A stored value that cannot be read is written over only once a copy of
// it is kept aside (CStoredBankList).
//
// Files: a bank file ("cbf") is one "abnk" block, a preset file ("cpf") one "aprs" block, nothing
// before or after it; a block that announces more than 16 MiB is refused. A file is written to a
// temporary file in the same folder and then moved over the target, so a failed write leaves the
// old file as it was. Failures the user must see are raised as the window's view events
// "error-bank-load", "error-bank-save", "error-preset-load", "error-preset-type" and
// "error-preset-save", which the description turns into one message of this window; one raised
// while that message is up waits until the user has closed it (each refusal is told, one at a
// time).
//
// Names: a preset's name is its registry's name, a colon and its own name; lists show the part
// after the first colon, with every "[" made inert so that a name never reads as mark-up.
// Proposed file names are made of the shown name with the characters a file name cannot hold
// replaced, cut to kMaxFileNameChars characters.
//
// Threading: the editor's thread only (commands, registry updates, requested data and the posted
// "shared-banks-update"); the settings stores lock themselves.
#pragma once

#include "UI/Controls/CWinDrag.h"

#include "Audio/CAudioPresetBank.h"
#include "Audio/Link/CAudioInterfaceRegistryListener.h"

#include "Core/CApplicationDataBridge.h"
#include "Core/CByteBuffer.h"
#include "Core/CMap.h"
#include "Core/COwnedPtrArray.h"
#include "Core/CString.h"
#include "Core/CStringArray.h"
#include "Core/CTarget.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace qor {

class CAudioInterfaceClient;
class CParamGroupSelector;
class CPresetManager;
class CTextView;
struct CFileDialogRequest;

// A request sent to the audio side whose preset or bank has not arrived yet.
struct CPresetManagerRequest {
    int32_t requestId = -1;
    bool isSavePresetFile = false; // the preset is written to filePath
    bool isSaveBankFile = false;   // the bank is written to filePath
    bool isStoreInBank = false;    // the preset is stored into banks[bankIndex]
    bool isInsert = false;         // ... inserted at the selected preset
    bool isReplace = false;        // ... replacing the selected preset
    bool isSetDefault = false;     // the preset becomes the stored default preset
    CString filePath;              // folder followed by file name
    int32_t bankIndex = 0;
};

// The window's bridge on the bank list's settings key: posts "shared-banks-update" to its owner,
// so that the list is read again on the owner's thread.
class CPresetManagerListBridge : public CApplicationDataBridge<CPresetManager> {
public:
    explicit CPresetManagerListBridge(CPresetManager* owner) : CApplicationDataBridge<CPresetManager>(owner) {}
    ~CPresetManagerListBridge() override;
    void onNotify(const CBridgeNotification* record) override;
};

class CPresetManager : public CWinDrag, public CAudioInterfaceRegistryListener {
public:
    // The longest name proposed for a file (without the prefix).
    static constexpr int kMaxFileNameChars = 64;

    CPresetManager();
    ~CPresetManager() override;

    static CObject* create(CObjectClass* record);
    // CView's names, then the 21 commands in the order of their handlers below.
    static void registerHandlers(CObjectClass* record);

    // CWinDrag::init; the flags, the client target, the group selector; binds the file dialogs'
    // result events to the perform commands. A "group-selector" that names nothing, or no
    // CParamGroupSelector, fails.
    CErrorTrace* init() override;
    // CView::initChilds; finds the lists (no preset list fails with "No preset list view found.")
    // and the buttons, binds the lists' events, listens to the registry, connects the bridge,
    // reads the bank list (errors logged) and runs "preset-update".
    CErrorTrace* initChilds() override;
    // Disconnects the bridge and stops listening (a missing client is skipped).
    void uninit() override;
    // CView's, then, once the message this window opened has gone, the first failure that waited
    // for it is told (tell).
    [[nodiscard]] CErrorTrace* onReleaseChildBridged(CAttrMap& args) override;

    // --- commands (CPresetManagerBanks.cpp, CPresetManagerPresets.cpp) -------------------------
    [[nodiscard]] virtual CErrorTrace* onBankAdd(CAttrMap& args);
    [[nodiscard]] virtual CErrorTrace* onBankCanRename();
    [[nodiscard]] virtual CErrorTrace* onBankDelete();
    [[nodiscard]] virtual CErrorTrace* onBankLoad();
    [[nodiscard]] virtual CErrorTrace* onBankRename();
    [[nodiscard]] virtual CErrorTrace* onBankSave();
    [[nodiscard]] virtual CErrorTrace* onPerformBankLoad(CAttrMap& args);
    [[nodiscard]] virtual CErrorTrace* onPerformBankSave(CAttrMap& args);
    [[nodiscard]] virtual CErrorTrace* onPerformPresetLoad(CAttrMap& args);
    [[nodiscard]] virtual CErrorTrace* onPerformPresetSave(CAttrMap& args);
    [[nodiscard]] virtual CErrorTrace* onPresetActivate();
    [[nodiscard]] virtual CErrorTrace* onPresetAdd(CAttrMap& args);
    [[nodiscard]] virtual CErrorTrace* onPresetCanRename();
    [[nodiscard]] virtual CErrorTrace* onPresetDelete();
    [[nodiscard]] virtual CErrorTrace* onPresetLoad();
    [[nodiscard]] virtual CErrorTrace* onPresetRename();
    [[nodiscard]] virtual CErrorTrace* onPresetReplace();
    [[nodiscard]] virtual CErrorTrace* onPresetSave();
    [[nodiscard]] virtual CErrorTrace* onPresetSetDefault();
    // Rebuilds both lists from banks, the factory names and the program names, marks the current
    // program, sets the buttons' disabled states and opens a pending rename.
    [[nodiscard]] virtual CErrorTrace* onPresetUpdate();
    // readBankList(false) with every error logged; always succeeds.
    [[nodiscard]] virtual CErrorTrace* onSharedBanksUpdate();

    // --- registry listener (CPresetManager.cpp) -------------------------------------------------
    void onRegistryListened() override {}
    void onRegistryUpdate(bool factory, const CString& registryId, const CStringArray& names, int32_t current) override;
    // Completes the pending request of that id; an unknown id is ignored. A request for a user
    // bank that no longer exists, or a replacement without a selected preset, is dropped.
    void onPresetData(int32_t requestTag, CAudioPreset& preset) override;
    void onBankData(int32_t requestTag, CAudioPresetBank& bank) override;
    // A preset loaded into the Session Bank whose activation waited behind the editor's edits was
    // refused: "error-preset-type", as for one refused at once.
    void onPresetRefused(int32_t refusalTag) override;
    // The refusal tag of a preset loaded into the Session Bank.
    static constexpr int32_t kLoadedPresetTag = 1;

    // --- the bank list and files (CPresetManagerBanks.cpp) ----------------------------------------
    // Stores banks under "store-name" (nothing without one). A stored list that cannot be read is
    // written over only once a copy of it is kept aside (CStoredBankList); when none can be kept,
    // the store is refused, banks are kept and the user is told (once in the editor).
    [[nodiscard]] CErrorTrace* writeBankList();
    // Replaces banks by the stored list (force: read from the files again) and runs preset-update.
    // Without a value nothing changes. A list that cannot be read, inside its value or as a file,
    // gives the banks read whole before the fault, is kept aside, the user is told through the error
    // window (once in the editor), and its error is returned.
    [[nodiscard]] CErrorTrace* readBankList(bool force);
    // Writes bytes as one block with tag to a temporary file beside path, then moves it over path.
    // On failure the temporary file is deleted and an existing file at path is untouched.
    [[nodiscard]] static CErrorTrace* writeBlockFile(const CString& path, const CByteBuffer& bytes, uint32_t tag);
    // Writes a serialised preset as a preset file; a failure raises "error-preset-save" (a
    // failure of that is returned).
    [[nodiscard]] CErrorTrace* writePresetFile(const CString& path, const CByteBuffer& bytes);

    // --- names --------------------------------------------------------------------------------
    // The part of a preset name after its first colon (the whole name without one).
    static CString displayName(const CString& name);
    // Every "[" of text made inert for a text view as the preset lists do it
    // (CDynListPresets::inertMarkup); unescapeText undoes it.
    static CString escapeText(const CString& text);
    static CString unescapeText(const CString& text);
    // A name made fit for a file name: characters below 32 and \ / : * ? " < > | become "_",
    // leading and trailing blanks and dots go, at most kMaxFileNameChars characters.
    static CString fileNameOf(const CString& name);

    // --- selections -----------------------------------------------------------------------------
    // The selected paragraph of the bank list; 2 (user bank 0) without a bank list.
    int32_t selectedBank() const;
    // The selected paragraph of the preset list, -1 for none.
    int32_t selectedPreset() const;
    // The user bank index of the selected bank (selectedBank() - 2), -1 when it is no user bank
    // that exists.
    int32_t selectedUserBank() const;
    // Makes paragraph index the selected one of list without notification, keeps it in view for a
    // second and queues a compact re-layout.
    static void selectParagraph(CTextView* list, int32_t index);

    // A new pending request under the next id.
    CPresetManagerRequest& newRequest();
    // The selected preset handed on: a user bank's preset as its stream form at once (true, bytes
    // filled); the Session Bank's or the Factory ROM's through a registry request that mark fills
    // before it is sent (false, the answer arrives later). False and nothing sent without a selected
    // preset or its bank.
    bool handOffSelectedPreset(CByteBuffer& bytes, const std::function<void(CPresetManagerRequest&)>& mark);
    // The client, or null (the target reports the missing client).
    CAudioInterfaceClient* client();
    // Raises a view event of the window without arguments.
    [[nodiscard]] virtual CErrorTrace* raiseViewEvent(const char* eventName);
    // A failure told to the user through its error event: raised at once, or, while a message
    // this window opened is up, once that message has gone (a second event would close the
    // message as its toggle, and show nothing).
    [[nodiscard]] CErrorTrace* tell(const char* eventName);
    // Whether a message this window opened is still there (shown, or closed and not yet
    // released).
    bool isMessageUp();
    // The settings store of the bank list and the default preset.
    CApplicationData& store() const;

    CMap<int32_t, CPresetManagerRequest*> pendingRequests; // owned requests
    CTextView* bankList = nullptr;
    CView* bankAddButton = nullptr;
    CView* bankDeleteButton = nullptr;
    CView* bankLoadButton = nullptr;
    CView* bankSaveButton = nullptr;
    CView* presetAddButton = nullptr;
    CView* presetDeleteButton = nullptr;
    CView* presetReplaceButton = nullptr;
    CView* presetLoadButton = nullptr;
    CView* presetSaveButton = nullptr;
    CView* presetActivateButton = nullptr;
    CView* presetSetDefaultButton = nullptr;
    int32_t registryListenerId = -1;
    int32_t currentProgram = -1;
    CStringArray factoryPresetNames;
    CTarget<CAudioInterfaceClient> interfaceClient;
    bool isCheckRoutingCompatibility = false;
    bool isGlobalData = false;
    bool isMidSide = false;
    bool isSidechain = false;
    int32_t lastRequestId = -1;
    bool isBankRenamePending = false;
    bool isPresetRenamePending = false;
    CParamGroupSelector* groupSelector = nullptr;
    CString registryName;
    CTextView* presetList = nullptr;
    COwnedPtrArray<CAudioPresetBank> banks;
    CPresetManagerListBridge bankListBridge;
    CStringArray programNames;
    // The error events that wait for the message up to go, the first to be told first (the
    // window's own event names, which live as long as the module).
    std::vector<const char*> waitingMessages;

private:
    // Asks for a file dialog. A rename that only waits (a slow second click's half second, a new
    // entry's box, a box asked for and not yet open) ends first: it would open inside the dialog's
    // loop, under the dialog the user is typing into.
    [[nodiscard]] CErrorTrace* requestFileDialog(const CFileDialogRequest& request);
    // Whether a file dialog of this editor waits to start or is shown: a rename that only waited
    // does not start then.
    bool isFileDialogUp();
    // preset-add and preset-replace: asks the audio side for the current state, to be stored into
    // the selected user bank.
    [[nodiscard]] CErrorTrace* requestCurrentState(bool isInsert, bool isReplace);
    // The name (after the colon, unescaped) of preset p of the selected bank; empty for none.
    CString shownPresetName(int32_t p);
    // Whether the preset list shows a preset that is selected (not its no-items title).
    bool isPresetShown();
    // The group of the group selector, -1 without one.
    int32_t currentGroup();
    // Appends the shown names of banks[bank] to names.
    void collectBankPresetNames(int32_t bank, CStringArray& names);
    // Stores the bytes of a serialised preset as the default preset.
    void storeDefaultPreset(const CByteBuffer& bytes);
    // The error-event wrapper of the perform commands: tells eventName; a failure of that is
    // returned with this window's location.
    [[nodiscard]] CErrorTrace* raiseOrPass(const char* eventName, int line);
    // Writes a bank to a bank file; false when it cannot be written.
    static bool saveBankFile(const CString& path, const CAudioPresetBank& bank);
};

} // namespace qor
