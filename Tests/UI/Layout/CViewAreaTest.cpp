/*
 * Checks the area object itself: start values, setters, visibility, and entering and leaving the
 * tree. Root and child share one graph, whose queues record which area needs a layout, a notice, a
 * compact update or a redraw. The tests change one setting at a time and look at which queue
 * received which area, mostly without running a pass. Children must be destroyed before their
 * parent.
 */
#include "UI/Layout/CViewArea.h"
#include "UI/Layout/CViewAreaGraph.h"
#include "UI/Layout/CViewAreaUpdateHandler.h"

#include "LogCapture.h"

#include <gtest/gtest.h>

#include <memory>

using namespace qor;
using qor::test::CLogCapture;

namespace {

// A queue exists only while it has been filled since it was last taken, so null counts as not
// queued.
bool queued(const CPtrArray* queue, const CViewArea* area)
{
    return queue != nullptr && queue->indexOf(area) >= 0;
}

// The handler is declared first and so outlives the areas that were given its address.
class CViewAreaTest : public ::testing::Test {
protected:
    // The child goes first, since its destructor still removes it from the parent's list and
    // queues the parent in the shared graph.
    void TearDown() override
    {
        child.reset();
        root.reset();
    }
    // Passes the graph's own queue pointers to takeQueue, which leaves them null. A later
    // comparison with nullptr then means that nothing was queued since this call.
    void clearQueues()
    {
        for (CPtrArray** queue :
             {&graph()->layoutQueue, &graph()->notifyQueue, &graph()->compactQueue, &graph()->redrawList})
            delete CViewAreaGraph::takeQueue(*queue);
    }
    CViewAreaGraph* graph() { return root->graph; }

