// The control surface in a window of its own: set-up from its attributes, the layers' initial
// points, the marker and slider layout, painting (image k of the test set is a block of grey
// 60 + k, so a pixel tells which image drew it and at which opacity), the commands and the slider
// that follows its value.
#include "UI/View/ViewDrawTestSupport.h"

#include "Core/CStdEventBridge.h"
#include "Core/CTimer.h"
#include "Core/CTimerClass.h"
#include "Core/CWindowClass.h"
#include "UI/Meters/CRuler.h"
#include "UI/Parameters/CMinMax.h"
#include "UI/Parameters/CUIParam.h"
#include "UI/Surface/CControlSurface.h"
#include "UI/Surface/CControlSurfaceLayer.h"
#include "UI/View/CColorSwatch.h"

#include <cmath>
#include <functional>
#include <string>

namespace qor::test {
namespace {

// Hears "slider-count-changed".
class CCountListener : public CObject {
public:
    // The listener's command map points into listenerClass, a member of the fixture, so the
    // listener must not outlive the fixture.
    static CObject* create(CObjectClass* record)
    {
        auto* object = new CCountListener();
        object->classRecord = record;
        object->commandMap = &record->commands;
        object->pendingSetters = nullptr;
        return object;
    }
    // The base handlers go in first, then "heard". That is the command name a test passes to
    // listenObject(), which is how a notice of the surface ends up in the counter.
    static void registerHandlers(CObjectClass* record)
    {
        CObject::registerHandlers(record);
        record->registerCommand("heard", QOR_COMMAND_HANDLER(CCountListener, onHeard, "Tests/UI/Surface"));
    }
    virtual CErrorTrace* onHeard()
    {
        ++heard;
        return nullptr;
    }
    int heard = 0;
};

class SurfaceViewTest : public ViewDrawTest {
protected:
    // The order matters. The window and timer classes come first, then the handlers fill the class
    // records, then the creators tie each tag to its create function and record. Views can be made
    // by tag only after that. The palette and the images are ready before any surface is built.
    void SetUp() override
    {
        ViewDrawTest::SetUp();
        ASSERT_EQ(nullptr, CWindowClass::processClasses().init(CString("Test LYR-305 ")));
        ASSERT_EQ(nullptr, CTimerClass::processClass().init(CString("Test LYR-305 vst ")));
        CObject::registerHandlers(&bridgeClass);
        CControlSurface::registerHandlers(&surfaceClass);
        CControlSurfaceLayer::registerHandlers(&layerClass);
        CUIParam::registerHandlers(&paramClass);
        CTimer::registerHandlers(&timerClass);
        CObject::registerHandlers(&swatchClass);
        CMinMax::registerHandlers(&minMaxClass);
        CRuler::registerHandlers(&rulerClass);
        CCountListener::registerHandlers(&listenerClass);
        ASSERT_EQ(nullptr, CObject::registerCreator("ui:ui-event-bridge", CStdEventBridge::create, &bridgeClass));
        ASSERT_EQ(nullptr, CObject::registerCreator("ui:control-surface", CControlSurface::create, &surfaceClass));
        ASSERT_EQ(nullptr,
                  CObject::registerCreator("ui:control-surface-layer", CControlSurfaceLayer::create, &layerClass));
        ASSERT_EQ(nullptr, CObject::registerCreator("ui:ui-param", CUIParam::create, &paramClass));
        ASSERT_EQ(nullptr, CObject::registerCreator("core:timer", CTimer::create, &timerClass));
        ASSERT_EQ(nullptr, CObject::registerCreator("ui:color-swatch", CColorSwatch::create, &swatchClass));
        ASSERT_EQ(nullptr, CObject::registerCreator("ui:min-max", CMinMax::create, &minMaxClass));
        ASSERT_EQ(nullptr, CObject::registerCreator("ui:ruler", CRuler::create, &rulerClass));
        ASSERT_EQ(nullptr, CObject::registerCreator("test:listener", CCountListener::create, &listenerClass));
        // The plain and the hover colour differ by a single grey level, 100 and 101, so a pixel
        // test can tell a hovered marker from a plain one.
        setFlatColor(*testPalette, "CSSliderBar", 100);
        setFlatColor(*testPalette, "CSSliderBar_Hover", 101);
        setFlatColor(*testPalette, "CSSliderBarPit", 50);
        setFlatColor(*testPalette, "CSSelectLine", 120);
        setFlatColor(*testPalette, "CrosshairLine", 140);
        setFlatColor(*testPalette, "Custom2", 102);
        // Image k: a block of grey 60 + k; markers 10 x 10, knobs 8 x 16, groove parts 4 x 6.
        struct Size {
            // The image ranges include both ends. The sizes feed the layout as well: a knob 8 wide
            // takes 4 pixels from each end of a horizontal slider.
            int32_t first, last, w, h;
        } sizes[] = {{0, 43, 10, 10}, {200, 201, 8, 16}, {205, 205, 8, 16}, {202, 204, 4, 6}, {100, 101, 16, 8}};
        for (const Size& size : sizes) {
            for (int32_t k = size.first; k <= size.last; ++k) {
                // The grey repeats every hundred images: image 0 and image 200 both give 60, image
                // 203 gives 63 and image 205 gives 65. A test has to choose images whose numbers
                // differ in their last two digits if it wants to tell them apart.
                const auto g = uint8_t(60 + (k % 100));
                imageSetObject->imageSet->setImage(k, blockImage(size.w, size.h, g, g));
            }
        }
        // Released children go through an event bridge: the views stand in a window under one.
        CObject* bridge = child(top, "ui:ui-event-bridge", "bridge", {});
        root = view(bridge, "main",
                    {{"is-root-view", "true"}, {"width", "300"}, {"height", "200"}, {"palette", "Test"}}, "ui:view");
        // The box is 200 by 40 and a surface fills it. The pixel numbers in the tests below rest
        // on that size.
        box = view(root, "box", {{"placement", "overlay"}, {"width", "200"}, {"height", "40"}}, "ui:view");
        swatch = dynamic_cast<CColorSwatch*>(child(box, "ui:color-swatch", "cs-color-swatch", {}));
        // Slot 0 and slot 1 are the colour indexes that the layers use: a layer with color 1 draws
        // in "Custom2".
        swatch->colors.findOrInsert(uint64_t(0))->value = CString("CSSliderBar");
        swatch->colors.findOrInsert(uint64_t(1))->value = CString("Custom2");
    }

