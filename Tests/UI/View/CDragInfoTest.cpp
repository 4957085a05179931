// Drag tracking over the shared pointer state, and the view's pointer and control-event
// operations it stands on.
#include "UI/Window/EditorTestSupport.h"

#include "Core/Platform/PlatformUIWindow.h"
#include "UI/View/CDragInfo.h"

#include <climits>
#include <memory>

namespace qor::test {
namespace {

class DragTest : public EditorTest {
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        root = build("Input.xml");
        ASSERT_TRUE(loadErrors.empty()) << loadErrors.front();
        button = find<CView>(root, "ui.main-window.button");
        shared = find<CWindowSharedData>(root, "ui.window-shared-data");
        settings = find<CGlobalSettings>(root, "ui.global-settings");
        ASSERT_NE(nullptr, button);
        ASSERT_NE(nullptr, shared);
        ASSERT_NE(nullptr, settings);
        settings->shiftFactor = 0.25;
        settings->isTabletMode = false;
        shared->hidInfo.framePointerX = shared->hidInfo.pointerX = 200.0;
        shared->hidInfo.framePointerY = shared->hidInfo.pointerY = 300.0;
        balanceBefore = platform::cursorDisplayBalance();
    }

    // The pointer moved by dx (as a mouse event or render pass records it).
    void moveBy(double dx)
    {
        shared->hidInfo.pointerX += dx;
        shared->hidInfo.framePointerX = shared->hidInfo.pointerX;
    }

    CObject* root = nullptr;
    CView* button = nullptr;
    CWindowSharedData* shared = nullptr;
    CGlobalSettings* settings = nullptr;
    int32_t balanceBefore = 0;
};

TEST_F(DragTest, StepsScaleWithTheFineFactor)
{
    CDragInfo drag;
    for (const bool fine : {false, true}) {
        SCOPED_TRACE(fine);
        ASSERT_EQ(nullptr, drag.start(button, nullptr, false, false, false));
        moveBy(10.0);
        drag.update(fine);
        EXPECT_DOUBLE_EQ(fine ? 2.5 : 10.0, drag.stepX);
        EXPECT_DOUBLE_EQ(fine ? 2.5 : 10.0, drag.posX);
        drag.update(fine); // no event in between: no movement
        EXPECT_DOUBLE_EQ(0.0, drag.stepX);
        drag.finish();
    }
    EXPECT_EQ(0, shared->hidInfo.updateHandlers.count());
}

TEST_F(DragTest, RangeModeCutsTheStepAtItsLimits)
{
    CDragInfo drag;
    ASSERT_EQ(nullptr, drag.start(button, nullptr, false, false, false));
    drag.setRange(-5.0, 10.0);
    const struct {
        double move;
        double step;
        double position;
    } rows[] = {{12.0, 10.0, 10.0}, {1.0, 0.0, 10.0}, {-3.0, -3.0, 7.0}, {-20.0, -12.0, -5.0}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.move);
        moveBy(row.move);
        drag.update(false);
        EXPECT_DOUBLE_EQ(row.step, drag.stepX);
        EXPECT_DOUBLE_EQ(row.position, drag.posX);
    }
}

TEST_F(DragTest, LimitsFromRectsKeepTheRectanglesOverlapping)
{
    CDragInfo drag;
    drag.setLimitsFromRects(CRealRect{0, 0, 100, 100}, CRealRect{90, 90, 20, 20});
    EXPECT_DOUBLE_EQ(-110.0, drag.minX);
    EXPECT_DOUBLE_EQ(10.0, drag.maxX);
    EXPECT_DOUBLE_EQ(-110.0, drag.minY);
    EXPECT_DOUBLE_EQ(10.0, drag.maxY);
}

// A control destroyed in the middle of a hiding, restoring drag leaves the handler list, shows the
// pointer again and puts it back on the anchor.
TEST_F(DragTest, DestroyingADragMidwayShowsAndRestoresThePointer)
{
    auto drag = std::make_unique<CDragInfo>();
    ASSERT_EQ(nullptr, drag->start(button, nullptr, false, true, true));
    moveBy(30.0);
    drag->update(false);
    EXPECT_FALSE(shared->hidInfo.isPointerVisible);
    EXPECT_EQ(balanceBefore - 1, platform::cursorDisplayBalance());
    EXPECT_EQ(1, shared->hidInfo.updateHandlers.count());
    drag.reset();
    EXPECT_TRUE(shared->hidInfo.isPointerVisible);
    EXPECT_EQ(balanceBefore, platform::cursorDisplayBalance());
    EXPECT_EQ(0, shared->hidInfo.updateHandlers.count());
    EXPECT_DOUBLE_EQ(200.0, shared->hidInfo.pointerX);
    EXPECT_DOUBLE_EQ(300.0, shared->hidInfo.pointerY);
}

