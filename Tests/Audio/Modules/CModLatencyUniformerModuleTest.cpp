// The latency uniformer: the "latencies" text, the target by sample rate (between, beyond and
// fractional rates), the delay line and the reported latency, the two failures, a new input
// latency, and a flush.
#include "ModuleTestSupport.h"

#include "Audio/Modules/CModLatencyUniformerModule.h"
#include "Audio/Processes/CAudioBufferRing.h"

#include <string>
#include <utility>
#include <vector>

namespace qor::test {
namespace {

// The table parser and its rate lookup are tested on their own, then the module that uses them is
// run on a ramp. The added delay is the table's target minus the latency the input already has,
// and the sum is what the module reports. Ramp values equal their frame number plus one, so the
// delay can be read off any output sample. The tests for a new input latency and for a flush run
// the same process twice and check only what follows the event.
constexpr int32_t kBlock = 512;
const char* const kProductTable =
    "44100=2114;48000=2289;88200=4099;96000=4450;176400=8069;192000=8771;352800=16009;384000=17413";

std::vector<std::pair<int32_t, int32_t>> entriesOf(const CLatencyDef& table)
{
    std::vector<std::pair<int32_t, int32_t>> out;
    for (const CLatencyEntry& entry : table.latencies)
        out.emplace_back(entry.rate, entry.targetLatency);
    return out;
}

TEST(CLatencyDefTest, ReadsTheLatenciesText)
{
    using Entries = std::vector<std::pair<int32_t, int32_t>>;
    // Empty parts and doubled separators are skipped, and text after a second "=" is ignored:
    // "48000=2289=7" keeps 2289. Rates must be above 0, while a target of 0 is accepted. Blanks,
    // fractions, negative numbers and values beyond 32 bits drop the entry. Hexadecimal takes 0x,
    // # or $ (0xAC44 is 44100, 0X842 is 2114), but a leading 0 doesn't mean octal. Repeated rates
    // all stay, in text order.
    const struct {
        const char* text;
        Entries entries;
    } cases[] = {
        {"44100=2114;;48000=2289;", {{44100, 2114}, {48000, 2289}}},
        {"44100==2114", {{44100, 2114}}},
        {"=2114", {}},
        {"44100=", {}},
        {"48000=2289=7", {{48000, 2289}}},
        {" 48000=2289", {}},
        {"48000=2289 ", {}},
        {"48000=-5", {}},
        {"0=100", {}},
        {"-44100=5", {}},
        {"48000=0", {{48000, 0}}},
        {"0xAC44=2114", {{44100, 2114}}},
        {"#AC44=2114", {{44100, 2114}}},
        {"$ac44=0X842", {{44100, 2114}}},
        {"044100=02114", {{44100, 2114}}},
        {"44100.0=2114", {}},
        {"0x=5;#=5;=;;;", {}},
        {"99999999999=5", {}},
        {"96000=4450;44100=2114;96000=1", {{96000, 4450}, {44100, 2114}, {96000, 1}}},
        {"", {}},
    };
    for (const auto& c : cases) {
        CLatencyDef table;
        table.parse(CString(c.text));
        EXPECT_EQ(c.entries, entriesOf(table)) << '"' << c.text << '"';
    }
}

TEST(CLatencyDefTest, FirstEntryAtOrAboveTheRateInTableOrder)
{
    // The larger rate stands first on purpose: 44100 then finds the 96000 entry although an exact
    // one follows. The order of the text therefore decides the result.
    CLatencyDef table;
    table.parse(CString("96000=4450;44100=2114"));
    ASSERT_NE(nullptr, table.findForRate(44100));
    EXPECT_EQ(4450, table.findForRate(44100)->targetLatency) << "the first entry at or above, not the closest";
    EXPECT_EQ(96000, table.findForRate(1)->rate);
    EXPECT_EQ(nullptr, table.findForRate(96001));
}

class CModLatencyUniformerTest : public ModuleTest {
protected:
    CModLatencyUniformer* makeUniformer(const std::string& defName, double rate, int32_t inputLatency,
                                        const char* table = kProductTable)
    {
        Attrs attrs = {{"xfade-length", "0.015"}};
        if (table != nullptr)
            attrs.push_back({"latencies", table});
        auto* definition = makeModuleDef<CModLatencyUniformerDef>(defName.c_str(), attrs, {});
        // The ramp starts again at 1 for each new process, which expectDelayed relies on when it
        // derives a value from the frame index.
        sent = 0;
        return wire<CModLatencyUniformer>(definition, rate, {0}, inputLatency);
    }
    // Blocks of a ramp continuing from the frames already sent: x[n] = n + 1 (never 0).
    void run(CAudioProcessBase* process, int blocks = 1)
    {
        for (int b = 0; b < blocks; ++b) {
            source->emitRamp(kBlock, static_cast<double>(sent + 1));
            sent += kBlock;
            pass(process);
        }
    }
    static CModLatencyUniformerModule* moduleIn(CModLatencyUniformer* process)
    {
        return static_cast<CModLatencyUniformerModule*>(moduleOf(process, 0));
    }
    // Output frames from first on: delay frames of 0.0, then the input delayed by delay.
    void expectDelayed(int32_t delay, size_t first = 0)
    {
        // Indices count from the start of the sink, not from first. With delay 1114 and first
        // 2048, frame 3162 must hold 3162 - 1114 + 1 = 2049, the first sample sent after the
        // restart. The unsigned subtraction can't wrap, as it is reached only when n is at least
        // delay.
        const std::vector<double>& out = sink->received[0];
        for (size_t n = first; n < out.size(); ++n) {
            const int64_t i = static_cast<int64_t>(n - first);
            const double expected = i < delay ? 0.0 : static_cast<double>(n - delay + 1);
            ASSERT_EQ(expected, out[n]) << n;
        }
    }

