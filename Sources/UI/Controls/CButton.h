// CButton ("ui:button-base"): the general button of the editor: push button, toggle switch, check
// box, picture button and item-list button with its popup. It is a frame (CFrame.h) that draws its
// skinned frame (image-set range and colour following the view states) or, with "is-picture", one
// image of its image set aligned in its area ("pic-alignment-h" exactly "center" or "right",
// "pic-alignment-v" exactly "center" or "bottom", else left / top), whose size is then its compact
// size. The title is drawn by the template's "label" child, not by the button.
//
// Pointer: a press shows the state "pushed" and hides the shadow ("is-shadow-hidden" 1); leaving
// while pressed drops the pushed look and coming back brings it again; release or cancel ends the
// press. The button performs no action itself: its view commands bound to "mouse-press",
// "mouse-release", "mouse-cancel" (and their "-r" forms, only with "is-right-click-allowed"),
// "mouse-enter", "mouse-exit" and "mouse-xbutton-release" do. The wheel counts as an X-button
// release (forward 1, anything else 2); with "is-x-button-allowed" X buttons and the wheel step
// "selected-item" through the item list. A disabled button takes no enter or exit, so a hover
// present when it is disabled stays until it is enabled again; one disabled while pressed gets the
// window's cancel instead of its release, which ends the press without the release's commands.
//
// Value: "is-active" (view state "active", inverted by "is-inverse") is written to the UI parameter
// registered as ".ui-param-activity" (1.0 / 0.0 in element 0, one undo step) and follows it back
// without writing (a value rounding half away from zero to non-zero is on). "shared-attr-toggle"
// saves "false" into the shared attribute named by "shared-attribute" when it is true, else "true".
//
// Item list ("item-list", a dynamic list, list 0): a single item "---" or no item makes it empty,
// which sets "is-item-list-empty" and disables the button; an empty list or a title "---" or "?"
// sets "is-value-undefined". Items beginning with "[N/A]" are skipped by clicks and steps. A
// choice leaves the button as "popup-result" {"index"} ("combine-changes" 1 for steps). Lists of
// at most two items open no popup on press ("popup-toggle-check-press") and switch to the next
// item on release ("popup-toggle-check-release"); while a popup opened from the button is open,
// "is-active" is 1.
//
// Disabled: "is-disabled", or the activity parameter inactive, or "is-item-list-empty".
// Shadow: "is-shadow-hidden" is 1 while pushed, while active (check boxes excepted) or with the
// style switch "ui-style-shadow-hidden".
//
// Errors of callees are returned with this class's location line. Threading: the editor's thread.
#pragma once

#include "UI/Controls/CFrame.h"
#include "UI/Parameters/CUIParamUpdateHandler.h"

#include "Core/CTarget.h"
#include "Core/CTargetListened.h"

#include <cstdint>

namespace qor {

class CDynListObject;
class CSharedAttribute;
class CStringArray;
class CUIParam;

class CButton : public CFrame, public CUIParamUpdateHandler {
public:
    // Texts with a meaning in item lists and titles.
    static constexpr const char* kEmptyItem = "---";
    static constexpr const char* kUnknownTitle = "?";

    CButton() = default;
    ~CButton() override;

    static CObject* create(CObjectClass* record);
    // CView's names, then "image-set-index", "is-active", "is-item-list-empty", "is-temp-pushed",
    // "selected-item", "title", "ui-style-shadow-hidden", the commands "item-list-updated",
    // "popup-toggle-check-press" (with the event's record), "popup-toggle-check-release",
    // "shared-attr-toggle", and the replaced "is-disabled" and "popup-closed".
    static void registerHandlers(CObjectClass* record);

    // CFrame::init, then the targets, the activity name, the flags read once and the value flags.
    CErrorTrace* init() override;
    // Replaces the view's setter: the value goes to updateDisabled.
    CErrorTrace* attrIsDisabled(CAttrValue& value) override;

    // --- pointer ---------------------------------------------------------------------------------
    [[nodiscard]] CErrorTrace* onMouseCancel() override;
    [[nodiscard]] CErrorTrace* onMouseCancelR() override;
    [[nodiscard]] CErrorTrace* onMouseEnter() override;
    [[nodiscard]] CErrorTrace* onMouseExit() override;
    [[nodiscard]] CErrorTrace* onMousePress(CAttrMap& args) override;
    [[nodiscard]] CErrorTrace* onMousePressR(CAttrMap& args) override;
    [[nodiscard]] CErrorTrace* onMouseRelease(CAttrMap& args) override;
    [[nodiscard]] CErrorTrace* onMouseReleaseR(CAttrMap& args) override;
    [[nodiscard]] CErrorTrace* onMouseWheel(CAttrMap& args) override;
    [[nodiscard]] CErrorTrace* onMouseXbuttonRelease(CAttrMap& args) override;

