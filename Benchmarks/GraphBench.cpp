// Cost of the process graph around the kernel calls: a chain of 15 processes over 2 channels with
// 512-frame host blocks (one sub-block each), each process copying its input into a fresh buffer
// ("QUELM_copy"), beside the same kernel calls made directly on the same buffers. Two graphs:
// the fast path (one link per port channel) and the mixed path (every channel fed by two links from
// the previous process and summed with "QUELM_add2" before the copy).
//
//   bench_graph [batches [fast|mixed|composite]]      (default 15 batches, every part)
//   bench_graph count fast|nokernel|mixed graph|direct blocks
//
// The count form runs exactly that many host blocks of one contender after the warm-up, for an
// instruction counter (callgrind): the difference between two block counts, divided by the
// difference of the counts, is the instructions per host block, independent of the machine's load.
//
// The composite part (GraphCompositeBench.cpp) runs a composite of the product chain's shape and
// the time of one rebuild.
//
// A time is the best of the batches (each at least 20 ms); the graph's and the direct calls'
// batches alternate, so a busy machine slows both alike. The last column is the median over the
// rounds of the graph's batch against the direct calls' batch of the same round. Figures:
// docs/performance.md.
#include "BenchContender.h"
#include "GraphBenchProcess.h"
#include "GraphCompositeBench.h"

#include "Audio/CQUELMContext.h"
#include "Audio/Processes/CAudioProcessBase.h"
#include "Kernels/QUELMVectorKernels.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace qor {
namespace {

constexpr int kStages = 15;
constexpr int kChannels = 2;
constexpr int kFrames = 512;
constexpr double kRate = 48000.0;

// The chain, fed from outside the graph the way the plug-in instance feeds the host input.
struct Graph {
    Graph(int linksPerChannel, bool copy)
    {
        services.context = context.get();
        for (int s = 0; s < kStages; ++s) {
            auto* process = new CCopyProcess();
            process->copy = copy;
            CAudioProcessSetup setup;
            setup.services = &services;
            process->configure(setup);
            stages.emplace_back(process);
        }
        for (int l = 0; l < linksPerChannel; ++l) {
            CAudioLinkOutput* input = stages[0]->getInputPort(0, 0, 0.0);
            CAudioLinkGeneration* generation = input->beginGeneration(kRate);
            for (int32_t c = 0; c < kChannels; ++c)
                generation->addChannel(c, c, 0);
            inputs.push_back(generation);
        }
        for (int s = 1; s < kStages; ++s) {
            for (int l = 0; l < linksPerChannel; ++l)
                stages[s - 1]->connectTo(stages[s].get(), 0, 0);
        }
    }

    // One host block: the input buffers, then every process in order.
    void run()
    {
        for (int32_t c = 0; c < kChannels; ++c) {
            const int32_t handle = context->allocBuffer(kFrames * 8);
            context->retainBuffer(handle, static_cast<int32_t>(inputs.size()) - 1);
            for (CAudioLinkGeneration* generation : inputs)
                generation->fifoForKey(c)->push(handle, kFrames);
        }
        for (auto& stage : stages)
            stage->process();
    }

