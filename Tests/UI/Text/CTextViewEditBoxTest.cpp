// The text view's in-place edit box: the request (and the rename check that may stand in for it),
// the box made at the next layout pass with its run-time attributes, the result typed into its
// readout and stored in the owner, and the box's end through the event bridge.
#include "TextViewFocusTestSupport.h"

#include "MessagePump.h"

#include "Core/CWindowClass.h"
#include "UI/Window/CWindowProc.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace qor::test {
namespace {

using Log = std::vector<std::string>;
using K = CTextWrapper;

// Records, in order, the owner's notifications and the rename checks it asks for.
class CBoxProbe : public CObject {
public:
    // Both notifications share one body, which logs the "event-name" argument it is handed, so the
    // log shows which event arrived. "can-rename" carries no arguments and logs its own literal
    // name.
    static void registerHandlers(CObjectClass* record)
    {
        CObject::registerHandlers(record);
        for (const char* name : {"text-changed", "paragraph-text-changed"}) {
            record->registerCommandWithArgs(name, [](CObject* object, CAttrMap& args) -> CErrorTrace* {
                static_cast<CBoxProbe*>(object)->log.push_back(text8(args[CString("event-name")].toString()));
                return nullptr;
            });
        }
        record->registerCommand("can-rename", [](CObject* object) -> CErrorTrace* {
            static_cast<CBoxProbe*>(object)->log.push_back("can-rename");
            return nullptr;
        });
    }
    // Entries pile up across everything the probe listens to, so a test clears the log just before
    // the step it wants to observe.
    Log log;
};

// Each test follows the same path: owner() makes a view, requestEditBox() only marks the request,
// a layout pass builds the box, keys go to its readout, and the pumped event bridge finally
// removes the box. Leaving out the layout gives no box, and leaving out the pump leaves the closed
// box in the tree.
class TextViewEditBoxTest : public TextViewTest {
protected:
    void SetUp() override
    {
        TextViewTest::SetUp();
        CKeyWindow::registerHandlers(&windowClass);
        CBoxProbe::registerHandlers(&boxProbeClass);
        // The creators have to be registered before the child() calls below, which make their
        // objects by these type names.
        ASSERT_EQ(nullptr, CObject::registerCreator("test:key-window", makeObject<CKeyWindow>, &windowClass));
        ASSERT_EQ(nullptr, CObject::registerCreator("test:box-probe", makeObject<CBoxProbe>, &boxProbeClass));
        // A bridge that runs what is queued on it when the thread pumps: its hidden window needs the
        // window classes, and it finds the objects of its calls by name, so it stands in the tree.
        ASSERT_EQ(nullptr, CWindowClass::processClasses().init(CString("Test LYR-305 "), CWindowProc::uiWindowProc));
        ASSERT_EQ(nullptr, CObject::registerCreator("test:event-bridge", CStdEventBridge::create, &bridgeClass));
        auto* inTree = dynamic_cast<CStdEventBridge*>(child(top, "test:event-bridge", "bridge", {}));
        ASSERT_NE(nullptr, inTree);
        // The top object shares the bridge and thread of the object in the tree, so what is queued
        // through either is run by the same pump.
        top->eventBridge = inTree->eventBridge;
        top->bridgeThread = inTree->bridgeThread;
        window = dynamic_cast<CKeyWindow*>(child(top, "test:key-window", "key-window", {}));
        probe = dynamic_cast<CBoxProbe*>(child(top, "test:box-probe", "box-probe", {}));
        ASSERT_NE(nullptr, window);
        // The root refers to the key window by its full name, so the window must already stand in
        // the tree.
        ASSERT_EQ(Log{}, set(root, "window", text8(window->fullName).c_str()));
    }
    void TearDown() override
    {
        // Calls still queued look up their objects by name, so they are run while the tree exists,
        // before the base class takes it down.
        platform::pumpThreadMessages();
        TextViewTest::TearDown();
    }

