// The text view's pointer handling as lists use it: hover, the choice of a paragraph and where its
// result goes, the click on the selected paragraph, sub-list popups, the edit-box timer of a slow
// second click, and the right button. A probe stands in for the window and records what the view
// sends out, in order.
#include "TextViewTestSupport.h"

#include "Core/CTimer.h"
#include "Core/CTimerClass.h"
#include "Core/CWindowClass.h"
#include "Core/Platform/PlatformWindow.h"
#include "UI/View/CViewCommand.h"

#include <utility>

namespace qor::test {
namespace {

// The events a probe records by name: the window's commands, the notifications it is bound to and
// the view's described commands (each run through a view command).
constexpr const char* kLogged[] = {"close-window", "reset-auto-click", "selected-changed", "dbl-clicked",
                                   "rename",       "mouse-enter",      "mouse-exit",       "mouse-move",
                                   "mouse-press",  "mouse-release",    "mouse-release-r"};

// One object plays several parts: the window of the root view, the receiver of redirected results
// and the rename target. All it hears goes into one list, so the order across these senders can be
// compared.
class CListProbe : public CObject {
public:
    static void registerHandlers(CObjectClass* record)
    {
        CObject::registerHandlers(record);
        // The index sequence expands to one registration for each name in kLogged, so a new event
        // only has to be added to that table.
        registerLogged(record, std::make_index_sequence<std::size(kLogged)>{});
        // Accepted without an entry, so the expected logs need not mention it.
        record->registerCommand("update-window-bounds", [](CObject*) -> CErrorTrace* { return nullptr; });
        record->registerCommandWithArgs("popup-result", [](CObject* object, CAttrMap& args) -> CErrorTrace* {
            std::string line = "popup-result";
            // Arguments are written in the map's own order, for example "popup-result index=2
            // list-id=-1 text=c". The expected strings rely on that order, and an additional
            // argument would make them fail.
            for (auto it = args.begin(); it != args.end(); ++it)
                line += " " + text8(it->key) + "=" + text8(it->value.toString());
            static_cast<CListProbe*>(object)->log.push_back(line);
            return nullptr;
        });
    }
    template <size_t... I>
    static void registerLogged(CObjectClass* record, std::index_sequence<I...>)
    {
        (record->registerCommand(kLogged[I], &logged<I>), ...);
    }
    template <size_t I>
    static CErrorTrace* logged(CObject* object)
    {
        // A plain command handler receives the object but not the name it was called by. The
        // template makes a separate function for each index, and the index leads back to the name.
        static_cast<CListProbe*>(object)->log.push_back(kLogged[I]);
        return nullptr;
    }
    // Hands out the entries and leaves the log empty, so each comparison covers only what came
    // since the last call. Tests also call it and ignore the result to drop what their preparation
    // logged.
    std::vector<std::string> take() { return std::exchange(log, {}); }
    std::vector<std::string> log;
};

// A text view that records its "popup-toggle" calls instead of opening windows.
class CPopupTextView : public CTextView {
public:
    CErrorTrace* onPopupToggle(CAttrMap& args) override
    {
        // A call without "popup-tag" counts as a request to close the open popup; one with a tag
        // is a request to open.
        if (args.findValue(CString("popup-tag")) == nullptr) {
            toggles.push_back("close");
            return nullptr;
        }
        // The values follow in the fixed order of the key list, without their names. Changing that
        // list means changing each expected "open ..." string.
        std::string line = "open";
        for (const char* key :
             {"popup-tag", "popup-dynamic-list-parent-id", "popup-dynamic-list-parent-item", "original-opener",
              "popup-result-target-redirect-attr", "shift-x", "shift-y", "window-alignment", "is-popup-window"})
            line += " " + text8(args[CString(key)].toString());
        toggles.push_back(line);
        return nullptr;
    }
    std::vector<std::string> toggles;
};

// A vertical scroller bar that counts the wheel steps it is given.
class CWheelBar : public CView {
public:
    CErrorTrace* onMouseWheel(CAttrMap& args) override
    {
        // The step is recorded and goes no further: the base class handler is not called, so
        // nothing scrolls.
        steps.push_back(args[CString("delta")].getInt(0));
        return nullptr;
    }
    std::vector<int32_t> steps;
};

// A dynamic list whose items carry one attribute each.
class CNamedDynList : public CTestDynList {
public:
    CErrorTrace* getItemAttributes(int32_t listId, int32_t item, CStringMap& out) override
    {
        // The list and item numbers make the value unique: item 2 of list 0 gives "file0-2", which
        // shows in the result whether the right item was asked.
        std::string file = "file" + std::to_string(listId) + "-" + std::to_string(item);
        out.findOrInsert(CString("preset-file"))->value = CString(file.c_str());
        return nullptr;
    }
};

// Fixture that builds lists below a root view of its own and lets the probe hear all they send
// out. Tests make a list with list(), drive it with pointer() or clickOn(), and compare the
// probe's log.
class TextViewMouseTest : public TextViewTest {
protected:
    void SetUp() override
    {
        TextViewTest::SetUp();
        // SetUp runs before each test, so when tests share a process these two calls are repeated
        // and have to succeed each time.
        ASSERT_EQ(nullptr, CWindowClass::processClasses().init(CString("Test LYR-305 ")));
        ASSERT_EQ(nullptr, CTimerClass::processClass().init(CString("Test LYR-305 vst ")));
        CTimer::registerHandlers(&timerClass);
        CObject::registerHandlers(&commandClass);
        CListProbe::registerHandlers(&listProbeClass);
        // The base class's handlers are enough for the derived view: onPopupToggle is virtual, so
        // the registered command ends in the recording override. The wheel bar below relies on the
        // same.
        CTextView::registerHandlers(&popupViewClass);
        CObject::registerHandlers(&namedListClass);
        CView::registerHandlers(&wheelBarClass);
        ASSERT_EQ(nullptr, CObject::registerCreator("test:wheel-bar", makeObject<CWheelBar>, &wheelBarClass));
        ASSERT_EQ(nullptr, CObject::registerCreator("core:timer", CTimer::create, &timerClass));
        ASSERT_EQ(nullptr, CObject::registerCreator("ui:view-command", CViewCommand::create, &commandClass));
        ASSERT_EQ(nullptr, CObject::registerCreator("test:list-probe", makeObject<CListProbe>, &listProbeClass));
        ASSERT_EQ(nullptr, CObject::registerCreator("test:list-view", makeObject<CPopupTextView>, &popupViewClass));
        ASSERT_EQ(nullptr, CObject::registerCreator("test:named-list", makeObject<CNamedDynList>, &namedListClass));
        // Timers are released through an event bridge: the lists stand in a window of their own
        // under one.
        CObject::registerHandlers(&uiBridgeClass);
        ASSERT_EQ(nullptr, CObject::registerCreator("ui:ui-event-bridge", CStdEventBridge::create, &uiBridgeClass));
        CObject* editor = child(top, "ui:ui-event-bridge", "editor", {});
        // Replaces the root made by the base fixture. list() creates its views under this one,
        // which puts them and their timers below the event bridge.
        root = view(editor, "main",
                    {{"is-root-view", "true"}, {"width", "300"}, {"height", "200"}, {"palette", "Test"}}, "ui:view");
        probe = dynamic_cast<CListProbe*>(child(top, "test:list-probe", "probe", {}));
        ASSERT_NE(nullptr, probe);
        // The probe is the window of the root view: "close-window" and "reset-auto-click" reach it.
        ASSERT_EQ(std::vector<std::string>{}, set(root, "window", text8(probe->fullName).c_str()));
        target = child(top, "core:object", "target", {});
        // The attribute through which a choice is redirected: a list with
        // "result-target-redirect-attr" set to "opener" looks it up on the target and sends
        // "popup-result" to the probe.
        ASSERT_EQ(std::vector<std::string>{}, set(target, "opener", text8(probe->fullName).c_str()));
    }

