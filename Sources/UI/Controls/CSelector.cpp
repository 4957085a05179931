/*
 * Builds a row of buttons from a title list or a plain count and keeps at most one of them active.
 * The buttons reach the selector through view commands created under them, which run the
 * selector's own commands with the button's index as an argument; a release ends in selectButton.
 * A rebuild keeps the active index and compares the title key at that index before and after,
 * choosing the first button when the key differs. initChilds must read the separator before the
 * first build, and selectButton is virtual, so a derived class sees the selections made here.
 */
#include "CSelector.h"

#include "UI/Layout/CViewArea.h"

#include "Core/CErrorTrace.h"

namespace qor {

namespace {

const char kSourcePath[] = "Sources/UI/Controls/CSelector";
const char kIsActive[] = "is-active";

// The line is a parameter because __LINE__ written inside this function would give its own line,
// not the caller's.
CErrorTrace* passUpSelector(CErrorTrace* chain, int line, const CObject* selector)
{
    return appendError(chain, CString(kSourcePath), line, selector->fullName, g_emptyString);
}

// A template name read from the selector, or its default when the attribute is empty.
CString tagOr(const CObject* object, const char* name, const char* fallback)
{
    const CString& tag = object->getAttr(CString(name));
    // Returned by value, since the fallback has no stored string that a reference could point to.
    return tag.isEmpty() ? CString(fallback) : tag;
}

// One of the button's view commands: event raised by the button -> command of the selector.
struct CForwardedEvent {
    const char* childName;
    const char* onEvent;
    const char* runEvent;
    const char* forwardParams;
};

// Each runEvent must match a command registered in registerSelectorRows. Only the xbutton row
// forwards an argument of the original event; the button's index comes from the parameter block
// for every row.
const CForwardedEvent kForwardedEvents[] = {
    {"cmd-release", "mouse-release", "button-released", nullptr},
    {"cmd-cancel", "mouse-cancel-r", "button-cancelled-r", nullptr},
    {"cmd-press-r", "mouse-press-r", "button-pressed-r", nullptr},
    {"cmd-release-r", "mouse-release-r", "button-released-r", nullptr},
    {"cmd-enter", "mouse-enter", "button-enter", nullptr},
    {"cmd-exit", "mouse-exit", "button-exit", nullptr},
    {"cmd-xbutton", "mouse-xbutton-release", "button-xbutton", "xbutton"},
};

// createChild with the record applied after the template's own attributes; the record is a local
// of the caller, so the child must not keep it.
template <class T>
CErrorTrace* createFromTemplate(CObject* parent, T*& out, const CString& tag, const char* name, CAttrMap& record)
{
    CErrorTrace* chain = parent->createChild(out, tag, CString(name), true, &record, nullptr);
    // Done even when createChild reports an error but still hands out a child, as that child would
    // also outlive the record.
    if (out != nullptr)
        out->runtimeAttributes = nullptr;
    return chain;
}

} // namespace

CSelector::~CSelector() = default;

void CSelector::registerSelectorRows(CObjectClass* record)
{
    using S = CSelector;
    record->registerAttribute("active-button", QOR_ATTR_SETTER(S, attrActiveButton, kSourcePath));
    record->registerCommandWithArgs("button-released", QOR_COMMAND_ARGS_HANDLER(S, onButtonReleased, kSourcePath));
    record->registerCommandWithArgs("button-enter", QOR_COMMAND_ARGS_HANDLER(S, onButtonEnter, kSourcePath));
    record->registerCommandWithArgs("button-exit", QOR_COMMAND_ARGS_HANDLER(S, onButtonExit, kSourcePath));
    record->registerCommandWithArgs("button-cancelled-r", QOR_COMMAND_ARGS_HANDLER(S, onButtonCancelledR, kSourcePath));
    record->registerCommandWithArgs("button-pressed-r", QOR_COMMAND_ARGS_HANDLER(S, onButtonPressedR, kSourcePath));
    record->registerCommandWithArgs("button-released-r", QOR_COMMAND_ARGS_HANDLER(S, onButtonReleasedR, kSourcePath));
    record->registerCommandWithArgs("button-xbutton", QOR_COMMAND_ARGS_HANDLER(S, onButtonXbutton, kSourcePath));
    record->registerCommand("rebuild-buttons", QOR_COMMAND_HANDLER(S, onRebuildButtons, kSourcePath));
}

CErrorTrace* CSelector::initChilds()
{
    if (CErrorTrace* chain = CView::initChilds())
        return passUpSelector(chain, __LINE__, this);
    // Must precede rebuildButtons, which splits the titles with it. A later change of the
    // attribute has no effect until initChilds runs again.
    separator = getAttr(CString("separator-char"));
    // Drops a list bound before (with its bindings), then binds the list named now.
    titleListTarget.listen(CString("values-changed"), CString("rebuild-buttons"));
    titleListTarget.setup(this, CString("button-title-list"), true);
    // A selector without a title list is allowed; rebuildButtons then goes by "button-count".
    titleListTarget.setReportMissing(false);
    titleListTarget.resolve();
    if (CErrorTrace* chain = rebuildButtons())
        return passUpSelector(chain, __LINE__, this);
    // On a first run activeButton is -2, so even index 0 counts as a change. With byUser false a
    // derived class can show the choice without storing it.
    if (CErrorTrace* chain = selectButton(getAttrInt(CString("active-button")), false))
        return passUpSelector(chain, __LINE__, this);
    return nullptr;
}

CView* CSelector::buttonAt(int32_t index) const
{
    if (index < 0 || index >= buttonCount())
        return nullptr;
    return buttons[static_cast<size_t>(index)];
}

CString CSelector::titleKey(const CString& title, const CString& separator)
{
    // For the title "a/b/c" and the separator "/", at is 3, so the key is "c" and shownTitle gives
    // "a/b". An empty separator skips the search and leaves the title whole.
    const int at = separator.isEmpty() ? -1 : title.findLast(separator, -1);
    return at < 0 ? title : title.mid(at + separator.length(), -1);
}

CString CSelector::shownTitle(const CString& title, const CString& separator)
{
    const int at = separator.isEmpty() ? -1 : title.findLast(separator, -1);
    return at < 0 ? title : title.mid(0, at);
}

CErrorTrace* CSelector::rebuildButtons()
{
    // The real title of the active button, read before that button is released below. It stays
    // empty on a first build, when there is nothing to compare.
    CString remembered;
    for (int32_t i = 0; i < buttonCount(); ++i) {
        CView* old = buttons[static_cast<size_t>(i)];
        if (old == nullptr)
            continue;
        if (i == activeButton)
            remembered = old->getAttr(CString("real-title"));
        old->releaseBridgedChild();
    }
    // The released pointers must leave the vector before anything below can fail and return.
    buttons.clear();

    int32_t count = getAttrInt(CString("button-count"));
    CStringArray titles;
    // A list that resolves wins over "button-count", so an empty list gives an empty row.
    if (CValueList* list = titleListTarget.resolve()) {
        titles.assign(list->values);
        count = titles.count();
    }

    // One record serves the whole row: the common values are set once, and the loop overwrites
    // only "is-active", "real-title" and "title". Optional values are entered only when they are
    // not empty, so that the template's own value survives.
    CAttrMap record;
    const CString& buttonInnerBorder = getAttr(CString("button-inner-border"));
    if (!buttonInnerBorder.isEmpty())
        record["inner-border"].setFromText(buttonInnerBorder);
    record["is-right-click-allowed"].setInt(getAttrBool(CString("is-right-click-allowed")) ? 1 : 0);
    record["placement"].setFromText("left");
    record["width"].setFromText(tagOr(this, "button-width", "compact"));
    const CString& height = getAttr(CString("button-height"));
    if (!height.isEmpty())
        record["height"].setFromText(height);
    const CString& color = getAttr(CString("button-color"));
    if (!color.isEmpty())
        record["color"].setFromText(color);

    // A negative count must not reach the cast, where it would become a huge size. Filling the
    // slots with null first keeps each index valid if a creation fails halfway; buttonAt and the
    // loops over the row allow for null.
    if (count > 0)
        buttons.assign(static_cast<size_t>(count), nullptr);
    const CString buttonTag(getAttr(CString("button-tag")));
    for (int32_t i = 0; i < count; ++i) {
        // The button at the kept index has to start out active, because selectButton returns at
        // once for an unchanged index and would not set the flag afterwards.
        record["is-active"].setInt(i == activeButton ? 1 : 0);
        if (i < titles.count()) {
            record["real-title"].setFromText(titles[i]);
            record["title"].setFromText(shownTitle(titles[i], separator));
        } else {
            record["real-title"].setFromText("?");
            record["title"].setFromText("?");
        }
        CView* button = nullptr;
        if (CErrorTrace* chain = createFromTemplate(this, button, buttonTag, "button", record))
            return passUpSelector(chain, __LINE__, this);
        buttons[static_cast<size_t>(i)] = button;
        if (CErrorTrace* chain = addButtonCommands(button, i))
            return passUpSelector(chain, __LINE__, this);
    }

    // Layout runs once, after the whole row exists, and is skipped while the selector has no area.
    if (area != nullptr) {
        if (CErrorTrace* chain = area->update())
            return passUpSelector(chain, __LINE__, this);
    }
    if (CErrorTrace* chain = updateActiveButton())
        return passUpSelector(chain, __LINE__, this);

    CView* active = buttonAt(activeButton);
    if (active == nullptr || remembered.isEmpty())
        return nullptr;
    // With the separator "/", an entry renamed from "Red/7" to "Crimson/7" keeps the key "7" and
    // stays active. If "Blue/9" now stands at this index, the keys differ and button 0 is chosen.
    // Only this index is compared; an entry that moved elsewhere is not searched for.
    if (titleKey(remembered, separator) == titleKey(active->getAttr(CString("real-title")), separator))
        return nullptr;
    // -2 matches no index, so selectButton does its work even if button 0 was active already, and
    // an override comparing the index before and after sees a change.
    activeButton = -2;
    if (CErrorTrace* chain = selectButton(0, true))
        return passUpSelector(chain, __LINE__, this);
    return nullptr;
}

CErrorTrace* CSelector::addButtonCommands(CView* button, int32_t index)
{
    CAttrMap none;
    // The block comes first because the commands below refer to it by its full name. For button 2
    // it holds index 2, so a "mouse-release" there runs "button-released" with that index and ends
    // in selectButton(2, true).
    CObject* params = nullptr;
    if (CErrorTrace* chain = createFromTemplate(
            button, params, tagOr(this, "run-event-params-tag", "ui:run-event-params"), "run-event-params", none))
        return passUpSelector(chain, __LINE__, this);
    CAttrMap paramRecord;
    paramRecord["attr"].setFromText("index");
    paramRecord["value"].setInt(index);
    CObject* param = nullptr;
    if (CErrorTrace* chain =
            createFromTemplate(params, param, tagOr(this, "param-data-tag", "ui:param"), "param", paramRecord))
        return passUpSelector(chain, __LINE__, this);

    const CString commandTag(tagOr(this, "view-command-tag", "ui:view-command"));
    for (const CForwardedEvent& event : kForwardedEvents) {
        CAttrMap commandRecord;
        commandRecord["on-event"].setFromText(event.onEvent);
        commandRecord["run-event"].setFromText(event.runEvent);
        commandRecord["run-event-target"].setFromText(fullName);
        commandRecord["run-event-params"].setFromText(params->fullName);
        if (event.forwardParams != nullptr)
            commandRecord["run-event-forward-params"].setFromText(event.forwardParams);
        CObject* command = nullptr;
        if (CErrorTrace* chain = createFromTemplate(button, command, commandTag, event.childName, commandRecord))
            return passUpSelector(chain, __LINE__, this);
    }
    return nullptr;
}

CErrorTrace* CSelector::updateActiveButton()
{
    if (CErrorTrace* chain = selectButton(activeButton, false))
        return passUpSelector(chain, __LINE__, this);
    return nullptr;
}

CErrorTrace* CSelector::selectButton(int32_t index, bool /*byUser*/)
{
    if (index == activeButton)
        return nullptr;
    // Stays -1 unless a button stands at index: in a row of three, index 7 switches all three off
    // and leaves none active. An empty slot cannot become active either.
    activeButton = -1;
    for (int32_t i = 0; i < buttonCount(); ++i) {
        CView* button = buttons[static_cast<size_t>(i)];
        if (button == nullptr)
            continue;
        if (i == index)
            activeButton = i;
        if (CErrorTrace* chain = button->setAttrInt(CString(kIsActive), i == index ? 1 : 0, true))
            return passUpSelector(chain, __LINE__, this);
    }
    return nullptr;
}

CErrorTrace* CSelector::attrActiveButton(CAttrValue& value)
{
    // byUser is false, so writing the attribute changes what is shown but does not count as a
    // choice to be stored.
    if (CErrorTrace* chain = selectButton(value.getInt(0), false))
        return passUpSelector(chain, __LINE__, this);
    return nullptr;
}

CErrorTrace* CSelector::onButtonReleased(CAttrMap& args)
{
    const CAttrValue* value = args.findValue(CString("index"));
    // A missing index is treated like one that is no integer: both give -1, which switches the
    // whole row off.
    const int32_t index = value != nullptr ? value->toString().toInt(-1) : -1;
    if (CErrorTrace* chain = selectButton(index, true))
        return passUpSelector(chain, __LINE__, this);
    return nullptr;
}

// This handler and the five after it have no effect in the base; they are virtual so that a
// derived class can react to these events.
CErrorTrace* CSelector::onButtonEnter(CAttrMap& /*args*/)
{
    return nullptr;
}

CErrorTrace* CSelector::onButtonExit(CAttrMap& /*args*/)
{
    return nullptr;
}

CErrorTrace* CSelector::onButtonCancelledR(CAttrMap& /*args*/)
{
    return nullptr;
}

CErrorTrace* CSelector::onButtonPressedR(CAttrMap& /*args*/)
{
    return nullptr;
}

CErrorTrace* CSelector::onButtonReleasedR(CAttrMap& /*args*/)
{
    return nullptr;
}

CErrorTrace* CSelector::onButtonXbutton(CAttrMap& /*args*/)
{
    return nullptr;
}

// Runs for the title list's "values-changed" as bound in initChilds, and for a direct
// "rebuild-buttons" command.
CErrorTrace* CSelector::onRebuildButtons()
{
    if (CErrorTrace* chain = rebuildButtons())
        return passUpSelector(chain, __LINE__, this);
    return nullptr;
}

} // namespace qor
