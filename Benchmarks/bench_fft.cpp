// Forward + inverse real FFT of N = 2^n doubles: this library's transforms at processor levels 0
// (SSE2), 2 (SSSE3), 3 (SSSE3 with MOVBE, scalar cores), 4 (SSE4.1) and 5 (AVX) against FFTW3
// (double, FFTW_MEASURE plans, r2c then c2r, out of place) and KissFFT (kiss_fftr and
// kiss_fftri; the Debian package is single precision only).
//
//   bench_fft [minOrder [maxOrder]]     (default 6 .. 20)
//
// Ours runs as the system runs it: through the dispatched entries (size query, initialisation and
// the in-place transforms) with the level forced, no scaling (flag 8), a supplied work buffer. A
// level the processor lacks is left out. Every timed call starts from a fresh copy of the input
// (the unnormalised round trip multiplies the data by N), the same for all; the time of that copy
// alone is measured and subtracted. A time is the best of 9 batches of at least 20 ms each, the
// contenders' batches taken in turn. The flop rate counts 2.5 N log2 N per direction (5 N log2 N
// per round trip). The check column is the largest difference between a level's spectrum and
// FFTW's, relative to the largest magnitude, worst of the levels.
#include "BenchContender.h"
#include "FftBenchLevel.h"

#include "Kernels/Dispatch.h"
#include "Kernels/DspStatus.h"
#include "Kernels/FFT/FftAlignedAlloc.h"
#include "Kernels/FFT/FftRealState.h"

#include <fftw3.h>
#include <kiss_fftr.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The FFTW column's name: bench_fft_ref is this program linked against another FFTW build.
#ifndef QOR_FFTW_LABEL
#define QOR_FFTW_LABEL "FFTW"
#endif

namespace {

using qor::bench::Contender;

void measure(std::vector<Contender*> contenders)
{
    qor::bench::measure(contenders, 9);
}

using Ours = qor::bench::FftLevel;
using qor::bench::processorRuns;

} // namespace

