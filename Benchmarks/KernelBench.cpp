// Cost of a kernel call through the kernel context, and of the biquad and meter kernels per sample,
// each beside a plain scalar loop doing the same arithmetic. Figures: docs/performance.md.
#include "Audio/CQUELMContext.h"
#include "Kernels/QUELMBiquadKernels.h"
#include "Kernels/QUELMMeterKernels.h"
#include "Kernels/QUELMVectorKernels.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace qor {
namespace {

// Times kernels called by id against hand-written loops over one shared test signal. Each
// benchmark builds its own Fixture, does its allocation and setup before the timed loop, then
// processes the same input block again and again. Filter and meter state lives outside that loop,
// so it carries on from one iteration to the next. Item counts are samples processed, which makes
// the rates of a kernel and its plain loop directly comparable. The crossfade and correlation
// kernels have no plain counterpart here.
constexpr int kBlock = 512;

// Two sines of different speed with amplitudes 0.5 and 0.25, so values stay within 0.75 of zero
// and every run gets the same data.
std::vector<double> signal(int n)
{
    std::vector<double> v(n);
    for (int i = 0; i < n; ++i)
        v[i] = std::sin(i * 0.01) * 0.5 + std::sin(i * 0.37) * 0.25;
    return v;
}

// A context with buffers for a block, filled with a test signal.
struct Fixture {
    // Must stay declared before out and in: members initialise in declaration order, and both of
    // their initialisers call ctx.
    std::unique_ptr<CQUELMContext> ctx = std::make_unique<CQUELMContext>();
    // Buffers are int32_t handles sized in bytes: 512 doubles of 8 bytes make 4096. ctx->address()
    // turns a handle into a pointer.
    int32_t out = ctx->allocBuffer(kBlock * 8);
    int32_t in = ctx->allocBuffer(kBlock * 8);
    Fixture()
    {
        const std::vector<double> s = signal(kBlock);
        auto* p = static_cast<double*>(ctx->address(in));
        for (int i = 0; i < kBlock; ++i)
            p[i] = s[i];
    }
    double* outData() { return static_cast<double*>(ctx->address(out)); }
    double* inData() { return static_cast<double*>(ctx->address(in)); }
};

// Runs with 1 and with 512 samples: at 1 the time is nearly all call overhead, at 512 that
// overhead is spread over the block.
void BM_CopyCallKernel(benchmark::State& state)
{
    Fixture f;
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        f.ctx->callKernel(QUELM_copy, n, 0, f.out, f.in);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_CopyCallKernel)->Arg(1)->Arg(kBlock);

void BM_CopyPlainLoop(benchmark::State& state)
{
    Fixture f;
    const int n = static_cast<int>(state.range(0));
    double* d = f.outData();
    const double* s = f.inData();
    for (auto _ : state) {
        // Makes the compiler treat d as used and possibly changed, so together with ClobberMemory
        // the stores must really happen in each iteration.
        benchmark::DoNotOptimize(d);
        for (int i = 0; i < n; ++i)
            d[i] = s[i];
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_CopyPlainLoop)->Arg(1)->Arg(kBlock);

// Low-pass at 1 kHz, 48 kHz: b0 b1 b2 a1 a2.
const double kLowPass[5] = {0.003916126660547368, 0.007832253321094736, 0.003916126660547368, -1.8153396116625289,
                            0.8310041183047183};

void BM_BiquadCallKernel(benchmark::State& state)
{
    Fixture f;
    const int32_t st = f.ctx->allocBuffer(kQUELMBiquadStateBytes);
    const int32_t co = f.ctx->allocBuffer(5 * 8);
    auto* c = static_cast<double*>(f.ctx->address(co));
    for (int i = 0; i < 5; ++i)
        c[i] = kLowPass[i];
    // The coefficients must be in co before this call. The timed call below is not given co, so
    // the filter can reach them only through st.
    f.ctx->callKernel(QUELM_fltbiqi, 0, 48000.0, st, co);
    for (auto _ : state) {
        f.ctx->callKernel(QUELM_fltbiqcommon, kBlock, 0, f.out, st, f.in);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}
BENCHMARK(BM_BiquadCallKernel);

// The same filter while coefficients cross-fade (every block starts a new crossfade).
void BM_BiquadCrossfadeCallKernel(benchmark::State& state)
{
    Fixture f;
    const int32_t st = f.ctx->allocBuffer(kQUELMBiquadStateBytes);
    const int32_t co = f.ctx->allocBuffer(5 * 8);
    auto* c = static_cast<double*>(f.ctx->address(co));
    for (int i = 0; i < 5; ++i)
        c[i] = kLowPass[i];
    f.ctx->callKernel(QUELM_fltbiqi, 0, 1e12, st, co); // the longest fade (2^30 samples) outlasts the run
    // Called once, before the timing starts, so the timed blocks run inside this single fade. At
    // 512 samples a block, 2^30 samples last 2,097,152 blocks.
    f.ctx->callKernel(QUELM_fltbiqu, 0, 0, st, co);
    for (auto _ : state) {
        f.ctx->callKernel(QUELM_fltbiqcommon, kBlock, 0, f.out, st, f.in);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}
BENCHMARK(BM_BiquadCrossfadeCallKernel);

void BM_BiquadPlainLoop(benchmark::State& state)
{
    Fixture f;
    double* out = f.outData();
    const double* in = f.inData();
    const double b0 = kLowPass[0], b1 = kLowPass[1], b2 = kLowPass[2];
    // Negated once here so that the recursion only adds: w = in + 1.815 * w1 - 0.831 * w2,
    // rounded.
    const double na1 = -kLowPass[3], na2 = -kLowPass[4];
    double w1 = 0, w2 = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(out);
        for (int i = 0; i < kBlock; ++i) {
            const double w = (in[i] + na1 * w1) + na2 * w2;
            out[i] = (b0 * w + b1 * w1) + b2 * w2;
            // w2 has to take the old w1 before w1 is overwritten, or both delays would hold the
            // same sample.
            w2 = w1;
            w1 = w;
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}
BENCHMARK(BM_BiquadPlainLoop);

void BM_MeterCallKernel(benchmark::State& state)
{
    Fixture f;
    const int32_t st = f.ctx->allocBuffer(sizeof(CQUELMMeterState));
    // Room for 8 doubles, matching N = 8 below.
    const int32_t hist = f.ctx->allocBuffer(8 * 8);
    auto* s = static_cast<CQUELMMeterState*>(f.ctx->address(st));
    s->initial = 0;
    s->N = 8;
    s->blockLength = 256;
    s->T1 = 0.3;
    s->T2 = 1.5;
    s->T3 = 1;
    s->normalised = 0;
    // Runs after the fields above are filled in, since it receives them through st, and stays
    // outside the timing.
    f.ctx->callKernel(QUELM_meteri, 0, 48000.0, hist, st);
    for (auto _ : state) {
        f.ctx->callKernel(QUELM_meter, kBlock, 0, hist, st, f.in);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}
BENCHMARK(BM_MeterCallKernel);

// Peak-meter arithmetic per sample, with a block end (history write, no window scan) every 256.
void BM_MeterPlainLoop(benchmark::State& state)
{
    Fixture f;
    const double* in = f.inData();
    const double k1 = 0.0003, k2 = 0.00006;
    double ms1 = 0, level = 0, extreme = 0, history[8] = {};
    int left = 256, write = 7;
    for (auto _ : state) {
        for (int i = 0; i < kBlock; ++i) {
            const double x2 = in[i] * in[i];
            ms1 = ms1 + (x2 - ms1) * k1;
            // Rises to ms1 at once, but falls towards it by only the fraction k2 per sample.
            level = ms1 > level ? ms1 : level + (ms1 - level) * k2;
            const double m = x2 > extreme ? x2 : extreme;
            // The largest squared sample since the last block end, never below the current level.
            extreme = level > m ? level : m;
            // A 512-sample iteration reaches zero twice, at samples 256 and 512, so left is back
            // at 256 whenever an iteration starts.
            if (--left != 0)
                continue;
            history[write] = extreme;
            // Walks backwards through the ring: 7, 6, down to 0, then 7 again.
            write = write == 0 ? 7 : write - 1;
            // Restarts from level rather than zero, which keeps extreme from dropping below it.
            extreme = level;
            left = 256;
        }
        // Nothing else reads the results, so without these two lines the compiler could drop the
        // arithmetic.
        benchmark::DoNotOptimize(extreme);
        benchmark::DoNotOptimize(history);
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}
BENCHMARK(BM_MeterPlainLoop);

void BM_CorrelationCallKernel(benchmark::State& state)
{
    Fixture f;
    const int32_t st = f.ctx->allocBuffer(sizeof(CQUELMCorrState));
    // Set before the init call, which receives the state through st.
    static_cast<CQUELMCorrState*>(f.ctx->address(st))->freq = 10;
    f.ctx->callKernel(QUELM_metercorri, 0, 48000.0, st);
    for (auto _ : state) {
        f.ctx->callKernel(QUELM_metercorr, kBlock, 0, st, f.in, f.out);
        benchmark::ClobberMemory();
    }
    // The kernel is handed two buffers, but an iteration counts 512 items, not 1024, so the rate
    // is per sample position.
    state.SetItemsProcessed(state.iterations() * kBlock);
}
BENCHMARK(BM_CorrelationCallKernel);

} // namespace
} // namespace qor

BENCHMARK_MAIN();
