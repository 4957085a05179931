// The Hilbert mix module: the weights F and G over the phase range, with and without inversion and
// beyond the range; the pass-through rule; the signal with a stand-in Hilbert source on port 1; and
// the matching of port-1 channels.
#include "ModuleTestSupport.h"

#include "Audio/KernelCallLog.h"
#include "Audio/Modules/CModHilbertMixModule.h"

#include <cmath>
#include <string>
#include <vector>

namespace qor::test {
namespace {

// The tests check the mix at three levels: the static weight function alone, the samples and mix2
// calls of a whole pass, and the port lookup by itself. The direct signal rises by one per frame
// while the port-1 signal is constant per channel, so a sample tells which of the two it carries.
// A test that needs port 1 connects a second source to it, and the base class supplies the first
// source and the sink.
constexpr double kRate = 48000.0;
constexpr int32_t kBlock = 256;
constexpr double kPi = 3.141592653589793;
// These equal the two values run() emits on port 1. They are named objects so that a case can
// point to the expected one and use null for a channel that passes through.
constexpr double kFirst = -3.0;
constexpr double kSecond = 5.0;

class CModHilbertMixModuleTest : public ModuleTest {
protected:
    // The direct signal (source: channels 0 and 1, groups 0 and 1) on port 0, hilbertChannels on
    // port 1.
    CModHilbertMix* makeMix(const std::string& name, const char* phase, const char* invert,
                            const std::vector<CAudioOutputChannel>& hilbertChannels)
    {
        auto* definition =
            makeModuleDef<CModHilbertMixDef>(name.c_str(), {}, {{"phase", "0", phase}, {"phaseinv", "1", invert}});
        auto* process = wire<CModHilbertMix>(definition, kRate, {0, 1});
        // Cleared for each new process; otherwise a case without port-1 channels would keep
        // emitting through the source of the case before it.
        hilbert = nullptr;
        if (!hilbertChannels.empty()) {
            hilbert = makeProcess<CTestSource>("hilbert");
            hilbert->setOutputs(kRate, hilbertChannels);
            hilbert->connectTo(process, 1, 0);
        }
        return process;
    }
    // The direct signal is a ramp (1000 more on channel 1), the Hilbert one -3 and 5 by channel.
    void run(CAudioProcessBase* process)
    {
        source->emitRamp(kBlock, 1.0);
        // Values go to the source's channels by their order, not by their key. A source whose only
        // channel has key 1 therefore carries -3, the first value.
        if (hilbert != nullptr)
            hilbert->emit(kBlock, {{-3.0}, {5.0}});
        pass(process);
    }
    static double directAt(int32_t channel, int32_t i) { return 1.0 + i + 1000.0 * channel; }

