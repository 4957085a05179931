// Cost of the module framework around its kernels: per 512-frame stereo host block, the delay
// module at rest and during a transition, and the Hilbert mix, each run as a terminal process fed
// from outside the graph the way the plug-in instance feeds the host input, beside the same kernel
// calls made directly on a context of their own.
//
// The direct calls are the process's own calls: the kernel calls of 16 consecutive blocks are
// recorded from the process (descriptor, frames, constant, buffers), and the direct contender
// replays them in turn on buffers of the same sizes, with the same number of buffers taken and
// given back per block (the host input and the module outputs). What remains between the two is
// the graph (links, sub-block protocol, publication) and the module framework (terminal list,
// module steps, the delay line's and the mix's own bookkeeping).
//
// The modules are laid out as the product's description lays them out at 48 kHz: a delay line of
// 1024-frame blocks holding 960 frames (20 ms), and for the transition a cross-fade to 1200 frames
// that never ends (every block is mid-transition); a Hilbert mix at 45 degrees with a second input.
// The bench sets these on the module objects directly, since it builds no parameter tree.
//
//   bench_modules [batches [rest|transition|hilbert]]      (default 15 batches, every case)
//
// A time is the best of the batches (each at least 20 ms); the contenders' batches alternate, so
// a busy machine slows them alike. Figures: docs/performance.md.
#include "BenchContender.h"

#include "Audio/CQUELMContext.h"
#include "Audio/Modules/CAudioModuleInstance.h"
#include "Audio/Modules/CModDelayModule.h"
#include "Audio/Modules/CModHilbertMixModule.h"
#include "Audio/Processes/CAudioBufferRing.h"
#include "Core/CObjectClass.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace qor {
namespace {

constexpr int32_t kChannels = 2;
constexpr int32_t kFrames = 512;
constexpr double kRate = 48000.0;
constexpr int kRecordedBlocks = 16;

struct RecordedCall {
    const CQUELMKernelDesc* desc;
    int32_t frames;
    double constant;
    int32_t handles[kQUELMMaxBuffers];
};

void recordCall(void* user, const CQUELMKernelDesc& desc, int32_t frames, double constant, const int32_t* handles)
{
    RecordedCall call{&desc, frames, constant, {}};
    std::copy(handles, handles + desc.bufferCount, call.handles);
    static_cast<std::vector<RecordedCall>*>(user)->push_back(call);
}

// A module process on its own, its input ports fed directly, its outputs going nowhere (released).
template <class Def>
struct ModuleChain {
    explicit ModuleChain(int32_t ports)
    {
        Def::registerHandlers(&classRecord);
        definition = static_cast<Def*>(Def::create(&classRecord));
        services.context = context.get();
        process.reset(static_cast<CAudioProcessTerminalBase*>(definition->newProcess()));
        CAudioProcessSetup setup;
        setup.definition = definition;
        setup.services = &services;
        setup.groupScoped = false;
        process->configure(setup);
        process->bindParams();
        process->init();
        for (int32_t port = 0; port < ports; ++port) {
            CAudioLinkGeneration* generation = process->getInputPort(port, 0, 0.0)->beginGeneration(kRate);
            for (int32_t c = 0; c < kChannels; ++c)
                generation->addChannel(c, c, 0);
            inputs.push_back(generation);
        }
    }
    ~ModuleChain()
    {
        process.reset();
        delete definition;
    }

    void run()
    {
        for (CAudioLinkGeneration* generation : inputs) {
            for (int32_t c = 0; c < kChannels; ++c)
                generation->fifoForKey(c)->push(context->allocBuffer(kFrames * 8), kFrames);
        }
        process->process();
    }
    template <class Module>
    Module* module(int index) const
    {
        return static_cast<Module*>(process->instanceAt(index)->module);
    }
    // The kernel calls of the next blocks.
    std::vector<RecordedCall> record(int blocks)
    {
        std::vector<RecordedCall> calls;
        context->setCallObserver(&recordCall, &calls);
        for (int b = 0; b < blocks; ++b)
            run();
        context->setCallObserver(nullptr, nullptr);
        return calls;
    }

    CObjectClass classRecord;
    Def* definition = nullptr;
    std::unique_ptr<CQUELMContext> context = std::make_unique<CQUELMContext>();
    CAudioProcessServices services;
    std::unique_ptr<CAudioProcessTerminalBase> process;
    std::vector<CAudioLinkGeneration*> inputs;
};

// The recorded calls on a context of their own: one buffer per slot the process used, of the same
// capacity, at the same offsets.
struct Replay {
    Replay(const std::vector<RecordedCall>& recorded, const CQUELMContext& source, int32_t buffersPerBlock)
        : buffersPerBlock(buffersPerBlock)
    {
        std::map<int32_t, int32_t> slots;
        for (RecordedCall call : recorded) {
            for (int32_t b = 0; b < call.desc->bufferCount; ++b) {
                const int32_t slot = CQUELMContext::slotOf(call.handles[b]);
                auto found = slots.find(slot);
                if (found == slots.end())
                    found = slots.emplace(slot, context->allocBuffer(source.slot(slot).capacity)).first;
                call.handles[b] = CQUELMContext::makeHandle(CQUELMContext::slotOf(found->second),
                                                            CQUELMContext::offsetOf(call.handles[b]));
            }
            calls.push_back(call);
        }
        perBlock = calls.size() / kRecordedBlocks;
    }

