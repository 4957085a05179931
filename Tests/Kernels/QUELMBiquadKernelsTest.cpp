#include "Kernels/QUELMBiquadKernels.h"

#include "KernelTestUtil.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

namespace qor {
namespace {

using test::runKernel;
using test::sameBits;

struct Coeffs {
    double b0, b1, b2, a1, a2;
};

enum class Kind { LowPass, HighPass, BandPass, Notch };

// Second-order designs with the symmetries the special forms rely on.
Coeffs design(Kind kind, double fs, double f0, double q)
{
    const double w = 2 * std::numbers::pi * f0 / fs;
    const double alpha = std::sin(w) / (2 * q);
    const double cw = std::cos(w);
    const double a0 = 1 + alpha;
    Coeffs c{};
    switch (kind) {
    case Kind::LowPass:
        c = {(1 - cw) / 2, 1 - cw, (1 - cw) / 2, -2 * cw, 1 - alpha};
        break;
    case Kind::HighPass:
        c = {(1 + cw) / 2, -(1 + cw), (1 + cw) / 2, -2 * cw, 1 - alpha};
        break;
    case Kind::BandPass:
        c = {alpha, 0, -alpha, -2 * cw, 1 - alpha};
        break;
    case Kind::Notch:
        c = {1, -2 * cw, 1, -2 * cw, 1 - alpha};
        break;
    }
    return {c.b0 / a0, c.b1 / a0, c.b2 / a0, c.a1 / a0, c.a2 / a0};
}

// One filter in its 200-byte state buffer.
class Filter {
public:
    Filter(const CQUELMKernelDesc& form, Coeffs c, double fs) : m_form(form)
    {
        std::memset(m_mem, 0xA5, sizeof m_mem); // set-up must not depend on prior contents
        runKernel(QUELM_fltbiqi, 0, fs, {m_mem, &c});
    }
    void update(Coeffs c) { runKernel(QUELM_fltbiqu, 0, 0, {m_mem, &c}); }
    void process(double* out, const double* in, int n)
    {
        runKernel(m_form, n, 0, {out, m_mem, const_cast<double*>(in)});
    }
    CQUELMBiquadState& state() { return *reinterpret_cast<CQUELMBiquadState*>(m_mem); }
    const unsigned char* bytes() const { return m_mem; }

private:
    const CQUELMKernelDesc& m_form;
    alignas(16) unsigned char m_mem[kQUELMBiquadStateBytes];
};

std::vector<double> noise(int n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> dist(-1.0, 1.0);
    std::vector<double> v(n);
    for (double& x : v)
        x = dist(rng);
    return v;
}

TEST(QUELMBiquadKernels, IdentityPassesThrough)
{
    Filter f(QUELM_fltbiqcommon, {1, 0, 0, 0, 0}, 48000);
    const std::vector<double> in = noise(500, 1);
    std::vector<double> out(500);
    f.process(out.data(), in.data(), 500);
    for (int i = 0; i < 500; ++i)
        ASSERT_EQ(out[i], in[i]) << i;
}

TEST(QUELMBiquadKernels, InPlaceFiltering)
{
    const Coeffs c = design(Kind::LowPass, 48000, 1000, 0.7);
    Filter a(QUELM_fltbiqcommon, c, 48000), b(QUELM_fltbiqcommon, c, 48000);
    std::vector<double> in = noise(300, 2), out(300);
    a.process(out.data(), in.data(), 300);
    b.process(in.data(), in.data(), 300);
    for (int i = 0; i < 300; ++i)
        ASSERT_TRUE(sameBits(out[i], in[i])) << i;
}

// Each special form gives the general form's output for designs with its symmetry, also while a
// coefficient crossfade runs.
TEST(QUELMBiquadKernels, SpecialFormsMatchGeneralForm)
{
    struct Row {
        const CQUELMKernelDesc* form;
        Kind kind;
    };
    const Row rows[] = {{&QUELM_fltbiqlp, Kind::LowPass},
                        {&QUELM_fltbiqhp, Kind::HighPass},
                        {&QUELM_fltbiqbp, Kind::BandPass},
                        {&QUELM_fltbiqnotch, Kind::Notch}};
    const double fs = 44100;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.form->name);
        Filter special(*row.form, design(row.kind, fs, 800, 0.9), fs);
        Filter general(QUELM_fltbiqcommon, design(row.kind, fs, 800, 0.9), fs);
        std::vector<double> in = noise(4000, 3);
        in[0] = 1.0;
        std::vector<double> ys(4000), yg(4000);
        special.process(ys.data(), in.data(), 1000);
        general.process(yg.data(), in.data(), 1000);
        special.update(design(row.kind, fs, 3000, 2.0));
        general.update(design(row.kind, fs, 3000, 2.0));
        special.process(ys.data() + 1000, in.data() + 1000, 3000);
        general.process(yg.data() + 1000, in.data() + 1000, 3000);
        for (int i = 0; i < 4000; ++i)
            ASSERT_NEAR(ys[i], yg[i], 1e-12) << i;
    }
}

