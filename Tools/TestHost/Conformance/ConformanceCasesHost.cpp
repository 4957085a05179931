// Conformance cases of the host's lifecycle and processing: the order of calls, rates and block
// sizes, transitions, allocation and locks in the process call, latency, denormals, buffers.
#include "ConformanceCase.h"
#include "ConformanceSupport.h"
#include "ProcessWatch.h"

#include "HostModule.h"
#include "TestHost.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <ctime>
#include <sstream>
#include <thread>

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

} // namespace
} // namespace qor::conformance
