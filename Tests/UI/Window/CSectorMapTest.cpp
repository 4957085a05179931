// The sector grid of a window: sector ranges of rectangles, dirty marking with the background rule,
// filing views as they move, the view under a point, and rebuilding the grid (with a failed
// rebuild keeping the old one).
#include "UI/Window/CSectorMap.h"
#include "UI/View/CView.h"

#include "Core/CErrorTrace.h"
#include "Core/Platform/PlatformGraphics.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace qor {
namespace {

// Views made by hand: fields set directly, children linked for the tree walks.
class SectorMapTest : public ::testing::Test {
protected:
    void SetUp() override { CView::registerHandlers(&viewClass); }
    void TearDown() override
    {
        // Children are not owned by these hand-made trees' parents here; delete in reverse.
        for (auto it = views.rbegin(); it != views.rend(); ++it)
            delete *it;
    }

    CView* view(const CRealRect& rect, int32_t zIndex = 0, bool dynamic = false, CView* parent = nullptr)
    {
        CView* made = static_cast<CView*>(CView::create(&viewClass));
        made->windowRect = rect;
        made->zIndex = zIndex;
        made->isDynamic = dynamic;
        made->isAreaVisible = true;
        if (parent != nullptr) {
            made->parentView = parent;
            made->parent = parent;
            parent->children.append(made);
        }
        views.push_back(made);
        return made;
    }

    // Files a view as its first layout does (from an empty rectangle).
    void place(CSectorMap& map, CView* v) { map.updateView(v, CRealRect{}, v->windowRect); }

    std::vector<int32_t> dirty(const CSectorMap& map)
    {
        return std::vector<int32_t>(map.dirtySectors.begin(), map.dirtySectors.end());
    }

    void clearDirty(CSectorMap& map)
    {
        map.dirtySectors.setCount(0);
        for (int i = 0; i < map.sectorCount(); ++i) {
            map.sector(i)->dirty = CRealRect{};
            map.sector(i)->backgroundValid = true;
            map.sector(i)->backgroundStale = false;
        }
    }