TEST(QUELMBiquadKernels, FadeLengthFromSampleRate)
{
    struct Row {
        double fs;
        int32_t length;
    };
    const Row rows[] = {{44100, 1103}, {48000, 1200}, {96000, 2400},
                        {60, 2},       {20, 1},       {10, 1},
                        {0, 1},        {-48000, 1},   {std::numeric_limits<double>::quiet_NaN(), 1}};
    for (const Row& row : rows) {
        Filter f(QUELM_fltbiqcommon, {1, 0, 0, 0, 0}, row.fs);
        EXPECT_EQ(f.state().L, row.length) << "fs " << row.fs;
    }
}

// With pure gains (no feedback) the crossfade is visible directly: the first fade sample is the
// old filter's, L samples later the output is the new filter's.
TEST(QUELMBiquadKernels, CrossfadeRunsFromOldToNewFilter)
{
    const double fs = 1000; // L = 25
    Filter f(QUELM_fltbiqcommon, {1, 0, 0, 0, 0}, fs);
    f.update({2, 0, 0, 0, 0});
    std::vector<double> in(40, 1.0), out(40);
    f.process(out.data(), in.data(), 40);
    EXPECT_EQ(out[0], 1.0);
    for (int i = 1; i < 25; ++i)
        EXPECT_GT(out[i], out[i - 1]) << i;
    // Gains 1 and 2 blended by wNew, outputs blended again: 1 + wNew^2.
    const double wNew = 0.5 - 0.5 * std::cos(12 * std::numbers::pi / 25);
    EXPECT_NEAR(out[12], 1 + wNew * wNew, 1e-12);
    for (int i = 25; i < 40; ++i)
        EXPECT_EQ(out[i], 2.0) << i;
    EXPECT_EQ(f.state().remaining, 0);
}

TEST(QUELMBiquadKernels, FirstFadeSampleIsOldFilterExactly)
{
    const double fs = 48000;
    const Coeffs a = design(Kind::LowPass, fs, 500, 0.7);
    Filter changing(QUELM_fltbiqcommon, a, fs), steady(QUELM_fltbiqcommon, a, fs);
    const std::vector<double> in = noise(200, 4);
    std::vector<double> y1(200), y2(200);
    changing.process(y1.data(), in.data(), 100);
    steady.process(y2.data(), in.data(), 100);
    changing.update(design(Kind::HighPass, fs, 5000, 0.7));
    changing.process(y1.data() + 100, in.data() + 100, 100);
    steady.process(y2.data() + 100, in.data() + 100, 100);
    EXPECT_TRUE(sameBits(y1[100], y2[100]));
    EXPECT_NE(y1[101], y2[101]);
}

// Changes during a crossfade wait; the latest one wins and starts the next crossfade when the
// running one ends. So changes c1, c2, c3 within one fade equal changes c1, c3.
TEST(QUELMBiquadKernels, ChangesDuringFadeKeepOnlyTheLatest)
{
    const double fs = 1000; // L = 25
    const Coeffs c0 = design(Kind::LowPass, fs, 50, 0.7);
    const Coeffs c1 = design(Kind::LowPass, fs, 200, 0.7);
    const Coeffs c2 = design(Kind::HighPass, fs, 100, 3.0);
    const Coeffs c3 = design(Kind::BandPass, fs, 300, 1.0);
    const std::vector<double> in = noise(120, 5);

    Filter three(QUELM_fltbiqcommon, c0, fs), two(QUELM_fltbiqcommon, c0, fs);
    std::vector<double> y3(120), y2(120);
    three.process(y3.data(), in.data(), 10);
    two.process(y2.data(), in.data(), 10);
    three.update(c1);
    two.update(c1);
    three.process(y3.data() + 10, in.data() + 10, 5);
    two.process(y2.data() + 10, in.data() + 10, 5);
    three.update(c2);
    EXPECT_EQ(three.state().pending, 1);
    three.process(y3.data() + 15, in.data() + 15, 5);
    two.process(y2.data() + 15, in.data() + 15, 5);
    three.update(c3);
    two.update(c3);

    // Sample by sample from 20: the first fade ends at 35, the second at 60.
    struct Mark {
        int after;
        int32_t remaining;
    };
    const Mark marks[] = {{34, 1}, {35, 25}, {59, 1}, {60, 0}, {120, 0}};
    int at = 20;
    for (const Mark& mark : marks) {
        for (; at < mark.after; ++at) {
            three.process(y3.data() + at, in.data() + at, 1);
            two.process(y2.data() + at, in.data() + at, 1);
        }
        EXPECT_EQ(three.state().remaining, mark.remaining) << "after " << mark.after;
    }
    EXPECT_EQ(three.state().pending, 0);
    EXPECT_EQ(three.state().cur.b0, c3.b0);
    EXPECT_EQ(three.state().cur.na2, -c3.a2);
    for (int i = 0; i < 120; ++i)
        ASSERT_TRUE(sameBits(y3[i], y2[i])) << i;
}

