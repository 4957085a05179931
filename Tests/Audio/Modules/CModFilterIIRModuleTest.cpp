// The IIR filter module as the correlation meter's band prototype uses it: every item of the band
// array against a direct-form run of its design, the cases that leave no filter, value changes in
// place (history kept, no redesign for an unchanged value, stale sections dropped, an empty design
// keeping the running filter), a type change by cross-fade, flush, relink and steady state.
#include "FilterModuleTestSupport.h"

#include "Audio/Modules/CModFilterIIRModule.h"

#include <cmath>
#include <string>
#include <vector>

namespace qor::test {
namespace {

constexpr double kPi = 3.141592653589793;

struct BandValues {
    const char* index = "4";
    const char* freq = "1000";
    const char* gain = "1";
    const char* bw = "1";
};

std::vector<double> sine(size_t n, double freq, double rate)
{
    std::vector<double> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = std::sin(2.0 * kPi * freq * static_cast<double>(i) / rate);
    return v;
}

double worstDifference(const std::vector<double>& a, const std::vector<double>& b, size_t from, size_t to)
{
    double worst = 0.0;
    for (size_t i = from; i < to; ++i)
        worst = std::max(worst, std::abs(a[i] - b[i]));
    return worst;
}

class CModFilterIIRModuleTest : public FilterModuleTest {
protected:
    // "protLP" as the correlation meter declares it, under a name of its own.
    CModFilterIIR* makeBand(const std::string& defName, double rate, const BandValues& v = {}, int32_t inputLatency = 0,
                            const char* genArray = "shared::audio.fltarray.bandpass")
    {
        name = defName;
        auto* definition = makeModuleDef<CModFilterIIRDef>(defName.c_str(),
                                                           {{"gen-array", genArray},
                                                            {"is-smooth-update", "false"},
                                                            {"smooth-update-params", "index"},
                                                            {"xfade-length", "0.015"}},
                                                           {{"index", "0", v.index},
                                                            {"freq", "1", v.freq},
                                                            {"gain", "2", v.gain},
                                                            {"bw", "3", v.bw},
                                                            {"length", "4", "0.05"}});
        return wire<CModFilterIIR>(definition, rate, {0}, inputLatency);
    }
    // A module over the recording generator, with its values "sections", "freq" and "form".
    CModFilterIIR* makeRecorded(const std::string& defName, const char* sections)
    {
        name = defName;
        recorder = make<CRecordingGen>(flt, "test:recorder", defName.c_str(), {});
        const std::string generator = "shared::audio.flt." + defName;
        makeArray(defName.c_str(), {generator.c_str()});
        const std::string array = "shared::audio.fltarray." + defName;
        auto* definition = makeModuleDef<CModFilterIIRDef>(
            defName.c_str(), {{"gen-array", array.c_str()}, {"smooth-update-params", "index"}},
            {{"index", "0", "0"}, {"sections", "1", sections}, {"freq", "2", "1000"}, {"form", "3", "0"}});
        return wire<CModFilterIIR>(definition, 44100.0, {0});
    }
    static CModFilterIIRModule* iirOf(CModFilterIIR* process, int index = 0)
    {
        return static_cast<CModFilterIIRModule*>(moduleOf(process, index));
    }
    std::string param(const char* key) const { return "plugin." + name + "." + key; }

    // The design of array item `item` for freq, gain and bw, without kernel context.
    static void designBand(CAudioFilterDesc& desc, const CAudioFilterGenArray* array, int32_t item, double rate,
                           std::vector<double> values)
    {
        CAudioFilterParamNames names;
        names.findOrInsert(CString("freq"))->value = 0;
        names.findOrInsert(CString("gain"))->value = 1;
        names.findOrInsert(CString("bw"))->value = 2;
        array->getGenerator(item)->design(desc, rate, values.data(), 3, names, nullptr, nullptr);
    }
    // The first `count` of the recording generator's sections as a description.
    static void recordedSections(CAudioFilterDesc& desc, int count)
    {
        for (int i = 0; i < count; ++i) {
            const double* c = CRecordingGen::kSections[i % 3];
            CAudioFilterSection* section = desc.addSection();
            section->numerator.assign(c, 3);
            section->denominator.assign(c + 4, 2);
        }
    }

