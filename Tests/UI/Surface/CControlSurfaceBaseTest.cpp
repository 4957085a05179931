// The control surface's data model: defaults, the update timer, copy-group, the layer's kind, the
// mapping between parameter values and display fractions, and the hit tests of points, segments and
// labels.
#include "SurfaceTestSupport.h"

#include <cmath>

namespace qor::test {
namespace {

// Checks the surface without pointer events: each test opens an editor, builds a surface and a
// layer as needed, then calls the model directly and reads its fields back. The base fixture
// defines the parameters; the mapping fixture adds a range object bound to the x axis, and the hit
// fixture a three-point layer and handmade marker boxes. Handmade records stand in for what a
// layout would leave, so their order and coordinates decide the results. Where a change finishes
// in deferred work, pumpPending has to run before the outcome is read.
class SurfaceModelTest : public SurfaceTest {
protected:
    void SetUp() override
    {
        SurfaceTest::SetUp();
        defineParam("px", {0.0, 20.0, 40.0});
        defineParam("pcount", {3.0}, false, "cvt-real", 0.0, 10.0);
        start();
    }
    CObject* timerChild(CControlSurface* s, const char* name)
    {
        return s->findObjectByPath(CString((std::string(".") + name).c_str()));
    }
};

TEST_F(SurfaceModelTest, AFreshSurfaceHasItsDefaults)
{
    openSurfaceEditor();
    CControlSurface* s = surface();
    ASSERT_NE(nullptr, s);
    EXPECT_TRUE(s->layers.empty());
    // A default-constructed reference means "no point", just as -1 means "no segment" below.
    for (const CPointRef& ref :
         {s->currentRef, s->pendingCurrentRef, s->dragRef, s->hoverRef, s->hoverLabelRef, s->lastAddedRef})
        EXPECT_EQ(ref, CPointRef());
    EXPECT_EQ(s->selectedSegment, -1);
    EXPECT_EQ(s->heldSegment, -1);
    EXPECT_EQ(s->hoverSegment, -1);
    EXPECT_TRUE(s->shadowHidden);
    EXPECT_TRUE(s->pointerOutside);
    EXPECT_FALSE(s->sliderMode);
    EXPECT_FALSE(s->crosshairShown);
    EXPECT_FALSE(s->simpleXYParamMode);
    EXPECT_EQ(s->getAttr(CString("curpos-band-sel")), CString("-1"));
    EXPECT_EQ(s->getAttr(CString("curpos-active-color")), CString("Default"));
    EXPECT_EQ(s->getAttrInt(CString("curpos-hide-values")), 1);

    CControlSurfaceLayer* l = layer(s, "group");
    ASSERT_NE(nullptr, l);
    const CControlSurfaceRecord& r = rec(s, 0);
    EXPECT_TRUE(r.visible);
    EXPECT_TRUE(r.editable); // the fixture sets "is-editable"
    EXPECT_EQ(r.pointTemplate.labelBase, 49);
    // With -1 a dragged point may pass its neighbour; a distance such as 0.05 would stop it that
    // far short.
    EXPECT_EQ(r.minDistance, -1.0);
    EXPECT_EQ(r.freeformPointCount, 60);
    EXPECT_EQ(l->layerIndex, 0);
}

TEST_F(SurfaceModelTest, TheReadOutAlignmentIsReplacedAtInit)
{
    openSurfaceEditor();
    // The alignment is passed in empty, so "bottom" can only come from the surface itself.
    // Simple-xy mode also allows freehand drawing here, although no attribute asks for it.
    CControlSurface* s = surface({{"curpos-alignment", ""}, {"is-simple-xy-param-mode", "true"}});
    ASSERT_NE(nullptr, s);
    EXPECT_EQ(s->getAttr(CString("curpos-alignment")), CString("bottom"));
    EXPECT_TRUE(s->freehandModeAllowed);
}

TEST_F(SurfaceModelTest, UpdateFpsMakesRetunesAndReleasesOneTimer)
{
    openSurfaceEditor();
    CControlSurface* s = surface();
    ASSERT_NE(nullptr, s);
    // The order of the rows matters: "0" and "abc" have to come while no timer exists, "15" then
    // makes one, and "30" has to find it already there.
    struct Row {
        const char* fps;
        bool timer;
    } rows[] = {{"0", false}, {"abc", false}, {"15", true}, {"30", true}};
    // Remembers the timer made by "15", so that comparing pointers after the loop tells a retuned
    // timer from a replaced one.
    CObject* first = nullptr;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.fps);
        ASSERT_EQ(nullptr, s->setAttributeText(CString("update-fps"), CString(row.fps), true));
        EXPECT_EQ(s->updateTimer != nullptr, row.timer);
        if (row.timer && first == nullptr)
            first = s->updateTimer;
    }
    // "30" retuned the timer made by "15".
    EXPECT_EQ(s->updateTimer, first);
    EXPECT_EQ(first->getAttrInt(CString("fps")), 30);
    EXPECT_EQ(timerChild(s, "update-timer"), first);
    ASSERT_EQ(nullptr, s->setAttributeText(CString("update-fps"), CString("0"), true));
    EXPECT_EQ(s->updateTimer, nullptr);
    // The surface's pointer is null at once, but the child is looked up after the pending work has
    // run, so the timer object itself may go later.
    pumpPending();
    EXPECT_EQ(timerChild(s, "update-timer"), nullptr);
}

