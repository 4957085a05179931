/*
 * Connects a text document, the CTextWrapper, to the view system. Attribute setters and commands
 * are passed on to the document, and updateItemRects carries its layout back into the rectangles
 * of the view's draw items. init creates the document, and setters that work on it leave it alone
 * while there is none. Views with the same tab group find each other through a value list under
 * the root view that holds their full names; joining, leaving and stepping to a neighbour all go
 * through that list. Errors travel upwards as a chain, except on leaving the group, where they are
 * logged.
 */
#include "CTextView.h"
#include "CTextViewPrivate.h"

#include "UI/Layout/CViewArea.h"
#include "UI/Parameters/CValueList.h"
#include "UI/Resources/CFontObject.h"
#include "UI/View/CViewColorSlots.h"
#include "UI/Window/CGlobalSettings.h"

#include "Core/CErrorTrace.h"
#include "Core/CLogListener.h"
#include "Core/UiScale.h"

namespace qor {

namespace {

constexpr const char* kSourcePath = textview::kTextViewSourcePath;
using textview::passUpText;

// The leading dot makes this a path from the root. joinTabGroup cuts it off again, because there
// the rest serves as the name of a child of the root.
const char kTabGroupPrefix[] = ".tab-group-value-list-";
const char kFailTabGroupValueList[] =
    "@qorstr_CTextView_init_FailTabGroupValueList Unable to create tab group value list";

// The tab-group name as a path from the root view: every "." written "--".
CString tabGroupPathOf(const CString& group)
{
    CString path(group);
    // A dot left in the name would split the path into levels: "main.eq.edit" becomes
    // "main--eq--edit". The extra step of i skips the second dash just inserted.
    for (int i = 0; i < path.length(); ++i) {
        if (path.charAt(i) == '.') {
            path.replace(i, 1, "--");
            ++i;
        }
    }
    CString full(kTabGroupPrefix);
    full.append(path);
    return full;
}

} // namespace

CTextView::CTextView() = default;

CTextView::~CTextView()
{
    delete wrapper;
}

// The object keeps a pointer into the record's command table rather than a copy, so the record has
// to outlive it.
CObject* CTextView::create(CObjectClass* record)
{
    CTextView* object = new CTextView();
    object->classRecord = record;
    object->commandMap = &record->commands;
    object->pendingSetters = nullptr;
    return object;
}

// Fills the tables of the class record, which the objects made by create share. The base class
// registers first and these entries are added to its own. Names that only init reads, such as
// "is-password", have no setter here, so a later change does not reach the document by this route.
void CTextView::registerHandlers(CObjectClass* record)
{
    CView::registerHandlers(record);
    using T = CTextView;
    record->registerAttribute("font-name", QOR_ATTR_SETTER(T, attrFontName, kSourcePath));
    record->registerAttribute("is-paragraph-hoverable", QOR_ATTR_SETTER(T, attrIsParagraphHoverable, kSourcePath));
    record->registerAttribute("is-paragraph-selectable", QOR_ATTR_SETTER(T, attrIsParagraphSelectable, kSourcePath));
    record->registerAttribute("is-text-wrapped", QOR_ATTR_SETTER(T, attrIsTextWrapped, kSourcePath));
    record->registerAttribute("line-height-modifier", QOR_ATTR_SETTER(T, attrLineHeightModifier, kSourcePath));
    record->registerAttribute("max-text-height", QOR_ATTR_SETTER(T, attrMaxTextHeight, kSourcePath));
    record->registerAttribute("paragraph-hover-color", QOR_ATTR_SETTER(T, attrParagraphHoverColor, kSourcePath));
    record->registerAttribute("paragraph-select-color", QOR_ATTR_SETTER(T, attrParagraphSelectColor, kSourcePath));
    record->registerAttribute("paragraph-select-text-color",
                              QOR_ATTR_SETTER(T, attrParagraphSelectTextColor, kSourcePath));
    record->registerAttribute("paragraph-spacing", QOR_ATTR_SETTER(T, attrParagraphSpacing, kSourcePath));
    record->registerAttribute("text-alignment", QOR_ATTR_SETTER(T, attrTextAlignment, kSourcePath));
    record->registerAttribute("text-alignment-v", QOR_ATTR_SETTER(T, attrTextAlignmentV, kSourcePath));
    record->registerAttribute("text-color", QOR_ATTR_SETTER(T, attrTextColor, kSourcePath));
    record->registerAttribute("text-color1", QOR_ATTR_SETTER(T, attrTextColor1, kSourcePath));
    record->registerAttribute("text-color2", QOR_ATTR_SETTER(T, attrTextColor2, kSourcePath));
    record->registerAttribute("title", QOR_ATTR_SETTER(T, attrTitle, kSourcePath));
    record->registerCommand("cursor-timer", QOR_COMMAND_HANDLER(T, onCursorTimer, kSourcePath));
    record->registerCommand("text-source-update", QOR_COMMAND_HANDLER(T, onTextSourceUpdate, kSourcePath));
    record->registerCommandWithArgs("auto-click", QOR_COMMAND_ARGS_HANDLER(T, onAutoClick, kSourcePath));
    record->registerCommand("copy", QOR_COMMAND_HANDLER(T, onCopy, kSourcePath));
    record->registerCommand("paste", QOR_COMMAND_HANDLER(T, onPaste, kSourcePath));
    record->registerCommandWithArgs("editbox-text-changed",
                                    QOR_COMMAND_ARGS_HANDLER(T, onEditboxTextChanged, kSourcePath));
    record->registerCommand("editbox-timer", QOR_COMMAND_HANDLER(T, onEditboxTimer, kSourcePath));
    record->registerCommandWithArgs("virtual-keyboard-press",
                                    QOR_COMMAND_ARGS_HANDLER(T, onVirtualKeyboardPress, kSourcePath));
}

// The base class goes first, since the draw items counted below have to exist. Can run more than
// once; the document is then built anew.
CErrorTrace* CTextView::init()
{
    if (CErrorTrace* chain = CView::init())
        return passUpText(chain, __LINE__, this);
    disabledParagraphOpacity = getAttrDouble(CString("disabled-paragraph-opacity"));
    separatorChar = getAttr(CString("separator-char"));
    // Takes the last draw item present so far, so this has to stay ahead of the addItem calls
    // below: with three items the text is item 2, and a later count would point at a highlight or
    // caret item.
    textItem = drawItems.count() - 1;
    isAcceptEnter = getAttrBool(CString("is-accept-enter"));
    isEditboxOnDblclick = getAttrBool(CString("is-editbox-on-dblclick"));
    // Opening on a double click rules out the other two ways: both flags become 0, whatever their
    // own attributes say.
    isEditboxOnSingleclick = isEditboxOnDblclick ? 0 : getAttrBool(CString("is-editbox-on-singleclick"));
    isEditboxOnClick = isEditboxOnDblclick ? 0 : getAttrBool(CString("is-editbox-on-click"));
    isSelectAllOnFocus = getAttrBool(CString("is-select-all-on-focus"));
    isVirtualKeyboardAllowed = getAttrBool(CString("is-virtual-keyboard-allowed"));
    maxParagraphLength = getAttrInt(CString("max-paragraph-length"));
    const CString& group = getAttr(CString("tab-group"));
    tabGroupPath = group.isEmpty() ? CString() : tabGroupPathOf(group);
    // Needs tabGroupPath, which both the lookup and the creation of the list use.
    if (!tabGroupPath.isEmpty()) {
        if (CErrorTrace* chain = joinTabGroup())
            return passUpText(chain, __LINE__, this);
    }
    caretItem = addItem();
    hoverItem = addItem();
    selectedParagraphItem = addItem();
    for (int32_t& item : selectionItems)
        item = addItem();
    // A repeated init would otherwise leak the earlier document.
    delete wrapper;
    wrapper = new CTextWrapper(this);
    wrapper->isPassword = getAttrBool(CString("is-password"));
    wrapper->isReadOnly = getAttrBool(CString("is-read-only"));
    wrapper->setAcceptChars(getAttr(CString("accept-chars")));
    wrapper->activeParagraphPrefix = getAttr(CString("active-paragraph-prefix"));
    wrapper->allowNoParagraphs = getAttrBool(CString("allow-no-paragraphs"));
    // The view's flag and the document are set together, because attrIsTextWrapped compares a new
    // value with the flag alone and skips the document when they match.
    isTextWrapped = getAttrBool(CString("is-text-wrapped"));
    wrapper->setTextWrapped(isTextWrapped != 0);
    wrapper->maxParagraphLength = maxParagraphLength;
    // Has to follow the creation above: rectangles taken from an earlier document would no longer
    // belong to this one.
    selectionRectsRef = wrapper->selectionRects;
    globalSettings.setup(this, CString("ui.global-settings"), false);
    globalSettings.setReportMissing(true);
    return nullptr;
}

void CTextView::detach()
{
    // Leaving looks the list up through rootView and compares fullName, so it comes before the
    // base class detaches the view.
    leaveTabGroup();
    CView::detach();
}

// --- tab group -----------------------------------------------------------------------------------

CValueList* CTextView::findTabGroupList() const
{
    // The result is also null when an object of another class stands at the path, because the cast
    // fails. joinTabGroup reacts to null by creating the list.
    if (rootView == nullptr || tabGroupPath.isEmpty())
        return nullptr;
    return dynamic_cast<CValueList*>(rootView->findObjectByPath(tabGroupPath));
}

// The first view of a group creates the list and later ones find it. Without a root view there is
// nowhere to put it, and joining fails.
CErrorTrace* CTextView::joinTabGroup()
{
    CValueList* list = findTabGroupList();
    if (list == nullptr) {
        if (rootView == nullptr)
            return appendError(nullptr, CString(kSourcePath), __LINE__, fullName, CString(kFailTabGroupValueList));
        CObject* made = nullptr;
        const CString tag(getAttr(CString("value-list-manual-tag")));
        if (CErrorTrace* chain = rootView->createChild(made, tag, tabGroupPath.mid(1, -1), true, nullptr, nullptr))
            return passUpText(chain, __LINE__, this);
        list = dynamic_cast<CValueList*>(made);
        // The created object need not be a value list, since its class follows from the tag
        // attribute.
        if (list == nullptr)
            return appendError(nullptr, CString(kSourcePath), __LINE__, fullName, CString(kFailTabGroupValueList));
    }
    // Names are changed in a copy and handed over with setValues, so the list itself takes part in
    // the change; leaveTabGroup does the same.
    CStringArray values(list->values);
    values.add(fullName);
    if (CErrorTrace* chain = list->setValues(values))
        return passUpText(chain, __LINE__, this);
    return nullptr;
}

void CTextView::leaveTabGroup()
{
    CValueList* list = findTabGroupList();
    if (list == nullptr)
        return;
    // Every entry of this view goes: a view that joined more than once (init run again) must not
    // leave a name behind that outlives it.
    CStringArray values(list->values);
    bool removed = false;
    // Goes backwards because removeAt moves the later entries down. Forwards, the second of two
    // adjacent entries of this view would slip into the place just checked and be missed.
    for (int i = values.count() - 1; i >= 0; --i) {
        if (values[i] == fullName) {
            values.removeAt(i);
            removed = true;
        }
    }
    // A view that was not in the list causes no setValues call.
    if (!removed)
        return;
    // There is no return value to carry the chain, so it ends here in the log.
    if (CErrorTrace* chain = list->setValues(values)) {
        chain =
            appendError(chain, CString("Sources/UI/Parameters/CValueList"), __LINE__, list->fullName, g_emptyString);
        logErrorsAndDelete(chain);
    }
}

// Resolves the names afresh at each call and keeps the list's order, which is the tab order. Names
// that lead to no text view are skipped, so the result can be shorter than the list.
void CTextView::tabGroupMembers(CPtrArray& out)
{
    out.setCount(0);
    CValueList* list = findTabGroupList();
    if (list == nullptr)
        return;
    for (int i = 0; i < list->values.count(); ++i) {
        CTextView* member = dynamic_cast<CTextView*>(findObjectByPath(list->values[i]));
        // The lookup could arrive at a view with another full name; only an exact match counts as
        // a member.
        if (member != nullptr && member->fullName == list->values[i])
            out.append(member);
    }
}

CTextView* CTextView::tabGroupNeighbour(int32_t step)
{
    CPtrArray members;
    tabGroupMembers(members);
    const int32_t n = members.count();
    int32_t at = -1;
    for (int32_t i = 0; i < n && at < 0; ++i) {
        if (members.getAs<CTextView>(i) == this)
            at = i;
    }
    // No neighbour exists when this view is not in the group, is alone in it, or the step has no
    // direction.
    if (at < 0 || n < 2 || step == 0)
        return nullptr;
    // Only the sign of step counts, and the ends wrap. Going back adds n - 1 instead of
    // subtracting 1, which keeps the left side of % from turning negative: with 4 members, from 0
    // back is (0 + 3) % 4 = 3.
    const int32_t move = step > 0 ? 1 : n - 1;
    return members.getAs<CTextView>((at + move) % n);
}

// --- the document's owner --------------------------------------------------------------------------

void CTextView::forceNotifyTextArea()
{
    if (area != nullptr)
        area->forceNotify();
}

// Brings the draw items in line with the document. Hidden parts get an empty rectangle instead of
// being removed, so the item indices from init stay valid.
void CTextView::updateItemRects()
{
    if (wrapper == nullptr)
        return;
    CTextWrapper& doc = *wrapper;
    // The layout has to be current before the rectangles and lines below are asked for.
    doc.layout();
    // Paragraphs may have gone since the pointer last moved, which would leave the hover index
    // past the end.
    if (doc.hoverParagraph >= doc.paragraphCount())
        doc.hoverParagraph = -1;
    const double width = area != nullptr ? area->totalRect.width : totalRect.width;
    // A paragraph that is both hovered and selected shows the selection highlight only, so the two
    // colours do not lie on top of each other.
    const CRealRect hover =
        doc.hoverParagraph == doc.selectedParagraph ? CRealRect{} : doc.highlightRect(doc.hoverParagraph, width);
    setItemRect(hoverItem, hover);
    setItemRect(selectedParagraphItem, doc.highlightRect(doc.selectedParagraph, width));
    bool inverted = false;
    // A selection occupies up to three rectangles, and unused ones are empty. One that is not
    // empty is enough to set inverted.
    for (int k = 0; k < 3; ++k) {
        setItemRect(selectionItems[k], doc.selectionRects[k]);
        inverted = inverted || !doc.selectionRects[k].isEmpty();
    }
    CRealRect caret;
    // The rectangle stays empty while the caret is not shown or when no line is found for its
    // position.
    if (doc.isCaretShown) {
        if (const CTextLine* line = doc.lineAt(doc.caret.lineY, false))
            caret = CTextWrapper::caretRect(doc.caret, *line);
    }
    setItemRect(caretItem, caret);
    if (!caret.isEmpty() || inverted)
        hasInvertedItems = 1;
}

// --- attribute setters -------------------------------------------------------------------------------

CErrorTrace* CTextView::attrFontName(CAttrValue& value)
{
    // An empty name is an error, and the same name again does nothing. Otherwise the path has to
    // lead to a font object, which goes to the document if there is one.
    const CString name(value.toString());
    if (name.isEmpty())
        return appendError(nullptr, CString(kSourcePath), __LINE__, fullName,
                           CString("@qorstr_CTextView_attrFontName_FontNameEmpty Attribute 'font-name' is empty"));
    if (name == fontName)
        return nullptr;
    fontName = name;
    CFontObject* font = dynamic_cast<CFontObject*>(findObjectByPath(name));
    if (font == nullptr)
        return appendError(nullptr, CString(kSourcePath), __LINE__, fullName,
                           CString("@qorstr_CTextView_attrFontName_NoFont Font '%1' not found."), name);
    if (wrapper == nullptr)
        return nullptr;
    if (CErrorTrace* chain = wrapper->setFontObject(font))
        return passUpText(chain, __LINE__, this);
    // Another font changes the extent of the text, so sizes derived from it are worked out again.
    if (CErrorTrace* chain = updateCompactSize())
        return passUpText(chain, __LINE__, this);
    return nullptr;
}

CErrorTrace* CTextView::attrIsParagraphHoverable(CAttrValue& value)
{
    // Without a document the value is dropped here, not kept for later.
    if (wrapper != nullptr)
        wrapper->isParagraphHoverable = value.getBool(false) ? 1 : 0;
    return nullptr;
}

CErrorTrace* CTextView::attrIsParagraphSelectable(CAttrValue& value)
{
    if (wrapper != nullptr)
        wrapper->isParagraphSelectable = value.getBool(false) ? 1 : 0;
    return nullptr;
}

CErrorTrace* CTextView::attrIsTextWrapped(CAttrValue& value)
{
    const uint8_t wrapped = value.getBool(false) ? 1 : 0;
    // Without a document the flag stays unchanged as well; init reads the attribute itself.
    if (wrapped == isTextWrapped || wrapper == nullptr)
        return nullptr;
    isTextWrapped = wrapped;
    wrapper->setTextWrapped(wrapped != 0);
    return nullptr;
}

CErrorTrace* CTextView::attrLineHeightModifier(CAttrValue& value)
{
    // The attribute is in unscaled units: 4 at a uiScale of 1.5 reaches the document as 6.
    // Paragraph spacing is treated the same way.
    if (wrapper != nullptr)
        wrapper->setLineHeightModifier(value.getDouble(0.0) * uiScale);
    return nullptr;
}

CErrorTrace* CTextView::attrParagraphSpacing(CAttrValue& value)
{
    if (wrapper != nullptr)
        wrapper->setParagraphSpacing(value.getDouble(0.0) * uiScale);
    return nullptr;
}

CErrorTrace* CTextView::attrMaxTextHeight(CAttrValue& value)
{
    // Kept as given, without uiScale. The area is notified because the limit affects the space the
    // text may take.
    maxTextHeight = value.getDouble(0.0);
    forceNotifyTextArea();
    return nullptr;
}

// Common end of the colour setters. A slot table shared with others is not written, since the new
// colour would show there too; the view is repainted in either case.
CErrorTrace* CTextView::setColorSlot(int32_t slot, CAttrValue& value)
{
    if (colorSlots != nullptr && !sharesColorSlots)
        colorSlots->defineSlot(slot, value.toString());
    invalidate();
    return nullptr;
}

CErrorTrace* CTextView::attrParagraphHoverColor(CAttrValue& value)
{
    return setColorSlot(slotParagraphHover, value);
}

CErrorTrace* CTextView::attrParagraphSelectColor(CAttrValue& value)
{
    return setColorSlot(slotParagraphSelect, value);
}

CErrorTrace* CTextView::attrParagraphSelectTextColor(CAttrValue& value)
{
    return setColorSlot(slotParagraphSelectText, value);
}

CErrorTrace* CTextView::attrTextColor(CAttrValue& value)
{
    return setColorSlot(slotText, value);
}

CErrorTrace* CTextView::attrTextColor1(CAttrValue& value)
{
    return setColorSlot(slotText1, value);
}

CErrorTrace* CTextView::attrTextColor2(CAttrValue& value)
{
    return setColorSlot(slotText2, value);
}

CErrorTrace* CTextView::attrTextAlignment(CAttrValue& value)
{
    // A text other than the three named here, an empty one included, centres the lines: "middle"
    // gives alignCenter.
    const CString& text = value.toString();
    const int32_t code = text == "left"      ? CTextWrapper::alignLeft
                         : text == "right"   ? CTextWrapper::alignRight
                         : text == "justify" ? CTextWrapper::alignJustify
                                             : CTextWrapper::alignCenter;
    if (wrapper == nullptr || code == wrapper->textAlignment)
        return nullptr;
    wrapper->setTextAlignment(code);
    invalidate();
    return nullptr;
}

CErrorTrace* CTextView::attrTextAlignmentV(CAttrValue& value)
{
    // "top" is the one value that aligns to the top; any other text centres vertically.
    const int32_t code = value.toString() == "top" ? CTextWrapper::alignVTop : CTextWrapper::alignVCenter;
    if (wrapper == nullptr || code == wrapper->textAlignmentV)
        return nullptr;
    wrapper->setTextAlignmentV(code);
    invalidate();
    return nullptr;
}

CErrorTrace* CTextView::attrTitle(CAttrValue& value)
{
    // While the view has the focus a new title is ignored, so text being edited is not replaced
    // from outside.
    if (hasFocus || wrapper == nullptr)
        return nullptr;
    const CString text(value.toString());
    // Equal text alone is not enough. With the paragraphs "a" and "b", the title "a" still goes on
    // and leaves a document of the single paragraph "a".
    if (text == wrapper->getParagraph(0)->text && wrapper->paragraphCount() <= 1)
        return nullptr;
    title = text;
    wrapper->clear();
    wrapper->addParagraph(text);
    // Follows the new paragraph, because the size depends on the text now in the document.
    if (CErrorTrace* chain = updateCompactSize())
        return passUpText(chain, __LINE__, this);
    invalidate();
    return nullptr;
}

// --- commands and notifications ----------------------------------------------------------------------

CErrorTrace* CTextView::onCursorTimer()
{
    if (wrapper != nullptr)
        wrapper->blinkCaret();
    return nullptr;
}

CErrorTrace* CTextView::onTextSourceUpdate()
{
    if (CErrorTrace* chain = loadTextSource())
        return passUpText(chain, __LINE__, this);
    return nullptr;
}

CErrorTrace* CTextView::notifyTextChanged()
{
    if (CErrorTrace* chain = notify(CString("text-changed"), false))
        return passUpText(chain, __LINE__, this);
    return nullptr;
}

// Brings the selected index back into range after the paragraphs have changed, and selects again
// when the paragraph there carries the not-available mark.
CErrorTrace* CTextView::validateSelectedParagraph(bool notifyFirst)
{
    if (wrapper == nullptr)
        return nullptr;
    const int32_t s = wrapper->selectedParagraph;
    wrapper->layout();
    const int32_t n = wrapper->paragraphCount();
    // With 3 paragraphs, -1 becomes 0, 1 stays 1 and 5 becomes 2; with none the result is -1.
    const int32_t c = n == 0 ? -1 : s < 0 ? 0 : s < n ? s : n - 1;
    if (c == s && wrapper->getParagraph(c)->isNotAvailable == 0)
        return nullptr;
    // The notification goes out before the selection is set, so a receiver that reads
    // selectedParagraph still finds the old index. If it fails, the selection stays as it was.
    if (notifyFirst) {
        if (CErrorTrace* chain = notify(CString("selected-paragraph-changed"), false))
            return passUpText(chain, __LINE__, this);
    }
    wrapper->setSelectedParagraph(c);
    return nullptr;
}

} // namespace qor