    std::string name;
    CRecordingGen* recorder = nullptr;
};

// Each item of the band array (two RBJ, two Ulbrin designs and the serial chain of the default
// band) runs as its design does in direct form, whatever the host's blocks; no latency is added.
TEST_F(CModFilterIIRModuleTest, EveryBandRunsItsDesign)
{
    const struct {
        const char* index;
        std::vector<double> values; // freq, gain, bw
        double rate;
        std::vector<int32_t> blocks;
    } cases[] = {
        {"0", {1000, 1, 1}, 44100, {512}},        {"1", {250, 1, 0.5}, 48000, {1, 77, 300}},
        {"2", {3000, 1, 2}, 44100, {128}},        {"3", {1000, 1, 1}, 96000, {1000}},
        {"4", {1000, 1, 1}, 44100, {1, 77, 300}}, {"4", {8000, 1, 0.3}, 48000, {64}},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(n);
        const std::string freq = std::to_string(c.values[0]);
        const std::string bw = std::to_string(c.values[2]);
        BandValues v;
        v.index = c.index;
        v.freq = freq.c_str();
        v.bw = bw.c_str();
        auto* process = makeBand("band" + std::to_string(n++), c.rate, v, 3);
        CAudioFilterDesc desc;
        designBand(desc, bandpass, std::atoi(c.index), c.rate, {std::stod(freq), 1.0, std::stod(bw)});
        ASSERT_GT(desc.sections.count(), 0);

        const std::vector<double> x = noise(2000, 17);
        const std::vector<double> y = feed(process, x, c.blocks);
        EXPECT_EQ(desc.sections.count(), iirOf(process)->stages.count());
        EXPECT_LT(worstDifference(y, ReferenceCascade(desc).run(x), 0, x.size()), 1e-12);
        EXPECT_EQ(3, process->outputChannels[0].latency);
    }
}

// No filter, the input passing through unchanged: an index that names no item (5 is "Off" in the
// product's list), and an array whose design is an FIR (a section without kernel set).
TEST_F(CModFilterIIRModuleTest, WithoutBiquadsTheInputPassesThrough)
{
    const struct {
        const char* index;
        const char* genArray;
    } cases[] = {
        {"5", "shared::audio.fltarray.bandpass"},
        {"-1", "shared::audio.fltarray.bandpass"},
        {"0", "shared::audio.fltarray.firhilb"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(n);
        BandValues v;
        v.index = c.index;
        auto* process = makeBand("off" + std::to_string(n++), 44100.0, v, 4, c.genArray);
        const std::vector<double> x = noise(500, 5);
        EXPECT_EQ(x, feed(process, x, {128}));
        EXPECT_TRUE(iirOf(process)->stages.isEmpty());
        EXPECT_EQ(4, process->outputChannels[0].latency);
    }
}

// A frequency change moves the running section to the new coefficients in place: no cross-fade of
// modules, the same state, the first frame still the old filter's, and after the kernel's 25 ms
// crossover the new filter's steady state.
TEST_F(CModFilterIIRModuleTest, AFrequencyChangeKeepsTheHistory)
{
    constexpr double kRate = 44100.0;
    constexpr size_t kAt = 18 * 256;
    auto* process = makeBand("move", kRate);
    const std::vector<double> x = sine(kAt + 4096, 1000.0, kRate);
    const std::vector<double> before = feed(process, std::vector<double>(x.begin(), x.begin() + kAt), {256});
    const int32_t state = iirOf(process)->stages[0].state;

    change(param("freq").c_str(), 0, 1200.0, kAt / kRate);
    const std::vector<double> after = feed(process, std::vector<double>(x.begin() + kAt, x.end()), {256});
    std::vector<double> y = before;
    y.insert(y.end(), after.begin(), after.end());

    EXPECT_FALSE(process->instanceAt(0)->isFading);
    ASSERT_EQ(1, iirOf(process)->stages.count());
    EXPECT_EQ(state, iirOf(process)->stages[0].state) << "the running state moves on";

    CAudioFilterDesc oldDesc;
    designBand(oldDesc, bandpass, 4, kRate, {1000, 1, 1});
    CAudioFilterDesc newDesc;
    designBand(newDesc, bandpass, 4, kRate, {1200, 1, 1});
    const std::vector<double> oldRun = ReferenceCascade(oldDesc).run(x);
    const std::vector<double> newRun = ReferenceCascade(newDesc).run(x);
    EXPECT_LT(worstDifference(y, oldRun, 0, kAt + 1), 1e-12) << "a restart would begin from silence";
    EXPECT_GT(worstDifference(oldRun, newRun, kAt + 2500, y.size()), 0.1);
    EXPECT_LT(worstDifference(y, newRun, kAt + 2500, y.size()), 1e-9);
}

// Changes of generator values through the recording generator: a value set to itself designs
// nothing; a redesign with fewer sections gives back the stale ones; a design that appends nothing
// leaves the running sections as they are. The sections that remain run on without a break.
TEST_F(CModFilterIIRModuleTest, ValueChangesRedesignOnlyWhatChanged)
{
    const struct {
        const char* param;
        double value;
        size_t designs;   // designs in all after the change
        int runningAfter; // sections running after the change
    } cases[] = {
        {"freq", 1000.0, 1, 3},
        {"freq", 1001.0, 2, 3},
        {"sections", 1.0, 2, 1},
        {"sections", 0.0, 2, 3},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(n);
        auto* process = makeRecorded("rec" + std::to_string(n++), "3");
        const std::vector<double> x = noise(3072, 9);
        std::vector<double> y = feed(process, std::vector<double>(x.begin(), x.begin() + 1024), {256});
        ASSERT_EQ(1u, recorder->calls.size());
        change(param(c.param).c_str(), 0, c.value, 1024 / 44100.0);
        const std::vector<double> after = feed(process, std::vector<double>(x.begin() + 1024, x.end()), {256});
        y.insert(y.end(), after.begin(), after.end());

        EXPECT_EQ(c.designs, recorder->calls.size());
        EXPECT_EQ(c.runningAfter, iirOf(process)->stages.count());
        CAudioFilterDesc all;
        recordedSections(all, 3);
        CAudioFilterDesc remaining;
        recordedSections(remaining, c.runningAfter);
        EXPECT_LT(worstDifference(y, ReferenceCascade(all).run(x), 0, 1024), 1e-12);
        EXPECT_LT(worstDifference(y, ReferenceCascade(remaining).run(x), 1024, x.size()), 1e-12);
    }
}

// A section whose kernel set changes at the same index cannot move the running state of another
// filter form: it starts afresh and runs the new set's filter kernel.
TEST_F(CModFilterIIRModuleTest, ASectionOfAnotherFormStartsAfresh)
{
    auto* process = makeRecorded("form", "1");
    feed(process, noise(512, 6), {256});
    change(param("form").c_str(), 0, 3.0, 512 / 44100.0);
    feed(process, noise(256, 7), {256});

    ASSERT_EQ(1, iirOf(process)->stages.count());
    EXPECT_EQ(CQUELMFilterWorkspace::getBiquadKernelSet(context.get(), CQUELMFilterWorkspace::kBandPassSetId),
              iirOf(process)->stages[0].kernelSet);
}

// A new filter type is a smooth change: a second module designs it and the output moves over
// 0.015 s (662 frames at 44.1 kHz) from the sub-block in which the change applies, without delay.
TEST_F(CModFilterIIRModuleTest, ATypeChangeCrossfadesAtOnce)
{
    auto* process = makeBand("type", 44100.0);
    feed(process, noise(1024, 1), {512});
    CModFilterIIRModule* old = iirOf(process);
    change(param("index").c_str(), 0, 2.0, 1024 / 44100.0);
    feed(process, noise(512, 2), {512});

    CAudioModuleInstance* instance = process->instanceAt(0);
    ASSERT_TRUE(instance->isFading);
    EXPECT_EQ(old, instance->previousModule);
    EXPECT_EQ(0, instance->delayFrames);
    EXPECT_EQ(662 - 512, instance->fadeFrames) << "the fade ran from the change's sub-block on";
    EXPECT_EQ(2, iirOf(process)->currentIndex);
    EXPECT_EQ(1, iirOf(process)->stages.count());
    EXPECT_EQ(0, process->outputChannels[0].latency);
    feed(process, noise(512, 3), {512});
    EXPECT_FALSE(instance->isFading);
}

// Flush and relink restart every section from silence with the coefficients it had. A relink that
// keeps the channel's sample rate, input latency and port (another channel joins) designs nothing;
// one that changes the rate designs again for the new rate.
TEST_F(CModFilterIIRModuleTest, FlushAndRelinkRestartTheHistory)
{
    const struct {
        const char* what;
        double rate; // after a relink; 0 for a flush
        size_t designs;
    } cases[] = {
        {"flush", 0.0, 1},
        {"relink, a channel joins", 44100.0, 1},
        {"relink, new rate", 48000.0, 2},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto* process = makeRecorded("restart" + std::to_string(n++), "2");
        feed(process, noise(1000, 4), {256});
        const int32_t coefficients = iirOf(process)->stages[1].coefficients;
        if (c.rate == 0.0) {
            process->flush();
            sink->flush();
        } else {
            source->setOutputs(c.rate, {{0, 0, 0}, {1, 1, 0}});
        }
        const std::vector<double> x = noise(1000, 5);
        const std::vector<double> y = feed(process, x, {256});

        ASSERT_EQ(c.designs + (c.rate == 0.0 ? 0 : 1), recorder->calls.size()) << "the new channel's design too";
        EXPECT_EQ(c.rate == 0.0 ? 44100.0 : c.rate, recorder->calls.back().rate);
        if (c.designs == 1) {
            EXPECT_EQ(coefficients, iirOf(process)->stages[1].coefficients) << "the coefficients stay";
        }
        CAudioFilterDesc desc;
        recordedSections(desc, 2);
        EXPECT_LT(worstDifference(y, ReferenceCascade(desc).run(x), 0, x.size()), 1e-12);
    }
}

TEST_F(CModFilterIIRModuleTest, SteadyProcessingAllocatesNothing)
{
    expectSteadyWithoutAllocation(makeBand("steady", 44100.0));
}

} // namespace
} // namespace qor::test
