// Forward + inverse real FFT of N = 2^n doubles: the SSE2-level transforms of this library against
// FFTW3 (double, FFTW_MEASURE plans, r2c then c2r, out of place) and KissFFT (kiss_fftr and
// kiss_fftri; the Debian package is single precision only).
//
//   bench_fft [minOrder [maxOrder]]     (default 6 .. 20)
//
// Ours runs as the system runs it: in place, no scaling (flag 8), with a supplied work buffer.
// Every timed call starts from a fresh copy of the input (the unnormalised round trip multiplies
// the data by N), the same for all three; the time of that copy alone is measured and subtracted.
// A time is the best of 9 batches of at least 20 ms each, the three contenders' batches taken in
// turn. The flop rate counts
// 2.5 N log2 N per direction (5 N log2 N per round trip). The check column is the largest
// difference between our spectrum and FFTW's, relative to the largest magnitude.
#include "BenchContender.h"

#include "Kernels/FFT/DspFftReal.h"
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

struct Ours {
    explicit Ours(int order)
    {
        int32_t stateSize = 0, initSize = 0;
        if (qor::dspFftRealGetSizeSse2(order, qor::kDspFftScaleNone, 1, &stateSize, &initSize, &workSize) != 0)
            std::abort();
        stateMem = static_cast<uint8_t*>(qor::dspAlignedAlloc(stateSize));
        uint8_t* initMem = initSize > 0 ? static_cast<uint8_t*>(qor::dspAlignedAlloc(initSize)) : nullptr;
        work = workSize > 0 ? static_cast<uint8_t*>(qor::dspAlignedAlloc(workSize)) : nullptr;
        if (qor::dspFftRealInitSse2(&state, order, qor::kDspFftScaleNone, 1, stateMem, initMem) != 0)
            std::abort();
        qor::dspAlignedFree(initMem);
    }
    ~Ours()
    {
        qor::dspAlignedFree(work);
        qor::dspAlignedFree(stateMem);
    }
    uint8_t* stateMem = nullptr;
    uint8_t* work = nullptr;
    int32_t workSize = 0;
    qor::DspFftRealState* state = nullptr;
};

} // namespace

int main(int argc, char** argv)
{
    const int minOrder = argc > 1 ? std::atoi(argv[1]) : 6;
    const int maxOrder = argc > 2 ? std::atoi(argv[2]) : 20;
    const char* fftw = QOR_FFTW_LABEL;
    std::printf("Forward + inverse real FFT, times in microseconds per round trip\n");
    std::printf("%9s %11s %11s %11s %9s %9s %12s %12s %10s\n", "N", "ours", fftw, "KissFFT",
                (std::string("ours/") + fftw).c_str(), "ours/Kiss", "ours MFlop/s",
                (std::string(fftw) + " MFlop/s").c_str(), "check");
    for (int order = minOrder; order <= maxOrder; ++order) {
        const size_t n = size_t(1) << order;
        std::vector<double> input(n);
        for (size_t i = 0; i < n; ++i)
            input[i] = std::sin(0.001 * double(i * i % 10007)) + 0.25 * std::cos(double(i));

        double* data = static_cast<double*>(qor::dspAlignedAlloc(int32_t(n * sizeof(double))));
        Ours ours(order);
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
        Contender oursRun{[&] {
            std::memcpy(data, input.data(), n * sizeof(double));
            qor::dspFftRealFwdInPlaceSse2(data, ours.state, ours.work);
            qor::dspFftRealInvInPlaceSse2(data, ours.state, ours.work);
        }};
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
        measure({&copy, &kissCopy, &oursRun, &fftwRun, &kissRun});
        const double oursTime = oursRun.best - copy.best;
        const double fftwTime = fftwRun.best - copy.best;
        const double kissTimeS = kissRun.best - kissCopy.best;

        // Check: our spectrum against FFTW's.
        std::memcpy(in, input.data(), n * sizeof(double));
        fftw_execute(forward);
        std::memcpy(data, input.data(), n * sizeof(double));
        qor::dspFftRealFwdInPlaceSse2(data, ours.state, ours.work);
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

        const double flops = 5.0 * double(n) * double(order);
        std::printf("%9zu %11.3f %11.3f %11.3f %9.2f %9.2f %12.0f %12.0f %10.1e\n", n, oursTime * 1e6, fftwTime * 1e6,
                    kissTimeS * 1e6, oursTime / fftwTime, oursTime / kissTimeS, flops / oursTime * 1e-6,
                    flops / fftwTime * 1e-6, maxDiff / maxMag);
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
