#include "UI/Meters/CRulerScale.h"

#include "Audio/AudioParamTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <limits>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace qor::test {
namespace {

using Ticks = std::vector<std::pair<std::string, double>>;

Ticks ticksOf(const CRulerScale& scale)
{
    Ticks out;
    for (const CRulerTick& tick : scale.ticks)
        out.emplace_back(text8(tick.label), tick.position);
    return out;
}

std::vector<double> hairlinesOf(CRulerScale& scale, int level)
{
    auto* node = scale.hairlines.find(level);
    return node != nullptr ? node->value : std::vector<double>();
}

// -1..1 laid out from 0 (max) to end (min), stepping "0.25/0.5", "%.2f", labels 13 px.
void setCorrelation(CRulerScale& scale, double end)
{
    scale.min = -1.0;
    scale.max = 1.0;
    scale.start = 0.0;
    scale.end = end;
    scale.labelFormat = CString("%.2f");
    scale.labelSize = 13.0;
    scale.minStepSpacing = 1.2 * 13.0;
    scale.stepping = {{0.25, 0.5}};
}

TEST(RulerScaleTest, SteppedTicksAndHairlinesOfALinearRange)
{
    CRulerScale scale;
    setCorrelation(scale, 200.0);
    scale.rebuild(true);
    EXPECT_EQ((std::vector<double>{0, 200, 100}), hairlinesOf(scale, 2));
    EXPECT_EQ((std::vector<double>{50, 150}), hairlinesOf(scale, 1));
    EXPECT_EQ((std::vector<double>{25, 75, 125, 175}), hairlinesOf(scale, 0));
    EXPECT_EQ((Ticks{{"1.00", 0},
                     {"-1.00", 200},
                     {"0.00", 100},
                     {"0.50", 50},
                     {"-0.50", 150},
                     {"0.75", 25},
                     {"0.25", 75},
                     {"-0.25", 125},
                     {"-0.75", 175}}),
              ticksOf(scale));
    // Narrower: the minor label next to the maximum is refused, its hairline kept.
    CRulerScale narrow;
    setCorrelation(narrow, 60.0);
    narrow.rebuild(true);
    const Ticks ticks = ticksOf(narrow);
    for (const auto& tick : ticks)
        EXPECT_NE("0.75", tick.first);
    const std::vector<double> minor = hairlinesOf(narrow, 0);
    EXPECT_NE(minor.end(), std::find(minor.begin(), minor.end(), 7.5));
}

TEST(RulerScaleTest, AnIntegerFormatKeepsOneTickPerText)
{
    CRulerScale scale;
    scale.min = 0.0;
    scale.max = 10.0;
    scale.end = 400.0;
    scale.labelFormat = CString("%.0f");
    scale.labelSize = 10.0;
    scale.stepMajor = 1.0;
    scale.stepMinor = 0.5;
    scale.rebuild(true);
    std::set<std::string> seen;
    for (const auto& [label, position] : ticksOf(scale)) {
        EXPECT_TRUE(seen.insert(label).second) << label;
        double value = 0.0;
        ASSERT_TRUE(CRulerScale::readLabelNumber(CString(label.c_str()), value));
        // The survivor is the tick whose value the text reads.
        EXPECT_NEAR(scale.valueToPosition(value, false) + scale.origin, position, 1e-9) << label;
    }
    EXPECT_EQ(11u, seen.size());
}

// The merge rule written out plainly, every labelled tick against every other: for each label text
// in the order of its first tick, the tick whose value lies nearest the number the text reads.
Ticks mergedPlainly(const CRulerScale& unmerged, size_t fixedCount)
{
    std::vector<CRulerTick> ticks = unmerged.ticks;
    Ticks out;
    for (size_t i = 0; i < fixedCount; ++i)
        out.emplace_back(text8(ticks[i].label), ticks[i].position);
    for (size_t i = fixedCount; i < ticks.size(); ++i) {
        const CString label = ticks[i].label;
        if (label.isEmpty())
            continue;
        bool fixed = false;
        for (size_t k = 0; k < fixedCount; ++k)
            fixed = fixed || ticks[k].label == label;
        if (fixed)
            continue;
        double number = 0.0;
        if (!CRulerScale::readLabelNumber(label, number))
            number = -999.0;
        size_t best = i;
        double bestDistance = 999.0;
        for (size_t j = fixedCount; j < ticks.size(); ++j) {
            if (!(ticks[j].label == label))
                continue;
            const double distance = std::fabs(unmerged.labelValues[j] - number);
            if (distance < bestDistance) {
                best = j;
                bestDistance = distance;
            }
        }
        out.emplace_back(text8(label), ticks[best].position);
        for (size_t j = i; j < ticks.size(); ++j)
            if (ticks[j].label == label)
                ticks[j].label = CString();
    }
    return out;
}

TEST(RulerScaleTest, MergedLabelsAreThoseOfThePlainRule)
{
    struct Row {
        double min, max, start, end, minor, major, labelSize, power;
        bool waveform;
    };
    for (const Row& row : {Row{0, 10, 0, 400, 0.5, 1, 10, 1, false}, Row{-10, 10, 0, 300, 0.25, 1, 4, 1, false},
                           Row{10, -10, 300, 0, 0.3, 0.9, 2, 1, false}, Row{-60, 6, 0, 500, 1.5, 3, 0, 2, false},
                           Row{-3, 3, 0, 240, 0.4, 1.2, 1, 1, true}, Row{848, -1, 256, -1023.25, 3.5, 7, 0.5, 1, false},
                           Row{-1, -2047, 0, 300, 10, 40, 0, 0.5, false}}) {
        SCOPED_TRACE(testing::Message() << row.min << ".." << row.max << " power " << row.power);
        const auto configure = [&row](CRulerScale& scale, const char* format, double minor) {
            scale.min = row.min;
            scale.max = row.max;
            scale.start = row.start;
            scale.end = row.end;
            scale.stepMinor = minor;
            scale.stepMajor = row.major;
            scale.labelSize = row.labelSize;
            scale.power = row.power;
            scale.isWaveform = row.waveform;
            scale.labelFormat = CString(format);
            scale.rebuild(true);
        };
        // "%.0F" prints as "%.0f" does but is not a format the merge runs for.
        CRulerScale edges, unmerged, merged;
        configure(edges, "%.0F", 0.0);
        configure(unmerged, "%.0F", row.minor);
        configure(merged, "%.0f", row.minor);
        ASSERT_GT(unmerged.ticks.size(), edges.ticks.size());
        const Ticks plain = mergedPlainly(unmerged, edges.ticks.size());
        if (!row.waveform) {
            EXPECT_EQ(plain, ticksOf(merged));
            continue;
        }
        // A waveform scale mirrors the merged stepped ticks after the merge.
        const Ticks all = ticksOf(merged);
        ASSERT_GE(all.size(), plain.size());
        EXPECT_EQ(plain, Ticks(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(plain.size())));
    }
}

// What a description may give (a label size of 0, a huge span, a power of 0 or less, a range with a
// NaN end, a range where doubles are coarser than the step) rebuilds in bounded work and shows what
// the steps reach: a walk over more than kMaxWalkSteps steps of the range walks nothing; a walk
// whose steps rounding shortens still covers the range, its stepped ticks reaching to a step or so
// from each end; a walk whose step is lost in rounding at its start stops at its first candidate; a
// merged label text keeps one tick; and a range without finite ends shows nothing.
TEST(RulerScaleTest, PathologicalScalesEndWithBoundedTicks)
{
    // What the walks must show beside the bounds every row keeps.
    enum class Walk {
        kAny,
        kCovers,      // stepped ticks within a step or so of both ends
        kStopsAtOnce, // each walk forms one candidate and ends there: the edge ticks alone
        kRefused,     // no walk forms a candidate: the edge ticks alone
    };
    struct Row {
        const char* what;
        double min, max, start, end, minor, major, labelSize, power;
        const char* format;
        Walk walk;
    };
    constexpr double k2p57 = 144115188075855872.0; // doubles there stand 16 apart below, 32 above
    for (const Row& row :
         {Row{"label size 0, fine steps", 848, -1, 256, -1023.25, 0.1875, 0.25, 0, 1, "%.0f", Walk::kAny},
          Row{"the same, decimals", 848, -1, 256, -1023.25, 0.1875, 0.25, 0, 1, "%.1f", Walk::kAny},
          Row{"power -7", -1, -2047, 0, 300, 0.1, 1, 0.5, -7, "%.0f", Walk::kAny},
          Row{"power 0", -1, -2047, 0, 300, 0.1, 1, 0.5, 0, "%.0f", Walk::kAny},
          Row{"huge span", 0, 1000, 0, 1e9, 0.01, 0.1, 0.5, 1, "%.0f", Walk::kAny},
          Row{"huge span, decimals", 0, 1000, 0, 1e9, 0.01, 0.1, 0.5, 1, "%.2f", Walk::kAny},
          // More steps than a walk may take.
          Row{"150000 steps", 0, 150000, 0, 300, 1, 1, 13, 1, "%.0f", Walk::kRefused},
          // Doubles stand 16 apart near 1e17: each step of 20 moves 16, and the walk takes a
          // quarter more steps than the range holds.
          Row{"near 1e17, step 20", 1e17, 1e17 + 4096, 0, 4096, 20, 20, 0, 1, "%.0f", Walk::kCovers},
          Row{"near 1e17, reversed, step 20", 1e17 + 4096, 1e17, 0, 4096, 20, 20, 0, 1, "%.0f", Walk::kCovers},
          Row{"near -1e17, step 20", -1e17 - 4096, -1e17, 0, 4096, 20, 20, 0, 1, "%.0f", Walk::kCovers},
          // Moving down the range the spacing of doubles halves at 2^57: a step of 20 moves 32
          // above it and 16 below it.
          Row{"across 2^57, step 20", k2p57 - 4096, k2p57 + 1024, 0, 5120, 20, 20, 0, 1, "%.0f", Walk::kCovers},
          // Steps below half the spacing of doubles there: one step from above the range rounds
          // back to where it started.
          Row{"near 1e17, step 4", 1e17, 1e17 + 4096, 0, 300, 4, 4, 13, 1, "%.0f", Walk::kStopsAtOnce},
          Row{"near -1e17, reversed, step 4", -1e17, -1e17 - 4096, 0, 300, 4, 4, 13, 1, "%.0f", Walk::kStopsAtOnce},
          // Moving down the range the spacing of doubles doubles at -2^53: a step of 0.9 walks above
          // it and is lost below it.
          Row{"across -2^53, step 0.9", -9007199254740992.0 - 64.0, -9007199254740992.0 + 64.0, 0, 300, 0.9, 0.9, 0, 1,
              "%.1f", Walk::kAny},
          // The walk's start above max overflows to infinity.
          Row{"up to the largest double", 0, std::numeric_limits<double>::max(), 0, 300,
              std::numeric_limits<double>::max() / 99999.0, std::numeric_limits<double>::max() / 99999.0, 13, 1, "%.0f",
              Walk::kStopsAtOnce}}) {
        SCOPED_TRACE(row.what);
        CRulerScale scale;
        scale.min = row.min;
        scale.max = row.max;
        scale.start = row.start;
        scale.end = row.end;
        scale.stepMinor = row.minor;
        scale.stepMajor = row.major;
        scale.labelSize = row.labelSize;
        scale.power = row.power;
        scale.labelFormat = CString(row.format);
        scale.rebuild(true);
        const double walked = std::fabs(row.max - row.min) / row.minor + std::fabs(row.max - row.min) / row.major;
        EXPECT_LE(double(scale.ticks.size()), walked + 8.0);
        if (std::string(row.format) == "%.0f") {
            std::set<std::string> seen;
            for (const auto& [label, position] : ticksOf(scale))
                EXPECT_TRUE(seen.insert(label).second) << label;
            // One tick per whole number of the range at most, beside the edges and zero.
            EXPECT_LE(scale.ticks.size(), size_t(std::fabs(row.max - row.min)) + 4);
        }
        switch (row.walk) {
        case Walk::kAny:
            break;
        case Walk::kCovers: {
            // The ticks after the two edge ticks (zero lies outside) are the stepped ones. A step,
            // and rounding's share of another, from the positions of max (start) and min (end).
            ASSERT_GT(scale.ticks.size(), 2u);
            const double reach = 2.0 * row.major * std::fabs(row.end - row.start) / std::fabs(row.max - row.min);
            double top = row.end;
            double bottom = row.start;
            for (size_t i = 2; i < scale.ticks.size(); ++i) {
                top = std::fmin(top, scale.ticks[i].position);
                bottom = std::fmax(bottom, scale.ticks[i].position);
            }
            EXPECT_LE(top - row.start, reach) << "the ticks stop short of max";
            EXPECT_LE(row.end - bottom, reach) << "the ticks stop short of min";
            break;
        }
        case Walk::kStopsAtOnce:
            EXPECT_EQ(2, scale.walkedCandidates);
            EXPECT_EQ(2u, scale.ticks.size());
            break;
        case Walk::kRefused:
            EXPECT_EQ(0, scale.walkedCandidates);
            EXPECT_EQ(2u, scale.ticks.size());
            break;
        }
    }
    // A NaN or infinite end: no ticks, no hairlines, and the rebuild ends.
    const double inf = std::numeric_limits<double>::infinity();
    using Range = std::pair<double, double>;
    for (const auto& [min, max] :
         {Range{std::nan(""), 1.0}, Range{0.0, std::nan("")}, Range{-inf, 1.0}, Range{0.0, inf}}) {
        CRulerScale scale;
        scale.min = min;
        scale.max = max;
        scale.start = 0.0;
        scale.end = 200.0;
        scale.stepMinor = 0.1;
        scale.stepMajor = 0.5;
        scale.rebuild(true);
        EXPECT_TRUE(scale.ticks.empty()) << min << ".." << max;
        EXPECT_EQ(0, scale.hairlines.count());
    }
}

TEST(RulerScaleTest, LabelTexts)
{
    CRulerScale scale;
    struct Row {
        double value;
        bool log;
        const char* format;
        const char* text;
    };
    for (const Row& row :
         {Row{20000.0, true, "%.0f", "20k"}, Row{999.0, true, "%.0f", "999"}, Row{20000.0, false, "%.0f", "20000"},
          Row{-0.2, false, "%.0f", "0"}, Row{-0.01, false, "%.1f", "-0.0"}, Row{2.25, false, "%d", "2.2"},
          Row{2.25, false, "%s", "2.2"}, Row{2.25, false, "%.1f %.1f", "2.2"}, Row{2.25, false, "%n", "2.2"},
          Row{2.25, false, "%999.1f", "2.2"}, Row{2.5, false, "x=%5.2f dB", "x= 2.50 dB"},
          Row{1e300, false, "%99.2f", nullptr}}) {
        const std::string text = text8(scale.formatScaleLabel(row.value, row.log, CString(row.format), nullptr, 0, 1));
        if (row.text != nullptr) {
            EXPECT_EQ(row.text, text) << row.format;
        }
        EXPECT_LT(text.size(), 128u);
    }
}

TEST(RulerScaleTest, DegenerateRangesAndSteps)
{
    // Both ends 0: nothing.
    CRulerScale empty;
    empty.min = 0.0;
    empty.max = 0.0;
    empty.end = 100.0;
    empty.stepMinor = 0.1;
    empty.rebuild(true);
    EXPECT_TRUE(empty.ticks.empty());
    EXPECT_EQ(0, empty.hairlines.count());
    // start equal to end: one tick labelled with max, no hairlines.
    CRulerScale point;
    setCorrelation(point, 0.0);
    point.rebuild(true);
    EXPECT_EQ((Ticks{{"1.00", 0}}), ticksOf(point));
    EXPECT_EQ(0, point.hairlines.count());
    // Equal, non-zero ends: the same single tick.
    CRulerScale flat;
    setCorrelation(flat, 200.0);
    flat.min = 0.5;
    flat.max = 0.5;
    flat.rebuild(true);
    EXPECT_EQ((Ticks{{"0.50", 0}}), ticksOf(flat));
    EXPECT_TRUE(std::isfinite(flat.valueToPosition(0.7, false)));
    // A zero major step walks nothing at its level; the minor walk still runs.
    CRulerScale zeroMajor;
    setCorrelation(zeroMajor, 200.0);
    zeroMajor.stepping = {{0.25, 0.0}};
    zeroMajor.rebuild(true);
    EXPECT_TRUE(hairlinesOf(zeroMajor, 1).empty());
    EXPECT_EQ((std::vector<double>{25, 50, 75, 125, 150, 175}), hairlinesOf(zeroMajor, 0));
    // Zero, non-finite and too fine steps end.
    for (double step : {0.0, std::nan(""), 1e-300, -0.25}) {
        CRulerScale walked;
        setCorrelation(walked, 200.0);
        walked.stepping.clear();
        walked.stepMinor = step;
        walked.stepMajor = step;
        walked.rebuild(true);
        EXPECT_GE(walked.ticks.size(), 3u);
    }
}

TEST(RulerScaleTest, LogarithmicScale)
{
    CRulerScale scale;
    scale.isLog = true;
    scale.min = 20.0;
    scale.max = 20000.0;
    scale.end = 300.0;
    scale.labelFormat = CString("%.0f");
    scale.labelSize = 13.0;
    scale.stepMinor = 1.0;
    scale.rebuild(true);
    const Ticks ticks = ticksOf(scale);
    ASSERT_GE(ticks.size(), 3u);
    EXPECT_EQ("20k", ticks[0].first);
    EXPECT_EQ("20", ticks[1].first);
    for (const auto& tick : ticks)
        EXPECT_TRUE(std::isfinite(tick.second));
    EXPECT_TRUE(hairlinesOf(scale, 1).empty());
    EXPECT_TRUE(hairlinesOf(scale, 2).empty());
    // Values of 0 or less, and ranges that do not lie above 0, map to fraction 0.
    EXPECT_DOUBLE_EQ(300.0, scale.valueToPosition(0.0, false));
    EXPECT_DOUBLE_EQ(300.0, scale.valueToPosition(-5.0, false));
    scale.min = -20.0;
    EXPECT_DOUBLE_EQ(300.0, scale.valueToPosition(100.0, false));
    scale.rebuild(true);
    for (const auto& tick : ticksOf(scale))
        EXPECT_TRUE(std::isfinite(tick.second));
}

TEST(RulerScaleTest, MappingDirectionsPowerAndWaveform)
{
    CRulerScale scale;
    scale.min = -1.0;
    scale.max = 1.0;
    scale.start = 0.0;
    scale.end = 200.0;
    struct Row {
        double start, end, power, value;
        bool invert;
        double position;
    };
    for (const Row& row :
         {Row{0, 200, 1, 1, false, 0}, Row{0, 200, 1, -1, false, 200}, Row{0, 200, 1, 0, true, 100},
          Row{0, 200, 1, 1, true, 200}, Row{199, 0, 1, 1, false, 199}, Row{199, 0, 1, -1, false, 0},
          Row{0, 200, 2, 0, false, 150}, Row{0, 200, 2, -2, false, 200}, Row{0, 200, 1, 2, false, -100}}) {
        scale.start = row.start;
        scale.end = row.end;
        scale.power = row.power;
        EXPECT_DOUBLE_EQ(row.position, scale.valueToPosition(row.value, row.invert)) << row.value;
    }
    CRulerScale wave;
    setCorrelation(wave, 200.0);
    wave.isWaveform = true;
    wave.rebuild(true);
    const Ticks ticks = ticksOf(wave);
    ASSERT_GE(ticks.size(), 6u);
    // Max at both ends, min in the middle, zero halfway up.
    EXPECT_EQ((Ticks{{"1.00", 0}, {"1.00", 200}, {"-1.00", 100}, {"0.00", 50}}),
              Ticks(ticks.begin(), ticks.begin() + 4));
    // Every stepped tick has its mirror image about the middle.
    const size_t stepped = (ticks.size() - 4) / 2;
    for (size_t i = 0; i < stepped; ++i) {
        EXPECT_EQ(ticks[4 + i].first, ticks[4 + stepped + i].first);
        EXPECT_DOUBLE_EQ(200.0 - ticks[4 + i].second, ticks[4 + stepped + i].second);
    }
}

TEST(RulerScaleTest, LineCountMarksMidpointsOfTheVisiblePart)
{
    CRulerScale scale;
    scale.min = 0.0;
    scale.max = 1.0;
    scale.start = 0.0;
    scale.end = 100.0;
    scale.lineCount = 3;
    scale.visibleStart = 0.0;
    scale.visibleEnd = 50.0;
    scale.rebuild(true);
    EXPECT_EQ((Ticks{{"?", 50}, {"?", 0}, {"?", 25}}), ticksOf(scale));
    EXPECT_EQ((std::vector<double>{50, 0}), hairlinesOf(scale, 1));
    EXPECT_EQ((std::vector<double>{25}), hairlinesOf(scale, 0));
    // Nothing visible: the passes end.
    scale.visibleStart = 500.0;
    scale.visibleEnd = 600.0;
    scale.rebuild(true);
    EXPECT_TRUE(scale.ticks.empty());
}

TEST(RulerScaleTest, LabelNumbers)
{
    struct Row {
        const char* text;
        bool readable;
        double value;
    };
    for (const Row& row : {Row{"1,5", true, 1.5}, Row{"-3", true, -3.0}, Row{"3dB", false, 0.0}, Row{"", true, 0.0},
                           Row{"1.2.3", false, 0.0}, Row{"20k", false, 0.0}}) {
        double value = 0.0;
        EXPECT_EQ(row.readable, CRulerScale::readLabelNumber(CString(row.text), value)) << row.text;
        EXPECT_DOUBLE_EQ(row.value, value) << row.text;
    }
}

} // namespace
} // namespace qor::test