    // A read-only view that renames its paragraphs in "test-editbox" boxes, with the paragraphs
    // given and the last one selected.
    CTextView* owner(const char* name, const std::vector<const char*>& texts, const AttrList& extra = {})
    {
        AttrList attrs = {
            {"font-name", "shared::font.test"},
            {"is-read-only", "1"},
            {"text-alignment", "left"},
            {"text-alignment-v", "top"},
            {"width", "200"},
            {"height", "80"},
            {"is-paragraph-selectable", "1"},
            {"is-paragraph-hoverable", "1"},
            {"tab-group", "fields"},
            {"value-list-manual-tag", "ui:value-list-manual"},
            {"editbox-popup-tag", "test-editbox"},
            {"editbox-placement", "match"},
            {"editbox-readout-placement", "match"},
        };
        // The extras go after the defaults because some tests repeat a name: {"is-read-only", "0"}
        // has to win over the "1" above, and {"tab-group", "other"} over "fields".
        attrs.insert(attrs.end(), extra.begin(), extra.end());
        Log errors;
        CTextView* view = makeTextView(root, name, attrs, errors);
        // The ASSERT macros of GoogleTest need a function returning void, so a failure is recorded
        // here and null returned; callers check the pointer before using it.
        EXPECT_EQ(Log{}, errors);
        if (view == nullptr)
            return nullptr;
        // Starts from no paragraphs, so that texts[i] becomes paragraph i.
        view->wrapper->clear();
        for (const char* text : texts)
            view->wrapper->addParagraph(CString(text));
        // Two texts select paragraph 1; an empty list would give -1, the value that means no
        // selection.
        view->wrapper->setSelectedParagraph(int32_t(texts.size()) - 1);
        // The probe starts listening once the paragraphs and the selection are set, so filling the
        // view does not reach the log. Each event is passed on to the probe's command of the same
        // name.
        for (const char* event : {"text-changed", "paragraph-text-changed"})
            probe->listenObject(view->fullName, CString(event), CString(event));
        return view;
    }
    // Looked up afresh through the path the view keeps, so the result is null before the layout
    // pass has made the box and again once the view has closed it.
    CView* box(CTextView* view) { return dynamic_cast<CView*>(view->findObjectByPath(view->editBoxPath)); }
    // Null when there is no open box or it has no text view named "readout"; the tests assert on
    // the result before typing into it.
    CTextView* readout(CTextView* view)
    {
        CView* b = box(view);
        return b != nullptr ? dynamic_cast<CTextView*>(b->findChild(CString("readout"))) : nullptr;
    }
    Log key(CTextView* view, int32_t code) { return pressKey(view, code); }
    // Replaces the readout's whole (selected) text by typing, then ends with the key given.
    void type(CTextView* into, const std::string& text, int32_t endKey)
    {
        ASSERT_NE(nullptr, into);
        // The box opens with its whole text selected, so one backspace empties it. Without that
        // selection only a single character would go.
        EXPECT_EQ(Log{}, key(into, K::keyBackspace));
        // Each byte is sent as one key code, so the typed text has to be plain ASCII.
        for (const char c : text)
            EXPECT_EQ(Log{}, key(into, c));
        EXPECT_EQ(Log{}, key(into, endKey));
    }
    std::string attr(CObject* object, const char* name) { return text8(object->getAttr(CString(name))); }
    // Takes the key focus away without a key press, which ends an open box through its readout's
    // blur.
    Log focusNone() { return chainText(window->moveTo(nullptr, false)); }
    // Runs the calls queued on the event bridge until no object bears that full name (a later
    // box of the same base name may still answer to the path).
    bool goneAfterPump(const CString& path)
    {
        return pumpUntil([&] {
            const CObject* found = root->findObjectByPath(path);
            return found == nullptr || found->fullName != path;
        });
    }

