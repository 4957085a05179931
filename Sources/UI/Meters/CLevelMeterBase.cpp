/*
 * Turns the first listener's channel values into read-out texts and passes parameter changes on to
 * the listeners and thresholds. init reads the attributes first, because the later steps depend on
 * flags such as hasThresholdBridge and multibandDisplay. In initChilds the listeners are collected
 * before the thresholds are built, as those are read through the first listener's channel groups.
 * From then on onValuesChanged does the work: it clears shownChanged, fills the optional value
 * list, then combines the channels into the two sum texts. Each text it sets comes from
 * formatValue and is compared as a string with the old one.
 */
#include "CLevelMeterBase.h"

#include "CLevelMeterListener.h"

#include "Core/CAttrMap.h"
#include "Core/CErrorTrace.h"
#include "Core/CLogListener.h"
#include "Core/CObjectClass.h"
#include "Core/CStringArray.h"
#include "UI/Parameters/CParamBridge.h"
#include "UI/Parameters/CUIParam.h"
#include "UI/Parameters/CValueList.h"
#include "UI/Parameters/CValueListAudio.h"

#include <algorithm>
#include <cmath>

namespace qor {

namespace {

constexpr const char* kSourcePath = "Sources/UI/Meters/CLevelMeterBase";

// Zero gives 1 as well, so a root can be multiplied by the result without a special case.
double signOf(double x)
{
    return x < 0.0 ? -1.0 : 1.0;
}

// A small negative value rounds to "-0.0" while its positive twin reads "0.0": a read-out that
// hovers about zero would flicker between the two. A text that starts with "-" and holds a zero
// but no other digit loses its sign ("-0.0 dB" reads "0.0 dB"; "-inf" stays).
void dropNegativeZeroSign(CString& text)
{
    if (text.length() < 2 || text.charAt(0) != '-')
        return;
    bool zero = false;
    for (int i = 1; i < text.length(); ++i) {
        const auto c = text.charAt(i);
        // A digit from 1 to 9 shows that the number is still negative after rounding: "-0.1" keeps
        // its sign, while -0.04 printed with "%.1f" gives "-0.0" and loses it.
        if (c >= '1' && c <= '9')
            return;
        zero = zero || c == '0';
    }
    if (zero)
        text = text.mid(1, text.length() - 1);
}

// Order counts, since entry i belongs to channel i; the counts are compared first so that the loop
// stays inside both arrays.
bool sameTexts(const CStringArray& a, const CStringArray& b)
{
    if (a.count() != b.count())
        return false;
    for (int i = 0; i < a.count(); ++i)
        if (a[i] != b[i])
            return false;
    return true;
}

} // namespace

CObject* CLevelMeterBase::create(CObjectClass* record)
{
    auto* object = new CLevelMeterBase();
    object->classRecord = record;
    // The command map is pointed at inside the class record, not copied, so the record has to
    // outlive the object.
    object->commandMap = &record->commands;
    object->pendingSetters = nullptr;
    return object;
}

void CLevelMeterBase::registerHandlers(CObjectClass* record)
{
    CView::registerHandlers(record);
    record->registerAttribute("accept-single-band",
                              QOR_ATTR_SETTER(CLevelMeterBase, attrAcceptSingleBand, kSourcePath));
    record->registerCommandWithArgs("freeze", QOR_COMMAND_ARGS_HANDLER(CLevelMeterBase, onFreeze, kSourcePath));
}

CErrorTrace* CLevelMeterBase::init()
{
    if (CErrorTrace* chain = CView::init())
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    acceptSingleBand = getAttrInt(CString("accept-single-band"));
    exportPeaks = getAttrBool(CString("is-export-peaks"));
    inverted = getAttrBool(CString("is-inverted"));
    multibandDisplay = getAttrBool(CString("is-multiband-display"));
    rawData = getAttrBool(CString("is-raw-data"));
    // Only whether the attribute holds text matters; without it rebuildThresholds returns at once.
    hasThresholdBridge = !getAttr(CString("threshold-bridge")).isEmpty();
    zeroBase = getAttrBool(CString("is-zerobase"));
    outFormat = getAttr(CString("out-format"));
    // Without the attribute outFloor keeps kInfBelow, and formatValue then has one limit, -300.
    if (!getAttr(CString("out-floor")).isEmpty())
        outFloor = getAttrDouble(CString("out-floor"));
    outValueList.setup(this, CString("out-value-list"), true);
    return nullptr;
}

CErrorTrace* CLevelMeterBase::initChilds()
{
    if (CErrorTrace* chain = CView::initChilds())
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    if (CErrorTrace* chain = initListeners())
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    // Needs the listeners collected just above; with none it returns early and the error below is
    // reported.
    rebuildThresholds();
    if (listeners.empty())
        return appendError(
            nullptr, QOR_HERE, fullName,
            CString("@qorstr_CLevelMeterBase_init_NoListeners At least one listener object is required."));
    // The parameter may have registered before the listeners were collected, and registration only
    // stores its pointer, so its element count is handed to them now. The call is virtual: a
    // derived meter's handler runs.
    if (corrFreqsParam != nullptr)
        return onUIParamChange(corrFreqsParam, 0, 0);
    return nullptr;
}

// Turns "combo-mode" into its index in kModes ("avg" gives 3) and then numbers the listener
// children. An unknown or empty mode fails before the listener list is touched.
CErrorTrace* CLevelMeterBase::initListeners()
{
    needsRebuild = true;
    static const char* const kModes[] = {"sum", "max", "min", "avg", "rms"};
    const CString& mode = getAttr(CString("combo-mode"));
    comboMode = -1;
    for (int32_t i = 0; i < 5 && comboMode < 0; ++i)
        if (mode == kModes[i])
            comboMode = i;
    // Even on failure the member is left at a valid mode instead of the -1 used for the search.
    if (comboMode < 0) {
        comboMode = comboSum;
        return appendError(nullptr, QOR_HERE, fullName,
                           CString("@qorstr_CLevelMeterBase_init_InvalidComboMode Invalid combo mode."));
    }
    // Stays null unless routing is on and a list is named; the listeners are then attached with
    // null.
    CValueList* channels = nullptr;
    if (getAttrBool(CString("use-channel-routing")) && !getAttr(CString("audio-channels-list")).isEmpty()) {
        if (CErrorTrace* chain = findObjectByAttr(channels, CString("audio-channels-list"), true))
            return appendError(chain, QOR_HERE, fullName, g_emptyString);
    }
    listeners.clear();
    for (int i = 0; i < children.count(); ++i) {
        auto* listener = dynamic_cast<CLevelMeterListener*>(static_cast<CObject*>(*children.at(i)));
        if (listener == nullptr)
            continue;
        listeners.push_back(listener);
        // The index is the position in listeners, not in children: with one other child first and
        // two listeners after it, the listeners get 0 and 1.
        listener->attachToOwner(static_cast<int32_t>(listeners.size()) - 1, channels);
    }
    return nullptr;
}

void CLevelMeterBase::detach()
{
    // Switches off the source of the latest freeze command before the view itself detaches. A
    // failure is only logged, because detach returns nothing and must still go on.
    if (CObject* source = freezeSource.owner() != nullptr ? freezeSource.resolve() : nullptr) {
        if (CErrorTrace* chain = source->setAttrInt(CString("is-active"), 0, true))
            logErrorsAndDelete(chain);
    }
    CView::detach();
}

CErrorTrace* CLevelMeterBase::attrAcceptSingleBand(CAttrValue& value)
{
    acceptSingleBand = value.getInt(0);
    // The setting selects the element read from the threshold parameters, so they have to be read
    // again.
    rebuildThresholds();
    return nullptr;
}

CErrorTrace* CLevelMeterBase::onFreeze(CAttrMap& args)
{
    const CAttrValue* source = args.findValue(CString("source"));
    freezeSource.setup(this, source != nullptr ? source->toString() : CString(), false);
    const CAttrValue* state = args.findValue(CString("state"));
    // A missing "state" counts as false and therefore freezes.
    const bool unfreeze = state != nullptr && state->getBool(false);
    for (CLevelMeterListener* listener : listeners)
        listener->setFrozen(!unfreeze);
    return nullptr;
}

void CLevelMeterBase::onRegisterUIParam(CUIParam* param)
{
    const CString& name = param->getAttr(CString("name"));
    if (name == "ui-param-corr-freqs")
        corrFreqsParam = param;
    else if (name == "ui-param-show-all-channels")
        showAllChannelsParam = param;
    else if (name == "ui-param-threshold")
        thresholdParam = param;
    else if (name == "ui-param-threshold-enabled")
        thresholdEnabledParam = param;
}

CErrorTrace* CLevelMeterBase::onUIParamChange(CUIParam* param, int32_t, int32_t)
{
    if (param == nullptr)
        return nullptr;
    if (param == corrFreqsParam) {
        const int32_t n = param->getElementCount(-1);
        for (CLevelMeterListener* listener : listeners) {
            if (multibandDisplay)
                listener->setBandCount(n, true);
            else
                listener->setChannelCount(n, 1);
        }
        // The first listener's channel count may have changed, and the thresholds are built from
        // its channels.
        rebuildThresholds();
        return nullptr;
    }
    if (param == showAllChannelsParam) {
        // The stored number serves as a switch: above 0.5 is on.
        showAllChannels = param->getStoredValues(0, -1).v[0] > 0.5;
        return nullptr;
    }
    if (param == thresholdParam || param == thresholdEnabledParam)
        rebuildThresholds();
    return nullptr;
}

void CLevelMeterBase::rebuildThresholds()
{
    if (!hasThresholdBridge || listeners.empty())
        return;
    // Cleared and invalidated before the exits below, so that switching the threshold off leaves
    // an empty map and also removes the markers already drawn.
    thresholds.clear();
    invalidate();
    // A negative band setting reads element 0.
    const int element = std::max(acceptSingleBand, 0);
    if (thresholdEnabledParam != nullptr && thresholdEnabledParam->getStoredValues(element, -1).v[0] < 0.5)
        return;
    // Without the threshold parameter no channel has a threshold to read.
    if (thresholdParam == nullptr)
        return;
    CLevelMeterListener* first = listeners.front();
    int32_t key = 0;
    for (int32_t c = 0; c < first->channelCount(); ++c) {
        // A channel beyond the end of groupPerChannel is treated like one of group -1: it gets no
        // threshold.
        const int32_t group = c < static_cast<int32_t>(first->groupPerChannel.size()) ? first->groupPerChannel[c] : -1;
        if (group == -1)
            continue;
        // Value number group of the element; a value number the parameter does not carry reads 0.
        CString text;
        if (thresholdParam->bridge == nullptr || group == 0)
            thresholdParam->getValueText(element, text, -1, -1);
        else if (group > 0 && group < thresholdParam->getValuesPerElement())
            thresholdParam->bridge->getValueText(thresholdParam->group, thresholdParam->element + element, group, text,
                                                 -1);
        // Keys count the channels that have a group, not the channel numbers: groups 0, -1, 1 give
        // keys 0 and 1.
        thresholds.findOrInsert(key++)->value = CUIParam::readDecimal(text);
    }
}

CString CLevelMeterBase::formatValue(double value) const
{
    // Both limits apply: with outFloor -60 a value of -61 reads "-inf", and with outFloor -350 a
    // value of -320 does so too.
    if (value < outFloor || value < kInfBelow)
        return CString("-inf");
    CString out;
    if (!CValueListAudio::formatScaleValue(outFormat, value, out))
        (void)CValueListAudio::formatScaleValue(CString("%.1f"), value, out);
    // Done before the cut, so that it sees every digit printed.
    dropNegativeZeroSign(out);
    if (out.length() > kTextBytes - 1)
        out = out.mid(0, kTextBytes - 1);
    return out;
}

CErrorTrace* CLevelMeterBase::onValuesChanged()
{
    shownChanged = false;
    CLevelMeterListener* first = listeners.empty() ? nullptr : listeners.front();
    const int32_t n = first != nullptr ? first->channelCount() : 0;
    if (CValueList* list = outValueList.owner() != nullptr ? outValueList.resolve() : nullptr) {
        // The first current channel lends its value to channels whose own read fails. With no
        // current channel texts stays empty, which empties a list that held entries.
        int32_t firstCurrent = -1;
        for (int32_t c = 0; c < n && firstCurrent < 0; ++c)
            if (first->isChannelCurrent(c))
                firstCurrent = c;
        CStringArray texts;
        for (int32_t j = 0; j < n && firstCurrent >= 0; ++j) {
            CLevelMeterListener::CMeterValue value{true, -400.0};
            if (!first->getChannelValue(j, exportPeaks, value))
                first->getChannelValue(firstCurrent, exportPeaks, value);
            texts.add(formatValue(value.value));
        }
        // Texts that read as before change nothing shown: nothing is told, nothing redrawn.
        if (!sameTexts(texts, list->values)) {
            shownChanged = true;
            if (CErrorTrace* chain = list->setValues(texts))
                return appendError(chain, QOR_HERE, fullName, g_emptyString);
        }
    }
    // Counted before the sums because it divides every term; at 0 the loop below is skipped and
    // both sums stay 0.
    completeChannelCount = 0;
    for (int32_t c = 0; c < n; ++c)
        completeChannelCount += first->isChannelCurrent(c) ? 1 : 0;
    double p = 0.0;
    double v = 0.0;
    for (int32_t j = 0; j < n && completeChannelCount >= 1; ++j) {
        double peak = 0.0;
        double level = 0.0;
        if (first->computeChannelValue(j, true, peak) && first->computeChannelValue(j, false, level)) {
            // Squares that keep their sign: 0.6 and 0.8 on two channels give 0.18 + 0.32 = 0.5,
            // root 0.707, while 0.8 and -0.6 give 0.14, root 0.374.
            p += peak * std::fabs(peak) / completeChannelCount;
            v += level * std::fabs(level) / completeChannelCount;
        }
    }
    const double peak = signOf(p) * std::sqrt(std::fabs(p));
    const double level = signOf(v) * std::sqrt(std::fabs(v));
    // The sign is kept apart in the positive flag, since a decibel figure cannot carry it.
    const CLevelMeterListener::CMeterValue sumPeakValue = CLevelMeterListener::toMeterValue(peak, isRawData());
    const CLevelMeterListener::CMeterValue sumLevelValue = CLevelMeterListener::toMeterValue(level, isRawData());
    sumPeakPositive = sumPeakValue.positive;
    sumPeak = sumPeakValue.value;
    sumValuePositive = sumLevelValue.positive;
    sumValue = sumLevelValue.value;
    // Comes after the value list, so a failed list update leaves the sum texts as they were.
    if (CErrorTrace* chain = setSumText(CString("sum-peak"), sumPeak))
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    if (CErrorTrace* chain = setSumText(CString("sum-value"), sumValue))
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    return nullptr;
}

CErrorTrace* CLevelMeterBase::setSumText(const CString& name, double value)
{
    const CString text = formatValue(value);
    if (getAttr(name) == text)
        return nullptr;
    // Combined with the old flag, so that an unfollowed sum does not clear what the list or the
    // other sum raised.
    shownChanged = shownChanged || isFollowed(name);
    return setAttributeText(name, text, true);
}

// One binding that holds the name is enough. A text without a follower is still set, but does not
// count as shown.
bool CLevelMeterBase::isFollowed(const CString& name) const
{
    for (const auto& binding : attrBindings)
        if (binding.value.find(name) != nullptr)
            return true;
    return false;
}

} // namespace qor
