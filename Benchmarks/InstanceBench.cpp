// Cost of the plug-in instance around its graph, on the instance tests' shared tree
// (Tests/Audio/Instance/Fixtures/SharedData.xml, whose main process is one 64-frame delay that the
// parameter "lat-off" takes out of the chain):
//   - one stereo host block of 512 frames (32-bit host buffers) through an instance whose chain is
//     a pass-through ("lat-off" 1: the composite forwards its input to the output process), and
//     through one whose chain holds the delay module, beside the anchor: the same samples widened
//     to 64 bits and narrowed back by plain loops (what the instance's feeding and pulling cost at
//     the least). Each as % of one core's real-time budget for 512 frames at 48 kHz;
//   - creating an instance (init, start, configuration, first resume); its deletion is not timed.
// With "product", the module's own description instead: one stereo host block of 512 frames
// through the product's chain at 44.1, 48 and 96 kHz, at default settings, with every stage on
// (phase rotation, delay, swap, polarity, mono mix) and with every stage on while an editor
// watches the meters, beside the same anchor. (One process starts one shared tree, so the
// pass-through figures come from the run without "product".)
//
//   bench_instance [batches] [product]      (default 15)
//   bench_instance first [samples] [--editor] [MODULE...]    (FirstInstanceBench.cpp)
//
// A time is the best of the batches (each at least 20 ms); the contenders' batches alternate, so a
// busy machine slows them alike. Figures: docs/performance.md.
#include "BenchContender.h"
#include "BenchFail.h"
#include "FirstInstanceBench.h"

#include "Audio/CAudioExtParam.h"
#include "Audio/Instance/CAudioWrapper.h"
#include "Audio/Viz/CAudioVizCollector.h"
#include "Core/CApplication.h"
#include "Core/CApplicationData.h"
#include "Core/CErrorTrace.h"
#include "Core/CTimerClass.h"
#include "Core/CWindowClass.h"
#include "Core/EmbeddedResource.h"
#include "Module/FactoryTable.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace qor {
extern const EmbeddedResource qorInstanceBenchResources[];
extern const EmbeddedResource qorEmbeddedResources[];

namespace {

constexpr int32_t kFrames = 512;
constexpr double kRate = 48000.0;

[[noreturn]] void fail(const char* what, CErrorTrace* chain)
{
    bench::fail("bench_instance", what, chain);
}

// A host that answers nothing.
class QuietInstance : public CAudioWrapper {
public:
    void notifyHostParamChange(int32_t, double) override {}
    int64_t requestHostDisplayUpdate() override { return 0; }
    int64_t beginHostEdit(int32_t) override { return 0; }
    int64_t endHostEdit(int32_t) override { return 0; }
};

// Host parameter values (normalised) of the product's instance, by host index.
struct HostValue {
    int32_t index;
    double value;
};

std::unique_ptr<QuietInstance> makeProductInstance(double rate, std::initializer_list<HostValue> values, bool watched)
{
    auto instance = std::make_unique<QuietInstance>();
    if (CErrorTrace* chain = instance->init())
        fail("init", chain);
    instance->start();
    for (const HostValue& v : values)
        instance->hostParam(v.index)->setNormalizedValue(v.value);
    instance->setBlockSize(kFrames);
    instance->setSampleRate(rate);
    instance->setIOChannelCounts(2, 2);
    instance->setDoublePrecision(false, false);
    instance->resume();
    instance->clearLatencyChange();
    if (watched) {
        for (const char* meter : {"plugin.modMain.modLYR305.modMeterOut", "plugin.modMain.modLYR305.modMeterRLDiff",
                                  "plugin.modMain.modLYR305.modCorr"})
            instance->vizCollector->listenViz(instance->vizCollector->getVizEntry(CString(meter)));
    }
    return instance;
}

std::unique_ptr<QuietInstance> makeInstance(bool passThrough)
{
    auto instance = std::make_unique<QuietInstance>();
    if (CErrorTrace* chain = instance->init())
        fail("init", chain);
    instance->start();
    instance->setBlockSize(kFrames);
    instance->setSampleRate(kRate);
    instance->setIOChannelCounts(2, 2);
    instance->setDoublePrecision(false, false);
    if (passThrough)
        instance->hostParam(0)->setNormalizedValue(1.0);
    instance->resume();
    instance->clearLatencyChange();
    return instance;
}

} // namespace
} // namespace qor

