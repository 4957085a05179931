// The gain module: unity without kernel, polarity, the 2^-52 tolerance, mute thresholds, the tiny
// noise of a muted output with its seeds, and the noise state's life across mute and unmute.
#include "ModuleTestSupport.h"

#include "Audio/KernelCallLog.h"
#include "Audio/Modules/CModGainModule.h"
#include "Audio/Modules/NoiseSeed.h"
#include "Kernels/QUELMDenormalKernels.h"

#include <string>
#include <vector>

namespace qor::test {
namespace {

// Every test drives a gain process with a ramp from the source and reads the result at three
// places: the kernel calls logged during the pass, the fields of the module, and the samples at
// the sink. The ramp gives each frame and channel its own value, so a swapped channel or a shifted
// frame shows up. A muted output can't be predicted from the input, so its samples are rebuilt
// from the seed instead.
constexpr double kRate = 48000.0;
constexpr int32_t kBlock = 256;

// The values QUELM_denormn writes from a state seeded with seed.
std::vector<double> noiseFrom(uint32_t& state, int32_t frames)
{
    std::vector<double> values;
    for (int32_t i = 0; i < frames; ++i) {
        // The state steps before its sign bit is read, so the first value comes from the successor
        // of the seed, not from the seed itself. The caller's state is advanced by frames steps.
        state = quelmDenormalNext(state);
        values.push_back((state & 0x800000u) != 0 ? 1e-11 : -1e-11);
    }
    return values;
}

class CModGainModuleTest : public ModuleTest {
protected:
    CModGain* makeGain(const std::string& name, const char* gain, const char* mute, const char* invert,
                       const Attrs& attrs = {})
    {
        auto* definition = makeModuleDef<CModGainDef>(
            name.c_str(), attrs, {{"gain", "0", gain}, {"mute", "1", mute}, {"phaseinvert", "2", invert}});
        return wire<CModGain>(definition, kRate, {0, 1});
    }
    void run(CAudioProcessBase* process, double start)
    {
        source->emitRamp(kBlock, start);
        pass(process);
    }
};

TEST_F(CModGainModuleTest, FactorKernelAndOutputBySetting)
{
    // Mute and invert switch at 0.5: 0.49 leaves the factor at 0.5, while invert at 0.5 turns it
    // into -0.5. Mute wins over the other two, so gain 2 with inversion still gives factor 0.
    const struct {
        const char* gain;
        const char* mute;
        const char* invert;
        const char* kernel; // "" for none: the input buffer is the output
        double factor;
    } cases[] = {
        {"1", "0", "0", "", 1.0},
        {"1", "0", "1", "mulc", -1.0},
        {"1.0000000000000002", "0", "0", "", 1.0000000000000002}, // 1 + 2^-52 counts as unity
        {"1.0000000000000004", "0", "0", "mulc", 1.0000000000000004},
        {"0.5", "0.49", "0.49", "mulc", 0.5},
        {"0.5", "0", "0.5", "mulc", -0.5},
        {"2", "0.5", "1", "denormn", 0.0},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(n);
        auto* process = makeGain("g" + std::to_string(n++), c.gain, c.mute, c.invert);
        CKernelCallLog log(*context);
        run(process, 1.0);
        const std::vector<std::string> names = log.names();
        if (*c.kernel == 0) {
            EXPECT_TRUE(names.empty());
        } else {
            // The kernel is logged twice because it runs once for each of the two channels.
            EXPECT_EQ((std::vector<std::string>{c.kernel, c.kernel}), names);
        }
        auto* module = static_cast<CModGainModule*>(moduleOf(process, 0));
        EXPECT_EQ(c.factor, module->factor);
        EXPECT_EQ(*c.kernel != 0, module->needsKernel != 0);
        if (std::string(c.kernel) == "denormn")
            continue;
        for (int32_t ch = 0; ch < 2; ++ch) {
            for (int32_t i = 0; i < kBlock; ++i) {
                const double in = 1.0 + i + 1000.0 * ch;
                ASSERT_EQ(*c.kernel == 0 ? in : in * c.factor, sink->received[ch][i]) << ch << " " << i;
            }
        }
    }
}

TEST_F(CModGainModuleTest, MutedChannelsCarryTinyNoiseFromSeedsOfTheirOwn)
{
    // The counter is set before the process exists, so that channel 0 draws 1000 and channel 1
    // draws 1001.
    seedNoiseCounter(1000);
    auto* process = makeGain("g", "1", "1", "0");
    run(process, 0.0);
    uint32_t first = 1000;
    uint32_t second = 1001;
    EXPECT_EQ(noiseFrom(first, kBlock), sink->received[0]);
    EXPECT_EQ(noiseFrom(second, kBlock), sink->received[1]);
    EXPECT_NE(sink->received[0], sink->received[1]);

    // Unmuting gives the states back at the update; muting again takes the next seeds.
    auto* module = static_cast<CModGainModule*>(moduleOf(process, 0));
    // Counted while both noise states are held; after unmuting the count must be lower by two, one
    // slot per channel.
    const int32_t used = context->usedSlotCount();
    // The change is stamped 256 / 48000 s, the start of the second block, so that whole block is
    // already unmuted.
    change("plugin.g.mute", CAudioParamChange::kAllGroups, 0.0, kBlock / kRate);
    run(process, 0.0);
    EXPECT_EQ(CQUELMContext::kNoBuffer, module->noiseState);
    EXPECT_EQ(used - 2, context->usedSlotCount());
    EXPECT_EQ(kBlock - 1.0, sink->received[0].back()) << "the ramp passes (gain 1)";
    change("plugin.g.mute", CAudioParamChange::kAllGroups, 1.0, 2 * kBlock / kRate);
    run(process, 0.0);
    // Seeds 1000 and 1001 are spent, so channel 0 now starts from 1002. The sink keeps the earlier
    // blocks too, hence the comparison with its last kBlock samples only.
    uint32_t again = 1002;
    const std::vector<double> expected = noiseFrom(again, kBlock);
    EXPECT_EQ(expected, std::vector<double>(sink->received[0].end() - kBlock, sink->received[0].end()));
}

} // namespace
} // namespace qor::test