    CViewAreaUpdateHandler handler;
    std::unique_ptr<CViewArea> root = std::make_unique<CViewArea>(&handler, nullptr, false);
    std::unique_ptr<CViewArea> child;
};

TEST_F(CViewAreaTest, ConstructionSetsStartValuesAndQueues)
{
    EXPECT_EQ(CViewArea::PLACE_FULL, root->placement);
    EXPECT_EQ(root.get(), root->root);
    EXPECT_EQ(9999.0f, root->var(CViewArea::VAR_MAX_WIDTH));
    EXPECT_TRUE(queued(graph()->notifyQueue, root.get()));

    // Drops what the root's own construction queued, so the entries found below come from creating
    // the child.
    clearQueues();
    child = std::make_unique<CViewArea>(&handler, root.get(), true);
    EXPECT_EQ(CViewArea::PLACE_NONE, child->placement);
    EXPECT_EQ(graph(), child->graph);
    EXPECT_EQ(1.0f, child->var(CViewArea::VAR_RATIO_X));
    EXPECT_EQ(1.0f, child->var(CViewArea::VAR_RATIO_Y));
    EXPECT_TRUE(queued(graph()->layoutQueue, root.get()));
    EXPECT_TRUE(queued(graph()->notifyQueue, child.get()));
    EXPECT_EQ(child.get(), root->children.get(0));
}

TEST_F(CViewAreaTest, ANewChildStartsInvisibleUnderAnInvisibleParent)
{
    auto middle = std::make_unique<CViewArea>(&handler, root.get(), false);
    middle->setVisible(false);
    // The child's own flag stays true; only its effective visibility, which also depends on the
    // parent, starts as false.
    child = std::make_unique<CViewArea>(&handler, middle.get(), false);
    EXPECT_FALSE(child->isEffectiveVisible);
    EXPECT_TRUE(child->isVisible);

    // Hiding the child under a hidden parent changes no effective value and queues nothing.
    clearQueues();
    child->setVisible(false);
    EXPECT_EQ(nullptr, graph()->layoutQueue);
    // Showing the parent again: the child follows its own flag.
    middle->setVisible(true);
    EXPECT_TRUE(middle->isEffectiveVisible);
    EXPECT_FALSE(child->isEffectiveVisible);
    child->setVisible(true);
    EXPECT_TRUE(child->isEffectiveVisible);
    EXPECT_TRUE(queued(graph()->layoutQueue, middle.get()));
    // The middle area is a local and dies at the end of this body, before TearDown, so its child
    // has to be released here.
    child.reset();
}

TEST_F(CViewAreaTest, SettersLimitTheirValues)
{
    child = std::make_unique<CViewArea>(&handler, root.get(), true);
    // Minimum, maximum and compact sizes are raised to 0, while an inner border may stay negative.
    // Setting a compact width also switches off its automatic calculation.
    child->setMinWidth(-5.0);
    child->setInnerBorderLeft(-5.0);
    child->setMaxHeight(-1.0);
    child->setCompactWidth(-3.0);
    EXPECT_EQ(0.0f, child->var(CViewArea::VAR_MIN_WIDTH));
    EXPECT_EQ(-5.0f, child->var(CViewArea::VAR_INNER_LEFT));
    EXPECT_EQ(0.0f, child->var(CViewArea::VAR_MAX_HEIGHT));
    EXPECT_EQ(0.0f, child->var(CViewArea::VAR_COMPACT_WIDTH));
    EXPECT_FALSE(child->isAutoCompactWidth);

    struct Case {
        double minRatio;
        double stored;
    };
    // The minimum ratio is held between 1e-4 and 1, so 0 and -2 both become 1e-4 and 3 becomes 1.
    for (const Case c : {Case{0.0, 1e-4}, Case{3.0, 1.0}, Case{-2.0, 1e-4}, Case{0.3, 0.3}}) {
        child->setMinRatioX(c.minRatio);
        EXPECT_EQ(c.stored, child->minRatioX) << c.minRatio;
    }
    child->setMinRatioX(0.0);
    // The ratio is raised to the smallest allowed one, here 1e-4.
    child->setRatioX(0.00001);
    EXPECT_FLOAT_EQ(1e-4f, child->var(CViewArea::VAR_RATIO_X));

    // A plain area ignores the scrolling setters.
    CViewArea plain(&handler, root.get(), false);
    plain.setOffsetX(0.5);
    plain.setRatioX(0.5);
    EXPECT_EQ(0.0f, plain.var(CViewArea::VAR_OFFSET_X));
    EXPECT_EQ(25, plain.varCount());
}

TEST_F(CViewAreaTest, SettingsQueueTheRightArea)
{
    child = std::make_unique<CViewArea>(&handler, root.get(), false);
    clearQueues();
    // An area starts with alignment 0, so this call changes nothing. A real change concerns the
    // place within the parent and therefore queues the parent.
    child->setAlignmentH(0);
    EXPECT_EQ(nullptr, graph()->layoutQueue) << "the same alignment again";
    child->setAlignmentH(1);
    EXPECT_TRUE(queued(graph()->layoutQueue, root.get()));
    clearQueues();
    // The inline alignment arranges the area's own children, so the area itself is queued and not
    // its parent.
    child->setInlineAlignmentV(0);
    EXPECT_TRUE(queued(graph()->layoutQueue, child.get()));
    clearQueues();
    // Spread asks only for a notice; no layout is queued for it.
    child->setSpreadLeft(2.0);
    EXPECT_TRUE(queued(graph()->notifyQueue, child.get()));
    EXPECT_EQ(nullptr, graph()->layoutQueue);
    clearQueues();
    child->setUnclipLevel(2);
    EXPECT_TRUE(child->isForceNotify);
    EXPECT_TRUE(queued(graph()->notifyQueue, child.get()));
    root->setPlacement(CViewArea::PLACE_TOP);
    EXPECT_EQ(CViewArea::PLACE_FULL, root->placement) << "the root keeps its placement";
}

TEST_F(CViewAreaTest, AScrollerUnderAParentThatCannotScrollIsPlacedInline)
{
    CLogCapture log;
    child = std::make_unique<CViewArea>(&handler, root.get(), false);
    // The request falls back to inline placement, but the area keeps its scroller flag. The 11 in
    // the message is the numeric value of the placement asked for.
    child->setPlacement(CViewArea::PLACE_SCROLLER_V);
    EXPECT_EQ(CViewArea::PLACE_INLINE, child->placement);
    EXPECT_TRUE(child->isScroller);
    EXPECT_EQ(std::vector<std::string>{"Invalid placement 11, parent view does not support scrolling"}, log.lines);

    // Declared before the bar, so the bar, its child, is destroyed first. The count at the end
    // shows that the accepted placement logged nothing more.
    CViewArea scrolling(&handler, root.get(), true);
    CViewArea bar(&handler, &scrolling, false);
    bar.setPlacement(CViewArea::PLACE_SCROLLER_H);
    EXPECT_EQ(CViewArea::PLACE_SCROLLER_H, bar.placement);
    EXPECT_EQ(1u, log.lines.size());
}

TEST_F(CViewAreaTest, DestroyingAChildLeavesEveryQueueAndFreesItsNodes)
{
    child = std::make_unique<CViewArea>(&handler, root.get(), false);
    // Kept only to compare addresses in the queues; it must not be dereferenced once the child is
    // gone.
    CViewArea* raw = child.get();
    graph()->queueCompactUpdate(raw);
    graph()->queueRedraw(raw);
    graph()->queueLayout(raw);
    // Read while the area still exists. Freed nodes are reused last first, so getting this id back
    // below shows that the destructor returned the area's nodes and freed this one last.
    const int lastNode = raw->nodeIds[CViewArea::VAR_OFFERED_HEIGHT];
    clearQueues();
    graph()->queueLayout(raw);
    graph()->queueNotify(raw);
    child.reset();
    EXPECT_FALSE(queued(graph()->notifyQueue, raw));
    EXPECT_FALSE(queued(graph()->layoutQueue, raw));
    // The parent is queued because its remaining children may have to move.
    EXPECT_TRUE(queued(graph()->layoutQueue, root.get()));
    EXPECT_EQ(0, root->children.count());
    float* value = nullptr;
    EXPECT_EQ(lastNode, graph()->allocNode(nullptr, &value)) << "the last freed node comes back first";
}

} // namespace
