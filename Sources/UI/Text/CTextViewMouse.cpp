// CTextView: the pointer (hover, press, release, wheel), the choice of a paragraph and its result,
// sub-list popups, the window's auto-click, and the edit-box timer of a slow second click.
#include "CTextView.h"
#include "CTextViewPrivate.h"

#include "UI/Window/CWindowRenderer.h"

#include "UI/Layout/CViewArea.h"
#include "UI/Parameters/CDynList.h"

#include "Core/CErrorTrace.h"
#include "Core/UiScale.h"

namespace qor {

namespace {

using textview::passUpText;

const char kHoverState[] = "hover";
const char kPopupListTag[] = "ui:window-app-popup-list";
const char kEditBoxTimerName[] = "editbox-timer";
const double kEditBoxDelay = 0.5; // seconds from a slow second click to the edit box

// A hovered index beyond the paragraphs is stored back as none.
int32_t clampedHover(CTextWrapper& wrapper)
{
    // Emptying or reloading the text leaves hoverParagraph alone, so the index can outlast its
    // paragraph: 5 with three paragraphs left becomes -1, while 2 stays. Callers compare the
    // result or index paragraphs with it.
    if (wrapper.hoverParagraph >= wrapper.paragraphCount())
        wrapper.hoverParagraph = -1;
    return wrapper.hoverParagraph;
}

} // namespace

// --- enter, exit, move -----------------------------------------------------------------------------

CErrorTrace* CTextView::onMouseEnter()
{
    if (CErrorTrace* chain = setStates(CString(kHoverState), false))
        return passUpText(chain, __LINE__, this);
    if (CErrorTrace* chain = runCommand(CString("mouse-enter"), nullptr))
        return passUpText(chain, __LINE__, this);
    return nullptr;
}

CErrorTrace* CTextView::onMouseExit()
{
    if (CErrorTrace* chain = unsetStates(CString(kHoverState), false))
        return passUpText(chain, __LINE__, this);
    if (CErrorTrace* chain = runCommand(CString("mouse-exit"), nullptr))
        return passUpText(chain, __LINE__, this);
    // (-1, -1) stands for no pointer over the text. It is sent last, so an error from the state
    // change or the command leaves the wrapper's hover as it was.
    if (wrapper != nullptr)
        wrapper->mouseMove(-1.0, -1.0, false);
    return nullptr;
}

// Clears only the wrapper's hover. The view's hover state and the "mouse-exit" command belong to
// onMouseExit.
CErrorTrace* CTextView::onMouseTopExit()
{
    if (wrapper != nullptr)
        wrapper->mouseMove(-1.0, -1.0, false);
    return nullptr;
}

CErrorTrace* CTextView::onMouseMove(CAttrMap& args)
{
    if (wrapper != nullptr) {
        const double x = args[CString("x")].getDouble(0.0);
        const double y = args[CString("y")].getDouble(0.0);
        const bool button = args[CString("is-button-l")].getBool(false);
        // Pending text and setting changes are laid out first, so that the point is matched
        // against the current rows.
        wrapper->layout();
        // Clamped before the move too, so that a stale index is not taken for a change: 5 of three
        // paragraphs reads as -1, and a move over no paragraph then resets nothing.
        const int32_t before = clampedHover(*wrapper);
        wrapper->mouseMove(x, y, button);
        const int32_t after = clampedHover(*wrapper);
        // The auto-click delay starts again whenever the pointer enters another paragraph.
        CObject* window = before != after ? windowObject() : nullptr;
        if (window != nullptr) {
            if (CErrorTrace* chain = window->runEvent(CString("reset-auto-click")))
                return passUpText(chain, __LINE__, this);
        }
    }
    if (CErrorTrace* chain = runCommand(CString("mouse-move"), &args))
        return passUpText(chain, __LINE__, this);
    return nullptr;
}

// --- press ------------------------------------------------------------------------------------------

CErrorTrace* CTextView::onMousePress(CAttrMap& args)
{
    if (wrapper != nullptr) {
        const bool dbl = args[CString("is-double-click")].getBool(false);
        const double x = args[CString("x")].getDouble(0.0);
        const double y = args[CString("y")].getDouble(0.0);
        // Only read-only text asks for an edit box on a press; editable text goes straight to
        // mousePress below.
        if (wrapper->isReadOnly != 0) {
            // A single click opens the edit box wherever it lands, while a double click is ignored
            // on an inert spot such as a rule.
            if (!dbl && isEditboxOnSingleclick != 0) {
                if (CErrorTrace* chain = requestEditBox(0, true))
                    return passUpText(chain, __LINE__, this);
            } else if (dbl && !wrapper->isInertAt(x, y)) {
                if (isEditboxOnDblclick != 0) {
                    if (CErrorTrace* chain = requestEditBox(0, true))
                        return passUpText(chain, __LINE__, this);
                } else {
                    // The release that ends this double click uses up the flag. Without it, that
                    // release would count as another click on the selected paragraph and, with
                    // isEditboxOnClick set, start the timer, so an edit box would follow half a
                    // second after the double click.
                    suppressEditboxTimer = 1;
                    if (CErrorTrace* chain = notify(CString("paragraph-dbl-clicked"), false))
                        return passUpText(chain, __LINE__, this);
                }
            }
        }
        wrapper->mousePress(x, y, dbl);
    }
    if (CErrorTrace* chain = runCommand(CString("mouse-press"), &args))
        return passUpText(chain, __LINE__, this);
    return nullptr;
}

// --- release ----------------------------------------------------------------------------------------

CErrorTrace* CTextView::onMouseRelease(CAttrMap& args)
{
    if (wrapper == nullptr)
        return runCommand(CString("mouse-release"), &args);
    const double x = args[CString("x")].getDouble(0.0);
    const double y = args[CString("y")].getDouble(0.0);
    // Below the last paragraph, on a rule or on an unavailable item nothing happens at all: a
    // running edit-box timer keeps running.
    if (wrapper->isInertAt(x, y))
        return nullptr;
    // mouseRelease moves the selection itself, so the old index is kept to tell a new choice (1 to
    // 3) from a repeated click (3 to 3).
    const int32_t before = wrapper->selectedParagraph;
    wrapper->mouseRelease(x, y);
    const int32_t after = wrapper->selectedParagraph;

    // A second click counts only on the hovered paragraph: without hover there is none. The hover
    // is first brought to the release point, where the pointer is: a closed edit box cleared it, and
    // a click that comes without a move since then is still a click on the paragraph under it.
    bool sameClick = false;
    if (before == after && after >= 0) {
        wrapper->layout();
        wrapper->mouseMove(x, y, false);
        const int32_t hovered = clampedHover(*wrapper);
        if (hovered >= 0)
            sameClick = wrapper->getParagraph(hovered)->isNotAvailable == 0;
    }

    // Listeners hear of the new selection before anything opens. An item with a sub-list then
    // opens it and delivers nothing yet; an item without one delivers its index and text at once.
    if (before != after) {
        if (CErrorTrace* chain = notify(CString("selected-paragraph-changed"), false))
            return passUpText(chain, __LINE__, this);
        bool opened = false;
        if (CErrorTrace* chain = openChildListPopup(after, opened))
            return passUpText(chain, __LINE__, this);
        if (!opened) {
            if (CErrorTrace* chain = deliverChoice(after))
                return passUpText(chain, __LINE__, this);
        }
    }

    // A repeated click on the chosen item closes the window when the attribute asks for it. The
    // first click on an item never gets here, because it changes the selection.
    if (sameClick && getAttrBool(CString("is-selected-paragraph-click-cancels"))) {
        // A parent item keeps its sub-list popup open.
        const bool opensSubList = dynList != nullptr && dynList->getSubListId(dynListId, after) != -1;
        if (!opensSubList) {
            if (CErrorTrace* chain = runEvent(CString("close-window")))
                return passUpText(chain, __LINE__, this);
        }
    }

    // Each release that gets this far ends the earlier wait, so the view has at most one edit-box
    // timer. A third click 0.3 seconds after the second starts a new full delay instead of adding
    // a timer.
    stopEditBoxTimer();
    if (suppressEditboxTimer != 0) {
        // The flag covers one release only; the next slow click may start the timer again.
        suppressEditboxTimer = 0;
    } else if (sameClick && isEditboxOnClick != 0) {
        CAttrMap timerArgs;
        timerArgs[CString("interval")].setDouble(kEditBoxDelay);
        CObject* timer = nullptr;
        const CString timerTag(getAttr(CString("timer-tag")));
        if (CErrorTrace* chain = createChild(timer, timerTag, CString(kEditBoxTimerName), true, nullptr, &timerArgs))
            return passUpText(chain, __LINE__, this);
        // Kept so that stopEditBoxTimer can stop listening and release the child. The listener
        // needs the timer's fullName, so it is added only after createChild has succeeded.
        editBoxTimer = timer;
        listenObject(timer->fullName, CString("tick"), CString(kEditBoxTimerName));
    }

    if (CErrorTrace* chain = runCommand(CString("mouse-release"), &args))
        return passUpText(chain, __LINE__, this);
    return nullptr;
}

// Hands the choice over in up to two ways: the index is written to an attribute of the target, and
// a "popup-result" event with the item's details goes to the object whose path the target holds in
// its redirect attribute. A missing target or receiver is not an error; that way is just skipped.
CErrorTrace* CTextView::deliverChoice(int32_t index)
{
    const CString& targetPath = getAttr(CString("result-target"));
    CObject* target = targetPath.isEmpty() ? nullptr : findObjectByPath(targetPath);
    if (target == nullptr || wrapper == nullptr)
        return nullptr;
    const CString indexAttr(getAttr(CString("result-target-index-attr")));
    // A read-only target keeps its attribute, but the redirect below is still followed.
    if (!indexAttr.isEmpty() && !target->readOnly) {
        if (CErrorTrace* chain = target->setAttrInt(indexAttr, index, true))
            return passUpText(chain, __LINE__, this);
    }
    const CString redirectAttr(getAttr(CString("result-target-redirect-attr")));
    // Two steps: redirectAttr names an attribute of the target, and the value of that attribute is
    // the receiver's path. If either is empty, no event is sent.
    const CString receiverPath(redirectAttr.isEmpty() ? CString() : target->getAttr(redirectAttr));
    CObject* receiver = receiverPath.isEmpty() ? nullptr : findObjectByPath(receiverPath);
    if (receiver == nullptr)
        return nullptr;
    CAttrMap result;
    if (dynList != nullptr) {
        CStringMap attributes;
        if (CErrorTrace* chain = dynList->getItemAttributes(dynListId, index, attributes))
            return passUpText(chain, __LINE__, this);
        // The item's own attributes go in first, so "list-id", "index" and "text" set below win
        // over attributes with the same names.
        for (auto it = attributes.begin(); it != attributes.end(); ++it)
            result[it->key].setFromText(it->value);
    }
    result[CString("list-id")].setInt(dynList != nullptr ? dynListId : -1);
    result[CString("index")].setInt(index);
    // textSourceItems holds the texts before cutAtSeparator, so the receiver gets the part that
    // the paragraph does not show. Texts from content children are not stored there and come from
    // the paragraph; an index outside both gives the text of the wrapper's empty paragraph.
    const CString text(index >= 0 && index < textSourceItems.count() ? textSourceItems[index]
                                                                     : wrapper->getParagraph(index)->text);
    result[CString("text")].setFromText(text);
    if (CErrorTrace* chain = receiver->runEvent(CString("popup-result"), result))
        return passUpText(chain, __LINE__, this);
    return nullptr;
}

CErrorTrace* CTextView::onMouseReleaseR(CAttrMap& args)
{
    // With the attribute set, a right release goes through the whole left release, including its
    // "mouse-release" command, before "mouse-release-r" runs.
    if (getAttrBool(CString("is-right-click-selects"))) {
        if (CErrorTrace* chain = onMouseRelease(args))
            return passUpText(chain, __LINE__, this);
    }
    if (CErrorTrace* chain = runCommand(CString("mouse-release-r"), &args))
        return passUpText(chain, __LINE__, this);
    return nullptr;
}

CErrorTrace* CTextView::onMouseCancel()
{
    // A cancelled press has no release to use up the flag; left set, it would keep the next slow
    // click from starting the timer.
    suppressEditboxTimer = 0;
    if (CErrorTrace* chain = CView::onMouseCancel())
        return passUpText(chain, __LINE__, this);
    return nullptr;
}

// --- wheel ------------------------------------------------------------------------------------------

CErrorTrace* CTextView::onMouseWheel(CAttrMap& args)
{
    if (!isScrollable || state < stateReady || area == nullptr)
        return nullptr;
    if (CErrorTrace* chain = forwardMouseWheel(args))
        return passUpText(chain, __LINE__, this);
    // Scrolling moves the text under a resting pointer, so the hover is worked out again. The area
    // is updated first, so that the cursor position is read against the scrolled content.
    if (CErrorTrace* chain = area->update())
        return passUpText(chain, __LINE__, this);
    // These start values fail the range test below, so a position that is not filled in leaves the
    // hover alone.
    double x = -1.0;
    double y = -1.0;
    getCursorPosInView(x, y, false);
    const CRealRect& size = area->totalRect;
    // The far edges are outside: in a width of 200, x = 199.5 counts and x = 200 does not.
    if (wrapper != nullptr && x >= 0.0 && x < size.width && y >= 0.0 && y < size.height)
        wrapper->mouseMove(x, y, false);
    return nullptr;
}

// --- auto-click and sub-lists -----------------------------------------------------------------------

CErrorTrace* CTextView::onAutoClick(CAttrMap& args)
{
    if (wrapper == nullptr)
        return nullptr;
    const int32_t before = wrapper->selectedParagraph;
    // Selects like a release, but sends no "selected-paragraph-changed", delivers no choice and
    // starts no timer: resting on an item can only open its sub-list.
    wrapper->mouseRelease(args[CString("x")].getDouble(0.0), args[CString("y")].getDouble(0.0));
    // An unchanged selection must stop here, since openChildListPopup starts by closing the popup
    // that is already open.
    if (wrapper->selectedParagraph == before)
        return nullptr;
    bool opened = false;
    if (CErrorTrace* chain = openChildListPopup(wrapper->selectedParagraph, opened))
        return passUpText(chain, __LINE__, this);
    return nullptr;
}

// Replaces the open sub-list popup with that of the given item. Callers select the item first and
// pass its index: the selection decides whether there is a sub-list, while index gives the row
// position and the parent item. An item without a sub-list still closes the earlier popup.
CErrorTrace* CTextView::openChildListPopup(int32_t index, bool& opened)
{
    // Set before the early returns, so that for a plain list onMouseRelease sees false and
    // delivers the choice.
    opened = false;
    if (dynList == nullptr || wrapper == nullptr)
        return nullptr;
    // Closes the sub-list popup of an earlier item.
    if (CErrorTrace* chain = runEvent(CString("popup-toggle")))
        return passUpText(chain, __LINE__, this);
    if (dynList->getSubListId(dynListId, wrapper->selectedParagraph) == -1)
        return nullptr;
    opened = true;
    const double top = index >= 0 && index < wrapper->paragraphCount() ? wrapper->getParagraph(index)->y : 0.0;
    CAttrMap record;
    record[CString("popup-tag")].setText(CString(kPopupListTag));
    record[CString("is-popup-window")].setInt(0);
    record[CString("is-same-width")].setInt(0);
    // Resolved where the popup's attributes are set: the first opener of the cascade.
    record[CString("original-opener")].setText(CString("{original-opener}"));
    // List id and item index together identify the sub-list, as in the getSubListId lookup that
    // loadTextSource makes with its own parent id and item.
    record[CString("popup-dynamic-list-parent-id")].setInt(dynListId);
    record[CString("popup-dynamic-list-parent-item")].setInt(index);
    record[CString("popup-inner-border")].setText(CString("LR6"));
    record[CString("popup-result-target-redirect-attr")].setText(CString("original-opener"));
    record[CString("popup-text-alignment")].setText(CString("left"));
    record[CString("shift-x")].setInt(-5);
    // The paragraph's y is in pixels at the UI scale and the shift is not: a row at 60 with a
    // scale of 2 gives 30.
    record[CString("shift-y")].setDouble(top / uiScale);
    record[CString("window-alignment")].setText(CString("right"));
    if (CErrorTrace* chain = runEvent(CString("popup-toggle"), record))
        return passUpText(chain, __LINE__, this);
    return nullptr;
}

// --- keys of a popup list ------------------------------------------------------------------------

CErrorTrace* CTextView::onListKey(int32_t code, bool& handled)
{
    // Stays false unless this is a read-only, selectable list in a popup and the key is one of
    // those below, so the caller can tell that the key was not used.
    handled = false;
    if (wrapper == nullptr || wrapper->isReadOnly == 0 || wrapper->isParagraphSelectable == 0 || rootView == nullptr ||
        rootView->getAttr(CString("popup-list-full-name")).isEmpty())
        return nullptr;
    wrapper->layout();
    const int32_t count = wrapper->paragraphCount();
    // The range is tested first because getParagraph returns a placeholder for a bad index, and
    // lineCount before line(0) is read. The last test rejects inert rows such as rules.
    const auto choosable = [&](int32_t index) {
        return index >= 0 && index < count && wrapper->getParagraph(index)->isNotAvailable == 0 &&
               wrapper->getParagraph(index)->lineCount() > 0 &&
               !wrapper->isInertAt(0.0, wrapper->getParagraph(index)->line(0)->y);
    };
    const int32_t hovered = clampedHover(*wrapper);
    // Keys carry on from the highlighted row, or from the selection without one. With both at -1,
    // Down starts at row 0, while Up finds nothing.
    const int32_t current = hovered >= 0 ? hovered : wrapper->selectedParagraph;
    // The sub-list's opener: the list whose popup this window's root view is.
    auto* opener = dynamic_cast<CTextView*>(rootView->parent);
    switch (code) {
    case CTextWrapper::keyUp:
    case CTextWrapper::keyDown: {
        handled = true;
        const int32_t step = code == CTextWrapper::keyDown ? 1 : -1;
        int32_t next = current + step;
        // Steps over rows that cannot be chosen: with a rule at 1, Down from 0 lands on 2. There
        // is no wrapping round; past either end the highlight stays put and the key still counts
        // as handled.
        while (next >= 0 && next < count && !choosable(next))
            next += step;
        if (!choosable(next))
            return nullptr;
        const CTextLine* line = wrapper->getParagraph(next)->line(0);
        // The highlight is moved as if the pointer were in the middle of the row's first line: y
        // 40 and height 20 give 50. Keys and pointer thus share one hover.
        wrapper->mouseMove(1.0, line->y + line->height / 2.0, false);
        // The highlight left the pointer: a rest of the pointer no longer opens what it is over.
        if (auto* window = dynamic_cast<CWindowRenderer*>(windowObject()))
            window->holdAutoClick();
        return nullptr;
    }
    case CTextWrapper::keyRight:
    case CTextWrapper::keyEnter: {
        handled = true;
        if (!choosable(current))
            return nullptr;
        const bool opensSubList = dynList != nullptr && dynList->getSubListId(dynListId, current) != -1;
        // Right only enters sub-lists; Enter also chooses an item without one.
        if (code == CTextWrapper::keyRight && !opensSubList)
            return nullptr;
        const int32_t before = wrapper->selectedParagraph;
        // Must come before openChildListPopup, which looks up the sub-list of the selected
        // paragraph.
        wrapper->setSelectedParagraph(current);
        if (before != current) {
            if (CErrorTrace* chain = notify(CString("selected-paragraph-changed"), false))
                return passUpText(chain, __LINE__, this);
        }
        if (!opensSubList) {
            // Unlike a mouse release, Enter delivers the choice even when the item was selected
            // already.
            if (CErrorTrace* chain = deliverChoice(current))
                return passUpText(chain, __LINE__, this);
            return nullptr;
        }
        // The sub-list of an item that is open already stays; another opens in its place.
        CObject* open = popupWindowName.isEmpty() ? nullptr : findObjectByPath(popupWindowName);
        if (open == nullptr || before != current) {
            bool opened = false;
            if (CErrorTrace* chain = openChildListPopup(current, opened))
                return passUpText(chain, __LINE__, this);
            // Looked up again, since the earlier result dates from before the popup was opened.
            open = popupWindowName.isEmpty() ? nullptr : findObjectByPath(popupWindowName);
        }
        // Its list takes the key focus, with its first item hovered.
        auto* sub = open != nullptr && open->parent != nullptr
                        ? dynamic_cast<CTextView*>(open->parent->findChild(CString("list")))
                        : nullptr;
        if (sub == nullptr)
            return nullptr;
        // Through the sub-list's own window, which the keyboard then goes to.
        if (CErrorTrace* chain = sub->changeKeyFocus(sub->fullName, false))
            return passUpText(chain, __LINE__, this);
        bool subHandled = false;
        // With nothing hovered or selected in the sub-list, Down moves to its first choosable row.
        if (CErrorTrace* chain = sub->onListKey(CTextWrapper::keyDown, subHandled))
            return passUpText(chain, __LINE__, this);
        return nullptr;
    }
    case CTextWrapper::keyLeft:
    case CTextWrapper::keyEscape: {
        handled = true;
        // Left goes back one level, so in a list without an opener it does nothing, though it
        // counts as handled. Escape closes that list too.
        if (code == CTextWrapper::keyLeft && opener == nullptr)
            return nullptr;
        if (opener != nullptr) {
            // The opener gets the key focus before this window closes, so the keyboard carries on
            // in the list one level up.
            if (CErrorTrace* chain = opener->changeKeyFocus(opener->fullName, false))
                return passUpText(chain, __LINE__, this);
        }
        if (CErrorTrace* chain = runEvent(CString("close-window")))
            return passUpText(chain, __LINE__, this);
        return nullptr;
    }
    default:
        return nullptr;
    }
}

// --- edit-box timer ---------------------------------------------------------------------

void CTextView::stopEditBoxTimer()
{
    if (editBoxTimer == nullptr)
        return;
    // The listener is removed while the timer's fullName can still be read; the pointer is cleared
    // last, so that a second call does nothing.
    unlistenObject(editBoxTimer->fullName, CString("tick"));
    editBoxTimer->releaseBridgedChild();
    editBoxTimer = nullptr;
}

} // namespace qor
