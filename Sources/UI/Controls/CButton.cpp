/*
 * Turns pointer events, attribute changes and parameter changes into the button's states, shadow,
 * value and drawing. A press or release runs its command before the pushed look changes, and
 * isPressed carries the press between the pointer, hover and popup code. The active state comes
 * either from the is-active attribute, which also writes the activity parameter, or from a change
 * of that parameter, which is not written back. Item choices go out as a popup-result event with
 * an index, picked from the list behind itemListTarget. In picture mode the button sizes and draws
 * an image itself; otherwise CFrame does.
 */
#include "CButton.h"

#include "UI/Parameters/CDynList.h"
#include "UI/Parameters/CDynListValueList.h"
#include "UI/Parameters/CUIParam.h"

#include "Core/CErrorTrace.h"
#include "Core/CSharedAttribute.h"
#include "Core/CStringArray.h"
#include "Core/UiScale.h"

#include <cmath>

namespace qor {

namespace {

const char kSourcePath[] = "Sources/UI/Controls/CButton";
const char kActiveState[] = "active";
const char kHoverState[] = "hover";
const char kPushedState[] = "pushed";
const char kHoverPushedStates[] = "hover pushed";
const char kTempPushedState[] = "temp-pushed";
const char kShadowHidden[] = "is-shadow-hidden";
const char kItemListEmpty[] = "is-item-list-empty";
const char kSelectedItem[] = "selected-item";

CErrorTrace* passUpButton(CErrorTrace* chain, int line, const CObject* button)
{
    return appendError(chain, CString(kSourcePath), line, button->fullName, g_emptyString);
}

// Left / top -1, centre 0, right / bottom 1; only the exact words count.
int32_t pictureAlignment(const CString& text, const char* farWord)
{
    if (text == "center")
        return 0;
    if (text == farWord)
        return 1;
    return -1;
}

// Enter (entering) or exit: nothing while disabled; "hover" (with "pushed" while pressed) set or
// unset, the pushed look and the shadow following while pressed, then the event's commands.
CErrorTrace* hoverChange(CButton& button, bool entering)
{
    if (button.isDisabledInTree())
        return nullptr;
    // Leaving during a press takes hover and pushed away together but keeps isPressed, so coming
    // back with the press still held finds it true and sets both again.
    const CString states(button.isPressed ? kHoverPushedStates : kHoverState);
    if (CErrorTrace* chain = entering ? button.setStates(states, false) : button.unsetStates(states, false))
        return passUpButton(chain, __LINE__, &button);
    if (button.isPressed) {
        button.updatePushedLook(entering);
        if (CErrorTrace* chain = button.updateShadow(entering))
            return passUpButton(chain, __LINE__, &button);
    }
    if (CErrorTrace* chain = button.runCommand(CString(entering ? "mouse-enter" : "mouse-exit"), nullptr))
        return passUpButton(chain, __LINE__, &button);
    return nullptr;
}

} // namespace

CButton::~CButton() = default;

CObject* CButton::create(CObjectClass* record)
{
    auto* object = new CButton();
    object->classRecord = record;
    // This points into the class record and is no copy, so the record has to outlive the button.
    object->commandMap = &record->commands;
    object->pendingSetters = nullptr;
    return object;
}

void CButton::registerHandlers(CObjectClass* record)
{
    using B = CButton;
    // The view's rows go in first, because a row registered later under the same name, such as
    // is-disabled below, takes the earlier one's place.
    CView::registerHandlers(record);
    record->registerAttribute("image-set-index", QOR_ATTR_SETTER(B, attrImageSetIndex, kSourcePath));
    record->registerAttribute("is-active", QOR_ATTR_SETTER(B, attrIsActive, kSourcePath));
    record->registerAttribute(kItemListEmpty, QOR_ATTR_SETTER(B, attrIsItemListEmpty, kSourcePath));
    record->registerAttribute("is-temp-pushed", QOR_ATTR_SETTER(B, attrIsTempPushed, kSourcePath));
    record->registerAttribute(kSelectedItem, QOR_ATTR_SETTER(B, attrSelectedItem, kSourcePath));
    record->registerAttribute("title", QOR_ATTR_SETTER(B, attrTitle, kSourcePath));
    record->registerAttribute("ui-style-shadow-hidden", QOR_ATTR_SETTER(B, attrUiStyleShadowHidden, kSourcePath));
    record->registerCommand("item-list-updated", QOR_COMMAND_HANDLER(B, onItemListUpdated, kSourcePath));
    record->registerCommandWithArgs("popup-toggle-check-press",
                                    QOR_COMMAND_ARGS_HANDLER(B, onPopupToggleCheckPress, kSourcePath));
    record->registerCommand("popup-toggle-check-release",
                            QOR_COMMAND_HANDLER(B, onPopupToggleCheckRelease, kSourcePath));
    record->registerCommand("shared-attr-toggle", QOR_COMMAND_HANDLER(B, onSharedAttrToggle, kSourcePath));
    // The view's own rows that the button replaces.
    record->registerAttribute("is-disabled", QOR_ATTR_SETTER(B, attrIsDisabled, kSourcePath));
    record->registerCommand("popup-closed", QOR_COMMAND_HANDLER(B, onPopupClosed, kSourcePath));
}

CErrorTrace* CButton::init()
{
    if (CErrorTrace* chain = CFrame::init())
        return passUpButton(chain, __LINE__, this);
    sharedAttributeTarget.setup(this, CString("shared-attribute"), true);
    // A button without a shared attribute is an ordinary case: onSharedAttrToggle then finds no
    // target and does nothing.
    sharedAttributeTarget.setReportMissing(false);
    activityParamId = registerUIParamName(CString(".ui-param-activity"));
    isPicture = getAttrBool(CString("is-picture"));
    isXButtonAllowed = getAttrBool(CString("is-x-button-allowed"));
    // The mode and alignments are read once here and have no setter among the rows registered
    // above, so is-picture has to be known before the alignments are worth reading.
    if (isPicture) {
        picAlignmentH = pictureAlignment(getAttr(CString("pic-alignment-h")), "right");
        picAlignmentV = pictureAlignment(getAttr(CString("pic-alignment-v")), "bottom");
    }
    isInverse = getAttrBool(CString("is-inverse"));
    isCheckbox = getAttrBool(CString("is-checkbox"));
    isRightClickAllowed = getAttrBool(CString("is-right-click-allowed"));
    // A dynamic list is followed as it is, a value list through an adapter child made here.
    if (CErrorTrace* chain =
            CDynListValueList::findValueList(this, itemListTarget, CString("item-list"), CString(), false))
        return passUpButton(chain, __LINE__, this);
    // findValueList has to run first, as it prepares the target used here. updateValueFlags comes
    // last because it reads the items through that target.
    itemListTarget.listen(CString("dynamic-list-updated"), CString("item-list-updated"));
    itemListTarget.resolve();
    if (CErrorTrace* chain = updateValueFlags())
        return passUpButton(chain, __LINE__, this);
    return nullptr;
}

CErrorTrace* CButton::attrIsDisabled(CAttrValue& value)
{
    if (CErrorTrace* chain = updateDisabled(value.getBool(false)))
        return passUpButton(chain, __LINE__, this);
    return nullptr;
}

// --- disabled state, shadow ---------------------------------------------------------------------

CUIParam* CButton::activityParam() const
{
    // Callers have to test for null: unless namedMode and active are both set, the button works
    // without a parameter.
    if (!namedMode || !active)
        return nullptr;
    return namedParam(activityParamId);
}

CErrorTrace* CButton::updateDisabled(bool isDisabledRequested)
{
    // A button without an activity parameter counts as having an active one, so just the request
    // or an empty item list can disable it. With a parameter, its activity is refreshed before it
    // is read, so the answer does not rest on an older state.
    bool paramActive = true;
    if (CUIParam* param = activityParam()) {
        param->updateActivity();
        paramActive = param->active;
    }
    const bool disabled = isDisabledRequested || !paramActive || getAttrBool(CString(kItemListEmpty));
    if (CErrorTrace* chain = setDisabled(disabled))
        return passUpButton(chain, __LINE__, this);
    return nullptr;
}

CErrorTrace* CButton::updateShadow(bool isPushedNow)
{
    bool hidden = getAttrBool(CString("ui-style-shadow-hidden"));
    // A pressed button loses its shadow, and so does an active one that is not a checkbox. An
    // active checkbox at rest keeps it: isPushedNow false and isCheckbox true give hidden = false.
    // The argument is separate from isPressed because a press dragged off the button is still held
    // but no longer looks pushed.
    if (!hidden)
        hidden = isPushedNow || (isActive && !isCheckbox);
    if (CErrorTrace* chain = setAttrInt(CString(kShadowHidden), hidden ? 1 : 0, true))
        return passUpButton(chain, __LINE__, this);
    return nullptr;
}

// --- layout and drawing -----------------------------------------------------------------------

CErrorTrace* CButton::handleViewAreaUpdate(const CRealRect& total, const CRealRect& clip)
{
    if (CErrorTrace* chain = CFrame::handleViewAreaUpdate(total, clip))
        return passUpButton(chain, __LINE__, this);
    // The aligned position is worked out after the base has handled the new area and is kept in
    // picturePos, from which paint draws without aligning again.
    if (isPicture)
        getAlignedImageCoords(imageSetIndex, true, picAlignmentH, picAlignmentV, fixedItemIndex, picturePos[0],
                              picturePos[1]);
    return nullptr;
}

CErrorTrace* CButton::updateCompactSize()
{
    if (!isPicture)
        return CFrame::updateCompactSize();
    double w = 0.0;
    double h = 0.0;
    getImageSize(imageSetIndex, true, w, h);
    // The image size is divided by the UI scale because the layout multiplies size attributes by
    // it: an image 48 wide at a scale of 2 gives 24, which the layout turns back into 48.
    if (CErrorTrace* chain = setAttrDouble(CString("compact-width"), w / uiScale, true))
        return passUpButton(chain, __LINE__, this);
    if (CErrorTrace* chain = setAttrDouble(CString("compact-height"), h / uiScale, true))
        return passUpButton(chain, __LINE__, this);
    return nullptr;
}

bool CButton::prepareToPaint()
{
    return isPicture ? true : CFrame::prepareToPaint();
}

int32_t CButton::opaqueRectsInTile(int32_t column, int32_t row, const CIntRect& clip, CIntRect* out, int32_t room)
{
    // A picture reports no opaque rectangles and leaves out untouched.
    return isPicture ? 0 : CFrame::opaqueRectsInTile(column, row, clip, out, room);
}

void CButton::paint()
{
    if (!isPicture) {
        CFrame::paint();
        return;
    }
    drawImageSetRange(imageSetIndex, true, picturePos[0], picturePos[1], fixedItemIndex, 1.0, false, false, false);
}

// --- pointer ------------------------------------------------------------------------------------

CErrorTrace* CButton::pressWith(const char* event)
{
    // Set before the command runs, so that a handler can end the press. onPopupToggle does so by
    // clearing the flag, and the test after the command then keeps the pushed state from being put
    // on a button whose press is already over.
    isPressed = true;
    if (CErrorTrace* chain = runCommand(CString(event), nullptr))
        return passUpButton(chain, __LINE__, this);
    if (!isPressed)
        return nullptr;
    if (CErrorTrace* chain = setStates(CString(kPushedState), false))
        return passUpButton(chain, __LINE__, this);
    updatePushedLook(true);
    if (CErrorTrace* chain = updateShadow(true))
        return passUpButton(chain, __LINE__, this);
    return nullptr;
}

CErrorTrace* CButton::endPressWith(const char* event)
{
    // Cleared before the command runs, so that handlers see the press as ended. Release and cancel
    // both come through here and differ in the command they run; neither checks that a press was
    // under way, so the pushed state is taken off in either case.
    isPressed = false;
    if (CErrorTrace* chain = runCommand(CString(event), nullptr))
        return passUpButton(chain, __LINE__, this);
    if (CErrorTrace* chain = unsetStates(CString(kPushedState), false))
        return passUpButton(chain, __LINE__, this);
    updatePushedLook(false);
    if (CErrorTrace* chain = updateShadow(false))
        return passUpButton(chain, __LINE__, this);
    return nullptr;
}

CErrorTrace* CButton::onMousePress(CAttrMap&)
{
    return pressWith("mouse-press");
}

CErrorTrace* CButton::onMousePressR(CAttrMap&)
{
    // Press, release and cancel of the right button test the same flag, so when right clicks are
    // not allowed none of them touches isPressed, which both buttons share.
    return isRightClickAllowed ? pressWith("mouse-press-r") : nullptr;
}

CErrorTrace* CButton::onMouseRelease(CAttrMap&)
{
    return endPressWith("mouse-release");
}

CErrorTrace* CButton::onMouseReleaseR(CAttrMap&)
{
    return isRightClickAllowed ? endPressWith("mouse-release-r") : nullptr;
}

CErrorTrace* CButton::onMouseCancel()
{
    return endPressWith("mouse-cancel");
}

CErrorTrace* CButton::onMouseCancelR()
{
    return isRightClickAllowed ? endPressWith("mouse-cancel-r") : nullptr;
}

CErrorTrace* CButton::onMouseEnter()
{
    return hoverChange(*this, true);
}

CErrorTrace* CButton::onMouseExit()
{
    return hoverChange(*this, false);
}

CErrorTrace* CButton::onMouseWheel(CAttrMap& args)
{
    const CAttrValue* delta = args.findValue(CString("delta"));
    const double d = delta != nullptr ? delta->getDouble(0.0) : 0.0;
    CAttrMap record;
    // A wheel turn is passed on as an extra mouse button: a delta above 0 becomes button 1, which
    // steps forward, and any other value becomes button 2, which steps back. It therefore runs the
    // mouse-xbutton-release command too and obeys isXButtonAllowed.
    record[CString("xbutton")].setInt(d > 0.0 ? 1 : 2);
    if (CErrorTrace* chain = onMouseXbuttonRelease(record))
        return passUpButton(chain, __LINE__, this);
    return nullptr;
}

CErrorTrace* CButton::onMouseXbuttonRelease(CAttrMap& args)
{
    // The command runs even when isXButtonAllowed is false; that flag governs just the stepping
    // through items below.
    if (CErrorTrace* chain = runCommand(CString("mouse-xbutton-release"), &args))
        return passUpButton(chain, __LINE__, this);
    if (!isXButtonAllowed)
        return nullptr;
    const CAttrValue* value = args.findValue(CString("xbutton"));
    // A value that does not convert gives each default back.
    if (value == nullptr || value->getInt(0) != value->getInt(1))
        return nullptr;
    const int32_t xbutton = value->getInt(0);
    int32_t step = 0;
    if (xbutton == 1)
        step = 1;
    else if (xbutton == 2)
        step = -1;
    else
        return nullptr;
    if (CErrorTrace* chain = stepSelectedItem(step, true))
        return passUpButton(chain, __LINE__, this);
    return nullptr;
}

// --- value --------------------------------------------------------------------------------------

CErrorTrace* CButton::setActive(bool activeNow, bool write)
{
    if (activeNow == isActive)
        return nullptr;
    // Stored before the calls below, since updateShadow reads it. A change notice that comes back
    // from the parameter write also finds the new value in place and stops in
    // onNamedUIParamChange.
    isActive = activeNow;
    if (CErrorTrace* chain = updateShadow(isPressed))
        return passUpButton(chain, __LINE__, this);
    if (write) {
        if (CUIParam* param = activityParam()) {
            // The value is stored between beginEdit and endEdit, so the switch forms one complete
            // edit of the parameter.
            param->beginEdit(false, -1, nullptr);
            CParamValueRecord values;
            values.v[0] = isActive ? 1.0 : 0.0;
            param->setStoredValues(0, values, -1);
            param->endEdit();
        }
    }
    const CString state(kActiveState);
    // isInverse flips the look but not the value: an active inverse button has isActive true and
    // writes 1.0 to the parameter, yet its active state is unset.
    CErrorTrace* chain = isActive != isInverse ? setStates(state, false) : unsetStates(state, false);
    if (chain != nullptr)
        return passUpButton(chain, __LINE__, this);
    return nullptr;
}

CErrorTrace* CButton::onNamedUIParamChange(const CNamedChange& change)
{
    if (change.id != activityParamId || change.param == nullptr)
        return nullptr;
    const double v = change.param->getStoredValues(0, -1).v[0];
    // Rounds to the nearest whole number with halves going away from zero, and anything but 0
    // means on: 0.5 gives 1 and is on, 0.4 gives 0 and is off, -0.5 gives -1 and is on.
    const double r = v >= 0.0 ? std::floor(v + 0.5) : -std::floor(0.5 - v);
    const bool on = r != 0.0;
    if (on == isActive)
        return nullptr;
    if (CErrorTrace* chain = setAttrInt(CString("is-active"), on ? 1 : 0, false))
        return passUpButton(chain, __LINE__, this);
    // Write is off because the value has just come from the parameter; writing it back would start
    // a new edit in answer to each change.
    if (CErrorTrace* chain = setActive(on, false))
        return passUpButton(chain, __LINE__, this);
    return nullptr;
}

CErrorTrace* CButton::attrIsActive(CAttrValue& value)
{
    if (CErrorTrace* chain = setActive(value.getBool(false), true))
        return passUpButton(chain, __LINE__, this);
    return nullptr;
}

CErrorTrace* CButton::attrImageSetIndex(CAttrValue& value)
{
    // The index is stored in either mode, but a redraw is asked for in picture mode alone, where
    // paint uses it.
    imageSetIndex = value.getInt(0);
    if (isPicture)
        invalidate();
    return nullptr;
}

CErrorTrace* CButton::attrIsItemListEmpty(CAttrValue&)
{
    // The value passed in is not needed: updateDisabled reads is-item-list-empty itself, and the
    // current is-disabled stands in for the request.
    if (CErrorTrace* chain = updateDisabled(getAttrBool(CString("is-disabled"))))
        return passUpButton(chain, __LINE__, this);
    return nullptr;
}

CErrorTrace* CButton::attrIsTempPushed(CAttrValue& value)
{
    const bool pushed = value.getBool(false);
    // A repeated value returns early, so the state is set or unset just on a real change. It is
    // kept apart from isPressed and the pushed state, which pointer events drive.
    if (pushed == isTempPushed)
        return nullptr;
    isTempPushed = pushed;
    const CString state(kTempPushedState);
    CErrorTrace* chain = pushed ? setStates(state, false) : unsetStates(state, false);
    if (chain != nullptr)
        return passUpButton(chain, __LINE__, this);
    return nullptr;
}

CErrorTrace* CButton::attrSelectedItem(CAttrValue&)
{
    return updateValueFlags();
}

CErrorTrace* CButton::attrTitle(CAttrValue&)
{
    return updateValueFlags();
}

CErrorTrace* CButton::attrUiStyleShadowHidden(CAttrValue&)
{
    return updateShadow(isPressed);
}

CErrorTrace* CButton::onItemListUpdated()
{
    return updateValueFlags();
}

// --- item list ----------------------------------------------------------------------------------

bool CButton::isMarkedNotAvailable(const CString& text)
{
    // Taking the mark off changes exactly the texts that begin with it.
    return markNotAvailable(text, true).length() != text.length();
}

bool CButton::readItems(CStringArray& out)
{
    // Cleared first, so the caller gets an empty array when there is no list. The return value
    // tells that case from a list that exists but has no items.
    out.clear();
    CDynListObject* list = itemListTarget.resolve();
    if (list == nullptr)
        return false;
    list->getItems(0, out, false);
    return true;
}

CErrorTrace* CButton::updateValueFlags()
{
    CStringArray items;
    // Stays false when no list is linked: a button without one is not treated as having an empty
    // list and is not disabled for it. A list whose single entry is kEmptyItem does count as
    // empty.
    bool listEmpty = false;
    if (readItems(items))
        listEmpty = items.count() == 0 || (items.count() == 1 && items[0] == kEmptyItem);
    const CString title(getAttr(CString("title")));
    const bool titleUndefined = title == kEmptyItem || title == kUnknownTitle;
    // An undefined title is enough here but does not touch the flag below: a list of three items
    // with the title kUnknownTitle gives is-value-undefined 1 and is-item-list-empty 0. The second
    // flag has a setter, attrIsItemListEmpty, which works out the disabled state again.
    if (CErrorTrace* chain = setAttrInt(CString("is-value-undefined"), listEmpty || titleUndefined ? 1 : 0, true))
        return passUpButton(chain, __LINE__, this);
    if (CErrorTrace* chain = setAttrInt(CString(kItemListEmpty), listEmpty ? 1 : 0, true))
        return passUpButton(chain, __LINE__, this);
    return nullptr;
}

CErrorTrace* CButton::sendPopupResult(CAttrMap& record)
{
    if (CErrorTrace* chain = runEvent(CString("popup-result"), record))
        return passUpButton(chain, __LINE__, this);
    return nullptr;
}

CErrorTrace* CButton::onPopupToggleCheckPress(CAttrMap& args)
{
    CStringArray items;
    // Lists of up to two items are left to onPopupToggleCheckRelease, which picks the other item
    // without opening a popup. Longer lists, and buttons without a list, go on to popup-toggle
    // here, and the release handler ignores them, so one click does not do both.
    if (readItems(items) && items.count() <= 2)
        return nullptr;
    if (CErrorTrace* chain = runEvent(CString("popup-toggle"), args))
        return passUpButton(chain, __LINE__, this);
    return nullptr;
}

CErrorTrace* CButton::onPopupToggleCheckRelease()
{
    CStringArray items;
    if (!readItems(items))
        return nullptr;
    const int32_t count = items.count();
    if (count > 2)
        return nullptr;
    const int32_t sel = getAttrInt(CString(kSelectedItem));
    // With two items, 0 leads to 1 and 1 leads back to 0; a selection outside the list, such as -1
    // or 5, also leads to 0. If the item reached is marked not available, nothing is sent.
    const int32_t next = sel >= 0 && sel < count - 1 ? sel + 1 : 0;
    if (next < count && isMarkedNotAvailable(items[next]))
        return nullptr;
    CAttrMap record;
    record[CString("index")].setInt(next);
    return sendPopupResult(record);
}

CErrorTrace* CButton::stepSelectedItem(int32_t step, bool combineChanges)
{
    CStringArray items;
    if (!readItems(items))
        return nullptr;
    const int32_t orig = getAttrInt(CString(kSelectedItem));
    // Held in 64 bits so that adding the step to a selected-item at the edge of the 32-bit range
    // cannot overflow before the range checks bring it back into the list.
    int64_t sel = orig;
    int32_t n = items.count();
    bool found = false;
    // n limits the search to one round, so a list in which all items are marked ends it with found
    // still false. With three items, selection 2 and step 1, the sum 3 wraps to 0; if item 0 is
    // marked, the next try lands on 1. An empty list skips the loop.
    while (n >= 1) {
        sel += step;
        if (sel < 0)
            sel = items.count() - 1;
        if (sel >= items.count())
            sel = 0;
        if (!isMarkedNotAvailable(items[static_cast<int>(sel)])) {
            found = true;
            break;
        }
        --n;
    }
    // The search can come back to where it began when the other items are marked; no event is sent
    // then, as the choice would not change.
    if (!found || sel == orig)
        return nullptr;
    CAttrMap record;
    record[CString("index")].setInt(static_cast<int32_t>(sel));
    record[CString("combine-changes")].setInt(combineChanges ? 1 : 0);
    return sendPopupResult(record);
}

// --- popups and shared attribute ------------------------------------------------------------------

CErrorTrace* CButton::onPopupToggle(CAttrMap& args)
{
    if (CErrorTrace* chain = CFrame::onPopupToggle(args))
        return passUpButton(chain, __LINE__, this);
    // The base handler runs first, and a name still empty after it means there is no popup window
    // to stay active for.
    if (popupWindowName.isEmpty())
        return nullptr;
    if (CErrorTrace* chain = setAttrInt(CString("is-active"), 1, true))
        return passUpButton(chain, __LINE__, this);
    isActiveForWindow = true;
    // Opening the popup ends the press. When this runs inside the press command, pressWith finds
    // the flag cleared on return and leaves the pushed state off.
    isPressed = false;
    if (CErrorTrace* chain = unsetStates(CString(kPushedState), false))
        return passUpButton(chain, __LINE__, this);
    updatePushedLook(false);
    if (CErrorTrace* chain = updateShadow(false))
        return passUpButton(chain, __LINE__, this);
    return nullptr;
}

CErrorTrace* CButton::onPopupClosed()
{
    isActiveForWindow = false;
    if (CErrorTrace* chain = setAttrInt(CString("is-active"), 0, true))
        return passUpButton(chain, __LINE__, this);
    return nullptr;
}

CErrorTrace* CButton::onReleaseChildBridged(CAttrMap& args)
{
    if (CErrorTrace* chain = CFrame::onReleaseChildBridged(args))
        return passUpButton(chain, __LINE__, this);
    // Guards a button that is active for another reason: without it, the release of an unrelated
    // child would switch that button off.
    if (!isActiveForWindow)
        return nullptr;
    // While the popup can still be found by its path, some other child was released and the button
    // stays active. The lookup comes after the base call so that it sees the outcome of the
    // release.
    if (!popupWindowName.isEmpty() && findObjectByPath(popupWindowName) != nullptr)
        return nullptr;
    popupWindowName = CString();
    popupIsPopup = false;
    return onPopupClosed();
}

CErrorTrace* CButton::onSharedAttrToggle()
{
    CSharedAttribute* shared = sharedAttributeTarget.resolve();
    if (shared == nullptr)
        return nullptr;
    // The shared object names the attribute to toggle in its own attribute property, so two reads
    // are needed: first the name, then the current value under it. The opposite is saved as text,
    // so a current true saves "false".
    const CString name(shared->getAttr(CString("attribute")));
    const bool current = shared->getAttrBool(name);
    if (CErrorTrace* chain = shared->save(CString(current ? "false" : "true")))
        return passUpButton(chain, __LINE__, this);
    return nullptr;
}

} // namespace qor
