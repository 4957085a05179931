// Forward + inverse real FFT of N = 2^n doubles at processor levels 0 (SSE2), 2 (SSSE3), 4 (SSE4.1)
// and 5 (AVX) side by side, for comparing the levels with each other on a shared machine.
//
//   bench_fft_levels [--runs R] [--place OFFSET] [minOrder [maxOrder]]   (default 5 runs, orders 6 .. 20)
//   bench_fft_levels --count LEVEL ORDER ROUNDS
//   bench_fft_levels --digest [minOrder [maxOrder]]
//
// The first form takes R runs; the runs are the outer loop, so a load burst hits one run of every
// size rather than every run of one size. In a run, each size's levels are timed by the best of 61
// batches of at least 1 ms (at least one round trip), the levels' batches in turn, the copy of the
// input subtracted. It prints per size the median time of each level and, for levels 2, 4 and 5, the
// ratio to level 0 of every run and their median. --place puts every level's work area 32 bytes
// after a 4 KiB boundary and the data OFFSET bytes (a multiple of 32 below 4096) after that, the
// same for all levels and runs (see Placement).
//
// The second form runs ROUNDS round trips of one level and size inside countedRoundTrips(), after
// one untimed round trip, for an instruction and cache count restricted to them:
//   valgrind --tool=callgrind --toggle-collect='*countedRoundTrips*' --cache-sim=yes
//            --D1=49152,12,64 bench_fft_levels --count 2 14 10
//
// The third form prints, per size and level, a digest of the bits of the forward spectrum and of
// the round trip's result, for checking that a change to the code leaves every result unchanged
// (run the builds before and after and compare the outputs).
#include "BenchContender.h"
#include "FftBenchLevel.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using qor::bench::Contender;
using qor::bench::FftLevel;

std::vector<double> testInput(size_t n)
{
    std::vector<double> input(n);
    for (size_t i = 0; i < n; ++i)
        input[i] = std::sin(0.001 * double(i * i % 10007)) + 0.25 * std::cos(double(i));
    return input;
}

__attribute__((noinline)) void countedRoundTrips(const FftLevel& level, double* data, const double* input, size_t n,
                                                 int rounds)
{
    for (int r = 0; r < rounds; ++r) {
        std::memcpy(data, input, n * sizeof(double));
        level.roundTrip(data);
    }
}

int count(int32_t level, int order, int rounds)
{
    const size_t n = size_t(1) << order;
    const std::vector<double> input = testInput(n);
    double* data = static_cast<double*>(qor::dspAlignedAlloc(int32_t(n * sizeof(double))));
    {
        const FftLevel fft(level, order);
        std::memcpy(data, input.data(), n * sizeof(double));
        fft.roundTrip(data);
        countedRoundTrips(fft, data, input.data(), n, rounds);
    }
    qor::dspAlignedFree(data);
    return 0;
}

// FNV-1a over the bytes of n doubles.
uint64_t digestBits(const double* data, size_t n)
{
    uint64_t h = 14695981039346656037ull;
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    for (size_t i = 0; i < n * sizeof(double); ++i)
        h = (h ^ bytes[i]) * 1099511628211ull;
    return h;
}

int digest(const std::vector<int32_t>& levels, int minOrder, int maxOrder)
{
    for (int order = minOrder; order <= maxOrder; ++order) {
        const size_t n = size_t(1) << order;
        const std::vector<double> input = testInput(n);
        double* data = static_cast<double*>(qor::dspAlignedAlloc(int32_t(n * sizeof(double))));
        std::printf("%9zu", n);
        for (int32_t level : levels) {
            const FftLevel fft(level, order);
            std::memcpy(data, input.data(), n * sizeof(double));
            fft.forward(data);
            const uint64_t forward = digestBits(data, n);
            std::memcpy(data, input.data(), n * sizeof(double));
            fft.roundTrip(data);
            std::printf("  L%d %016llx %016llx", int(level), static_cast<unsigned long long>(forward),
                        static_cast<unsigned long long>(digestBits(data, n)));
        }
        std::printf("\n");
        qor::dspAlignedFree(data);
    }
    return 0;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t h = v.size() / 2;
    return v.size() % 2 ? v[h] : 0.5 * (v[h - 1] + v[h]);
}

// Where the data and the levels' work areas lie against the 4 KiB pages. By default wherever the
// allocator puts them: page-aligned blocks at first, then, once freed blocks raise its threshold
// for separate mappings, anywhere in the heap, so the offset between the two changes from run to
// run and size to size. With --place, every level's work area starts 32 bytes after a page
// boundary (where the allocator's separate mappings put a block) and the data `offset` bytes
// after that, so that all levels run at one placement.
struct Placement {
    bool fixed = false;
    size_t offset = 0;
};

// Storage placed `offset` bytes after a 4 KiB boundary.
class PlacedBuffer {
public:
    PlacedBuffer(size_t bytes, size_t offset) : m_storage(bytes + offset + 4096)
    {
        const uintptr_t page = (reinterpret_cast<uintptr_t>(m_storage.data()) + 4095) & ~uintptr_t{4095};
        m_data = reinterpret_cast<unsigned char*>(page + offset);
    }
    unsigned char* data() { return m_data; }

private:
    std::vector<unsigned char> m_storage;
    unsigned char* m_data;
};

