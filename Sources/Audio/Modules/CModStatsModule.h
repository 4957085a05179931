// CModStatsModule: the base of the meter modules (the level meter CModMeterModule and the
// correlation meter CModMeterCorrModule). A meter is a sink: it publishes no output channel
// (kMaxEntries 0). It runs its measurement kernel over every sub-block of its input and, every
// `updateFrames` frames, takes a reading: a small context buffer that the module's reporting kernel
// fills, armed so that the kernel context raises the request's done flag and the module's
// requestsPending flag when the call has written it. Finished readings become Meter records
// (createVizRecord) that go to the instance's visualisation collector under the module's entry
// (the process's full name), stamped with the module's clock, its group, its position (the
// process's element) and its channel (0 for the whole-process instance).
//
// Reading schedule (schedule): updateFrames = max(32, periodFrames()), with periodFrames() =
// round(sample rate / refresh rate) half away from zero and at least 1; the countdown restarts at
// updateFrames; the clock is the environment's audio time minus the input latency, so readings
// carry the time at which the measured audio entered the instance. A refresh rate below
// kMinRefreshRate (0, negative, NaN) counts as kMinRefreshRate, so no period is ever empty or
// infinite.
//
// Sub-block (processSubBlock): the frames are cut into spans at the reading points; each span is one
// meterSpan call (report true at a reading point); then every finished reading is posted in the
// order taken and the clock stands at the end of the sub-block. Unfinished readings (deferred
// kernel calls) wait for a later sub-block.
//
// What a derived module provides: configure (sets refreshRate and vizEntry, clears isStateReady),
// update (calls restart when its measurement must start over), resetState, meterSpan and
// createVizRecord, and readingSize (doubles per reading).
//
// Ownership: owns its value requests (each holds one reference on its output buffer); spare
// requests are kept for reuse, so steady metering allocates only the posted records.
// Threading: the processing thread. postVizData reaches the collector only inside a process call,
// which the plug-in instance makes under its processing lock; that lock also serialises the
// collector's update (see CAudioVizCollector), so a post never runs beside an update.
#pragma once

#include "CAudioModule.h"

#include "Core/CPtrArray.h"

#include <cstdint>

namespace qor {

class CAudioVizCollector;
class CAudioVizData;
struct CAudioVizEntry;

// One reading on its way: the output buffer the reporting kernel writes and the flag the kernel
// context raises when it has.
struct CModMeterValueRequest {
    uint8_t done = 0;
    CQUELMContext* context = nullptr;
    int32_t handle = CQUELMContext::kNoBuffer;
    uint8_t isNotifyArmed = 0;

    // Disarms the buffer when armed and gives it back.
    void release();
};

class CModStatsModule : public CAudioModule {
public:
    static constexpr int32_t kMaxEntries = 0;
    static constexpr int32_t kMinUpdateFrames = 32;
    static constexpr double kMinRefreshRate = 1.0;
    static constexpr double kDefaultRefreshRate = 30.0;

    // Gives back every request's buffer and deletes the requests.
    ~CModStatsModule() override;

    // The measurement: spans and readings, then the finished readings posted.
    void processSubBlock();
    // Pending readings dropped; a module whose state is ready starts its schedule and state anew.
    void flushState();

    // The common part of configure: the entry of the process's full name, the environment's
    // refresh rate, state not ready.
    void configureReadings();
    // Restarts the measurement: readings not yet posted dropped, state ready, schedule, resetState.
    void restart();
    // The reading schedule (see above).
    void schedule();
    // Frames of one refresh period: round(sample rate / refresh rate), at least 1.
    int32_t periodFrames() const;
    // A new reading: a request with an armed buffer of readingSize() doubles; returns the buffer
    // (kNoBuffer when the context has none left: the reading is then lost, nothing else).
    int32_t takeReading();
    // Posts every finished reading in order and drops its request.
    void postReadings();
    // Every request dropped unread.
    void dropRequests();

    // The collector of the module's process, or null.
    CAudioVizCollector* vizCollector() const;
    // The audio environment's "viz-fps" (0 without an environment).
    double environmentRefreshRate() const;

    // The module's own parts.
    virtual void resetState() = 0;
    // One kernel call over spanFrames frames from spanOffset; with report also a reading.
    virtual void meterSpan(bool report) = 0;
    // The record of one reading (values: readingSize() doubles); the caller sets the header.
    virtual CAudioVizData* createVizRecord(const double* values) = 0;
    virtual int32_t readingSize() const = 0;

    double refreshRate = 0.0;
    int32_t spanFrames = 0;
    int32_t spanOffset = 0;
    CAudioVizEntry* vizEntry = nullptr;
    double vizClock = 0.0;
    uint8_t isStateReady = 0;
    uint8_t requestsPending = 0;
    int32_t updateFrames = kMinUpdateFrames;
    int32_t framesToUpdate = kMinUpdateFrames;
    CPtrArray requests;      // CModMeterValueRequest*, owned, in the order taken
    CPtrArray spareRequests; // CModMeterValueRequest*, owned

private:
    void recycle(CModMeterValueRequest* request);
};

} // namespace qor
