// The FIR filter module on the product's Hilbert path: output against a direct convolution, the
// latency it reports (sample rate, "fixsr", block exponent), what reaches the designs, the cases
// that leave no filter, more than one FIR section, a smooth length change, flush and steady state.
#include "FilterModuleTestSupport.h"

#include "Audio/Filters/CQUELMConvolver.h"
#include "Audio/Modules/CModFilterFIRModule.h"

#include <cmath>
#include <string>
#include <vector>

namespace qor::test {
namespace {

constexpr double kHilbLength = 0.050023;

struct HilbValues {
    const char* count = nullptr; // null: an allocation without parameter, as in the product
    const char* index = nullptr;
    const char* latency = "7";
    const char* fixsr = "0";
    const char* length = "0.050023";
};

class CModFilterFIRModuleTest : public FilterModuleTest {
protected:
    // "modHilb" as the product declares it, under a name of its own.
    CModFilterFIR* makeHilb(const std::string& defName, double rate, const HilbValues& v = {}, int32_t inputLatency = 0,
                            const char* genArray = "shared::audio.fltarray.firhilb")
    {
        name = defName;
        auto* definition = makeModuleDef<CModFilterFIRDef>(
            defName.c_str(), {{"gen-array", genArray}, {"is-smooth-update", "true"}, {"xfade-length", "0.015"}},
            {{"count", "0", v.count},
             {"index", "1", v.index},
             {"latency", "2", v.latency},
             {"fixsr", "3", v.fixsr},
             {"length", "4", v.length}});
        return wire<CModFilterFIR>(definition, rate, {0}, inputLatency);
    }
    static CModFilterFIRModule* firOf(CModFilterFIR* process, int index = 0)
    {
        return static_cast<CModFilterFIRModule*>(moduleOf(process, index));
    }
    std::string param(const char* key) const { return "plugin." + name + "." + key; }

