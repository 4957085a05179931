// The control surface under the pointer: presses, moves and releases as the window renderer sends
// them (the pointer's frame position in the shared pointer state moves with each event), the undo
// steps that gestures leave, the locks, limits and the group drag, the hover test and the wheel.
#include "SurfaceTestSupport.h"

#include "UI/Window/CGlobalSettings.h"
#include "UI/Window/CWindowSharedData.h"

#include "UI/View/CDrawItem.h"
#include "UI/View/CViewCommand.h"

#include <cmath>
#include <functional>
#include <limits>

namespace qor::test {
namespace {

struct Keys {
    bool ctrl = false;
    bool alt = false;
    bool shift = false;
    bool right = false;
    bool doubleClick = false;
};

class SurfaceEventsTest : public SurfaceTest {
protected:
    void SetUp() override
    {
        SurfaceTest::SetUp();
        CWindowSharedData::registerHandlers(&sharedClass);
        CGlobalSettings::registerHandlers(&settingsClass);
        CCreateFunction create = nullptr;
        CObjectClass* found = nullptr;
        if (!CObject::findCreator(CString("ui:window-shared-data"), create, found))
            delete CObject::registerCreator(CString("ui:window-shared-data"), &CWindowSharedData::create, &sharedClass);
        if (!CObject::findCreator(CString("ui:global-settings"), create, found))
            delete CObject::registerCreator(CString("ui:global-settings"), &CGlobalSettings::create, &settingsClass);
        // Single-group parameters: an undo step carries no group names.
        defineParam("px", {-80.0, -40.0, 0.0, 40.0, 80.0}, true);
        defineParam("py", {0.0, 0.0, 0.0, 0.0, 0.0}, true);
        defineParam("pbw", {-100.0, -100.0, -100.0, -100.0, -100.0}, true);
        defineParam("pcount", {3.0}, true, "cvt-real", 0.0, 10.0);
        defineParam("pfm", {0.0, 0.0, 0.0, 0.0, 0.0}, true, "cvt-real", 0.0, 10.0);
        defineParam("pprev", {0.0, 0.0, 0.0, 0.0, 0.0}, true, "cvt-real", 0.0, 10.0);
        // A simple-xy curve of three points at x -100, 0, 100 (normalised 0, 0.5, 1); one value an
        // element, so every y reads 0.
        defineParam("pxy", {-100.0, 0.0, 100.0}, true);
        defineParam("pff", {0.0}, true, "cvt-real", 0.0, 1.0);
        start();
    }
    // A surface with layer "a" (count, x, y, bw) on a 200 x 100 graph; more surface and layer
    // attributes may follow.
    void build(Attrs surfaceAttrs = {}, Attrs layerAttrs = {}, bool withY = true)
    {
        editor = &openSurfaceEditor({"px", "py", "pbw", "pcount", "pfm", "pprev"});
        shared = make<CWindowSharedData>(editor->ui, "ui:window-shared-data", "window-shared-data", {});
        settings = make<CGlobalSettings>(editor->ui, "ui:global-settings", "global-settings",
                                         {{"mouse-wheel-precision", "0.5"}, {"shift-key-precision", "0.5"}});
        Attrs attrs = {{"interface-client", "ui.interface-client"}, {"is-selection-area-enabled", "true"}};
        attrs.insert(attrs.end(), surfaceAttrs.begin(), surfaceAttrs.end());
        s = surface(attrs);
        ASSERT_NE(nullptr, s);
        a = layer(s, "a", layerAttrs);
        count = bound(a, "ui-param-count", "bpcount");
        x = bound(a, "ui-param-x", "bpx");
        y = withY ? bound(a, "ui-param-y", "bpy") : nullptr;
        bw = bound(a, "ui-param-bw", "bpbw");
        // The instance outlives an editor: every build starts from the defaults.
        for (CUIParam* p : {count, x, y, bw}) {
            if (p != nullptr)
                p->resetToDefault(-1, false, false, -1);
        }
        pumpPending();
        place();
    }
    // A simple-xy surface with layer "a" holding the three-point curve "pxy", placed on its graph;
    // the curve's UI parameter goes to xy.
    void buildSimpleXY(CUIParam*& xy)
    {
        editor = &openSurfaceEditor({"pxy"});
        shared = make<CWindowSharedData>(editor->ui, "ui:window-shared-data", "window-shared-data", {});
        s = surface({{"interface-client", "ui.interface-client"}, {"is-simple-xy-param-mode", "true"}});
        ASSERT_NE(nullptr, s);
        a = layer(s, "a");
        xy = bound(a, "ui-param-xy", "bpxy");
        xy->resetToDefault(-1, false, false, -1);
        pumpPending();
        place();
        ASSERT_EQ(rec(s, 0).pointCount, 3);
    }
    // Filter types for layer "a" (built with "filter-mode-value-list" "ui.modes"): a list of two
    // leading entries and four types, the modes 3, 0 and 1 on the three points.
    void addFilterTypes()
    {
        modes = manualList(editor->ui, "modes", "", {"Remove", "---", "Off", "Bell", "Shelf", "Cut"});
        modes->fixedCount = 2;
        fm = bound(a, "ui-param-filter-mode", "bpfm");
        prev = bound(a, "ui-param-prev-filter-mode", "bpprev");
        for (int32_t i = 0; i < 3; ++i) {
            CParamValueRecord mode;
            mode.v[0] = i == 0 ? 3.0 : i == 1 ? 0.0 : 1.0;
            fm->setStoredValues(i, mode, -1);
        }
        pumpPending();
    }
    int32_t modeOf(int32_t i) { return int32_t(std::lround(fm->getStoredValues(i).v[0])); }
    static void fill(CAttrMap& args, std::initializer_list<std::pair<const char*, double>> values)
    {
        for (const auto& [name, value] : values)
            args[CString(name)].setDouble(value);
    }
    // The graph and one 10 x 10 marker per point where the layout puts them.
    void place()
    {
        s->plotX = 0.0;
        s->plotY = 0.0;
        s->plotWidth = 200.0;
        s->plotHeight = 100.0;
        s->hitRecords.clear();
        for (size_t l = 0; l < s->layers.size(); ++l) {
            const CControlSurfaceRecord& r = *s->layers[l];
            for (int32_t i = 0; i < r.pointCount; ++i) {
                CPointHitRecord hit;
                hit.layer = int32_t(l);
                hit.point = i;
                hit.x = r.points[size_t(i)].x * 199.0;
                hit.y = (1.0 - r.points[size_t(i)].y) * 100.0;
                hit.left = hit.x - 5.0;
                hit.top = hit.y - 5.0;
                hit.width = 10.0;
                hit.height = 10.0;
                s->hitRecords.push_back(hit);
            }
        }
    }
    void event(CAttrMap& args, double px, double py, const Keys& keys)
    {
        shared->hidInfo.framePointerX = px;
        shared->hidInfo.framePointerY = py;
        args[CString("x")].setDouble(px);
        args[CString("y")].setDouble(py);
        args[CString("is-ctrl")].setFromText(keys.ctrl ? "true" : "false");
        args[CString("is-alt")].setFromText(keys.alt ? "true" : "false");
        args[CString("is-shift")].setFromText(keys.shift ? "true" : "false");
        args[CString("is-double-click")].setFromText(keys.doubleClick ? "true" : "false");
        args[CString("button")].setInt(76);
        args[CString("is-button-l")].setFromText(true ? "true" : "false");
        args[CString("is-button-r")].setFromText(keys.right ? "true" : "false");
    }
    void press(double px, double py, Keys keys = {})
    {
        CAttrMap args;
        event(args, px, py, keys);
        ASSERT_EQ(nullptr, s->onMousePress(args));
    }
    void move(double px, double py, Keys keys = {})
    {
        CAttrMap args;
        event(args, px, py, keys);
        ASSERT_EQ(nullptr, s->onMouseMove(args));
    }
    void release(double px, double py)
    {
        CAttrMap args;
        event(args, px, py, {});
        ASSERT_EQ(nullptr, s->onMouseRelease(args));
        pumpPending();
    }
    // Where point i of layer 0 was laid out (the markers stay until place runs again).
    double px(int32_t i) { return s->hitRecords[size_t(i)].x; }
    double py(int32_t i) { return s->hitRecords[size_t(i)].y; }
    std::vector<std::string> undoSteps()
    {
        int32_t position = 0;
        return history(base, position);
    }

