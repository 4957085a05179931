/*
 * Checks level meters that smooth the squared input and track its extreme over a window of blocks,
 * along with two-input ratio meters and a correlation meter. LevelMeter owns the history and state
 * buffers; its constructor runs the setup kernel, and later calls feed samples and carry all
 * progress in those two buffers. Tests therefore set parameters before construction, change
 * coefficients after it, and read results from the state or from a read-out kernel's outputs. Much
 * of the checking concerns block boundaries, silence and zero-valued parameters, where a division
 * or a counter could go wrong.
 */
#include "Kernels/QUELMMeterKernels.h"

#include "KernelTestUtil.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <random>
#include <vector>

namespace qor {
namespace {

using test::runKernel;
using test::sameBits;

// A level meter: its history and state buffers, set up like a meter module does.
class LevelMeter {
public:
    struct Params {
        int32_t N = 1;
        int32_t blockLength = 2;
        double T1 = 0.3;
        double T2 = 1.5;
        double T3 = 2.0;
        bool normalised = false;
        double initial = 0.0;
        double fs = 48000;
    };

    // The history gets at least one slot even for N = 0, because setup raises the window to one
    // block.
    explicit LevelMeter(const Params& p) : m_history(p.N > 0 ? p.N : 1)
    {
        // A nonzero fill exposes fields that setup leaves unwritten. It also gives padding bytes
        // the same value in two meters, which the memcmp of whole states depends on.
        std::memset(&m_state, 0x5A, sizeof m_state);
        m_state.initial = p.initial;
        m_state.N = p.N;
        m_state.blockLength = p.blockLength;
        m_state.T1 = p.T1;
        m_state.T2 = p.T2;
        m_state.T3 = p.T3;
        m_state.normalised = p.normalised ? 1 : 0;
        runKernel(QUELM_meteri, 0, p.fs, {m_history.data(), &m_state});
    }
    // Power and level follow each sample at once, so block extremes can be read off the input.
    void makeInstant()
    {
        // Setup has already stored its own coefficients, so these values must be written after
        // construction and before the first step.
        m_state.k1 = 1.0;
        m_state.k2 = 1.0;
    }
    void step(const CQUELMKernelDesc& desc, const double* x, int n)
    {
        // The kernels expect history, state and then input, in this order. The pointer list takes
        // non-const pointers, hence the cast.
        runKernel(desc, n, 0, {m_history.data(), &m_state, const_cast<double*>(x)});
    }
    void stepRatio(const CQUELMKernelDesc& desc, const double* a, const double* b, int n)
    {
        runKernel(desc, n, 0, {m_history.data(), &m_state, const_cast<double*>(a), const_cast<double*>(b)});
    }
    CQUELMMeterState& state() { return m_state; }
    std::vector<double>& history() { return m_history; }

private:
    std::vector<double> m_history;
    CQUELMMeterState m_state;
};

bool allFinite(const CQUELMMeterState& s)
{
    // The coefficients are included, so an infinite or NaN value from setup is caught even if the
    // levels still look normal.
    for (double v : {s.ms1, s.ms2, s.level, s.norm, s.peak, s.k1, s.k2, s.k3, s.blockExtreme, s.held})
        if (!std::isfinite(v))
            return false;
    return true;
}

// Blocks of two samples: with instant smoothing a block's extreme is the extreme square of its
// samples and of the level carried in from the previous block's last sample, so the peak rows end
// their blocks quietly and the floor rows loudly.
TEST(QUELMMeterKernels, WindowOfBlocks)
{
    struct Row {
        const char* what;
        const CQUELMKernelDesc* desc;
        int32_t N;
        double initial;
        std::vector<std::vector<double>> blocks;
        std::vector<double> peaks; // after each block end
    };
    // In the row that drops to the remaining maximum, the blocks have extremes 9, 4, 0 and 0. A
    // window of two then gives 9, max(9, 4) = 9, max(4, 0) = 4 and 0. The floor rows start at 100,
    // the square of their loud samples, because a start at 0 would be carried into the first block
    // as its minimum.
    const Row rows[] = {
        {"peak, window of one block", &QUELM_meter, 1, 0, {{3, 0}, {1, 0}, {0.5, 0}}, {9, 1, 0.25}},
        {"peak, loud block held for N block ends",
         &QUELM_meter,
         3,
         0,
         {{3, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}},
         {9, 9, 9, 0, 0}},
        {"peak, later louder block replaces at once", &QUELM_meter, 3, 0, {{1, 0}, {2, 0}, {0, 0}}, {1, 4, 4}},
        {"peak, window drops to the remaining maximum",
         &QUELM_meter,
         2,
         0,
         {{3, 0}, {2, 0}, {0, 0}, {0, 0}},
         {9, 9, 4, 0}},
        {"floor, window of one block", &QUELM_meterc, 1, 100, {{0.5, 10}, {10, 10}}, {0.25, 100}},
        {"floor, quiet block held for N block ends",
         &QUELM_meterc,
         2,
         100,
         {{10, 10}, {0.1, 10}, {10, 10}, {10, 10}},
         {100, 0.01, 0.01, 100}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        LevelMeter::Params p;
        p.N = row.N;
        p.initial = row.initial;
        LevelMeter m(p);
        m.makeInstant();
        for (size_t b = 0; b < row.blocks.size(); ++b) {
            // Two samples match the default block length, so each call closes exactly one block
            // and the peak can be read straight after it.
            m.step(*row.desc, row.blocks[b].data(), 2);
            EXPECT_NEAR(m.state().peak, row.peaks[b], 1e-12) << "block " << b;
        }
    }
}

// Blocks arriving in one call, or cut anywhere, give the same state and history.
TEST(QUELMMeterKernels, SplittingCallsGivesSameState)
{
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> dist(-1, 1);
    std::vector<double> a(3000), b(3000);
    for (int i = 0; i < 3000; ++i) {
        // The integer division raises the amplitude in steps from 1 to 5, one every 700 samples,
        // so louder blocks keep arriving while older ones are still in the window.
        a[i] = dist(rng) * (1 + (i / 700));
        b[i] = dist(rng) * 0.5;
    }
    struct Row {
        const CQUELMKernelDesc* desc;
        bool normalised;
        bool ratio;
    };
    const Row rows[] = {{&QUELM_meter, false, false},
                        {&QUELM_meterc, false, false},
                        {&QUELM_meterc, true, false},
                        {&QUELM_meterd, true, true},
                        {&QUELM_meterd, false, true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.desc->name << " normalised " << row.normalised);
        LevelMeter::Params p;
        p.N = 5;
        p.blockLength = 128;
        p.normalised = row.normalised;
        p.initial = 0.1;
        p.T1 = 0.01;
        p.T2 = 0.05;
        p.T3 = 0.02;
        LevelMeter whole(p), split(p);
        auto feed = [&](LevelMeter& m, int at, int n) {
            if (row.ratio)
                m.stepRatio(*row.desc, a.data() + at, b.data() + at, n);
            else
                m.step(*row.desc, a.data() + at, n);
        };
        feed(whole, 0, 3000);
        int at = 0;
        // Lengths from 0 to 300 against blocks of 128 cover empty calls, calls that end inside a
        // block and calls that cross more than one block end. The total of 3000 is 23 blocks and
        // 56 samples, so the final state is also compared in mid-block.
        std::uniform_int_distribution<int> len(0, 300);
        while (at < 3000) {
            const int n = std::min(len(rng), 3000 - at);
            feed(split, at, n);
            at += n;
        }
        // The comparison is bit for bit, counters included, so even a different rounding order
        // between split and whole processing fails.
        EXPECT_EQ(std::memcmp(&whole.state(), &split.state(), sizeof(CQUELMMeterState)), 0);
        EXPECT_EQ(whole.history(), split.history());
        EXPECT_TRUE(allFinite(whole.state()));
    }
}

TEST(QUELMMeterKernels, NewestOfEqualMaximaSetsTheHold)
{
    LevelMeter::Params p;
    p.N = 4;
    LevelMeter m(p);
    m.makeInstant();
    // The block extremes are 9, 4, 1, 4, 1. With N = 4 the fifth block pushes out the 9, so the
    // new maximum has to be found among the stored blocks and does not come from a louder arrival.
    for (double v : {3.0, 2.0, 1.0, 2.0, 1.0}) {
        const double block[2] = {v, 0};
        m.step(QUELM_meter, block, 2);
    }
    // The window holds 2, 1, 2, 1 (oldest first): the newer 2 is two steps from the oldest.
    EXPECT_EQ(m.state().peak, 4);
    EXPECT_EQ(m.state().held, 4);
    EXPECT_EQ(m.state().hold, 2);
}

TEST(QUELMMeterKernels, InstantRelease)
{
    struct Row {
        const CQUELMKernelDesc* desc;
        double T2;
        bool instant;
    };
    const Row rows[] = {{&QUELM_meter, 0.00005, true},
                        {&QUELM_meter, 0.5, false},
                        {&QUELM_meterc, 0.00005, true},
                        {&QUELM_meterc, 0.5, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.desc->name << " T2 " << row.T2);
        LevelMeter::Params p;
        p.T1 = 0.001;
        p.T2 = row.T2;
        p.blockLength = 64;
        // Each meter starts at the resting value of its own direction: 0 for peak, 1 for floor.
        // The first 100 samples then move the level away from it or hold it at the opposite end,
        // and the last 100 reverse the input.
        p.initial = row.desc == &QUELM_meter ? 0.0 : 1.0;
        LevelMeter m(p);
        EXPECT_EQ(m.state().k2 == 1.0, row.instant);
        // The power moves against the instant direction (falling for peak, rising for floor).
        std::vector<double> x(200, row.desc == &QUELM_meter ? 1.0 : 0.0);
        for (int i = 100; i < 200; ++i)
            x[i] = row.desc == &QUELM_meter ? 0.0 : 1.0;
        m.step(*row.desc, x.data(), 200);
        const double ms1 = m.state().ms1;
        // The tolerance is relative to the power, which has been falling for 100 samples in the
        // peak rows. A slow release leaves the level far from the power, so the same comparison
        // has to fail there.
        EXPECT_EQ(std::fabs(m.state().level - ms1) <= 1e-12 * ms1, row.instant)
            << "level " << m.state().level << " power " << ms1;
    }
}

// A read-out variant writes its outputs from the stored state even when no frame is processed.
TEST(QUELMMeterKernels, ReadOutsWithoutFrames)
{
    struct Row {
        const CQUELMKernelDesc* desc;
        bool normalised;
        double gain;
        double out0, out1;
    };
    // Set up with initial 4: every power, level and extreme is 4.
    const Row rows[] = {{&QUELM_metersub, false, 2.0, 4.0, 4.0},
                        {&QUELM_metersubc, false, 0.5, 1.0, 1.0},
                        {&QUELM_metersubd, false, 9.0, 1.0, 1.0},
                        {&QUELM_metersubd, true, 9.0, 2.0, 2.0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.desc->name);
        LevelMeter::Params p;
        p.initial = 4;
        p.normalised = row.normalised;
        LevelMeter m(p);
        double out[2] = {-1, -1};
        double in[1] = {0};
        // The call is filled in by hand because the gain travels in its constant field. Both input
        // slots are set in every row, so one layout serves the one-input and two-input kernels.
        CQUELMKernelCall call{};
        call.desc = row.desc;
        call.frames = 0;
        call.constant = row.gain;
        call.ptr[0] = m.history().data();
        call.ptr[1] = &m.state();
        call.ptr[2] = out;
        call.ptr[3] = in;
        call.ptr[4] = in;
        row.desc->function(call);
        EXPECT_EQ(out[0], row.out0);
        EXPECT_EQ(out[1], row.out1);
    }

    CQUELMCorrState corr{10, 0, 0, 0, 0, 0};
    runKernel(QUELM_metercorri, 0, 48000, {&corr});
    // Written after setup, so that the read-out has a recognisable stored value to return when no
    // frame is processed.
    corr.corr = 0.625;
    double out = -1;
    double in = 0;
    runKernel(QUELM_metercorrsub, 0, 0, {&corr, &out, &in, &in});
    EXPECT_EQ(out, 0.625);
}

TEST(QUELMMeterKernels, RatioWithSilentSecondInputIsOne)
{
    LevelMeter::Params p;
    LevelMeter m(p);
    std::vector<double> a(100, 0.5), b(100, 0.0), out(2);
    runKernel(QUELM_metersubd, 100, 0, {m.history().data(), &m.state(), out.data(), a.data(), b.data()});
    // The second power starts at the initial 0 and stays exactly 0, so dividing by it would give
    // infinity. The ratio is defined as 1 in this case, although the first input is not silent.
    EXPECT_EQ(m.state().ms2, 0.0);
    EXPECT_EQ(out[0], 1.0);
    EXPECT_EQ(out[1], 1.0);
}

// In the normalised modes the norm starts at the initial value and stays 0 in silence; the
// quotient must not turn the state into NaN for good.
TEST(QUELMMeterKernels, NormalisedModesSurviveZeroNorm)
{
    std::vector<double> silence(500, 0.0), tone(500);
    // The first tone sample is sin(0) = 0, so the rows that begin with the tone also meet a zero
    // norm on their first frame.
    for (int i = 0; i < 500; ++i)
        tone[i] = std::sin(i * 0.1);
    struct Row {
        const CQUELMKernelDesc* desc;
        const std::vector<double>* a;
        const std::vector<double>* b;
    };
    const Row rows[] = {{&QUELM_meterc, &silence, nullptr},
                        {&QUELM_meterc, &tone, nullptr},
                        {&QUELM_meterd, &silence, &tone},
                        {&QUELM_meterd, &silence, &silence}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.desc->name);
        LevelMeter::Params p;
        p.normalised = true;
        p.blockLength = 50;
        p.N = 3;
        LevelMeter m(p);
        if (row.b)
            m.stepRatio(*row.desc, silence.data(), row.b->data(), 500);
        else
            m.step(*row.desc, row.a->data(), 500);
        // After silence, the signal comes back: the meter must still follow it.
        if (row.b)
            m.stepRatio(*row.desc, tone.data(), tone.data(), 500);
        else
            m.step(*row.desc, tone.data(), 500);
        // One check at the end is enough, because a NaN in a smoothed value feeds back into each
        // later update and would still be there.
        EXPECT_TRUE(allFinite(m.state()));
    }
}

TEST(QUELMMeterKernels, ZeroSampleRateStaysFinite)
{
    LevelMeter::Params p;
    p.fs = 0;
    p.normalised = true;
    LevelMeter m(p);
    std::vector<double> x(64, 0.25);
    // Both directions run on the same state, so the second kernel continues from whatever the
    // first one left behind.
    m.step(QUELM_meter, x.data(), 64);
    m.step(QUELM_meterc, x.data(), 64);
    EXPECT_TRUE(allFinite(m.state()));

    CQUELMCorrState corr{10, 0, 0, 0, 0, 0};
    runKernel(QUELM_metercorri, 0, 0.0, {&corr});
    runKernel(QUELM_metercorr, 64, 0, {&corr, x.data(), x.data()});
    EXPECT_TRUE(std::isfinite(corr.corr));
}

TEST(QUELMMeterKernels, SetupRaisesDegenerateWindow)
{
    LevelMeter::Params p;
    p.N = 0;
    p.blockLength = 0;
    LevelMeter m(p);
    EXPECT_EQ(m.state().N, 1);
    EXPECT_EQ(m.state().blockLength, 1);
    std::vector<double> x(10, 1.0);
    // With a block length of 0 left as it is, a loop that consumes one block at a time would make
    // no progress.
    m.step(QUELM_meter, x.data(), 10); // must end: every sample closes a block
    EXPECT_EQ(m.state().blockLeft, 1);
}

TEST(QUELMMeterKernels, Correlation)
{
    const int n = 96000;
    const double w = 2 * std::numbers::pi * 1000 / 48000;
    std::vector<double> sine(n), cosine(n), negated(n), silence(n, 0.0);
    for (int i = 0; i < n; ++i) {
        sine[i] = std::sin(w * i);
        cosine[i] = std::cos(w * i);
        negated[i] = -sine[i];
    }
    struct Row {
        const char* what;
        const std::vector<double>* a;
        const std::vector<double>* b;
        double expected;
        double tolerance;
    };
    // Silence on either side makes the normalising product zero, and the result must then be
    // exactly 0, hence the zero tolerance. Sine against cosine averages to 0 but ripples within
    // each period of 48 samples, so that row is looser.
    const Row rows[] = {{"itself", &sine, &sine, 1.0, 1e-9},
                        {"negation", &sine, &negated, -1.0, 1e-9},
                        {"silence", &silence, &silence, 0.0, 0.0},
                        {"one side silent", &sine, &silence, 0.0, 0.0},
                        {"quadrature", &sine, &cosine, 0.0, 0.05}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        CQUELMCorrState st{20, 0, 0, 0, 0, 0};
        runKernel(QUELM_metercorri, 0, 48000, {&st});
        double out = -9;
        double* a = const_cast<double*>(row.a->data());
        double* b = const_cast<double*>(row.b->data());
        // The first half goes through the variant with a read-out and the second through the plain
        // one, on the same state. Both must therefore update it compatibly for the final
        // correlation to come out right.
        runKernel(QUELM_metercorrsub, n / 2, 0, {&st, &out, a, b});
        runKernel(QUELM_metercorr, n / 2, 0, {&st, a + n / 2, b + n / 2});
        EXPECT_NEAR(st.corr, row.expected, row.tolerance);
        EXPECT_TRUE(std::isfinite(out));
    }
}

} // namespace
} // namespace qor
