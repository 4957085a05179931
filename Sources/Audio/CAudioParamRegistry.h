// CAudioParamRegistry ("audio:param-registry"): a parameter registry of an instance. It gathers the
// parameters whose names begin with its hierarchy prefix (under their keys: the name less that
// prefix) and keeps presets for them. A master registry ("is-master") holds the host's programs: a
// factory bank read from an embedded resource ("file") and a session bank copied from it, with one
// parked undo history per program. An enumerated registry ("is-enumerated") holds a preset list
// read from the settings store ("store-name"; a leading "/" means the global store).
//
// Attributes (read by name in init): "hierarchy", "def-name-prefix", "def-name-remap" (blank-
// separated "from=to" pairs), "is-master", "is-enumerated", "is-element-enum", "id",
// "param-collector" (required), "preset-naming", "param-undo", "preset-name-param",
// "group-names-param", "file", "store-name".
//
// Locks, outermost first: `lock` (programs, banks, current program, parked histories), then the
// undo history's lock, then `mapLock` (params), then `pendingLock` (pendingParams); a parameter's
// lock is taken inside `mapLock`; `nameLock` is a leaf. Nothing that holds a parameter's lock takes
// `lock`: the name bridge, which runs inside a change of the preset-name parameter, only posts the
// new name under `nameLock`, and every operation under `lock` first stores a posted name into the
// program that is current (so a rename from any thread cannot deadlock with a program switch).
// The undo history never holds its lock while it changes parameters (CAudioParamUndo).
// offerParam takes only `pendingLock`, so parameters can be offered while another thread walks
// `params`.
//
// For the collector and the live parameters: offerParam (name valid while the parameter lives;
// true when taken), applyFirstProgram (once, at the first start of processing) and
// applyPresetByParamValue (the hook of a parameter bound to the registry, inside its lock scope).
#pragma once

#include "CAudioParamRegistryNameBridge.h"
#include "CAudioPresetBank.h"

#include "Core/CBridgeBase.h"
#include "Core/CMapTypes.h"
#include "Core/CObject.h"
#include "Core/COwnedPtrArray.h"
#include "Core/CPtrArray.h"
#include "Core/CString.h"
#include "Core/Platform/PlatformSync.h"

#include <cstdint>
#include <vector>

namespace qor {

class CAudioParam;
class CAudioParamChange;
class CAudioParamCollector;
class CAudioParamLock;
class CAudioParamUndo;
class CAudioParamUndoData;
class CAudioParamUndoDataList;
class CErrorTrace;
class CInputStream;
class CObjectClass;
class CStringArray;
class COutputStream;
struct CAudioParamChangeContext;

// One "from=to" pair of "def-name-remap".
struct CAudioParamRemapEntry {
    CString from;
    CString to;
};

class CAudioParamRegistry : public CObject, public CBridgeBase {
public:
    static CObject* create(CObjectClass* record);
    static void registerHandlers(CObjectClass* record);

    CAudioParamRegistry() = default;
    ~CAudioParamRegistry() override;

    [[nodiscard]] CErrorTrace* init() override;
    [[nodiscard]] CErrorTrace* initChilds() override;
    void uninit() override;

    // --- for the collector and the parameters ------------------------------------------------
    virtual bool offerParam(const CString& name, CAudioParam* param);
    virtual void applyFirstProgram();
    virtual void applyPresetByParamValue(const CAudioParamChange& change, const CAudioParamChangeContext& context);

    // --- programs (master) ---------------------------------------------------------------------
    int32_t getProgramCount() const;
    int32_t getCurrentProgram();
    CString getProgramName();
    CString getProgramNameIndexed(int32_t index);
    // Stores the current state into the old program, swaps the undo histories and applies the new
    // program; an invalid or unchanged index does nothing.
    void setCurrentProgram(int32_t index, void* source);
    // The caller holds `lock`.
    void setProgramName(const CString& name, bool addUndo, bool rename, bool updateParam, void* source,
                        CAudioParamUndoData* undoData, int32_t group);

    // --- presets -------------------------------------------------------------------------------
    // Applies preset to the parameters (see the implementation for the rules). Every entry is read
    // before any is applied: a preset with an entry that does not load is refused whole with the
    // entry's chain, and no value changes.
    [[nodiscard]] CErrorTrace* applyPreset(const CAudioPreset& preset, bool asDefaults, bool includePersistent,
                                           const CAudioParamChangeContext& context, int32_t group, int32_t element,
                                           bool replaceRest);
    void capturePreset(CAudioPreset& preset, bool takeName, int32_t group);
    void capturePresetForBank(CAudioPreset& preset, bool takeName);
    void flushPendingParams();
    // Defines param from the shared description through the remap entries when it has no
    // definition yet; true when it is (now) defined. The caller holds param's lock (outer).
    static bool ensureDefined(CAudioParam* param, const CPtrArray& remaps, CAudioParamLock* outer,
                              const CAudioParamChangeContext& context);
    // Whether key is a plain dotted name (letters, digits, "_", "-", "." between non-empty parts),
    // the only keys a preset may use to create or define parameters.
    static bool isPlainKey(const CString& key);

