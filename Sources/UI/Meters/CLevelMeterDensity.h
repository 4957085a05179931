// CLevelMeterDensity: the density display's data of a level meter: per channel (or band) a
// histogram with one weight per lamp, where the level has spent its recent time. Every update
// decays the whole histogram to a tenth per peakTime and adds 10 x dt on the lamps that the level
// covered between its previous and its current value (dt: the time between the channel's previous
// two distinct updates), split in proportion at fractional lamp coordinates.
//
// The meter view owns one and calls, per update, deposit (before) and updateTime (after); clear
// drops every channel. A peak time of 0 or less or a lamp pitch below one pixel changes nothing at
// all (no decay either); without a scale the histogram only decays. Lamp coordinates outside the
// histogram receive nothing.
//
// Threading: the editor's thread only.
#pragma once

#include <cstdint>
#include <vector>

namespace qor {

class CRulerScale;

class CLevelMeterDensity {
public:
    // The meter's layout as the deposit needs it.
    struct CLayout {
        int32_t lampCount = 0;
        double lampWidth = 0.0;
        double lampHeight = 0.0;
        double peakTime = 1.0;
        double zeroPosition = 0.0;
        bool vertical = true;
        bool reversed = false;
        bool flat = false;
        bool zeroBase = false;
    };
    // Channels (or bands) beyond this index are ignored.
    static constexpr int32_t kMaxChannels = 1024;

    // Forgets every channel (storage is kept).
    void clear();
    // Records the time of an update of channel c: now is time, or uiTime for a negative time. An
    // update at the same time as the last one changes nothing.
    void updateTime(int32_t c, double time, double uiTimeNow);
    // Decays channel c's histogram and, when deposit, adds the lamps between the channel's
    // previous value and v (mapped through scale, which may be null).
    void deposit(int32_t c, double v, bool deposit, const CLayout& layout, const CRulerScale* scale);

    std::vector<double> elapsedTimes;
    std::vector<double> lastTimes;
    std::vector<double> previousValues;
    std::vector<bool> hasPrevious;
    std::vector<std::vector<double>> histograms;
};

} // namespace qor
