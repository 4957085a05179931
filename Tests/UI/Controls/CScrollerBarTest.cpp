// The scroller bar against a plain scrollable view that publishes its offset and ratio: the model's
// clamping and anchors, the drawn thumb, the strip's "shown" state, following the view and the UI
// parameters, snapshots, drag, paging, the wheel and timed scrolling on ticks the test raises, and
// the drawn bar.
#include "UI/View/ViewDrawTestSupport.h"

#include "CWindowSnapshot.h"
#include "Core/CResourceDirectory.h"
#include "Core/CStdEventBridge.h"
#include "Core/CTimer.h"
#include "Core/CTimerClass.h"
#include "Core/CWindowClass.h"
#include "Core/EmbeddedResource.h"
#include "Core/StreamTestFolder.h"
#include "UI/Controls/CScrollerBar.h"
#include "UI/Parameters/CUIParam.h"
#include "UI/View/CViewCommand.h"
#include "UI/Window/CGlobalSettings.h"
#include "UI/Window/TestUiClock.h"

#include <cstdint>

namespace qor {
// SetUp registers this table of embedded resources first, then loads "Controls.xml" by name out of
// the registered resources into the shared tree.
extern const EmbeddedResource qorUiControlsTestResources[];
}

namespace qor::test {
namespace {

// Builds the tree that the tests work on: the event bridge, the root view below it and, through
// makeBar, the scrolled view, its strip and the bar. Functions that return an error pointer give
// null on success, and chainText turns an error chain into lines, so an empty vector also means
// success.
class ScrollerBarTest : public ViewDrawTest {
protected:
    // The order matters: a class's creator has to be registered before an object is created by its
    // tag, and the bridge has to exist before the root view that stands under it.
    void SetUp() override
    {
        // The base comes first because the lines below use what it prepares, such as top, shared
        // and the "Test" palette that the root view names.
        ViewDrawTest::SetUp();
        // The window classes of the event bridge and the scroll timer (registering again in the
        // same process succeeds).
        ASSERT_EQ(nullptr, CWindowClass::processClasses().init(CString("Test LYR-305 ")));
        ASSERT_EQ(nullptr, CTimerClass::processClass().init(CString("Test LYR-305 vst ")));
        // A class takes two steps: registerHandlers fills the fixture's CObjectClass, then
        // registerCreator ties the tag to the create function and to that same class object.
        CObject::registerHandlers(&bridgeClass);
        ASSERT_EQ(nullptr, CObject::registerCreator("ui:ui-event-bridge", CStdEventBridge::create, &bridgeClass));
        CScrollerBar::registerHandlers(&barClass);
        CTimer::registerHandlers(&timerClass);
        CUIParam::registerHandlers(&paramClass);
        CGlobalSettings::registerHandlers(&settingsClass);
        ASSERT_EQ(nullptr, CObject::registerCreator("ui:scroller-bar", CScrollerBar::create, &barClass));
        ASSERT_EQ(nullptr, CObject::registerCreator("core:timer", CTimer::create, &timerClass));
        ASSERT_EQ(nullptr, CObject::registerCreator("ui:ui-param", CUIParam::create, &paramClass));
        ASSERT_EQ(nullptr, CObject::registerCreator("ui:global-settings", CGlobalSettings::create, &settingsClass));
        CObject::registerHandlers(&commandClass);
        ASSERT_EQ(nullptr, CObject::registerCreator("ui:view-command", CViewCommand::create, &commandClass));
        // This needs the creator registered just above, and hangs the settings object under the
        // "ui" object of the tree, not under the test's own views.
        child(top->findObjectByPath(CString("ui")), "ui:global-settings", "global-settings", {});
        // The scroll timer's run-time template, in the shared tree.
        registerEmbeddedResources(qorUiControlsTestResources);
        ASSERT_EQ(std::vector<std::string>{}, chainText(shared->loadFromResource(CString("Controls.xml"), false)));
        // Notifications reach listeners below an event bridge: the views stand in a window of
        // their own under one.
        CObject* bridge = child(top, "ui:ui-event-bridge", "bridge", {});
        root = view(bridge, "main",
                    {{"is-root-view", "true"}, {"width", "300"}, {"height", "200"}, {"palette", "Test"}}, "ui:view");
    }
    void TearDown() override
    {
        // The base tears down before the resources are cleared, so the registered resources
        // outlast whatever the base takes apart.
        ViewDrawTest::TearDown();
        clearResources();
    }

    // A scrollable view of width x 60 at (10, 10) with a horizontal strip 10 high along its bottom
    // and the bar in the strip, over images of 4 (body), 3 (end cap), 2 (start cap), 6 (end
    // handle) and 5 (start handle) pixels.
    CScrollerBar* makeBar(const char* width, AttrInits barAttrs = {}, bool laidOut = true)
    {
        // The index is the image number that the bar uses for a part. The handles, 3 and 4, get a
        // different fifth argument from the body and the caps; the drawing test at the end expects
        // them in the edge colour, 120, against 200 for the body.
        const int32_t lengths[5] = {4, 3, 2, 6, 5};
        for (int32_t i = 0; i < 5; ++i)
            imageSetObject->imageSet->setImage(i, blockImage(lengths[i], 10, 255, 255, i < 3 ? 0 : 1, 1));
        // With the 10-pixel border and a height of 60 the view covers y 10 to 70, so the strip
        // along its bottom, and the bar in it, start at x 10 and y 60 of the window. The tests
        // that check window coordinates rely on this.
        scrolled = view(root, "sv",
                        {{"placement", "overlay"},
                         {"outer-border", "L10 T10"},
                         {"width", width},
                         {"height", "60"},
                         {"is-scrollable", "true"}},
                        "ui:view");
        strip =
            view(scrolled, "scroller-h",
                 {{"placement", "scroller-h"}, {"width", "full"}, {"height", "10"}, {"scrolled-view", "^"}}, "ui:view");
        // The bar's attributes are handed over with its creation, because its init already needs
        // them: the timer template, for example, is looked up there.
        CAttrMap args;
        for (const auto& [key, value] :
             std::initializer_list<std::pair<const char*, const char*>>{{"placement", "overlay"},
                                                                        {"width", "100%"},
                                                                        {"height", "100%"},
                                                                        {"image-set", "shared::is.tiles"},
                                                                        {"color", "Panel"},
                                                                        {"timer-tag", "core:timer"},
                                                                        {"scroll-fps", "16"}})
            args.findOrInsert(CString(key))->value.setFromText(value);
        // These come after the defaults, and findOrInsert finds a key that is already present, so
        // a test's value replaces the default of the same name.
        for (const auto& [key, value] : barAttrs)
            args.findOrInsert(CString(key))->value.setFromText(value);
        CScrollerBar* bar = nullptr;
        lastErrors =
            chainText(strip->createChild(bar, CString("ui:scroller-bar"), CString("bar"), false, nullptr, &args));
        // EXPECT and not ASSERT, since ASSERT can only be used in a function that returns void.
        // The callers therefore check the returned pointer themselves where they need it.
        EXPECT_EQ(std::vector<std::string>{}, lastErrors);
        // Without this layout the bar has length 0 and setRatio leaves its ratio at 1, which one
        // test needs as its starting point.
        if (laidOut)
            layout();
        return bar;
    }

