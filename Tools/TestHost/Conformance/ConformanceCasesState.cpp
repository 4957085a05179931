// Conformance cases of state and parameters: block-size invariance, chunks and programs, threads,
// automation, parameter values and hostile input.
#include "ConformanceCase.h"

#include "ProductHostParams.h"
#include "TestHost.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace qor::conformance {
namespace {

using testhost::TestHost;

constexpr double kRate = 44100.0;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
// A chunk of at most this many bytes (the leading bytes every chunk starts with) is empty.
constexpr size_t kEmptyChunkBytes = 16;

using enum testhost::HostParam;
using testhost::kHostParamNames;

float uniform(CaseContext& context, float low = 0.0f, float high = 1.0f)
{
    return std::uniform_real_distribution<float>(low, high)(context.random());
}

int32_t uniformInt(CaseContext& context, int32_t low, int32_t high)
{
    return std::uniform_int_distribution<int32_t>(low, high)(context.random());
}

// One effect opened through the module's entry point, with host buffers for every channel it
// declares. The TestHost is current for the process: cases keep one Rig open at a time.
class Rig {
public:
    // Opens the module; false (with a failure) when the module or its entry point fails.
    bool open(CaseContext& context, int32_t maxFrames = 1024)
    {
        if (!host.open(context.modulePath())) {
            context.fail("cannot open the module: %s", host.error().c_str());
            return false;
        }
        host.dispatch(vst::effOpen);
        resize(maxFrames);
        // The cases address parameters by their place in the host's list.
        if (host.effect()->numParams != kHostParamCount) {
            context.fail("%d host parameters, %d expected", host.effect()->numParams, kHostParamCount);
            return false;
        }
        for (int32_t i = 0; i < kHostParamCount; ++i) {
            if (host.parameterName(i) != kHostParamNames[i]) {
                context.fail("host parameter %d is \"%s\", \"%s\" expected", i, host.parameterName(i).c_str(),
                             kHostParamNames[i]);
                return false;
            }
        }
        return true;
    }

    // Host buffers of frames per channel for every input and output (zeroed).
    void resize(int32_t frames)
    {
        vst::AEffect* effect = host.effect();
        in.assign(static_cast<size_t>(effect->numInputs), std::vector<float>(static_cast<size_t>(frames)));
        out.assign(static_cast<size_t>(effect->numOutputs), std::vector<float>(static_cast<size_t>(frames)));
        inPointers.clear();
        outPointers.clear();
        for (auto& channel : in)
            inPointers.push_back(channel.data());
        for (auto& channel : out)
            outPointers.push_back(channel.data());
    }

    // Processing switched on at rate with the declared block size.
    void start(int32_t blockSize, double rate = kRate)
    {
        host.options().sampleRate = rate;
        host.options().blockSize = blockSize;
        host.resume();
    }

    void fillNoise(CaseContext& context, int32_t frames, float amplitude = 0.5f)
    {
        for (auto& channel : in)
            for (int32_t f = 0; f < frames; ++f)
                channel[f] = uniform(context, -amplitude, amplitude);
    }

    void fill(float value, int32_t frames)
    {
        for (auto& channel : in)
            std::fill(channel.begin(), channel.begin() + frames, value);
    }

    // One process call over the first frames of the buffers.
    void process(int32_t frames) { host.process(inPointers.data(), outPointers.data(), frames); }

    // Whether the first frames of every output are finite.
    bool outputFinite(int32_t frames) const
    {
        for (const auto& channel : out)
            for (int32_t f = 0; f < frames; ++f)
                if (!std::isfinite(channel[f]))
                    return false;
        return true;
    }

    // The bytes of a chunk (index 1 a preset, 0 the bank); empty when the effect answers none.
    std::vector<uint8_t> chunk(bool preset)
    {
        void* data = nullptr;
        const intptr_t size = host.dispatch(vst::effGetChunk, preset ? 1 : 0, 0, &data);
        if (data == nullptr || size <= 0)
            return {};
        const auto* bytes = static_cast<const uint8_t*>(data);
        return std::vector<uint8_t>(bytes, bytes + size);
    }

    intptr_t setChunk(bool preset, const void* data, size_t size)
    {
        return host.dispatch(vst::effSetChunk, preset ? 1 : 0, static_cast<intptr_t>(size), const_cast<void*>(data));
    }

    int32_t paramCount() { return host.effect()->numParams; }
    float get(int32_t index) { return host.effect()->getParameter(host.effect(), index); }
    void set(int32_t index, float value) { host.effect()->setParameter(host.effect(), index, value); }

    std::vector<float> parameters()
    {
        std::vector<float> values;
        for (int32_t i = 0; i < paramCount(); ++i)
            values.push_back(get(i));
        return values;
    }

    // Every parameter at a random value.
    void randomise(CaseContext& context)
    {
        for (int32_t i = 0; i < paramCount(); ++i)
            set(i, uniform(context));
    }

