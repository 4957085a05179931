// The timing loop of the hand-written benchmarks: each contender is calibrated once to run at least
// 20 ms per batch, then the contenders' batches are run in turn, so a busy machine slows them alike,
// and each keeps its best batch (seconds per call).
#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <functional>
#include <vector>

namespace qor::bench {

struct Contender {
    std::function<void()> call;
    size_t iterations = 1;
    double best = 1e30;

    void calibrate(double batchSeconds = 0.02)
    {
        call();
        for (;;) {
            if (runBatch() * double(iterations) >= batchSeconds)
                return;
            iterations *= 2;
        }
    }
    // Seconds per call in one batch.
    double runBatch()
    {
        const auto t0 = std::chrono::steady_clock::now();
        for (size_t i = 0; i < iterations; ++i)
            call();
        const double perCall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / double(iterations);
        best = std::min(best, perCall);
        return perCall;
    }
};

// Calibrates every contender (batches of at least batchSeconds), then runs batches rounds of one
// batch each, in turn.
inline void measure(const std::vector<Contender*>& contenders, int batches, double batchSeconds = 0.02)
{
    for (Contender* c : contenders)
        c->calibrate(batchSeconds);
    for (int batch = 0; batch < batches; ++batch)
        for (Contender* c : contenders)
            c->runBatch();
}

} // namespace qor::bench
