// The lamp arithmetic of the level meter: layout along the axis with the partly shown last lamp,
// zero-based centring, the lamp size check, zones and colour gradients, mirrored colours and the
// runs of a bar, with levels far outside every lamp.
#include "UI/Meters/CLevelMeterLamps.h"

#include "Core/CErrorTrace.h"
#include "Core/StreamTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace qor::test {
namespace {

TEST(LevelMeterLampsTest, LayoutCountsLampsAndFitsTheRulerToTheShownOnes)
{
    struct Case {
        double extent;
        bool zeroBase, reversed, vertical;
        int32_t count, remainder;
        double start, end;
    };
    // The pitch is 4. An extent of 201 holds 50 whole lamps and one pixel of a 51st, and the ruler
    // covers the 200 pixels of the whole ones, 1 to 200. At 203 the last lamp has 3 pixels and
    // counts as whole, so the remainder is 0. Zero-based, 49 lamps take 196 pixels and are centred
    // from 2 to 197. An extent of 0 still gives one lamp, with the end before the start.
    const Case cases[] = {
        {201, false, false, true, 51, 1, 1, 200}, {202, false, false, true, 51, 2, 2, 201},
        {203, false, false, true, 51, 0, 0, 202}, {201, true, false, true, 49, 0, 2, 197},
        {201, false, true, true, 51, 1, 0, 199},  {201, false, true, false, 51, 1, 199, 0},
        {201, true, true, false, 49, 0, 197, 2},  {0, false, false, true, 1, 0, 0, -1},
    };
    for (const Case& c : cases) {
        const CLevelMeterLamps::CLayout got = CLevelMeterLamps::layout(c.extent, 4, c.zeroBase, c.reversed, c.vertical);
        EXPECT_EQ(c.count, got.lampCount) << c.extent << " " << c.zeroBase << c.reversed << c.vertical;
        EXPECT_EQ(c.remainder, got.lampRemainder) << c.extent << " " << c.zeroBase << c.reversed << c.vertical;
        EXPECT_EQ(c.start, got.start) << c.extent << " " << c.zeroBase << c.reversed << c.vertical;
        EXPECT_EQ(c.end, got.end) << c.extent << " " << c.zeroBase << c.reversed << c.vertical;
    }
}

TEST(LevelMeterLampsTest, ALampSizeBelowOnePixelFails)
{
    int32_t size = 0;
    // The attribute is multiplied by the scale: 4 * 1.25 = 5 pixels.
    EXPECT_EQ(nullptr, CLevelMeterLamps::lampSize(4, false, 1.25, CString("ui.meter"), size));
    EXPECT_EQ(5, size);
    EXPECT_EQ(nullptr, CLevelMeterLamps::lampSize(0, true, 1.0, CString("ui.meter"), size));
    EXPECT_EQ(1, size) << "a flat meter needs no lamp size";
    // NaN has to fail as well. It compares false with everything, so a check written only as
    // "below one" would let it through.
    for (double attribute : {0.0, 0.4, -3.0, std::numeric_limits<double>::quiet_NaN()}) {
        const std::string failure =
            streamtest::takeMessage(CLevelMeterLamps::lampSize(attribute, false, 1.0, CString("ui.meter"), size));
        EXPECT_NE(std::string::npos, failure.find("Invalid lamp height.")) << attribute;
    }
}

TEST(LevelMeterLampsTest, ZonesAndGradientsOfAZeroBasedMeter)
{
    // A zone's position is its distance from the minimum over the extent of the range: (-0.25 + 1)
    // / 2 = 0.375 and (0.75 + 1) / 2 = 0.875.
    const CLevelMeterLamps::CZones zones = CLevelMeterLamps::zonePositions(true, -1.0, 2.0, -0.25, 0.75, false);
    EXPECT_DOUBLE_EQ(0.375, zones.red);
    EXPECT_DOUBLE_EQ(0.875, zones.yellow);
    // Nine lamps: t = 0, 0.125, ..., 1; t = 0.375 is lamp 3, t >= 0.875 lamps 7 and 8.
    const std::vector<double> g = CLevelMeterLamps::gradientPositions(9, zones, true);
    ASSERT_EQ(9u, g.size());
    // The ramp starts at 1, passes 0.5 at the red position, reaches 0 at the yellow one and stays
    // there. The loop below checks that it does not rise anywhere in between.
    EXPECT_DOUBLE_EQ(1.0, g[0]);
    EXPECT_DOUBLE_EQ(0.5, g[3]);
    EXPECT_DOUBLE_EQ(0.0, g[7]);
    EXPECT_DOUBLE_EQ(0.0, g[8]);
    for (int i = 1; i < 9; ++i)
        EXPECT_LE(g[i], g[i - 1]) << i;
    // A single lamp has no distance between first and last to divide by, and it gets the fixed
    // position 0.
    EXPECT_EQ(std::vector<double>{0.0}, CLevelMeterLamps::gradientPositions(1, zones, true));
    const CLevelMeterLamps::CZones none = CLevelMeterLamps::zonePositions(false, 0, -1, -0.25, 0.75, false);
    // Just below 0, the position of the first lamp, so every lamp lies beyond both zones.
    EXPECT_EQ(-0.0001, none.red);
    EXPECT_EQ(-0.0001, none.yellow);
    // An empty range (a correlation scale of 0 to 0) still gives every lamp a place on the ramp.
    for (bool zeroBase : {true, false})
        for (double position : CLevelMeterLamps::gradientPositions(9, none, zeroBase)) {
            // This pair also catches NaN, the likely result of dividing by an empty range, because
            // both comparisons are false for it.
            EXPECT_GE(position, 0.0) << zeroBase;
            EXPECT_LE(position, 1.0) << zeroBase;
        }
    const CLevelMeterLamps::CZones inverted = CLevelMeterLamps::zonePositions(true, -1.0, 2.0, -0.25, 0.75, true);
    // Inverting measures from the other end: 1 - 0.375 = 0.625.
    EXPECT_DOUBLE_EQ(0.625, inverted.red);
}

TEST(LevelMeterLampsTest, MirroredZonesColourBothSidesOfTheMirrorLamp)
{
    // Nine lamps, zero at the middle: the mirror lamp is 4.
    const int32_t want[9] = {7, 6, 5, 4, 3, 4, 5, 6, 7};
    // The mirror lamp takes colour 3, and each step away from it adds one. Lamps 0 and 8 are both
    // four steps out and share colour 7.
    for (int32_t j = 0; j < 9; ++j)
        EXPECT_EQ(want[j], CLevelMeterLamps::colourIndex(j, 9, 0.5, true, 9)) << j;
    // Without mirroring the lamp number is the colour number.
    EXPECT_EQ(8, CLevelMeterLamps::colourIndex(8, 9, 0.5, false, 9));
    EXPECT_EQ(0, CLevelMeterLamps::colourIndex(0, 9, 0.0, true, 9)) << "kept inside the colours";
    // Nine lamps with only three colours: the last lamp takes the last colour.
    EXPECT_EQ(2, CLevelMeterLamps::colourIndex(8, 9, 0.5, false, 3));
}

TEST(LevelMeterLampsTest, ColumnsShareTheWidthAndSomeArePixelWider)
{
    std::vector<int32_t> variants;
    // 31 pixels over three columns give 10 each with one left over, and the variant 1 marks the
    // column that takes it: 10 + 11 + 10 = 31.
    EXPECT_EQ(10, CLevelMeterLamps::columnWidth(31, 3, false, true, variants));
    EXPECT_EQ((std::vector<int32_t>{0, 1, 0}), variants);
    // Changing the fourth argument swaps the marks, 0 for 1, and leaves the base width alone.
    EXPECT_EQ(10, CLevelMeterLamps::columnWidth(31, 3, false, false, variants));
    EXPECT_EQ((std::vector<int32_t>{1, 0, 1}), variants);
    // A fractional width is rounded first, 30.6 to 31, and a single column takes all of it.
    EXPECT_EQ(31, CLevelMeterLamps::columnWidth(30.6, 1, false, true, variants));
    EXPECT_EQ(std::vector<int32_t>{0}, variants);
    // Half a column beyond each side: 40 + 10 over four columns.
    EXPECT_EQ(12, CLevelMeterLamps::columnWidth(40, 4, true, true, variants));
    EXPECT_EQ(4u, variants.size());
}

TEST(LevelMeterLampsTest, ALampPictureIsShadedInsideItsFrame)
{
    // 10 x 4, vertical, not inverted: rows 0..2 shaded 255, 224, 192 in columns 1..8.
    const std::vector<uint8_t> p = CLevelMeterLamps::lampPixels(10, 4, true, false, false);
    ASSERT_EQ(10u * 4u * 4u, p.size());
    // Pixels lie row by row with four bytes each. This reads the first byte of a pixel; the fourth
    // is its opacity, checked through p[3] below.
    auto grey = [&p](int x, int y) { return int(p[(size_t(y) * 10 + x) * 4]); };
    const int rows[3] = {255, 224, 192};
    for (int y = 0; y < 3; ++y) {
        EXPECT_EQ(160, grey(0, y)) << y;
        EXPECT_EQ(160, grey(9, y)) << y;
        for (int x = 1; x <= 8; ++x)
            EXPECT_EQ(rows[y], grey(x, y)) << x << "," << y;
    }
    for (int x = 0; x < 10; ++x)
        EXPECT_EQ(160, grey(x, 3)) << "the gap row";
    EXPECT_EQ(255, int(p[3])) << "opaque";
    // Inverted, the shading starts one row lower.
    const std::vector<uint8_t> q = CLevelMeterLamps::lampPixels(10, 4, true, true, false);
    // The gap row moves to the top, so rows 1 to 3 carry the shades that rows 0 to 2 had.
    EXPECT_EQ(160, int(q[(0 * 10 + 5) * 4]));
    EXPECT_EQ(255, int(q[(1 * 10 + 5) * 4]));
    EXPECT_EQ(192, int(q[(3 * 10 + 5) * 4]));
}

TEST(LevelMeterLampsTest, ABarLightsItsLampsInRuns)
{
    // 2.3 lamps above the base at the range minimum: cb = -0.4, cv = 1.9.
    const std::vector<CLevelMeterLamps::CRun> runs = CLevelMeterLamps::barRuns(1.9, -0.4, 10);
    // The five runs go up the column: dark below the base, the base lamp, the fully lit lamps, the
    // top lamp, dark above. An empty run keeps its place with last below first, so callers can
    // rely on the index.
    ASSERT_EQ(5u, runs.size());
    EXPECT_EQ(0, runs[0].first);
    EXPECT_EQ(-2, runs[0].last) << "empty";
    EXPECT_EQ(-1, runs[1].first) << "outside the view";
    // The base coordinate -0.4 lies 0.6 past lamp -1, which leaves a brightness of 0.4.
    EXPECT_NEAR(0.4, runs[1].brightness, 1e-12);
    EXPECT_EQ(0, runs[2].first);
    EXPECT_EQ(1, runs[2].last);
    EXPECT_EQ(1.0, runs[2].brightness);
    EXPECT_EQ(2, runs[3].first);
    // The level 1.9 lies 0.9 past lamp 1, so the next lamp, 2, is lit to 0.9.
    EXPECT_NEAR(0.9, runs[3].brightness, 1e-12);
    // Opacity is 0.1 + 0.9 * brightness: 0.9 gives 0.91, and a dark lamp keeps 0.1 so that it
    // remains faintly visible.
    EXPECT_NEAR(0.91, CLevelMeterLamps::runOpacity(runs[3].brightness), 1e-12);
    EXPECT_EQ(3, runs[4].first);
    EXPECT_EQ(9, runs[4].last);
    EXPECT_EQ(0.0, runs[4].brightness);
    EXPECT_NEAR(0.1, CLevelMeterLamps::runOpacity(0.0), 1e-12);
}

TEST(LevelMeterLampsTest, LevelsFarOutsideTheLampsStayInsideTheLampNumbers)
{
    const double huge = 1e300, nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Converting a double that is NaN or too large for the integer type is undefined in C++, so
    // these levels must be limited before they become lamp numbers.
    for (double v : {huge, -huge, inf, -inf, nan, 3e9, -3e9}) {
        for (const CLevelMeterLamps::CRun& run : CLevelMeterLamps::barRuns(v, -0.4, 10)) {
            // The lamp floor is held to -2..12 for ten lamps, and a run may reach one lamp further
            // on either side, hence -3 and 13.
            EXPECT_LE(-3, run.first) << v;
            EXPECT_GE(13, run.last) << v;
            EXPECT_TRUE(std::isfinite(run.brightness)) << v;
        }
    }
    // The whole column lit for a value above the top.
    const std::vector<CLevelMeterLamps::CRun> top = CLevelMeterLamps::barRuns(huge, -0.4, 10);
    EXPECT_EQ(0, top[2].first);
    EXPECT_LE(9, top[2].last);
    // The limits are two lamps outside the column at each end: -2 below and 10 + 2 = 12 above.
    EXPECT_EQ(-2, CLevelMeterLamps::lampFloor(-huge, 10));
    EXPECT_EQ(12, CLevelMeterLamps::lampFloor(huge, 10));
}

} // namespace
} // namespace qor::test
