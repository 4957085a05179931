// The state the windows of one editor share: the registry and modal blocking, the view under a
// screen point across windows, the hover chain, the hint and the key focus.
#include "EditorTestSupport.h"

#include "Core/Platform/PlatformUIWindow.h"

#include <deque>

namespace qor::test {
namespace {

class WindowSharedDataTest : public EditorTest {
protected:
    CWindowRenderer* popupUnder(CView* parent, const char* name, std::map<std::string, std::string> attributes)
    {
        CAttrMap& record = runtime.emplace_back();
        record[CString("window-alignment")].setFromText("bottom");
        for (const auto& [key, value] : attributes)
            record[CString(key.c_str())].setFromText(value.c_str());
        CView* made = nullptr;
        const std::vector<std::string> errors =
            takeChain(parent->createChild(made, CString("test-popup"), CString(name), true, &record, nullptr));
        EXPECT_TRUE(errors.empty()) << errors.front();
        return made != nullptr ? find<CWindowRenderer>(made, ".window-renderer") : nullptr;
    }

    static int blocked(const CWindowRenderer* renderer) { return renderer->rootView->getAttrInt("is-blocked"); }

    std::vector<std::string> named(const char* event)
    {
        std::vector<std::string> names;
        for (const UiEvent& e : eventsNamed(event))
            names.push_back(e.object);
        return names;
    }

