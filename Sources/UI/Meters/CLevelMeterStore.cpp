// The value store of CLevelMeterListener: cells, counts, combinations and ageing.
#include "CLevelMeterListener.h"

#include "CLevelMeterListenerOwner.h"

#include "UI/Parameters/CValueList.h"
#include "UI/Window/UiClock.h"

#include <algorithm>
#include <cmath>

namespace qor {

namespace {

// What toDecibels gives for 0 (20 * log10(1e-20)), so getChannelValue reports an unknown channel
// like one at zero.
constexpr double kSilenceDb = -400.0;

double toDecibels(double x)
{
    return 20.0 * std::log10(std::fabs(x) + 1e-20);
}

} // namespace

// Leaves out cells whose key has a stale or empty row in the other, transposed map. If channel 1
// is stale in some band, band 0 is judged by its remaining channels. The inner call passes null,
// so the cross-check goes one level deep. A row with nothing left to count is not fresh.
bool CLevelMeterCellMap::isAllFresh(int32_t key, CLevelMeterCellMap* other)
{
    int counted = 0;
    int fresh = 0;
    for (auto& cell : cellsOf(key)) {
        if (other != nullptr && !other->isAllFresh(cell.key, nullptr))
            continue;
        ++counted;
        fresh += cell.value.fresh ? 1 : 0;
    }
    return counted > 0 && fresh == counted;
}

// Resets the cells but leaves their keys in the row, unlike resetValues, which empties the maps.
void CLevelMeterCellMap::clearCells(int32_t key)
{
    for (auto& cell : cellsOf(key))
        cell.value = CLevelMeterCell();
}

bool CLevelMeterCellMap::hasFreshCells() const
{
    for (const auto& key : map)
        for (const auto& cell : key.value)
            if (cell.value.fresh)
                return true;
    return false;
}

// A cell exactly timeout old stays fresh: with timeout 2, a record made at 10 runs out only after
// 12. Cells already stale do not report a change again.
bool CLevelMeterCellMap::expire(double timeout, double now)
{
    bool changed = false;
    for (auto& key : map) {
        for (auto& cell : key.value) {
            if (cell.value.fresh && now - cell.value.time > timeout) {
                cell.value.fresh = false;
                changed = true;
            }
        }
    }
    return changed;
}

// Zero and tiny noise below it count as positive, while -0.5 becomes {false, about -6.02}. A raw
// value carries its own sign, so its flag is simply true.
CLevelMeterListener::CMeterValue CLevelMeterListener::toMeterValue(double x, bool raw)
{
    if (raw)
        return {true, x};
    return {x > -1e-9, toDecibels(x)};
}

CLevelMeterListener::CMeterValue CLevelMeterListener::toChannelValue(double x) const
{
    return toMeterValue(x, owner != nullptr && owner->isRawData());
}

// New bands start at floorValue with their cells reset. A fixed count also becomes the one
// resetValues returns to, clears the stored values and makes storeMeterValues refuse higher bands.
// With fixed false, bandCountFixed stays as it was.
void CLevelMeterListener::setBandCount(int32_t count, bool fixed)
{
    count = std::clamp(count, 0, kMaxIndex);
    const int32_t old = bandCount();
    bandLevels.resize(static_cast<size_t>(count), floorValue);
    bandPeaks.resize(static_cast<size_t>(count), floorValue);
    for (int32_t b = old; b < count; ++b) {
        bandLevels[b] = floorValue;
        bandPeaks[b] = floorValue;
        bandCellMap.clearCells(b);
    }
    bandDirty.resize(static_cast<size_t>(count), true);
    if (owner != nullptr)
        owner->needsRebuild = true;
    if (!fixed)
        return;
    initBandCount = count;
    clearBandValues();
    bandCountFixed = true;
}

// False means the layout was already there. The size of channelLevels is compared too, since 2
// channels going from factor 1 to 2 keep their count but need 4 levels.
bool CLevelMeterListener::setChannelCount(int32_t count, int32_t factor)
{
    count = std::clamp(count, 0, kMaxIndex);
    factor = std::max(factor, 1);
    const auto levels = static_cast<size_t>(count) * static_cast<size_t>(factor);
    if (channelCount() == count && channelLevels.size() == levels)
        return false;
    const int32_t oldCount = channelCount();
    const size_t oldLevels = channelLevels.size();
    const CMeterValue silent{true, toDecibels(floorValue)};
    channelPeaks.resize(static_cast<size_t>(count), silent);
    channelLevels.resize(levels, silent);
    channelBandPeaks.resize(static_cast<size_t>(count));
    channelBandLevels.resize(levels);
    if (owner != nullptr && owner->isMultibandDisplay()) {
        auto resetBands = [&](std::vector<std::vector<double>>& bandArrays, std::vector<CMeterValue>& combined) {
            for (int32_t c = 0; c < count && c < static_cast<int32_t>(bandArrays.size()); ++c) {
                std::vector<double>& bands = bandArrays[c];
                for (int32_t b = 0; b < static_cast<int32_t>(bands.size()); ++b) {
                    if (b < count && b < static_cast<int32_t>(combined.size()))
                        combined[b] = silent;
                    bands[b] = 0.0;
                    // A band refused by storeMeterValues has already lengthened its channel's
                    // arrays, so a row can be longer than bandDirty.
                    if (b >= static_cast<int32_t>(bandDirty.size()))
                        bandDirty.resize(static_cast<size_t>(b) + 1, true);
                    bandDirty[b] = true;
                }
            }
        };
        resetBands(channelBandPeaks, channelPeaks);
        resetBands(channelBandLevels, channelLevels);
    }
    for (int32_t c = oldCount; c < count; ++c)
        channelPeaks[c] = silent;
    for (size_t i = oldLevels; i < levels; ++i)
        channelLevels[i] = silent;
    // The arrays have their new size by now, so the owner can read the new layout from within the
    // callback.
    if (owner != nullptr) {
        owner->needsRebuild = true;
        owner->onChannelCountChange(listenerIndex);
    }
    return true;
}

// The result tells whether the record was kept, refreshed whether the channel's combined values
// were renewed. The band is only marked dirty; refreshBandValues recomputes it. With one channel,
// sum mode and decibels, a level of 0.25 in band 0 and then 0.5 in band 1 combine to 0.75, about
// -2.5.
bool CLevelMeterListener::storeMeterValues(int32_t channel, int32_t band, double level, double peak, bool& refreshed)
{
    refreshed = false;
    if (channel < 0 || channel >= channelCount() || band < 0 || band >= kMaxIndex)
        return false;
    std::vector<double>& peaks = channelBandPeaks[channel];
    std::vector<double>& levels = channelBandLevels[channel];
    if (static_cast<int32_t>(peaks.size()) <= band)
        peaks.resize(static_cast<size_t>(band) + 1, 0.0);
    if (static_cast<int32_t>(levels.size()) <= band)
        levels.resize(static_cast<size_t>(band) + 1, 0.0);
    // An open layout grows to fit, so band 4 makes five bands; a fixed one refuses before the
    // record's values and cells are written.
    if (band >= bandCount()) {
        if (bandCountFixed)
            return false;
        setBandCount(band + 1, false);
    }
    peaks[band] = peak;
    levels[band] = level;
    bandDirty[band] = true;
    // The record enters both maps with its keys swapped, because the channel and band combinations
    // check one map against the other.
    bandCellMap.cellsOf(band).findOrInsert(channel)->value = CLevelMeterCell{true, uiClock};
    channelCellMap.cellsOf(channel).findOrInsert(band)->value = CLevelMeterCell{true, uiClock};
    double combinedPeak = 0.0;
    double combinedLevel = 0.0;
    const bool hasPeak = computeChannelValue(channel, true, combinedPeak);
    const bool hasLevel = computeChannelValue(channel, false, combinedLevel);
    // A failed combination leaves the former channel values in place.
    if (hasPeak && hasLevel) {
        channelPeaks[channel] = toChannelValue(combinedPeak);
        channelLevels[channel] = toChannelValue(combinedLevel);
        refreshed = true;
    }
    return true;
}

// The level alone decides the result and the dirty flag. A band that cannot be combined keeps its
// former values and stays dirty.
bool CLevelMeterListener::refreshBandValues(int32_t band)
{
    bool refreshed = false;
    double value = 0.0;
    if (computeBandValue(band, false, value)) {
        bandLevels[band] = value;
        bandDirty[band] = false;
        refreshed = true;
    }
    if (computeBandValue(band, true, value))
        bandPeaks[band] = value;
    return refreshed;
}

// Uses only bands that are fresh in every channel holding a cell for them. If channels 0 and 1
// both have bands 0 and 1 and channel 1's cell in band 1 runs out, channel 0 is combined from band
// 0 alone.
bool CLevelMeterListener::computeChannelValue(int32_t channel, bool peak, double& out)
{
    const auto& arrays = peak ? channelBandPeaks : channelBandLevels;
    if (channel < 0 || channel >= static_cast<int32_t>(arrays.size()) ||
        !channelCellMap.isAllFresh(channel, &bandCellMap)) {
        out = floorValue;
        return false;
    }
    std::vector<double> values;
    const std::vector<double>& bands = arrays[channel];
    for (int32_t b = 0; b < static_cast<int32_t>(bands.size()); ++b)
        if (bandCellMap.isAllFresh(b, nullptr))
            values.push_back(bands[b]);
    return combineValues(values, out);
}

bool CLevelMeterListener::computeBandValue(int32_t band, bool peak, double& out)
{
    if (!bandCellMap.isAllFresh(band, &channelCellMap)) {
        out = floorValue;
        return false;
    }
    const auto& arrays = peak ? channelBandPeaks : channelBandLevels;
    std::vector<double> values;
    // clearBandValues empties the channel arrays without touching channelCellMap, so a fresh
    // channel may have no entry for this band; the size test skips it.
    for (int32_t c = 0; c < static_cast<int32_t>(arrays.size()); ++c)
        if (channelCellMap.isAllFresh(c, nullptr) && static_cast<int32_t>(arrays[c].size()) > band)
            values.push_back(arrays[c][band]);
    return combineValues(values, out);
}

// Works on values before the decibel conversion. For 3 and 4 the sum is 7, the average 3.5 and the
// root mean square about 3.54. Without an owner the values are summed.
bool CLevelMeterListener::combineValues(const std::vector<double>& values, double& out) const
{
    if (values.empty()) {
        out = floorValue;
        return false;
    }
    const int32_t mode = owner != nullptr ? owner->comboMode : CLevelMeterListenerOwner::comboSum;
    const auto n = static_cast<double>(values.size());
    double result = 0.0;
    switch (mode) {
    case CLevelMeterListenerOwner::comboSum:
    case CLevelMeterListenerOwner::comboAvg:
        for (double v : values)
            result += v;
        out = mode == CLevelMeterListenerOwner::comboAvg ? result / n : result;
        return true;
    case CLevelMeterListenerOwner::comboMax:
        result = -1e8;
        for (double v : values)
            result = std::max(result, v);
        out = result;
        return true;
    case CLevelMeterListenerOwner::comboMin:
        result = 1e8;
        for (double v : values)
            result = std::min(result, v);
        out = result;
        return true;
    case CLevelMeterListenerOwner::comboRms:
        for (double v : values)
            result += v * v;
        out = std::sqrt(result / n);
        return true;
    // An unknown mode succeeds with 0.
    default:
        out = 0.0;
        return true;
    }
}

// Fills out even when the result is false, so a channel that is not current still yields its
// stored value.
bool CLevelMeterListener::getChannelValue(int32_t channel, bool peak, CMeterValue& out)
{
    const int32_t count = channelCount();
    if (count == 0 || channel < 0 || channel >= count) {
        out = {true, kSilenceDb};
        return false;
    }
    if (peak) {
        out = channelPeaks[channel];
    } else {
        // Levels lie channel by channel: with 2 channels and 6 levels, n is 3 and channel 1
        // averages entries 3 to 5. Decibels are averaged as decibels.
        const int32_t n = static_cast<int32_t>(channelLevels.size()) / count;
        double sum = 0.0;
        for (int32_t i = 0; i < n; ++i)
            sum += channelLevels[channel * n + i].value;
        out.value = n > 0 ? sum / n : kSilenceDb;
        out.positive = n > 0 ? channelLevels[channel * n + n - 1].positive : true;
    }
    return isChannelCurrent(channel);
}

// Goes back to initBandCount but lifts the fixing, so later records may add bands again.
void CLevelMeterListener::resetValues()
{
    bandCountFixed = false;
    bandCellMap.map.clear();
    channelCellMap.map.clear();
    if (audioChannelsList != nullptr)
        setChannelCount(audioChannelsList->values.count(), 1);
    setBandCount(initBandCount, false);
    // The cell maps are empty: clearing a band's cells enters its key without cells.
    clearBandValues();
    for (int32_t c = 0; c < channelCount(); ++c)
        channelCellMap.cellsOf(c);
}

// Channel rows are emptied, not zeroed; storeMeterValues grows them again. The bands already hold
// floorValue, so none is left dirty.
void CLevelMeterListener::clearBandValues()
{
    for (int32_t b = 0; b < bandCount(); ++b) {
        bandLevels[b] = floorValue;
        bandPeaks[b] = floorValue;
        bandDirty[b] = false;
        bandCellMap.clearCells(b);
    }
    for (auto& bands : channelBandPeaks)
        bands.clear();
    for (auto& bands : channelBandLevels)
        bands.clear();
}

// The band map is visited only when no channel cell ran out, so a record's band cell turns stale
// on a later call than its channel cell.
bool CLevelMeterListener::expireCells(double timeout)
{
    if (channelCellMap.expire(timeout, uiClock))
        return true;
    return bandCellMap.expire(timeout, uiClock);
}

} // namespace qor