    // Sets the view's range as a user of the view would, and lays out (the bar follows).
    void viewRange(const char* offsetX, const char* ratioX)
    {
        // Both attributes are set before the one layout, so the bar follows the pair together. A
        // failed ASSERT leaves only this helper; the test that called it goes on.
        ASSERT_EQ(std::vector<std::string>{}, set(scrolled, "ratio-x", ratioX));
        ASSERT_EQ(std::vector<std::string>{}, set(scrolled, "offset-x", offsetX));
        layout();
    }
    // Reads the view's own layout variable, which is a float. Values that have passed through it
    // are compared with a tolerance, not with the exact double.
    float viewVar(int id) const { return scrolled->area->var(id); }
    // The state belongs to the strip and not to the bar: the bar switches it on its parent.
    bool shown() const { return strip->activeStates.find(CString("shown")) != nullptr; }
    // Raises the timer's notification directly, so a test decides how many ticks pass and does not
    // depend on real time.
    void tick(CScrollerBar* bar) { ASSERT_EQ(nullptr, bar->scrollTimer->notify(CString("tick"), false)); }

    // Sends an event with its attributes given as text, the way a handler receives them, and
    // returns the lines of the error chain, which is empty if the event succeeded.
    std::vector<std::string> run(CObject* object, const char* event, AttrInits attrs = {})
    {
        CAttrMap args;
        for (const auto& [key, value] : attrs)
            args.findOrInsert(CString(key))->value.setFromText(value);
        return chainText(object->runEvent(CString(event), args));
    }
    // The frame pointer that drags measure, in screen pixels.
    void pointer(double x)
    {
        // The "x" given to a mouse event says which part is hit, while the distance of a drag
        // comes from here. A move that keeps "x" at 70 while the pointer goes from 500 to 520
        // drags by 20 of 200, which is 0.1.
        sharedData->hidInfo.framePointerX = x;
        sharedData->hidInfo.pointerX = x;
    }