    std::deque<CAttrMap> runtime;
};

// A modal window blocks every window outside it; with two, the last registered one decides, and
// a modal window is never blocked itself.
TEST_F(WindowSharedDataTest, ModalWindowsBlockTheOthers)
{
    CObject* root = build("Windows.xml");
    CWindowRenderer* main = find<CWindowRenderer>(root, "ui.main-window.window-renderer");
    CView* opener = find<CView>(root, "ui.main-window.opener");
    CWindowRenderer* dialogA = popupUnder(opener, "a", {{"is-modal-window", "true"}});
    ASSERT_NE(nullptr, dialogA);
    EXPECT_EQ(1, blocked(main));
    EXPECT_EQ(1, main->getAttrInt("is-blocked")); // the renderer follows its root view
    EXPECT_EQ(0, blocked(dialogA));
    CWindowRenderer* inside = popupUnder(dialogA->rootView, "inside", {});
    ASSERT_NE(nullptr, inside);
    EXPECT_EQ(0, blocked(inside));

    CWindowRenderer* dialogB = popupUnder(opener, "b", {{"is-modal-window", "true"}});
    ASSERT_NE(nullptr, dialogB);
    EXPECT_EQ(1, blocked(main));
    EXPECT_EQ(0, blocked(dialogA));
    EXPECT_EQ(1, blocked(inside));
    EXPECT_EQ(0, blocked(dialogB));

    CObject::destroyTree(dialogB->rootView);
    EXPECT_EQ(0, blocked(inside));
    EXPECT_EQ(1, blocked(main));
    CObject::destroyTree(dialogA->rootView);
    EXPECT_EQ(0, blocked(main));
    EXPECT_EQ(1, find<CWindowSharedData>(root, "ui.window-shared-data")->windows.count());
}

TEST_F(WindowSharedDataTest, TheViewAtAScreenPointAcrossWindows)
{
    CObject* root = build("Windows.xml");
    CWindowSharedData* shared = find<CWindowSharedData>(root, "ui.window-shared-data");
    CWindowRenderer* main = find<CWindowRenderer>(root, "ui.main-window.window-renderer");
    CView* opener = find<CView>(root, "ui.main-window.opener");
    const double left = main->actualX;
    const double top = main->actualY;
    EXPECT_EQ(opener, shared->findViewAt(left + 50, top + 35, false));
    EXPECT_EQ(main->rootView, shared->findViewAt(left + 5, top + 5, false));
    // Within one pixel of the edge: nothing.
    EXPECT_EQ(nullptr, shared->findViewAt(left + 0.5, top + 5, false));
    EXPECT_EQ(nullptr, shared->findViewAt(left + 199.5, top + 5, false));
    // A popup over the main window wins where they overlap, whatever the registration order.
    CWindowRenderer* over = popupUnder(
        opener, "over", {{"window-x", std::to_string(int(left) + 20)}, {"window-y", std::to_string(int(top) + 20)}});
    ASSERT_NE(nullptr, over);
    EXPECT_EQ(over->rootView, shared->findViewAt(left + 50, top + 35, false));
    // A blocked window is never found, even on top.
    ASSERT_EQ(nullptr, over->rootView->setAttrInt(CString("is-blocked"), 1, true));
    EXPECT_EQ(opener, shared->findViewAt(left + 50, top + 35, false));
    EXPECT_EQ(nullptr, shared->findViewAt(-5000, -5000, false));
}

TEST_F(WindowSharedDataTest, TheHoverChainRaisesEnterExitAndTopExit)
{
    CObject* root = build("Scene.xml");
    CWindowSharedData* shared = find<CWindowSharedData>(root, "ui.window-shared-data");
    CView* panel = find<CView>(root, "ui.main-window.panel");
    CView* meter = find<CView>(root, "ui.main-window.panel.meter");
    uiEvents().clear();
    ASSERT_EQ(nullptr, shared->updateHover(meter));
    EXPECT_EQ((std::vector<std::string>{"ui.main-window.panel.meter", "ui.main-window.panel"}), named("mouse-enter"));
    EXPECT_EQ((std::vector<std::string>{"ui.main-window.panel"}), named("mouse-top-exit"));
    ASSERT_EQ(3, shared->hoverChain.count());

    // From the child to its parent: the child leaves, nobody enters, the parent's ancestors hear.
    uiEvents().clear();
    ASSERT_EQ(nullptr, shared->updateHover(panel));
    EXPECT_EQ((std::vector<std::string>{"ui.main-window.panel.meter"}), named("mouse-exit"));
    EXPECT_TRUE(named("mouse-enter").empty());
    EXPECT_TRUE(named("mouse-top-exit").empty()); // the root view records nothing

    // And back: the child enters, the parent hears that it is no longer on top.
    uiEvents().clear();
    ASSERT_EQ(nullptr, shared->updateHover(meter));
    EXPECT_EQ((std::vector<std::string>{"ui.main-window.panel.meter"}), named("mouse-enter"));
    EXPECT_EQ((std::vector<std::string>{"ui.main-window.panel"}), named("mouse-top-exit"));

    // A disabled view is not entered.
    uiEvents().clear();
    ASSERT_EQ(nullptr, shared->updateHover(nullptr));
    ASSERT_EQ(nullptr, panel->setAttributeText(CString("is-disabled"), CString("true"), true));
    ASSERT_EQ(nullptr, shared->updateHover(meter));
    EXPECT_TRUE(named("mouse-enter").empty());
}

// A "mouse-exit" handler that moves the hover itself does not recurse: the call runs once after
// the first has finished.
TEST_F(WindowSharedDataTest, AHoverChangeInsideAnEventIsDeferred)
{
    CObject* root = build("Scene.xml");
    CWindowSharedData* shared = find<CWindowSharedData>(root, "ui.window-shared-data");
    CView* meter = find<CView>(root, "ui.main-window.panel.meter");
    CView* label = find<CView>(root, "ui.main-window.label");
    ASSERT_EQ(nullptr, shared->updateHover(meter));
    int nested = 0;
    uiEventHook() = [&](const UiEvent& e) {
        if (e.event == "mouse-exit" && e.object == "ui.main-window.panel.meter") {
            ++nested;
            EXPECT_EQ(nullptr, shared->updateHover(label));
            EXPECT_TRUE(shared->hoverUpdatePending);
        }
    };
    uiEvents().clear();
    ASSERT_EQ(nullptr, shared->updateHover(nullptr));
    EXPECT_EQ(1, nested);
    EXPECT_FALSE(shared->hoverUpdating);
    ASSERT_EQ(2, shared->hoverChain.count());
    EXPECT_EQ("ui.main-window.label", text8(*shared->hoverChain.at(0)));
}

TEST_F(WindowSharedDataTest, HintsGoToTheWindowStatus)
{
    CObject* root = build("Scene.xml");
    CWindowSharedData* shared = find<CWindowSharedData>(root, "ui.window-shared-data");
    CView* mainRoot = find<CView>(root, "ui.main-window");
    CView* label = find<CView>(root, "ui.main-window.label");
    CView* meter = find<CView>(root, "ui.main-window.panel.meter");
    ASSERT_EQ(nullptr, shared->setHintView(label, nullptr));
    EXPECT_EQ("Label", text8(mainRoot->getAttr("title")));
    EXPECT_EQ("ui.main-window.window-renderer", text8(shared->hintWindowPath));
    ASSERT_EQ(nullptr, shared->setHintView(meter, nullptr));
    EXPECT_EQ("", text8(mainRoot->getAttr("title")));

    // Hints off: nothing changes.
    ASSERT_EQ(nullptr, shared->setAttributeText(CString("is-show-hints"), CString("false"), true));
    ASSERT_EQ(nullptr, shared->setHintView(label, nullptr));
    EXPECT_EQ("", text8(mainRoot->getAttr("title")));
    ASSERT_EQ(nullptr, shared->setAttributeText(CString("is-show-hints"), CString("true"), true));

    ASSERT_EQ(nullptr, mainRoot->setAttributeText(CString("window-status-path"), CString("status"), true));
    const std::vector<std::string> lines = takeChain(shared->setHintView(label, nullptr));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ("Unable to find window status object.", lines[0]);
}

TEST_F(WindowSharedDataTest, TheKeyFocusMovesWithBlurAndFocus)
{
    CObject* root = build("Scene.xml");
    CWindowSharedData* shared = find<CWindowSharedData>(root, "ui.window-shared-data");
    CWindowRenderer* renderer = find<CWindowRenderer>(root, "ui.main-window.window-renderer");
    CView* label = find<CView>(root, "ui.main-window.label");
    CView* panel = find<CView>(root, "ui.main-window.panel");
    uiEvents().clear();
    ASSERT_EQ(nullptr, shared->setKeyFocus(renderer, label, true));
    ASSERT_EQ(1u, eventsNamed("focus").size());
    EXPECT_EQ(1, eventsNamed("focus")[0].ints.at("is-tab"));
    EXPECT_EQ("ui.main-window.label", text8(shared->keyFocusViewPath));

    // The same view again: nothing, not even the window's name.
    uiEvents().clear();
    ASSERT_EQ(nullptr, shared->setKeyFocus(nullptr, label, false));
    EXPECT_TRUE(uiEvents().empty());
    EXPECT_EQ("ui.main-window.window-renderer", text8(shared->keyFocusWindowPath));

    // A view that cannot take the focus: the old one is blurred and nobody has it.
    ASSERT_EQ(nullptr, shared->setKeyFocus(renderer, panel, false));
    EXPECT_EQ((std::vector<std::string>{"ui.main-window.label"}), named("blur"));
    EXPECT_TRUE(eventsNamed("focus").empty());
    EXPECT_EQ("", text8(shared->keyFocusViewPath));
}

TEST_F(WindowSharedDataTest, LiveObjectsAreListedFromInitChildsToUninit)
{
    const int before = CWindowSharedData::liveCount();
    CObject* first = build("Scene.xml");
    build("Windows.xml");
    EXPECT_EQ(before + 2, CWindowSharedData::liveCount());
    CObject::destroyTree(first);
    roots.erase(roots.begin());
    EXPECT_EQ(before + 1, CWindowSharedData::liveCount());
}

} // namespace
} // namespace qor::test