// The editor going away shows a pointer that a drag left hidden.
TEST_F(DragTest, ThePointerShowsAgainWhenTheEditorGoes)
{
    button->setCursorVisible(false);
    button->setCursorVisible(false);
    EXPECT_EQ(balanceBefore - 1, platform::cursorDisplayBalance()); // hidden once
    CObject::destroyTree(root);
    roots.clear();
    EXPECT_EQ(balanceBefore, platform::cursorDisplayBalance());
}

// A linked drag (a linked knob following the pressed one) measures the leader's pointer, which
// lies outside its own view; only the leader keeps the pointer inside its view.
TEST_F(DragTest, OnlyTheLeadingDragWrapsThePointer)
{
    CDragInfo leader;
    CDragInfo follower;
    ASSERT_EQ(nullptr, leader.start(button, nullptr, true, false, false));
    ASSERT_EQ(nullptr, follower.start(button, &leader, true, false, false));
    moveBy(10.0);
    leader.update(false);
    follower.update(false);
    const double x = shared->hidInfo.pointerX;
    follower.wrapCursor(false);
    EXPECT_EQ(x, shared->hidInfo.pointerX);
    EXPECT_DOUBLE_EQ(x, leader.lastX);
    leader.wrapCursor(false); // the pointer lies outside the button: it re-enters
    EXPECT_NE(x, shared->hidInfo.pointerX);
    follower.finish();
    leader.finish();
}

TEST_F(DragTest, ProgrammedPointerMovesRoundAndSkipNegativePoints)
{
    CDragInfo drag;
    ASSERT_EQ(nullptr, drag.start(button, nullptr, false, false, false));
    moveBy(7.0);
    button->setCursorPos(100.5, 20.49, false);
    EXPECT_DOUBLE_EQ(100.5, shared->hidInfo.pointerX);
    EXPECT_DOUBLE_EQ(20.49, shared->hidInfo.framePointerY);
    EXPECT_DOUBLE_EQ(drag.anchorX, drag.lastX); // the handler re-measures from the anchor
    int32_t x = 0, y = 0;
#ifndef _WIN32 // the real pointer stays on the screen
    ASSERT_TRUE(platform::getCursorPos(x, y));
    EXPECT_EQ(101, x);
    EXPECT_EQ(20, y);
#endif
    button->setCursorPos(3.0e10, 5.0, false); // held to the int32 range, not converted out of it
#ifndef _WIN32
    ASSERT_TRUE(platform::getCursorPos(x, y));
    EXPECT_EQ(INT32_MAX, x);
#endif
    button->setCursorPos(-1.0, 50.0, true);
    EXPECT_FALSE(pointerWarpFlag());
    EXPECT_DOUBLE_EQ(5.0, shared->hidInfo.pointerY);
    (void)x;
    (void)y;
}

// The base control events: hover follows mouse-enter and mouse-exit, click-through follows its
// attribute, releaseFocus takes the key focus from the window.
TEST_F(DragTest, BaseControlEvents)
{
    CView* window = find<CView>(root, "ui.main-window");
    ASSERT_EQ(nullptr, window->runEvent(CString("mouse-enter")));
    EXPECT_NE(nullptr, window->activeStates.find(CString("hover")));
    ASSERT_EQ(nullptr, window->runEvent(CString("mouse-exit")));
    EXPECT_EQ(nullptr, window->activeStates.find(CString("hover")));

    EXPECT_FALSE(button->isClickThrough);
    EXPECT_TRUE(find<CView>(root, "ui.main-window.panel.label")->isClickThrough);
    ASSERT_EQ(nullptr, button->setAttributeText(CString("is-click-through"), CString("true"), true));
    EXPECT_TRUE(button->isClickThrough);

    CWindowRenderer* renderer = find<CWindowRenderer>(root, "ui.main-window.window-renderer");
    ASSERT_EQ(nullptr, shared->setKeyFocus(renderer, button, false));
    ASSERT_EQ("ui.main-window.button", text8(shared->keyFocusViewPath));
    uiClock = 1.0;
    uiEvents().clear();
    ASSERT_EQ(nullptr, button->releaseFocus());
    EXPECT_TRUE(shared->keyFocusViewPath.isEmpty());
    EXPECT_EQ(1u, eventsNamed("blur").size());
}

} // namespace
} // namespace qor::test
