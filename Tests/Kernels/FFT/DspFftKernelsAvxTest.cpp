/*
 * Exercises the AVX kernel tables on complex transforms of up to 64 values and real ones of up to
 * 32. Accuracy is measured once against a direct reference transform. The other tests then mostly
 * compare kernel with kernel: scaled with unscaled, shifted or in-place buffers with aligned ones,
 * AVX with the 32-value kernels of other levels. Impulses and constants have known spectra and are
 * checked against literal values. Each table is indexed by order, the base-2 logarithm of the
 * transform length, and complex data is interleaved as re, im.
 */
#include "Kernels/DspStatus.h"
#include "Kernels/FFT/DspFftKernels.h"

#include "Kernels/CpuLevelSupport.h"
#include "Kernels/FFT/FftReference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace qor {
namespace {

using fftref::randomSignal;
using fftref::relativeError;

class FftKernelsAvx : public testing::Test {
protected:
    // A skip raised in SetUp keeps the test body from running, so no AVX instruction is reached on
    // a processor that lacks them. Tests that call these kernels therefore need TEST_F with this
    // fixture, not a plain TEST.
    void SetUp() override
    {
        if (!test::processorRuns(kDspLevelAvx))
            GTEST_SKIP() << "the processor has no AVX";
    }
};

// Doubles at a chosen offset from a 32-byte boundary.
class Placed {
public:
    // The 8 spare doubles pay for both shifts: rounding up to the boundary costs at most 24 bytes
    // for 8-byte-aligned storage, which leaves 40 bytes for offsetBytes. The offset must be a
    // multiple of 8 to keep the doubles themselves aligned.
    Placed(size_t count, size_t offsetBytes) : m_store(count + 8)
    {
        // Adding 31 and clearing the low five bits rounds up: an address ending in 0x48 becomes
        // 0x67, then 0x60. An address already on a boundary stays put.
        const uintptr_t base = (reinterpret_cast<uintptr_t>(m_store.data()) + 31) & ~uintptr_t(31);
        m_data = reinterpret_cast<double*>(base + offsetBytes);
    }
    double* data() { return m_data; }

private:
    std::vector<double> m_store;
    // Points into m_store, so it stays valid only while that vector keeps its allocation.
    double* m_data;
};

struct Direction {
    const char* name;
    const DspFftKernelTables* tables;
    // Selects the reference transform to compare with; it must agree with the direction of the
    // tables.
    bool inverse;
};
const Direction kDirections[] = {{"forward", &dspFftKernelsFwdAvx, false}, {"inverse", &dspFftKernelsInvAvx, true}};

TEST_F(FftKernelsAvx, EveryKernelMatchesTheDirectTransform)
{
    for (const Direction& dir : kDirections) {
        const DspFftKernelTables& t = *dir.tables;
        for (int order = 0; order <= 6; ++order) {
            SCOPED_TRACE(::testing::Message() << dir.name << " order " << order);
            const size_t m = size_t(1) << order;
            // The allowed error grows with the number of stages: 4 units of 2^-52 (about 8.9e-16)
            // at order 0, 28 units (about 6.2e-15) at order 6.
            const double bound = 4.0 * (order + 1) * std::ldexp(1.0, -52);
            // Real kernels are exercised up to 32 values; order 6 continues with the complex ones
            // alone.
            if (order <= 5) {
                const auto x = randomSignal(m, 10 + order);
                std::vector<double> y(m);
                t.real[order](x.data(), y.data());
                EXPECT_LT(relativeError(y.data(), dir.inverse ? fftref::realInverse(x) : fftref::realForward(x)),
                          bound);
            }
            const auto z = randomSignal(2 * m, 20 + order);
            std::vector<double> y(2 * m), half(2 * m), one(2 * m);
            t.complex[order](z.data(), y.data());
            EXPECT_LT(relativeError(y.data(), fftref::complexTransform(z, dir.inverse)), bound);
            // A power-of-two factor scales exactly, and 1.0 changes no bit.
            t.complexScaled[order](z.data(), half.data(), 0.5);
            t.complexScaled[order](z.data(), one.data(), 1.0);
            // EXPECT_EQ takes +0.0 and -0.0 as equal, whereas the memcmp below also compares the
            // sign of zeros. Its length is 16 * m bytes because a complex value is two doubles.
            for (size_t i = 0; i < 2 * m; ++i)
                EXPECT_EQ(half[i], 0.5 * y[i]) << "at " << i;
            EXPECT_EQ(0, std::memcmp(one.data(), y.data(), 16 * m));
        }
    }
}

// The scaled kernels of 8 to 64 values multiply the inputs as they load them: their result is the
// unscaled kernel's on the multiplied input, bit for bit.
TEST_F(FftKernelsAvx, ScaledKernelsMultiplyTheInput)
{
    for (const Direction& dir : kDirections) {
        for (int order = 3; order <= 6; ++order) {
            const size_t count = size_t(2) << order;
            const auto x = randomSignal(count, 60 + order);
            std::vector<double> pre(count), scaled(count), plain(count);
            // The factor 0.3 is no power of two, so each product rounds. Scaling at the output
            // instead would round at other places and generally give other bits, which a factor
            // such as 0.5 could not reveal.
            for (size_t i = 0; i < count; ++i)
                pre[i] = x[i] * 0.3;
            dir.tables->complexScaled[order](x.data(), scaled.data(), 0.3);
            dir.tables->complex[order](pre.data(), plain.data());
            EXPECT_EQ(0, std::memcmp(scaled.data(), plain.data(), 8 * count)) << dir.name << " order " << order;
        }
    }
}

// In place or not, at 32-byte boundaries or 8, 16 and 24 bytes past them: the same bits.
TEST_F(FftKernelsAvx, PlacementChangesNoBit)
{
    for (const Direction& dir : kDirections) {
        const DspFftKernelTables& t = *dir.tables;
        for (int order = 3; order <= 6; ++order) {
            const size_t count = size_t(2) << order;
            const auto x = randomSignal(count, 40 + order);
            for (const bool scaled : {false, true}) {
                SCOPED_TRACE(::testing::Message() << dir.name << " order " << order << (scaled ? " scaled" : ""));
                auto run = [&](const double* src, double* dst) {
                    if (scaled)
                        t.complexScaled[order](src, dst, 0.3);
                    else
                        t.complex[order](src, dst);
                };
                // The aligned, out-of-place run sets the bits that all other placements must
                // reproduce.
                Placed src0(count, 0), dst0(count, 0);
                std::memcpy(src0.data(), x.data(), 8 * count);
                run(src0.data(), dst0.data());
                EXPECT_EQ(0, std::memcmp(src0.data(), x.data(), 8 * count)) << "source changed";
                for (const size_t srcOffset : {0, 8, 16, 24}) {
                    for (const size_t dstOffset : {0, 8, 24}) {
                        Placed src(count, srcOffset), dst(count, dstOffset);
                        std::memcpy(src.data(), x.data(), 8 * count);
                        run(src.data(), dst.data());
                        EXPECT_EQ(0, std::memcmp(dst.data(), dst0.data(), 8 * count))
                            << "offsets " << srcOffset << ", " << dstOffset;
                        // The in-place run comes last because it overwrites src; it also relies on
                        // the run before it having left the source intact.
                        run(src.data(), src.data());
                        EXPECT_EQ(0, std::memcmp(src.data(), dst0.data(), 8 * count)) << "in place at " << srcOffset;
                    }
                }
            }
        }
    }
}

// The 32-value kernels perform the operations of level 2's forward and of the shared inverse
// kernel of levels 0 to 4; compared with == (a stored zero may differ in sign).
TEST_F(FftKernelsAvx, ThirtyTwoValuesGiveTheBitsOfTheOtherLevels)
{
    const auto x = randomSignal(64, 77);
    // Both kernels of a pair run on this processor, since AVX implies SSSE3. The order 5 entries
    // take 32 complex values, hence the 64 doubles.
    const struct {
        DspFftKernelFn avx, other;
    } pairs[] = {{dspFftKernelsFwdAvx.complex[5], dspFftKernelsFwdSsse3.complex[5]},
                 {dspFftKernelsInvAvx.complex[5], dspFftKernelsInv.complex[5]}};
    for (const auto& pair : pairs) {
        std::vector<double> avx(64), other(64);
        pair.avx(x.data(), avx.data());
        pair.other(x.data(), other.data());
        for (size_t i = 0; i < 64; ++i)
            EXPECT_EQ(avx[i], other[i]) << "at " << i;
    }
}

TEST_F(FftKernelsAvx, ImpulsesAndConstants)
{
    // z[1] = 1 gives the powers of w, the stored cosines and sines (two of them one unit below the
    // nearest double).
    struct Row {
        DspFftKernelFn fn;
        size_t n;
        // Index of the complex output value to inspect, found at doubles 2 * k and 2 * k + 1.
        size_t k;
        double re, im;
    };
    // Output k is cos(2 pi k / n) with -sin(2 pi k / n) forward or +sin inverse as imaginary part.
    // For n = 64 and k = 16 the angle is a quarter turn, so the forward value is -i, written 0.0,
    // -1.0.
    const Row rows[] = {
        {dspFftComplexFwdOrder6Avx, 64, 1, 0.9951847266721969, -0.0980171403295606},
        {dspFftComplexFwdOrder6Avx, 64, 2, 0.9807852804032304, -0.19509032201612825},
        {dspFftComplexFwdOrder6Avx, 64, 3, 0.9569403357322088, -0.29028467725446233},
        {dspFftComplexFwdOrder6Avx, 64, 8, 0.7071067811865476, -0.7071067811865476},
        {dspFftComplexFwdOrder6Avx, 64, 16, 0.0, -1.0},
        {dspFftComplexFwdOrder4Avx, 16, 1, 0.9238795325112867, -0.3826834323650898},
        {dspFftComplexFwdOrder4Avx, 16, 7, -0.9238795325112867, -0.3826834323650898},
        {dspFftComplexInv64Avx, 64, 1, 0.99518472667219693, 0.098017140329560604},
        {dspFftComplexInv64Avx, 64, 7, 0.77301045336273699, 0.63439328416364549},
        {dspFftComplexInv32Avx, 32, 1, 0.9807852804032304, 0.19509032201612825},
        {dspFftComplexInv8Avx, 8, 1, 0.7071067811865476, 0.7071067811865476},
    };
    for (const Row& row : rows) {
        std::vector<double> z(2 * row.n, 0.0), X(2 * row.n);
        z[2] = 1.0;
        row.fn(z.data(), X.data());
        // Equality is required, not closeness: an impulse should bring the stored constant through
        // the stages without rounding.
        EXPECT_EQ(X[2 * row.k], row.re) << row.n << " points, X[" << row.k << "]";
        EXPECT_EQ(X[2 * row.k + 1], row.im) << row.n << " points, X[" << row.k << "]";
    }
    std::vector<double> z(128, 0.0), X(128);
    z[2] = 1.0;
    dspFftComplexFwdOrder6Avx(z.data(), X.data());
    // Output 63 is the conjugate of output 1, so the sine turns positive. This value gets a
    // tolerance of 2e-16, which near 0.995, where doubles lie 1.1e-16 apart, admits one step.
    EXPECT_NEAR(X[126], 0.9951847266721969, 2e-16);
    EXPECT_NEAR(X[127], 0.0980171403295606, 2e-16);

    // A constant: N c at 0, +0.0 everywhere else, in both directions and all sizes.
    for (const Direction& dir : kDirections) {
        for (int order = 3; order <= 6; ++order) {
            const size_t n = size_t(1) << order;
            std::vector<double> c(2 * n), Y(2 * n);
            // Both parts are small multiples of a power of two, so the sums are exact: at order 3
            // the first value must be 6 and -12.
            for (size_t i = 0; i < 2 * n; i += 2) {
                c[i] = 0.75;
                c[i + 1] = -1.5;
            }
            dir.tables->complex[order](c.data(), Y.data());
            EXPECT_EQ(Y[0], 0.75 * double(n)) << dir.name << " order " << order;
            EXPECT_EQ(Y[1], -1.5 * double(n)) << dir.name << " order " << order;
            // The signbit test is needed because -0.0 == 0.0 holds, and a negative zero must fail
            // here.
            for (size_t i = 2; i < 2 * n; ++i)
                EXPECT_TRUE(Y[i] == 0.0 && !std::signbit(Y[i])) << dir.name << " order " << order << " at " << i;
        }
    }
}

} // namespace
} // namespace qor
