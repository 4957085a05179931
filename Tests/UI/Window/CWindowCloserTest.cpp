// The window closer: close queues asked and answered, completed, dropped and kept; the renderer's
// close through the shared window data; a view command that closes its own window. The windows of
// Fixtures/Windows.xml: a main window 200 x 100 and popups made from its template at run time.
#include "EditorTestSupport.h"

#include <deque>

namespace qor::test {
namespace {

class WindowCloserTest : public EditorTest {
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        root = build("Windows.xml");
        ASSERT_TRUE(loadErrors.empty()) << loadErrors.front();
        main = find<CWindowRenderer>(root, "ui.main-window.window-renderer");
        opener = find<CView>(root, "ui.main-window.opener");
        shared = find<CWindowSharedData>(root, "ui.window-shared-data");
        closer = find<CWindowCloser>(root, "ui.window-shared-data.window-closer");
        ASSERT_NE(nullptr, main);
        ASSERT_NE(nullptr, closer);
    }

    CWindowRenderer* popup(bool modal = false)
    {
        CAttrMap& attributes = runtime.emplace_back();
        attributes[CString("window-alignment")].setFromText("bottom");
        attributes[CString("window-x")].setDouble(300);
        attributes[CString("window-y")].setDouble(200);
        attributes[CString("is-modal-window")].setFromText(modal ? "true" : "false");
        CView* made = nullptr;
        const std::string name = "popup-" + std::to_string(runtime.size());
        EXPECT_EQ(std::vector<std::string>{},
                  takeChain(opener->createChild(made, CString("test-popup"), CString(name.c_str()), true, &attributes,
                                                nullptr)));
        return made != nullptr ? find<CWindowRenderer>(made, ".window-renderer") : nullptr;
    }

    std::vector<std::string> answer(const char* command, int32_t queueId, const char* window)
    {
        CAttrMap args;
        args[CString("queue-id")].setInt(queueId);
        args[CString("window")].setFromText(window);
        return takeChain(closer->runEvent(CString(command), args));
    }

    int performed(const CWindowRenderer* renderer) const
    {
        int count = 0;
        for (const UiEvent& e : eventsNamed("perform-close-window"))
            count += e.object == text8(renderer->fullName);
        return count;
    }

    CObject* root = nullptr;
    CWindowRenderer* main = nullptr;
    CView* opener = nullptr;
    CWindowSharedData* shared = nullptr;
    CWindowCloser* closer = nullptr;
    std::deque<CAttrMap> runtime;
};

TEST_F(WindowCloserTest, PlainWindowConfirmsAndClosesBeforeStartQueueReturns)
{
    CWindowRenderer* window = popup();
    ASSERT_NE(nullptr, window);
    ASSERT_TRUE(window->isWindowOpen);
    const std::string rootName = text8(window->rootView->fullName);
    const int32_t id = closer->createQueue(window->fullName);
    closer->addWindow(id, window->rootView->fullName);
    ASSERT_EQ(std::vector<std::string>{}, takeChain(closer->startQueue(id)));

    EXPECT_EQ(nullptr, closer->findQueue(id));
    EXPECT_EQ(1, performed(window));
    EXPECT_FALSE(window->isWindowOpen);
    EXPECT_EQ(nullptr, window->windowHandle);
    // The tree is still there: it goes when the event bridge delivers the release.
    EXPECT_NE(nullptr, root->findObjectByPath(CString(rootName.c_str())));
    platform::pumpThreadMessages();
    EXPECT_EQ(nullptr, root->findObjectByPath(CString(rootName.c_str())));

    // A later answer for the completed queue, or for queue 0, changes nothing.
    EXPECT_EQ(std::vector<std::string>{}, answer("confirm-close-window", id, rootName.c_str()));
    EXPECT_EQ(std::vector<std::string>{}, answer("confirm-close-window", 0, rootName.c_str()));
    EXPECT_EQ(1, static_cast<int>(eventsNamed("perform-close-window").size()));
}

TEST_F(WindowCloserTest, AnswersInEveryOrder)
{
    // Answers given by the windows "a" and "b" of one queue (the test answers for them).
    struct SCase {
        const char* label;
        std::vector<std::pair<const char*, const char*>> answers; // command, window
        bool queueStays;
        bool closed;
    };
    const SCase cases[] = {
        {"a first denial drops the queue", {{"deny-close-window", "a"}}, false, false},
        {"a later denial keeps it while an earlier window is silent", {{"deny-close-window", "b"}}, true, false},
        {"then the earlier one confirms: the denial stands",
         {{"deny-close-window", "b"}, {"confirm-close-window", "a"}},
         true,
         false},
        {"the earlier one denies too: dropped", {{"deny-close-window", "b"}, {"deny-close-window", "a"}}, false, false},
        {"the denying window confirms after all",
         {{"deny-close-window", "b"}, {"confirm-close-window", "a"}, {"confirm-close-window", "b"}},
         false,
         true},
        {"a window not in the queue", {{"confirm-close-window", "a"}, {"confirm-close-window", "c"}}, true, false},
        {"both confirm", {{"confirm-close-window", "b"}, {"confirm-close-window", "a"}}, false, true},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.label);
        uiEvents().clear();
        const int32_t id = closer->createQueue(main->fullName);
        closer->addWindow(id, CString("a"));
        closer->addWindow(id, CString("b"));
        for (const auto& [command, window] : c.answers)
            EXPECT_EQ(std::vector<std::string>{}, answer(command, id, window));
        EXPECT_EQ(c.queueStays, closer->findQueue(id) != nullptr);
        EXPECT_EQ(c.closed ? 1 : 0, performed(main));
        closer->removeQueue(id);
    }
}

