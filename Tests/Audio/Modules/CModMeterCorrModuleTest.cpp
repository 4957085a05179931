// The correlation meter: r for alike, opposite, unrelated and silent channels, its averaging
// coefficient, the records' header, and the restart an averaging-time change causes.
#include "MeterTestSupport.h"

#include "Audio/Modules/CModMeterCorrModule.h"
#include "Kernels/QUELMMeterKernels.h"

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace qor::test {
namespace {

// Sine blocks of known phase and level go through a meter process, and the result is read in two
// ways: from the records it sends and directly from the state its module keeps. Signals are
// computed from a running frame position, so blocks join without a jump that would disturb the
// means. The expected numbers follow from the averaging coefficient and from the mean square of a
// sine, which is half its squared amplitude.
constexpr double kRate = 44100.0;
constexpr int32_t kBlock = 512;

std::vector<double> cosineBlock(double a, int64_t start)
{
    std::vector<double> v(kBlock);
    for (int32_t i = 0; i < kBlock; ++i)
        v[static_cast<size_t>(i)] =
            a * std::cos(2.0 * std::numbers::pi * 1000.0 * static_cast<double>(start + i) / kRate);
    return v;
}

class CModMeterCorrModuleTest : public MeterTest {
protected:
    CModMeterCorr* makeCorr(const char* name, const char* averageTime, int32_t group = 0, int32_t position = 0)
    {
        // The process is created directly from the definition, so that a group and a position can
        // be given; both come back in the record header. A null return from createProcess means
        // success.
        auto* definition =
            makeModuleDef<CModMeterCorrDef>(name, {{"is-terminal-whole", "true"}}, {{"avgtime", "0", averageTime}});
        CAudioProcessBase* process = nullptr;
        const CString processName((std::string("plugin.") + name).c_str());
        EXPECT_EQ(nullptr, definition->createProcess(process, processName, &services, 0.0, group, position, false,
                                                     false, false));
        processes.emplace_back(process);
        return dynamic_cast<CModMeterCorr*>(process);
    }
    const CQUELMCorrState& stateOf(const CModMeterCorr* meter)
    {
        // The state is reached through a handle that the context turns into an address, and it is
        // looked up again at each call instead of being kept across blocks.
        auto* module = static_cast<const CModMeterCorrModule*>(moduleOf(meter, 0));
        return *static_cast<const CQUELMCorrState*>(context->address(module->state));
    }
};

TEST_F(CModMeterCorrModuleTest, CorrelationOfAlikeOppositeUnrelatedAndSilentChannels)
{
    // Level must not matter: 0.1 against 0.5 still gives 1. A silent channel yields exactly 0
    // rather than a division by zero, and a single channel counts as fully correlated. The
    // quadrature case gets a wide tolerance because the product of sine and cosine leaves a small
    // ripple at 2000 Hz in the mean.
    const struct {
        const char* name;
        int32_t channels;
        double b; // amplitude of channel 1's sine (negative: inverted)
        bool cosine;
        double expected;
        double tolerance;
    } cases[] = {
        {"equal", 2, 0.5, false, 1.0, 1e-12},     {"scaled", 2, 0.1, false, 1.0, 1e-12},
        {"negated", 2, -0.5, false, -1.0, 1e-12}, {"silent", 2, 0.0, false, 0.0, 0.0},
        {"single", 1, 0.0, false, 1.0, 1e-12},    {"quadrature", 2, 0.5, true, 0.0, 0.01},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CModMeterCorr* meter = makeCorr(c.name, "0.1");
        std::vector<int32_t> groups(static_cast<size_t>(c.channels), 0);
        CTestSource* src = feed(meter, kRate, groups, 0, (std::string("src-") + c.name).c_str());
        int64_t position = 0;
        for (int32_t block = 0; block < 60; ++block, position += kBlock) {
            std::vector<std::vector<double>> values = {sineBlock(0.5, 1000.0, kRate, position, kBlock)};
            if (c.channels > 1)
                values.push_back(c.cosine ? cosineBlock(c.b, position)
                                          : sineBlock(c.b, 1000.0, kRate, position, kBlock));
            src->emit(kBlock, values);
            meter->process();
        }
        const auto got = records(c.name);
        // A record falls due every 1470 frames, a thirtieth of a second. The 60 blocks make 30720
        // frames, so 20 records are expected and the unfinished rest gives none.
        ASSERT_EQ(static_cast<size_t>(position / 1470), got.size());
        EXPECT_NEAR(c.expected, got.back()->firstValue, c.tolerance);
        EXPECT_EQ(got.back()->firstValue, got.back()->secondValue);
    }
}

TEST_F(CModMeterCorrModuleTest, AveragingCoefficientAndRecordHeader)
{
    // Both values fit k = 1 - exp(-2 pi / (time * rate)). For 1 s, 2 pi / 44100 = 1.42476e-4,
    // which gives 1.42466e-4.
    const struct {
        const char* averageTime;
        double k;
    } cases[] = {{"1", 1.42466e-4}, {"0.1", 1.42374e-3}};
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.averageTime);
        const std::string name = "k" + std::to_string(n++);
        CModMeterCorr* meter = makeCorr(name.c_str(), c.averageTime, 1, 3);
        CTestSource* src = feed(meter, kRate, {1, 1}, 0, ("src" + name).c_str());
        // Exactly one record period, so one record appears, stamped with the period's end at 1/30
        // s.
        src->emitConstant(1470, 0.25);
        meter->process();
        EXPECT_NEAR(c.k, stateOf(meter).k, 5e-6 * c.k); // six significant digits
        const auto got = records(name.c_str());
        ASSERT_EQ(1u, got.size());
        EXPECT_EQ(0, got[0]->channel); // the whole-process instance
        EXPECT_EQ(1, got[0]->group);
        EXPECT_EQ(3, got[0]->position);
        EXPECT_DOUBLE_EQ(1470.0 / kRate, got[0]->time);
    }
}

TEST_F(CModMeterCorrModuleTest, AveragingTimeChangeRestartsTheMeans)
{
    CModMeterCorr* meter = makeCorr("r", "1");
    CTestSource* src = feed(meter, kRate, {0, 0});
    int64_t position = 0;
    auto run = [&](int32_t blocks) {
        for (int32_t block = 0; block < blocks; ++block, position += kBlock) {
            src->emit(kBlock, {sineBlock(0.5, 1000.0, kRate, position, kBlock)});
            meter->process();
        }
    };
    run(200);
    // An amplitude of 0.5 has the mean square 0.25 / 2 = 0.125. The 200 blocks are over 14 time
    // constants, so the mean has settled.
    EXPECT_NEAR(0.125, stateOf(meter).msA, 0.01);
    // Stamped with the meter's own clock, so the change takes effect in the next block.
    change("plugin.r.avgtime", 0, 0.1, meter->clock);
    run(1);
    EXPECT_NEAR(1.42374e-3, stateOf(meter).k, 1e-8);
    // One block after the restart the means have covered about half their way from 0.
    EXPECT_LT(stateOf(meter).msA, 0.08);
    // The correlation is right long before the means settle: they all lag by the same share, which
    // cancels in the ratio.
    EXPECT_NEAR(1.0, stateOf(meter).corr, 1e-9);
}

} // namespace
} // namespace qor::test
