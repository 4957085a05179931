#include "Kernels/QUELMBiquadKernels.h"

#include "KernelTestUtil.h"

#include <algorithm>
#include <cmath>
#include <complex>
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

// ---------------------------------------------------------------------------------------------
// Against references computed apart from the kernel

// Peaking equaliser: no symmetry between the feed-forward coefficients, for the general form.
Coeffs peaking(double fs, double f0, double q, double gainDb)
{
    const double w = 2 * std::numbers::pi * f0 / fs;
    const double alpha = std::sin(w) / (2 * q);
    const double a = std::pow(10.0, gainDb / 40);
    const double a0 = 1 + alpha / a;
    return {(1 + alpha * a) / a0, -2 * std::cos(w) / a0, (1 - alpha * a) / a0, -2 * std::cos(w) / a0,
            (1 - alpha / a) / a0};
}

// Direct form I in long double: y(n) = b0 x(n) + b1 x(n-1) + b2 x(n-2) - a1 y(n-1) - a2 y(n-2).
std::vector<long double> directFormI(const Coeffs& c, const std::vector<double>& x)
{
    std::vector<long double> y(x.size());
    long double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (size_t n = 0; n < x.size(); ++n) {
        const long double x0 = x[n];
        y[n] = c.b0 * x0 + c.b1 * x1 + c.b2 * x2 - c.a1 * y1 - c.a2 * y2;
        x2 = x1;
        x1 = x0;
        y2 = y1;
        y1 = y[n];
    }
    return y;
}

// The residual out - ref relative to ref, in dB of their RMS values.
double residualDb(const std::vector<double>& out, const std::vector<long double>& ref, size_t from = 0)
{
    long double error = 0, signal = 0;
    for (size_t n = from; n < ref.size(); ++n) {
        error += (out[n] - ref[n]) * (out[n] - ref[n]);
        signal += ref[n] * ref[n];
    }
    if (error == 0)
        return -std::numeric_limits<double>::infinity();
    return static_cast<double>(10 * std::log10(error / signal));
}

// The designed frequency response at f: B(e^-jw) / A(e^-jw).
std::complex<long double> designedResponse(const Coeffs& c, double f, double fs)
{
    const long double w = 2 * std::numbers::pi_v<long double> * f / fs;
    const std::complex<long double> z1 = std::polar(1.0L, -w);
    const std::complex<long double> z2 = z1 * z1;
    const std::complex<long double> b = (long double)c.b0 + (long double)c.b1 * z1 + (long double)c.b2 * z2;
    const std::complex<long double> a = 1.0L + (long double)c.a1 * z1 + (long double)c.a2 * z2;
    return b / a;
}

struct FormCase {
    const char* name;
    const CQUELMKernelDesc* form;
    Coeffs c;
    Coeffs next; // another design of the same form, for a coefficient change
};

// Every form with designs from gentle to sharp, at 48 kHz.
std::vector<FormCase> formCases()
{
    const double fs = 48000;
    return {
        {"common, peaking +12 dB", &QUELM_fltbiqcommon, peaking(fs, 1000, 2.0, 12.0), peaking(fs, 150, 8.0, -18.0)},
        {"common, peaking -18 dB", &QUELM_fltbiqcommon, peaking(fs, 150, 8.0, -18.0), peaking(fs, 9000, 0.5, 6.0)},
        {"low-pass 200 Hz Q 5", &QUELM_fltbiqlp, design(Kind::LowPass, fs, 200, 5.0),
         design(Kind::LowPass, fs, 9000, 0.7)},
        {"low-pass 9 kHz Q 0.7", &QUELM_fltbiqlp, design(Kind::LowPass, fs, 9000, 0.7),
         design(Kind::LowPass, fs, 60, 0.7)},
        {"high-pass 80 Hz Q 0.7", &QUELM_fltbiqhp, design(Kind::HighPass, fs, 80, 0.7),
         design(Kind::HighPass, fs, 3000, 3.0)},
        {"high-pass 3 kHz Q 3", &QUELM_fltbiqhp, design(Kind::HighPass, fs, 3000, 3.0),
         design(Kind::HighPass, fs, 80, 0.7)},
        {"band-pass 500 Hz Q 10", &QUELM_fltbiqbp, design(Kind::BandPass, fs, 500, 10.0),
         design(Kind::BandPass, fs, 4000, 1.0)},
        {"notch 2.5 kHz Q 4", &QUELM_fltbiqnotch, design(Kind::Notch, fs, 2500, 4.0),
         design(Kind::Notch, fs, 300, 1.5)},
    };
}

// Steady filtering (no crossfade) equals the long-double direct form I to within rounding.
TEST(QUELMBiquadKernels, MatchesLongDoubleDirectForm)
{
    constexpr double kToleranceDb = -240; // residual RMS below the output RMS
    std::vector<double> in = noise(20000, 11);
    in[0] = 1.0;
    for (const FormCase& row : formCases()) {
        Filter f(*row.form, row.c, 48000);
        std::vector<double> out(in.size());
        f.process(out.data(), in.data(), static_cast<int>(in.size()));
        EXPECT_LT(residualDb(out, directFormI(row.c, in)), kToleranceDb) << row.name;
    }
}

