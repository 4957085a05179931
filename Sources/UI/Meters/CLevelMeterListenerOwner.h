// CLevelMeterListenerOwner: the interface, with data, between the level meter listeners
// (CLevelMeterListener) and the meter view that owns them. Listeners read the owner's display
// options, report every change of their values, and set needsRebuild when their band or channel
// layout changes. The interface's own operations do nothing or answer false, so an owner
// overrides only what it needs.
//
// Threading: the editor's thread only.
#pragma once

#include <cstdint>
#include <vector>

namespace qor {

class CErrorTrace;
class CLevelMeterListener;

class CLevelMeterListenerOwner {
public:
    // How a listener combines values across channels and bands (the value of comboMode).
    enum ComboMode : int32_t { comboSum = 0, comboMax = 1, comboMin = 2, comboAvg = 3, comboRms = 4 };

    virtual ~CLevelMeterListenerOwner() = default;

    // After every stored record, clear and ageing tick that changed something. Null: success. An
    // owner sets shownChanged to whether this changed what it shows (its pixels or its texts).
    [[nodiscard]] virtual CErrorTrace* onValuesChanged() { return nullptr; }
    // band or channel -1: everything was reset.
    virtual void onBandValue(int32_t listenerIndex, int32_t band, double time) {}
    virtual void onChannelValue(int32_t listenerIndex, int32_t channel, double time) {}
    virtual bool isInverted() { return false; }
    virtual bool isMultibandDisplay() { return false; }
    // Values are shown as they come, not in decibels.
    virtual bool isRawData() { return false; }
    // Whether a record of that channel group is kept although the selector shows another group.
    virtual bool isShowAllChannels(int32_t group) { return showAllChannels; }
    virtual bool isZeroBase() { return false; }
    virtual void onChannelCountChange(int32_t listenerIndex) {}
    virtual void rebuildThresholds() {}

    // -1: every band; n >= 0: only band n, stored as band 0.
    int32_t acceptSingleBand = -1;
    bool showAllChannels = false;
    // The attached listeners in child order; not owned (children of the view).
    std::vector<CLevelMeterListener*> listeners;
    bool needsRebuild = false;
    // Whether the last onValuesChanged changed what the owner shows; an owner that does not tell
    // leaves it true, so that each of its listeners' records counts as a change.
    bool shownChanged = true;
    int32_t comboMode = comboSum;
};

} // namespace qor
