// The undo history view against a recording editor: the buttons' states for each history the
// client holds, the positions undo, redo and the popup list ask for, the children it requires,
// and a missing client.
#include "TestText.h"
#include "UI/Parameters/ParamsTestSupport.h"

#include "UI/Presets/CHistory.h"
#include "UI/View/CView.h"

#include <string>
#include <vector>

namespace qor::test {
namespace {

// Builds a history view by hand next to a recording editor and checks the traffic in both
// directions. deliver() puts labels and a position into the client and notifies it, after which a
// test reads the view's list and buttons. The other way, a test runs one of the view's events and
// asked() returns the position that was sent. An event leaves the shown position as it is, so a
// test must deliver again to change where undo and redo count from.
class HistoryTest : public ParamsTest {
protected:
    void SetUp() override
    {
        ParamsTest::SetUp();
        start();
        CHistory::registerHandlers(&historyClass);
        editor = &openRecordingEditor();
        CView* root =
            make<CView>(editor->ui, "ui:view", "main", {{"is-root-view", "true"}, {"width", "300"}, {"height", "40"}});
        ASSERT_NE(nullptr, root);
        row = make<CView>(root, "ui:view", "row", {});
        ASSERT_NE(nullptr, row);
    }

    // The view built as the description builds it: linked, its attributes, init, its children
    // (those named), initChilds. The message of a failing step goes to *failure.
    CHistory* history(const char* client = "ui.interface-client",
                      std::vector<const char*> children = {"button-undo", "button-select", "button-redo",
                                                           "history-list"},
                      std::string* failure = nullptr)
    {
        // The checks in this helper are EXPECT and not ASSERT, because a fatal assertion can only
        // stand in a function that returns void.
        CObject* object = CHistory::create(&historyClass);
        EXPECT_EQ(nullptr, row->linkChild(object, CString("ui:history"), CString("history"), nullptr));
        auto* h = static_cast<CHistory*>(object);
        EXPECT_EQ(nullptr, h->setAttributeText(CString("interface-client"), CString(client), false));
        // The message is empty as long as all steps succeed. Each later step runs only while it is
        // empty, so the text kept is that of the first failure.
        std::string message = takeMessage(h->init());
        if (message.empty())
            message = takeMessage(h->postInit());
        for (const char* name : children) {
            if (!message.empty())
                break;
            // "list-as-view" is not a real child name: it makes a plain view called
            // "history-list", so the lookup finds the name but meets the wrong type.
            if (std::string(name) == "history-list")
                manualList(h, name, "", {});
            else if (std::string(name) == "list-as-view")
                make<CView>(h, "ui:view", "history-list", {});
            else
                make<CView>(h, "ui:view", name, {});
        }
        if (message.empty())
            message = takeMessage(h->initChilds());
        // A caller that passes failure checks the text itself; for the others a message fails the
        // test.
        if (failure != nullptr)
            *failure = message;
        else
            EXPECT_EQ("", message);
        if (message.empty())
            return h;
        // Removes the half-built view, so the next call can link a new "history" under the same
        // row. The caller gets null.
        CObject::destroyTree(h);
        return nullptr;
    }
    // The client receives a history: its labels and position, then its notification.
    void deliver(const std::vector<const char*>& labels, int32_t position)
    {
        CAudioInterfaceClient* client = editor->client;
        // The old labels must go first, since add() would append to them.
        client->undoLabels.clear();
        for (const char* label : labels)
            client->undoLabels.add(CString(label));
        // The position is not checked against the labels, so a test can deliver -1 or a position
        // into an empty history.
        client->undoPosition = position;
        ASSERT_EQ(nullptr, client->notify(CString("undo-history-changed"), false));
        pumpPending();
    }
    static bool disabled(const CView* v) { return v->getAttrBool(CString("is-disabled")); }
    // The position asked for by the last "set-undo-history-pos" since the last call, or none.
    std::vector<int32_t> asked()
    {
        const std::vector<int32_t> position = lastArgs(*editor, "set-undo-history-pos", 1);
        // Exactly one command must have been sent since the last call. None, two or a different
        // one gives an empty list, so a match with one position also shows that nothing else was
        // sent.
        if (sentSince(*editor) != std::vector<std::string>{"set-undo-history-pos"})
            return {};
        return position;
    }

