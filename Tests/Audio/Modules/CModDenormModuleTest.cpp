// The denormal guard: the offsets of an all-zero input against the generator, its first value from
// seed 0, independent generators per channel, and fresh seeds (old states given back) when a new
// sample rate reconfigures the instances.
#include "ModuleTestSupport.h"

#include "Audio/Modules/CModDenormModule.h"
#include "Audio/Modules/NoiseSeed.h"
#include "Kernels/QUELMDenormalKernels.h"

#include <string>
#include <vector>

namespace qor::test {
namespace {

constexpr int32_t kBlock = 128;

// What QUELM_denorm makes of x with a state that starts at seed.
std::vector<double> guarded(uint32_t seed, const std::vector<double>& x)
{
    std::vector<double> out;
    for (double value : x) {
        seed = quelmDenormalNext(seed);
        out.push_back((value - 1e-11) + static_cast<double>(seed & 0x800000u) * 2.38418579101563e-18);
    }
    return out;
}

class CModDenormModuleTest : public ModuleTest {
protected:
    CModDenorm* makeGuard(double rate)
    {
        auto* definition = makeModuleDef<CModDenormDef>("guard", {}, {});
        return wire<CModDenorm>(definition, rate, {0, 1});
    }
    void run(CAudioProcessBase* process, double value)
    {
        source->emit(kBlock, {{value}});
        pass(process);
    }
    static int32_t stateOf(CModDenorm* process, int index)
    {
        return static_cast<CModDenormModule*>(moduleOf(process, index))->noise.handle;
    }
};

TEST_F(CModDenormModuleTest, SilenceBecomesTinyNoiseFromIndependentSeeds)
{
    seedNoiseCounter(0);
    auto* process = makeGuard(48000.0);
    run(process, 0.0);
    run(process, 0.0);
    const std::vector<double> zeros(2 * kBlock, 0.0);
    EXPECT_EQ(guarded(0, zeros), sink->received[0]) << "the state carries on across sub-blocks";
    EXPECT_EQ(guarded(1, zeros), sink->received[1]);
    EXPECT_EQ(-1e-11, sink->received[0][0]) << "seed 0: the first state 30011 has bit 23 clear";
    for (double value : sink->received[0])
        ASSERT_TRUE(value == -1e-11 || value == 1.0000000000000041e-11) << value;
    EXPECT_NE(sink->received[0], sink->received[1]);

    // A signal gets the same offsets.
    source->emitRamp(kBlock, 1.0);
    pass(process);
    std::vector<double> input(2 * kBlock, 0.0);
    for (int32_t i = 0; i < kBlock; ++i)
        input.push_back(1.0 + i);
    EXPECT_EQ(guarded(0, input), sink->received[0]);
}

TEST_F(CModDenormModuleTest, NewSampleRateReseedsAndGivesTheOldStatesBack)
{
    seedNoiseCounter(40);
    auto* process = makeGuard(44100.0);
    run(process, 0.0);
    const int32_t used = context->usedSlotCount();
    source->setOutputs(48000.0, {{0, 0, 0}, {1, 1, 0}});
    run(process, 0.0);
    EXPECT_EQ(used, context->usedSlotCount());
    const std::vector<double> got(sink->received[1].end() - kBlock, sink->received[1].end());
    EXPECT_EQ(guarded(43, std::vector<double>(kBlock, 0.0)), got) << "seeds 42 and 43 after 40 and 41";
}

} // namespace
} // namespace qor::test
