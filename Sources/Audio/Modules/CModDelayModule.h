// CModDelayModule ("audio:modDelay"): delays its channel by a fixed latency plus a variable delay,
// in a delay line of its own (CAudioBufferRing) that moves between delays by a raised-cosine
// transition instead of jumping.
//
// Definition attributes (read at each configuration): "latency" (seconds when "is-latency-seconds"
// is true, else frames; negative counts as 0), "is-latency-positive" (the variable delay is added to
// the latency when true, subtracted from it when false). The latency is always part of the line and
// is reported on the output entry; the line is latency +- delay frames, never below 0. The ring keeps
// at least twice the latency of history, so a transition within 0 .. 2 x latency reads signal at both
// ends.
//
// Keys:
//   0 "time"         seconds (unbound 0); with time-mode 1 or 2 a distance (x 1000 in metres or
//                    feet, at 340.29 m/s or 1116.437 ft/s)
//   1 "samples"      extra frames, rounded (unbound 0)
//   2 "trans-time"   transition length in seconds, at least 0.0001 (unbound 0.01)
//   3 "block-size"   frames per ring block, rounded, 64 to 32768 (unbound 64)
//   4 "steady-value" what the line holds before signal arrived (unbound 0)
//   5 "time-mode"    0 Msec, 1 Meter, 2 Foot, rounded (unbound 0)
// Changes of keys 0, 1 and 5 move the delay at once (a transition; during one, only the last
// request waits and starts when it ends). Keys 2, 3 and 4 take effect at the next full update
// (needsUpdate: a full rebuild or a renewal), which gives the module a new, empty line and its
// latency; while the line is empty a new delay applies without transition. The variable delay is
// held to -3 s .. +3 s.
//
// The module serves its first port only (kMaxEntries 1): a whole-process definition publishes one
// channel.
#pragma once

#include "CAudioProcessTerminal.h"
#include "CAudioRingModule.h"

#include <cstdint>

namespace qor {

class CModDelayModule : public CAudioRingModule {
public:
    static constexpr double kMaxDelaySeconds = 3.0;
    static constexpr double kMinTransitionSeconds = 0.0001;
    static constexpr int32_t kMinBlockSize = 64;
    static constexpr int32_t kMaxBlockSize = 32768;

    void bindParams() override;
    // Reads the latency attributes of the definition.
    void configure();
    void update();

    // The variable delay in frames for a time, extra samples and time mode at a sample rate.
    static int32_t delayFrames(double time, double samples, double mode, double rate);

    CAudioModuleParam time;
    CAudioModuleParam samples;
    CAudioModuleParam transTime;
    CAudioModuleParam blockSize;
    CAudioModuleParam steadyValue;
    CAudioModuleParam timeMode;
    int32_t latencyAttrFrames = 0;
    double latencyAttrSeconds = 0.0;
    uint8_t isLatencySeconds = 0;
    uint8_t isLatencyPositive = 0;
    int32_t latency = 0; // frames
};

using CModDelay = CAudioProcessTerminal<CModDelayModule>;
using CModDelayDef = CAudioModuleDef<CModDelay>;

} // namespace qor