    std::string name;
};

std::vector<double> hilbertTaps(double rate, double length)
{
    CInlineArray<double, 4> taps;
    CAudioFilterFIRHilbGen::designTaps(rate, length, taps);
    return std::vector<double>(taps.begin(), taps.end());
}

// y[n] = sum h[k] x[n - delay - k], the past before x[0] holding x[0] (a convolution starts in the
// steady state of its first sample).
std::vector<double> convolveDelayed(const std::vector<double>& x, const std::vector<double>& h, size_t delay)
{
    std::vector<double> y(x.size(), 0.0);
    for (size_t n = 0; n < x.size(); ++n) {
        double sum = 0.0;
        for (size_t k = 0; k < h.size(); ++k)
            sum += h[k] * (k + delay <= n ? x[n - delay - k] : x[0]);
        y[n] = sum;
    }
    return y;
}

// The product's Hilbert path: 2209 taps and a design latency of 1104 at 44.1 kHz, 2403 taps and
// 1201 at 48 kHz, run by 128-frame convolution blocks whatever the host's blocks.
TEST_F(CModFilterFIRModuleTest, HilbertPathIsTheDirectConvolutionDelayedByOneBlock)
{
    const struct {
        double rate;
        int32_t inputLatency;
        size_t taps;
        int32_t designLatency;
        std::vector<int32_t> blocks;
    } cases[] = {
        {44100, 0, 2209, 1104, {128}},
        {48000, 7, 2403, 1201, {1, 77, 300, 512}},
        {44100, 0, 2209, 1104, {1000}},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(n);
        auto* process = makeHilb("hilb" + std::to_string(n++), c.rate, {}, c.inputLatency);
        const std::vector<double> taps = hilbertTaps(c.rate, kHilbLength);
        ASSERT_EQ(c.taps, taps.size());
        const std::vector<double> x = noise(c.taps + 128 + 700, 7);
        const std::vector<double> y = feed(process, x, c.blocks);
        EXPECT_EQ(128, firOf(process)->convolver->latency());
        EXPECT_EQ(c.inputLatency + c.designLatency + 128, firOf(process)->entries[0].latency);
        ASSERT_EQ(1, process->outputChannelCount);
        EXPECT_EQ(c.inputLatency + c.designLatency + 128, process->outputChannels[0].latency);
        const std::vector<double> expected = convolveDelayed(x, taps, 128);
        ASSERT_EQ(expected.size(), y.size());
        double worst = 0.0;
        for (size_t i = 0; i < y.size(); ++i)
            worst = std::max(worst, std::abs(y[i] - expected[i]));
        EXPECT_LT(worst, 1e-12);
    }
}

// Output latency = input latency + the design's centre tap + the convolution block. "fixsr"
// designs at 44.1 kHz whatever the rate; block exponents outside the convolver's table are held.
TEST_F(CModFilterFIRModuleTest, LatencyFollowsRateFixsrAndBlockExponent)
{
    const int32_t at44 = CAudioFilterFIRHilbGen::halfLength(44100.0, kHilbLength);
    const int32_t at96 = CAudioFilterFIRHilbGen::halfLength(96000.0, kHilbLength);
    ASSERT_EQ(1104, at44);
    const struct {
        double rate;
        const char* fixsr;
        const char* exponent;
        int32_t latency;
    } cases[] = {
        {96000, "1", "7", at44 + 128}, {96000, "0", "7", at96 + 128},    {44100, "0", "5", at44 + 32},
        {44100, "0", "3", at44 + 32},  {44100, "0", "14", at44 + 16384}, {44100, "0.4", "6.5", at44 + 128},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(n);
        HilbValues v;
        v.fixsr = c.fixsr;
        v.latency = c.exponent;
        auto* process = makeHilb("lat" + std::to_string(n++), c.rate, v, 10);
        feed(process, {0.0}, {1});
        EXPECT_EQ(10 + c.latency, process->outputChannels[0].latency);
    }

    const struct {
        int32_t exponent;
        int32_t block;
    } blocks[] = {{7, 128},    {0, 32},  {13, 8192}, {14, 16384}, {20, 16384},
                  {31, 16384}, {32, 32}, {39, 128},  {-1, 16384}};
    for (const auto& b : blocks)
        EXPECT_EQ(b.block, CModFilterFIRModule::blockLength(b.exponent)) << b.exponent;
}

// Generator parameters take value indexes in key order; "points" adds "element-size" and
// "element-count"; design i reads element i of "index", "fixsr" and every generator parameter, and
// an index that names no item skips its design.
TEST_F(CModFilterFIRModuleTest, ValuesNamesPointsAndRatesReachTheDesigns)
{
    auto* recorder = make<CRecordingGen>(flt, "test:recorder", "rec", {});
    makeArray("rec", {"shared::audio.flt.rec"});
    auto* definition = makeModuleDef<CModFilterFIRDef>("r", {{"gen-array", "shared::audio.fltarray.rec"}},
                                                       {{"count", "0", "3"},
                                                        {"index", "1", "0,7,0"},
                                                        {"latency", "2", "7"},
                                                        {"fixsr", "3", "0,0,1"},
                                                        {"b", "4", "10,11,12"},
                                                        {"points", "5", "1,2,3"},
                                                        {"a", "6", "20,21,22"}});
    auto* process = wire<CModFilterFIR>(definition, 48000.0, {0});
    feed(process, {0.0}, {1});

    const std::map<std::string, int32_t> names = {
        {"a", 2}, {"b", 0}, {"element-count", 4}, {"element-size", 3}, {"points", 1}};
    ASSERT_EQ(2u, recorder->calls.size());
    const struct {
        double rate;
        std::vector<double> values;
    } expected[] = {{48000, {10, 1, 20, 1, 3}}, {44100, {12, 3, 22, 1, 3}}};
    for (int i = 0; i < 2; ++i) {
        const CRecordingGen::Call& call = recorder->calls[static_cast<size_t>(i)];
        EXPECT_EQ(expected[i].rate, call.rate);
        EXPECT_EQ(expected[i].values, call.values);
        EXPECT_EQ(names, call.names);
        ASSERT_NE(nullptr, call.points);
        EXPECT_EQ((std::vector<double>{1, 2, 3}), std::vector<double>(call.points, call.points + 3));
    }
    EXPECT_EQ(nullptr, firOf(process)->convolver) << "no FIR section: no filter";
}

// A missing or mistyped "gen-array" is logged at the module's first configure only; the channel
// then passes through with the input latency.
TEST_F(CModFilterFIRModuleTest, MissingGeneratorArrayIsLoggedOnceAndPassesThrough)
{
    const struct {
        const char* genArray;
        const char* firstLine;
    } cases[] = {
        {"shared::audio.fltarray.none", "Name attribute 'gen-array' refers to a non-existent object "
                                        "'shared::audio.fltarray.none' ('audio.fltarray.none')"},
        {"shared::audio.flt", "Name attribute 'gen-array' refers to object 'shared::audio.flt' ('audio.flt') of "
                              "incompatible type."},
        {"", nullptr},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.genArray);
        LogCapture log;
        auto* process = makeHilb("miss" + std::to_string(n++), 44100.0, {}, 3, c.genArray);
        const std::vector<double> x = noise(300, 3);
        EXPECT_EQ(x, feed(process, x, {100}));
        const size_t lines = log.lines.size();
        source->setOutputs(48000.0, {{0, 0, 3}});
        EXPECT_EQ(x, feed(process, x, {100}));
        EXPECT_EQ(lines, log.lines.size()) << "a relink logs nothing more";
        EXPECT_EQ(3, process->outputChannels[0].latency);

        const std::string notFound =
            "The 'gen-array' '" + std::string(c.genArray) + "' not found in 'plugin." + name + "'.";
        ASSERT_FALSE(log.lines.empty());
        EXPECT_EQ(notFound, log.lines.back());
        if (c.firstLine == nullptr)
            EXPECT_EQ(1u, log.lines.size()) << "an empty attribute gives no chain";
        else
            EXPECT_EQ(c.firstLine, log.lines.front());
    }
}

// No filter: a count below 1, an index outside the array, a generator parameter without values.
TEST_F(CModFilterFIRModuleTest, WithoutADesignTheInputPassesThrough)
{
    HilbValues zeroCount;
    zeroCount.count = "0";
    HilbValues outside;
    outside.index = "1";
    HilbValues noLength;
    noLength.length = nullptr;
    const HilbValues* cases[] = {&zeroCount, &outside, &noLength};
    int n = 0;
    for (const HilbValues* values : cases) {
        SCOPED_TRACE(n);
        auto* process = makeHilb("none" + std::to_string(n++), 44100.0, *values, 5);
        const std::vector<double> x = noise(200, 5);
        EXPECT_EQ(x, feed(process, x, {64}));
        EXPECT_EQ(nullptr, firOf(process)->convolver);
        EXPECT_EQ(5, process->outputChannels[0].latency);
    }
}

// Two designs give two FIR sections: the first (50.023 ms) runs, and one line is logged per build.
TEST_F(CModFilterFIRModuleTest, MoreThanOneFIRSectionRunsTheFirstAndLogsOneLine)
{
    LogCapture log;
    HilbValues v;
    v.count = "2";
    v.length = "0.050023,0.1";
    auto* process = makeHilb("two", 44100.0, v);
    const std::vector<double> x = noise(2209 + 128 + 100, 11);
    const std::vector<double> y = feed(process, x, {512});
    EXPECT_EQ(1104 + 128, process->outputChannels[0].latency);
    EXPECT_EQ(std::vector<std::string>{"FIR filter combining is not implemented yet!"}, log.lines);
    const std::vector<double> expected = convolveDelayed(x, hilbertTaps(44100.0, kHilbLength), 128);
    for (size_t i = 0; i < y.size(); ++i)
        ASSERT_NEAR(expected[i], y[i], 1e-12) << i;
}

// "length" is a smooth update: a second module is built and faded in over 662 frames once its own
// latency has passed; a relink rebuilds in place without a fade.
TEST_F(CModFilterFIRModuleTest, ALengthChangeCrossfadesAfterTheNewFiltersLatency)
{
    auto* process = makeHilb("fade", 44100.0);
    feed(process, noise(1024, 1), {512});
    change(param("length").c_str(), 0, 0.1, 1024 / 44100.0);
    feed(process, noise(512, 2), {512});

    const int32_t newLatency = CAudioFilterFIRHilbGen::halfLength(44100.0, 0.1) + 128;
    CAudioModuleInstance* instance = process->instanceAt(0);
    ASSERT_TRUE(instance->isFading);
    EXPECT_EQ(newLatency, firOf(process)->entries[0].latency);
    EXPECT_EQ(newLatency - 512, instance->delayFrames) << "the old output passes for the new latency";
    EXPECT_EQ(662, instance->fadeFrames);
    EXPECT_EQ(newLatency, process->outputChannels[0].latency);

    source->setOutputs(44100.0, {{0, 0, 2}}); // a new input latency relinks the process
    feed(process, noise(512, 3), {512});
    EXPECT_FALSE(instance->isFading);
    EXPECT_EQ(nullptr, instance->previousModule);
    EXPECT_EQ(2 + newLatency, process->outputChannels[0].latency);
}

// After a flush the convolution restarts as a new filter would: primed by the next block.
TEST_F(CModFilterFIRModuleTest, AFlushedFilterRunsAsAFreshOne)
{
    auto* flushed = makeHilb("flushed", 48000.0);
    CTestSource* flushedSource = source;
    CTestSink* flushedSink = sink;
    feed(flushed, noise(1500, 21), {256});
    flushed->flush();
    flushedSink->flush();
    const CModFilterFIRModule* module = firOf(flushed);
    const CQUELMConvolver* before = module->convolver;

    auto* fresh = makeHilb("fresh", 48000.0);
    const std::vector<double> x = noise(3000, 22);
    const std::vector<double> expected = feed(fresh, x, {256});
    source = flushedSource;
    sink = flushedSink;
    EXPECT_EQ(expected, feed(flushed, x, {256}));
    EXPECT_EQ(before, module->convolver) << "the filter itself stays";
}

TEST_F(CModFilterFIRModuleTest, SteadyProcessingAllocatesNothing)
{
    expectSteadyWithoutAllocation(makeHilb("steady", 44100.0));
}

} // namespace
} // namespace qor::test
