#include "Kernels/FFT/DspFftLarge.h"

#include "Kernels/FFT/FftAlignedAlloc.h"
#include "Kernels/FFT/FftReference.h"
#include "Kernels/FFT/FftTestState.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace qor {
namespace {

using fftref::RealFftLevel;
using fftref::TestState;

using Large = void (*)(const DspFftRealState*, const double*, double*, int32_t, double*);

using fftref::conjugated;

// Each inverse large-order transform is its forward twin with conjugated twiddles and +i for -i:
// inverse(x) is conj(forward(conj x)) bit for bit, on every path of the plan (plain bit reversal,
// tiles, radix-8 and radix-4 outer passes).
TEST(FftLarge, InverseIsTheConjugateTwinOfTheForward)
{
    const struct {
        const RealFftLevel* level;
        Large forward;
        Large inverse;
        int32_t m;
    } cases[] = {
        {&fftref::kRealFftSse2, dspFftLargeSse2, dspFftLargeInvSse2, 15},
        {&fftref::kRealFftSse2, dspFftLargeSse2, dspFftLargeInvSse2, 19},
        {&fftref::kRealFftSsse3, dspFftLargeSsse3, dspFftLargeInvSsse3, 17},
        {&fftref::kRealFftSsse3, dspFftLargeSsse3, dspFftLargeInvSsse3, 19},
        {&fftref::kRealFftSse41, dspFftLargeSse41, dspFftLargeInvSse41, 18},
        {&fftref::kRealFftSse41, dspFftLargeSse41, dspFftLargeInvSse41, 19},
    };
    for (const auto& c : cases) {
        if (!fftref::processorRuns(c.level->level))
            continue;
        SCOPED_TRACE(::testing::Message() << c.level->name << " m " << c.m);
        TestState fft(c.m + 1, kDspFftScaleNone, *c.level);
        ASSERT_EQ(fft.status(), 0);
        void* work = dspAlignedAlloc(fft.state()->workSize);
        const size_t doubles = size_t(2) << c.m;
        const auto x = fftref::randomSignal(doubles, 1000 + c.m);
        const auto conjX = conjugated(x);
        std::vector<double> forward(doubles), inverse(doubles);
        c.forward(fft.state(), conjX.data(), forward.data(), c.m, static_cast<double*>(work));
        c.inverse(fft.state(), x.data(), inverse.data(), c.m, static_cast<double*>(work));
        EXPECT_EQ(conjugated(forward), inverse);
        dspAlignedFree(work);
    }
}

} // namespace
} // namespace qor
