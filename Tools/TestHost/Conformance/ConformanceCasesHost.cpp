// Conformance cases of the host's lifecycle and processing: the order of calls, rates and block
// sizes, transitions, allocation and locks in the process call, latency, denormals, buffers.
#include "ConformanceCase.h"
#include "ConformanceSupport.h"
#include "ProcessWatch.h"

#include "HostModule.h"
#include "TestHost.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>
#include <sstream>
#include <thread>

#if defined(__linux__)
#include <sys/resource.h>
#endif

namespace qor::conformance {
namespace {

using testhost::HostModule;
using testhost::TestHost;

// Room for any text an effect writes for a query (the interface's largest is 64 bytes).
constexpr size_t kTextRoom = 256;

// Frames of the host blocks a case processes when the grid does not choose them.
constexpr int32_t kDefaultBlock = 512;
constexpr double kDefaultRate = 44100.0;

ChannelBuffers buffersFor(TestHost& host, int32_t capacity)
{
    return ChannelBuffers(host.effect()->numInputs, host.effect()->numOutputs, capacity);
}

// One block of fresh noise through the effect; false (and the case failed) when the output is
// not finite, or holds a subnormal when `subnormalsToo`.
bool processNoise(CaseContext& context, TestHost& host, ChannelBuffers& buffers, int32_t frames,
                  const std::string& where, bool subnormalsToo = false)
{
    buffers.fillNoise(context.random(), frames);
    host.process(buffers.inputs(), buffers.outputs(), frames);
    return expectCleanOutputs(context, buffers, frames, where, subnormalsToo);
}

// Runs step(host, buffers, rate, block) at every rate and block size of the grid: one instance a
// rate, opened at the smallest block size and restarted at each block size; stops at a module that
// does not open. `recordCalls` is the host's option of that name.
template <typename Step>
void forGrid(CaseContext& context, bool recordCalls, Step step)
{
    const int32_t largest = *std::max_element(kBlockSizes.begin(), kBlockSizes.end());
    for (double rate : kSampleRates) {
        TestHost host;
        host.options().recordCalls = recordCalls;
        if (!openModule(context, host, rate, kBlockSizes.front(), rateBlock(rate, kBlockSizes.front())))
            return;
        ChannelBuffers buffers = buffersFor(host, largest);
        for (int32_t block : kBlockSizes) {
            restart(host, rate, block);
            step(host, buffers, rate, block);
        }
    }
}

// --- 1: lifecycle ------------------------------------------------------------------------------

// What a host asks of a fresh effect when it scans it: names, versions, category, capabilities,
// every parameter's texts and value, every program's name, the state chunk.
void queryEffect(TestHost& host)
{
    char text[kTextRoom];
    for (int32_t opcode : {vst::effGetEffectName, vst::effGetVendorString, vst::effGetProductString}) {
        std::memset(text, 0, sizeof(text));
        host.dispatch(opcode, 0, 0, text);
    }
    host.dispatch(vst::effGetVendorVersion);
    host.dispatch(vst::effGetVstVersion);
    host.dispatch(vst::effGetPlugCategory);
    host.dispatch(vst::effGetTailSize);
    for (const char* can : {"receiveVstTimeInfo", "receiveVstEvents", "bypass", "hasCockosExtensions", "x"})
        host.dispatch(vst::effCanDo, 0, 0, const_cast<char*>(can));
    vst::AEffect* effect = host.effect();
    for (int32_t i = 0; i < effect->numParams; ++i) {
        host.parameterName(i);
        host.parameterDisplay(i);
        host.parameterLabel(i);
        host.dispatch(vst::effCanBeAutomated, i);
        effect->getParameter(effect, i);
    }
    for (int32_t i = 0; i < effect->numPrograms; ++i) {
        std::memset(text, 0, sizeof(text));
        host.dispatch(vst::effGetProgramNameIndexed, i, 0, text);
    }
    host.dispatch(vst::effGetProgram);
    host.dispatch(vst::effGetProgramName, 0, 0, text);
    void* chunk = nullptr;
    host.dispatch(vst::effGetChunk, 0, 0, &chunk);
}

// One scan of a fresh instance: the entry point with a host that answers only the version, open,
// the queries, a suspend without a resume, close.
bool scanInstance(CaseContext& context)
{
    TestHost host;
    host.options().answerOnlyVersion = true;
    if (!openModule(context, host, kDefaultRate, kDefaultBlock, "scan instance"))
        return false;
    host.dispatch(vst::effOpen);
    queryEffect(host);
    host.suspend();
    return true;
}

// A host that sets the rate and block size before it opens the effect, then processes a block.
bool rateBeforeOpen(CaseContext& context)
{
    TestHost host;
    host.options().answerOnlyVersion = true;
    if (!openModule(context, host, kDefaultRate, kDefaultBlock, "rate-before-open instance"))
        return false;
    host.dispatch(vst::effSetSampleRate, 0, 0, nullptr, static_cast<float>(kDefaultRate));
    host.dispatch(vst::effSetBlockSize, 0, kDefaultBlock);
    host.dispatch(vst::effOpen);
    host.dispatch(vst::effMainsChanged, 0, 1);
    ChannelBuffers buffers = buffersFor(host, kDefaultBlock);
    processNoise(context, host, buffers, kDefaultBlock, "rate-before-open block");
    host.suspend();
    return true;
}

// The heap the process holds after `loads` loads and unloads of the module, each with
// `instances` scans and one rate-before-open instance (none of either when `instances` is 0),
// measured after each unload.
std::vector<int64_t> loadCycles(CaseContext& context, int loads, int instances)
{
    std::vector<int64_t> heap;
    for (int load = 0; load < loads && !context.failed(); ++load) {
        // The keeper holds the module between the instances, as a host that scans it does.
        HostModule keeper;
        if (!keeper.load(context.modulePath())) {
            context.fail("load %d: the module does not load: %s", load + 1, keeper.error().c_str());
            break;
        }
        int64_t afterFirst = 0;
        for (int n = 0; n < instances && !context.failed(); ++n) {
            if (!scanInstance(context))
                break;
            if (n == 1)
                afterFirst = heapBytesInUse();
        }
        // Instances of one load share the module's start-up, made by the first: from the second
        // on, each must give back all it took.
        if (instances > 2 && !context.failed()) {
            const int64_t growth = heapBytesInUse() - afterFirst;
            if (growth > heapNoiseBytes())
                context.fail("load %d: the heap grew by %lld bytes over %d instances opened and closed", load + 1,
                             static_cast<long long>(growth), instances - 2);
        }
        if (instances > 0 && !context.failed())
            rateBeforeOpen(context);
        keeper.unload();
        heap.push_back(heapBytesInUse());
    }
    return heap;
}

void lifecycle(CaseContext& context)
{
    constexpr int kLoads = 5;
    constexpr int kInstancesPerLoad = 20;
    // What loading and unloading costs with no instance at all, in this process: natively the C
    // library keeps the blocks of its exit-handler list that a module's static objects filled.
    const std::vector<int64_t> bare = loadCycles(context, kLoads, 0);
    const std::vector<int64_t> full = loadCycles(context, kLoads, kInstancesPerLoad);
    if (context.failed() || bare.size() < 2 || full.size() < 2)
        return;
    // The first load of each series may leave what a process keeps once; later loads must cost no
    // more than a bare load, apart from the few process-wide blocks the module's start-up keeps
    // (kStartupBytes a load).
    constexpr int64_t kStartupBytes = 1024;
    const int64_t bareGrowth = bare.back() - bare.front();
    const int64_t fullGrowth = full.back() - full.front();
    const int64_t bound = bareGrowth + kStartupBytes * (kLoads - 1) + heapNoiseBytes();
    context.note("heap over loads 2-%d: %+lld bytes bare, %+lld bytes with %d instances a load", kLoads,
                 static_cast<long long>(bareGrowth), static_cast<long long>(fullGrowth), kInstancesPerLoad + 1);
    if (fullGrowth > bound)
        context.fail("the heap grew by %lld bytes over %d loads with instances (bound %lld)",
                     static_cast<long long>(fullGrowth), kLoads - 1, static_cast<long long>(bound));
}

QOR_CONFORMANCE_CASE(1, "lifecycle", true, 180, lifecycle);

// --- 2: sample rates and block sizes -----------------------------------------------------------

void ratesAndBlocks(CaseContext& context)
{
    constexpr int kBlocks = 10;
    forGrid(context, true, [&](TestHost& host, ChannelBuffers& buffers, double rate, int32_t block) {
        for (int n = 0; n < kBlocks; ++n) {
            if (!processNoise(context, host, buffers, block, rateBlock(rate, block), true))
                break;
        }
    });
    context.note("%zu rates x %zu block sizes, %d blocks each", kSampleRates.size(), kBlockSizes.size(), kBlocks);
}

QOR_CONFORMANCE_CASE(2, "rates-and-blocks", true, 300, ratesAndBlocks);

// --- 4: unbalanced transitions -----------------------------------------------------------------

// A sequence of host calls, one word each:
//   resume      sample rate, block size, processing on (the host's usual resume)
//   on / off    effMainsChanged 1 / 0 alone
//   rate=HZ     effSetSampleRate alone       block=N   effSetBlockSize alone (and the block's size)
//   pN          N blocks of noise at the current block size (their output must be finite)
//   |           the calls from here to the next | run on a second thread, the audio thread
// The effect is closed after the last word, whatever state the sequence left.
struct Transition {
    const char* name;
    const char* calls;
};

const Transition kTransitions[] = {
    {"rate change without suspend", "resume p4 rate=96000 p4 rate=22050 p4 rate=192000 p4 off"},
    {"block size change without suspend", "resume p4 block=4096 p2 block=32 p8 block=1 p4 off"},
    {"double resume", "resume p2 on p2 resume p2 off"},
    {"double suspend", "resume p2 off off on p2 off"},
    {"close while processing", "resume p4"},
    {"suspend and resume on the audio thread", "resume | p4 off on p4 off resume p4 | p2 off | p4 off on p4 |"},
    {"process after suspend", "resume p2 off p2 on p2 off"},
};

// Runs the words of `calls` from `word` up to the next "|" (or the end); answers the index after.
size_t runCalls(CaseContext& context, TestHost& host, ChannelBuffers& buffers, const std::vector<std::string>& words,
                size_t word, const std::string& where)
{
    for (; word < words.size() && words[word] != "|"; ++word) {
        const std::string& w = words[word];
        if (w == "resume") {
            host.resume();
        } else if (w == "on" || w == "off") {
            host.dispatch(vst::effMainsChanged, 0, w == "on" ? 1 : 0);
        } else if (w.rfind("rate=", 0) == 0) {
            host.options().sampleRate = std::stod(w.substr(5));
            host.dispatch(vst::effSetSampleRate, 0, 0, nullptr, static_cast<float>(host.options().sampleRate));
        } else if (w.rfind("block=", 0) == 0) {
            host.options().blockSize = std::stoi(w.substr(6));
            host.dispatch(vst::effSetBlockSize, 0, host.options().blockSize);
        } else if (w[0] == 'p') {
            for (int n = std::stoi(w.substr(1)); n > 0; --n) {
                if (!processNoise(context, host, buffers, host.options().blockSize, where + ", " + w))
                    break;
            }
        } else {
            context.fail("%s: unknown word '%s'", where.c_str(), w.c_str());
        }
    }
    return word;
}

void transitions(CaseContext& context)
{
    for (const Transition& transition : kTransitions) {
        std::vector<std::string> words;
        std::istringstream split(transition.calls);
        for (std::string w; split >> w;)
            words.push_back(w);
        TestHost host;
        if (!openModule(context, host, kDefaultRate, kDefaultBlock, transition.name))
            return;
        ChannelBuffers buffers = buffersFor(host, 4096);
        bool onAudioThread = false;
        for (size_t word = 0; word < words.size();) {
            if (onAudioThread) {
                std::thread audio([&] { word = runCalls(context, host, buffers, words, word, transition.name); });
                audio.join();
            } else {
                word = runCalls(context, host, buffers, words, word, transition.name);
            }
            if (word < words.size()) {
                ++word;
                onAudioThread = !onAudioThread;
            }
        }
    }
    context.note("%zu sequences", sizeof(kTransitions) / sizeof(kTransitions[0]));
}

QOR_CONFORMANCE_CASE(4, "unbalanced-transitions", false, 120, transitions);

// --- 12: latency -------------------------------------------------------------------------------

void latencyTruth(CaseContext& context)
{
    std::string reported;
    forGrid(context, true, [&](TestHost& host, ChannelBuffers& buffers, double rate, int32_t block) {
        const int32_t mainChannels = std::min(2, std::min(buffers.inputCount(), buffers.outputCount()));
        {
            const std::string where = rateBlock(rate, block);
            const int32_t delay = host.effect()->initialDelay;
            if (block == kBlockSizes.front())
                reported += (reported.empty() ? "" : ", ") + std::to_string(delay);
            // Silence first, twice the delay, so that nothing of the previous block size's impulse
            // is left; then a unit impulse at the first frame of every main input, whose output's
            // largest sample must lie exactly where the effect says its delay is.
            buffers.fillInputs(0.0f);
            for (int32_t n = (2 * delay + block - 1) / block; n > 0; --n)
                host.process(buffers.inputs(), buffers.outputs(), block);
            const int32_t blocks = (delay + 2 * block - 1) / block;
            std::vector<std::vector<float>> output(static_cast<size_t>(mainChannels));
            for (int32_t n = 0; n < blocks; ++n) {
                buffers.fillInputs(0.0f);
                for (int32_t c = 0; n == 0 && c < mainChannels; ++c)
                    buffers.input(c)[0] = 1.0f;
                host.process(buffers.inputs(), buffers.outputs(), block);
                for (int32_t c = 0; c < mainChannels; ++c)
                    output[c].insert(output[c].end(), buffers.output(c), buffers.output(c) + block);
            }
            for (int32_t c = 0; c < mainChannels; ++c) {
                const auto peak = std::max_element(output[c].begin(), output[c].end(),
                                                   [](float a, float b) { return std::fabs(a) < std::fabs(b); });
                const auto at = static_cast<int32_t>(peak - output[c].begin());
                if (at != delay || std::fabs(*peak) < 0.5f)
                    context.fail("%s channel %d: the impulse comes out at frame %d (%.3f), the reported delay is %d",
                                 where.c_str(), c + 1, at, static_cast<double>(*peak), delay);
            }
        }
    });
    context.note("reported delay %s frames at 44.1/48/96/192 kHz", reported.c_str());
}

QOR_CONFORMANCE_CASE(12, "latency-truth", false, 300, latencyTruth);

// --- 15: in place and out of place -------------------------------------------------------------

// Settings under which a buffer mix-up would show: the defaults (a straight path) and every stage
// of the chain acting.
const std::vector<std::vector<std::pair<std::string, std::string>>> kBufferSettings = {
    {},
    {{"DlyEnab", "On"}, {"DelayL", "0.5"}, {"PhEnab", "On"}, {"PhaseR", "30"}, {"PhInvL", "On"}, {"Pan", "20"}},
};

// Sets each named parameter from its display text.
void applySettings(CaseContext& context, TestHost& host,
                   const std::vector<std::pair<std::string, std::string>>& settings)
{
    for (const auto& [name, value] : settings) {
        if (!host.setParameterText(host.findParameter(name), value))
            context.fail("cannot set %s to %s", name.c_str(), value.c_str());
    }
}

// The main outputs of one run over `signal` (per input channel) in the host blocks `blocks`, in
// place or not, single or double precision.
std::vector<std::vector<double>> bufferRun(CaseContext& context, const std::vector<std::vector<float>>& signal,
                                           const std::vector<int32_t>& blocks,
                                           const std::vector<std::pair<std::string, std::string>>& settings,
                                           bool inPlace, bool useDouble)
{
    TestHost host;
    if (!openModule(context, host, kDefaultRate, kDefaultBlock, "buffers"))
        return {};
    applySettings(context, host, settings);
    if (useDouble)
        host.dispatch(vst::effSetProcessPrecision, 0, vst::kProcessPrecision64);
    host.resume();
    const auto inputs = static_cast<size_t>(host.effect()->numInputs);
    const auto outputs = static_cast<size_t>(host.effect()->numOutputs);
    const size_t capacity = static_cast<size_t>(*std::max_element(blocks.begin(), blocks.end()));
    std::vector<std::vector<float>> in(std::max(inputs, outputs), std::vector<float>(capacity));
    std::vector<std::vector<float>> out(outputs, std::vector<float>(capacity));
    std::vector<std::vector<double>> inD(in.size(), std::vector<double>(capacity));
    std::vector<std::vector<double>> outD(outputs, std::vector<double>(capacity));
    std::vector<float*> inPtr, outPtr;
    std::vector<double*> inPtrD, outPtrD;
    for (size_t c = 0; c < in.size(); ++c) {
        inPtr.push_back(in[c].data());
        inPtrD.push_back(inD[c].data());
    }
    for (size_t c = 0; c < outputs; ++c) {
        outPtr.push_back(inPlace ? in[c].data() : out[c].data());
        outPtrD.push_back(inPlace ? inD[c].data() : outD[c].data());
    }
    std::vector<std::vector<double>> result(signal.size());
    size_t position = 0;
    for (int32_t block : blocks) {
        for (size_t c = 0; c < in.size(); ++c) {
            for (int32_t i = 0; i < block; ++i) {
                const float x = c < signal.size() ? signal[c][position + static_cast<size_t>(i)] : 0.0f;
                in[c][static_cast<size_t>(i)] = x;
                inD[c][static_cast<size_t>(i)] = x;
            }
        }
        if (useDouble)
            host.processDouble(inPtrD.data(), outPtrD.data(), block);
        else
            host.process(inPtr.data(), outPtr.data(), block);
        for (size_t c = 0; c < signal.size() && c < outputs; ++c) {
            for (int32_t i = 0; i < block; ++i)
                result[c].push_back(useDouble ? outPtrD[c][i] : outPtr[c][i]);
        }
        position += static_cast<size_t>(block);
    }
    return result;
}

void inPlaceBuffers(CaseContext& context)
{
    // Host blocks of random sizes, some above the instance's sub-block size, over half a second.
    std::vector<int32_t> blocks;
    std::uniform_int_distribution<int32_t> size(1, 1500);
    int32_t total = 0;
    while (total < 22050) {
        blocks.push_back(size(context.random()));
        total += blocks.back();
    }
    std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
    std::vector<std::vector<float>> signal(2, std::vector<float>(static_cast<size_t>(total)));
    for (auto& channel : signal)
        for (float& x : channel)
            x = noise(context.random());
    int compared = 0;
    for (size_t s = 0; s < kBufferSettings.size(); ++s) {
        for (bool useDouble : {false, true}) {
            const auto apart = bufferRun(context, signal, blocks, kBufferSettings[s], false, useDouble);
            const auto inPlace = bufferRun(context, signal, blocks, kBufferSettings[s], true, useDouble);
            if (context.failed())
                return;
            ++compared;
            for (size_t c = 0; c < apart.size(); ++c) {
                const auto differ = std::mismatch(apart[c].begin(), apart[c].end(), inPlace[c].begin());
                if (differ.first == apart[c].end())
                    continue;
                context.fail("settings %zu, %s precision, channel %zu: in place differs from frame %td (%g, not %g)", s,
                             useDouble ? "double" : "single", c + 1, differ.first - apart[c].begin(), *differ.second,
                             *differ.first);
            }
        }
    }
    context.note("%d runs compared, %zu host blocks of 1-1500 frames", compared, blocks.size());
}

QOR_CONFORMANCE_CASE(15, "in-place-buffers", true, 180, inPlaceBuffers);

// --- 5: no allocation and no wait in the process call ------------------------------------------

// Parameters whose change rebuilds the processing graph (and so allocates by design).
const char* const kGraphSwitches[] = {"FMono", "PhEnab", "DlyEnab", "MonoMix", "LRSwap"};

// The host indices of every parameter that switches no part of the graph.
std::vector<int32_t> plainParameters(TestHost& host)
{
    std::vector<int32_t> plain;
    for (int32_t i = 0; i < host.effect()->numParams; ++i) {
        const std::string name = host.parameterName(i);
        if (std::none_of(std::begin(kGraphSwitches), std::end(kGraphSwitches),
                         [&](const char* s) { return name == s; }))
            plain.push_back(i);
    }
    return plain;
}

// Sets `count` random parameters of `plain` to random values.
void changeParameters(TestHost& host, const std::vector<int32_t>& plain, std::mt19937_64& random, int count)
{
    std::uniform_int_distribution<size_t> which(0, plain.size() - 1);
    std::uniform_real_distribution<float> value(0.0f, 1.0f);
    for (int n = 0; n < count; ++n)
        host.effect()->setParameter(host.effect(), plain[which(random)], value(random));
}

void realtimeSafety(CaseContext& context)
{
    constexpr int kWarmUpBlocks = 64;
    constexpr int kMeasuredBlocks = 24;
    constexpr int kChangesPerBlock = 3;
    // The second thread's pace: a host's user interface automating a thousand changes a second,
    // far more than a hand on a control.
    constexpr auto kOtherThreadPause = std::chrono::milliseconds(1);
    // The first warm-up blocks change every plain parameter this many times before each block:
    // every cross-fade at once and more change records than the measured blocks see, so that the
    // pools that grow with the traffic (buffers, change records) reach their size in the warm-up.
    constexpr int kPeakWarmUpBlocks = 48;
    constexpr int kPeakRounds = 4;
    const bool countsAllocations = AllocationCounter::available();
    const bool countsLocks = ContendedLockCounter::available();
    if (!countsAllocations && !countsLocks) {
        context.note("nothing to count on this platform or build");
        return;
    }
    int64_t calls = 0, allocations = 0, waits = 0;
    // The host's own record of callbacks would allocate in the effect's time-information call.
    forGrid(context, false, [&](TestHost& host, ChannelBuffers& buffers, double rate, int32_t block) {
        const std::vector<int32_t> plain = plainParameters(host);
        {
            const std::string where = rateBlock(rate, block);
            // Parameter changes between the blocks on this thread; in the last round also all the
            // time from a second thread (a host's user interface automating), whose locks the
            // process call must never wait for.
            std::atomic<bool> stop{false}, otherRuns{false};
            std::mt19937_64 otherRandom(context.random()());
            std::thread other([&] {
                while (!stop.load()) {
                    if (otherRuns.load())
                        changeParameters(host, plain, otherRandom, 1);
                    std::this_thread::sleep_for(kOtherThreadPause);
                }
            });
            // The delay lines fill their rings block by block as time advances, so the warm-up
            // also runs long enough for them to come round twice.
            const int warmUp = std::max(kWarmUpBlocks, 2 * (host.effect()->initialDelay + block) / block + 1);
            // Allocations are counted in the first measured round, with this thread's changes
            // alone (the traffic the warm-up has seen at its peak); waits in the second, with the
            // second thread's changes as well, whose timing makes the pools' peak a matter of
            // chance.
            int64_t blockAllocations = 0, blockWaits = 0;
            for (int n = 0; n < warmUp + 2 * kMeasuredBlocks; ++n) {
                const int changes =
                    n < kPeakWarmUpBlocks ? kPeakRounds * static_cast<int>(plain.size()) : kChangesPerBlock;
                changeParameters(host, plain, context.random(), changes);
                buffers.fillNoise(context.random(), block);
                const bool countAllocations = n >= warmUp && n < warmUp + kMeasuredBlocks;
                otherRuns.store(n >= warmUp + kMeasuredBlocks);
                if (countAllocations) {
                    AllocationCounter allocated;
                    host.process(buffers.inputs(), buffers.outputs(), block);
                    blockAllocations += allocated.count();
                } else {
                    ContendedLockCounter waited;
                    host.process(buffers.inputs(), buffers.outputs(), block);
                    blockWaits += n >= warmUp ? waited.count() : 0;
                }
                expectCleanOutputs(context, buffers, block, where, false);
                calls += n >= warmUp ? 1 : 0;
            }
            stop.store(true);
            other.join();
            if (blockAllocations > 0)
                context.fail("%s: %lld heap allocations in %d process calls", where.c_str(),
                             static_cast<long long>(blockAllocations), kMeasuredBlocks);
            if (blockWaits > 0)
                context.fail("%s: %lld waits on a lock held by another thread in %d process calls", where.c_str(),
                             static_cast<long long>(blockWaits), kMeasuredBlocks);
            allocations += blockAllocations;
            waits += blockWaits;
        }
    });
    context.note("%lld process calls: %s allocations, %s lock waits", static_cast<long long>(calls),
                 countsAllocations ? std::to_string(allocations).c_str() : "uncounted",
                 countsLocks ? std::to_string(waits).c_str() : "uncounted");
}

QOR_CONFORMANCE_CASE(5, "no-allocation-or-wait", false, 300, realtimeSafety);

// --- 13: denormals -----------------------------------------------------------------------------

// The processor time of the calling thread in seconds: time the thread was not running (another
// process on a busy machine) does not count.
double threadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The page faults the calling thread has taken so far (0 where the system does not count them
// per thread).
long threadPageFaults()
{
#if defined(__linux__)
    rusage usage{};
    if (getrusage(RUSAGE_THREAD, &usage) == 0)
        return usage.ru_minflt + usage.ru_majflt;
#endif
    return 0;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2), values.end());
    return values[values.size() / 2];
}

// One run of `seconds` of host blocks, noise for the first `noiseSeconds` and silence after, with
// flush-to-zero and denormals-are-zero off on this thread; answers each block's processor time.
// A block that took a page fault answers 0: its time is the system's, mapping memory that the
// instance touches for the first time at that block (the same block in every run of a fresh
// instance), not arithmetic. Subnormal output fails the case.
std::vector<double> denormalRun(CaseContext& context, const std::vector<std::pair<std::string, std::string>>& settings,
                                double noiseSeconds, double seconds, const char* what)
{
    constexpr double kRate = 44100.0;
    constexpr int32_t kBlock = 512;
    std::vector<double> times;
    TestHost host;
    if (!openModule(context, host, kRate, kBlock, what))
        return times;
    applySettings(context, host, settings);
    host.resume();
    ChannelBuffers buffers = buffersFor(host, kBlock);
    // The same noise in every run: a block's time then depends on its position only.
    std::mt19937_64 random(context.seed());
    const auto blocks = static_cast<int32_t>(seconds * kRate / kBlock);
    const auto noiseBlocks = static_cast<int32_t>(noiseSeconds * kRate / kBlock);
    DenormalModeScope modes(false);
    for (int32_t n = 0; n < blocks; ++n) {
        if (n < noiseBlocks)
            buffers.fillNoise(random, kBlock);
        else
            buffers.fillInputs(0.0f);
        const long faults = threadPageFaults();
        const double start = threadSeconds();
        host.process(buffers.inputs(), buffers.outputs(), kBlock);
        const double elapsed = threadSeconds() - start;
        times.push_back(threadPageFaults() == faults ? elapsed : 0.0);
        const SampleCheck found = checkOutputs(buffers, kBlock);
        if (found.subnormal > 0 || found.nonFinite > 0) {
            context.fail("%s, block %d: %lld subnormal and %lld non-finite output samples", what, n,
                         static_cast<long long>(found.subnormal), static_cast<long long>(found.nonFinite));
            break;
        }
    }
    return times;
}

void denormalsWith(CaseContext& context, const std::vector<std::pair<std::string, std::string>>& settings,
                   const char* name)
{
    constexpr double kSeconds = 11.0;
    constexpr double kNoiseSeconds = 1.0;
    constexpr double kSlowFactor = 2.0;
    // The reference: the same length of continuous noise. Its median is the time of a block that
    // does ordinary work; the partitioned convolution does more in some blocks than in others, on
    // a fixed schedule, so a silent block is held against the larger of that median and the time
    // of the noise block at the same position. More than twice that (and the jitter) is slow.
    const std::vector<double> noise = denormalRun(context, settings, kSeconds, kSeconds, "continuous noise");
    const std::vector<double> first = denormalRun(context, settings, kNoiseSeconds, kSeconds, "noise then silence");
    if (context.failed() || noise.empty() || first.size() != noise.size())
        return;
    // Blocks of the default settings take some ten microseconds, where a cache refilled after
    // another process ran or a timer interrupt doubles a block's time by itself; a block slowed
    // by subnormal arithmetic takes several times as long, so an allowance of that jitter is added.
    constexpr double kJitterSeconds = 50e-6;
    const double noiseMedian = median(noise);
    auto bound = [&](size_t n) { return kSlowFactor * std::max(noiseMedian, noise[n]) + kJitterSeconds; };
    const size_t silentFrom = static_cast<size_t>(kNoiseSeconds * 44100.0 / 512);
    std::vector<size_t> slow;
    for (size_t n = silentFrom; n < first.size(); ++n) {
        if (first[n] > bound(n))
            slow.push_back(n);
    }
    // A single slow block may be the machine (a cache flushed by another process, an interrupt,
    // a page touched first): it counts only when the block at the same position is slow again in
    // two more runs.
    constexpr int kReruns = 2;
    std::vector<int> slowRuns(slow.size(), 1);
    for (int rerun = 0; rerun < kReruns && !slow.empty(); ++rerun) {
        const std::vector<double> again = denormalRun(context, settings, kNoiseSeconds, kSeconds, "rerun");
        for (size_t k = 0; k < slow.size(); ++k)
            slowRuns[k] += slow[k] < again.size() && again[slow[k]] > bound(slow[k]) ? 1 : 0;
    }
    size_t slowEvery = 0;
    for (size_t k = 0; k < slow.size(); ++k) {
        if (slowRuns[k] <= kReruns)
            continue;
        if (++slowEvery <= 3)
            context.fail("%s: silent block %zu took %.0f us and was slow in every run, the bound is %.0f us", name,
                         slow[k], first[slow[k]] * 1e6, bound(slow[k]) * 1e6);
    }
    const std::vector<double> silent(first.begin() + static_cast<std::ptrdiff_t>(silentFrom), first.end());
    const auto faulted = static_cast<size_t>(std::count(first.begin(), first.end(), 0.0));
    context.note("%s: median block %.0f us on noise, %.0f on silence, %zu slow once, %zu in every run, "
                 "%zu with page faults left out",
                 name, noiseMedian * 1e6, median(silent) * 1e6, slow.size(), slowEvery, faulted);
}

void denormals(CaseContext& context)
{
    for (size_t s = 0; s < kBufferSettings.size() && !context.failed(); ++s)
        denormalsWith(context, kBufferSettings[s], s == 0 ? "defaults" : "every stage");
}

QOR_CONFORMANCE_CASE(13, "denormals", false, 300, denormals);
} // namespace
} // namespace qor::conformance
