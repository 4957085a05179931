/*
 * Derives destination parameters from source parameters whenever a source changes. init resolves
 * the names to parameters, attach registers the filter with its sources, and onSourceChange then
 * locks everything involved and calls update. update asks computeElement for the values of each
 * changed element and sets them on the destinations as a change of the same shape. Locks are
 * entered sources first, then destinations, and released in the opposite order; the destructor
 * takes the source locks again to unregister.
 */
#include "CAudioParamFilter.h"

#include "CAudioParam.h"
#include "CAudioParamChange.h"
#include "CAudioParamChangeContext.h"
#include "CAudioParamCollector.h"
#include "CAudioParamStorage.h"
#include "CInlineArray.h"

#include "Core/CErrorTrace.h"
#include "Core/CStringArray.h"

namespace qor {

namespace {

// A parameter's current value at (group, element) by the reading rule; 0 without one.
double currentValueOf(const CAudioParamStorage& storage, int32_t group, int32_t element)
{
    const double* value = storage.readElement(group, element);
    return value != nullptr ? value[0] : 0.0;
}

} // namespace

CAudioParamFilter::~CAudioParamFilter()
{
    // A filter that was never attached is registered nowhere and needs no locks. Otherwise every
    // source lock is held before the first removal, so no thread holding one of them sees the
    // filter half removed.
    if (isAttached) {
        for (int i = 0; i < srcParams.count(); ++i)
            srcParams.getAs<CAudioParam>(i)->lock.enter();
        for (int i = 0; i < srcParams.count(); ++i)
            srcParams.getAs<CAudioParam>(i)->removeFilter(this);
        for (int i = srcParams.count() - 1; i >= 0; --i)
            srcParams.getAs<CAudioParam>(i)->lock.leave();
        isAttached = false;
    }
}

int32_t CAudioParamFilter::getMinSrcCount() const
{
    return 1;
}

int32_t CAudioParamFilter::getMinDstCount() const
{
    return 1;
}

CErrorTrace* CAudioParamFilter::init(CAudioParamFilterDef* definition, CAudioParamCollector* paramCollector,
                                     const CStringArray& srcNames, const CStringArray& dstNames)
{
    def = definition;
    collector = paramCollector;
    const int sources = srcNames.count();
    const int destinations = dstNames.count();
    if (sources < getMinSrcCount())
        return appendError(nullptr, QOR_HERE, g_emptyString,
                           "@qorstr_CAudioParamFilter_init_NotEnoughSrcParams Not enough source parameters %1 defined "
                           "in the param filter (required %2).",
                           CString::fromInt(sources), CString::fromInt(getMinSrcCount()));
    // The slot arrays of onSourceChange and the result arrays of update have kMaxParams places, so
    // a larger count is refused here; their loops would otherwise ignore the extra parameters.
    if (sources > kMaxParams)
        return appendError(nullptr, QOR_HERE, g_emptyString,
                           "@qorstr_CAudioParamFilter_init_TooManySrcParams Too many source parameters %1 defined in "
                           "the param filter.",
                           CString::fromInt(sources));
    if (destinations < getMinDstCount())
        return appendError(nullptr, QOR_HERE, g_emptyString,
                           "@qorstr_CAudioParamFilter_init_NotEnoughDstParams Not enough destination parameters %1 "
                           "defined in the param filter (required %2).",
                           CString::fromInt(destinations), CString::fromInt(getMinDstCount()));
    if (destinations > kMaxParams)
        return appendError(nullptr, QOR_HERE, g_emptyString,
                           "@qorstr_CAudioParamFilter_init_TooManyDstParams Too many destination parameters %1 "
                           "defined in the param filter.",
                           CString::fromInt(destinations));

    // Emptied first, so a repeated init replaces the lists. The order of the names is kept, and a
    // parameter's place in its list is its slot index in computeElement.
    srcParams.setCount(0);
    for (int i = 0; i < sources; ++i)
        srcParams.append(collector->getParamRemapped(srcNames[i]));
    dstParams.setCount(0);
    for (int i = 0; i < destinations; ++i)
        dstParams.append(collector->getParamRemapped(dstNames[i]));
    return nullptr;
}

void CAudioParamFilter::attach(double time)
{
    // Every lock is taken before the first registration, so a thread that needs one of them waits
    // until the filter is registered with all its sources and isAttached is set.
    for (int i = 0; i < srcParams.count(); ++i)
        srcParams.getAs<CAudioParam>(i)->lock.enter();
    for (int i = 0; i < dstParams.count(); ++i)
        dstParams.getAs<CAudioParam>(i)->lock.enter();
    for (int i = 0; i < srcParams.count(); ++i)
        srcParams.getAs<CAudioParam>(i)->addFilter(this, time);
    isAttached = true;
    for (int i = dstParams.count() - 1; i >= 0; --i)
        dstParams.getAs<CAudioParam>(i)->lock.leave();
    for (int i = srcParams.count() - 1; i >= 0; --i)
        srcParams.getAs<CAudioParam>(i)->lock.leave();
}

// Runs with the lock of changedParam already held by the caller, which is why that one source is
// not entered again. An undefined source or destination means that nothing is derived.
void CAudioParamFilter::onSourceChange(CAudioParam* changedParam, const CAudioParamChange& change,
                                       const CAudioParamChangeContext& context)
{
    CAudioParamFilterSlot sources[kMaxParams];
    CAudioParamFilterSlot destinations[kMaxParams];
    const int sourceCount = srcParams.count() < kMaxParams ? srcParams.count() : kMaxParams;
    const int destinationCount = dstParams.count() < kMaxParams ? dstParams.count() : kMaxParams;

    // Fills a slot, entering the parameter's lock unless the caller holds it; false when the
    // parameter has no defined values.
    const auto take = [](CAudioParamFilterSlot& slot, CAudioParam* param, bool enter) {
        slot.param = param;
        if (enter) {
            slot.lock.open(param->lock, nullptr);
            slot.heldLock = true;
        }
        slot.storage = &param->values;
        return slot.storage->isDefined();
    };

    // The loops stop at the first parameter without defined values. Slots after it stay unfilled,
    // which does no harm because update is then skipped.
    bool ready = true;
    for (int i = 0; ready && i < sourceCount; ++i) {
        CAudioParam* param = srcParams.getAs<CAudioParam>(i);
        ready = take(sources[i], param, param != changedParam);
    }
    // A destination's scope is always an outermost one of this run, so that what setValues
    // collects for it is sent when the slot is released.
    for (int i = 0; ready && i < destinationCount; ++i)
        ready = take(destinations[i], dstParams.getAs<CAudioParam>(i), true);

    if (ready) {
        // The context is copied so that the caller's stays as it was; the destinations are set
        // without an undo target.
        CAudioParamChangeContext derived = context;
        derived.undo = nullptr;
        update(sources, destinations, change, derived);
    }

    // Runs whether or not update did, over all kMaxParams slots, including those never opened such
    // as that of changedParam. Destinations go first, so their collected changes are sent while
    // the source locks are still held.
    for (int i = kMaxParams - 1; i >= 0; --i)
        destinations[i].lock.release();
    for (int i = kMaxParams - 1; i >= 0; --i)
        sources[i].lock.release();
}

bool CAudioParamFilter::acceptsDerivedValues(const CAudioParamFilterSlot& slot)
{
    // computeElement yields one double per destination and element, which fits only a
    // floating-point element of size 1; an item id could not be derived this way.
    const CAudioParamFormat& format = slot.storage->format();
    return format.elementSize == 1 && format.dataType == CAudioParamFormat::kFloat;
}

int CAudioParamFilter::computeElement(const CAudioParamFilterSlot*, int32_t, int32_t, double*)
{
    // The result is the number of leading destinations whose value was written to out. With 0,
    // update gives every destination its current value back.
    return 0;
}

void CAudioParamFilter::update(CAudioParamFilterSlot* srcSlots, CAudioParamFilterSlot* dstSlots,
                               const CAudioParamChange& change, const CAudioParamChangeContext& context)
{
    const int sourceCount = srcParams.count() < kMaxParams ? srcParams.count() : kMaxParams;
    const int destinationCount = dstParams.count() < kMaxParams ? dstParams.count() : kMaxParams;
    // For a change of all groups the values are computed from group 0, but the derived change
    // below keeps the original group and so still addresses all groups.
    const int32_t group = change.isAllGroups() ? 0 : change.group;
    int32_t count = change.count;
    if (change.replaceRest) {
        // Widened to the longest source group.
        int32_t longest = 0;
        for (int i = 0; i < sourceCount; ++i) {
            const CAudioParamStorage* storage = srcSlots[i].storage;
            if (storage->isDefined() && storage->elementCount(group) > longest)
                longest = storage->elementCount(group);
        }
        // For example, a replace-rest change with first 2 and count 3 ends at 5; if another source
        // has 8 elements, count becomes 6 and elements 2 to 7 are computed.
        if (change.first + count < longest)
            count = longest - change.first;
    }

    CInlineArray<double, 16> computed[kMaxParams];
    double out[kMaxParams];
    for (int32_t i = 0; i < count; ++i) {
        const int32_t element = change.first + i;
        int k = computeElement(srcSlots, group, element, out);
        // Keeps k within the destinations: with two of them, 5 becomes 2 and -1 becomes 0.
        k = k < 0 ? 0 : (k > destinationCount ? destinationCount : k);
        // Each destination gets a value for every element, so entry i always belongs to element
        // first + i. With k at 1 and two destinations, the first takes out[0] and the second its
        // current value.
        for (int d = 0; d < destinationCount; ++d)
            computed[d].append(d < k ? out[d] : currentValueOf(*dstSlots[d].storage, group, element));
    }

    for (int d = 0; d < destinationCount; ++d) {
        if (!acceptsDerivedValues(dstSlots[d]))
            continue;
        // The copy keeps group, first and replaceRest from the source change, while count, format
        // and values are replaced to fit the destination. values points into computed, which lives
        // until update returns.
        CAudioParamChange derived = change;
        derived.count = count;
        derived.format = dstSlots[d].storage->format();
        derived.values = count > 0 ? computed[d].data() : nullptr;
        // Uses the scope opened in onSourceChange, so the destination stays locked from the
        // reading of its current values until they are set.
        dstSlots[d].param->setValues(derived, &dstSlots[d].lock, context);
    }
}

} // namespace qor
