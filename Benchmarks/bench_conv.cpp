// The phase-rotation path's Hilbert FIR per stereo block of 128 frames, as the FIR filter module
// runs it (one CQUELMConvolver per channel on one kernel context: 128 x 3 + 512 x 4 at 44.1 kHz),
// beside a uniformly partitioned overlap-save convolution of the same taps on FFTW (FFTW_MEASURE
// r2c / c2r plans of 256 points, 18 or 19 partitions of 128, a frequency-domain delay line and a
// plain complex multiply-add loop, the textbook form).
//
//   bench_conv [blocks]       (default 20000 stereo blocks per round, rounded down to a multiple of
//                              4; 5 rounds)
//
// Each stereo block is timed alone (steady_clock around both channels); the contenders' rounds
// alternate, so a busy machine slows them alike. Reported: the mean, the 99th percentile and the
// worst block, each as microseconds and as a share of the block's real-time budget
// (128 / sample rate), each the median over the rounds of that round's figure, and the ratio of
// the means. The input is noise; copying it into the
// context's buffers is outside the timed region, FFTW's contender reads it in place. The check
// column compares the two outputs (ours is one block later: its added delay).
#include "Audio/CQUELMContext.h"
#include "Audio/Filters/CAudioFilterFIRHilbGen.h"
#include "Audio/Filters/CQUELMConvolver.h"
#include "Audio/Filters/CQUELMTapList.h"
#include "Kernels/Dispatch.h"

#include <fftw3.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kBlock = 128;
constexpr int kChannels = 2;
constexpr double kLength = 0.050023; // "length" of the product's Hilbert FIR, seconds
constexpr int kRounds = 5;

// Our side: one convolver per channel on one context, input and output buffers in the context.
struct Ours {
    explicit Ours(const std::vector<double>& taps)
    {
        const int32_t tapBuffer = context.allocBuffer(int32_t(taps.size() * sizeof(double)));
        std::memcpy(context.address(tapBuffer), taps.data(), taps.size() * sizeof(double));
        const qor::CQUELMTapPiece piece{nullptr, tapBuffer, int32_t(taps.size())};
        const qor::CQUELMTapList list{int32_t(taps.size()), &piece};
        for (int c = 0; c < kChannels; ++c) {
            convolvers[c].reset(qor::CQUELMConvolver::build(&context, kBlock, qor::CQUELMConvolver::kDirectMode, list));
            in[c] = context.allocBuffer(kBlock * 8);
            out[c] = context.allocBuffer(kBlock * 8);
        }
        context.releaseBuffer(tapBuffer);
    }
    void load(const double* const* input)
    {
        for (int c = 0; c < kChannels; ++c)
            std::memcpy(context.address(in[c]), input[c], kBlock * sizeof(double));
    }
    void process()
    {
        for (int c = 0; c < kChannels; ++c)
            convolvers[c]->run(in[c], out[c], kBlock);
    }
    const double* output(int c) { return static_cast<const double*>(context.address(out[c])); }

    qor::CQUELMContext context;
    std::unique_ptr<qor::CQUELMConvolver> convolvers[kChannels];
    int32_t in[kChannels] = {};
    int32_t out[kChannels] = {};
};