TEST_F(SurfaceModelTest, KindAnchorGivesKindThreeAndOtherTextsKeepIt)
{
    openSurfaceEditor();
    CControlSurface* s = surface();
    CControlSurfaceLayer* l = layer(s, "group", {{"kind", "anchor"}, {"point-count", "2"}});
    ASSERT_NE(nullptr, l);
    EXPECT_EQ(rec(s, 0).pointTemplate.kind, 3);
    // The kind has to reach the points that already exist as well as the template, hence both are
    // checked after each change.
    EXPECT_EQ(rec(s, 0).points[1].kind, 3);
    // An unknown kind is no error: the call returns null and the earlier kind stays.
    ASSERT_EQ(nullptr, l->setAttributeText(CString("kind"), CString("wedge"), true));
    EXPECT_EQ(rec(s, 0).pointTemplate.kind, 3);
    ASSERT_EQ(nullptr, l->setAttributeText(CString("kind"), CString("point"), true));
    EXPECT_EQ(rec(s, 0).pointTemplate.kind, 0);
    EXPECT_EQ(rec(s, 0).points[0].kind, 0);
}

// Group numbers count from 1 up to the group count (2 in the link fixture): others copy nothing.
TEST_F(SurfaceModelTest, CopyGroupTakesOnlyExistingGroups)
{
    Editor& editor = openSurfaceEditor({"px"});
    CControlSurface* s = surface({{"interface-client", "ui.interface-client"}});
    CControlSurfaceLayer* l = layer(s, "group");
    CUIParam* x = bound(l, "ui-param-x", "bpx");
    ASSERT_NE(nullptr, x);
    x->group = 1;
    ASSERT_GE(editor.client->groupCount, 1);
    // Drops what building the surface and layer sent, so the checks below see the traffic of the
    // copies alone.
    sentSince(editor);
    // Below the first group, not a number, and above the group count: each returns no error and
    // sends nothing.
    for (const char* text : {"0", "-1", "abc", "99"}) {
        CAttrMap args;
        args[CString("text")].setFromText(text);
        EXPECT_EQ(nullptr, s->runEvent(CString("copy-group"), args));
        EXPECT_TRUE(sentSince(editor).empty()) << text;
    }
    CAttrMap args;
    args[CString("text")].setFromText("1");
    EXPECT_EQ(nullptr, s->runEvent(CString("copy-group"), args));
    pumpPending();
    // The parameter's group index counts from 0 while the event's number counts from 1, so the
    // copy to "1" is read back at index 0.
    x->group = 0;
    EXPECT_EQ(values(x, 3), (std::vector<double>{norm(0.0), norm(20.0), norm(40.0)}));
    EXPECT_FALSE(sentSince(editor).empty());
}

TEST_F(SurfaceModelTest, SelNextDoesNothingInSimpleXYMode)
{
    openSurfaceEditor();
    CControlSurface* s = surface({{"is-simple-xy-param-mode", "true"}});
    layer(s, "group", {{"point-count", "2"}});
    // Gives the surface one marker record, so the selection does not stay empty merely for want of
    // markers.
    s->hitRecords.resize(1);
    EXPECT_EQ(nullptr, s->runEvent(CString("sel-next")));
    EXPECT_TRUE(s->selection.empty());
}

// --- mapping -----------------------------------------------------------------------------------------