    // Makes a surface in the box from a set of default attributes and the test's own. The errors
    // are kept in lastErrors. With expectOk false they are left for the test to examine, otherwise
    // one error fails the test.
    CControlSurface* makeSurface(AttrInits attrs, bool expectOk = true, const char* name = "surface")
    {
        CAttrMap args;
        for (const auto& [key, value] : {std::pair<const char*, const char*>{"placement", "overlay"},
                                         {"width", "full"},
                                         {"height", "full"},
                                         {"timer-tag", "core:timer"},
                                         {"hairlines-tag", "core:object"},
                                         {"color-swatch", "^cs-color-swatch"},
                                         {"image-set", "shared::is.tiles"}})
            args.findOrInsert(CString(key))->value.setFromText(value);
        // The test's attributes are written after the defaults into the same map, so one with the
        // same key replaces the default.
        for (const auto& [key, value] : attrs)
            args.findOrInsert(CString(key))->value.setFromText(value);
        CControlSurface* made = nullptr;
        lastErrors =
            chainText(box->createChild(made, CString("ui:control-surface"), CString(name), false, nullptr, &args));
        if (expectOk) {
            EXPECT_EQ(std::vector<std::string>{}, lastErrors);
        }
        return made;
    }
    CControlSurfaceLayer* makeLayer(CControlSurface* s, const char* name, AttrInits attrs)
    {
        return dynamic_cast<CControlSurfaceLayer*>(child(s, "ui:control-surface-layer", name, attrs));
    }
    // A one-point horizontal slider layer whose x follows a simple value.
    CUIParam* sliderLayer(CControlSurface* s, const char* value)
    {
        // Being balanced puts the single point at half height, which centres the knob in the box.
        // Its x then comes from the parameter made below.
        CControlSurfaceLayer* l = makeLayer(s, "group",
                                            {{"kind", "point"},
                                             {"point-count", "1"},
                                             {"is-balanced", "true"},
                                             {"is-fixed-y", "true"},
                                             {"is-editable", "true"}});
        // The parameter is returned so that a test can change "shared-attribute-value" later and
        // watch the slider follow.
        return dynamic_cast<CUIParam*>(child(l, "ui:ui-param", "ui-param-x",
                                             {{"is-simple-attr", "true"},
                                              {"simple-min-value", "0"},
                                              {"simple-max-value", "1"},
                                              {"shared-attribute-value", value}}));
    }
    // The layer is not checked, so the index must belong to an existing layer. Layers are numbered
    // from 0 in the order in which they are made.
    static CControlSurfaceRecord& rec(CControlSurface* s, int32_t layer) { return *s->layerAt(layer); }