    CObjectClass viewClass;
    std::vector<CView*> views;
};

TEST_F(SectorMapTest, GridSizeAndSectorRanges)
{
    CSectorMap map;
    CView* root = view(CRealRect{0, 0, 128, 128});
    ASSERT_EQ(nullptr, map.resize(root, 128, 128));
    EXPECT_EQ(2, map.columns());
    EXPECT_EQ(2, map.rows());
    ASSERT_EQ(nullptr, map.resize(root, 300, 200));
    EXPECT_EQ(3, map.columns());
    EXPECT_EQ(2, map.rows());

    struct Case {
        CRealRect rect;
        int c0, c1, r0, r1;
    };
    const Case cases[] = {
        {{-10, 5, 20, 10}, 0, 0, 0, 0},         // left of the window: column 0 only
        {{10, 10, 0.000001, 10}, 0, -1, 0, -1}, // too narrow: no sector
        {{100, 0, 28.4, 1}, 0, 0, 0, 0},        // x + width - 1 = 127.4 rounds to 127
        {{100, 0, 28.5, 1}, 0, 1, 0, 0},        // 127.5 rounds to 128
        {{250, 150, 900, 900}, 1, 2, 1, 1},     // limited to the last column and row
    };
    for (const Case& c : cases) {
        int32_t c0, c1, r0, r1;
        map.getSectorRange(c.rect, c0, c1, r0, r1);
        EXPECT_EQ((std::vector<int>{c.c0, c.c1, c.r0, c.r1}), (std::vector<int>{c0, c1, r0, r1}))
            << c.rect.x << " " << c.rect.width;
    }
    CSectorMap empty;
    int32_t c0, c1, r0, r1;
    empty.getSectorRange(CRealRect{0, 0, 10, 10}, c0, c1, r0, r1);
    EXPECT_EQ(-1, c1);
}

// A static view below every dynamic view of a sector makes the sector's background stale inside
// the dirty rectangle; the same view over a dynamic one only grows the dirty rectangle. Invisible
// and unfiled views are never in the background.
TEST_F(SectorMapTest, TheBackgroundRule)
{
    CSectorMap map;
    CView* root = view(CRealRect{0, 0, 100, 100});
    ASSERT_EQ(nullptr, map.resize(root, 100, 100));
    CView* panel = view(CRealRect{0, 0, 100, 100});
    CView* meter = view(CRealRect{10, 10, 20, 20}, 1, true);
    CView* label = view(CRealRect{50, 50, 10, 10}, 2);
    for (CView* v : {panel, meter, label})
        place(map, v);
    EXPECT_TRUE(map.isInBackground(0, panel));
    EXPECT_FALSE(map.isInBackground(0, meter));
    EXPECT_FALSE(map.isInBackground(0, label));

    clearDirty(map);
    map.invalidateRect(CRealRect{5, 5, 4, 4}, panel);
    EXPECT_TRUE(map.sector(0)->backgroundValid);
    EXPECT_TRUE(map.sector(0)->backgroundStale);
    EXPECT_EQ((CRealRect{5, 5, 4, 4}), map.sector(0)->dirty);

    clearDirty(map);
    map.invalidateRect(CRealRect{50, 50, 10, 10}, label);
    map.invalidateRect(CRealRect{40, 60, 5, 5}, label);
    EXPECT_TRUE(map.sector(0)->backgroundValid);
    EXPECT_FALSE(map.sector(0)->backgroundStale);
    EXPECT_EQ((CRealRect{40, 50, 20, 15}), map.sector(0)->dirty);
    EXPECT_EQ((std::vector<int32_t>{0}), dirty(map));

    panel->isAreaVisible = false;
    EXPECT_FALSE(map.isInBackground(0, panel));
    CView* stranger = view(CRealRect{0, 0, 5, 5});
    EXPECT_FALSE(map.isInBackground(0, stranger));
}

TEST_F(SectorMapTest, MovingAViewRefilesIt)
{
    CSectorMap map;
    CView* root = view(CRealRect{0, 0, 300, 200});
    ASSERT_EQ(nullptr, map.resize(root, 300, 200));
    CView* mover = view(CRealRect{10, 10, 20, 20}, 3);
    place(map, mover);
    EXPECT_EQ(1, map.sector(0)->viewsByZIndex.find(3)->value.count());

    // Within the same sector: only the old rectangle is marked.
    clearDirty(map);
    map.updateView(mover, CRealRect{10, 10, 20, 20}, CRealRect{40, 10, 20, 20});
    EXPECT_EQ((std::vector<int32_t>{0}), dirty(map));
    EXPECT_EQ((CRealRect{10, 10, 20, 20}), map.sector(0)->dirty);
    EXPECT_EQ(1, map.sector(0)->viewsByZIndex.find(3)->value.count());

    // Into sector 1: filed there, taken out of sector 0 (which is marked), the new one not marked.
    mover->windowRect = CRealRect{140, 10, 20, 20};
    clearDirty(map);
    map.updateView(mover, CRealRect{40, 10, 20, 20}, mover->windowRect);
    EXPECT_EQ(0, map.sector(0)->viewsByZIndex.find(3)->value.count());
    EXPECT_EQ(1, map.sector(1)->viewsByZIndex.find(3)->value.count());
    EXPECT_EQ((std::vector<int32_t>{0}), dirty(map));

    // Removing a view that a sector does not hold leaves that sector alone.
    clearDirty(map);
    map.removeView(mover, CRealRect{10, 10, 20, 20});
    EXPECT_TRUE(dirty(map).empty());
    map.removeView(mover, mover->windowRect);
    EXPECT_EQ(0, map.sector(1)->viewsByZIndex.find(3)->value.count());
    EXPECT_EQ((std::vector<int32_t>{1}), dirty(map));
}

TEST_F(SectorMapTest, TheViewAtAPoint)
{
    CSectorMap map;
    CView* root = view(CRealRect{0, 0, 200, 200});
    ASSERT_EQ(nullptr, map.resize(root, 200, 200));
    CView* first = view(CRealRect{0, 0, 50, 50}, 0, false, root);
    CView* second = view(CRealRect{20, 20, 50, 50}, 0, false, root);
    CView* decor = view(CRealRect{100, 100, 50, 50}, 5, false, root);
    decor->isDecorative = true;
    CView* hinted = view(CRealRect{150, 0, 40, 40}, 0, false, root);
    hinted->hint = CString("Level");
    CView* inner = view(CRealRect{155, 5, 10, 10}, 1, false, hinted);
    for (CView* v : {root, first, second, decor, hinted, inner})
        place(map, v);

    EXPECT_EQ(second, map.getViewAt(30, 30, false)); // equal z-index: the one filed last
    EXPECT_EQ(first, map.getViewAt(10, 10, false));
    EXPECT_EQ(root, map.getViewAt(120, 120, false));   // the decorative view is passed over
    EXPECT_EQ(nullptr, map.getViewAt(120, 120, true)); // no hint anywhere: nothing
    EXPECT_EQ(hinted, map.getViewAt(158, 8, true));    // no hint of its own: its parent's
    EXPECT_EQ(inner, map.getViewAt(158, 8, false));
    EXPECT_EQ(nullptr, map.getViewAt(-1, 5, false));
    EXPECT_EQ(nullptr, map.getViewAt(5, 300, false));
    // The right and bottom edges lie outside a view.
    EXPECT_EQ(root, map.getViewAt(70, 60, false));

    decor->hint = CString("Ornament");
    EXPECT_EQ(decor, map.getViewAt(120, 120, true));
    second->isAreaVisible = false;
    EXPECT_EQ(first, map.getViewAt(30, 30, false));
}

TEST_F(SectorMapTest, ResizingKeepsTheSectorsThatStayInside)
{
    CSectorMap map;
    CView* root = view(CRealRect{0, 0, 300, 200});
    ASSERT_EQ(nullptr, map.resize(root, 300, 200));
    ASSERT_EQ(6, map.sectorCount());
    std::vector<CSectorMap::CSector*> before;
    for (int i = 0; i < 6; ++i)
        before.push_back(map.sector(i));
    clearDirty(map);

    root->windowRect = CRealRect{0, 0, 400, 200};
    ASSERT_EQ(nullptr, map.resize(root, 400, 200));
    ASSERT_EQ(4, map.columns());
    ASSERT_EQ(8, map.sectorCount());
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(before[c], map.sector(c)) << c;
        EXPECT_FALSE(map.sector(c)->backgroundValid);
    }
    for (int i = 3; i < 8; ++i) {
        EXPECT_NE(before[3], map.sector(i));
        EXPECT_NE(before[4], map.sector(i));
        EXPECT_NE(before[5], map.sector(i));
        EXPECT_EQ(128, map.sector(i)->tile.width());
        EXPECT_EQ(1, map.sector(i)->viewsByZIndex.find(0)->value.count()); // the root filed anew
    }
    EXPECT_EQ((std::vector<int32_t>{3, 4, 5, 6, 7}), dirty(map));
    // The same size again: nothing.
    EXPECT_EQ(nullptr, map.resize(root, 400.4, 200));
    EXPECT_EQ(8, map.sectorCount());
}

