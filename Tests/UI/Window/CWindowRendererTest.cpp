// The window renderer: its life cycle and failures, the x/y setter and placement (rounding, the
// constrained bottom edge, child windows), the eight alignments, the monitor's work area, the
// z-order test, size changes, activation and mouse-exit. The windows of Fixtures/Windows.xml: a
// main window 200 x 100 and popups of 120 x 60 made from its template at run time.
#include "EditorTestSupport.h"

#include "Core/Platform/PlatformUIWindow.h"
#include "Core/RoundHalfAway.h"

#include <deque>

namespace qor::test {
namespace {

class WindowRendererTest : public EditorTest {
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        root = build("Windows.xml");
        ASSERT_TRUE(loadErrors.empty()) << loadErrors.front();
        main = find<CWindowRenderer>(root, "ui.main-window.window-renderer");
        opener = find<CView>(root, "ui.main-window.opener");
        shared = find<CWindowSharedData>(root, "ui.window-shared-data");
        ASSERT_NE(nullptr, main);
        ASSERT_NE(nullptr, opener);
    }

    // A popup from the template with these attributes on its root view; its renderer, or null
    // (the chain's lines then in popupErrors).
    CWindowRenderer* popup(const char* alignment, double x, double y, std::map<std::string, double> more = {})
    {
        CAttrMap& attributes = runtime.emplace_back();
        attributes[CString("window-alignment")].setFromText(alignment);
        attributes[CString("window-x")].setDouble(x);
        attributes[CString("window-y")].setDouble(y);
        for (const auto& [name, value] : more)
            attributes[CString(name.c_str())].setDouble(value);
        CView* made = nullptr;
        const std::string name = "popup-" + std::to_string(runtime.size());
        popupErrors = takeChain(
            opener->createChild(made, CString("test-popup"), CString(name.c_str()), true, &attributes, nullptr));
        if (!popupErrors.empty() || made == nullptr)
            return nullptr;
        return find<CWindowRenderer>(made, ".window-renderer");
    }

    platform::PixelRect rectOf(const CWindowRenderer* renderer)
    {
        platform::PixelRect rect;
        EXPECT_TRUE(platform::getWindowRect(renderer->windowHandle, rect));
        return rect;
    }

