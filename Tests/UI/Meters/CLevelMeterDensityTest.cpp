// The density histograms: the first update weighs nothing, deposits split at fractional lamp
// coordinates and fill the lamps between two levels, the flat look skips the first lamp, decay and
// the guards against a missing peak time or lamp pitch.
#include "UI/Meters/CLevelMeterDensity.h"
#include "UI/Meters/CRulerScale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace qor {
namespace {

// A vertical meter of 10 lamps of 10 pixels over the values 0..100 laid out on 100 pixels, so a
// value of 27 sits at lamp coordinate 27 / 10 - 0.4 = 2.3.
struct DensityFixture {
    DensityFixture()
    {
        scale.min = 0.0;
        scale.max = 100.0;
        scale.start = 0.0;
        scale.end = 100.0;
        layout.lampCount = 10;
        layout.lampHeight = 10.0;
        layout.lampWidth = 4.0;
        layout.peakTime = 1.0;
    }
    // One update of channel 0 at time t with value v.
    void update(double t, double v, bool deposit = true)
    {
        density.deposit(0, v, deposit, layout, &scale);
        density.updateTime(0, t, 0.0);
    }
    std::vector<double> weights() const { return density.histograms.at(0); }

    CRulerScale scale;
    CLevelMeterDensity::CLayout layout;
    CLevelMeterDensity density;
};

void expectWeights(const std::vector<double>& want, const std::vector<double>& got, const char* what)
{
    ASSERT_EQ(want.size(), got.size()) << what;
    for (size_t i = 0; i < want.size(); ++i)
        EXPECT_NEAR(want[i], got[i], 1e-9) << what << " lamp " << i;
}

TEST(LevelMeterDensityTest, DepositsSplitAtFractionalLampsAndFillTheLampsBetween)
{
    struct Case {
        const char* what;
        double from, to;
        bool flat;
        std::vector<double> deposit; // per lamp, in units of the weight
    };
    const Case cases[] = {
        {"2.3 to 2.3", 27, 27, false, {0, 0, 0.7, 0.3, 0, 0, 0, 0, 0, 0}},
        {"2.3 to 4.6", 27, 50, false, {0, 0, 0.7, 1, 1, 0.6, 0, 0, 0, 0}},
        {"4.6 to 2.3 (the same lamps)", 50, 27, false, {0, 0, 0.7, 1, 1, 0.6, 0, 0, 0, 0}},
        {"flat skips lamp 2", 27, 27, true, {0, 0, 0, 0.7, 0, 0, 0, 0, 0, 0}},
        {"below every lamp", -200, -100, false, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"far above every lamp", 1e300, 1e300, false, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        DensityFixture f;
        f.layout.flat = c.flat;
        // The first update records the time only: an elapsed time of 0 weighs nothing.
        f.update(1.0, c.from);
        expectWeights(std::vector<double>(10, 0.0), f.weights(), c.what);
        // The second one has no elapsed time yet either (it is recorded after the deposit).
        f.update(1.5, c.from);
        expectWeights(std::vector<double>(10, 0.0), f.weights(), c.what);
        // The third weighs 10 x 0.5 = 5 and decays what was there by 0.1 ^ 0.5.
        f.update(2.0, c.to);
        std::vector<double> want;
        for (double d : c.deposit)
            want.push_back(5.0 * d);
        expectWeights(want, f.weights(), c.what);
    }
}

TEST(LevelMeterDensityTest, HistogramsDecayAndSameTimeUpdatesKeepTheInterval)
{
    DensityFixture f;
    f.update(0.0, 27);
    f.update(1.0, 27);
    f.update(2.0, 27); // lamp 2 holds 0.7 x 10
    EXPECT_NEAR(7.0, f.weights()[2], 1e-9);
    f.update(2.0, 27, false); // the same time: the interval of 1 stays; decays by a tenth
    EXPECT_NEAR(0.7, f.weights()[2], 1e-9);
    EXPECT_NEAR(1.0, f.density.elapsedTimes[0], 1e-12);
    f.density.updateTime(0, -1.0, 5.0); // a negative time is the UI clock's
    EXPECT_NEAR(3.0, f.density.elapsedTimes[0], 1e-12);
    f.density.clear();
    EXPECT_TRUE(f.density.histograms.empty());
    EXPECT_TRUE(f.density.lastTimes.empty());
}

TEST(LevelMeterDensityTest, NoPeakTimeOrNoPitchChangesNothingAndNoScaleOnlyDecays)
{
    struct Case {
        const char* what;
        double peakTime, lampHeight;
        bool withScale;
    };
    const Case cases[] = {
        {"peak time 0", 0.0, 10.0, true},
        {"negative peak time", -1.0, 10.0, true},
        {"pitch below a pixel", 1.0, 0.5, true},
        {"no scale: a tenth after the interval of 1", 1.0, 10.0, false},
    };
    for (const Case& c : cases) {
        DensityFixture f;
        f.update(0.0, 27);
        f.update(1.0, 27);
        f.update(2.0, 27);
        const std::vector<double> before = f.weights();
        f.layout.peakTime = c.peakTime;
        f.layout.lampHeight = c.lampHeight;
        f.density.deposit(0, 50, true, f.layout, c.withScale ? &f.scale : nullptr);
        std::vector<double> want = before;
        for (double& w : want)
            w *= c.withScale ? 1.0 : 0.1;
        expectWeights(want, f.weights(), c.what);
        EXPECT_TRUE(std::isfinite(f.weights()[2])) << c.what;
    }
    DensityFixture f;
    f.density.deposit(-1, 27, true, f.layout, &f.scale);
    f.density.deposit(CLevelMeterDensity::kMaxChannels, 27, true, f.layout, &f.scale);
    EXPECT_TRUE(f.density.histograms.empty()) << "channels outside 0..1023 are ignored";
}

} // namespace
} // namespace qor
