/*
 * Checks the radix-4 and radix-8 passes against a direct long double DFT, and the row copies
 * against plain element comparison. Points are held pair-split: four doubles carry the two real
 * parts and then the two imaginary parts of neighbouring points. For the join tests, prepareGroups
 * writes spectra of the decimated samples, the test builds a twiddle table, the pass joins the
 * spectra in place, and expectSpectra compares the result with the DFT of the original signal. The
 * tests on rows need no reference DFT, because they compare two routes to the same output exactly.
 */
#include "Kernels/FFT/FftRadixPasses.h"

#include <gtest/gtest.h>

#include "AssertCapture.h"

#include <cmath>
#include <complex>
#include <random>
#include <vector>

namespace qor {
namespace {

using cld = std::complex<long double>;
constexpr long double kTwoPi = 6.283185307179586476925286766559L;

// Gives e^(-2 pi i k / n), the forward sign, so unitRoot(1, 4) is about -i. The reference DFT and
// the twiddle tables both use it, which keeps their directions the same.
cld unitRoot(long double k, long double n)
{
    return {cosl(kTwoPi * k / n), -sinl(kTwoPi * k / n)};
}

std::vector<cld> dft(const std::vector<cld>& x)
{
    const size_t n = x.size();
    std::vector<cld> out(n);
    for (size_t k = 0; k < n; ++k) {
        for (size_t j = 0; j < n; ++j) {
            // Reducing j * k modulo n leaves the root unchanged but keeps the angle below one
            // turn, so the reference loses no precision to large arguments.
            out[k] += x[j] * unitRoot(static_cast<long double>((j * k) % n), static_cast<long double>(n));
        }
    }
    return out;
}

// 16-byte-aligned doubles.
struct Aligned16 {
    // The two extra doubles give 16 bytes of slack, enough for the start to move up by as much as
    // 15 bytes and still leave count usable elements.
    explicit Aligned16(size_t count) : storage(count + 2, 0.0)
    {
        // Rounds up to a multiple of 16: an address ending in hex 08 becomes 17 after the addition
        // and 10 after the mask, while one already aligned stays put.
        data = reinterpret_cast<double*>((reinterpret_cast<uintptr_t>(storage.data()) + 15) & ~uintptr_t{15});
    }
    std::vector<double> storage;
    // Points into storage and is not updated by a copy, so a copied object would still refer to
    // the buffer of its source.
    double* data;
};

// Point k of a pair-split array.
void putPoint(double* base, int64_t k, cld v)
{
    // Point 5 lies in unit 2, which starts at base + 8, so its real part goes to base[9] and its
    // imaginary part to base[11].
    double* unit = base + 4 * (k / 2);
    unit[k % 2] = static_cast<double>(v.real());
    unit[2 + k % 2] = static_cast<double>(v.imag());
}
cld getPoint(const double* base, int64_t k)
{
    const double* unit = base + 4 * (k / 2);
    return {unit[k % 2], unit[2 + k % 2]};
}

// A twiddle for lane pair (m, m + 1): [re m, re m+1][im m, im m+1].
void putTwiddle(double* entry, cld lane0, cld lane1)
{
    entry[0] = static_cast<double>(lane0.real());
    entry[1] = static_cast<double>(lane1.real());
    entry[2] = static_cast<double>(lane0.imag());
    entry[3] = static_cast<double>(lane1.imag());
}

// Reverses the low bits of value by shifting them out lowest first: with three bits, 1 becomes 4
// and 3 becomes 6. Applying it twice gives the value back.
int rev(int value, int bits)
{
    int r = 0;
    for (int b = 0; b < bits; ++b) {
        r = (r << 1) | ((value >> b) & 1);
    }
    return r;
}

// Draws from the caller's generator and advances it, so successive calls give different signals,
// while a fixed seed keeps each test repeatable.
std::vector<cld> randomSignal(size_t n, std::mt19937& rng)
{
    std::uniform_real_distribution<double> d(-1.0, 1.0);
    std::vector<cld> x(n);
    for (cld& v : x) {
        v = {d(rng), d(rng)};
    }
    return x;
}

// Lays out `blocks` groups of R sub-transforms of L points: position p holds the DFT of the
// samples of residue rev(p). Returns each group's full signal.
std::vector<std::vector<cld>> prepareGroups(double* data, int radix, int64_t L, int blocks, std::mt19937& rng)
{
    // Any radix other than 8 is handled as radix 4 here.
    const int bits = radix == 8 ? 3 : 2;
    std::vector<std::vector<cld>> signals;
    for (int g = 0; g < blocks; ++g) {
        std::vector<cld> x = randomSignal(static_cast<size_t>(radix * L), rng);
        for (int p = 0; p < radix; ++p) {
            const int residue = rev(p, bits);
            std::vector<cld> sub(static_cast<size_t>(L));
            for (int64_t j = 0; j < L; ++j) {
                // Takes every radix-th sample starting at the residue. For radix 4 and p = 1 the
                // residue is rev(1, 2) = 2, so the samples are 2, 6, 10 and so on.
                sub[static_cast<size_t>(j)] = x[static_cast<size_t>(radix * j + residue)];
            }
            const std::vector<cld> subSpectrum = dft(sub);
            for (int64_t j = 0; j < L; ++j) {
                // Groups follow one another, and inside a group the sub-spectra do too: with radix
                // 4 and L = 2, group 1, position 3, j = 1 lands at point 8 + 6 + 1 = 15.
                putPoint(data, g * radix * L + p * L + j, subSpectrum[static_cast<size_t>(j)]);
            }
        }
        signals.push_back(std::move(x));
    }
    return signals;
}

// Expects each group's spectrum in natural order, since only the input positions are bit-reversed.
// A failed ASSERT leaves this helper but not the calling test, which goes on with its next length.
void expectSpectra(const double* data, int radix, int64_t L, const std::vector<std::vector<cld>>& signals)
{
    for (size_t g = 0; g < signals.size(); ++g) {
        const std::vector<cld> expected = dft(signals[g]);
        for (int64_t k = 0; k < radix * L; ++k) {
            const cld got = getPoint(data, static_cast<int64_t>(g) * radix * L + k);
            ASSERT_NEAR(static_cast<double>(got.real()), static_cast<double>(expected[k].real()), 1e-12)
                << g << " " << k;
            ASSERT_NEAR(static_cast<double>(got.imag()), static_cast<double>(expected[k].imag()), 1e-12)
                << g << " " << k;
        }
    }
}

TEST(FftRadixPasses, Radix8WithUnitTwiddlesIsTheDftOfThePositionsInBitReversedOrder)
{
    Aligned16 data(32);
    // One lane pair needs seven twiddles of four doubles each. With all of them equal to one, the
    // pass reduces to a bare 8-point DFT per lane.
    std::vector<double> twiddles(28);
    for (int r = 0; r < 7; ++r) {
        putTwiddle(&twiddles[4 * r], 1.0L, 1.0L);
    }
    std::mt19937 rng(7);
    const std::vector<cld> lane0 = randomSignal(8, rng);
    const std::vector<cld> lane1 = randomSignal(8, rng);
    for (int p = 0; p < 8; ++p) {
        // With L = 2 each position holds two points, so the even points form one independent
        // 8-point input and the odd points another.
        putPoint(data.data, 2 * p, lane0[p]);
        putPoint(data.data, 2 * p + 1, lane1[p]);
    }
    dspFftRadix8Pass(data.data, nullptr, 2, 1, twiddles.data());
    static constexpr int kOrder[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    for (const auto& [lane, input] : {std::pair{0, lane0}, std::pair{1, lane1}}) {
        std::vector<cld> reordered(8);
        for (int r = 0; r < 8; ++r) {
            // Position p stands for sample rev(p). Three-bit reversal is its own inverse, so
            // sample r is found at position kOrder[r]; sample 1, for example, was stored at
            // position 4.
            reordered[r] = input[kOrder[r]];
        }
        const std::vector<cld> expected = dft(reordered);
        for (int j = 0; j < 8; ++j) {
            const cld got = getPoint(data.data, 2 * j + lane);
            EXPECT_NEAR(static_cast<double>(got.real()), static_cast<double>(expected[j].real()), 1e-14);
            EXPECT_NEAR(static_cast<double>(got.imag()), static_cast<double>(expected[j].imag()), 1e-14);
        }
    }
}

TEST(FftRadixPasses, Radix8StepJoinsEightSubTransforms)
{
    for (int64_t L : {2, 8, 32}) {
        const int blocks = 3;
        Aligned16 data(static_cast<size_t>(2 * 8 * L * blocks));
        std::mt19937 rng(static_cast<unsigned>(L));
        const auto signals = prepareGroups(data.data, 8, L, blocks, rng);
        // Holds L / 2 lane pairs of 28 doubles, so L = 8 needs 112. The table covers a single
        // group and serves all three blocks.
        std::vector<double> twiddles(static_cast<size_t>(L / 2 * 28));
        for (int64_t m = 0; m < L; m += 2) {
            for (int r = 1; r < 8; ++r) {
                // The entry for leg r and lane m is w^(r m) with w of order 8L. For m = 2 and r =
                // 3 it starts at double 28 + 8 = 36.
                putTwiddle(&twiddles[static_cast<size_t>(m / 2 * 28 + 4 * (r - 1))], unitRoot(r * m, 8 * L),
                           unitRoot(r * (m + 1), 8 * L));
            }
        }
        dspFftRadix8Pass(data.data, nullptr, static_cast<int32_t>(L), blocks, twiddles.data());
        SCOPED_TRACE(L);
        expectSpectra(data.data, 8, L, signals);
    }
}

TEST(FftRadixPasses, Radix4StepJoinsFourSubTransforms)
{
    for (int64_t L : {2, 4, 16}) {
        // More than one block matters here: the table then has three twiddles per lane pair over
        // all L lanes, whereas the one-block call tested below takes a shorter table with another
        // layout.
        const int blocks = 2;
        Aligned16 data(static_cast<size_t>(2 * 4 * L * blocks));
        std::mt19937 rng(static_cast<unsigned>(L + 100));
        const auto signals = prepareGroups(data.data, 4, L, blocks, rng);
        std::vector<double> twiddles(static_cast<size_t>(L / 2 * 12));
        for (int64_t m = 0; m < L; m += 2) {
            for (int r = 1; r < 4; ++r) {
                putTwiddle(&twiddles[static_cast<size_t>(m / 2 * 12 + 4 * (r - 1))], unitRoot(r * m, 4 * L),
                           unitRoot(r * (m + 1), 4 * L));
            }
        }
        dspFftRadix4Pass(data.data, nullptr, static_cast<int32_t>(L), blocks, twiddles.data());
        SCOPED_TRACE(L);
        expectSpectra(data.data, 4, L, signals);
    }
}

TEST(FftRadixPasses, OneBlockRadix4DerivesTheUpperHalfOfItsTwiddles)
{
    for (int64_t L : {4, 16, 64}) {
        Aligned16 data(static_cast<size_t>(2 * 4 * L));
        std::mt19937 rng(static_cast<unsigned>(L + 200));
        const auto signals = prepareGroups(data.data, 4, L, 1, rng);
        // Entries only for the lanes below L/2: W1 = w^m, then W2 = w^(2m), w = e^(-2 pi i / 4L).
        std::vector<double> twiddles(static_cast<size_t>(L / 4 * 8), 0.0);
        // Only half the lanes get entries, so L must be a multiple of 4 for L / 2 to be made of
        // whole pairs. The rest is implied: moving up by L / 2 lanes multiplies W1 by e^(-i pi /
        // 4) and W2 by -i, and the third twiddle is W1 times W2.
        for (int64_t m = 0; m < L / 2; m += 2) {
            putTwiddle(&twiddles[static_cast<size_t>(m / 2 * 8)], unitRoot(m, 4 * L), unitRoot(m + 1, 4 * L));
            putTwiddle(&twiddles[static_cast<size_t>(m / 2 * 8 + 4)], unitRoot(2 * m, 4 * L),
                       unitRoot(2 * (m + 1), 4 * L));
        }
        dspFftRadix4Pass(data.data, nullptr, static_cast<int32_t>(L), 1, twiddles.data());
        SCOPED_TRACE(L);
        expectSpectra(data.data, 4, L, signals);
    }
}

TEST(FftRowCopies, GatherThenScatterRestoresTheRows)
{
    const int64_t stride = 20;
    const int64_t rows = 3;
    const int32_t perRow = 8;
    std::vector<double> src(static_cast<size_t>(2 * stride * rows));
    for (size_t i = 0; i < src.size(); ++i) {
        src[i] = static_cast<double>(i);
    }
    // The block packs rows without gaps, 16 doubles each, while the source rows start 40 doubles
    // apart.
    Aligned16 block(static_cast<size_t>(2 * perRow * rows));
    dspGatherRows(src.data(), block.data, stride, rows, perRow);
    for (int64_t r = 0; r < rows; ++r) {
        for (int32_t c = 0; c < 2 * perRow; ++c) {
            ASSERT_EQ(block.data[2 * perRow * r + c], src[static_cast<size_t>(2 * stride * r + c)]);
        }
    }
    // The source holds 0 to 119, so -1 can only be an element that the scatter did not write. This
    // is how the check below sees that the 12 points between rows stay untouched.
    std::vector<double> back(src.size(), -1.0);
    dspScatterRows(back.data(), block.data, stride, rows, perRow, 0);
    for (int64_t r = 0; r < rows; ++r) {
        for (int64_t c = 0; c < 2 * stride; ++c) {
            const size_t i = static_cast<size_t>(2 * stride * r + c);
            ASSERT_EQ(back[i], c < 2 * perRow ? src[i] : -1.0) << r << " " << c;
        }
    }
}

TEST(FftRowCopies, ScatterMode1TurnsPairSplitUnitsIntoInterleavedPoints)
{
    // One row of 4 points: units [re a, re b][im a, im b], [re c, re d][im c, im d].
    Aligned16 block(8);
    const double pairSplit[8] = {1, 2, 10, 20, 3, 4, 30, 40};
    for (int i = 0; i < 8; ++i) {
        block.data[i] = pairSplit[i];
    }
    std::vector<double> out(9, -1.0); // 8-byte aligned destination
    // Starting one double in leaves out[0] as a sentinel, which must still be -1 afterwards.
    dspScatterRows(out.data() + 1, block.data, 4, 1, 4, 1);
    const std::vector<double> expected = {-1, 1, 10, 2, 20, 3, 30, 4, 40};
    EXPECT_EQ(out, expected);
}

TEST(FftRowCopies, RowLengthsThatAreNotMultiplesOfFourAreRefused)
{
    test::CAssertCapture contracts;
    const std::vector<double> src(64, 5.0);
    Aligned16 block(64);
    // Zero and negative lengths are refused along with 2 and 6. A refused gather must write
    // nothing, so the block keeps its zeros although the source is all fives.
    for (int32_t perRow : {0, 2, 6, -4}) {
        dspGatherRows(src.data(), block.data, 8, 2, perRow);
        for (int i = 0; i < 64; ++i) {
            ASSERT_EQ(block.data[i], 0.0) << perRow;
        }
    }
    std::vector<double> dst(64, 1.0);
    dspScatterRows(dst.data(), block.data, 8, 2, 6, 1);
    // Here the row length of 4 is valid and the row count of zero is what gets the call refused.
    dspScatterRows(dst.data(), block.data, 8, 0, 4, 0);
    EXPECT_EQ(dst, std::vector<double>(64, 1.0));
    // Four refused gathers and two refused scatters, each recorded once.
    EXPECT_EQ(contracts.failures().size(), 6u);
}

// The first pass of a column tile may read the rows it would be gathered from, and the last one
// may write the interleaving scatter's rows itself: both give what the gather, the in-place pass
// and the scatter give, bit for bit, from 16- and 8-byte-aligned rows (an odd stride makes every
// second row 8-byte aligned), leaving the points between the rows alone.
TEST(FftRowPasses, PassesOnRowsMatchGatherPassScatter)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> d(-1.0, 1.0);
    struct Case {
        int radix;
        int32_t perRow;
        int64_t rows;
    };
    for (const Case c : {Case{8, 4, 16}, Case{4, 8, 16}, Case{4, 16, 64}, Case{8, 16, 64}}) {
        for (int64_t stride : {int64_t{40}, int64_t{41}}) {
            for (int offset : {0, 1}) {
                SCOPED_TRACE(::testing::Message() << "radix " << c.radix << " perRow " << c.perRow << " rows " << c.rows
                                                  << " stride " << stride << " offset " << offset);
                const size_t points = static_cast<size_t>(stride * c.rows);
                Aligned16 rows(2 * points + 2);
                for (size_t i = 0; i < 2 * points; ++i)
                    rows.data[offset + i] = d(rng);
                const double* src = rows.data + offset;
                const int32_t blocks = static_cast<int32_t>(c.rows / c.radix);
                const size_t tileDoubles = static_cast<size_t>(2 * c.perRow * c.rows);
                // The first term is exactly what the first pass reads, perRow / 2 pairs of radix -
                // 1 twiddles. The second leaves ample room for the last pass. Random values will
                // do, because both routes use the same table and only their agreement is tested.
                std::vector<double> tw(static_cast<size_t>(2 * (c.radix - 1) * c.perRow + 4 * c.rows * c.perRow));
                for (double& t : tw)
                    t = d(rng);
                Aligned16 expected(tileDoubles);
                Aligned16 actual(tileDoubles);
                dspGatherRows(src, expected.data, stride, c.rows, c.perRow);
                if (c.radix == 8) {
                    dspFftRadix8Pass(expected.data, nullptr, c.perRow, blocks, tw.data());
                    dspFftRadix8FirstPassFromRows(src, stride, actual.data, c.perRow, blocks, tw.data());
                } else {
                    dspFftRadix4Pass(expected.data, nullptr, c.perRow, blocks, tw.data());
                    dspFftRadix4FirstPassFromRows(src, stride, actual.data, c.perRow, blocks, tw.data());
                }
                for (size_t i = 0; i < tileDoubles; ++i)
                    ASSERT_EQ(actual.data[i], expected.data[i]) << "first pass, double " << i;

                // The last pass of the same tile seen as one group of 4 legs of rows / 4 rows each.
                const int32_t span = static_cast<int32_t>(c.perRow * c.rows / 4);
                std::vector<double> viaScatter(2 * points + 1, -3.0);
                std::vector<double> direct(2 * points + 1, -3.0);
                // This call has to come before the in-place pass, which overwrites the tile that
                // both routes start from.
                dspFftRadix4LastPassToRows(actual.data, span, tw.data(), direct.data() + offset, stride, c.perRow);
                dspFftRadix4Pass(actual.data, nullptr, span, 1, tw.data());
                dspScatterRows(viaScatter.data() + offset, actual.data, stride, c.rows, c.perRow, 1);
                // Compares the whole buffers, so a write into the gap between rows, or before the
                // offset, fails as well.
                ASSERT_EQ(direct, viaScatter);
            }
        }
    }
}

} // namespace
} // namespace qor