    int64_t sent = 0;
};

TEST_F(CModLatencyUniformerTest, PadsToTheTargetOfTheRate)
{
    // An input latency of 900 at 48000 leaves 2289 - 900 = 1389 frames to add. Rates between
    // entries take the next higher one, so 50000 uses 88200, and fractions are rounded first:
    // 44100.4 stays at 44100, but 44100.6 becomes 44101 and so uses 48000. The block counts listed
    // agree with delay / 512 rounded to the nearest integer, plus one: 1389 / 512 = 2.71 gives 4.
    const struct {
        double rate;
        int32_t inputLatency;
        int32_t delay;
        int32_t blocks;
        int32_t reported;
    } cases[] = {
        {44100.0, 0, 2114, 5, 2114},     {48000.0, 900, 1389, 4, 2289}, {22050.0, 0, 2114, 5, 2114},
        {50000.0, 0, 4099, 9, 4099},     {44100.4, 0, 2114, 5, 2114},   {44100.6, 0, 2289, 5, 2289},
        {384000.0, 0, 17413, 35, 17413}, {44100.0, 2114, 0, 1, 2114},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        auto* process = makeUniformer("u" + std::to_string(n++), c.rate, c.inputLatency);
        // Six blocks are 3072 frames, enough to see the ramp emerge after 2114 or 2289 zeros. The
        // delays of 4099 and 17413 show as zeros throughout.
        run(process, 6);
        CModLatencyUniformerModule* module = moduleIn(process);
        ASSERT_NE(nullptr, module->ring);
        EXPECT_EQ(c.delay, module->ring->delay);
        EXPECT_EQ(c.blocks, module->ring->blockCount);
        EXPECT_EQ(c.reported, module->entries[0].latency);
        expectDelayed(c.delay);
    }
}

TEST_F(CModLatencyUniformerTest, UnsupportedRatesAndTooHighLatenciesPassTheInputAndSayWhy)
{
    const struct {
        double rate;
        int32_t inputLatency;
        const char* table;
        const char* message;
        int32_t reported;
    } cases[] = {
        {400000.0, 0, kProductTable, "Unsupported sample rate 400000.000000 in LatencyUniformer", 0},
        {48000.0, 7, nullptr, "Unsupported sample rate 48000.000000 in LatencyUniformer", 7},
        {44100.0, 5, "", "Unsupported sample rate 44100.000000 in LatencyUniformer", 5},
        // Reported as it is, so that the host's delay compensation stays right.
        {44100.0, 3000, kProductTable, "Too high latency 3000 at sample rate 44100.000000 in LatencyUniformer", 3000},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        // The capture starts before the process is built, so a message logged during setup counts
        // too.
        LogCapture log;
        auto* process = makeUniformer("u" + std::to_string(n++), c.rate, c.inputLatency, c.table);
        run(process, 2);
        EXPECT_EQ(std::vector<std::string>{c.message}, log.lines) << "once per module and full update";
        // Even on failure the module has a ring; its delay of 0 makes the output equal the input,
        // and the input's own latency is reported.
        EXPECT_EQ(0, moduleIn(process)->ring->delay);
        EXPECT_EQ(c.reported, moduleIn(process)->entries[0].latency);
        expectDelayed(0);
    }
}

TEST_F(CModLatencyUniformerTest, NewInputLatencyRestartsTheLineAtTheSameTarget)
{
    auto* process = makeUniformer("u", 44100.0, 882);
    auto* follower = makeProcess<CTestProcess>("follower");
    follower->passThrough = true;
    process->connectTo(follower, 0, 0);
    run(process, 4);
    follower->process();
    // 2114 - 882 = 1232. After the source changes to 1000 the line must shrink to 2114 - 1000 =
    // 1114.
    EXPECT_EQ(1232, moduleIn(process)->ring->delay);
    const int relinks = follower->relinks;

    source->setOutputs(44100.0, {{0, 0, 1000}});
    // Marks where the output of the new line begins. From here 1114 zeros are expected, so no
    // frame held by the old line may still come out.
    const size_t first = sink->received[0].size();
    run(process, 4);
    follower->process();
    EXPECT_EQ(1114, moduleIn(process)->ring->delay);
    EXPECT_EQ(2114, moduleIn(process)->entries[0].latency);
    expectDelayed(1114, first);
    EXPECT_EQ(relinks, follower->relinks) << "the target, and so the output, stays the same";
}

TEST_F(CModLatencyUniformerTest, FlushStartsTheLineAgainAtTheSameDelay)
{
    auto* process = makeUniformer("u", 48000.0, 0);
    run(process, 6);
    process->flush();
    // The ramp isn't reset by the flush, so frame index and value stay aligned: the next 2289
    // outputs are zeros, then 3073 follows, the first value sent after the flush.
    const size_t first = sink->received[0].size();
    run(process, 6);
    EXPECT_EQ(2289, moduleIn(process)->ring->delay);
    expectDelayed(2289, first);
}

} // namespace
} // namespace qor::test
