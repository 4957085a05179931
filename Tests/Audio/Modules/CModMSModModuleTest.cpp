// The mid/side module: the side-mix and pan laws, the gains of every mode across the side-mix range
// against the formulas, when the coding kernel runs and when the outputs are the inputs themselves,
// the single-channel and the empty port.
#include "ModuleTestSupport.h"

#include "Audio/KernelCallLog.h"
#include "Audio/Modules/CModMSModModule.h"

#include <cmath>
#include <string>
#include <vector>

namespace qor::test {
namespace {

constexpr double kRate = 48000.0;
constexpr int32_t kBlock = 64;
constexpr double kPi = 3.141592653589793;

// Settings of the ten keys, as text (defaults of the product's description).
struct MSSettings {
    const char* mode = "2";
    const char* midgain = "1";
    const char* mid180 = "0";
    const char* midmute = "0";
    const char* sidegain = "1";
    const char* side180 = "0";
    const char* sidemute = "0";
    const char* mix = "0.5";
    const char* pan = "0";
    const char* swap = "0";
};

class CModMSModModuleTest : public ModuleTest {
protected:
    CModMSMod* makeMS(const std::string& name, const MSSettings& s, const std::vector<int32_t>& groups = {0, 1})
    {
        auto* definition = makeModuleDef<CModMSModDef>(name.c_str(), {{"is-terminal-whole", "true"}},
                                                       {{"mode", "0", s.mode},
                                                        {"midgain", "1", s.midgain},
                                                        {"mid180", "2", s.mid180},
                                                        {"midmute", "3", s.midmute},
                                                        {"sidegain", "4", s.sidegain},
                                                        {"side180", "5", s.side180},
                                                        {"sidemute", "6", s.sidemute},
                                                        {"mix", "7", s.mix},
                                                        {"pan", "8", s.pan},
                                                        {"swap", "9", s.swap}});
        return wire<CModMSMod>(definition, kRate, groups);
    }
    // One block of the ramp (channel 0: 1 + i, channel 1: 1001 + i) through the process, its kernel
    // calls logged.
    std::vector<std::string> run(CAudioProcessBase* process)
    {
        CKernelCallLog log(*context);
        source->emitRamp(kBlock, 1.0);
        pass(process);
        return log.names();
    }
    static double a(int32_t i) { return 1.0 + i; }
    static double b(int32_t i) { return 1001.0 + i; }
    // Both outputs against expected(i, out0, out1), to 1e-14 of the inputs' magnitude.
    template <class Expected>
    void expectOutputs(Expected expected)
    {
        ASSERT_EQ(2u, sink->received.size());
        for (int32_t i = 0; i < kBlock; ++i) {
            double out0 = 0.0;
            double out1 = 0.0;
            expected(i, out0, out1);
            const double tolerance = 1e-14 * (std::fabs(a(i)) + std::fabs(b(i)));
            ASSERT_NEAR(out0, sink->received[0][i], tolerance) << i;
            ASSERT_NEAR(out1, sink->received[1][i], tolerance) << i;
        }
    }
};

TEST_F(CModMSModModuleTest, SideMixAndPanLaws)
{
    const struct {
        double m, mid, side;
    } mix[] = {{0, 1, 0}, {0.25, 1.2803301, 0.2928932}, {0.5, 1, 1}, {0.75, 0.3661165, 1.7071068}, {1, 0, 2}};
    for (const auto& c : mix) {
        double mid = 0.0;
        double side = 0.0;
        CModMSModModule::mixFactors(c.m, mid, side);
        EXPECT_NEAR(c.mid, mid, 1e-7) << c.m;
        EXPECT_NEAR(c.side, side, 1e-7) << c.m;
    }
    const double pan[][2] = {{0, 1}, {0.25, 0.8535534}, {-0.5, 0.5}, {0.75, 0.1464466}, {-1, 0}};
    for (const auto& p : pan)
        EXPECT_NEAR(p[1], CModMSModModule::panFactor(p[0]), 1e-7) << p[0];
}

TEST_F(CModMSModModuleTest, InlineGainsAcrossTheSideMixRange)
{
    const char* mixes[] = {"0", "0.1", "0.25", "0.4", "0.5", "0.6", "0.75", "0.9", "1"};
    int n = 0;
    for (const char* mixText : mixes) {
        SCOPED_TRACE(mixText);
        MSSettings s;
        s.mix = mixText;
        auto* process = makeMS("ms" + std::to_string(n++), s);
        const std::vector<std::string> calls = run(process);
        const double m = std::stod(mixText);
        const double c = std::cos(kPi * m);
        const double g0 = (2.0 - (1.0 - c)) * (m + 0.5);
        const double g1 = 1.0 - c;
        auto* module = static_cast<CModMSModModule*>(moduleOf(process, 0));
        EXPECT_EQ(g0, module->monoGain);
        EXPECT_EQ(g1, module->sideGain);
        const bool unity = m == 0.5;
        EXPECT_EQ(unity ? std::vector<std::string>{} : std::vector<std::string>{"msmodinl"}, calls);
        if (unity) {
            expectOutputs([](int32_t i, double& o0, double& o1) { o0 = a(i), o1 = b(i); });
            continue;
        }
        expectOutputs([&](int32_t i, double& o0, double& o1) {
            const double mid = (a(i) + b(i)) / 2.0 * g0;
            const double sideValue = (a(i) - b(i)) / 2.0 * g1;
            o0 = mid + sideValue;
            o1 = mid - sideValue;
        });
    }
}

TEST_F(CModMSModModuleTest, ModesGainsFlipsMutesPanAndSwap)
{
    const double g25 = 1.2803300858899107; // the mid factor at 25 %
    const struct {
        MSSettings s;
        std::vector<std::string> calls;
        double expect[2][3]; // per output: the factors of a, of b, and the pan factor
    } cases[] = {
        // Defaults: the outputs are the inputs, no kernel.
        {{}, {}, {{1, 0, 1}, {0, 1, 1}}},
        // Swap alone: crosswise, still no kernel.
        {{.swap = "1"}, {}, {{0, 1, 1}, {1, 0, 1}}},
        // Encode at defaults runs its kernel although both gains are within 1e-4 of 1.
        {{.mode = "0"}, {"msmodenc"}, {{0.5, 0.5, 1}, {0.5, -0.5, 1}}},
        // Mode 0.5 rounds to 1: Decode.
        {{.mode = "0.5"}, {"msmoddec"}, {{1, 1, 1}, {1, -1, 1}}},
        // 1.5 rounds to 2: Inline at unity, no kernel.
        {{.mode = "1.5"}, {}, {{1, 0, 1}, {0, 1, 1}}},
        // Mid muted at 0.5, not at 0.4: only the side part remains.
        {{.midmute = "0.5"}, {"msmodinl"}, {{0.5, -0.5, 1}, {-0.5, 0.5, 1}}},
        {{.midmute = "0.4"}, {}, {{1, 0, 1}, {0, 1, 1}}},
        // Side flipped: the channels cross over.
        {{.side180 = "1"}, {"msmodinl"}, {{0, 1, 1}, {1, 0, 1}}},
        // Mid gain 2, side muted: both outputs are a + b.
        {{.midgain = "2", .sidemute = "1"}, {"msmodinl"}, {{1, 1, 1}, {1, 1, 1}}},
        // Mix 25 % with the mid flipped.
        {{.mid180 = "1", .mix = "0.25"},
         {"msmodinl"},
         {{-g25 / 2 + 0.29289321881345254 / 2, -g25 / 2 - 0.29289321881345254 / 2, 1},
          {-g25 / 2 - 0.29289321881345254 / 2, -g25 / 2 + 0.29289321881345254 / 2, 1}}},
        // Pan +1: output 0 silent (one mulc), output 1 the input itself.
        {{.pan = "1"}, {"mulc"}, {{1, 0, 0}, {0, 1, 1}}},
        // Pan -0.5: output 1 times 0.5; below 1e-4 it does nothing.
        {{.pan = "-0.5"}, {"mulc"}, {{1, 0, 1}, {0, 1, 0.5000000000000001}}},
        {{.pan = "0.00009"}, {}, {{1, 0, 1}, {0, 1, 1}}},
        // Pan after a coding kernel: mulci on the attenuated output.
        {{.mode = "1", .pan = "-0.5"}, {"msmoddec", "mulci"}, {{1, 1, 1}, {1, -1, 0.5000000000000001}}},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(n);
        auto* process = makeMS("ms" + std::to_string(n++), c.s);
        EXPECT_EQ(c.calls, run(process));
        expectOutputs([&](int32_t i, double& o0, double& o1) {
            o0 = (c.expect[0][0] * a(i) + c.expect[0][1] * b(i)) * c.expect[0][2];
            o1 = (c.expect[1][0] * a(i) + c.expect[1][1] * b(i)) * c.expect[1][2];
        });
    }
}

TEST_F(CModMSModModuleTest, ChangingTheModeSwitchesTheKernelOnAndOff)
{
    auto* process = makeMS("ms", {});
    EXPECT_TRUE(run(process).empty());
    change("plugin.ms.mode", CAudioParamChange::kAllGroups, 0.0, kBlock / kRate);
    EXPECT_EQ(std::vector<std::string>{"msmodenc"}, run(process));
    change("plugin.ms.mode", CAudioParamChange::kAllGroups, 2.0, 2 * kBlock / kRate);
    EXPECT_TRUE(run(process).empty());
    EXPECT_EQ(0, static_cast<CModMSModModule*>(moduleOf(process, 0))->needsKernel);
}

TEST_F(CModMSModModuleTest, OneChannelScalesByTheMidGainAndNoChannelReadsNothing)
{
    MSSettings s;
    s.mix = "0.25";
    s.pan = "1"; // mode, side, pan and swap have no effect on one channel
    s.swap = "1";
    auto* process = makeMS("one", s, {0});
    EXPECT_EQ(std::vector<std::string>{"mulc"}, run(process));
    ASSERT_EQ(1u, sink->received.size());
    EXPECT_DOUBLE_EQ(a(10) * 1.2803300858899107, sink->received[0][10]);

    auto* unity = makeMS("unity", {}, {0});
    EXPECT_TRUE(run(unity).empty());
    EXPECT_EQ(a(10), sink->received[0][10]);

    // A module without a channel (the framework makes no instance for an empty port, but a module
    // must not read a port it lacks): no kernel, no output.
    CModMSModModule lone;
    lone.frames = kBlock;
    lone.processSubBlock();
    EXPECT_EQ(CQUELMContext::kNoBuffer, lone.entries[0].output);
}

TEST_F(CModMSModModuleTest, ThirdChannelIsDropped)
{
    MSSettings s;
    s.swap = "1";
    auto* process = makeMS("three", s, {0, 1, 2});
    EXPECT_TRUE(run(process).empty());
    ASSERT_EQ(2u, sink->received.size());
    EXPECT_EQ(b(3), sink->received[0][3]);
    EXPECT_EQ(a(3), sink->received[1][3]);
}

} // namespace
} // namespace qor::test
