// CAudioParam: the live parameter of one plug-in instance: its current definition, its current and
// default values for every group, and the audio side's copy. It lives in a node of its collector's
// name map (CAudioParamCollector) and never moves.
//
// Every change, from any thread and for any reason, is one setValues call: under the parameter's
// lock it widens a change that starts beyond the group's elements, captures the group into the
// caller's undo record before and after applying the change to the current values, queues a record
// of it into the caller's change list or hands it to the collector, calls the hook of the registry
// the parameter is bound to, notifies the bridges attached under the parameter on the collector's
// bridge base, and runs the filters fed by the parameter. Host notifications caused meanwhile are
// made after the outermost lock scope has left the lock (CAudioParamLock).
//
// Values entering here are checked at the boundary: a change that breaks the limits of
// CAudioParamChange::isWellFormed or carries a value that is not finite is dropped as a whole, so
// no storage, record or consumer ever holds NaN or an infinity from a parameter.
//
// Current value rule (currentValue): element e of row g when that group holds it; else element e of
// the shared row, or its element 0 when shorter; when the shared row is empty, the definition's
// default row 0 the same way; 0 when nothing is defined.
//
// Threading: lock (re-entrant) guards info, values, defaults, filters and registry; linkLock guards
// linkedNameParams. The audio-side fields (consumers, audioValues, audioBatch, dirtyStamp) belong to
// the thread of the process calls and are touched by the collector without a lock. Lock order,
// outermost first: the interface base's lock, lock, linkLock, a linked parameter's lock; under lock:
// the environment's lock, registry and other parameters' locks (hook, filters), the collector's
// bridge base and the bridges' locks.
#pragma once

#include "CAudioParamChange.h"
#include "CAudioParamChangeContext.h"
#include "CAudioParamChangeList.h"
#include "CAudioParamInfo.h"
#include "CAudioParamData.h"
#include "CAudioParamStorage.h"
#include "CInlineArray.h"

#include "Core/CByteBuffer.h"
#include "Core/CPtrArray.h"
#include "Core/CString.h"
#include "Core/Platform/PlatformSync.h"

#include <cstdint>

namespace qor {

class CAudioParamCollector;
class CAudioParamFilter;
class CAudioParamLock;
class CAudioParamRegistry;
class CAudioParamUndoData;
class CErrorTrace;
struct CAudioParamConsumer;

class CAudioParam {
public:
    // Consumer records come in blocks of kConsumerBlockSize, at most kMaxConsumerBlocks blocks.
    static constexpr int kConsumerBlockSize = 16;
    static constexpr int kMaxConsumerBlocks = 32;

    CAudioParam();
    // Releases the records of audioBatch, frees the consumer blocks, the storages and the info;
    // filters are not deleted.
    ~CAudioParam();
    CAudioParam(const CAudioParam&) = delete;
    CAudioParam& operator=(const CAudioParam&) = delete;

    // The one change operation (see above). outer: the caller's scope on this parameter's lock, or
    // null (the call enters the lock itself).
    void setValues(const CAudioParamChange& change, CAudioParamLock* outer, const CAudioParamChangeContext& context);
    // Installs a definition unless the parameter is defined with the same name, element size and
    // data type: the version rises by one, the registry binding is made again (registryName, float
    // data, element size 1), and every default row is announced through setValues (row 0 as a
    // change of all groups, row k as group k) and applied to defaults. The context's undo is unused.
    void define(const CAudioParamInfo& definition, CAudioParamLock* outer, const CAudioParamChangeContext& context);
    // Resets to the defaults: group < 0 every group; element -1 the whole group (replace-rest with
    // the default row, or emptied when the defaults have none); otherwise one element, the group
    // filled up to it from the shared row in the same change (one change, in time linear in the
    // row), taking element 0 of default group 0 when useFirstElement is set.
    // Nothing while undefined or for a group at or beyond the current group count.
    void resetToDefault(int32_t group, int32_t element, CAudioParamLock* outer, const CAudioParamChangeContext& context,
                        bool useFirstElement);
    // Sets one element of a string parameter to text (not immediate, time 0); nothing for a
    // parameter that is undefined or not of string data.
    void setString(int32_t group, int32_t element, const CString& text, void* source, CAudioParamUndoData* undo,
                   CAudioParamChangeList* changeList);
    // The text of a string parameter's element by the current value rule; empty for other data or
    // while undefined. Takes no lock: callers that need a consistent answer hold lock.
    CString getValueText(int32_t group, int32_t element) const;
    // Marks the linked preset-name parameters "User" for group (those that read otherwise), each
    // under its own lock, with source this parameter.
    void setPresetNamesToUser(int32_t group, CAudioParamUndoData* undo);
    // Appends a linked preset-name parameter (no duplicates), under linkLock.
    void addLinkedNameParam(CAudioParam* param);
    // Appends a filter and runs it once with the current values (the shared row as a change of all
    // groups, then every group), immediate, at time. Takes no lock: the caller holds it.
    void addFilter(CAudioParamFilter* filter, double time);
    // Removes a filter (every occurrence). Takes no lock: the caller holds it.
    void removeFilter(CAudioParamFilter* filter);

