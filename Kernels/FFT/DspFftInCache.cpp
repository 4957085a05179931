#include "Kernels/FFT/DspFftInCache.h"

#include "Kernels/DspStatus.h"
#include "Kernels/FFT/DspFftButterflies.h"
#include "Kernels/FFT/FftTables.h"

#include <cstddef>

namespace qor {

using fft::C1;
using fft::C2;

namespace {

// The radix-8 butterflies of these passes multiply by sqrt(1/2) held one unit in the last place
// below the correctly rounded value.
const double kSqrtHalfPass = 0.7071067811865475;

constexpr int kRev8[8] = {0, 4, 2, 6, 1, 5, 3, 7};
constexpr int kRev4[4] = {0, 2, 1, 3};

int log2Size(uint64_t M)
{
    int m = 0;
    while ((uint64_t(1) << m) < M)
        ++m;
    return m;
}

// Radix of the stage after `done` finished bits, by the stage rule of the level (the rule the
// level's twiddle tables are built by).
template <int Level>
int radixAfter(int m, int done)
{
    return 1 << dspFftStageBits(Level, m, done);
}

template <bool Inv, int R>
inline void dft(C2* y, __m128d h)
{
    if constexpr (R == 8)
        fft::dft8<Inv>(y, h);
    else
        fft::dft4<Inv>(y[0], y[1], y[2], y[3]);
}

template <bool Inv, int R>
inline void dft(C1* y, __m128d h)
{
    if constexpr (R == 8)
        fft::dft8<Inv>(y, h);
    else
        fft::dft4<Inv>(y[0], y[1], y[2], y[3]);
}

// Writes R interleaved-form results as R/2 pair-planar units at out.
template <int R>
inline void storePairPlanar(double* out, const C1* y)
{
    for (int u = 0; u < R / 2; ++u) {
        _mm_store_pd(out + 4 * u, _mm_unpacklo_pd(y[2 * u].v, y[2 * u + 1].v));
        _mm_store_pd(out + 4 * u + 2, _mm_unpackhi_pd(y[2 * u].v, y[2 * u + 1].v));
    }
}

// First pass with the bit reversal folded in: group k takes src[i + s*M/R], s = 0 .. R-1. The
// table holds twice the reversed index over m - 2 bits, which is the start i in doubles: entry k
// for radix 4, entry 2k (the reversal over m - 3 bits, doubled) for radix 8.
template <bool Inv, int R>
void firstPassBitRev(const double* src, double* W, uint64_t M, const int32_t* bitRev, __m128d h)
{
    const uint64_t stride = 2 * (M / R); // in doubles
    const uint64_t groups = M / R;
    constexpr int step = R == 8 ? 2 : 1; // entry 2k holds bitrev over m-3 bits, shifted once
    // The group starting at value v (the reversal is its own inverse: k = bitrev(v)).
    const auto group = [&](uint64_t v) {
        const double* in = src + 2 * v;
        C1 y[R];
        for (int s = 0; s < R; ++s)
            y[s].v = _mm_loadu_pd(in + s * stride);
        dft<Inv, R>(y, h);
        storePairPlanar<R>(W + 2 * R * (uint64_t(bitRev[step * v]) / 2), y);
    };
    // Groups k, k + G/4, k + G/2 and k + 3G/4 start at four neighbouring values (the top two bits
    // of k are the bottom two of the start), so taking them together uses every cache line read
    // in full: at large sizes the R legs of a group lie in one cache set and would otherwise be
    // read again for each of the four. Where src starts `lead` values into a 64-byte line (the
    // allocator's blocks start 32 bytes into a page), the four values that fill a line start that
    // many values before a multiple of four, so each step takes those four instead; the last
    // values of each leg then share their line with the first of the next leg and come last.
    const uint64_t quarter = groups / 4; // M >= 64 here, so at least 16 groups
    const uint64_t lead = (reinterpret_cast<uintptr_t>(src) & 63) / 16;
    for (uint64_t k0 = 0; k0 < quarter; ++k0) {
        const uint64_t first = uint64_t(bitRev[step * k0]) / 2; // a multiple of four
        for (uint64_t t = 0; t < 4; ++t) {
            if (first + t >= lead)
                group(first + t - lead);
        }
    }
    for (uint64_t v = groups - lead; v < groups; ++v)
        group(v);
}

// First pass of a leaf: R consecutive values per group; the input is bit-reversed, so slot t of
// a group holds leg rev(t).
template <bool Inv, int R>
void firstPassLinear(const double* in, double* W, uint64_t M, __m128d h)
{
    const int* rev = R == 8 ? kRev8 : kRev4;
    for (uint64_t k = 0; k < M / R; ++k) {
        C1 y[R];
        for (int t = 0; t < R; ++t)
            y[rev[t]].v = _mm_loadu_pd(in + 2 * (R * k + t));
        dft<Inv, R>(y, h);
        storePairPlanar<R>(W + 2 * R * k, y);
    }
}

enum class Out { PairPlanar, Interleaved, PairPlanarUnaligned };

// Stores the outputs of one position pair at p in the form O.
template <Out O>
inline void storeOut(double* p, C2 v)
{
    if constexpr (O == Out::PairPlanar)
        fft::storeUnit(p, v);
    else if constexpr (O == Out::Interleaved)
        fft::storeInterleaved(p, v);
    else {
        _mm_storeu_pd(p, v.re);
        _mm_storeu_pd(p + 2, v.im);
    }
}

// The radix-8 butterfly of one position pair with dft8's operations, ordered for the 16 registers:
// the odd legs are formed and combined first, then the even ones, so that only one half's inputs
// besides the other half's 4-point results are live. leg(l) gives leg l twiddled, store(q, y)
// takes output q; every leg is read before the first output is stored.
template <bool Inv, class Leg, class Store>
inline void butterfly8(Leg leg, Store store, __m128d h)
{
    C2 o0 = leg(1), o1 = leg(3), o2 = leg(5), o3 = leg(7);
    fft::dft4<Inv>(o0, o1, o2, o3);
    o1 = fft::rot45<Inv>(o1, h);
    o2 = fft::rot<Inv>(o2);
    o3 = fft::rot135<Inv>(o3, h);
    C2 e0 = leg(0), e1 = leg(2), e2 = leg(4), e3 = leg(6);
    fft::dft4<Inv>(e0, e1, e2, e3);
    store(0, e0 + o0);
    store(4, e0 - o0);
    store(1, e1 + o1);
    store(5, e1 - o1);
    store(2, e2 + o2);
    store(6, e2 - o2);
    store(3, e3 + o3);
    store(7, e3 - o3);
}

// One radix-R pass over sub-transforms of size a (a even), from `in` (pair-planar, aligned) to
// `out`; in and out may be the same array. Group g, slot b, position j lives at value index
// (g*R + b)*a + j. The twiddle section holds for every pair (j, j+1) the R-1 records of legs
// 1 .. R-1; slot b holds leg rev(b).
template <bool Inv, int R, Out O>
void pass(const double* in, double* out, uint64_t M, uint64_t a, const double* tw, __m128d h)
{
    const int* rev = R == 8 ? kRev8 : kRev4;
    const uint64_t groups = M / (R * a);
    const uint64_t slot = 2 * a; // doubles between slots
    for (uint64_t g = 0; g < groups; ++g) {
        const double* gi = in + 2 * R * a * g;
        double* go = out + 2 * R * a * g;
        const double* t = tw;
        for (uint64_t j = 0; j < a; j += 2, t += 4 * (R - 1)) {
            const auto store = [&](int q, C2 v) { storeOut<O>(go + q * slot + 2 * j, v); };
            if constexpr (R == 8) {
                // Slot rev(l) holds leg l.
                const auto leg = [&](int l) {
                    const C2 x = fft::loadUnit(gi + rev[l] * slot + 2 * j);
                    return l == 0 ? x : fft::twiddle<Inv>(x, t + 4 * (l - 1));
                };
                butterfly8<Inv>(leg, store, h);
                continue;
            }
            C2 y[R];
            y[0] = fft::loadUnit(gi + 2 * j);
            for (int b = 1; b < R; ++b) {
                const int leg = rev[b];
                y[leg] = fft::twiddle<Inv>(fft::loadUnit(gi + b * slot + 2 * j), t + 4 * (leg - 1));
            }
            dft<Inv, R>(y, h);
            for (int q = 0; q < R; ++q)
                store(q, y[q]);
        }
    }
}

// The middle passes in place: the same computation as pass<..., Out::PairPlanar>(W, W, ...),
// walked with one data pointer and one twiddle pointer so that the loop keeps its addresses in
// registers.
template <bool Inv, int R>
void passInPlace(double* data, uint64_t M, uint64_t a, const double* tw, __m128d h)
{
    const int* rev = R == 8 ? kRev8 : kRev4;
    const ptrdiff_t slot = ptrdiff_t(2 * a);
    double* p = data;
    double* const end = data + 2 * M;
    const double* const twEnd = tw + 2 * (R - 1) * a;
    while (p < end) {
        for (const double* t = tw; t < twEnd; t += 4 * (R - 1), p += 4) {
            if constexpr (R == 8) {
                const auto leg = [&](int l) {
                    const C2 x = fft::loadUnit(p + rev[l] * slot);
                    return l == 0 ? x : fft::twiddle<Inv>(x, t + 4 * (l - 1));
                };
                butterfly8<Inv>(
                    leg, [&](int q, C2 v) { fft::storeUnit(p + q * slot, v); }, h);
                continue;
            }
            C2 y[R];
            y[0] = fft::loadUnit(p);
            for (int b = 1; b < R; ++b) {
                const int leg = rev[b];
                y[leg] = fft::twiddle<Inv>(fft::loadUnit(p + b * slot), t + 4 * (leg - 1));
            }
            dft<Inv, R>(y, h);
            for (int q = 0; q < R; ++q)
                fft::storeUnit(p + q * slot, y[q]);
        }
        p += (R - 1) * slot;
    }
}

// The final radix-8 pass (one group: 8a = M values) from the last position pair down to the first:
// the butterflies of pass<Inv, 8, O>, each on the same values, in the reverse order.
template <bool Inv, Out O>
void finalPass8Downward(const double* in, double* out, uint64_t a, const double* tw, __m128d h)
{
    const ptrdiff_t slot = ptrdiff_t(2 * a);
    const double* p = in + 2 * a;
    double* o = out + 2 * a;
    for (const double* t = tw + 4 * 7 * (a / 2); t != tw;) {
        p -= 4;
        o -= 4;
        t -= 4 * 7;
        const auto leg = [&](int l) {
            const C2 x = fft::loadUnit(p + kRev8[l] * slot);
            return l == 0 ? x : fft::twiddle<Inv>(x, t + 4 * (l - 1));
        };
        butterfly8<Inv>(
            leg, [&](int q, C2 v) { storeOut<O>(o + q * slot, v); }, h);
    }
}

// Whether the destination starts less than 2 KiB above the work area modulo 4 KiB. The final pass
// stores each output 4 KiB multiples plus that distance from where it read, so walking upwards the
// loads of the next few butterflies match the low twelve address bits of stores still in flight,
// which the processor then has to hold them behind (passes up to twice as long at distances of 32
// and 64 bytes; bench_fft_passes shows it). Walking downwards the loads move away from those
// stores.
inline bool storesLeadLoads(const double* W, const double* dst)
{
    const uintptr_t d = (reinterpret_cast<uintptr_t>(dst) - reinterpret_cast<uintptr_t>(W)) & 4095;
    return d != 0 && d < 2048;
}

// The final pass of the plan, radix R, from W to dst. Levels 2 and 4 end every plan with radix 8
// and walk that pass downwards when the destination's placement asks for it (storesLeadLoads);
// level 0 keeps the upward walk.
template <int Level, bool Inv, Out O>
void finalPass(int R, const double* W, double* dst, uint64_t M, uint64_t a, const double* tw, __m128d h)
{
    if (R != 8) {
        pass<Inv, 4, O>(W, dst, M, a, tw, h);
        return;
    }
    if constexpr (Level != kDspLevelSse2) {
        if (W != dst && storesLeadLoads(W, dst)) {
            finalPass8Downward<Inv, O>(W, dst, a, tw, h);
            return;
        }
    }
    pass<Inv, 8, O>(W, dst, M, a, tw, h);
}

// Middle and final passes of the plan, after a first pass of radix r0 into W.
template <int Level, bool Inv>
void remainingPasses(double* W, double* dst, uint64_t M, int m, int r0, const double* tw, Out finalOut, __m128d h)
{
    uint64_t a = uint64_t(r0);
    int done = r0 == 8 ? 3 : 2;
    while (done < m) {
        const int R = radixAfter<Level>(m, done);
        const int bits = R == 8 ? 3 : 2;
        const bool last = done + bits == m;
        if (!last) {
            if (R == 8)
                passInPlace<Inv, 8>(W, M, a, tw, h);
            else
                passInPlace<Inv, 4>(W, M, a, tw, h);
        } else if (finalOut == Out::Interleaved) {
            finalPass<Level, Inv, Out::Interleaved>(R, W, dst, M, a, tw, h);
        } else if (fft::isAligned16(dst)) {
            finalPass<Level, Inv, Out::PairPlanar>(R, W, dst, M, a, tw, h);
        } else {
            finalPass<Level, Inv, Out::PairPlanarUnaligned>(R, W, dst, M, a, tw, h);
        }
        tw += 2 * (R - 1) * a;
        a *= uint64_t(R);
        done += bits;
    }
}

// The full form: natural order in, natural order out. The destination is the work area when it
// is a separate, 16-byte-aligned array; otherwise `work` is.
template <int Level, bool Inv>
void inCache(const double* src, double* dst, uint64_t M, const double* twiddles, const int32_t* bitRev, double* work)
{
    const __m128d h = _mm_set1_pd(kSqrtHalfPass);
    const int m = log2Size(M);
    double* W = (src != dst && fft::isAligned16(dst)) ? dst : work;
    const int r0 = radixAfter<Level>(m, 0);
    if (r0 == 8)
        firstPassBitRev<Inv, 8>(src, W, M, bitRev, h);
    else
        firstPassBitRev<Inv, 4>(src, W, M, bitRev, h);
    remainingPasses<Level, Inv>(W, dst, M, m, r0, twiddles, Out::Interleaved, h);
}

// The sub form: bit-reversed order in, in place; 16-byte-aligned data are the work area.
template <int Level, bool Inv>
void leaf(double* data, uint64_t M, const double* twiddles, double* work, bool interleaved)
{
    const __m128d h = _mm_set1_pd(kSqrtHalfPass);
    const int m = log2Size(M);
    double* W = fft::isAligned16(data) ? data : work;
    const int r0 = radixAfter<Level>(m, 0);
    if (r0 == 8)
        firstPassLinear<Inv, 8>(data, W, M, h);
    else
        firstPassLinear<Inv, 4>(data, W, M, h);
    remainingPasses<Level, Inv>(W, data, M, m, r0, twiddles, interleaved ? Out::Interleaved : Out::PairPlanar, h);
}

} // namespace

void dspFftInCacheFwdSse2(const double* src, double* dst, uint64_t M, const double* twiddles, const int32_t* bitRev,
                          double* work)
{
    inCache<kDspLevelSse2, false>(src, dst, M, twiddles, bitRev, work);
}

void dspFftInCacheInvSse2(const double* src, double* dst, uint64_t M, const double* twiddles, const int32_t* bitRev,
                          double* work)
{
    inCache<kDspLevelSse2, true>(src, dst, M, twiddles, bitRev, work);
}

void dspFftLeafFwdSse2(double* data, uint64_t M, const double* twiddles, double* work, int32_t interleavedOut)
{
    leaf<kDspLevelSse2, false>(data, M, twiddles, work, interleavedOut != 0);
}

void dspFftLeafInvSse2(double* data, uint64_t M, const double* twiddles, double* work, int32_t interleavedOut)
{
    leaf<kDspLevelSse2, true>(data, M, twiddles, work, interleavedOut != 0);
}

void dspFftInCacheFwdSsse3(const double* src, double* dst, uint64_t M, const double* twiddles, const int32_t* bitRev,
                           double* work)
{
    inCache<kDspLevelSsse3, false>(src, dst, M, twiddles, bitRev, work);
}

void dspFftInCacheInvSsse3(const double* src, double* dst, uint64_t M, const double* twiddles, const int32_t* bitRev,
                           double* work)
{
    inCache<kDspLevelSsse3, true>(src, dst, M, twiddles, bitRev, work);
}

void dspFftInCacheSubFwdSsse3(double* data, uint64_t M, const double* twiddles, double* work, int32_t outputMode)
{
    leaf<kDspLevelSsse3, false>(data, M, twiddles, work, outputMode == 1);
}

void dspFftInCacheSubInvSsse3(double* data, uint64_t M, const double* twiddles, double* work, int32_t outputMode)
{
    leaf<kDspLevelSsse3, true>(data, M, twiddles, work, outputMode == 1);
}

} // namespace qor
