// A view's resource attributes: brush and image sets by path, the root view's palette, the base
// colour name and the animated gradient.
#include "ViewDrawTestSupport.h"

#include "UI/Window/UiClock.h"

#include <numbers>

namespace qor::test {
namespace {

class ViewResourcesTest : public ViewDrawTest {
protected:
    // The set adopts the brush. The returned pointer is for comparing and setting up, not for
    // deleting.
    CBrush* addBrush(double diameter)
    {
        CBrush* brush = new CBrush();
        brush->diameter = diameter;
        brushSetObject->brushSet->brushes.adopt(brush);
        return brush;
    }
};

TEST_F(ViewResourcesTest, TheBrushNearestToTheLineWidthIsSelected)
{
    // The brushes are added before the view, which chooses while taking the set. Two of them share
    // diameter 1.0, and the earlier one must win the tie.
    addBrush(0.0);
    CBrush* first = addBrush(1.0);
    addBrush(1.0);
    addBrush(2.0);
    CView* v = paintView("v", {{"brush-set", "shared::bs.brushes"}});
    EXPECT_EQ(brushSetObject->brushSet, v->brushSet);
    EXPECT_EQ(first, v->selectedBrush);
    ASSERT_EQ(std::vector<std::string>{}, set(v, "brush-set", ""));
    EXPECT_EQ(nullptr, v->brushSet);
    // The selected brush belongs to the set, so it must not stay behind once the view has let go
    // of the set.
    EXPECT_EQ(nullptr, v->selectedBrush);
}

TEST_F(ViewResourcesTest, ResourcePathsThatDoNotFitKeepTheOldResource)
{
    CView* v = paintView("v", {{"image-set", "shared::is.tiles"}});
    ASSERT_EQ(imageSetObject->imageSet, v->imageSet);
    struct Case {
        const char* path;
        const char* line;
    };
    // The two ways a path can fail: no object there, or an object that holds another kind of
    // resource.
    const Case cases[] = {
        {"shared::is.none", "Name attribute 'image-set' refers to a non-existent object 'shared::is.none'"},
        {"shared::bs.brushes", "Name attribute 'image-set' refers to object 'shared::bs.brushes'"},
    };
    for (const Case& c : cases) {
        const std::vector<std::string> lines = set(v, "image-set", c.path);
        ASSERT_FALSE(lines.empty()) << c.path;
        // Only the beginning of the message is compared, so further text may follow it.
        EXPECT_EQ(0u, lines[0].find(c.line)) << lines[0];
        EXPECT_EQ(imageSetObject->imageSet, v->imageSet) << c.path;
    }
}

TEST_F(ViewResourcesTest, ThePaletteIsTheRootViewsAndAFailedSwitchKeepsIt)
{
    CViewColorSlots* table = root->colorSlots;
    EXPECT_EQ(testPalette, table->palette);
    const std::vector<std::string> lines = set(root, "palette", "Nope");
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ("Unable to find palette object 'Nope'.", lines[0]);
    EXPECT_EQ(testPalette, table->palette);

    // The same palette again redraws without making the colours resolve again.
    table->resolve();
    root->clearPendingRedraw();
    ASSERT_EQ(std::vector<std::string>{}, set(root, "palette", "Test"));
    EXPECT_FALSE(table->changed);
    EXPECT_TRUE(root->isWhollyDirty);

    // Below the root view the attribute does nothing.
    CView* v = paintView("v", {{"palette", "Nope"}});
    EXPECT_EQ(std::vector<std::string>{}, lastErrors);
    EXPECT_EQ(std::vector<std::string>{}, set(v, "palette", "Other"));
    EXPECT_EQ(testPalette, table->palette);
}

TEST_F(ViewResourcesTest, ColourSetsTheBaseNameOfAnOwnTableOnly)
{
    CView* v = paintView("v", {{"color", "Red"}});
    EXPECT_EQ(230, greyOf(v->colorSlots->getColor(0)));
    // The sharer uses its parent's colour table. A colour set on it must neither rename the base
    // of that table nor cause a redraw.
    CView* sharer = view(v, "sharer", {{"shared-color", "^"}});
    sharer->clearPendingRedraw();
    ASSERT_EQ(std::vector<std::string>{}, set(sharer, "color", "Panel"));
    EXPECT_FALSE(sharer->isWhollyDirty);
    EXPECT_EQ(230, greyOf(v->colorSlots->getColor(0)));
}

TEST_F(ViewResourcesTest, TheGradientPhaseRunsOnTheUiClockAndReturnsToZero)
{
    // The period is about 0.987 on the UI clock. The phase climbs from 0 to 1 in the first half,
    // passing 0.5 at a quarter.
    const double period = std::numbers::pi * std::numbers::pi / 10.0;
    EXPECT_NEAR(0.0, CView::gradientPhaseAt(0.0), 1e-12);
    EXPECT_NEAR(0.5, CView::gradientPhaseAt(period / 4.0), 1e-12);
    EXPECT_NEAR(1.0, CView::gradientPhaseAt(period / 2.0), 1e-12);

    CView* v = paintView("v", {});
    CView* inner = view(v, "inner", {});
    // The clock is set before the attribute, because switching the animation on takes the current
    // time as its start.
    uiClock = 10.0;
    ASSERT_EQ(std::vector<std::string>{}, set(v, "is-gradient-animated", "true"));
    EXPECT_TRUE(inner->gradientAnimated);
    EXPECT_EQ(10.0, v->gradientStartTime);
    uiClock = 10.0 + period / 4.0;
    // The timer is called by hand. A quarter period after the start the phase is 0.5, and the
    // table is marked as changed so that its colours resolve again.
    ASSERT_EQ(nullptr, v->onGradientTimer());
    EXPECT_NEAR(0.5, v->colorSlots->gradientPhase, 1e-12);
    EXPECT_TRUE(v->colorSlots->changed);
    ASSERT_EQ(std::vector<std::string>{}, set(v, "is-gradient-animated", "false"));
    EXPECT_FALSE(inner->gradientAnimated);
    // Switching off is followed by one more timer call, after which the phase is back at 0 and the
    // gradient does not stay frozen midway.
    ASSERT_EQ(nullptr, v->onGradientTimer());
    EXPECT_EQ(0.0, v->colorSlots->gradientPhase);
    // The clock is shared beyond this test, so it is put back for those that follow.
    uiClock = 0.0;
}

} // namespace
} // namespace qor::test
