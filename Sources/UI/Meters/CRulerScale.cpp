#include "CRulerScale.h"
#include "MeterPixels.h"

#include "Core/RoundHalfAway.h"
#include "UI/Parameters/CParamBridge.h"
#include "UI/Parameters/CUIParam.h"
#include "UI/Parameters/CValueList.h"
#include "UI/Parameters/CValueListAudio.h"

#include <cmath>
#include <iterator>
#include <limits>
#include <map>

namespace qor {

namespace {

using meterpixels::kEps;
// Passes of the line-count mode at most; each halves the spacing.
constexpr int kMaxLineCountPasses = 16;

bool near(double a, double b)
{
    return std::fabs(a - b) <= kEps;
}

} // namespace

double CRulerScale::valueToPosition(double value, bool invert) const
{
    double e = 0.0;
    if (!isLog) {
        if (!near(max, min))
            e = (value - min) / (max - min);
    } else if (std::fabs(min) > kEps && value > 0.0 && min > 0.0 && max > 0.0 && !near(max, min)) {
        e = (std::log(value) - std::log(min)) / std::log(max / min);
    }
    if (std::fabs(power - 1.0) > kEps)
        e = e < 0.0 ? 0.0 : std::pow(e, power);
    if (invert)
        e = 1.0 - e;
    double h = end - start;
    if (isWaveform)
        h *= 0.5;
    return end > start ? (1.0 - e) * h : -e * h;
}

CString CRulerScale::formatScaleLabel(double value, bool log, const CString& format, const CValueList* list,
                                      double rangeMin, double rangeMax) const
{
    if (list != nullptr && list->values.count() > 0) {
        const int n = list->values.count();
        double r = std::fabs(rangeMax - rangeMin) <= kEps ? 0.0 : (value - rangeMin) / (rangeMax - rangeMin);
        r = std::isfinite(r) ? std::fmin(std::fmax(r, 0.0), 1.0) : 0.0;
        const int32_t index = roundHalfAwayToInt32((n - 1) * r);
        return index >= 0 && index < n ? list->values[index] : CString();
    }
    const char* suffix = "";
    if (log && value > 999.9) {
        suffix = "k";
        value /= 1000.0;
    }
    CString out;
    if (!CValueListAudio::formatScaleValue(format, value, out))
        (void)CValueListAudio::formatScaleValue(CString("%.1f"), value, out);
    if (out == "-0")
        out = CString("0");
    out.appendC(suffix);
    return out;
}

bool CRulerScale::readLabelNumber(const CString& text, double& out)
{
    const int n = text.length();
    int i = n > 0 && text.charAt(0) == '-' ? 1 : 0;
    bool point = false;
    for (; i < n; ++i) {
        const unsigned c = text.charAt(i);
        if (c >= '0' && c <= '9')
            continue;
        if ((c == '.' || c == ',') && !point) {
            point = true;
            continue;
        }
        return false;
    }
    out = CUIParam::readDecimal(text);
    return true;
}

void CRulerScale::CNearPositions::add(double position)
{
    if (std::isfinite(position))
        m_sorted.insert(position);
}

bool CRulerScale::CNearPositions::anyCloserThan(double at, double distance) const
{
    // An infinite or NaN position is never closer than any distance to anything, nor is anything to
    // a NaN or infinite point (lower_bound then finds the first or no position, which fail too).
    const auto next = m_sorted.lower_bound(at);
    if (next != m_sorted.end() && std::fabs(*next - at) < distance)
        return true;
    return next != m_sorted.begin() && std::fabs(*std::prev(next) - at) < distance;
}

void CRulerScale::rebuild(bool vertical)
{
    labelRoom = labelSize;
    hairlines.clear();
    ticks.clear();
    labelValues.clear();
    m_tickPositions.clear();
    m_majorHairlines.clear();
    walkedCandidates = 0;
    origin = start + std::fmin(0.0, end - start);
    span = end - start;
    if (isWaveform)
        span *= 0.5;
    // A range without finite ends has nothing to walk (a NaN end fails every test that would end a
    // walk).
    if (!std::isfinite(min) || !std::isfinite(max))
        return;
    if (std::fabs(min) <= kEps && std::fabs(max) <= kEps)
        return;
    if (std::fabs(span) <= kEps || near(min, max)) {
        appendTick({start, text(max)});
        return;
    }
    if (lineCount >= 2) {
        addLineCountTicks(0.0, 1.0 / (lineCount - 1), true);
        return;
    }
    if (labelsLinear) {
        addTitleTicks();
        return;
    }
    addEdgeTicks();
    const int fixedCount = static_cast<int>(labelValues.size());
    if (stepping.empty()) {
        if (std::fabs(stepMinor) <= kEps)
            return;
        addStepTicks(true, vertical);
        addStepTicks(false, vertical);
    } else {
        const double minorAttribute = stepMinor;
        const double majorAttribute = stepMajor;
        const double p0 = valueToPosition(0.0, false);
        for (const CStep& entry : stepping) {
            stepMinor = entry.minorStep;
            stepMajor = entry.majorStep;
            if (std::fabs(p0 - valueToPosition(entry.minorStep, false)) > minStepSpacing)
                break;
        }
        addStepTicks(true, vertical);
        addStepTicks(false, vertical);
        stepMinor = minorAttribute;
        stepMajor = majorAttribute;
    }
    if (!labelFormat.matchWildcard(CString("*.*")) || labelFormat.matchWildcard(CString("*.0f")))
        mergeDuplicateLabels(fixedCount);
    if (!isWaveform)
        return;
    const size_t stepped = ticks.size();
    for (size_t i = static_cast<size_t>(fixedCount); i < stepped; ++i) {
        CRulerTick twin = ticks[i];
        twin.position = end - twin.position + start;
        appendTick(twin);
    }
}

void CRulerScale::addEdgeTicks()
{
    const int level = isLog ? 0 : 2;
    const double p0 = valueToPosition(0.0, false);
    addHairline(level, start);
    labelValues.push_back(max);
    appendTick({start, text(max)});
    if (isWaveform) {
        addHairline(level, end);
        labelValues.push_back(max);
        appendTick({end, text(max)});
    }
    addHairline(level, start + span);
    labelValues.push_back(min);
    appendTick({start + span, text(min)});
    if (isLog)
        return;
    const bool inside = span > 0.0 ? start < p0 && p0 < start + span : start + span < p0 && p0 < start;
    if (!inside)
        return;
    addHairline(2, p0 + origin);
    labelValues.push_back(0.0);
    appendTick({p0 + origin, text(0.0)});
    if (isWaveform)
        addHairline(2, (end - origin + start) - p0);
}

void CRulerScale::stepCandidate(double f, bool major, bool vertical, double& lastHairline, double& lastLabel)
{
    if (near(f, min) || near(f, max) || std::fabs(f) <= kEps)
        return;
    const double pMin = valueToPosition(min, false);
    const double pMax = valueToPosition(max, false);
    // Zero has no place on a logarithmic axis.
    const double p0 = isLog ? std::numeric_limits<double>::infinity() : valueToPosition(0.0, false);
    const double at = valueToPosition(f, false);
    const int level = isLog ? 0 : (major ? 1 : 0);
    bool hairline = std::fabs(lastHairline - at) > 2.0 && std::fabs(p0 - at) > 3.0 && std::fabs(pMin - at) > 3.0 &&
                    std::fabs(pMax - at) > 3.0;
    // A minor hairline gives way to a major one at most a pixel or so away.
    if (hairline && !major && m_majorHairlines.anyCloserThan(at + origin, 2.0))
        hairline = false;
    if (hairline && vertical && at + origin > start + span)
        hairline = false;
    if (hairline) {
        addHairline(level, at + origin);
        if (isWaveform)
            addHairline(level, (end - origin + start) - at);
        lastHairline = at;
    }
    bool label = std::fabs(lastLabel - at) > labelSize && std::fabs(pMin - at) > labelSize &&
                 std::fabs(pMax - at) > labelSize && std::fabs(p0 - at) > labelSize;
    if (label && !major && m_tickPositions.anyCloserThan(at + origin, labelSize))
        label = false;
    const bool inRange = max >= min ? min <= f && f <= max : max <= f && f <= min;
    if (!label || !inRange)
        return;
    lastLabel = at;
    labelValues.push_back(f);
    appendTick({at + origin, text(f)});
}

void CRulerScale::addStepTicks(bool major, bool vertical)
{
    if (!major) {
        // The major walk is done: its hairlines stay as they are through the minor walk.
        m_majorHairlines.clear();
        if (const auto* majors = hairlines.find(1)) {
            for (double m : majors->value)
                m_majorHairlines.add(m + 1.0);
        }
    }
    if (isLog) {
        addLogStepTicks(major, vertical);
        return;
    }
    double step = std::fabs(major ? stepMajor : stepMinor);
    if (!std::isfinite(step) || step <= kEps || !(std::fabs(max - min) / step <= kMaxWalkSteps))
        return;
    const bool reversed = max < min;
    if (reversed)
        step = -step;
    double lastHairline = 2.0 * span;
    double lastLabel = 2.0 * span;
    double h = (roundHalfAway(max / step) + 2.0) * step;
    // The walk goes from h, beyond max, past min. Each f, the double nearest h - step, lies at most
    // half the spacing of doubles there from h - step: where |step| is at least that spacing, f is at
    // least half a step from h; where it is less, an f other than h is a neighbour of h, a whole
    // spacing away or, below a power of two, half of one. So every step that moves h moves it at
    // least |step| / 2, wherever the spacing changes along the range, and the walk takes at most
    // |h - min| / (|step| / 2) + 1 such steps: the count allows them all. A step that does not move
    // h (below half the spacing at h, or h overflowed to an infinity, where no step moves it) would
    // repeat the last candidate for good: the walk ends there, and the count ends it should that
    // test ever miss. The distance is taken in halves, which cannot overflow near the largest double.
    const double beyond = std::isfinite(h) ? std::fabs(h / 2.0 - max / 2.0) : 0.0;
    const double candidates = (beyond + std::fabs(max / 2.0 - min / 2.0)) / (std::fabs(step) / 4.0) + 2.0;
    for (double visited = 0.0; visited < candidates; visited += 1.0) {
        if (near(h, min) || (reversed ? h > min : h < min))
            return;
        const double f = h - step;
        ++walkedCandidates;
        if (f == h)
            return;
        h = f;
        if (reversed ? f < max : f > max)
            continue;
        stepCandidate(f, major, vertical, lastHairline, lastLabel);
    }
}

void CRulerScale::addLogStepTicks(bool major, bool vertical)
{
    std::vector<double> candidates;
    for (int n = 100; n >= 1; --n)
        candidates.push_back(n * 1e4);
    for (double decade : {1e3, 1e2, 1e1, 1e0})
        for (int n = 9; n >= 1; --n)
            candidates.push_back(n * decade);
    candidates.pop_back(); // 1 is never examined
    double lastHairline = 2.0 * span;
    double lastLabel = 2.0 * span;
    const double pMax = valueToPosition(max, false);
    bool above = false;
    bool crossed = false;
    for (double c : candidates) {
        if (!crossed && above && c < max) {
            crossed = true;
            if (std::fabs(valueToPosition(c, false) - pMax) < labelSize)
                continue;
        }
        above = above || c > max;
        stepCandidate(c, major, vertical, lastHairline, lastLabel);
    }
}

void CRulerScale::mergeDuplicateLabels(int fixedCount)
{
    // Ticks of one label text become one: the first tick's place in the order, the position of the
    // tick whose value lies nearest the number the label reads (the first of equals; the first tick
    // when none lies within 999). Labels of the fixed ticks, and empty ones, go. One pass through a
    // map from the text to its merged tick.
    struct CMerged {
        size_t best;
        double number;
        double bestDistance;
    };
    std::vector<CMerged> merged;
    std::map<CString, size_t> byLabel;
    for (size_t i = static_cast<size_t>(fixedCount); i < ticks.size(); ++i) {
        const CString& label = ticks[i].label;
        if (label.isEmpty())
            continue;
        auto found = byLabel.find(label);
        if (found == byLabel.end()) {
            bool fixed = false;
            for (int k = 0; k < fixedCount && !fixed; ++k)
                fixed = ticks[k].label == label;
            if (fixed)
                continue;
            double number = 0.0;
            if (!readLabelNumber(label, number))
                number = -999.0;
            found = byLabel.emplace(label, merged.size()).first;
            merged.push_back({i, number, 999.0});
        }
        CMerged& entry = merged[found->second];
        if (i >= labelValues.size())
            continue;
        const double distance = std::fabs(labelValues[i] - entry.number);
        if (distance < entry.bestDistance) {
            entry.best = i;
            entry.bestDistance = distance;
        }
    }
    std::vector<CRulerTick> result(ticks.begin(), ticks.begin() + fixedCount);
    result.reserve(static_cast<size_t>(fixedCount) + merged.size());
    for (const CMerged& entry : merged)
        result.push_back(ticks[entry.best]);
    ticks = std::move(result);
}

void CRulerScale::addTitleTicks()
{
    // Titles closer together than a label needs would overlap: from the first title on, which always
    // is labelled, a title is labelled only at minStepSpacing or more from the last one labelled, so
    // that where the titles (evenly apart) stand closer, only every second, third ... one is.
    // minStepSpacing is 1.2 times the label size the ruler was made with (its label-size at the UI
    // scale, in whole pixels) and stays so; labelSize is no measure here: a level meter sets it to
    // its column pitch, the spacing of the titles.
    const int n = titles != nullptr ? titles->values.count() : 0;
    double lastLabelled = 0.0;
    for (int i = 0; i < n; ++i) {
        const double r = n == 1 ? 0.0 : static_cast<double>(i) / (n - 1);
        const double position = n == 1 ? start + span / 2.0 : start + span * r;
        if (i > 0 && std::fabs(position - lastLabelled) < minStepSpacing)
            continue;
        appendTick({position, text(min + r * (max - min))});
        lastLabelled = position;
    }
    // The labelled titles stand evenly apart: each label may take the room up to the next one.
    if (ticks.size() >= 2)
        labelRoom = std::fmax(labelSize, std::floor(std::fabs(ticks[1].position - ticks[0].position)));
}

void CRulerScale::addLineCountTicks(double first, double step, bool major)
{
    for (int pass = 0; pass < kMaxLineCountPasses; ++pass) {
        std::vector<CRulerTick> added;
        for (double t = first; t < 1.0001; t += step) {
            const double p = (1.0 - t) * span + start;
            if (p < visibleStart - 0.1 || p > visibleEnd + 0.1)
                continue;
            CRulerTick tick{p, CString("?")};
            if (lineCountParam != nullptr && lineCountParam->bridge != nullptr) {
                const int valueIndex = lineCountParam->getValuesPerElement() == 2 ? 1 : 0;
                lineCountParam->bridge->formatNormalized(tick.label, t, valueIndex, -1);
            }
            added.push_back(tick);
            if (static_cast<int>(ticks.size() + added.size()) > lineCount)
                return;
        }
        for (const CRulerTick& tick : added) {
            appendTick(tick);
            addHairline(major ? 1 : 0, tick.position);
        }
        if (static_cast<int>(ticks.size()) >= lineCount)
            return;
        if (major) {
            first = step / 2.0;
        } else {
            first /= 2.0;
            step /= 2.0;
        }
        major = false;
    }
}

} // namespace qor
