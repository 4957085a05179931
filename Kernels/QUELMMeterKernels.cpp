/*
 * Measures signal levels, held extremes and the correlation of two signals from running averages.
 * Set-up turns the times and sizes already placed in the state into smoothing factors and fills
 * the history, so it must run before the meters step. Where blocks are used, each sample updates
 * the current block's extreme, and a block's end enters it in a ring that yields the extreme of
 * the window. Kernels that also report results step first, then read the same state.
 */
#include "Kernels/QUELMMeterKernels.h"

#include <cmath>
#include <numbers>

namespace qor {
namespace {

// Ratio of the integration time to the time constant of the one-pole smoother it is meant as.
constexpr double kTimeScale = 1.3643161;

// A time of zero makes the angle infinite, for which quelmOnePole returns 1: no smoothing at all.
double smoothing(double sampleRate, double seconds)
{
    return quelmOnePole(2.0 * std::numbers::pi / (sampleRate * seconds * kTimeScale));
}

// Quotient of a normalised mode; a zero divisor counts as a ratio of 1.
inline double ratio(double num, double den)
{
    return den == 0.0 ? 1.0 : num / den;
}

inline double larger(double a, double b)
{
    return a < b ? b : a;
}
inline double smaller(double a, double b)
{
    return b < a ? b : a;
}

// Closes a block: stores its extreme in the history and refreshes the window's extreme.
template <bool Max>
void endBlock(CQUELMMeterState& st, double* history)
{
    auto atLeast = [](double a, double b) { return Max ? a >= b : a <= b; };
    const double extreme = st.blockExtreme;
    history[st.writeIndex] = extreme;
    // The index runs downwards and wraps from 0 to last, so it now points at the oldest of the
    // last + 1 entries, the next to be overwritten.
    st.writeIndex = st.writeIndex == 0 ? st.last : st.writeIndex - 1;
    double result;
    if (atLeast(extreme, st.held)) {
        st.held = extreme;
        // With last = 3, an extreme stored in block 0 serves blocks 1 to 3 as well; block 4
        // overwrites its entry and has to rescan.
        st.hold = st.last;
        result = extreme;
    } else if (st.hold != 0) {
        st.hold -= 1;
        result = st.held;
    } else {
        // From the oldest entry to ever newer ones; the newest of equal extremes wins.
        int32_t index = st.writeIndex;
        double found = history[index];
        int32_t steps = 0;
        for (int32_t s = 1; s <= st.last; ++s) {
            index = index == 0 ? st.last : index - 1;
            if (!atLeast(history[index], found))
                continue;
            found = history[index];
            // An entry s steps newer than the oldest survives s more blocks, so the newest of
            // equals puts off the next rescan longest.
            steps = s;
        }
        st.held = found;
        st.hold = steps;
        result = found;
    }
    st.peak = result;
    // The next block starts from the current level, so its extreme is usable before its first
    // sample.
    st.blockExtreme = st.level;
    st.blockLeft = st.blockLength;
}

// Runs n samples through a level meter in chunks that end at block ends. The state is worked on
// in a local copy, so its fields stay in registers while the input is read.
template <bool Max, class PerSample>
void runBlocks(CQUELMMeterState& stored, double* history, int n, PerSample perSample)
{
    if (n <= 0)
        return;
    CQUELMMeterState st = stored;
    int i = 0;
    while (i < n) {
        // A block may span calls, with blockLeft carrying the rest: blockLength 100 and n = 250
        // run 100, 100 and 50 samples and leave 50. A blockLength of 0 would keep blockLeft at 0
        // and the loop would not advance.
        const int chunk = st.blockLeft < n - i ? st.blockLeft : n - i;
        st.blockLeft -= chunk;
        for (const int end = i + chunk; i < end; ++i)
            perSample(st, i);
        if (st.blockLeft <= 0)
            endBlock<Max>(st, history);
    }
    stored = st;
}

// The level jumps up to the averaged power at once and falls back by the share k2. The raw square
// enters blockExtreme too, so one loud sample counts even if the average barely moves.
void peakSample(CQUELMMeterState& st, double x)
{
    const double x2 = x * x;
    st.ms1 = st.ms1 + (x2 - st.ms1) * st.k1;
    if (st.ms1 > st.level)
        st.level = st.ms1;
    else
        st.level = st.level + (st.ms1 - st.level) * st.k2;
    st.blockExtreme = larger(st.level, larger(x2, st.blockExtreme));
}

// The mirror of peakSample: the level drops at once to a lower average and rises by the share k2.
template <bool Normalised>
void floorSample(CQUELMMeterState& st, double x)
{
    double p = x * x;
    if constexpr (Normalised) {
        const double x2 = p;
        // Divides by the average before this sample joins it, so a sudden drop is not softened by
        // its own effect on norm.
        p = ratio(x2, st.norm);
        st.norm = st.norm + (x2 - st.norm) * st.k3;
    }
    st.ms1 = st.ms1 + (p - st.ms1) * st.k1;
    if (st.level > st.ms1)
        st.level = st.ms1;
    else
        st.level = st.level + (st.ms1 - st.level) * st.k2;
    st.blockExtreme = smaller(st.level, smaller(p, st.blockExtreme));
}

void ratioPowers(CQUELMMeterState& st, double a, double b)
{
    st.ms1 = st.ms1 + (a * a - st.ms1) * st.k1;
    st.ms2 = st.ms2 + (b * b - st.ms2) * st.k1;
}

void ratioSample(CQUELMMeterState& st, double a, double b)
{
    ratioPowers(st, a, b);
    const double r = ratio(st.ms1, st.ms2);
    // Unlike in floorSample, norm takes in r before the division; a steady ratio of any size
    // drives q towards 1.
    st.norm = st.norm + (r - st.norm) * st.k3;
    const double q = ratio(r, st.norm);
    st.level = q;
    st.blockExtreme = smaller(q, st.blockExtreme);
}

void kernelMeterSetup(const CQUELMKernelCall& call)
{
    double* history = quelmBuf(call, 0);
    auto& st = *quelmState<CQUELMMeterState>(call, 1);
    const double fs = call.constant;
    // Corrected in the state itself, since the ring needs an entry and runBlocks a sample per
    // block. The history buffer must hold N values.
    if (st.N < 1)
        st.N = 1;
    if (st.blockLength < 1)
        st.blockLength = 1;
    st.k1 = smoothing(fs, st.T1);
    // k2 = 1 makes the level follow the averaged power in both directions.
    st.k2 = st.T2 < 0.0001 ? 1.0 : smoothing(fs, st.T2);
    st.k3 = smoothing(fs, st.T3);
    st.ms1 = st.ms2 = st.level = st.norm = st.peak = st.blockExtreme = st.held = st.initial;
    for (int32_t i = 0; i < st.N; ++i)
        history[i] = st.initial;
    st.blockLeft = st.blockLength;
    st.writeIndex = st.N - 1;
    st.last = st.N - 1;
    st.hold = st.N;
}

void stepPeak(const CQUELMKernelCall& call, const double* in)
{
    auto& st = *quelmState<CQUELMMeterState>(call, 1);
    runBlocks<true>(st, quelmBuf(call, 0), call.frames, [in](CQUELMMeterState& s, int i) { peakSample(s, in[i]); });
}

void stepFloor(const CQUELMKernelCall& call, const double* in)
{
    auto& st = *quelmState<CQUELMMeterState>(call, 1);
    if (st.normalised) {
        runBlocks<false>(st, quelmBuf(call, 0), call.frames,
                         [in](CQUELMMeterState& s, int i) { floorSample<true>(s, in[i]); });
        return;
    }
    runBlocks<false>(st, quelmBuf(call, 0), call.frames,
                     [in](CQUELMMeterState& s, int i) { floorSample<false>(s, in[i]); });
}

void stepRatio(const CQUELMKernelCall& call, const double* a, const double* b)
{
    auto& st = *quelmState<CQUELMMeterState>(call, 1);
    if (!st.normalised) {
        // Without normalisation the ratio meter keeps only the two powers and has no blocks.
        if (call.frames <= 0)
            return;
        CQUELMMeterState s = st;
        for (int i = 0; i < call.frames; ++i)
            ratioPowers(s, a[i], b[i]);
        st = s;
        return;
    }
    runBlocks<false>(st, quelmBuf(call, 0), call.frames,
                     [a, b](CQUELMMeterState& s, int i) { ratioSample(s, a[i], b[i]); });
}

void kernelMeter(const CQUELMKernelCall& call)
{
    stepPeak(call, quelmBuf(call, 2));
}

void kernelMeterSub(const CQUELMKernelCall& call)
{
    stepPeak(call, quelmBuf(call, 3));
    const auto& st = *quelmState<CQUELMMeterState>(call, 1);
    double* out = quelmBuf(call, 2);
    out[0] = std::sqrt(st.level) * call.constant;
    // peak changes only at block ends, so the running block is merged in and a new maximum shows
    // at once. The root turns power into amplitude: 0.25 gives 0.5 times the constant.
    out[1] = std::sqrt(larger(st.blockExtreme, st.peak)) * call.constant;
}

void kernelMeterc(const CQUELMKernelCall& call)
{
    stepFloor(call, quelmBuf(call, 2));
}

void kernelMeterSubc(const CQUELMKernelCall& call)
{
    stepFloor(call, quelmBuf(call, 3));
    const auto& st = *quelmState<CQUELMMeterState>(call, 1);
    double* out = quelmBuf(call, 2);
    out[0] = std::sqrt(st.level) * call.constant;
    out[1] = std::sqrt(smaller(st.blockExtreme, st.peak)) * call.constant;
}

void kernelMeterd(const CQUELMKernelCall& call)
{
    stepRatio(call, quelmBuf(call, 2), quelmBuf(call, 3));
}

void kernelMeterSubd(const CQUELMKernelCall& call)
{
    stepRatio(call, quelmBuf(call, 3), quelmBuf(call, 4));
    const auto& st = *quelmState<CQUELMMeterState>(call, 1);
    double* out = quelmBuf(call, 2);
    if (!st.normalised) {
        // This mode keeps no extremes, so both results are equal: ms1 = 4 and ms2 = 1 give 2.
        out[0] = out[1] = st.ms2 == 0.0 ? 1.0 : std::sqrt(st.ms1 / st.ms2);
        return;
    }
    out[0] = std::sqrt(st.level);
    out[1] = std::sqrt(smaller(st.blockExtreme, st.peak));
}

void kernelCorrSetup(const CQUELMKernelCall& call)
{
    auto& st = *quelmState<CQUELMCorrState>(call, 0);
    st.k = quelmOnePole(2.0 * std::numbers::pi * st.freq / call.constant);
    st.msA = st.msB = st.cross = st.corr = 0.0;
}

void stepCorr(CQUELMCorrState& st, const double* a, const double* b, int n)
{
    if (n <= 0)
        return;
    double msA = st.msA;
    double msB = st.msB;
    double cross = st.cross;
    const double k = st.k;
    for (int i = 0; i < n; ++i) {
        msA = msA + (a[i] * a[i] - msA) * k;
        cross = cross + (a[i] * b[i] - cross) * k;
        msB = msB + (b[i] * b[i] - msB) * k;
    }
    st.msA = msA;
    st.msB = msB;
    st.cross = cross;
    // The 1e-30 keeps the divisor above zero, so silence gives 0. It also pulls very faint signals
    // towards 0: equal inputs with averages of 1e-15 give about 0.71.
    st.corr = cross / std::sqrt(msA * msB + 1e-30);
}

void kernelCorr(const CQUELMKernelCall& call)
{
    stepCorr(*quelmState<CQUELMCorrState>(call, 0), quelmBuf(call, 1), quelmBuf(call, 2), call.frames);
}

void kernelCorrSub(const CQUELMKernelCall& call)
{
    auto& st = *quelmState<CQUELMCorrState>(call, 0);
    stepCorr(st, quelmBuf(call, 2), quelmBuf(call, 3), call.frames);
    quelmBuf(call, 1)[0] = st.corr;
}

} // namespace

// Gives the factor k of y += (x - y) * k whose power response is one half at w radians per sample.
// For w = 0 it is 0; for w = pi / 2, c = 2 and k = -1 + sqrt(3), about 0.732.
double quelmOnePole(double w)
{
    if (!std::isfinite(w))
        return 1.0;
    const double c = 2.0 - std::cos(w);
    return (1.0 - c) + std::sqrt(c * c - 1.0);
}

const CQUELMKernelDesc QUELM_meteri = {kernelMeterSetup, 2, 3, "QUELM_meteri"};
const CQUELMKernelDesc QUELM_meter = {kernelMeter, 3, 3, "QUELM_meter"};
const CQUELMKernelDesc QUELM_metersub = {kernelMeterSub, 4, 7, "QUELM_metersub"};
const CQUELMKernelDesc QUELM_meterc = {kernelMeterc, 3, 3, "QUELM_meterc"};
const CQUELMKernelDesc QUELM_metersubc = {kernelMeterSubc, 4, 7, "QUELM_metersubc"};
const CQUELMKernelDesc QUELM_meterd = {kernelMeterd, 4, 3, "QUELM_meterd"};
const CQUELMKernelDesc QUELM_metersubd = {kernelMeterSubd, 5, 7, "QUELM_metersubd"};
const CQUELMKernelDesc QUELM_metercorri = {kernelCorrSetup, 1, 1, "QUELM_metercorri"};
const CQUELMKernelDesc QUELM_metercorr = {kernelCorr, 3, 1, "QUELM_metercorr"};
const CQUELMKernelDesc QUELM_metercorrsub = {kernelCorrSub, 4, 3, "QUELM_metercorrsub"};

} // namespace qor
