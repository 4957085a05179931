/*
 * Runs the SSE2 and SSSE3 forward tables and the shared inverse table through the same
 * parameterized tests, for real and complex transforms of 1 to 32 values. Those tests compare with
 * a direct reference transform, then scaled with unscaled kernels and in-place with out-of-place
 * runs. The plain tests after the instantiation use small or single-bin inputs whose results can
 * be worked out by hand, which also pins down the packed order of real spectra: DC, Nyquist, then
 * re, im pairs.
 */
#include "Kernels/FFT/DspFftKernels.h"

#include "Kernels/FFT/FftReference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace qor {
namespace {

using fftref::randomSignal;
using fftref::relativeError;

// About 4.5 units of 2^-52, applied to the relative error at every order alike.
constexpr double kTolerance = 1e-15;

struct Direction {
    // Becomes the suffix of the generated test names, so it must be unique and made of letters,
    // digits or underscores.
    const char* name;
    const DspFftKernelTables* tables;
    bool inverse;
};

const Direction kDirections[] = {
    {"ForwardSse2", &dspFftKernelsFwdSse2, false},
    {"ForwardSsse3", &dspFftKernelsFwdSsse3, false},
    {"Inverse", &dspFftKernelsInv, true},
};

// The instantiation below registers these tests under Levels/FftKernels, so they stay apart from
// the plain TEST cases of the same suite name, which have no parameter to read.
class FftKernels : public testing::TestWithParam<Direction> {};

TEST_P(FftKernels, RealKernelsMatchTheDirectTransform)
{
    const Direction& dir = GetParam();
    for (int order = 0; order <= 5; ++order) {
        const size_t n = size_t(1) << order;
        const auto x = randomSignal(n, 10 + order);
        const auto ref = dir.inverse ? fftref::realInverse(x) : fftref::realForward(x);
        // The fill value makes an output the kernel fails to write show up as a large error.
        std::vector<double> y(n, -99.0);
        dir.tables->real[order](x.data(), y.data());
        EXPECT_LT(relativeError(y.data(), ref), kTolerance) << "order " << order;

        std::vector<double> ys(n, -99.0);
        dir.tables->realScaled[order](x.data(), ys.data(), 0.25);
        // The 1 in the tolerance keeps a floor under it where y[i] is near zero; for y[i] = 3 the
        // limit is 4e-15.
        for (size_t i = 0; i < n; ++i)
            EXPECT_NEAR(ys[i], 0.25 * y[i], 1e-15 * (1 + std::abs(y[i]))) << "order " << order << " at " << i;
    }
}

TEST_P(FftKernels, ComplexKernelsMatchTheDirectTransform)
{
    const Direction& dir = GetParam();
    for (int order = 0; order <= 5; ++order) {
        const size_t m = size_t(1) << order;
        const auto x = randomSignal(2 * m, 20 + order);
        const auto ref = fftref::complexTransform(x, dir.inverse);
        std::vector<double> y(2 * m, -99.0);
        dir.tables->complex[order](x.data(), y.data());
        EXPECT_LT(relativeError(y.data(), ref), kTolerance) << "order " << order;

        std::vector<double> ys(2 * m, -99.0);
        // A negative factor that is no power of two also covers the sign, and its products round.
        // The results may thus differ slightly from -3.0 * y[i], depending on where the kernel
        // scales, so the comparison is not bitwise.
        dir.tables->complexScaled[order](x.data(), ys.data(), -3.0);
        for (size_t i = 0; i < 2 * m; ++i)
            EXPECT_NEAR(ys[i], -3.0 * y[i], 1e-14 * (1 + std::abs(y[i]))) << "order " << order << " at " << i;
    }
}

// Every kernel writes the same bits in place and at an address 8 bytes off 16-byte alignment.
TEST_P(FftKernels, InPlaceAndOddAddressesGiveTheSameBits)
{
    const Direction& dir = GetParam();
    for (int order = 0; order <= 5; ++order) {
        for (int complex = 0; complex <= 1; ++complex) {
            const size_t count = (size_t(1) << order) * (complex ? 2 : 1);
            const auto x = randomSignal(count, 30 + order);
            const DspFftKernelFn fn = complex ? dir.tables->complex[order] : dir.tables->real[order];
            const DspFftKernelScaledFn scaled =
                complex ? dir.tables->complexScaled[order] : dir.tables->realScaled[order];
            // The expected bits come from separate source and destination vectors, before any
            // in-place run.
            std::vector<double> expect(count), expectScaled(count);
            fn(x.data(), expect.data());
            scaled(x.data(), expectScaled.data(), 0.125);

            // The largest case, order 5 complex, needs 64 doubles, so there is ample room for the
            // shift by one. With the array on a 16-byte boundary, offset 1 puts p at 8 mod 16.
            alignas(16) double buf[2 * 64 + 2];
            for (int offset : {0, 1}) {
                double* p = buf + offset;
                std::memcpy(p, x.data(), count * sizeof(double));
                fn(p, p);
                EXPECT_EQ(std::memcmp(p, expect.data(), count * sizeof(double)), 0)
                    << "order " << order << " complex " << complex << " offset " << offset;
                // The unscaled run has overwritten the input, so it must be restored before the
                // scaled one.
                std::memcpy(p, x.data(), count * sizeof(double));
                scaled(p, p, 0.125);
                EXPECT_EQ(std::memcmp(p, expectScaled.data(), count * sizeof(double)), 0)
                    << "scaled order " << order << " complex " << complex << " offset " << offset;
            }
        }
    }
}

// A scaled kernel given the factor 1 gives its unscaled twin's bits, whichever stage it scales.
TEST_P(FftKernels, FactorOneGivesTheUnscaledBits)
{
    const Direction& dir = GetParam();
    for (int order = 0; order <= 5; ++order) {
        for (int complex = 0; complex <= 1; ++complex) {
            const size_t count = (size_t(1) << order) * (complex ? 2 : 1);
            const auto x = randomSignal(count, 40 + order);
            std::vector<double> plain(count), scaled(count);
            (complex ? dir.tables->complex[order] : dir.tables->real[order])(x.data(), plain.data());
            (complex ? dir.tables->complexScaled[order] : dir.tables->realScaled[order])(x.data(), scaled.data(), 1.0);
            // Multiplying by 1.0 never rounds, so the bits must agree whether a kernel scales its
            // inputs, its outputs or something between.
            EXPECT_EQ(std::memcmp(plain.data(), scaled.data(), count * sizeof(double)), 0)
                << "order " << order << " complex " << complex;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, FftKernels, testing::ValuesIn(kDirections),
                         [](const testing::TestParamInfo<Direction>& info) { return std::string(info.param.name); });

TEST(FftKernels, SmallOrdersExactly)
{
    struct Row {
        DspFftKernelFn fn;
        std::vector<double> in;
        std::vector<double> out;
    };
    // The inverse is unnormalized: feeding it the spectrum of {1, 2, 4, 8} returns each sample
    // times 4. The complex row adds and subtracts 1+2i and 3+5i, giving 4+7i and -2-3i.
    const Row rows[] = {
        {dspFftReal1Copy, {-0.0}, {-0.0}},
        {dspFftReal2Fwd, {3, 5}, {8, -2}},
        {dspFftReal4Fwd, {1, 2, 4, 8}, {15, -5, -3, 6}}, // (x0+x1+x2+x3, x0-x1+x2-x3, x0-x2, x3-x1)
        {dspFftReal4Fwd, {1, 2, 3, 4}, {10, -2, -2, 2}},
        {dspFftReal4Inv, {15, -5, -3, 6}, {4, 8, 16, 32}}, // 4 times the signal above
        {dspFftCplx2Fwd, {1, 2, 3, 5}, {4, 7, -2, -3}},
    };
    for (const Row& row : rows) {
        std::vector<double> out(row.in.size());
        row.fn(row.in.data(), out.data());
        // Vector equality treats -0.0 and 0.0 as the same, so the copy row cannot prove that the
        // sign survives; the signbit check after the loop does.
        EXPECT_EQ(out, row.out);
    }
    // The copy keeps the bits of a negative zero and of NaN payloads alike.
    double z = -0.0, y = 1.0;
    // The target starts at a positive value, so a set sign bit can only come from the copy.
    dspFftReal1Copy(&z, &y);
    EXPECT_TRUE(std::signbit(y));
}

TEST(FftKernels, ImpulseConstantAndAlternatingSpectra)
{
    for (const DspFftKernelTables* tables : {&dspFftKernelsFwdSse2, &dspFftKernelsFwdSsse3}) {
        for (int order = 1; order <= 5; ++order) {
            SCOPED_TRACE(::testing::Message()
                         << (tables == &dspFftKernelsFwdSse2 ? "Sse2" : "Ssse3") << " order " << order);
            const size_t n = size_t(1) << order;
            std::vector<double> impulse(n, 0.0), constant(n, 1.0), alternating(n);
            impulse[0] = 1.0;
            for (size_t i = 0; i < n; ++i)
                alternating[i] = (i & 1) ? -1.0 : 1.0;
            std::vector<double> out(n);

            tables->real[order](impulse.data(), out.data());
            // An impulse at 0 has the spectrum 1 in each bin. For n = 8 the packed output is 1, 1,
            // 1, 0, 1, 0, 1, 0: DC and Nyquist first, then real parts at even and zero imaginary
            // parts at odd indices.
            for (size_t i = 0; i < n; ++i)
                EXPECT_NEAR(out[i], (i < 2 || (i & 1) == 0) ? 1.0 : 0.0, 1e-15) << "impulse at " << i;

            tables->real[order](constant.data(), out.data());
            // A constant has only a DC part, so the whole sum n lands in element 0.
            for (size_t i = 0; i < n; ++i)
                EXPECT_NEAR(out[i], i == 0 ? double(n) : 0.0, 1e-14) << "constant at " << i;

            tables->real[order](alternating.data(), out.data());
            // Alternating signs are the Nyquist frequency, whose real value is packed into element
            // 1; at n = 2 the input 1, -1 gives 0, 2.
            for (size_t i = 0; i < n; ++i)
                EXPECT_NEAR(out[i], i == 1 ? double(n) : 0.0, 1e-14) << "alternating at " << i;
        }
    }
}

// Single bins through the inverse real kernels, exactly: DC v gives v everywhere, Nyquist v gives
// v, -v, ..; re X(N/4) = 1 gives 2, 0, -2, 0, ..; im X(N/4) = 1 gives 0, -2, 0, 2, ..
TEST(FftKernels, InverseRealKernelsOfSingleBins)
{
    for (int order = 2; order <= 5; ++order) {
        const size_t n = size_t(1) << order;
        struct Bin {
            size_t at;
            double value;
            double pattern[4]; // samples 0 .. 3, repeating
        };
        // Bin N/4 sits at elements N/2 and N/2 + 1 of the packed spectrum. It stands for itself
        // and its conjugate partner, hence amplitude 2: re gives 2 cos(pi i / 2), im gives -2
        // sin(pi i / 2) at sample i. DC and Nyquist have no partner and count once.
        const Bin bins[] = {
            {0, 0.75, {0.75, 0.75, 0.75, 0.75}},
            {1, -3.0, {-3.0, 3.0, -3.0, 3.0}},
            {n / 2, 1.0, {2.0, 0.0, -2.0, 0.0}},
            {n / 2 + 1, 1.0, {0.0, -2.0, 0.0, 2.0}},
        };
        for (const Bin& bin : bins) {
            std::vector<double> spectrum(n, 0.0), out(n, 99.0);
            spectrum[bin.at] = bin.value;
            dspFftKernelsInv.real[order](spectrum.data(), out.data());
            // Four samples describe each signal because the period of 4 divides every n tested,
            // from 4 to 32.
            for (size_t i = 0; i < n; ++i)
                ASSERT_EQ(out[i], bin.pattern[i % 4]) << "order " << order << " bin " << bin.at << " sample " << i;
        }
    }
}

// One complex value through the inverse complex kernels: z(0) = 1 gives ones exactly, z(1) = 1
// gives e^(2 pi i n / N).
TEST(FftKernels, InverseComplexKernelsOfOneValue)
{
    for (int order = 2; order <= 5; ++order) {
        const size_t n = size_t(1) << order;
        std::vector<double> z(2 * n, 0.0), out(2 * n);
        z[0] = 1.0;
        dspFftKernelsInv.complex[order](z.data(), out.data());
        for (size_t i = 0; i < n; ++i) {
            // No factor 1/N is applied, so each output is 1 rather than 1/n.
            ASSERT_EQ(out[2 * i], 1.0) << order;
            ASSERT_EQ(out[2 * i + 1], 0.0) << order;
        }
        // The first impulse must be cleared, otherwise both values would add up in the output.
        z[0] = 0.0;
        z[2] = 1.0;
        dspFftKernelsInv.complex[order](z.data(), out.data());
        for (size_t i = 0; i < n; ++i) {
            // The positive angle marks the inverse direction: for n = 4 and i = 1 it is a quarter
            // turn, giving 0, 1. Reference values are computed in long double and rounded to
            // double only for the comparison.
            const long double angle = 6.283185307179586476925286766559L * (long double)i / (long double)n;
            EXPECT_NEAR(out[2 * i], double(cosl(angle)), 1e-15) << order << " at " << i;
            EXPECT_NEAR(out[2 * i + 1], double(sinl(angle)), 1e-15) << order << " at " << i;
        }
    }
}

} // namespace
} // namespace qor