class SurfaceMappingTest : public SurfaceModelTest {
protected:
    // A layer whose x is bound to "px" (displayed -100 .. 100) with a range of the given bounds.
    void build(const char* min, const char* max, const char* power, const char* isLog, Attrs surfaceAttrs = {})
    {
        Editor& editor = openSurfaceEditor({"px"});
        // The range is made before the layer, whose "min-max-x" names it by its path.
        range = make<CMinMax>(editor.ui, "ui:min-max", "range",
                              {{"min", min}, {"max", max}, {"scale-power", power}, {"is-log", isLog}});
        s = surface(surfaceAttrs);
        CControlSurfaceLayer* l = layer(s, "group", {{"min-max-x", "ui.range"}});
        bound(l, "ui-param-x", "bpx");
    }
    // Kept so that a test can change the bounds after build; the next mapping uses the new values.
    CMinMax* range = nullptr;
    CControlSurface* s = nullptr;
};

TEST_F(SurfaceMappingTest, TheDisplayedRangeMapsBothWays)
{
    build("-100", "100", "1", "false");
    for (double v : {0.0, 0.25, 0.5, 1.0}) {
        // The arguments are the axis (0 is x), the layer, the fraction and the direction: false
        // goes from parameter to display, true from display to parameter.
        EXPECT_NEAR(s->mapAxisValue(0, 0, v, false), v, 1e-9);
        EXPECT_NEAR(s->mapAxisValue(0, 0, v, true), v, 1e-9);
    }
    // The y axis has no range object: the identity.
    EXPECT_EQ(s->mapAxisValue(1, 0, 0.3, true), 0.3);
}

TEST_F(SurfaceMappingTest, AScalePowerBendsTheDisplay)
{
    build("-100", "100", "2", "false");
    // A display fraction of 0.25 is the parameter value whose fraction before the power is 0.5.
    EXPECT_NEAR(s->mapAxisValue(0, 0, 0.25, true), 0.5, 1e-9);
    // The way to the display applies the power: 0.5 squared is 0.25. The way back takes the root.
    EXPECT_NEAR(s->mapAxisValue(0, 0, 0.5, false), 0.25, 1e-9);
    // Below the range the fraction is negative: it maps to 0, not to NaN.
    range->min = 50.0;
    // Parameter fraction 0.5 is the displayed value 0, which in the range 50 to 100 lies at (0 -
    // 50) / 50 = -1.
    EXPECT_EQ(s->mapAxisValue(0, 0, 0.5, false), 0.0);
}

TEST_F(SurfaceMappingTest, DegenerateRangesNeverGiveNaN)
{
    build("-100", "100", "1", "false");
    // The rows pair an empty range, which has no width to divide by, with logarithmic ranges whose
    // lower bound is 0 or negative and so has no logarithm.
    struct Row {
        double min, max;
        bool isLog;
        double power;
    } rows[] = {{5.0, 5.0, false, 1.0}, {0.0, 10.0, true, 1.0}, {-5.0, 10.0, true, 1.0}, {5.0, 5.0, true, 0.5}};
    for (const Row& row : rows) {
        range->min = row.min;
        range->max = row.max;
        range->isLog = row.isLog;
        range->scalePower = row.power;
        // The fraction -0.5 lies outside the axis, so an out-of-range input also has to give a
        // finite result.
        for (double v : {-0.5, 0.0, 0.5, 1.0}) {
            for (bool toParameter : {false, true}) {
                const double r = s->mapAxisValue(0, 0, v, toParameter);
                EXPECT_TRUE(std::isfinite(r)) << row.min << " " << row.max << " " << v;
            }
        }
    }
}

TEST_F(SurfaceMappingTest, SimpleXYModeIgnoringRangesIsTheIdentity)
{
    // The range would show if it were used: 0.3 is the displayed value -40, below the range's 0,
    // and would map to 0 instead of 0.3.
    build("0", "50", "2", "false", {{"is-simple-xy-param-mode", "true"}, {"is-simple-xy-ignore-minmax", "true"}});
    EXPECT_EQ(s->mapAxisValue(0, 0, 0.3, true), 0.3);
    EXPECT_EQ(s->mapAxisValue(0, 0, 0.3, false), 0.3);
}

// --- hit tests ----------------------------------------------------------------------------------------

class SurfaceHitTest : public SurfaceModelTest {
protected:
    void SetUp() override
    {
        // The base set-up defines the parameters and calls start() before the editor is opened.
        SurfaceModelTest::SetUp();
        openSurfaceEditor();
        s = surface();
        layer(s, "a", {{"point-count", "3"}});
    }
    // Makes a square marker of layer 0 centred on the given position: with the default size, a
    // centre of 50 gives a box from 45 to 55.
    static CPointHitRecord hit(double x, double y, int32_t point, double size = 10.0)
    {
        CPointHitRecord h;
        h.x = x;
        h.y = y;
        h.layer = 0;
        h.point = point;
        h.left = x - size / 2.0;
        h.top = y - size / 2.0;
        h.width = size;
        h.height = size;
        return h;
    }
    CControlSurface* s = nullptr;
};