    CObjectClass bridgeClass, surfaceClass, layerClass, paramClass, timerClass, swatchClass, minMaxClass, rulerClass,
        listenerClass;
    CView* box = nullptr;
    CColorSwatch* swatch = nullptr;
};

// --- set-up ----------------------------------------------------------------------------------------

TEST_F(SurfaceViewTest, SetUpReadsItsOptionsOnce)
{
    // A view that exists but is no ruler. Together with the path that names nothing it shows that
    // unusable entries of the ruler list are passed over without an error.
    CView* notRuler = view(root, "plain", {{"placement", "overlay"}}, "ui:view");
    ASSERT_NE(nullptr, notRuler);
    CControlSurface* s = makeSurface({{"ruler", "main.plain main.nothing"},
                                      {"add-band-auto-types", "0x10, 20 ,abc,10,200"},
                                      {"scroller-base-view-x", ""},
                                      {"is-simple-xy-param-mode", "true"}});
    ASSERT_NE(nullptr, s);
    EXPECT_TRUE(s->rulers.empty());
    // The list is read three numbers at a time: low, high and filter mode. "0x10" gives 16, " 20 "
    // gives 20 despite its blanks, and "abc" gives 0. The 10 and 200 that are left do not fill
    // another group of three, so there is no second entry.
    ASSERT_EQ(s->bandTypes.size(), 1u);
    EXPECT_EQ(s->bandTypes[0].low, 16);
    EXPECT_EQ(s->bandTypes[0].high, 20);
    EXPECT_EQ(s->bandTypes[0].filterMode, 0);
    // An empty path means that no view was asked for and is no error. A path that names nothing
    // fails the set-up, as the next test shows.
    EXPECT_EQ(s->scrollerBaseViewX, nullptr);
    EXPECT_TRUE(s->freehandModeAllowed);
    // Until the first layout the width is a tiny positive number rather than 0. After it, the
    // width is that of the box.
    EXPECT_NEAR(s->plotWidth, 0.001, 1e-12);
    layout();
    EXPECT_NEAR(s->plotWidth, 200.0, 1e-9);
}

TEST_F(SurfaceViewTest, AMissingScrollerViewFailsTheSetUp)
{
    // The check on the error list inside makeSurface is switched off, because here the error is
    // the expected result.
    makeSurface({{"scroller-base-view-y", "main.nothing"}}, false);
    ASSERT_FALSE(lastErrors.empty());
    // Searching backwards from position 0 can match at the start alone, so this compares the
    // beginning of the message and leaves the rest of it open.
    EXPECT_EQ(lastErrors[0].rfind("Name attribute 'scroller-base-view-y' refers to a non-existent object", 0), 0u)
        << lastErrors[0];
}

// --- layers ------------------------------------------------------------------------------------------

TEST_F(SurfaceViewTest, BalancedLayersSpreadTheirPoints)
{
    // Three balanced points lie half a unit apart, at 0, 0.5 and 1. A single point has no spacing
    // and gets x 0 and y 0.5. A count of 0 is valid and leaves a layer without points.
    CControlSurface* s = makeSurface({});
    makeLayer(s, "one", {{"point-count", "1"}, {"is-balanced", "true"}});
    makeLayer(s, "three", {{"point-count", "3"}, {"is-balanced", "true"}, {"is-vertical", "true"}});
    makeLayer(s, "none", {{"point-count", "0"}});
    const CControlSurfaceRecord& one = rec(s, 0);
    ASSERT_EQ(one.pointCount, 1);
    EXPECT_EQ(one.points[0].x, 0.0);
    EXPECT_EQ(one.points[0].y, 0.5);
    const CControlSurfaceRecord& three = rec(s, 1);
    ASSERT_EQ(three.pointCount, 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(three.points[size_t(i)].x, 0.5 * i);
        EXPECT_EQ(three.points[size_t(i)].y, 0.0);
    }
    EXPECT_EQ(rec(s, 2).pointCount, 0);
}

TEST_F(SurfaceViewTest, DescribedPointsTakeTheirOwnAttributes)
{
    CControlSurface* s = makeSurface({});
    // The layer's colour is 1. A described point without a colour gets 0, not the layer's; a
    // colour of -1 is what makes a point take the layer's own.
    CControlSurfaceLayer* l = makeLayer(s, "layer", {{"color", "1"}, {"base-point-num", "A"}});
    child(l, "core:object", "p", {{"x", "0.2"}, {"kind", "anchor"}});
    child(l, "core:object", "p", {{"color", "-1"}});
    // The plain objects stand for "ui:cs-point" children.
    for (int i = 0; i < l->children.count(); ++i)
        l->children.getAs<CObject>(i)->tag = CString("ui:cs-point");
    // The tags were changed after the children had been added, so the layer has to read them again
    // before its points can be checked.
    ASSERT_EQ(nullptr, l->rebuildPoints());
    const CControlSurfaceRecord& r = rec(s, 0);
    ASSERT_EQ(r.pointCount, 2);
    // The kind "anchor" is stored as 3.
    EXPECT_EQ(r.points[0].kind, 3);
    EXPECT_EQ(r.points[0].x, 0.2);
    EXPECT_EQ(r.points[0].y, 0.0);
    EXPECT_EQ(r.points[0].colorIndex, 0);
    EXPECT_EQ(r.points[1].colorIndex, 1);
    EXPECT_EQ(r.points[1].x, 0.0);
    EXPECT_EQ(r.pointTemplate.labelBase, 'A');
}

TEST_F(SurfaceViewTest, ACountOfTwoAndAHalfMakesThreePointsAndARebuildKeepsMovedX)
{
    CControlSurface* s = makeSurface({});
    CControlSurfaceLayer* l = makeLayer(s, "layer", {{"is-balanced", "true"}});
    child(l, "ui:ui-param", "ui-param-count",
          {{"is-simple-attr", "true"}, {"simple-max-value", "10"}, {"shared-attribute-value", "2.5"}});
    // The attribute keeps the fraction, and the point count made from it is a whole number: 2.5
    // gives 3.
    EXPECT_EQ(l->getAttrDouble(CString("point-count")), 2.5);
    ASSERT_EQ(rec(s, 0).pointCount, 3);
    // Balanced spreading would put the middle of three points at 0.5. Moving it to 0.7 makes the
    // difference visible: the colour change below rebuilds the points, and the rebuild must update
    // the colour without spreading them again.
    rec(s, 0).points[1].x = 0.7;
    ASSERT_EQ(nullptr, l->setAttributeText(CString("color"), CString("1"), true));
    EXPECT_EQ(rec(s, 0).points[1].x, 0.7);
    EXPECT_EQ(rec(s, 0).points[1].colorIndex, 1);
}

TEST_F(SurfaceViewTest, ALayerNeedsASurfaceAsItsParent)
{
    CAttrMap args;
    CControlSurfaceLayer* l = nullptr;
    const std::vector<std::string> errors =
        chainText(box->createChild(l, CString("ui:control-surface-layer"), CString("layer"), false, nullptr, &args));
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors[0].rfind("Incompatible type of object", 0), 0u) << errors[0];
    // The failed call still hands back the layer it made. That layer has index -1 and belongs to
    // no surface.
    ASSERT_NE(nullptr, l);
    EXPECT_EQ(l->layerIndex, -1);
    // Its setters have no record to reach and do nothing.
    EXPECT_EQ(nullptr, l->setAttributeText(CString("is-editable"), CString("true"), true));
}

// --- layout ------------------------------------------------------------------------------------------

TEST_F(SurfaceViewTest, MarkersSpanTheGraphOnePixelShorterAcross)
{
    CControlSurface* s = makeSurface({});
    makeLayer(s, "layer", {{"point-count", "3"}, {"kind", "point"}});
    CControlSurfaceRecord& r = rec(s, 0);
    // The first two points tell the edge from just beyond it: 1.0 counts as in range and 1.00002
    // does not, though both are drawn at the same x.
    r.points[0].x = 1.0;
    r.points[0].y = 0.0;
    r.points[1].x = 1.00002;
    r.points[1].y = 0.5;
    r.points[2].x = 0.5;
    r.points[2].y = 1.0;
    ASSERT_EQ(nullptr, s->rebuildDrawnPoints());
    ASSERT_EQ(s->hitRecords.size(), 3u);
    // Across, 1.0 maps to the last pixel column, 199 of a width of 200. Downwards the whole height
    // is used, and y grows upwards: 0 lies at the bottom edge and 1 at the top.
    EXPECT_EQ(s->hitRecords[0].x, s->plotX + s->plotWidth - 1.0);
    EXPECT_EQ(s->hitRecords[0].y, s->plotY + s->plotHeight);
    EXPECT_TRUE(s->hitRecords[0].isInRange);
    EXPECT_EQ(s->hitRecords[1].x, s->plotX + s->plotWidth - 1.0);
    EXPECT_FALSE(s->hitRecords[1].isInRange);
    EXPECT_EQ(s->hitRecords[2].y, s->plotY);
    // The hit rectangle is the image's size times 0.85, centred.
    EXPECT_NEAR(s->hitRecords[2].width, 8.5, 1e-9);
}

TEST_F(SurfaceViewTest, AnAnchorWithAFixedYSitsFifteenPixelsAboveTheBottom)
{
    CControlSurface* s = makeSurface({});
    makeLayer(s, "layer", {{"point-count", "1"}, {"kind", "anchor"}, {"is-fixed-y", "true"}});
    ASSERT_EQ(nullptr, s->rebuildDrawnPoints());
    ASSERT_EQ(s->hitRecords.size(), 1u);
    EXPECT_EQ(s->hitRecords[0].y, s->plotY + s->plotHeight - 15.0);
    EXPECT_TRUE(s->hitRecords[0].isAnchorLine);
    // Whole-number division drops the last digit, so an image from 30 to 39 passes. The check
    // fixes the group of images for an anchor and leaves open which one of the group is used.
    EXPECT_EQ(s->hitRecords[0].image / 10, 3);
}

TEST_F(SurfaceViewTest, AHorizontalSliderLeavesHalfAKnobOnEachSide)
{
    CControlSurface* s = makeSurface({{"is-slider-mode", "true"}});
    sliderLayer(s, "0.5");
    layout();
    // The knob is 8 wide, so the graph starts at 4 and is 200 - 8 = 192 wide. It runs from 4 to
    // 196, and the knob can sit at either end without leaving the box.
    EXPECT_EQ(s->plotX, 4.0);
    EXPECT_EQ(s->plotY, 0.0);
    EXPECT_EQ(s->plotWidth, 192.0);
    EXPECT_EQ(s->plotHeight, 40.0);
    ASSERT_EQ(s->sliderCount, 1);
    const CSSlider& slider = s->sliders[0];
    EXPECT_EQ(slider.image, 200);
    EXPECT_EQ(slider.startX, 4);
    EXPECT_EQ(slider.endX, 196);
    // The position is 4 + 0.5 * 191 = 99.5, which rounds to 100. The factor is 191 and not 192
    // because a marker spans one pixel less than the width.
    EXPECT_EQ(slider.knobX, 100);
    EXPECT_EQ(slider.knobY, 20);
    EXPECT_EQ(slider.barWidth, 192.0);
    EXPECT_EQ(s->hairlines.size(), 1u);
}

TEST_F(SurfaceViewTest, TheSliderFollowsItsValue)
{
    CControlSurface* s = makeSurface({{"is-slider-mode", "true"}});
    CUIParam* x = sliderLayer(s, "0.8");
    layout();
    EXPECT_EQ(rec(s, 0).points[0].x, 0.8);
    EXPECT_EQ(rec(s, 0).points[0].y, 0.5);
    const int32_t before = s->sliders[0].knobX;
    // The parameter updates the point's record, and the layout that follows moves the knob. Read
    // before the layout, knobX would still be the old value.
    ASSERT_EQ(nullptr, x->setAttributeText(CString("shared-attribute-value"), CString("0.25"), true));
    layout();
    EXPECT_EQ(rec(s, 0).points[0].x, 0.25);
    EXPECT_LT(s->sliders[0].knobX, before);
    // Worked out, 0.25 gives 4 + 47.75 = 51.75, rounded to 52. The earlier value 0.8 gave 156.8,
    // rounded to 157.
    EXPECT_EQ(s->sliders[0].knobX, int32_t(std::lround(4.0 + 0.25 * 191.0)));
}

TEST_F(SurfaceViewTest, LosingASliderIsAnnouncedAndItsHairlinesGo)
{
    CControlSurface* s = makeSurface({{"is-slider-mode", "true"}});
    CControlSurfaceLayer* l = makeLayer(s, "group", {{"point-count", "2"}, {"is-editable", "true"}});
    // The listener stands beside the root view, outside the surface, and hears the notice by the
    // surface's full name.
    auto* listener = dynamic_cast<CCountListener*>(child(root->parent, "test:listener", "listener", {}));
    listener->listenObject(s->fullName, CString("slider-count-changed"), CString("heard"));
    layout();
    EXPECT_EQ(s->sliderCount, 2);
    EXPECT_EQ(s->hairlines.size(), 2u);
    // The first layout may already have been announced, so the test compares with the count at
    // this moment and not with zero.
    const int heardBefore = listener->heard;
    ASSERT_EQ(nullptr, l->setAttributeText(CString("point-count"), CString("1"), true));
    ASSERT_EQ(nullptr, l->rebuildPoints());
    // The change of the number of sliders is found by the layout. Going from 2 to 1 must give
    // exactly one notice and take away the hairline of the slider that is gone.
    layout();
    EXPECT_EQ(s->sliderCount, 1);
    EXPECT_EQ(s->hairlines.size(), 1u);
    EXPECT_EQ(listener->heard, heardBefore + 1);
}

TEST_F(SurfaceViewTest, SlidersBeyondTheirRoomGetNoRecord)
{
    CControlSurface* s = makeSurface({{"is-slider-mode", "true"}});
    makeLayer(s, "group", {{"point-count", "40"}, {"is-editable", "true"}});
    layout();
    // Slider records have a fixed limit, but hit records do not share it: the 40 points all keep
    // theirs. Code that walks the sliders must therefore go by sliderCount and not by the number
    // of points.
    EXPECT_EQ(s->sliderCount, CControlSurfaceVisual::kMaxSliders);
    EXPECT_EQ(s->hitRecords.size(), 40u);
}

TEST_F(SurfaceViewTest, APointWhoseFilterIsOffTakesColourZero)
{
    CControlSurface* s = makeSurface({});
    CControlSurfaceLayer* l = makeLayer(s, "layer", {{"point-count", "1"}, {"color", "1"}});
    CUIParam* fm = dynamic_cast<CUIParam*>(
        child(l, "ui:ui-param", "ui-param-filter-mode", {{"is-simple-attr", "true"}, {"shared-attribute-value", "0"}}));
    ASSERT_NE(nullptr, fm);
    // The colour name is worked out while the drawn points are rebuilt, so the rebuild is repeated
    // after the filter mode changes. Mode 0 gives slot 0, and mode 2 gives the layer's own colour,
    // slot 1.
    ASSERT_EQ(nullptr, s->rebuildDrawnPoints());
    EXPECT_EQ(s->hitRecords[0].colorName, CString("CSSliderBar"));
    ASSERT_EQ(nullptr, fm->setAttributeText(CString("shared-attribute-value"), CString("2"), true));
    ASSERT_EQ(nullptr, s->rebuildDrawnPoints());
    EXPECT_EQ(s->hitRecords[0].colorName, CString("Custom2"));
}

TEST_F(SurfaceViewTest, APointNumberTemplateThatIsNoViewIsSkipped)
{
    CControlSurface* s = makeSurface(
        {{"max-point-number-shown", "3"}, {"max-point-number-shown-groups", "1"}, {"point-num-tag", "core:object"}});
    makeLayer(s, "layer", {{"point-count", "2"}});
    ASSERT_EQ(nullptr, s->rebuildDrawnPoints());
    // There is a place for each of the two points, although no label could be made. The empty
    // places record that the labels were already tried, and code that reads the list has to expect
    // null.
    ASSERT_EQ(s->pointNumberLabels.size(), 2u);
    EXPECT_EQ(s->pointNumberLabels[0], nullptr);
    EXPECT_TRUE(s->pointLabels.empty());
    // Made once: a second layout asks for no more.
    ASSERT_EQ(nullptr, s->rebuildDrawnPoints());
    EXPECT_EQ(s->pointNumberLabels.size(), 2u);
}

// --- painting ----------------------------------------------------------------------------------------

class SurfacePaintTest : public SurfaceViewTest {
protected:
    // The grey at the centre of the knob of slider 0 (tile 0 holds the whole box).
    int knobGrey(CControlSurface* s) { return grey(s->sliders[0].knobX, s->sliders[0].knobY); }
};

TEST_F(SurfacePaintTest, ASliderDrawsItsGrooveAndKnob)
{
    CControlSurface* s = makeSurface({{"is-slider-mode", "true"}, {"is-crosshair-shown", "true"}});
    sliderLayer(s, "0.5");
    // The shadow is switched off so that the greys read below come from the groove and the knob
    // alone.
    s->shadowHidden = true;
    render(s, 0);
    EXPECT_EQ(knobGrey(s), 60 + 0);  // image 200
    EXPECT_EQ(grey(50, 20), 60 + 3); // the groove body, image 203
    EXPECT_EQ(grey(50, 5), 0);       // no crosshair or anything else
}

TEST_F(SurfacePaintTest, ASelectedKnobDrawsItsNextImageWithoutShadow)
{
    CControlSurface* s = makeSurface({{"is-slider-mode", "true"}});
    sliderLayer(s, "0.5");
    layout();
    ASSERT_EQ(nullptr, s->setAttributeText(CString("ui-style-shadow-hidden"), CString("false"), true));
    render(s, 0);
    // The shadow (image 205, opacity 0.33) shows beside the knob's first column only where the knob
    // does not cover it: the knob itself is image 200.
    EXPECT_EQ(knobGrey(s), 60);
    // A selected knob takes the image after its own, 201 in place of 200, and the grey goes from
    // 60 to 61. The selection is written directly, so no pointer event or hover state plays a
    // part.
    s->selection.push_back(CPointRef{0, 0});
    render(s, 0);
    EXPECT_EQ(knobGrey(s), 61);
}

TEST_F(SurfacePaintTest, InactiveAndOutOfRangeMarkersFade)
{
    CControlSurface* s = makeSurface({});
    makeLayer(s, "layer", {{"point-count", "1"}, {"is-balanced", "true"}});
    rec(s, 0).points[0].x = 0.5;
    render(s, 0);
    const CPointHitRecord& hit = s->hitRecords[0];
    // The full grey is measured rather than written down, so the factors below hold for whatever
    // image the marker uses.
    const int full = grey(hit.drawX, hit.drawY);
    rec(s, 0).inactive = true;
    render(s, 0);
    // An inactive layer draws at a quarter: 60 becomes 15. The tolerance of 1 allows for rounding.
    EXPECT_NEAR(grey(hit.drawX, hit.drawY), full * 0.25, 1.0);
    // A y of 1.5 is out of range, which halves the opacity once more. The two factors multiply:
    // 0.25 * 0.5 = 0.125, or 7.5 for a grey of 60.
    rec(s, 0).points[0].y = 1.5;
    ASSERT_EQ(nullptr, s->rebuildDrawnPoints());
    render(s, 0);
    // The hit record is fetched again, because the rebuild has made the list anew and the marker
    // now lies somewhere else.
    const CPointHitRecord& out = s->hitRecords[0];
    EXPECT_NEAR(grey(out.drawX, out.drawY), full * 0.125, 1.0);
}

// The keys and the button of a pointer event (the left button unless right).
struct PaintKeys {
    bool alt = false;
    bool right = false;
};

class SurfaceGesturePaintTest : public SurfacePaintTest {
protected:
    void SetUp() override
    {
        SurfacePaintTest::SetUp();
        setFlatColor(*testPalette, "CSSelectBG", 30);
        // The selection rectangle's edges: image 50 (2 high, tiled along x), image 60 (2 wide,
        // tiled along y).
        imageSetObject->imageSet->setImage(50, blockImage(4, 2, 110, 110));
        imageSetObject->imageSet->setImage(60, blockImage(2, 4, 120, 120));
    }
    // A pointer event ("press", "press-r", "move", "release") as the window renderer hands it to
    // the surface, at view pixels.
    static void pointer(CControlSurface* s, const char* event, double x, double y, PaintKeys keys = {})
    {
        // The handlers are called directly with the arguments of a pointer event. The button is
        // given twice, as a number and as the two flags, and both must name the same button.
        CAttrMap args;
        args[CString("x")].setDouble(x);
        args[CString("y")].setDouble(y);
        args[CString("button")].setInt(keys.right ? 82 : 76);
        args[CString("is-button-l")].setFromText(keys.right ? "false" : "true");
        args[CString("is-button-r")].setFromText(keys.right ? "true" : "false");
        args[CString("is-alt")].setFromText(keys.alt ? "true" : "false");
        const std::string name(event);
        // A name that is none of the first three falls through to the release handler, so a
        // misspelt event would run as a release instead of failing.
        CErrorTrace* chain = name == "press"     ? s->onMousePress(args)
                             : name == "press-r" ? s->onMousePressR(args)
                             : name == "move"    ? s->onMouseMove(args)
                                                 : s->onMouseRelease(args);
        EXPECT_EQ(std::vector<std::string>{}, chainText(chain)) << event;
    }
    // A layer of points at the given view pixels of the 200 x 40 graph (x = 199 * fraction,
    // y = 40 * (1 - fraction)).
    CControlSurfaceLayer* pointsAt(CControlSurface* s, const char* name, AttrInits attrs,
                                   std::initializer_list<std::pair<double, double>> pixels)
    {
        CControlSurfaceLayer* l = makeLayer(s, name, attrs);
        // The record is found by the layer's own index, since a test may put several layers on one
        // surface.
        CControlSurfaceRecord& r = rec(s, l->layerIndex);
        // The attributes must ask for as many points as there are pixels given. The loop below
        // writes one point for each pixel and does not check the index.
        EXPECT_EQ(size_t(r.pointCount), pixels.size());
        size_t i = 0;
        for (const auto& [x, y] : pixels) {
            // This is the layout's mapping backwards, so a marker lands on the pixel asked for: x
            // 25 becomes 25 / 199 and y 20 becomes 0.5. The divisor for x is 199 because the
            // markers span one pixel less than the width.
            r.points[i].x = x / 199.0;
            r.points[i].y = 1.0 - y / 40.0;
            ++i;
        }
        // The positions were written past the parameters and setters, so the hit records have to
        // be rebuilt by hand.
        EXPECT_EQ(nullptr, s->rebuildDrawnPoints());
        return l;
    }
};

// What a selection rectangle draws while it is dragged: the ground in colour slot 0, images 50 along
// its top and bottom, 60 down its sides, and the selection overlay (image m + 10 at half opacity:
// grey 60 / 2 + 70 / 2) on the markers of editable, active layers whose centre lies within 7
// pixels of it; a zoom rectangle selects nothing. After the release the rectangle is gone and the
// points it selected keep the overlay.
TEST_F(SurfaceGesturePaintTest, ASelectionRectangleIsDrawnWithWhatItWouldSelect)
{
    struct Probe {
        int x, y, grey;
        const char* what;
    };
    // The rectangle from the press at (30, 5) to the move to (80, 35): x 30 to 81, y 5 to 36.
    const std::vector<Probe> dragged = {{55, 20, 30, "ground"},
                                        {55, 5, 110, "top edge"},
                                        {55, 35, 110, "bottom edge"},
                                        {30, 20, 120, "left edge"},
                                        {80, 20, 120, "right edge"},
                                        {55, 37, 0, "below it"},
                                        {24, 20, 65, "editable marker 5 pixels left of it: selected"},
                                        {88, 20, 60, "marker of a layer that is not editable: plain"},
                                        {24, 33, 15, "inactive editable marker: plain at 0.25"}};
    // The two cases drag the same rectangle over the same layers. What differs is the Alt key with
    // zooming enabled, which turns the selection into a zoom.
    struct Case {
        const char* name;
        PaintKeys keys;
        AttrInits attrs;
        std::vector<Probe> whileDragged;
        std::vector<Probe> afterRelease;
    } cases[] = {
        {"selection rectangle",
         {},
         {{"is-selection-area-enabled", "true"}},
         dragged,
         {{55, 20, 0, "ground gone"}, {55, 5, 0, "edge gone"}, {24, 20, 65, "the marker it selected"}}},
        {"zoom rectangle (Alt)",
         {.alt = true},
         {{"is-selection-area-enabled", "true"}, {"is-zooming-enabled", "true"}},
         {{55, 20, 30, "ground"}, {55, 5, 110, "top edge"}, {24, 20, 60, "marker beside it: not selected"}},
         {{55, 20, 0, "ground gone"}}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The surfaces of both cases live in the same box until the test ends, so each gets a name
        // of its own.
        CControlSurface* s = makeSurface(c.attrs, true, n++ == 0 ? "first" : "second");
        ASSERT_NE(nullptr, s);
        s->shadowHidden = true;
        // Marker a, at x 25, lies 5 pixels left of the rectangle's edge at 30 and so within the
        // margin of 7. It would be selected, and its grey is 60 / 2 + 70 / 2 = 65.
        pointsAt(s, "a", {{"point-count", "1"}, {"kind", "point"}, {"is-editable", "true"}}, {{25.0, 20.0}});
        // Marker b, at x 86, is 5 pixels right of the edge at 81, so it is near enough too. It
        // stays plain only because its layer is not editable.
        pointsAt(s, "b", {{"point-count", "1"}, {"kind", "point"}}, {{86.0, 20.0}});
        CControlSurfaceLayer* inactive =
            pointsAt(s, "c", {{"point-count", "1"}, {"kind", "point"}, {"is-editable", "true"}}, {{25.0, 33.0}});
        // The flag is set after the points have been placed. Marker c is within the margin and
        // editable, so being inactive is the one reason that it is left out; its grey is 60 * 0.25
        // = 15.
        rec(s, inactive->layerIndex).inactive = true;
        pointer(s, "press", 30.0, 5.0, c.keys);
        // The press alone starts the rectangle, before any movement. If it did not, the move that
        // follows would be an ordinary hover and the probes would mean nothing.
        ASSERT_TRUE(s->isSelectionAreaActive);
        pointer(s, "move", 80.0, 35.0, c.keys);
        EXPECT_TRUE(s->prepareToPaint());
        render(s, 0);
        for (const Probe& p : c.whileDragged)
            EXPECT_EQ(grey(p.x, p.y), p.grey) << p.what;
        pointer(s, "release", 80.0, 35.0, c.keys);
        // Painted again after the release: the rectangle's pixels must return to 0, while the
        // marker that it selected still shows 65.
        render(s, 0);
        for (const Probe& p : c.afterRelease)
            EXPECT_EQ(grey(p.x, p.y), p.grey) << p.what;
    }
}

// The paint rules of gestures other than the rectangle: a surface with nothing else to draw still
// paints while a rectangle grows; a simple-xy sweep draws nothing; the sweep's own point has no
// marker; a freehand stroke shows every marker of an editable, active layer as hovered. Markers are
// drawn in their colour here (image slot 0: "CSSliderBar" 100, "CSSliderBar_Hover" 101).
TEST_F(SurfaceGesturePaintTest, GesturesChangeWhatThePaintShows)
{
    // White blocks replace the first marker images here, so that the colour of the marker decides
    // the grey and the hover colour can be seen.
    for (int32_t k = 0; k <= 3; ++k)
        imageSetObject->imageSet->setImage(k, blockImage(10, 10, 255, 255, 0, 1));
    struct Probe {
        int x, y, grey;
    };
    // The gesture runs once the layers exist and before anything is painted. "prepared" is the
    // answer expected from prepareToPaint() after the gesture, and the probes are read from the
    // picture painted next.
    struct Case {
        const char* name;
        AttrInits attrs;
        bool withPoints;
        std::function<void(CControlSurface*)> gesture;
        bool prepared;
        std::vector<Probe> probes;
    } cases[] = {
        {"a rectangle on a surface without points",
         {{"is-selection-area-enabled", "true"}},
         false,
         [](CControlSurface* s) {
             // Without points there is nothing to paint yet. The same call must give true once the
             // rectangle has been pressed and dragged, or the rectangle would stay invisible on an
             // empty surface.
             EXPECT_FALSE(s->prepareToPaint());
             pointer(s, "press", 100.0, 5.0);
             pointer(s, "move", 120.0, 30.0);
         },
         true,
         {{110, 20, 30}, {25, 20, 0}}},
        {"a sweep in simple-xy mode",
         {{"is-simple-xy-param-mode", "true"}},
         true,
         [](CControlSurface* s) {
             // The sweep is set up in the state directly, without pointer events: group 0 holds
             // point 1 of layer 0, and the same point is the one being swept. Nothing is drawn in
             // this mode, though the surface still reports that it is ready to paint.
             s->tempPoint.pointsByGroup[0] = CPointRef{0, 1};
             s->tempPoint.sweepPoint = CPointRef{0, 1};
         },
         true,
         {{25, 20, 0}, {70, 20, 0}}},
        {"a sweep",
         {},
         true,
         [](CControlSurface* s) {
             // The same state without the simple-xy mode. Just the swept point at x 70 loses its
             // marker; its neighbour at x 25 keeps its plain colour.
             s->tempPoint.pointsByGroup[0] = CPointRef{0, 1};
             s->tempPoint.sweepPoint = CPointRef{0, 1};
         },
         true,
         {{25, 20, 100}, {70, 20, 0}}},
        {"no gesture", {}, true, [](CControlSurface*) {}, true, {{25, 20, 100}, {70, 20, 100}, {25, 33, 100}}},
        {"a freehand stroke",
         {{"is-freehand-mode-allowed", "true"}, {"freehand-right-button-delta", "1000"}},
         true,
         [](CControlSurface* s) {
             pointer(s, "press-r", 150.0, 35.0, {.right = true});
             // A failed assertion leaves this lambda and not the whole test, so the probes would
             // still run and report further mismatches.
             ASSERT_TRUE(s->isFreehandActive);
         },
         true,
         {{25, 20, 101}, {70, 20, 101}, {25, 33, 100}, {70, 33, 25}}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = "s" + std::to_string(n++);
        CControlSurface* s = makeSurface(c.attrs, true, name.c_str());
        ASSERT_NE(nullptr, s);
        // Layer a: two editable points; b: one that is not editable; c: an inactive editable one.
        if (c.withPoints) {
            pointsAt(s, "a", {{"point-count", "2"}, {"kind", "point"}, {"is-editable", "true"}},
                     {{25.0, 20.0}, {70.0, 20.0}});
            // This marker is the control for the hover rule. In the freehand case it stays at 100
            // while the editable ones go to 101.
            pointsAt(s, "b", {{"point-count", "1"}, {"kind", "point"}}, {{25.0, 33.0}});
            CControlSurfaceLayer* inactive =
                pointsAt(s, "c", {{"point-count", "1"}, {"kind", "point"}, {"is-editable", "true"}}, {{70.0, 33.0}});
            // An inactive marker is neither hovered nor drawn in full: its plain colour at a
            // quarter is 100 * 0.25 = 25, which is what the freehand case expects at x 70, y 33.
            rec(s, inactive->layerIndex).inactive = true;
        }
        c.gesture(s);
        EXPECT_EQ(s->prepareToPaint(), c.prepared);
        render(s, 0);
        for (const Probe& p : c.probes)
            EXPECT_EQ(grey(p.x, p.y), p.grey) << p.x << ", " << p.y;
        // The sweep was written by hand and no release ends it. The surface stays in the box while
        // the next cases run, so its temporary points are cleared here.
        s->tempPoint.pointsByGroup.clear();
    }
}

// --- commands ----------------------------------------------------------------------------------------

TEST_F(SurfaceViewTest, AnUnknownRangeIsLogged)
{
    CControlSurface* s = makeSurface({});
    // The capture starts after the surface has been made, so a line logged during the set-up would
    // not be counted.
    CLogCapture log;
    CAttrMap args;
    args[CString("sender")].setFromText("main.nothing");
    // A sender that cannot be found is no failure of the command: it returns no error and leaves
    // one line in the log that names both the sender and the surface.
    EXPECT_EQ(nullptr, s->runEvent(CString("min-max-update"), args));
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0], "Unable to find min/max object: main.nothing // " + CPaintView::text(s->fullName));
}

TEST_F(SurfaceViewTest, ARangeUpdateMapsThePointsAgain)
{
    // The range has to exist before the layer that refers to it. It is a child of the box, which
    // the layer reaches with two steps up: the surface, then the box.
    CObject* range = child(box, "ui:min-max", "range", {{"min", "0"}, {"max", "1"}, {"scale-power", "1"}});
    ASSERT_NE(nullptr, range);
    CControlSurface* s = makeSurface({});
    CControlSurfaceLayer* l = makeLayer(s, "layer", {{"point-count", "1"}, {"min-max-x", "^^range"}});
    ASSERT_NE(nullptr, l);
    EXPECT_EQ(rec(s, 0).minMaxX, range);
    CAttrMap args;
    // The command finds the range by the full name given as the sender. The range itself is not
    // changed, so the test shows that a known sender is accepted without an error.
    args[CString("sender")].setFromText(CPaintView::text(range->fullName).c_str());
    EXPECT_EQ(nullptr, s->runEvent(CString("min-max-update"), args));
}

// The auto-scroll timer ticks from init; a change of the points starts the auto-scroll, which goes
// idle at the first tick that moves nothing, and never runs in slider mode.
TEST_F(SurfaceViewTest, TheAutoScrollGoesIdleOnceNothingMoves)
{
    CControlSurface* s = makeSurface({});
    ASSERT_NE(nullptr, s->autoScrollTimer);
    EXPECT_EQ(s->autoScrollTimer->getAttrInt(CString("fps")), 60);
    CControlSurfaceLayer* l = makeLayer(s, "layer", {{"point-count", "1"}});
    // The notice is raised by hand and must mark the auto-scroll as pending. The tick after the
    // layout finds nothing to move and clears the mark.
    s->onPointsChanged();
    EXPECT_TRUE(s->autoScrollPending);
    layout();
    ASSERT_EQ(nullptr, s->runEvent(CString("auto-scroll-timer")));
    EXPECT_FALSE(s->autoScrollPending);
    ASSERT_NE(nullptr, l);

    CControlSurface* slider = makeSurface({{"is-slider-mode", "true"}});
    slider->onPointsChanged();
    ASSERT_EQ(nullptr, slider->runEvent(CString("auto-scroll-timer")));
    // In slider mode the tick leaves the mark set. A pending mark is therefore no proof that a
    // scroll is running.
    EXPECT_TRUE(slider->autoScrollPending);
}

} // namespace
} // namespace qor::test
