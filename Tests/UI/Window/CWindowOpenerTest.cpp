// The window opener and the popups of views: the request queue with its wait and time-out on the
// UI clock, the update timer, "popup-changed" and "popup-created", error popups requested from
// inside a pass; a view's "popup-toggle" (close, always-create, empty tag, the position of the
// popup), "popup-result" along its targets, and the renderer's "popup-changed" and "popup-close".
// The windows of Fixtures/Windows.xml: a main window 200 x 100 with the opener view at (40, 30),
// 80 x 20, the popup template "test-popup" (a popup window) and "test-window" (no popup, the
// opener's error window).
#include "EditorTestSupport.h"

#include "LogCapture.h"

#include "Core/CErrorTrace.h"

#include <algorithm>

namespace qor::test {
namespace {

uint64_t g_ticks = 0;
uint64_t testTicks()
{
    return g_ticks;
}

// Sets the UI clock to a time in milliseconds (the first call takes the origin at 0).
void setClockMs(uint64_t ms)
{
    g_ticks = ms;
    advanceUiClock();
}

class WindowOpenerTest : public EditorTest {
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        setUiTickSource(testTicks);
        setClockMs(0);
        root = build("Windows.xml");
        ASSERT_TRUE(loadErrors.empty()) << loadErrors.front();
        main = find<CWindowRenderer>(root, "ui.main-window.window-renderer");
        view = find<CView>(root, "ui.main-window.opener");
        shared = find<CWindowSharedData>(root, "ui.window-shared-data");
        opener = find<CWindowOpener>(root, "ui.window-shared-data.window-opener");
        ASSERT_NE(nullptr, opener);
        ASSERT_NE(nullptr, view);
    }

    std::vector<std::string> open(const char* tag, const char* name, const char* waitPath, int32_t marker = 0,
                                  bool showErrors = false)
    {
        CAttrMap attributes;
        attributes[CString("marker")].setInt(marker);
        return takeChain(
            opener->openPopup(view->fullName, CString(tag), CString(name), attributes, CString(waitPath), showErrors));
    }

    std::vector<std::string> toggle(CAttrMap& args) { return takeChain(view->runEvent(CString("popup-toggle"), args)); }

    std::vector<std::string> toggleTag(const char* tag, bool alwaysCreate = false)
    {
        CAttrMap args;
        args[CString("popup-tag")].setFromText(tag);
        if (alwaysCreate)
            args[CString("is-popup-toggle-always-create")].setFromText("true");
        return toggle(args);
    }

    std::vector<std::string> tick() { return takeChain(opener->runEvent(CString("update-timer"))); }

    CView* popupRoot(const char* name) const { return dynamic_cast<CView*>(view->findChild(CString(name))); }

    int count(const char* event, const CObject* object) const
    {
        const std::vector<UiEvent> found = eventsNamed(event);
        return static_cast<int>(std::count_if(
            found.begin(), found.end(), [object](const UiEvent& e) { return e.object == text8(object->fullName); }));
    }