    void activateFactoryPreset(int32_t index);
    // Reads a preset from in and applies it whole (group -1) or to one group (0 ..
    // CAudioParamChange::kMaxGroupCount - 1) as one undo step. Another group is refused ("Invalid
    // group N specified."), as are a preset that does not read, one of another registry and one with
    // an entry that does not load: a refused preset changes nothing.
    [[nodiscard]] CErrorTrace* activatePreset(CInputStream& in, bool includePersistent, int32_t group);
    [[nodiscard]] CErrorTrace* activateBank(CInputStream& in, bool includePersistent);
    [[nodiscard]] CErrorTrace* acquirePreset(bool factory, int32_t index, int32_t group, COutputStream& out);
    [[nodiscard]] CErrorTrace* acquireBank(bool factory, COutputStream& out);

    // --- names (editor) -------------------------------------------------------------------------
    // factory: the factory presets' names and -1; else the programs' names and the current program.
    // A registry that is not a master reports an empty list and -1.
    void getPresetNames(bool factory, CStringArray& names, int32_t& current);
    // Master: program index takes the name id ":" name, cut as it reads back (CAudioPreset::
    // composeName); for the current program also the preset-name parameter, with an undo step
    // "Program name change".
    void renamePreset(int32_t index, const CString& name, void* source);
    // Resets every storable parameter for group and element (-1: the whole group).
    void resetParams(const CAudioParamChangeContext& context, int32_t group, int32_t element, bool replaceRest);
    // From the name bridge: the stored name (id, colon, text) the current program is to take.
    void postProgramName(const CString& name);

    // --- A/B snapshot, default preset, master reset ----------------------------------------
    // Stores the live state (and a copy of the live undo history) as the shadow.
    void updateShadowPreset();
    // Swaps the live state and its undo history with the shadow's; records no undo step.
    void exchangeShadowPreset();
    // Master: a preset read from in replaces the parameters' default values; a stream that holds
    // no complete preset is ignored.
    void setDefaultPreset(CInputStream& in);
    // Master: every storable parameter returns to its default values as one step "Master reset"
    // (none when every value already was at its default).
    void activateDefaultPreset();

    // --- fields ----------------------------------------------------------------------------------
    CString hierarchyPrefix;
    CString defNamePrefix;
    CPtrArray defNameRemaps; // owned CAudioParamRemapEntry*
    bool isEnumerated = false;
    bool isElementEnum = false;
    bool isMaster = false;
    CString id;
    CAudioParamCollector* collector = nullptr; // not owned
    CString presetNaming;
    CAudioParamUndo* undo = nullptr; // not owned
    CAudioPresetBank* factoryBank = nullptr;
    CCriticalSection lock;
    CAudioPresetBank* sessionBank = nullptr;
    CAudioPreset* shadowPreset = nullptr;
    CAudioParamUndoDataList* shadowUndoSteps = nullptr;
    int32_t currentProgram = 0;
    CAudioParam* presetNameParam = nullptr; // not owned
    CAudioParam* groupNamesParam = nullptr; // not owned
    CCriticalSection mapLock;
    CNameMap<CAudioParam*> params;
    CPtrArray programUndoSteps; // owned CAudioParamUndoDataList* or null, one per program
    CCriticalSection pendingLock;
    struct PendingParam {
        CAudioParam* param;
        const CString* name;
    };
    std::vector<PendingParam> pendingParams;
    CAudioPresetBank* presetList = nullptr;
    CAudioParamRegistryNameBridge nameBridge;
    CCriticalSection nameLock;
    bool hasPostedName = false; // guarded by nameLock
    CString postedName;         // guarded by nameLock

    // Stores a name posted by the name bridge into the current program; the caller holds `lock`.
    void foldPostedName();

private:
    [[nodiscard]] CErrorTrace* readRemaps();
    [[nodiscard]] CErrorTrace* readStoredList();
    void setProgramUndoCount(int n);
    CString groupName(int32_t group);
    // The parameter of a preset entry's key (a plain key not known yet brings it into existence),
    // or null. The caller holds `mapLock`.
    CAudioParam* entryParam(const CString& key);
    // Reads every entry of preset that applyPreset with these arguments would load; the first
    // entry's chain that does not read, or null. The caller holds `mapLock`.
    [[nodiscard]] CErrorTrace* checkPresetEntries(const CAudioPreset& preset, bool asDefaults, bool includePersistent,
                                                  const CAudioParamChangeContext& context, int32_t group);
    [[nodiscard]] CErrorTrace* located(CErrorTrace* chain, int line) const;
};

} // namespace qor
