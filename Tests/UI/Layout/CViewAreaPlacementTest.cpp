/*
 * Checks where areas end up inside their parent: strips along the sides, inline rows and columns,
 * overlays, scrollers and areas that follow another one. A test adds children to a root of 200 x
 * 100, runs layout() and compares positions, offered sizes and compact sizes. Side children
 * consume free space in child order, so the order of the add calls is part of the expectation.
 * Where a test changes state without a setter, it queues the layout itself before the next pass.
 */
#include "LayoutTestSupport.h"

#include "Core/UiScale.h"

using namespace qor;
using namespace qor::test;

namespace {

// Fixes the root at 200 x 100, the numbers from which the expected positions below are worked out.
class PlacementTest : public LayoutTest {
protected:
    PlacementTest()
    {
        root->setWidthFixed(200);
        root->setHeightFixed(100);
    }
    static float x(const CViewArea* a) { return a->var(CViewArea::VAR_X); }
    static float y(const CViewArea* a) { return a->var(CViewArea::VAR_Y); }
    static float offeredW(const CViewArea* a) { return a->var(CViewArea::VAR_OFFERED_WIDTH); }
};

TEST_F(PlacementTest, SideChildrenTakeStripsAndAlign)
{
    // The bottom child comes first and takes a strip of 10 + 2 + 3 = 15 across the full width. The
    // right child then has a height of 85 to be centred in, and the top children get the width
    // left of it. Another order of the same calls would give other positions.
    CViewArea* bottom = add(root, CViewArea::PLACE_BOTTOM, 40, 10);
    borders(bottom, true, 0, 2, 0, 3);
    CViewArea* right = add(root, CViewArea::PLACE_RIGHT, 30.4, 20);
    CViewArea* top = add(root, CViewArea::PLACE_TOP, 50, 10);
    top->setAlignmentH(-1);
    CViewArea* centred = add(root, CViewArea::PLACE_TOP, 50, 10);
    layout();
    EXPECT_EQ(87.0f, y(bottom)) << "0 + 2 + 100 - (10 + 2 + 3)";
    EXPECT_EQ(80.0f, x(bottom)) << "centred across the free width";
    EXPECT_EQ(170.0f, x(right)) << "the extent is rounded first: 200 - 30";
    EXPECT_EQ(33.0f, y(right)) << "centred above the bottom strip: (85 - 20) / 2 rounded";
    EXPECT_EQ(0.0f, x(top)) << "alignment-h left";
    EXPECT_EQ(0.0f, y(top));
    EXPECT_EQ(10.0f, y(centred)) << "below the first top strip";
    EXPECT_EQ(60.0f, x(centred)) << "centred in the 169.6 left of the right strip";
}

TEST_F(PlacementTest, ARunOfLikeSideChildrenIsOfferedTheSameSize)
{
    // Both left children are offered 200, although the first already takes 30. Only the change of
    // side ends the run: the top child is offered 200 - 30 - 40 = 130 and starts at 70 + (130 -
    // 10) / 2 = 130.
    CViewArea* left1 = add(root, CViewArea::PLACE_LEFT, 30, 10);
    CViewArea* left2 = add(root, CViewArea::PLACE_LEFT, 40, 10);
    CViewArea* top = add(root, CViewArea::PLACE_TOP, 10, 10);
    layout();
    EXPECT_EQ(200.0f, offeredW(left1));
    EXPECT_EQ(200.0f, offeredW(left2)) << "the free size before the first of the run";
    EXPECT_EQ(130.0f, offeredW(top)) << "the free size after both strips";
    EXPECT_EQ(30.0f, x(left2));
    EXPECT_EQ(130.0f, x(top)) << "centred in the 130 beside the strips";
}

TEST_F(PlacementTest, AFullChildInARunReplacesTheSharedOffer)
{
    add(root, CViewArea::PLACE_LEFT, 30, 10);
    // The full child is offered the 170 beside the first strip, and the left child after it must
    // get that same offer. A result of 200 would mean that the run still carried the size from
    // before the first strip.
    CViewArea* full = add(root, CViewArea::PLACE_FULL, 10, 10);
    CViewArea* left2 = add(root, CViewArea::PLACE_LEFT, 40, 10);
    layout();
    EXPECT_EQ(170.0f, offeredW(full));
    EXPECT_EQ(170.0f, offeredW(left2));
}

TEST_F(PlacementTest, InlineRowsAlignAcrossAndAlong)
{
    // A single child forms a row of its own size, centred both ways: (200 - 50) / 2 = 75 and (100
    // - 20) / 2 = 40.
    CViewArea* only = add(root, CViewArea::PLACE_INLINE, 50, 20);
    layout();
    EXPECT_EQ(75.0f, x(only));
    EXPECT_EQ(40.0f, y(only));
    // Ends the test if no row was built, because the next lines read through the row's value
    // pointers.
    ASSERT_EQ(1, root->rows.count());
    EXPECT_EQ(50.0f, *root->rows[0].lengthValue);
    EXPECT_EQ(20.0f, *root->rows[0].thicknessValue);

    // A row of thickness 40: children aligned across by their own alignment-v.
    CViewArea* tall = add(root, CViewArea::PLACE_INLINE, 10, 40);
    struct Case {
        int32_t alignment;
        float offset;
    };
    // The tall child fills the row's thickness, so subtracting its position leaves the offset
    // within the row: 40 - 10 = 30 at the far side, half of that when centred.
    for (const Case c : {Case{1, 30.0f}, Case{-1, 0.0f}, Case{0, 15.0f}}) {
        only->setHeightFixed(10);
        only->setAlignmentV(c.alignment);
        layout();
        EXPECT_EQ(c.offset, y(only) - y(tall)) << c.alignment;
    }

    // A row longer than the free space, centred, starts left of it by half the excess.
    only->setWidthFixed(250);
    // The row is now 250 + 50 = 300 long in a width of 200, so centring starts it at (200 - 300) /
    // 2 = -50. It is neither wrapped nor held at the left edge.
    tall->setWidthFixed(50);
    layout();
    EXPECT_EQ(-50.0f, x(only));
    root->setInlineAlignmentH(-1);
    layout();
    EXPECT_EQ(0.0f, x(only));
    EXPECT_EQ(250.0f, x(tall)) << "runs past the right edge";
}

TEST_F(PlacementTest, RowsBreakOnlyWhereAskedEvenAtAHiddenChild)
{
    // Rows are aligned to the top left, so the positions below are plain sums of sizes.
    root->setInlineAlignmentH(-1);
    root->setInlineAlignmentV(-1);
    CViewArea* a = add(root, CViewArea::PLACE_INLINE, 30, 10);
    CViewArea* hidden = add(root, CViewArea::PLACE_INLINE, 30, 10);
    // The hidden child adds no size, yet its row break still counts: the first row holds only the
    // 30 x 10 child, and the next two visible inline children form the second. That row is 40 + 50
    // = 90 long and 20 thick, so the child of height 8 sits at 10 + (20 - 8) / 2 = 16.
    hidden->setNewInlineRow(true);
    hidden->setVisible(false);
    CViewArea* b = add(root, CViewArea::PLACE_INLINE, 40, 8);
    CViewArea* overlay = add(root, CViewArea::PLACE_OVERLAY, 5, 5);
    overlay->setNewInlineRow(true);
    CViewArea* c = add(root, CViewArea::PLACE_INLINE, 50, 20);
    layout();
    ASSERT_EQ(2, root->rows.count());
    EXPECT_EQ(0.0f, x(b));
    EXPECT_EQ(16.0f, y(b)) << "second row, centred in its thickness of 20";
    EXPECT_EQ(40.0f, x(c)) << "the overlay's row break has no effect";
    EXPECT_EQ(30.0f, root->var(CViewArea::VAR_COMPACT_HEIGHT)) << "10 + 20";
    EXPECT_EQ(90.0f, root->var(CViewArea::VAR_COMPACT_WIDTH)) << "the longer row";
    (void)a;

    // Columns: children stack downward, columns rightward.
    root->setInlineVertical(true);
    // The same children now form columns of thickness 30 and 50. The second column is 8 + 20 = 28
    // long, and its child of width 40 sits at 30 + (50 - 40) / 2 = 35.
    layout();
    EXPECT_EQ(30.0f, x(c)) << "second column starts after the first's thickness";
    EXPECT_EQ(35.0f, x(b)) << "centred in the column's thickness of 50";
    EXPECT_EQ(8.0f, y(c));
    EXPECT_EQ(80.0f, root->var(CViewArea::VAR_COMPACT_WIDTH)) << "30 + 50";
    EXPECT_EQ(28.0f, root->var(CViewArea::VAR_COMPACT_HEIGHT)) << "the longer column";
}

TEST_F(PlacementTest, CompactSizeOfSideChildren)
{
    // A strip adds its width to whatever comes after it, so left and then top need 30 + 50 = 80.
    // With the top child first, the two only compete and the larger, 50, counts.
    CViewArea* left = add(root, CViewArea::PLACE_LEFT, 30, 10);
    CViewArea* top = add(root, CViewArea::PLACE_TOP, 50, 10);
    layout();
    EXPECT_EQ(80.0f, root->var(CViewArea::VAR_COMPACT_WIDTH)) << "the last side child sits beside the strip";
    root->children.removeAt(0);
    root->children.append(left);
    // The child list was edited directly, so no setter has noticed the change and the layout must
    // be queued by hand.
    root->graph->queueLayout(root);
    layout();
    EXPECT_EQ(50.0f, root->var(CViewArea::VAR_COMPACT_WIDTH));
    // A full-compact child counts with its own compact size and inner borders.
    top->setCompactWidth(20);
    borders(top, false, 2, 0, 3, 0);
    top->setWidthFullCompact();
    root->graph->queueLayout(root);
    layout();
    EXPECT_EQ(30.0f, root->var(CViewArea::VAR_COMPACT_WIDTH)) << "max(25, left strip 30)";
    // No children: 0; all hidden: 0 as well.
    CViewArea* empty = add(root, CViewArea::PLACE_OVERLAY, 10, 10);
    CViewArea* hiddenKid = add(empty, CViewArea::PLACE_TOP, 10, 10);
    layout();
    EXPECT_EQ(0.0f, hiddenKid->var(CViewArea::VAR_COMPACT_WIDTH));
    hiddenKid->setVisible(false);
    layout();
    EXPECT_EQ(0.0f, empty->var(CViewArea::VAR_COMPACT_WIDTH));
}

TEST_F(PlacementTest, OverlaysAndScrollersOfAScrollableArea)
{
    // The scroller takes 10 of the 210, and a ratio of 0.5 makes the content 200 / 0.5 = 400 wide.
    // The offset is a share of that content width, so 0.5 moves it left by 200. The overlay gets
    // this whole box, while the top child also loses the inner borders of 5: it starts at -195 and
    // is offered 390.
    CViewArea* pane = add(root, CViewArea::PLACE_OVERLAY, 210, 100, true);
    pane->setScrollerWidth(10);
    pane->setRatioX(0.5);
    pane->setOffsetX(0.5);
    CViewArea* overlay = add(pane, CViewArea::PLACE_OVERLAY, 20, 20);
    CViewArea* bar = add(pane, CViewArea::PLACE_SCROLLER_V, 10, 20);
    CViewArea* content = add(pane, CViewArea::PLACE_TOP, 20, 20);
    content->setAlignmentH(-1);
    borders(pane, false, 5, 0, 5, 0);
    layout();
    // Expectations are relative to the pane, so they do not depend on where the root puts it.
    const float px = x(pane);
    EXPECT_EQ(px - 200.0f, overlay->var(CViewArea::VAR_SLOT_X));
    EXPECT_EQ(400.0f, overlay->var(CViewArea::VAR_SLOT_WIDTH));
    EXPECT_EQ(px + 200.0f, x(bar)) << "beside the content, unaffected by the offset";
    EXPECT_EQ(px - 195.0f, x(content));
    EXPECT_EQ(390.0f, offeredW(content));
}

TEST_F(PlacementTest, MatchAndWindowOverlayFollowOtherAreas)
{
    CViewArea* holder = add(root, CViewArea::PLACE_TOP, 100, 50);
    CViewArea* target = add(holder, CViewArea::PLACE_RIGHT, 20, 10);
    CViewArea* follower = add(root, CViewArea::PLACE_MATCH, 3, 3);
    // Assigned directly and before layout(), so that the pass already finds the target.
    follower->matchArea = target;
    CViewArea* popup = add(holder, CViewArea::PLACE_WINDOW_OVERLAY, 10, 10);
    layout();
    EXPECT_EQ(box(target), box(follower));
    EXPECT_EQ(0.0f, popup->var(CViewArea::VAR_SLOT_X));
    EXPECT_EQ(200.0f, popup->var(CViewArea::VAR_SLOT_WIDTH)) << "the root's box, whatever its parent";
    // No layout() follows: the new width has to reach the follower through the value network
    // alone.
    target->setWidthFixed(30);
    EXPECT_EQ(box(target), box(follower)) << "follows without a pass";
}

TEST_F(PlacementTest, TheFreeOriginIsRoundedAwayFromScaleOne)
{
    CViewArea* holder = add(root, CViewArea::PLACE_LEFT, 99, 50);
    holder->setOuterBorderLeft(0.3);
    CViewArea* overlay = add(holder, CViewArea::PLACE_OVERLAY, 10, 10);
    holder->setAlignmentV(-1);
    layout();
    EXPECT_FLOAT_EQ(0.0f, x(holder)) << "a side child's position is rounded";
    holder->setPlacement(CViewArea::PLACE_OVERLAY);
    layout();
    EXPECT_FLOAT_EQ(0.3f, x(overlay)) << "overlays are not rounded at scale 1";
    // The scale outlives this test, so it is put back right after the pass and before the check.
    const double saved = uiScale;
    uiScale = 1.25;
    // Assigning the scale queues nothing by itself; without this call the next pass would have no
    // reason to place the overlay again.
    holder->graph->queueLayout(holder);
    layout();
    uiScale = saved;
    EXPECT_EQ(0.0f, x(overlay));
}

} // namespace
