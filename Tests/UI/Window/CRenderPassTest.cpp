// The render pass and paint on the test scene (Fixtures/Scene.xml: a 300 x 200 main window with a
// static panel, a dynamic meter over it and a label above): backgrounds taken and used, partial
// redraws, sectors that stay dirty, the render timer and "builtin-refresh", paint, and the UI clock.
#include "EditorTestSupport.h"

#include "Core/Platform/PlatformGraphics.h"
#include "Core/Platform/PlatformUIWindow.h"

namespace qor::test {
namespace {

class RenderPassTest : public SceneTest {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        ASSERT_NE(nullptr, renderer);
        map = renderer->sectorMap;
        panel = find<CFillView>(root, "ui.main-window.panel");
        meter = find<CFillView>(root, "ui.main-window.panel.meter");
        label = find<CFillView>(root, "ui.main-window.label");
        ASSERT_NE(nullptr, label);
        uiEvents().clear();
    }

    // The views drawn by the last pass, in order, with their sector and clip.
    std::vector<UiEvent> drawn() { return eventsNamed("render-tile"); }

    CSectorMap* map = nullptr;
    CFillView* panel = nullptr;
    CFillView* meter = nullptr;
    CFillView* label = nullptr;
};

TEST_F(RenderPassTest, TheFirstPassDrawsEverySectorAndTakesTheBackgrounds)
{
    // content-ready opened the window and rendered once: all six sectors have their pixels.
    EXPECT_TRUE(renderer->isWindowOpen);
    EXPECT_EQ(1, renderer->renderPassCount);
    ASSERT_EQ(6, map->sectorCount());
    for (int i = 0; i < 6; ++i) {
        EXPECT_TRUE(map->sector(i)->backgroundValid) << i;
        EXPECT_TRUE(map->sector(i)->dirty.isEmpty()) << i;
    }
    EXPECT_TRUE(map->dirtySectors.isEmpty());
    const CLinearBitmap& tile0 = map->sector(0)->tile;
    EXPECT_EQ((std::vector<int>{60, 60, 60, 0}), pixelAt(tile0, 5, 5));       // panel
    EXPECT_EQ((std::vector<int>{200, 200, 200, 0}), pixelAt(tile0, 110, 30)); // meter
    // Sector 0's background holds the panel only: the meter is dynamic.
    EXPECT_EQ((std::vector<int>{60, 60, 60, 0}), pixelAt(map->sector(0)->background, 110, 30));
    // Sector 4 (column 1, row 1) holds the label over the panel, all static: background = tile.
    EXPECT_EQ((std::vector<int>{120, 120, 120, 0}), pixelAt(map->sector(4)->background, 140 - 128, 141 - 128));
}

// A dynamic view over a static panel: only the dirty rectangle is restored from the background and
// the views from the first dynamic one upwards are drawn.
TEST_F(RenderPassTest, ADynamicViewRedrawsFromTheBackground)
{
    ASSERT_EQ(nullptr, meter->setAttrInt(CString("shade"), 30, true));
    meter->invalidate();
    ASSERT_EQ(nullptr, renderer->render());
    // The meter spans sectors 0 and 1; in each only it is drawn, clipped to its dirty rectangle.
    const std::vector<UiEvent> views = drawn();
    ASSERT_EQ(2u, views.size());
    EXPECT_EQ("ui.main-window.panel.meter", views[0].object);
    EXPECT_EQ(0, views[0].sector);
    EXPECT_EQ((CIntRect{100, 20, 28, 61}), views[0].clip); // 41 wide, cut at the tile edge
    EXPECT_EQ(1, views[1].sector);
    EXPECT_EQ((CIntRect{0, 20, 13, 61}), views[1].clip);
    EXPECT_EQ((std::vector<int>{30, 30, 30, 0}), pixelAt(map->sector(0)->tile, 110, 30));
    EXPECT_EQ((std::vector<int>{60, 60, 60, 0}), pixelAt(map->sector(0)->tile, 99, 30));
    EXPECT_EQ((std::vector<int>{60, 60, 60, 0}), pixelAt(map->sector(0)->background, 110, 30));

    // Once the meter has gone, the restore from the background leaves the panel behind it.
    uiEvents().clear();
    ASSERT_EQ(nullptr, meter->setAttributeText(CString("is-hidden"), CString("true"), true));
    ASSERT_EQ(nullptr, renderer->render());
    EXPECT_EQ((std::vector<int>{60, 60, 60, 0}), pixelAt(map->sector(0)->tile, 110, 30));
}

// A static view below every dynamic view redraws only its dirty rectangle, from the bottom up, and
// the background takes the new pixels there, beneath the dynamic meter; the rest of the tile and of
// the background keeps what it had.
TEST_F(RenderPassTest, AStaticChangeRedrawsItsRectangleFromTheBottom)
{
    ASSERT_EQ(nullptr, panel->setAttrInt(CString("shade"), 90, true));
    panel->invalidateRect(CRealRect{95, 25, 10, 10});
    ASSERT_EQ(nullptr, renderer->render());
    const std::vector<UiEvent> views = drawn();
    std::vector<std::string> names;
    for (const UiEvent& e : views) {
        names.push_back(e.object);
        EXPECT_EQ(0, e.sector);
        EXPECT_EQ((CIntRect{95, 25, 11, 11}), e.clip);
    }
    EXPECT_EQ((std::vector<std::string>{"ui.main-window.panel", "ui.main-window.panel.meter"}), names);
    const CSectorMap::CSector* sector = map->sector(0);
    EXPECT_TRUE(sector->backgroundValid);
    EXPECT_FALSE(sector->backgroundStale);
    EXPECT_EQ((std::vector<int>{90, 90, 90, 0}), pixelAt(sector->tile, 97, 30));
    EXPECT_EQ((std::vector<int>{200, 200, 200, 0}), pixelAt(sector->tile, 102, 30));
    EXPECT_EQ((std::vector<int>{60, 60, 60, 0}), pixelAt(sector->tile, 5, 5));
    EXPECT_EQ((std::vector<int>{90, 90, 90, 0}), pixelAt(sector->background, 102, 30));
    EXPECT_EQ((std::vector<int>{60, 60, 60, 0}), pixelAt(sector->background, 110, 30));

    // The meter's own redraw restores the new panel from the background where it was changed.
    uiEvents().clear();
    ASSERT_EQ(nullptr, meter->setAttributeText(CString("is-hidden"), CString("true"), true));
    ASSERT_EQ(nullptr, renderer->render());
    EXPECT_EQ((std::vector<int>{90, 90, 90, 0}), pixelAt(map->sector(0)->tile, 102, 30));
    EXPECT_EQ((std::vector<int>{60, 60, 60, 0}), pixelAt(map->sector(0)->tile, 110, 30));
}

TEST_F(RenderPassTest, TheClipOfAPartialRedrawIsCutToTheTile)
{
    // (130.6, 30.2, 20.5, 5.0), over the dynamic meter (100, 20), lies in column 1: clip (2, 30, 21, 6).
    meter->invalidateRect(CRealRect{130.6 - 100, 30.2 - 20, 20.5, 5.0});
    ASSERT_EQ(nullptr, renderer->render());
    bool found = false;
    for (const UiEvent& e : drawn()) {
        if (e.sector == 1) {
            found = true;
            EXPECT_EQ((CIntRect{2, 30, 21, 6}), e.clip);
        }
    }
    EXPECT_TRUE(found);
}

// Views that are hidden (or decline to paint) are not drawn. (The root view, always visible,
// covers every sector of its window.)
TEST_F(RenderPassTest, InvisibleViewsAreNotDrawn)
{
    for (CFillView* view : {panel, label})
        ASSERT_EQ(nullptr, view->setAttributeText(CString("is-hidden"), CString("true"), true));
    ASSERT_EQ(nullptr, renderer->render());
    EXPECT_TRUE(drawn().empty());
    EXPECT_FALSE(meter->isAreaVisible) << "hidden with its parent";

    for (CFillView* view : {panel, label})
        ASSERT_EQ(nullptr, view->setAttributeText(CString("is-hidden"), CString("false"), true));
    for (CFillView* view : {panel, meter, label})
        ASSERT_EQ(nullptr, view->setAttributeText(CString("skip-paint"), CString("true"), true));
    ASSERT_EQ(nullptr, renderer->render());
    EXPECT_TRUE(drawn().empty());
}

// Where opaque views above hide the views beneath. The same scene is drawn with and without the
// renderer leaving out what is hidden: the tiles and the backgrounds kept for partial passes must
// come out the same to the byte.
class HiddenViewsTest : public RenderPassTest {
protected:
    struct Drawn {
        std::vector<std::vector<uint8_t>> tiles;
        std::vector<std::vector<uint8_t>> backgrounds;
        std::vector<UiEvent> views;
    };
    static std::vector<uint8_t> bytesOf(const CLinearBitmap& bitmap)
    {
        const uint8_t* p = bitmap.pixels();
        return p != nullptr ? std::vector<uint8_t>(p, p + size_t(bitmap.stride()) * bitmap.height())
                            : std::vector<uint8_t>();
    }
    Drawn pass()
    {
        uiEvents().clear();
        EXPECT_EQ(nullptr, renderer->render());
        Drawn out;
        out.views = drawn();
        for (int i = 0; i < map->sectorCount(); ++i) {
            out.tiles.push_back(bytesOf(map->sector(i)->tile));
            out.backgrounds.push_back(bytesOf(map->sector(i)->background));
        }
        return out;
    }
    // The clips one view was drawn with in one sector.
    static std::vector<CIntRect> clipsOf(const Drawn& d, const std::string& view, int sector)
    {
        std::vector<CIntRect> clips;
        for (const UiEvent& e : d.views)
            if (e.object == view && e.sector == sector)
                clips.push_back(e.clip);
        return clips;
    }
    void set(CFillView* view, const char* name, const char* value)
    {
        ASSERT_EQ(nullptr, view->setAttributeText(CString(name), CString(value), true));
    }
    // Both ways: a whole pass, then one of the meter over its background.
    std::pair<Drawn, Drawn> drawBothWays(bool hiding)
    {
        renderer->hidesCoveredViews = hiding;
        EXPECT_EQ(nullptr, meter->setAttrInt(CString("shade"), 200, true));
        renderer->rootView->invalidate();
        Drawn whole = pass();
        EXPECT_EQ(nullptr, meter->setAttrInt(CString("shade"), 30, true));
        meter->invalidate();
        Drawn partial = pass();
        return {whole, partial};
    }
};

TEST_F(HiddenViewsTest, AnOpaqueViewAboveHidesWhatLiesBeneathWithoutChangingAPixel)
{
    // The label, opaque, over the whole meter; the meter is dynamic and the panel static below it.
    set(label, "is-opaque", "true");
    set(label, "outer-border", "L90 T10");
    set(label, "height", "80");
    const auto [wholeOff, partialOff] = drawBothWays(false);
    const auto [wholeOn, partialOn] = drawBothWays(true);
    EXPECT_EQ(wholeOff.tiles, wholeOn.tiles);
    EXPECT_EQ(wholeOff.backgrounds, wholeOn.backgrounds);
    EXPECT_EQ(partialOff.tiles, partialOn.tiles);

    // The meter is wholly hidden: drawn in neither pass. The panel lies below the first dynamic
    // view, which the label is above, so the background under the meter is still the panel's.
    EXPECT_TRUE(clipsOf(wholeOn, "ui.main-window.panel.meter", 0).empty());
    EXPECT_TRUE(clipsOf(partialOn, "ui.main-window.panel.meter", 0).empty());
    EXPECT_FALSE(clipsOf(wholeOff, "ui.main-window.panel.meter", 0).empty());
    EXPECT_EQ((std::vector<CIntRect>{{0, 0, 128, 128}}), clipsOf(wholeOn, "ui.main-window.panel", 0));
    EXPECT_EQ((std::vector<int>{60, 60, 60, 0}), pixelAt(map->sector(0)->background, 110, 30));
    EXPECT_EQ((std::vector<int>{120, 120, 120, 0}), pixelAt(map->sector(0)->tile, 110, 30));
}

TEST_F(HiddenViewsTest, AViewPartlyHiddenIsDrawnInThePiecesThatShow)
{
    // The label (140, 140, 60 x 20), opaque, over the static panel in sector 4 (column 1, row 1).
    set(label, "is-opaque", "true");
    const auto [wholeOff, partialOff] = drawBothWays(false);
    const auto [wholeOn, partialOn] = drawBothWays(true);
    EXPECT_EQ(wholeOff.tiles, wholeOn.tiles);
    EXPECT_EQ(wholeOff.backgrounds, wholeOn.backgrounds);
    EXPECT_EQ(partialOff.tiles, partialOn.tiles);

    const CIntRect hidden{12, 12, 60, 20};
    int area = 0;
    const std::vector<CIntRect> pieces = clipsOf(wholeOn, "ui.main-window.panel", 4);
    EXPECT_GT(pieces.size(), 1u);
    for (const CIntRect& piece : pieces) {
        EXPECT_TRUE(piece.intersected(hidden).isEmpty()) << piece.x << "," << piece.y;
        area += piece.width * piece.height;
    }
    EXPECT_EQ(128 * 72 - 60 * 20, area) << "the panel's part of the tile, less the label";
    // Where the label does not reach, the panel is drawn whole.
    EXPECT_EQ((std::vector<CIntRect>{{0, 0, 128, 128}}), clipsOf(wholeOn, "ui.main-window.panel", 0));
    EXPECT_GT(renderer->coveredViewCount, 0);
}

TEST_F(HiddenViewsTest, ATranslucentViewHidesNothing)
{
    set(label, "outer-border", "L90 T10");
    set(label, "height", "80");
    renderer->rootView->invalidate();
    const Drawn d = pass();
    EXPECT_FALSE(clipsOf(d, "ui.main-window.panel.meter", 0).empty());
    EXPECT_EQ(0, renderer->coveredViewCount);
}

uint64_t g_ticks = 0;
uint64_t testTicks()
{
    return g_ticks;
}

TEST_F(RenderPassTest, TheUiClockCountsFromTheFirstPass)
{
    resetUiClock();
    setUiTickSource(testTicks);
    g_ticks = uint64_t(5) << 32; // past the 32-bit wrap
    EXPECT_EQ(0.0, uiClock);
    ASSERT_EQ(nullptr, renderer->render());
    EXPECT_EQ(0.0, uiClock);
    g_ticks += 2500;
    ASSERT_EQ(nullptr, renderer->render());
    EXPECT_EQ(2.5, uiClock);
}

TEST_F(RenderPassTest, BuiltinRefreshStopsOnlyThePluginMainWindowsTimer)
{
    const int32_t before = renderer->renderPassCount;
    ASSERT_EQ(nullptr, renderer->runEvent(CString("render-timer")));
    EXPECT_EQ(before + 1, renderer->renderPassCount);
    CObject* setting = root->findObjectByPath(CString("ui.global-data.builtin-refresh"));
    ASSERT_NE(nullptr, setting);
    ASSERT_EQ(nullptr, setting->setAttributeText(CString("builtin-refresh"), CString("true"), true));
    EXPECT_TRUE(find<CGlobalSettings>(root, "ui.global-settings")->isBuiltinRefresh);
    ASSERT_EQ(nullptr, renderer->runEvent(CString("render-timer")));
    EXPECT_EQ(before + 1, renderer->renderPassCount);
    // Outside a plug-in the main window renders on its timer.
    renderer->isPluginVst = false;
    ASSERT_EQ(nullptr, renderer->runEvent(CString("render-timer")));
    EXPECT_EQ(before + 2, renderer->renderPassCount);
}

std::vector<std::pair<int, int>>& blits()
{
    static std::vector<std::pair<int, int>> calls;
    return calls;
}

void recordBlit(platform::DeviceContext, int32_t x, int32_t y, int32_t, int32_t)
{
    blits().push_back({x, y});
}

TEST_F(RenderPassTest, PaintCopiesTheTilesOfTheRectangle)
{
    platform::DeviceContext context = platform::windowContext(renderer->windowHandle);
    ASSERT_NE(nullptr, context);
    renderer->paintDC = context;
    blits().clear();
    platform::setBlitHook(recordBlit);
    CAttrMap args;
    args[CString("x")].setInt(100);
    args[CString("y")].setInt(100);
    args[CString("width")].setInt(60);
    args[CString("height")].setInt(60);
    EXPECT_EQ(nullptr, renderer->runEvent(CString("paint"), args));
    platform::setBlitHook(nullptr);
    platform::releaseWindowContext(renderer->windowHandle, context);
    EXPECT_EQ((std::vector<std::pair<int, int>>{{0, 0}, {0, 128}, {128, 0}, {128, 128}}), blits());
}

// Each call that marked part of a window for repainting, with its rectangles as (left, top, right,
// bottom).
using InvalidateCall = std::vector<std::vector<int>>;

std::vector<InvalidateCall>& invalidations()
{
    static std::vector<InvalidateCall> calls;
    return calls;
}

void recordInvalidation(platform::WindowHandle, const platform::PixelRect* rects, int count)
{
    InvalidateCall call;
    for (int i = 0; i < count; ++i)
        call.push_back({rects[i].left, rects[i].top, rects[i].right, rects[i].bottom});
    invalidations().push_back(call);
}

// A pass hands the window the tiles it drew in one call: runs of a row as one rectangle, grown over
// the same run of the next row; never the tiles it left alone.
TEST_F(RenderPassTest, APassInvalidatesTheTilesItDrewInOneCall)
{
    struct Case {
        const char* what;
        std::vector<std::pair<CView*, CRealRect>> changes; // an empty rectangle: the whole view
        InvalidateCall expected;
    };
    const std::vector<Case> cases = {
        {"nothing changed", {}, {}},
        {"the meter (sectors 0 and 1)", {{meter, CRealRect{}}}, {{0, 0, 256, 128}}},
        {"the meter and the label (sector 4)",
         {{meter, CRealRect{}}, {label, CRealRect{}}},
         {{0, 0, 256, 128}, {128, 128, 256, 256}}},
        {"the whole panel", {{panel, CRealRect{}}}, {{0, 0, 384, 256}}},
        {"sectors 0 and 2, apart in one row",
         {{panel, CRealRect{5, 5, 10, 10}}, {panel, CRealRect{260, 5, 10, 10}}},
         {{0, 0, 128, 128}, {256, 0, 384, 128}}},
        {"sectors 2 and 3, the end of a row and the start of the next",
         {{panel, CRealRect{260, 5, 10, 10}}, {panel, CRealRect{5, 140, 10, 10}}},
         {{256, 0, 384, 128}, {0, 128, 128, 256}}},
        {"sectors 1, 3 and 4", // a run below part of another
         {{panel, CRealRect{130, 5, 10, 10}}, {panel, CRealRect{5, 140, 200, 10}}},
         {{128, 0, 256, 128}, {0, 128, 256, 256}}},
    };
    platform::setInvalidateHook(recordInvalidation);
    for (const Case& c : cases) {
        invalidations().clear();
        for (const auto& [view, rect] : c.changes) {
            if (rect.isEmpty())
                view->invalidate();
            else
                view->invalidateRect(rect);
        }
        ASSERT_EQ(nullptr, renderer->render()) << c.what;
        if (c.expected.empty())
            EXPECT_TRUE(invalidations().empty()) << c.what;
        else
            EXPECT_EQ(std::vector<InvalidateCall>{c.expected}, invalidations()) << c.what;
    }
    platform::setInvalidateHook(nullptr);
}

} // namespace
} // namespace qor::test