    CTestSource* hilbert = nullptr;
};

TEST_F(CModHilbertMixModuleTest, WeightsAcrossThePhaseRange)
{
    // 7.5 is exact in binary, so the 25 steps hit -90, 0 and 90 without drift.
    for (double phase = -90.0; phase <= 90.0; phase += 7.5) {
        double f = 0.0;
        double g = 0.0;
        CModHilbertMixModule::mixWeights(phase, 0.0, f, g);
        // F is the cosine and G the negated sine of the phase: -30 degrees gives 0.866 and +0.5.
        EXPECT_NEAR(std::cos(phase * kPi / 180.0), f, 4e-16) << phase;
        EXPECT_NEAR(-std::sin(phase * kPi / 180.0), g, 4e-16) << phase;
        double fi = 0.0;
        double gi = 0.0;
        CModHilbertMixModule::mixWeights(phase, 1.0, fi, gi);
        // Inversion must be an exact sign change of both weights, so no tolerance is allowed here.
        EXPECT_EQ(-f, fi) << phase;
        EXPECT_EQ(-g, gi) << phase;
    }
    // Inversion switches at 0.5, with 0.49 still off. At 90 degrees F is only a rounding residue
    // near 5.6e-17, and the tolerance of 4.5e-16 would accept a plain 0 as well.
    const struct {
        double phase;
        double inversion;
        double f;
        double g;
        double tolerance;
    } cases[] = {
        {0, 0, 1.0, 0.0, 0},
        {0, 1, -1.0, 0.0, 0},
        {0, 0.49, 1.0, 0.0, 0},
        {0, 0.5, -1.0, 0.0, 0},
        {45, 0, 0.7071068, -0.7071068, 1e-7},
        {-30, 0, 0.8660254, 0.5, 1e-7},
        {90, 0, 5.6e-17, -1.0, 4.5e-16},
        {-90, 0, 5.6e-17, 1.0, 4.5e-16},
        {90, 1, -5.6e-17, 1.0, 4.5e-16},
    };
    for (const auto& c : cases) {
        double f = 0.0;
        double g = 0.0;
        CModHilbertMixModule::mixWeights(c.phase, c.inversion, f, g);
        EXPECT_NEAR(c.f, f, c.tolerance) << c.phase << " " << c.inversion;
        EXPECT_NEAR(c.g, g, c.tolerance) << c.phase << " " << c.inversion;
        // The comparison above can't tell -0 from +0, so the sign bit is read separately. It
        // matters for phase 0 with inversion, where negating G would give -0.
        if (c.tolerance == 0) {
            EXPECT_FALSE(std::signbit(g)) << "a zero weight stays +0";
        }
    }
    // Beyond the range the ends hold.
    const double beyond[][2] = {{120, 90}, {1e9, 90}, {-135, -90}, {-1e9, -90}};
    // Clamping shows clearly at 120 degrees: the cosine there would be -0.5, but F must equal its
    // value at 90 exactly.
    for (const auto& b : beyond) {
        double f = 0.0, g = 0.0, fe = 0.0, ge = 0.0;
        CModHilbertMixModule::mixWeights(b[0], 0.0, f, g);
        CModHilbertMixModule::mixWeights(b[1], 0.0, fe, ge);
        EXPECT_EQ(fe, f) << b[0];
        EXPECT_EQ(ge, g) << b[0];
    }
}

TEST_F(CModHilbertMixModuleTest, OutputByPhaseWithAHilbertSource)
{
    // The second and third rows lie on either side of the pass-through limit. 5e-9 degrees gives
    // |G| = 8.7e-11, below 1e-10, so no kernel runs; 2e-8 degrees gives 3.49e-10 and the kernel
    // runs. Phase 0 with inversion also needs it, because F is -1.
    const struct {
        const char* phase;
        const char* invert;
        bool kernel;
        double f; // output = direct * f + hilbert * g (up to rounding)
        double g;
    } cases[] = {
        {"0", "0", false, 1, 0},
        {"0.000000005", "0", false, 1, 0}, // |G| below 1e-10 counts as 0
        {"0.00000002", "0", true, 1, -3.49e-10},
        {"0", "1", true, -1, 0},
        {"90", "0", true, 0, -1},
        {"-90", "0", true, 0, 1},
        {"45", "1", true, -0.70710678118654757, 0.70710678118654757},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.phase);
        auto* process = makeMix("h" + std::to_string(n++), c.phase, c.invert, {{0, 0, 0}, {1, 1, 0}});
        CKernelCallLog log(*context);
        run(process);
        EXPECT_EQ(c.kernel ? 2 : 0, log.count("mix2"));
        EXPECT_EQ(!c.kernel, static_cast<CModHilbertMixModule*>(moduleOf(process, 0))->isPassThrough != 0);
        const double h[2] = {-3.0, 5.0};
        for (int32_t ch = 0; ch < 2; ++ch) {
            for (int32_t i = 0; i < kBlock; ++i) {
                const double expected = directAt(ch, i) * c.f + h[ch] * c.g;
                const double out = sink->received[ch][i];
                if (!c.kernel || c.g == 0) {
                    ASSERT_EQ(expected, out) << ch << " " << i; // pass-through, or the exact negation
                } else {
                    ASSERT_NEAR(expected, out, 1e-9) << ch << " " << i;
                }
            }
        }
    }
}

TEST_F(CModHilbertMixModuleTest, WithoutAMatchingPortOneChannelThePortZeroSignalPasses)
{
    // Phase 90 with inversion: a mixed channel carries its port-1 channel (the source's first
    // channel -3, its second 5), any other the direct signal.
    const struct {
        const char* what;
        std::vector<CAudioOutputChannel> hilbert;
        const double* left; // null: passed through
        const double* right;
    } cases[] = {
        {"no port 1", {}, nullptr, nullptr},
        {"other group only", {{0, 7, 0}}, nullptr, nullptr},
        {"right only", {{1, 1, 0}}, nullptr, &kFirst},
        {"same group, other key: the last of the group", {{4, 0, 0}, {5, 0, 0}}, &kSecond, nullptr},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto* process = makeMix("h" + std::to_string(n++), "90", "1", c.hilbert);
        CKernelCallLog log(*context);
        run(process);
        const double* expected[2] = {c.left, c.right};
        // mix2 runs only for channels that found a port-1 partner, so the count is 0, 1 or 2 by
        // case.
        EXPECT_EQ((c.left != nullptr ? 1 : 0) + (c.right != nullptr ? 1 : 0), log.count("mix2"));
        for (int32_t ch = 0; ch < 2; ++ch) {
            if (expected[ch] == nullptr) {
                // One frame is enough: at frame 17 the direct signal is 18 or 1018, far from both
                // -3 and 5.
                EXPECT_EQ(directAt(ch, 17), sink->received[ch][17]) << ch;
            } else {
                EXPECT_NEAR(*expected[ch], sink->received[ch][17], 1e-12) << ch;
            }
        }
        // Only the last case has two port-1 channels. Neither key matches key 0, so the lookup
        // takes the later one of group 0, key 5.
        if (c.hilbert.size() == 2) {
            const CModHilbertMixModule* module = static_cast<CModHilbertMixModule*>(moduleOf(process, 0));
            EXPECT_EQ(5, module->hilbertPorts[0].key());
        }
    }
}

TEST_F(CModHilbertMixModuleTest, SeveralReferencesMatchKeyAndGroupWithoutFallBack)
{
    auto* process = makeMix("h", "0", "0", {{0, 0, 0}, {3, 1, 0}});
    run(process);
    const CAudioModule* left = moduleOf(process, 0);
    const CAudioModule* right = moduleOf(process, 1);
    // The references are the port-0 channels of both modules: key 0 in group 0 and key 1 in group
    // 1. Port 1 offers key 0 in group 0 but only key 3 in group 1.
    const CAudioModulePort refs[2] = {left->ports[0], right->ports[0]};
    CAudioModulePort found[2];
    process->findPortBuffers(found, refs, 2, 1);
    ASSERT_TRUE(found[0].isValid());
    EXPECT_EQ(0, found[0].key());
    EXPECT_FALSE(found[1].isValid()) << "key 1 of group 1 is missing; no group fall-back with two references";
    // With a count of one, found[0] answers the second reference, key 1 of group 1, and now gets
    // key 3.
    process->findPortBuffers(found, refs + 1, 1, 1);
    ASSERT_TRUE(found[0].isValid());
    EXPECT_EQ(3, found[0].key()) << "one reference falls back on its group";
    process->findPortBuffers(found, refs, 2, 9);
    EXPECT_FALSE(found[0].isValid() || found[1].isValid()) << "no such port";
}

} // namespace
} // namespace qor::test