    // --- popups ----------------------------------------------------------------------------------
    // Command "popup-closed": "is-active" back to 0.
    [[nodiscard]] virtual CErrorTrace* onPopupClosed();
    // The view's popup toggle; when a popup is open afterwards, "is-active" 1 and the pushed look
    // dropped.
    [[nodiscard]] CErrorTrace* onPopupToggle(CAttrMap& args) override;
    // A window that is no popup tells its opener nothing when it closes; its tree comes back to
    // the button to be destroyed. When the window that made the button active is gone then,
    // "is-active" goes back to 0 as "popup-closed" does it for a popup.
    [[nodiscard]] CErrorTrace* onReleaseChildBridged(CAttrMap& args) override;

    // --- drawing and layout ----------------------------------------------------------------------
    void paint() override;
    // A picture button hides nothing; a framed one as a frame.
    int32_t opaqueRectsInTile(int32_t column, int32_t row, const CIntRect& clip, CIntRect* out, int32_t room) override;
    bool prepareToPaint() override;
    CErrorTrace* handleViewAreaUpdate(const CRealRect& total, const CRealRect& clip) override;
    CErrorTrace* updateCompactSize() override;

    // --- attribute setters and commands --------------------------------------------------------
    [[nodiscard]] virtual CErrorTrace* attrImageSetIndex(CAttrValue& value);
    [[nodiscard]] virtual CErrorTrace* attrIsItemListEmpty(CAttrValue& value);
    [[nodiscard]] virtual CErrorTrace* attrIsActive(CAttrValue& value);
    [[nodiscard]] virtual CErrorTrace* attrIsTempPushed(CAttrValue& value);
    [[nodiscard]] virtual CErrorTrace* attrSelectedItem(CAttrValue& value);
    [[nodiscard]] virtual CErrorTrace* attrTitle(CAttrValue& value);
    [[nodiscard]] virtual CErrorTrace* attrUiStyleShadowHidden(CAttrValue& value);
    [[nodiscard]] virtual CErrorTrace* onItemListUpdated();
    [[nodiscard]] virtual CErrorTrace* onPopupToggleCheckPress(CAttrMap& args);
    [[nodiscard]] virtual CErrorTrace* onPopupToggleCheckRelease();
    [[nodiscard]] virtual CErrorTrace* onSharedAttrToggle();
    // Steps "selected-item" by step through the list, skipping marked items, and reports the item
    // found as "popup-result" {"index", "combine-changes"}; nothing when none is found or it is
    // the selected one.
    [[nodiscard]] virtual CErrorTrace* stepSelectedItem(int32_t step, bool combineChanges);
    // Told whenever the button starts or stops looking pushed; the base does nothing.
    virtual void updatePushedLook(bool pushed) {}

    // --- update handler ----------------------------------------------------------------------------
    [[nodiscard]] CErrorTrace* onNamedUIParamChange(const CNamedChange& change) override;

    // --- value -----------------------------------------------------------------------------------
    // Sets isActive, the shadow and the state "active"; with write, the activity parameter too
    // (one edit). The same value again does nothing.
    [[nodiscard]] CErrorTrace* setActive(bool active, bool write);
    // Recomputes the disabled state from the request, the activity parameter and the item list.
    [[nodiscard]] CErrorTrace* updateDisabled(bool isDisabledRequested);
    // Recomputes "is-shadow-hidden" for the pushed look given.
    [[nodiscard]] CErrorTrace* updateShadow(bool isPushedNow);
    // Sets "is-value-undefined" and "is-item-list-empty" from the item list and the title.
    [[nodiscard]] CErrorTrace* updateValueFlags();
    // The activity parameter when it is registered and the handler active; else null.
    CUIParam* activityParam() const;
    // The item texts of list 0 of the item list (empty when it does not resolve); false when the
    // list does not resolve.
    bool readItems(CStringArray& out);
    // Whether the text begins with the not-available mark.
    static bool isMarkedNotAvailable(const CString& text);

    int32_t picAlignmentH = -1;
    int32_t picAlignmentV = -1;
    int32_t imageSetIndex = 0;
    bool isActive = false;
    bool isInverse = false;
    bool isCheckbox = false;
    bool isPicture = false;
    bool isPressed = false;
    bool isRightClickAllowed = false;
    bool isTempPushed = false;
    bool isXButtonAllowed = false;
    // "is-active" was set by a window opened from the button and not yet taken back.
    bool isActiveForWindow = false;
    CTargetListened<CDynListObject> itemListTarget;
    int32_t picturePos[2] = {0, 0};
    CTarget<CSharedAttribute> sharedAttributeTarget;
    int32_t activityParamId = -1;

private:
    // The steps shared by press and release / cancel for an event name.
    CErrorTrace* pressWith(const char* event);
    CErrorTrace* endPressWith(const char* event);
    // Runs "popup-result" on the button with the record.
    CErrorTrace* sendPopupResult(CAttrMap& record);
};

} // namespace qor