TEST_F(WindowCloserTest, QueueFailures)
{
    // A window that is gone fails and the queue stays; an empty queue closes its target at once.
    int32_t id = closer->createQueue(main->fullName);
    closer->addWindow(id, CString("ui.nowhere"));
    std::vector<std::string> lines = takeChain(closer->startQueue(id));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(0u, lines[0].find("Unable to find object 'ui.nowhere'")) << lines[0];
    EXPECT_NE(nullptr, closer->findQueue(id));

    // A target that is gone when everything has confirmed fails and the queue stays.
    id = closer->createQueue(CString("ui.gone"));
    lines = takeChain(closer->startQueue(id));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(0u, lines[0].find("Unable to find object 'ui.gone'")) << lines[0];
    EXPECT_NE(nullptr, closer->findQueue(id));

    // Ids are never reused.
    EXPECT_EQ(id + 1, closer->createQueue(main->fullName));
}

std::vector<std::string> g_confirmed;

TEST_F(WindowCloserTest, ClosingAWindowAsksItsModalWindowsFirstNewestFirst)
{
    CWindowRenderer* first = popup();
    CWindowRenderer* dialog = popup(true);
    CWindowRenderer* second = popup();
    ASSERT_TRUE(first != nullptr && dialog != nullptr && second != nullptr);
    // The confirmations, in the order the windows were asked (each confirms inside its question).
    CCommandRecord& confirm = closer->commandMap->find(CString("confirm-close-window"))->value;
    const CCommandArgsHandler original = confirm.argsHandler;
    g_confirmed.clear();
    confirm.argsHandler = [](CObject* object, CAttrMap& args) -> CErrorTrace* {
        g_confirmed.push_back(text8(args[CString("window")].toString()));
        return static_cast<CWindowCloser*>(object)->onConfirmCloseWindow(args);
    };
    const std::vector<std::string> lines = takeChain(shared->closeWindow(main));
    confirm.argsHandler = original;
    ASSERT_EQ(std::vector<std::string>{}, lines);
    EXPECT_EQ((std::vector<std::string>{text8(dialog->rootView->fullName), text8(second->rootView->fullName),
                                        text8(first->rootView->fullName), text8(main->rootView->fullName)}),
              g_confirmed);
    // The target closes once, after the last confirmation; the popups close with its tree.
    EXPECT_EQ(1u, eventsNamed("perform-close-window").size());
    EXPECT_EQ(1, performed(main));
    EXPECT_FALSE(main->isWindowOpen);
}

TEST_F(WindowCloserTest, ViewCommandClosingItsOwnWindowGoesThroughTheBridge)
{
    CObject* made = nullptr;
    CAttrMap args;
    args[CString("on-event")].setFromText("close-it");
    args[CString("run-event")].setFromText("close-window");
    args[CString("run-event-target")].setFromText("^window-renderer");
    ASSERT_EQ(std::vector<std::string>{},
              takeChain(opener->createChild(made, CString("ui:view-command"), CString("cmd"), false, nullptr, &args)));
    ASSERT_EQ(std::vector<std::string>{}, takeChain(opener->runCommand(CString("close-it"), nullptr)));
    EXPECT_TRUE(eventsNamed("close-window").empty()) << "not inside the view's own event";
    platform::pumpThreadMessages();
    EXPECT_EQ(1u, eventsNamed("close-window").size());
}

} // namespace
} // namespace qor::test
