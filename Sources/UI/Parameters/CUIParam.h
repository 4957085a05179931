// CUIParam ("ui:ui-param"): binds one control (its parent, a CUIParamUpdateHandler) to one value
// source and reports the source's changes to it. The source is fixed at init:
//   - shared attribute: the CSharedAttribute at the path "shared-attribute" (wins over a bridge);
//     its value is the text of "shared-attribute-value", which the description binds live to the
//     setting;
//   - simple attribute ("is-simple-attr" true): the object's own "shared-attribute-value";
//   - bridged: the CParamBridge at the path "bridge", from the element offset "element", in the
//     current group, which follows the CParamGroupSelector at "group-selector" (group 0 without).
//
// Activity: a shared or simple attribute is always active; a bridged parameter while its element
// offset is not negative and its bridge is active; anything else is inactive. Changes of activity
// are announced to the handler (updateActivity, run by every value operation).
//
// Notices: the bridge's "param-change" of the current group (or of any group with
// "is-update-on-any-group", or for a single-group parameter; group 9999 always) is passed on as
// (element offset, count), a replacing change as (offset, 0); "group-change", "element",
// "bridge" and "shared-attribute-value" changes as (0, 0). While deferringNotices is set the
// notices are collected and flushElementUpdates later delivers them as runs of elements.
//
// Values (CUIParamValues.cpp): element indexes are relative to the element offset; a negative
// group means the current group; values travel as records of four doubles. A gesture is bracketed
// by beginEdit / endEdit: the first change opens the bridge's own undo transaction (or joins the
// one still open on the bridge, which another control of the same gesture opened) and the
// outermost endEdit submits it, so the gesture is one undo step.
//
// Notifications raised: "ui-param-ready" (end of initChilds), "value-changed" (a simple
// attribute's text written).
//
// Threading: the editor's thread only.
#pragma once

#include "CIntArray.h"
#include "CParamBridge.h"

#include "Core/CMap.h"
#include "Core/CObject.h"
#include "Core/CString.h"

#include <cstdint>

namespace qor {

class CParamGroupSelector;
class CSharedAttribute;
class CUIParamUpdateHandler;

class CUIParam : public CObject {
public:
    static CObject* create(CObjectClass* record);
    static void registerHandlers(CObjectClass* record);

    // Fails without a handler parent ("Parent object does not support ui-param."), with a
    // "shared-attribute" that names no CSharedAttribute, and with a "bridge" or "group-selector"
    // that names nothing or an object of another class.
    [[nodiscard]] CErrorTrace* init() override;
    // Binds the bridge's "param-change", sends a full notice, raises "ui-param-ready".
    [[nodiscard]] CErrorTrace* initChilds() override;

    // Registered names, in registration order.
    [[nodiscard]] virtual CErrorTrace* attrBridge(CAttrValue& value);
    [[nodiscard]] virtual CErrorTrace* attrElement(CAttrValue& value);
    [[nodiscard]] virtual CErrorTrace* attrSharedAttributeValue(CAttrValue& value);
    [[nodiscard]] virtual CErrorTrace* onGroupChange(CAttrMap& args);
    [[nodiscard]] virtual CErrorTrace* onParamChange(CAttrMap& args);

    // Recomputes the activity, announces a change to the handler (its errors are logged) and
    // returns it.
    bool updateActivity();
    // Starts collecting value notices.
    void deferNotices() { deferringNotices = true; }
    // Delivers the collected notices: (0, 0) when a full update was asked for, else one notice per
    // run of consecutive elements.
    [[nodiscard]] CErrorTrace* flushElementUpdates();

    // --- value access (CUIParamValues.cpp) ----------------------------------------------------------
    CParamValueRecord getConvertedValues(int element, int group = -1);
    CParamValueRecord getStoredValues(int element, int group = -1);
    double getNormalizedValue(int element, int valueIndex);
    double getStoredValue(int element, int valueIndex);
    int getElementCount(int group = -1);
    int getValuesPerElement();
    double getMinValue(int valueIndex);
    double getMaxValue(int valueIndex);
    void getValueText(int element, CString& out, int textMode = -1, int group = -1);
    // The number shown for a normalised value: its text read back (a trailing "k" or "K" times
    // 1000); 0 without a bridge or for a text that is not a number.
    double getDisplayedNumber(double normalized, int valueIndex);

    // With moves: a relative edit's values and how it reached them
    // (CParamBridge::setNormalizedValuesFrom).
    void setConvertedValues(int element, const CParamValueRecord& values, int group = -1,
                            const CParamMoveRecord* moves = nullptr);
    void setConvertedValueArray(int first, int count, const CParamValueRecord* records, bool replaceRest,
                                int group = -1);
    void setStoredValues(int element, const CParamValueRecord& values, int group = -1);
    void setValueFromText(int element, const CString& text);
    void resetToDefault(int element, bool createUndo, bool useFirstElement, int group = -1);
    // Copies the whole current group into another group as one undo step.
    void copyValuesToGroup(int targetGroup);

    void beginEdit(bool mergeFlag, int mergeId, const CIntArray* groups);
    void endEdit();

    // The simple decimal reader of value texts: optional leading "-", digits, one "." or ",",
    // digits; anything else (or nothing) is 0. At most 18 digits of each part count.
    static double readDecimal(const CString& text);

    CParamBridge* bridge = nullptr; // not owned
    int32_t element = 0;
    int32_t group = 0;
    CParamGroupSelector* groupSelector = nullptr; // not owned
    CMap<int32_t, uint8_t> deferredNotices;
    bool active = false;
    bool editBegun = false;
    bool deferringNotices = false;
    bool isSimpleAttr = false;
    bool isUpdateOnAnyGroup = false;
    bool pendingBeginEdit = false;
    bool pendingMergeFlag = false;
    int32_t pendingMergeId = -1;
    CIntArray pendingGroups;
    CUIParamUpdateHandler* updateHandler = nullptr; // not owned
    CSharedAttribute* sharedAttribute = nullptr;    // not owned
    CString simpleValueText;
    int32_t editNesting = 0;

protected:
    CUIParam() = default;

private:
    // Collects a notice while deferring; otherwise delivers it.
    [[nodiscard]] CErrorTrace* notice(int32_t first, int32_t count, int line);
    // Announces the current activity to the handler (init and "bridge" changes).
    [[nodiscard]] CErrorTrace* announceActivity(int line);
    void bindBridge();
    void unbindBridge();
    void flushPendingBeginEdit();
    [[nodiscard]] CErrorTrace* setSimpleValueText(const CString& text, bool applyNow);
    void writeValueText(double value);
    CParamValueRecord readValues(int elementIndex, int groupIndex, bool normalized);
    double readLimit(int valueIndex, bool maximum);
};

} // namespace qor
