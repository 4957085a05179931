// The product's module as a host that exports a session drives it: one instance opened only to read
// its names and what it can do, then a second one run at 48 kHz in cycles of 1024 frames, each
// cycle one call of 1024 and one split into 783 + 241 (the split cycles' channels windows into one
// block of 1024, as a host that splits a cycle at an event passes them), with both sidechain inputs
// on one shared silent buffer. It plays in real time first; then its process thread switches the
// effect off and on again with the process level answered offline and plays on, while its main
// thread reads every parameter's name and properties. Every buffer ends where the host's frames
// end, so that ASan sees any write beyond them; at the defaults the main inputs come out after the
// reported latency bit for bit.
#include "VstInstanceTestSupport.h"

#include "Plugin/VstEntry.h"

#include <atomic>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace qor::test {
namespace {

using namespace qor::vst;
using testhost::HostOptions;
using testhost::TestHost;

constexpr int32_t kCycle = 1024;
constexpr int32_t kSplit = 783;
constexpr int32_t kMainChannels = 2;
constexpr int32_t kSidechainChannels = 2;
// What the host leaves in its output buffers: a value the effect never writes at the defaults.
constexpr float kUntouched = -7.0f;

// Main channel c's sample at frame p of the stream: a multiple of 2^-24 in [-0.5, 0.5), so that it
// is exact in float and in double and well above the smallest normal float.
float sample(int32_t c, int64_t p)
{
    uint32_t x = static_cast<uint32_t>(p * kMainChannels + c) * 2654435761u;
    x ^= x >> 15;
    x *= 2246822519u;
    x ^= x >> 13;
    return static_cast<float>(static_cast<int32_t>(x >> 8) - (1 << 23)) / static_cast<float>(1 << 24);
}

// The host's stream: it plays the cycles and checks each call's outputs as they come.
class ExportStream {
public:
    explicit ExportStream(TestHost& host) : m_host(host) {}

    // After effMainsChanged 1: the latency the effect reports now counts from here. Only the first
    // resume has nothing played before it, so only then are the frames before the latency silence.
    void resumed(bool silentLead)
    {
        m_latency = m_host.effect()->initialDelay;
        m_resumedAt = m_position;
        m_silentLead = silentLead;
    }
    int32_t latency() const { return m_latency; }
    // Enough cycles that the inputs come out for a while after the latency.
    int cyclesPastLatency() const { return 2 * ((m_latency + kCycle - 1) / kCycle + 3); }

    // One call of a whole cycle in buffers of its own, then the cycle split into two calls, in
    // buffers of their own or as windows into one block of the cycle.
    void cycle(bool windows)
    {
        play(kCycle, {kCycle});
        if (windows) {
            play(kCycle, {kSplit, kCycle - kSplit});
        } else {
            play(kSplit, {kSplit});
            play(kCycle - kSplit, {kCycle - kSplit});
        }
    }

private:
    // One heap block of `allocated` frames per channel, each call's channels at the frames played
    // before it in the block: nothing beyond the last call's frames is the host's.
    void play(int32_t allocated, std::initializer_list<int32_t> calls)
    {
        const auto size = static_cast<size_t>(allocated);
        std::vector<std::vector<float>> in(kMainChannels + 1, std::vector<float>(size, 0.0f));
        std::vector<std::vector<float>> out(kMainChannels + kSidechainChannels, std::vector<float>(size, kUntouched));
        std::vector<float>& silence = in[kMainChannels];
        int32_t offset = 0;
        for (const int32_t frames : calls) {
            for (int32_t c = 0; c < kMainChannels; ++c) {
                for (int32_t f = 0; f < frames; ++f)
                    in[c][offset + f] = sample(c, m_position + f);
            }
            float* inputs[] = {in[0].data() + offset, in[1].data() + offset, silence.data() + offset,
                               silence.data() + offset};
            float* outputs[] = {out[0].data() + offset, out[1].data() + offset, out[2].data() + offset,
                                out[3].data() + offset};
            m_host.process(inputs, outputs, frames);
            for (int32_t c = 0; c < kMainChannels + kSidechainChannels; ++c) {
                expectFrames(c, "output", outputs[c], frames, [&](int32_t f) { return expected(c, m_position + f); });
                // The rest of a shared block is the next call's frames, not this one's.
                expectFrames(c, "output beyond the call", outputs[c] + frames, allocated - offset - frames,
                             [](int32_t) { return std::optional<float>(kUntouched); });
            }
            expectFrames(kMainChannels, "shared sidechain input", silence.data(), allocated,
                         [](int32_t) { return std::optional<float>(0.0f); });
            offset += frames;
            m_position += frames;
        }
    }