    void run()
    {
        for (int32_t b = 0; b < buffersPerBlock; ++b)
            context->releaseBuffer(context->allocBuffer(kFrames * 8));
        for (size_t i = 0; i < perBlock; ++i) {
            const RecordedCall& call = calls[next];
            context->callKernel(*call.desc, call.frames, call.constant, call.handles);
            next = next + 1 == calls.size() ? 0 : next + 1;
        }
    }

    std::unique_ptr<CQUELMContext> context = std::make_unique<CQUELMContext>();
    std::vector<RecordedCall> calls;
    size_t perBlock = 0;
    size_t next = 0;
    int32_t buffersPerBlock;
};

void compare(const char* what, const std::function<void()>& viaModule, Replay& direct, int batches)
{
    bench::Contender module{viaModule};
    bench::Contender bare{[&] { direct.run(); }};
    bench::measure({&module, &bare}, batches);
    std::printf("| %s | %.0f | %.0f | %.0f | %.2f |\n", what, module.best * 1e9, bare.best * 1e9,
                (module.best - bare.best) * 1e9, module.best / bare.best);
}

// The delay line of the product's description, empty, holding delay frames.
void layOutLine(CModDelayModule* module, int32_t delay)
{
    delete module->ring;
    module->ring = new CAudioBufferRing(module->context);
    module->ring->blockSize = 1024;
    module->ring->crossfadeLength = 480;
    module->ring->setDelay(delay);
}

void benchDelay(bool transition, int batches)
{
    ModuleChain<CModDelayDef> chain(1);
    chain.run();
    for (int i = 0; i < kChannels; ++i)
        layOutLine(chain.module<CModDelayModule>(i), 960);
    for (int warm = 0; warm < 8; ++warm)
        chain.run();
    if (transition) {
        for (int i = 0; i < kChannels; ++i) {
            CAudioBufferRing* ring = chain.module<CModDelayModule>(i)->ring;
            ring->crossfadeLength = INT32_MAX;
            ring->setDelay(1200);
        }
    }
    const std::vector<RecordedCall> calls = chain.record(kRecordedBlocks);
    Replay direct(calls, *chain.context, 2 * kChannels);
    compare(
        transition ? "delay, during a transition" : "delay, at rest", [&] { chain.run(); }, direct, batches);
}

void benchHilbert(int batches)
{
    ModuleChain<CModHilbertMixDef> chain(2);
    chain.run();
    for (int i = 0; i < kChannels; ++i) {
        auto* module = chain.module<CModHilbertMixModule>(i);
        module->process->findPortBuffers(module->hilbertPorts, module->ports, module->entryCount, 1);
        double direct = 0.0;
        double hilbert = 0.0;
        CModHilbertMixModule::mixWeights(45.0, 0.0, direct, hilbert);
        module->context->releaseBuffer(module->mixGains);
        module->gainsContext = module->context;
        module->mixGains = module->context->allocBuffer(16);
        auto* weights = static_cast<double*>(module->context->address(module->mixGains));
        weights[0] = direct;
        weights[1] = hilbert;
        module->isPassThrough = 0;
    }
    for (int warm = 0; warm < 8; ++warm)
        chain.run();
    const std::vector<RecordedCall> calls = chain.record(kRecordedBlocks);
    Replay direct(calls, *chain.context, 3 * kChannels);
    compare(
        "Hilbert mix, 45 degrees", [&] { chain.run(); }, direct, batches);
}

} // namespace
} // namespace qor

int main(int argc, char** argv)
{
    const int batches = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    std::printf("%d-frame stereo host blocks at 48 kHz; best of %d batches\n\n", qor::kFrames, batches);
    std::printf("| module | module process, ns per block | same kernel calls directly | difference | ratio |\n");
    std::printf("|---|---:|---:|---:|---:|\n");
    const std::string only = argc > 2 ? argv[2] : "";
    if (only.empty() || only == "rest")
        qor::benchDelay(false, batches);
    if (only.empty() || only == "transition")
        qor::benchDelay(true, batches);
    if (only.empty() || only == "hilbert")
        qor::benchHilbert(batches);
    return 0;
}
