// CTextView ("ui:textview"): the view that shows text: labels, captions, value read-outs, paragraph
// lists and editable fields. It owns one document (CTextWrapper), which holds the paragraphs, their
// wrapped lines, the fonts and the editing state; the view ties it to the view machinery: attribute
// setters, commands, draw items, the layout area and its update handler.
//
// What it shows (CTextViewSource.cpp): a non-empty "title" (one paragraph, mark-up kept inside);
// otherwise, fixed at initChilds, the items of a dynamic list or of a value list named by
// "text-source" (one paragraph per item, cut before the last "separator-char", reloaded by
// "text-source-update" when the source changes), or the view's content children ("content",
// "ui:textview-p" and "ui:textview-br"). With "allow-no-paragraphs" an empty source disables the
// view and shows "no-items-title".
//
// Drawing (CTextViewDraw.cpp) goes into the view's draw items: the selected and the hovered
// paragraph's highlights under the text, the glyphs and inline images of the lines that cross the
// tile, the sub-list arrow of dynamic-list items, and the selection and caret inverted on top.
// Colour slots: 0 paragraph-hover-color, 1 paragraph-select-color, 2 paragraph-select-text-color,
// 3 text-color, 4 text-color1 ([C1]), 5 text-color2 ([C2]).
//
// Size (CTextViewLayout.cpp): the text's measured size is published as "compact-width" (not for a
// wrapped text; 2 pixels more for an editable one, room for the caret) and "compact-height", in
// UI-scale units. Above a "max-text-height" of 1 the view sets its own "height" from its text. A
// scrollable view ("is-scrollable") gets "ratio-x"/"ratio-y" as the visible share of its text,
// its offsets lowered into range, and tells its scroller bar through "update-scroller". For one
// second after initChilds the selected paragraph is kept in the middle of the visible part.
//
// Pointer (CTextViewMouse.cpp): hover follows the pointer, a release chooses a paragraph and sends
// the choice to the "result-target" (an index attribute, or "popup-result" to the object that a
// redirect attribute of the target names: the popup list hands its choice to its opener this way),
// a dynamic list's item opens its sub-list as a cascading popup list ("ui:window-app-popup-list"),
// and a slow second click on the selected paragraph asks for the edit box half a second later.
//
// Tab groups: views naming the same "tab-group" share a manual value list, a child of the root
// view named "tab-group-value-list-" and the group with every "." written "--", whose values are
// the members' full names in the order they joined; a view leaves it when it is detached.
//
// In-place edit box (CTextViewEditBox.cpp): a list or label renames a paragraph in a temporary child
// "temp-editbox" made from "editbox-popup-tag" at the next area update after a request (a request
// that another view's press finds still waiting is dropped); its readout's result comes back as
// "editbox-text-changed" and is stored in the paragraph, unless the box was cancelled or no key
// changed its text.
//
// Threading: the editor's thread only.
#pragma once

#include "UI/Text/CTextWrapper.h"
#include "UI/View/CView.h"

#include "Core/CString.h"
#include "Core/CStringArray.h"
#include "Core/CTarget.h"

#include <cstdint>

namespace qor {

class CDynList;
class CGlobalSettings;
class CImageLayer;
class CValueList;

class CTextView : public CView, public CTextWrapperOwner {
public:
    // Colour slots of the text view.
    enum ColorSlot : int32_t {
        slotParagraphHover = 0,
        slotParagraphSelect = 1,
        slotParagraphSelectText = 2,
        slotText = 3,
        slotText1 = 4,
        slotText2 = 5,
    };

    CTextView();
    ~CTextView() override;

    static CObject* create(CObjectClass* record);
    // CView's names, then the sixteen attributes and the commands of the text view.
    static void registerHandlers(CObjectClass* record);

    // CView::init, the options read once, the tab group join, the six draw items and the document.
    CErrorTrace* init() override;
    // CView::initChilds, the colour slots 3 to 5, the text source or content, the list height of
    // "max-item-count", the first selection (CTextViewSource.cpp).
    CErrorTrace* initChilds() override;
    // Leaves the tab group, then CView::detach. Never fails: a failure is logged.
    void detach() override;
    bool isTextView() const override { return true; }
    void paint() override;

    // --- layout (CTextViewLayout.cpp) ----------------------------------------------------------
    CErrorTrace* handleViewAreaUpdate(const CRealRect& total, const CRealRect& clip) override;
    CErrorTrace* updateCompactSize() override;
    CErrorTrace* updateScrollRatios();
    CErrorTrace* centerSelectedParagraph();

    // --- the document's owner ------------------------------------------------------------------
    // Places the six draw items: hover and selected paragraph highlights, the three selection
    // rectangles and the caret (empty unless shown on a line).
    void updateItemRects() override;
    void invalidateTextRect(const CRealRect& rect) override { invalidateRect(rect); }
    void forceNotifyTextArea() override;