    TestHost host;
    std::vector<std::vector<float>> in, out;
    std::vector<float*> inPointers, outPointers;
};

// Every parameter finite and within 0..1; reports the first that is not.
bool checkParametersInRange(CaseContext& context, Rig& rig, const char* when)
{
    for (int32_t i = 0; i < rig.paramCount(); ++i) {
        const float value = rig.get(i);
        if (!(value >= 0.0f && value <= 1.0f)) {
            context.fail("%s: parameter %d reads %g", when, i, static_cast<double>(value));
            return false;
        }
    }
    return true;
}

// Random values that route the signal through every stage with memory: bypass and force mono off,
// phase rotation and delay on, the rest random.
std::vector<float> busySettings(CaseContext& context)
{
    std::vector<float> values(kHostParamCount);
    for (float& value : values)
        value = uniform(context);
    values[kBypass] = 0.0f;
    values[kFMono] = 0.0f;
    values[kPhEnab] = 1.0f;
    values[kDlyEnab] = 1.0f;
    return values;
}

void applySettings(Rig& rig, const std::vector<float>& values)
{
    for (size_t i = 0; i < values.size() && static_cast<int32_t>(i) < rig.paramCount(); ++i)
        rig.set(static_cast<int32_t>(i), values[i]);
}

// --- 3 -----------------------------------------------------------------------------------------------

// Host blocks of any size, 0 and 1 included, give the output of one call over the whole signal.
void blockSizeInvariance(CaseContext& context)
{
    constexpr int32_t kBlocks = 1000;
    constexpr int32_t kMaxBlock = 1024;
    std::vector<int32_t> sizes{0, 1};
    while (static_cast<int32_t>(sizes.size()) < kBlocks)
        sizes.push_back(uniformInt(context, 0, kMaxBlock));
    std::shuffle(sizes.begin(), sizes.end(), context.random());
    int32_t total = 0;
    for (int32_t size : sizes)
        total += size;
    const std::vector<float> settings = busySettings(context);

    // The blocked run first, into buffers of the whole length; then the reference in one call.
    std::vector<std::vector<float>> blockedOutput;
    std::vector<std::vector<float>> signal;
    {
        Rig rig;
        if (!rig.open(context, total))
            return;
        rig.fillNoise(context, total);
        signal = rig.in;
        applySettings(rig, settings);
        rig.start(kMaxBlock);
        std::vector<float*> in(rig.in.size()), out(rig.out.size());
        int32_t offset = 0;
        for (int32_t size : sizes) {
            for (size_t c = 0; c < in.size(); ++c)
                in[c] = rig.in[c].data() + offset;
            for (size_t c = 0; c < out.size(); ++c)
                out[c] = rig.out[c].data() + offset;
            rig.host.process(in.data(), out.data(), size);
            offset += size;
        }
        blockedOutput = rig.out;
    }
    Rig reference;
    if (!reference.open(context, total))
        return;
    for (size_t c = 0; c < reference.in.size() && c < signal.size(); ++c)
        std::copy(signal[c].begin(), signal[c].end(), reference.in[c].begin());
    applySettings(reference, settings);
    reference.start(total);
    reference.process(total);

    double energy = 0.0;
    for (const auto& channel : reference.out)
        for (float sample : channel)
            energy += static_cast<double>(sample) * sample;
    if (energy == 0.0)
        context.fail("the output is silent: nothing to compare");
    int32_t differing = 0, first = -1;
    double largest = 0.0;
    for (size_t c = 0; c < blockedOutput.size(); ++c) {
        for (int32_t f = 0; f < total; ++f) {
            const float a = blockedOutput[c][f], b = reference.out[c][f];
            if (std::memcmp(&a, &b, sizeof(float)) == 0)
                continue;
            ++differing;
            largest = std::max(largest, std::fabs(static_cast<double>(a) - b));
            if (first < 0 || f < first)
                first = f;
        }
    }
    if (differing > 0)
        context.fail("%d samples differ from the one-call output, the first at frame %d, by up to %g", differing, first,
                     largest);
    context.note("%d frames in %d blocks", total, kBlocks);
}

// --- 6 -----------------------------------------------------------------------------------------------

// Preset and bank chunks restore every parameter, in the same and in a fresh instance, and the chunk
// got back is the one set.
//
// A host's value of a switch reads back as set (0.3) until a chunk replaces it by the value of the
// state (0): the state is made canonical by one round trip before its parameters are taken as
// expected; every other parameter must come back as set. Bypass is not part of the stored state (a
// global switch, like a host's own bypass) and is not compared.
void stateRoundTrip(CaseContext& context)
{
    constexpr double kTolerance = 1e-6;
    for (const bool preset : {true, false}) {
        const char* kind = preset ? "preset" : "bank";
        std::vector<uint8_t> saved;
        std::vector<float> expected;
        auto compare = [&](Rig& rig, const char* when) {
            const std::vector<float> now = rig.parameters();
            for (size_t i = 0; i < now.size() && i < expected.size(); ++i) {
                if (i != kBypass && !(std::fabs(static_cast<double>(now[i]) - expected[i]) <= kTolerance))
                    context.fail("%s %s: parameter %d is %.9g, saved %.9g", kind, when, static_cast<int>(i),
                                 static_cast<double>(now[i]), static_cast<double>(expected[i]));
            }
            const std::vector<uint8_t> again = rig.chunk(preset);
            if (again != saved) {
                size_t at = 0;
                while (at < again.size() && at < saved.size() && again[at] == saved[at])
                    ++at;
                context.fail("%s %s: the chunk got back differs (%d bytes, saved %d, first difference at %d)", kind,
                             when, static_cast<int>(again.size()), static_cast<int>(saved.size()),
                             static_cast<int>(at));
            }
        };
        {
            Rig rig;
            if (!rig.open(context))
                return;
            rig.start(512);
            rig.randomise(context);
            const std::vector<float> set = rig.parameters();
            saved = rig.chunk(preset);
            if (saved.empty()) {
                context.fail("%s: the effect answers no chunk", kind);
                continue;
            }
            if (rig.setChunk(preset, saved.data(), saved.size()) != 1)
                context.fail("%s: its own chunk is refused", kind);
            expected = rig.parameters();
            // Apart from switches (which read 0 or 1 from the state), the state holds what was set.
            for (size_t i = 0; i < expected.size() && i < set.size(); ++i) {
                if (i != kBypass && expected[i] != 0.0f && expected[i] != 1.0f &&
                    !(std::fabs(static_cast<double>(expected[i]) - set[i]) <= kTolerance))
                    context.fail("%s: parameter %d set to %.9g comes back as %.9g", kind, static_cast<int>(i),
                                 static_cast<double>(set[i]), static_cast<double>(expected[i]));
            }
            compare(rig, "set back at once");
            rig.randomise(context);
            if (rig.setChunk(preset, saved.data(), saved.size()) != 1)
                context.fail("%s: its own chunk is refused after a change", kind);
            compare(rig, "in the same instance");
        }
        Rig fresh;
        if (!fresh.open(context))
            return;
        fresh.start(512);
        if (fresh.setChunk(preset, saved.data(), saved.size()) != 1)
            context.fail("%s: a fresh instance refuses the chunk", kind);
        compare(fresh, "in a fresh instance");
        context.note("%s %d bytes", kind, static_cast<int>(saved.size()));
    }
}

// --- 7 -----------------------------------------------------------------------------------------------

uint32_t adler32(const uint8_t* bytes, size_t size)
{
    uint32_t a = 1, b = 0;
    for (size_t i = 0; i < size; ++i) {
        a = (a + bytes[i]) % 65521;
        b = (b + a) % 65521;
    }
    return b << 16 | a;
}

void putLittleEndian32(std::vector<uint8_t>& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// A chunk whose header is right and whose zlib stream is made of stored blocks holding record
// unchanged: it passes every check of the container and reaches the registry's own parser.
std::vector<uint8_t> storedChunk(bool preset, const std::vector<uint8_t>& record)
{
    std::vector<uint8_t> chunk;
    chunk.reserve(record.size() + record.size() / 65535 * 5 + 64);
    chunk.resize(kEmptyChunkBytes);
    for (const char* tag = preset ? "aprs" : "abnk"; *tag != '\0'; ++tag)
        chunk.push_back(static_cast<uint8_t>(*tag));
    putLittleEndian32(chunk, static_cast<uint32_t>(record.size()));
    putLittleEndian32(chunk, adler32(chunk.data() + chunk.size() - 4, 4));
    chunk.push_back(0x78);
    chunk.push_back(0x01);
    size_t at = 0;
    do {
        const size_t length = std::min<size_t>(record.size() - at, 65535);
        const bool last = at + length == record.size();
        chunk.push_back(last ? 1 : 0);
        chunk.push_back(static_cast<uint8_t>(length));
        chunk.push_back(static_cast<uint8_t>(length >> 8));
        chunk.push_back(static_cast<uint8_t>(~length));
        chunk.push_back(static_cast<uint8_t>(~length >> 8));
        chunk.insert(chunk.end(), record.begin() + static_cast<std::ptrdiff_t>(at),
                     record.begin() + static_cast<std::ptrdiff_t>(at + length));
        at += length;
    } while (at < record.size());
    const uint32_t sum = adler32(record.data(), record.size());
    for (int i = 3; i >= 0; --i)
        chunk.push_back(static_cast<uint8_t>(sum >> (8 * i)));
    return chunk;
}

// Empty, truncated, random and oversized chunks are refused or applied without harm: the parameters
// stay in range and the output finite.
void stateRobustness(CaseContext& context)
{
    constexpr int32_t kRandomChunks = 1000;
    constexpr int32_t kBlock = 512;
    Rig rig;
    if (!rig.open(context, kBlock))
        return;
    rig.start(kBlock);
    rig.randomise(context);
    int32_t accepted = 0, tried = 0;
    auto attempt = [&](bool preset, const std::vector<uint8_t>& chunk) {
        ++tried;
        accepted += rig.setChunk(preset, chunk.data(), chunk.size()) == 1 ? 1 : 0;
    };
    for (const bool preset : {true, false}) {
        const std::vector<uint8_t> valid = rig.chunk(preset);
        if (valid.empty()) {
            context.fail("%s: the effect answers no chunk", preset ? "preset" : "bank");
            continue;
        }
        // Size 0 with a real pointer, every truncation and the chunk of the other kind: refused (a
        // chunk of at most the 16 leading bytes is empty and accepted) and nothing changes.
        const std::vector<float> before = rig.parameters();
        uint8_t none = 0;
        rig.setChunk(preset, &none, 0);
        int32_t truncatedAccepted = 0;
        for (size_t size = kEmptyChunkBytes + 1; size < valid.size(); ++size)
            truncatedAccepted += rig.setChunk(preset, valid.data(), size) == 1 ? 1 : 0;
        for (size_t size = 0; size <= kEmptyChunkBytes; ++size)
            rig.setChunk(preset, valid.data(), size);
        if (truncatedAccepted > 0)
            context.fail("%s: %d truncations of a %d-byte chunk accepted", preset ? "preset" : "bank",
                         truncatedAccepted, static_cast<int>(valid.size()));
        const std::vector<uint8_t> other = rig.chunk(!preset);
        if (rig.setChunk(preset, other.data(), other.size()) != 0)
            context.fail("a %s chunk is accepted as a %s", preset ? "bank" : "preset", preset ? "preset" : "bank");
        if (rig.parameters() != before)
            context.fail("%s: a refused chunk changed the parameters", preset ? "preset" : "bank");
        tried += static_cast<int32_t>(valid.size()) + 2;
        for (int32_t i = 0; i < kRandomChunks / 2; ++i) {
            std::vector<uint8_t> chunk;
            switch (i % 3) {
            case 0: // bytes at random
                chunk.resize(static_cast<size_t>(uniformInt(context, 1, 4096)));
                for (uint8_t& byte : chunk)
                    byte = static_cast<uint8_t>(uniformInt(context, 0, 255));
                break;
            case 1: // the valid chunk with a few bytes changed
                chunk = valid;
                for (int32_t k = uniformInt(context, 1, 8); k > 0; --k)
                    chunk[static_cast<size_t>(uniformInt(context, 0, static_cast<int32_t>(chunk.size()) - 1))] =
                        static_cast<uint8_t>(uniformInt(context, 0, 255));
                break;
            default: { // a sound container around a random record
                std::vector<uint8_t> record(static_cast<size_t>(uniformInt(context, 0, 2048)));
                for (uint8_t& byte : record)
                    byte = static_cast<uint8_t>(uniformInt(context, 0, 255));
                chunk = storedChunk(preset, record);
            }
            }
            attempt(preset, chunk);
        }
        // 16 MiB: random bytes, and a sound container holding a record of the size limit.
        std::vector<uint8_t> large(16u << 20);
        for (size_t k = 0; k < large.size(); k += 4096)
            large[k] = static_cast<uint8_t>(uniformInt(context, 0, 255));
        attempt(preset, large);
        attempt(preset, storedChunk(preset, std::vector<uint8_t>((16u << 20) - 64, 0x41)));
        if (!checkParametersInRange(context, rig, preset ? "after the preset chunks" : "after the bank chunks"))
            return;
        for (int32_t block = 0; block < 8; ++block) {
            rig.fillNoise(context, kBlock);
            rig.process(kBlock);
            if (!rig.outputFinite(kBlock)) {
                context.fail("%s: output not finite after the chunks", preset ? "preset" : "bank");
                break;
            }
        }
    }
    context.note("%d chunks, %d of the random ones accepted", tried, accepted);
}

// --- 8 and 9 --------------------------------------------------------------------------------------

// Processes 256-frame blocks of noise on a thread of its own until stopped, counting blocks and
// blocks with output that is not finite.
class ProcessThread {
public:
    static constexpr int32_t kBlock = 256;

    ProcessThread(Rig& rig, CaseContext& context) : m_rig(rig)
    {
        // The noise is drawn here: the context's generator belongs to the case's thread.
        m_rig.fillNoise(context, kBlock);
        m_thread = std::thread([this] { run(); });
    }
    ~ProcessThread() { stop(); }

    void stop()
    {
        m_stop.store(true);
        if (m_thread.joinable())
            m_thread.join();
    }
    int32_t blocks() const { return m_blocks.load(); }
    int32_t badBlocks() const { return m_bad.load(); }

private:
    void run()
    {
        while (!m_stop.load()) {
            m_rig.process(kBlock);
            if (!m_rig.outputFinite(kBlock))
                m_bad.fetch_add(1);
            m_blocks.fetch_add(1);
        }
    }

    Rig& m_rig;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<int32_t> m_blocks{0};
    std::atomic<int32_t> m_bad{0};
};

// Chunks and programs set from the host's dispatcher thread while another thread processes.
void stateWhileProcessing(CaseContext& context)
{
    constexpr int32_t kChanges = 200;
    Rig rig;
    if (!rig.open(context, ProcessThread::kBlock))
        return;
    std::vector<std::vector<uint8_t>> chunks[2];
    for (int32_t k = 0; k < 3; ++k) {
        rig.randomise(context);
        chunks[0].push_back(rig.chunk(false));
        chunks[1].push_back(rig.chunk(true));
    }
    const int32_t programs = rig.host.effect()->numPrograms;
    rig.start(ProcessThread::kBlock);
    int32_t refused = 0;
    {
        ProcessThread processing(rig, context);
        for (int32_t i = 0; i < kChanges; ++i) {
            // One change a processed block at most, so that every change meets a running block.
            while (processing.blocks() <= i)
                std::this_thread::yield();
            const int32_t what = uniformInt(context, 0, 2);
            if (what == 2) {
                rig.host.dispatch(vst::effSetProgram, 0, uniformInt(context, 0, programs - 1));
            } else {
                const auto& chunk = chunks[what][static_cast<size_t>(uniformInt(context, 0, 2))];
                refused += rig.setChunk(what == 1, chunk.data(), chunk.size()) == 1 ? 0 : 1;
            }
        }
        processing.stop();
        if (processing.badBlocks() > 0)
            context.fail("%d of %d blocks with output not finite", processing.badBlocks(), processing.blocks());
        context.note("%d blocks processed meanwhile", processing.blocks());
    }
    if (refused > 0)
        context.fail("%d valid chunks refused", refused);
    checkParametersInRange(context, rig, "afterwards");
}

// Every parameter set from a second thread, round after round, while 32-frame blocks are processed.
void parametersFromAnotherThread(CaseContext& context)
{
    constexpr int32_t kRounds = 500;
    constexpr int32_t kBlocks = 500;
    constexpr int32_t kBlock = 32;
    Rig rig;
    if (!rig.open(context, kBlock))
        return;
    rig.start(kBlock);
    std::vector<float> values(static_cast<size_t>(kRounds * rig.paramCount()));
    for (float& value : values)
        value = uniform(context);
    std::vector<std::vector<float>> noise(kBlocks);
    for (auto& block : noise)
        for (int32_t k = 0; k < kBlock; ++k)
            block.push_back(uniform(context, -0.5f, 0.5f));
    // The setter keeps pace with the blocks (round r starts once r blocks were processed, without a
    // lock), so the rounds spread over the whole run instead of ending before the first blocks.
    std::atomic<int32_t> processed{0};
    std::thread setter([&] {
        const int32_t count = rig.paramCount();
        for (int32_t round = 0; round < kRounds; ++round) {
            while (processed.load() < round * kBlocks / kRounds)
                std::this_thread::yield();
            for (int32_t i = 0; i < count; ++i)
                rig.set(i, values[static_cast<size_t>(round * count + i)]);
        }
    });
    int32_t bad = 0;
    for (int32_t block = 0; block < kBlocks; ++block) {
        for (auto& channel : rig.in)
            std::copy(noise[block].begin(), noise[block].end(), channel.begin());
        rig.process(kBlock);
        bad += rig.outputFinite(kBlock) ? 0 : 1;
        processed.store(block + 1);
    }
    setter.join();
    if (bad > 0)
        context.fail("%d blocks with output not finite", bad);
    checkParametersInRange(context, rig, "afterwards");
}

// --- 10 ----------------------------------------------------------------------------------------------

// Automation of every parameter that switches no bypass state, in 32-frame blocks with up to ten
// changes before each, on sines: the output moves smoothly.
//
// The bound of a step between consecutive output samples. The input is a sine of amplitude A and
// angular frequency w per sample on every channel (phase offsets apart), faded in before the
// measured part. Between changes the chain is linear and time-invariant, so each output is a sine
// of amplitude at most G A and steps by at most G A w. G bounds the chain's gain: the mid/side stage
// gives at most max(|g0|, |g1|) <= 2 (side mix 100 %), the output gain +12 dB (3.99), force mono,
// polarity, swap and pan at most 1, the phase rotation cos(b) x - sin(b) H{x} keeps a sine's
// amplitude (H's gain at w is within kHilbertGain of 1). A change moves one stage's output from
// its old signal a to the new one b along a raised cosine of N frames, 0.5 - 0.5 cos(pi k / N),
// whose weight moves by at most pi / (2N) a sample; with |b - a| <= 2 G A that adds pi G A / N to a
// step. Fades of one stage never overlap (a change during a fade waits for its end), so each stage
// adds its own term once: the polarity inversion, the phase rotation, the mid/side stage, the
// output gain and the bypass fade over 15 ms, the delay's transition over 10 ms. The bound is
// G A (w + sum over stages of pi / N), with a factor of safety of kSafety for the rounding
// of the fade lengths and the curvature the fades add.
//
// Not bounded: FMono, PhEnab, DlyEnab and MonoMix switch bypass states (a rebuild of the chain,
// no fade by design), and LRSwap exchanges the channels at once (no fade by design); they are
// held at random values during each round.
void automationSmoothness(CaseContext& context)
{
    constexpr int32_t kBlock = 32;
    constexpr int32_t kRounds = 8;
    constexpr int32_t kWarmUpFrames = 16384;  // latency, FIR length and delay line filled
    constexpr int32_t kMeasuredBlocks = 4096; // 3 s a round
    constexpr double kAmplitude = 0.25;
    constexpr double kFrequency = 200.0;
    constexpr double kGain = 2.0 * 3.9811;
    constexpr double kHilbertGain = 1.1;
    constexpr double kSafety = 1.5;
    const double pi = std::acos(-1.0);
    const double w = 2.0 * pi * kFrequency / kRate;
    const double fade15 = 0.015 * kRate, fade10 = 0.010 * kRate;
    const double bound = kSafety * kGain * kHilbertGain * kAmplitude * (w + 5.0 * pi / fade15 + pi / fade10);
    const std::vector<int32_t> automated{kBypass, kDelayL, kDelayR,  kPhaseL, kPhaseR,
                                         kPhInvL, kPhInvR, kSideMix, kPan,    kOGain};

    double largest = 0.0;
    for (int32_t round = 0; round < kRounds; ++round) {
        Rig rig;
        if (!rig.open(context, kBlock))
            return;
        // Each four rounds cover the four states of phase rotation and delay.
        rig.set(kPhEnab, (round & 1) ? 1.0f : 0.0f);
        rig.set(kDlyEnab, (round & 2) ? 1.0f : 0.0f);
        rig.set(kFMono, uniform(context) < 0.25f ? 1.0f : 0.0f);
        rig.set(kMonoMix, uniform(context) < 0.25f ? 1.0f : 0.0f);
        rig.set(kLRSwap, uniform(context) < 0.5f ? 1.0f : 0.0f);
        for (int32_t index : automated)
            rig.set(index, uniform(context));
        rig.start(kBlock);
        const double phases[4] = {0.0, 1.1, 2.3, 4.0};
        int64_t frame = 0;
        double previous[2] = {0.0, 0.0};
        const int32_t warmUpBlocks = kWarmUpFrames / kBlock;
        for (int32_t block = 0; block < warmUpBlocks + kMeasuredBlocks; ++block) {
            for (int32_t f = 0; f < kBlock; ++f, ++frame) {
                // A 0.1 s raised-cosine fade-in keeps the onset from ringing in the FIR.
                const double t = static_cast<double>(frame) / (0.1 * kRate);
                const double envelope = t >= 1.0 ? 1.0 : 0.5 - 0.5 * std::cos(pi * t);
                for (size_t c = 0; c < rig.in.size(); ++c)
                    rig.in[c][f] = static_cast<float>(kAmplitude * envelope *
                                                      std::sin(w * static_cast<double>(frame) + phases[c % 4]));
            }
            if (block >= warmUpBlocks) {
                for (int32_t k = uniformInt(context, 0, 10); k > 0; --k)
                    rig.set(automated[static_cast<size_t>(uniformInt(context, 0, 9))], uniform(context));
            }
            rig.process(kBlock);
            if (!rig.outputFinite(kBlock)) {
                context.fail("round %d: output not finite in block %d", round, block);
                break;
            }
            for (size_t c = 0; c < 2 && c < rig.out.size(); ++c) {
                for (int32_t f = 0; f < kBlock; ++f) {
                    const double sample = rig.out[c][f];
                    if (block >= warmUpBlocks) {
                        const double step = std::fabs(sample - previous[c]);
                        if (step > bound)
                            context.fail("round %d: channel %d steps by %.4f at block %d (bound %.4f)", round,
                                         static_cast<int>(c), step, block - warmUpBlocks, bound);
                        largest = std::max(largest, step);
                    }
                    previous[c] = sample;
                }
            }
        }
    }
    context.note("largest step %.4f, bound %.4f", largest, bound);
}

// --- 11 ----------------------------------------------------------------------------------------------

// Values in and out of range and not numbers: getParameter stays in 0..1, every text is terminated
// within the interface's 8 bytes and nothing after its terminator is written.
void parameterFuzz(CaseContext& context)
{
    constexpr int32_t kTextBytes = vst::kMaxParamStrLen; // 8, the terminator included
    constexpr uint8_t kMarker = 0xA5;
    Rig rig;
    if (!rig.open(context))
        return;
    rig.start(512);
    std::vector<float> values{-1.0f, 2.0f, kNaN, kInf, -kInf, 0.0f, 1.0f, -0.0f, 1e-30f, 1e30f, -1e30f};
    for (int32_t k = 0; k < 32; ++k)
        values.push_back(uniform(context));
    int32_t texts = 0;
    for (int32_t i = -1; i <= rig.paramCount(); ++i) {
        for (float value : values) {
            const float before = rig.get(i);
            rig.set(i, value);
            const float now = rig.get(i);
            if (i < 0 || i >= rig.paramCount())
                continue;
            if (!(now >= 0.0f && now <= 1.0f))
                context.fail("parameter %d set to %g reads %g", i, static_cast<double>(value),
                             static_cast<double>(now));
            if (std::isnan(value) && std::memcmp(&before, &now, sizeof(float)) != 0)
                context.fail("parameter %d changed by NaN from %g to %g", i, static_cast<double>(before),
                             static_cast<double>(now));
            for (const int32_t opcode : {vst::effGetParamName, vst::effGetParamDisplay, vst::effGetParamLabel}) {
                uint8_t text[64];
                std::memset(text, kMarker, sizeof(text));
                rig.host.dispatch(opcode, i, 0, text);
                ++texts;
                const auto* end = static_cast<const uint8_t*>(std::memchr(text, 0, kTextBytes));
                if (end == nullptr) {
                    context.fail("parameter %d, text opcode %d: no terminator within %d bytes", i, opcode, kTextBytes);
                    continue;
                }
                for (const uint8_t* after = end + 1; after < text + sizeof(text); ++after) {
                    if (*after != kMarker) {
                        context.fail("parameter %d, text opcode %d: byte %d after the terminator written", i, opcode,
                                     static_cast<int>(after - text));
                        break;
                    }
                }
            }
        }
    }
    // The values stay usable: processing after the fuzz gives finite output.
    for (int32_t block = 0; block < 8; ++block) {
        rig.fillNoise(context, 512);
        rig.process(512);
        if (!rig.outputFinite(512)) {
            context.fail("output not finite after the fuzz");
            break;
        }
    }
    context.note("%d values a parameter, %d texts", static_cast<int>(values.size()), texts);
}

// --- 14 ----------------------------------------------------------------------------------------------

// Blocks of NaN, infinities, huge values and full-scale DC, then noise: the output is finite again
// once the hostile samples have left every delay line and filter of the chain.
//
// Allowed: the reported latency (the latency uniformer's line) plus 105 ms (the Hilbert FIR's
// 50 ms, the delay line's 40 ms at most, a 15 ms fade) frames, rounded up to whole blocks, plus
// one block for the block in which the last hostile sample enters.
void hostileInput(CaseContext& context)
{
    constexpr int32_t kBlock = 512;
    constexpr int32_t kHostileBlocks = 4;
    struct Kind {
        const char* name;
        float value;
        bool alternating;
    };
    const Kind kinds[] = {
        {"NaN", kNaN, false},    {"+Inf", kInf, false},    {"-Inf", -kInf, false}, {"+-Inf", kInf, true},
        {"+1e30", 1e30f, false}, {"-1e30", -1e30f, false}, {"+DC", 1.0f, false},   {"-DC", -1.0f, false},
    };
    int32_t slowest = 0, allowed = 0;
    for (const bool busy : {false, true}) {
        Rig rig;
        if (!rig.open(context, kBlock))
            return;
        if (busy)
            applySettings(rig, busySettings(context));
        rig.start(kBlock);
        const int32_t memory = rig.host.effect()->initialDelay + static_cast<int32_t>(std::ceil(0.105 * kRate));
        allowed = (memory + kBlock - 1) / kBlock + 1;
        for (const Kind& kind : kinds) {
            for (int32_t block = 0; block < kHostileBlocks; ++block) {
                rig.fill(kind.value, kBlock);
                if (kind.alternating)
                    for (auto& channel : rig.in)
                        for (int32_t f = 1; f < kBlock; f += 2)
                            channel[f] = -kind.value;
                rig.process(kBlock);
            }
            int32_t recovered = -1;
            for (int32_t block = 0; block < allowed + 16; ++block) {
                rig.fillNoise(context, kBlock);
                rig.process(kBlock);
                bool sound = rig.outputFinite(kBlock);
                for (const auto& channel : rig.out)
                    for (int32_t f = 0; f < kBlock && sound; ++f)
                        sound = std::fabs(channel[f]) < 100.0f;
                if (!sound)
                    recovered = -1;
                else if (recovered < 0)
                    recovered = block;
            }
            if (recovered < 0 || recovered >= allowed)
                context.fail("%s%s: output finite again only after %d blocks of noise (allowed %d)", kind.name,
                             busy ? " with every stage on" : "", recovered < 0 ? -1 : recovered + 1, allowed);
            slowest = std::max(slowest, recovered + 1);
        }
    }
    context.note("finite again within %d blocks of %d (allowed %d)", slowest, kBlock, allowed);
}

// --- 16 ----------------------------------------------------------------------------------------------

// Every program name answers terminated and matches the current program's; random program changes
// (valid and not) leave a consistent current program; restoring the bank restores the first state.
void programs(CaseContext& context)
{
    constexpr int32_t kNameBytes = vst::kMaxProgNameLen; // 24, the terminator included
    constexpr int32_t kChanges = 200;
    constexpr uint8_t kMarker = 0xA5;
    Rig rig;
    if (!rig.open(context))
        return;
    rig.start(512);
    const int32_t count = rig.host.effect()->numPrograms;
    if (count < 1) {
        context.fail("%d programs", count);
        return;
    }
    auto readName = [&](int32_t opcode, int32_t index, std::string& name) {
        uint8_t text[64];
        std::memset(text, kMarker, sizeof(text));
        const intptr_t answer = rig.host.dispatch(opcode, index, 0, text);
        const auto* end = static_cast<const uint8_t*>(std::memchr(text, 0, kNameBytes));
        if (end == nullptr) {
            context.fail("program name (opcode %d, index %d) not terminated within %d bytes", opcode, index,
                         kNameBytes);
            return answer;
        }
        for (const uint8_t* after = end + 1; after < text + sizeof(text); ++after) {
            if (*after != kMarker) {
                context.fail("program name (opcode %d, index %d): byte %d after the terminator written", opcode, index,
                             static_cast<int>(after - text));
                break;
            }
        }
        name.assign(reinterpret_cast<const char*>(text), static_cast<size_t>(end - text));
        return answer;
    };
    std::vector<std::string> names(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        if (readName(vst::effGetProgramNameIndexed, i, names[i]) != 1)
            context.fail("no name for program %d", i);
    }
    std::string ignored;
    for (const int32_t outside : {-1, count, count + 1000, std::numeric_limits<int32_t>::max()})
        readName(vst::effGetProgramNameIndexed, outside, ignored);

    const std::vector<uint8_t> bank = rig.chunk(false);
    const std::vector<float> parameters = rig.parameters();
    const int32_t first = static_cast<int32_t>(rig.host.dispatch(vst::effGetProgram));
    int32_t current = first;
    auto checkCurrent = [&](const char* when) {
        const auto reported = static_cast<int32_t>(rig.host.dispatch(vst::effGetProgram));
        if (reported != current) {
            context.fail("%s: current program %d, expected %d", when, reported, current);
            current = reported;
        }
        std::string name;
        readName(vst::effGetProgramName, 0, name);
        if (current >= 0 && current < count && name != names[current])
            context.fail("%s: current program's name \"%s\", indexed name of %d \"%s\"", when, name.c_str(), current,
                         names[current].c_str());
    };
    checkCurrent("at the start");
    for (int32_t i = 0; i < kChanges; ++i) {
        // Every fifth change an invalid index: negative, beyond the list, or a negative 64-bit value
        // whose low 32 bits name a program.
        int64_t program = uniformInt(context, 0, count - 1);
        if (i % 5 == 4) {
            const int64_t invalid[] = {-1 - uniformInt(context, 0, 1000), count + uniformInt(context, 0, 1000),
                                       static_cast<int64_t>(UINT64_C(0xFFFFFFFF00000000)) + (i / 5) % count};
            program = invalid[(i / 5) % 3];
        }
        rig.host.dispatch(vst::effSetProgram, 0, static_cast<intptr_t>(program));
        const bool valid = program >= 0 && program < count;
        if (valid)
            current = static_cast<int32_t>(program);
        checkCurrent(valid ? "after a program change" : "after an invalid program");
        rig.fillNoise(context, 64);
        rig.process(64);
        if (!rig.outputFinite(64)) {
            context.fail("output not finite after program %.0f", static_cast<double>(program));
            break;
        }
    }
    // A bank holds the programs, not which one is current: the host selects it again.
    rig.host.dispatch(vst::effSetProgram, 0, first);
    if (rig.setChunk(false, bank.data(), bank.size()) != 1)
        context.fail("the bank saved at the start is refused");
    current = first;
    checkCurrent("after restoring the bank");
    const std::vector<float> restored = rig.parameters();
    for (size_t i = 0; i < restored.size() && i < parameters.size(); ++i) {
        if (std::fabs(restored[i] - parameters[i]) > 1e-6f)
            context.fail("after restoring the bank parameter %d is %g, was %g", static_cast<int>(i),
                         static_cast<double>(restored[i]), static_cast<double>(parameters[i]));
    }
    context.note("%d programs", count);
}

} // namespace

QOR_CONFORMANCE_CASE(3, "block-size-invariance", false, 120, blockSizeInvariance);
QOR_CONFORMANCE_CASE(6, "state-round-trip", false, 60, stateRoundTrip);
QOR_CONFORMANCE_CASE(7, "state-robustness", false, 120, stateRobustness);
QOR_CONFORMANCE_CASE(8, "state-while-processing", false, 60, stateWhileProcessing);
QOR_CONFORMANCE_CASE(9, "parameter-threads", false, 60, parametersFromAnotherThread);
QOR_CONFORMANCE_CASE(10, "automation-smoothness", false, 120, automationSmoothness);
QOR_CONFORMANCE_CASE(11, "parameter-fuzz", false, 60, parameterFuzz);
QOR_CONFORMANCE_CASE(14, "hostile-input", false, 60, hostileInput);
QOR_CONFORMANCE_CASE(16, "programs", false, 60, programs);

} // namespace qor::conformance
