// Cost of the module framework around its kernels: per 512-frame stereo host block, the delay
// module at rest and during a transition, the Hilbert mix, the IIR filter module with 30 biquad
// sections per channel, the mid/side module inline, the bypass during its cross-fade and the
// latency uniformer at rest, and the multi-band correlation meter (30 bands, each an IIR band
// filter process linked to a correlation meter process), each run as a terminal process fed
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
// The IIR filter runs 30 general-form band-pass sections (40 Hz to 16 kHz) in series per channel,
// designed by a generator of the bench's own that the modules are given directly. The mid/side
// module serves both channels ("is-terminal-whole") inline at a side mix of 25 %; the bypass is
// switched to its dry input (port 1) in a cross-fade that never ends; the uniformer has the
// product's table (2289 frames at 48 kHz). The bench sets these on the module objects directly,
// since it builds no parameter tree.
//
//   bench_modules [batches [rest|transition|hilbert|iir|midside|bypass|uniformer|corr]]
//                                                           (default 15 batches, every case)
//
// A time is the best of the batches (each at least 20 ms); the contenders' batches alternate, so
// a busy machine slows them alike. Figures: docs/performance.md.
#include "BenchContender.h"

#include "Audio/CQUELMContext.h"
#include "Audio/Modules/CAudioModuleInstance.h"
#include "Audio/Filters/CAudioFilterDesc.h"
#include "Audio/Filters/CQUELMFilterWorkspace.h"
#include "Audio/Modules/CModBypassModule.h"
#include "Audio/Modules/CModDelayModule.h"
#include "Audio/Modules/CModFilterIIRModule.h"
#include "Audio/Modules/CModHilbertMixModule.h"
#include "Audio/Modules/CModLatencyUniformerModule.h"
#include "Audio/Modules/CModMSModModule.h"
#include "Audio/Modules/CModMeterCorrModule.h"
#include "Audio/CAudioEnv.h"
#include "Audio/Viz/CAudioVizCollector.h"
#include "Kernels/QUELMMidSideKernels.h"
#include "Audio/Processes/CAudioBufferRing.h"
#include "Core/CObjectClass.h"

#include <algorithm>
#include <climits>
#include <cmath>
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

// The kernel calls that blocks runs of run make on context.
template <class Run>
std::vector<RecordedCall> recordBlocks(CQUELMContext& context, int blocks, Run run)
{
    std::vector<RecordedCall> calls;
    context.setCallObserver(&recordCall, &calls);
    for (int b = 0; b < blocks; ++b)
        run();
    context.setCallObserver(nullptr, nullptr);
    return calls;
}

// The terminal process of definition, named name, bound and initialised, its parameters bound for
// every group.
CAudioProcessTerminalBase* makeTerminal(CAudioProcessDefBase* definition, const CAudioProcessServices* services,
                                        const std::string& name)
{
    auto* process = static_cast<CAudioProcessTerminalBase*>(definition->newProcess());
    CAudioProcessSetup setup;
    setup.name = CString(name.c_str());
    setup.definition = definition;
    setup.services = services;
    setup.groupScoped = false;
    process->configure(setup);
    process->bindParams();
    process->init();
    return process;
}