int main(int argc, char** argv)
{
    using namespace qor;
    if (argc > 1 && (std::string(argv[1]) == "first" || std::string(argv[1]) == "first-child"))
        return bench::runFirstInstance(argc, argv);
    const int batches = argc > 1 ? std::atoi(argv[1]) : 15;
    const bool product = argc > 2 && std::string(argv[2]) == "product";

    // Settings in a folder of the benchmark's own, never the user's.
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "bench_instance_settings";
    const std::string root = folder.string();
    CApplicationData::CFolderRoots roots;
    roots.perUser = CString((root + "/user").c_str());
    roots.allUsers = CString((root + "/all").c_str());
    roots.module = CString((root + "/module").c_str());
    CGlobalData.setFolderRoots(&roots);
    CLocalData.setFolderRoots(&roots);

    if (CErrorTrace* chain = CWindowClass::processClasses().init(CString("Bench LYR-305 ")))
        fail("window classes", chain);
    if (CErrorTrace* chain = CTimerClass::processClass().init(CString("Bench LYR-305 vst ")))
        fail("timer class", chain);
    auto* application = new CApplication();
    if (CErrorTrace* chain =
            application->init(qorFactoryTable, product ? qorEmbeddedResources : qorInstanceBenchResources))
        fail("start-up", chain);
    application->finalize();

    std::vector<float> in0(kFrames), in1(kFrames), out0(kFrames), out1(kFrames);
    for (int32_t f = 0; f < kFrames; ++f) {
        in0[static_cast<size_t>(f)] = static_cast<float>(f % 97) / 97.0f;
        in1[static_cast<size_t>(f)] = static_cast<float>(f % 89) / 89.0f;
    }
    const void* inputs[] = {in0.data(), in1.data()};
    void* outputs[] = {out0.data(), out1.data()};

    // The anchor: the host's samples widened to 64 bits and narrowed back by plain loops, the
    // least that feeding and pulling the graph can cost.
    std::vector<double> wide0(kFrames), wide1(kFrames);
    bench::Contender anchor{[&] {
        for (int32_t f = 0; f < kFrames; ++f) {
            wide0[static_cast<size_t>(f)] = in0[static_cast<size_t>(f)];
            wide1[static_cast<size_t>(f)] = in1[static_cast<size_t>(f)];
        }
        for (int32_t f = 0; f < kFrames; ++f) {
            out0[static_cast<size_t>(f)] = static_cast<float>(wide0[static_cast<size_t>(f)]);
            out1[static_cast<size_t>(f)] = static_cast<float>(wide1[static_cast<size_t>(f)]);
        }
    }};

    if (product) {
        // Host indices: 2 PhEnab, 3 DlyEnab, 4 MonoMix, 5 LRSwap, 6 DelayL, 9 PhaseR, 10 PhInvL.
        const std::initializer_list<HostValue> allOn = {{2, 1.0},  {3, 1.0},  {4, 1.0}, {5, 1.0},
                                                        {6, 0.75}, {9, 0.25}, {10, 1.0}};
        std::printf("%-44s %12s %14s %10s\n", "product, 512-frame stereo block", "time (us)", "% of a core",
                    "/ anchor");
        for (const double rate : {44100.0, 48000.0, 96000.0}) {
            auto defaults = makeProductInstance(rate, {}, false);
            auto stages = makeProductInstance(rate, allOn, false);
            auto metered = makeProductInstance(rate, allOn, true);
            bench::Contender atDefaults{[&] { defaults->processBlock(inputs, outputs, kFrames); }};
            bench::Contender everyStage{[&] { stages->processBlock(inputs, outputs, kFrames); }};
            bench::Contender withMeters{[&] { metered->processBlock(inputs, outputs, kFrames); }};
            bench::measure({&anchor, &atDefaults, &everyStage, &withMeters}, batches);
            const double budget = kFrames / rate;
            const struct {
                const char* name;
                const bench::Contender& c;
            } rows[] = {{"anchor: widen and narrow", anchor},
                        {"defaults", atDefaults},
                        {"every stage on", everyStage},
                        {"every stage on, meters watched", withMeters}};
            for (const auto& row : rows)
                std::printf("%6.1f kHz %-33s %12.3f %14.4f %10.1f\n", rate / 1000.0, row.name, row.c.best * 1e6,
                            100.0 * row.c.best / budget, row.c.best / anchor.best);
        }
    } else {
        auto pass = makeInstance(true);
        auto delay = makeInstance(false);
        bench::Contender passBlock{[&] { pass->processBlock(inputs, outputs, kFrames); }};
        bench::Contender delayBlock{[&] { delay->processBlock(inputs, outputs, kFrames); }};
        bench::measure({&anchor, &passBlock, &delayBlock}, batches);
        const double budget = kFrames / kRate;
        std::printf("%-34s %12s %14s %10s\n", "512-frame stereo block", "time (us)", "% of a core", "/ anchor");
        std::printf("%-34s %12.3f %14.4f %10.1f\n", "anchor: widen and narrow", anchor.best * 1e6,
                    100.0 * anchor.best / budget, 1.0);
        std::printf("%-34s %12.3f %14.4f %10.1f\n", "instance, pass-through chain", passBlock.best * 1e6,
                    100.0 * passBlock.best / budget, passBlock.best / anchor.best);
        std::printf("%-34s %12.3f %14.4f %10.1f\n", "instance, 64-frame delay chain", delayBlock.best * 1e6,
                    100.0 * delayBlock.best / budget, delayBlock.best / anchor.best);
    }

    // Creation: the first instance of the process pays for first uses (class records are made at
    // start-up, so little); the figures are the first, the best and the median of the rest.
    std::vector<double> times;
    for (int i = 0; i < 3 * batches; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        auto instance = makeInstance(false);
        times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    const double first = times.front();
    std::vector<double> rest(times.begin() + 1, times.end());
    std::sort(rest.begin(), rest.end());
    std::printf("%-34s %10.3f ms first, %.3f ms best, %.3f ms median (goal <= 20 ms)\n",
                "instance creation + first resume", first * 1e3, rest.front() * 1e3, rest[rest.size() / 2] * 1e3);

    CApplication::releaseProcessState();
    CGlobalData.setFolderRoots(nullptr);
    CLocalData.setFolderRoots(nullptr);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return 0;
}
