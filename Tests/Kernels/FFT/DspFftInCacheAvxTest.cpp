// Level 5's in-cache complex FFT: full forms of 2^7 to 2^17 values and the sub forms.
#include "Kernels/FFT/DspFftInCache.h"

#include "Kernels/CpuLevelSupport.h"
#include "Kernels/FFT/FftAlignedAlloc.h"
#include "Kernels/FFT/FftReference.h"
#include "Kernels/FFT/FftTestState.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace qor {
namespace {

using fftref::randomSignal;
using fftref::TestState;

// 32-byte-aligned storage of `count` doubles, optionally `offset` bytes further on.
class Aligned {
public:
    Aligned(size_t count, size_t offset = 0) : m_block(dspAlignedAlloc(int32_t(8 * count + 64)))
    {
        m_data = reinterpret_cast<double*>(static_cast<uint8_t*>(m_block) + offset);
    }
    ~Aligned() { dspAlignedFree(m_block); }
    Aligned(const Aligned&) = delete;
    Aligned& operator=(const Aligned&) = delete;
    double* data() { return m_data; }

private:
    void* m_block;
    double* m_data;
};

using fftref::conjugated;

class FftInCacheAvx : public testing::Test {
protected:
    void SetUp() override
    {
        if (!test::processorRuns(kDspLevelAvx))
            GTEST_SKIP() << "the processor has no AVX";
    }
    // The state of complex order k (real order k + 1) of level 5.
    static TestState state(int k)
    {
        return TestState(k + 1, kDspFftScaleNone, dspFftRealGetSizeAvx, dspFftRealInitAvx);
    }
};

TEST_F(FftInCacheAvx, EveryOrderMatchesTheDirectTransform)
{
    for (int k = 7; k <= 17; ++k) {
        SCOPED_TRACE(::testing::Message() << "k " << k);
        const uint64_t n = uint64_t(1) << k;
        const TestState fft = state(k);
        ASSERT_EQ(fft.status(), 0);
        const auto x = randomSignal(2 * n, 300 + k);
        Aligned work(2 * n);
        std::vector<double> y(2 * n);
        for (const bool inverse : {false, true}) {
            (inverse ? dspFftInCacheInvAvx : dspFftInCacheFwdAvx)(x.data(), y.data(), n, fft.state()->twiddles,
                                                                  fft.state()->bitRev, work.data());
            EXPECT_LT(fftref::relativeError(y.data(), fftref::complexTransform(x, inverse)),
                      4.0 * k * std::ldexp(1.0, -52))
                << (inverse ? "inverse" : "forward");
        }
    }
}

// In place, out of place into a 32-byte-aligned destination (the work argument is not touched:
// null here), and with source and destination 8 or 24 bytes past a boundary: the same bits.
TEST_F(FftInCacheAvx, PlacementChangesNoBit)
{
    for (const int k : {7, 10, 11, 13, 17}) {
        SCOPED_TRACE(::testing::Message() << "k " << k);
        const uint64_t n = uint64_t(1) << k;
        const size_t bytes = 16 * n;
        const TestState fft = state(k);
        ASSERT_EQ(fft.status(), 0);
        const auto x = randomSignal(2 * n, 400 + k);
        Aligned work(2 * n), src(2 * n), dst(2 * n);
        std::memcpy(src.data(), x.data(), bytes);
        dspFftInCacheFwdAvx(src.data(), dst.data(), n, fft.state()->twiddles, fft.state()->bitRev, nullptr);
        const std::vector<double> expect(dst.data(), dst.data() + 2 * n);
        EXPECT_EQ(0, std::memcmp(src.data(), x.data(), bytes)) << "source changed";

        dspFftInCacheFwdAvx(src.data(), src.data(), n, fft.state()->twiddles, fft.state()->bitRev, work.data());
        EXPECT_EQ(0, std::memcmp(src.data(), expect.data(), bytes)) << "in place";
        for (const size_t offset : {8, 24}) {
            Aligned s(2 * n, offset), d(2 * n, 32 - offset);
            std::memcpy(s.data(), x.data(), bytes);
            dspFftInCacheFwdAvx(s.data(), d.data(), n, fft.state()->twiddles, fft.state()->bitRev, work.data());
            EXPECT_EQ(0, std::memcmp(d.data(), expect.data(), bytes)) << "offset " << offset;
        }
    }
}

// The inverse is the forward transform's conjugate twin: inverse(x) = conj(forward(conj x)) bit
// for bit, in the full and in the sub forms.
TEST_F(FftInCacheAvx, InverseIsTheConjugateTwinOfTheForward)
{
    for (const int k : {7, 10, 12, 17}) {
        SCOPED_TRACE(::testing::Message() << "k " << k);
        const uint64_t n = uint64_t(1) << k;
        const TestState fft = state(k);
        ASSERT_EQ(fft.status(), 0);
        const auto x = randomSignal(2 * n, 500 + k);
        const auto conjX = conjugated(x);
        Aligned work(2 * n);
        std::vector<double> forward(2 * n), inverse(2 * n);
        dspFftInCacheFwdAvx(conjX.data(), forward.data(), n, fft.state()->twiddles, fft.state()->bitRev, work.data());
        dspFftInCacheInvAvx(x.data(), inverse.data(), n, fft.state()->twiddles, fft.state()->bitRev, work.data());
        EXPECT_EQ(conjugated(forward), inverse) << "full form";
        if (k < 11)
            continue;
        forward = conjX;
        inverse = x;
        dspFftInCacheSubFwdAvx(forward.data(), n, fft.state()->twiddles, work.data(), 1);
        dspFftInCacheSubInvAvx(inverse.data(), n, fft.state()->twiddles, work.data(), 1);
        EXPECT_EQ(conjugated(forward), inverse) << "sub form";
    }
}

// The sub forms on the bit-reversed vector give the full form's result: interleaved bit for bit in
// mode 1, the same values quad by quad in mode 0; 32-byte-aligned data runs in place (no work
// argument), data 8 bytes past a boundary through the work area.
TEST_F(FftInCacheAvx, SubFormOfBitReversedDataGivesTheFullForm)
{
    for (const int k : {11, 13, 14, 17}) {
        const uint64_t n = uint64_t(1) << k;
        const size_t bytes = 16 * n;
        const TestState fft = state(k);
        ASSERT_EQ(fft.status(), 0);
        const auto x = randomSignal(2 * n, 600 + k);
        const std::vector<double> bitReversed = fftref::bitReversedValues(x, k);
        Aligned work(2 * n);
        for (const bool inverse : {false, true}) {
            std::vector<double> full(2 * n);
            (inverse ? dspFftInCacheInvAvx : dspFftInCacheFwdAvx)(x.data(), full.data(), n, fft.state()->twiddles,
                                                                  fft.state()->bitRev, work.data());
            const auto sub = inverse ? dspFftInCacheSubInvAvx : dspFftInCacheSubFwdAvx;
            for (const size_t offset : {0, 8}) {
                SCOPED_TRACE(::testing::Message()
                             << "k " << k << (inverse ? " inverse" : " forward") << " offset " << offset);
                double* w = offset == 0 ? nullptr : work.data();
                Aligned interleaved(2 * n, offset), quads(2 * n, offset);
                std::memcpy(interleaved.data(), bitReversed.data(), bytes);
                sub(interleaved.data(), n, fft.state()->twiddles, w, 1);
                EXPECT_EQ(0, std::memcmp(interleaved.data(), full.data(), bytes));
                std::memcpy(quads.data(), bitReversed.data(), bytes);
                sub(quads.data(), n, fft.state()->twiddles, w, 0);
                for (uint64_t v = 0; v < n; ++v) {
                    const double* quad = quads.data() + 8 * (v / 4);
                    ASSERT_EQ(quad[v % 4], full[2 * v]) << "value " << v;
                    ASSERT_EQ(quad[4 + v % 4], full[2 * v + 1]) << "value " << v;
                }
            }
        }
    }
}

} // namespace
} // namespace qor
