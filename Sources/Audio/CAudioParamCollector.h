// CAudioParamCollector ("audio:param-collector"): holds every live parameter of one plug-in
// instance by name, creating a parameter the first time its name is asked for; follows the name
// remappings of the description; offers new parameters to the registries (longest hierarchy prefix
// first); and carries every change to the audio side.
//
// Changes made off the audio thread (deliverChange not immediate, queueChanges) wait in the pending
// list under the audio environment's lock; while the environment is not active, a change of the same
// parameter and group at the same time merges into a pending record. At the start of each block
// applyPending folds the records delivered since the last block into each parameter's audio values,
// then hands the pending records over with their times shifted by the block's start time: into each
// parameter's audio batch and to each matching consumer. Changes made on the audio thread
// (immediate) go to the audio batch and the consumers at once.
//
// Its second base is the bridge base on which CAudioParam::setValues notifies the bridges attached
// under a parameter (key: the parameter's address; see CAudioParamNotification).
//
// Threading: lock guards params, the registry fields and attached; the environment's lock guards
// pending. The audio side (consumers, audio values and batches, dirtyParams, applyCount, the
// consumers' lists) belongs to the thread of the process calls and is touched without a lock, as
// are remaps (filled while the description is loaded, before parameters are bound). Change records
// shared with the pending list are reference counted atomically.
#pragma once

#include "CAudioParam.h"
#include "CAudioParamChangeList.h"

#include "Core/CBridgeBase.h"
#include "Core/CErrorTrace.h"
#include "Core/CMap.h"
#include "Core/CObject.h"
#include "Core/CPtrArray.h"
#include "Core/CString.h"
#include "Core/Platform/PlatformSync.h"

#include <cstdint>

namespace qor {

class CAudioEnv;
class CAudioParamChange;
class CAudioParamRegistry;
class CAudioParamStorage;
class CObjectClass;
struct CAudioParamConsumer;

class CAudioParamCollector : public CObject, public CBridgeBase {
public:
    // A remapping: the name a parameter name stands for, and how many definitions declared it.
    struct CRemap {
        CString target;
        int32_t count = 0;
    };

    static constexpr const char* kTag = "audio:param-collector";

    // The create and registration functions of the tag (no names of their own).
    static CObject* create(CObjectClass* record);
    static void registerHandlers(CObjectClass* record);

    CAudioParamCollector() = default;
    // Frees the dirty list, the remaps and the registry lists (not the registries), destroys every
    // parameter, then the pending list.
    ~CAudioParamCollector() override;

    // CObject::init, then env from the "env" attribute (an object path from the collector, which
    // must name a CAudioEnv): an empty attribute, a path that names nothing and an object of another
    // class fail with the object lookup messages, env staying null.
    [[nodiscard]] CErrorTrace* init() override;

    // The parameter of name, made on first use (and then offered to the registries once they are
    // attached); never null.
    CAudioParam* getParam(const CString& name);
    // The parameter at the end of name's remapping chain (a chain that comes back to a name it
    // passed stops there).
    CAudioParam* getParamRemapped(const CString& name);
    // Whether name is remapped to a different name.
    bool isRemapped(const CString& name) const;
    // Declares (count + 1) or withdraws (count - 1, erased at 0) a remapping of name.
    void addRemap(const CString& name, const CString& target);
    void removeRemap(const CString& name);

    // The registry whose full object name is name, or null.
    CAudioParamRegistry* findRegistry(const CString& name);
    // Once: offers every parameter, in name order, then calls applyFirstProgram on each registry.
    void attachParamsToRegistries();
    void addRegistry(CAudioParamRegistry* registry);
    void removeRegistry(CAudioParamRegistry* registry);

    // A change of param made by setValues: immediate to the audio batch and the consumers at once
    // (audio thread), else into the pending list (merging while the environment is inactive).
    void deliverChange(CAudioParam* param, const CAudioParamChange& change, bool immediate, double time);
    // Moves the records of a caller's list into the pending list (merging while inactive). When no
    // list was pending the caller's list becomes the pending list and list is set to null;
    // otherwise the caller's list is left empty and the caller destroys it.
    void queueChanges(CAudioParamChangeList*& list);
    // Registers a consumer of param's changes (process graph): seeds its storage and list from the
    // audio values (records at time -1.0) and the audio batch. Null when the parameter has no room
    // for another consumer.
    CAudioParamConsumer* addParamConsumer(CAudioParam* param, CAudioParamChangeList* changeList,
                                          CAudioParamStorage* storage, uint8_t* changedFlag, int32_t groupFilter,
                                          int32_t elementFilter);
    // Start of a block on the audio thread: folds the audio batches, then hands the pending records
    // over with blockTime added to their time. While another thread holds the environment's lock
    // the pending records wait for a later block instead (at most kMaxDeferredBlocks in a row).
    void applyPending(double blockTime);
    static constexpr int32_t kMaxDeferredBlocks = 4;

    // Parameters whose audio batch holds records not folded yet (for checks and diagnostics).
    int dirtyParamCount() const { return dirtyParams.count(); }

    // Raised by every applyPending. It starts at 1, so that the stamp 0 of a parameter that was
    // never listed as dirty differs from it from the first change on.
    uint32_t applyCount = 1;
    // Blocks in a row whose applyPending found the environment's lock held (audio thread only).
    int32_t deferredBlocks = 0;
    bool attached = false;
    CAudioEnv* env = nullptr;
    CAudioParamChangeList* pending = nullptr; // owned; guarded by env->lock
    CCriticalSection lock;
    CMap<CString, CAudioParam> params;
    CMap<int32_t, CPtrArray> registriesByPrefix; // prefix length -> CAudioParamRegistry*, in order added
    CPtrArray registries;                        // longest prefix first
    CMap<CString, CRemap> remaps;
    CPtrArray dirtyParams; // CAudioParam*

private:
    void offerParam(CAudioParam* param);
    void rebuildRegistryList();
    // Appends a record to param's audio batch, lists param as dirty and gives the record to every
    // matching consumer.
    void handToAudioSide(CAudioParam* param, CAudioParamChangeRecord* record);
    void foldAudioBatches();
    static int32_t prefixLength(CAudioParamRegistry* registry);
};

} // namespace qor
