/*
 * Checks the inverse radix-8 and radix-4 passes of the large FFT against a long-double evaluation
 * of their definition. A Block holds random legs and a twiddle table in logical order; its layout
 * functions write them as the split double arrays a pass reads, and fromLayout turns the
 * transformed array back for comparison with reference(). The parameterised test runs three SSE
 * passes on two-lane data, uses the first output as the bit pattern for the others, then compares
 * the AVX pass on four-lane data value by value. A second test covers group counts below one.
 */
#include "Kernels/FFT/DspFftLarge.h"

#include "Kernels/FFT/FftReference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <vector>

namespace qor {
namespace {

using cld = std::complex<long double>;
using Pass = void (*)(double*, void*, int32_t, int32_t, const double*);

// Slot j of a group holds logical leg kRev8[j]: slot 3 (binary 011) holds leg 6 (110).
constexpr int kRev8[8] = {0, 4, 2, 6, 1, 5, 3, 7};
constexpr int kRev4[4] = {0, 2, 1, 3};
const long double kTwoPi = 6.283185307179586476925286766559L;

// A block of groups * R legs of span values and the pass's twiddles, kept as complex values and
// written into the split layouts of the passes: units of `lanes` values, real parts first.
struct Block {
    int radix;
    int32_t span;
    int32_t groups;
    std::vector<cld> values;                // value index (G*R + j)*span + k
    // Leg 0 has no twiddle, hence leg - 1. Read entries through twiddle(), because a single
    // radix-4 group stores fewer positions and legs than the pass uses.
    std::vector<std::vector<cld>> twiddles; // [stored position][leg - 1]

    Block(int r, int32_t s, int32_t g, bool unitTwiddles) : radix(r), span(s), groups(g)
    {
        const auto noise = fftref::randomSignal(2 * size_t(r) * s * g, 11 * r + s + g);
        for (size_t i = 0; i < noise.size() / 2; ++i)
            values.emplace_back(noise[2 * i], noise[2 * i + 1]);
        // A single radix-4 group has a compact table: legs 1 and 2 for the first half of the span.
        // The rest is derived, so span must be even here.
        const bool compact = radix == 4 && groups == 1;
        const int32_t stored = compact ? span / 2 : span;
        const int legs = compact ? 2 : radix - 1;
        for (int32_t k = 0; k < stored; ++k) {
            std::vector<cld> t;
            for (int l = 1; l <= legs; ++l) {
                // The angles are test values, not those of a real transform: with span 8, leg 2 at
                // k = 1 turns by 2 * 4 / 56, a seventh of a circle. The minus sign makes them
                // forward twiddles.
                const long double angle =
                    unitTwiddles ? 0.0L : -kTwoPi * (long double)(l * (3 * k + 1)) / (long double)(7 * span);
                // Rounded to double before being widened again, so that reference() works with
                // exactly the twiddles the pass reads and the measured error leaves out table
                // rounding.
                t.emplace_back(double(cosl(angle)), double(sinl(angle)));
            }
            twiddles.push_back(t);
        }
    }

