/*
 * Takes in meter records, ages the stored values and tells the owner about both. A record enters
 * at processVizData, which filters it, maps it to a display channel, stores it and then reports.
 * Ageing goes through expireAndReport, entered from onUpdateTimer or, while the exchange rests,
 * from onVizRestTick. Records can be stored as soon as init has registered the listener, but the
 * owner gets no value notices until attachToOwner has set listenerIndex.
 */
#include "CLevelMeterListener.h"

#include "CLevelMeterListenerOwner.h"
#include "CVizExchange.h"

#include "Audio/Viz/CAudioVizDataMeter.h"

#include "Core/CAttrMap.h"
#include "Core/CErrorTrace.h"
#include "Core/CLogListener.h"
#include "Core/CObjectClass.h"
#include "Core/CTimer.h"
#include "UI/Parameters/CParamGroupSelector.h"
#include "UI/Parameters/CValueList.h"

namespace qor {

namespace {
constexpr const char* kSourcePath = "Sources/UI/Meters/CLevelMeterListener";
} // namespace

CObject* CLevelMeterListener::create(CObjectClass* record)
{
    auto* object = new CLevelMeterListener();
    object->classRecord = record;
    object->commandMap = &record->commands;
    object->pendingSetters = nullptr;
    return object;
}

// init, initChilds and attachToOwner subscribe with these same command names, so a name changed
// here has to change there too.
void CLevelMeterListener::registerHandlers(CObjectClass* record)
{
    CObject::registerHandlers(record);
    record->registerCommand("audio-channels-list-update",
                            QOR_COMMAND_HANDLER(CLevelMeterListener, onAudioChannelsListUpdate, kSourcePath));
    record->registerCommand("group-per-channel-list-update",
                            QOR_COMMAND_HANDLER(CLevelMeterListener, onGroupPerChannelListUpdate, kSourcePath));
    record->registerCommand("update-timer", QOR_COMMAND_HANDLER(CLevelMeterListener, onUpdateTimer, kSourcePath));
}

CErrorTrace* CLevelMeterListener::init()
{
    if (CErrorTrace* chain = CObject::init())
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    if (CErrorTrace* chain = findObjectChecked(owner, CString("^")))
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    groupSelector.setup(this, CString("group-selector"), true);
    groupSelector.setReportMissing(true);
    floorValue = 0.0;
    bandCountFixed = false;
    initBandCount = getAttrInt(CString("init-band-count"));
    vizName = getAttr(CString("viz-name"));
    if (vizName.isEmpty())
        return appendError(nullptr, QOR_HERE, fullName,
                           CString("@qorstr_CLevelMeterListener_init_NoVizName Visual object name is not defined."));
    exchange.setup(this, CString("ui.viz-exchange"), false);
    exchange.setReportMissing(true);
    if (CVizExchange* found = exchange.get())
        found->addVizListener(this, vizName, -1, -1, -1);
    inactiveTimeout = getAttrDouble(CString("inactive-timeout"));
    // Written as a negation so that a timeout that is not a number also means no timer.
    // updateTimer then stays null, and the casts that use it skip their work.
    if (!(inactiveTimeout > 0.01))
        return nullptr;
    CAttrMap arguments;
    arguments[CString("interval")].setDouble(inactiveTimeout);
    CTimer* timer = nullptr;
    if (CErrorTrace* chain =
            createChild(timer, getAttr(CString("timer-tag")), CString("update-timer"), false, nullptr, &arguments))
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    updateTimer = timer;
    listenObject(timer->fullName, CString("tick"), CString("update-timer"));
    return nullptr;
}

CErrorTrace* CLevelMeterListener::initChilds()
{
    if (CErrorTrace* chain = CObject::initChilds())
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    groupPerChannelLink.setup(this, CString(".group-per-channel-values"), false,
                              CString("group-per-channel-list-update"));
    groupPerChannelLink.listen(CString("values-changed"), CString("group-per-channel-list-update"));
    groupPerChannelLink.resolve();
    return nullptr;
}

void CLevelMeterListener::detach()
{
    // init can return before exchange.setup has run; the owner test keeps such an object from
    // looking up a target that was not set up.
    if (CVizExchange* found = exchange.owner() != nullptr ? exchange.get() : nullptr)
        found->removeVizListener(this, vizName);
    CObject::detach();
}

void CLevelMeterListener::attachToOwner(int32_t index, CValueList* list)
{
    // The index is set before clearVizData, which would otherwise reset the store without
    // notifying the owner. A null list leaves audioChannelsList as it is.
    listenerIndex = index;
    if (list != nullptr) {
        audioChannelsList = list;
        listenObject(list->fullName, CString("values-changed"), CString("audio-channels-list-update"));
    }
    if (audioChannelsList != nullptr || initBandCount > 0)
        clearVizData();
}

void CLevelMeterListener::setFrozen(bool flag)
{
    // The flag has to drop before the clear, because clearVizData returns at once while frozen.
    frozen = flag;
    if (!flag)
        clearVizData();
}

CErrorTrace* CLevelMeterListener::onAudioChannelsListUpdate()
{
    clearVizData();
    return nullptr;
}

CErrorTrace* CLevelMeterListener::onGroupPerChannelListUpdate()
{
    CValueList* list = groupPerChannelLink.resolve();
    if (list == nullptr)
        return nullptr;
    groupPerChannel.clear();
    for (int i = 0; i < list->values.count(); ++i) {
        bool ok = false;
        const int value = list->values[i].toInt(0, &ok);
        // An entry that is not a number still takes its place as -1, so later entries keep their
        // channel index: 0, x, 2 becomes 0, -1, 2.
        groupPerChannel.push_back(ok ? value : -1);
    }
    if (owner != nullptr)
        owner->rebuildThresholds();
    return nullptr;
}

void CLevelMeterListener::sleepUpdateTimerWhenDone()
{
    auto* timer = dynamic_cast<CTimer*>(updateTimer);
    if (timer != nullptr && !channelCellMap.hasFreshCells() && !bandCellMap.hasFreshCells())
        timer->sleep();
}

bool CLevelMeterListener::isExchangeResting()
{
    CVizExchange* found = exchange.owner() != nullptr ? exchange.get() : nullptr;
    return found != nullptr && found->isResting();
}

CErrorTrace* CLevelMeterListener::onUpdateTimer()
{
    // While the exchange rests its tick ages the cells (onVizRestTick): one timer instead of two.
    if (isExchangeResting()) {
        // Sleeps even when fresh cells remain. Once the exchange no longer rests, the next stored
        // record wakes the timer again.
        if (auto* timer = dynamic_cast<CTimer*>(updateTimer))
            timer->sleep();
        return nullptr;
    }
    return expireAndReport();
}

void CLevelMeterListener::onVizRestTick()
{
    if (CErrorTrace* chain = expireAndReport())
        logErrorsAndDelete(chain);
}

CErrorTrace* CLevelMeterListener::expireAndReport()
{
    if (inactiveTimeout < 0.01 || !expireCells(inactiveTimeout)) {
        sleepUpdateTimerWhenDone();
        return nullptr;
    }
    sleepUpdateTimerWhenDone();
    // One stale cell can end the whole display. If channels 0 and 1 share only band 0 and channel
    // 1 goes stale, band 0 is no longer complete, so channel 0 has no cell that counts; neither
    // channel is current and everything is cleared.
    bool anyCurrent = false;
    for (auto& channel : channelCellMap.map)
        anyCurrent = anyCurrent || channelCellMap.isAllFresh(channel.key, &bandCellMap);
    if (!anyCurrent) {
        clearVizData();
        return nullptr;
    }
    if (listenerIndex < 0 || owner == nullptr)
        return nullptr;
    // No single band or record is behind this notice, so both band and time are passed as -1.
    owner->onBandValue(listenerIndex, -1, -1.0);
    if (CErrorTrace* chain = owner->onValuesChanged())
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    return nullptr;
}

bool CLevelMeterListener::reportChanged()
{
    // owner is used unchecked, so callers test it first. A failed report is logged and counts as a
    // visible change.
    if (CErrorTrace* chain = owner->onValuesChanged()) {
        logErrorsAndDelete(chain);
        return true;
    }
    return owner->shownChanged;
}

void CLevelMeterListener::clearVizData()
{
    if (frozen)
        return;
    resetValues();
    if (listenerIndex < 0 || owner == nullptr)
        return;
    owner->onChannelValue(listenerIndex, -1, 0.0);
    owner->onBandValue(listenerIndex, -1, -1.0);
    reportChanged();
}

bool CLevelMeterListener::processVizData(const CString& name, CAudioVizData* record)
{
    if (frozen || owner == nullptr || name != vizName)
        return false;
    auto* meter = dynamic_cast<CAudioVizDataMeter*>(record);
    if (meter == nullptr)
        return false;
    CParamGroupSelector* selector = groupSelector.get();
    if (selector == nullptr)
        return false;
    if (meter->group != selector->groupIndex && !owner->isShowAllChannels(meter->group))
        return false;
    int32_t band = meter->position;
    if (band < 0 || band >= kMaxIndex || meter->channel < 0 || meter->channel >= kMaxIndex)
        return false;
    // With acceptSingleBand = 3, band 3 is stored as band 0 and other bands are dropped.
    if (owner->acceptSingleBand >= 0) {
        if (band != owner->acceptSingleBand)
            return false;
        band = 0;
    }
    int32_t display = meter->channel;
    int32_t count = 0;
    if (audioChannelsList != nullptr) {
        count = audioChannelsList->values.count();
        CString text;
        // Routing goes by letter: channel 0 looks for "A", channel 1 for "B". With a list of "B",
        // "A", channel 0 is shown at index 1; a channel whose letter is not listed keeps display
        // -1 and is not stored.
        text.appendChar(static_cast<uint16_t>(65 + meter->channel));
        display = -1;
        for (int i = 0; i < count && display < 0; ++i)
            if (audioChannelsList->values[i] == text)
                display = i;
    } else {
        count = std::max(channelCount(), meter->channel + 1);
    }
    // The count is updated before the store, and a change of it is reported back even when the
    // record itself has no place to go.
    const bool recounted = setChannelCount(count, 1);
    if (count < 1 || display < 0)
        return recounted;
    bool refreshed = false;
    if (!storeMeterValues(display, band, meter->firstValue, meter->secondValue, refreshed))
        return false;
    // A fresh cell waits to expire: on the update timer, or on the resting exchange's tick.
    if (auto* timer = dynamic_cast<CTimer*>(updateTimer); timer != nullptr && !isExchangeResting())
        timer->wake();
    if (listenerIndex < 0)
        return false;
    if (refreshed)
        owner->onChannelValue(listenerIndex, display, meter->time);
    // Only bands whose level was really recomputed are announced. The channel and band notices
    // come first, then one reportChanged covers them together.
    for (int32_t b = 0; b < static_cast<int32_t>(bandDirty.size()); ++b)
        if (bandDirty[b] && refreshBandValues(b))
            owner->onBandValue(listenerIndex, b, meter->time);
    return reportChanged();
}

} // namespace qor
