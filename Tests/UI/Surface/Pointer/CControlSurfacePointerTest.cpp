// The control surface in a window, under the pointer as the window procedure delivers it: the
// pointer is hidden while points are dragged, wraps at the edge of the surface, reappears on the
// dragged point at the release (or at the cancel that comes instead when a modal dialog blocked the
// window or the surface was disabled meanwhile), and the capture goes with the release; the
// auto-scroll moves the surrounding scrolled view for a point drag and a selection rectangle, never
// during a group drag or a freehand stroke. The pointer is the system's: natively the platform
// layer's record of it, under Windows the real one (a program of its own, so that its Wine run
// stays short).
#include "MessagePump.h"
#include "UI/View/ViewDrawTestSupport.h"
#include "UI/Window/EditorTestSupport.h"
#include "UI/Window/WindowPointerInput.h"

#include "Core/Platform/PlatformInput.h"
#include "Core/Platform/PlatformSystem.h"
#include "Core/Platform/PlatformUIWindow.h"
#include "Other/CImageSet.h"
#include "UI/Resources/CImageSetObject.h"
#include "UI/Surface/CControlSurface.h"
#include "UI/Surface/CControlSurfaceLayer.h"
#include "UI/View/CColorSwatch.h"

#include <chrono>
#include <cmath>
#include <deque>
#include <string>
#include <thread>

namespace qor::test {
namespace {

// The class records outlive every test: the creators stay registered between them.
struct SurfaceClasses {
    CObjectClass surface, layer, swatch, imageSet;
    SurfaceClasses()
    {
        CControlSurface::registerHandlers(&surface);
        CControlSurfaceLayer::registerHandlers(&layer);
        CObject::registerHandlers(&swatch);
        CImageSetObject::registerHandlers(&imageSet);
    }
};

void registerSurfaceCreator(const char* tag, CCreateFunction create, CObjectClass* record)
{
    CCreateFunction found = nullptr;
    CObjectClass* foundRecord = nullptr;
    if (!CObject::findCreator(CString(tag), found, foundRecord))
        delete CObject::registerCreator(CString(tag), create, record);
}

struct Buttons {
    bool left = true;
    bool right = false;
};

class SurfacePointerTest : public EditorTest {
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        static SurfaceClasses classes;
        registerSurfaceCreator("ui:control-surface", &CControlSurface::create, &classes.surface);
        registerSurfaceCreator("ui:control-surface-layer", &CControlSurfaceLayer::create, &classes.layer);
        registerSurfaceCreator("ui:color-swatch", &CColorSwatch::create, &classes.swatch);
        registerSurfaceCreator("test:image-set", &CImageSetObject::create, &classes.imageSet);
        root = build("Input.xml");
        ASSERT_TRUE(loadErrors.empty()) << loadErrors.front();
        main = find<CWindowRenderer>(root, "ui.main-window.window-renderer");
        shared = find<CWindowSharedData>(root, "ui.window-shared-data");
        CGlobalSettings* settings = find<CGlobalSettings>(root, "ui.global-settings");
        window = find<CView>(root, "ui.main-window");
        ASSERT_NE(nullptr, main);
        ASSERT_NE(nullptr, shared);
        ASSERT_NE(nullptr, settings);
        ASSERT_NE(nullptr, window);
        ASSERT_TRUE(main->isWindowOpen);
        settings->isTabletMode = false;
        // A programmed pointer move of an earlier test leaves no move to ignore.
        pointerWarpFlag() = false;
        // The markers' images (10 x 10) in the shared tree, as the skin's image sets are.
        CObject* sets = make(CObject::sharedObject(), "core:object", "is", {});
        auto* tiles = dynamic_cast<CImageSetObject*>(make(sets, "test:image-set", "surface", {}));
        ASSERT_NE(nullptr, tiles);
        tiles->imageSet = new CImageSet();
        for (int32_t k = 0; k <= 3; ++k)
            tiles->imageSet->setImage(k, blockImage(10, 10, 90, 90));
        auto* swatch = dynamic_cast<CColorSwatch*>(make(window, "ui:color-swatch", "swatch", {}));
        ASSERT_NE(nullptr, swatch);
        swatch->colors.findOrInsert(uint64_t(0))->value = CString("CSSliderBar");
        balanceBefore = platform::cursorDisplayBalance();
    }

