/*
 * Checks the update pass from the outside: which total and clip rectangles the handlers receive,
 * when they are called, and how the pass repeats or ends. Recording handlers collect the reports,
 * and some tests install callbacks that change sizes or return an error in the middle of a pass. A
 * pass reports an area when its rectangles differ from the last report or a notice was forced.
 * Callbacks may queue new work, which is carried out within the same call up to a limit.
 */
#include "LayoutTestSupport.h"

#include "LogCapture.h"

using namespace qor;
using namespace qor::test;

namespace {

// Fixes the root, and with it the outermost clip, at 200 x 100.
class PassTest : public LayoutTest {
protected:
    PassTest()
    {
        root->setWidthFixed(200);
        root->setHeightFixed(100);
    }
    // The list is null while no redraw is queued, which counts as not being in it.
    bool inRedrawList(const CViewArea* a) const
    {
        return root->graph->redrawList != nullptr && root->graph->redrawList->indexOf(a) >= 0;
    }
};

TEST_F(PassTest, AHiddenAreaReportsEmptyRectanglesAndIsNeverRedrawn)
{
    CViewArea* child = add(root, CViewArea::PLACE_TOP, 50, 20);
    child->setVisible(false);
    layout();
    CRecordingHandler* h = handlerOf(child);
    // Ends the test when there is no report, because the recorded rectangles are indexed next.
    ASSERT_EQ(1, h->reports());
    EXPECT_TRUE(h->totals[0].isEmpty());
    EXPECT_TRUE(h->clips[0].isEmpty());
    EXPECT_FALSE(inRedrawList(child));
    // Shows that the pass did fill the redraw list, so the child's absence from it means
    // something.
    EXPECT_TRUE(inRedrawList(root));
    // A forced notice brings a second report even for a hidden area, but its rectangles stay empty
    // and no redraw is queued.
    child->forceNotify();
    layout();
    EXPECT_EQ(2, h->reports());
    EXPECT_TRUE(h->totals[1].isEmpty());
    EXPECT_FALSE(inRedrawList(child));
}

TEST_F(PassTest, UnchangedRectanglesReportNothingUnlessForced)
{
    CViewArea* child = add(root, CViewArea::PLACE_TOP, 50, 20);
    layout();
    CRecordingHandler* h = handlerOf(child);
    EXPECT_EQ(1, h->reports());
    EXPECT_EQ("(75.00 0.00; 50.00 x 20.00)", rectText(h->totals[0]));
    // The width changes twice and ends where it began. Rectangles are compared only during the
    // pass, so nothing is reported: x is again (200 - 50) / 2 = 75.
    child->setWidthFixed(60);
    child->setWidthFixed(50);
    layout();
    EXPECT_EQ(1, h->reports()) << "changed back to the old values";
    child->forceNotify();
    layout();
    EXPECT_EQ(2, h->reports());
    layout();
    EXPECT_EQ(2, h->reports()) << "forced once";
}

TEST_F(PassTest, ClipRectanglesFollowTheUnclipLevel)
{
    // root 200x100 > scrollable pane (inner borders 10) > box > leaf sticking out of everything.
    CViewArea* pane = add(root, CViewArea::PLACE_OVERLAY, 100, 60, true);
    borders(pane, false, 10, 10, 10, 10);
    CViewArea* box = add(pane, CViewArea::PLACE_OVERLAY, 40, 20);
    box->setAlignmentH(-1);
    // Larger than the root in both directions, so its clip is exactly the box of whichever
    // ancestor cuts it. The pane's inner borders do not narrow the clip here.
    CViewArea* leaf = add(box, CViewArea::PLACE_OVERLAY, 300, 300);
    struct Case {
        int32_t level;
        const char* clip;
    };
    const Case cases[] = {
        {0, "(0.00 0.00; 40.00 x 20.00)"},    // cut by every ancestor
        {1, "(0.00 0.00; 100.00 x 60.00)"},   // escapes the box, cut by the pane
        {-1, "(0.00 0.00; 100.00 x 60.00)"},  // only the scrollable pane cuts
        {-2, "(0.00 0.00; 200.00 x 100.00)"}, // only the window
        {2, "(0.00 0.00; 200.00 x 100.00)"},  // escapes box and pane
        {-7, "(0.00 0.00; 40.00 x 20.00)"},   // other negative levels count as 0
    };
    for (const Case& c : cases) {
        // A level of n skips the n nearest ancestors. Only the clip may change with it; the total
        // rectangle stays the same for all levels.
        leaf->setUnclipLevel(c.level);
        layout();
        EXPECT_EQ(c.clip, rectText(leaf->clipRect)) << c.level;
        EXPECT_EQ("(0.00 0.00; 300.00 x 300.00)", rectText(leaf->totalRect)) << c.level;
    }
}

TEST_F(PassTest, AChildOutsideItsParentCollapsesAtTheNearestEdge)
{
    CViewArea* holder = add(root, CViewArea::PLACE_OVERLAY, 100, 50);
    borders(holder, false, 5, 5, 5, 5);
    CViewArea* outside = add(holder, CViewArea::PLACE_TOP, 20, 10);
    outside->setAlignmentH(-1);
    // The child starts at 5 + 150 = 155, beyond the holder's inner box, which ends at 100 - 5 =
    // 95. The clip keeps y and height but shrinks to width 0 at x = 95 instead of becoming an
    // empty rectangle elsewhere.
    outside->setOuterBorderLeft(150);
    layout();
    EXPECT_EQ("(155.00 5.00; 20.00 x 10.00)", rectText(outside->totalRect));
    EXPECT_EQ("(95.00 5.00; 0.00 x 10.00)", rectText(outside->clipRect)) << "cut by the inner box";
}

TEST_F(PassTest, AScrollableAreaReportsItsScrolledContent)
{
    CViewArea* pane = add(root, CViewArea::PLACE_OVERLAY, 200, 50, true);
    // The view is 200 - 10 = 190 wide, and a ratio of 0.5 makes the content 190 / 0.5 = 380. The
    // offset moves it left by 0.25 * 380 = 95, and the spread of 1 extends it to x = -96 and a
    // width of 381.
    pane->setScrollerWidth(10);
    pane->setRatioX(0.5);
    pane->setOffsetX(0.25);
    pane->setSpreadLeft(1);
    layout();
    EXPECT_EQ("(-96.00 0.00; 381.00 x 50.00)", rectText(pane->totalRect));
    EXPECT_EQ("(0.00 0.00; 190.00 x 50.00)", rectText(pane->clipRect)) << "the spread is cut by the root";
}

TEST_F(PassTest, AHandlerThatChangesAVariableRerunsThePassWithinTheCall)
{
    CViewArea* a = add(root, CViewArea::PLACE_TOP, 50, 20);
    CViewArea* b = add(root, CViewArea::PLACE_TOP, 50, 20);
    // The first report changes the height from 20 to 30 and so causes a second one. Setting 30
    // again then changes nothing, and the pass settles after two reports.
    handlerOf(a)->onUpdate = [a]() -> CErrorTrace* {
        a->setHeightFixed(30);
        return nullptr;
    };
    layout();
    EXPECT_EQ(30.0f, b->totalRect.y) << "b moved below a's new height";
    EXPECT_EQ(30.0f, a->totalRect.height);
    EXPECT_EQ(2, handlerOf(a)->reports());

    // A handler that never settles is bounded.
    CLogCapture log;
    // Switches between 20 and 30 on each report, so there is always another change to handle and
    // only the pass limit ends the call.
    handlerOf(a)->onUpdate = [a]() -> CErrorTrace* {
        a->setHeightFixed(a->var(CViewArea::VAR_HEIGHT) > 25 ? 20 : 30);
        return nullptr;
    };
    // The rectangles are unchanged since the last pass, so without a forced notice the new
    // callback would not be called.
    a->forceNotify();
    layout();
    EXPECT_EQ(std::vector<std::string>{"Layout did not settle after 1000 passes"}, log.lines);
}

TEST_F(PassTest, CompactUpdatesRunAndLayOutAgain)
{
    CViewArea* a = add(root, CViewArea::PLACE_TOP, 50, 20);
    a->setWidthCompact();
    handlerOf(a)->onCompact = [a]() -> CErrorTrace* {
        a->setCompactWidth(70);
        return nullptr;
    };
    layout();
    // Queued by hand after a settled pass. The handler's new compact width must already show in
    // the rectangle when the same layout() returns.
    root->graph->queueCompactUpdate(a);
    layout();
    EXPECT_EQ(1, handlerOf(a)->compactUpdates);
    EXPECT_EQ(70.0f, a->totalRect.width);
}

TEST_F(PassTest, AnErrorEndsThePassWithLocationLines)
{
    CViewArea* a = add(root, CViewArea::PLACE_TOP, 50, 20);
    CViewArea* b = add(root, CViewArea::PLACE_TOP, 50, 20);
    handlerOf(a)->onUpdate = []() -> CErrorTrace* {
        return appendError(nullptr, CString("handler"), 1, g_emptyString, CString("broken"));
    };
    // Calls update directly because the test needs the returned error chain, which the caller owns
    // and deletes.
    CErrorTrace* chain = root->update();
    ASSERT_NE(nullptr, chain);
    EXPECT_EQ(5, chain->count()) << "message, handler, notification, pass, update";
    delete chain;
    // The error from the first child ends the pass before the second one is reached.
    EXPECT_EQ(0, handlerOf(b)->reports());
}

TEST_F(PassTest, TheDebugLineShowsNoForAnUncutClip)
{
    CLogCapture log;
    CViewAreaUpdateHandler base;
    base.isDebug = true;
    base.debugName = CString("ui.main.a");
    // The handler works without an area. It returns an error chain owned by the caller, and
    // deleting a null one is harmless. Here clip and total are equal, so the line says "no"; the
    // next call differs in height and prints the clip, although it has no area.
    delete base.handleViewAreaUpdate(CRealRect{1, 2, 3, 4}, CRealRect{1, 2, 3, 4});
    delete base.handleViewAreaUpdate(CRealRect{1, 2, 3, 4}, CRealRect{1, 2, 3, 0});
    EXPECT_EQ((std::vector<std::string>{"handleViewAreaUpdate \"ui.main.a\" Total=(1.00 2.00; 3.00 x 4.00) Clip=no",
                                        "handleViewAreaUpdate \"ui.main.a\" Total=(1.00 2.00; 3.00 x 4.00) "
                                        "Clip=(1.00 2.00; 3.00 x 0.00)"}),
              log.lines);
}

} // namespace