    std::vector<double> layout(int lanes) const
    {
        std::vector<double> out(values.size() * 2);
        for (size_t i = 0; i < values.size(); ++i) {
            // With two lanes, value 5 is lane 1 of unit 2: real part at index 9, imaginary part at
            // 11. The value count must be a multiple of lanes, or the last imaginary parts would
            // land past the end.
            const size_t unit = i / lanes, lane = i % lanes;
            out[unit * 2 * lanes + lane] = double(values[i].real());
            out[unit * 2 * lanes + lanes + lane] = double(values[i].imag());
        }
        return out;
    }
    std::vector<double> twiddleLayout(int lanes) const
    {
        const size_t perPosition = twiddles[0].size();
        // Rounded up, since a compact table may not fill its last unit: span 4 stores 2 positions,
        // which at four lanes take one unit whose lanes 2 and 3 stay zero.
        const size_t units = (twiddles.size() + lanes - 1) / lanes;
        std::vector<double> out(units * lanes * perPosition * 2);
        for (size_t k = 0; k < twiddles.size(); ++k) {
            const size_t unit = k / lanes, lane = k % lanes;
            for (size_t l = 0; l < perPosition; ++l) {
                // All legs of one unit of positions lie together, each as `lanes` real then
                // `lanes` imaginary parts. For radix 8 at two lanes, position 3 and l = 1 give
                // offset 28 + 4, lane 1.
                double* rec = out.data() + unit * perPosition * 2 * lanes + l * 2 * lanes;
                rec[lane] = double(twiddles[k][l].real());
                rec[lanes + lane] = double(twiddles[k][l].imag());
            }
        }
        return out;
    }
    std::vector<cld> fromLayout(const std::vector<double>& data, int lanes) const
    {
        std::vector<cld> out(values.size());
        for (size_t i = 0; i < values.size(); ++i) {
            const size_t unit = i / lanes, lane = i % lanes;
            out[i] = cld(data[unit * 2 * lanes + lane], data[unit * 2 * lanes + lanes + lane]);
        }
        return out;
    }

    // Forward twiddle of logical leg l (1 .. R-1) at position k.
    cld twiddle(int l, int32_t k) const
    {
        if (radix == 4 && groups == 1) {
            const int32_t half = span / 2;
            cld t1 = twiddles[k % half][0], t2 = twiddles[k % half][1];
            // Half a span further on, leg 1 turns by another eighth of a circle and leg 2 by twice
            // that, a quarter. With span 4, position 3 is entry 1 turned this way. Leg 3 is the
            // product of the two.
            if (k >= half) {
                t1 *= std::polar(1.0L, -kTwoPi / 8);
                t2 *= cld(0, -1);
            }
            return l == 1 ? t1 : l == 2 ? t2 : t1 * t2;
        }
        return twiddles[k][l - 1];
    }

