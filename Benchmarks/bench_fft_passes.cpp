// The passes of the in-cache complex FFT one by one, in the plans of level 0 and of levels 2 and 4,
// with the destination placed a chosen number of bytes after a 4 KiB boundary (the work area
// starts on one). It shows what the whole-transform benchmarks mix together: which pass of a plan
// costs what, and how much the final pass (work area to destination, interleaved) depends on where
// the destination lies against the work area modulo 4 KiB, that is on the first-level cache sets
// and the store-to-load address checks the two arrays share.
//
//   bench_fft_passes ORDER [OFFSET...]   complex order 6 .. 16; offsets in bytes, multiples of 16,
//                                        below 4096 (default 0 32 64 2048 4032)
//
// The pass templates are internal to DspFftInCache.cpp, so this program compiles that source in
// (its entry points then come from here, not from the kernel library; the code is the same).
// For levels 2 and 4 the final pass is also timed in pass()'s plain upward walk, in parentheses
// and left out of the sum. Every pass runs on the level's own twiddle table; the work area is
// refilled before each batch so that the values stay finite. Times are the best of 61 batches of
// at least 2 ms, the passes' batches taken in turn.
#include "Kernels/FFT/DspFftInCache.cpp"

#include "BenchContender.h"
#include "Kernels/FFT/FftAlignedAlloc.h"
#include "Kernels/FFT/FftBitReversal.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace qor;

// 4 KiB-aligned storage of `bytes` bytes, `offset` bytes after the boundary.
class PageBuffer {
public:
    PageBuffer(size_t bytes, size_t offset) : m_storage(bytes + offset + 4096)
    {
        const uintptr_t base = (reinterpret_cast<uintptr_t>(m_storage.data()) + 4095) & ~uintptr_t{4095};
        m_data = reinterpret_cast<double*>(base + offset);
    }
    double* data() { return m_data; }

private:
    std::vector<unsigned char> m_storage;
    double* m_data;
};

struct Pass {
    std::string name;
    bench::Contender contender;
};

// The passes of one level's plan at complex order m, as remainingPasses runs them in the in-place
// full form: the first pass (bit reversal folded in) from src into W, the middle passes in W, the
// final pass from W into dst.
template <int Level>
std::vector<Pass> planPasses(int m, const double* src, double* W, double* dst, const double* tw, const int32_t* bitRev)
{
    const uint64_t M = uint64_t(1) << m;
    const __m128d h = _mm_set1_pd(kSqrtHalfPass);
    std::vector<Pass> passes;
    const int r0 = radixAfter<Level>(m, 0);
    passes.push_back({"first " + std::to_string(r0), bench::Contender{[=] {
                          if (r0 == 8)
                              firstPassBitRev<false, 8>(src, W, M, bitRev, h);
                          else
                              firstPassBitRev<false, 4>(src, W, M, bitRev, h);
                      }}});
    uint64_t a = uint64_t(r0);
    int done = r0 == 8 ? 3 : 2;
    while (done < m) {
        const int R = radixAfter<Level>(m, done);
        const int bits = R == 8 ? 3 : 2;
        const bool last = done + bits == m;
        const std::string name = (last ? "final " : "") + std::to_string(R) + "@" + std::to_string(a);
        if (last) {
            passes.push_back(
                {name, bench::Contender{[=] { finalPass<Level, false, Out::Interleaved>(R, W, dst, M, a, tw, h); }}});
            // Beside the final pass as levels 2 and 4 run it, the plain upward walk of pass().
            if (Level != kDspLevelSse2 && R == 8)
                passes.push_back({"(upward 8@" + std::to_string(a) + ")",
                                  bench::Contender{[=] { pass<false, 8, Out::Interleaved>(W, dst, M, a, tw, h); }}});
        } else
            passes.push_back({name, bench::Contender{[=] {
                                  if (R == 8)
                                      passInPlace<false, 8>(W, M, a, tw, h);
                                  else
                                      passInPlace<false, 4>(W, M, a, tw, h);
                              }}});
        tw += 2 * (R - 1) * a;
        a *= uint64_t(R);
        done += bits;
    }
    return passes;
}

} // namespace

int main(int argc, char** argv)
{
    const int m = argc > 1 ? std::atoi(argv[1]) : 0;
    if (m < 6 || m > 16) {
        std::fprintf(stderr, "usage: bench_fft_passes ORDER(6..16) [OFFSET...]\n");
        return 2;
    }
    std::vector<size_t> offsets;
    for (int i = 2; i < argc; ++i)
        offsets.push_back(size_t(std::strtoul(argv[i], nullptr, 10)) & 4080);
    if (offsets.empty())
        offsets = {0, 32, 64, 2048, 4032};
    const uint64_t M = uint64_t(1) << m;

    std::vector<double> sine((size_t(1) << m) / 4 + 64);
    dspFftMakeSineTable(m, sine.data());
    std::vector<double> tw0(2 * M + 64), tw2(2 * M + 64);
    dspFftMakeStageTwiddlesSse2(m, sine.data(), m, tw0.data());
    dspFftMakeStageTwiddlesSse41(m, sine.data(), m, tw2.data());
    std::vector<int32_t> bitRev(M / 4 + 64);
    dspFftMakeBitRevTable(m, bitRev.data());

    std::vector<double> input(2 * M);
    for (size_t i = 0; i < input.size(); ++i)
        input[i] = double((i * 7919) % 1000) / 1000.0 - 0.5;

    std::printf("Complex order %d (M = %llu): microseconds per pass, forward, the destination OFFSET bytes after "
                "a 4 KiB boundary, the work area on one\n",
                m, static_cast<unsigned long long>(M));
    for (size_t offset : offsets) {
        PageBuffer src(16 * M, 0), work(16 * M, 0), dst(16 * M, offset);
        std::copy(input.begin(), input.end(), src.data());
        std::vector<Pass> plans[2] = {
            planPasses<kDspLevelSse2>(m, src.data(), work.data(), dst.data(), tw0.data(), bitRev.data()),
            planPasses<kDspLevelSsse3>(m, src.data(), work.data(), dst.data(), tw2.data(), bitRev.data())};
        std::vector<bench::Contender*> all;
        for (auto& plan : plans)
            for (Pass& p : plan) {
                // Refill the work area before every call: repeated passes would grow the values
                // without bound.
                p.contender.call = [call = p.contender.call, &work, &input] {
                    std::copy(input.begin(), input.end(), work.data());
                    call();
                };
                all.push_back(&p.contender);
            }
        bench::Contender refill{[&work, &input] { std::copy(input.begin(), input.end(), work.data()); }};
        all.push_back(&refill);
        bench::measure(all, 61, 0.002);
        double total[2] = {0, 0};
        for (int l = 0; l < 2; ++l) {
            std::printf("  offset %4zu  level %d:", offset, l == 0 ? 0 : 2);
            for (const Pass& p : plans[l]) {
                const double us = (p.contender.best - refill.best) * 1e6;
                if (p.name[0] != '(')
                    total[l] += us;
                std::printf("  %s %.3f", p.name.c_str(), us);
            }
            std::printf("  | sum %.3f\n", total[l]);
        }
        std::printf("  offset %4zu  levels 2 and 4 / level 0: %.3f\n", offset, total[1] / total[0]);
    }
    return 0;
}