    CObject* root = nullptr;
    CWindowRenderer* main = nullptr;
    CView* view = nullptr;
    CWindowSharedData* shared = nullptr;
    CWindowOpener* opener = nullptr;
};

// --- the opener's queue ----------------------------------------------------------------------------

TEST_F(WindowOpenerTest, AnEmptyWaitPathIsServedInsideOpenPopupWithoutATimer)
{
    ASSERT_EQ(std::vector<std::string>{}, open("test-popup", "p", "", 7));
    CView* made = popupRoot("p");
    ASSERT_NE(nullptr, made);
    EXPECT_EQ(7, made->getAttrInt(CString("marker")));
    EXPECT_EQ(0, opener->requestCount());
    EXPECT_EQ(nullptr, opener->updateTimer());
    EXPECT_EQ(nullptr, opener->findChild(CString("update-timer")));
    // A popup window: the main window records it, the opener view learns its renderer.
    const CWindowRenderer* renderer = find<CWindowRenderer>(made, ".window-renderer");
    EXPECT_EQ(1, count("popup-changed", main));
    EXPECT_EQ(renderer, shared->getPopupWindow());
    EXPECT_EQ(text8(view->fullName), text8(shared->popupOpenerPath));
    EXPECT_EQ(text8(renderer->fullName), text8(view->popupWindowName));
    EXPECT_TRUE(view->popupIsPopup);
}

TEST_F(WindowOpenerTest, ATemplateThatIsNoPopupIsCreatedWithoutPopupChanged)
{
    ASSERT_EQ(std::vector<std::string>{}, open("test-window", "w", ""));
    CView* made = popupRoot("w");
    ASSERT_NE(nullptr, made);
    EXPECT_EQ(0, count("popup-changed", main));
    EXPECT_EQ(nullptr, shared->getPopupWindow());
    EXPECT_FALSE(view->popupIsPopup);
    EXPECT_EQ(text8(made->getAttr(CString("window"))), text8(view->popupWindowName));
}

TEST_F(WindowOpenerTest, TwoRequestsOfOneViewAndTagLeaveOneWithTheLaterContent)
{
    // The main window's root view exists for the whole test: every request waits.
    ASSERT_EQ(std::vector<std::string>{}, open("test-popup", "first", "ui.main-window", 1));
    ASSERT_EQ(std::vector<std::string>{}, open("test-window", "other-tag", "ui.main-window", 2));
    setClockMs(1500);
    ASSERT_EQ(std::vector<std::string>{}, open("test-popup", "second", "ui.main-window", 3));

    ASSERT_EQ(2, opener->requestCount());
    const CWindowOpenerMember* reused = opener->requestAt(0);
    EXPECT_EQ("second", text8(reused->popupName));
    EXPECT_EQ(3, reused->attributes.findValue(CString("marker"))->getInt(0));
    EXPECT_EQ(1.5, reused->requestTime);
    EXPECT_EQ(5.0, reused->waitTimeout);
    EXPECT_EQ("test-window", text8(opener->requestAt(1)->popupTag));
    // A waiting request makes the update timer, at the described rate.
    ASSERT_NE(nullptr, opener->updateTimer());
    EXPECT_EQ(15, opener->updateTimer()->getAttrInt(CString("fps")));
}

TEST_F(WindowOpenerTest, AWaitWindowDelaysCreationUntilTheFirstTickAfterItIsGone)
{
    ASSERT_EQ(std::vector<std::string>{}, open("test-popup", "old", ""));
    CView* old = popupRoot("old");
    ASSERT_NE(nullptr, old);
    const CString oldPath(old->fullName);
    ASSERT_EQ(std::vector<std::string>{}, open("test-popup", "new", text8(oldPath).c_str()));
    EXPECT_EQ(1, opener->requestCount());
    CTimer* timer = opener->updateTimer();
    ASSERT_NE(nullptr, timer);

    setClockMs(4000);
    ASSERT_EQ(std::vector<std::string>{}, tick());
    EXPECT_EQ(nullptr, popupRoot("new"));
    EXPECT_EQ(1, opener->requestCount());

    CObject::destroyTree(old);
    EXPECT_EQ(nullptr, root->findObjectByPath(oldPath));
    EXPECT_EQ(nullptr, popupRoot("new"));
    ASSERT_EQ(std::vector<std::string>{}, tick());
    EXPECT_NE(nullptr, popupRoot("new"));
    EXPECT_EQ(0, opener->requestCount());
    // The pass that emptied the queue let the timer go (through the event bridge).
    EXPECT_EQ(nullptr, opener->updateTimer());
    platform::pumpThreadMessages();
    EXPECT_EQ(nullptr, opener->findChild(CString("update-timer")));
}

TEST_F(WindowOpenerTest, AfterTheWaitTimeOutOfUiClockTheRequestIsDropped)
{
    ASSERT_EQ(std::vector<std::string>{}, open("test-popup", "late", "ui.main-window"));
    setClockMs(5000); // exactly the time-out: still waiting
    ASSERT_EQ(std::vector<std::string>{}, tick());
    EXPECT_EQ(1, opener->requestCount());
    setClockMs(5001);
    ASSERT_EQ(std::vector<std::string>{}, tick());
    EXPECT_EQ(0, opener->requestCount());
    EXPECT_EQ(nullptr, popupRoot("late"));
    EXPECT_EQ(nullptr, opener->updateTimer());
}

TEST_F(WindowOpenerTest, AnOpenerViewThatIsGoneOpensNothing)
{
    CAttrMap attributes;
    ASSERT_EQ(std::vector<std::string>{},
              takeChain(opener->openPopup(CString("ui.main-window.gone"), CString("test-popup"), CString("p"),
                                          attributes, CString(), false)));
    EXPECT_EQ(0, opener->requestCount());
    EXPECT_EQ(nullptr, opener->updateTimer());
    EXPECT_EQ(0, count("popup-changed", main));
    EXPECT_EQ(nullptr, shared->getPopupWindow());
}

TEST_F(WindowOpenerTest, AFailedCreationStaysQueuedOrGoesToTheErrorWindow)
{
    ASSERT_EQ(std::vector<std::string>{}, open("test-popup", "waiting", "ui.main-window"));
    // Without show-errors the failure comes back and the request stays behind the waiting one.
    const std::vector<std::string> chain = open("no-such-template", "x", "");
    ASSERT_FALSE(chain.empty());
    EXPECT_EQ("Run-time template 'no-such-template' does not exist.", chain.front());
    ASSERT_EQ(2, opener->requestCount());
    EXPECT_EQ("x", text8(opener->requestAt(1)->popupName));

    // With show-errors the error window opens (itself a request to this opener, made while the
    // pass runs) and the failing request is consumed; the waiting request stays.
    CLogCapture log;
    ASSERT_EQ(std::vector<std::string>{}, open("no-such-template", "y", "", 0, true));
    ASSERT_EQ(1, opener->requestCount());
    EXPECT_EQ("waiting", text8(opener->requestAt(0)->popupName));
    // The error window is the opener view's newest window.
    ASSERT_FALSE(view->popupWindowName.isEmpty());
    const CObject* errorWindow = root->findObjectByPath(view->popupWindowName);
    ASSERT_NE(nullptr, errorWindow);
    const CObject* errorRoot = errorWindow->parent;
    EXPECT_EQ("test-window", text8(errorRoot->getAttr(CString("popup-tag"))));
    EXPECT_EQ("Run-time template 'no-such-template' does not exist.",
              text8(errorRoot->getAttr(CString("title-message"))));
    EXPECT_EQ("false", text8(errorRoot->getAttr(CString("is-copy-to-clipboard-hidden"))));
    EXPECT_EQ(text8(main->rootView->fullName), text8(errorRoot->getAttr(CString("owner-window"))));
    EXPECT_NE(log.lines.end(), std::find_if(log.lines.begin(), log.lines.end(), [](const std::string& line) {
                  return line.rfind("showerror: Run-time template 'no-such-template' does not exist.", 0) == 0;
              }));
}

// --- the renderer's popup commands ----------------------------------------------------------------

TEST_F(WindowOpenerTest, RendererRecordsAndClosesTheCurrentPopup)
{
    // No popup: "popup-close" does nothing.
    ASSERT_EQ(std::vector<std::string>{}, takeChain(main->runEvent(CString("popup-close"))));
    EXPECT_TRUE(eventsNamed("close-window").empty());

    ASSERT_EQ(std::vector<std::string>{}, open("test-popup", "p", ""));
    const CWindowRenderer* popup = shared->getPopupWindow();
    ASSERT_NE(nullptr, popup);
    ASSERT_EQ(std::vector<std::string>{}, takeChain(main->runEvent(CString("popup-close"))));
    EXPECT_EQ(1, count("close-window", popup));

    // An empty "popup" forgets the popup window and records the opener given.
    CAttrMap changed;
    changed[CString("opener")].setText(main->rootView->fullName);
    changed[CString("popup")].setText(CString());
    ASSERT_EQ(std::vector<std::string>{}, takeChain(main->runEvent(CString("popup-changed"), changed)));
    EXPECT_EQ(nullptr, shared->getPopupWindow());
    EXPECT_EQ("ui.main-window", text8(shared->popupOpenerPath));
}

// --- popups from views ------------------------------------------------------------------------------

TEST_F(WindowOpenerTest, ASecondToggleClosesWhatTheFirstOpened)
{
    ASSERT_EQ(std::vector<std::string>{}, toggleTag("test-popup"));
    CView* made = popupRoot("popup-1");
    ASSERT_NE(nullptr, made);
    const CWindowRenderer* renderer = find<CWindowRenderer>(made, ".window-renderer");
    EXPECT_EQ(text8(renderer->fullName), text8(view->popupWindowName));
    EXPECT_EQ(text8(view->fullName), text8(made->getAttr(CString("opener"))));

    ASSERT_EQ(std::vector<std::string>{}, toggleTag("test-popup"));
    EXPECT_EQ(1, count("close-window", renderer));
    EXPECT_TRUE(view->popupWindowName.isEmpty());
    EXPECT_EQ(1, shared->popupCounter);
    EXPECT_EQ(0, opener->requestCount());
}

TEST_F(WindowOpenerTest, AlwaysCreateClosesAndRequestsAgainWaitingForTheOldWindow)
{
    ASSERT_EQ(std::vector<std::string>{}, toggleTag("test-popup"));
    CView* first = popupRoot("popup-1");
    ASSERT_NE(nullptr, first);
    const CWindowRenderer* firstRenderer = find<CWindowRenderer>(first, ".window-renderer");
    const std::string firstRendererName = text8(firstRenderer->fullName);

    ASSERT_EQ(std::vector<std::string>{}, toggleTag("test-popup", true));
    EXPECT_EQ(1, count("close-window", firstRenderer));
    // The old window still exists (its tree goes through the event bridge): the new one waits.
    ASSERT_EQ(1, opener->requestCount());
    EXPECT_EQ(firstRendererName, text8(opener->requestAt(0)->waitPath));
    EXPECT_EQ("popup-2", text8(opener->requestAt(0)->popupName));
    CObject::destroyTree(first);
    ASSERT_EQ(std::vector<std::string>{}, tick());
    EXPECT_NE(nullptr, popupRoot("popup-2"));
}

TEST_F(WindowOpenerTest, AnEmptyTagOnlyCloses)
{
    ASSERT_EQ(std::vector<std::string>{}, toggleTag("test-popup"));
    const CWindowRenderer* renderer = find<CWindowRenderer>(popupRoot("popup-1"), ".window-renderer");
    ASSERT_EQ(std::vector<std::string>{}, toggleTag("", true));
    EXPECT_EQ(1, count("close-window", renderer));
    EXPECT_EQ(1, shared->popupCounter);
    EXPECT_EQ(0, opener->requestCount());
    // With no popup open an empty tag does nothing at all.
    ASSERT_EQ(std::vector<std::string>{}, toggleTag(""));
    EXPECT_EQ(1, shared->popupCounter);
}

// The popup's root view receives the record as its attributes: its position, its width and what
// the record passed on.
TEST_F(WindowOpenerTest, ThePopupIsPlacedFromTheViewAndTheRecord)
{
    const double ax = main->getAttrDouble(CString("actual-x"));
    const double ay = main->getAttrDouble(CString("actual-y"));
    struct Case {
        const char* name;
        const char* outerBorder; // places the 80 x 20 opener in the 200 x 100 window
        double scale;
        bool manual;
        bool sameWidth;
        double expectX, expectY;
        bool hasConstrain;
        double expectConstrain;
        double expectWidth; // below 0: "compact"
    };
    const Case cases[] = {
        {"under the view", "L40 T30", 1.0, false, false, ax + 40 + 5, ay + 30 + 20 - 3, false, 0, -1},
        {"centre on the middle line", "L40 T40", 1.0, false, false, ax + 40 + 5, ay + 40 + 20 - 3, false, 0, -1},
        {"lower half", "L40 T60", 1.0, false, false, ax + 40 + 5, ay + 60 + 20 - 3, true, ay + 60 + 6, -1},
        {"manual at 1.5", "L40 T60", 1.5, true, false, ax + 7.5, ay - 4.5, false, 0, -1},
        {"same width at 2", "L40 T30", 2.0, false, true, ax + 40 + 10, ay + 30 + 20 - 6, false, 0, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uiScale = 1.0;
        ASSERT_EQ(nullptr, view->setAttributeText(CString("outer-border"), CString(c.outerBorder), true));
        ASSERT_EQ(nullptr, view->updateArea());
        uiScale = c.scale;
        CAttrMap args;
        args[CString("popup-tag")].setFromText("test-window");
        args[CString("is-popup-toggle-always-create")].setFromText("false");
        args[CString("shift-x")].setInt(5);
        args[CString("shift-y")].setInt(-3);
        args[CString("width-modif")].setInt(10);
        args[CString("tag")].setFromText("dropped");
        args[CString("kept")].setFromText("yes");
        if (c.manual)
            args[CString("is-manual-coords")].setFromText("true");
        if (c.sameWidth)
            args[CString("is-same-width")].setFromText("true");
        view->popupWindowName = CString();
        ASSERT_EQ(std::vector<std::string>{}, toggle(args));
        const std::string name = "popup-" + std::to_string(shared->popupCounter);
        const CView* made = popupRoot(name.c_str());
        ASSERT_NE(nullptr, made);
        EXPECT_EQ(c.expectX, made->getAttrDouble(CString("window-x")));
        EXPECT_EQ(c.expectY, made->getAttrDouble(CString("window-y")));
        EXPECT_EQ(c.hasConstrain, made->attributes.findValue(CString("constrain-y")) != nullptr);
        if (c.hasConstrain) {
            EXPECT_EQ(c.expectConstrain, made->getAttrDouble(CString("constrain-y")));
        }
        if (c.expectWidth < 0) {
            EXPECT_EQ("compact", text8(made->getAttr(CString("popup-width"))));
        } else {
            EXPECT_EQ(c.expectWidth, made->getAttrDouble(CString("popup-width")));
        }
        // The copy keeps the rest of the record and never the placement keys or "tag".
        EXPECT_EQ("yes", text8(made->getAttr(CString("kept"))));
        EXPECT_EQ("test-window", text8(made->getAttr(CString("popup-tag"))));
        EXPECT_EQ(text8(view->fullName), text8(made->getAttr(CString("opener"))));
        for (const char* dropped :
             {"shift-x", "shift-y", "tag", "width-modif", "is-manual-coords", "is-same-width", "do-showerror"})
            EXPECT_EQ(nullptr, made->attributes.findValue(CString(dropped))) << dropped;
    }
}

TEST_F(WindowOpenerTest, AResultFromTheReceiverItselfRunsNothing)
{
    ASSERT_EQ(std::vector<std::string>{}, open("test-popup", "p", ""));
    const CWindowRenderer* popup = shared->getPopupWindow();
    ASSERT_NE(nullptr, popup);
    CLogCapture log;
    CAttrMap result;
    result[CString("source")].setText(view->fullName);
    ASSERT_EQ(std::vector<std::string>{}, takeChain(view->runEvent(CString("popup-result"), result)));
    EXPECT_EQ(std::vector<std::string>{"Infinite loop caused by popup-result-target // ui.main-window.opener"},
              log.lines);
    // The receiver's window did not ask the popup to close.
    EXPECT_EQ(0, count("close-window", popup));
}

TEST_F(WindowOpenerTest, ResultsHandedBackAndForthStopAfterTheHopLimit)
{
    CView* ping = find<CView>(root, "ui.main-window.ping");
    ASSERT_NE(nullptr, ping);
    CLogCapture log;
    CAttrMap result;
    result[CString("index")].setInt(3);
    ASSERT_EQ(std::vector<std::string>{}, takeChain(ping->runEvent(CString("popup-result"), result)));
    // ping -> pong -> ping ... until the hop limit; the view that receives the last hop stops.
    const std::string stopAt = CView::kMaxPopupResultHops % 2 == 0 ? "ping" : "pong";
    EXPECT_EQ(std::vector<std::string>{"Infinite loop caused by popup-result-target // ui.main-window." + stopAt},
              log.lines);
}

} // namespace
} // namespace qor::test
