// The polarity inversion module: the rounding of "enable", one group inverted alone, and the
// raised-cosine flip through silence of a smooth definition.
#include "ModuleTestSupport.h"

#include "Audio/KernelCallLog.h"
#include "Audio/Modules/CModPhaseInvModule.h"

#include <string>
#include <vector>

namespace qor::test {
namespace {

// Checks polarity inversion by comparing the samples at the sink with a known ramp. The source's
// two channels sit in groups 0 and 1, so one can be inverted while the other shows whether it was
// left alone. One test covers the switch value and the kernels it costs, the other the course of a
// smooth flip, frame by frame.
constexpr double kRate = 48000.0;
constexpr int32_t kBlock = 512;

class CModPhaseInvModuleTest : public ModuleTest {
protected:
    CModPhaseInv* makeInverter(const std::string& name, const char* enable, const Attrs& attrs = {})
    {
        auto* definition = makeModuleDef<CModPhaseInvDef>(name.c_str(), attrs, {{"enable", "0", enable}});
        return wire<CModPhaseInv>(definition, kRate, {0, 1});
    }
    void run(CAudioProcessBase* process, int blocks = 1)
    {
        for (int b = 0; b < blocks; ++b) {
            // The ramp starts again at 1 in each block and channel 1 lies 1000 higher, so a
            // sample's value tells its frame and channel.
            source->emitRamp(kBlock, 1.0);
            pass(process);
        }
    }
};

TEST_F(CModPhaseInvModuleTest, EnableRoundsHalfAwayFromZero)
{
    // A semicolon separates the values of the groups, so "0;1" inverts the right channel alone.
    // -0.5 rounds to -1, which is not zero and thus inverts.
    const struct {
        const char* enable; // group 0; group 1 is given the same unless listed
        bool left;
        bool right;
    } cases[] = {{"0", false, false},  {"1", true, true},       {"0.49", false, false}, {"0.5", true, true},
                 {"-0.5", true, true}, {"-0.49", false, false}, {"0;1", false, true}};
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.enable);
        auto* process = makeInverter("p" + std::to_string(n++), c.enable);
        CKernelCallLog log(*context);
        run(process);
        // One multiplication per inverted channel and no other kernel: an uninverted channel costs
        // nothing.
        EXPECT_EQ((c.left ? 1 : 0) + (c.right ? 1 : 0), log.count("mulc"));
        EXPECT_EQ(static_cast<size_t>(log.count("mulc")), log.calls.size());
        const bool inverted[2] = {c.left, c.right};
        for (int32_t ch = 0; ch < 2; ++ch) {
            for (int32_t i = 0; i < kBlock; ++i) {
                const double in = 1.0 + i + 1000.0 * ch;
                ASSERT_EQ(inverted[ch] ? -in : in, sink->received[ch][i]) << ch << " " << i;
            }
        }
    }
}

TEST_F(CModPhaseInvModuleTest, ASmoothFlipPassesThroughZeroHalfway)
{
    // 0.015 s at 48 kHz makes a fade of 720 frames.
    auto* process = makeInverter("p", "0", {{"is-smooth-update", "true"}, {"xfade-length", "0.015"}});
    // Frame 600 lies 88 frames into the second block, and the fade ends at 1320 in the third, so
    // it has to carry on across a block edge. Only group 0 is addressed.
    change("plugin.p.enable", 0, 1.0, 600 / kRate);
    run(process, 3);
    EXPECT_EQ(720, process->xfadeFrames);
    const std::vector<double>& out = sink->received[0];
    const std::vector<double>& right = sink->received[1];
    for (int32_t k = 0; k <= 720; ++k) {
        const size_t i = 600 + static_cast<size_t>(k);
        const double in = 1.0 + static_cast<double>(i % kBlock);
        // Twice the weight is the gain: it reaches 0 at k = 360 and -1 at k = 720.
        ASSERT_NEAR(2.0 * fadeWeight(k, 720) * in, out[i], 1e-11 * in) << k; // -220 dB: the fade recursion's rounding
        if (k < 360) {
            ASSERT_GT(out[i], 0.0) << k;
        }
        if (k > 360) {
            ASSERT_LT(out[i], 0.0) << k;
        }
        ASSERT_EQ(1000.0 + in, right[i]) << "group 1 untouched";
    }
    EXPECT_NEAR(0.0, out[960], 1e-12 * 449.0) << "zero at frame 360 of the fade (-240 dB)";
    // Frame 1320 is the first after the fade and must be exact: 1320 % 512 = 296, so -297.
    EXPECT_EQ(-(1.0 + 1320 % kBlock), out[1320]);
}

} // namespace
} // namespace qor::test
