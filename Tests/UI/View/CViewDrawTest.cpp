// A view's drawing: draw items in sectors, the tile paint (opacity buffer, morph, disabled
// colours, debug marking) and the image operations (ranges, tiling, alignment).
#include "ViewDrawTestSupport.h"

#include "CWindowSnapshot.h"
#include "Core/StreamTestFolder.h"

#include <cmath>
#include <limits>

namespace qor::test {
namespace {

// Writes the tile of a case where a reviewer can look at it (the test output folder).
void keepPng(const CLinearBitmap& bitmap, const std::string& name)
{
    // The folder is static, so it is set up on the first call and shared by every later one. Two
    // cases that pass the same name would write to the same path.
    static streamtest::TestFolder folder("view-draw");
    // An empty list means the write succeeded. A failed write marks the running test as failed but
    // lets its remaining checks run.
    EXPECT_EQ(std::vector<std::string>{}, chainText(CWindowSnapshot::writePng(bitmap, folder.path(name))));
}

TEST(DrawItemTest, SectorEntriesFollowTheRoundedEdges)
{
    // Rectangles are x, y, width, height. firstEntry is relative to its sector, not to the view:
    // {120, 0, 20, 10} leaves 8 pixels before the sector edge at 128, so its first entry is {120,
    // 0, 8, 10}.
    struct Case {
        const char* what;
        CRealRect rect;
        int32_t columns, rows, firstColumn, firstRow;
        CIntRect firstEntry;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Edges are rounded to tenths and then to whole pixels: 127.96 becomes 128.0, which is x 0 of
    // column 1, while 0.449 becomes 0.4 and then 0.
    const Case cases[] = {
        {"starts at 127.96: column 1 only", {127.96, 5, 10, 20}, 1, 1, 1, 0, {0, 5, 10, 20}},
        {"spans two columns", {120, 0, 20, 10}, 2, 1, 0, 0, {120, 0, 8, 10}},
        {"tenths round first: 0.449 is 0", {0.449, 0, 10, 10}, 1, 1, 0, 0, {0, 0, 10, 10}},
        {"narrower than 1e-5 covers nothing", {10, 10, 1e-6, 10}, 0, 0, 0, 0, {}},
        {"NaN covers nothing", {nan, 0, 10, 10}, 0, 0, 0, 0, {}},
        {"enormous edges are clamped", {-1e300, -1e300, 2e300, 2e300}, 513, 513, 0, 0, {0, 0, 128, 128}},
    };
    for (const Case& c : cases) {
        CDrawItem item;
        item.requested = c.rect;
        item.updateSectors();
        EXPECT_EQ(c.columns, item.columns) << c.what;
        // An item that covers nothing is checked by its column count alone. The other numbers in
        // such a row are fillers, and entries[0] must not be read.
        if (c.columns == 0)
            continue;
        EXPECT_EQ(c.rows, item.rows) << c.what;
        EXPECT_EQ(c.firstColumn, item.firstColumn) << c.what;
        EXPECT_EQ(c.firstRow, item.firstRow) << c.what;
        EXPECT_EQ(c.firstEntry, item.entries[0]) << c.what;
    }
}

TEST(DrawItemTest, LaterItemsAreClippedToTheirClipItem)
{
    // The clip item spans x 10 to 110 and y 10 to 60, the inner one x 0 to 200 and y 40 to 140.
    // They share x 10 to 110 and y 40 to 60, hence {10, 40, 100, 20}. The clip item is updated
    // first so that its rectangle is settled before the inner item is cut to it.
    CDrawItem clip, inner;
    inner.clipItem = &clip;
    clip.requested = CRealRect{10, 10, 100, 50};
    clip.updateSectors();
    inner.requested = CRealRect{0, 40, 200, 100};
    inner.updateSectors();
    EXPECT_EQ((CRealRect{10, 40, 100, 20}), inner.clipped);
    CIntRect out;
    // The third argument narrows the sector further: its right edge at 50 cuts the clipped width
    // from 100 to 40.
    ASSERT_TRUE(inner.tileRect(0, 0, CIntRect{0, 0, 50, 128}, out));
    EXPECT_EQ((CIntRect{10, 40, 40, 20}), out);
    // Column 1 begins at 128 and the clipped rectangle ends at 110, so there is nothing to draw
    // and the result is false.
    EXPECT_FALSE(inner.tileRect(1, 0, CIntRect{0, 0, 128, 128}, out));
}

class TilePaintTest : public ViewDrawTest {};

TEST_F(TilePaintTest, TheViewFollowsItsLayoutAndOwnItemsStartAtTwo)
{
    CPaintView* v = paintView("v", {{"placement", "overlay"}, {"width", "50"}, {"height", "40"}});
    layout();
    // Items 0 and 1 belong to the layout, which is why the first item added by hand gets index 2.
    ASSERT_EQ(2, v->drawItems.count());
    EXPECT_EQ(1, v->fixedItemIndex);
    EXPECT_EQ(2, v->addItem());
    v->setItemRect(2, CRealRect{5, 5, 10, 10});
    EXPECT_EQ((CRealRect{5, 5, 10, 10}), v->item(2)->requested);
    // The layout's items do not move by hand.
    for (int32_t index : {0, 1}) {
        // This has to be a copy, as a reference would follow a change and the comparison below
        // could not fail.
        const CRealRect before = v->item(index)->requested;
        v->setItemRect(index, CRealRect{1, 2, 3, 4});
        v->clearItemRect(index);
        EXPECT_EQ(before, v->item(index)->requested) << index;
    }
    EXPECT_EQ((CRealRect{0, 0, 50, 40}), v->item(1)->requested);
}

TEST_F(TilePaintTest, CumulativeOpacityDecidesHowTheViewReachesTheTile)
{
    struct Case {
        const char* opacity;
        int expected; // over background 0, fill 200
        bool painted;
    };
    // At 0.5 the fill gives 200 * 0.5 = 100. 0.9995 counts as opaque, and at 0.0005 the paint
    // callback does not run at all.
    const Case cases[] = {{"0.5", 100, true}, {"0.9995", 200, true}, {"0.0005", 0, false}};
    for (const Case& c : cases) {
        CPaintView* v =
            paintView("v", {{"placement", "overlay"}, {"width", "50"}, {"height", "40"}, {"opacity", c.opacity}});
        v->onPaint = [](CPaintView* self) { self->fillItemRect(1, self->colorSlots->getColor(0), 0); };
        render(v, 0);
        EXPECT_EQ(c.expected, grey(10, 10)) << c.opacity;
        // The view is 50 wide, so x = 60 must keep the background whatever the opacity.
        EXPECT_EQ(0, grey(60, 10)) << c.opacity;
        EXPECT_EQ(c.painted, !v->painted.empty()) << c.opacity;
        keepPng(tile, std::string("opacity-") + c.opacity + ".png");
        // Each pass builds a new view named "v", so the old one has to leave the tree first.
        CObject::destroyTree(v);
    }
}

TEST_F(TilePaintTest, AMorphPaintsOnlyTheStatesThatShow)
{
    struct Case {
        double factor;
        // Each paint pass adds one entry made of the range, a slash and the colour state. The
        // order matters: the "from" state is painted before the "to" state that covers it.
        std::vector<std::string> painted;
        int expected;
    };
    // From: plain state, range "A" (Panel 200); to: colour state "Hover", range "B" (Panel_Hover 40).
    const Case cases[] = {
        {0.005, {"A/"}, 199},
        {0.995, {"B/Hover"}, 40},
        {0.5, {"A/", "B/Hover"}, 70}, // 200 over 0 at half, then 40 over that at half
    };
    for (const Case& c : cases) {
        CPaintView* v = paintView("v", {{"placement", "overlay"}, {"width", "50"}, {"height", "40"}});
        v->onPaint = [](CPaintView* self) { self->fillItemRect(1, self->colorSlots->getColor(0), 0); };
        v->fromState = CView::CVisualState{CString(), CString(), CString("A")};
        v->toState = CView::CVisualState{CString("hover"), CString("Hover"), CString("B")};
        // The morph fields are written directly, after the view is built, so the factor is exactly
        // the one the case names.
        v->morphRunning = true;
        v->morphFactor = c.factor;
        render(v, 0);
        EXPECT_EQ(c.painted, v->painted) << c.factor;
        // Blending rounds to whole grey levels, so one step either way is accepted: 40 at 0.995
        // over black is 39.8.
        EXPECT_NEAR(c.expected, grey(10, 10), 1) << c.factor;
        keepPng(tile, "morph-" + std::to_string(c.factor) + ".png");
        CObject::destroyTree(v);
    }
}

TEST_F(TilePaintTest, ADisabledViewDrawsInTheDisabledColours)
{
    CPaintView* v = paintView("v", {{"placement", "overlay"}, {"width", "50"}, {"height", "40"}});
    CImage* glyph = blockImage(8, 2, 1, 1, 0, 1);
    // The glyph is captured as a raw pointer and remains the test's own, so it may be deleted only
    // after the last render that calls this callback.
    v->onPaint = [glyph](CPaintView* self) {
        self->fillItemRect(1, self->colorSlots->getColor(0), 0);
        self->drawImageLayerInItem(&glyph->layers[0], 20, 20, 1, self->colorSlots->getColor(0), 1.0, true, false);
    };
    // Only the root is disabled. The view under it must pick the state up through the tree.
    ASSERT_EQ(std::vector<std::string>{}, set(root, "is-disabled", "true"));
    render(v, 0);
    EXPECT_EQ(77, grey(5, 5));
    // The glyph is drawn at 20, 20, so this pixel lies on it, while 5, 5 above shows the fill
    // alone.
    EXPECT_EQ(88, grey(22, 20));
    keepPng(tile, "disabled.png");
    delete glyph;
}

TEST_F(TilePaintTest, WithoutTheWindowsBuffersATranslucentViewPaintsStraightIntoTheTile)
{
    // The fixture has already built its window, so it is taken down and built again without the
    // buffers before any view is made.
    teardown();
    build(false);
    CPaintView* v = paintView("v", {{"placement", "overlay"}, {"width", "50"}, {"height", "40"}, {"opacity", "0.5"}});
    v->onPaint = [](CPaintView* self) { self->fillItemRect(1, self->colorSlots->getColor(0), 0); };
    v->morphRunning = true;
    v->morphFactor = 0.7;
    render(v, 0);
    EXPECT_EQ(nullptr, v->opacityBuffer);
    // The full 200 rather than 100: without a buffer to blend from, the opacity of 0.5 is not
    // applied.
    EXPECT_EQ(200, grey(10, 10));
    // One pass with neither range nor colour state, so the running morph is left out as well.
    EXPECT_EQ(std::vector<std::string>{"/"}, v->painted);
}

TEST_F(TilePaintTest, DebugAreaMarksTheTotalItem)
{
    CPaintView* v =
        paintView("v", {{"placement", "overlay"}, {"width", "50"}, {"height", "40"}, {"debug-area", "true"}});
    render(v, 0, 10);
    // The third argument of render is the background, here 10. The marking is an XOR, giving 74 in
    // the colour at the last pixel inside the 50 by 40 area and 245 in the fourth byte of the
    // first pixel.
    EXPECT_EQ(10 ^ 64, grey(49, 39));
    EXPECT_EQ(10, grey(50, 39));
    EXPECT_EQ(10 ^ 255, tile.pixels()[3]);
}

TEST_F(TilePaintTest, TilingCoversTheTileFromTheLastStartBeforeIt)
{
    CImageSet* images = imageSetObject->imageSet;
    // The image is 30 wide and 2 high, with a first column of grey 50 as marker and 150 elsewhere.
    // Image 1 has the same shape but no width.
    images->setImage(0, blockImage(30, 2, 50, 150));
    images->setImage(1, blockImage(0, 2, 50, 150));
    CPaintView* v = paintView(
        "v", {{"placement", "overlay"}, {"width", "300"}, {"height", "100"}, {"image-set", "shared::is.tiles"}});
    int32_t image = 0;
    // The image number is captured by reference, so changing the variable makes the same callback
    // draw image 1 in the second render.
    v->onPaint = [&image](CPaintView* self) {
        self->drawImageSetRange(image, false, 10, 0, 1, 1.0, true, false, false);
    };
    render(v, 0);
    keepPng(tile, "tiled-30-from-10.png");
    // Five copies from -20: every column of the tile drawn, markers 30 apart from 10.
    for (int x = 0; x < 128; ++x)
        EXPECT_EQ(x % 30 == 10 ? 50 : 150, grey(x, 0)) << x;
    // Tiling runs across only: the image is two rows high, so row 2 keeps the background.
    EXPECT_EQ(0, grey(0, 2));
    // A layer without size tiles nothing (and ends).
    image = 1;
    render(v, 0);
    EXPECT_EQ(0, grey(0, 0));
}

TEST_F(TilePaintTest, ImagesFollowTheRangeAndSitAlignedInTheirItem)
{
    CImageSet* images = imageSetObject->imageSet;
    images->setImage(3, blockImage(40, 2, 9, 9));
    // Range "Off" starts at 2, so image 1 asked for through it is image 3 of the set, the one 40
    // wide.
    images->ranges.findOrInsert(CString("Off"))->value = CImageRange{2, 5};
    CPaintView* v = paintView("v", {{"placement", "overlay"},
                                    {"outer-border", "L10"},
                                    {"width", "81"},
                                    {"height", "20"},
                                    {"image-set", "shared::is.tiles"},
                                    {"image-set-range", "Off"}});
    layout();
    int32_t x = -1, y = -1;
    v->getAlignedImageCoords(1, true, 0, -1, 1, x, y);
    EXPECT_EQ(31, x); // 10 + (81 - 40) / 2 = 30.5, half away from zero
    EXPECT_EQ(0, y);
    double w = 0, h = 0;
    v->getImageSize(1, true, w, h);
    EXPECT_EQ(40.0, w);
    // A range the set lacks adds nothing to the image number.
    CPaintView* missing = paintView("missing", {{"image-set", "shared::is.tiles"}, {"image-set-range", "Missing"}});
    CLogCapture log;
    missing->getImageSize(3, true, w, h);
    EXPECT_EQ(40.0, w);
    EXPECT_EQ(std::vector<std::string>{"Range not found <Missing>"}, log.lines);
    // Image 9 cannot be found through the range. The caller's coordinates must then stay
    // untouched, which the odd start value shows, and the call is reported in the log.
    x = y = -7;
    v->getAlignedImageCoords(9, true, 0, 0, 0, x, y);
    EXPECT_EQ(-7, x);
    ASSERT_EQ(2u, log.lines.size());
    EXPECT_EQ("getAlignedImageCoords CLIP 0 // " + CPaintView::text(v->fullName), log.lines[1]);
}

TEST_F(TilePaintTest, XSortedPointsFarLeftOfTheTileAreNotStroked)
{
    // The brush is a single pixel of full coverage, so the grey on the line comes straight from
    // the colour. It must be in the set before the view is made, because the view selects its
    // brush while taking the set.
    CBrush* brush = new CBrush();
    brush->diameter = 3.0;
    brush->side = 1;
    brush->pixels.setSize(1);
    brush->pixels.data()[0] = 255;
    brushSetObject->brushSet->brushes.adopt(brush);
    CPaintView* v = paintView(
        "v", {{"placement", "overlay"}, {"width", "300"}, {"height", "100"}, {"brush-set", "shared::bs.brushes"}});
    ASSERT_EQ(brush, v->selectedBrush);
    // Points one pixel apart from x = 0 to 299 on row 50; the tile of column 1 starts at 128.
    std::vector<double> points;
    // Coordinates are stored as x, y pairs. drawPolygon is given 300 points, not the 600 numbers
    // in the array.
    for (int x = 0; x < 300; ++x) {
        points.push_back(x);
        points.push_back(50);
    }
    v->onPaint = [&](CPaintView* self) {
        self->drawPolygon(points.data(), 300, 1.0, self->colorSlots->getColor(0), 0, true);
    };
    render(v, 1);
    // What reached the tile: the stroke from 128 - 2 - 1 on; the tile shows it from its left edge.
    EXPECT_NEAR(200, grey(0, 50), 1); // full coverage is 255 of 256
    EXPECT_EQ(0, grey(0, 40));
}

} // namespace
} // namespace qor::test