    // --- preset entries (CAudioParamPresetEntry.cpp) ---------------------------------------------
    // A preset entry, little-endian: stream string of the definition name less its first
    // prefixLength characters (empty when it has no more; whole when prefixLength <= 0), then the
    // stored set of values (CAudioParamStorage::save) for one group or every group (-1). Write
    // errors are logged; the entry is produced all the same.
    void savePresetEntry(CByteBuffer& out, CAudioParamLock* outer, int32_t group, int32_t prefixLength);
    // Applies an entry (the stored name is skipped, not compared). intoDefaults: the set replaces
    // defaults, clamped to the definition's ranges, announcing nothing. Group -1: the set replaces
    // values (captured into the context's undo record group by group; isUndoDisabled not consulted)
    // and every group is announced as a whole-group change without being applied again; groups the
    // load dropped are announced with no elements (without the registry hook). One group g (or the
    // all-groups row 9999): the set's first group is written: element -1 the whole group; otherwise
    // element e takes that group's first element (for 9999 and e >= 1 only when e equals the shared
    // row's element count: the shared row grows by that element, otherwise one debug-log line). A
    // set without values resets instead (loadElement). Returns the stream's or the set's chain
    // with a location line; after a failure nothing is announced.
    [[nodiscard]] CErrorTrace* loadElements(const CByteBuffer& entry, CAudioParamLock* outer, bool intoDefaults,
                                            const CAudioParamChangeContext& context, int32_t group, int32_t element,
                                            bool replaceRest);
    // Reads an entry as loadElements with the same intoDefaults and group would, into a scratch
    // set: the chain loadElements would return for it, or null. Changes nothing.
    [[nodiscard]] CErrorTrace* checkPresetEntry(const CByteBuffer& entry, CAudioParamLock* outer, bool intoDefaults,
                                                int32_t group);
    // Resets without an entry: group < 0 every group (group 0 to the shared row, the others
    // emptied); element -1 a whole group (group 0 the shared row, others emptied; 9999: default row
    // 0 of the definition); otherwise element e of group g takes the shared row's first element,
    // and for 9999 element 0 becomes default row 0's first element and element e >= 1 appends
    // element e of default row 0 when e equals the shared row's element count (else one debug-log
    // line, nothing changed).
    void loadElement(int32_t group, int32_t element, bool replaceRest, CAudioParamLock* outer,
                     const CAudioParamChangeContext& context);

    // Component of element e of group g by the current value rule.
    double currentValue(int32_t group, int32_t element, int32_t component = 0) const;
    // Whether setValues with change would alter what element e of group g reads by the current
    // value rule: the element lies in the change's range with other values, or the change ends the
    // group before it (replace-rest) and the shared values differ. A change that setValues drops
    // alters nothing; a change of all groups, and a string or raw element the change writes, count
    // as altering. Takes no lock: the caller holds it.
    bool changeAlters(const CAudioParamChange& change, int32_t group, int32_t element) const;
    // The same for resetToDefault with the arguments group, element and useFirstElement.
    bool resetAlters(int32_t group, int32_t element, bool useFirstElement, int32_t keyGroup, int32_t keyElement) const;
    // Calls use(change) with each change that resetToDefault with the same arguments makes, in
    // order (none while undefined or for a group at or beyond the current group count); each
    // change's values live until use returns. Takes no lock: the caller holds it.
    template <class Use>
    void forEachResetChange(int32_t group, int32_t element, bool useFirstElement, Use&& use) const
    {
        if (!info.isDefined || group >= values.groupCount())
            return;
        if (group < 0) {
            const int32_t groups =
                defaults.groupCount() > values.groupCount() ? defaults.groupCount() : values.groupCount();
            for (int32_t g = 0; g < groups; ++g)
                use(groupResetChange(g));
            return;
        }
        if (element == -1) {
            use(groupResetChange(group));
            return;
        }
        if (element < 0)
            return;
        CInlineArray<double, 4> fallback;
        CAudioParamData localItems;
        use(elementResetChange(group, element, useFirstElement, fallback, localItems));
    }

    // Audio side: a consumer record from the pool (null when kMaxConsumerBlocks blocks are in use),
    // linked first in the consumer list; and its removal (unlinked, back to the pool).
    CAudioParamConsumer* takeConsumerRecord();
    void removeConsumer(CAudioParamConsumer* consumer);

    CCriticalSection lock;
    CAudioParamCollector* collector = nullptr; // null while the collector is creating the parameter
    CAudioParamInfo info;
    const CString* name; // the collector's key; empty until created
    CAudioParamStorage values;
    CAudioParamStorage defaults;
    CPtrArray filters;                        // CAudioParamFilter*, not owned
    CAudioParamConsumer* consumers = nullptr; // most recently added first
    CAudioParamStorage audioValues;
    CAudioParamChangeList audioBatch;
    uint32_t dirtyStamp = 0;
    CAudioParamRegistry* registry = nullptr; // not owned
    CCriticalSection linkLock;
    CPtrArray linkedNameParams; // CAudioParam*

private:
    // Appends the element size values of element e of the shared value set (shared row of values,
    // else the definition's default row 0, else zeros) to out; string and raw ids are copied into
    // localItems under fresh ids.
    template <class Array>
    void appendSharedElement(int32_t element, Array& out, CAudioParamData& localItems) const;
    // The change that resets group g: first 0, replace-rest and the default row (none when the
    // defaults hold no elements for it).
    CAudioParamChange groupResetChange(int32_t group) const;
    // The change that resets one element (resetToDefault); its values lie in the defaults, or in
    // fallback and localItems when the defaults do not hold the element.
    CAudioParamChange elementResetChange(int32_t group, int32_t element, bool useFirstElement,
                                         CInlineArray<double, 4>& fallback, CAudioParamData& localItems) const;
    // What setValues tells after it has applied a change: the audio side, the registry hook (when
    // withRegistryHook), the bridges and the filters. Also used for value sets loaded as a whole.
    void announceChange(const CAudioParamChange& change, CAudioParamLock& scope,
                        const CAudioParamChangeContext& context, bool withRegistryHook);

    CPtrArray m_consumerBlocks; // owned blocks of kConsumerBlockSize records
    CAudioParamConsumer* m_freeConsumers = nullptr;
};

} // namespace qor
