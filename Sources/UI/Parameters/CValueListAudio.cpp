/*
 * Fills a value list from the audio side, where "mode" picks the source: counts of the interface
 * client, texts of UI parameters or a numeric scale. init checks the mode, subscribes to the
 * client event that fits and creates child parameters, which register back into params. Parameter,
 * group and client changes all end in the base class's rebuild, which calls collectValues here.
 * isReady gates the result: while it is false the list is empty. The bindings in init come before
 * the parameters, because those register with the list while they are being made.
 */
#include "CValueListAudio.h"

#include "CParamGroupSelector.h"
#include "CUIParam.h"

#include "Audio/Link/CAudioInterfaceClient.h"

#include "Core/CAttrMap.h"
#include "Core/CLogListener.h"
#include "Core/RoundHalfAway.h"

#include <cstdio>

namespace qor {

namespace {

constexpr const char* kSourcePath = "Sources/UI/Parameters/CValueListAudio";

// The index of a name becomes the mode number in init, so the order must match the mode constants,
// and the loop bound of 10 there must match the length.
const char* const kModeNames[] = {"manual",           "audio-groups",      "audio-curgroup", "audio-channels",
                                  "audio-ins",        "audio-min-max",     "audio-outs",     "audio-routing-labels",
                                  "audio-enum-value", "audio-param-values"};

} // namespace

CObject* CValueListAudio::create(CObjectClass* record)
{
    auto* object = new CValueListAudio();
    object->classRecord = record;
    object->commandMap = &record->commands;
    object->pendingSetters = nullptr;
    return object;
}

void CValueListAudio::registerHandlers(CObjectClass* record)
{
    CValueList::registerHandlers(record);
    record->registerAttribute("routing-label-show-all-groups",
                              QOR_ATTR_SETTER(CValueListAudio, attrRoutingLabelShowAllGroups, kSourcePath));
    record->registerAttribute("value-count", QOR_ATTR_SETTER(CValueListAudio, attrValueCount, kSourcePath));
    record->registerCommandWithArgs("group-change",
                                    QOR_COMMAND_ARGS_HANDLER(CValueListAudio, onGroupChange, kSourcePath));
}

void CValueListAudio::bindGroupSelector()
{
    groupSelector.setup(this, CString("group-selector"), true);
    groupSelector.setReportMissing(true);
    groupSelector.listen(CString("group-change"), CString("group-change"));
    // The index is read at once because the listener hears only later changes. Without a selector
    // currentGroup keeps its value.
    if (CParamGroupSelector* selector = groupSelector.get())
        currentGroup = selector->groupIndex;
}

CErrorTrace* CValueListAudio::createParam(const char* name, const CString& bridgePath, bool withSelector)
{
    // Handed to ownedArguments before createChild runs, so the destructor frees it even if the
    // creation fails.
    CAttrMap* arguments = new CAttrMap();
    (*arguments)[CString("bridge")].setText(bridgePath);
    // Passes on the list's own selector path, so that the child is given the same one.
    if (withSelector)
        (*arguments)[CString("group-selector")].setText(getAttr(CString("group-selector")));
    CUIParam* param = nullptr;
    const CString tag(getAttr(CString("ui-param-tag")));
    // The child keeps its run-time attributes for its life; the list owns them as its own.
    ownedArguments.append(arguments);
    if (CErrorTrace* chain =
            createChild(param, tag.isEmpty() ? CString("ui:ui-param") : tag, CString(name), false, arguments, nullptr))
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    return nullptr;
}

CValueListAudio::~CValueListAudio()
{
    // The array is read as plain pointers, so each map is deleted by hand.
    for (int i = 0; i < ownedArguments.count(); ++i)
        delete ownedArguments.getAs<CAttrMap>(i);
}

CErrorTrace* CValueListAudio::init()
{
    // The base reads the separator and the flags that collectValues later relies on, so it goes
    // first.
    if (CErrorTrace* chain = CValueList::init())
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    const CString modeText(getAttr(CString("mode")));
    // Stays -1 when no name matches, which an empty text does not either, and init then fails.
    mode = -1;
    for (int i = 0; i < 10; ++i) {
        if (modeText == kModeNames[i])
            mode = i;
    }
    if (mode < 0)
        return appendError(nullptr, QOR_HERE, fullName,
                           CString("@qorstr_CValueListAudio_init_InvalidMode Invalid value list mode specified: %1"),
                           modeText);
    isHideReserve = getAttrBool(CString("is-hide-reserve"));
    switch (mode) {
    case modeCurrentGroup:
        // setActivity cannot make the list ready until each key in requiredKeys has an entry in
        // params.
        requiredKeys.add(keyGroupNames);
        bindGroupSelector();
        break;
    case modeMinMax: {
        format = getAttr(CString("format"));
        maxValue = getAttrDouble(CString("max-value"));
        minValue = getAttrDouble(CString("min-value"));
        const CString id(getAttr(CString("format-id")));
        // "knob-circle" gives 1, "automation-string" and "normal" give 2, and any other text gives
        // -1. In collectValues -1 asks for the parameter's own element texts, while 1 and 2 are
        // text modes for formatting positions along its range.
        textMode = id == "knob-circle" ? 1 : id == "automation-string" || id == "normal" ? 2 : -1;
        break;
    }
    case modeEnumValue:
    case modeParamValues:
        requiredKeys.add(keyValue);
        break;
    case modeGroups:
    case modeChannels:
    case modeIns:
    case modeOuts:
    case modeRoutingLabels: {
        interfaceClient.setup(this, CString("ui.interface-client"), false);
        interfaceClient.setReportMissing(true);
        // These five modes count or subscribe through the client, so without one init stops here.
        if (interfaceClient.resolve() == nullptr)
            return appendError(
                nullptr, QOR_HERE, fullName,
                CString("@qorstr_CValueListAudio_updateValues_NoInterfaceClient Unable to locate interface client."));
        // Input, output and routing modes share the last event.
        const char* event = mode == modeGroups     ? "update-group-count"
                            : mode == modeChannels ? "update-internal-channel-count"
                                                   : "update-io-channel-counts";
        if (mode == modeGroups)
            requiredKeys.add(keyGroupNames);
        if (mode == modeRoutingLabels) {
            // These four must be present. The pairs, sidechain and mute parameters made further
            // down are optional and therefore not listed.
            for (int32_t key : {keyInRouting, keyGroupNames, keyInChannelNames, keyGrouping})
                requiredKeys.add(key);
            const CString labelMode(getAttr(CString("routing-label-mode")));
            const char* const names[] = {"full",
                                         "active-channels",
                                         "active-channel-names",
                                         "active-groups",
                                         "active-groups-with-channels",
                                         "active-group-per-channel"};
            routingLabelMode = -1;
            for (int i = 0; i < 6; ++i) {
                if (labelMode == names[i])
                    routingLabelMode = i;
            }
            if (routingLabelMode < 0)
                return appendError(nullptr, QOR_HERE, fullName,
                                   CString("@qorstr_CValueListAudio_init_InvalidRoutingLabelMode Invalid routing "
                                           "label mode specified: %1"),
                                   labelMode);
            // The two modes excepted here get no selector, so currentGroup does not follow one for
            // them.
            if (routingLabelMode != routingActiveGroups && routingLabelMode != routingActiveGroupsWithChannels)
                bindGroupSelector();
        }
        // Subscribes only after the checks above, so a refused label mode leaves no listener
        // behind. The event runs the base class's "update-values" command, which rebuilds.
        interfaceClient.listen(CString(event), CString("update-values"));
        interfaceClient.resolve();
        break;
    }
    default:
        break;
    }
    // The UI parameters, each registering with the list while it is made.
    CErrorTrace* chain = nullptr;
    const CString own(getAttr(CString("bridge")));
    switch (mode) {
    case modeGroups:
    case modeCurrentGroup:
        chain = createParam("ui-param-group-names", CString("ui.group-names-bridge"), false);
        break;
    case modeIns:
        chain = createParam("ui-param-in-channel-names", CString("ui.in-channel-names-bridge"), false);
        break;
    case modeMinMax:
    case modeEnumValue:
    case modeParamValues:
        // Without a "bridge" nothing is made: the min-max mode then formats its scale itself, and
        // the other two wait for a "ui-param-value" to register.
        if (!own.isEmpty())
            chain = createParam("ui-param-value", own, true);
        break;
    case modeRoutingLabels: {
        struct Made {
            const char* name;
            const char* bridge;
            bool optional;
        };
        for (const Made& m : {Made{"ui-param-in-channel-names", "ui.in-channel-names-bridge", false},
                              Made{"ui-param-group-names", "ui.group-names-bridge", false},
                              Made{"ui-param-grouping", "ui.grouping-bridge", false},
                              Made{"ui-param-in-routing", "ui.in-routing-bridge", false},
                              Made{"ui-param-ms-pairs", "ui.ms-pairs-bridge", true},
                              Made{"ui-param-sidechain", "ui.sidechain-bridge", true},
                              Made{"ui-param-channel-mute", "ui.sidechain-mute-bridge", true}}) {
            // setActivity asks for activity from every entry in params, optional ones included.
            // One that stayed inactive would hold the list empty, so an optional parameter is made
            // only where its bridge is found.
            if (m.optional && findObjectByPath(CString(m.bridge)) == nullptr)
                continue;
            chain = createParam(m.name, CString(m.bridge), false);
            // The first failure ends the loop, and its chain is what init returns.
            if (chain != nullptr)
                break;
        }
        break;
    }
    default:
        break;
    }
    return chain;
}

CErrorTrace* CValueListAudio::attrRoutingLabelShowAllGroups(CAttrValue& value)
{
    const bool now = value.getBool(false);
    if (now == isShowAllGroups)
        return nullptr;
    isShowAllGroups = now;
    return rebuild();
}

CErrorTrace* CValueListAudio::attrValueCount(CAttrValue& value)
{
    const int32_t count = value.getInt(0);
    if (count == valueCount)
        return nullptr;
    valueCount = count;
    return rebuild();
}

CErrorTrace* CValueListAudio::onGroupChange(CAttrMap& args)
{
    // -1 stands for no group, for which the current-group mode shows "?".
    const int32_t index = args[CString("index")].toString().toInt(-1);
    if (index == currentGroup)
        return nullptr;
    currentGroup = index;
    return rebuild();
}

// The "name" attribute decides the slot, and a parameter whose name is not in the table is
// ignored. A second one with the same name replaces the first. The table also takes
// "ui-param-group-color", which init does not create. Nothing is rebuilt here.
void CValueListAudio::onRegisterUIParam(CUIParam* param)
{
    const CString& name = param->getAttr(CString("name"));
    struct Named {
        const char* name;
        int32_t key;
    };
    int32_t key = -1;
    for (const Named& n : {Named{"ui-param-grouping", keyGrouping}, Named{"ui-param-group-names", keyGroupNames},
                           Named{"ui-param-in-channel-names", keyInChannelNames},
                           Named{"ui-param-in-routing", keyInRouting}, Named{"ui-param-ms-pairs", keyMsPairs},
                           Named{"ui-param-sidechain", keySidechain}, Named{"ui-param-channel-mute", keyChannelMute},
                           Named{"ui-param-value", keyValue}, Named{"ui-param-group-color", keyGroupColor}}) {
        if (name == n.name)
            key = n.key;
    }
    if (key < 0)
        return;
    CParamEntry& entry = params.findOrInsert(key)->value;
    entry.param = param;
    // Refreshed first, so that the entry starts with the parameter's present activity and not an
    // older one.
    param->updateActivity();
    entry.active = param->active;
}

// Rebuilds only when the combined activity flips. With A on and B off, before is false; B turning
// on makes after true and causes one rebuild. If a third entry is still off, both stay false and
// nothing is rebuilt.
void CValueListAudio::setActivity(CUIParam* param, bool now)
{
    // A required key without an entry makes the list not ready, whatever the registered parameters
    // say, and returns before any activity is recorded.
    for (int i = 0; i < requiredKeys.count(); ++i) {
        if (params.find(requiredKeys[i]) == nullptr) {
            isReady = false;
            return;
        }
    }
    bool before = true;
    for (const auto& node : params)
        before = before && node.value.active;
    bool after = true;
    for (auto& node : params) {
        if (node.value.param == param)
            node.value.active = now;
        after = after && node.value.active;
    }
    // Has to be set before the rebuild, because collectValues tests it. When activity is lost,
    // that rebuild empties the list.
    isReady = after;
    if (after == before)
        return;
    // Nothing can be returned from here, so the chain is logged and freed.
    if (CErrorTrace* chain = rebuild()) {
        logErrors(chain);
        delete chain;
    }
}

CErrorTrace* CValueListAudio::onUIParamChange(CUIParam*, int32_t, int32_t)
{
    // The changed range is not used: the list is made anew, and rebuild raises its event only if a
    // text differs.
    return rebuild();
}

CUIParam* CValueListAudio::keyParam(int32_t key) const
{
    const auto* node = params.find(key);
    return node != nullptr ? node->value.param : nullptr;
}

CUIParam* CValueListAudio::onParam(int32_t key) const
{
    const auto* node = params.find(key);
    // Unlike keyParam, this gives null for a parameter that is registered but inactive.
    return node != nullptr && node->value.active ? node->value.param : nullptr;
}

CString CValueListAudio::text(int32_t key, int32_t element) const
{
    CString out;
    // A key without a parameter gives an empty text, which collectValues turns into "?". The two
    // -1 arguments ask for the default text mode and the parameter's own group.
    if (CUIParam* param = keyParam(key))
        param->getValueText(element, out, -1, -1);
    return out;
}

// Checks the pattern before snprintf takes the argument's type from it: exactly one floating-point
// conversion is allowed, besides any "%%". "%.1f dB" with 2.5 gives "2.5 dB". "%d", "%s", a '*' or
// a length modifier return false and leave out empty.
bool CValueListAudio::formatScaleValue(const CString& pattern, double value, CString& out)
{
    out = CString();
    CString narrow(pattern);
    narrow.toNarrow();
    const char* p = narrow.data8();
    int conversions = 0;
    for (int i = 0; p[i] != 0; ++i) {
        if (p[i] != '%')
            continue;
        if (p[i + 1] == '%') {
            ++i;
            continue;
        }
        int k = i + 1;
        while (p[k] == '-' || p[k] == '+' || p[k] == ' ' || p[k] == '#' || p[k] == '0')
            ++k;
        // Width and precision may have two digits each; a third refuses the pattern, so "%100f"
        // fails.
        for (int digits = 0; p[k] >= '0' && p[k] <= '9'; ++k)
            if (++digits > 2)
                return false;
        if (p[k] == '.') {
            ++k;
            for (int digits = 0; p[k] >= '0' && p[k] <= '9'; ++k)
                if (++digits > 2)
                    return false;
        }
        const char c = p[k];
        if (c != 'f' && c != 'F' && c != 'e' && c != 'E' && c != 'g' && c != 'G')
            return false;
        ++conversions;
        // Stops on the conversion letter, and the loop's own step moves past it.
        i = k;
    }
    if (conversions != 1)
        return false;
    char buffer[kScaleTextBytes];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    // The pattern is not a literal, which the silenced warning is about. Text longer than the
    // buffer is cut, with room kept for the end zero.
    std::snprintf(buffer, sizeof buffer, p, value);
#pragma GCC diagnostic pop
    out = CString(buffer);
    return true;
}

CErrorTrace* CValueListAudio::collectValues(CStringArray& out)
{
    if (!isReady) {
        // Also removes the "---" and the manual items that rebuild added before, so a list that is
        // not ready is wholly empty.
        out.clear();
        return nullptr;
    }
    CAudioInterfaceClient* client = interfaceClient.owner() != nullptr ? interfaceClient.get() : nullptr;
    switch (mode) {
    case modeManual:
        // With isAddManualItems rebuild has already read the content children, and reading them
        // again would double the entries.
        if (!isAddManualItems)
            readContent(this, out);
        break;
    case modeGroups:
        for (int32_t i = 0; client != nullptr && i < client->groupCount; ++i) {
            const CString t(text(keyGroupNames, i));
            // The "?" holds the place of a nameless group, so the order of the entries still
            // follows the group numbers.
            out.add(t.isEmpty() ? CString("?") : t);
        }
        break;
    case modeCurrentGroup: {
        const CString t(currentGroup != -1 ? text(keyGroupNames, currentGroup) : CString());
        out.add(t.isEmpty() ? CString("?") : t);
        break;
    }
    case modeChannels:
        for (int32_t i = 0; client != nullptr && i < client->internalChannelCount && i < 26; ++i) {
            CString letter;
            // 65 is 'A', so channel 2 becomes "C"; the limit of 26 in the loop ends the letters at
            // 'Z'.
            letter.appendChar(65 + static_cast<unsigned>(i));
            out.add(letter);
        }
        break;
    case modeIns: {
        const int32_t n = client != nullptr ? client->inputChannelCount : 0;
        const int32_t apart = client != nullptr ? client->apartInputCount : 0;
        for (int32_t i = 0; i < n; ++i) {
            CString t(text(keyInChannelNames, i));
            if (t.isEmpty())
                t = CString("?");
            // The last inputs, as many as apart says, are put in parentheses: with n 6 and apart 2
            // those are indices 4 and 5.
            if (i >= n - apart) {
                CString wrapped("(");
                wrapped.append(t);
                wrapped.appendC(")");
                t = wrapped;
            }
            out.add(t);
        }
        break;
    }
    case modeMinMax:
        for (int32_t i = 0; i < valueCount; ++i) {
            // Spreads the positions evenly from 0 to 1: five values give 0, 0.25, 0.5, 0.75 and 1.
            // A single value sits in the middle, which also avoids a division by zero.
            const double position = valueCount == 1 ? 0.5 : static_cast<double>(i) / (valueCount - 1);
            CString t;
            if (CUIParam* param = keyParam(keyValue)) {
                if (textMode == -1)
                    param->getValueText(i, t, -1, -1);
                else if (param->bridge != nullptr)
                    param->bridge->formatNormalized(t, position, 0, textMode);
            } else {
                // With limits -12 and 12, position 0.25 gives -12 + 0.25 * 24 = -6. A refused
                // format leaves t empty.
                formatScaleValue(format, minValue + position * (maxValue - minValue), t);
            }
            // Empty texts are added too, so this mode collects valueCount entries.
            out.add(t);
        }
        break;
    case modeOuts:
        for (int32_t i = 1; client != nullptr && i <= client->outputChannelCount; ++i) {
            CString t("OUT");
            t.append(CString::fromInt(i));
            out.add(t);
        }
        break;
    case modeRoutingLabels:
        if (CErrorTrace* chain = collectRoutingLabels(out))
            return appendError(chain, QOR_HERE, fullName, g_emptyString);
        break;
    case modeEnumValue:
        collectEnumValues(out);
        break;
    case modeParamValues:
        if (CUIParam* param = keyParam(keyValue)) {
            // Counts the elements of the parameter's own group; an inactive bridged parameter
            // gives 0 and so no entries.
            const int32_t n = param->getElementCount(-1);
            for (int32_t i = 0; i < n; ++i) {
                CString t;
                param->getValueText(i, t, 1, -1);
                out.add(t);
            }
        }
        break;
    default:
        break;
    }
    return nullptr;
}

// Lists the texts of an integer range. In index mode the limits come from attributes and each
// number is read as an element; otherwise they are the parameter's rounded limits, and each
// integer is formatted by the bridge.
void CValueListAudio::collectEnumValues(CStringArray& out)
{
    CUIParam* param = keyParam(keyValue);
    if (param == nullptr)
        return;
    const bool indexMode = getAttrBool(CString("is-enum-index-mode"));
    int32_t lo = getAttrInt(CString("enum-min-index"));
    int32_t hi = getAttrInt(CString("enum-max-index"));
    if (!indexMode) {
        lo = roundHalfAwayToInt32(param->getMinValue(0));
        hi = roundHalfAwayToInt32(param->getMaxValue(0));
    }
    // A range of one value or a reversed one adds nothing. The difference is taken in 64 bits,
    // where extreme limits cannot overflow.
    if (hi == 8388608 || int64_t(hi) - lo < 1)
        return;
    bool numeric = false;
    // v is 64 bits wide so that it can step past hi even when hi is the largest int32_t.
    for (int64_t v = lo; v <= hi;) {
        CString t;
        const int32_t value = static_cast<int32_t>(v);
        if (indexMode) {
            param->getValueText(value, t, -1, -1);
            out.add(t);
            ++v;
            continue;
        }
        if (numeric) {
            // With the "---" entry present, 0 gets no entry of its own and counting goes on from
            // 1.
            if (value == 0 && isAddEmptyValue) {
                v = 1;
                continue;
            }
            t = CString::fromInt(value);
            // With separator "|" the value 5 becomes "5|5", which rebuild shows as "5" and keeps
            // whole in fullValues.
            if (!separator.isEmpty() && isAddEmptyValue) {
                t.append(separator);
                t.append(CString::fromInt(value));
            }
        } else if (param->bridge != nullptr) {
            param->bridge->formatPlain(t, value, 0, param->bridge->getDefaultTextMode());
        }
        // A "Reserve" as the very first text switches the whole list to plain numbers. v is not
        // advanced, so lo comes round again and is written as a number; numeric then keeps this
        // test from matching twice.
        if (v == lo && !numeric && t == "Reserve") {
            numeric = true;
            continue;
        }
        // Ends the list at this value and does not just skip it, so later values are left out as
        // well.
        if (isHideReserve && t == "Reserve")
            break;
        out.add(t);
        ++v;
    }
}

} // namespace qor
