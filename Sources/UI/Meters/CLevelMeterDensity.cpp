/*
 * Keeps a fading histogram per channel of how long the level stayed at each lamp. updateTime has
 * to run before deposit, which takes the elapsed time from it; deposit fades the old weights, then
 * spreads new weight over the lamps between the previous value and the present one.
 */
#include "CLevelMeterDensity.h"

#include "CRulerScale.h"
#include "MeterPixels.h"

#include <cmath>

namespace qor {

namespace {

using meterpixels::kEps;

} // namespace

// previousValues and hasPrevious must be emptied together: deposit checks only the size of the
// first before it resizes both.
void CLevelMeterDensity::clear()
{
    elapsedTimes.clear();
    lastTimes.clear();
    previousValues.clear();
    hasPrevious.clear();
    histograms.clear();
}

void CLevelMeterDensity::updateTime(int32_t c, double time, double uiTimeNow)
{
    if (c < 0 || c >= kMaxChannels)
        return;
    const double now = time >= 0.0 ? time : uiTimeNow;
    const size_t n = static_cast<size_t>(c) + 1;
    if (lastTimes.size() < n)
        lastTimes.resize(n, now);
    if (elapsedTimes.size() < n)
        elapsedTimes.resize(n, 0.0);
    // A channel just added has lastTimes equal to now, so its elapsed time stays 0 and deposit
    // gives it no weight.
    if (std::fabs(now - lastTimes[c]) > kEps) {
        elapsedTimes[c] = now - lastTimes[c];
        lastTimes[c] = now;
    }
}

void CLevelMeterDensity::deposit(int32_t c, double v, bool deposit, const CLayout& layout, const CRulerScale* scale)
{
    if (c < 0 || c >= kMaxChannels)
        return;
    const double pitch = layout.vertical ? layout.lampHeight : layout.lampWidth;
    // Without a peak time the decay has no meaning; below a pixel a lamp has no place.
    if (!(layout.peakTime > 0.0) || !(pitch >= 1.0))
        return;
    const size_t n = static_cast<size_t>(c) + 1;
    if (histograms.size() < n)
        histograms.resize(n);
    std::vector<double>& h = histograms[c];
    const size_t lamps = layout.lampCount > 0 ? static_cast<size_t>(layout.lampCount) : 0;
    // A changed lamp count drops the history, since the indices no longer stand for the same
    // levels.
    if (h.size() != lamps)
        h.assign(lamps, 0.0);
    const double dt = static_cast<size_t>(c) < elapsedTimes.size() ? elapsedTimes[c] : 0.0;
    // With dt 0.02 and peak time 1 the old weights are multiplied by 0.955 and a fully covered
    // lamp gains 0.2.
    const double decay = std::pow(0.1, dt / layout.peakTime);
    const double weight = 10.0 * dt;
    for (double& w : h)
        w *= decay;
    // Without the ruler's scale a level has no lamp: the histogram only decays.
    if (!deposit || scale == nullptr)
        return;
    if (previousValues.size() < n) {
        previousValues.resize(n, 0.0);
        hasPrevious.resize(n, false);
    }
    // The first value spans only itself instead of sweeping up from 0.
    const double p = hasPrevious[c] ? previousValues[c] : v;
    previousValues[c] = v;
    hasPrevious[c] = true;
    const bool invert = !layout.reversed && !layout.zeroBase;
    const double pv = scale->valueToPosition(v, invert);
    const double pp = scale->valueToPosition(p, invert);
    double lo = 0.0, hi = 0.0;
    if (layout.zeroBase) {
        const double z = scale->valueToPosition(0.0, false);
        // With 40 lamps, zeroPosition 0.5 and pitch 4, a position 40 pixels below z gives 20 + 10
        // = 30, or 10 when reversed.
        const double base = std::floor(layout.lampCount * layout.zeroPosition);
        double a = (z - pv) / pitch, b = (z - pp) / pitch;
        if (layout.reversed) {
            a = -a;
            b = -b;
        }
        lo = base + a;
        hi = base + b;
    } else {
        lo = pv / pitch - 0.4;
        hi = pp / pitch - 0.4;
    }
    if (!std::isfinite(lo) || !std::isfinite(hi))
        return;
    if (hi < lo && std::fabs(lo - hi) > kEps)
        std::swap(lo, hi);
    // Only lamps inside the histogram count: clamp before the conversion to whole lamps.
    const double limit = static_cast<double>(lamps) + 2.0;
    const double first = std::floor(std::fmax(-2.0, std::fmin(lo, limit))) + (layout.flat ? 1.0 : 0.0);
    const double last = std::floor(std::fmax(-2.0, std::fmin(hi, limit))) + 1.0;
    const int64_t i0 = static_cast<int64_t>(first), i1 = static_cast<int64_t>(last);
    for (int64_t i = i0 > 0 ? i0 : 0; i <= i1 && i < static_cast<int64_t>(lamps); ++i) {
        // Without flat, lo 3.2 and hi 5.6 give lamps 3 to 6 the factors 0.8, 1, 1 and 0.6; a
        // steady level at 3.2 splits into 0.8 and 0.2.
        const double factor = i == i0 ? 1.0 - (lo - std::floor(lo)) : i == i1 ? hi - std::floor(hi) : 1.0;
        h[static_cast<size_t>(i)] += factor * weight;
    }
}

} // namespace qor