    // A read-only list of 100 x 52 with the test font's 13-pixel lines from the top, hoverable and
    // selectable, whose described commands and notifications go to the probe.
    CPopupTextView* list(const std::vector<std::string>& items, AttrInits extra = {})
    {
        // The height of 52 holds four lines of 13, so a list of three items leaves free space
        // below the last one that is still inside the view.
        std::vector<std::pair<const char*, const char*>> attrs = {
            {"font-name", "shared::font.test"},
            {"is-read-only", "true"},
            {"placement", "overlay"},
            {"width", "100"},
            {"height", "52"},
            {"text-alignment-v", "top"},
            {"is-paragraph-hoverable", "true"},
            {"is-paragraph-selectable", "true"},
            {"timer-tag", "core:timer"},
            {"selected-paragraph", "-1"},
        };
        // Appended after the defaults so that a repeated key wins, as with a height of "80" or
        // "is-read-only" set to "false".
        attrs.insert(attrs.end(), extra.begin(), extra.end());
        CAttrMap args;
        for (const auto& [key, value] : attrs)
            args.findOrInsert(CString(key))->value.setFromText(value);
        CObject* made = nullptr;
        EXPECT_EQ(std::vector<std::string>{}, chainText(root->createChild(made, CString("test:list-view"),
                                                                          CString("list"), false, nullptr, &args)));
        auto* v = dynamic_cast<CPopupTextView*>(made);
        if (v == nullptr)
            return nullptr;
        // A view with a text source gets its paragraphs from there, and the items argument is then
        // ignored. Otherwise the wrapper is emptied and filled directly, which means that no
        // source text stands behind these paragraphs.
        if (v->dynList == nullptr) {
            v->wrapper->clear();
            for (const std::string& item : items)
                v->wrapper->addParagraph(CString(item.c_str()));
        }
        // Each event gets a view command that runs the event of the same name on the probe. In the
        // expected logs that entry comes after the ones caused by the view's own handling, as in
        // "selected-changed", "mouse-release".
        for (const char* event :
             {"mouse-enter", "mouse-exit", "mouse-move", "mouse-press", "mouse-release", "mouse-release-r"}) {
            CAttrMap command;
            command[CString("on-event")].setFromText(event);
            command[CString("run-event")].setFromText(event);
            command[CString("run-event-target")].setText(probe->fullName);
            CObject* made2 = nullptr;
            EXPECT_EQ(nullptr,
                      v->createChild(made2, CString("ui:view-command"), CString("cmd"), false, nullptr, &command));
        }
        // Notifications are logged under shorter names, which keeps them apart from the pointer
        // events of the view commands.
        probe->listenObject(v->fullName, CString("selected-paragraph-changed"), CString("selected-changed"));
        probe->listenObject(v->fullName, CString("paragraph-dbl-clicked"), CString("dbl-clicked"));
        layout();
        return v;
    }