    // The pass by its definition: legs in bit-reversed slots times the conjugated twiddles, then
    // the inverse R-point DFT, results in natural order.
    std::vector<cld> reference() const
    {
        const int* rev = radix == 8 ? kRev8 : kRev4;
        std::vector<cld> out(values.size());
        for (int32_t g = 0; g < groups; ++g) {
            for (int32_t k = 0; k < span; ++k) {
                cld legs[8];
                for (int j = 0; j < radix; ++j) {
                    const cld a = values[(size_t(g) * radix + j) * span + k];
                    // Undo the bit-reversed order while loading, so the sum below can use l as the
                    // true leg number; leg 0 must not reach twiddle(), which would index -1.
                    legs[rev[j]] = rev[j] == 0 ? a : a * std::conj(twiddle(rev[j], k));
                }
                for (int q = 0; q < radix; ++q) {
                    cld sum = 0;
                    for (int l = 0; l < radix; ++l)
                        sum += legs[l] * std::polar(1.0L, kTwoPi * (long double)(l * q) / radix);
                    // The sum is not divided by the radix, so the passes are expected to return
                    // unscaled results.
                    out[(size_t(g) * radix + q) * span + k] = sum;
                }
            }
        }
        return out;
    }
};

double maxError(const std::vector<cld>& got, const std::vector<cld>& expect)
{
    // The largest absolute error, not a relative one; the limit used with it therefore depends on
    // the size of the test signal.
    long double worst = 0;
    for (size_t i = 0; i < got.size(); ++i)
        worst = std::max(worst, std::abs(got[i] - expect[i]));
    return double(worst);
}

struct PassCase {
    int radix;
    int32_t span;
    int32_t groups;
    bool unitTwiddles;
};

class InversePasses : public testing::TestWithParam<PassCase> {};

TEST_P(InversePasses, MatchTheDefinitionAndAgreeBitForBitAcrossLevels)
{
    const PassCase& c = GetParam();
    const Block block(c.radix, c.span, c.groups, c.unitTwiddles);
    const auto expect = block.reference();

    const Pass pairSplit[] = {
        c.radix == 8 ? dspFftLargeInvPassSse2 : dspFftLargeInvPass2Sse2,
        c.radix == 8 ? dspFftLargeInvPassSsse3 : dspFftLargeInvPass2Ssse3,
        c.radix == 8 ? dspFftLargeInvPassSse41 : dspFftLargeInvPass2Sse41,
    };
    std::vector<double> first;
    for (Pass pass : pairSplit) {
        // Each pass overwrites its input, so every level starts from a fresh copy.
        auto data = block.layout(2);
        const auto tw = block.twiddleLayout(2);
        pass(data.data(), data.data(), c.span, c.groups, tw.data());
        EXPECT_LT(maxError(block.fromLayout(data, 2), expect), 1e-14);
        // The first pass in the list sets the bits that the later ones must reproduce.
        if (first.empty())
            first = data;
        else
            EXPECT_EQ(std::memcmp(data.data(), first.data(), data.size() * sizeof(double)), 0);
    }

    // A four-lane unit must lie within one leg. With span 2 it would mix values of two legs, so
    // that case ends after the SSE passes.
    if (c.span % 4 != 0)
        return;
    // The AVX pass works on the quad-split layout (offset by 8 bytes: it demands no alignment).
    auto quad = block.layout(4);
    const auto tw4 = block.twiddleLayout(4);
    std::vector<double> shifted(quad.size() + 1);
    std::memcpy(shifted.data() + 1, quad.data(), quad.size() * sizeof(double));
    const Pass avx = c.radix == 8 ? dspFftLargeInvPassAvx : dspFftLargeInvPass2Avx;
    avx(shifted.data() + 1, nullptr, c.span, c.groups, tw4.data());
    std::memcpy(quad.data(), shifted.data() + 1, quad.size() * sizeof(double));
    const auto got = block.fromLayout(quad, 4);
    // The two layouts order their doubles differently, so both go back to logical order first.
    // Widening to long double is exact, so equality here means equal doubles.
    const auto reference = block.fromLayout(first, 2);
    for (size_t i = 0; i < got.size(); ++i)
        ASSERT_EQ(got[i], reference[i]) << "AVX layout differs at " << i;
}

// The compact cases differ in how they fill four-lane twiddle units: span 4 stores 2 positions,
// half a unit, while span 16 stores 8, two full units.
INSTANTIATE_TEST_SUITE_P(Cases, InversePasses,
                         testing::Values(PassCase{8, 2, 1, true},  // plain inverse 8-point DFTs
                                         PassCase{8, 4, 1, false}, // one group: no special case
                                         PassCase{8, 8, 3, false}, PassCase{4, 4, 2, true}, PassCase{4, 8, 4, false},
                                         PassCase{4, 4, 1, false}, // compact table, derived second half
                                         PassCase{4, 16, 1, false}));

TEST(InversePassGroups, FewerThanOneGroupDoesNothing)
{
    // Room for one whole radix-8 group of span 4 (32 complex values, 64 doubles) and its 56
    // twiddle doubles, so a pass that wrongly ran one group would stay in bounds and show up as
    // changed values.
    std::vector<double> data(64, 3.0);
    const std::vector<double> tw(64, 1.0);
    dspFftLargeInvPassSse2(data.data(), nullptr, 4, 0, tw.data());
    dspFftLargeInvPass2Sse2(data.data(), nullptr, 4, 0, tw.data());
    dspFftLargeInvPassAvx(data.data(), nullptr, 4, 0, tw.data());
    dspFftLargeInvPass2Avx(data.data(), nullptr, 4, -1, tw.data());
    for (double v : data)
        EXPECT_EQ(v, 3.0);
}

} // namespace
} // namespace qor
