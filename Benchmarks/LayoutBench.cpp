// The layout engine on a window of 300 areas: a root with 10 top strips of 29 inline children
// each (balanced widths, so every child reads its parent's child count and offered width).
//   BM_LayoutFullPass:   every area queued for re-layout, then the pass (formulas rebuilt, all
//                        areas notified): the cost of a window's first layout.
//   BM_LayoutResize:     the root's width changes and the network propagates it: the cost of a
//                        window resize. Counter evaluations/node: evaluations per network node,
//                        against the full recompute in BM_LayoutFullPass (a value far above it
//                        would mean paths explode through shared nodes).
// Figures: docs/performance.md.
#include "Core/CErrorTrace.h"
#include "UI/Layout/CViewArea.h"
#include "UI/Layout/CViewAreaGraph.h"
#include "UI/Layout/CViewAreaUpdateHandler.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace qor {
namespace {

struct Window {
    static constexpr int kStrips = 10;
    static constexpr int kPerStrip = 29;

    Window()
    {
        areas.push_back(std::make_unique<CViewArea>(&handler, nullptr, false));
        root()->setWidthFixed(800);
        root()->setHeightFixed(600);
        for (int s = 0; s < kStrips; ++s) {
            auto strip = std::make_unique<CViewArea>(&handler, root(), false);
            strip->setPlacement(CViewArea::PLACE_TOP);
            strip->setWidthRatio(1.0);
            strip->setHeightFixed(40);
            strip->setInnerBorderLeft(2);
            CViewArea* parent = strip.get();
            areas.push_back(std::move(strip));
            for (int c = 0; c < kPerStrip; ++c) {
                auto child = std::make_unique<CViewArea>(&handler, parent, false);
                child->setPlacement(CViewArea::PLACE_INLINE);
                child->setWidthBalanced();
                child->setHeightFixed(20 + c % 5);
                child->setOuterBorderLeft(1);
                areas.push_back(std::move(child));
            }
        }
        pass();
    }
    ~Window()
    {
        while (!areas.empty())
            areas.pop_back(); // children first, the root (and its network) last
    }
    CViewArea* root() { return areas.front().get(); }
    void pass() { delete root()->update(); }
    int nodes() const { return static_cast<int>(areas.size()) * CViewArea::kPlainVars + kStrips * 2; }

    CViewAreaUpdateHandler handler;
    std::vector<std::unique_ptr<CViewArea>> areas;
};

void BM_LayoutFullPass(benchmark::State& state)
{
    Window window;
    int64_t evaluations = 0;
    for (auto _ : state) {
        for (auto& area : window.areas)
            area->graph->queueLayout(area.get());
        const int64_t before = window.root()->graph->evaluationCount;
        window.pass();
        evaluations += window.root()->graph->evaluationCount - before;
    }
    state.counters["evaluations/node"] =
        static_cast<double>(evaluations) / static_cast<double>(state.iterations()) / window.nodes();
}
BENCHMARK(BM_LayoutFullPass)->Unit(benchmark::kMicrosecond);

void BM_LayoutResize(benchmark::State& state)
{
    Window window;
    int64_t evaluations = 0;
    double width = 800;
    for (auto _ : state) {
        width = width == 800 ? 801 : 800;
        const int64_t before = window.root()->graph->evaluationCount;
        window.root()->setWidthFixed(width);
        window.pass();
        evaluations += window.root()->graph->evaluationCount - before;
    }
    state.counters["evaluations/node"] =
        static_cast<double>(evaluations) / static_cast<double>(state.iterations()) / window.nodes();
}
BENCHMARK(BM_LayoutResize)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace qor