// Uniform overlap-save on FFTW: per block one r2c of [previous | current], the spectra of the last
// P input blocks in a ring, their products with the P partition spectra summed, one c2r; the
// second half of the result is the block's output.
struct Fftw {
    explicit Fftw(const std::vector<double>& taps) : partitions((int(taps.size()) + kBlock - 1) / kBlock)
    {
        frame = fftw_alloc_real(2 * kBlock);
        spectrum = fftw_alloc_complex(kBins);
        forward = fftw_plan_dft_r2c_1d(2 * kBlock, frame, spectrum, FFTW_MEASURE);
        inverse = fftw_plan_dft_c2r_1d(2 * kBlock, spectrum, frame, FFTW_MEASURE);
        filter.resize(size_t(partitions) * kBins);
        for (int p = 0; p < partitions; ++p) {
            std::fill(frame, frame + 2 * kBlock, 0.0);
            for (int i = 0; i < kBlock && p * kBlock + i < int(taps.size()); ++i)
                frame[i] = taps[size_t(p * kBlock + i)] / (2.0 * kBlock);
            fftw_execute(forward);
            std::memcpy(&filter[size_t(p) * kBins], spectrum, sizeof(fftw_complex) * kBins);
        }
        for (auto& ch : channels) {
            ch.history.assign(size_t(partitions) * kBins, {0.0, 0.0});
            ch.previous.assign(kBlock, 0.0);
            ch.output.assign(kBlock, 0.0);
        }
    }
    ~Fftw()
    {
        fftw_destroy_plan(forward);
        fftw_destroy_plan(inverse);
        fftw_free(frame);
        fftw_free(spectrum);
    }
    void process(const double* const* input)
    {
        for (int c = 0; c < kChannels; ++c) {
            Channel& ch = channels[c];
            std::memcpy(frame, ch.previous.data(), kBlock * sizeof(double));
            std::memcpy(frame + kBlock, input[c], kBlock * sizeof(double));
            std::memcpy(ch.previous.data(), input[c], kBlock * sizeof(double));
            fftw_execute(forward);
            ch.head = (ch.head + partitions - 1) % partitions;
            std::memcpy(&ch.history[size_t(ch.head) * kBins], spectrum, sizeof(fftw_complex) * kBins);
            std::fill(&spectrum[0][0], &spectrum[0][0] + 2 * kBins, 0.0);
            for (int p = 0; p < partitions; ++p) {
                const Complex* x = &ch.history[size_t((ch.head + p) % partitions) * kBins];
                const Complex* h = &filter[size_t(p) * kBins];
                for (int k = 0; k < kBins; ++k) {
                    spectrum[k][0] += x[k].re * h[k].re - x[k].im * h[k].im;
                    spectrum[k][1] += x[k].re * h[k].im + x[k].im * h[k].re;
                }
            }
            fftw_execute(inverse);
            std::memcpy(ch.output.data(), frame + kBlock, kBlock * sizeof(double));
        }
    }

    struct Complex {
        double re, im;
    };
    struct Channel {
        std::vector<Complex> history; // input spectra, newest at head
        std::vector<double> previous;
        std::vector<double> output;
        int head = 0;
    };
    static constexpr int kBins = kBlock + 1;
    int partitions;
    double* frame = nullptr;
    fftw_complex* spectrum = nullptr;
    fftw_plan forward = nullptr;
    fftw_plan inverse = nullptr;
    std::vector<Complex> filter;
    Channel channels[kChannels];
};

// Per-block times of one contender, by round; each figure is the median over the rounds of that
// figure within a round, so one round disturbed by the machine does not set it.
struct Stats {
    std::vector<std::vector<double>> rounds; // seconds per stereo block

    static double median(std::vector<double> v)
    {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    }
    template <class F>
    double overRounds(F figure) const
    {
        std::vector<double> perRound;
        for (std::vector<double> times : rounds) {
            std::sort(times.begin(), times.end());
            perRound.push_back(figure(times));
        }
        return median(perRound);
    }
    double mean() const
    {
        return overRounds([](const std::vector<double>& t) {
            double sum = 0.0;
            for (const double x : t)
                sum += x;
            return sum / double(t.size());
        });
    }
    double percentile(double p) const
    {
        return overRounds(
            [p](const std::vector<double>& t) { return t[std::min(t.size() - 1, size_t(p * double(t.size())))]; });
    }
    double worst() const
    {
        return overRounds([](const std::vector<double>& t) { return t.back(); });
    }
};

