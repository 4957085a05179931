// CReadOut ("ui:readout"): a text view that shows the display text of one element of a parameter
// and turns a committed text into a new value of that element. It binds through a UI parameter
// child ("ui-param", made at init from the template "ui-param-tag") whose update handler it is.
//
// Attributes read once at init: "bridge", "group-selector" and "shared-attribute" (copied into
// the UI parameter; with neither a bridge nor a shared attribute the read-out is a plain editable
// field whose committed text is trimmed), "shared-attribute-name" (binds the UI parameter's
// "shared-attribute-value" live to that attribute of the shared-attribute object), "ui-param-tag".
// Read at every refresh and commit: "default-value", shown while the parameter gives no text and
// applied when an empty text is committed. Registered: "element" (the element shown, relative to
// the UI parameter's offset; -1 shows nothing). With "needs-ui-param-controller" a controller child
// ("ui-param-controller", from the template "ui-param-controller-tag") is made at init as well: a
// press, moves and a release then drag the shown element through it and the wheel steps it, while
// the text view still handles each of those events; a cancel ends the drag as the release would. A
// controller that cannot be made is logged and the read-out works without one.
//
// The view is disabled while the parameter is inactive or no element is selected. A commit that
// differs from the shown text (blanks at either end do not count) is one begin-edit, one set from
// text and one end-edit on the UI parameter: one undo step. The title is put back to the current
// display text first; the parameter's change notice then shows the new one.
//
// Threading: the editor's thread only.
#pragma once

#include "UI/Parameters/CUIParamUpdateHandler.h"
#include "UI/Text/CTextView.h"

#include "Core/CString.h"

#include <cstdint>

namespace qor {

class CUIParam;
class CUIParamController;

class CReadOut : public CTextView, public CUIParamUpdateHandler {
public:
    CReadOut() = default;
    ~CReadOut() override;

    static CObject* create(CObjectClass* record);
    // The text view's names, then "element".
    static void registerHandlers(CObjectClass* record);

    // CTextView::init, then the UI parameter child (none for a plain field).
    CErrorTrace* init() override;
    // CTextView::initChilds, then the configured element is selected and shown.
    CErrorTrace* initChilds() override;
    // The controller's part of each event (when there is one), then the text view's.
    [[nodiscard]] CErrorTrace* onMouseMove(CAttrMap& args) override;
    [[nodiscard]] CErrorTrace* onMousePress(CAttrMap& args) override;
    [[nodiscard]] CErrorTrace* onMouseRelease(CAttrMap& args) override;
    [[nodiscard]] CErrorTrace* onMouseCancel() override;
    [[nodiscard]] CErrorTrace* onMouseWheel(CAttrMap& args) override;
    // Applies a committed text (see the header comment), then raises "text-changed".
    [[nodiscard]] CErrorTrace* notifyTextChanged() override;

    virtual CErrorTrace* attrElement(CAttrValue& value);

    // Selects the element shown and refreshes the text; the same index again, or no UI parameter
    // yet, does nothing.
    [[nodiscard]] CErrorTrace* setElement(int32_t index);

    // --- the UI parameter's handler ------------------------------------------------------------
    void onRegisterUIParam(CUIParam* param) override;
    void onUIParamActivated(CUIParam* param) override { updateEnabled(param); }
    void onUIParamDeactivated(CUIParam* param) override { updateEnabled(param); }
    // Any change refreshes the whole text.
    [[nodiscard]] CErrorTrace* onUIParamChange(CUIParam* param, int32_t first, int32_t count) override;

    CString valueText;
    int32_t element = 0;
    bool isSharedAttributeMode = false;
    CUIParam* uiParam = nullptr;              // a child; not owned
    CUIParamController* controller = nullptr; // a child; not owned

private:
    // Makes the controller child; a failure is logged and leaves the read-out without one.
    void makeController();
    // Recomputes the parameter's activity and enables the view when it is active with an element.
    [[nodiscard]] CErrorTrace* applyActivity();
    // The handler's form of applyActivity: errors are logged.
    void updateEnabled(CUIParam* param);
};

} // namespace qor
