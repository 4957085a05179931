/*
 * Combines the client's sample rate with two optional parameters into an effective rate and
 * notifies listeners when either figure moves. Client changes, parameter registration, activity
 * and value changes all lead to onSampleRateChange, which recalculates from scratch rather than
 * adjusting the old result. The parameter callbacks go through recompute, which logs errors
 * instead of passing them on.
 */
#include "CSampleRateMonitor.h"

#include "CUIParam.h"

#include "Audio/Link/CAudioInterfaceClient.h"

#include "Core/CLogListener.h"
#include "Core/RoundHalfAway.h"

#include <cmath>

namespace qor {

namespace {
constexpr const char* kSourcePath = "Sources/UI/Parameters/CSampleRateMonitor";
// Rates that differ by no more than this are the same.
constexpr double kSameRate = 2.220446049250313e-16;

int32_t firstStoredValue(CUIParam* param)
{
    return roundHalfAwayToInt32(param->getStoredValues(0, -1).v[0]);
}
} // namespace

CObject* CSampleRateMonitor::create(CObjectClass* record)
{
    auto* object = new CSampleRateMonitor();
    object->classRecord = record;
    object->commandMap = &record->commands;
    object->pendingSetters = nullptr;
    return object;
}

void CSampleRateMonitor::registerHandlers(CObjectClass* record)
{
    CObject::registerHandlers(record);
    record->registerCommand("sample-rate-change",
                            QOR_COMMAND_HANDLER(CSampleRateMonitor, onSampleRateChange, kSourcePath));
}

CErrorTrace* CSampleRateMonitor::init()
{
    if (CErrorTrace* chain = CObject::init())
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    qualityParam = nullptr;
    hostQualityParam = nullptr;
    // A negative start differs from any real rate, so the first one taken counts as a change.
    sampleRate = -1.0;
    effectiveRate = -1.0;
    client.setup(this, CString("interface-client"), true, CString("sample-rate-change"));
    client.setReportMissing(true);
    client.listen(CString("update-sample-rate"), CString("sample-rate-change"));
    client.resolve();
    if (CErrorTrace* chain = onSampleRateChange())
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    return nullptr;
}

int32_t CSampleRateMonitor::oversamplingExponent(int32_t quality, int32_t hostQuality)
{
    // Widened to 64 bits so that subtracting 1 from the lowest quality cannot overflow. Quality 3
    // gives 2; quality 0 with host quality 1 gives 1; quality 20 gives 19, cut to 16.
    const int64_t n = quality != 0 ? static_cast<int64_t>(quality) - 1 : hostQuality;
    if (n < 0)
        return 0;
    return n > kMaxExponent ? kMaxExponent : static_cast<int32_t>(n);
}

CErrorTrace* CSampleRateMonitor::onSampleRateChange()
{
    CAudioInterfaceClient* found = client.get();
    // Without a client there is no rate to take; the rates stay as they are.
    if (found == nullptr)
        return nullptr;
    const double rate = found->sampleRate;
    double effective = rate;
    if (qualityParam != nullptr && qualityParam->updateActivity() && hostQualityParam != nullptr &&
        hostQualityParam->updateActivity()) {
        const int32_t host = firstStoredValue(hostQualityParam);
        const int32_t quality = firstStoredValue(qualityParam);
        // A rate of 48000 with exponent 2 becomes 192000. If either parameter is absent or
        // inactive, effective stays equal to rate.
        effective = std::ldexp(rate, oversamplingExponent(quality, host));
    }
    // Both must match to stay silent, since a parameter can move the effective rate alone. Doubles
    // near audio rates lie further apart than kSameRate, so there this amounts to equality.
    if (std::fabs(sampleRate - rate) <= kSameRate && std::fabs(effectiveRate - effective) <= kSameRate)
        return nullptr;
    // Stored before the notification, so listeners that read the monitor see the new pair.
    sampleRate = rate;
    effectiveRate = effective;
    if (CErrorTrace* chain = notify(CString("update"), false))
        logErrorsAndDelete(chain);
    return nullptr;
}

void CSampleRateMonitor::recompute()
{
    if (CErrorTrace* chain = onSampleRateChange())
        logErrorsAndDelete(chain);
}

void CSampleRateMonitor::onRegisterUIParam(CUIParam* param)
{
    const CString& name = param->getAttr(CString("name"));
    // A later parameter of the same name takes the earlier one's place.
    if (name == "quality-param")
        qualityParam = param;
    else if (name == "host-quality-param")
        hostQualityParam = param;
    recompute();
}

void CSampleRateMonitor::onUIParamActivated(CUIParam*)
{
    recompute();
}

void CSampleRateMonitor::onUIParamDeactivated(CUIParam*)
{
    recompute();
}

CErrorTrace* CSampleRateMonitor::onUIParamChange(CUIParam*, int32_t, int32_t)
{
    recompute();
    return nullptr;
}

} // namespace qor