    Editor* editor = nullptr;
    CView* row = nullptr;
    CObjectClass historyClass;
};

TEST_F(HistoryTest, TheButtonsFollowThePositionInTheHistory)
{
    CHistory* h = history();
    ASSERT_NE(nullptr, h);
    // Before the first update the client holds nothing.
    EXPECT_TRUE(disabled(h->undoButton));
    EXPECT_TRUE(disabled(h->redoButton));

    const std::vector<const char*> three = {"Undo history start", "Gain change", "Master reset"};
    struct Case {
        const char* what;
        std::vector<const char*> labels;
        int32_t position;
        bool undoDisabled;
        bool redoDisabled;
    };
    // Undo needs a position above 0, and redo needs one from 0 up to the entry before the newest.
    // With three labels the newest is 2, so position 1 enables both, 0 only redo and 2 only undo.
    // Position -1 and an empty history disable both.
    const Case cases[] = {
        {"start only", {"Undo history start"}, 0, true, true},
        {"at the start", three, 0, true, false},
        {"between", three, 1, false, false},
        {"at the newest", three, 2, false, true},
        {"position -1", three, -1, true, true},
        {"emptied", {}, 1, true, true},
    };
    for (const Case& c : cases) {
        deliver(c.labels, c.position);
        EXPECT_EQ(texts(h->historyList->values).size(), c.labels.size()) << c.what;
        // The select button takes the position as delivered, even -1 or 1 with no labels.
        EXPECT_EQ(h->selectButton->getAttrInt(CString("selected-item")), c.position) << c.what;
        EXPECT_EQ(disabled(h->undoButton), c.undoDisabled) << c.what;
        EXPECT_EQ(disabled(h->redoButton), c.redoDisabled) << c.what;
    }
    // Comes after the emptied history, so the list is filled again from nothing, and this time its
    // texts are compared and not just their number.
    deliver(three, 1);
    EXPECT_EQ(texts(h->historyList->values),
              (std::vector<std::string>{"Undo history start", "Gain change", "Master reset"}));
}

TEST_F(HistoryTest, UndoRedoAndThePopupAskForPositionsFromTheShownOne)
{
    CHistory* h = history();
    ASSERT_NE(nullptr, h);
    deliver({"Undo history start", "Gain change", "Master reset"}, 0);
    // Drops the commands sent so far, so that asked() sees only what the next event sends.
    sentSince(*editor);

    // At the start undo asks for -1; nothing changes in the view until an update comes back.
    ASSERT_EQ(nullptr, h->runEvent(CString("undo-clicked")));
    EXPECT_EQ(asked(), std::vector<int32_t>{-1});
    EXPECT_EQ(h->selectButton->getAttrInt(CString("selected-item")), 0);
    ASSERT_EQ(nullptr, h->runEvent(CString("redo-clicked")));
    EXPECT_EQ(asked(), std::vector<int32_t>{1});
    // The second redo asks for 1 again and not for 2, because the shown position is still 0.
    ASSERT_EQ(nullptr, h->runEvent(CString("redo-clicked")));
    EXPECT_EQ(asked(), std::vector<int32_t>{1});

    deliver({"Undo history start", "Gain change", "Master reset"}, 2);
    // The event runs directly and not through the button, which is disabled at the newest entry,
    // so a position past the end is asked for: 2 + 1 = 3.
    ASSERT_EQ(nullptr, h->runEvent(CString("redo-clicked")));
    EXPECT_EQ(asked(), std::vector<int32_t>{3});

    struct Case {
        const char* index;
        int32_t expected;
    };
    // The popup's index is a position in the history and not an offset from the shown 2: "1" asks
    // for 1. Without an index argument, position 0 is asked for.
    for (const Case& c : {Case{"1", 1}, Case{nullptr, 0}, Case{"2", 2}}) {
        CAttrMap args;
        if (c.index != nullptr)
            args[CString("index")].setText(CString(c.index));
        ASSERT_EQ(nullptr, h->runEvent(CString("popup-result"), args));
        EXPECT_EQ(asked(), std::vector<int32_t>{c.expected}) << (c.index ? c.index : "none");
    }
}

TEST_F(HistoryTest, TheChildrenAreRequiredAndAMissingClientAsksForNothing)
{
    struct Case {
        std::vector<const char*> children;
        const char* message; // the start of the message
    };
    // The first four cases each leave out one child; the last has all the names but a list of the
    // wrong type.
    const Case cases[] = {
        {{"button-undo", "button-select", "history-list"}, "Unable to find object '.button-redo'"},
        {{"button-undo", "button-redo", "history-list"}, "Unable to find object '.button-select'"},
        {{"button-select", "button-redo", "history-list"}, "Unable to find object '.button-undo'"},
        {{"button-undo", "button-select", "button-redo"}, "Unable to find object '.history-list'"},
        {{"button-undo", "button-select", "button-redo", "list-as-view"},
         "Incompatible type of object '.history-list'"},
    };
    for (const Case& c : cases) {
        std::string failure;
        EXPECT_EQ(nullptr, history("ui.interface-client", c.children, &failure)) << c.message;
        // rfind with position 0 can match only at the start, so this tests for a prefix and
        // accepts whatever follows it.
        EXPECT_EQ(failure.rfind(c.message, 0), 0u) << failure;
    }

    LogCapture log;
    // No client has this name, yet the view must still build without an error, with both buttons
    // disabled.
    CHistory* h = history("ui.no-client");
    ASSERT_NE(nullptr, h);
    EXPECT_TRUE(disabled(h->undoButton));
    EXPECT_TRUE(disabled(h->redoButton));
    sentSince(*editor);
    CAttrMap args;
    ASSERT_EQ(nullptr, h->runEvent(CString("undo-clicked")));
    ASSERT_EQ(nullptr, h->runEvent(CString("redo-clicked")));
    ASSERT_EQ(nullptr, h->runEvent(CString("popup-result"), args));
    ASSERT_EQ(nullptr, h->runEvent(CString("history-change")));
    EXPECT_TRUE(sentSince(*editor).empty());
    // The capture also covers the building of the view, so the line may come from there or from
    // any of the four events.
    bool nullUse = false;
    for (const std::string& line : log.lines)
        nullUse = nullUse || line.find("NULL pointer usage detected!") != std::string::npos;
    EXPECT_TRUE(nullUse);
}

} // namespace
} // namespace qor::test
