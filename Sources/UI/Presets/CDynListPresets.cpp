/*
 * Fills a popup list with audio presets and passes the chosen one to the audio client. Names
 * arrive by two paths: onRegistryUpdate delivers the program and factory names, and the bridge
 * turns a change of the stored banks into an event that makes readBankList load them again. Both
 * paths end in notifyListUpdated. With banks shown, list 0 is the top level, 1 the session bank, 2
 * the factory presets, and 3 onwards the stored banks; getSubListId, collectItems and
 * onActivatePreset must agree on this numbering. Without them, list 0 holds the presets of the
 * first stored bank.
 */
#include "CDynListPresets.h"

#include "CStoredBankList.h"

#include "Audio/Link/CAudioInterfaceClient.h"
#include "UI/View/CView.h"

#include "Core/CApplicationData.h"
#include "Core/CAttrMap.h"
#include "Core/CByteBuffer.h"
#include "Core/CErrorTrace.h"
#include "Core/CLogListener.h"

namespace qor {

namespace {

const char kSourcePath[] = "Sources/UI/Presets/CDynListPresets";
// Drawn as nothing (no glyph), it splits "[" from what follows so no tag forms.
constexpr unsigned kZeroWidthSpace = 0x200B;
// The last item index that still has a list id after it.
constexpr int32_t kMaxItem = 0x7FFFFFFF;

CApplicationData& storeOf(bool global)
{
    return global ? CGlobalData : CLocalData;
}

// A missing argument reads as 0. For "index" that is the first item; for "list-id" it is the top
// level, which activates nothing.
int32_t argInt(CAttrMap& args, const char* name)
{
    const CAttrValue* value = args.findValue(CString(name));
    return value != nullptr ? value->getInt(0) : 0;
}

} // namespace

CDynListPresetsListBridge::~CDynListPresetsListBridge()
{
    connect(nullptr, nullptr);
}

// The notification may come from another thread, so the banks are not touched here. The posted
// event reaches onSharedBanksUpdate by its command name, which must match the one in
// registerHandlers.
void CDynListPresetsListBridge::onNotify(const CBridgeNotification*)
{
    CDynListPresets* list = owner();
    if (list == nullptr)
        return;
    CAttrMap args;
    list->postEvent(list->fullName, CString("shared-banks-update"), args);
}

// commandMap points into the record, so the record must outlive the object.
CObject* CDynListPresets::create(CObjectClass* record)
{
    auto* object = new CDynListPresets();
    object->classRecord = record;
    object->commandMap = &record->commands;
    object->pendingSetters = nullptr;
    return object;
}

void CDynListPresets::registerHandlers(CObjectClass* record)
{
    CObject::registerHandlers(record);
    record->registerCommandWithArgs("activate-preset",
                                    QOR_COMMAND_ARGS_HANDLER(CDynListPresets, onActivatePreset, kSourcePath));
    record->registerCommand("shared-banks-update",
                            QOR_COMMAND_HANDLER(CDynListPresets, onSharedBanksUpdate, kSourcePath));
}

CDynListPresets::~CDynListPresets()
{
    // The bridge may be notified from another thread until it is detached.
    bankListBridge.connect(nullptr, nullptr);
    // onNotify returns at once when it finds no owner.
    bankListBridge.setOwner(nullptr);
}

// The flags are read once here, so later attribute changes have no effect on them. initChilds
// relies on interfaceClient and isGlobalData being set.
CErrorTrace* CDynListPresets::init()
{
    if (CErrorTrace* chain = CObject::init())
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    interfaceClient.setup(this, CString("interface-client"), true);
    interfaceClient.setReportMissing(true);
    isCheckRoutingCompatibility = getAttrBool(CString("is-check-routing-compatibility"));
    isGlobalData = getAttrBool(CString("is-global-data"));
    isMidSide = getAttrBool(CString("is-mid-side"));
    isSidechain = getAttrBool(CString("is-sidechain"));
    isShowBanks = getAttrBool(CString("is-show-banks"));
    return nullptr;
}

CErrorTrace* CDynListPresets::initChilds()
{
    if (CErrorTrace* chain = CObject::initChilds())
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    // Without a registry name or a client nothing is listened to; a registryListenerId of -1
    // stands for that state, in which activation does nothing and lists 1 and 2 stay empty.
    const CString registry(getAttr(CString("param-registry")));
    if (!registry.isEmpty()) {
        if (CAudioInterfaceClient* client = interfaceClient.get())
            client->listenRegistry(registry, this, registryListenerId);
    }
    const CString storeName(getAttr(CString("store-name")));
    if (!storeName.isEmpty()) {
        // The owner is set before attaching because onNotify drops notifications without one.
        // Attaching before the first read means that a change made in between still triggers an
        // update.
        bankListBridge.setOwner(this);
        bankListBridge.attach(storeOf(isGlobalData), storeName);
    }
    // A failed read is logged and does not fail the initialisation.
    if (CErrorTrace* chain = readBankList(true))
        logErrorsAndDelete(chain);
    return nullptr;
}

// Undoes initChilds before the base class is taken down. Resetting the id to -1 keeps a second
// call from unlistening twice and makes onActivatePreset ignore late events.
void CDynListPresets::uninit()
{
    bankListBridge.connect(nullptr, nullptr);
    if (registryListenerId != -1) {
        if (CAudioInterfaceClient* client = interfaceClient.get())
            client->unlistenRegistry(registryListenerId);
        registryListenerId = -1;
    }
    CObject::uninit();
}

CErrorTrace* CDynListPresets::onActivatePreset(CAttrMap& args)
{
    if (registryListenerId == -1)
        return nullptr;
    const int32_t index = argInt(args, "index");
    int32_t k = 0;
    if (isShowBanks) {
        // Widened to 64 bits so that subtracting 1 from the smallest list id cannot overflow. With
        // list-id 4, b is 3 and k is 1, the second stored bank; b 0 and 1 go to the client by
        // index.
        const int64_t b = static_cast<int64_t>(argInt(args, "list-id")) - 1;
        if (b == 0 || b == 1) {
            CAudioInterfaceClient* client = interfaceClient.get();
            if (client == nullptr)
                return nullptr;
            if (b == 0)
                client->setCurrentProgram(registryListenerId, index);
            else
                client->activateFactoryPreset(registryListenerId, index);
            return nullptr;
        }
        if (b < 2)
            return nullptr;
        k = static_cast<int32_t>(b - 2);
    }
    // The bank list may have changed since the popup list was shown: bank and index are checked
    // against the list as it is now.
    if (k < 0 || k >= banks.count())
        return nullptr;
    CAudioPresetBank* bank = banks.at(k);
    if (index < 0 || index >= bank->count())
        return nullptr;
    CAudioInterfaceClient* client = interfaceClient.get();
    if (client == nullptr)
        return nullptr;
    client->activatePreset(registryListenerId, *bank->at(index), -1);
    return nullptr;
}

CErrorTrace* CDynListPresets::onSharedBanksUpdate()
{
    if (CErrorTrace* chain = readBankList(false))
        logErrorsAndDelete(chain);
    return nullptr;
}

// Just the session bank has a current item; -1 means none.
int32_t CDynListPresets::getActiveItem(int32_t listId)
{
    return isShowBanks && listId == 1 ? currentProgram : -1;
}

int32_t CDynListPresets::getSubListId(int32_t parentListId, int32_t parentItem)
{
    if (parentListId == -1)
        return 0;
    // Item p of the top level opens list p + 1, so item 2, the first stored bank, opens list 3.
    // The check against kMaxItem keeps the addition from overflowing.
    if (isShowBanks && parentListId == 0) {
        // A stored bank without presets has nothing to open.
        const int64_t k = static_cast<int64_t>(parentItem) - 2;
        if (k >= 0 && k < banks.count() && banks.at(static_cast<int32_t>(k))->count() == 0)
            return -1;
        return parentItem < kMaxItem ? parentItem + 1 : -1;
    }
    return -1;
}

void CDynListPresets::collectItems(int32_t listId, CStringArray& out)
{
    if (!isShowBanks) {
        if (listId == 0)
            collectBank(listId, 0, out);
        return;
    }
    // The order of these items fixes the list ids that getSubListId derives from them, so a new
    // fixed entry would shift the stored banks in all three places.
    if (listId == 0) {
        out.add(CString("Session Bank"));
        out.add(CString("Factory ROM"));
        for (int k = 0; k < banks.count(); ++k)
            out.add(inertMarkup(banks.at(k)->name));
        return;
    }
    if (listId == 1 || listId == 2) {
        if (registryListenerId == -1)
            return;
        const CStringArray& names = listId == 1 ? programNames : factoryPresetNames;
        for (int i = 0; i < names.count(); ++i)
            out.add(shownName(names[i]));
        return;
    }
    if (listId < 0)
        return;
    // List 3 is stored bank 0, so list 5 reads bank 2.
    const int64_t k = static_cast<int64_t>(listId) - 3;
    if (k < banks.count()) {
        collectBank(listId, static_cast<int32_t>(k), out);
        return;
    }
    // The id lies beyond the stored banks, for example after the bank list shrank. Clearing first
    // makes the message item 0, the one disabled below.
    out.clear();
    CString invalid("Invalid list identifier ");
    invalid.append(CString::fromInt(listId));
    out.add(invalid);
    recordItem(listId, 0).isDisabled = true;
}

void CDynListPresets::collectBank(int32_t listId, int32_t k, CStringArray& out)
{
    if (k >= banks.count())
        return;
    const CAudioPresetBank* bank = banks.at(k);
    for (int i = 0; i < bank->count(); ++i) {
        const CAudioPreset* preset = bank->at(i);
        CString text(shownName(preset->name));
        if (isCheckRoutingCompatibility && !preset->getRoutingFlags(isMidSide, isSidechain)) {
            // out.count() is the index the text is about to get, so the record must be made before
            // out.add.
            recordItem(listId, out.count()).isDisabled = true;
            CString marked("(n/a) ");
            marked.append(text);
            text = marked;
        }
        out.add(text);
    }
}

void CDynListPresets::onRegistryUpdate(bool factory, const CString& registryId, const CStringArray& names,
                                       int32_t current)
{
    registryName = registryId;
    // The two kinds of update share this method but replace separate lists. A factory update
    // leaves currentProgram alone, and the notification comes last so that a rebuild sees the new
    // names.
    CStringArray& target = factory ? factoryPresetNames : programNames;
    target.clear();
    for (int i = 0; i < names.count(); ++i)
        target.add(names[i]);
    if (!factory)
        currentProgram = current;
    if (CErrorTrace* chain = notifyListUpdated())
        logErrorsAndDelete(chain);
}

// Reads into a local array and replaces banks after a successful read, so a failed one keeps the
// previous banks. A damaged list can still deliver banks: they are taken over and shown first,
// then the error is returned.
CErrorTrace* CDynListPresets::readBankList(bool reload)
{
    const CString storeName(getAttr(CString("store-name")));
    if (storeName.isEmpty())
        return nullptr;
    // The view the list belongs to tells the user of a damaged list.
    COwnedPtrArray<CAudioPresetBank> read;
    CErrorTrace* damaged = nullptr;
    if (!CStoredBankList(storeOf(isGlobalData), storeName, dynamic_cast<CView*>(parent)).read(reload, read, damaged))
        return nullptr;
    banks = std::move(read);
    if (CErrorTrace* chain = notifyListUpdated()) {
        // One chain can be returned, so the damage report is freed in favour of the notification
        // error.
        delete damaged;
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    }
    if (damaged != nullptr)
        return appendError(damaged, QOR_HERE, fullName, g_emptyString);
    return nullptr;
}

// Drops the part before the colon for display. The stored name stays as it is, since activation
// works by index and not by text.
CString CDynListPresets::shownName(const CString& presetName)
{
    CString before;
    CString after;
    presetName.splitAtColon(before, after);
    return inertMarkup(after);
}

// Makes user-chosen names show their brackets literally: "[B]x" grows from four characters to
// five, with the invisible one after "[". The "]" needs no treatment, because no tag has been
// opened.
CString CDynListPresets::inertMarkup(const CString& text)
{
    if (text.find('[', 0) < 0)
        return text;
    CString shown;
    for (int i = 0; i < text.length(); ++i) {
        const unsigned c = text.charAt(i);
        shown.appendChar(c);
        if (c == '[')
            shown.appendChar(kZeroWidthSpace);
    }
    return shown;
}

} // namespace qor
