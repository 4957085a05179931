/*
 * Checks how an area's width comes out of its size mode, its limits, its borders and the offered
 * width. A test gives the root a fixed size, adds children and reads VAR_WIDTH. Once a pass has
 * set the offered width, a later setter changes the result immediately, so many checks follow a
 * setter without another layout(). The minimum is applied before the maximum, which therefore has
 * the last word.
 */
#include "LayoutTestSupport.h"

using namespace qor;
using namespace qor::test;

namespace {

using SizeLayoutTest = LayoutTest;

TEST_F(SizeLayoutTest, BalancedInlineChildrenShareTheOfferedWidth)
{
    root->setWidthFixed(300);
    root->setHeightFixed(50);
    CViewArea* kids[3];
    // The loop variable is a reference to the pointer, so the new areas land in the array and can
    // be checked after the pass.
    for (CViewArea*& kid : kids) {
        kid = add(root, CViewArea::PLACE_INLINE, 0, 10);
        borders(kid, true, 5, 0, 5, 0);
        kid->setWidthBalanced();
    }
    // Three children share 300, so a share is 100, and outer borders of 5 + 5 leave a width of 90.
    layout();
    for (CViewArea* kid : kids) {
        EXPECT_EQ(300.0f, kid->var(CViewArea::VAR_OFFERED_WIDTH));
        EXPECT_EQ(90.0f, kid->var(CViewArea::VAR_WIDTH));
        EXPECT_EQ(CViewArea::SIZE_BALANCED, kid->widthMode);
    }
    EXPECT_EQ(3.0f, root->var(CViewArea::VAR_CHILD_COUNT));
    // An overlay sibling is not counted; the balanced width of an uncounted area is the whole share.
    CViewArea* overlay = add(root, CViewArea::PLACE_OVERLAY, 0, 10);
    // The overlay leaves the count at 3 and has no borders to subtract, so it gets the full 300 /
    // 3 = 100.
    overlay->setWidthBalanced();
    layout();
    EXPECT_EQ(90.0f, kids[0]->var(CViewArea::VAR_WIDTH));
    EXPECT_EQ(100.0f, overlay->var(CViewArea::VAR_WIDTH));
}

TEST_F(SizeLayoutTest, TheMaximumWinsOverTheMinimumInEveryMode)
{
    root->setWidthFixed(400);
    root->setHeightFixed(400);
    CViewArea* child = add(root, CViewArea::PLACE_TOP, 0, 10);
    child->setCompactWidth(300);
    child->setMinWidth(200);
    child->setMaxWidth(100);
    layout();
    // The order must match the numeric values of the size modes, since the loop compares widthMode
    // with the index plus one.
    const std::function<void()> setters[] = {
        [&] { child->setWidthBalanced(); }, [&] { child->setWidthCompact(); },  [&] { child->setWidthFullCompact(); },
        [&] { child->setWidthFixed(250); }, [&] { child->setWidthRatio(0.9); },
    };
    for (int mode = 0; mode < 5; ++mode) {
        setters[mode]();
        EXPECT_EQ(mode + 1, child->widthMode);
        EXPECT_EQ(100.0f, child->var(CViewArea::VAR_WIDTH)) << "mode " << mode + 1;
    }
}

TEST_F(SizeLayoutTest, RatiosAreLimitedAndNotRounded)
{
    root->setWidthFixed(101);
    root->setHeightFixed(100);
    CViewArea* child = add(root, CViewArea::PLACE_TOP, 0, 10);
    borders(child, true, 0.25, 0, 0, 0);
    layout();
    struct Case {
        double ratio;
        float width;
    };
    // The ratio is first limited to 0 to 1, then applied to the offered 101, and the border is
    // subtracted last: 0.5 * 101 - 0.25 = 50.25. A ratio of 1.5 acts like 1, and -0.5 acts like 0,
    // which the minimum raises to 7.
    for (const Case c : {Case{1.0, 100.75f}, Case{1.5, 100.75f}, Case{0.5, 50.25f}, Case{-0.5, 7.0f}}) {
        child->setMinWidth(7);
        child->setWidthRatio(c.ratio);
        EXPECT_FLOAT_EQ(c.width, child->var(CViewArea::VAR_WIDTH)) << c.ratio;
    }
    child->setWidthFixed(12.5);
    EXPECT_EQ(13.0f, child->var(CViewArea::VAR_WIDTH)) << "rounded half away from zero";
    child->setWidthFixed(-4);
    EXPECT_EQ(7.0f, child->var(CViewArea::VAR_WIDTH)) << "a negative size is 0, clamped to the minimum";
}

TEST_F(SizeLayoutTest, CompactSizesAddBordersAndTheScroller)
{
    root->setWidthFixed(400);
    root->setHeightFixed(400);
    CViewArea* plain = add(root, CViewArea::PLACE_TOP, 0, 10);
    CViewArea* scrolling = add(root, CViewArea::PLACE_TOP, 0, 10, true);
    // Both areas get a scroller width, but only the scrollable one adds it: 50 + 3 + 4 = 57
    // against 57 + 12 = 69.
    for (CViewArea* a : {plain, scrolling}) {
        a->setCompactWidth(50);
        borders(a, false, 3, 0, 4, 0);
        a->setScrollerWidth(12);
        a->setWidthCompact();
    }
    EXPECT_EQ(57.0f, plain->var(CViewArea::VAR_WIDTH));
    EXPECT_EQ(69.0f, scrolling->var(CViewArea::VAR_WIDTH));
    // A maximum given as a share of the offered width constrains at once.
    layout();
    // A tenth of the offered 400 is 40. The pass before it is needed because the offered width
    // comes from there.
    plain->setMaxWidthRatio(0.1);
    EXPECT_EQ(40.0f, plain->var(CViewArea::VAR_WIDTH));
    plain->setMinWidthCompact();
    EXPECT_EQ(57.0f, plain->var(CViewArea::VAR_MIN_WIDTH));
    EXPECT_EQ(40.0f, plain->var(CViewArea::VAR_WIDTH)) << "the maximum still wins";
}

TEST_F(SizeLayoutTest, FullCompactTakesTheLargerOfTheParentsCompactSizeAndTheOffer)
{
    root->setWidthFixed(200);
    root->setHeightFixed(100);
    // The parent's compact width of 250 beats the offer of 200 - 10 - 10 = 180 and is taken
    // without subtracting the child's borders. Once it drops to 100, the offer wins.
    root->setCompactWidth(250);
    CViewArea* child = add(root, CViewArea::PLACE_TOP, 0, 10);
    borders(child, true, 10, 0, 10, 0);
    child->setWidthFullCompact();
    layout();
    EXPECT_EQ(250.0f, child->var(CViewArea::VAR_WIDTH));
    root->setCompactWidth(100);
    EXPECT_EQ(180.0f, child->var(CViewArea::VAR_WIDTH));

    // The root has no parent: its full-compact size reads 0 for the parent's compact size.
    root->setMinWidth(30);
    root->setWidthFullCompact();
    EXPECT_EQ(30.0f, root->var(CViewArea::VAR_WIDTH));
    root->setWidthBalanced();
    EXPECT_EQ(30.0f, root->var(CViewArea::VAR_WIDTH));
}

} // namespace