    // SetUp registers these by address, so they are members and not locals: the registered classes
    // must still be there when a test creates and destroys objects.
    CObjectClass barClass, timerClass, paramClass, settingsClass, bridgeClass, commandClass;
    TestUiClock clock;
    // makeBar sets this pointer and the strip's anew. After destroyTree(scrolled) both dangle
    // until the next makeBar, so a loop that destroys the view must build again before it calls
    // viewVar or shown.
    CView* scrolled = nullptr;
    CView* strip = nullptr;
};

// The offset lies between 0 and 1 - ratio, so what counts as too large depends on the ratio at
// that moment.
TEST_F(ScrollerBarTest, TheOffsetIsHeldToTheVisibleRangeAndTinyChangesWriteNothing)
{
    CScrollerBar* bar = makeBar("200");
    ASSERT_NE(nullptr, bar);
    EXPECT_DOUBLE_EQ(200.0, bar->length());
    // The ratio is still 1 here, which leaves 0 as the only possible offset.
    EXPECT_EQ(nullptr, bar->setOffset(-0.3, true, true));
    EXPECT_EQ(0.0, bar->offset);
    viewRange("0", "0.25");
    EXPECT_DOUBLE_EQ(0.25, bar->ratio);
    // With a ratio of 0.25 the largest offset is 1 - 0.25 = 0.75, so 0.9 is cut to that, both in
    // the bar and in the view.
    EXPECT_EQ(nullptr, bar->setOffset(0.9, true, true));
    EXPECT_DOUBLE_EQ(0.75, bar->offset);
    EXPECT_FLOAT_EQ(0.75f, viewVar(CViewArea::VAR_OFFSET_X));

    // Back to 0, then a change of 1e-17: nothing is stored, written or redrawn.
    EXPECT_EQ(nullptr, bar->setOffset(0.0, true, true));
    layout();
    // Clears the redraw left over from the earlier steps, so that isWhollyDirty below can only
    // have been set by what follows.
    bar->clearPendingRedraw();
    scrolled->clearPendingRedraw();
    // Puts the view at 0.5 without a layout, so the bar still holds 0. If the tiny change were
    // written through, the view's offset would fall back to about 0; reading 0.5 afterwards proves
    // that nothing was written.
    ASSERT_EQ(std::vector<std::string>{}, set(scrolled, "offset-x", "0.5"));
    EXPECT_EQ(nullptr, bar->setOffset(1e-17, true, true));
    EXPECT_EQ(0.0, bar->offset);
    EXPECT_FALSE(bar->isWhollyDirty);
    EXPECT_FLOAT_EQ(0.5f, viewVar(CViewArea::VAR_OFFSET_X)) << "the view's offset was not written";
}

TEST_F(ScrollerBarTest, RatioAnchorsAndTheDrawnThumb)
{
    // A case starts from offset and ratio, then calls setRatio with value and anchor. The wanted
    // values come in two pairs, because the thumb drawn may be longer than the range it stands
    // for.
    struct Case {
        const char* what;
        const char* width;
        double offset, ratio;
        double value;
        // What stays in place while the ratio changes: -1 the start, 0 the centre, 1 the end.
        int32_t anchor;
        double wantOffset, wantRatio, wantThumbOffset, wantThumbRatio;
    };
    // First case: the centre is 0.4 + 0.05 = 0.45, so ratio 0.05 gives offset 0.425; the thumb
    // needs 40 / 200 = 0.2 and starts at 0.45 - 0.1 = 0.35. Second: the end stays at 0.4, so 0.5
    // would start at -0.1 and the ratio stops at 0.4. Third: from 0.3 only 0.7 is left. Last: the
    // centre 0.75 gives 0.75 - 0.125 = 0.625, and a shortest thumb of 40 does not fit into 30, so
    // it fills the bar.
    const Case cases[] = {
        {"centre: the shortest thumb (40 of 200) centred", "200", 0.4, 0.1, 0.05, 0, 0.425, 0.05, 0.35, 0.2},
        {"end stays: growth limited by the start", "200", 0.2, 0.2, 0.5, 1, 0.0, 0.4, 0.0, 0.4},
        {"start stays: limited by the end", "200", 0.3, 0.2, 0.9, -1, 0.3, 0.7, 0.3, 0.7},
        {"centre: above 1 is 1", "200", 0.3, 0.2, 1.5, 0, 0.0, 1.0, 0.0, 1.0},
        {"a 30-unit bar: the thumb fills it", "30", 0.5, 0.5, 0.25, 0, 0.625, 0.25, 0.0, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CScrollerBar* bar = makeBar(c.width);
        ASSERT_NE(nullptr, bar);
        // The ratio has to come first: at the initial ratio of 1 the offset would be held to 0.
        ASSERT_EQ(nullptr, bar->setRatio(c.ratio, -1, true));
        ASSERT_EQ(nullptr, bar->setOffset(c.offset, true, true));
        // Brings the view to the starting range before the step under test, so that both sides
        // begin from the same values.
        layout();
        EXPECT_EQ(nullptr, bar->setRatio(c.value, c.anchor, true));
        // The view's layout variables are floats: the model follows them to about 1e-8.
        EXPECT_NEAR(c.wantOffset, bar->offset, 1e-6);
        EXPECT_NEAR(c.wantRatio, bar->ratio, 1e-6);
        EXPECT_NEAR(c.wantThumbOffset, bar->thumbOffset, 1e-6);
        EXPECT_NEAR(c.wantThumbRatio, bar->thumbRatio, 1e-6);
        // The view follows.
        layout();
        EXPECT_NEAR(c.wantRatio, viewVar(CViewArea::VAR_RATIO_X), 1e-6);
        EXPECT_NEAR(c.wantOffset, viewVar(CViewArea::VAR_OFFSET_X), 1e-6);
        // Takes the strip and the bar along with the view, so the next turn can build a new one
        // under the same name.
        CObject::destroyTree(scrolled);
    }
}

// Checks the geometry alone. The drawn thumb and the exact range get different values, so a part
// placed from the wrong pair shows up at once.
TEST_F(ScrollerBarTest, CapsBodyAndHandlesArePlacedAlongTheAxis)
{
    CScrollerBar* bar = makeBar("200", {{"is-resizeable", "true"}, {"is-show-real-range", "true"}});
    ASSERT_NE(nullptr, bar);
    // Thumb at 10.25 (0.05125 of 200), 50 long.
    bar->thumbOffset = 0.05125;
    // The fields are written directly and updateParts is called by hand, because setOffset and
    // setRatio would work out the thumb from the range and could not give this combination.
    bar->thumbRatio = 0.25;
    bar->offset = 0.1;
    bar->ratio = 0.2;
    bar->updateParts();
    // Items in window coordinates: the bar starts at x 10.
    auto itemX = [&](int32_t image) { return bar->item(bar->imageItems[image])->requested.x - 10.0; };
    // The caps and the body stand on rounded positions, 10.25 becoming 10.3, while the handles
    // keep the exact 10.25. The body follows the rounded cap: 10.3 + 2 = 12.3.
    EXPECT_NEAR(10.3, itemX(2), 1e-9) << "start cap at q(10.25)";
    EXPECT_NEAR(12.3, itemX(0), 1e-9) << "body after the 2-long start cap";
    // The thumb ends at 10.25 + 50 = 60.25; less the 3 of the end cap that is 57.25, rounded to
    // 57.3.
    EXPECT_NEAR(57.3, itemX(1), 1e-9) << "end cap at q(b + c - 3)";
    EXPECT_NEAR(10.25, itemX(4), 1e-9) << "start handle";
    EXPECT_NEAR(10.25 + 50 - 6, itemX(3), 1e-9) << "end handle";
    // Part rectangles in bar coordinates: the body between the handles.
    EXPECT_EQ((CRealRect{15.25, 0, 39, 10}), bar->partRects[CScrollerBar::PART_BODY]);
    // The rectangles meet without a gap: the start handle ends at 10.25 + 5 = 15.25, where the
    // body begins, and the body ends at 15.25 + 39 = 54.25, where this handle begins.
    EXPECT_EQ((CRealRect{54.25, 0, 6, 10}), bar->partRects[CScrollerBar::PART_END_HANDLE]);
    EXPECT_EQ((CRealRect{10.25, 0, 5, 10}), bar->partRects[CScrollerBar::PART_START_HANDLE]);
    // The exact range: 40 from 20 along, the middle fifth across (window: the bar at 10, 60).
    EXPECT_EQ((CRealRect{30, 64, 40, 2}), bar->item(bar->realRangeItem)->requested);
}

TEST_F(ScrollerBarTest, RatioBelowTheViewsMinimumIsRaisedAndNothingHappensBeforeTheFirstLayout)
{
    // The last argument leaves out the layout, so the bar has no length yet.
    CScrollerBar* bar = makeBar("200", {}, false);
    ASSERT_NE(nullptr, bar);
    ASSERT_EQ(std::vector<std::string>{}, set(scrolled, "min-ratio-x", "0.2"));
    EXPECT_EQ(0.0, bar->length());
    // The call reports success although it changes nothing: a bar without a length is not an
    // error.
    EXPECT_EQ(nullptr, bar->setRatio(0.5, 0, true));
    EXPECT_EQ(1.0, bar->ratio) << "not laid out yet";
    ASSERT_EQ(std::vector<std::string>{}, set(scrolled, "ratio-x", "0.5"));
    // Gives the bar its length, so that the update requested next can take over the ratio of 0.5,
    // which setRatio could not do before.
    layout();
    ASSERT_EQ(nullptr, scrolled->requestScrollerUpdate());
    EXPECT_NEAR(0.5, bar->ratio, 1e-7) << "the next update-scroller applies the view's ratio";
    // The minimum is an attribute of the scrolled view and not of the bar, so 0.05 is raised to
    // the 0.2 set there.
    EXPECT_EQ(nullptr, bar->setRatio(0.05, 0, true));
    EXPECT_NEAR(0.2, bar->ratio, 1e-12);
}

// At ratio 1 the whole content is visible. A plain bar then has nothing to scroll, but a
// resizeable one must stay within reach, since its handles can still change the ratio.
TEST_F(ScrollerBarTest, TheStripIsShownWhileAnythingIsHidden)
{
    CScrollerBar* bar = makeBar("200");
    ASSERT_NE(nullptr, bar);
    EXPECT_FALSE(shown());
    viewRange("0", "0.5");
    EXPECT_TRUE(shown());
    viewRange("0", "1");
    EXPECT_FALSE(shown()) << "a non-resizeable bar closes its strip at ratio 1";
    // The second half needs a new bar, because "is-resizeable" is given at creation and its effect
    // is checked from init on.
    CObject::destroyTree(scrolled);

    CScrollerBar* resizeable = makeBar("200", {{"is-resizeable", "true"}});
    ASSERT_NE(nullptr, resizeable);
    EXPECT_TRUE(shown()) << "from init on";
    viewRange("0", "0.5");
    viewRange("0", "1");
    EXPECT_TRUE(shown());
}

TEST_F(ScrollerBarTest, ABarWithoutAParentViewChangesNothing)
{
    // The bar is a root view of its own directly under top and not inside a strip, so parentView
    // stays null. The calls below must still succeed and leave the starting range of ratio 1 and
    // offset 0.
    CScrollerBar* bar = view<CScrollerBar>(top, "lone",
                                           {{"is-root-view", "true"},
                                            {"width", "200"},
                                            {"height", "10"},
                                            {"scrolled-view", "/main"},
                                            {"timer-tag", "core:timer"}},
                                           "ui:scroller-bar");
    ASSERT_NE(nullptr, bar);
    EXPECT_EQ(nullptr, bar->parentView);
    EXPECT_EQ(nullptr, bar->setRatio(0.5, 0, true));
    EXPECT_EQ(nullptr, bar->setOffset(0.5, true, true));
    EXPECT_EQ(std::vector<std::string>{}, run(bar, "scroll-by", {{"delta", "0.3"}}));
    EXPECT_EQ(std::vector<std::string>{}, run(bar, "mouse-press", {{"x", "100"}, {"y", "5"}}));
    EXPECT_EQ(std::vector<std::string>{}, run(bar, "mouse-release"));
    EXPECT_EQ(1.0, bar->ratio);
    EXPECT_EQ(0.0, bar->offset);
}

TEST_F(ScrollerBarTest, AMissingTimerTemplateFailsInit)
{
    // Built by hand up to the bar, because makeBar expects the creation to succeed and would
    // report the failure that is wanted here.
    scrolled =
        view(root, "sv", {{"placement", "overlay"}, {"width", "100"}, {"height", "60"}, {"is-scrollable", "true"}},
             "ui:view");
    strip = view(scrolled, "scroller-h",
                 {{"placement", "scroller-h"}, {"width", "full"}, {"height", "10"}, {"scrolled-view", "^"}}, "ui:view");
    CAttrMap args;
    // No template has this tag, so the bar's init fails when it looks up its scroll timer, and
    // createChild returns that error.
    args.findOrInsert(CString("timer-tag"))->value.setFromText("test:no-timer");
    CScrollerBar* bar = nullptr;
    const std::vector<std::string> lines =
        chainText(strip->createChild(bar, CString("ui:scroller-bar"), CString("bar"), false, nullptr, &args));
    // Stops the test before lines[0] is read from an empty vector.
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ("Run-time template 'test:no-timer' does not exist.", lines[0]);
}

TEST_F(ScrollerBarTest, TwoSnapshotSwitchesRestoreTheRange)
{
    // Snapshots are off by default; the event is then accepted without an error, but the range of
    // 0.2 and 0.3 stays.
    CScrollerBar* off = makeBar("200");
    viewRange("0.2", "0.3");
    EXPECT_EQ(std::vector<std::string>{}, run(off, "switch-snapshot"));
    layout();
    EXPECT_FLOAT_EQ(0.3f, viewVar(CViewArea::VAR_RATIO_X)) << "snapshots not enabled";
    CObject::destroyTree(scrolled);

    CScrollerBar* bar = makeBar("200", {{"is-snapshots-enabled", "true"}});
    viewRange("0.2", "0.3");
    // The first switch keeps the current range and goes to the full one, offset 0 and ratio 1. The
    // next switch swaps back to the range kept.
    EXPECT_EQ(std::vector<std::string>{}, run(bar, "switch-snapshot"));
    layout();
    EXPECT_FLOAT_EQ(0.0f, viewVar(CViewArea::VAR_OFFSET_X));
    EXPECT_FLOAT_EQ(1.0f, viewVar(CViewArea::VAR_RATIO_X));
    EXPECT_EQ(1.0, bar->ratio);
    // A double click switches back.
    EXPECT_EQ(std::vector<std::string>{},
              run(bar, "mouse-press", {{"x", "100"}, {"y", "5"}, {"is-double-click", "true"}}));
    layout();
    EXPECT_FLOAT_EQ(0.2f, viewVar(CViewArea::VAR_OFFSET_X));
    EXPECT_FLOAT_EQ(0.3f, viewVar(CViewArea::VAR_RATIO_X));
    // 0.2 and 0.3 have no exact float form and came through the view's float variables, hence 1e-7
    // and not an exact comparison.
    EXPECT_NEAR(0.2, bar->offset, 1e-7);
    EXPECT_NEAR(0.3, bar->ratio, 1e-7);
    EXPECT_EQ(std::vector<std::string>{}, run(bar, "mouse-release"));
}

TEST_F(ScrollerBarTest, UpdateScrollerIsIgnoredWhileDragging)
{
    CScrollerBar* bar = makeBar("200");
    // At ratio 0.25 the thumb covers 0 to 50 of 200, so the press at 20 takes hold of its body.
    viewRange("0", "0.25");
    pointer(500);
    EXPECT_EQ(std::vector<std::string>{}, run(bar, "mouse-press", {{"x", "20"}, {"y", "5"}}));
    ASSERT_EQ(CScrollerBar::PART_BODY, bar->pressedPart);
    // The view moves while the drag is on. The bar must keep its own offset, or the thumb would
    // jump away from the pointer.
    viewRange("0.5", "0.25");
    EXPECT_EQ(0.0, bar->offset);
    EXPECT_EQ(std::vector<std::string>{}, run(bar, "mouse-release"));
    // After the release the bar listens again, and an update-scroller brings in the offset of 0.5
    // that it ignored during the drag.
    EXPECT_EQ(std::vector<std::string>{}, run(bar, "update-scroller"));
    EXPECT_NEAR(0.5, bar->offset, 1e-7);
}

TEST_F(ScrollerBarTest, OnlyWholeParameterNoticesMoveTheView)
{
    CScrollerBar* bar = makeBar("200");
    ASSERT_NE(nullptr, bar);
    // The two parameters are children of the bar with fixed names, one for the ratio and one for
    // the offset. Their values, 0.25 and 0.5, fit together: 0.5 is below the limit of 1 - 0.25.
    child(bar, "ui:ui-param", "ui-param-ratio", {{"is-simple-attr", "true"}, {"shared-attribute-value", "0.25"}});
    CUIParam* offsetParam = dynamic_cast<CUIParam*>(
        child(bar, "ui:ui-param", "ui-param-offset", {{"is-simple-attr", "true"}, {"shared-attribute-value", "0.5"}}));
    ASSERT_NE(nullptr, offsetParam);
    ASSERT_TRUE(bar->active);
    EXPECT_FALSE(bar->isDisabled);
    // Starts from the full range, so that both the ignored notice and the one that is applied can
    // be told from the view's values.
    viewRange("0", "1");
    EXPECT_EQ(nullptr,
              bar->onNamedUIParamChange(CUIParamUpdateHandler::CNamedChange{0, 1, offsetParam, bar->offsetParamId}));
    EXPECT_FLOAT_EQ(1.0f, viewVar(CViewArea::VAR_RATIO_X)) << "a one-element notice is ignored";
    EXPECT_EQ(nullptr,
              bar->onNamedUIParamChange(CUIParamUpdateHandler::CNamedChange{0, 0, offsetParam, bar->offsetParamId}));
    // The notice names only the offset parameter, yet the ratio is applied as well. It has to be:
    // at ratio 1 the offset of 0.5 would be held to 0.
    EXPECT_FLOAT_EQ(0.25f, viewVar(CViewArea::VAR_RATIO_X));
    EXPECT_FLOAT_EQ(0.5f, viewVar(CViewArea::VAR_OFFSET_X));
    EXPECT_NEAR(0.5, bar->offset, 1e-7);

    // The user's scroll goes to the parameter.
    EXPECT_EQ(std::vector<std::string>{}, run(bar, "scroll", {{"offset", "0.125"}}));
    EXPECT_NEAR(0.125, offsetParam->getConvertedValues(0, -1).v[0], 1e-4);
}

// Both kinds of timed scrolling share one rhythm: a step at once, four ticks of waiting, then a
// step on the following tick.
TEST_F(ScrollerBarTest, TimedScrollingStepsAtOnceThenAfterFourTicks)
{
    CScrollerBar* bar = makeBar("200");
    auto* timer = dynamic_cast<CTimer*>(bar->scrollTimer);
    ASSERT_NE(nullptr, timer);
    EXPECT_DOUBLE_EQ(1.0 / 16.0, timer->period()) << "\"scroll-fps\"";
    viewRange("0", "0.25");
    // The first start after construction steps at once.
    EXPECT_EQ(std::vector<std::string>{}, run(bar, "scroll-start", {{"delta", "1"}}));
    // A "delta" of 1 gives a step of 0.1 of the whole range, independent of the ratio.
    EXPECT_NEAR(0.1, bar->offset, 1e-12);
    for (int k = 0; k < 4; ++k)
        tick(bar);
    EXPECT_NEAR(0.1, bar->offset, 1e-12);
    tick(bar);
    EXPECT_NEAR(0.2, bar->offset, 1e-12);
    EXPECT_EQ(std::vector<std::string>{}, run(bar, "scroll-stop"));
    // One tick is enough here: the wait is already over, so a timer still scrolling would step to
    // 0.3.
    tick(bar);
    EXPECT_NEAR(0.2, bar->offset, 1e-12);

    // Paging: a press after the thumb moves by one ratio at once, then every tick after four, past
    // the pointer to the end; the release ends it.
    EXPECT_EQ(std::vector<std::string>{}, run(bar, "scroll", {{"offset", "0"}}));
    // The thumb covers 0 to 50, so 150 lies behind it. The first page goes from 0 to 0.25, one
    // ratio.
    EXPECT_EQ(std::vector<std::string>{}, run(bar, "mouse-press", {{"x", "150"}, {"y", "5"}}));
    EXPECT_NEAR(0.25, bar->offset, 1e-12);
    for (int k = 0; k < 4; ++k)
        tick(bar);
    EXPECT_NEAR(0.25, bar->offset, 1e-12);
    // The last value comes twice because 0.75 is the limit for a ratio of 0.25: the tick after
    // reaching it must change nothing.
    for (double want : {0.5, 0.75, 0.75}) {
        tick(bar);
        EXPECT_NEAR(want, bar->offset, 1e-12);
    }
    EXPECT_EQ(std::vector<std::string>{}, run(bar, "mouse-release"));
    EXPECT_EQ(std::vector<std::string>{}, run(bar, "scroll", {{"offset", "0"}}));
    // Six ticks are more than the four of waiting, so paging that had survived the release would
    // show.
    for (int k = 0; k < 6; ++k)
        tick(bar);
    EXPECT_EQ(0.0, bar->offset);
}

TEST_F(ScrollerBarTest, RightPressBesideTheThumbDoesNothingAndADoubleClickWithoutSnapshotsPresses)
{
    CScrollerBar* bar = makeBar("200");
    viewRange("0", "0.25");
    // The same spot pages with the left button, as the end of this test shows; with the right one
    // no part is pressed and no timed scrolling starts.
    EXPECT_EQ(std::vector<std::string>{}, run(bar, "mouse-press-r", {{"x", "150"}, {"y", "5"}}));
    EXPECT_EQ(CScrollerBar::PART_NONE, bar->pressedPart);
    for (int k = 0; k < 6; ++k)
        tick(bar);
    EXPECT_EQ(0.0, bar->offset);
    EXPECT_EQ(std::vector<std::string>{}, run(bar, "mouse-release-r"));

    EXPECT_EQ(std::vector<std::string>{},
              run(bar, "mouse-press", {{"x", "150"}, {"y", "5"}, {"is-double-click", "true"}}));
    EXPECT_NEAR(0.25, bar->offset, 1e-12) << "pages as a single press";
    EXPECT_EQ(std::vector<std::string>{}, run(bar, "mouse-release"));
}

// The difference shows only when the pointer has gone far beyond the end and then comes back a
// little.
TEST_F(ScrollerBarTest, ANonResizeableThumbStopsAtTheTracksEndAResizeableOneDoesNot)
{
    struct Case {
        const char* resizeable;
        double afterBack;
    };
    // The pointer first goes 400 beyond the press, 400 / 200 = 2, held to 0.75. Coming back by 10
    // leaves 390 / 200 = 1.95, still beyond the end, so the plain bar stays at 0.75; the
    // resizeable one answers at once with 0.75 - 10 / 200 = 0.7.
    const Case cases[] = {{"false", 0.75}, {"true", 0.7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.resizeable);
        CScrollerBar* bar = makeBar("200", {{"is-resizeable", c.resizeable}});
        viewRange("0", "0.25");
        pointer(500);
        EXPECT_EQ(std::vector<std::string>{}, run(bar, "mouse-press", {{"x", "25"}, {"y", "5"}}));
        ASSERT_EQ(CScrollerBar::PART_BODY, bar->pressedPart);
        pointer(900);
        EXPECT_EQ(std::vector<std::string>{}, run(bar, "mouse-move", {{"x", "60"}, {"y", "5"}, {"button", "76"}}));
        EXPECT_DOUBLE_EQ(0.75, bar->offset);
        EXPECT_FLOAT_EQ(0.75f, viewVar(CViewArea::VAR_OFFSET_X));
        pointer(890);
        EXPECT_EQ(std::vector<std::string>{}, run(bar, "mouse-move", {{"x", "50"}, {"y", "5"}, {"button", "76"}}));
        EXPECT_NEAR(c.afterBack, bar->offset, 1e-12);
        EXPECT_EQ(std::vector<std::string>{}, run(bar, "mouse-release"));
        CObject::destroyTree(scrolled);
    }
}

TEST_F(ScrollerBarTest, EachPartDragsItsOwnChange)
{
    // A resizeable thumb from 50 to 100 of 200: start handle 50..55, body 55..94, end handle 94..100.
    struct Case {
        const char* what;
        const char* press;
        const char* x;
        const char* button;
        int32_t part;
        // Whether the pointer is hidden during the drag: not for plain scrolling of the body, but
        // for the three drags that change the ratio.
        bool hidden;
        double wantOffset, wantRatio;
    };
    // The pointer moves by 20 of 200, so the change is 0.1. The body moves the offset to 0.35. The
    // end handle lengthens the ratio to 0.35. The start handle, pulled left, lowers the offset to
    // 0.15 and lengthens the ratio by the same amount. The right drag also gives ratio 0.35, about
    // the centre 0.375: 0.375 - 0.175 = 0.2.
    const Case cases[] = {
        {"body: scrolls", "mouse-press", "70", "76", CScrollerBar::PART_BODY, false, 0.35, 0.25},
        {"end handle: the start stays", "mouse-press", "97", "76", CScrollerBar::PART_END_HANDLE, true, 0.25, 0.35},
        {"start handle: the end stays", "mouse-press", "52", "76", CScrollerBar::PART_START_HANDLE, true, 0.15, 0.35},
        {"right button on the body: zooms about the centre", "mouse-press-r", "70", "82", CScrollerBar::PART_BODY, true,
         0.2, 0.35},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CScrollerBar* bar = makeBar("200", {{"is-resizeable", "true"}});
        viewRange("0.25", "0.25");
        // Sets a known state, so the checks further down see the bar's own hiding and showing of
        // the pointer.
        sharedData->hidInfo.isPointerVisible = true;
        pointer(500);
        EXPECT_EQ(std::vector<std::string>{}, run(bar, c.press, {{"x", c.x}, {"y", "5"}}));
        EXPECT_EQ(c.part, bar->pressedPart);
        EXPECT_EQ(c.hidden, bar->isPointerHidden);
        // Start handle: leftwards.
        pointer(c.part == CScrollerBar::PART_START_HANDLE ? 480 : 520);
        EXPECT_EQ(std::vector<std::string>{}, run(bar, "mouse-move", {{"x", c.x}, {"y", "5"}, {"button", c.button}}));
        EXPECT_NEAR(c.wantOffset, bar->offset, 1e-6);
        EXPECT_NEAR(c.wantRatio, bar->ratio, 1e-6);
        EXPECT_EQ(!c.hidden, sharedData->hidInfo.isPointerVisible);
        EXPECT_EQ(CScrollerBar::PART_NONE, bar->hoverPart) << "no hover while dragging";
        // "mouse-press" has 11 characters, so index 11 is the '-' of "mouse-press-r" or the
        // terminating null of the shorter name, and the release matches the button pressed.
        EXPECT_EQ(std::vector<std::string>{}, run(bar, c.press[11] == '-' ? "mouse-release-r" : "mouse-release"));
        EXPECT_EQ(CScrollerBar::PART_NONE, bar->pressedPart);
        EXPECT_TRUE(sharedData->hidInfo.isPointerVisible) << "shown again at the release";
        CObject::destroyTree(scrolled);
    }
}

// The window cancels the bar instead of releasing it when the release went elsewhere or the bar can
// no longer take it (disabled, or its window blocked by a modal window opened meanwhile): the drag
// ends as the release would end it, the pointer is shown again, paging stops, and later moves and
// ticks move nothing; also when a cancel command of the bar fails.
TEST_F(ScrollerBarTest, ACancelEndsTheDragAndThePagingAsTheReleaseWould)
{
    struct Case {
        const char* what;
        const char* press;
        const char* x;
        const char* button;
        const char* cancel;
        bool failingCommand = false; // the bar has a command on the cancel that fails
    };
    // The thumb again covers 50 to 100, so 70 is its body, 97 its end handle and 150 the track
    // behind it. The failing variants repeat three of these cases with the same numbers.
    const Case cases[] = {
        {"a drag of the body", "mouse-press", "70", "76", "mouse-cancel"},
        {"a drag of the end handle", "mouse-press", "97", "76", "mouse-cancel"},
        {"a right drag of the body", "mouse-press-r", "70", "82", "mouse-cancel-r"},
        {"paging beside the thumb", "mouse-press", "150", "76", "mouse-cancel"},
        {"a drag of the body, its cancel command failing", "mouse-press", "70", "76", "mouse-cancel", true},
        {"a right drag of the body, its cancel command failing", "mouse-press-r", "70", "82", "mouse-cancel-r", true},
        {"paging, its cancel command failing", "mouse-press", "150", "76", "mouse-cancel", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CScrollerBar* bar = makeBar("200", {{"is-resizeable", "true"}});
        viewRange("0.25", "0.25");
        // The command's attributes come with its init, where it reads the event it runs for.
        CAttrMap commandAttrs;
        if (c.failingCommand) {
            // The command runs on the cancel event and asks the bar itself for an event it does
            // not have, so it fails exactly when the cancel arrives.
            for (const auto& [key, value] : std::initializer_list<std::pair<const char*, const char*>>{
                     {"on-event", c.cancel}, {"run-event", "no-such-event"}, {"run-event-target", "."}})
                commandAttrs.findOrInsert(CString(key))->value.setFromText(value);
            CObject* made = nullptr;
            // The map goes into the place where makeBar passes null, and the other way round:
            // these are the attributes that arrive with the init.
            ASSERT_EQ(std::vector<std::string>{},
                      chainText(bar->createChild(made, CString("ui:view-command"), CString("fails"), false,
                                                 &commandAttrs, nullptr)));
        }
        sharedData->hidInfo.isPointerVisible = true;
        pointer(500);
        EXPECT_EQ(std::vector<std::string>{}, run(bar, c.press, {{"x", c.x}, {"y", "5"}}));
        pointer(520);
        EXPECT_EQ(std::vector<std::string>{}, run(bar, "mouse-move", {{"x", c.x}, {"y", "5"}, {"button", c.button}}));
        // The error has to reach the caller when the command fails, and must not appear otherwise.
        // The checks after it are the same in both cases, since a failure must not leave the drag
        // half ended.
        EXPECT_EQ(c.failingCommand, !run(bar, c.cancel).empty());
        EXPECT_EQ(CScrollerBar::PART_NONE, bar->pressedPart);
        EXPECT_TRUE(sharedData->hidInfo.isPointerVisible) << "shown again at the cancel";
        // Kept after the cancel, because the drag or the first page has already moved the range.
        // From here on the values must stay exactly equal.
        const double offset = bar->offset;
        const double ratio = bar->ratio;
        // Another 40 pixels would be 0.2 of the track, far too much to be missed if the drag were
        // still on.
        pointer(560);
        EXPECT_EQ(std::vector<std::string>{}, run(bar, "mouse-move", {{"x", c.x}, {"y", "5"}, {"button", "63"}}));
        // Enough ticks to outlast the wait of four, so paging that was not stopped would move the
        // offset.
        for (int k = 0; k < 6; ++k)
            tick(bar);
        EXPECT_EQ(offset, bar->offset);
        EXPECT_EQ(ratio, bar->ratio);
        CObject::destroyTree(scrolled);
    }
}

TEST_F(ScrollerBarTest, HoverPopupMovesAndPanPresses)
{
    CScrollerBar* bar = makeBar("200");
    viewRange("0", "0.25");
    // The thumb covers 0 to 50, so 20 is on it and 150 is not. Without a "button" the move only
    // changes what is hovered.
    EXPECT_EQ(std::vector<std::string>{}, run(bar, "mouse-move", {{"x", "20"}, {"y", "5"}}));
    EXPECT_EQ(CScrollerBar::PART_BODY, bar->hoverPart);
    // The hovered thumb is drawn in another colour, so a change of hover needs a redraw.
    EXPECT_TRUE(bar->isWhollyDirty);
    EXPECT_EQ(std::vector<std::string>{}, run(bar, "mouse-move", {{"x", "150"}, {"y", "5"}}));
    EXPECT_EQ(CScrollerBar::PART_NONE, bar->hoverPart);

    // In a popup window a held left button that came from elsewhere drags the thumb without
    // hiding the pointer; leaving the bar ends that drag.
    ASSERT_EQ(std::vector<std::string>{}, set(root, "is-popup-window", "true"));
    pointer(500);
    EXPECT_EQ(std::vector<std::string>{}, run(bar, "mouse-move", {{"x", "20"}, {"y", "5"}, {"button", "76"}}));
    EXPECT_TRUE(bar->isPopupMovePress);
    EXPECT_EQ(CScrollerBar::PART_BODY, bar->pressedPart);
    EXPECT_FALSE(bar->isPointerHidden);
    pointer(540);
    EXPECT_EQ(std::vector<std::string>{}, run(bar, "mouse-move", {{"x", "60"}, {"y", "5"}, {"button", "76"}}));
    // The pointer went from 500 to 540: 40 / 200 = 0.2.
    EXPECT_NEAR(0.2, bar->offset, 1e-12);
    EXPECT_EQ(std::vector<std::string>{}, run(bar, "mouse-exit"));
    EXPECT_FALSE(bar->isPopupMovePress);
    EXPECT_EQ(CScrollerBar::PART_NONE, bar->pressedPart);
    // Back to an ordinary window, so that the pan below starts its drag by its own press and not
    // by the popup rule.
    ASSERT_EQ(std::vector<std::string>{}, set(root, "is-popup-window", "false"));

    // Pan mode: a press anywhere takes the thumb with the pointer hidden; every tenth move puts
    // the pointer back on its anchor.
    EXPECT_EQ(std::vector<std::string>{}, run(bar, "mouse-press", {{"x", "190"}, {"y", "5"}, {"is-pan", "true"}}));
    // The thumb now covers 40 to 90, so an ordinary press at 190 would have paged; the pan takes
    // the body all the same.
    EXPECT_EQ(CScrollerBar::PART_BODY, bar->pressedPart);
    EXPECT_EQ(CScrollerBar::PART_BODY, bar->hoverPart);
    EXPECT_TRUE(bar->isPointerHidden);
    for (int k = 1; k <= 10; ++k) {
        // Ten moves of 2 to the left add up to 20 of 200, which takes the offset from 0.2 to 0.1.
        // The tenth is the one that puts the pointer back, and that must not add to the scrolling.
        pointer(540 - 2 * k);
        EXPECT_EQ(std::vector<std::string>{}, run(bar, "mouse-move", {{"x", "190"}, {"y", "5"}, {"is-pan", "true"}}));
    }
    EXPECT_EQ(10, bar->panMoveCount);
    EXPECT_NEAR(0.1, bar->offset, 1e-12);
    EXPECT_EQ(std::vector<std::string>{}, run(bar, "mouse-release", {{"is-pan", "true"}}));
    EXPECT_EQ(CScrollerBar::PART_NONE, bar->hoverPart);
}

TEST_F(ScrollerBarTest, TheWheelScrollsByATenthAndZoomsAResizeableBar)
{
    struct Case {
        const char* resizeable;
        double offset, ratio;
        const char* delta;
        double wantOffset, wantRatio;
    };
    // A positive delta scrolls towards the start: 0.5 - 0.1 = 0.4, and 0.05 stops at 0. For -1,
    // 0.75 + 0.1 = 0.85 is held to 1 - 0.2 = 0.8. The resizeable bar zooms instead: the ratio
    // grows to 0.3 about the centre 0.5, so the offset becomes 0.35.
    const Case cases[] = {
        {"false", 0.5, 0.2, "1", 0.4, 0.2},
        {"false", 0.05, 0.2, "1", 0.0, 0.2},
        {"false", 0.75, 0.2, "-1", 0.8, 0.2},
        {"true", 0.4, 0.2, "1", 0.35, 0.3},
    };
    for (const Case& c : cases) {
        CScrollerBar* bar = makeBar("200", {{"is-resizeable", c.resizeable}});
        // The ratio comes before the offset once more, as ratio 1 would hold the offset to 0. No
        // layout runs in this loop, so the values do not pass through the view's floats and 1e-12
        // is tight enough.
        ASSERT_EQ(nullptr, bar->setRatio(c.ratio, -1, true));
        ASSERT_EQ(nullptr, bar->setOffset(c.offset, true, true));
        EXPECT_EQ(std::vector<std::string>{}, run(bar, "mouse-wheel", {{"delta", c.delta}, {"x", "1"}, {"y", "1"}}));
        EXPECT_NEAR(c.wantOffset, bar->offset, 1e-12) << c.resizeable << " " << c.offset;
        EXPECT_NEAR(c.wantRatio, bar->ratio, 1e-12) << c.resizeable << " " << c.offset;
        // "change-ratio-by" zooms about the centre, resizeable bars only.
        EXPECT_EQ(std::vector<std::string>{}, run(bar, "change-ratio-by", {{"delta", "0.1"}}));
        // After the wheel the resizeable bar stands at 0.3, and 0.1 more gives 0.4; the plain bar
        // keeps its ratio and reports no error.
        EXPECT_NEAR(c.resizeable[0] == 't' ? 0.4 : c.wantRatio, bar->ratio, 1e-12);
        CObject::destroyTree(scrolled);
    }
}

TEST_F(ScrollerBarTest, TheBarDrawsItsThumbCapsAndHandles)
{
    // The greys are chosen apart, 120 for the edge, 250 for the highlight, 200 for the body and 0
    // for the empty track, so one sampled pixel tells which part was drawn there.
    setFlatColor(*testPalette, "PanelEdge", 120);
    setFlatColor(*testPalette, "Panel_Hilite", 250);
    CScrollerBar* bar = makeBar("200", {{"is-resizeable", "true"}});
    viewRange("0.1", "0.25");
    // Window coordinates: the bar runs from x 10, y 60 to 70; the thumb from 30 to 80.
    render(bar, 0);
    // Static, so the folder is made once, when the test first gets here, and stays until the
    // program ends. The pictures are for looking at; the checks read the rendered tile.
    static streamtest::TestFolder folder("scroller-bar");
    EXPECT_EQ(std::vector<std::string>{}, chainText(CWindowSnapshot::writePng(tile, folder.path("thumb.png"))));
    EXPECT_EQ(0, grey(29, 65)) << "track before the thumb";
    // With handles of 5 and 6 pixels the start handle covers 30 to 35 and the end handle 74 to 80,
    // so 31 and 78 lie inside them and 50 in the body between. Row 65 is the middle of the bar.
    EXPECT_EQ(120, grey(31, 65)) << "start handle (edge colour)";
    EXPECT_EQ(200, grey(50, 65)) << "body";
    EXPECT_EQ(120, grey(78, 65)) << "end handle";
    EXPECT_EQ(0, grey(81, 65)) << "track after the thumb";
    EXPECT_EQ(0, grey(50, 59)) << "above the bar";

    // Set directly and not by a mouse move, so this part checks only that drawing takes the
    // highlight colour from hoverPart.
    bar->hoverPart = CScrollerBar::PART_BODY;
    render(bar, 0);
    EXPECT_NEAR(250, grey(50, 65), 1) << "the hovered thumb";
    EXPECT_EQ(std::vector<std::string>{}, chainText(CWindowSnapshot::writePng(tile, folder.path("thumb-hilite.png"))));
}

} // namespace
} // namespace qor::test