    CObject* make(CObject* parent, const char* tag, const char* name, const Attrs& attrs)
    {
        CAttrMap args;
        for (const auto& [key, value] : attrs)
            args.findOrInsert(CString(key))->value.setFromText(value);
        CObject* made = nullptr;
        const std::vector<std::string> errors =
            takeChain(parent->createChild(made, CString(tag), CString(name), false, nullptr, &args));
        EXPECT_TRUE(errors.empty()) << name << ": " << errors.front();
        return made;
    }

    // A surface of 160 x 100 in parent at the given outer border, with one editable point at the
    // middle; more attributes may follow.
    CControlSurface* surface(CView* parent, const char* border, const Attrs& more = {})
    {
        Attrs attrs = {{"placement", "overlay"},
                       {"outer-border", border},
                       {"width", "160"},
                       {"height", "100"},
                       {"timer-tag", "core:timer"},
                       {"color-swatch", "ui.main-window.swatch"},
                       {"image-set", "shared::is.surface"},
                       {"is-intercepting", "true"},
                       {"is-selection-area-enabled", "true"}};
        attrs.insert(attrs.end(), more.begin(), more.end());
        auto* s = dynamic_cast<CControlSurface*>(make(parent, "ui:control-surface", "surface", attrs));
        if (s == nullptr)
            return nullptr;
        make(s, "ui:control-surface-layer", "a", {{"point-count", "1"}, {"kind", "point"}, {"is-editable", "true"}});
        placePoint(s, 0.5);
        return s;
    }
    // Puts the point at x (a fraction of the graph), half-way up, and lays the window out.
    void placePoint(CControlSurface* s, double x)
    {
        CControlSurfacePoint& point = s->layerAt(0)->points[0];
        point.x = x;
        point.y = 0.5;
        EXPECT_EQ(nullptr, window->updateArea());
        EXPECT_EQ(nullptr, s->rebuildDrawnPoints());
    }
    // The point's marker centre in window pixels.
    double markerX(CControlSurface* s) { return s->totalRect.x + s->hitRecords.at(0).x; }
    double markerY(CControlSurface* s) { return s->totalRect.y + s->hitRecords.at(0).y; }

    // A button pressed or released, or a move, at a window pixel, with the buttons held after it.
    void button(double x, double y, bool down, Buttons held, int32_t which = 'L')
    {
        ASSERT_TRUE(takeChain(sendPointerInput(*main, "mouse-button", x, y,
                                               {{"button", which},
                                                {"is-button-down", down ? 1 : 0},
                                                {"is-button-l", held.left ? 1 : 0},
                                                {"is-button-r", held.right ? 1 : 0}}))
                        .empty());
    }
    void move(double x, double y, Buttons held = {})
    {
        ASSERT_TRUE(
            takeChain(sendPointerInput(*main, "mouse-move", x, y,
                                       {{"is-button-l", held.left ? 1 : 0}, {"is-button-r", held.right ? 1 : 0}}))
                .empty());
    }
    // Where the system has the pointer, in window pixels.
    std::pair<int32_t, int32_t> systemPointer()
    {
        EXPECT_EQ(nullptr, main->updateActualPosition());
        int32_t x = 0;
        int32_t y = 0;
        EXPECT_TRUE(platform::getCursorPos(x, y));
        return {x - int32_t(std::lround(main->actualX)), y - int32_t(std::lround(main->actualY))};
    }

    // The modal dialog of the opener, which blocks the main window.
    CWindowRenderer* openDialog()
    {
        CView* opener = find<CView>(root, "ui.main-window.opener");
        if (opener == nullptr)
            return nullptr;
        CAttrMap& record = runtime.emplace_back();
        record[CString("window-alignment")].setFromText("bottom");
        CView* made = nullptr;
        const std::vector<std::string> errors =
            takeChain(opener->createChild(made, CString("dialog"), CString("dialog"), true, &record, nullptr));
        EXPECT_TRUE(errors.empty()) << errors.front();
        return made != nullptr ? find<CWindowRenderer>(made, ".window-renderer") : nullptr;
    }