// Seconds per round trip of each level at one size, one run.
std::vector<double> timeLevels(const std::vector<int32_t>& levels, int order, Placement placement)
{
    const size_t n = size_t(1) << order;
    const std::vector<double> input = testInput(n);
    double* data = static_cast<double*>(qor::dspAlignedAlloc(int32_t(n * sizeof(double))));
    std::vector<std::unique_ptr<FftLevel>> ffts;
    for (int32_t level : levels)
        ffts.push_back(std::make_unique<FftLevel>(level, order));
    // The placed buffers stand in for the allocated ones while timing; the allocated ones are put
    // back before the levels free them.
    std::vector<std::unique_ptr<PlacedBuffer>> placedWork;
    std::vector<uint8_t*> allocatedWork;
    double* const allocatedData = data;
    std::unique_ptr<PlacedBuffer> placedData;
    if (placement.fixed) {
        placedData = std::make_unique<PlacedBuffer>(n * sizeof(double), (32 + placement.offset) % 4096);
        data = reinterpret_cast<double*>(placedData->data());
        for (const auto& fft : ffts) {
            allocatedWork.push_back(fft->work);
            if (fft->work != nullptr) {
                placedWork.push_back(std::make_unique<PlacedBuffer>(size_t(fft->workSize), 32));
                fft->work = placedWork.back()->data();
            }
        }
    }
    Contender copy{[&] { std::memcpy(data, input.data(), n * sizeof(double)); }};
    std::vector<Contender> runs;
    for (const auto& fft : ffts) {
        const FftLevel* f = fft.get();
        runs.push_back(Contender{[&data, &input, n, f] {
            std::memcpy(data, input.data(), n * sizeof(double));
            f->roundTrip(data);
        }});
    }
    std::vector<Contender*> all = {&copy};
    for (Contender& c : runs)
        all.push_back(&c);
    // Many short batches: on a busy machine the best of them is more often one that no other
    // process interrupted than the best of a few long ones.
    qor::bench::measure(all, 61, 0.001);
    std::vector<double> times;
    for (const Contender& c : runs)
        times.push_back(c.best - copy.best);
    for (size_t l = 0; l < allocatedWork.size(); ++l)
        ffts[l]->work = allocatedWork[l];
    ffts.clear();
    qor::dspAlignedFree(allocatedData);
    return times;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 5 && std::strcmp(argv[1], "--count") == 0)
        return count(std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]));
    std::vector<int32_t> levels;
    for (int32_t level : {qor::kDspLevelSse2, qor::kDspLevelSsse3, qor::kDspLevelSse41, qor::kDspLevelAvx})
        if (qor::bench::processorRuns(level))
            levels.push_back(level);
    if (argc >= 2 && std::strcmp(argv[1], "--digest") == 0)
        return digest(levels, argc > 2 ? std::atoi(argv[2]) : 6, argc > 3 ? std::atoi(argv[3]) : 20);
    int arg = 1;
    int runCount = 5;
    Placement placement;
    while (argc > arg + 1 && (std::strcmp(argv[arg], "--runs") == 0 || std::strcmp(argv[arg], "--place") == 0)) {
        if (std::strcmp(argv[arg], "--runs") == 0) {
            runCount = std::max(1, std::atoi(argv[arg + 1]));
        } else {
            placement.fixed = true;
            placement.offset = size_t(std::strtoul(argv[arg + 1], nullptr, 10)) & 4064;
        }
        arg += 2;
    }
    const int minOrder = argc > arg ? std::atoi(argv[arg]) : 6;
    const int maxOrder = argc > arg + 1 ? std::atoi(argv[arg + 1]) : 20;
    const int sizes = maxOrder - minOrder + 1;
    if (sizes < 1 || minOrder < 1 || maxOrder > 26)
        return 2;

    // times[size][run][level]
    std::vector<std::vector<std::vector<double>>> times(static_cast<size_t>(sizes));
    for (int run = 0; run < runCount; ++run) {
        for (int order = minOrder; order <= maxOrder; ++order)
            times[size_t(order - minOrder)].push_back(timeLevels(levels, order, placement));
        std::fprintf(stderr, "run %d of %d done\n", run + 1, runCount);
    }

    std::printf("Forward + inverse real FFT, %d runs; median microseconds per round trip; ratios to level 0 "
                "(each run, then the median)",
                runCount);
    if (placement.fixed)
        std::printf("; work areas 32 bytes after a 4 KiB boundary, data %zu bytes after them", placement.offset);
    std::printf("\n");
    std::printf("%9s", "N");
    for (int32_t level : levels)
        std::printf(" %10s%d", "level ", int(level));
    for (size_t l = 1; l < levels.size(); ++l)
        std::printf(" | L%d/L0 runs, median", int(levels[l]));
    std::printf("\n");
    for (int order = minOrder; order <= maxOrder; ++order) {
        const auto& perRun = times[size_t(order - minOrder)];
        std::printf("%9zu", size_t(1) << order);
        for (size_t l = 0; l < levels.size(); ++l) {
            std::vector<double> t;
            for (const auto& r : perRun)
                t.push_back(r[l]);
            std::printf(" %11.3f", median(t) * 1e6);
        }
        for (size_t l = 1; l < levels.size(); ++l) {
            std::vector<double> ratios;
            std::printf(" |");
            for (const auto& r : perRun) {
                ratios.push_back(r[l] / r[0]);
                std::printf(" %.2f", ratios.back());
            }
            std::printf(" : %.3f", median(ratios));
        }
        std::printf("\n");
    }
    return 0;
}
