/*
 * Cuts a meter's input into spans at the reading points, hands the spans to the derived meterSpan
 * and posts finished readings to the visualisation collector. takeReading gives the context two
 * flags to raise, one in the request and one shared by the module; postReadings tests the shared
 * flag first and then goes through the requests. A used request moves to the spare list, from
 * which takeReading draws again. Until restart has made the state ready, flushState drops readings
 * without starting a schedule.
 */
#include "CModStatsModule.h"

#include "CAudioProcessTerminalBase.h"

#include "Audio/CAudioEnv.h"
#include "Audio/Viz/CAudioVizCollector.h"
#include "Audio/Viz/CAudioVizData.h"
#include "Core/RoundHalfAway.h"

#include <algorithm>

namespace qor {

void CModMeterValueRequest::release()
{
    // Disarming comes before the buffer is given back, so that the context no longer refers to
    // this request's done flag once the request is reused or deleted.
    if (isNotifyArmed)
        context->disarmNotify(handle);
    isNotifyArmed = 0;
    context->releaseBuffer(handle);
    handle = CQUELMContext::kNoBuffer;
    done = 0;
}

CModStatsModule::~CModStatsModule()
{
    // This moves the live requests to the spare list, so the loop below deletes those as well.
    dropRequests();
    for (int i = 0; i < spareRequests.count(); ++i)
        delete spareRequests.getAs<CModMeterValueRequest>(i);
    spareRequests.setCount(0);
}

CAudioVizCollector* CModStatsModule::vizCollector() const
{
    const CAudioProcessServices* services = process != nullptr ? process->services : nullptr;
    return services != nullptr ? services->vizCollector : nullptr;
}

double CModStatsModule::environmentRefreshRate() const
{
    return environment != nullptr ? environment->vizFps : 0.0;
}

int32_t CModStatsModule::periodFrames() const
{
    // "not >=" also catches NaN.
    const double rate = !(refreshRate >= kMinRefreshRate) ? kMinRefreshRate : refreshRate;
    // At 48000 frames per second and a refresh rate of 30 this gives 1600 frames; a refresh rate
    // of 0 counts as 1.0 and gives 48000.
    return std::max(1, roundHalfAwayToInt32(sampleRate / rate));
}

void CModStatsModule::configureReadings()
{
    needsConfigure = 0;
    if (CAudioVizCollector* collector = vizCollector())
        vizEntry = collector->getVizEntry(*processName);
    refreshRate = environmentRefreshRate();
    isStateReady = 0;
}

void CModStatsModule::schedule()
{
    updateFrames = std::max(kMinUpdateFrames, periodFrames());
    framesToUpdate = updateFrames;
    const double time = environment != nullptr ? environment->time : 0.0;
    vizClock = time - static_cast<double>(configLatency) / sampleRate;
}

void CModStatsModule::restart()
{
    entryCount = 0;
    requestsPending = 0;
    dropRequests();
    isStateReady = 1;
    schedule();
    resetState();
}

void CModStatsModule::flushState()
{
    requestsPending = 0;
    dropRequests();
    if (!isStateReady)
        return;
    schedule();
    resetState();
}

void CModStatsModule::recycle(CModMeterValueRequest* request)
{
    request->release();
    spareRequests.append(request);
}

void CModStatsModule::dropRequests()
{
    for (int i = 0; i < requests.count(); ++i)
        recycle(requests.getAs<CModMeterValueRequest>(i));
    requests.setCount(0);
}

int32_t CModStatsModule::takeReading()
{
    const int32_t handle = context->allocBuffer(readingSize() * 8);
    if (handle == CQUELMContext::kNoBuffer)
        return handle;
    CModMeterValueRequest* request = nullptr;
    if (!spareRequests.isEmpty()) {
        const int last = spareRequests.count() - 1;
        request = spareRequests.getAs<CModMeterValueRequest>(last);
        spareRequests.setCount(last);
    } else {
        request = new CModMeterValueRequest();
    }
    request->context = context;
    request->handle = handle;
    request->done = 0;
    // The context is given the address of the request's own flag, so the request must stay where
    // it is while armed; the lists hold pointers for that reason. The flag is cleared before
    // arming, or an old value could pass for a finished reading.
    context->armNotify(handle, &request->done, &requestsPending);
    request->isNotifyArmed = 1;
    requests.append(request);
    return handle;
}

void CModStatsModule::processSubBlock()
{
    if (portCount == 0)
        return;
    int32_t remaining = frames;
    spanOffset = 0;
    while (remaining > 0) {
        bool report = false;
        // With updateFrames 1600, framesToUpdate 100 and 256 frames to go, the first span has 100
        // frames and reports; the second has 156 and leaves the countdown at 1444.
        if (remaining >= framesToUpdate) {
            spanFrames = framesToUpdate;
            framesToUpdate = updateFrames;
            report = true;
        } else {
            spanFrames = remaining;
            framesToUpdate -= remaining;
        }
        vizClock += spanFrames / sampleRate;
        meterSpan(report && vizEntry != nullptr);
        spanOffset += spanFrames;
        remaining -= spanFrames;
    }
    postReadings();
}

void CModStatsModule::postReadings()
{
    if (!requestsPending)
        return;
    // Cleared before the scan, so that a flag raised from here on survives for the next call.
    requestsPending = 0;
    CAudioVizCollector* collector = vizCollector();
    int kept = 0;
    for (int i = 0; i < requests.count(); ++i) {
        auto* request = requests.getAs<CModMeterValueRequest>(i);
        // Unfinished requests are packed to the front in their order: with done flags 1, 0, 1 the
        // middle request moves to index 0 and kept ends at 1.
        if (!request->done) {
            *requests.at(kept++) = request;
            continue;
        }
        // The kernel has run: the notification disarmed itself.
        request->isNotifyArmed = 0;
        const auto* values = static_cast<const double*>(context->address(request->handle));
        if (collector != nullptr && vizEntry != nullptr && values != nullptr) {
            CAudioVizData* record = createVizRecord(values);
            record->channel = slot < 0 ? 0 : slot;
            record->group = group;
            record->position = element;
            record->time = vizClock;
            collector->postVizData(vizEntry, record);
        }
        recycle(request);
    }
    requests.setCount(kept);
}

} // namespace qor