    // The output the defaults give, where they fix it: the main inputs delayed by the latency
    // (silence before it after the first resume), silence on the sidechain pair's outputs, whose
    // inputs are silent.
    std::optional<float> expected(int32_t channel, int64_t p) const
    {
        if (channel >= kMainChannels)
            return 0.0f;
        if (p - m_resumedAt >= m_latency)
            return sample(channel, p - m_latency);
        return m_silentLead ? std::optional<float>(0.0f) : std::nullopt;
    }

    // One failure per channel and call: the first frame that differs, bit for bit, and how many do.
    template <class Expected>
    void expectFrames(int32_t channel, const char* what, const float* samples, int32_t frames, Expected expected)
    {
        int32_t wrong = 0;
        std::ostringstream first;
        for (int32_t f = 0; f < frames; ++f) {
            const std::optional<float> want = expected(f);
            if (!want || std::memcmp(&*want, &samples[f], sizeof(float)) == 0)
                continue;
            if (wrong++ == 0)
                first << "frame " << f << " holds " << samples[f] << ", not " << *want;
        }
        if (wrong != 0) {
            ADD_FAILURE() << what << " " << channel << " of the call at stream frame " << m_position << ": "
                          << first.str() << " (" << wrong << " of " << frames << " frames differ)";
        }
    }

    TestHost& m_host;
    int64_t m_position = 0;
    int64_t m_resumedAt = 0;
    int32_t m_latency = 0;
    bool m_silentLead = true;
};

class ProductHostExportTest : public VstInstanceTest {
protected:
    static void SetUpTestSuite() { startModule(nullptr, "vst-product-host-export"); }

    // What a host asks of every parameter to list it: its name, whether it can be automated, its
    // properties (which the effect need not give; the block is larger than any it could fill).
    static std::vector<std::string> listParameters(TestHost& host)
    {
        std::vector<std::string> names;
        for (int32_t i = 0; i < host.effect()->numParams; ++i) {
            names.push_back(host.parameterName(i));
            host.dispatch(effCanBeAutomated, i);
            std::vector<unsigned char> properties(256, 0);
            host.dispatch(effGetParameterProperties, i, 0, properties.data());
        }
        return names;
    }
};

TEST_F(ProductHostExportTest, AnExportPassesTheDefaultsThroughWithinTheHostsBuffers)
{
    HostOptions options;
    options.onlineProcessLevel = 1;
    options.sampleRate = 48000.0;
    options.blockSize = kCycle;
    TestHost host(options);

    // The scan: an instance only asked what it is, switched off and closed.
    ASSERT_TRUE(host.open(&createVstEffect)) << host.error();
    host.dispatch(effOpen);
    EXPECT_EQ(host.dispatch(effGetVstVersion), 2400);
    char name[kMaxEffectNameLen + 1] = {};
    EXPECT_EQ(host.dispatch(effGetEffectName, 0, 0, name), 1);
    EXPECT_STREQ(name, "LYR-305");
    char vendor[kMaxVendorStrLen + 1] = {};
    EXPECT_EQ(host.dispatch(effGetVendorString, 0, 0, vendor), 1);
    EXPECT_STREQ(vendor, "Halvorn");
    for (const char* can : {"receiveVstEvents", "receiveVstMidiEvent", "receiveVstTimeInfo", "offline", "bypass"}) {
        std::string text(can);
        host.dispatch(effCanDo, 0, 0, text.data());
    }
    host.suspend();
    host.close();

    // The instance a host plays the export through, in real time.
    ASSERT_TRUE(host.open(&createVstEffect)) << host.error();
    host.dispatch(effOpen);
    ASSERT_EQ(host.effect()->numInputs, kMainChannels + kSidechainChannels);
    ASSERT_EQ(host.effect()->numOutputs, kMainChannels + kSidechainChannels);
    const std::vector<std::string> names = listParameters(host);
    host.resume();
    ExportStream stream(host);
    stream.resumed(true);
    ASSERT_GT(stream.latency(), 0);
    for (int n = 0; n < stream.cyclesPastLatency(); ++n)
        stream.cycle(n % 2 == 1);

    // The export: the host's process thread restarts the effect offline and plays on, while the
    // host's main thread lists the parameters.
    host.options().offline = true;
    std::atomic<bool> exported{false};
    std::thread exporter([&] {
        host.suspend();
        host.resume();
        stream.resumed(false);
        for (int n = 0; n < stream.cyclesPastLatency(); ++n)
            stream.cycle(n % 2 == 0);
        exported.store(true);
    });
    do {
        EXPECT_EQ(listParameters(host), names);
    } while (!exported.load());
    exporter.join();
    EXPECT_GT(stream.latency(), 0);
    host.suspend();
    host.close();
    EXPECT_TRUE(fatalWindows().empty());
}

} // namespace
} // namespace qor::test