    CObject* root = nullptr;
    CWindowRenderer* main = nullptr;
    CView* opener = nullptr;
    CWindowSharedData* shared = nullptr;
    std::deque<CAttrMap> runtime;
    std::vector<std::string> popupErrors;
};

TEST_F(WindowRendererTest, InitBindsTheRootViewTheSharedDataAndTheLiveSet)
{
    EXPECT_EQ("ui.main-window.window-renderer", text8(main->rootView->getAttr("window")));
    EXPECT_EQ(main->rootView->sectorMap, main->sectorMap);
    EXPECT_EQ(main, shared->getMainWindow());
    ASSERT_EQ(1, shared->windows.count());
    EXPECT_NE(nullptr, main->renderTimer);
    EXPECT_EQ(nullptr, main->autoClickTimer); // no auto-click timeout
    EXPECT_EQ(nullptr, main->deactivateTimer);

    CWindowRenderer* first = popup("bottom", 10, 10);
    CWindowRenderer* second = popup("bottom", 20, 20);
    ASSERT_NE(nullptr, second);
    EXPECT_EQ(first->rendererNumber + 1, second->rendererNumber);
    EXPECT_NE(nullptr, first->deactivateTimer);
    EXPECT_EQ(3, shared->windows.count());
    const int32_t number = first->rendererNumber;
    EXPECT_TRUE(CWindowRenderer::isLiveRenderer(number));
    CObject::destroyTree(first->rootView);
    EXPECT_FALSE(CWindowRenderer::isLiveRenderer(number));
    EXPECT_EQ(2, shared->windows.count());
}

// The main window of its own (no host window) is centred on the desktop; a child of the host's
// window sits at 0, 0 with the tool-window style and is placed by the host alone.
TEST_F(WindowRendererTest, MainWindowsInsideAndOutsideAHost)
{
    platform::PixelRect desktop;
    ASSERT_TRUE(platform::getDesktopRect(desktop));
    EXPECT_EQ((desktop.right - 200) / 2, rectOf(main).left);
    EXPECT_EQ((desktop.bottom - 100) / 2, rectOf(main).top);
    EXPECT_FALSE(main->isChildWindow);
    EXPECT_EQ(main->windowHandle, main->outerWindow);

    uint32_t error = 0;
    platform::WindowHandle host =
        platform::createWindow(CWindowClass::processClasses().uiClassName(), 0,
                               platform::kStylePopup | platform::kStyleVisible, 30, 40, 500, 400, nullptr, error);
    ASSERT_NE(nullptr, host);
    CObject* hosted = build("Windows.xml", host);
    CWindowRenderer* child = find<CWindowRenderer>(hosted, "ui.main-window.window-renderer");
    ASSERT_NE(nullptr, child);
    EXPECT_TRUE(child->isChildWindow);
    EXPECT_EQ(host, child->outerWindow);
    platform::WindowDescription described;
    ASSERT_TRUE(platform::describeWindow(child->windowHandle, described));
    EXPECT_EQ(platform::kStyleChild | platform::kStyleClipSiblings,
              described.style & (platform::kStyleChild | platform::kStylePopup | platform::kStyleClipSiblings));
    EXPECT_NE(0u, described.exStyle & platform::kExStyleToolWindow);
    EXPECT_EQ(host, described.parent);
    EXPECT_TRUE(described.visible);
    EXPECT_EQ(30, described.rect.left);
    EXPECT_EQ(40, described.rect.top);
    EXPECT_EQ("Main", text8(described.title));

    // "x" moves nothing but the renderer's idea of the position; the sector map follows the size.
    ASSERT_EQ(nullptr, child->setAttrDouble(CString("x"), 77, true));
    EXPECT_EQ(77.0, child->posX);
    EXPECT_TRUE(child->isPositionChanged);
    EXPECT_EQ(30, rectOf(child).left);
    // constrain-window and close-app do nothing for it.
    ASSERT_EQ(nullptr, child->runEvent(CString("constrain-window")));
    EXPECT_EQ(30, rectOf(child).left);

    CObject::destroyTree(hosted);
    roots.pop_back();
    platform::destroyWindow(host);
}

TEST_F(WindowRendererTest, PositionsReachTheSystemRoundedHalfAwayFromZero)
{
    CWindowRenderer* window = popup("bottom", 300, 200);
    ASSERT_NE(nullptr, window);
    ASSERT_EQ(nullptr, window->setAttrDouble(CString("x"), -0.5, true));
    ASSERT_EQ(nullptr, window->setAttrDouble(CString("y"), 2.5, true));
    EXPECT_EQ(-1, rectOf(window).left);
    EXPECT_EQ(3, rectOf(window).top);
    EXPECT_EQ(120, rectOf(window).right - rectOf(window).left);
    EXPECT_TRUE(window->isPositionChanged);
}

TEST_F(WindowRendererTest, AConstrainedPopupKeepsItsBottomEdge)
{
    CWindowRenderer* window = popup("center", 300, 200, {{"constrain-y", 700}, {"height", 200}});
    ASSERT_NE(nullptr, window);
    for (double y : {10.0, 400.0}) {
        ASSERT_EQ(nullptr, window->setAttrDouble(CString("y"), y, true));
        EXPECT_EQ(500.0, window->posY);
        EXPECT_EQ(500, rectOf(window).top);
    }
}

// Every alignment from the reference point (300, 500) beside an opener at (40, 30), 80 x 20, in a
// main window of 200 x 100; the popup is 120 x 60.
TEST_F(WindowRendererTest, TheEightAlignments)
{
    shared->hidInfo.pointerX = 640;
    shared->hidInfo.pointerY = 360;
    struct Case {
        const char* alignment;
        double x, y;
    };
    const Case cases[] = {
        {"bottom", 300, 500},
        {"bottom-center", (200 - 120) * 0.5 - 40 + 300, 500},
        {"bottom-local-center", (80 - 120) * 0.5 + 300, 500},
        {"center", (200 - 120) * 0.5 - 40 + 300, (100 - 60) * 0.5 - 30 - 20 + 500},
        {"center-overlay", 280, 480},
        {"left", 140, 450},
        {"right", 200 - 40 + 300, 500 - 30 - 20},
        {"cursor", 645, 363},
    };
    for (const Case& c : cases) {
        CWindowRenderer* window = popup(c.alignment, 300, 500);
        ASSERT_NE(nullptr, window) << c.alignment << ": " << (popupErrors.empty() ? "" : popupErrors[0]);
        EXPECT_EQ(c.x, window->posX) << c.alignment;
        EXPECT_EQ(c.y, window->posY) << c.alignment;
        EXPECT_EQ(roundHalfAwayToInt32(c.x), rectOf(window).left) << c.alignment;
        EXPECT_EQ(c.x, window->getAttrDouble("x")) << c.alignment;
        CObject::destroyTree(window->rootView);
    }
}

TEST_F(WindowRendererTest, AnUnknownAlignmentOpensNoWindow)
{
    EXPECT_EQ(nullptr, popup("Bottom", 100, 400));
    ASSERT_FALSE(popupErrors.empty());
    EXPECT_EQ("Invalid window alignment 'Bottom'", popupErrors[0]);
    CView* made = find<CView>(opener, ".popup-1");
    ASSERT_NE(nullptr, made);
    CWindowRenderer* failed = find<CWindowRenderer>(made, ".window-renderer");
    ASSERT_NE(nullptr, failed);
    EXPECT_EQ(nullptr, failed->windowHandle);
    EXPECT_FALSE(failed->isWindowOpen);
}

TEST_F(WindowRendererTest, WindowsAreKeptOnTheirMonitor)
{
    CWindowRenderer* window = popup("bottom", 100, 100);
    ASSERT_NE(nullptr, window);
    platform::PixelRect work;
    ASSERT_TRUE(platform::getMonitorWorkArea(rectOf(window), work));
    // 30 pixels past the right edge of the work area: moved 30 pixels back.
    ASSERT_EQ(nullptr, window->setAttrDouble(CString("x"), work.right - 120 + 30, true));
    window->isPositionChanged = false;
    ASSERT_EQ(nullptr, window->runEvent(CString("constrain-window")));
    EXPECT_EQ(work.right - 120, rectOf(window).left);
    EXPECT_TRUE(window->isPositionChanged);
    // Entirely inside: not moved, not marked as changed.
    window->isPositionChanged = false;
    ASSERT_EQ(nullptr, window->runEvent(CString("constrain-window")));
    EXPECT_FALSE(window->isPositionChanged);
    // Above the work area: moved down to its top.
    ASSERT_EQ(nullptr, window->setAttrDouble(CString("y"), work.top - 45, true));
    ASSERT_EQ(nullptr, window->runEvent(CString("constrain-window")));
    EXPECT_EQ(work.top, rectOf(window).top);
}

#ifndef _WIN32 // the stand-in takes its monitors from the test
// With two monitors a window is kept on the work area of the one it overlaps most (or the nearest).
TEST_F(WindowRendererTest, WindowsAreKeptOnTheirMonitorOfSeveral)
{
    const platform::MonitorArea monitors[] = {
        {{0, 0, 1024, 768}, {0, 0, 1024, 740}},
        {{1024, 0, 2944, 1080}, {1024, 0, 2944, 1040}},
    };
    platform::setTestMonitors(monitors, 2);
    platform::MonitorArea listed[4];
    EXPECT_EQ(2, platform::listMonitors(listed, 4));
    const struct {
        platform::PixelRect rect;
        int32_t expectedRight;
    } rows[] = {
        {{10, 10, 110, 110}, 1024},       // on the first
        {{1000, 10, 1100, 110}, 2944},    // more on the second
        {{3000, 2000, 3100, 2100}, 2944}, // off both screens: the nearest
    };
    for (const auto& row : rows) {
        platform::PixelRect work;
        ASSERT_TRUE(platform::getMonitorWorkArea(row.rect, work));
        EXPECT_EQ(row.expectedRight, work.right) << row.rect.left;
    }
    CWindowRenderer* window = popup("bottom", 100, 100);
    ASSERT_NE(nullptr, window);
    const int32_t width = rectOf(window).right - rectOf(window).left;
    ASSERT_EQ(nullptr, window->setAttrDouble(CString("x"), 2944 - width + 30, true));
    ASSERT_EQ(nullptr, window->setAttrDouble(CString("y"), 1040 - 20, true));
    ASSERT_EQ(nullptr, window->runEvent(CString("constrain-window")));
    EXPECT_EQ(2944 - width, rectOf(window).left);
    EXPECT_EQ(1040, rectOf(window).bottom);
    platform::setTestMonitors(nullptr, 0);
}
#endif

TEST_F(WindowRendererTest, TheZOrderDecidesWhichWindowIsBehind)
{
    CWindowRenderer* a = popup("bottom", 100, 100);
    CWindowRenderer* b = popup("bottom", 150, 150);
    ASSERT_NE(nullptr, b);
    EXPECT_TRUE(a->isBehind(b));
    EXPECT_FALSE(b->isBehind(a));
    EXPECT_TRUE(a->isBehind(a));
    // A renderer without a system window is behind every other.
    CWindowRenderer* none = popup("Bottom", 100, 100);
    EXPECT_EQ(nullptr, none);
    CWindowRenderer* failed = find<CWindowRenderer>(opener, ".popup-3.window-renderer");
    ASSERT_NE(nullptr, failed);
    EXPECT_TRUE(failed->isBehind(a));
    EXPECT_FALSE(a->isBehind(failed));
}

TEST_F(WindowRendererTest, SizeChangesOfTheRootView)
{
    CWindowRenderer* window = popup("bottom", 100, 100);
    ASSERT_NE(nullptr, window);
    CView* popupRoot = window->rootView;
    // Without "is-winsize": the sector map follows, the window's size waits for the next pass.
    ASSERT_EQ(nullptr, popupRoot->setAttrDouble(CString("width"), 300, true));
    ASSERT_EQ(nullptr, popupRoot->updateLayout());
    EXPECT_EQ(3, window->sectorMap->columns());
    EXPECT_TRUE(window->isPlacementPending);
    EXPECT_EQ(120, rectOf(window).right - rectOf(window).left);
    ASSERT_EQ(nullptr, window->render());
    EXPECT_FALSE(window->isPlacementPending);
    EXPECT_EQ(300, rectOf(window).right - rectOf(window).left);

    // With it: drawn, resized at once and kept on the monitor.
    ASSERT_EQ(nullptr, popupRoot->setAttrDouble(CString("height"), 90, true));
    ASSERT_EQ(nullptr, popupRoot->updateLayout());
    CAttrMap args;
    args[CString("is-winsize")].setFromText("true");
    const int32_t passes = window->renderPassCount;
    ASSERT_EQ(nullptr, window->runEvent(CString("update-window-bounds"), args));
    EXPECT_EQ(passes + 1, window->renderPassCount);
    EXPECT_EQ(90, rectOf(window).bottom - rectOf(window).top);
}

// A root view of 0 x 0: "x" changes the position but resizes nothing and moves nothing.
TEST_F(WindowRendererTest, AnEmptyRootViewOpensNoWindow)
{
    CWindowRenderer* window = popup("bottom", 100, 100, {{"width", 0}});
    ASSERT_NE(nullptr, window);
    EXPECT_EQ(nullptr, window->windowHandle);
    EXPECT_FALSE(window->isWindowOpen);
    ASSERT_EQ(nullptr, window->setAttrDouble(CString("x"), 55, true));
    EXPECT_EQ(55.0, window->posX);
    EXPECT_TRUE(window->isPositionChanged);
    EXPECT_EQ(0, window->sectorMap->columns());
    // A later "content-ready" with a size creates the window, once.
    ASSERT_EQ(nullptr, window->rootView->setAttrDouble(CString("width"), 50, true));
    ASSERT_EQ(nullptr, window->rootView->updateLayout());
    ASSERT_EQ(nullptr, window->runEvent(CString("content-ready")));
    ASSERT_NE(nullptr, window->windowHandle);
    platform::WindowHandle created = window->windowHandle;
    ASSERT_EQ(nullptr, window->runEvent(CString("content-ready")));
    EXPECT_EQ(created, window->windowHandle);
}

TEST_F(WindowRendererTest, ActivationClearsTheDeactivationMarkOfThePopupItBelongsTo)
{
    CWindowRenderer* window = popup("bottom", 100, 100);
    ASSERT_NE(nullptr, window);
    ASSERT_EQ(window, shared->getPopupWindow());
    ASSERT_EQ(nullptr, window->setAttrInt(CString("popup-deactivated"), 1, true));
    ASSERT_EQ(nullptr, main->runEvent(CString("activate-window")));
    EXPECT_EQ(1, window->getAttrInt("popup-deactivated"));
    ASSERT_EQ(nullptr, window->runEvent(CString("activate-window")));
    EXPECT_EQ(0, window->getAttrInt("popup-deactivated"));
}

TEST_F(WindowRendererTest, MouseExitLeavesTheWindowOnce)
{
    CView* view = opener;
    ASSERT_EQ(nullptr, shared->updateHover(view));
    main->isMouseInside = true;
    ASSERT_EQ(nullptr, main->setAttrInt(CString("is-blocked"), 1, true));
    ASSERT_EQ(nullptr, main->runEvent(CString("mouse-exit")));
    EXPECT_TRUE(main->isMouseInside);
    ASSERT_EQ(nullptr, main->setAttrInt(CString("is-blocked"), 0, true));
    uiEvents().clear();
    ASSERT_EQ(nullptr, main->runEvent(CString("mouse-exit")));
    EXPECT_FALSE(main->isMouseInside);
    EXPECT_EQ(1u, eventsNamed("mouse-exit").size());
    EXPECT_EQ(0, shared->hoverChain.count());
    ASSERT_EQ(nullptr, main->runEvent(CString("mouse-exit")));
    EXPECT_EQ(1u, eventsNamed("mouse-exit").size());
    for (const char* command : {"mouse-button-reset", "popup-position-timer"})
        EXPECT_EQ(nullptr, main->runEvent(CString(command)));
}

// Unregistering the main window of its own ends the thread's message loop, unless it is a plug-in
// window (whose loop is the host's).
TEST_F(WindowRendererTest, OnlyAStandaloneMainWindowPostsQuit)
{
    while (platform::takeQuitMessage()) {
    }
    CObject::destroyTree(roots.back());
    roots.pop_back();
    EXPECT_FALSE(platform::takeQuitMessage());

    CObject* standalone = build("Windows.xml");
    find<CWindowRenderer>(standalone, "ui.main-window.window-renderer")->isPluginVst = false;
    CObject::destroyTree(standalone);
    roots.pop_back();
    EXPECT_TRUE(platform::takeQuitMessage());
}

} // namespace
} // namespace qor::test