// A module process on its own, its input ports fed directly, its outputs going nowhere (released).
template <class Def>
struct ModuleChain {
    // whole: one module for both channels ("is-terminal-whole"); prepare(definition) runs before
    // the process is made.
    explicit ModuleChain(int32_t ports, bool whole = false, const std::function<void(Def*)>& prepare = {})
    {
        Def::registerHandlers(&classRecord);
        definition = static_cast<Def*>(Def::create(&classRecord));
        definition->isTerminalWhole = whole;
        if (prepare)
            prepare(definition);
        services.context = context.get();
        process.reset(makeTerminal(definition, &services, ""));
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
        return recordBlocks(*context, blocks, [this] { run(); });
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

// Eight blocks to settle, then the process beside the replay of its own calls of the next
// blocks; buffersPerBlock as the process takes them (host inputs and module outputs).
template <class Chain>
void warmAndCompare(const char* what, Chain& chain, int32_t buffersPerBlock, int batches)
{
    for (int warm = 0; warm < 8; ++warm)
        chain.run();
    const std::vector<RecordedCall> calls = chain.record(kRecordedBlocks);
    Replay direct(calls, *chain.context, buffersPerBlock);
    compare(
        what, [&] { chain.run(); }, direct, batches);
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
    warmAndCompare("Hilbert mix, 45 degrees", chain, 3 * kChannels, batches);
}

void benchMidSide(int batches)
{
    ModuleChain<CModMSModDef> chain(1, true);
    chain.run();
    auto* module = chain.module<CModMSModModule>(0);
    double mid = 0.0;
    double side = 0.0;
    CModMSModModule::mixFactors(0.25, mid, side);
    module->context->releaseBuffer(module->msGains);
    module->gainsContext = module->context;
    module->msGains = module->context->allocBuffer(16);
    auto* gains = static_cast<double*>(module->context->address(module->msGains));
    gains[0] = mid;
    gains[1] = side;
    module->msKernel = &QUELM_msmodinl;
    module->needsKernel = 1;
    module->isPanActive = 0;
    warmAndCompare("mid/side, inline at 25 %", chain, 2 * kChannels, batches);
}

void benchBypass(int batches)
{
    ModuleChain<CModBypassDef> chain(2);
    chain.run();
    CAudioProcessTerminalBase& process = *chain.process;
    process.xfadeFrames = INT32_MAX / 2;
    for (int i = 0; i < kChannels; ++i) {
        CAudioModuleInstance* instance = process.instanceAt(i);
        process.renewModule(instance);
        process.fadingInstances.append(instance);
        static_cast<CModBypassModule*>(instance->module)->isEnabled = 1;
    }
    warmAndCompare("bypass, during its cross-fade", chain, 3 * kChannels, batches);
}

void benchUniformer(int batches)
{
    ModuleChain<CModLatencyUniformerDef> chain(1, false, [](CModLatencyUniformerDef* definition) {
        definition->parse(CString("44100=2114;48000=2289;88200=4099;96000=4450"));
    });
    warmAndCompare("latency uniformer, at rest", chain, 2 * kChannels, batches);
}

// kSections band-pass biquads of the general form, centres spread evenly in octaves.
class BenchBandGen : public CAudioFilterGen {
public:
    static constexpr int kSections = 30;

    void design(CAudioFilterDesc& desc, double sampleRate, const double*, int32_t, const CAudioFilterParamNames&,
                CQUELMContext* context, const double*) const override
    {
        for (int i = 0; i < kSections; ++i) {
            const double w0 =
                2.0 * 3.141592653589793 * 40.0 * std::exp2(i * std::log2(400.0) / (kSections - 1)) / sampleRate;
            const double alpha = std::sin(w0) / (2.0 * 1.41);
            const double coeffs[6] = {alpha, 0.0, -alpha, 1.0 + alpha, -2.0 * std::cos(w0), 1.0 - alpha};
            appendBiquad(desc, context, CQUELMFilterWorkspace::kGeneralSetId, coeffs);
        }
    }
};

void benchIIR(int batches)
{
    ModuleChain<CModFilterIIRDef> chain(1);
    chain.run();
    BenchBandGen generator;
    for (int i = 0; i < kChannels; ++i) {
        auto* module = chain.module<CModFilterIIRModule>(i);
        module->generator = &generator;
        module->designSections();
    }
    // Per channel the host input, the buffers between the sections and the output.
    warmAndCompare("IIR filter, 30 sections", chain, kChannels * (1 + BenchBandGen::kSections), batches);
    for (int i = 0; i < kChannels; ++i)
        chain.module<CModFilterIIRModule>(i)->generator = nullptr;
}

// One band-pass biquad of the general form around centre Hz.
class BenchOneBandGen : public CAudioFilterGen {
public:
    explicit BenchOneBandGen(double centre) : m_centre(centre) {}

    void design(CAudioFilterDesc& desc, double sampleRate, const double*, int32_t, const CAudioFilterParamNames&,
                CQUELMContext* context, const double*) const override
    {
        const double w0 = 2.0 * 3.141592653589793 * m_centre / sampleRate;
        const double alpha = std::sin(w0) / (2.0 * 1.41);
        const double coeffs[6] = {alpha, 0.0, -alpha, 1.0 + alpha, -2.0 * std::cos(w0), 1.0 - alpha};
        appendBiquad(desc, context, CQUELMFilterWorkspace::kGeneralSetId, coeffs);
    }

private:
    double m_centre;
};

// The multi-band correlation meter as the product lays it out: per band an IIR filter process (one
// band-pass biquad per channel) linked to a correlation meter process for both channels, all on
// one context and fed the same stereo host input, the meters posting their readings (30 per
// second) into a collector.
struct CorrBands {
    static constexpr int kBands = 30;

    CorrBands()
    {
        CModFilterIIRDef::registerHandlers(&filterClass);
        CModMeterCorrDef::registerHandlers(&meterClass);
        filterDef = static_cast<CModFilterIIRDef*>(CModFilterIIRDef::create(&filterClass));
        meterDef = static_cast<CModMeterCorrDef*>(CModMeterCorrDef::create(&meterClass));
        meterDef->isTerminalWhole = true;
        env.vizFps = 30.0;
        services.env = &env;
        services.context = context.get();
        services.vizCollector = &viz;
        for (int band = 0; band < kBands; ++band) {
            const std::string name = "bench.band" + std::to_string(band);
            filters.emplace_back(makeTerminal(filterDef, &services, name + ".flt"));
            meters.emplace_back(makeTerminal(meterDef, &services, name + ".mod"));
            filters.back()->connectTo(meters.back().get(), 0, 0);
            CAudioLinkGeneration* generation = filters.back()->getInputPort(0, 0, 0.0)->beginGeneration(kRate);
            for (int32_t c = 0; c < kChannels; ++c)
                generation->addChannel(c, c, 0);
            inputs.push_back(generation);
            generators.push_back(
                std::make_unique<BenchOneBandGen>(40.0 * std::exp2(band * std::log2(400.0) / (kBands - 1))));
        }
        run();
        for (int band = 0; band < kBands; ++band) {
            for (int i = 0; i < kChannels; ++i) {
                auto* module =
                    static_cast<CModFilterIIRModule*>(filters[static_cast<size_t>(band)]->instanceAt(i)->module);
                module->generator = generators[static_cast<size_t>(band)].get();
                module->designSections();
            }
        }
    }
    ~CorrBands()
    {
        for (auto& filter : filters) {
            for (int i = 0; i < filter->instances.count(); ++i)
                static_cast<CModFilterIIRModule*>(filter->instanceAt(i)->module)->generator = nullptr;
        }
        filters.clear();
        meters.clear();
        delete filterDef;
        delete meterDef;
    }

    // One host block: the two input buffers shared by every band, then each band's filter and meter.
    void run()
    {
        for (int32_t c = 0; c < kChannels; ++c) {
            const int32_t input = context->allocBuffer(kFrames * 8);
            context->retainBuffer(input, kBands - 1);
            for (CAudioLinkGeneration* generation : inputs)
                generation->fifoForKey(c)->push(input, kFrames);
        }
        for (int band = 0; band < kBands; ++band) {
            filters[static_cast<size_t>(band)]->process();
            meters[static_cast<size_t>(band)]->process();
        }
    }
    std::vector<RecordedCall> record(int blocks)
    {
        return recordBlocks(*context, blocks, [this] { run(); });
    }

    CObjectClass filterClass;
    CObjectClass meterClass;
    CModFilterIIRDef* filterDef = nullptr;
    CModMeterCorrDef* meterDef = nullptr;
    CAudioEnv env;
    CAudioVizCollector viz;
    std::unique_ptr<CQUELMContext> context = std::make_unique<CQUELMContext>();
    CAudioProcessServices services;
    std::vector<std::unique_ptr<BenchOneBandGen>> generators;
    std::vector<std::unique_ptr<CAudioProcessTerminalBase>> filters;
    std::vector<std::unique_ptr<CAudioProcessTerminalBase>> meters;
    std::vector<CAudioLinkGeneration*> inputs;
};

void benchCorrelation(int batches)
{
    // The collector must outlive the meters' handles, and the band generators the filters.
    auto bands = std::make_unique<CorrBands>();
    for (int warm = 0; warm < 8; ++warm)
        bands->run();
    const std::vector<RecordedCall> calls = bands->record(kRecordedBlocks);
    // Per block the two host inputs and each band's two filter outputs; the readings' buffers are
    // taken by the replayed calls' own handles.
    Replay direct(calls, *bands->context, kChannels * (1 + CorrBands::kBands));
    bench::Contender module{[&] { bands->run(); }};
    bench::Contender bare{[&] { direct.run(); }};
    bench::measure({&module, &bare}, batches);
    std::printf("| correlation meter, %d bands, ns per frame | %.1f | %.1f | %.1f | %.2f |\n", CorrBands::kBands,
                module.best * 1e9 / kFrames, bare.best * 1e9 / kFrames, (module.best - bare.best) * 1e9 / kFrames,
                module.best / bare.best);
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
    if (only.empty() || only == "iir")
        qor::benchIIR(batches);
    if (only.empty() || only == "midside")
        qor::benchMidSide(batches);
    if (only.empty() || only == "bypass")
        qor::benchBypass(batches);
    if (only.empty() || only == "uniformer")
        qor::benchUniformer(batches);
    if (only.empty() || only == "corr")
        qor::benchCorrelation(batches);
    return 0;
}