    // A point inside paragraph i (below the last one for i = the paragraph count).
    static double yOf(CTextView* v, int32_t i)
    {
        // Positions are valid only after a layout, and tests may have changed paragraphs since the
        // last one.
        v->wrapper->layout();
        const int32_t count = v->wrapper->paragraphCount();
        // With 13-pixel lines starting at 0, paragraph 1 gives 15. For the count itself, say 3,
        // the point is 26 + 13 + 2 = 41, below the text. That second case needs at least one
        // paragraph.
        if (i < count)
            return v->wrapper->getParagraph(i)->y + 2.0;
        const CTextParagraph* last = v->wrapper->getParagraph(count - 1);
        return last->y + last->height + 2.0;
    }

    std::vector<std::string> pointer(CTextView* v, const char* event, double y, bool flag = false)
    {
        CAttrMap args;
        args[CString("x")].setDouble(5.0);
        args[CString("y")].setDouble(y);
        // The one flag has two meanings: a double click for "mouse-press", the left button for the
        // other events. Left at its default, a press is a single one.
        args[CString(std::strcmp(event, "mouse-press") == 0 ? "is-double-click" : "is-button-l")].setInt(flag);
        return chainText(v->runEvent(CString(event), args));
    }
    // Pointer over paragraph i, then a click (press and release) on it.
    void clickOn(CTextView* v, int32_t i)
    {
        // The move comes first so that the paragraph is hovered when the press arrives. The log is
        // not emptied here, so callers take() it before they compare.
        EXPECT_EQ(std::vector<std::string>{}, pointer(v, "mouse-move", yOf(v, i)));
        EXPECT_EQ(std::vector<std::string>{}, pointer(v, "mouse-press", yOf(v, i)));
        EXPECT_EQ(std::vector<std::string>{}, pointer(v, "mouse-release", yOf(v, i)));
    }
    // Null both when no timer is set and when the object is not a CTimer.
    CTimer* editBoxTimer(CTextView* v) { return dynamic_cast<CTimer*>(v->editBoxTimer); }

