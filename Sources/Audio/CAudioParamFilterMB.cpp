/*
 * Turns the first values of up to three sources into a list of band frequencies and three single
 * values, and writes these to up to four destinations. update reads the sources, computeBands runs
 * one of two layouts and derives bandwidth and gain from the ratio between neighbouring bands, and
 * update then sends each result as a change of its own. No results are kept between runs: each run
 * works on locals and on the slots it is given.
 */
#include "CAudioParamFilterMB.h"

#include "CAudioParam.h"
#include "CAudioParamChange.h"
#include "CAudioParamChangeContext.h"
#include "CAudioParamFilterMBDef.h"
#include "CAudioParamStorage.h"

#include "Core/RoundHalfAway.h"

#include <cmath>

namespace qor {

namespace {

// Octaves between neighbouring bands of the ISO layout, by rounded selector.
constexpr double kIsoSpacing[8] = {1.0 / 3.0, 0.5, 2.0 / 3.0, 0.75, 1.0, 1.5, 2.0, 2.5};
constexpr int kIsoSpacingCount = 8;
constexpr double kIsoCentre = 1000.0;
// A band list is carried by one change.
constexpr int32_t kMaxBands = CAudioParamChange::kMaxGroupValues;

// The first value of group g of a slot's parameter: the group's row when it holds an element,
// else the shared row; 0 when both are empty.
double firstValue(const CAudioParamFilterSlot& slot, int32_t group)
{
    const CAudioParamStorage& storage = *slot.storage;
    if (group < storage.groupCount() && storage.elementCount(group) > 0)
        return storage.row(group)[0];
    return storage.sharedRowLength() > 0 ? storage.sharedRow()[0] : 0.0;
}

// value rounded half away from zero, held to lowest..highest (before conversion, so that no value
// is outside the int range).
int32_t roundedWithin(double value, int32_t lowest, int32_t highest)
{
    const double rounded = roundHalfAway(value);
    // Negated on purpose: a NaN compares false with everything, so it also ends as lowest instead
    // of reaching the cast.
    if (!(rounded >= lowest))
        return lowest;
    if (rounded > highest)
        return highest;
    return static_cast<int32_t>(rounded);
}

void isoBands(double selector, double lo, double hi, CAudioParamFilterMB::CBandList& bands, double& ratio)
{
    // An octave doubles the frequency, so the ratio is 2 to the power of the spacing. Selector 4
    // gives ratio 2: with limits 20 and 20000 the walk down collects 500 to 31.25 and the walk up
    // 1000 to 16000, ten bands if the cap allows.
    ratio = std::exp(std::log(2.0) * CAudioParamFilterMB::isoSpacing(selector));
    // Downwards from the centre, collected in descending order and turned round afterwards; only
    // positive frequencies, so that a lower limit of 0 or below ends the walk.
    for (double f = kIsoCentre / ratio; f >= lo && f > 0.0 && bands.count() < kMaxBands; f /= ratio)
        bands.append(f);
    for (int i = 0, j = bands.count() - 1; i < j; ++i, --j) {
        const double swap = bands[i];
        bands[i] = bands[j];
        bands[j] = swap;
    }
    if (hi < kIsoCentre)
        return;
    // The walk down began one step below the centre, so the centre is added once, here.
    double f = kIsoCentre;
    while (bands.count() < kMaxBands) {
        bands.append(f);
        f *= ratio;
        if (!(f <= hi))
            break;
    }
}

void geometricBands(double selector, double lo, double hi, CAudioParamFilterMB::CBandList& bands, double& ratio)
{
    const int32_t n = roundedWithin(selector, 0, kMaxBands);
    if (n <= 2) {
        bands.append(lo);
        ratio = 1.0;
        return;
    }
    // The (n - 1)th root of hi / lo, taken through logarithms, since n bands have n - 1 steps
    // between them. For n = 4, lo = 20 and hi = 20000 the ratio is 10 and the bands are 20, 200,
    // 2000 and 20000.
    ratio = std::exp(std::log(hi / lo) / (n - 1) + std::log(lo)) / lo;
    double f = lo;
    for (int32_t i = 0; i < n; ++i) {
        bands.append(f);
        f *= ratio;
    }
}

} // namespace

int32_t CAudioParamFilterMB::getMinSrcCount() const
{
    return 1;
}

int32_t CAudioParamFilterMB::getMinDstCount() const
{
    return 1;
}

double CAudioParamFilterMB::isoSpacing(double selector)
{
    return kIsoSpacing[roundedWithin(selector, 0, kIsoSpacingCount - 1)];
}

void CAudioParamFilterMB::computeBands(double selector, double limitA, double limitB, bool iso, CBandList& bands,
                                       double& bandwidth, double& gain)
{
    bands.setCount(0);
    // Two limits of 100 become 100 and 110; left equal, they would put all geometric bands on one
    // frequency.
    if (limitA == limitB)
        limitB = limitB * 1.1;
    const double lo = limitA < limitB ? limitA : limitB;
    const double hi = limitA < limitB ? limitB : limitA;
    double r = 1.0;
    if (iso)
        isoBands(selector, lo, hi, bands, r);
    else
        geometricBands(selector, lo, hi, bands, r);

    // The count decides here, not the ratio: the ISO layout sets its ratio even when it yields a
    // single band or none.
    if (bands.count() < 2) {
        bandwidth = 1.0;
        gain = 1.0;
        return;
    }
    const double l = std::log(r);
    const double r2 = r * r;
    const double r3 = r2 * r;
    const double r4 = r3 * r;
    const double r5 = r4 * r;
    const double r6 = r5 * r;
    // The cosine takes radians. For a ratio of 2 the curves give a bandwidth of about 1.53 and a
    // gain of about 0.517.
    bandwidth = 1.46652 * l + 13.5476 * l / (13.643 + r2 - 0.627139 * r / (r * std::cos(r + 0.0936392) - 0.676112));
    gain = 0.190897 + 0.287591 * r - 0.0979994 * r2 + 0.0230334 * r3 - 0.00292178 * r4 + 0.000167729 * r5 -
           0.00000302098 * r6;
}

void CAudioParamFilterMB::update(CAudioParamFilterSlot* srcSlots, CAudioParamFilterSlot* dstSlots,
                                 const CAudioParamChange& change, const CAudioParamChangeContext& context)
{
    const int32_t group = change.isAllGroups() ? 0 : change.group;
    const int sourceCount = srcParams.count();
    const double selector = firstValue(srcSlots[0], group);
    const double limitA = sourceCount >= 2 ? firstValue(srcSlots[1], group) : kDefaultLowLimit;
    const double limitB = sourceCount >= 3 ? firstValue(srcSlots[2], group) : kDefaultHighLimit;
    const auto* definition = dynamic_cast<const CAudioParamFilterMBDef*>(def);
    const bool iso = definition != nullptr && definition->isIso;

    CBandList bands;
    double bandwidth = 1.0;
    double gain = 1.0;
    computeBands(selector, limitA, limitB, iso, bands, bandwidth, gain);
    // Kept as a double so that all four outputs can be handed on as pointers to double.
    const double bandCount = bands.count();

    const double* outputs[4] = {bands.data(), &bandwidth, &gain, &bandCount};
    const int32_t counts[4] = {bands.count(), 1, 1, 1};
    const int destinationCount = dstParams.count() < 4 ? dstParams.count() : 4;
    for (int d = 0; d < destinationCount; ++d) {
        // A skipped destination still uses up its position: when the second is not accepted, the
        // third still receives the gain.
        if (!acceptsDerivedValues(dstSlots[d]))
            continue;
        CAudioParamChange derived;
        // Passes on the all-groups mark, which was mapped to group 0 above for reading only.
        derived.group = change.group;
        derived.first = 0;
        derived.count = counts[d];
        // Without this, a list that shrinks from ten bands to six would leave four old ones
        // behind.
        derived.replaceRest = true;
        derived.source = change.source;
        derived.format = dstSlots[d].storage->format();
        derived.values = counts[d] > 0 ? outputs[d] : nullptr;
        derived.items = nullptr;
        dstSlots[d].param->setValues(derived, &dstSlots[d].lock, context);
    }
}

} // namespace qor
