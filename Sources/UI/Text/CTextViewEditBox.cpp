// CTextView: the in-place edit box. A list or a read-only label renames one of its paragraphs in a
// temporary child "temp-editbox" made from the template named by "editbox-popup-tag"; the box's
// child "readout" is an editable text view that takes the key focus and, on blur, raises
// "editbox-text-changed", which comes back here as the command of the same name.
//
// Lifetime: the result arrives while the readout's blur is still running, so the box is never
// destroyed from here: closeEditBox hands it to its parent's "release-child-bridged" through the
// event bridge, which destroys it after the running call has returned. Only the box's full name is
// kept, never a pointer to it.
#include "CTextView.h"
#include "CTextViewPrivate.h"

#include "UI/Layout/CViewArea.h"
#include "UI/Window/CWindowRenderer.h"
#include "UI/Window/CWindowSharedData.h"

#include "Core/CErrorTrace.h"
#include "Core/UiScale.h"

namespace qor {

namespace {

using textview::passUpText;

const char kEditBoxName[] = "temp-editbox";
const char kEditBoxEvent[] = "editbox-text-changed";
const char kDefaultKeyboardTag[] = "ui:virtual-keyboard";
// The box is drawn above its owner and whatever the owner's siblings stack on it.
constexpr int32_t kEditBoxZLift = 10000;

CString readoutPathOf(const CString& boxPath)
{
    CString path(boxPath);
    path.appendC(".readout");
    return path;
}

// Stores text under name as it stands and runs the setter. Attribute texts go through the brace
// references, which would drop whatever a paragraph holds between "{" and "}", so that a box opened
// and closed unchanged would rename it.
CErrorTrace* setTextVerbatim(CObject* object, const char* name, const CString& text)
{
    CAttrValue& stored = object->attributes.findOrInsert(CString(name))->value;
    stored.setText(text);
    return object->callAttrSetter(CString(name), stored, true);
}

} // namespace

void CTextView::editBoxArguments(CAttrMap& record, const CString& paragraphText)
{
    const auto text = [&record](const char* name, const CString& value) { record[name].setFromText(value); };
    text("accept-chars", getAttr("accept-chars"));
    const CString& keyboard = getAttr("virtual-keyboard-tag");
    text("virtual-keyboard-tag", keyboard.isEmpty() ? CString(kDefaultKeyboardTag) : keyboard);
    record["max-paragraph-length"].setInt(maxParagraphLength);
    text("placement", getAttr("editbox-placement"));
    text("placement-match", fullName);
    text("readout-placement", getAttr("editbox-readout-placement"));
    text("readout-placement-match", fullName);
    text("tab-group", getAttr("tab-group"));
    text("text-alignment", getAttr("text-alignment"));
    text("temp-editbox-owner", fullName);
    text("title", paragraphText.isEmpty() ? CString(" ") : paragraphText);
    record["z-index"].setInt(zIndex + kEditBoxZLift);
    if (getAttrBool("is-editbox-full")) {
        text("width", CString("100%"));
        text("height", CString("100%"));
        return;
    }
    // The box sits at the paragraph's top at the text's left edge, in UI-scale units.
    const double left = area != nullptr ? area->var(CViewArea::VAR_INNER_LEFT) : 0.0;
    const double top = wrapper != nullptr ? wrapper->getParagraph(editedParagraph)->y : 0.0;
    CString border("L");
    border.append(CString::fromDouble(left / uiScale, 4));
    border.appendC(" T");
    border.append(CString::fromDouble(top / uiScale, 4));
    text("outer-border", border);
    text("width", CString("compact"));
    text("height", CString("compact"));
    const CString& inner = getAttr("editbox-inner-border");
    if (!inner.isEmpty())
        text("inner-border", inner);
}

CErrorTrace* CTextView::requestEditBox(int32_t paragraph, bool ask)
{
    const CString event(ask ? getAttr(CString("editbox-can-rename-event")) : CString());
    if (!event.isEmpty()) {
        // The target decides, and asks again without asking when the name may change.
        const CString& targetPath = getAttr(CString("editbox-can-rename-target"));
        CObject* target = targetPath.isEmpty() ? nullptr : findObjectByPath(targetPath);
        if (target == nullptr)
            return nullptr;
        if (CErrorTrace* chain = target->runEvent(event))
            return passUpText(chain, __LINE__, this);
        return nullptr;
    }
    editBoxRequestParagraph = paragraph;
    editBoxRequested = 1;
    forceNotifyTextArea();
    return nullptr;
}

CErrorTrace* CTextView::openEditBox()
{
    closeEditBox();
    if (wrapper == nullptr)
        return nullptr;
    wrapper->layout();
    editedParagraph = editBoxRequestParagraph >= 0 ? editBoxRequestParagraph : wrapper->selectedParagraph;
    CAttrMap record;
    editBoxArguments(record, wrapper->getParagraph(editedParagraph)->text);
    // Given as run-time attributes, so they are applied after the template's own.
    CObject* box = nullptr;
    CErrorTrace* chain = createChild(box, getAttr("editbox-popup-tag"), CString(kEditBoxName), true, &record, nullptr);
    if (box != nullptr)
        box->runtimeAttributes = nullptr;
    if (chain != nullptr)
        return passUpText(chain, __LINE__, this);
    editBoxPath = box->fullName;
    const CString readout(readoutPathOf(editBoxPath));
    if (CObject* edit = findObjectByPath(readout)) {
        if (CErrorTrace* titleChain = setTextVerbatim(edit, "title", record["title"].toString()))
            return passUpText(titleChain, __LINE__, this);
    }
    listenObject(readout, CString(kEditBoxEvent), CString(kEditBoxEvent));
    if (CErrorTrace* focusChain = changeKeyFocus(readout, true))
        return passUpText(focusChain, __LINE__, this);
    wrapper->mouseMove(-1.0, -1.0, false);
    invalidate();
    return nullptr;
}

bool CTextView::isPressedInWindow() const
{
    auto* renderer = dynamic_cast<CWindowRenderer*>(windowObject());
    CWindowSharedData* shared = renderer != nullptr ? renderer->sharedData.get() : nullptr;
    return shared != nullptr && !shared->pressedViewPath.isEmpty() && shared->pressedViewPath == fullName;
}

bool CTextView::isOtherViewPressedInWindow() const
{
    auto* renderer = dynamic_cast<CWindowRenderer*>(windowObject());
    CWindowSharedData* shared = renderer != nullptr ? renderer->sharedData.get() : nullptr;
    return shared != nullptr && !shared->pressedViewPath.isEmpty() && !(shared->pressedViewPath == fullName);
}

void CTextView::closeEditBox()
{
    if (!editBoxPath.isEmpty()) {
        CObject* box = findObjectByPath(editBoxPath);
        if (box != nullptr && box->fullName == editBoxPath) {
            unlistenObject(readoutPathOf(editBoxPath), CString(kEditBoxEvent));
            box->releaseBridgedChild();
        }
    }
    editBoxPath = CString();
    editedParagraph = -1;
    invalidate();
}

CErrorTrace* CTextView::onEditboxTextChanged(CAttrMap& args)
{
    // A press on this view that took the focus from the box ended the edit: its release must not
    // start the click timer again. An edit ended by Return, Escape or a press elsewhere leaves the
    // next click on the list its own.
    if (isPressedInWindow())
        suppressEditboxTimer = 1;
    closeEditBox();
    // A box that Return, Tab or a press elsewhere ends before a key changed its text is taken back as
    // Escape takes it: its text is the paragraph as it stood when the box opened, which the
    // paragraph's source may have changed since (a read-out follows its parameter while the box is
    // open), and storing it would put the old value back.
    if (args["is-cancelled"].getBool(false) || args["is-untouched"].getBool(false) || wrapper == nullptr)
        return nullptr;
    const CAttrMap::CNode* given = args.find(CString("text"));
    CString text = given != nullptr ? given->value.toString().trimmed() : CString();
    if (text.isEmpty())
        text = getAttr("editbox-empty-value").trimmed();
    wrapper->layout();
    const int32_t target = isEditboxOnDblclick != 0 || isEditboxOnSingleclick != 0 ? 0 : wrapper->selectedParagraph;
    // A paragraph that does not exist takes no text, and nothing is reported as changed.
    if (target < 0 || target >= wrapper->paragraphCount())
        return nullptr;
    if (text == wrapper->getParagraph(target)->text.trimmed())
        return nullptr;
    wrapper->updateParagraphText(target, text);
    if (CErrorTrace* chain = updateCompactSize())
        return passUpText(chain, __LINE__, this);
    if (CErrorTrace* chain = notifyTextChanged())
        return passUpText(chain, __LINE__, this);
    invalidate();
    if (CErrorTrace* chain = requestScrollerUpdate())
        return passUpText(chain, __LINE__, this);
    if (CErrorTrace* chain = notify(CString("paragraph-text-changed"), false))
        return passUpText(chain, __LINE__, this);
    return nullptr;
}

CErrorTrace* CTextView::onEditboxTimer()
{
    // The timer fires once.
    stopEditBoxTimer();
    if (CErrorTrace* chain = requestEditBox(-1, true))
        return passUpText(chain, __LINE__, this);
    return nullptr;
}

} // namespace qor