// The state carries the filter and the crossfade, so any split of the block gives the same bits.
TEST(QUELMBiquadKernels, SplittingBlocksGivesSameSamples)
{
    const double fs = 44100;
    const int total = 4000;
    const int changeAt[] = {100, 700, 900, 2500};
    const Coeffs designs[] = {design(Kind::LowPass, fs, 2000, 0.7), design(Kind::LowPass, fs, 300, 5),
                              design(Kind::LowPass, fs, 9000, 0.5), design(Kind::LowPass, fs, 60, 0.7)};
    const std::vector<double> in = noise(total, 6);

    auto render = [&](const CQUELMKernelDesc& form, unsigned seed) {
        Filter f(form, design(Kind::LowPass, fs, 1000, 0.7), fs);
        std::vector<double> out(total);
        std::mt19937 rng(seed);
        std::uniform_int_distribution<int> len(seed == 0 ? total : 1, seed == 0 ? total : 700);
        int at = 0;
        int next = 0;
        while (at < total) {
            const int stop = next < 4 ? changeAt[next] : total;
            if (at == stop) {
                f.update(designs[next++]);
                continue;
            }
            const int n = std::min(len(rng), stop - at);
            f.process(out.data() + at, in.data() + at, n);
            at += n;
        }
        return out;
    };
    for (const CQUELMKernelDesc* form : {&QUELM_fltbiqcommon, &QUELM_fltbiqlp}) {
        SCOPED_TRACE(form->name);
        const std::vector<double> whole = render(*form, 0);
        for (unsigned seed : {1u, 2u, 3u}) {
            const std::vector<double> split = render(*form, seed);
            for (int i = 0; i < total; ++i)
                ASSERT_TRUE(sameBits(whole[i], split[i])) << "seed " << seed << " at " << i;
        }
    }
}

TEST(QUELMBiquadKernels, NoFramesChangesNothing)
{
    Filter f(QUELM_fltbiqcommon, design(Kind::LowPass, 48000, 1000, 0.7), 48000);
    std::vector<double> in = noise(10, 7), out(10, 0.5);
    f.process(out.data(), in.data(), 10);
    f.update(design(Kind::LowPass, 48000, 2000, 0.7));
    f.process(out.data(), in.data(), 3);
    unsigned char before[kQUELMBiquadStateBytes];
    std::memcpy(before, f.bytes(), sizeof before);
    std::vector<double> untouched(10, 0.5);
    f.process(untouched.data(), in.data(), 0);
    EXPECT_EQ(std::memcmp(before, f.bytes(), sizeof before), 0);
    for (double v : untouched)
        EXPECT_EQ(v, 0.5);
}

// A rate of 0 or below must still give a crossfade that ends (after one sample) and finite output.
TEST(QUELMBiquadKernels, NonPositiveRateFadesInOneSample)
{
    for (double fs : {0.0, -44100.0}) {
        SCOPED_TRACE(fs);
        Filter f(QUELM_fltbiqcommon, {1, 0, 0, 0, 0}, fs);
        f.update({3, 0, 0, 0, 0});
        double in[4] = {1, 1, 1, 1};
        double out[4];
        f.process(out, in, 4);
        EXPECT_EQ(out[0], 1.0);
        EXPECT_EQ(out[1], 3.0);
        EXPECT_EQ(f.state().remaining, 0);
        for (double v : out)
            EXPECT_TRUE(std::isfinite(v));
    }
}

} // namespace
} // namespace qor
