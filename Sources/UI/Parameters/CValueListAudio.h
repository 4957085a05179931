// CValueListAudio ("ui:value-list"): a value list (CValueList.h) whose collected values come from
// the audio side, by "mode":
//   "manual"               the content children (owners fill it themselves);
//   "audio-groups"         one name per channel group of the client;
//   "audio-curgroup"       the name of the selector's current group ("?" without one);
//   "audio-channels"       one letter per internal channel ("A", "B", ...);
//   "audio-ins"            one name per input, the last "third count" in parentheses;
//   "audio-min-max"        "value-count" scale texts at equal normalised steps, formatted by the
//                          bridge (text mode from "format-id") or, without a bridge, by "format"
//                          between "min-value" and "max-value";
//   "audio-outs"           "OUT1", "OUT2", ...;
//   "audio-routing-labels" labels of the channel routing (CValueListAudioRouting.cpp);
//   "audio-enum-value"     the texts of an enumeration (numbers when its first text is "Reserve";
//                          "is-hide-reserve" stops at the first "Reserve");
//   "audio-param-values"   the compact value texts of the parameter's elements.
// The parameters are read through UI parameters the list creates as its children (by the template
// or class of "ui-param-tag"); the list is their update handler and rebuilds on each change. While
// a required parameter is missing or any is inactive the list is empty.
//
// "format" must hold exactly one floating conversion (%f, %e, %g, with flags, width and
// precision); any other format gives empty texts. Each text is at most 39 characters.
//
// Registered names: those of CValueList, then "routing-label-show-all-groups", "value-count" and
// "group-change".
//
// Threading: the editor's thread only.
#pragma once

#include "CIntArray.h"
#include "CUIParamUpdateHandler.h"
#include "CValueList.h"

#include "Core/CMap.h"
#include "Core/CTargetListened.h"

#include <cstdint>

namespace qor {

class CAudioInterfaceClient;
class CParamGroupSelector;

class CValueListAudio : public CValueList, public CUIParamUpdateHandler {
public:
    enum Mode : int32_t {
        modeManual,
        modeGroups,
        modeCurrentGroup,
        modeChannels,
        modeIns,
        modeMinMax,
        modeOuts,
        modeRoutingLabels,
        modeEnumValue,
        modeParamValues,
    };
    enum RoutingLabelMode : int32_t {
        routingFull,
        routingActiveChannels,
        routingActiveChannelNames,
        routingActiveGroups,
        routingActiveGroupsWithChannels,
        routingActiveGroupPerChannel,
    };
    // Keys of the UI parameters the list reads.
    enum Key : int32_t {
        keyGrouping = 0,
        keyGroupNames = 1,
        keyInChannelNames = 2,
        keyInRouting = 3,
        keyMsPairs = 6,
        keySidechain = 7,
        keyChannelMute = 8,
        keyValue = 9,
        keyGroupColor = 10,
    };
    struct CParamEntry {
        bool active = false;
        CUIParam* param = nullptr; // not owned (a child)
    };

    static CObject* create(CObjectClass* record);
    static void registerHandlers(CObjectClass* record);

    ~CValueListAudio() override;

    [[nodiscard]] CErrorTrace* init() override;
    [[nodiscard]] CErrorTrace* collectValues(CStringArray& out) override;

    [[nodiscard]] virtual CErrorTrace* attrRoutingLabelShowAllGroups(CAttrValue& value);
    [[nodiscard]] virtual CErrorTrace* attrValueCount(CAttrValue& value);
    [[nodiscard]] virtual CErrorTrace* onGroupChange(CAttrMap& args);

    void onRegisterUIParam(CUIParam* param) override;
    void onUIParamActivated(CUIParam* param) override { setActivity(param, true); }
    void onUIParamDeactivated(CUIParam* param) override { setActivity(param, false); }
    [[nodiscard]] CErrorTrace* onUIParamChange(CUIParam* param, int32_t first, int32_t count) override;

    // The one-double text of a scale entry by a printf format, or false (and out empty) when the
    // format holds anything but exactly one floating conversion with a width and a precision of at
    // most two digits. The text is cut to kScaleTextBytes - 1 characters.
    static constexpr int kScaleTextBytes = 40;
    static bool formatScaleValue(const CString& format, double value, CString& out);

    int32_t currentGroup = -1;
    CString format;
    int32_t textMode = -1;
    CTargetListened<CParamGroupSelector> groupSelector;
    CTargetListened<CAudioInterfaceClient> interfaceClient;
    bool isReady = true;
    bool isHideReserve = false;
    bool isShowAllGroups = false;
    int32_t mode = modeManual;
    CMap<int32_t, CParamEntry> params;
    CIntArray requiredKeys;
    int32_t routingLabelMode = routingFull;
    int32_t valueCount = 0;
    double minValue = 0.0;
    double maxValue = 0.0;
    CPtrArray ownedArguments; // CAttrMap*, owned: the run-time attributes of the UI parameters made

protected:
    CValueListAudio() = default;

private:
    void bindGroupSelector();
    [[nodiscard]] CErrorTrace* createParam(const char* name, const CString& bridgePath, bool withSelector);
    void setActivity(CUIParam* param, bool now);
    // The UI parameter of a key while its entry is active, or null.
    CUIParam* onParam(int32_t key) const;
    CUIParam* keyParam(int32_t key) const;
    CString text(int32_t key, int32_t element) const;
    void collectEnumValues(CStringArray& out);
    [[nodiscard]] CErrorTrace* collectRoutingLabels(CStringArray& out);
};

} // namespace qor
