#include "Kernels/FFT/DspFftInCache.h"

#include "Kernels/FFT/FftAlignedAlloc.h"
#include "Kernels/FFT/FftReference.h"
#include "Kernels/FFT/FftTables.h"
#include "Kernels/FFT/FftTestState.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace qor {
namespace {

using fftref::randomSignal;
using fftref::RealFftLevel;
using fftref::TestState;

using Full = void (*)(const double*, double*, uint64_t, const double*, const int32_t*, double*);
using Sub = void (*)(double*, uint64_t, const double*, double*, int32_t);

struct Forms {
    const RealFftLevel* level;
    Full full[2]; // forward, inverse
    Sub sub[2];
};

const Forms kForms[] = {
    {&fftref::kRealFftSse2, {dspFftInCacheFwdSse2, dspFftInCacheInvSse2}, {dspFftLeafFwdSse2, dspFftLeafInvSse2}},
    {&fftref::kRealFftSsse3,
     {dspFftInCacheFwdSsse3, dspFftInCacheInvSsse3},
     {dspFftInCacheSubFwdSsse3, dspFftInCacheSubInvSsse3}},
};

// 16-byte-aligned storage of `count` doubles, optionally 8 bytes further on.
class Buffer {
public:
    Buffer(size_t count, bool offsetBy8) : m_storage(count + 4, -7.0)
    {
        const uintptr_t a = (reinterpret_cast<uintptr_t>(m_storage.data()) + 15) & ~uintptr_t{15};
        m_data = reinterpret_cast<double*>(a) + (offsetBy8 ? 1 : 0);
    }
    double* data() { return m_data; }

private:
    std::vector<double> m_storage;
    double* m_data;
};

// The sub form given the bit-reversed order of a vector gives the full form's result: interleaved
// bit for bit in output mode 1, the same values in the pair-planar layout otherwise, at aligned and
// unaligned addresses alike.
TEST(FftInCache, SubFormOfBitReversedDataGivesTheFullForm)
{
    for (const Forms& forms : kForms) {
        if (!fftref::processorRuns(forms.level->level))
            continue;
        const int top = dspFftRealLevel(forms.level->level).inCacheMax - 1;
        for (int m : {6, 11, top}) {
            const uint64_t M = uint64_t{1} << m;
            TestState fft(m + 1, kDspFftScaleNone, *forms.level);
            ASSERT_EQ(fft.status(), 0);
            const auto x = randomSignal(2 * M, 900 + m);
            const std::vector<double> bitReversed = fftref::bitReversedValues(x, m);
            void* work = dspAlignedAlloc(int32_t(16 * M));
            for (int dir = 0; dir < 2; ++dir) {
                SCOPED_TRACE(::testing::Message()
                             << forms.level->name << " M " << M << (dir ? " inverse" : " forward"));
                std::vector<double> full(2 * M);
                forms.full[dir](x.data(), full.data(), M, fft.state()->twiddles, fft.state()->bitRev,
                                static_cast<double*>(work));
                for (bool offset : {false, true}) {
                    Buffer interleaved(2 * M, offset);
                    std::memcpy(interleaved.data(), bitReversed.data(), 16 * M);
                    forms.sub[dir](interleaved.data(), M, fft.state()->twiddles, static_cast<double*>(work), 1);
                    EXPECT_EQ(std::memcmp(interleaved.data(), full.data(), 16 * M), 0) << "offset " << offset;

                    Buffer paired(2 * M, offset);
                    std::memcpy(paired.data(), bitReversed.data(), 16 * M);
                    forms.sub[dir](paired.data(), M, fft.state()->twiddles, static_cast<double*>(work), 0);
                    for (uint64_t v = 0; v < M; ++v) {
                        const double* unit = paired.data() + 4 * (v / 2);
                        ASSERT_EQ(unit[v % 2], full[2 * v]) << "offset " << offset << " value " << v;
                        ASSERT_EQ(unit[2 + v % 2], full[2 * v + 1]) << "offset " << offset << " value " << v;
                    }
                }
            }
            dspAlignedFree(work);
        }
    }
}

// The plans of levels 2 and 4 read exactly their blocks: 1024 values a first radix-4 pass, then
// blocks of 28, 96 and 896 twiddles; 65536 values a first radix-8 pass, then passes 8, 8, 4, 4, 8
// (65528 twiddles). A table that ends there, NaN after it, gives the same bits.
TEST(FftInCache, Level2PlansReadNoTwiddleBeyondTheirOwn)
{
    struct Plan {
        int m;
        std::vector<int64_t> blocks;
    };
    const Plan plans[] = {{10, {28, 96, 896}}, {16, {56, 448, 1536, 6144, 57344}}};
    for (const Plan& plan : plans) {
        const uint64_t M = uint64_t{1} << plan.m;
        int32_t radices[32];
        const int32_t passes = dspFftStageRadices(kDspLevelSsse3, plan.m, radices);
        std::vector<int64_t> blocks;
        int64_t span = radices[0];
        int64_t total = 0;
        for (int32_t p = 1; p < passes; ++p) {
            blocks.push_back((radices[p] - 1) * span);
            total += blocks.back();
            span *= radices[p];
        }
        EXPECT_EQ(blocks, plan.blocks) << M;
        EXPECT_EQ(total, int64_t(M) - radices[0]) << M;

        TestState fft(plan.m + 1, kDspFftScaleNone, fftref::kRealFftSsse3);
        ASSERT_EQ(fft.status(), 0);
        std::vector<double> ends(2 * size_t(total) + 64, std::numeric_limits<double>::quiet_NaN());
        double* table = reinterpret_cast<double*>((reinterpret_cast<uintptr_t>(ends.data()) + 31) & ~uintptr_t{31});
        std::memcpy(table, fft.state()->twiddles, 16 * size_t(total));
        const auto x = randomSignal(2 * M, 950 + plan.m);
        std::vector<double> work(2 * M + 4), expect(2 * M), got(2 * M);
        double* w = reinterpret_cast<double*>((reinterpret_cast<uintptr_t>(work.data()) + 15) & ~uintptr_t{15});
        dspFftInCacheFwdSsse3(x.data(), expect.data(), M, fft.state()->twiddles, fft.state()->bitRev, w);
        dspFftInCacheFwdSsse3(x.data(), got.data(), M, table, fft.state()->bitRev, w);
        EXPECT_EQ(got, expect) << M;
        dspFftInCacheInvSsse3(x.data(), expect.data(), M, fft.state()->twiddles, fft.state()->bitRev, w);
        dspFftInCacheInvSsse3(x.data(), got.data(), M, table, fft.state()->bitRev, w);
        EXPECT_EQ(got, expect) << M;
    }
}

// The inverse forms are their forward twins with conjugated twiddles and +i for -i: the inverse of
// x is conj(forward(conj x)) bit for bit, in the full and in the sub form.
TEST(FftInCache, InverseIsTheConjugateTwinOfTheForward)
{
    auto conjugated = [](std::vector<double> v) {
        for (size_t i = 1; i < v.size(); i += 2)
            v[i] = -v[i];
        return v;
    };
    for (const Forms& forms : kForms) {
        if (!fftref::processorRuns(forms.level->level))
            continue;
        for (int m : {6, 10, dspFftRealLevel(forms.level->level).inCacheMax - 1}) {
            SCOPED_TRACE(::testing::Message() << forms.level->name << " m " << m);
            const uint64_t M = uint64_t{1} << m;
            TestState fft(m + 1, kDspFftScaleNone, *forms.level);
            ASSERT_EQ(fft.status(), 0);
            const auto x = randomSignal(2 * M, 970 + m);
            const auto conjX = conjugated(x);
            void* work = dspAlignedAlloc(int32_t(16 * M));
            double* w = static_cast<double*>(work);
            std::vector<double> forward(2 * M), inverse(2 * M);
            forms.full[0](conjX.data(), forward.data(), M, fft.state()->twiddles, fft.state()->bitRev, w);
            forms.full[1](x.data(), inverse.data(), M, fft.state()->twiddles, fft.state()->bitRev, w);
            EXPECT_EQ(conjugated(forward), inverse) << "full form";
            forward = conjX;
            inverse = x;
            forms.sub[0](forward.data(), M, fft.state()->twiddles, w, 1);
            forms.sub[1](inverse.data(), M, fft.state()->twiddles, w, 1);
            EXPECT_EQ(conjugated(forward), inverse) << "sub form";
            dspAlignedFree(work);
        }
    }
}

// Storage of `count` doubles starting `offset` bytes (a multiple of 8) after a 4 KiB boundary.
class PageOffsetBuffer {
public:
    PageOffsetBuffer(size_t count, size_t offset) : m_storage(count + (4096 + offset) / 8)
    {
        const uintptr_t page = (reinterpret_cast<uintptr_t>(m_storage.data()) + 4095) & ~uintptr_t{4095};
        m_data = reinterpret_cast<double*>(page + offset);
    }
    double* data() { return m_data; }

private:
    std::vector<double> m_storage;
    double* m_data;
};

// Where the work area lies against the destination modulo 4 KiB decides in which order the final
// pass of levels 2 and 4 visits its butterflies; the bits must not depend on it. The in-place full
// form and the sub form on 8-mod-16 data (both through the work area) against the out-of-place
// full form, with the destination 0, 16, 32, 1024, 2040 (just under 2 KiB), 2048 and 4064 bytes
// above the work area (the sub form 8 bytes more where that is a multiple of 16).
TEST(FftInCache, Level2FinalPassGivesTheSameBitsWhereverTheWorkAreaLies)
{
    if (!fftref::processorRuns(kDspLevelSsse3))
        GTEST_SKIP() << "no SSSE3";
    const Forms& forms = kForms[1];
    for (int m : {6, 11, 14}) {
        const uint64_t M = uint64_t{1} << m;
        TestState fft(m + 1, kDspFftScaleNone, fftref::kRealFftSsse3);
        ASSERT_EQ(fft.status(), 0);
        const auto x = randomSignal(2 * M, 990 + m);
        const std::vector<double> bitReversed = fftref::bitReversedValues(x, m);
        for (int dir = 0; dir < 2; ++dir) {
            // Out of place into an aligned destination: the destination is the work area.
            Buffer expectBuffer(2 * M, false);
            double* expect = expectBuffer.data();
            forms.full[dir](x.data(), expect, M, fft.state()->twiddles, fft.state()->bitRev, nullptr);
            for (size_t above : {0, 16, 32, 1024, 2040, 2048, 4064}) {
                SCOPED_TRACE(::testing::Message() << "M " << M << (dir ? " inverse" : " forward") << ", destination "
                                                  << above << " bytes above the work area");
                const size_t misaligned = above % 16; // the destination 8 mod 16, the work area aligned
                PageOffsetBuffer work(2 * M, (4096 + misaligned - above) % 4096);
                PageOffsetBuffer inPlace(2 * M, misaligned);
                std::memcpy(inPlace.data(), x.data(), 16 * M);
                forms.full[dir](inPlace.data(), inPlace.data(), M, fft.state()->twiddles, fft.state()->bitRev,
                                work.data());
                EXPECT_EQ(std::memcmp(inPlace.data(), expect, 16 * M), 0) << "full form in place";

                PageOffsetBuffer sub(2 * M, 8);
                std::memcpy(sub.data(), bitReversed.data(), 16 * M);
                PageOffsetBuffer subWork(2 * M, (4096 - above + misaligned) % 4096);
                forms.sub[dir](sub.data(), M, fft.state()->twiddles, subWork.data(), 1);
                EXPECT_EQ(std::memcmp(sub.data(), expect, 16 * M), 0) << "sub form, 8-mod-16 data";
            }
        }
    }
}

// The first pass gathers its groups a cache line of the source at a time, and where the source
// starts within a line decides which groups go together and in which order; the bits must not
// depend on it. Full forms out of place from a source 0, 8, 16, 32 and 48 bytes into a 64-byte
// line, each level's in-cache orders from smallest to largest, forward and inverse.
TEST(FftInCache, FullFormGivesTheSameBitsWhereverTheSourceStartsInALine)
{
    for (const Forms& forms : kForms) {
        if (!fftref::processorRuns(forms.level->level))
            continue;
        const int top = dspFftRealLevel(forms.level->level).inCacheMax - 1;
        for (int m : {6, 7, 11, 12, top}) {
            const uint64_t M = uint64_t{1} << m;
            TestState fft(m + 1, kDspFftScaleNone, *forms.level);
            ASSERT_EQ(fft.status(), 0);
            const auto x = randomSignal(2 * M, 1010 + m);
            void* work = dspAlignedAlloc(int32_t(16 * M));
            for (int dir = 0; dir < 2; ++dir) {
                std::vector<double> expect;
                for (size_t into : {0, 8, 16, 32, 48}) {
                    SCOPED_TRACE(::testing::Message()
                                 << forms.level->name << " M " << M << (dir ? " inverse" : " forward") << ", source "
                                 << into << " bytes into a line");
                    PageOffsetBuffer src(2 * M, 64 + into);
                    std::memcpy(src.data(), x.data(), 16 * M);
                    Buffer dst(2 * M, false);
                    forms.full[dir](src.data(), dst.data(), M, fft.state()->twiddles, fft.state()->bitRev,
                                    static_cast<double*>(work));
                    EXPECT_EQ(std::memcmp(src.data(), x.data(), 16 * M), 0) << "source unchanged";
                    std::vector<double> got(dst.data(), dst.data() + 2 * M);
                    if (expect.empty())
                        expect = got;
                    else
                        EXPECT_EQ(got, expect);
                }
            }
            dspAlignedFree(work);
        }
    }
}

} // namespace
} // namespace qor
