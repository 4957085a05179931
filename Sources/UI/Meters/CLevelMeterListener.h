// CLevelMeterListener ("ui:level-meter-listener"): turns the meter records of one audio-side meter
// module into the values one level meter view shows. A child of its owner view (which implements
// CLevelMeterListenerOwner), it registers with "ui.viz-exchange" under its "viz-name", filters each
// record by the selected channel group, the owner's single band and channel routing, keeps the
// latest level (first value) and peak (second value) of every (display channel, band) cell with a
// freshness stamp (uiClock), combines them per channel and per band by the owner's combo mode, and
// ages them on its "update-timer" child so that a silent source falls back to the floor value.
// It applies no integration, release or peak hold of its own.
//
// Attributes read by init: "group-selector" (path of the CParamGroupSelector), "init-band-count",
// "viz-name" (required), "inactive-timeout" (seconds; 0.01 or less: no timer), "timer-tag".
// Commands: "release-child-bridged", "audio-channels-list-update", "group-per-channel-list-update",
// "update-timer".
//
// The value store. Cells live in two maps that hold the same (channel, band) cells: band -> channel
// and channel -> band. A band is complete when it has cells and all are fresh; a channel likewise.
// A channel is current when its cells whose band is complete are at least one and all fresh; a
// band is current the other way round. Channel values are kept in decibels, 20 log10(|x| + 1e-20)
// with positive = x > -1e-9, or as they come with raw data; band values always linear. The floor
// value (no data) is 0.0, which reads -400 dB.
//
// Bounds on records: a band or channel below 0 or at or above kMaxIndex is dropped.
//
// Threading: the editor's thread only; no lock.
#pragma once

#include "CVizListener.h"

#include "Core/CMap.h"
#include "Core/CObject.h"
#include "Core/CString.h"
#include "Core/CTarget.h"
#include "Core/CTargetListened.h"

#include <cstdint>
#include <vector>

namespace qor {

class CLevelMeterListenerOwner;
class CParamGroupSelector;
class CValueList;
class CVizExchange;

struct CLevelMeterCell {
    bool fresh = false;
    double time = 0.0;
};

// key -> sub key -> cell, both ascending. Lookups for a query enter an absent key without cells.
class CLevelMeterCellMap {
public:
    using CCells = CMap<int32_t, CLevelMeterCell>;

    CCells& cellsOf(int32_t key) { return map.findOrInsert(key)->value; }
    // At least one cell counted and every counted cell fresh; with other, a cell counts only when
    // its own key is all fresh in other.
    bool isAllFresh(int32_t key, CLevelMeterCellMap* other);
    // Every cell of key becomes stale with time 0.
    void clearCells(int32_t key);
    // Fresh cells older than timeout at now become stale; whether any did.
    bool expire(double timeout, double now);
    // Whether any cell is fresh.
    bool hasFreshCells() const;

    CMap<int32_t, CCells> map;
};

class CLevelMeterListener : public CObject, public CVizListener {
public:
    // Bands and display channels a record may address.
    static constexpr int32_t kMaxIndex = 1024;

    struct CMeterValue {
        bool positive = true;
        double value = 0.0;
    };

    static CObject* create(CObjectClass* record);
    // CObject's names, then the commands "audio-channels-list-update",
    // "group-per-channel-list-update" and "update-timer".
    static void registerHandlers(CObjectClass* record);

    [[nodiscard]] CErrorTrace* init() override;
    [[nodiscard]] CErrorTrace* initChilds() override;
    // Unregisters from the exchange.
    void detach() override;

    [[nodiscard]] virtual CErrorTrace* onAudioChannelsListUpdate();
    [[nodiscard]] virtual CErrorTrace* onGroupPerChannelListUpdate();
    // The update timer expires fresh cells; it runs only while a cell is fresh (values stored
    // wake it, a tick that leaves no fresh cell puts it to sleep) and the exchange does not rest:
    // while it rests, its tick expires them (onVizRestTick) and the update timer sleeps.
    [[nodiscard]] virtual CErrorTrace* onUpdateTimer();
    void onVizRestTick() override;

    void clearVizData() override;
    // Whether the record changed what the owner shows (false for a record that is ignored).
    bool processVizData(const CString& name, CAudioVizData* record) override;

    // Called by the owner's start with the listener's index and its channel routing (or null).
    void attachToOwner(int32_t index, CValueList* list);
    // While frozen, records and clears are ignored; unfreezing clears.
    void setFrozen(bool flag);

    // --- the value store ---------------------------------------------------------------------
    int32_t bandCount() const { return static_cast<int32_t>(bandLevels.size()); }
    int32_t channelCount() const { return static_cast<int32_t>(channelPeaks.size()); }
    // With fixed, the count also becomes the init band count and bands beyond it are refused
    // until the next reset.
    void setBandCount(int32_t count, bool fixed);
    // Whether the counts changed.
    bool setChannelCount(int32_t count, int32_t factor);
    // False when the band is refused; refreshed tells whether the channel's combined values were
    // recomputed.
    bool storeMeterValues(int32_t channel, int32_t band, double level, double peak, bool& refreshed);
    // Whether the band's level was recomputed.
    bool refreshBandValues(int32_t band);
    bool computeChannelValue(int32_t channel, bool peak, double& out);
    bool computeBandValue(int32_t band, bool peak, double& out);
    // By the owner's combo mode; an empty list gives the floor value and false.
    bool combineValues(const std::vector<double>& values, double& out) const;
    // Whether the channel is current; channel -1 or no channels: (true, -400) and false.
    bool getChannelValue(int32_t channel, bool peak, CMeterValue& out);
    bool isChannelCurrent(int32_t channel) { return channelCellMap.isAllFresh(channel, &bandCellMap); }
    void resetValues();
    void clearBandValues();
    bool expireCells(double timeout);
    // Puts the update timer to sleep when no cell is fresh.
    void sleepUpdateTimerWhenDone();
    // The stored form of a combined value: x itself with raw data, else decibels.
    static CMeterValue toMeterValue(double x, bool raw);
    // The stored form of a combined channel value: decibels unless the owner takes raw data.
    CMeterValue toChannelValue(double x) const;

    CValueList* audioChannelsList = nullptr; // not owned
    CLevelMeterCellMap bandCellMap;
    std::vector<double> bandPeaks;
    std::vector<double> bandLevels;
    CLevelMeterCellMap channelCellMap;
    std::vector<std::vector<double>> channelBandPeaks;
    std::vector<std::vector<double>> channelBandLevels;
    double floorValue = 0.0;
    std::vector<int32_t> groupPerChannel;
    CTargetListened<CValueList> groupPerChannelLink;
    double inactiveTimeout = 0.0;
    int32_t initBandCount = 0;
    std::vector<bool> bandDirty;
    bool frozen = false;
    bool bandCountFixed = false;
    int32_t listenerIndex = -1;
    CLevelMeterListenerOwner* owner = nullptr; // not owned: the parent
    CTarget<CParamGroupSelector> groupSelector;
    std::vector<CMeterValue> channelPeaks;
    CObject* updateTimer = nullptr; // a child
    std::vector<CMeterValue> channelLevels;
    CTarget<CVizExchange> exchange;
    CString vizName;

protected:
    CLevelMeterListener() = default;

private:
    // The owner's report after a change: channel and band notices were sent by the caller.
    // Whether the change showed.
    bool reportChanged();
    // Expires the cells older than the inactive timeout and reports what that changed.
    [[nodiscard]] CErrorTrace* expireAndReport();
    bool isExchangeResting();
};

} // namespace qor
