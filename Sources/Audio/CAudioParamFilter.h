// CAudioParamFilter: derives the values of destination parameters from the values of source
// parameters and keeps them derived: whenever a source changes, the filter recomputes and writes
// every destination through that destination's own setValues. Filters are declared by filter
// definitions (CAudioParamFilterDef) among the children of a process definition; the process graph
// makes a filter (createFilter), initialises it with full parameter names and the instance's
// collector (init), attaches it (attach) and owns it from then on. An attached filter unregisters
// itself from its sources when it is deleted.
//
// A run (onSourceChange, called by a source's setValues, addFilter or loadElements with the
// source's lock held) takes the other sources' locks, then the destinations' locks, in list order,
// and does nothing when any of them has no defined values. Derived changes go to the same change
// list with the same immediate flag and time, never into an undo record: undo restores the sources
// and the filter derives the destinations again.
//
// The base's update writes element after element from computeElement (which answers nothing here);
// CAudioParamFilterMB replaces update. Only float destinations of element size 1 are written: the
// derived values are one double per element.
//
// Threading: a run happens on the thread that changes a source. Lock order in a run: the changed
// source (held by the caller), the other sources, the destinations, in list order; release in
// reverse. Parameter locks are re-entrant, so a parameter that is both source and destination is
// entered twice.
#pragma once

#include "CAudioParamFilterSlot.h"

#include "Core/CCheckedObject.h"
#include "Core/CPtrArray.h"

#include <cstdint>

namespace qor {

class CAudioParam;
class CAudioParamChange;
class CAudioParamCollector;
class CAudioParamFilterDef;
class CErrorTrace;
class CStringArray;
struct CAudioParamChangeContext;

class CAudioParamFilter : public CCheckedObject {
public:
    // At most this many sources and this many destinations.
    static constexpr int kMaxParams = 9;

    CAudioParamFilter() = default;
    CAudioParamFilter(const CAudioParamFilter&) = delete;
    CAudioParamFilter& operator=(const CAudioParamFilter&) = delete;
    // When attached: removes the filter from every source's filter list, each under its lock.
    virtual ~CAudioParamFilter();

    // Stores def and collector, checks the counts ("Not enough source parameters %1 defined in the
    // param filter (required %2).", "Too many source parameters %1 defined in the param filter.",
    // and the same for destinations) and resolves every name through the collector's remappings
    // (the parameters are made when absent).
    [[nodiscard]] virtual CErrorTrace* init(CAudioParamFilterDef* definition, CAudioParamCollector* paramCollector,
                                            const CStringArray& srcNames, const CStringArray& dstNames);
    // The fewest sources and destinations the filter accepts; both 1 here.
    virtual int32_t getMinSrcCount() const;
    virtual int32_t getMinDstCount() const;
    // Computes and writes the destinations (see above). srcSlots and dstSlots hold kMaxParams
    // slots each, the first srcParams.count() and dstParams.count() filled.
    virtual void update(CAudioParamFilterSlot* srcSlots, CAudioParamFilterSlot* dstSlots,
                        const CAudioParamChange& change, const CAudioParamChangeContext& context);
    // Values of the first k destinations at (group, element) into out (kMaxParams doubles); returns
    // k. The base answers 0.
    virtual int computeElement(const CAudioParamFilterSlot* srcSlots, int32_t group, int32_t element, double* out);

    // Registers the filter with every source (CAudioParam::addFilter, which runs it once for the
    // shared row and once per group, immediate, at time), holding the locks of all sources and then
    // all destinations.
    void attach(double time);
    // One run after changedParam applied change (see above).
    virtual void onSourceChange(CAudioParam* changedParam, const CAudioParamChange& change,
                                const CAudioParamChangeContext& context);

    bool isAttached = false;
    CAudioParamFilterDef* def = nullptr;       // not owned
    CAudioParamCollector* collector = nullptr; // not owned
    CPtrArray srcParams;                       // CAudioParam*, not owned
    CPtrArray dstParams;                       // CAudioParam*, not owned

protected:
    // Whether a destination takes derived values: float data of element size 1.
    static bool acceptsDerivedValues(const CAudioParamFilterSlot& slot);
};

} // namespace qor
