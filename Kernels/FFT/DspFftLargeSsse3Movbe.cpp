#include "Core/QorAssert.h"
#include "Kernels/DspStatus.h"
#include "Kernels/FFT/DspFftLarge.h"
#include "Kernels/FFT/DspFftSsse3Movbe.h"
#include "Kernels/FFT/DspFftSsse3MovbePrivate.h"
#include "Kernels/FFT/FftMemory.h"
#include "Kernels/FFT/FftPlan.h"
#include "Kernels/FFT/FftRadixPasses.h"
#include "Kernels/FFT/FftRealState.h"

#include <initializer_list>

namespace qor {

using fftl3::Cx;
using fftl3::load;
using fftl3::store;

namespace {

constexpr int32_t kLevel = kDspLevelSsse3Movbe;
// Outer-pass lists the state holds, one per recursion depth.
constexpr int32_t kMaxDepth = 3;
// Order 13 runs as two halves of this order joined by one radix-2 pass.
constexpr int32_t kHalfOrder = 12;
// Out of place, the source is copied into the destination first from this order on, in pieces of
// this many bytes.
constexpr int32_t kCopyFirstOrder = 21;
constexpr int64_t kCopyPieceBytes = int64_t{1} << 25;
// Tiles of the bit reversal: 2^5 x 2^5 values.
constexpr int32_t kTileBits = 5;
// Doubles the radix-2 pass's callers give as its chunk length.
constexpr int32_t kRadix2Chunk = 128;

template <bool Inv>
void inCache(double* data, int32_t n, const double* twiddles)
{
    if constexpr (Inv)
        dspFftInCacheInvSsse3Movbe(data, n, twiddles);
    else
        dspFftInCacheFwdSsse3Movbe(data, n, twiddles);
}

template <bool Inv>
bool scaled(const DspFftRealState* state)
{
    return (Inv ? state->scaleInverse : state->scaleForward) != 0;
}

template <bool Inv>
void radix2Passes(double* data, int64_t N, int64_t a, const double* table, int64_t chunk)
{
    if (N / a < 2)
        return;
    for (int64_t M = a; M < N; M *= 2) {
        const int64_t half = M / 2;
        const int64_t step = N / (2 * M);
        const int64_t run = chunk / 2 < half ? chunk / 2 : half;
        const auto butterfly = [&](double* x, double* y, int64_t j, double wr, double wi) {
            const Cx v = fftl3::twiddle<Inv>(load(y, j), wr, wi);
            const Cx u = load(x, j);
            store(x, j, u + v);
            store(y, j, u - v);
        };
        for (int64_t j0 = 0; j0 < half; j0 += run) {
            for (int64_t base = 0; base < N; base += 2 * M) {
                double* x = data + 2 * base;
                double* y = x + 2 * M;
                for (int64_t j = j0; j < j0 + run; ++j)
                    butterfly(x, y, j, table[2 * j * step], table[2 * j * step + 1]);
                // Above M/2 the twiddle is -i times the entry of j - M/2.
                for (int64_t j = j0; j < j0 + run; ++j)
                    butterfly(x, y, half + j, table[2 * j * step + 1], 0.0 - table[2 * j * step]);
            }
        }
    }
}

// The radix-4 passes over one gathered column tile of r rows of h values, reading the outer-pass
// list from tw onwards; returns where the next column group's records start.
template <bool Inv>
const double* columnPasses(double* tile, int64_t r, int64_t h, const double* tw)
{
    const int64_t size = r * h;
    for (int64_t s = h; s < size; s *= 4) {
        for (int64_t g = 0; g < size; g += 4 * s) {
            for (int64_t e = 0; e < s; ++e)
                fftl3::radix4Step<Inv>(tile, g + e, s, tw + 6 * e);
        }
        tw += 6 * s;
    }
    return tw;
}

// Rows and column passes of one recursion depth over 2^k values in bit-reversed order.
template <bool Inv>
void rowsAndColumns(const DspFftRealState* state, double* data, int32_t k, int32_t depth, double* work)
{
    QOR_ASSERT(depth < kMaxDepth, "large-order recursion deeper than the state's lists");
    if (depth >= kMaxDepth)
        return;
    const int32_t B = dspFftSplitOrder(kLevel, k);
    const int32_t Q = dspFftBlockOrder(kLevel, k);
    const int64_t r = int64_t{1} << B;
    const int64_t g = int64_t{1} << (k - B);
    const int64_t h = int64_t{1} << (Q - B);
    const bool scale = scaled<Inv>(state);
    for (int64_t rho = 0; rho < r; ++rho) {
        double* row = data + 2 * rho * g;
        if (k - B > dspFftPlanLevel(kLevel).leafLimit) {
            rowsAndColumns<Inv>(state, row, k - B, depth + 1, work);
            continue;
        }
        inCache<Inv>(row, int32_t(g), state->twiddles);
        if (scale)
            dspScaleInPlaceSsse3Movbe(state->factor, row, int32_t(2 * g));
    }
    const double* tw = state->levelTwiddles[depth];
    for (int64_t c0 = 0; c0 < g; c0 += h) {
        dspGatherRows(data + 2 * c0, work, g, r, int32_t(h));
        tw = columnPasses<Inv>(work, r, h, tw);
        dspScatterRows(data + 2 * c0, work, g, r, int32_t(h), 0);
    }
}

// Bit-reversed order in dst: order 13 through the swap-pair table, from 14 by tiles; out of place
// from the copy-first order after copying the source into dst in pieces.
void bitReverse(const DspFftRealState* state, const double* src, double* dst, int32_t k, double* work)
{
    const int64_t n = int64_t{1} << k;
    if (k < dspFftPlanLevel(kLevel).blockBitRevOrder) {
        if (src == dst)
            dspFftBitRevInPlaceSsse3Movbe(dst, int32_t(n), state->bitRev);
        else
            dspFftBitRevCopySsse3Movbe(src, dst, int32_t(n), state->bitRev);
        return;
    }
    if (src != dst && k >= kCopyFirstOrder) {
        const auto* from = reinterpret_cast<const uint8_t*>(src);
        auto* to = reinterpret_cast<uint8_t*>(dst);
        for (int64_t done = 0; done < 16 * n; done += kCopyPieceBytes) {
            const int64_t piece = 16 * n - done < kCopyPieceBytes ? 16 * n - done : kCopyPieceBytes;
            dspCopyBytesSsse3Movbe(from + done, to + done, int32_t(piece));
        }
        src = dst;
    }
    if (src == dst)
        dspFftTilesBitRevInPlace(dst, k, kTileBits, state->bitRev, work);
    else
        dspFftTilesBitRevCopy(src, dst, k, kTileBits, state->bitRev, work);
}

template <bool Inv>
void large(const DspFftRealState* state, const double* src, double* dst, int32_t k, double* work)
{
    bitReverse(state, src, dst, k, work);
    if (dspFftSplitOrder(kLevel, k) > 0) {
        rowsAndColumns<Inv>(state, dst, k, 0, work);
        return;
    }
    const int32_t half = int32_t{1} << kHalfOrder;
    for (double* part : {dst + 2 * half, dst}) {
        inCache<Inv>(part, half, state->twiddles);
        if (scaled<Inv>(state))
            dspScaleInPlaceSsse3Movbe(state->factor, part, 2 * half);
    }
    radix2Passes<Inv>(dst, 2 * half, half, state->fallbackTwiddles, kRadix2Chunk);
}

} // namespace

void dspFftLargeSsse3Movbe(const DspFftRealState* state, const double* src, double* dst, int32_t k, double* work)
{
    large<false>(state, src, dst, k, work);
}

void dspFftLargeInvSsse3Movbe(const DspFftRealState* state, const double* src, double* dst, int32_t k, double* work)
{
    large<true>(state, src, dst, k, work);
}

void dspFftLargeStepSsse3Movbe(const DspFftRealState* state, double* data, int32_t k, int32_t depth, double* work)
{
    rowsAndColumns<false>(state, data, k, depth, work);
}

void dspFftLargeStepInvSsse3Movbe(const DspFftRealState* state, double* data, int32_t k, int32_t depth, double* work)
{
    rowsAndColumns<true>(state, data, k, depth, work);
}

void dspFftRadix2TwiddlePassSsse3Movbe(double* data, int32_t N, int32_t a, const double* table, int32_t, int32_t chunk)
{
    radix2Passes<false>(data, N, a, table, chunk);
}

void dspFftRadix2TwiddlePassInvSsse3Movbe(double* data, int32_t N, int32_t a, const double* table, int32_t,
                                          int32_t chunk)
{
    radix2Passes<true>(data, N, a, table, chunk);
}

} // namespace qor