    // --- attribute setters ---------------------------------------------------------------------
    // An empty name fails; the name last applied again does nothing; a path that names no font
    // object fails with the NoFont message (the name is kept, so the same name is not looked up
    // again). Then the document's fonts and the compact size.
    virtual CErrorTrace* attrFontName(CAttrValue& value);
    virtual CErrorTrace* attrIsParagraphHoverable(CAttrValue& value);
    virtual CErrorTrace* attrIsParagraphSelectable(CAttrValue& value);
    virtual CErrorTrace* attrIsTextWrapped(CAttrValue& value);
    // Times the UI scale.
    virtual CErrorTrace* attrLineHeightModifier(CAttrValue& value);
    // Stored unscaled; forces an area notification, which applies the automatic height.
    virtual CErrorTrace* attrMaxTextHeight(CAttrValue& value);
    virtual CErrorTrace* attrParagraphHoverColor(CAttrValue& value);
    virtual CErrorTrace* attrParagraphSelectColor(CAttrValue& value);
    virtual CErrorTrace* attrParagraphSelectTextColor(CAttrValue& value);
    virtual CErrorTrace* attrParagraphSpacing(CAttrValue& value);
    // "left" 1, "right" 2, "justify" 3 (exact, case counts); anything else centres.
    virtual CErrorTrace* attrTextAlignment(CAttrValue& value);
    // "top" 1, anything else centres.
    virtual CErrorTrace* attrTextAlignmentV(CAttrValue& value);
    virtual CErrorTrace* attrTextColor(CAttrValue& value);
    virtual CErrorTrace* attrTextColor1(CAttrValue& value);
    virtual CErrorTrace* attrTextColor2(CAttrValue& value);
    // Ignored while the view has the focus; a text equal to the single paragraph's changes nothing;
    // otherwise the whole text becomes the only paragraph, then the compact size and a redraw.
    virtual CErrorTrace* attrTitle(CAttrValue& value);

    // --- commands ------------------------------------------------------------------------------
    // "cursor-timer": one caret blink tick.
    [[nodiscard]] virtual CErrorTrace* onCursorTimer();
    // "text-source-update": reloads the paragraphs from the text source.
    [[nodiscard]] virtual CErrorTrace* onTextSourceUpdate();
    // Raises "text-changed".
    [[nodiscard]] virtual CErrorTrace* notifyTextChanged();