    void pressR(double px, double py)
    {
        CAttrMap args;
        event(args, px, py, {.right = true});
        ASSERT_EQ(nullptr, s->onMousePressR(args));
    }
    // The cancel the window sends instead of a release ("mouse-cancel" or "mouse-cancel-r").
    void cancel(const char* event)
    {
        ASSERT_EQ(nullptr, s->runEvent(CString(event)));
        pumpPending();
    }

    CObjectClass sharedClass, settingsClass;
    CGlobalSettings* settings = nullptr;
    Editor* editor = nullptr;
    CWindowSharedData* shared = nullptr;
    CControlSurface* s = nullptr;
    CControlSurfaceLayer* a = nullptr;
    CUIParam* count = nullptr;
    CUIParam* x = nullptr;
    CUIParam* y = nullptr;
    CUIParam* bw = nullptr;
    CUIParam* fm = nullptr;
    CUIParam* prev = nullptr;
    CValueList* modes = nullptr;
};

TEST_F(SurfaceEventsTest, AClickOnAnUnselectedPointSelectsItAloneAndLeavesNoUndoStep)
{
    build();
    ASSERT_EQ(rec(s, 0).pointCount, 3);
    s->selection = {{0, 0}, {0, 2}};
    const size_t before = undoSteps().size();
    const std::vector<double> xs = values(x, 3);
    press(px(1), py(1));
    // Less than a pixel from the anchor: nothing moves.
    move(px(1) + 0.6, py(1) + 0.6);
    release(px(1) + 0.6, py(1) + 0.6);
    EXPECT_EQ(s->selection, (std::vector<CPointRef>{{0, 1}}));
    EXPECT_EQ(values(x, 3), xs);
    EXPECT_EQ(undoSteps().size(), before);
    EXPECT_FALSE(s->isPointDragArmed);
}

TEST_F(SurfaceEventsTest, AGestureIsOneUndoStepTitledByWhatItMoved)
{
    struct Row {
        const char* name;
        bool withY;
        std::vector<CPointRef> selected;
        const char* title;
    } rows[] = {{"one point, x and y", true, {}, "Control point position change"},
                {"two points", true, {{0, 0}, {0, 1}}, "Control points group position change"},
                {"one parameter", false, {}, "px change"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        build({}, {}, row.withY);
        s->selection = row.selected;
        const size_t before = undoSteps().size();
        const double x0 = px(1);
        const double y0 = py(1);
        press(x0, y0);
        move(x0 + 10.0, y0 - 10.0);
        move(x0 + 20.0, y0 - 20.0);
        release(x0 + 20.0, y0 - 20.0);
        const std::vector<std::string> steps = undoSteps();
        ASSERT_EQ(steps.size(), before + 1);
        EXPECT_EQ(steps.back(), row.title);
        // 20 pixels of a 200-pixel graph: a tenth of the range.
        EXPECT_NEAR(x->getConvertedValues(1).v[0], norm(-40.0) + 0.1, 1e-9);
        closeEditors();
    }
}

// A press while a drag runs (its release went to another window) ends that drag as its release
// would: its undo step is made before the new gesture starts.
TEST_F(SurfaceEventsTest, APressWhileADragRunsEndsThatDragAsAStep)
{
    build();
    const size_t before = undoSteps().size();
    const double x0 = px(1);
    const double y0 = py(1);
    press(x0, y0);
    move(x0 + 10.0, y0 - 10.0);
    move(x0 + 20.0, y0 - 20.0);
    EXPECT_EQ(undoSteps().size(), before);
    press(x0 + 20.0, y0 - 20.0);
    pumpPending();
    std::vector<std::string> steps = undoSteps();
    ASSERT_EQ(steps.size(), before + 1);
    EXPECT_EQ(steps.back(), "Control point position change");
    EXPECT_TRUE(s->isPointDragArmed) << "the new press starts its own gesture";
    release(x0 + 20.0, y0 - 20.0);
    EXPECT_FALSE(s->isPointDragArmed);
    EXPECT_EQ(undoSteps().size(), before + 1) << "the second press moved nothing";
    EXPECT_NEAR(x->getConvertedValues(1).v[0], norm(-40.0) + 0.1, 1e-9);
}

// The window cancels the surface instead of releasing it when the release went elsewhere or the
// surface can no longer take it (disabled, or its window blocked by a modal window since the
// press). The cancel ends each gesture as the release would: what it moved stays where it was
// dragged and makes the release's one undo step, the drags end and the pointer shows again, the
// update tick stops sending, the held updates come back soon, and the described "mouse-cancel"
// commands run instead of the "mouse-release" ones. It is no click: the selection a release there
// would make (the points inside a rectangle; with the right button on empty ground, the current
// layer's points), the zoom to an Alt rectangle and the reset of a click on empty ground do not
// happen.
TEST_F(SurfaceEventsTest, ACancelEndsEachGestureAsTheReleaseWouldButActsAsNoClick)
{
    const Attrs freehand = {{"is-freehand-mode-allowed", "true"}, {"freehand-right-button-delta", "3"}};
    CView* zoomView = nullptr;
    CUIParam* reset = nullptr;
    struct Row {
        const char* name;
        Attrs attrs;
        std::function<void()> gesture; // from the press to the last move
        const char* cancel;
        const char* step;                 // the undo step the gesture makes, or none
        std::vector<CPointRef> selection; // after the cancel
        std::function<void()> kept;       // what the gesture did that stays, what a click would do that did not
    };
    const Row rows[] = {
        {"a point dragged",
         {},
         [&] {
             press(px(1), py(1));
             move(px(1) + 10.0, py(1) - 10.0);
             move(px(1) + 20.0, py(1) - 20.0);
             ASSERT_FALSE(shared->hidInfo.isPointerVisible) << "the drag hides the pointer";
         },
         "mouse-cancel",
         "Control point position change",
         {{0, 1}},
         [&] { EXPECT_NEAR(x->getConvertedValues(1).v[0], norm(-40.0) + 0.1, 1e-9); }},
        {"a group drag",
         {},
         [&] {
             s->selection = {{0, 0}, {0, 1}};
             press(px(0), py(0));
             // Both buttons down: the first move anchors the group drag, the second goes 50 pixels.
             move(px(0) + 50.0, py(0), {.right = true});
             move(px(0) + 100.0, py(0), {.right = true});
             ASSERT_TRUE(s->isGroupDragActive);
             ASSERT_FALSE(shared->hidInfo.isPointerVisible) << "the drag hides the pointer";
         },
         "mouse-cancel",
         "pbw change",
         {{0, 0}, {0, 1}},
         [&] {
             EXPECT_NEAR(bw->getConvertedValues(0).v[0], 0.25, 1e-12);
             EXPECT_NEAR(bw->getConvertedValues(1).v[0], 0.25, 1e-12);
         }},
        {"a selection rectangle",
         {},
         [&] {
             s->selection = {{0, 0}};
             press(150.0, 5.0);
             move(40.0, 95.0);
             ASSERT_TRUE(s->isSelectionAreaActive);
         },
         "mouse-cancel",
         nullptr,
         {},
         [] {}},
        {"an Alt rectangle",
         {{"is-zooming-enabled", "true"}},
         [&] {
             zoomView = make<CView>(rootView, "ui:view", "zoomx", {{"min-ratio-x", "0.1"}});
             ASSERT_EQ(nullptr, zoomView->setAttrDouble(CString("ratio-x"), 1.0, true));
             s->scrollerBaseViewX = zoomView;
             press(40.0, 20.0, {.alt = true});
             move(100.0, 60.0, {.alt = true});
             ASSERT_TRUE(s->isZoomRectActive);
         },
         "mouse-cancel",
         nullptr,
         {},
         [&] {
             EXPECT_EQ(zoomView->getAttrDouble(CString("ratio-x")), 1.0);
             EXPECT_EQ(zoomView->getAttrDouble(CString("offset-x")), 0.0);
         }},
        {"a click on empty ground",
         {},
         [&] {
             reset = bound(a, "ui-param-reset", "bpfm");
             CParamValueRecord three;
             three.v[0] = 3.0;
             reset->setStoredValues(0, three, -1);
             pumpPending();
             press(150.0, 5.0);
         },
         "mouse-cancel",
         nullptr,
         {},
         [&] { EXPECT_EQ(reset->getStoredValues(0).v[0], 3.0) << "not reset"; }},
        {"a freehand stroke",
         freehand,
         [&] {
             pressR(100.0, 40.0);
             move(120.0, 60.0, {.right = true});
             ASSERT_TRUE(s->isFreehandActive);
         },
         "mouse-cancel-r",
         "px change",
         {},
         [&] {
             // The stroke crossed the row of the three points (y 50) at its end.
             for (int32_t i = 0; i < 3; ++i)
                 EXPECT_NEAR(x->getConvertedValues(i).v[0], 0.6, 1e-9) << i;
         }},
        {"a right click on empty ground", {}, [&] { pressR(100.0, 90.0); }, "mouse-cancel-r", nullptr, {}, [] {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Attrs attrs = {{"update-fps", "15"}};
        attrs.insert(attrs.end(), row.attrs.begin(), row.attrs.end());
        build(attrs);
        ASSERT_NE(nullptr, s->updateTimer);
        for (const char* event : {"mouse-release", "mouse-release-r", "mouse-cancel", "mouse-cancel-r"})
            make<CViewCommand>(s, "ui:view-command", event, {{"on-event", event}, {"toggle-attr", event}});
        const size_t before = undoSteps().size();
        row.gesture();
        if (HasFatalFailure())
            return;
        cancel(row.cancel);

        EXPECT_FALSE(s->isPointDragArmed);
        EXPECT_FALSE(s->isGroupDragActive);
        EXPECT_FALSE(s->isFreehandActive);
        EXPECT_FALSE(s->isSelectionAreaActive);
        EXPECT_FALSE(s->isZoomRectActive);
        EXPECT_FALSE(s->dragInfo.isActive);
        EXPECT_FALSE(s->groupDragInfo.isActive);
        EXPECT_TRUE(shared->hidInfo.isPointerVisible);
        EXPECT_NE(nullptr, s->unholdTimer) << "the held updates come back";
        const std::vector<std::string> steps = undoSteps();
        EXPECT_EQ(steps.size(), before + (row.step != nullptr ? 1 : 0));
        if (row.step != nullptr && steps.size() > before) {
            EXPECT_EQ(steps.back(), row.step);
        }
        EXPECT_EQ(s->selection, row.selection);
        for (const char* event : {"mouse-release", "mouse-release-r", "mouse-cancel", "mouse-cancel-r"}) {
            EXPECT_EQ(std::string(event) == row.cancel ? "1" : "", text8(s->getAttr(CString(event)))) << event;
        }
        row.kept();
        // The tick no longer sends what the points show.
        const std::vector<double> xs = values(x, 3);
        s->markPointDirty(CPointRef{0, 1});
        rec(s, 0).points[1].x = 0.95;
        ASSERT_EQ(nullptr, s->updateTimer->notify(CString("tick"), false));
        pumpPending();
        EXPECT_EQ(values(x, 3), xs);
        closeEditors();
    }
}

TEST_F(SurfaceEventsTest, CtrlLocksXAndCtrlAltLocksY)
{
    struct Row {
        const char* name;
        Keys keys;
        bool xMoves;
        bool yMoves;
    } rows[] = {{"free", {}, true, true},
                {"ctrl", {.ctrl = true}, false, true},
                {"ctrl alt", {.ctrl = true, .alt = true}, true, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        build();
        const double x0 = rec(s, 0).points[1].x;
        const double y0 = rec(s, 0).points[1].y;
        press(px(1), py(1));
        move(px(1) + 20.0, py(1) - 20.0, row.keys);
        EXPECT_EQ(std::fabs(rec(s, 0).points[1].x - x0) > 0.05, row.xMoves);
        EXPECT_EQ(std::fabs(rec(s, 0).points[1].y - y0) > 0.05, row.yMoves);
        release(px(1) + 20.0, py(1) - 20.0);
        closeEditors();
    }
}

TEST_F(SurfaceEventsTest, MinDistanceStopsAPointBeforeItsNeighbourAndMinusOneLetsItPass)
{
    // Points at x 0.1, 0.3, 0.5; point 0 is dragged 100 pixels (half the graph) to the right.
    struct Row {
        const char* minDistance;
        double x;
        std::vector<int32_t> order;
    } rows[] = {{"0.05", 0.3 - 0.05, {0, 1, 2}}, {"-1", 0.6, {1, 2, 0}}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.minDistance);
        build({}, {{"min-distance", row.minDistance}, {"is-sorted", "true"}});
        press(px(0), py(0));
        move(px(0) + 100.0, py(0));
        EXPECT_NEAR(rec(s, 0).points[0].x, row.x, 1e-9);
        EXPECT_EQ(rec(s, 0).displayOrder, row.order);
        release(px(0) + 100.0, py(0));
        closeEditors();
    }
}

TEST_F(SurfaceEventsTest, ACtrlDragOfASliderMovesTheLinkedLayersPointTheOtherWay)
{
    build({{"is-slider-mode", "true"}}, {{"linked-layer", "b"}, {"is-fixed-y", "true"}});
    CControlSurfaceLayer* b = layer(s, "b", {{"is-fixed-y", "true"}});
    CUIParam* bx = bound(b, "ui-param-x", "bpy");
    bound(b, "ui-param-count", "bpcount");
    pumpPending();
    const double a0 = x->getConvertedValues(1).v[0];
    const double b0 = bx->getConvertedValues(1).v[0];
    press(px(1), py(1));
    move(px(1) + 20.0, py(1), {.ctrl = true});
    ASSERT_EQ(s->pendingMoves.size(), 1u);
    EXPECT_EQ(s->pendingMoves[0].layer, 1);
    EXPECT_EQ(s->pendingMoves[0].point, 1);
    EXPECT_TRUE(s->pendingMoves[0].moveX);
    EXPECT_FALSE(s->pendingMoves[0].moveY);
    EXPECT_NEAR(s->pendingMoves[0].dx, -0.1, 1e-12);
    release(px(1) + 20.0, py(1));
    EXPECT_NEAR(x->getConvertedValues(1).v[0], a0 + 0.1, 1e-9);
    EXPECT_NEAR(bx->getConvertedValues(1).v[0], b0 - 0.1, 1e-9);
    // A slider's selection lasts while the button is down.
    EXPECT_TRUE(s->selection.empty());
}

TEST_F(SurfaceEventsTest, AGroupDragRaisesTheBandwidthAndStopsAtTheEdge)
{
    build();
    s->selection = {{0, 0}, {0, 1}};
    ASSERT_NEAR(rec(s, 0).points[0].bandwidth, 0.0, 1e-12);
    const size_t before = undoSteps().size();
    press(px(0), py(0));
    // Both buttons down: 300 pixels right on a 200-pixel graph.
    for (int step = 1; step <= 6; ++step)
        move(px(0) + 50.0 * step, py(0), {.right = true});
    EXPECT_TRUE(s->isGroupDragActive);
    EXPECT_EQ(rec(s, 0).points[0].bandwidth, 1.0);
    EXPECT_EQ(rec(s, 0).points[1].bandwidth, 1.0);
    // The drag position stopped at the first move past the edge (250 pixels).
    EXPECT_NEAR(s->groupDragInfo.posX, 250.0, 1e-9);
    release(px(0) + 300.0, py(0));
    EXPECT_FALSE(s->isGroupDragActive);
    EXPECT_NEAR(bw->getConvertedValues(0).v[0], 1.0, 1e-12);
    ASSERT_EQ(undoSteps().size(), before + 1);
    EXPECT_EQ(undoSteps().back(), "pbw change");
}

TEST_F(SurfaceEventsTest, TheUpdateTimerSendsOnlyWhileAPressHoldsItsTick)
{
    build({{"update-fps", "15"}});
    ASSERT_NE(nullptr, s->updateTimer);
    auto tick = [&] {
        ASSERT_EQ(nullptr, s->updateTimer->notify(CString("tick"), false));
        pumpPending();
    };
    const double x1 = x->getConvertedValues(1).v[0];
    s->markPointDirty(CPointRef{0, 1});
    rec(s, 0).points[1].x = 0.9;
    tick();
    EXPECT_EQ(x->getConvertedValues(1).v[0], x1);
    s->pointsToRefresh.clear();
    rec(s, 0).points[1].x = x1;

    press(px(1), py(1));
    move(px(1) + 20.0, py(1));
    tick();
    EXPECT_NEAR(x->getConvertedValues(1).v[0], x1 + 0.1, 1e-9);
    release(px(1) + 20.0, py(1));
    s->markPointDirty(CPointRef{0, 1});
    rec(s, 0).points[1].x = 0.9;
    tick();
    EXPECT_NEAR(x->getConvertedValues(1).v[0], x1 + 0.1, 1e-9);
}

TEST_F(SurfaceEventsTest, ACtrlDoubleClickResetsTheSelectionsYAndItsReleaseDoesNothing)
{
    build();
    CParamValueRecord high;
    high.v[0] = 0.9;
    CParamValueRecord low;
    low.v[0] = 0.1;
    y->setConvertedValues(0, high, -1);
    y->setConvertedValues(2, low, -1);
    pumpPending();
    s->selection = {{0, 0}, {0, 2}};
    press(150.0, 5.0, {.ctrl = true, .doubleClick = true});
    EXPECT_TRUE(s->isReleaseSuppressed);
    EXPECT_FALSE(s->isPointDragArmed);
    release(150.0, 5.0);
    EXPECT_FALSE(s->isReleaseSuppressed);
    EXPECT_NEAR(y->getConvertedValues(0).v[0], 0.5, 1e-12);
    EXPECT_NEAR(y->getConvertedValues(2).v[0], 0.5, 1e-12);
    // The release did nothing: the selection stays.
    EXPECT_EQ(s->selection, (std::vector<CPointRef>{{0, 0}, {0, 2}}));
}

TEST_F(SurfaceEventsTest, AShiftRectangleSelectsThePointsInsideItGrownBySevenPixels)
{
    build();
    s->selection = {{0, 0}};
    // From just right of point 1's centre to 7 pixels short of point 2's.
    press(px(1) + 3.0, py(1) - 20.0, {.shift = true});
    EXPECT_TRUE(s->isSelectionAreaActive);
    move(px(2) - 7.5, py(1) + 20.0, {.shift = true});
    release(px(2) - 7.5, py(1) + 20.0);
    EXPECT_EQ(s->selection, (std::vector<CPointRef>{{0, 1}, {0, 2}}));
}

TEST_F(SurfaceEventsTest, WithoutTheSelectionAreaEmptyGroundClearsTheSelection)
{
    build({{"is-selection-area-enabled", "false"}});
    s->selection = {{0, 0}};
    const std::vector<double> xs = values(x, 3);
    press(150.0, 5.0);
    EXPECT_TRUE(s->selection.empty());
    EXPECT_FALSE(s->isSelectionAreaActive);
    move(170.0, 20.0);
    release(170.0, 20.0);
    EXPECT_EQ(values(x, 3), xs);
}

TEST_F(SurfaceEventsTest, ASegmentIsGrabbedWithinSixPixelsAwayFromItsEndsAndTheSelectionComesBack)
{
    build({{"is-draw-segments", "true"}});
    // A segment from point 0 to point 2 along y 50 (window coordinates).
    CSegmentRecord segment;
    segment.layer = 0;
    segment.point = 0;
    segment.nextLayer = 0;
    segment.nextPoint = 2;
    segment.ends[0] = s->totalRect.x + 20.0;
    segment.ends[1] = s->totalRect.y + 50.0;
    segment.ends[2] = s->totalRect.x + 100.0;
    segment.ends[3] = s->totalRect.y + 50.0;
    s->segmentRecords = {segment};
    s->hitRecords.erase(s->hitRecords.begin() + 1);
    struct Row {
        double x, y;
        int32_t grabbed;
    } rows[] = {{60.0, 55.9, 0}, {60.0, 56.0, -1}, {31.0, 52.0, -1}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.y);
        s->selection = {{0, 1}};
        press(row.x, row.y);
        EXPECT_EQ(s->heldSegment, row.grabbed);
        EXPECT_EQ(s->selectedSegment, row.grabbed);
        if (row.grabbed >= 0) {
            EXPECT_EQ(s->selection, (std::vector<CPointRef>{{0, 0}, {0, 2}}));
            // The segment moves only vertically.
            move(row.x + 10.0, row.y - 10.0);
            EXPECT_NEAR(rec(s, 0).points[0].y, 0.5 + 0.1, 1e-9);
            EXPECT_NEAR(rec(s, 0).points[0].x, 0.1, 1e-9);
        }
        release(row.x, row.y);
        if (row.grabbed >= 0) {
            EXPECT_EQ(s->selection, (std::vector<CPointRef>{{0, 1}}));
        }
    }
}

TEST_F(SurfaceEventsTest, AnAltRectangleZoomsAndAnAltDoubleClickResetsTheZoom)
{
    editor = &openSurfaceEditor({"px", "pcount"});
    shared = make<CWindowSharedData>(editor->ui, "ui:window-shared-data", "window-shared-data", {});
    CView* scroller = make<CView>(rootView, "ui:view", "zoomx", {{"min-ratio-x", "0.1"}});
    s = surface({{"scroller-base-view-x", "ui.main.zoomx"},
                 {"is-zooming-enabled", "true"},
                 {"is-selection-area-enabled", "true"}});
    ASSERT_NE(nullptr, s);
    place();
    press(40.0, 20.0, {.alt = true});
    EXPECT_TRUE(s->isZoomRectActive);
    move(100.0, 60.0, {.alt = true});
    release(100.0, 60.0);
    EXPECT_NEAR(scroller->getAttrDouble(CString("ratio-x")), 0.3, 1e-12);
    EXPECT_NEAR(scroller->getAttrDouble(CString("offset-x")), 0.2, 1e-12);
    press(50.0, 50.0, {.alt = true, .doubleClick = true});
    EXPECT_EQ(scroller->getAttrDouble(CString("ratio-x")), 1.0);
    EXPECT_EQ(scroller->getAttrDouble(CString("offset-x")), 0.0);
}

TEST_F(SurfaceEventsTest, AMouseExitEmptiesTheHoverState)
{
    build();
    move(px(1), py(1));
    EXPECT_EQ(s->hoverRef, (CPointRef{0, 1}));
    s->pointerOutside = false;
    ASSERT_EQ(nullptr, s->onMouseExit());
    EXPECT_EQ(s->hoverRef, CPointRef());
    EXPECT_TRUE(s->draggedRefs.empty());
    EXPECT_TRUE(s->pointerOutside);
    ASSERT_EQ(nullptr, s->onMouseEnter());
    EXPECT_FALSE(s->pointerOutside);
}

TEST_F(SurfaceEventsTest, AFreehandStrokeMovesTheRowsPointsButCtrlKeepsTheirX)
{
    // The three points share one row (y 0.5): a stroke through it takes them all.
    struct Row {
        bool ctrl;
        bool moves;
    } rows[] = {{true, false}, {false, true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.ctrl);
        build({{"freehand-right-button-delta", "3"}});
        const std::vector<double> xs = {rec(s, 0).points[0].x, rec(s, 0).points[1].x, rec(s, 0).points[2].x};
        s->freehandLastPos[0] = 100.0;
        s->freehandLastPos[1] = 40.0;
        s->freehandPathLength = 0.0;
        s->drawFreehand(120.0, 60.0, row.ctrl);
        for (int32_t i = 0; i < 3; ++i) {
            if (row.moves)
                EXPECT_NEAR(rec(s, 0).points[size_t(i)].x, 120.0 / 200.0, 1e-12) << i;
            else
                EXPECT_EQ(rec(s, 0).points[size_t(i)].x, xs[size_t(i)]) << i;
        }
        closeEditors();
    }
}

// --- the right button, the popup and the X buttons ----------------------------------------------

TEST_F(SurfaceEventsTest, XButtonsStepTheHoveredFilterTypeAndWrap)
{
    build({}, {{"filter-mode-value-list", "ui.modes"}});
    addFilterTypes();
    struct Row {
        int32_t point;
        int32_t xbutton;
        int32_t mode;
    } rows[] = {{0, 1, 0}, {0, 2, 3}, {1, 2, 3}, {2, 1, 2}, {2, 3, 2}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.point * 10 + row.xbutton);
        move(px(row.point), py(row.point));
        CAttrMap args;
        fill(args, {{"xbutton", row.xbutton}});
        ASSERT_EQ(nullptr, s->onMouseXbuttonRelease(args));
        pumpPending();
        EXPECT_EQ(modeOf(row.point), row.mode);
    }
    EXPECT_EQ(undoSteps().back(), "pfm change");
    // No hovered point, or a list without types: nothing.
    const size_t before = undoSteps().size();
    move(100.0, 5.0);
    CAttrMap args;
    fill(args, {{"xbutton", 1}});
    ASSERT_EQ(nullptr, s->onMouseXbuttonRelease(args));
    move(px(2), py(2));
    modes->fixedCount = 6;
    ASSERT_EQ(nullptr, s->onMouseXbuttonRelease(args));
    pumpPending();
    EXPECT_EQ(modeOf(2), 2);
    EXPECT_EQ(undoSteps().size(), before);
}

TEST_F(SurfaceEventsTest, APopupResultSetsTheTypeOfEachSelectedPointOrRemovesTheFirst)
{
    build({}, {{"filter-mode-value-list", "ui.modes"}});
    addFilterTypes();
    auto result = [&](int32_t index) {
        CAttrMap args;
        fill(args, {{"index", index}});
        ASSERT_EQ(nullptr, s->onPopupResult(args));
        pumpPending();
    };
    // Without a selection the result does nothing.
    result(3);
    EXPECT_EQ(modeOf(1), 0);
    // A right press on point 1 selects it alone and opens the list on its type.
    s->selection = {{0, 0}, {0, 2}};
    CAttrMap press;
    fill(press, {{"x", px(1)}, {"y", py(1)}});
    ASSERT_EQ(nullptr, s->onMousePressR(press));
    EXPECT_EQ(s->selection, (std::vector<CPointRef>{{0, 1}}));
    s->selection = {{0, 1}, {0, 2}};
    const size_t before = undoSteps().size();
    result(1); // between the removal entry and the first type: nothing
    EXPECT_EQ(undoSteps().size(), before);
    ASSERT_EQ(modeOf(2), 1);
    result(3); // type 1 for each point: a step for point 1; point 2 had that type, so none for it
    EXPECT_EQ(modeOf(1), 1);
    EXPECT_EQ(modeOf(2), 1);
    EXPECT_EQ(undoSteps().size(), before + 1);
    EXPECT_EQ(undoSteps().back(), "pfm change");
    result(0); // the removal entry removes the first selected point only
    EXPECT_EQ(count->getStoredValues(0).v[0], 2.0);
    EXPECT_EQ(undoSteps().back(), "Control point remove");
}

TEST_F(SurfaceEventsTest, APopupResultWithNothingSelectedAddsAPointWhereTheRightPressWas)
{
    struct Row {
        const char* name;
        Attrs attrs;
        bool pressed;
        bool adds;
    } rows[] = {{"no right press yet", {}, false, false},
                {"after a right press", {}, true, true},
                {"slider mode", {{"is-slider-mode", "true"}}, true, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        build(row.attrs, {{"filter-mode-value-list", "ui.modes"}});
        addFilterTypes();
        if (row.pressed) {
            // Empty ground: the surface opens no list of its own (the description may).
            CAttrMap press;
            fill(press, {{"x", 100.0}, {"y", 95.0}});
            ASSERT_EQ(nullptr, s->onMousePressR(press));
        }
        ASSERT_TRUE(s->selection.empty());
        const size_t before = undoSteps().size();
        CAttrMap args;
        fill(args, {{"index", 3}});
        ASSERT_EQ(nullptr, s->onPopupResult(args));
        pumpPending();
        EXPECT_EQ(count->getStoredValues(0).v[0], row.adds ? 4.0 : 3.0);
        EXPECT_EQ(undoSteps().size(), before + (row.adds ? 1 : 0));
        if (row.adds) {
            EXPECT_EQ(s->lastAddedRef, (CPointRef{0, 3}));
            EXPECT_EQ(undoSteps().back(), "Control point add");
            EXPECT_NEAR(x->getConvertedValues(3).v[0], 0.5, 1e-12);
            EXPECT_NEAR(y->getConvertedValues(3).v[0], 0.05, 1e-12);
        }
        closeEditors();
    }
}

TEST_F(SurfaceEventsTest, ThePaintAfterThePopupOpensLeavesTheCurrentGraphPointAlone)
{
    build({}, {{"filter-mode-value-list", "ui.modes"}});
    addFilterTypes();
    auto paintWith = [&](int32_t shown) {
        ASSERT_EQ(nullptr, s->setAttrInt(CString("current-graph-point"), shown, true));
        s->prepareToPaint();
    };
    // The list opens on point 0: the paint that follows keeps what "current-graph-point" said.
    CAttrMap press;
    fill(press, {{"x", px(0)}, {"y", py(0)}});
    ASSERT_EQ(nullptr, s->onMousePressR(press));
    ASSERT_TRUE(s->graphPointRefreshPending);
    paintWith(7);
    EXPECT_EQ(s->getAttrInt(CString("current-graph-point")), 7);
    EXPECT_FALSE(s->graphPointRefreshPending);
    // Only that one paint: the next refresh asked for runs (no point is hovered or current).
    s->graphPointRefreshPending = true;
    paintWith(7);
    EXPECT_EQ(s->getAttrInt(CString("current-graph-point")), -1);
    // A right press on empty ground opens no list and leaves the paints alone.
    fill(press, {{"x", 100.0}, {"y", 5.0}});
    ASSERT_EQ(nullptr, s->onMousePressR(press));
    s->graphPointRefreshPending = true;
    paintWith(7);
    EXPECT_EQ(s->getAttrInt(CString("current-graph-point")), -1);
}

TEST_F(SurfaceEventsTest, ARightClickOnEmptyGroundSelectsTheCurrentLayerButAStrokeDoesNot)
{
    struct Row {
        const char* name;
        Attrs attrs;
        double stroke;
        size_t selected;
    } rows[] = {{"click", {}, 0.0, 3},
                {"slider mode", {{"is-slider-mode", "true"}}, 0.0, 0},
                {"short stroke", {{"is-freehand-mode-allowed", "true"}, {"freehand-right-button-delta", "3"}}, 2.5, 3},
                {"stroke", {{"is-freehand-mode-allowed", "true"}, {"freehand-right-button-delta", "3"}}, 3.0, 0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        build(row.attrs);
        const size_t before = undoSteps().size();
        CAttrMap press;
        fill(press, {{"x", 100.0}, {"y", 90.0}});
        ASSERT_EQ(nullptr, s->onMousePressR(press));
        if (row.stroke > 0.0)
            move(100.0 + row.stroke, 90.0);
        CAttrMap release;
        fill(release, {{"x", 100.0 + row.stroke}, {"y", 90.0}});
        ASSERT_EQ(nullptr, s->onMouseReleaseR(release));
        pumpPending();
        EXPECT_EQ(s->selection.size(), row.selected);
        // A click changes nothing and leaves no undo step; the long stroke drew the row's points
        // (all on one line) to its end.
        EXPECT_EQ(undoSteps().size(), before + (row.stroke >= 3.0 ? 1 : 0));
        closeEditors();
    }
}

TEST_F(SurfaceEventsTest, ADoubleClickSwitchesAPointsFilterOffAndBackOn)
{
    build({}, {{"filter-mode-value-list", "ui.modes"}});
    addFilterTypes();
    const size_t before = undoSteps().size();
    // Point 0 has type 3: off keeps 3 in the previous type, on brings it back.
    press(px(0), py(0), {.doubleClick = true});
    pumpPending();
    EXPECT_EQ(modeOf(0), 0);
    EXPECT_EQ(prev->getStoredValues(0).v[0], 3.0);
    EXPECT_FALSE(s->isPointDragArmed);
    release(px(0), py(0));
    press(px(0), py(0), {.doubleClick = true});
    pumpPending();
    EXPECT_EQ(modeOf(0), 3);
    release(px(0), py(0));
    // Off touched both types, on only the type: that step is named after it.
    const std::vector<std::string> steps = undoSteps();
    ASSERT_EQ(steps.size(), before + 2);
    EXPECT_EQ(steps[before], "Filter type change");
    EXPECT_EQ(steps.back(), "pfm change");
}

TEST_F(SurfaceEventsTest, TheBandTypeOfADisplayedNumberIsTheFirstBandThatHoldsItRounded)
{
    build({{"add-band-auto-types", "20,200,1,201,20000,2"}});
    struct Row {
        double displayed;
        int32_t type;
    } rows[] = {{150.0, 1}, {200.4, 1}, {200.6, 2}, {25000.0, 0}, {std::numeric_limits<double>::quiet_NaN(), 0}};
    for (const Row& row : rows)
        EXPECT_EQ(s->bandTypeFor(row.displayed), row.type) << row.displayed;
}

// --- adding points ---------------------------------------------------------------------------------

TEST_F(SurfaceEventsTest, ADoubleClickAddsAPointWithItsBandTypeAsOneUndoStep)
{
    // Displayed x -100 to -51 is type 3, -50 to 50 type 5; beyond, no type.
    build({{"is-dblclick-add-point", "true"}, {"add-band-auto-types", "-100,-51,3,-50,50,5"}},
          {{"filter-mode-value-list", "ui.modes"}});
    addFilterTypes();
    struct Row {
        double x;
        int32_t mode;
    } rows[] = {{0.2 * 200.0, 3}, {0.6 * 200.0, 5}, {0.9 * 200.0, 0}};
    int32_t n = 3;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.x);
        const size_t before = undoSteps().size();
        press(row.x, 95.0, {.doubleClick = true});
        pumpPending();
        EXPECT_EQ(s->lastAddedRef, (CPointRef{0, n}));
        EXPECT_EQ(count->getStoredValues(0).v[0], double(n + 1));
        EXPECT_EQ(modeOf(n), row.mode);
        EXPECT_NEAR(x->getConvertedValues(n).v[0], row.x / 200.0, 1e-12);
        EXPECT_EQ(rec(s, 0).pointCount, n + 1);
        ASSERT_EQ(undoSteps().size(), before + 1);
        EXPECT_EQ(undoSteps().back(), "Control point add");
        // The add was the whole gesture.
        EXPECT_FALSE(s->isPointDragArmed);
        release(row.x, 95.0);
        ++n;
    }
    // At the count's maximum (10) nothing is added and the press goes on as a single one.
    CParamValueRecord full;
    full.v[0] = 10.0;
    count->setStoredValues(0, full, -1);
    pumpPending();
    place();
    const size_t before = undoSteps().size();
    ASSERT_EQ(nullptr, s->addPoint(0, 100.0, 95.0, false, -1));
    EXPECT_EQ(s->lastAddedRef, CPointRef());
    EXPECT_EQ(count->getStoredValues(0).v[0], 10.0);
    EXPECT_EQ(undoSteps().size(), before);
}

TEST_F(SurfaceEventsTest, ANonInteractiveAddTakesBandwidthOneHalfAndNoUndoStep)
{
    build();
    const size_t before = undoSteps().size();
    ASSERT_EQ(nullptr, s->addPoint(0, 100.0, 50.0, true, -1));
    pumpPending();
    EXPECT_EQ(s->lastAddedRef, (CPointRef{0, 3}));
    EXPECT_EQ(bw->getStoredValues(3).v[0], 0.5);
    EXPECT_EQ(undoSteps().size(), before);
}

TEST_F(SurfaceEventsTest, ASimpleXYAddMustLieInsideTheCurve)
{
    CUIParam* xy = nullptr;
    ASSERT_NO_FATAL_FAILURE(buildSimpleXY(xy));
    // 0.0009 right of the first point (x 0) is refused, 0.001 accepted.
    ASSERT_EQ(nullptr, s->addPoint(0, 0.0009 * 200.0, 50.0, false, -1));
    EXPECT_EQ(s->lastAddedRef, CPointRef());
    ASSERT_EQ(nullptr, s->addPoint(0, 0.0010001 * 200.0, 50.0, false, -1));
    pumpPending();
    EXPECT_EQ(s->lastAddedRef, (CPointRef{0, 1}));
    EXPECT_EQ(xy->getElementCount(-1), 4);
    EXPECT_EQ(undoSteps().back(), "pxy change");
    // An empty curve takes nothing.
    rec(s, 0).pointCount = 0;
    ASSERT_EQ(nullptr, s->addPoint(0, 100.0, 50.0, false, -1));
    EXPECT_EQ(s->lastAddedRef, CPointRef());
}

TEST_F(SurfaceEventsTest, ASimpleXYReleaseWritesTheCurveItShowsAsAWhole)
{
    CUIParam* xy = nullptr;
    ASSERT_NO_FATAL_FAILURE(buildSimpleXY(xy));
    const size_t before = undoSteps().size();
    press(px(1), py(1));
    move(px(1) + 20.0, py(1));
    // Each drag step went out at once.
    EXPECT_NEAR(xy->getConvertedValues(1).v[0], 0.6, 1e-9);
    // Another editor moves the last point while this one drags: the layer is held, so the
    // surface still shows it at 1.
    CParamValueRecord foreign;
    foreign.v[0] = 0.8;
    xy->setConvertedValues(2, foreign);
    pumpPending();
    ASSERT_NEAR(xy->getConvertedValues(2).v[0], 0.8, 1e-9);
    ASSERT_NEAR(rec(s, 0).points[2].x, 1.0, 1e-9);
    release(px(1) + 20.0, py(1));
    // The release puts the curve the user saw, all of it, into the parameter.
    ASSERT_EQ(xy->getElementCount(), 3);
    const std::vector<double> curve = values(xy, 3);
    const std::vector<double> shown = {0.0, 0.6, 1.0};
    for (size_t i = 0; i < 3; ++i)
        EXPECT_NEAR(curve[i], shown[i], 1e-9) << i;
    EXPECT_EQ(undoSteps().size(), before + 1);
}

// --- freeform drawing ------------------------------------------------------------------------------

TEST_F(SurfaceEventsTest, FreeformDrawingResamplesAndThinsTheCurveAsOneUndoStepEach)
{
    editor = &openSurfaceEditor({"pxy", "pff"});
    s = surface({{"interface-client", "ui.interface-client"}, {"is-simple-xy-param-mode", "true"}});
    ASSERT_NE(nullptr, s);
    a = layer(s, "a", {{"freeform-drawing-point-count", "60"}});
    CUIParam* xy = bound(a, "ui-param-xy", "bpxy");
    xy->resetToDefault(-1, false, false, -1);
    pumpPending();
    ASSERT_EQ(rec(s, 0).pointCount, 3);
    // Without the mode's parameter there is nothing to switch.
    ASSERT_EQ(nullptr, s->setFreeformDrawing(0, true));
    EXPECT_FALSE(rec(s, 0).freeformDrawing);
    CUIParam* mode = bound(a, "ui-param-freeform-drawing", "bpff");
    pumpPending();

    const size_t before = undoSteps().size();
    CAttrMap args;
    ASSERT_EQ(nullptr, s->onToggleFreeformDrawing(args));
    pumpPending();
    EXPECT_TRUE(rec(s, 0).freeformDrawing);
    EXPECT_EQ(mode->getStoredValues(0).v[0], 1.0);
    ASSERT_EQ(xy->getElementCount(-1), 60);
    for (int32_t j : {0, 1, 30, 59})
        EXPECT_NEAR(xy->getConvertedValues(j).v[0], j / 59.0, 1e-4) << j;
    ASSERT_EQ(undoSteps().size(), before + 1);
    EXPECT_EQ(undoSteps().back(), "Freeform drawing mode toggle");
    // The same mode again: nothing, no undo step.
    ASSERT_EQ(nullptr, s->setFreeformDrawing(0, true));
    EXPECT_EQ(undoSteps().size(), before + 1);
    // Off: the points on one line thin to its ends.
    ASSERT_EQ(nullptr, s->onToggleFreeformDrawing(args));
    pumpPending();
    EXPECT_FALSE(rec(s, 0).freeformDrawing);
    EXPECT_EQ(xy->getElementCount(-1), 2);
    EXPECT_EQ(undoSteps().size(), before + 2);
}

// A curve of fewer than two points cannot be drawn freeform, but a layer drawn freeform can always
// be switched back, whatever its points (a preset or an undo may leave it with one).
TEST_F(SurfaceEventsTest, FreeformDrawingRefusesOnePointOnlyWhenSwitchingOn)
{
    editor = &openSurfaceEditor({"pxy", "pff"});
    s = surface({{"interface-client", "ui.interface-client"}, {"is-simple-xy-param-mode", "true"}});
    ASSERT_NE(nullptr, s);
    a = layer(s, "a", {{"freeform-drawing-point-count", "60"}});
    CUIParam* xy = bound(a, "ui-param-xy", "bpxy");
    CUIParam* mode = bound(a, "ui-param-freeform-drawing", "bpff");
    struct Row {
        const char* name;
        double modeBefore;
        int points;
        bool modeAfter;
        int pointsAfter;
        size_t undoSteps;
    } rows[] = {
        {"on, one point: refused", 0.0, 1, false, 1, 0},
        {"off, one point: switched off, the point kept", 1.0, 1, false, 1, 1},
        {"on, two points: resampled", 0.0, 2, true, 60, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<CParamValueRecord> points(2);
        points[0].v[1] = 0.25;
        points[1].v[0] = 1.0;
        points[1].v[1] = 0.75;
        xy->setConvertedValueArray(0, row.points, points.data(), true, -1);
        CParamValueRecord before;
        before.v[0] = row.modeBefore;
        mode->setStoredValues(0, before, -1);
        pumpPending();
        ASSERT_EQ(rec(s, 0).freeformDrawing, row.modeBefore > 0.5);
        ASSERT_EQ(xy->getElementCount(-1), row.points);
        const size_t undoBefore = undoSteps().size();
        CAttrMap args;
        ASSERT_EQ(nullptr, s->runEvent(CString("toggle-freeform-drawing"), args));
        pumpPending();
        EXPECT_EQ(rec(s, 0).freeformDrawing, row.modeAfter);
        EXPECT_EQ(mode->getStoredValues(0).v[0], row.modeAfter ? 1.0 : 0.0);
        EXPECT_EQ(xy->getElementCount(-1), row.pointsAfter);
        EXPECT_EQ(undoSteps().size(), undoBefore + row.undoSteps);
        if (row.points == 1 && row.pointsAfter == 1) {
            EXPECT_NEAR(xy->getConvertedValues(0).v[0], 0.0, 1e-9);
        }
    }
}

// A layer whose point count cannot be read (no "ui-param-count" outside simple-xy mode) changes
// its mode and the mode's parameter, keeps its points and makes no undo step; the failure comes
// back to the caller.
TEST_F(SurfaceEventsTest, AFreeformSwitchWhoseCountFailsHasSetTheModeFirst)
{
    editor = &openSurfaceEditor({"pxy", "pff"});
    s = surface({{"interface-client", "ui.interface-client"}});
    ASSERT_NE(nullptr, s);
    a = layer(s, "a", {{"freeform-drawing-point-count", "60"}});
    CUIParam* xy = bound(a, "ui-param-xy", "bpxy");
    CUIParam* mode = bound(a, "ui-param-freeform-drawing", "bpff");
    xy->resetToDefault(-1, false, false, -1);
    pumpPending();
    const size_t before = undoSteps().size();
    CErrorTrace* chain = s->setFreeformDrawing(0, true);
    ASSERT_NE(nullptr, chain);
    const std::string first = text8(chain->line(0));
    delete chain;
    EXPECT_NE(first.find("UIParamCount not defined."), std::string::npos) << first;
    EXPECT_TRUE(rec(s, 0).freeformDrawing);
    EXPECT_EQ(mode->getStoredValues(0).v[0], 1.0);
    EXPECT_EQ(xy->getElementCount(-1), 3);
    EXPECT_EQ(undoSteps().size(), before);
}

// --- the temporary point ---------------------------------------------------------------------------

TEST_F(SurfaceEventsTest, TheAudioGroupsComeFromTheTextAfterTheLastSemicolon)
{
    editor = &openSurfaceEditor({"px", "pcount"});
    manualList(editor->ui, "groups", "", {"Low;2", "Mid", "x;abc", "y;zz", "High;0x3", "Low again;2"});
    s = surface({{"temp-point-filter-mode", "2"}, {"temp-point-audio-groups", "ui.groups"}});
    ASSERT_NE(nullptr, s);
    s->tempPoint.collectGroups();
    EXPECT_EQ(s->tempPoint.groups, (std::vector<int32_t>{1, -1, 2}));
    // Without a list: no groups, so a sweep makes no point.
    s->tempPoint.audioGroups = nullptr;
    s->tempPoint.collectGroups();
    EXPECT_TRUE(s->tempPoint.groups.empty());
}

// The temporary point stands from the Ctrl press on empty ground to the release, or to the cancel
// that comes instead, which ends the sweep as the release does.
TEST_F(SurfaceEventsTest, ASweepAddsATemporaryPointUntilItEndsAndKeepsItsBandwidth)
{
    editor = &openSurfaceEditor({"px", "py", "pbw", "pcount", "pfm"});
    shared = make<CWindowSharedData>(editor->ui, "ui:window-shared-data", "window-shared-data", {});
    manualList(editor->ui, "groups", "", {"Own;1"});
    CView* unitsX = make<CView>(rootView, "ui:view", "ux", {{"title", "x"}});
    CView* unitsY = make<CView>(rootView, "ui:view", "uy", {{"title", "y"}});
    s = surface({{"interface-client", "ui.interface-client"},
                 {"temp-point-filter-mode", "2"},
                 {"temp-point-audio-groups", "ui.groups"},
                 {"label-units-x", "ui.main.ux"},
                 {"label-units-y", "ui.main.uy"}});
    ASSERT_NE(nullptr, s);
    a = layer(s, "a");
    count = bound(a, "ui-param-count", "bpcount");
    x = bound(a, "ui-param-x", "bpx");
    bw = bound(a, "ui-param-bw", "bpbw");
    fm = bound(a, "ui-param-filter-mode", "bpfm");
    for (CUIParam* p : {count, x, bw, fm})
        p->resetToDefault(-1, false, false, -1);
    pumpPending();
    place();
    const size_t before = undoSteps().size();
    ASSERT_EQ(s->getLayerGroup(0), 0);

    const struct {
        double expectedBandwidth; // the sweep point's at the press
        double bandwidth;         // the sweep point's at the end, which the next sweep starts with
        const char* ending;
    } rows[] = {{0.5, 0.7, "mouse-release"}, {0.7, 0.6, "mouse-cancel"}, {0.6, 0.7, "mouse-release"}};
    for (const auto& [expectedBandwidth, bandwidth, ending] : rows) {
        SCOPED_TRACE(ending);
        SCOPED_TRACE(expectedBandwidth);
        press(150.0, 95.0, {.ctrl = true});
        pumpPending();
        ASSERT_TRUE(s->tempPoint.isSweeping());
        EXPECT_EQ(s->tempPoint.sweepPoint, (CPointRef{0, 3}));
        EXPECT_EQ(s->dragRef, (CPointRef{0, 3}));
        EXPECT_EQ(count->getStoredValues(0).v[0], 4.0);
        EXPECT_EQ(bw->getStoredValues(3).v[0], expectedBandwidth);
        EXPECT_EQ(fm->getStoredValues(3).v[0], 2.0);
        EXPECT_EQ(unitsX->getAttr(CString("title")), CString("Hz"));
        EXPECT_EQ(unitsY->getAttr(CString("title")), CString("dB"));
        CParamValueRecord wide;
        wide.v[0] = bandwidth;
        bw->setStoredValues(3, wide, -1);
        pumpPending();
        if (std::string(ending) == "mouse-release")
            release(150.0, 95.0);
        else
            cancel(ending);
        EXPECT_FALSE(s->tempPoint.isSweeping());
        EXPECT_FALSE(s->isPointDragArmed);
        EXPECT_EQ(count->getStoredValues(0).v[0], 3.0);
        EXPECT_EQ(unitsX->getAttr(CString("title")), CString("x"));
        EXPECT_EQ(unitsY->getAttr(CString("title")), CString("y"));
    }
    EXPECT_EQ(s->tempPointBandwidth, 0.7);
    // Temporary points leave no undo step.
    EXPECT_EQ(undoSteps().size(), before);
}

// --- the cursor read-out -------------------------------------------------------------------------

TEST_F(SurfaceEventsTest, NotesAndCentsOfAFrequency)
{
    struct Row {
        double frequency;
        const char* note;
        const char* cents;
    } rows[] = {{440.0, "A4", "0"},
                {452.0, "A4", "47"},
                {427.0, "G#4", "48"},
                {880.0, "A5", "0"},
                {261.63, "C4", "0"},
                // Half-way between two notes rounds away from zero.
                {440.0 * std::pow(2.0, 0.5 / 12.0), "A#4", "-50"},
                {440.0 * std::pow(2.0, -0.5 / 12.0), "G#4", "50"},
                // No note below or at 0 Hz, nor for a value that is not a number.
                {0.0, "", ""},
                {-20.0, "", ""},
                {std::numeric_limits<double>::quiet_NaN(), "", ""},
                {std::numeric_limits<double>::infinity(), "", ""}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.frequency);
        CString note("x");
        CString cents("x");
        CControlSurface::noteOfFrequency(row.frequency, note, cents);
        EXPECT_EQ(note, CString(row.note));
        EXPECT_EQ(cents, CString(row.cents));
    }
}

TEST_F(SurfaceEventsTest, OutsideTheSurfaceOnlyTheHideFlagsChange)
{
    build({{"is-export-x", "true"}, {"is-export-y", "true"}, {"is-export-bw", "true"}});
    ASSERT_EQ(nullptr, s->setAttributeText(CString("curpos-x"), CString("12.0"), true));
    ASSERT_EQ(nullptr, s->setAttrInt(CString("curpos-hide-labels"), 0, true));
    s->pointerOutside = true;
    ASSERT_EQ(nullptr, s->updateCursorReadout());
    EXPECT_EQ(s->getAttr(CString("curpos-x")), CString("12.0"));
    EXPECT_EQ(s->getAttr(CString("curpos-alignment")), CString("bottom"));
    EXPECT_EQ(s->getAttrInt(CString("curpos-hide-labels")), 1);
    EXPECT_EQ(s->getAttrInt(CString("curpos-hide-spectrum")), 1);
    EXPECT_EQ(s->getAttrInt(CString("curpos-hide-values")), 1);
    // Both lines stand off the view.
    EXPECT_EQ(s->item(s->readoutItemA)->requested.y, -1.0);
    EXPECT_EQ(s->item(s->readoutItemB)->requested.x, -1.0);
}

TEST_F(SurfaceEventsTest, APaintShowsPointsThatChangedWithoutThePointerAndWritesOnlyChanges)
{
    build({{"is-export-x", "true"}});
    ASSERT_EQ(nullptr, s->setCurrentPoint(CPointRef{0, 2}));
    ASSERT_EQ(nullptr, s->updateCursorReadout());
    ASSERT_EQ(s->getAttrInt(CString("curpos-hide-values")), 0);
    // An attribute of another object bound live to the read-out.
    const std::string reference = "{*/" + text8(s->fullName) + " curpos-hide-values}";
    ASSERT_EQ(nullptr, a->setAttributeText(CString("shown"), CString(reference.c_str()), true));
    ASSERT_EQ(a->getAttr(CString("shown")), CString("0"));
    auto setCount = [&](double n) {
        CParamValueRecord value;
        value.v[0] = n;
        count->setStoredValues(0, value, -1);
        pumpPending();
    };
    // Another editor removes the current point: no pointer moves, yet the next paint shows that
    // the current point is gone.
    setCount(2.0);
    ASSERT_EQ(rec(s, 0).pointCount, 2);
    s->prepareToPaint();
    EXPECT_EQ(s->getAttrInt(CString("curpos-hide-values")), 1);
    EXPECT_EQ(a->getAttr(CString("shown")), CString("1"));
    // A paint with nothing changed writes nothing, so a bound view is not asked to redraw again:
    // the bound attribute keeps what was put there behind the binding's back.
    a->attributes[CString("shown")].setFromText("untouched");
    s->prepareToPaint();
    EXPECT_EQ(a->getAttr(CString("shown")), CString("untouched"));
    // The point comes back; the binding is still live.
    setCount(3.0);
    s->prepareToPaint();
    EXPECT_EQ(s->getAttrInt(CString("curpos-hide-values")), 0);
    EXPECT_EQ(a->getAttr(CString("shown")), CString("0"));
}

// --- the wheel and the zoom ----------------------------------------------------------------------

TEST_F(SurfaceEventsTest, TheWheelStepsTheHoveredSliderAndStopsAtTheEnds)
{
    build({{"is-slider-mode", "true"}});
    // One bar across the graph for point 1.
    s->sliders[0].barLeft = 0.0;
    s->sliders[0].barTop = py(1) - 3.0;
    s->sliders[0].barWidth = 200.0;
    s->sliders[0].barHeight = 6.0;
    s->sliders[0].layer = 0;
    s->sliders[0].point = 1;
    s->sliderCount = 1;
    const double step = 0.2 * std::pow(0.025, 0.5);
    const double fine = step / (1.5 * std::pow(20.0 / 3.0, 0.5));
    const double x0 = rec(s, 0).points[1].x;
    auto wheel = [&](double delta, bool shift) {
        CAttrMap args;
        args[CString("delta")].setDouble(delta);
        args[CString("is-shift")].setFromText(shift ? "true" : "false");
        ASSERT_EQ(nullptr, s->onMouseWheel(args));
        pumpPending();
    };
    // Off the bar: nothing.
    move(100.0, py(1) + 10.0);
    wheel(1.0, false);
    EXPECT_EQ(rec(s, 0).points[1].x, x0);
    move(100.0, py(1));
    ASSERT_EQ(s->hoverLabelRef, (CPointRef{0, 1}));
    struct Row {
        double delta;
        bool shift;
        double expected;
    } rows[] = {{1.0, false, x0 + step}, {-1.0, false, x0}, {1.0, true, x0 + fine}, {-1.0, true, x0}};
    for (const Row& row : rows) {
        wheel(row.delta, row.shift);
        EXPECT_NEAR(rec(s, 0).points[1].x, row.expected, 1e-12);
        EXPECT_NEAR(x->getConvertedValues(1).v[0], row.expected, 1e-12);
    }
    EXPECT_NEAR(step, 0.0316228, 1e-7);
    wheel(100.0, false);
    EXPECT_EQ(rec(s, 0).points[1].x, 1.0);
    wheel(-100.0, false);
    EXPECT_EQ(rec(s, 0).points[1].x, 0.0);
    // Nothing while the left button holds a press.
    s->isPointDragArmed = true;
    wheel(1.0, false);
    EXPECT_EQ(rec(s, 0).points[1].x, 0.0);
}

TEST_F(SurfaceEventsTest, AZoomRectangleSetsTheScrollerViewsRatioAndOffset)
{
    editor = &openSurfaceEditor({});
    CView* scroller = make<CView>(rootView, "ui:view", "zoomx", {{"min-ratio-x", "0.1"}});
    s = surface({{"scroller-base-view-x", "ui.main.zoomx"}});
    ASSERT_NE(nullptr, s);
    ASSERT_EQ(s->scrollerBaseViewX, scroller);
    s->plotWidth = 200.0;
    s->plotHeight = 100.0;
    struct Row {
        double start, end, minRatio;
        double ratio, offset;
    } rows[] = {{0.2, 0.5, 0.1, 0.3, 0.2}, {0.8, 0.95, 0.5, 0.5, 0.5}, {0.2, 0.245, 0.1, 0.5, 0.5}};
    for (const Row& row : rows) {
        ASSERT_EQ(nullptr, scroller->setAttrDouble(CString("min-ratio-x"), row.minRatio, true));
        s->zoomStart[0] = row.start;
        s->zoomStart[1] = 0.5;
        ASSERT_EQ(nullptr, s->zoomToRect(row.end, 0.5));
        // The last row's diagonal is 9 pixels: the zoom stays.
        EXPECT_NEAR(scroller->getAttrDouble(CString("ratio-x")), row.ratio, 1e-12);
        EXPECT_NEAR(scroller->getAttrDouble(CString("offset-x")), row.offset, 1e-12);
    }
    ASSERT_EQ(nullptr, s->resetZoom());
    EXPECT_EQ(scroller->getAttrDouble(CString("ratio-x")), 1.0);
    EXPECT_EQ(scroller->getAttrDouble(CString("offset-x")), 0.0);
}

} // namespace
} // namespace qor::test
