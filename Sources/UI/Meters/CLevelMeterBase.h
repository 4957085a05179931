// CLevelMeterBase ("ui:level-meter-base"): the common base of the level meters, a view that owns
// one or more level meter listener children (CLevelMeterListener) through the
// CLevelMeterListenerOwner interface. It draws nothing itself: it combines the first listener's
// per-channel values into the texts "sum-peak" and "sum-value" (the signed quadratic mean over the
// current channels, in dB unless "is-raw-data"; "-inf" below "out-floor") and, with "out-value-list",
// into one text per channel of that value list; it keeps per-channel thresholds read from its UI
// parameters and freezes its listeners on the command "freeze".
//
// Registered names: those of CView, then "accept-single-band" (attribute) and "freeze" (command:
// "source" a path, "state" false freezes and true unfreezes). Read once at start:
// "accept-single-band", "is-export-peaks", "is-inverted", "is-multiband-display", "is-raw-data",
// "threshold-bridge", "is-zerobase", "out-format", "out-floor", "out-value-list", "combo-mode"
// (required: "sum", "max", "min", "avg" or "rms"), "use-channel-routing", "audio-channels-list".
// UI parameters by name: "ui-param-corr-freqs" (band or channel count of every listener),
// "ui-param-show-all-channels", "ui-param-threshold", "ui-param-threshold-enabled".
//
// Texts print one double with "out-format", which must hold exactly one floating conversion
// (otherwise "%.1f" serves) and is cut to kTextBytes - 1 characters. A value below "out-floor"
// (the lowest level the read-out shows, in the texts' unit; -300 when absent) or below -300
// (silence is -400 dB) reads "-inf": a level that decays after the audio stops passes the floor
// and stops there instead of counting down for ever. A text that rounds to a negative zero reads
// without its sign. A text that reads as it does already is not set again (no "values-changed", no
// attribute change): a change of the values that shows no different text redraws nothing, and
// shownChanged tells whether a text that is shown changed (the value list's, or a sum text that a
// live binding follows).
//
// Threading: the editor's thread only.
#pragma once

#include "CLevelMeterListenerOwner.h"

#include "Core/CMap.h"
#include "Core/CTarget.h"
#include "UI/Parameters/CUIParamUpdateHandler.h"
#include "UI/View/CView.h"

namespace qor {

class CAttrMap;
class CAttrValue;
class CUIParam;
class CValueList;

class CLevelMeterBase : public CView, public CLevelMeterListenerOwner, public CUIParamUpdateHandler {
public:
    // Room of one formatted text, the terminating zero included.
    static constexpr int kTextBytes = 32;

    static CObject* create(CObjectClass* record);
    static void registerHandlers(CObjectClass* record);

    [[nodiscard]] CErrorTrace* init() override;
    [[nodiscard]] CErrorTrace* initChilds() override;
    void detach() override;

    [[nodiscard]] virtual CErrorTrace* attrAcceptSingleBand(CAttrValue& value);
    [[nodiscard]] virtual CErrorTrace* onFreeze(CAttrMap& args);

    void onRegisterUIParam(CUIParam* param) override;
    [[nodiscard]] CErrorTrace* onUIParamChange(CUIParam* param, int32_t first, int32_t count) override;

    [[nodiscard]] CErrorTrace* onValuesChanged() override;
    bool isInverted() override { return inverted; }
    bool isMultibandDisplay() override { return multibandDisplay; }
    bool isRawData() override { return rawData; }
    bool isZeroBase() override { return zeroBase; }
    void rebuildThresholds() override;

    // Collects and attaches the listener children; checks "combo-mode" and "audio-channels-list".
    [[nodiscard]] CErrorTrace* initListeners();
    // Values below this read "-inf" whatever "out-floor" says: silence is -400 dB.
    static constexpr double kInfBelow = -300.0;
    // A value as the texts show it: "-inf" below outFloor, else printed with outFormat.
    CString formatValue(double value) const;

    bool inverted = false;
    bool multibandDisplay = false;
    bool hasThresholdBridge = false;
    bool zeroBase = false;
    int32_t completeChannelCount = 0;
    CMap<int32_t, double> thresholds;
    bool sumPeakPositive = true;
    double sumPeak = -400.0;
    bool sumValuePositive = true;
    double sumValue = -400.0;
    CUIParam* corrFreqsParam = nullptr; // not owned
    CTarget<CObject> freezeSource;
    bool exportPeaks = false;
    bool rawData = false;
    CString outFormat;
    double outFloor = kInfBelow; // "out-floor"
    CTarget<CValueList> outValueList;
    CUIParam* showAllChannelsParam = nullptr;
    CUIParam* thresholdParam = nullptr;
    CUIParam* thresholdEnabledParam = nullptr;

protected:
    CLevelMeterBase() = default;

private:
    // Sets the attribute name to value's text unless it reads so already; a text that another
    // object follows (a live binding) counts as shown.
    [[nodiscard]] CErrorTrace* setSumText(const CString& name, double value);
    bool isFollowed(const CString& name) const;
};

} // namespace qor
