// CParamBridgeAudio ("ui:param-bridge"): the parameter bridge (CParamBridge.h) over the editor's
// audio interface client. The editor description declares one per shown parameter under "ui",
// with "interface-client" (the client's path, read at every use) and "param" (the parameter's full
// name in the instance tree).
//
// Binding: setting "param" unlistens the parameter bound before (the bridge becomes inactive; its
// copy of the values stays) and, for a non-empty name, listens to the new one. The audio side
// answers with the definition (onParamInfo) and the values (onParamChange); every later change,
// the echoes of the bridge's own changes included, arrives the same way. Each applied change is
// announced as "param-change" with "group" (9999: all groups), "element-offset", "element-count"
// and "is-replacing".
//
// Reads (CParamBridge.h) find element e of group g in the group's row when the group holds it,
// else element e of the shared row, else the shared row's first element. A group that holds no
// elements yet (the audio side fills a group's row at its first change) counts the shared row's. Reads through value
// records take at most four values of an element, whatever element size the audio side announces;
// a value index at or beyond the element size reads as nothing (0 or empty text).
//
// Edits: every setter sends one "change-param" under the bridge's transaction (undoId, -1 for
// none). A change that starts beyond the group's elements also carries the elements in between,
// filled with the shared row's defaults. Values beyond a record's four come from the element's
// current values. Nothing is written to the local copy: it changes only through the echo. A
// relative edit (setNormalizedValuesFrom) also names the normalised values it moved from and how
// far it moved, so that the client moves it as far from the values the commands ahead of it leave
// (recountValue).
//
// Registered names: the command "release-child-bridged", the attribute "param" and the command
// "reset" ("group", "element", "undo-id" as an integer text, "do-create-undo",
// "use-first-element").
//
// A missing client is logged ("NULL pointer usage detected!") and the operation sends nothing.
// uninit unlistens and removes a transaction still open.
//
// Threading: the editor's thread only.
#pragma once

#include "CParamBridge.h"

#include "Audio/CAudioParamInfo.h"
#include "Audio/CAudioParamStorage.h"
#include "Audio/Link/CAudioInterfaceParamListener.h"

#include "Core/CTarget.h"

#include <cstdint>

namespace qor {

class CAttrMap;
class CAttrValue;
class CAudioInterfaceClient;
class CAudioParamConverter;
class CAudioParamData;

class CParamBridgeAudio : public CParamBridge, public CAudioInterfaceParamListener {
public:
    static CObject* create(CObjectClass* record);
    static void registerHandlers(CObjectClass* record);

    ~CParamBridgeAudio() override;

    // CObject::init, then the client target (by the attribute "interface-client", missing
    // reported).
    [[nodiscard]] CErrorTrace* init() override;
    // Unlistens the parameter and removes a pending transaction, then CObject::uninit.
    void uninit() override;

    double normalizedToPlain(double normalized, int valueIndex) override;
    CString& formatNormalized(CString& out, double normalized, int valueIndex, int textMode) override;
    double plainToNormalized(double plain, int valueIndex) override;
    CString& formatPlain(CString& out, double plain, int valueIndex, int textMode) override;
    void copyGroup(int sourceGroup, int targetGroup, int undoId) override;
    void submitUndo() override;
    void getNormalizedValues(int group, int element, CParamValueRecord& out) override;
    double getNormalizedValue(int element, int valueIndex) override;
    double getStoredValue(int element, int valueIndex) override;
    int getDefaultTextMode() override { return 0; }
    CString& formatValue(CString& out, int element, int valueIndex, int textMode) override;
    int getElementCount(int group) override;
    int getValuesPerElement() override;
    bool hasSentChanges() override { return changesSent; }
    bool hasOpenUndo() override { return undoId != -1; }
    double getMaxValue(int valueIndex) override;
    double getMinValue(int valueIndex) override;
    const CAudioParamInfo& getParamInfo() override { return paramInfo; }
    void getStoredValues(int group, int element, CParamValueRecord& out) override;
    void getValueText(int group, int element, int valueIndex, CString& out, int textMode) override;
    const CByteBuffer& getRawValue(int group, int element, int valueIndex) override;
    bool isActive() override { return paramInfo.isDefined; }
    bool isDiscrete(int valueIndex) override;
    bool isUngrouped() override { return paramInfo.format.isSingleGroup; }
    void resetToDefault(int group, int element, int undoId, bool createUndo, bool useFirstElement) override;
    void setNormalizedValues(int group, int element, const CParamValueRecord& values) override;
    void setNormalizedValuesFrom(int group, int element, const CParamValueRecord& values,
                                 const CParamMoveRecord& moves) override;
    void setNormalizedValueArray(int group, int first, int count, const CParamValueRecord* records,
                                 bool replaceRest) override;
    void setStoredValues(int group, int element, const CParamValueRecord& values) override;
    void setValueFromText(int group, int element, int valueIndex, const CString& text) override;
    void setRawValue(int group, int element, int valueIndex, const CByteBuffer& bytes) override;
    void setUndoTransaction(int id) override;
    void beginUndo(int group, bool mergeFlag, int mergeId, const CIntArray* groups) override;

    // Registered names, in registration order.
    [[nodiscard]] virtual CErrorTrace* attrParam(CAttrValue& value);
    [[nodiscard]] virtual CErrorTrace* onReset(CAttrMap& args);

    // CAudioInterfaceParamListener.
    void onParamInfo(CInputStream& stream) override;
    void onParamChange(const CAudioParamChange& change) override;
    // The same movement in the normalised scale from before, going on from the trail and stopped
    // at the ends as the edit stops there, clamped to the scale (and to a whole value for a
    // discrete value); a value that did not move stays the value before.
    double recountValue(int32_t valueIndex, double value, const CCountedMove& move, double before,
                        CCountedTrail& trail) override;

    int32_t listenId = -1;
    bool changesSent = false;
    CAudioParamInfo paramInfo;
    CAudioParamStorage valueCache;
    int32_t undoId = -1;
    CTarget<CAudioInterfaceClient> interfaceClient;

protected:
    CParamBridgeAudio() = default;

private:
    // The element size as announced (0 before the first definition).
    int elementSize() const { return valueCache.format().elementSize; }
    // The converter of a value index, or null for an index outside the element or the converters.
    const CAudioParamConverter* converter(int valueIndex) const;
    // The element's values by the lookup rule above, or null when there are none.
    const double* lookupElement(int group, int element) const;
    // Element e of the shared row, its first element beyond it, or null when it is empty.
    const double* sharedElement(int element) const;
    // The group the setters address: 0 for a single-group parameter.
    int targetGroup(int group) { return isUngrouped() ? 0 : group; }
    // The common sender of the setters: values holds count x element size values whose items (for
    // string and raw data) are in items; countedFrom, when given, how each value of a relative edit
    // was reached (a NaN start: set as it is).
    void sendValues(int group, int first, int count, const double* values, const CAudioParamData& items,
                    bool replaceRest, const CCountedMove* countedFrom = nullptr);
    // The element's current values with the record's first four values put over them (normalized:
    // through the converters; a normalised value equal to the element's own, as getNormalizedValues
    // reads it, keeps the element's value), appended to out.
    void mergeRecord(int group, int element, const CParamValueRecord& record, bool normalized, double* out) const;
    // The title of an own transaction: visual name, what, and the group names in brackets.
    CString undoTitle(CAudioInterfaceClient* client, const char* what, int group, const CIntArray* groups);
};

} // namespace qor
