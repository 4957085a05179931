/*
 * Computes the constant tables the FFT code reads: stage twiddles, split tables and the
 * quarter-wave sine table behind them. dspFftCosSin folds an index q out of L into the first
 * quadrant of that sine table, and the twiddle and split builders call it for the values they
 * store. Sines are stored negated, which gives the forward factor e^(-i angle). Builders write
 * upwards from out and return a 32-byte-aligned address for the next table, so a caller can chain
 * them in one block. The sine table must exist first, and its order t must satisfy 2^t >= the
 * length asked for.
 */
#include "Kernels/FFT/FftTables.h"

#include "Core/QorAssert.h"
#include <cmath>

#include "Kernels/DspStatus.h"

namespace qor {

// sin(2 pi j / 1024), j = 0 .. 256, each the double nearest to the exact value.
const double dspBuiltInSineTable[257] = {
    0x0p+0,
    0x1.921f0fe670071p-8,
    0x1.921d1fcdec784p-7,
    0x1.2d936bbe30efdp-6,
    0x1.92155f7a3667ep-6,
    0x1.f693731d1cf01p-6,
    0x1.2d865759455cdp-5,
    0x1.5fc00d290cd43p-5,
    0x1.91f65f10dd814p-5,
    0x1.c428d12c0d7e3p-5,
    0x1.f656e79f820e0p-5,
    0x1.1440134d709b3p-4,
    0x1.2d52092ce19f6p-4,
    0x1.4661179272096p-4,
    0x1.5f6d00a9aa419p-4,
    0x1.787586a5d5b21p-4,
    0x1.917a6bc29b42cp-4,
    0x1.aa7b724495c03p-4,
    0x1.c3785c79ec2d5p-4,
    0x1.dc70ecbae9fc9p-4,
    0x1.f564e56a9730ep-4,
    0x1.072a047ba831dp-3,
    0x1.139f0cedaf577p-3,
    0x1.20116d4ec7bcfp-3,
    0x1.2c8106e8e613ap-3,
    0x1.38edbb0cd8d14p-3,
    0x1.45576b1293e5ap-3,
    0x1.51bdf8597c5f2p-3,
    0x1.5e214448b3fc6p-3,
    0x1.6a81304f64ab2p-3,
    0x1.76dd9de50bf31p-3,
    0x1.83366e89c64c6p-3,
    0x1.8f8b83c69a60bp-3,
    0x1.9bdcbf2dc4366p-3,
    0x1.a82a025b00451p-3,
    0x1.b4732ef3d6722p-3,
    0x1.c0b826a7e4f63p-3,
    0x1.ccf8cb312b286p-3,
    0x1.d934fe5454311p-3,
    0x1.e56ca1e101a1bp-3,
    0x1.f19f97b215f1bp-3,
    0x1.fdcdc1adfedf9p-3,
    0x1.04fb80e37fdaep-2,
    0x1.0b0d9cfdbdb90p-2,
    0x1.111d262b1f677p-2,
    0x1.172a0d7765177p-2,
    0x1.1d3443f4cdb3ep-2,
    0x1.233bbabc3bb71p-2,
    0x1.294062ed59f06p-2,
    0x1.2f422daec0387p-2,
    0x1.35410c2e18152p-2,
    0x1.3b3cefa0414b7p-2,
    0x1.4135c94176601p-2,
    0x1.472b8a5571054p-2,
    0x1.4d1e24278e76ap-2,
    0x1.530d880af3c24p-2,
    0x1.58f9a75ab1fddp-2,
    0x1.5ee27379ea693p-2,
    0x1.64c7ddd3f27c6p-2,
    0x1.6aa9d7dc77e17p-2,
    0x1.7088530fa459fp-2,
    0x1.766340f2418f6p-2,
    0x1.7c3a9311dcce7p-2,
    0x1.820e3b04eaac4p-2,
    0x1.87de2a6aea963p-2,
    0x1.8daa52ec8a4b0p-2,
    0x1.9372a63bc93d7p-2,
    0x1.993716141bdffp-2,
    0x1.9ef7943a8ed8ap-2,
    0x1.a4b4127dea1e5p-2,
    0x1.aa6c82b6d3fcap-2,
    0x1.b020d6c7f4009p-2,
    0x1.b5d1009e15cc0p-2,
    0x1.bb7cf2304bd01p-2,
    0x1.c1249d8011ee7p-2,
    0x1.c6c7f4997000bp-2,
    0x1.cc66e9931c45ep-2,
    0x1.d2016e8e9db5bp-2,
    0x1.d79775b86e389p-2,
    0x1.dd28f1481cc58p-2,
    0x1.e2b5d3806f63bp-2,
    0x1.e83e0eaf85114p-2,
    0x1.edc1952ef78d6p-2,
    0x1.f3405963fd067p-2,
    0x1.f8ba4dbf89abap-2,
    0x1.fe2f64be71210p-2,
    0x1.01cfc874c3eb7p-1,
    0x1.0485626ae221ap-1,
    0x1.073879922ffeep-1,
    0x1.09e907417c5e1p-1,
    0x1.0c9704d5d898fp-1,
    0x1.0f426bb2a8e7ep-1,
    0x1.11eb3541b4b23p-1,
    0x1.14915af336cebp-1,
    0x1.1734d63dedb49p-1,
    0x1.19d5a09f2b9b8p-1,
    0x1.1c73b39ae68c8p-1,
    0x1.1f0f08bbc861bp-1,
    0x1.21a799933eb59p-1,
    0x1.243d5fb98ac1fp-1,
    0x1.26d054cdd12dfp-1,
    0x1.2960727629ca8p-1,
    0x1.2bedb25faf3eap-1,
    0x1.2e780e3e8ea17p-1,
    0x1.30ff7fce17035p-1,
    0x1.338400d0c8e57p-1,
    0x1.36058b10659f3p-1,
    0x1.3884185dfeb22p-1,
    0x1.3affa292050b9p-1,
    0x1.3d78238c58344p-1,
    0x1.3fed9534556d4p-1,
    0x1.425ff178e6bb1p-1,
    0x1.44cf325091dd6p-1,
    0x1.473b51b987347p-1,
    0x1.49a449b9b0939p-1,
    0x1.4c0a145ec0004p-1,
    0x1.4e6cabbe3e5e9p-1,
    0x1.50cc09f59a09bp-1,
    0x1.5328292a35596p-1,
    0x1.5581038975137p-1,
    0x1.57d69348ceca0p-1,
    0x1.5a28d2a5d7250p-1,
    0x1.5c77bbe65018cp-1,
    0x1.5ec3495837074p-1,
    0x1.610b7551d2cdfp-1,
    0x1.63503a31c1be9p-1,
    0x1.6591925f0783dp-1,
    0x1.67cf78491af10p-1,
    0x1.6a09e667f3bcdp-1,
    0x1.6c40d73c18275p-1,
    0x1.6e74454eaa8afp-1,
    0x1.70a42b3176d7ap-1,
    0x1.72d0837efff96p-1,
    0x1.74f948da8d28dp-1,
    0x1.771e75f037261p-1,
    0x1.79400574f55e5p-1,
    0x1.7b5df226aafafp-1,
    0x1.7d7836cc33db2p-1,
    0x1.7f8ece3571771p-1,
    0x1.81a1b33b57accp-1,
    0x1.83b0e0bff976ep-1,
    0x1.85bc51ae958ccp-1,
    0x1.87c400fba2ebfp-1,
    0x1.89c7e9a4dd4aap-1,
    0x1.8bc806b151741p-1,
    0x1.8dc45331698ccp-1,
    0x1.8fbcca3ef940dp-1,
    0x1.91b166fd49da2p-1,
    0x1.93a22499263fbp-1,
    0x1.958efe48e6dd7p-1,
    0x1.9777ef4c7d742p-1,
    0x1.995cf2ed80d22p-1,
    0x1.9b3e047f38741p-1,
    0x1.9d1b1f5ea80d5p-1,
    0x1.9ef43ef29af94p-1,
    0x1.a0c95eabaf937p-1,
    0x1.a29a7a0462782p-1,
    0x1.a4678c8119ac8p-1,
    0x1.a63091b02fae2p-1,
    0x1.a7f58529fe69dp-1,
    0x1.a9b66290ea1a3p-1,
    0x1.ab7325916c0d4p-1,
    0x1.ad2bc9e21d511p-1,
    0x1.aee04b43c1474p-1,
    0x1.b090a58150200p-1,
    0x1.b23cd470013b4p-1,
    0x1.b3e4d3ef55712p-1,
    0x1.b5889fe921405p-1,
    0x1.b728345196e3ep-1,
    0x1.b8c38d27504e9p-1,
    0x1.ba5aa673590d2p-1,
    0x1.bbed7c49380eap-1,
    0x1.bd7c0ac6f952ap-1,
    0x1.bf064e15377ddp-1,
    0x1.c08c426725549p-1,
    0x1.c20de3fa971b0p-1,
    0x1.c38b2f180bdb1p-1,
    0x1.c5042012b6907p-1,
    0x1.c678b3488739bp-1,
    0x1.c7e8e52233cf3p-1,
    0x1.c954b213411f5p-1,
    0x1.cabc169a0b900p-1,
    0x1.cc1f0f3fcfc5cp-1,
    0x1.cd7d9898b32f6p-1,
    0x1.ced7af43cc773p-1,
    0x1.d02d4feb2bd92p-1,
    0x1.d17e7743e35dcp-1,
    0x1.d2cb220e0ef9fp-1,
    0x1.d4134d14dc93ap-1,
    0x1.d556f52e93eb1p-1,
    0x1.d696173c9e68bp-1,
    0x1.d7d0b02b8ecf9p-1,
    0x1.d906bcf328d46p-1,
    0x1.da383a9668988p-1,
    0x1.db6526238a09bp-1,
    0x1.dc8d7cb410260p-1,
    0x1.ddb13b6ccc23cp-1,
    0x1.ded05f7de47dap-1,
    0x1.dfeae622dbe2bp-1,
    0x1.e100cca2980acp-1,
    0x1.e212104f686e5p-1,
    0x1.e31eae870ce25p-1,
    0x1.e426a4b2bc17ep-1,
    0x1.e529f04729ffcp-1,
    0x1.e6288ec48e112p-1,
    0x1.e7227db6a9744p-1,
    0x1.e817bab4cd10dp-1,
    0x1.e9084361df7f2p-1,
    0x1.e9f4156c62ddap-1,
    0x1.eadb2e8e7a88ep-1,
    0x1.ebbd8c8df0b74p-1,
    0x1.ec9b2d3c3bf84p-1,
    0x1.ed740e7684963p-1,
    0x1.ee482e25a9dbcp-1,
    0x1.ef178a3e473c2p-1,
    0x1.efe220c0b95ecp-1,
    0x1.f0a7efb9230d7p-1,
    0x1.f168f53f7205dp-1,
    0x1.f2252f7763adap-1,
    0x1.f2dc9c9089a9dp-1,
    0x1.f38f3ac64e589p-1,
    0x1.f43d085ff92ddp-1,
    0x1.f4e603b0b2f2dp-1,
    0x1.f58a2b1789e84p-1,
    0x1.f6297cff75cb0p-1,
    0x1.f6c3f7df5bbb7p-1,
    0x1.f7599a3a12077p-1,
    0x1.f7ea629e63d6ep-1,
    0x1.f8764fa714ba9p-1,
    0x1.f8fd5ffae41dbp-1,
    0x1.f97f924c9099bp-1,
    0x1.f9fce55adb2c8p-1,
    0x1.fa7557f08a517p-1,
    0x1.fae8e8e46cfbbp-1,
    0x1.fb5797195d741p-1,
    0x1.fbc1617e44186p-1,
    0x1.fc26470e19fd3p-1,
    0x1.fc8646cfeb721p-1,
    0x1.fce15fd6da67bp-1,
    0x1.fd37914220b84p-1,
    0x1.fd88da3d12526p-1,
    0x1.fdd539ff1f456p-1,
    0x1.fe1cafcbd5b09p-1,
    0x1.fe5f3af2e3940p-1,
    0x1.fe9cdad01883ap-1,
    0x1.fed58ecb673c4p-1,
    0x1.ff095658e71adp-1,
    0x1.ff3830f8d575cp-1,
    0x1.ff621e3796d7ep-1,
    0x1.ff871dadb81dfp-1,
    0x1.ffa72effef75dp-1,
    0x1.ffc251df1d3f8p-1,
    0x1.ffd886084cd0dp-1,
    0x1.ffe9cb44b51a1p-1,
    0x1.fff62169b92dbp-1,
    0x1.fffd8858e8a92p-1,
    0x1p+0,
};

namespace {

// Rounds a pointer up to a 32-byte boundary, skipping 0 to 31 bytes; the caller's block must have
// room for that gap.
template <typename T>
T* alignUp32(T* p)
{
    const uintptr_t a = (reinterpret_cast<uintptr_t>(p) + 31) & ~uintptr_t{31};
    return reinterpret_cast<T*>(a);
}

double* alignedAfter(double* p)
{
    return alignUp32(p);
}

// Negation as 0 - x: a table value never turns into -0.0.
inline double neg(double x)
{
    return 0.0 - x;
}

// Any radix other than 8 or 4 counts as 2, so callers must pass 2, 4 or 8.
int32_t log2Radix(int32_t radix)
{
    return radix == 8 ? 3 : (radix == 4 ? 2 : 1);
}

// Stage twiddles in lane groups of `lanes` indices (2 at levels 0 to 4, 4 at level 5): for every
// stage after the first, for k = 0, lanes, .. below L/R, the R - 1 groups of `lanes` cosines then
// `lanes` negated sines of the angles p k .. p (k + lanes - 1).
double* makeStageTwiddles(int32_t level, int32_t lanes, int32_t m, const double* sine, int32_t t, double* out)
{
    // Up to 8 points no twiddles are stored: out comes back unchanged and the next table starts
    // right there.
    if (m <= 3) {
        return out;
    }
    // 32 entries suffice for m up to 32 as long as every stage takes at least one bit.
    int32_t radices[32];
    const int32_t stages = dspFftStageRadices(level, m, radices);
    double* p = out;
    // The first stage joins single points, where k is 0 and every twiddle is 1, so it gets no
    // entries; done starts at the bits it covers.
    int32_t done = log2Radix(radices[0]);
    for (int32_t stage = 1; stage < stages; ++stage) {
        const int32_t radix = radices[stage];
        done += log2Radix(radix);
        // span is the transform length once this stage is done, joined from radix parts of span /
        // radix points.
        const int64_t span = int64_t{1} << done;
        // With lanes = 2, radix 8 and span 64, k takes 0, 2, 4, 6 and each step writes 7 groups of
        // 4 doubles, the 28 doubles by which radix8Groups advances its entry. span / radix must be
        // a multiple of lanes, or k + j would run past the part.
        for (int64_t k = 0; k < span / radix; k += lanes) {
            for (int32_t mul = 1; mul < radix; ++mul) {
                for (int32_t j = 0; j < lanes; ++j) {
                    // The largest index is (radix - 1)(span / radix - 1), for example 7 * 7 = 49
                    // with span 64, so the lookup stays within one turn.
                    p[j] = dspFftCosSin(sine, t, mul * (k + j), span).c;
                    p[lanes + j] = neg(dspFftCosSin(sine, t, mul * (k + j), span).s);
                }
                p += 2 * lanes;
            }
        }
    }
    // The end comes from m, not from p. A stage writes 2 (span - span / radix) doubles, and over
    // the stages this adds up to 16 (M - radices[0]) bytes: 8064 for M = 512 after a radix-8 first
    // stage, which fits in the 8192 skipped here.
    const int64_t points = int64_t{1} << m;
    return alignedAfter(reinterpret_cast<double*>(reinterpret_cast<uint8_t*>(out) + 16 * points));
}

// Pairs stores two neighbouring bins as [re, re][im, im] and starts at bin 1. Plain stores one
// interleaved complex value per bin and starts at bin 0.
enum class SplitForm { Pairs, Plain };

// Split table of real order n: the one-level form below twoLevelOrder, else the two-level form.
double* makeSplitTable(SplitForm form, bool forward, int32_t twoLevelOrder, int32_t n, const double* sine, int32_t t,
                       double* out)
{
    const int64_t N = int64_t{1} << n;
    double* p = out;
    if (n < twoLevelOrder) {
        if (form == SplitForm::Pairs) {
            // Odd k gives N/8 pairs, the last holding bins N/4 - 1 and N/4. For N = 128 that is 16
            // pairs or 512 bytes, equal to the 16 (N/4) the size query counts.
            for (int64_t k = 1; k < N / 4; k += 2) {
                const DspFftCosSin a = dspFftCosSin(sine, t, k, N);
                const DspFftCosSin b = dspFftCosSin(sine, t, k + 1, N);
                // With w = cos - i sin, the forward table holds (w + i)/2 and the inverse table w
                // itself. At bin N/4, where the cosine is 0 and the sine 1, the forward value is
                // therefore 0 + 0i.
                if (forward) {
                    p[0] = 0.5 * a.c;
                    p[1] = 0.5 * b.c;
                    p[2] = 0.5 - 0.5 * a.s;
                    p[3] = 0.5 - 0.5 * b.s;
                } else {
                    p[0] = a.c;
                    p[1] = b.c;
                    p[2] = neg(a.s);
                    p[3] = neg(b.s);
                }
                p += 4;
            }
            return alignedAfter(p);
        }
        // The same values one bin at a time, for bins 0 to N/4 - 1, so the table takes as many
        // bytes as the pair form. Bin 0 holds 0.5 + 0.5i forward and 1 + 0i inverse.
        for (int64_t k = 0; k < N / 4; ++k) {
            const DspFftCosSin a = dspFftCosSin(sine, t, k, N);
            p[0] = forward ? 0.5 * a.c : a.c;
            p[1] = forward ? 0.5 - 0.5 * a.s : neg(a.s);
            p += 2;
        }
        return alignedAfter(p);
    }
    // Two-level form: 512 fine values, then N/2048 coarse values of the angles 512 j.
    if (form == SplitForm::Pairs) {
        // Writing k = 512 j + f, the factor of k is the coarse value j times the fine value f.
        // Here f runs from 1 to 512 because pairs start at bin 1. forward plays no part in the
        // two-level form: both directions get the same unscaled values.
        for (int64_t k = 1; k <= 512; k += 2) {
            const DspFftCosSin a = dspFftCosSin(sine, t, k, N);
            const DspFftCosSin b = dspFftCosSin(sine, t, k + 1, N);
            p[0] = a.c;
            p[1] = b.c;
            p[2] = neg(a.s);
            p[3] = neg(b.s);
            p += 4;
        }
    } else {
        // Without pairs f runs from 0 to 511, which takes the same 8192 bytes.
        for (int64_t k = 0; k < 512; ++k) {
            const DspFftCosSin a = dspFftCosSin(sine, t, k, N);
            p[0] = a.c;
            p[1] = neg(a.s);
            p += 2;
        }
    }
    // Coarse values are interleaved in both forms. N = 2^18 gives 128 of them, the last at index
    // 512 * 127 = 65024, just below N/4 = 65536.
    for (int64_t j = 0; j < N / 2048; ++j) {
        const DspFftCosSin a = dspFftCosSin(sine, t, 512 * j, N);
        p[0] = a.c;
        p[1] = neg(a.s);
        p += 2;
    }
    return alignedAfter(p);
}

} // namespace

// Writes sin(2 pi j / 2^t) for j = 0 .. 2^t / 4. The closing entry, the peak 1, is needed because
// dspFftCosSin reads it for the cosine of angle 0. For t below 2 nothing is written and table is
// returned as is.
double* dspFftMakeSineTable(int32_t t, double* table)
{
    if (t < 2) {
        return table;
    }
    const int64_t T = int64_t{1} << t;
    if (t <= kDspBuiltInSineOrder) {
        // Smaller orders are sampled from the built-in table: t = 8 takes every 4th value, 64 in
        // all, and the closing 1.0 is then set directly.
        const int64_t stride = int64_t{1} << (kDspBuiltInSineOrder - t);
        for (int64_t j = 0; j < T / 4; ++j) {
            table[j] = dspBuiltInSineTable[j * stride];
        }
        table[T / 4] = 1.0;
        return alignedAfter(table + T / 4 + 1);
    }
    // Sines serve up to an eighth of a turn and cosines of the complement beyond it, so no
    // argument exceeds about pi/4 and the last entry is cos(0), exactly 1. For t = 11 the split
    // falls after j = 256, with 512 as the last index. Multiplying j by h, rather than adding h
    // repeatedly, keeps rounding errors from building up.
    const double h = 6.283185307179586 / static_cast<double>(T);
    for (int64_t j = 0; j <= T / 8; ++j) {
        table[j] = std::sin(static_cast<double>(j) * h);
    }
    for (int64_t j = T / 8 + 1; j <= T / 4; ++j) {
        table[j] = std::cos(static_cast<double>(T / 4 - j) * h);
    }
    return alignedAfter(table + T / 4 + 1);
}

// Returns the cosine and sine of 2 pi q / L. With t = 10, L = 64 and q = 20 (112.5 degrees),
// stride and quarter are both 16 and the second branch applies: the cosine is -sine[64], about
// -0.383, and the sine is sine[192], about 0.924.
DspFftCosSin dspFftCosSin(const double* sine, int32_t t, int64_t q, int64_t L)
{
    QOR_ASSERT(L >= 4 && L <= (int64_t{1} << t) && q >= 0 && q <= L, "twiddle run outside its table");
    // L has to divide 2^t, hence be a power of two, for the stride to hit the exact angles; L >= 4
    // keeps quarter at 1 or more.
    const int64_t stride = (int64_t{1} << t) / L;
    const int64_t quarter = L / 4;
    // An index on a quadrant boundary goes to the earlier branch, and every branch keeps its table
    // indexes within 0 .. 2^t / 4. q = L is accepted and reads as a full turn, cosine 1 and sine
    // 0.
    if (q <= quarter) {
        return {sine[(quarter - q) * stride], sine[q * stride]};
    }
    if (q <= 2 * quarter) {
        return {neg(sine[(q - quarter) * stride]), sine[(2 * quarter - q) * stride]};
    }
    if (q <= 3 * quarter) {
        return {neg(sine[(3 * quarter - q) * stride]), neg(sine[(q - 2 * quarter) * stride])};
    }
    return {sine[(q - 3 * quarter) * stride], neg(sine[(L - q) * stride])};
}

// Writes the radix of each stage in running order and returns how many there are. Their product is
// 2^m, which makeStageTwiddles relies on for its last span and its end address.
int32_t dspFftStageRadices(int32_t level, int32_t m, int32_t* radices)
{
    if (m < 2 || level == kDspLevelSsse3Movbe) {
        return 0; // level 3 runs radix-4 passes over one triplet table and has no stage rule
    }
    int32_t count = 0;
    for (int32_t done = 0; done < m;) {
        int32_t bits = dspFftStageBits(level, m, done);
        // The last stage is cut to the bits left over: if the rule gave 3 bits each time, m = 7
        // would yield radices 8, 8, 2.
        if (bits > m - done) {
            bits = m - done;
        }
        radices[count++] = 1 << bits;
        done += bits;
    }
    return count;
}

double* dspFftMakeStageTwiddlesSse2(int32_t m, const double* sine, int32_t t, double* out)
{
    return makeStageTwiddles(kDspLevelSse2, 2, m, sine, t, out);
}

// Also serves level 2 through kBuilders, so that level's in-cache twiddles follow the stage rule
// of level 4.
double* dspFftMakeStageTwiddlesSse41(int32_t m, const double* sine, int32_t t, double* out)
{
    return makeStageTwiddles(kDspLevelSse41, 2, m, sine, t, out);
}

// Four lanes double the group to 8 doubles, four cosines followed by four negated sines, so a
// radix-8 entry takes 56 doubles.
double* dspFftMakeStageTwiddlesAvx(int32_t m, const double* sine, int32_t t, double* out)
{
    return makeStageTwiddles(kDspLevelAvx, 4, m, sine, t, out);
}

// One table for all passes: for each j the interleaved factors of angles j, 2j and 3j out of M, 6
// doubles per triplet. The end is taken from p, the bytes actually written.
double* dspFftMakeStageTwiddlesSsse3Movbe(int32_t m, const double* sine, int32_t t, double* out)
{
    if (m < 2) {
        return out;
    }
    const int64_t M = int64_t{1} << m;
    double* p = out;
    // j = M/4 is included, giving M/4 + 1 triplets: 17 for M = 64, or 816 bytes. The largest
    // index, 3M/4, still lies within one turn.
    for (int64_t j = 0; j <= M / 4; ++j) {
        for (int64_t mul = 1; mul <= 3; ++mul) {
            const DspFftCosSin w = dspFftCosSin(sine, t, mul * j, M);
            p[0] = w.c;
            p[1] = neg(w.s);
            p += 2;
        }
    }
    return alignedAfter(p);
}

// First real order at which a level's split tables take the two-level form. The size query and the
// builders below both call this, so a change here moves the reserved bytes and the layout
// together. Levels not listed get 18.
int32_t dspFftTwoLevelSplitOrder(int32_t level)
{
    switch (level) {
    case kDspLevelSsse3:
    case kDspLevelAvx:
        return 17;
    case kDspLevelSse41:
        return 19;
    default:
        return 18;
    }
}

// The forward and inverse builders of a level pass the same form and threshold, so their two
// tables have equal size, as the size query assumes when it doubles one.
double* dspFftMakeSplitTableFwdSse2(int32_t n, const double* sine, int32_t t, double* out)
{
    return makeSplitTable(SplitForm::Pairs, true, dspFftTwoLevelSplitOrder(kDspLevelSse2), n, sine, t, out);
}
double* dspFftMakeSplitTableInvSse2(int32_t n, const double* sine, int32_t t, double* out)
{
    return makeSplitTable(SplitForm::Pairs, false, dspFftTwoLevelSplitOrder(kDspLevelSse2), n, sine, t, out);
}
double* dspFftMakeSplitTableFwdSsse3(int32_t n, const double* sine, int32_t t, double* out)
{
    return makeSplitTable(SplitForm::Pairs, true, dspFftTwoLevelSplitOrder(kDspLevelSsse3), n, sine, t, out);
}
double* dspFftMakeSplitTableInvSsse3(int32_t n, const double* sine, int32_t t, double* out)
{
    return makeSplitTable(SplitForm::Pairs, false, dspFftTwoLevelSplitOrder(kDspLevelSsse3), n, sine, t, out);
}
// This level takes the Plain form, so its tables start at bin 0 and hold one interleaved value per
// bin.
double* dspFftMakeSplitTableFwdSsse3Movbe(int32_t n, const double* sine, int32_t t, double* out)
{
    return makeSplitTable(SplitForm::Plain, true, dspFftTwoLevelSplitOrder(kDspLevelSsse3Movbe), n, sine, t, out);
}
double* dspFftMakeSplitTableInvSsse3Movbe(int32_t n, const double* sine, int32_t t, double* out)
{
    return makeSplitTable(SplitForm::Plain, false, dspFftTwoLevelSplitOrder(kDspLevelSsse3Movbe), n, sine, t, out);
}
double* dspFftMakeSplitTableFwdSse41(int32_t n, const double* sine, int32_t t, double* out)
{
    return makeSplitTable(SplitForm::Pairs, true, dspFftTwoLevelSplitOrder(kDspLevelSse41), n, sine, t, out);
}
double* dspFftMakeSplitTableInvSse41(int32_t n, const double* sine, int32_t t, double* out)
{
    return makeSplitTable(SplitForm::Pairs, false, dspFftTwoLevelSplitOrder(kDspLevelSse41), n, sine, t, out);
}
// The split table keeps two bins per group here too, unlike the four-lane stage twiddles of this
// level.
double* dspFftMakeSplitTableFwdAvx(int32_t n, const double* sine, int32_t t, double* out)
{
    return makeSplitTable(SplitForm::Pairs, true, dspFftTwoLevelSplitOrder(kDspLevelAvx), n, sine, t, out);
}
double* dspFftMakeSplitTableInvAvx(int32_t n, const double* sine, int32_t t, double* out)
{
    return makeSplitTable(SplitForm::Pairs, false, dspFftTwoLevelSplitOrder(kDspLevelAvx), n, sine, t, out);
}

} // namespace qor
