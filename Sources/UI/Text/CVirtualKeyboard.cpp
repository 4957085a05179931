// CTextView: opening the on-screen keyboard and turning its key presses into key presses of the
// view (CVirtualKeyboard.h).
#include "CVirtualKeyboard.h"

#include "CTextView.h"
#include "CTextViewPrivate.h"

#include "Core/CAttrMap.h"
#include "Core/CErrorTrace.h"

namespace qor {

namespace virtualkeyboard {

// Tries the whole label against the named keys first, then falls back to the label's first
// character.
int32_t keyCodeOf(const CString& label, bool capsOn)
{
    struct Named {
        const char* label;
        int32_t code;
    };
    static constexpr Named kNamed[] = {
        {"OK", CTextWrapper::keyEnter},
        {"Cancel", CTextWrapper::keyEscape},
        {"Bkspace", CTextWrapper::keyBackspace},
        {"Tab", CTextWrapper::keyTab},
        {"CAPS", kNoKey},
    };
    for (const Named& named : kNamed) {
        if (label.equals(named.label))
            return named.code;
    }
    if (label.isEmpty())
        return kNoKey;
    const int32_t first = label.charAt(0);
    // Letters come out lower-case unless caps is on: "A" gives 97, or 65 with caps. Other
    // characters are not affected by caps.
    if (!capsOn && first >= 'A' && first <= 'Z')
        return first + 32;
    return first;
}

} // namespace virtualkeyboard

namespace {

using textview::passUpText;

} // namespace

CErrorTrace* CTextView::openVirtualKeyboard()
{
    // Cleared first, so the request counts as handled even when the method returns early or with
    // an error.
    virtualKeyboardRequested = 0;
    // The window's renderer keeps the name of the keyboard opened last; without it there is no
    // window to keep a keyboard for, and none is opened.
    CObject* window = windowObject();
    if (window == nullptr)
        return nullptr;
    const CString last(window->getAttr(CString("last-virtual-keyboard")));
    // The keyboard opened last is closed before a new one opens; a name that no longer leads to an
    // object is passed over.
    if (CObject* previous = last.isEmpty() ? nullptr : findObjectByPath(last)) {
        if (CErrorTrace* chain = previous->runEvent(CString("close-window")))
            return passUpText(chain, __LINE__, this);
    }
    CAttrMap record;
    record[CString("popup-tag")].setFromText(getAttr(CString("virtual-keyboard-tag")));
    record[CString("is-popup-toggle-always-create")].setInt(1);
    record[CString("window-alignment")].setFromText(CString("bottom-local-center"));
    if (CErrorTrace* chain = runEvent(CString("popup-toggle"), record))
        return passUpText(chain, __LINE__, this);
    // Read only after the popup event has run, and stored on the window so that the next call
    // finds this keyboard and closes it.
    if (CErrorTrace* chain = window->setAttributeText(CString("last-virtual-keyboard"), popupWindowName, true))
        return passUpText(chain, __LINE__, this);
    return nullptr;
}

// Turns a press on the keyboard into the view's own key-press event. A press without a label is
// ignored, and a null result means no error.
CErrorTrace* CTextView::onVirtualKeyboardPress(CAttrMap& args)
{
    const CAttrValue* keyValue = args.findValue(CString("key"));
    const CString label(keyValue != nullptr ? keyValue->toString() : g_emptyString);
    if (label.isEmpty())
        return nullptr;
    const CAttrValue* capsValue = args.findValue(CString("caps-button"));
    const CString capsPath(capsValue != nullptr ? capsValue->toString() : g_emptyString);
    CObject* caps = capsPath.isEmpty() ? nullptr : findObjectByPath(capsPath);
    // The caps state lives in the caps button itself; without such a button, caps counts as off.
    const bool capsOn = caps != nullptr && caps->getAttrBool(CString("is-active"));
    if (label.equals("CAPS")) {
        // CAPS only flips the button's state and sends no key press; the next press reads the new
        // state.
        if (caps == nullptr)
            return nullptr;
        if (CErrorTrace* chain = caps->setAttrInt(CString("is-active"), capsOn ? 0 : 1, true))
            return passUpText(chain, __LINE__, this);
        return nullptr;
    }
    CAttrMap record;
    record[CString("is-ctrl")].setInt(0);
    // Shift stays off even for capitals, as the key code already carries the case.
    record[CString("is-shift")].setInt(0);
    record[CString("keycode")].setInt(virtualkeyboard::keyCodeOf(label, capsOn));
    if (CErrorTrace* chain = runEvent(CString("key-press"), record))
        return passUpText(chain, __LINE__, this);
    return nullptr;
}

} // namespace qor