    CObjectClass uiBridgeClass, wheelBarClass, timerClass, commandClass, listProbeClass, popupViewClass, namedListClass;
    CListProbe* probe = nullptr;
    CObject* target = nullptr;
};

TEST_F(TextViewMouseTest, HoverFollowsThePointerAndRestartsTheAutoClickDelayOnAnotherParagraph)
{
    CPopupTextView* v = list({"a", "b", "c"});
    ASSERT_NE(nullptr, v);
    EXPECT_EQ(std::vector<std::string>{}, chainText(v->runEvent(CString("mouse-enter"))));
    // The "hover" state belongs to the whole view and is separate from the wrapper's hovered
    // paragraph, which the steps below follow.
    EXPECT_NE(nullptr, v->activeStates.find(CString("hover")));
    struct Step {
        const char* event;
        double y; // negative: paragraph -y - 1's point
        int32_t hovered;
        std::vector<std::string> log;
    };
    // "reset-auto-click" comes only when the hovered paragraph changes. The second step goes from
    // 2 to 7 within the 13 pixels of paragraph 0 and logs the move alone, while leaving the text,
    // from 2 to -1, counts as a change. "mouse-top-exit" clears the hover but has no view command,
    // hence its empty log.
    const Step steps[] = {
        {"mouse-move", -1, 0, {"reset-auto-click", "mouse-move"}},
        {"mouse-move", yOf(v, 0) + 5.0, 0, {"mouse-move"}},
        {"mouse-move", -3, 2, {"reset-auto-click", "mouse-move"}},
        {"mouse-move", -4, -1, {"reset-auto-click", "mouse-move"}},
        {"mouse-move", -2, 1, {"reset-auto-click", "mouse-move"}},
        {"mouse-top-exit", 0, -1, {}},
        {"mouse-move", -2, 1, {"reset-auto-click", "mouse-move"}},
        {"mouse-exit", 0, -1, {"mouse-exit"}},
    };
    // Drops the "mouse-enter" entry from above.
    probe->take();
    for (const Step& s : steps) {
        SCOPED_TRACE(std::string(s.event) + " " + std::to_string(s.y));
        // Decodes the step: -3 becomes paragraph 2, and -4 becomes 3, which is the paragraph count
        // and so the space below the text. Zero and positive values are used as they are.
        const double y = s.y < 0 ? yOf(v, int32_t(-s.y) - 1) : s.y;
        EXPECT_EQ(std::vector<std::string>{}, pointer(v, s.event, y));
        EXPECT_EQ(s.hovered, v->wrapper->hoverParagraph);
        EXPECT_EQ(s.log, probe->take());
    }
    // The last step was "mouse-exit", which must also take the view's own state away.
    EXPECT_EQ(nullptr, v->activeStates.find(CString("hover")));
}

TEST_F(TextViewMouseTest, AReleaseThatMeetsNoAvailableParagraphDoesNothingAtAll)
{
    CPopupTextView* v =
        list({"a", "[IMG=is.button#HR:Action]", "[N/A]c"}, {{"is-editbox-on-click", "true"}, {"height", "80"}});
    ASSERT_NE(nullptr, v);
    clickOn(v, 0);
    clickOn(v, 0); // the second click on the selected paragraph starts the edit-box timer
    CTimer* timer = editBoxTimer(v);
    ASSERT_NE(nullptr, timer);
    probe->take();
    // The rule, the unavailable item and the empty space below the last paragraph.
    for (int32_t i : {1, 2, 3}) {
        SCOPED_TRACE(i);
        EXPECT_EQ(std::vector<std::string>{}, pointer(v, "mouse-release", yOf(v, i)));
        EXPECT_EQ(0, v->wrapper->selectedParagraph);
        EXPECT_EQ(std::vector<std::string>{}, probe->take());
        EXPECT_EQ(timer, editBoxTimer(v));
    }
    // A released timer goes away only once messages are processed. Pumping first makes the lookup
    // by path meaningful: a timer given up by one of the releases would no longer be found.
    platform::pumpThreadMessages();
    EXPECT_EQ(timer, v->findObjectByPath(CString(".editbox-timer")));
}

TEST_F(TextViewMouseTest, AChoiceGoesToTheResultTargetsIndexAttributeAndRedirectReceiver)
{
    struct Case {
        const char* resultTarget;
        const char* indexAttr;
        const char* redirectAttr;
        std::vector<std::string> log;
        const char* index; // the target's "bank-index" afterwards
    };
    // The index attribute and the redirect work independently: the first writes "2" to the target,
    // the second sends "popup-result" to the probe, and the third case does both. When the
    // receiver or the target is missing, the paragraph is still selected and no error comes back.
    const Case cases[] = {
        {"target", "", "opener", {"selected-changed", "popup-result index=2 list-id=-1 text=c", "mouse-release"}, ""},
        {"target", "bank-index", "", {"selected-changed", "mouse-release"}, "2"},
        {"target",
         "bank-index",
         "opener",
         {"selected-changed", "popup-result index=2 list-id=-1 text=c", "mouse-release"},
         "2"},
        // No receiver behind the redirect attribute, no target at all.
        {"target", "", "no-such-attr", {"selected-changed", "mouse-release"}, ""},
        {"nothing-here", "bank-index", "opener", {"selected-changed", "mouse-release"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.indexAttr) + " " + c.redirectAttr + " " + c.resultTarget);
        // The target outlives the cases, so a "2" written by an earlier one has to be cleared.
        EXPECT_EQ(std::vector<std::string>{}, set(target, "bank-index", ""));
        CPopupTextView* v = list({"a", "b", "c[B]!"}, {{"result-target", c.resultTarget},
                                                       {"result-target-index-attr", c.indexAttr},
                                                       {"result-target-redirect-attr", c.redirectAttr}});
        ASSERT_NE(nullptr, v);
        // The text of a paragraph that no text source delivered is its own, mark-up included.
        v->wrapper->getParagraph(2)->text = CString("c");
        probe->take();
        // A release alone makes the choice; neither a move nor a press has to come before it.
        EXPECT_EQ(std::vector<std::string>{}, pointer(v, "mouse-release", yOf(v, 2)));
        EXPECT_EQ(2, v->wrapper->selectedParagraph);
        EXPECT_EQ(c.log, probe->take());
        EXPECT_EQ(c.index, text8(target->getAttr(CString("bank-index"))));
        EXPECT_EQ(std::vector<std::string>{}, v->toggles); // no dynamic list: no sub-list popup
        // Each list is created under the same name below the same root, so it is removed before
        // the next case.
        CObject::destroyTree(v);
    }
}

TEST_F(TextViewMouseTest, ADynamicListsChoiceCarriesItsListIdItemAttributesAndSourceText)
{
    auto* source = dynamic_cast<CNamedDynList*>(child(top, "test:named-list", "presets", {}));
    ASSERT_NE(nullptr, source);
    // The separator given below cuts what is shown but not what is sent: "Bank C|tail" appears as
    // "Bank C", while the result carries the full text.
    source->items = {"Bank A", "Bank B|tail", "Bank C|tail"};
    CPopupTextView* v = list({}, {{"text-source", text8(source->fullName).c_str()},
                                  {"separator-char", "|"},
                                  {"dynamic-list-parent-id", "-1"},
                                  {"result-target-redirect-attr", "opener"}});
    ASSERT_NE(nullptr, v);
    EXPECT_EQ(std::vector<std::string>{}, set(v, "result-target", text8(target->fullName).c_str()));
    EXPECT_EQ((std::vector<std::string>{"Bank A", "Bank B", "Bank C"}), paragraphs(v));
    probe->take();
    EXPECT_EQ(std::vector<std::string>{}, pointer(v, "mouse-release", yOf(v, 2)));
    // Item 2 opens no sub-list: the popup of an earlier item is closed, the result goes out with
    // the item's text as the source delivered it.
    EXPECT_EQ(std::vector<std::string>{"close"}, v->toggles);
    // The list id is 0 here, where a list without a source reports -1, and the item's own
    // attributes travel among the arguments.
    EXPECT_EQ((std::vector<std::string>{"selected-changed",
                                        "popup-result index=2 list-id=0 preset-file=file0-2 text=Bank C|tail",
                                        "mouse-release"}),
              probe->take());
    // Item 1 opens list 1: its sub-list popup opens to the right of the paragraph, and nothing
    // reaches the target.
    v->toggles.clear();
    EXPECT_EQ(std::vector<std::string>{}, pointer(v, "mouse-release", yOf(v, 1)));
    // The open request names list 0 and item 1 as the parent. The vertical shift of 13 is the top
    // of paragraph 1, one line down. "close" comes first, so an earlier popup is gone before the
    // new one opens.
    EXPECT_EQ((std::vector<std::string>{
                  "close", "open ui:window-app-popup-list 0 1 {original-opener} original-opener -5 13.0000 right 0"}),
              v->toggles);
    // The selection is still announced, but without a "popup-result": an item with a sub-list is
    // not a final choice.
    EXPECT_EQ((std::vector<std::string>{"selected-changed", "mouse-release"}), probe->take());
}

TEST_F(TextViewMouseTest, TheAutoClickOpensTheSubListOfTheParagraphUnderThePointerSilently)
{
    auto* source = dynamic_cast<CNamedDynList*>(child(top, "test:named-list", "presets", {}));
    ASSERT_NE(nullptr, source);
    source->items = {"A", "B", "C"};
    CPopupTextView* v = list({}, {{"text-source", text8(source->fullName).c_str()}, {"dynamic-list-parent-id", "-1"}});
    ASSERT_NE(nullptr, v);
    // The paragraph's top at 13 pixels becomes 13 / 2 = 6.5, the value in the expected string
    // below.
    uiScale = 2.0; // the shift is in UI-scale units
    struct Step {
        int32_t paragraph;
        std::vector<std::string> toggles;
    };
    // Only item 1 has a sub-list. Resting on it a second time must not even close the popup, or it
    // would flicker; moving on to another item closes it.
    const Step steps[] = {
        {1, {"close", "open ui:window-app-popup-list 0 1 {original-opener} original-opener -5 6.5000 right 0"}},
        {1, {}}, // the same paragraph again: nothing
        {2, {"close"}},
        {0, {"close"}},
    };
    probe->take();
    for (const Step& s : steps) {
        SCOPED_TRACE(s.paragraph);
        // The recorded calls pile up in the view, which lives through all the steps.
        v->toggles.clear();
        CAttrMap at;
        at[CString("x")].setDouble(5.0);
        at[CString("y")].setDouble(yOf(v, s.paragraph));
        EXPECT_EQ(std::vector<std::string>{}, chainText(v->runEvent(CString("auto-click"), at)));
        EXPECT_EQ(s.paragraph, v->wrapper->selectedParagraph);
        EXPECT_EQ(s.toggles, v->toggles);
        // The selected paragraph moves along, yet no "selected-changed" and no result is sent.
        // This is what separates the automatic click from a real one.
        EXPECT_EQ(std::vector<std::string>{}, probe->take());
    }
}

TEST_F(TextViewMouseTest, AClickOnTheSelectedParagraphClosesTheWindowUnlessItOpensASubList)
{
    struct Case {
        const char* name;
        bool dynamic;
        const char* hoverable;
        const char* cancels;
        int32_t paragraph;
        std::vector<std::string> log; // of the second click's release
    };
    // The log of the second release depends on three things: hover must be on, cancelling must be
    // allowed, and the item must have no sub-list. If one of them fails, only "mouse-release" is
    // left.
    const Case cases[] = {
        {"plain list", false, "true", "true", 1, {"close-window", "mouse-release"}},
        {"without cancelling", false, "true", "false", 1, {"mouse-release"}},
        // Without hover no click counts as one on the selected paragraph.
        {"not hoverable", false, "false", "true", 1, {"mouse-release"}},
        {"item without sub-list", true, "true", "true", 0, {"close-window", "mouse-release"}},
        {"parent item", true, "true", "true", 1, {"mouse-release"}},
    };
    auto* source = dynamic_cast<CNamedDynList*>(child(top, "test:named-list", "presets", {}));
    ASSERT_NE(nullptr, source);
    source->items = {"A", "B", "C"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The text behind c_str() is a temporary that lives until the end of this statement. That
        // is long enough, because list() turns the attributes into values before it returns.
        CPopupTextView* v = list({"a", "b", "c"}, {{"is-paragraph-hoverable", c.hoverable},
                                                   {"is-selected-paragraph-click-cancels", c.cancels},
                                                   {"text-source", c.dynamic ? text8(source->fullName).c_str() : ""},
                                                   {"dynamic-list-parent-id", "-1"}});
        ASSERT_NE(nullptr, v);
        clickOn(v, c.paragraph);
        EXPECT_EQ(c.paragraph, v->wrapper->selectedParagraph);
        // The second click needs no move, as the pointer is still where the first one left it. The
        // take() after the press leaves the release alone to be compared.
        EXPECT_EQ(std::vector<std::string>{}, pointer(v, "mouse-press", yOf(v, c.paragraph)));
        probe->take();
        EXPECT_EQ(std::vector<std::string>{}, pointer(v, "mouse-release", yOf(v, c.paragraph)));
        EXPECT_EQ(c.log, probe->take());
        CObject::destroyTree(v);
    }
}

TEST_F(TextViewMouseTest, ASlowSecondClickRequestsTheEditBoxHalfASecondLaterAndADoubleClickCancelsIt)
{
    CPopupTextView* v = list({"a", "b", "c"}, {{"is-editbox-on-click", "true"}});
    ASSERT_NE(nullptr, v);
    clickOn(v, 1); // selects: no timer
    EXPECT_EQ(nullptr, v->editBoxTimer);
    // The paragraph is already selected now, so this click is the slow second one and starts the
    // timer.
    clickOn(v, 1);
    CTimer* first = editBoxTimer(v);
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(0.5, first->period());
    EXPECT_EQ(0, v->editBoxRequested);
    // Another release on the selected paragraph starts the half second again with a new timer.
    clickOn(v, 1);
    CTimer* second = editBoxTimer(v);
    ASSERT_NE(nullptr, second);
    EXPECT_NE(first, second);
    // The replaced timer is released with a delay. Without the pump it could still be among the
    // children, and the count below would find two.
    platform::pumpThreadMessages();
    // Looks through the view's children for timers: exactly one may be left, and it has to be the
    // new one.
    EXPECT_EQ(std::vector<CObject*>{second}, [&] {
        std::vector<CObject*> timers;
        for (int i = 0; i < v->children.count(); ++i) {
            if (dynamic_cast<CTimer*>(v->children.getAs<CObject>(i)) != nullptr)
                timers.push_back(v->children.getAs<CObject>(i));
        }
        return timers;
    }());
    // Its tick requests the box for the selected paragraph, once.
    ASSERT_EQ(nullptr, second->notify(CString("tick"), false));
    EXPECT_EQ(1, v->editBoxRequested);
    // The timer's request carries -1, whereas a press that asks for the box directly carries the
    // index of the paragraph it hit.
    EXPECT_EQ(-1, v->editBoxRequestParagraph);
    // The view forgets the timer with the tick, while the object itself is looked for only after
    // the pump.
    EXPECT_EQ(nullptr, v->editBoxTimer);
    platform::pumpThreadMessages();
    EXPECT_EQ(nullptr, v->findObjectByPath(CString(".editbox-timer")));

    // A double click: the first release starts the timer, the second press raises
    // "paragraph-dbl-clicked", the second release stops the timer and starts none.
    v->editBoxRequested = 0;
    clickOn(v, 1);
    ASSERT_NE(nullptr, v->editBoxTimer);
    probe->take();
    // The flag marks this press as a double click. No move comes between the two clicks.
    EXPECT_EQ(std::vector<std::string>{}, pointer(v, "mouse-press", yOf(v, 1), true));
    EXPECT_EQ((std::vector<std::string>{"dbl-clicked", "mouse-press"}), probe->take());
    EXPECT_EQ(std::vector<std::string>{}, pointer(v, "mouse-release", yOf(v, 1)));
    EXPECT_EQ(nullptr, v->editBoxTimer);
    // The flag has to be down again after the release, so that the next slow click can start a
    // timer.
    EXPECT_EQ(0, v->suppressEditboxTimer);
    EXPECT_EQ(0, v->editBoxRequested);
    // The next slow click times again.
    clickOn(v, 1);
    EXPECT_NE(nullptr, v->editBoxTimer);
}

// An edit box that opened clears the hover; the pointer has not moved since it closed. A click
// there is still a click on the paragraph under the pointer: the hover follows the release.
TEST_F(TextViewMouseTest, AClickWithoutAMoveSinceTheHoverWasClearedIsASecondClick)
{
    CPopupTextView* v = list({"a", "b", "c"}, {{"is-editbox-on-click", "true"}});
    ASSERT_NE(nullptr, v);
    clickOn(v, 1);
    // A point outside the view, given straight to the wrapper, clears the hovered paragraph
    // without raising a view event. The selection stays on paragraph 1.
    v->wrapper->mouseMove(-1.0, -1.0, false);
    ASSERT_EQ(-1, v->wrapper->hoverParagraph);
    // Press and release are sent singly because clickOn() would begin with a move and set the
    // hover again.
    EXPECT_EQ(std::vector<std::string>{}, pointer(v, "mouse-press", yOf(v, 1)));
    EXPECT_EQ(std::vector<std::string>{}, pointer(v, "mouse-release", yOf(v, 1)));
    EXPECT_NE(nullptr, editBoxTimer(v)) << "the click timer runs";
    // The release itself has put the hover back on the paragraph under the pointer.
    EXPECT_EQ(1, v->wrapper->hoverParagraph);
}

TEST_F(TextViewMouseTest, PressesRequestTheEditBoxOfReadOnlyFieldsOrAskTheRenameTarget)
{
    struct Case {
        const char* name;
        AttrInits attrs;
        bool doubleClick;
        int32_t paragraph; // where the press lands (the paragraph count: below the text)
        uint8_t requested;
        std::vector<std::string> log;
    };
    // Only a press is sent in each case, so a request comes from the press itself and not from the
    // click timer. A list with "is-editbox-on-click" answers a double click with the notification
    // instead of a request. With a rename event set, the press leaves the decision to the target:
    // it is asked and no box is requested, and if it cannot be found nothing happens at all.
    const Case cases[] = {
        {"single click field", {{"is-editbox-on-singleclick", "true"}}, false, 0, 1, {"mouse-press"}},
        {"double click field, single press", {{"is-editbox-on-dblclick", "true"}}, false, 0, 0, {"mouse-press"}},
        {"double click field", {{"is-editbox-on-dblclick", "true"}}, true, 0, 1, {"mouse-press"}},
        {"double click below the text", {{"is-editbox-on-dblclick", "true"}}, true, 2, 0, {"mouse-press"}},
        {"list double click", {{"is-editbox-on-click", "true"}}, true, 1, 0, {"dbl-clicked", "mouse-press"}},
        {"editable text",
         {{"is-read-only", "false"}, {"is-editbox-on-singleclick", "true"}},
         true,
         0,
         0,
         {"mouse-press"}},
        {"rename asked first",
         {{"is-editbox-on-singleclick", "true"},
          {"editbox-can-rename-event", "rename"},
          {"editbox-can-rename-target", "/probe"}},
         false,
         0,
         0,
         {"rename", "mouse-press"}},
        {"rename target missing",
         {{"is-editbox-on-singleclick", "true"},
          {"editbox-can-rename-event", "rename"},
          {"editbox-can-rename-target", "/nothing"}},
         false,
         0,
         0,
         {"mouse-press"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CPopupTextView* v = list({"a", "b"}, c.attrs);
        ASSERT_NE(nullptr, v);
        probe->take();
        EXPECT_EQ(std::vector<std::string>{}, pointer(v, "mouse-press", yOf(v, c.paragraph), c.doubleClick));
        EXPECT_EQ(c.requested, v->editBoxRequested);
        // The paragraph index is checked only with a request; both cases that make one press on
        // paragraph 0.
        if (c.requested != 0) {
            EXPECT_EQ(0, v->editBoxRequestParagraph);
        }
        EXPECT_EQ(c.log, probe->take());
        CObject::destroyTree(v);
    }
}

TEST_F(TextViewMouseTest, TheRightReleaseSelectsOnlyWhereTheListSaysSo)
{
    for (const bool selects : {false, true}) {
        SCOPED_TRACE(selects);
        CPopupTextView* v = list({"a", "b"}, {{"is-right-click-selects", selects ? "true" : "false"},
                                              {"result-target-redirect-attr", "opener"}});
        ASSERT_NE(nullptr, v);
        EXPECT_EQ(std::vector<std::string>{}, set(v, "result-target", text8(target->fullName).c_str()));
        probe->take();
        // No left click comes first, so the selection is still at the -1 that list() sets.
        EXPECT_EQ(std::vector<std::string>{}, pointer(v, "mouse-release-r", yOf(v, 1)));
        EXPECT_EQ(selects ? 1 : -1, v->wrapper->selectedParagraph);
        // Where the right button selects, its release runs through the same steps as a left one,
        // "mouse-release" included, before its own "mouse-release-r" is logged.
        const std::vector<std::string> selected = {"selected-changed", "popup-result index=1 list-id=-1 text=b",
                                                   "mouse-release", "mouse-release-r"};
        EXPECT_EQ(selects ? selected : std::vector<std::string>{"mouse-release-r"}, probe->take());
        CObject::destroyTree(v);
    }
}

TEST_F(TextViewMouseTest, TheWheelReachesTheScrollerBarOfAScrollableListOnly)
{
    for (const bool scrollable : {false, true}) {
        SCOPED_TRACE(scrollable);
        // Five lines of 13 need 65 pixels and the view has 52, so the text overflows in both
        // rounds and only "is-scrollable" makes the difference.
        CPopupTextView* v = list({"a", "b", "c", "d", "e"}, {{"is-scrollable", scrollable ? "true" : "false"}});
        ASSERT_NE(nullptr, v);
        // The scroller is built by hand inside the list: a strip without width, so it takes no
        // room from the text, with the counting bar in it.
        CView* strip = view(v, "scroller-v", {{"placement", "right"}, {"width", "0"}, {"height", "full"}}, "ui:view");
        auto* bar = view<CWheelBar>(strip, "bar", {{"placement", "full"}}, "test:wheel-bar");
        ASSERT_NE(nullptr, bar);
        CAttrMap wheel;
        wheel[CString("delta")].setInt(-1);
        EXPECT_EQ(std::vector<std::string>{}, chainText(v->runEvent(CString("mouse-wheel"), wheel)));
        // The step arrives unchanged and once, or not at all; in neither case does the view report
        // an error.
        EXPECT_EQ(scrollable ? std::vector<int32_t>{-1} : std::vector<int32_t>{}, bar->steps);
        CObject::destroyTree(v);
    }
}

} // namespace
} // namespace qor::test