    // --- focus, keys, copy and paste (CTextViewInput.cpp) ---------------------------------------
    // Starts an edit: saves paragraph 0's text, binds the window's caret timer, shows the caret
    // (selecting the whole text with "is-select-all-on-focus" or when reached by Tab), then the
    // described "focus" commands.
    [[nodiscard]] CErrorTrace* onFocus(CAttrMap& args) override;
    // Ends the edit: hides the caret, unbinds the timer, runs the "blur" commands, then either puts
    // the title back (Escape) or raises "text-changed"; then "editbox-text-changed" with "text",
    // "is-cancelled" and "is-untouched" (no key or paste changed paragraph 0 since the focus came).
    [[nodiscard]] CErrorTrace* onBlur() override;
    // Enter (with "is-accept-enter") takes the focus away, Tab and Shift+Tab move it through the tab
    // group, every other key goes to the document; Escape releases the focus as cancelled.
    [[nodiscard]] CErrorTrace* onKeyPress(CAttrMap& args) override;
    // "auto-click" (the window's auto-click timer, "x" and "y" relative to the view): moves the
    // selected paragraph to the one under the pointer, silently: no notification, no result; a
    // changed selection opens the chosen item's sub-list (CTextViewMouse.cpp).
    [[nodiscard]] virtual CErrorTrace* onAutoClick(CAttrMap& args);
    // "copy": the whole text to the clipboard (nothing from a password view).
    [[nodiscard]] virtual CErrorTrace* onCopy();
    // "paste": the whole text replaced by the clipboard's, with one undo entry, then
    // "text-changed". Works in read-only views too.
    [[nodiscard]] virtual CErrorTrace* onPaste();
    // --- the on-screen keyboard (CVirtualKeyboard.cpp) ---------------------------------------------
    // "virtual-keyboard-press": "key" turned into a key press of this view ("CAPS" toggles the
    // "is-active" of the object at "caps-button" and sends nothing). An empty key does nothing.
    [[nodiscard]] virtual CErrorTrace* onVirtualKeyboardPress(CAttrMap& args);
    // Clears the request, closes the keyboard opened last from this window and opens this view's.
    // A view whose root names no window opens nothing.
    CErrorTrace* openVirtualKeyboard();
    // --- pointer, paragraph choice and popup lists (CTextViewMouse.cpp) -------------------------
    // Records: "x", "y" in view coordinates, "is-button-l" (move), "is-double-click" (press).
    // Enter and exit set and unset the view state "hover" before the described commands; exit and
    // top exit clear the hovered paragraph.
    [[nodiscard]] CErrorTrace* onMouseEnter() override;
    [[nodiscard]] CErrorTrace* onMouseExit() override;
    [[nodiscard]] CErrorTrace* onMouseTopExit() override;
    // Hover and drag selection; entering another paragraph restarts the window's auto-click delay.
    [[nodiscard]] CErrorTrace* onMouseMove(CAttrMap& args) override;
    // On read-only text: the edit box of a single press or a double click, else a double click
    // raises "paragraph-dbl-clicked" and keeps the next release from starting the edit-box timer.
    // Then the document's caret and selection.
    [[nodiscard]] CErrorTrace* onMousePress(CAttrMap& args) override;
    // Nothing at all where the document is inert (no line, a rule, an unavailable item). A new
    // selection raises "selected-paragraph-changed" and, unless it opens a sub-list, reaches the
    // "result-target": its "result-target-index-attr" is set to the index, and the object its
    // "result-target-redirect-attr" names gets "popup-result" {item attributes, "list-id",
    // "index", "text"}. A click on the selected (hovered, available) paragraph closes the window
    // with "is-selected-paragraph-click-cancels" unless the item opens a sub-list, and starts the
    // 0.5-second edit-box timer with "is-editbox-on-click". Any running timer is stopped first.
    [[nodiscard]] CErrorTrace* onMouseRelease(CAttrMap& args) override;
    // The left release's handling with "is-right-click-selects"; the described commands always.
    [[nodiscard]] CErrorTrace* onMouseReleaseR(CAttrMap& args) override;
    // The press's release went elsewhere: the release that a press ending an edit was to spend is
    // never coming, so the next release acts again. Then the described commands.
    [[nodiscard]] CErrorTrace* onMouseCancel() override;
    // A scrollable, fully built view passes the wheel to its vertical scroller bar, lays out again
    // and lets the hover follow the text under a pointer that did not move.
    [[nodiscard]] CErrorTrace* onMouseWheel(CAttrMap& args) override;
    // Closes the popup this view has open; with a dynamic list whose item index opens a sub-list,
    // opens that sub-list as a popup list to the right of the paragraph (opened tells).
    CErrorTrace* openChildListPopup(int32_t index, bool& opened);
    // The choice of the paragraph at index: the result target's index attribute and the
    // "popup-result" of the object its redirect attribute names.
    CErrorTrace* deliverChoice(int32_t index);
    // The keys of a popup list's list (its root view names the list, "popup-list-full-name"): Up and
    // Down move the hovered item; Right, or Return, on an item that opens a sub-list opens it and
    // gives it the key focus; Return on another item chooses it as a click does; Left in a sub-list
    // and Escape close the list's window (the focus back to the list that opened a sub-list).
    // handled tells whether the key was a list key of such a list.
    CErrorTrace* onListKey(int32_t code, bool& handled);
    // Stops and releases a running edit-box timer.
    void stopEditBoxTimer();

    // Asks the window (the root view's "window") to give the key focus to the view at path (empty:
    // none). Without a window nothing happens.
    CErrorTrace* changeKeyFocus(const CString& path, bool isTab);
    // Tab navigation from the owner's place (the "temp-editbox-owner" text view, else this one) to
    // the next (or previous) visible, enabled member of its tab group, wrapping round. A group of
    // one, a view outside any group or a group without another eligible member: nothing. A member
    // that opens an edit box on click asks for its box instead of taking the focus.
    CErrorTrace* moveFocusInTabGroup(bool backwards);

    // Keeps the selected paragraph valid after the paragraphs changed: -1 for an empty document,
    // 0 for none, the last for one beyond the end. With notify, "selected-paragraph-changed" is
    // raised before the selection changes (a failure leaves it unchanged).
    CErrorTrace* validateSelectedParagraph(bool notify);
    // Clears the document and fills it from the text source, then enables or disables the view,
    // the compact size, the draw items and a redraw (CTextViewSource.cpp).
    CErrorTrace* loadTextSource();

    // The tab group's members that still exist as text views, in joining order (names that no
    // longer name a text view are skipped).
    void tabGroupMembers(CPtrArray& out);
    // The member step places after (or, with a negative step, before) this view in the tab group,
    // wrapping round and skipping names that no longer name a text view; null when the group has
    // no other live member.
    CTextView* tabGroupNeighbour(int32_t step);

