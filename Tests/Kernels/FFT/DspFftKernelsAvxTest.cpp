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
    void SetUp() override
    {
        if (!test::processorRuns(kDspLevelAvx))
            GTEST_SKIP() << "the processor has no AVX";
    }
};

// Doubles at a chosen offset from a 32-byte boundary.
class Placed {
public:
    Placed(size_t count, size_t offsetBytes) : m_store(count + 8)
    {
        const uintptr_t base = (reinterpret_cast<uintptr_t>(m_store.data()) + 31) & ~uintptr_t(31);
        m_data = reinterpret_cast<double*>(base + offsetBytes);
    }
    double* data() { return m_data; }

private:
    std::vector<double> m_store;
    double* m_data;
};

TEST_F(FftKernelsAvx, EveryKernelMatchesTheDirectTransform)
{
    const DspFftKernelTables& t = dspFftKernelsFwdAvx;
    for (int order = 0; order <= 6; ++order) {
        SCOPED_TRACE(::testing::Message() << "order " << order);
        const size_t m = size_t(1) << order;
        const double bound = 4.0 * (order + 1) * std::ldexp(1.0, -52);
        if (order <= 5) {
            const auto x = randomSignal(m, 10 + order);
            std::vector<double> y(m);
            t.real[order](x.data(), y.data());
            EXPECT_LT(relativeError(y.data(), fftref::realForward(x)), bound);
        }
        const auto z = randomSignal(2 * m, 20 + order);
        std::vector<double> y(2 * m), half(2 * m), one(2 * m);
        t.complex[order](z.data(), y.data());
        EXPECT_LT(relativeError(y.data(), fftref::complexTransform(z, false)), bound);
        // A power-of-two factor scales exactly, and 1.0 changes no bit.
        t.complexScaled[order](z.data(), half.data(), 0.5);
        t.complexScaled[order](z.data(), one.data(), 1.0);
        for (size_t i = 0; i < 2 * m; ++i)
            EXPECT_EQ(half[i], 0.5 * y[i]) << "at " << i;
        EXPECT_EQ(0, std::memcmp(one.data(), y.data(), 16 * m));
    }
}

// In place or not, at 32-byte boundaries or 8, 16 and 24 bytes past them: the same bits.
TEST_F(FftKernelsAvx, PlacementChangesNoBit)
{
    const DspFftKernelTables& t = dspFftKernelsFwdAvx;
    for (int order = 3; order <= 6; ++order) {
        const size_t count = size_t(2) << order;
        const auto x = randomSignal(count, 40 + order);
        for (const bool scaled : {false, true}) {
            SCOPED_TRACE(::testing::Message() << "order " << order << (scaled ? " scaled" : ""));
            auto run = [&](const double* src, double* dst) {
                if (scaled)
                    t.complexScaled[order](src, dst, 0.3);
                else
                    t.complex[order](src, dst);
            };
            Placed src0(count, 0), dst0(count, 0);
            std::memcpy(src0.data(), x.data(), 8 * count);
            run(src0.data(), dst0.data());
            for (const size_t srcOffset : {0, 8, 16, 24}) {
                for (const size_t dstOffset : {0, 8, 24}) {
                    Placed src(count, srcOffset), dst(count, dstOffset);
                    std::memcpy(src.data(), x.data(), 8 * count);
                    run(src.data(), dst.data());
                    EXPECT_EQ(0, std::memcmp(dst.data(), dst0.data(), 8 * count))
                        << "offsets " << srcOffset << ", " << dstOffset;
                    run(src.data(), src.data());
                    EXPECT_EQ(0, std::memcmp(src.data(), dst0.data(), 8 * count)) << "in place at " << srcOffset;
                }
            }
        }
    }
}

// The 32-value kernel performs level 2's operations; compared with == (a stored zero may differ
// in sign).
TEST_F(FftKernelsAvx, ThirtyTwoValuesGiveTheBitsOfLevel2)
{
    const auto x = randomSignal(64, 77);
    std::vector<double> avx(64), ssse3(64);
    dspFftKernelsFwdAvx.complex[5](x.data(), avx.data());
    dspFftKernelsFwdSsse3.complex[5](x.data(), ssse3.data());
    for (size_t i = 0; i < 64; ++i)
        EXPECT_EQ(avx[i], ssse3[i]) << "at " << i;
}

TEST_F(FftKernelsAvx, ImpulseAndConstantOf16And64Values)
{
    // z[1] = 1 gives w^k, the stored cosines and sines (two of them one unit below the nearest).
    std::vector<double> z(128, 0.0), X(128);
    z[2] = 1.0;
    dspFftComplexFwdOrder6Avx(z.data(), X.data());
    const double expect[][3] = {
        {1, 0.9951847266721969, -0.0980171403295606},
        {2, 0.9807852804032304, -0.19509032201612825},
        {3, 0.9569403357322088, -0.29028467725446233},
        {8, 0.7071067811865476, -0.7071067811865476},
        {16, 0.0, -1.0},
    };
    for (const auto& e : expect) {
        EXPECT_EQ(X[2 * int(e[0])], e[1]) << "X[" << e[0] << "]";
        EXPECT_EQ(X[2 * int(e[0]) + 1], e[2]) << "X[" << e[0] << "]";
    }
    EXPECT_NEAR(X[126], 0.9951847266721969, 2e-16);
    EXPECT_NEAR(X[127], 0.0980171403295606, 2e-16);

    std::vector<double> z16(32, 0.0), X16(32);
    z16[2] = 1.0;
    dspFftComplexFwdOrder4Avx(z16.data(), X16.data());
    EXPECT_EQ(X16[2], 0.9238795325112867);
    EXPECT_EQ(X16[3], -0.3826834323650898);
    EXPECT_EQ(X16[4], 0.7071067811865476);
    EXPECT_EQ(X16[5], -0.7071067811865476);
    EXPECT_EQ(X16[14], -0.9238795325112867);
    EXPECT_EQ(X16[15], -0.3826834323650898);

    // A constant: 64 c at 0, +0.0 everywhere else.
    std::vector<double> c(128);
    for (size_t i = 0; i < 128; i += 2) {
        c[i] = 0.75;
        c[i + 1] = -1.5;
    }
    dspFftComplexFwdOrder6Avx(c.data(), X.data());
    EXPECT_EQ(X[0], 48.0);
    EXPECT_EQ(X[1], -96.0);
    for (size_t i = 2; i < 128; ++i) {
        EXPECT_EQ(X[i], 0.0) << "at " << i;
        EXPECT_FALSE(std::signbit(X[i])) << "at " << i;
    }
}

} // namespace
} // namespace qor
