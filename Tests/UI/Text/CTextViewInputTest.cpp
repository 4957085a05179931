// The text view's key focus and keys: Escape puts the title back, Enter with "is-accept-enter"
// commits, Tab and Shift+Tab go round the tab group, and the copy and paste commands, through a
// window stand-in that moves the key focus as the renderer does.
#include "TextViewFocusTestSupport.h"

namespace qor::test {
namespace {

// Records "text-changed" and "editbox-text-changed" (with its text and cancel flag) in order.
class CEditProbe : public CObject {
public:
    // SetUp pairs this record with the "test:edit-probe" creator, so the object each handler
    // receives is a CEditProbe and the static_cast holds. Filling the record of another type with
    // these handlers would break that.
    static void registerHandlers(CObjectClass* record)
    {
        CObject::registerHandlers(record);
        record->registerCommand("on-text", [](CObject* object) -> CErrorTrace* {
            static_cast<CEditProbe*>(object)->log.push_back("text-changed");
            return nullptr;
        });
        // The entry is built from the event's arguments: text "old" with "is-cancelled" set gives
        // "editbox old cancelled", and without the flag it is just "editbox old".
        record->registerCommandWithArgs("on-edit", [](CObject* object, CAttrMap& args) -> CErrorTrace* {
            static_cast<CEditProbe*>(object)->log.push_back(
                "editbox " + text8(args[CString("text")].toString()) +
                (args[CString("is-cancelled")].getBool(false) ? " cancelled" : ""));
            return nullptr;
        });
    }
    // Both handlers append to the same list, so a test can compare the order of the two events.
    // Nothing empties it by itself; tests clear it between steps.
    std::vector<std::string> log;
};

// Fixture whose fields share one key window and one probe. At most one field has the focus at a
// time, so focusing a second field also ends the edit of the first.
class TextViewInputTest : public TextViewTest {
protected:
    void SetUp() override
    {
        TextViewTest::SetUp();
        CKeyWindow::registerHandlers(&windowClass);
        CEditProbe::registerHandlers(&editProbeClass);
        ASSERT_EQ(nullptr, CObject::registerCreator("test:key-window", makeObject<CKeyWindow>, &windowClass));
        ASSERT_EQ(nullptr, CObject::registerCreator("test:edit-probe", makeObject<CEditProbe>, &editProbeClass));
        window = dynamic_cast<CKeyWindow*>(child(top, "test:key-window", "key-window", {}));
        probe = dynamic_cast<CEditProbe*>(child(top, "test:edit-probe", "edit-probe", {}));
        ASSERT_NE(nullptr, window);
        // The attribute holds the window's path, not a pointer; the next check resolves it back to
        // the same object. The tests' comparisons with window->focus depend on this link.
        ASSERT_EQ(std::vector<std::string>{}, set(root, "window", text8(window->fullName).c_str()));
        ASSERT_EQ(window, root->findObjectByPath(root->getAttr("window")));
    }

    CTextView* field(const char* name, AttrInits extra = {})
    {
        AttrList attrs = {
            {"font-name", "shared::font.test"},
            {"is-read-only", "0"},
            {"text-alignment", "left"},
            {"width", "200"},
            {"height", "20"},
            {"tab-group", "fields"},
            {"value-list-manual-tag", "ui:value-list-manual"},
        };
        // Extras follow the defaults and must win over them: the tests pass "is-read-only" and
        // "tab-group" a second time with other values.
        attrs.insert(attrs.end(), extra.begin(), extra.end());
        std::vector<std::string> errors;
        CTextView* view = makeTextView(root, name, attrs, errors);
        EXPECT_EQ(std::vector<std::string>{}, errors);
        if (view != nullptr) {
            // The binding needs the view's full name, so it is made after creation, and nothing
            // sent while the view is being created is logged.
            probe->listenObject(view->fullName, CString("text-changed"), CString("on-text"));
            probe->listenObject(view->fullName, CString("editbox-text-changed"), CString("on-edit"));
        }
        return view;
    }
    std::vector<std::string> key(CTextView* view, int32_t code, bool shift = false)
    {
        return pressKey(view, code, shift);
    }
    std::vector<std::string> focusOn(CTextView* view)
    {
        // The result is the error chain as text, so an empty list means that the focus change
        // succeeded.
        return chainText(view->changeKeyFocus(view != nullptr ? view->fullName : CString(), false));
    }

