// CControlArray ("ui:control-array"): a view that owns a row of like objects, all made from the
// run-time template "object-tag" and named "object0", "object1", ... Object i stands for element
// i of the UI parameter child named "ui-param-values" and receives, as attributes of its template
// instance: "object-index" i, "object-index-incr" i + 1, "object-title" (value i of the title list
// "object-title-list", "?" beyond it), "object-value" (the value index: the position among the
// items of the dynamic value list "object-value-list" of the item whose source index is the
// element's value minus the parameter's minimum, both rounded half away from zero; -1 without a
// values parameter) and "object-value-title" (that item's text, "?" when there is none, which
// also puts the view at the object's "object-state-path" into the state "error").
//
// The number of objects: the title list's length; else the rounded value of the child
// "ui-param-count"; else the attribute "object-count" (-1: none made). Negative counts act as 0
// and counts are capped at kMaxObjects. Objects removed are hidden at once and released through
// the event bridge. "control-array-ready" is raised once, at the end of initChilds.
//
// Choices come back as "popup-result" (from an object's button, "index" = the chosen item): the
// item's source index plus the minimum is written into the element of the view that opened the
// popup ("object-index") as one undo step ("combine-changes": joined through the change group).
// "is-unique-values-only" clears the same value from the other elements; "is-attr-mode" keeps the
// value index in the array's own "object-value" instead and runs the "popup-result" view commands;
// "is-disable-values-update" writes nothing. "toggle-default-value" ("object-index") switches an
// element between its default and the last other value it had (kept per "element") as one undo
// step; indexes outside the parameter's elements are ignored. "set-object-value-by-string"
// ("string") sets the array's "object-value" to the first item with that text.
//
// The array is disabled while "is-disabled" is set or one of its three parameters
// ("ui-param-count", "ui-param-selected-object", "ui-param-values") is inactive.
//
// Errors of callees are returned with this class's location line; update-handler hooks log them.
// Threading: the editor's thread only.
#pragma once

#include "UI/Parameters/CUIParamChangeGroup.h"
#include "UI/Parameters/CUIParamUpdateHandler.h"
#include "UI/View/CView.h"

#include "Core/CMap.h"
#include "Core/CPtrArray.h"
#include "Core/CTarget.h"
#include "Core/CTargetListened.h"

#include <cstdint>

namespace qor {

class CAudioInterfaceClient;
class CDynListObject;
class CUIParam;
class CValueList;

class CControlArray : public CView, public CUIParamUpdateHandler {
public:
    // More objects than this are never made: a count parameter or a title list cannot fill the
    // window with views.
    static constexpr int32_t kMaxObjects = 1024;

    CControlArray() = default;
    ~CControlArray() override = default;

    static CObject* create(CObjectClass* record);
    // CView's names, then "element", "selected-object", "object-title-list-update",
    // "object-value-list-update", "set-object-value-by-string", "toggle-default-value".
    static void registerHandlers(CObjectClass* record);

    // CView::init, the interface client (binds the change group), the flags and the object tag
    // (required: "Object tag not defined.").
    [[nodiscard]] CErrorTrace* init() override;
    // CView::initChilds, the title list, the first objects, "control-array-ready".
    [[nodiscard]] CErrorTrace* initChilds() override;
    // Releases the change group's open transaction.
    void uninit() override;
    [[nodiscard]] CErrorTrace* attrIsDisabled(CAttrValue& value) override;
    [[nodiscard]] CErrorTrace* onPopupResult(CAttrMap& args) override;

    // Registered names, in registration order.
    [[nodiscard]] virtual CErrorTrace* attrElement(CAttrValue& value);
    [[nodiscard]] virtual CErrorTrace* attrSelectedObject(CAttrValue& value);
    [[nodiscard]] virtual CErrorTrace* onObjectTitleListUpdate();
    [[nodiscard]] virtual CErrorTrace* onObjectValueListUpdate();
    [[nodiscard]] virtual CErrorTrace* onSetObjectValueByString(CAttrMap& args);
    [[nodiscard]] virtual CErrorTrace* onToggleDefaultValue(CAttrMap& args);

    // --- update handler ------------------------------------------------------------------------
    void onRegisterUIParam(CUIParam* param) override;
    void onUIParamActivated(CUIParam* param) override;
    void onUIParamDeactivated(CUIParam* param) override;
    [[nodiscard]] CErrorTrace* onUIParamChange(CUIParam* param, int32_t first, int32_t count) override;

    // Makes or removes objects until there are count (negative: 0; capped at kMaxObjects). A
    // failure while making keeps the objects made so far (objects lists exactly those); a failure
    // while hiding releases nothing and keeps every object listed.
    [[nodiscard]] CErrorTrace* changeObjectCount(int32_t count);
    // Binds objectValueList when it does not resolve (findValueList, without report).
    [[nodiscard]] CErrorTrace* resolveObjectValueList();
    // Refreshes every object's value, value title and "error" state (nothing before the array is
    // loaded, nor, with "is-ignore-inactive-values", while the values parameter is missing or
    // inactive).
    [[nodiscard]] CErrorTrace* updateObjectValues();

    // Rounds half away from zero to an int32 (saturating).
    static int32_t roundToInt(double value);
    CView* object(int32_t index) const { return objects.getAs<CView>(index); }
    int32_t objectCount() const { return objects.count(); }

    int32_t element = 0;
    CTarget<CAudioInterfaceClient> interfaceClient;
    bool isAttrMode = false;
    bool isDisableValuesUpdate = false;
    bool isIgnoreInactiveValues = false;
    bool isUniqueValuesOnly = false;
    CPtrArray objects; // CView*, not owned: the objects are children of the array
    CString objectTag;
    CTargetListened<CValueList> objectTitleList;
    CTargetListened<CDynListObject> objectValueList;
    CUIParamChangeGroup changeGroup;
    CMap<int32_t, CMap<int32_t, double>> savedValues; // element -> object index -> value
    int32_t selectedObject = -1;
    CUIParam* uiParamCount = nullptr;          // not owned, a child
    CUIParam* uiParamSelectedObject = nullptr; // not owned, a child
    CUIParam* uiParamValues = nullptr;         // not owned, a child
    CString valueSeparatorChar;
    bool isLoaded = false; // initChilds has finished

private:
    // "is-disabled" or an inactive parameter (looked at in order; the first inactive one decides).
    [[nodiscard]] CErrorTrace* updateDisabled(bool disabledAttr);
    [[nodiscard]] CErrorTrace* growObjects(int32_t count);
    [[nodiscard]] CErrorTrace* shrinkObjects(int32_t count);
    // Value index of an object (see the header comment).
    int32_t valueIndexOf(int32_t index);
    // The view that shows an object's "error" state.
    CView* stateViewOf(CView* object) const;
};

} // namespace qor