int main(int argc, char** argv)
{
    const int minOrder = argc > 1 ? std::atoi(argv[1]) : 6;
    const int maxOrder = argc > 2 ? std::atoi(argv[2]) : 20;
    const std::string fftw = QOR_FFTW_LABEL;
    std::vector<int32_t> levels;
    for (int32_t level :
         {qor::kDspLevelSse2, qor::kDspLevelSsse3, qor::kDspLevelSsse3Movbe, qor::kDspLevelSse41, qor::kDspLevelAvx})
        if (processorRuns(level))
            levels.push_back(level);

    std::printf("Forward + inverse real FFT, times in microseconds per round trip\n");
    // Column heads: the time of each level, FFTW, KissFFT, each level's ratio to FFTW, the ratios
    // of the other levels to level 0, level 0's (and level 5's) to KissFFT.
    char head[32];
    std::printf("%9s", "N");
    for (int32_t level : levels) {
        std::snprintf(head, sizeof head, "level %d", int(level));
        std::printf(" %10s", head);
    }
    std::printf(" %10s %10s", fftw.c_str(), "KissFFT");
    for (int32_t level : levels) {
        std::snprintf(head, sizeof head, "L%d/%s", int(level), fftw.c_str());
        std::printf(" %8s", head);
    }
    for (int32_t level : levels) {
        if (level == qor::kDspLevelSse2)
            continue;
        std::snprintf(head, sizeof head, "L%d/L0", int(level));
        std::printf(" %6s", head);
    }
    const bool avx = levels.back() == qor::kDspLevelAvx;
    std::printf(" %8s", "L0/Kiss");
    if (avx)
        std::printf(" %8s", "L5/Kiss");
    std::snprintf(head, sizeof head, "%s MF/s", fftw.c_str());
    std::printf(" %9s %12s %8s\n", "check", "L0 MFlop/s", head);

    for (int order = minOrder; order <= maxOrder; ++order) {
        const size_t n = size_t(1) << order;
        std::vector<double> input(n);
        for (size_t i = 0; i < n; ++i)
            input[i] = std::sin(0.001 * double(i * i % 10007)) + 0.25 * std::cos(double(i));

        double* data = static_cast<double*>(qor::dspAlignedAlloc(int32_t(n * sizeof(double))));
        std::vector<std::unique_ptr<Ours>> ours;
        for (int32_t level : levels)
            ours.push_back(std::make_unique<Ours>(level, order));
        double* in = fftw_alloc_real(n);
        fftw_complex* out = fftw_alloc_complex(n / 2 + 1);
        fftw_plan forward = fftw_plan_dft_r2c_1d(int(n), in, out, FFTW_MEASURE);
        fftw_plan backward = fftw_plan_dft_c2r_1d(int(n), out, in, FFTW_MEASURE);
        std::vector<float> kissIn(n);
        for (size_t i = 0; i < n; ++i)
            kissIn[i] = float(input[i]);
        std::vector<float> kissTime(n);
        std::vector<kiss_fft_cpx> kissFreq(n / 2 + 1);
        kiss_fftr_cfg kissForward = kiss_fftr_alloc(int(n), 0, nullptr, nullptr);
        kiss_fftr_cfg kissInverse = kiss_fftr_alloc(int(n), 1, nullptr, nullptr);

        Contender copy{[&] { std::memcpy(data, input.data(), n * sizeof(double)); }};
        Contender kissCopy{[&] { std::memcpy(kissTime.data(), kissIn.data(), n * sizeof(float)); }};
        std::vector<Contender> oursRuns;
        for (const auto& level : ours) {
            const Ours* o = level.get();
            oursRuns.push_back(Contender{[&data, &input, n, o] {
                std::memcpy(data, input.data(), n * sizeof(double));
                o->roundTrip(data);
            }});
        }
        Contender fftwRun{[&] {
            std::memcpy(in, input.data(), n * sizeof(double));
            fftw_execute(forward);
            fftw_execute(backward);
        }};
        Contender kissRun{[&] {
            std::memcpy(kissTime.data(), kissIn.data(), n * sizeof(float));
            kiss_fftr(kissForward, kissTime.data(), kissFreq.data());
            kiss_fftri(kissInverse, kissFreq.data(), kissTime.data());
        }};
        std::vector<Contender*> all = {&copy, &kissCopy};
        for (Contender& c : oursRuns)
            all.push_back(&c);
        all.push_back(&fftwRun);
        all.push_back(&kissRun);
        measure(all);
        std::vector<double> oursTime;
        for (const Contender& c : oursRuns)
            oursTime.push_back(c.best - copy.best);
        const double fftwTime = fftwRun.best - copy.best;
        const double kissTimeS = kissRun.best - kissCopy.best;

        // Check: each level's spectrum against FFTW's.
        std::memcpy(in, input.data(), n * sizeof(double));
        fftw_execute(forward);
        double worst = 0;
        for (const auto& level : ours) {
            std::memcpy(data, input.data(), n * sizeof(double));
            level->forward(data);
            double maxDiff = 0, maxMag = 0;
            auto compare = [&](double a, double b) {
                maxDiff = std::max(maxDiff, std::abs(a - b));
                maxMag = std::max(maxMag, std::abs(b));
            };
            compare(data[0], out[0][0]);
            if (n > 1)
                compare(data[1], out[n / 2][0]);
            for (size_t k = 1; k < n / 2; ++k) {
                compare(data[2 * k], out[k][0]);
                compare(data[2 * k + 1], out[k][1]);
            }
            worst = std::max(worst, maxDiff / maxMag);
        }

        const double flops = 5.0 * double(n) * double(order);
        std::printf("%9zu", n);
        for (double t : oursTime)
            std::printf(" %10.3f", t * 1e6);
        std::printf(" %10.3f %10.3f", fftwTime * 1e6, kissTimeS * 1e6);
        for (double t : oursTime)
            std::printf(" %8.2f", t / fftwTime);
        for (size_t l = 1; l < oursTime.size(); ++l)
            std::printf(" %6.2f", oursTime[l] / oursTime[0]);
        std::printf(" %8.2f", oursTime[0] / kissTimeS);
        if (avx)
            std::printf(" %8.2f", oursTime.back() / kissTimeS);
        std::printf(" %9.1e %12.0f %8.0f\n", worst, flops / oursTime[0] * 1e-6, flops / fftwTime * 1e-6);
        std::fflush(stdout);

        kiss_fftr_free(kissForward);
        kiss_fftr_free(kissInverse);
        fftw_destroy_plan(forward);
        fftw_destroy_plan(backward);
        fftw_free(in);
        fftw_free(out);
        qor::dspAlignedFree(data);
    }
    return 0;
}
