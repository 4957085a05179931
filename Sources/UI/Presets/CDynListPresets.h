// CDynListPresets ("ui:dynlist-presets"): the presets of the master parameter registry and of the
// stored bank list as a dynamic list, for the preset selector's popup list.
//
// Lists, with "is-show-banks": 0 the banks ("Session Bank", "Factory ROM", then each stored bank's
// name, made inert as preset names are), 1 the session bank's programs, 2 the factory presets,
// 3 + k the presets of stored bank k; item i of list 0 opens list i + 1, except a stored bank
// without presets, which opens nothing (its item has no arrow). A list id of 3 or more without a
// bank behind it shows the one disabled item "Invalid list identifier <id>". Without
// "is-show-banks" list 0 holds the presets of stored bank 0 and every other list is empty.
//
// A preset shows the part of its name after the first colon (the registry's name comes before it;
// a name without a colon shows whole), with every "[" made inert so that a name never reads as
// mark-up. With "is-check-routing-compatibility", a stored preset the current routing cannot play
// ("is-mid-side", "is-sidechain") shows as "(n/a) " plus its name and its item is disabled; the
// programs and factory presets are never tested.
//
// The registry ("param-registry", through the client "interface-client") delivers the names; the
// stored bank list is the settings value "store-name" (type "alst") of the local store, or of the
// global one with "is-global-data". Every write of that value, by any editor of the process, posts
// "shared-banks-update" to this list, which re-reads the store's cached value on its own thread.
// The list is read as the preset manager reads it (CStoredBankList): a damaged list shows the banks
// read whole, is kept aside and told. Every content change raises "dynamic-list-updated" once.
//
// Commands: "activate-preset" ("list-id", "index"): list 1 sets the current program, list 2
// activates a factory preset (the index goes out as it came), a stored bank's list activates the
// preset itself when bank and index are in range; anything else, list 0 included, does nothing.
// "shared-banks-update": re-reads the bank list; errors are logged.
//
// Threading: the editor's thread only; the bridge's notification only posts the command.
#pragma once

#include "Audio/CAudioPresetBank.h"
#include "Audio/Link/CAudioInterfaceRegistryListener.h"

#include "Core/CApplicationDataBridge.h"
#include "Core/COwnedPtrArray.h"
#include "Core/CString.h"
#include "Core/CStringArray.h"
#include "Core/CTarget.h"
#include "UI/Parameters/CDynList.h"

#include <cstdint>

namespace qor {

class CAttrMap;
class CAudioInterfaceClient;
class CDynListPresets;
class CInputStream;

// Hears every successful write of the list's bank-list value and posts "shared-banks-update" to
// the list (on the writer's thread, under the store's bridge lock).
class CDynListPresetsListBridge : public CApplicationDataBridge<CDynListPresets> {
public:
    explicit CDynListPresetsListBridge(CDynListPresets* owner = nullptr)
        : CApplicationDataBridge<CDynListPresets>(owner)
    {}
    // Detaches first, so that a notification in progress ends before the bridge goes away.
    ~CDynListPresetsListBridge() override;
    void onNotify(const CBridgeNotification* record) override;
};

class CDynListPresets : public CDynListObject, public CAudioInterfaceRegistryListener {
public:
    static CObject* create(CObjectClass* record);
    // "release-child-bridged", then "activate-preset" and "shared-banks-update".
    static void registerHandlers(CObjectClass* record);

    ~CDynListPresets() override;

    // Reads the client path and the five flags.
    [[nodiscard]] CErrorTrace* init() override;
    // Listens to the registry, attaches the bridge and reads the bank list (errors logged).
    [[nodiscard]] CErrorTrace* initChilds() override;
    void uninit() override;

    [[nodiscard]] virtual CErrorTrace* onActivatePreset(CAttrMap& args);
    [[nodiscard]] virtual CErrorTrace* onSharedBanksUpdate();

    int32_t getActiveItem(int32_t listId) override;
    int32_t getSubListId(int32_t parentListId, int32_t parentItem) override;
    void collectItems(int32_t listId, CStringArray& out) override;

    void onRegistryListened() override {}
    void onRegistryUpdate(bool factory, const CString& registryId, const CStringArray& names, int32_t current) override;

    // Re-reads the bank list from the store (reload: from the files, else the cached value)
    // through CStoredBankList. No value: nothing changes and nothing is raised. A damaged list gives
    // the banks read whole, is kept aside and told through the view this list belongs to, and its
    // error is returned after the list is raised as updated.
    [[nodiscard]] CErrorTrace* readBankList(bool reload);

    // The text a preset name shows: the part after its first colon (the whole name without one),
    // made inert.
    static CString shownName(const CString& presetName);
    // The text with each "[" followed by a zero-width space, which the text layout draws as
    // nothing but which keeps the bracket from opening a tag.
    static CString inertMarkup(const CString& text);

    int32_t registryListenerId = -1;
    int32_t currentProgram = -1;
    CStringArray factoryPresetNames;
    CTarget<CAudioInterfaceClient> interfaceClient;
    bool isCheckRoutingCompatibility = false;
    bool isGlobalData = false;
    bool isMidSide = false;
    bool isSidechain = false;
    bool isShowBanks = false;
    CString registryName;
    CStringArray programNames;
    COwnedPtrArray<CAudioPresetBank> banks;
    CDynListPresetsListBridge bankListBridge;

protected:
    CDynListPresets() = default;

private:
    // The presets of stored bank k as items of listId.
    void collectBank(int32_t listId, int32_t k, CStringArray& out);
};

} // namespace qor