namespace qor::test {
namespace {

// What a renderer refuses, with the first line of the chain that the window's build returns.
TEST_F(EditorTest, RefusedWindows)
{
    struct Case {
        const char* description;
        const char* holder;
        const char* templateName;
        const char* message;
    };
    const Case cases[] = {
        {"Broken.xml", "ui.holder", "no-root-view", "Unable to find root view."},
        {"Broken.xml", "ui.holder", "no-sector-map", "Unable to locate parent view."},
        {"Broken.xml", "ui.holder", "no-shared-data", "Unable to find object 'ui.window-shared-data'"},
        {"Windows.xml", "outside", "no-bridge", "Unable to locate a suitable event bridge."},
        {"Windows.xml", "ui.main-window.opener", "no-render-timer", "Unable to find object '.render-timer'"},
        {"Windows.xml", "ui.main-window.opener", "not-a-timer", "Incompatible type of object '.render-timer'"},
    };
    for (const Case& c : cases) {
        CObject* root = build(c.description);
        ASSERT_TRUE(loadErrors.empty()) << c.description << ": " << loadErrors.front();
        CObject* holder = root->findObjectByPath(CString(c.holder));
        ASSERT_NE(nullptr, holder) << c.holder;
        const int live = CWindowRenderer::liveRendererCount();
        CObject* made = nullptr;
        const std::vector<std::string> lines =
            takeChain(holder->createChild(made, CString(c.templateName), CString("w"), true, nullptr, nullptr));
        ASSERT_FALSE(lines.empty()) << c.templateName;
        EXPECT_EQ(0u, lines[0].find(c.message)) << c.templateName << ": " << lines[0];
        CWindowRenderer* renderer = made != nullptr ? find<CWindowRenderer>(made, ".window-renderer") : nullptr;
        if (renderer != nullptr) {
            EXPECT_EQ(nullptr, renderer->windowHandle) << c.templateName;
        }
        if (made != nullptr)
            CObject::destroyTree(made);
        EXPECT_EQ(live, CWindowRenderer::liveRendererCount()) << c.templateName;
        CWindowSharedData* shared = find<CWindowSharedData>(root, "ui.window-shared-data");
        if (shared != nullptr) {
            EXPECT_EQ(1, shared->windows.count()) << c.templateName;
        }
    }
}

} // namespace
} // namespace qor::test