// A settled sine comes out with the magnitude and phase of the designed response. Each frequency
// makes a whole number of periods in the 4800 measured samples, so one correlation gives the
// complex gain.
TEST(QUELMBiquadKernels, MagnitudeAndPhaseFollowTheDesign)
{
    constexpr double kToleranceDb = 1e-10;
    constexpr double kToleranceDegrees = 1e-9;
    const double fs = 48000;
    const int settle = 96000;
    const int measured = 4800;
    for (const FormCase& row : formCases()) {
        for (double f : {30.0, 440.0, 1000.0, 6000.0, 17000.0}) {
            const std::complex<long double> expected = designedResponse(row.c, f, fs);
            if (std::abs(expected) < 1e-4L)
                continue; // too close to a zero of the design for a phase
            const long double w = 2 * std::numbers::pi_v<long double> * f / fs;
            std::vector<double> in(settle + measured), out(in.size());
            for (size_t n = 0; n < in.size(); ++n)
                in[n] = static_cast<double>(std::cos(w * static_cast<long double>(n)));
            Filter filter(*row.form, row.c, fs);
            filter.process(out.data(), in.data(), static_cast<int>(in.size()));
            std::complex<long double> gain = 0;
            for (int n = settle; n < settle + measured; ++n)
                gain += (long double)out[n] * std::polar(2.0L / measured, -w * n);
            const double magnitudeDb = static_cast<double>(20 * std::log10(std::abs(gain / expected)));
            const double phaseDegrees =
                static_cast<double>(std::arg(gain / expected) * 180 / std::numbers::pi_v<long double>);
            EXPECT_LT(std::abs(magnitudeDb), kToleranceDb) << row.name << " at " << f << " Hz";
            EXPECT_LT(std::abs(phaseDegrees), kToleranceDegrees) << row.name << " at " << f << " Hz";
        }
    }
}

// The crossfade in long double, written from its definition: from the change on, the old filter
// runs on from copies of the delay values, the new one from the values themselves with the
// coefficients blended by the raised-cosine weights wNew = (1 - cos(j pi / L)) / 2 and wOld =
// 1 - wNew, and the output is yNew wNew + yOld wOld; after L samples the new filter runs alone.
std::vector<long double> crossfadeModel(const Coeffs& from, const Coeffs& to, int changeAt, int L,
                                        const std::vector<double>& x)
{
    struct Q {
        long double b0, b1, b2, a1, a2;
    };
    auto widen = [](const Coeffs& c) { return Q{c.b0, c.b1, c.b2, c.a1, c.a2}; };
    const Q oldQ = widen(from), newQ = widen(to);
    std::vector<long double> y(x.size());
    long double w1 = 0, w2 = 0, o1 = 0, o2 = 0;
    for (int n = 0; n < static_cast<int>(x.size()); ++n) {
        const int j = n - changeAt;
        Q q = n < changeAt ? oldQ : newQ;
        long double wNew = 1;
        if (j == 0) {
            o1 = w1;
            o2 = w2;
        }
        if (j >= 0 && j < L) {
            wNew = (1 - std::cos(std::numbers::pi_v<long double> * j / L)) / 2;
            const long double wOld = 1 - wNew;
            q = {newQ.b0 * wNew + oldQ.b0 * wOld, newQ.b1 * wNew + oldQ.b1 * wOld, newQ.b2 * wNew + oldQ.b2 * wOld,
                 newQ.a1 * wNew + oldQ.a1 * wOld, newQ.a2 * wNew + oldQ.a2 * wOld};
        }
        const long double w = x[n] - q.a1 * w1 - q.a2 * w2;
        y[n] = q.b0 * w + q.b1 * w1 + q.b2 * w2;
        if (j >= 0 && j < L) {
            const long double ow = x[n] - oldQ.a1 * o1 - oldQ.a2 * o2;
            const long double yOld = oldQ.b0 * ow + oldQ.b1 * o1 + oldQ.b2 * o2;
            y[n] = y[n] * wNew + yOld * (1 - wNew);
            o2 = o1;
            o1 = ow;
        }
        w2 = w1;
        w1 = w;
    }
    return y;
}

// Before, during and after a coefficient change, every form follows the long-double crossfade.
TEST(QUELMBiquadKernels, CrossfadeMatchesLongDoubleModel)
{
    constexpr double kToleranceDb = -190; // residual RMS below the output RMS
    const double fs = 48000;
    const int L = quelmBiquadFadeLength(fs);
    const int changeAt = 3000;
    std::vector<double> in = noise(changeAt + 3 * L, 12);
    for (const FormCase& row : formCases()) {
        SCOPED_TRACE(row.name);
        Filter f(*row.form, row.c, fs);
        std::vector<double> out(in.size());
        f.process(out.data(), in.data(), changeAt);
        f.update(row.next);
        f.process(out.data() + changeAt, in.data() + changeAt, static_cast<int>(in.size()) - changeAt);
        const std::vector<long double> ref = crossfadeModel(row.c, row.next, changeAt, L, in);
        EXPECT_LT(residualDb(out, ref), kToleranceDb);
        EXPECT_LT(residualDb(out, ref, changeAt), kToleranceDb) << "from the change on";
    }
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