    std::unique_ptr<CQUELMContext> context = std::make_unique<CQUELMContext>();
    CAudioProcessServices services;
    std::vector<std::unique_ptr<CCopyProcess>> stages;
    std::vector<CAudioLinkGeneration*> inputs;
};

// The same kernel calls without the graph, on the graph's own context, in the graph's order: per
// stage the sums of the two inputs on the mixed path, the copies into fresh buffers (the last
// stage's dropped at once, as a block without a consumer is), then the inputs released. Taking and
// releasing buffers in the same order hands both contenders the same buffers for every call: the
// time of a copy depends on where its source and destination lie relative to each other (several
// nanoseconds per 4 KB copy), which would otherwise differ between two contexts.
void runDirect(CQUELMContext& context, bool mixed, bool copy)
{
    if (!copy) {
        // Without kernels only the input buffers remain (the fast path only).
        for (int32_t c = 0; c < kChannels; ++c)
            context.releaseBuffer(context.allocBuffer(kFrames * 8));
        return;
    }
    const int32_t links = mixed ? 2 : 1;
    int32_t in[kChannels];
    for (int32_t c = 0; c < kChannels; ++c) {
        in[c] = context.allocBuffer(kFrames * 8);
        context.retainBuffer(in[c], links - 1);
    }
    for (int s = 0; s < kStages; ++s) {
        const bool last = s + 1 == kStages;
        int32_t sum[kChannels];
        for (int32_t c = 0; c < kChannels; ++c) {
            sum[c] = in[c];
            if (mixed) {
                sum[c] = context.allocBuffer(kFrames * 8);
                context.callKernel(QUELM_add2, kFrames, 0.0, sum[c], in[c], in[c]);
            }
        }
        int32_t out[kChannels];
        for (int32_t c = 0; c < kChannels; ++c) {
            out[c] = context.allocBuffer(kFrames * 8);
            context.callKernel(QUELM_copy, kFrames, 0.0, out[c], sum[c]);
            if (last)
                context.releaseBuffer(out[c]);
            else
                context.retainBuffer(out[c], links - 1);
        }
        for (int32_t c = 0; mixed && c < kChannels; ++c)
            context.releaseBuffer(sum[c]);
        for (int32_t l = 0; l < links; ++l) {
            for (int32_t c = 0; c < kChannels; ++c)
                context.releaseBuffer(in[c]);
        }
        for (int32_t c = 0; c < kChannels; ++c)
            in[c] = out[c];
    }
}

void compare(const char* path, bool mixed, bool copy, int batches)
{
    Graph graph(mixed ? 2 : 1, copy);
    CQUELMContext& context = *graph.context;
    for (int warm = 0; warm < 64; ++warm) {
        graph.run();
        runDirect(context, mixed, copy);
    }
    bench::Contender viaGraph{[&] { graph.run(); }};
    bench::Contender direct{[&] { runDirect(context, mixed, copy); }};
    // The rounds of bench::measure, keeping each round's ratio as well: a change of load between
    // rounds moves both batches of a round alike, where the two best batches may come from rounds
    // under different load.
    viaGraph.calibrate();
    direct.calibrate();
    std::vector<double> ratios;
    for (int batch = 0; batch < batches; ++batch) {
        const double graphBatch = viaGraph.runBatch();
        ratios.push_back(graphBatch / direct.runBatch());
    }
    std::sort(ratios.begin(), ratios.end());
    const double medianRatio = ratios[ratios.size() / 2];
    const double graphNs = viaGraph.best * 1e9;
    const double directNs = direct.best * 1e9;
    if (!copy) {
        std::printf("| %s | %.0f | %.0f | %.1f | %.1f | — | — |\n", path, graphNs, directNs, graphNs / kStages,
                    (graphNs - directNs) / kStages);
        return;
    }
    std::printf("| %s | %.0f | %.0f | %.1f | %.1f | %.1f %% | %.1f %% |\n", path, graphNs, directNs, graphNs / kStages,
                (graphNs - directNs) / kStages, 100.0 * (graphNs - directNs) / directNs, 100.0 * (medianRatio - 1.0));
}

// One contender for a fixed number of blocks, after the same warm-up as compare.
int countBlocks(const char* path, const char* contender, long blocks)
{
    const bool mixed = std::strcmp(path, "mixed") == 0;
    const bool copy = std::strcmp(path, "nokernel") != 0;
    if (!mixed && copy && std::strcmp(path, "fast") != 0) {
        std::fprintf(stderr, "unknown path %s\n", path);
        return 2;
    }
    const bool viaGraph = std::strcmp(contender, "graph") == 0;
    if (!viaGraph && std::strcmp(contender, "direct") != 0) {
        std::fprintf(stderr, "unknown contender %s\n", contender);
        return 2;
    }
    Graph graph(mixed ? 2 : 1, copy);
    CQUELMContext& context = *graph.context;
    for (int warm = 0; warm < 64; ++warm) {
        graph.run();
        runDirect(context, mixed, copy);
    }
    for (long b = 0; b < blocks; ++b) {
        if (viaGraph)
            graph.run();
        else
            runDirect(context, mixed, copy);
    }
    return 0;
}

} // namespace
} // namespace qor

int main(int argc, char** argv)
{
    if (argc == 5 && std::strcmp(argv[1], "count") == 0)
        return qor::countBlocks(argv[2], argv[3], std::max(0L, std::atol(argv[4])));
    const int batches = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    const char* only = argc > 2 ? argv[2] : "";
    const bool all = *only == 0;
    const bool fast = all || std::strcmp(only, "fast") == 0;
    const bool mixed = all || std::strcmp(only, "mixed") == 0;
    if (fast || mixed) {
        std::printf("%d processes x %d channels, %d-frame host blocks; best of %d batches\n\n", qor::kStages,
                    qor::kChannels, qor::kFrames, batches);
        std::printf("| path | graph, ns per host block | same kernel calls directly | graph, ns per process "
                    "sub-block | overhead per process sub-block | overhead / kernel time | the same, median of the "
                    "rounds' ratios |\n");
        std::printf("|---|---:|---:|---:|---:|---:|---:|\n");
    }
    if (fast) {
        qor::compare("fast", false, true, batches);
        qor::compare("fast, no kernel (buffers passed on)", false, false, batches);
    }
    if (mixed)
        qor::compare("mixed", true, true, batches);
    if (all || std::strcmp(only, "composite") == 0)
        qor::bench::runCompositeBench(batches);
    return 0;
}
