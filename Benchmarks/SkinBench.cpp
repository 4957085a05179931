// Loading the skin at start-up: the 42 data sets of the module's embedded skin (26 image sets, 10
// fonts, 5 palettes, the brush set) read as the resource objects read them, beside one memcpy of
// the same bytes. Counts the allocations per load with the framework allocator's observer (global
// new and delete go to that allocator, as in the product). Figures: docs/performance.md.
#include "Core/CDataSet.h"
#include "Core/CErrorTrace.h"
#include "Core/CMemPool.h"
#include "Core/CResourceDirectory.h"
#include "Core/CString.h"
#include "Core/EmbeddedResource.h"
#include "Core/UiScale.h"
#include "Other/CBrushSet.h"
#include "Other/CFont.h"
#include "Other/CImageSet.h"
#include "Other/CPalette.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace qor {
namespace {

std::atomic<long long> g_allocations{0};

// Called by the framework allocator for every request, operator new's included.
void countAllocation(size_t)
{
    g_allocations.fetch_add(1, std::memory_order_relaxed);
}

struct SkinEntry {
    std::string name;
    const uint8_t* bytes;
    int32_t size;
};

// The skin's entries of the module's table, entered in the resource directory once.
const std::vector<SkinEntry>& skinEntries()
{
    static const std::vector<SkinEntry> entries = [] {
        std::vector<SkinEntry> out;
        for (const EmbeddedResource* entry = qorEmbeddedResources; entry->data != nullptr; ++entry) {
            const std::string name = entry->name;
            if (name.rfind("../../../Gfx/", 0) != 0)
                continue;
            const uint8_t* d = entry->data;
            const int32_t size = int32_t(d[0] | d[1] << 8 | d[2] << 16 | uint32_t(d[3]) << 24);
            registerResource(CString(name.c_str()), d + 4, size);
            out.push_back({name, d + 4, size});
        }
        return out;
    }();
    return entries;
}

// The kinds of data sets by the ending of their names, as the second argument of BM_SkinLoad
// selects them (4: all).
const char* const kKinds[] = {".is", ".fnt", ".pal", ".bs"};

bool endsWith(const std::string& name, const char* tail)
{
    const size_t length = std::strlen(tail);
    return name.size() >= length && name.compare(name.size() - length, std::string::npos, tail) == 0;
}

bool ofKind(const std::string& name, int64_t kind)
{
    return kind < 0 || kind > 3 || endsWith(name, kKinds[kind]);
}

std::unique_ptr<CDataSet> makeDataSet(const std::string& name)
{
    if (ofKind(name, 0))
        return std::make_unique<CImageSet>();
    if (ofKind(name, 1))
        return std::make_unique<CFont>();
    if (ofKind(name, 2))
        return std::make_unique<CPalette>();
    return std::make_unique<CBrushSet>();
}

// Args: the UI scale in per cent; the kind of data set (0 image sets, 1 fonts, 2 palettes, 3 the
// brush set, 4 all).
void BM_SkinLoad(benchmark::State& state)
{
    uiScale = state.range(0) / 100.0;
    std::vector<SkinEntry> entries;
    for (const SkinEntry& entry : skinEntries())
        if (ofKind(entry.name, state.range(1)))
            entries.push_back(entry);
    long long allocations = 0;
    int64_t bytes = 0;
    memSetAllocObserver(countAllocation);
    for (auto _ : state) {
        std::vector<std::unique_ptr<CDataSet>> loaded;
        const long long before = g_allocations.load();
        for (const SkinEntry& entry : entries) {
            loaded.push_back(makeDataSet(entry.name));
            if (CErrorTrace* chain = loaded.back()->load(CString(entry.name.c_str()))) {
                delete chain;
                state.SkipWithError("a skin data set does not load");
                return;
            }
            bytes += entry.size;
        }
        allocations += g_allocations.load() - before;
        state.PauseTiming();
        loaded.clear();
        state.ResumeTiming();
    }
    memSetAllocObserver(nullptr);
    uiScale = 1.0;
    state.SetBytesProcessed(bytes);
    state.counters["allocations"] = benchmark::Counter(double(allocations) / double(state.iterations()));
    state.counters["data_sets"] = double(entries.size());
}
BENCHMARK(BM_SkinLoad)
    ->Args({100, 4})
    ->Args({125, 4})
    ->Args({100, 0})
    ->Args({100, 1})
    ->Args({100, 2})
    ->Args({100, 3})
    ->Unit(benchmark::kMillisecond);

// The anchor: every byte of the skin copied once.
void BM_SkinMemcpy(benchmark::State& state)
{
    const std::vector<SkinEntry>& entries = skinEntries();
    size_t total = 0;
    for (const SkinEntry& entry : entries)
        total += size_t(entry.size);
    std::vector<uint8_t> target(total);
    for (auto _ : state) {
        size_t at = 0;
        for (const SkinEntry& entry : entries) {
            std::memcpy(target.data() + at, entry.bytes, size_t(entry.size));
            at += size_t(entry.size);
        }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(total));
}
BENCHMARK(BM_SkinMemcpy)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace qor

BENCHMARK_MAIN();
