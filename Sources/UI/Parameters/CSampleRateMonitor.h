// CSampleRateMonitor ("ui:sample-rate-monitor"): keeps, on the editor side, the sample rate the
// audio side runs at and an effective rate, the sample rate times 2^n, where n comes from two
// optional UI-parameter children: "quality-param" (q) and "host-quality-param" (h), each element
// 0's first stored value of its current group rounded half away from zero. n is q - 1 when q is not
// 0, else h; it counts only while both parameters are registered and active, and is held to
// 0..kMaxExponent (a rate is never divided, nor doubled past any real oversampling).
//
// The rates follow the audio interface client named by "interface-client" (its "update-sample-rate",
// or a change of the resolved client) and the parameters' activity and value changes. An actual
// change of either rate raises "update" on the monitor. Both rates are -1.0 until taken.
//
// Registered names: "release-child-bridged", "sample-rate-change" (command).
//
// Threading: the editor's thread only.
#pragma once

#include "CUIParamUpdateHandler.h"

#include "Core/CObject.h"
#include "Core/CTargetListened.h"

#include <cstdint>

namespace qor {

class CAudioInterfaceClient;

class CSampleRateMonitor : public CObject, public CUIParamUpdateHandler {
public:
    static CObject* create(CObjectClass* record);
    static void registerHandlers(CObjectClass* record);

    [[nodiscard]] CErrorTrace* init() override;

    // Registered names, in registration order.
    [[nodiscard]] virtual CErrorTrace* onSampleRateChange();

    void onRegisterUIParam(CUIParam* param) override;
    void onUIParamActivated(CUIParam* param) override;
    void onUIParamDeactivated(CUIParam* param) override;
    [[nodiscard]] CErrorTrace* onUIParamChange(CUIParam* param, int32_t first, int32_t count) override;

    // The exponent n of the effective rate for a quality and a host quality (both already rounded).
    static int32_t oversamplingExponent(int32_t quality, int32_t hostQuality);

    // The largest exponent n taken: 2^16 times the rate.
    static constexpr int32_t kMaxExponent = 16;

    CTargetListened<CAudioInterfaceClient> client;
    CUIParam* qualityParam = nullptr;     // not owned (a child)
    CUIParam* hostQualityParam = nullptr; // not owned (a child)
    double sampleRate = -1.0;
    double effectiveRate = -1.0;

protected:
    CSampleRateMonitor() = default;

private:
    // Recomputes; errors are logged and dropped.
    void recompute();
};

} // namespace qor