void runRate(double sampleRate, int blocks)
{
    qor::CInlineArray<double, 4> designed;
    const int32_t half = qor::CAudioFilterFIRHilbGen::designTaps(sampleRate, kLength, designed);
    const std::vector<double> taps(designed.begin(), designed.end());

    const size_t frames = size_t(blocks) * kBlock;
    std::vector<double> signal[kChannels];
    std::mt19937 rng(1);
    std::uniform_real_distribution<double> dist(-1.0, 1.0);
    for (auto& s : signal) {
        s.resize(frames);
        for (double& x : s)
            x = dist(rng);
        s[0] = 0.0;
    }

    Ours ours(taps);
    Fftw fftw(taps);
    Stats oursStats, fftwStats;
    double maxDiff = 0.0;
    for (int round = 0; round < kRounds; ++round) {
        oursStats.rounds.emplace_back();
        fftwStats.rounds.emplace_back();
        for (int b = 0; b < blocks; ++b) {
            const double* input[kChannels] = {&signal[0][size_t(b) * kBlock], &signal[1][size_t(b) * kBlock]};
            ours.load(input);
            const auto t0 = Clock::now();
            ours.process();
            const auto t1 = Clock::now();
            oursStats.rounds.back().push_back(std::chrono::duration<double>(t1 - t0).count());
        }
        for (int b = 0; b < blocks; ++b) {
            const double* input[kChannels] = {&signal[0][size_t(b) * kBlock], &signal[1][size_t(b) * kBlock]};
            const auto t0 = Clock::now();
            fftw.process(input);
            const auto t1 = Clock::now();
            fftwStats.rounds.back().push_back(std::chrono::duration<double>(t1 - t0).count());
        }
    }

    // Check: fresh instances over the first blocks; ours is one block behind. The signal starts
    // at 0, so ours (primed with the first sample) and FFTW (zero history) assume the same past.
    Ours checkOurs(taps);
    Fftw checkFftw(taps);
    std::vector<double> previousFftw[kChannels];
    for (int b = 0; b < std::min(blocks, 64); ++b) {
        const double* input[kChannels] = {&signal[0][size_t(b) * kBlock], &signal[1][size_t(b) * kBlock]};
        checkOurs.load(input);
        checkOurs.process();
        for (int c = 0; c < kChannels && b > 0; ++c)
            for (int i = 0; i < kBlock; ++i)
                maxDiff = std::max(maxDiff, std::fabs(checkOurs.output(c)[i] - previousFftw[c][size_t(i)]));
        checkFftw.process(input);
        for (int c = 0; c < kChannels; ++c)
            previousFftw[c] = checkFftw.channels[c].output;
    }

    const double budget = kBlock / sampleRate;
    std::printf("%.0f Hz, %zu taps (half length %d), partitions", sampleRate, taps.size(), half);
    for (int32_t i = 0; i < ours.convolvers[0]->stageCount(); ++i)
        std::printf(" %dx%d", ours.convolvers[0]->stage(i)->blockSize(), ours.convolvers[0]->stage(i)->blockCount());
    std::printf("; FFTW %d x 128; block budget %.1f us\n", fftw.partitions, budget * 1e6);
    std::printf("  %-6s %9s %9s %9s %9s %9s\n", "", "mean us", "p99 us", "worst us", "p99 %", "worst %");
    for (auto [name, stats] : {std::pair<const char*, Stats*>{"ours", &oursStats}, {"FFTW", &fftwStats}}) {
        const double p99 = stats->percentile(0.99);
        std::printf("  %-6s %9.3f %9.3f %9.3f %9.3f %9.3f\n", name, stats->mean() * 1e6, p99 * 1e6,
                    stats->worst() * 1e6, 100.0 * p99 / budget, 100.0 * stats->worst() / budget);
    }
    std::printf("  ours/FFTW mean %.2f; outputs differ by %.1e\n", oursStats.mean() / fftwStats.mean(), maxDiff);
    // Ours by kind of block: every fourth completes a 512-frame block of the second stage.
    std::vector<double> blockEnds, others;
    for (const std::vector<double>& times : oursStats.rounds)
        for (size_t b = 0; b < times.size(); ++b)
            (b % 4 == 3 ? blockEnds : others).push_back(times[b]);
    std::printf("  ours median: %.3f us on the blocks that complete a 512-frame block, %.3f us on the others\n\n",
                Stats::median(blockEnds) * 1e6, Stats::median(others) * 1e6);
}

} // namespace

int main(int argc, char** argv)
{
    // A multiple of 4, so every round starts at the same point of the second stage's 512-frame block.
    const int blocks = (argc > 1 ? std::max(4, std::atoi(argv[1])) : 20000) / 4 * 4;
    qor::initCpuDispatchLevel();
    std::printf("Hilbert FIR convolution per stereo block of %d frames, dispatch level %d, %d rounds of %d blocks\n\n",
                kBlock, qor::dspGetCpuDispatchLevel(), kRounds, blocks);
    for (const double rate : {44100.0, 48000.0})
        runRate(rate, blocks);
    return 0;
}
