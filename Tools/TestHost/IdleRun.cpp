/*
 * Measures the process's CPU time while a host sits idle, with a feeder thread for the audio and
 * the calling thread for the messages. runIdle calls idleUntil three times: to warm up, for the
 * measured span and for the time after it. The two threads share the host and a stop flag, and the
 * feeder is joined before the editor closes and the flag goes out of scope.
 */
#include "IdleRun.h"

#include "ProcessTime.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

namespace qor::testhost {

namespace {

using IdleClock = std::chrono::steady_clock;

// Feeds the signal (looped) through the effect in real time until stop is set.
void feedInRealTime(TestHost& host, const Audio& signal, const std::atomic<bool>& stop)
{
    vst::AEffect* effect = host.effect();
    const int32_t block = host.options().blockSize;
    const double rate = host.options().sampleRate;
    const size_t inCount = static_cast<size_t>(effect->numInputs);
    const size_t outCount = static_cast<size_t>(effect->numOutputs);
    // The buffers are made once, before the loop, so the pointers stay valid and no block
    // allocates here. The output is discarded.
    std::vector<std::vector<float>> in(inCount, std::vector<float>(block)), out(outCount, std::vector<float>(block));
    std::vector<float*> inPointers(inCount), outPointers(outCount);
    for (size_t c = 0; c < inCount; ++c)
        inPointers[c] = in[c].data();
    for (size_t c = 0; c < outCount; ++c)
        outPointers[c] = out[c].data();
    const size_t frames = signal.frames();
    size_t position = 0;
    int64_t blocks = 0;
    const IdleClock::time_point start = IdleClock::now();
    while (!stop.load()) {
        for (size_t c = 0; c < inCount; ++c) {
            // An input beyond the signal's channels gets channel 0 if it is one of the first two,
            // otherwise silence: a mono signal into four inputs feeds 0 and 1 and leaves 2 and 3
            // silent.
            const std::vector<double>* source =
                c < signal.channels.size() ? &signal.channels[c]
                                           : (c < 2 && !signal.channels.empty() ? &signal.channels[0] : nullptr);
            for (int32_t i = 0; i < block; ++i)
                in[c][i] =
                    source != nullptr && frames > 0 ? static_cast<float>((*source)[(position + i) % frames]) : 0.0f;
        }
        host.process(inPointers.data(), outPointers.data(), block);
        // The signal wraps inside a block: with 1000 frames and blocks of 512, the second block
        // wraps after 488 frames and the third starts at 24.
        position = frames > 0 ? (position + block) % frames : 0;
        ++blocks;
        // Each deadline is counted from the start, so delays do not add up: at 48000 Hz and 512
        // frames, block 10 ends at about 0.107 s. After a late block the sleep returns at once
        // until the feeder has caught up.
        std::this_thread::sleep_until(start + std::chrono::duration_cast<IdleClock::duration>(
                                                  std::chrono::duration<double>(blocks * block / rate)));
    }
}

// The host's message loop until the clock reaches end: it dispatches every message as it comes
// (so the effect's timers tick at their own rates) and sends the editor's idle call every 33 ms.
void idleUntil(TestHost& host, bool editor, IdleClock::time_point end)
{
    constexpr auto kIdlePeriod = std::chrono::milliseconds(33);
    IdleClock::time_point nextIdle = IdleClock::now();
    for (;;) {
        const IdleClock::time_point now = IdleClock::now();
        if (now >= end)
            return;
        if (now >= nextIdle) {
            if (editor)
                host.idleEditor();
            // Counted from now and not from the missed time, so a long stall is followed by one
            // idle call and not a burst.
            nextIdle = now + kIdlePeriod;
        }
        HostFrame::pump();
        // The conversion cuts to whole milliseconds, and the added 1 keeps a rest of 0.4 ms from
        // becoming a wait of 0, which would spin and spoil the measurement.
        const auto wait = std::min(nextIdle, end) - IdleClock::now();
        HostFrame::waitForMessages(
            static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(wait).count()) + 1);
    }
}

} // namespace

int runIdle(TestHost& host, const Audio& signal, double warmSeconds, double seconds, bool editor, bool audio)
{
    // The editor opens before the thread starts, so this early return leaves no thread to join.
    if (editor && !host.openEditor()) {
        std::fprintf(stderr, "testhost: %s\n", host.error().c_str());
        return 1;
    }
    std::atomic<bool> stop{false};
    std::thread feeder;
    if (audio) {
        // The effect has to know its rate and block size and be switched on before the first block
        // reaches it.
        host.resume();
        feeder = std::thread([&] { feedInRealTime(host, signal, stop); });
    }
    const auto span = [](double s) {
        return std::chrono::duration_cast<IdleClock::duration>(std::chrono::duration<double>(s));
    };
    idleUntil(host, editor, IdleClock::now() + span(warmSeconds));
    const IdleClock::time_point begin = IdleClock::now();
    const double cpuAtBegin = processCpuSeconds();
    std::printf("Idle: begin (editor %s, audio %s)\n", editor ? "open" : "closed", audio ? "running" : "stopped");
    std::fflush(stdout);
    idleUntil(host, editor, begin + span(seconds));
    // The time covers the feeder thread too, so the share of one core can exceed 100 %.
    const double cpu = processCpuSeconds() - cpuAtBegin;
    const double wall = std::chrono::duration<double>(IdleClock::now() - begin).count();
    std::printf("Idle: end, process CPU %.4f s in %.4f s (%.3f %% of one core)\n", cpu, wall, 100.0 * cpu / wall);
    std::fflush(stdout);
    // The same loop a while longer, so that whoever reads the process at the mark finds it as it was.
    idleUntil(host, editor, IdleClock::now() + span(1.0));
    if (audio) {
        stop = true;
        feeder.join();
    }
    if (editor)
        host.closeEditor();
    return 0;
}

} // namespace qor::testhost