    // Creators are registered with the addresses of these records, so they are members rather than
    // locals of SetUp().
    CObjectClass windowClass, boxProbeClass;
    CKeyWindow* window = nullptr;
    CBoxProbe* probe = nullptr;
};

// The typed text is trimmed, an empty result is replaced by the trimmed empty value, and the
// outcome is compared with the trimmed old text. "Beta  " against " Beta" compares as "Beta" with
// "Beta", so nothing is stored or raised and the old leading blank stays; "   " with the empty
// value "  Untitled " stores "Untitled".
TEST_F(TextViewEditBoxTest, TheResultIsStoredTrimmedUnlessEqualOrCancelled)
{
    struct Case {
        const char* what;
        const char* mode; // how the view opens its box; a list stores in its selected paragraph
        // The last of these is the selected one, so a list edits "Beta" while a one-value field
        // edits "Alpha".
        std::vector<const char*> before;
        const char* emptyValue;
        std::string typed;
        int32_t endKey;
        Log after;
        // The events expected, in order; an empty list means the owner must not announce a change.
        Log raised;
        bool noSelection = false;
    } cases[] = {
        {"a new name, trimmed",
         "",
         {"Alpha", "Beta"},
         "",
         "  Gamma ",
         K::keyEnter,
         {"Alpha", "Gamma"},
         {"text-changed", "paragraph-text-changed"}},
        {"equal once trimmed", "", {"Alpha", " Beta"}, "", "Beta  ", K::keyEnter, {"Alpha", " Beta"}, {}},
        {"blanks take the empty value",
         "",
         {"Alpha", "Beta"},
         "  Untitled ",
         "   ",
         K::keyEnter,
         {"Alpha", "Untitled"},
         {"text-changed", "paragraph-text-changed"}},
        {"blanks with no empty value",
         "",
         {"Alpha", "Beta"},
         "",
         " ",
         K::keyEnter,
         {"Alpha", ""},
         {"text-changed", "paragraph-text-changed"}},
        {"blanks on an empty paragraph", "", {"Alpha", ""}, "", "  ", K::keyEnter, {"Alpha", ""}, {}},
        {"cancelled", "", {"Alpha", "Beta"}, "", "Gamma", K::keyEscape, {"Alpha", "Beta"}, {}},
        {"a one-value field stores in paragraph 0",
         "is-editbox-on-dblclick",
         {"Alpha", "Beta"},
         "",
         "Gamma",
         K::keyEnter,
         {"Gamma", "Beta"},
         {"text-changed", "paragraph-text-changed"}},
        {"the same on a single click",
         "is-editbox-on-singleclick",
         {"Alpha"},
         "",
         "Gamma",
         K::keyEnter,
         {"Gamma"},
         {"text-changed", "paragraph-text-changed"}},
        {"a list with no selected paragraph", "", {"Alpha"}, "", "Gamma", K::keyEnter, {"Alpha"}, {}, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Earlier views stay in the tree, so each case needs a name of its own.
        const std::string name = "v" + std::to_string(n++);
        AttrList extra = {{"editbox-empty-value", c.emptyValue}};
        if (*c.mode != 0)
            extra.emplace_back(c.mode, "1");
        CTextView* view = owner(name.c_str(), c.before, extra);
        ASSERT_NE(nullptr, view);
        if (c.noSelection)
            view->wrapper->setSelectedParagraph(-1);
        layout();
        probe->log.clear();
        // Passing -1 edits the selected paragraph, as a list does; the one-value modes name
        // paragraph 0 outright, whatever is selected.
        EXPECT_EQ(Log{}, chainText(view->requestEditBox(*c.mode != 0 ? 0 : -1, false)));
        layout();
        CTextView* edit = readout(view);
        ASSERT_NE(nullptr, edit);
        EXPECT_EQ(edit, window->focus);
        // Copied now because closing the box empties the view's path, and the checks below still
        // need it.
        const CString boxPath(view->editBoxPath);
        type(edit, c.typed, c.endKey);
        EXPECT_EQ(nullptr, window->focus);
        EXPECT_EQ(c.after, paragraphs(view));
        EXPECT_EQ(c.raised, probe->log);
        // Closed either way; the box itself goes only when the bridge runs its release.
        EXPECT_TRUE(view->editBoxPath.isEmpty());
        EXPECT_EQ(-1, view->editedParagraph);
        // Ended by a key, with no press of the list to be released: the next click is the list's own.
        EXPECT_EQ(0, view->suppressEditboxTimer);
        // This has to be checked before the pump: the view has already forgotten the box, but the
        // object lives until its queued release runs.
        EXPECT_NE(nullptr, root->findObjectByPath(boxPath)) << "the readout's blur was still running";
        EXPECT_TRUE(goneAfterPump(boxPath));
    }
}

// A box over a paragraph is placed by its outer border, while one over the full view has no border
// and takes 100% of both sizes. The left inset of 4 stays L4.0000 at scale 2, so the border is
// given in unscaled units.
TEST_F(TextViewEditBoxTest, TheBoxTakesItsPlaceAndOptionsFromTheOwner)
{
    struct Case {
        const char* what;
        double scale;
        AttrList extra;
        int32_t paragraph; // requested; -1 = the selected one
        bool noSelection;
        // Only the attributes listed are compared; "title" is needed in each case because the
        // readout's text is checked against it.
        std::map<std::string, std::string> boxAttrs;
    } cases[] = {
        {"over the paragraph, at scale 2",
         2.0,
         {{"inner-border", "L4 T7"}, {"editbox-inner-border", "2"}},
         2,
         false,
         {{"outer-border", "L4.0000 T26.0000"},
          {"width", "compact"},
          {"height", "compact"},
          {"inner-border", "2"},
          {"title", "Gamma"}}},
        {"over the whole view",
         1.0,
         {{"is-editbox-full", "1"}},
         0,
         false,
         {{"outer-border", ""}, {"width", "100%"}, {"height", "100%"}, {"inner-border", ""}, {"title", "Alpha"}}},
        {"the selected paragraph, empty", 1.0, {}, -1, false, {{"outer-border", "L0.0000 T26.0000"}, {"title", " "}}},
        {"nothing selected", 1.0, {}, -1, true, {{"outer-border", "L0.0000 T0.0000"}, {"title", " "}}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Set before the view is made and again for each case, so the 2.0 of the first case does
        // not carry over.
        uiScale = c.scale;
        const std::string name = "v" + std::to_string(n++);
        CTextView* view = owner(name.c_str(), {"Alpha", "Beta", "Gamma"}, c.extra);
        ASSERT_NE(nullptr, view);
        // Cases that request -1 get an empty last paragraph, which shows that an empty text is
        // handed to the box as a single blank.
        view->wrapper->setParagraphText(2, CString(c.paragraph < 0 ? "" : "Gamma"));
        if (c.noSelection)
            view->wrapper->setSelectedParagraph(-1);
        EXPECT_EQ(Log{}, set(view, "z-index", "7"));
        layout();
        // A hovered paragraph is faked so that the later check for -1 proves that opening the box
        // clears it.
        view->wrapper->hoverParagraph = 1;
        EXPECT_EQ(Log{}, chainText(view->requestEditBox(c.paragraph, false)));
        EXPECT_EQ(nullptr, box(view)) << "opened only by the layout pass";
        layout();
        EXPECT_EQ(0, view->editBoxRequested);
        CView* b = box(view);
        ASSERT_NE(nullptr, b);
        // Skips the owner's full name and one separator, then compares the 12 characters of
        // "temp-editbox"; whatever follows them in the box's name is left open.
        EXPECT_EQ("temp-editbox", text8(b->fullName.mid(view->fullName.length() + 1, 12)));
        for (const auto& [key, value] : c.boxAttrs)
            EXPECT_EQ(value, attr(b, key.c_str())) << key;
        // The box is lifted 10000 above its owner, so an owner at 7 gives a box at 10007.
        EXPECT_EQ(std::to_string(view->zIndex + 10000), attr(b, "z-index"));
        EXPECT_EQ("ui:virtual-keyboard", attr(b, "virtual-keyboard-tag"));
        EXPECT_EQ(-1, view->wrapper->hoverParagraph);
        // A request for -1 is resolved to the selected index when the box opens, and stays -1 if
        // nothing is selected.
        EXPECT_EQ(c.paragraph >= 0 ? c.paragraph : view->wrapper->selectedParagraph, view->editedParagraph);

        // The readout edits the title for the owner, with the owner's options.
        CTextView* edit = readout(view);
        ASSERT_NE(nullptr, edit);
        EXPECT_EQ(edit, window->focus);
        EXPECT_EQ(Log{c.boxAttrs.at("title")}, paragraphs(edit));
        EXPECT_FALSE(edit->wrapper->isSelectionEmpty()) << "focused as by Tab: the whole text selected";
        EXPECT_EQ(text8(view->fullName), attr(edit, "temp-editbox-owner"));
        EXPECT_EQ("fields", attr(edit, "tab-group"));
        const CString boxPath(view->editBoxPath);
        EXPECT_EQ(Log{}, focusNone());
        EXPECT_TRUE(goneAfterPump(boxPath));
    }
}

// The paragraph travels to the readout through the box's "title" attribute, so braces must arrive
// as literal text, whether paired, enclosing the whole text or in reverse order.
TEST_F(TextViewEditBoxTest, TextBetweenBracesSurvivesAnEditLeftUnchanged)
{
    for (const char* text : {"Mix {A} one", "{title}", "{/main width}", "a}{b"}) {
        SCOPED_TRACE(text);
        CTextView* view = owner("list", {text});
        ASSERT_NE(nullptr, view);
        layout();
        probe->log.clear();
        EXPECT_EQ(Log{}, chainText(view->requestEditBox(-1, false)));
        layout();
        CTextView* edit = readout(view);
        ASSERT_NE(nullptr, edit);
        EXPECT_EQ(Log{text}, paragraphs(edit));
        EXPECT_EQ(Log{}, key(edit, K::keyEnter));
        EXPECT_EQ(Log{text}, paragraphs(view));
        EXPECT_EQ(Log{}, probe->log);
        // Frees the name "list" for the next round. The box lies below the view and goes with it,
        // even though its release may still be queued.
        CObject::destroyTree(view);
    }
}

TEST_F(TextViewEditBoxTest, ARenameEventAsksItsTargetInsteadOfOpening)
{
    CTextView* view = owner("list", {"Alpha", "Beta"},
                            {{"editbox-can-rename-event", "can-rename"}, {"editbox-can-rename-target", "box-probe"}});
    CTextView* lost = owner("lost", {"Alpha"},
                            {{"editbox-can-rename-event", "can-rename"}, {"editbox-can-rename-target", "nowhere"}});
    ASSERT_NE(nullptr, lost);
    layout();
    probe->log.clear();
    // The second argument says whether the rename event may be asked first. Here it is true, so
    // the request goes to the probe and no box is opened.
    EXPECT_EQ(Log{}, chainText(view->requestEditBox(-1, true)));
    EXPECT_EQ(Log{}, chainText(lost->requestEditBox(-1, true)));
    layout();
    EXPECT_EQ(Log{"can-rename"}, probe->log) << "a missing target is asked nothing";
    EXPECT_EQ(nullptr, box(view));
    EXPECT_EQ(nullptr, box(lost));

    // The target's answer: a request that does not ask.
    EXPECT_EQ(Log{}, chainText(view->requestEditBox(-1, false)));
    layout();
    EXPECT_NE(nullptr, readout(view));
}

TEST_F(TextViewEditBoxTest, TabOntoABoxedViewOpensItsBoxAndTabGoesOnFromTheOwner)
{
    // Tab follows the order in which views of one group are made: first, boxed, third. The boxed
    // view is read-only yet still a stop, because it can open an edit box.
    CTextView* first = owner("first", {"One"}, {{"is-read-only", "0"}});
    CTextView* boxed = owner("boxed", {"Two"}, {{"is-editbox-on-dblclick", "1"}});
    CTextView* third = owner("third", {"Three"}, {{"is-read-only", "0"}});
    CTextView* asking = owner("asking", {"Four"},
                              {{"tab-group", "other"},
                               {"is-editbox-on-dblclick", "1"},
                               {"editbox-can-rename-event", "can-rename"},
                               {"editbox-can-rename-target", "box-probe"}});
    // Made after "asking" in the same group, so Tab from here has to wrap round to reach it.
    CTextView* before = owner("before", {"Zero"}, {{"tab-group", "other"}, {"is-read-only", "0"}});
    ASSERT_NE(nullptr, before);
    layout();
    EXPECT_EQ(Log{}, chainText(first->changeKeyFocus(first->fullName, false)));
    EXPECT_EQ(Log{}, key(first, K::keyTab));
    // Tab only places the request; the readout gets the focus once the layout pass has built the
    // box.
    EXPECT_EQ(1, boxed->editBoxRequested);
    layout();
    CTextView* edit = readout(boxed);
    ASSERT_NE(nullptr, edit);
    EXPECT_EQ(edit, window->focus);

    // Tab from inside the box steps on from the owner's place, and the edit is kept.
    type(edit, "Deux", K::keyTab);
    EXPECT_EQ(third, window->focus);
    EXPECT_EQ(Log{"Deux"}, paragraphs(boxed));
    EXPECT_TRUE(boxed->editBoxPath.isEmpty());

    // With a rename event the target is asked and no box opens by itself.
    EXPECT_EQ(Log{}, chainText(before->changeKeyFocus(before->fullName, false)));
    probe->log.clear();
    EXPECT_EQ(Log{}, key(before, K::keyTab));
    layout();
    EXPECT_EQ(Log{"can-rename"}, probe->log);
    EXPECT_EQ(nullptr, box(asking));
}

TEST_F(TextViewEditBoxTest, ANewRequestReplacesTheOpenBoxWithoutStoringItsText)
{
    CTextView* view = owner("list", {"Alpha", "Beta"});
    ASSERT_NE(nullptr, view);
    layout();
    EXPECT_EQ(Log{}, chainText(view->requestEditBox(0, false)));
    layout();
    CTextView* first = readout(view);
    ASSERT_NE(nullptr, first);
    const CString firstBox(view->editBoxPath);
    // Replaces the selected "Alpha" by "x", an edit that would show up in the owner if the first
    // box stored its text on closing.
    EXPECT_EQ(Log{}, key(first, 'x'));
    probe->log.clear();

    EXPECT_EQ(Log{}, chainText(view->requestEditBox(1, false)));
    // A second request before the layout pass changes nothing: one box is built, for paragraph 1.
    EXPECT_EQ(Log{}, chainText(view->requestEditBox(1, false)));
    layout();
    CTextView* second = readout(view);
    ASSERT_NE(nullptr, second);
    EXPECT_NE(first, second);
    EXPECT_EQ(second, window->focus);
    EXPECT_EQ(Log{"Beta"}, paragraphs(second));
    EXPECT_EQ((Log{"Alpha", "Beta"}), paragraphs(view)) << "the first box's blur reached nobody";
    EXPECT_EQ(Log{}, probe->log);
    EXPECT_TRUE(goneAfterPump(firstBox));
    // Releasing the first box must leave the second one open, although both share a base name.
    EXPECT_EQ(second, readout(view));
}

TEST_F(TextViewEditBoxTest, AMissingTemplateFailsOnceAndTheClickTimerFiresOnce)
{
    CTextView* view = owner("list", {"Alpha", "Beta"}, {{"editbox-popup-tag", "no-such-box"}});
    ASSERT_NE(nullptr, view);
    layout();
    EXPECT_EQ(Log{}, chainText(view->requestEditBox(0, false)));
    // Called directly because an error is expected here and its text is wanted.
    const Log failure = chainText(root->updateArea());
    ASSERT_FALSE(failure.empty());
    EXPECT_EQ("Run-time template 'no-such-box' does not exist.", failure.front());
    EXPECT_EQ(0, view->editBoxRequested) << "not retried";
    // The paragraph of the failed request stays recorded, so the 1 checked at the end can only
    // come from the timer's request.
    EXPECT_EQ(0, view->editedParagraph);
    layout();

    // The click timer's tick opens the box over the selected paragraph, once.
    EXPECT_EQ(Log{}, set(view, "editbox-popup-tag", "test-editbox"));
    // A plain object plays the timer: the test sets the view's field and listener by hand and
    // raises "tick" itself, so no real time has to pass.
    CObject* timer = child(view, "core:object", "editbox-timer", {});
    ASSERT_NE(nullptr, timer);
    const CString timerPath(timer->fullName);
    view->editBoxTimer = timer;
    view->listenObject(timerPath, CString("tick"), CString("editbox-timer"));
    EXPECT_EQ(Log{}, chainText(timer->notify(CString("tick"), false)));
    EXPECT_EQ(nullptr, view->editBoxTimer);
    // The first tick cleared the view's timer but the object is released only by the pump, so a
    // second tick can still arrive and must do no harm.
    EXPECT_EQ(Log{}, chainText(timer->notify(CString("tick"), false)));
    EXPECT_TRUE(goneAfterPump(timerPath));
    layout();
    CTextView* edit = readout(view);
    ASSERT_NE(nullptr, edit);
    // The tick edits the selected paragraph 1, not paragraph 0 of the earlier request.
    EXPECT_EQ(Log{"Beta"}, paragraphs(edit));
    EXPECT_EQ(1, view->editedParagraph);
}

} // namespace
} // namespace qor::test