// A kept sector that was dirty stays dirty under its new number.
TEST_F(SectorMapTest, ResizingRenumbersTheDirtySectorsItKeeps)
{
    CSectorMap map;
    CView* root = view(CRealRect{0, 0, 300, 300});
    ASSERT_EQ(nullptr, map.resize(root, 300, 300));
    clearDirty(map);
    CView* small = view(CRealRect{10, 140, 5, 5}); // sector (0, 1): number 3 of 3 x 3
    place(map, small);
    map.invalidateRect(small->windowRect, small);
    ASSERT_EQ((std::vector<int32_t>{3}), dirty(map));
    CSectorMap::CSector* kept = map.sector(3);
    ASSERT_EQ(nullptr, map.resize(root, 400, 300));
    EXPECT_EQ(kept, map.sector(4)); // (0, 1) of 4 x 3
    const std::vector<int32_t> after = dirty(map);
    EXPECT_EQ(4, after.front());
}

uint32_t refuseSections(platform::GraphicsCall call)
{
    return call == platform::GraphicsCall::createDibSection ? 14 : 0;
}

TEST_F(SectorMapTest, AFailedRebuildKeepsTheOldGrid)
{
    CSectorMap map;
    CView* root = view(CRealRect{0, 0, 300, 200});
    ASSERT_EQ(nullptr, map.resize(root, 300, 200));
    CSectorMap::CSector* first = map.sector(0);
    const int liveBefore = platform::liveGraphicsObjects();
    platform::setGraphicsFailureHook(refuseSections);
    CErrorTrace* chain = map.resize(root, 500, 500);
    platform::setGraphicsFailureHook(nullptr);
    ASSERT_NE(nullptr, chain);
    EXPECT_EQ(4, chain->count()); // the message, the bitmap's line, the sector's and the rebuild's
    delete chain;
    EXPECT_FALSE(map.isRebuilding());
    EXPECT_EQ(3, map.columns());
    EXPECT_EQ(2, map.rows());
    EXPECT_EQ(first, map.sector(0));
    EXPECT_EQ(liveBefore, platform::liveGraphicsObjects());
    // A later rebuild works.
    ASSERT_EQ(nullptr, map.resize(root, 500, 500));
    EXPECT_EQ(16, map.sectorCount());
}

} // namespace
} // namespace qor