    CObject* root = nullptr;
    CWindowRenderer* main = nullptr;
    CWindowSharedData* shared = nullptr;
    CView* window = nullptr;
    int32_t balanceBefore = 0;
    std::deque<CAttrMap> runtime;
};

// A point dragged out of the surface: the pointer is hidden from the first step, re-enters at the
// opposite edge, and at the release shows again on the point where it grabbed it (the point has
// gone to the graph's right edge); the window lets the pointer go.
TEST_F(SurfacePointerTest, ADraggedPointHidesWrapsAndRestoresThePointer)
{
    CControlSurface* s = surface(window, "L110 T65");
    ASSERT_NE(nullptr, s);
    const double x0 = markerX(s);
    const double y0 = markerY(s);
    button(x0, y0, true, {});
    EXPECT_EQ(main->windowHandle, platform::captureWindow());
    ASSERT_EQ(s->selection.size(), 1u);
    move(x0 + 10.0, y0);
    EXPECT_EQ(platform::cursorDisplayBalance(), balanceBefore - 1);
    EXPECT_FALSE(shared->hidInfo.isPointerVisible);
    EXPECT_NEAR(s->layerAt(0)->points[0].x, 0.5 + 10.0 / 160.0, 1e-9);

    // Past the surface's right edge (window x 270): the pointer comes back at its left edge.
    move(280.0, y0);
    EXPECT_EQ(systemPointer(), (std::pair<int32_t, int32_t>{110, int32_t(std::lround(y0))}));
    EXPECT_EQ(s->layerAt(0)->points[0].x, 1.0);
    EXPECT_EQ(platform::cursorDisplayBalance(), balanceBefore - 1);

    button(110.0, y0, false, {.left = false});
    EXPECT_EQ(nullptr, platform::captureWindow());
    EXPECT_EQ(shared->pressedButton, '?');
    EXPECT_EQ(platform::cursorDisplayBalance(), balanceBefore);
    EXPECT_TRUE(shared->hidInfo.isPointerVisible);
    const auto [px, py] = systemPointer();
    EXPECT_NEAR(px, s->totalRect.x + s->plotX + s->plotWidth - 1.0, 1.0);
    EXPECT_NEAR(py, y0, 1.0);
    EXPECT_FALSE(s->isPointDragArmed);
}

// A drag whose release cannot reach the surface: a modal dialog opened while the button was held
// blocks the window, or the surface was disabled meanwhile. The window cancels the surface at the
// release, which ends the drag as the release would: the point stays where it was dragged, the
// pointer shows again on it and the window lets it go. Once the window takes input again, the next
// drag works as any other.
TEST_F(SurfacePointerTest, ADragEndsWhenTheWindowIsBlockedOrTheSurfaceDisabledMeanwhile)
{
    enum Meanwhile { DialogOpens, Disabled };
    const struct Row {
        const char* name;
        Meanwhile meanwhile;
        bool groupDrag; // both buttons held after the first move: the bandwidth is dragged
    } rows[] = {{"a point drag, a dialog opens", DialogOpens, false},
                {"a point drag, disabled", Disabled, false},
                {"a group drag, a dialog opens", DialogOpens, true}};
    int k = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string name = "box" + std::to_string(k++);
        auto* box = dynamic_cast<CView*>(
            make(window, "ui:view", name.c_str(), {{"placement", "overlay"}, {"width", "full"}, {"height", "full"}}));
        ASSERT_NE(nullptr, box);
        CControlSurface* s = surface(box, "L110 T65");
        ASSERT_NE(nullptr, s);
        CControlSurfacePoint& point = s->layerAt(0)->points[0];
        const double x0 = markerX(s);
        const double y0 = markerY(s);
        move(x0, y0, {.left = false});
        button(x0, y0, true, {});
        move(x0 + 10.0, y0);
        if (row.groupDrag) {
            // The group drag starts where the pointer is and goes 20 pixels.
            move(x0 + 10.0, y0, {.left = true, .right = true});
            move(x0 + 30.0, y0, {.left = true, .right = true});
            ASSERT_TRUE(s->isGroupDragActive);
            ASSERT_NEAR(point.bandwidth, 20.0 / 160.0, 1e-9);
        }
        ASSERT_FALSE(shared->hidInfo.isPointerVisible);
        ASSERT_EQ(platform::cursorDisplayBalance(), balanceBefore - 1);
        const double draggedX = point.x;
        const double draggedBandwidth = point.bandwidth;
        ASSERT_NEAR(draggedX, 0.5 + 10.0 / 160.0, 1e-9);

        CWindowRenderer* dialog = nullptr;
        if (row.meanwhile == DialogOpens) {
            dialog = openDialog();
            ASSERT_NE(nullptr, dialog);
            ASSERT_TRUE(main->getAttrBool("is-blocked"));
        } else {
            ASSERT_EQ(nullptr, box->setDisabled(true));
        }
        button(x0 + 40.0, y0, false, {.left = false});

        EXPECT_FALSE(s->isPointDragArmed);
        EXPECT_FALSE(s->isGroupDragActive);
        EXPECT_EQ(point.x, draggedX);
        EXPECT_EQ(point.bandwidth, draggedBandwidth);
        EXPECT_EQ(nullptr, platform::captureWindow());
        EXPECT_EQ(shared->pressedButton, '?');
        EXPECT_TRUE(shared->hidInfo.isPointerVisible);
        EXPECT_EQ(platform::cursorDisplayBalance(), balanceBefore);
        // The pointer is back on the point where the press grabbed it.
        const auto [px, py] = systemPointer();
        EXPECT_NEAR(px, x0 + 10.0, 1.0);
        EXPECT_NEAR(py, y0, 1.0);

        if (dialog != nullptr) {
            CObject::destroyTree(dialog->rootView);
            ASSERT_FALSE(main->getAttrBool("is-blocked"));
        } else {
            ASSERT_EQ(nullptr, box->setDisabled(false));
        }
        placePoint(s, draggedX);
        const double x1 = markerX(s);
        move(x1, y0, {.left = false});
        button(x1, y0, true, {});
        move(x1 - 20.0, y0);
        EXPECT_FALSE(shared->hidInfo.isPointerVisible);
        button(x1 - 20.0, y0, false, {.left = false});
        EXPECT_NEAR(point.x, draggedX - 20.0 / 160.0, 1e-9);
        EXPECT_FALSE(s->isPointDragArmed);
        EXPECT_TRUE(shared->hidInfo.isPointerVisible);
        EXPECT_EQ(platform::cursorDisplayBalance(), balanceBefore);
        EXPECT_EQ(nullptr, platform::captureWindow());
        CObject::destroyTree(box);
        EXPECT_EQ(nullptr, window->updateArea());
    }
}

