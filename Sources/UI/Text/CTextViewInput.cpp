// CTextView: keyboard focus and key input, Tab navigation through the tab group, and the copy and
// paste commands.
#include "CTextView.h"
#include "CTextViewPrivate.h"

#include "UI/Layout/CViewArea.h"
#include "UI/Parameters/CValueList.h"
#include "UI/Window/CGlobalSettings.h"
#include "UI/Window/CWindowRenderer.h"
#include "UI/Window/UiClock.h"

#include "Core/CErrorTrace.h"

namespace qor {

namespace {

using textview::passUpText;

// Both onFocus and onBlur resolve this path against the root view, so the tick listener that blur
// removes is the one that focus added.
const char kCursorTimerPath[] = ".window-renderer.cursor-timer";
// How long a window ignores losing the system focus after a text view asked for its keyboard.
const double kFocusLostGuardSeconds = 0.2;

} // namespace

// --- focus and blur --------------------------------------------------------------------------------

CErrorTrace* CTextView::onFocus(CAttrMap& args)
{
    if (wrapper == nullptr)
        return nullptr;
    hasFocus = 1;
    // Kept so that onBlur can put this text back through the title when the edit is cancelled. It
    // has to be taken before any key reaches the wrapper.
    textAtFocus = wrapper->getParagraph(0)->text;
    isEditedSinceFocus = 0;
    if (rootView != nullptr)
        listenObject(rootView->resolvePath(CString(kCursorTimerPath)), CString("tick"), CString("cursor-timer"));
    if (CErrorTrace* chain = updateArea())
        return passUpText(chain, __LINE__, this);
    // Set by changeKeyFocus through the window's event. openEditBox passes true as well, so a
    // freshly opened edit box takes the focus in the same way as a view reached by Tab.
    const bool isTab = args[CString("is-tab")].getBool(false);
    wrapper->onFocus(isSelectAllOnFocus != 0 || isTab, isSelectAllOnFocus != 0);
    const CGlobalSettings* settings = globalSettings.get();
    if (isVirtualKeyboardAllowed != 0 && settings != nullptr && settings->isShowVirtualKeyboard) {
        // Nothing opens here: the flag waits for handleViewAreaUpdate, which opens the keyboard
        // once the view's geometry is final, and forceNotifyTextArea below asks for that pass.
        virtualKeyboardRequested = 1;
        // The guard is a deadline on the UI clock: a focus taken at 10.0 gives 10.2. onKeyPress
        // sets it back to zero when a key ends the editing.
        if (CWindowRenderer* renderer = dynamic_cast<CWindowRenderer*>(windowObject()))
            renderer->focusLostGuardTime = uiClock + kFocusLostGuardSeconds;
        forceNotifyTextArea();
    }
    if (CErrorTrace* chain = runCommand(CString("focus"), &args))
        return passUpText(chain, __LINE__, this);
    return nullptr;
}

// Ends the focus session in a fixed order: listeners and caret first, then the text is restored or
// published, and last the result is reported to whoever listens for it, such as the owner of an
// edit box.
CErrorTrace* CTextView::onBlur()
{
    if (wrapper == nullptr)
        return nullptr;
    const CGlobalSettings* settings = globalSettings.get();
    if (isVirtualKeyboardAllowed != 0 && settings != nullptr && settings->isShowVirtualKeyboard) {
        if (CErrorTrace* chain = runEvent(CString("popup-toggle")))
            return passUpText(chain, __LINE__, this);
    }
    hasFocus = 0;
    wrapper->onBlur();
    if (rootView != nullptr)
        unlistenObject(rootView->resolvePath(CString(kCursorTimerPath)), CString("tick"));
    // Copied before the blur command runs, so that the branch below and the reported flag agree
    // whatever that command does to the wrapper.
    const bool cancelled = wrapper->isCancelled != 0;
    if (CErrorTrace* chain = runCommand(CString("blur"), nullptr))
        return passUpText(chain, __LINE__, this);
    if (cancelled) {
        if (CErrorTrace* chain = setAttributeText(CString("title"), textAtFocus, true))
            return passUpText(chain, __LINE__, this);
    } else if (CErrorTrace* chain = notifyTextChanged()) {
        return passUpText(chain, __LINE__, this);
    }
    // Filled after the branch above, so a cancelled edit reports the text as it stands once the
    // title has been put back.
    CAttrMap record;
    record[CString("text")].setFromText(wrapper->getParagraph(0)->text);
    record[CString("is-cancelled")].setInt(cancelled ? 1 : 0);
    // The owner of an edit box stores nothing when either this flag or the cancelled one is set.
    record[CString("is-untouched")].setInt(isEditedSinceFocus == 0 ? 1 : 0);
    if (CErrorTrace* chain = notifyWithArgs(CString("editbox-text-changed"), record, false))
        return passUpText(chain, __LINE__, this);
    return nullptr;
}

// --- keys ------------------------------------------------------------------------------------------

CErrorTrace* CTextView::onKeyPress(CAttrMap& args)
{
    if (wrapper == nullptr)
        return nullptr;
    const bool ctrl = args[CString("is-ctrl")].getBool(false);
    const bool shift = args[CString("is-shift")].getBool(false);
    const int32_t code = args[CString("keycode")].getInt(0);
    // onListKey sees the key first and sets this when it has used it up; such a key goes no
    // further.
    bool listKey = false;
    if (CErrorTrace* chain = onListKey(code, listKey))
        return passUpText(chain, __LINE__, this);
    if (listKey)
        return nullptr;
    // Enter gives up the focus by asking for an empty path, so here it does not reach the wrapper
    // as an edit.
    if (isAcceptEnter != 0 && code == CTextWrapper::keyEnter) {
        if (CErrorTrace* chain = changeKeyFocus(CString(), false))
            return passUpText(chain, __LINE__, this);
        return nullptr;
    }
    // Tab with Ctrl held falls through to the wrapper like any other key.
    if (code == CTextWrapper::keyTab && !ctrl) {
        if (CErrorTrace* chain = moveFocusInTabGroup(shift))
            return passUpText(chain, __LINE__, this);
        return nullptr;
    }
    bool endsEditing = false;
    // A copy, not a reference, because keyPress may change the paragraph in place. Keys that leave
    // the text equal, such as a caret move, do not count as an edit, but once set the flag stays
    // set even if later keys restore the old text.
    const CString before(wrapper->getParagraph(0)->text);
    wrapper->keyPress(code, ctrl, shift, endsEditing);
    if (!(wrapper->getParagraph(0)->text == before))
        isEditedSinceFocus = 1;
    if (CErrorTrace* chain = updateCompactSize())
        return passUpText(chain, __LINE__, this);
    if (endsEditing) {
        if (CWindowRenderer* renderer = dynamic_cast<CWindowRenderer*>(windowObject()))
            renderer->focusLostGuardTime = 0.0;
        if (CErrorTrace* chain = releaseFocus())
            return passUpText(chain, __LINE__, this);
    }
    return nullptr;
}

// Asks the window to move the focus rather than moving it here. Without a window it returns null,
// so a null result does not prove that the focus has moved.
CErrorTrace* CTextView::changeKeyFocus(const CString& path, bool isTab)
{
    CObject* window = windowObject();
    if (window == nullptr)
        return nullptr;
    CAttrMap record;
    record[CString("key-focus-view")].setFromText(path);
    record[CString("is-tab")].setInt(isTab ? 1 : 0);
    if (CErrorTrace* chain = window->runEvent(CString("change-key-focus"), record))
        return passUpText(chain, __LINE__, this);
    return nullptr;
}

CErrorTrace* CTextView::moveFocusInTabGroup(bool backwards)
{
    // A temporary edit box names its owner here, and Tab continues from the owner's place in the
    // group, not from the box. A view without such an owner starts from itself.
    const CString& ownerPath = getAttr("temp-editbox-owner");
    CTextView* owner = ownerPath.isEmpty() ? nullptr : dynamic_cast<CTextView*>(findObjectByPath(ownerPath));
    if (owner == nullptr)
        owner = this;
    // Members that still name a text view, so a destroyed one is stepped over like a hidden one.
    CPtrArray members;
    owner->tabGroupMembers(members);
    const int32_t count = members.count();
    if (count < 2)
        return nullptr;
    int32_t at = -1;
    for (int32_t i = 0; i < count && at < 0; ++i) {
        if (members.getAs<CTextView>(i) == owner)
            at = i;
    }
    if (at < 0)
        return nullptr;
    CTextView* target = nullptr;
    // Walks the group as a ring, one full turn at most. With four members, forwards from 3 gives
    // (3 + 1) % 4 = 0 and backwards from 0 gives (0 + 4 - 1) % 4 = 3; adding count keeps the
    // dividend from going negative.
    for (int32_t step = 0; step < count && target == nullptr; ++step) {
        at = backwards ? (at + count - 1) % count : (at + 1) % count;
        CTextView* candidate = members.getAs<CTextView>(at);
        const bool visible = candidate->area == nullptr || candidate->area->isEffectiveVisible;
        if (visible && !candidate->isDisabledInTree() && candidate != owner && candidate != this)
            target = candidate;
    }
    if (target == nullptr)
        return nullptr;
    // A view that is edited through a box gets a box on its paragraph 0 instead of the key focus.
    // Asking is left on, so its can-rename event can still decide.
    if (target->isEditboxOnDblclick != 0 || target->isEditboxOnSingleclick != 0) {
        if (CErrorTrace* chain = target->requestEditBox(0, true))
            return passUpText(chain, __LINE__, this);
        return nullptr;
    }
    if (CErrorTrace* chain = changeKeyFocus(target->fullName, true))
        return passUpText(chain, __LINE__, this);
    return nullptr;
}

// --- copy and paste --------------------------------------------------------------------------------

CErrorTrace* CTextView::onCopy()
{
    if (wrapper == nullptr)
        return nullptr;
    // Copy takes the whole text whatever was selected before, and the earlier selection is not
    // restored.
    wrapper->selectAll(false);
    wrapper->copySelection();
    wrapper->collapseSelection(true);
    return nullptr;
}

// Replaces the whole text instead of inserting at the caret: everything is selected and deleted
// before the clipboard goes in.
CErrorTrace* CTextView::onPaste()
{
    if (wrapper == nullptr)
        return nullptr;
    wrapper->addParagraph(CString());
    wrapper->selectAll(false);
    wrapper->deleteSelection(true);
    wrapper->pasteFromClipboard();
    // Set without comparing texts, unlike in onKeyPress, so pasting the same text again still
    // counts as an edit at blur.
    isEditedSinceFocus = 1;
    if (CErrorTrace* chain = notifyTextChanged())
        return passUpText(chain, __LINE__, this);
    return nullptr;
}

} // namespace qor