TEST_F(SurfaceHitTest, ATieGoesToTheMarkerDrawnOnTop)
{
    s->hitRecords = {hit(50, 50, 0), hit(50, 50, 1), hit(80, 50, 2)};
    // Points 0 and 1 are equally near, and the later record wins.
    EXPECT_EQ(s->findPointAt(50, 50, false, false), 1);
    EXPECT_EQ(s->findPointAt(78, 50, false, false), 2);
    // At x 70 the pointer is outside the boxes, which span 45 to 55 and 75 to 85. With the last
    // argument true, point 2 is still found, 10 pixels away against 20 for the others.
    EXPECT_EQ(s->findPointAt(70, 50, false, true), 2);
    // An inactive layer takes no editable-only hit.
    rec(s, 0).inactive = true;
    EXPECT_EQ(s->findPointAt(50, 50, true, false), -1);
}

TEST_F(SurfaceHitTest, RightAndBottomEdgesAreOutside)
{
    s->hitRecords = {hit(50, 50, 0)};
    // A box holds its left and top edges but not its right and bottom ones, so two boxes that
    // touch never both claim a position.
    struct Row {
        double x, y;
        int32_t found;
    } rows[] = {{45, 45, 0}, {55, 50, -1}, {50, 55, -1}, {54.99, 54.99, 0}, {44.99, 50, -1}};
    for (const Row& row : rows)
        EXPECT_EQ(s->findPointAt(row.x, row.y, false, false), row.found) << row.x << "," << row.y;
}

TEST_F(SurfaceHitTest, NoSegmentWithinTwelvePixelsOfAnEnd)
{
    CSegmentRecord segment;
    segment.layer = 0;
    segment.point = 0;
    segment.nextLayer = 0;
    segment.nextPoint = 1;
    // Segment ends are stored in window coordinates, while the positions passed to the search are
    // relative to the surface, so the surface's origin is added here.
    const double ox = s->totalRect.x;
    const double oy = s->totalRect.y;
    segment.ends[0] = ox + 0.0;
    segment.ends[1] = oy + 100.0;
    segment.ends[2] = ox + 100.0;
    segment.ends[3] = oy + 100.0;
    s->segmentRecords = {segment};
    // The position is on the line itself, but only 11 pixels from the first end.
    EXPECT_EQ(s->findSegmentAt(11.0, 100.0, false), -1);
    // 5 pixels off the line and 11 from its first end.
    EXPECT_EQ(s->findSegmentAt(std::sqrt(96.0), 105.0, false), -1);
    // Five pixels off the line is a hit and six is not: the distance has to be below 6.
    EXPECT_EQ(s->findSegmentAt(50.0, 105.0, false), 0);
    EXPECT_EQ(s->findSegmentAt(50.0, 106.0, false), -1);
    // Starts at values the projection cannot give here, so an output left unwritten would show.
    double out[2] = {-1.0, -1.0};
    // Returns how far along the segment the nearest point lies, 25 of 100 pixels, and writes that
    // point relative to the surface.
    EXPECT_NEAR(s->projectOnSegment(25.0, 90.0, 0, out), 0.25, 1e-12);
    EXPECT_EQ(out[0], 25.0);
    EXPECT_EQ(out[1], 100.0);
}

TEST_F(SurfaceHitTest, HoverTakesThePointElseTheSegmentAndTheLabel)
{
    s->hitRecords = {hit(50, 50, 2)};
    // The label covers 40 to 60 and the marker 45 to 55, so position 50 is in both. They name
    // different points, which shows that each hover reference is found on its own.
    CPointLabelRect label;
    label.x = 40;
    label.y = 40;
    label.width = 20;
    label.height = 20;
    label.ref = CPointRef{0, 1};
    s->pointLabels = {label};
    s->updateHover(50, 50);
    EXPECT_EQ(s->hoverRef, (CPointRef{0, 2}));
    EXPECT_EQ(s->draggedRefs, (std::vector<CPointRef>{{0, 2}}));
    EXPECT_EQ(s->hoverLabelRef, (CPointRef{0, 1}));
    EXPECT_TRUE(s->graphPointRefreshPending);
    // Outside both boxes: a hover that finds nothing has to clear the earlier references, not keep
    // them.
    s->updateHover(150, 150);
    EXPECT_EQ(s->hoverRef, CPointRef());
    EXPECT_TRUE(s->draggedRefs.empty());
    EXPECT_EQ(s->hoverLabelRef, CPointRef());
}

} // namespace
} // namespace qor::test