// Under the system's own mouse (Windows): a point dragged by the left button whose release never
// reaches the window (taken out of its queue, as a release that went where the window's thread
// does not see it). A tick of the window's render timer while the button is held leaves the drag
// running; once the system reports the button up, the next tick ends the drag as a cancel: the
// point stays where it was dragged, the pointer shows again where the drag left it and the window
// lets it go. With the buttons swapped for left-handed use, a press of the physical right button
// (a left press under Windows, a right one under Wine, which does not swap the messages) is held
// across a tick just the same, and ends at the tick after its lost release.
TEST_F(SurfacePointerTest, ADragWhoseReleaseIsLostEndsOnceTheSystemReportsTheButtonUp)
{
    constexpr uint32_t kLeftUp = 0x0202;
    constexpr uint32_t kRightUp = 0x0205;
    CControlSurface* s = surface(window, "L110 T65");
    ASSERT_NE(nullptr, s);
    CControlSurfacePoint& point = s->layerAt(0)->points[0];
    if (!platform::injectMouse(platform::MouseInput::Move, int(main->actualX) + 2, int(main->actualY) + 2))
        GTEST_SKIP() << "no system mouse input to inject into";
    // Each row presses somewhere else, so that no press makes a double click with the one before.
    const struct Row {
        const char* name;
        bool swapped;
        double at; // where the point starts, as a fraction of the graph
    } rows[] = {{"left button", false, 0.3}, {"buttons swapped", true, 0.6}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        placePoint(s, row.at);
        ASSERT_EQ(nullptr, main->updateActualPosition());
        const double wx = markerX(s), wy = markerY(s);
        const int x0 = int(std::lround(main->actualX + wx));
        const int y0 = int(std::lround(main->actualY + wy));
        const bool wasSwapped = platform::swapMouseButtons(row.swapped);
        const auto down = row.swapped ? platform::MouseInput::RightDown : platform::MouseInput::LeftDown;
        const auto up = row.swapped ? platform::MouseInput::RightUp : platform::MouseInput::LeftUp;
        auto tick = [&] { EXPECT_TRUE(takeChain(main->runEvent(CString("render-timer"))).empty()); };

        ASSERT_TRUE(platform::injectMouse(platform::MouseInput::Move, x0, y0));
        ASSERT_TRUE(platform::injectMouse(down, x0, y0));
        EXPECT_TRUE(pumpUntil([&] { return shared->pressedButton != '?'; })) << "the press did not arrive";
        const int32_t pressed = shared->pressedButton;
        EXPECT_TRUE(pressed == 'L' || (row.swapped && pressed == 'R')) << char(pressed);
        ASSERT_TRUE(platform::injectMouse(platform::MouseInput::Move, x0 + 10, y0));
        if (pressed == 'L') {
            EXPECT_TRUE(pumpUntil([&] { return point.x > row.at; })) << "the drag did not move the point";
            EXPECT_FALSE(shared->hidInfo.isPointerVisible);
        } else {
            pumpFor(50);
        }
        const double dragged = point.x;
        tick();
        EXPECT_EQ(pressed, shared->pressedButton) << "a tick while the button is held";

        // The release, lost: it never reaches the window.
        ASSERT_TRUE(platform::injectMouse(up, x0 + 10, y0));
        bool lost = false;
        platform::PostedMessage message;
        for (int i = 0; i < 100 && !lost; ++i) {
            if (platform::takePostedMessage(main->windowHandle, &message))
                lost = message.message == (pressed == 'L' ? kLeftUp : kRightUp);
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_TRUE(lost) << "no release to lose";
        tick();

        EXPECT_EQ('?', shared->pressedButton);
        EXPECT_FALSE(s->isPointDragArmed);
        EXPECT_EQ(point.x, dragged);
        EXPECT_EQ(nullptr, platform::captureWindow());
        EXPECT_TRUE(shared->hidInfo.isPointerVisible);
        EXPECT_EQ(platform::cursorDisplayBalance(), balanceBefore);
        const auto [px, py] = systemPointer();
        EXPECT_NEAR(px, wx + 10.0, 1.0) << "the pointer shows again where the drag left it";
        EXPECT_NEAR(py, wy, 1.0);
        platform::swapMouseButtons(wasSwapped);
    }
}

// A selection rectangle leaves the pointer visible and where it is and is drawn again at each
// step; the release lets the pointer go.
TEST_F(SurfacePointerTest, ASelectionRectangleLeavesThePointerAlone)
{
    CControlSurface* s = surface(window, "L110 T65");
    ASSERT_NE(nullptr, s);
    button(130.0, 80.0, true, {});
    ASSERT_TRUE(s->isSelectionAreaActive);
    // Each step of the rectangle, and its end, has the surface drawn again.
    s->isWhollyDirty = false;
    move(160.0, 100.0);
    EXPECT_TRUE(s->isWhollyDirty);
    EXPECT_EQ(platform::cursorDisplayBalance(), balanceBefore);
    EXPECT_EQ(s->selectionRect[2], 31.0);
    s->isWhollyDirty = false;
    button(160.0, 100.0, false, {.left = false});
    EXPECT_TRUE(s->isWhollyDirty);
    EXPECT_EQ(nullptr, platform::captureWindow());
    EXPECT_EQ(platform::cursorDisplayBalance(), balanceBefore);
    EXPECT_FALSE(s->isSelectionAreaActive);
}

// The auto-scroll of a surface twice as wide as the scrolled view that shows it (content 160
// pixels, 80 visible: ratio 0.5), one tick of its timer after each gesture. A point dragged
// towards the visible part's right edge and a selection rectangle whose pointer stands there
// scroll the view; a group drag and a freehand stroke do not, even with the points still to be
// brought into view.
TEST_F(SurfacePointerTest, TheAutoScrollRunsForPointsAndRectanglesOnly)
{
    auto* graph = dynamic_cast<CView*>(make(window, "ui:view", "graph",
                                            {{"placement", "overlay"},
                                             {"outer-border", "L110 T65"},
                                             {"width", "80"},
                                             {"height", "100"},
                                             {"compact-width", "160"},
                                             {"is-scrollable", "true"},
                                             {"is-auto-ratio", "true"}}));
    ASSERT_NE(nullptr, graph);
    CControlSurface* s = surface(graph, "L0 T0",
                                 {{"scroller-base-view-x", "ui.main-window.graph"},
                                  {"is-freehand-mode-allowed", "true"},
                                  {"freehand-right-button-delta", "1000"}});
    ASSERT_NE(nullptr, s);
    ASSERT_EQ(s->scrollerBaseViewX, graph);
    ASSERT_NEAR(graph->getAttrDouble(CString("ratio-x")), 0.5, 1e-9);

    enum Gesture { Points, Rectangle, GroupDrag, Freehand };
    struct Row {
        const char* name;
        Gesture gesture;
        bool scrolls;
    } rows[] = {{"points", Points, true},
                {"rectangle", Rectangle, true},
                {"group drag", GroupDrag, false},
                {"freehand", Freehand, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_EQ(nullptr, graph->setAttrDouble(CString("offset-x"), 0.0, true));
        s->selection.clear();
        placePoint(s, 0.25);
        s->autoScrollPending = false;
        const double x0 = markerX(s);
        const double y0 = markerY(s);
        // The release before put the pointer back on its point: the window ignores the move that
        // this makes, here this one.
        move(x0, y0, {.left = false});
        // 30 pixels to the right: 10 pixels from the visible part's right edge (window x 190).
        switch (row.gesture) {
        case Points:
            button(x0, y0, true, {});
            move(x0 + 30.0, y0);
            break;
        case Rectangle:
            button(120.0, 80.0, true, {});
            move(180.0, 120.0);
            break;
        case GroupDrag:
            button(x0, y0, true, {});
            move(x0 + 30.0, y0);
            move(x0 + 30.0, y0, {.left = true, .right = true});
            ASSERT_TRUE(s->isGroupDragActive);
            break;
        case Freehand:
            button(x0, y0, true, {});
            move(x0 + 30.0, y0);
            button(x0 + 30.0, y0, false, {.left = false});
            button(x0 + 30.0, y0, true, {.left = false, .right = true}, 'R');
            ASSERT_TRUE(s->isFreehandActive);
            break;
        }
        ASSERT_TRUE(s->autoScrollPending || row.gesture == Rectangle);
        const double rectangleBefore = s->selectionRect[2];
        ASSERT_EQ(nullptr, s->runEvent(CString("auto-scroll-timer")));
        const double offset = graph->getAttrDouble(CString("offset-x"));
        if (row.scrolls) {
            // The point (or pointer) at content x 70 + 20 beyond the visible 80: target 10 / 160,
            // 15 % of the way.
            EXPECT_NEAR(offset, 0.15 * 10.0 / 160.0, 1e-9);
        } else {
            EXPECT_EQ(offset, 0.0);
        }
        if (row.gesture == Rectangle) {
            // The content scrolls under the pointer, which stands still: at the next tick the
            // rectangle reaches as far into the content as the view scrolled.
            EXPECT_EQ(nullptr, window->updateArea());
            ASSERT_EQ(nullptr, s->runEvent(CString("auto-scroll-timer")));
            EXPECT_NEAR(s->selectionRect[2], rectangleBefore + offset * 160.0, 1e-6);
        }
        // Done: every button up.
        if (row.gesture == Freehand)
            button(x0 + 30.0, y0, false, {.left = false}, 'R');
        else
            button(x0 + 30.0, y0, false, {.left = false});
        EXPECT_EQ(nullptr, platform::captureWindow());
    }
}

} // namespace
} // namespace qor::test
