/*
 * Turns presets into parameter values and back for the parameters below one name prefix. Offered
 * parameters wait in a pending list until flushPendingParams moves them into the map; applyPreset
 * checks the entries, loads them and resets the parameters the preset does not name, while
 * capturePreset reads the values out. A master also keeps a factory bank and a session bank, with
 * an undo history per session program. Locks nest as lock, mapLock, then a parameter's lock. init
 * sets up names, links and banks before initChilds adds the registry to the collector.
 */
#include "CAudioParamRegistry.h"

#include "CAudioParam.h"
#include "CAudioParamChange.h"
#include "CAudioParamChangeContext.h"
#include "CAudioParamChangeList.h"
#include "CAudioParamCollector.h"
#include "CAudioParamDef.h"
#include "CAudioParamLock.h"
#include "CAudioParamUndo.h"
#include "CAudioParamUndoData.h"
#include "CAudioParamUndoDataList.h"

#include "Core/CApplicationData.h"
#include "Core/CByteBuffer.h"
#include "Core/CErrorTrace.h"
#include "Core/CInputStream.h"
#include "Core/CLogListener.h"
#include "Core/CMemoryReader.h"
#include "Core/CObjectClass.h"
#include "Core/COutputStream.h"
#include "Core/CResourceReader.h"
#include "Core/CStringArray.h"
#include "Core/RoundHalfAway.h"

#include <memory>

