// The bypass module: processed, dry or noise by "enable" and "group-solo", the 0.5 threshold, the
// cross-fade of a switch and the dry signal bit for bit after it, the missing dry input, and the
// noise state held exactly while muted.
#include "ModuleTestSupport.h"

#include "Audio/KernelCallLog.h"
#include "Audio/Modules/CModBypassModule.h"

#include <cmath>
#include <string>
#include <vector>

namespace qor::test {
namespace {

constexpr double kRate = 48000.0;
constexpr int32_t kBlock = 256;
constexpr int32_t kFade = 720; // 15 ms at 48 kHz
constexpr double kDry[2] = {-3.0, 5.0};

const Attrs kProductAttrs = {{"is-smooth-update", "true"}, {"use-all-param-groups", "true"}, {"xfade-length", "0.015"}};

class CModBypassModuleTest : public ModuleTest {
protected:
    // Processed: the ramp on channels 0 and 1 (groups 0 and 1); dry (port 1): -3 and 5, unless
    // withDry is false.
    CModBypass* makeBypass(const std::string& defName, const char* enable, const char* solo, bool withDry = true)
    {
        name = defName;
        sent = 0;
        auto* definition = makeModuleDef<CModBypassDef>(defName.c_str(), kProductAttrs,
                                                        {{"enable", "0", enable}, {"group-solo", "1", solo}});
        auto* process = wire<CModBypass>(definition, kRate, {0, 1});
        dry = nullptr;
        if (withDry) {
            dry = makeSource("dry", kRate, {0, 1});
            dry->connectTo(process, 1, 0);
        }
        return process;
    }
    void run(CAudioProcessBase* process, int blocks = 1)
    {
        for (int b = 0; b < blocks; ++b) {
            source->emitRamp(kBlock, static_cast<double>(sent));
            if (dry != nullptr)
                dry->emit(kBlock, {{kDry[0]}, {kDry[1]}});
            sent += kBlock;
            pass(process);
        }
    }
    static bool isNoise(double value) { return value == -1e-11 || value == 1e-11; }
    // What channel ch carried at output frame n: 'p' processed, 'd' dry, 'n' noise, 'm' a mix.
    char kindAt(int32_t ch, size_t n) const
    {
        const double value = sink->received[ch][n];
        if (value == static_cast<double>(n) + 1000.0 * ch)
            return 'p';
        if (value == kDry[ch])
            return 'd';
        return isNoise(value) ? 'n' : 'm';
    }
    std::string kinds(int32_t ch, size_t from) const
    {
        std::string out;
        for (size_t n = from; n < sink->received[ch].size(); ++n)
            out += kindAt(ch, n);
        return out;
    }
    static CModBypassModule* moduleIn(CModBypass* process, int index)
    {
        return static_cast<CModBypassModule*>(moduleOf(process, index));
    }

    std::string name;
    CTestSource* dry = nullptr;
    int64_t sent = 0;
};

TEST_F(CModBypassModuleTest, OutputByEnableAndSolo)
{
    const struct {
        const char* enable;
        const char* solo; // per group row
        bool withDry;
        char kind[2];
    } cases[] = {
        {"0", "0", true, {'p', 'p'}},
        {"0.4999", "0", true, {'p', 'p'}},
        {"0.5", "0", true, {'d', 'd'}},
        {"1", "0", true, {'d', 'd'}},
        // bypass on without a dry input: noise, never port 0
        {"1", "0", false, {'n', 'n'}},
        {"0", "0;1", true, {'n', 'p'}},   // group 1 soloed
        {"1", "0;0.5", true, {'n', 'd'}}, // 0.5 solos too
        {"0", "1;1", true, {'p', 'p'}},   // two soloed groups stay audible
        {"0", "0;0.4999", true, {'p', 'p'}},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(n);
        auto* process = makeBypass("b" + std::to_string(n++), c.enable, c.solo, c.withDry);
        CKernelCallLog log(*context);
        run(process);
        for (int32_t ch = 0; ch < 2; ++ch) {
            EXPECT_EQ(std::string(kBlock, c.kind[ch]), kinds(ch, 0)) << ch;
            EXPECT_EQ(c.kind[ch] == 'n', moduleIn(process, ch)->noise.isHeld()) << ch;
        }
        const int noisy = (c.kind[0] == 'n') + (c.kind[1] == 'n');
        EXPECT_EQ(noisy, log.count("denormn")) << "only a muted instance runs a kernel";
        EXPECT_EQ(noisy, static_cast<int>(log.calls.size()));
    }
}

TEST_F(CModBypassModuleTest, SwitchingFadesToTheDrySignalBitForBit)
{
    auto* process = makeBypass("b", "0", "0");
    run(process);
    const int64_t at = sent;
    change("plugin.b.enable", CAudioParamChange::kAllGroups, 0.5, at / kRate);
    run(process, 5);
    for (int32_t ch = 0; ch < 2; ++ch) {
        const std::string after = kinds(ch, static_cast<size_t>(at));
        EXPECT_EQ(std::string(kFade - 1, 'm'), after.substr(1, kFade - 1)) << ch;
        EXPECT_EQ(std::string(after.size() - kFade, 'd'), after.substr(kFade)) << ch;
        // The fade follows the raised cosine from processed to dry.
        const size_t n = static_cast<size_t>(at) + 100;
        const double c = fadeWeight(100, kFade);
        const double processed = static_cast<double>(n) + 1000.0 * ch;
        EXPECT_NEAR((0.5 - c) * kDry[ch] + (0.5 + c) * processed, sink->received[ch][n], 1e-9);
    }

    // And back, with a solo that mutes group 0: the noise state comes and goes with the mute.
    change("plugin.b.group-solo", 1, 1.0, sent / kRate);
    run(process, 5);
    EXPECT_TRUE(moduleIn(process, 0)->noise.isHeld());
    EXPECT_FALSE(moduleIn(process, 1)->noise.isHeld());
    EXPECT_EQ(std::string(kBlock, 'n'), kinds(0, sink->received[0].size() - kBlock));
    change("plugin.b.group-solo", 1, 0.0, sent / kRate);
    run(process, 5);
    EXPECT_FALSE(moduleIn(process, 0)->noise.isHeld());
    EXPECT_EQ(std::string(kBlock, 'd'), kinds(0, sink->received[0].size() - kBlock));
}

} // namespace
} // namespace qor::test
