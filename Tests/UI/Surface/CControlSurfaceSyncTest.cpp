// The control surface's points against their parameters: removal, the flush of queued moves, the
// selection parameter, count changes, filter-mode notices; and the selection: stepping, the
// selection rectangle, toggling, the unhold timer.
#include "SurfaceTestSupport.h"

#include <cmath>
#include <limits>

namespace qor::test {
namespace {

// Records the "index" of every "band-mode-changed" it hears.
class CBandProbe : public CLinkProbe {
public:
    // The command map is a pointer into the class record, not a copy, so the record has to outlive
    // the probes made from it.
    static CObject* create(CObjectClass* record)
    {
        auto* object = new CBandProbe();
        object->classRecord = record;
        object->commandMap = &record->commands;
        object->pendingSetters = nullptr;
        return object;
    }
    CErrorTrace* onSeen(CAttrMap& args) override
    {
        indexes.push_back(args[CString("index")].getInt(-1));
        return nullptr;
    }
    std::vector<int32_t> indexes;
};

class SurfaceSyncTest : public SurfaceTest {
protected:
    // The parameters are defined before start(). px and pbw hold five values each and pcount says
    // 5, so the three describe the same five points; a test that changes one of them by hand must
    // keep that in mind.
    void SetUp() override
    {
        SurfaceTest::SetUp();
        // Single-group parameters: an undo step carries no group names.
        defineParam("px", {-80.0, -40.0, 0.0, 40.0, 80.0}, true);
        defineParam("pbw", {1.0, 2.0, 3.0, 4.0, 5.0}, true);
        defineParam("pcount", {5.0}, true, "cvt-real", 0.0, 10.0);
        defineParam("psel", {0.0}, true, "cvt-real", 0.0, 10.0);
        // A second layer's selection: a parameter of its own, as a bridge tells the UI parameters
        // bound to it of a change in no particular order.
        defineParam("psel2", {0.0}, true, "cvt-real", 0.0, 10.0);
        defineParam("pfm", {0.0, 0.0, 0.0, 0.0, 0.0, 0.0}, true, "cvt-real", 0.0, 10.0);
        defineParam("pxy", {0.0, 0.0, 0.0, 0.0, 0.0}, true);
        start();
    }
    // A surface with one layer "a": count, x, bw, sel (and the filter mode when asked).
    void build(bool withFilterMode = false, Attrs surfaceAttrs = {})
    {
        // The parameter names listed here are bound below through bridges whose names put a b in
        // front: px is reached as bpx, psel2 as bpsel2. A parameter left out of this list would
        // have no such bridge for a layer to bind to.
        editor = &openSurfaceEditor({"px", "pbw", "pcount", "psel", "psel2", "pfm", "pxy"});
        Attrs attrs = {{"interface-client", "ui.interface-client"}};
        attrs.insert(attrs.end(), surfaceAttrs.begin(), surfaceAttrs.end());
        s = surface(attrs);
        a = layer(s, "a");
        count = bound(a, "ui-param-count", "bpcount");
        x = bound(a, "ui-param-x", "bpx");
        bw = bound(a, "ui-param-bw", "bpbw");
        sel = bound(a, "ui-param-sel", "bpsel");
        if (withFilterMode)
            fm = bound(a, "ui-param-filter-mode", "bpfm");
        pumpPending();
    }
    // Looks the bridge up by a path relative to the editor's ui. The result is null when nothing
    // has that name or when the object is not a CParamBridge, and the callers use it without a
    // check.
    CParamBridge* bridgeOf(const char* name)
    {
        return dynamic_cast<CParamBridge*>(editor->ui->findObjectByPath(CString((std::string(".") + name).c_str())));
    }
    // The position that history() reports is dropped, because the tests compare just the number
    // and the names of the steps.
    std::vector<std::string> undoSteps()
    {
        int32_t position = 0;
        return history(base, position);
    }
    Editor* editor = nullptr;
    CControlSurface* s = nullptr;
    CControlSurfaceLayer* a = nullptr;
    CUIParam* count = nullptr;
    CUIParam* x = nullptr;
    CUIParam* bw = nullptr;
    CUIParam* sel = nullptr;
    CUIParam* fm = nullptr;
};

TEST_F(SurfaceSyncTest, TheLayerFollowsItsParameters)
{
    build();
    const CControlSurfaceRecord& r = rec(s, 0);
    ASSERT_EQ(r.pointCount, 5);
    EXPECT_NEAR(r.points[1].x, norm(-40.0), 1e-12);
    EXPECT_NEAR(r.points[4].bandwidth, norm(5.0), 1e-12);
    // An unsorted layer draws in index order.
    EXPECT_EQ(r.displayOrder, (std::vector<int32_t>{0, 1, 2, 3, 4}));
}

// Removal does not shift the later points down. Removing point 2 of five copies point 4 (x 80,
// bandwidth 5) into slot 2 and lowers the count to 4. Three parameters change, yet the history
// must grow by a single step, or one undo would leave the count and the values out of step.
TEST_F(SurfaceSyncTest, RemovingAPointSwapsInTheLastOneAsOneUndoStep)
{
    build();
    // Counted after build(), so steps that the set-up may have left do not disturb the comparison.
    const size_t before = undoSteps().size();
    ASSERT_EQ(nullptr, s->removePoint(CPointRef{0, 2}, false, -1));
    pumpPending();
    EXPECT_EQ(count->getStoredValues(0).v[0], 4.0);
    EXPECT_NEAR(x->getConvertedValues(2).v[0], norm(80.0), 1e-12);
    EXPECT_NEAR(bw->getConvertedValues(2).v[0], norm(5.0), 1e-12);
    const std::vector<std::string> steps = undoSteps();
    ASSERT_EQ(steps.size(), before + 1);
    EXPECT_EQ(steps.back(), "Control point remove");
    // The layer's own record has to follow the parameters: after the pump it holds the same swap
    // that the parameters show.
    EXPECT_EQ(rec(s, 0).pointCount, 4);
    EXPECT_NEAR(rec(s, 0).points[2].x, norm(80.0), 1e-12);
}

// The reference of an older press may name a point that is gone: nothing is removed.
TEST_F(SurfaceSyncTest, ARemovalOfAPointThatIsGoneDoesNothing)
{
    build();
    sentSince(*editor);
    // The layer holds points 0 to 4 and is the only one, at index 0. The four references are one
    // past the last point, a negative point, one past the last layer and a negative layer. Each
    // returns no error, since a stale reference is not a failure.
    for (CPointRef ref : {CPointRef{0, 5}, CPointRef{0, -1}, CPointRef{1, 0}, CPointRef{-1, 0}})
        EXPECT_EQ(nullptr, s->removePoint(ref, false, -1));
    pumpPending();
    EXPECT_EQ(count->getStoredValues(0).v[0], 5.0);
    EXPECT_EQ(values(x, 5), (std::vector<double>{norm(-80.0), norm(-40.0), norm(0.0), norm(40.0), norm(80.0)}));
}

// Moves are written straight into the queue and flushed by running the timer's command, so the
// test depends on no real clock. A move is an offset from the point's present value.
TEST_F(SurfaceSyncTest, OfTwoQueuedMovesTheLaterWinsAndValuesStayInRange)
{
    build();
    // Point 0 is queued twice, first with 0.1 and then with 0.3. It must end at its start plus
    // 0.3: the later move replaces the earlier one and the two are not added to 0.4. The other two
    // rows overshoot, one upwards and one downwards, and stop at 1 and 0.
    struct Row {
        int32_t point;
        double dx;
        double expected;
    } rows[] = {{0, 0.3, norm(-80.0) + 0.3}, {1, 0.9, 1.0}, {3, -0.9, 0.0}};
    s->pendingMoves.push_back(CPointMove{0.1, 0.0, true, false, 0, 0});
    for (const Row& row : rows)
        s->pendingMoves.push_back(CPointMove{row.dx, 0.0, true, false, 0, row.point});
    // Moves that are not numbers, or of points that do not exist, are dropped.
    s->pendingMoves.push_back(CPointMove{std::numeric_limits<double>::quiet_NaN(), 0.0, true, false, 0, 2});
    s->pendingMoves.push_back(CPointMove{0.1, 0.0, true, false, 0, 7});
    ASSERT_EQ(nullptr, s->runEvent(CString("update-timer")));
    pumpPending();
    EXPECT_TRUE(s->pendingMoves.empty());
    for (const Row& row : rows)
        EXPECT_NEAR(x->getConvertedValues(row.point).v[0], row.expected, 1e-12) << row.point;
    // Point 2 was the target of the move that is not a number. It keeps its value, so such an
    // offset neither reaches the parameter nor is turned into a limit.
    EXPECT_NEAR(x->getConvertedValues(2).v[0], norm(0.0), 1e-12);
}

TEST_F(SurfaceSyncTest, TheSelectionParameterAsksForTheCurrentPoint)
{
    build();
    CControlSurfaceLayer* b = layer(s, "b");
    // Layer b gets a selection parameter of its own, psel2. A write to it therefore does not pass
    // through layer a's psel.
    CUIParam* selB = uiParam(b, "ui-param-sel", {{"bridge", "ui.bpsel2"}});
    CParamValueRecord three;
    three.v[0] = 3.0;
    selB->setStoredValues(0, three);
    pumpPending();
    // The parameter counts from one and 0 stands for no selection, so 3 names point 2 of layer 1.
    // It lands in pendingCurrentRef while currentRef is untouched: the parameter asks for a
    // current point but does not set it at once.
    EXPECT_EQ(s->pendingCurrentRef, (CPointRef{1, 2}));
    EXPECT_EQ(s->currentRef, CPointRef());

    // The current point is now one of layer a, and the zero is written through layer b. It still
    // clears the current point, whichever layer that point belongs to.
    s->currentRef = CPointRef{0, 1};
    selB->setStoredValues(0, CParamValueRecord());
    pumpPending();
    EXPECT_EQ(s->currentRef, CPointRef());
    EXPECT_EQ(s->getAttrInt(CString("curpos-band-sel")), -1);
}

// Shrinking to 2 and growing back to 4 brings points 2 and 3 back into use, and their values must
// come from the parameters again.
TEST_F(SurfaceSyncTest, AGrowingCountLoadsTheNewPointsAndCountsAreHeldToTheMaximum)
{
    build();
    CParamValueRecord value;
    value.v[0] = 2.0;
    count->setStoredValues(0, value);
    pumpPending();
    EXPECT_EQ(rec(s, 0).pointCount, 2);
    // Point 3 is out of use at a count of 2, but its slot in the record still exists. Spoiling it
    // here proves that growing reloads it: without the reload the old slot would reappear with x 0
    // in place of the parameter's 40.
    rec(s, 0).points[3].x = 0.0;
    value.v[0] = 4.0;
    count->setStoredValues(0, value);
    pumpPending();
    EXPECT_EQ(rec(s, 0).pointCount, 4);
    EXPECT_NEAR(rec(s, 0).points[3].x, norm(40.0), 1e-12);
    // A count above the parameter's maximum (10) is held there.
    int32_t n = 0;
    int32_t max = 0;
    value.v[0] = 5000.0;
    count->setStoredValues(0, value);
    pumpPending();
    ASSERT_EQ(nullptr, s->getPointCount(0, n, max, -1));
    EXPECT_EQ(max, 10);
    EXPECT_LE(n, 10);
    EXPECT_LE(rec(s, 0).pointCount, 10);
}

TEST_F(SurfaceSyncTest, FilterModesRaiseBandModeChangedInOrder)
{
    build(true);
    // The probe follows the surface by its full name, so it has to be made after build() has
    // created the surface.
    auto* probe = make<CBandProbe>(editor->ui, "test:band-probe", "band-probe", {});
    probe->follow(text8(s->fullName).c_str(), {"band-mode-changed"});
    CParamValueRecord modes[3];
    for (CParamValueRecord& m : modes)
        m.v[0] = 0.3;
    // Three elements starting at 2 are written in one call. The surface must still raise one
    // notice for each changed element, in ascending order: 2, 3, 4.
    fm->setConvertedValueArray(2, 3, modes, false);
    pumpPending();
    EXPECT_EQ(probe->indexes, (std::vector<int32_t>{2, 3, 4}));
}

// In this mode one parameter holds the whole curve, so its element count is the point count.
// Removal closes the gap in order, unlike the swap with the last point that the separate x and
// bandwidth parameters get: 0.1, 0.2, 0.3, 0.4, 0.5 without its third value is 0.1, 0.2, 0.4, 0.5.
TEST_F(SurfaceSyncTest, SimpleXYEndsAreNeverRemovedAndTheMiddleKeepsItsOrder)
{
    editor = &openSurfaceEditor({"pxy"});
    s = surface({{"is-simple-xy-param-mode", "true"},
                 {"is-simple-xy-ignore-minmax", "true"},
                 {"interface-client", "ui.interface-client"}});
    a = layer(s, "a");
    CUIParam* xy = bound(a, "ui-param-xy", "bpxy");
    CParamValueRecord points[5];
    for (int i = 0; i < 5; ++i)
        points[i].v[0] = 0.1 * (i + 1);
    xy->setConvertedValueArray(0, 5, points, true);
    pumpPending();
    ASSERT_EQ(rec(s, 0).pointCount, 5);
    int32_t n = 0;
    int32_t max = 0;
    ASSERT_EQ(nullptr, s->getPointCount(0, n, max, -1));
    EXPECT_EQ(max, 999);
    // Asking for either end returns no error and changes nothing, so the count checked after the
    // pump is still 5.
    for (int32_t end : {0, 4})
        ASSERT_EQ(nullptr, s->removePoint(CPointRef{0, end}, false, -1));
    pumpPending();
    EXPECT_EQ(xy->getElementCount(), 5);
    ASSERT_EQ(nullptr, s->removePoint(CPointRef{0, 2}, false, -1));
    pumpPending();
    ASSERT_EQ(xy->getElementCount(), 4);
    const std::vector<double> left = values(xy, 4);
    const std::vector<double> expected = {0.1, 0.2, 0.4, 0.5};
    for (size_t i = 0; i < 4; ++i)
        EXPECT_NEAR(left[i], expected[i], 1e-9);
}

TEST_F(SurfaceSyncTest, ResetSkipsInactiveLayers)
{
    build();
    CParamValueRecord value;
    value.v[0] = 0.9;
    x->setConvertedValues(0, value);
    pumpPending();
    // The flag is set in the record directly. The first reset has to leave the edited 0.9 alone;
    // the second, with the layer active again, brings back the first default of px and updates the
    // drawn point as well.
    rec(s, 0).inactive = true;
    ASSERT_EQ(nullptr, s->runEvent(CString("reset")));
    pumpPending();
    EXPECT_NEAR(x->getConvertedValues(0).v[0], 0.9, 1e-12);
    rec(s, 0).inactive = false;
    ASSERT_EQ(nullptr, s->runEvent(CString("reset")));
    pumpPending();
    EXPECT_NEAR(x->getConvertedValues(0).v[0], norm(-80.0), 1e-12);
    EXPECT_NEAR(rec(s, 0).points[0].x, norm(-80.0), 1e-12);
}

// A current group without points shows the curve of the first group that has some.
TEST_F(SurfaceSyncTest, AnEmptyGroupShowsTheFirstCurveThereIs)
{
    // Groups 0 and 1 are empty and group 2 has three values. The element counts are checked first,
    // because the rest proves nothing unless the current group really is empty.
    floatParam("pcurve", {{}, {}, {-100.0, 0.0, 100.0}});
    editor = &openSurfaceEditor({"pcurve"});
    pumpPending();
    ASSERT_EQ(bridgeOf("bpcurve")->getElementCount(0), 0);
    ASSERT_EQ(bridgeOf("bpcurve")->getElementCount(1), 0);
    ASSERT_EQ(bridgeOf("bpcurve")->getElementCount(2), 3);
    s = surface({{"is-simple-xy-param-mode", "true"}, {"is-simple-xy-ignore-minmax", "true"}});
    a = layer(s, "a");
    bound(a, "ui-param-xy", "bpcurve");
    const CControlSurfaceRecord& r = rec(s, 0);
    ASSERT_EQ(r.pointCount, 3);
    EXPECT_TRUE(s->wholeLayerUpdate);
    // The curve of group 2 arrives normalised: -100, 0 and 100 become 0, 0.5 and 1.
    EXPECT_EQ(r.points[0].x, 0.0);
    EXPECT_EQ(r.points[1].x, 0.5);
    EXPECT_EQ(r.points[2].x, 1.0);
}

// --- selection ----------------------------------------------------------------------------------------

class SurfaceSelectionTest : public SurfaceSyncTest {
protected:
    // Hit records of the five points at whole pixels x (all in one row).
    void drawAt(const std::vector<int32_t>& xs)
    {
        // The hit records are replaced by hand, so a test decides where the points lie without a
        // layout. A layout that ran afterwards would overwrite them.
        s->hitRecords.clear();
        for (size_t i = 0; i < xs.size(); ++i) {
            CPointHitRecord h;
            h.layer = 0;
            h.point = static_cast<int32_t>(i);
            h.drawX = xs[i];
            h.x = xs[i];
            h.y = 50;
            // The hit box is 10 by 10 around the centre: a point at x 50 covers 45 to 55, and 45
            // to 55 in height.
            h.left = xs[i] - 5;
            h.top = 45;
            h.width = 10;
            h.height = 10;
            s->hitRecords.push_back(h);
        }
    }
};

// Stepping goes by drawn position, not by index. From left to right the points are 1 (10), 3 (30),
// 0 (50), 4 (70) and 2 (90). So next from point 2 wraps to point 1, previous from point 1 wraps to
// point 2, and next from point 0 gives point 4. The parameter shows these counted from one: 2, 3
// and 5.
TEST_F(SurfaceSelectionTest, SelNextWrapsFromTheRightmostToTheLeftmost)
{
    build();
    drawAt({50, 10, 90, 30, 70});
    // Without a current point, point 0 of the active layer is taken.
    ASSERT_EQ(nullptr, s->runEvent(CString("sel-next")));
    pumpPending();
    EXPECT_EQ(sel->getStoredValues(0).v[0], 1.0);
    EXPECT_EQ(s->selection, (std::vector<CPointRef>{{0, 0}}));
    struct Row {
        CPointRef current;
        const char* command;
        double sel;
    } rows[] = {{{0, 2}, "sel-next", 2.0}, {{0, 1}, "sel-prev", 3.0}, {{0, 0}, "sel-next", 5.0}};
    for (const Row& row : rows) {
        // Set by hand, because the parameter written by the step before comes back just as a
        // pending request and does not move currentRef.
        s->currentRef = row.current;
        ASSERT_EQ(nullptr, s->runEvent(CString(row.command)));
        pumpPending();
        EXPECT_EQ(sel->getStoredValues(0).v[0], row.sel) << row.command;
        EXPECT_EQ(s->selection.size(), 1u);
    }
    // The written selection comes back as the pending current point.
    EXPECT_EQ(s->pendingCurrentRef, (CPointRef{0, 4}));
}

// A rectangle with a size accepts points up to 7 pixels outside it. With corner 10 and size 5 the
// far limit is 10 + 5 + 7 = 22: 21.9 is inside and 22.0 itself is not. The tiny size of 1e-5 gives
// roughly 3 to 17, so 4 is in and 17.1 is out. With a width of 0 even a point on its edge is
// outside.
TEST_F(SurfaceSelectionTest, TheSelectionRectangleGrowsOnlyWhenItHasASize)
{
    build();
    struct Row {
        double w, h, x, y;
        bool inside;
    } rows[] = {{0.0, 10.0, 10.0, 12.0, false},  {0.0, 10.0, 9.0, 12.0, false}, {1e-5, 1e-5, 4.0, 4.0, true},
                {1e-5, 1e-5, 17.1, 10.0, false}, {5.0, 5.0, 21.9, 21.9, true},  {5.0, 5.0, 22.0, 15.0, false}};
    for (const Row& row : rows) {
        s->selectionRect[0] = 10.0;
        s->selectionRect[1] = 10.0;
        s->selectionRect[2] = row.w;
        s->selectionRect[3] = row.h;
        EXPECT_EQ(s->isInSelectionArea(row.x, row.y), row.inside) << row.w << " " << row.x << "," << row.y;
    }
}

TEST_F(SurfaceSelectionTest, TogglingTheCurrentBandClearsIt)
{
    build();
    drawAt({10, 30, 50, 70, 90});
    ASSERT_EQ(nullptr, s->selectAt(50, 50, true, true));
    pumpPending();
    EXPECT_EQ(sel->getStoredValues(0).v[0], 3.0);
    EXPECT_EQ(s->selection, (std::vector<CPointRef>{{0, 2}}));
    ASSERT_EQ(nullptr, s->selectAt(70, 50, true, true));
    EXPECT_EQ(s->selection, (std::vector<CPointRef>{{0, 2}, {0, 3}}));
    // Point 2 is made current before it is toggled off. The parameter then has to drop to 0, while
    // point 3 stays in the selection.
    s->currentRef = CPointRef{0, 2};
    ASSERT_EQ(nullptr, s->selectAt(50, 50, true, true));
    pumpPending();
    EXPECT_EQ(sel->getStoredValues(0).v[0], 0.0);
    EXPECT_EQ(s->selection, (std::vector<CPointRef>{{0, 3}}));
}

TEST_F(SurfaceSelectionTest, ASelectionComesBackWithItsGroupWithoutPointsThatWentAway)
{
    build();
    s->groupKey = CString("Group=0");
    // This first switch makes Group=0 the key in force. The next switch files the selection under
    // that key before it looks for one belonging to Group=1, which has none yet.
    s->switchSelectionSet();
    s->selection = {{0, 1}, {0, 4}};
    s->groupKey = CString("Group=1");
    s->switchSelectionSet();
    EXPECT_TRUE(s->selection.empty());
    // With three points left, the valid indexes are 0 to 2. The stored selection held points 1 and
    // 4, so point 4 must be dropped when it comes back.
    rec(s, 0).pointCount = 3;
    s->groupKey = CString("Group=0");
    s->switchSelectionSet();
    EXPECT_EQ(s->selection, (std::vector<CPointRef>{{0, 1}}));
}

TEST_F(SurfaceSelectionTest, TwoUnholdRestartsLeaveOneTimerAndDeliverTheHeldNotices)
{
    build();
    s->holdUpdates();
    EXPECT_TRUE(x->deferringNotices);
    ASSERT_EQ(nullptr, s->restartUnholdTimer());
    CObject* first = s->unholdTimer;
    ASSERT_NE(nullptr, first);
    CParamValueRecord value;
    value.v[0] = 0.25;
    x->setConvertedValues(1, value);
    pumpPending();
    // Held: the point has not moved yet.
    EXPECT_NEAR(rec(s, 0).points[1].x, norm(-40.0), 1e-12);
    // Restarting ends the hold before it makes the new timer: the value written during the hold
    // reaches the point here, with no pump in between.
    ASSERT_EQ(nullptr, s->restartUnholdTimer());
    EXPECT_NE(s->unholdTimer, first);
    EXPECT_NEAR(rec(s, 0).points[1].x, 0.25, 1e-12);
    EXPECT_FALSE(x->deferringNotices);
    pumpPending();
    int timers = 0;
    // Pumping first lets the replaced timer leave the children. They are counted by the start of
    // their name, so a timer whose name carries a suffix would be found too.
    for (int i = 0; i < s->children.count(); ++i)
        timers += text8(s->children.getAs<CObject>(i)->getAttr(CString("name"))).rfind("unhold-timer", 0) == 0;
    EXPECT_EQ(timers, 1);
    // Running the timer's command must also forget the timer, or the pointer would go on naming a
    // timer that has done its work.
    ASSERT_EQ(nullptr, s->runEvent(CString("unhold-timer")));
    EXPECT_EQ(s->unholdTimer, nullptr);
}

} // namespace
} // namespace qor::test