namespace qor {

namespace {

const CString kIncompatiblePreset("@qorstr_CAudioParamRegistry_activatePreset_IncompatiblePreset Incompatible preset.");
const CString kIncompatibleBank("@qorstr_CAudioParamRegistry_activateBank_IncompatibleBank Incompatible bank.");
const CString
    kPresetIndexError("@qorstr_CAudioParamRegistry_acquirePreset_PresetIndexError Invalid preset index %1 specified.");
const CString kGroupError("@qorstr_CAudioParamRegistry_activatePreset_GroupError Invalid group %1 specified.");
const CString kNonMasterBank("@qorstr_CAudioParamRegistry_acquirePreset_NonMasterRegistry Acquiring bank in a "
                             "non-master registry is an error.");
const CString kInvalidRemap("@qorstr_CAudioParamRegistry_init_InvalidRemap Invalid remapping string '%1' defined.");

// An empty prefix matches any text, which the remap rule with an empty from relies on.
bool startsWith(const CString& text, const CString& prefix)
{
    if (prefix.length() > text.length())
        return false;
    for (int i = 0; i < prefix.length(); ++i) {
        if (text.charAt(i) != prefix.charAt(i))
            return false;
    }
    return true;
}

// Preset names have the form "id:display". The id part decides whether a preset belongs to this
// registry.
CString idOf(const CString& presetName)
{
    CString before;
    CString after;
    presetName.splitAtColon(before, after);
    return before;
}

// The part after the colon, which is what the name parameter shows: "x:Default" gives "Default".
CString displayOf(const CString& presetName)
{
    CString before;
    CString after;
    presetName.splitAtColon(before, after);
    return after;
}

// Storable parameters take part in any case, persistent ones that are not storable just when the
// caller asks for them.
bool takesPart(const CAudioParam& param, bool includePersistent)
{
    return param.info.isStorable || (param.info.isPersistent && includePersistent);
}

// The factory bank comes only from the module's own embedded resource: a file that happens to carry
// the resource's name is never read in its place.
[[nodiscard]] CErrorTrace* loadEmbeddedBank(CAudioPresetBank& bank, const CString& name)
{
    CResourceReader reader;
    if (CErrorTrace* e = reader.open(name))
        return appendError(e, QOR_HERE, g_emptyString, g_emptyString);
    // Tested after open, because open can also succeed on something that is not the embedded
    // resource.
    if (!reader.isEmbedded())
        return appendError(nullptr, QOR_HERE, g_emptyString, CString("No embedded resource '%1'."), name);
    CByteBuffer block;
    if (CErrorTrace* e = reader.readCompressedData(block, kTagBank))
        return appendError(e, QOR_HERE, g_emptyString, g_emptyString);
    CMemoryReader memory(block.data(), block.size());
    if (CErrorTrace* e = bank.read(memory))
        return appendError(e, QOR_HERE, g_emptyString, g_emptyString);
    return nullptr;
}

// Holds the registry's lock and first stores a program name that the name bridge posted.
class CRegistryScope {
public:
    // The member enters the lock before the body runs, as foldPostedName writes to the session
    // bank. Scopes nest on one thread (exchangeShadowPreset calls updateShadowPreset), so the lock
    // must let its holder enter again.
    explicit CRegistryScope(CAudioParamRegistry& registry) : m_scope(registry.lock) { registry.foldPostedName(); }

private:
    CCriticalSection::CScope m_scope;
};

// For callers that have nobody to return an error to; null is accepted.
void logAndDrop(CErrorTrace* chain)
{
    if (chain == nullptr)
        return;
    logErrors(chain);
    delete chain;
}

} // namespace

CObject* CAudioParamRegistry::create(CObjectClass* record)
{
    auto* object = new CAudioParamRegistry();
    object->classRecord = record;
    // Points into the record, which therefore has to outlive the object.
    object->commandMap = &record->commands;
    object->pendingSetters = nullptr;
    return object;
}

void CAudioParamRegistry::registerHandlers(CObjectClass* record)
{
    CObject::registerHandlers(record);
}

CAudioParamRegistry::~CAudioParamRegistry()
{
    // Frees the banks, histories, shadow copies and remap rules. The parameters in the map and the
    // linked collector, undo and name parameters are not deleted here.
    delete presetList;
    setProgramUndoCount(0);
    delete shadowUndoSteps;
    delete shadowPreset;
    delete sessionBank;
    delete factoryBank;
    for (int i = defNameRemaps.count() - 1; i >= 0; --i)
        delete defNameRemaps.getAs<CAudioParamRemapEntry>(i);
}

// Adds this object's full name and the caller's line to the chain. The line is a parameter because
// __LINE__ in here would give the same place for every error.
CErrorTrace* CAudioParamRegistry::located(CErrorTrace* chain, int line) const
{
    return appendError(chain, CString(projectRelativePath(__FILE__)), line, fullName, g_emptyString);
}

// Keeps one slot per session program, since setCurrentProgram uses the same index for the bank and
// for the histories. Shrinking deletes from the end; new slots are null, meaning no stored
// history.
void CAudioParamRegistry::setProgramUndoCount(int n)
{
    for (int i = programUndoSteps.count() - 1; i >= n; --i) {
        auto* list = programUndoSteps.getAs<CAudioParamUndoDataList>(i);
        // The slot goes before the list is deleted, so the array never holds a dangling pointer.
        programUndoSteps.setCount(i);
        delete list;
    }
    while (programUndoSteps.count() < n)
        programUndoSteps.append(nullptr);
}

// Builds the rules that ensureDefined tries in order. The rule made from the prefix comes first
// and has an empty from, so it is tried for any name.
CErrorTrace* CAudioParamRegistry::readRemaps()
{
    if (!defNamePrefix.isEmpty()) {
        auto* entry = new CAudioParamRemapEntry();
        // defNamePrefix already ends in a dot, which is left out here: "a.b." gives "a.b".
        entry->to = defNamePrefix.mid(0, defNamePrefix.length() - 1);
        defNameRemaps.append(entry);
    }
    const CString& text = getAttr(CString("def-name-remap"));
    CStringArray pieces;
    text.split(pieces, ' ', true);
    for (int i = 0; i < pieces.count(); ++i) {
        CStringArray parts;
        pieces.at(i)->split(parts, '=', true);
        // Both sides must have text: "a=b" passes, while "a=", "=b" and "a=b=c" are refused. Rules
        // added before the bad piece stay in the list.
        if (parts.count() != 2 || pieces.at(i)->charAt(0) == '=' ||
            pieces.at(i)->charAt(pieces.at(i)->length() - 1) == '=')
            return appendError(nullptr, QOR_HERE, fullName, kInvalidRemap, text);
        auto* entry = new CAudioParamRemapEntry();
        entry->from = *parts.at(0);
        entry->to = *parts.at(1);
        defNameRemaps.append(entry);
    }
    return nullptr;
}

// Loads the preset list of an enumerated registry. No store name, no stored bytes or a count of
// zero or less is a success that leaves presetList as it was.
CErrorTrace* CAudioParamRegistry::readStoredList()
{
    const CString& storeName = getAttr(CString("store-name"));
    if (storeName.isEmpty())
        return nullptr;
    CByteBuffer bytes;
    // A leading '/' selects the global store and is not part of the key: "/x" reads "x" there, "x"
    // reads from the local store.
    if (storeName.charAt(0) == '/')
        CGlobalData.readValue(storeName.mid(1, storeName.length() - 1), bytes, kTagPresetList, false);
    else
        CLocalData.readValue(storeName, bytes, kTagPresetList, false);
    if (bytes.isEmpty())
        return nullptr;
    CMemoryReader in(bytes.data(), bytes.size());
    // Stored ahead of the bank and used just to tell whether there is anything to read; the bank
    // is then read from the bytes that follow.
    int32_t count = 0;
    if (CErrorTrace* e = in.readInt32(count))
        return located(e, __LINE__);
    if (count <= 0)
        return nullptr;
    delete presetList;
    presetList = new CAudioPresetBank();
    if (CErrorTrace* e = presetList->read(in))
        return located(e, __LINE__);
    return nullptr;
}

// Order matters: the remap rules need defNamePrefix, and the parameter lookups need the collector.
// Banks are made for a master alone; another registry at most reads its stored list.
CErrorTrace* CAudioParamRegistry::init()
{
    if (CErrorTrace* chain = CObject::init())
        return located(chain, __LINE__);
    hierarchyPrefix = getAttr(CString("hierarchy"));
    // With the dot, the prefix ends at a whole name part: "a" becomes "a." and matches "a.b" but
    // not "ab.c".
    hierarchyPrefix.appendC(".");
    defNamePrefix = getAttr(CString("def-name-prefix"));
    if (!defNamePrefix.isEmpty())
        defNamePrefix.appendC(".");
    if (CErrorTrace* chain = readRemaps())
        return located(chain, __LINE__);
    isMaster = getAttrBool(CString("is-master"));
    isEnumerated = getAttrBool(CString("is-enumerated"));
    isElementEnum = getAttrBool(CString("is-element-enum"));
    id = getAttr(CString("id"));
    if (CErrorTrace* chain = findObjectByAttr(collector, CString("param-collector"), true))
        return located(chain, __LINE__);
    presetNaming = getAttr(CString("preset-naming"));

    CCriticalSection::CScope scope(lock);
    currentProgram = 0;
    const CString& undoPath = getAttr(CString("param-undo"));
    // The cast gives null when the path names an object of another type; the registry then works
    // without undo.
    undo = undoPath.isEmpty() ? nullptr : dynamic_cast<CAudioParamUndo*>(findObjectByPath(undoPath));
    const CString& nameParam = getAttr(CString("preset-name-param"));
    if (!nameParam.isEmpty())
        presetNameParam = collector->getParam(nameParam);
    const CString& groupsParam = getAttr(CString("group-names-param"));
    if (!groupsParam.isEmpty())
        groupNamesParam = collector->getParam(groupsParam);

    if (!isMaster) {
        if (isEnumerated) {
            if (CErrorTrace* chain = readStoredList())
                return located(chain, __LINE__);
        }
        return nullptr;
    }
    factoryBank = new CAudioPresetBank();
    sessionBank = new CAudioPresetBank();
    const CString& file = getAttr(CString("file"));
    if (!file.isEmpty()) {
        // A factory bank that cannot be loaded does not fail init. The banks are made equal either
        // way: the session bank copies the factory bank, or the factory bank takes over the empty
        // session bank and drops what was half read.
        CErrorTrace* chain = loadEmbeddedBank(*factoryBank, file);
        if (chain == nullptr)
            sessionBank->assign(*factoryBank);
        else
            factoryBank->assign(*sessionBank);
        delete chain;
    }
    factoryBank->name = "Factory ROM";
    sessionBank->name = "Session Bank";
    // The session bank needs at least one program, because currentProgram starts at 0 and is used
    // as an index without a further check.
    if (sessionBank->count() == 0) {
        CAudioPreset* preset = sessionBank->addPreset();
        preset->name = id;
        preset->name.appendC(":Default");
    }
    // Comes after the default program is added, so that program gets its history slot too.
    setProgramUndoCount(sessionBank->count());
    CByteBuffer stored;
    CLocalData.readValue(CString("default-preset"), stored, kTagPreset, false);
    if (!stored.isEmpty()) {
        // Read into a local preset first: if reading fails, program 0 keeps its content. The
        // factory bank is not affected.
        CAudioPreset preset;
        CMemoryReader in(stored.data(), stored.size());
        CErrorTrace* chain = preset.read(in);
        if (chain == nullptr)
            sessionBank->at(0)->assign(preset);
        delete chain;
    }
    return nullptr;
}

CErrorTrace* CAudioParamRegistry::initChilds()
{
    if (CErrorTrace* chain = CObject::initChilds())
        return located(chain, __LINE__);
    if (collector == nullptr)
        return nullptr;
    if (presetNameParam != nullptr) {
        // The bridge gets its owner before it is connected, so it is complete when the first
        // notification arrives.
        nameBridge.setOwner(this);
        nameBridge.connect(collector, presetNameParam);
    }
    collector->addRegistry(this);
    return nullptr;
}

// Takes back what offerParam and initChilds set up: the links to the name parameter, under the
// same condition as they were made, then the bridge and the place in the collector.
void CAudioParamRegistry::uninit()
{
    if (presetNameParam != nullptr && !isEnumerated && !isMaster) {
        CCriticalSection::CScope scope(mapLock);
        // Parameters still pending were linked when they were offered, so they must be in the map
        // for the loop to reach them.
        flushPendingParams();
        for (auto& node : params) {
            CAudioParam* param = node.value;
            if (param == presetNameParam)
                continue;
            CCriticalSection::CScope linkScope(param->linkLock);
            // Backwards, because removeAt moves the later elements down.
            for (int i = param->linkedNameParams.count() - 1; i >= 0; --i) {
                if (param->linkedNameParams.get(i) == presetNameParam)
                    param->linkedNameParams.removeAt(i);
            }
        }
    }
    nameBridge.connect(nullptr, nullptr);
    if (collector != nullptr)
        collector->removeRegistry(this);
    CObject::uninit();
}

// Accepts names strictly below the hierarchy prefix; a name equal to the prefix is refused, so no
// key becomes empty. An accepted parameter is put on the pending list and, where the registry
// follows a name parameter, linked to it.
bool CAudioParamRegistry::offerParam(const CString& name, CAudioParam* param)
{
    if (name.length() <= hierarchyPrefix.length() || !startsWith(name, hierarchyPrefix))
        return false;
    {
        // Takes pendingLock and not mapLock: the map itself changes just in flushPendingParams, so
        // a parameter that appears while the map is being walked does not disturb the loop.
        CCriticalSection::CScope scope(pendingLock);
        // Keeps the address of name, not a copy, so the string must live at least until the next
        // flush.
        pendingParams.push_back({param, &name});
    }
    if (presetNameParam != nullptr && !isEnumerated && !isMaster && param != presetNameParam) {
        CCriticalSection::CScope scope(param->linkLock);
        // A parameter can be offered again, so an existing link is not doubled.
        bool present = false;
        for (int i = 0; i < param->linkedNameParams.count(); ++i)
            present = present || param->linkedNameParams.get(i) == presetNameParam;
        if (!present)
            param->linkedNameParams.append(presetNameParam);
    }
    return true;
}

// Moves pending parameters into the map under their name without the hierarchy prefix: "a.b.c"
// with prefix "a." gets the key "b.c". The caller must hold mapLock and must not be iterating over
// params.
void CAudioParamRegistry::flushPendingParams()
{
    std::vector<PendingParam> taken;
    {
        CCriticalSection::CScope scope(pendingLock);
        // The swap empties the shared list at once, so pendingLock is not held while the map is
        // filled.
        taken.swap(pendingParams);
    }
    // Newest first, so when two pending parameters have the same key the one offered first is
    // written last and stays.
    for (auto it = taken.rbegin(); it != taken.rend(); ++it) {
        const CString& name = *it->name;
        const int n = hierarchyPrefix.length();
        const CString key = name.length() > n ? name.mid(n, name.length() - n) : CString();
        params.findOrInsert(key)->value = it->param;
    }
}

// Accepts non-empty parts of ASCII letters, digits, '_' and '-' joined by single dots. partEmpty
// starts true and is set again at each dot, so "a.b-1" passes while ".a", "a..b", "a." and "a/b"
// do not.
bool CAudioParamRegistry::isPlainKey(const CString& key)
{
    if (key.isEmpty())
        return false;
    bool partEmpty = true;
    for (int i = 0; i < key.length(); ++i) {
        const unsigned c = key.charAt(i);
        if (c == '.') {
            if (partEmpty)
                return false;
            partEmpty = true;
            continue;
        }
        const bool plain =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
        if (!plain)
            return false;
        partEmpty = false;
    }
    return !partEmpty;
}

// Tells whether param has a definition, looking one up through the remap rules if needed. The
// caller holds the parameter's lock and passes its scope as outer, since define works under that
// lock.
bool CAudioParamRegistry::ensureDefined(CAudioParam* param, const CPtrArray& remaps, CAudioParamLock* outer,
                                        const CAudioParamChangeContext& context)
{
    if (param->info.isDefined)
        return true;
    if (param->name == nullptr)
        return false;
    const CString& name = *param->name;
    CObject* shared = CObject::sharedObject();
    if (shared == nullptr)
        return false;
    for (int i = 0; i < remaps.count(); ++i) {
        const auto* entry = remaps.getAs<CAudioParamRemapEntry>(i);
        if (!startsWith(name, entry->from))
            continue;
        CString path = entry->to;
        // Exchanges the front of the name: from "a." and to "b." turn "a.x" into "b.x".
        path.append(name.mid(entry->from.length(), name.length() - entry->from.length()));
        auto* def = dynamic_cast<CAudioParamDef*>(shared->findObjectByPath(path));
        // A rule that matches the name but leads to no definition is passed over; the next one
        // gets its chance.
        if (def == nullptr)
            continue;
        param->define(def->info, outer, context);
        return param->info.isDefined;
    }
    return false;
}

// Works in three passes under mapLock: check the entries, load them, then reset the parameters the
// preset did not name. The reset pass is left out when defaults are loaded. Entries whose
// parameter cannot be found or defined, or does not take part, are skipped without an error.
CErrorTrace* CAudioParamRegistry::applyPreset(const CAudioPreset& preset, bool asDefaults, bool includePersistent,
                                              const CAudioParamChangeContext& context, int32_t group, int32_t element,
                                              bool replaceRest)
{
    CCriticalSection::CScope mapScope(mapLock);
    flushPendingParams();
    CAudioParamChangeContext working = context;
    std::unique_ptr<CAudioParamChangeList> ownList;
    // Without a list from the caller, and unless changes are to go out immediately, changes are
    // gathered in a list of its own and queued together at the end.
    if (working.changeList == nullptr && !working.immediate) {
        ownList = std::make_unique<CAudioParamChangeList>();
        working.changeList = ownList.get();
    }
    CPlainMap<CAudioParam*, int32_t> seen;
    // Runs over the whole preset first, so a bad entry is found before any entry has been loaded.
    CErrorTrace* failure = checkPresetEntries(preset, asDefaults, includePersistent, working, group);
    for (const auto& entry : preset.entries) {
        if (failure != nullptr)
            break;
        CAudioParam* param = entryParam(entry.key);
        if (param == nullptr)
            continue;
        if (!asDefaults)
            seen.findOrInsert(param);
        // One parameter's lock at a time. Host notifications gathered in this scope are made when
        // it ends, before the next entry.
        CAudioParamLock paramLock(param->lock, nullptr);
        if (!ensureDefined(param, defNameRemaps, &paramLock, working) || !takesPart(*param, includePersistent))
            continue;
        if (CErrorTrace* chain =
                param->loadElements(entry.value, &paramLock, asDefaults, working, group, element, replaceRest))
            failure = located(chain, __LINE__);
    }
    if (failure == nullptr && !asDefaults) {
        // Nothing in this loop flushes the pending list, so params does not change while it is
        // walked.
        for (auto& node : params) {
            CAudioParam* param = node.value;
            if (seen.find(param) != nullptr)
                continue;
            CAudioParamLock paramLock(param->lock, nullptr);
            if (ensureDefined(param, defNameRemaps, &paramLock, working) && takesPart(*param, includePersistent))
                param->loadElement(group, element, replaceRest, &paramLock, working);
        }
    }
    // Also after a failure: parameters defined on the way announced their values into the list.
    if (ownList != nullptr && !ownList->isEmpty()) {
        CAudioParamChangeList* list = ownList.release();
        collector->queueChanges(list);
        delete list;
    }
    // Takes in parameters that were offered during the work.
    flushPendingParams();
    return failure;
}

// Finds the parameter for a preset key, having the collector make it if needed. A new one reaches
// the map through the pending list, hence the flush and the second search. Null when it is still
// not there. The caller holds mapLock.
CAudioParam* CAudioParamRegistry::entryParam(const CString& key)
{
    auto* node = params.find(key);
    // Only a plain dotted key may bring a parameter into existence: a key from a foreign preset
    // must not reach other registries' hierarchies or the shared tree.
    if (node == nullptr && isPlainKey(key)) {
        CString name = hierarchyPrefix;
        name.append(key);
        collector->getParam(name);
        flushPendingParams();
        node = params.find(key);
    }
    return node != nullptr ? node->value : nullptr;
}

// Must select parameters by the same tests as applyPreset, or it would judge other entries than
// those loaded. Stops at the first bad entry. It loads no entry values, but it can bring
// parameters into existence and define them. The caller holds mapLock.
CErrorTrace* CAudioParamRegistry::checkPresetEntries(const CAudioPreset& preset, bool asDefaults,
                                                     bool includePersistent, const CAudioParamChangeContext& context,
                                                     int32_t group)
{
    for (const auto& entry : preset.entries) {
        CAudioParam* param = entryParam(entry.key);
        if (param == nullptr)
            continue;
        CAudioParamLock paramLock(param->lock, nullptr);
        if (!ensureDefined(param, defNameRemaps, &paramLock, context) || !takesPart(*param, includePersistent))
            continue;
        if (CErrorTrace* chain = param->checkPresetEntry(entry.value, &paramLock, asDefaults, group))
            return located(chain, __LINE__);
    }
    return nullptr;
}

// Replaces the entries of preset with the current values; the name changes just for a master with
// takeName. Persistent parameters are written as well, and whether they are used is decided when
// the preset is applied.
void CAudioParamRegistry::capturePreset(CAudioPreset& preset, bool takeName, int32_t group)
{
    preset.clearEntries();
    if (takeName && isMaster) {
        // Closed before mapLock is entered, so the two locks are not taken here in the wrong
        // order.
        CRegistryScope scope(*this);
        preset.name = sessionBank->at(currentProgram)->name;
    }
    CCriticalSection::CScope mapScope(mapLock);
    flushPendingParams();
    for (auto& node : params) {
        CAudioParam* param = node.value;
        CAudioParamLock paramLock(param->lock, nullptr);
        if (!param->info.isDefined || !(param->info.isStorable || param->info.isPersistent))
            continue;
        // With a single group, a parameter without values of its own there gets no entry. Applying
        // the preset then resets it in that group, which restores the same state.
        if (group >= 0 &&
            !(param->values.isDefined() && param->values.groupCount() > group && param->values.elementCount(group) > 0))
            continue;
        CByteBuffer bytes;
        param->savePresetEntry(bytes, &paramLock, group, defNamePrefix.length());
        preset.entries.findOrInsert(node.key)->value = static_cast<CByteBuffer&&>(bytes);
    }
}

// Captures into preset and, for a master, copies the persistent entries into all other session
// programs, so that persistent values are the same throughout a saved bank.
void CAudioParamRegistry::capturePresetForBank(CAudioPreset& preset, bool takeName)
{
    capturePreset(preset, takeName, -1);
    if (!isMaster)
        return;
    CRegistryScope scope(*this);
    CCriticalSection::CScope mapScope(mapLock);
    for (auto& node : params) {
        CAudioParam* param = node.value;
        CCriticalSection::CScope paramScope(param->lock);
        if (!param->info.isDefined || !param->info.isPersistent)
            continue;
        const auto* entry = preset.entries.find(node.key);
        // A parameter can get its definition after the capture above has let go of mapLock; it has
        // no entry to copy.
        if (entry == nullptr)
            continue;
        for (int i = 0; i < sessionBank->count(); ++i) {
            if (i != currentProgram)
                sessionBank->at(i)->entries.findOrInsert(node.key)->value = entry->value;
        }
    }
}

// Counts the factory bank, not the session bank. An empty factory bank reports 1, the default
// program init adds.
int32_t CAudioParamRegistry::getProgramCount() const
{
    if (!isMaster)
        return 0;
    return factoryBank->count() > 0 ? factoryBank->count() : 1;
}

int32_t CAudioParamRegistry::getCurrentProgram()
{
    CRegistryScope scope(*this);
    return isMaster ? currentProgram : 0;
}

CString CAudioParamRegistry::getProgramName()
{
    if (!isMaster)
        return CString();
    // The scope first stores a posted name, so the result is up to date.
    CRegistryScope scope(*this);
    return sessionBank->at(currentProgram)->name;
}

CString CAudioParamRegistry::getProgramNameIndexed(int32_t index)
{
    if (!isMaster)
        return CString();
    CRegistryScope scope(*this);
    if (index < 0 || index >= sessionBank->count())
        return CString();
    return sessionBank->at(index)->name;
}

// Saves the live values into the program being left, exchanges the undo histories, then applies
// the new program and shows its name. An index out of range or equal to the current one does
// nothing, not even a notification.
void CAudioParamRegistry::setCurrentProgram(int32_t index, void* source)
{
    if (!isMaster)
        return;
    // Lock order: `lock`, then the undo history's lock, then `mapLock` and the parameters' locks.
    CRegistryScope scope(*this);
    if (index < 0 || index == currentProgram || index >= sessionBank->count())
        return;
    capturePreset(*sessionBank->at(currentProgram), false, -1);
    if (undo != nullptr) {
        CCriticalSection::CScope undoScope(undo->lock);
        // The undo object hands over its live history, which moves into the slot of the program
        // being left after the slot's old list is deleted.
        CAudioParamUndoDataList* leaving = undo->swapSteps(nullptr);
        delete programUndoSteps.getAs<CAudioParamUndoDataList>(currentProgram);
        *programUndoSteps.at(currentProgram) = leaving;
        auto* arriving = programUndoSteps.getAs<CAudioParamUndoDataList>(index);
        *programUndoSteps.at(index) = nullptr;
        // The undo object takes over the arriving list. Its slot was set to null first, so the
        // list has one owner.
        undo->swapSteps(arriving);
        undo->onHistoryChanged();
    }
    // Set before the name parameter is written: a name that the bridge posts is later stored under
    // currentProgram.
    currentProgram = index;
    CAudioPreset copy;
    copy.assign(*sessionBank->at(index));
    // Persistent parameters keep their values across a program change, and no undo record is made
    // for it.
    logAndDrop(applyPreset(copy, false, false, CAudioParamChangeContext(), -1, -1, false));
    if (presetNameParam != nullptr)
        presetNameParam->setString(0, 0, displayOf(copy.name), this, nullptr, nullptr);
    CBridgeNotification note;
    note.sender = source;
    notifyBridges(&note);
}

// Does two independent things: rename stores the full name in the current session program and
// notifies, updateParam writes the display part to the name parameter. It takes no registry scope
// itself, so a caller that renames must hold the lock.
void CAudioParamRegistry::setProgramName(const CString& name, bool addUndo, bool rename, bool updateParam, void* source,
                                         CAudioParamUndoData* undoData, int32_t group)
{
    if (isMaster && rename) {
        sessionBank->at(currentProgram)->name = name;
        CBridgeNotification note;
        note.sender = source;
        notifyBridges(&note);
    }
    if (!updateParam || presetNameParam == nullptr)
        return;
    const CString display = displayOf(name);
    // With a record from the caller, the name joins that undo step; a step of its own is made just
    // when there is none and addUndo is set.
    if (addUndo && undoData == nullptr && undo != nullptr) {
        auto* record = new CAudioParamUndoData(CString("Program name change"), false, -1);
        presetNameParam->setString(group, 0, display, this, record, nullptr);
        undo->addStep(record);
        return;
    }
    presetNameParam->setString(group, 0, display, this, undoData, nullptr);
}

void CAudioParamRegistry::applyFirstProgram()
{
    if (!isMaster)
        return;
    CRegistryScope scope(*this);
    const CAudioPreset& first = *sessionBank->at(0);
    // Applied twice: first as current values including the persistent parameters, then as defaults
    // without them.
    logAndDrop(applyPreset(first, false, true, CAudioParamChangeContext(), -1, -1, false));
    logAndDrop(applyPreset(first, true, false, CAudioParamChangeContext(), -1, -1, false));
    // The first program may be a stored default preset with a name of its own: the name parameter
    // shows it, as after a program change.
    if (presetNameParam != nullptr)
        presetNameParam->setString(0, 0, displayOf(first.name), this, nullptr, nullptr);
}

// Takes just nameLock and leaves the name for the next registry scope. It can thus be called with
// a parameter's lock held, where waiting for the registry's lock would go against the lock order.
// Of two names posted before the next scope, the later one wins.
void CAudioParamRegistry::postProgramName(const CString& name)
{
    if (!isMaster)
        return;
    {
        CCriticalSection::CScope scope(nameLock);
        postedName = name;
        hasPostedName = true;
    }
    CBridgeNotification note;
    note.sender = this;
    notifyBridges(&note);
}

// The caller holds the registry's lock. The name goes to the program that is current now, which
// need not be the one that was current when it was posted.
void CAudioParamRegistry::foldPostedName()
{
    CCriticalSection::CScope scope(nameLock);
    if (!hasPostedName)
        return;
    hasPostedName = false;
    if (isMaster && sessionBank != nullptr)
        sessionBank->at(currentProgram)->name = postedName;
}

void CAudioParamRegistry::getPresetNames(bool factory, CStringArray& names, int32_t& current)
{
    names.clear();
    current = -1;
    if (!isMaster)
        return;
    // The factory bank is filled in init and just read after that, so its names are listed without
    // the lock; current stays -1.
    if (factory) {
        for (int i = 0; i < factoryBank->count(); ++i)
            names.add(factoryBank->at(i)->name);
        return;
    }
    CRegistryScope scope(*this);
    current = currentProgram;
    for (int i = 0; i < sessionBank->count(); ++i)
        names.add(sessionBank->at(i)->name);
}

void CAudioParamRegistry::renamePreset(int32_t index, const CString& name, void* source)
{
    if (!isMaster)
        return;
    CRegistryScope scope(*this);
    const CString full = CAudioPreset::composeName(id, name);
    // The current program goes through setProgramName, which also updates the name parameter and
    // makes an undo step. For other programs the stored name is all there is to change.
    if (index == currentProgram) {
        setProgramName(full, true, true, true, source, nullptr, 0);
        return;
    }
    if (index < 0 || index >= sessionBank->count())
        return;
    sessionBank->at(index)->name = full;
    CBridgeNotification note;
    note.sender = source;
    notifyBridges(&note);
}

// Does the reset pass of applyPreset for all storable parameters, as if an empty preset had been
// applied. Parameters that are merely persistent keep their values.
void CAudioParamRegistry::resetParams(const CAudioParamChangeContext& context, int32_t group, int32_t element,
                                      bool replaceRest)
{
    CCriticalSection::CScope mapScope(mapLock);
    flushPendingParams();
    CAudioParamChangeContext working = context;
    std::unique_ptr<CAudioParamChangeList> ownList;
    if (working.changeList == nullptr && !working.immediate) {
        ownList = std::make_unique<CAudioParamChangeList>();
        working.changeList = ownList.get();
    }
    for (auto& node : params) {
        CAudioParam* param = node.value;
        CAudioParamLock paramLock(param->lock, nullptr);
        if (ensureDefined(param, defNameRemaps, &paramLock, working) && param->info.isStorable)
            param->loadElement(group, element, replaceRest, &paramLock, working);
    }
    if (ownList != nullptr) {
        CAudioParamChangeList* list = ownList.release();
        collector->queueChanges(list);
        delete list;
    }
    flushPendingParams();
}

// Treats the values of change as indices into the stored preset list and applies the chosen
// presets to the same group. An index outside the list resets the parameters.
void CAudioParamRegistry::applyPresetByParamValue(const CAudioParamChange& change,
                                                  const CAudioParamChangeContext& context)
{
    if (presetList == nullptr)
        return;
    CAudioParamChangeContext working = context;
    // Parameter changes made through the presets are not recorded in the caller's undo step.
    working.undo = nullptr;
    auto select = [&](double value, int32_t element, bool endGroup) {
        const double rounded = roundHalfAway(value);
        // Compared as doubles before the cast, since converting a double that does not fit an int
        // is undefined. With 3 presets, 2.4 rounds to 2 and is valid, 2.6 rounds to 3 and resets;
        // NaN fails both comparisons and resets too.
        const bool inRange = rounded >= 0.0 && rounded < static_cast<double>(presetList->count());
        if (!inRange) {
            resetParams(working, change.group, element, endGroup);
            return;
        }
        const CAudioPreset& preset = *presetList->at(static_cast<int>(rounded));
        logAndDrop(applyPreset(preset, false, false, working, change.group, element, endGroup));
    };
    if (isElementEnum) {
        // An empty change that replaces the whole row chooses no preset for any element, so the
        // group is reset.
        if (change.replaceRest && change.first == 0 && change.count == 0) {
            resetParams(working, change.group, -1, false);
            return;
        }
        if (change.count <= 0 || change.values == nullptr)
            return;
        // Element by element in rising order, as the rebuilding of the all-groups row requires.
        // Just the last one may replace the rest: with first 2 and count 3, elements 2 and 3 are
        // set alone and 4 ends the row.
        for (int32_t i = 0; i < change.count; ++i)
            select(change.values[i], change.first + i, change.replaceRest && i == change.count - 1);
        return;
    }
    // One value chooses the preset for the whole group, so a change that leaves element 0 alone
    // has no effect.
    if (change.first > 0)
        return;
    if (change.count == 0 || change.values == nullptr) {
        resetParams(working, change.group, -1, false);
        return;
    }
    select(change.values[0], -1, false);
}

CString CAudioParamRegistry::groupName(int32_t group)
{
    // Without a names parameter groups are counted from 1: group 0 is shown as "1".
    if (groupNamesParam == nullptr)
        return CString::fromInt(group + 1);
    CCriticalSection::CScope scope(groupNamesParam->lock);
    return groupNamesParam->getValueText(0, group);
}

void CAudioParamRegistry::activateFactoryPreset(int32_t index)
{
    if (!isMaster)
        return;
    CRegistryScope scope(*this);
    if (index < 0 || index >= factoryBank->count())
        return;
    std::unique_ptr<CAudioParamUndoData> record;
    if (undo != nullptr)
        record = std::make_unique<CAudioParamUndoData>(CString("ROM preset activate"), false, -1);
    // Values and name go into the same record, so a single undo takes back both. currentProgram
    // does not change; its session program takes the factory preset's name.
    CAudioParamChangeContext context;
    context.undo = record.get();
    const CAudioPreset& preset = *factoryBank->at(index);
    logAndDrop(applyPreset(preset, false, false, context, -1, -1, false));
    setProgramName(preset.name, false, true, true, this, record.get(), 0);
    if (record != nullptr)
        undo->addStep(record.release());
}

CErrorTrace* CAudioParamRegistry::activatePreset(CInputStream& in, bool includePersistent, int32_t group)
{
    // The group comes from a message: only the whole preset (-1) or a group a value set can hold.
    if (group < -1 || group >= CAudioParamChange::kMaxGroupCount)
        return appendError(nullptr, QOR_HERE, fullName, kGroupError, CString::fromInt(group));
    CAudioPreset preset;
    if (CErrorTrace* chain = preset.read(in))
        return located(chain, __LINE__);
    // Refused before the undo record is made and before any parameter is touched.
    if (idOf(preset.name).compare(id) != 0)
        return appendError(nullptr, QOR_HERE, fullName, kIncompatiblePreset);
    std::unique_ptr<CAudioParamUndoData> record;
    if (undo != nullptr) {
        CString label = presetNaming;
        label.appendC(" activate");
        // For one group the label names it, for example " (2)" for group 1 without a names
        // parameter.
        if (group >= 0) {
            label.appendC(" (");
            label.append(groupName(group));
            label.appendC(")");
        }
        record = std::make_unique<CAudioParamUndoData>(label, false, -1);
    }
    CErrorTrace* failure = nullptr;
    {
        CRegistryScope scope(*this);
        CAudioParamChangeContext context;
        context.undo = record.get();
        failure = applyPreset(preset, false, includePersistent, context, group, -1, false);
        // For a whole preset the name is written to group 0, otherwise to the group that was
        // loaded.
        if (failure == nullptr)
            setProgramName(preset.name, false, true, true, this, record.get(), group < 0 ? 0 : group);
    }
    // A refused preset changed nothing: no name and no undo step.
    if (record != nullptr && failure == nullptr)
        undo->addStep(record.release());
    return failure;
}

// Replaces as many session programs as both banks have, after checking all of them, then brings
// the live parameters in line with the current program.
CErrorTrace* CAudioParamRegistry::activateBank(CInputStream& in, bool includePersistent)
{
    CAudioPresetBank bank;
    if (CErrorTrace* chain = bank.read(in))
        return located(chain, __LINE__);
    if (!isMaster)
        return appendError(nullptr, QOR_HERE, fullName, kNonMasterBank);
    CRegistryScope scope(*this);
    // A bank of 4 programs for a session of 2 uses the first 2; a bank of 1 replaces program 0 and
    // leaves the others.
    const int n = bank.count() < sessionBank->count() ? bank.count() : sessionBank->count();
    for (int i = 0; i < n; ++i) {
        if (idOf(bank.at(i)->name).compare(id) != 0)
            return appendError(nullptr, QOR_HERE, fullName, kIncompatibleBank);
    }
    // A bank with a program that would not load is refused before anything is stored.
    {
        CCriticalSection::CScope mapScope(mapLock);
        for (int i = 0; i < n; ++i) {
            if (CErrorTrace* chain =
                    checkPresetEntries(*bank.at(i), false, includePersistent, CAudioParamChangeContext(), -1))
                return chain;
        }
    }
    for (int i = 0; i < n; ++i) {
        sessionBank->at(i)->assign(*bank.at(i));
        // The steps of a replaced program refer to values that are gone, so its history goes as
        // well.
        delete programUndoSteps.getAs<CAudioParamUndoDataList>(i);
        *programUndoSteps.at(i) = nullptr;
    }
    // The current program was not replaced, so parameters and live undo history stay; listeners
    // are still told, as other programs may have changed.
    if (currentProgram >= n) {
        CBridgeNotification note;
        note.sender = this;
        notifyBridges(&note);
        return nullptr;
    }
    if (undo != nullptr) {
        CCriticalSection::CScope undoScope(undo->lock);
        // The live history belongs to the current program, whose slot is null while it is active,
        // so it has to be dropped separately.
        delete undo->swapSteps(nullptr);
        undo->onHistoryChanged();
    }
    const CAudioPreset& current = *sessionBank->at(currentProgram);
    CErrorTrace* failure = applyPreset(current, false, includePersistent, CAudioParamChangeContext(), -1, -1, false);
    setProgramName(current.name, false, true, true, this, nullptr, 0);
    return failure;
}

// A registry that is not a master has no banks and writes its live values, ignoring factory and
// index. A master writes a stored program, and group plays no part there.
CErrorTrace* CAudioParamRegistry::acquirePreset(bool factory, int32_t index, int32_t group, COutputStream& out)
{
    if (!isMaster) {
        CRegistryScope scope(*this);
        CAudioPreset preset;
        capturePreset(preset, true, group);
        if (CErrorTrace* chain = preset.save(out))
            return located(chain, __LINE__);
        return nullptr;
    }
    if (factory) {
        if (index < 0 || index >= factoryBank->count())
            return appendError(nullptr, QOR_HERE, fullName, kPresetIndexError, CString::fromInt(index));
        if (CErrorTrace* chain = factoryBank->at(index)->save(out))
            return located(chain, __LINE__);
        return nullptr;
    }
    CRegistryScope scope(*this);
    const int32_t program = index == -1 ? currentProgram : index;
    if (program < 0 || program >= sessionBank->count())
        return appendError(nullptr, QOR_HERE, fullName, kPresetIndexError, CString::fromInt(program));
    // The stored copy of the current program lags behind the live parameters, so it is captured
    // anew; other programs were captured when they were left.
    if (program == currentProgram)
        capturePreset(*sessionBank->at(program), true, -1);
    if (CErrorTrace* chain = sessionBank->at(program)->save(out))
        return located(chain, __LINE__);
    return nullptr;
}

CErrorTrace* CAudioParamRegistry::acquireBank(bool factory, COutputStream& out)
{
    if (!isMaster)
        return appendError(nullptr, QOR_HERE, fullName, kNonMasterBank);
    if (factory) {
        if (CErrorTrace* chain = factoryBank->save(out))
            return located(chain, __LINE__);
        return nullptr;
    }
    CRegistryScope scope(*this);
    // Brings the current program up to date and spreads the persistent values to the others before
    // the bank is written.
    capturePresetForBank(*sessionBank->at(currentProgram), true);
    if (CErrorTrace* chain = sessionBank->save(out))
        return located(chain, __LINE__);
    return nullptr;
}

// Keeps a second state next to the live one: a preset with the current values and a copy of the
// undo steps, or null when the history has none.
void CAudioParamRegistry::updateShadowPreset()
{
    // Lock order: `lock`, then `mapLock` and the parameters (capture), then the undo history's lock.
    CRegistryScope scope(*this);
    if (shadowPreset == nullptr)
        shadowPreset = new CAudioPreset();
    capturePreset(*shadowPreset, true, -1);
    if (undo == nullptr)
        return;
    CCriticalSection::CScope undoScope(undo->lock);
    delete shadowUndoSteps;
    shadowUndoSteps = nullptr;
    if (undo->steps != nullptr) {
        shadowUndoSteps = new CAudioParamUndoDataList();
        shadowUndoSteps->assign(*undo->steps);
    }
}

// Swaps the live state with the shadow state, so a second call brings the first state back.
// Without a shadow yet, one is made from the live state.
void CAudioParamRegistry::exchangeShadowPreset()
{
    CRegistryScope scope(*this);
    if (shadowPreset == nullptr)
        updateShadowPreset();
    auto live = std::make_unique<CAudioPreset>();
    // Taken before the shadow is applied, which overwrites the live values.
    capturePreset(*live, true, -1);
    logAndDrop(applyPreset(*shadowPreset, false, false, CAudioParamChangeContext(), -1, -1, false));
    setProgramName(shadowPreset->name, false, true, true, this, nullptr, 0);
    if (undo != nullptr) {
        CCriticalSection::CScope undoScope(undo->lock);
        // The undo object takes over the shadow's list and returns the live one, which becomes the
        // shadow's; nothing is copied or freed.
        shadowUndoSteps = undo->swapSteps(shadowUndoSteps);
        undo->onHistoryChanged();
    }
    // Deleted last, since its entries and its name were still needed above.
    delete shadowPreset;
    shadowPreset = live.release();
}

void CAudioParamRegistry::setDefaultPreset(CInputStream& in)
{
    if (!isMaster)
        return;
    CAudioPreset preset;
    if (CErrorTrace* chain = preset.read(in)) {
        delete chain;
        return;
    }
    CRegistryScope scope(*this);
    // Changes what the parameters fall back to, not their current values. A preset that cannot be
    // read is dropped above without a log entry.
    logAndDrop(applyPreset(preset, true, false, CAudioParamChangeContext(), -1, -1, false));
}

// Resets the storable parameters and the name parameter to their defaults as one undo step. Unlike
// resetParams it passes over parameters without a definition and does not look one up.
void CAudioParamRegistry::activateDefaultPreset()
{
    if (!isMaster)
        return;
    std::unique_ptr<CAudioParamUndoData> record;
    if (undo != nullptr)
        record = std::make_unique<CAudioParamUndoData>(CString("Master reset"), false, -1);
    CCriticalSection::CScope mapScope(mapLock);
    auto list = std::make_unique<CAudioParamChangeList>();
    CAudioParamChangeContext context;
    context.undo = record.get();
    context.changeList = list.get();
    for (auto& node : params) {
        CAudioParam* param = node.value;
        CAudioParamLock paramLock(param->lock, nullptr);
        if (param->info.isDefined && param->info.isStorable)
            param->resetToDefault(-1, -1, &paramLock, context, false);
    }
    if (presetNameParam != nullptr)
        presetNameParam->resetToDefault(-1, -1, nullptr, context, false);
    CAudioParamChangeList* pendingList = list.release();
    collector->queueChanges(pendingList);
    delete pendingList;
    if (record != nullptr)
        undo->addStep(record.release());
}

} // namespace qor