    // --- in-place edit box (CTextViewEditBox.cpp) ------------------------------------------------
    // Asks for the box over paragraph (-1: the selected one). With ask and an
    // "editbox-can-rename-event", that command runs on the object at "editbox-can-rename-target"
    // instead (nothing when there is none), which requests again without asking when the name may
    // change. Otherwise the box opens at the next area update, unless another view's press is under
    // way then, which drops the request as it would end an open box.
    CErrorTrace* requestEditBox(int32_t paragraph, bool ask);
    // Closes an open box, then makes "temp-editbox" from the "editbox-popup-tag" template over the
    // requested paragraph and gives the key focus to its "readout" as by Tab. A missing template
    // fails; editedParagraph then already holds the index.
    CErrorTrace* openEditBox();
    // Unbinds the open box and has it destroyed later through the event bridge (never at once: its
    // readout may be the caller); nothing is stored.
    void closeEditBox();
    // "editbox-text-changed" from the box's readout ("text", "is-cancelled", "is-untouched"): closes
    // the box and, when the press that ended the edit was on this view, has its release start no
    // click timer; unless cancelled or untouched, it stores the trimmed text (or the trimmed
    // "editbox-empty-value" for a blank one) in paragraph 0 of a one-value field or the selected
    // paragraph of a list, then the compact size, "text-changed", a redraw, the scroller update and
    // "paragraph-text-changed". A text equal to the trimmed paragraph, or a paragraph that does not
    // exist, changes and raises nothing.
    [[nodiscard]] virtual CErrorTrace* onEditboxTextChanged(CAttrMap& args);
    // "editbox-timer": the click timer's tick. Unbinds and releases the timer (it fires once), then
    // asks for the box over the selected paragraph.
    [[nodiscard]] virtual CErrorTrace* onEditboxTimer();
    // Whether this view is the pressed view of its window: its release is still to come.
    bool isPressedInWindow() const;
    // Whether another view of its editor's windows is pressed: that press's release is still to come.
    bool isOtherViewPressedInWindow() const;

    // --- fields --------------------------------------------------------------------------------
    int32_t textItem = 1;
    CTextWrapper* wrapper = nullptr; // owned
    int32_t caretItem = -1;
    double disabledParagraphOpacity = 0.0;
    CDynList* dynList = nullptr;                 // not owned
    const CImageLayer* listArrowLayer = nullptr; // not owned
    int32_t dynListId = 0;
    int32_t dynListParentId = 0;
    int32_t dynListParentItem = 0;
    CString editBoxPath;
    int32_t editBoxRequestParagraph = -1;
    CObject* editBoxTimer = nullptr; // not owned
    int32_t editedParagraph = -1;
    CString fontName;
    CTarget<CGlobalSettings> globalSettings;
    uint8_t hasInvertedItems = 0;
    int32_t hoverItem = -1;
    uint8_t isAcceptEnter = 0;
    uint8_t isEditboxOnClick = 0;
    uint8_t suppressEditboxTimer = 0;
    uint8_t isEditboxOnDblclick = 0;
    uint8_t isEditboxOnSingleclick = 0;
    uint8_t hasFocus = 0;
    uint8_t isSelectAllOnFocus = 0;
    uint8_t isTextWrapped = 0;
    uint8_t isVirtualKeyboardAllowed = 0;
    double lastTextHeight = 0.0;
    int32_t maxParagraphLength = 0;
    double maxTextHeight = 0.0;
    uint8_t editBoxRequested = 0;
    uint8_t virtualKeyboardRequested = 0;
    CString textAtFocus;
    uint8_t isEditedSinceFocus = 0; // a key or a paste changed paragraph 0 since the focus came
    double scrollToSelectionUntil = 0.0;
    const CRealRect* selectionRectsRef = nullptr;
    int32_t selectedParagraphItem = -1;
    int32_t selectionItems[3] = {-1, -1, -1};
    CString separatorChar;
    CString tabGroupPath;
    CValueList* textSourceValueList = nullptr; // not owned
    CStringArray textSourceItems;
    CString title;

private:
    CErrorTrace* joinTabGroup();
    void leaveTabGroup();
    CValueList* findTabGroupList() const;
    CErrorTrace* setColorSlot(int32_t slot, CAttrValue& value);
    // The edit box's run-time attributes for the paragraph in editedParagraph.
    void editBoxArguments(CAttrMap& record, const CString& paragraphText);
    // An item text cut before the last occurrence of separatorChar (when set and present).
    CString cutAtSeparator(const CString& text) const;
    // Whether colour slot i resolves to a colour of its own (not the palette's fallback).
    bool isSlotSet(int32_t slot);
    // The palette colour of an inline image's group (and the layer's colour number); null when
    // there is none.
    const CColor* groupColor(const CString& group, const CImageLayer& layer);
};

} // namespace qor
