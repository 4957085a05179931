#pragma once
// Constant tables of the real FFT: the quarter-wave sine table from which every twiddle is read,
// the stage twiddles of the in-cache complex FFT, and the split tables that turn the half-size
// complex result into the real spectrum and back.
//
// Notation: n is the real order, N = 2^n; m = n - 1 and M = 2^m for the half-size complex FFT.
// For a span L (a power of two) and an angle index q, c(q, L) = cos(2 pi q / L) and
// s(q, L) = sin(2 pi q / L). Builders write at the address given and return the address where the
// next table may start (32-byte aligned, absolute). Tables of one processor level are read only by
// the same level's code. No builder computes a trigonometric function except the sine table of
// orders above 10; every other entry is a table value, its negation (0 - x, never -0.0) or, in the
// forward split table, a product with 0.5.

#include <cstdint>

#include "Kernels/DspStatus.h"

namespace qor {

// The built-in sine table of order 10: 257 values sin(2 pi j / 1024), entry 0 exactly 0 and entry
// 256 exactly 1.
constexpr int32_t kDspBuiltInSineOrder = 10;
extern const double dspBuiltInSineTable[257];

// Sine table of order t (T = 2^t): T/4 + 1 doubles sin(2 pi j / T). For t > 10 entries up to T/8
// are sin(j h), the others cos((T/4 - j) h), h = 2 pi / T; for t <= 10 every 2^(10-t)-th built-in
// value. Returns the first aligned address after the table.
double* dspFftMakeSineTable(int32_t t, double* table);

// c(q, L) and s(q, L) read from a sine table of order t (L <= 2^t, 0 <= q <= L) by quarter-wave
// symmetry, quadrants closed at their upper ends.
struct DspFftCosSin {
    double c;
    double s;
};
DspFftCosSin dspFftCosSin(const double* sine, int32_t t, int64_t q, int64_t L);

// Bits (2: radix 4, 3: radix 8) of the stage of the in-cache FFT of order m at a processor level
// that follows `done` finished bits (done = 0: the first stage). The table builders and the
// transforms of a level both follow this rule. Level 3 has none (see dspFftStageRadices).
inline int32_t dspFftStageBits(int32_t level, int32_t m, int32_t done)
{
    const int32_t left = m - done;
    if (level == kDspLevelAvx) {
        if (done == 0)
            return (m == 4 || m >= 11) ? 2 : 3;
        if (left == 2 || left == 4)
            return 2;
        if (m <= 10)
            return 3;
        if (m % 2 == 0)
            return 2;
        if (m == 11)
            return done < 5 ? 3 : 2;
        if (m == 13)
            return 3;
        return done == 8 ? 2 : 3;
    }
    if (level == kDspLevelSsse3 || level == kDspLevelSse41) {
        if (done == 0)
            return (m == 4 || m == 5 || m == 7 || m == 8 || m == 10) ? 2 : 3;
        return (left == 2 || left == 4 || left == 5 || left == 7) ? 2 : 3;
    }
    if (done == 0)
        return (m == 4 || m == 6) ? 2 : 3;
    return (left == 2 || left == 4) ? 2 : 3;
}

// The radices of the in-cache FFT of order m at a processor level, first stage first (at most 16
// entries). Returns the number of stages; 0 for m < 2 and at level 3, whose in-cache FFT follows
// no stage rule (radix-4 passes over the one triplet table).
int32_t dspFftStageRadices(int32_t level, int32_t m, int32_t* radices);

// Stage twiddles of order m (m >= 4; nothing written and out returned for m <= 3). For every stage
// after the first, with L the span after the stage and R its radix, for k = 0, 2, .. below L/R one
// record of R - 1 groups c(pk, L), c(p(k+1), L), -s(pk, L), -s(p(k+1), L). Returns the first
// aligned address at least 16 * M bytes after out.
double* dspFftMakeStageTwiddlesSse2(int32_t m, const double* sine, int32_t t, double* out);  // levels 0, 1
double* dspFftMakeStageTwiddlesSse41(int32_t m, const double* sine, int32_t t, double* out); // levels 2, 4
// Level 5: groups of four indices (four cosines, then four negated sines).
double* dspFftMakeStageTwiddlesAvx(int32_t m, const double* sine, int32_t t, double* out);
// Level 3: M/4 + 1 records of w^j, w^(2j), w^(3j), w = e^(-2 pi i / M), as plain complex values.
// Returns the first aligned address after the last record.
double* dspFftMakeStageTwiddlesSsse3Movbe(int32_t m, const double* sine, int32_t t, double* out);

// Split tables of real order n (n >= 3). Below the level's two-level order: N/4 entries for
// k = 1 .. N/4 in pairs (k, k+1): forward 0.5c(k), 0.5c(k+1), 0.5 - 0.5s(k), 0.5 - 0.5s(k+1);
// inverse c(k), c(k+1), -s(k), -s(k+1). Level 3 stores plain complex entries for k = 0 .. N/4 - 1
// instead. From the two-level order on, forward and inverse are identical: 512 fine values
// e^(-2 pi i k / N) (k = 1 .. 512 in pairs; level 3: k = 0 .. 511 plain), then N/2048 plain coarse
// values e^(-2 pi i 512 j / N). Each returns the first aligned address after its table.
double* dspFftMakeSplitTableFwdSse2(int32_t n, const double* sine, int32_t t, double* out);
double* dspFftMakeSplitTableInvSse2(int32_t n, const double* sine, int32_t t, double* out);
double* dspFftMakeSplitTableFwdSsse3(int32_t n, const double* sine, int32_t t, double* out);
double* dspFftMakeSplitTableInvSsse3(int32_t n, const double* sine, int32_t t, double* out);
double* dspFftMakeSplitTableFwdSsse3Movbe(int32_t n, const double* sine, int32_t t, double* out);
double* dspFftMakeSplitTableInvSsse3Movbe(int32_t n, const double* sine, int32_t t, double* out);
double* dspFftMakeSplitTableFwdSse41(int32_t n, const double* sine, int32_t t, double* out);
double* dspFftMakeSplitTableInvSse41(int32_t n, const double* sine, int32_t t, double* out);
double* dspFftMakeSplitTableFwdAvx(int32_t n, const double* sine, int32_t t, double* out);
double* dspFftMakeSplitTableInvAvx(int32_t n, const double* sine, int32_t t, double* out);

// The real order from which a level's split tables take the two-level form: 18 on levels 0, 1
// and 3, 17 on levels 2 and 5, 19 on level 4.
int32_t dspFftTwoLevelSplitOrder(int32_t level);

} // namespace qor