    CObjectClass windowClass, editProbeClass;
    CKeyWindow* window = nullptr;
    CEditProbe* probe = nullptr;
};

using Log = std::vector<std::string>;
using K = CTextWrapper;

TEST_F(TextViewInputTest, EscapePutsTheTitleBackAndEnterCommits)
{
    CTextView* plain = field("plain", {{"title", "old"}});
    CTextView* accepting = field("accepting", {{"title", "old"}, {"is-accept-enter", "1"}});
    ASSERT_NE(nullptr, accepting);
    layout();

    // Escape: the typed text goes, only "editbox-text-changed" with the saved text, cancelled.
    EXPECT_EQ(Log{}, focusOn(plain));
    EXPECT_EQ(1, plain->hasFocus);
    // With everything selected the first typed character replaces "old"; otherwise the paragraph
    // could not end up as "new".
    plain->wrapper->selectAll(true);
    for (const char code : {'n', 'e', 'w'})
        EXPECT_EQ(Log{}, key(plain, code));
    EXPECT_EQ(Log{"new"}, paragraphs(plain));
    EXPECT_EQ(Log{}, key(plain, K::keyEscape));
    EXPECT_EQ(nullptr, window->focus);
    EXPECT_EQ(0, plain->hasFocus);
    EXPECT_EQ(Log{"old"}, paragraphs(plain));
    // Typing three characters has sent no "text-changed": that event belongs to the commit, and an
    // edit that is given up must not raise it.
    EXPECT_EQ(Log{"editbox old cancelled"}, probe->log);

    // Enter without "is-accept-enter" splits the paragraph and the edit goes on.
    probe->log.clear();
    EXPECT_EQ(Log{}, focusOn(plain));
    plain->wrapper->selectAll(true);
    // End drops the selection and puts the caret behind "old", so Enter splits there into "old"
    // and an empty paragraph instead of replacing the text.
    EXPECT_EQ(Log{}, key(plain, K::keyEnd));
    EXPECT_EQ(Log{}, key(plain, K::keyEnter));
    EXPECT_EQ((Log{"old", ""}), paragraphs(plain));
    EXPECT_EQ(plain, window->focus);

    // Enter with it: no view keeps the focus, the edit commits.
    probe->log.clear();
    EXPECT_EQ(Log{}, focusOn(accepting));
    // The view holds "old" and an empty second paragraph at this point, yet the event's text is
    // expected to be plain "old".
    EXPECT_EQ((Log{"text-changed", "editbox old"}), probe->log) << "leaving the plain view commits it";
    // Drops the first view's commit, so the last comparison sees the events of the accepting view
    // alone.
    probe->log.clear();
    accepting->wrapper->selectAll(true);
    EXPECT_EQ(Log{}, key(accepting, 'x'));
    EXPECT_EQ(Log{}, key(accepting, K::keyEnter));
    EXPECT_EQ(nullptr, window->focus);
    EXPECT_EQ(Log{"x"}, paragraphs(accepting));
    EXPECT_EQ((Log{"text-changed", "editbox x"}), probe->log);
}

TEST_F(TextViewInputTest, TabGoesRoundTheGroupSkippingHiddenDisabledAndDestroyedMembers)
{
    // The tab order checked below is the order of creation: a, b, c, d.
    CTextView* a = field("a");
    CTextView* b = field("b");
    CTextView* c = field("c");
    CTextView* d = field("d");
    CTextView* alone = field("alone", {{"tab-group", "single"}});
    ASSERT_NE(nullptr, alone);
    layout();
    EXPECT_EQ(Log{}, focusOn(a));
    EXPECT_EQ(Log{}, key(a, K::keyTab));
    EXPECT_EQ(b, window->focus);
    EXPECT_EQ(Log{}, key(b, K::keyTab, true));
    EXPECT_EQ(a, window->focus);
    EXPECT_EQ(Log{}, key(a, K::keyTab, true));
    EXPECT_EQ(d, window->focus) << "Shift+Tab on the first goes to the last";
    EXPECT_EQ(Log{}, key(d, K::keyTab));
    EXPECT_EQ(a, window->focus) << "Tab on the last goes to the first";

    // A disabled, a hidden and a destroyed member are stepped over.
    EXPECT_EQ(Log{}, set(b, "is-disabled", "1"));
    EXPECT_EQ(Log{}, set(c, "is-visible", "0"));
    layout();
    EXPECT_EQ(Log{}, key(a, K::keyTab));
    EXPECT_EQ(d, window->focus);
    // The pointer a dangles from here on. Only d is left in the group to take the focus, so the
    // search comes round to d itself.
    CObject::destroyTree(a);
    EXPECT_EQ(Log{}, key(d, K::keyTab));
    EXPECT_EQ(d, window->focus) << "no other member can take it";

    // A group of one keeps the focus and inserts nothing.
    EXPECT_EQ(Log{}, focusOn(alone));
    alone->wrapper->selectAll(true);
    EXPECT_EQ(Log{}, key(alone, K::keyTab));
    EXPECT_EQ(alone, window->focus);
    // The field was made without a title, so an inserted tab character would show up here.
    EXPECT_EQ(Log{""}, paragraphs(alone));

    // A member that edits in a box asks for its box instead of taking the focus.
    CTextView* boxed = field("boxed", {{"tab-group", "single"}, {"is-editbox-on-dblclick", "1"}});
    ASSERT_NE(nullptr, boxed);
    EXPECT_EQ(Log{}, key(alone, K::keyTab));
    EXPECT_EQ(alone, window->focus);
    EXPECT_EQ(1, boxed->editBoxRequested);
}

TEST_F(TextViewInputTest, ReadOnlyViewsTakeNoKeysYetCopyAndPasteCommandsWork)
{
    CTextView* view = field("view", {{"title", "shown"}, {"is-read-only", "1"}});
    ASSERT_NE(nullptr, view);
    layout();
    EXPECT_EQ(Log{}, focusOn(view));
    // The selection and the "clip" on the clipboard make a key that gets through visible: 'x' or
    // Backspace would replace "shown", and a paste would bring in "clip".
    view->wrapper->selectAll(true);
    CString("clip").copyToClipboard();
    // The casts give the braced list one element type; a char beside the wrapper's key constants
    // would not deduce.
    for (const int32_t code : {int32_t('x'), int32_t(K::keyBackspace), int32_t(K::keyPaste), int32_t(K::keyCopy)})
        EXPECT_EQ(Log{}, key(view, code));
    EXPECT_EQ(Log{"shown"}, paragraphs(view));

    EXPECT_EQ(Log{}, chainText(view->runEvent(CString("copy"))));
    CString copied;
    copied.getFromClipboard();
    EXPECT_EQ("shown", text8(copied));
    // The selection is gone before the paste below, so the paste replaces "shown" as a whole and
    // not because it was selected.
    EXPECT_TRUE(view->wrapper->isSelectionEmpty());

    probe->log.clear();
    CString("one\r\ntwo").copyToClipboard();
    EXPECT_EQ(Log{}, chainText(view->runEvent(CString("paste"))));
    // The line break in the clipboard text separates paragraphs, and nothing of "shown" remains.
    EXPECT_EQ((Log{"one", "two"}), paragraphs(view));
    EXPECT_EQ(Log{"text-changed"}, probe->log);

    // Nothing of a password view reaches the clipboard.
    CTextView* password = field("password", {{"title", "secret"}, {"is-password", "1"}});
    ASSERT_NE(nullptr, password);
    EXPECT_EQ(Log{}, chainText(password->runEvent(CString("copy"))));
    // The clipboard still has the text of the earlier paste, which shows that the copy command
    // wrote nothing at all.
    copied.getFromClipboard();
    EXPECT_EQ("one\r\ntwo", text8(copied));
}

} // namespace
} // namespace qor::test
