// The view's placement side: its life cycle with the layout area, the registered names, the
// placement attributes and border syntax, invalidation, opacity, disabling and z-index.
#include "UI/View/CView.h"
#include "UI/Layout/CViewArea.h"
#include "UI/Layout/CViewAreaGraph.h"

#include "LogCapture.h"

#include "Core/CErrorTrace.h"
#include "Core/CNotifyServer.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace qor {
namespace {

using qor::test::CLogCapture;

// Turns an error chain into plain strings and deletes it, so the caller must not use the chain
// afterwards. A null chain, meaning success, gives an empty list. Characters are narrowed to char,
// which suits the plain English texts compared here.
std::vector<std::string> linesOf(CErrorTrace* chain)
{
    std::vector<std::string> lines;
    for (int i = 0; chain != nullptr && i < chain->count(); ++i) {
        std::string text;
        const CString& line = chain->line(i);
        for (int k = 0; k < line.length(); ++k)
            text.push_back(static_cast<char>(line.charAt(k)));
        lines.push_back(text);
    }
    delete chain;
    return lines;
}

// Counts the runs of the mouse-exit handler, which captures nothing and so needs a global. The
// value outlives a single test, so SetUp sets it back to 0.
int g_mouseExits = 0;

// Builds a plain object tree with one root view, "main", 200 by 100, under it. Percentages and
// "full" in the tests are measured against that size. The shared object is a second tree of its
// own.
class ViewPlacementTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The order matters: class records are filled first, then tied to the creator names, and
        // only then can createChild make objects of those types.
        CObject::registerHandlers(&CObject::staticClassRecord());
        CObject::registerHandlers(&plainClass);
        CView::registerHandlers(&viewClass);
        // The handler sits on the class shared by every view of the test, so a run on a child
        // would be counted as well as one on its parent.
        viewClass.registerCommand("mouse-exit", [](CObject*) -> CErrorTrace* {
            ++g_mouseExits;
            return nullptr;
        });
        ASSERT_EQ(nullptr, CObject::registerCreator("core:object", CObject::create, &plainClass));
        ASSERT_EQ(nullptr, CObject::registerCreator("ui:view", CView::create, &viewClass));
        shared = new CObject();
        shared->initAsRoot();
        CObject::setSharedObject(shared);
        top = new CObject();
        top->initAsRoot();
        top->setNotifyServer(new CNotifyServer());
        ASSERT_EQ(nullptr, top->init());
        ASSERT_EQ(nullptr, top->postInit());
        ASSERT_EQ(nullptr, top->initChilds());
        root = view(top, "main", {{"is-root-view", "true"}, {"width", "200"}, {"height", "100"}});
        g_mouseExits = 0;
    }
    void TearDown() override
    {
        // Both trees go before the shared pointer is reset. The creators were registered with the
        // addresses of this fixture's class records, so they are cleared before the fixture is
        // destroyed.
        CObject::destroyTree(top);
        CObject::destroyTree(shared);
        CObject::setSharedObject(nullptr);
        CObject::clearCreators();
    }
    // Hands the attributes over as creation arguments, so the view is initialised with them
    // instead of having them set one by one later. A failed creation fails the test without
    // stopping it, and the result may then be null.
    CView* view(CObject* parent, const char* name, std::initializer_list<std::pair<const char*, const char*>> attrs)
    {
        CAttrMap args;
        for (const auto& [key, text] : attrs)
            args.findOrInsert(CString(key))->value.setFromText(text);
        CView* made = nullptr;
        CErrorTrace* chain = parent->createChild(made, "ui:view", name, false, nullptr, &args);
        EXPECT_EQ(std::vector<std::string>{}, linesOf(chain)) << name;
        return made;
    }
    // Returns the failure lines, so an empty list means the attribute was accepted.
    std::vector<std::string> set(CView* v, const char* name, const char* text)
    {
        return linesOf(v->setAttributeText(CString(name), CString(text), true));
    }
    static float var(const CView* v, int id) { return v->area->var(id); }
    void layout() { EXPECT_EQ(std::vector<std::string>{}, linesOf(root->updateArea())); }

    CObjectClass plainClass;
    CObjectClass viewClass;
    CObject* shared = nullptr;
    CObject* top = nullptr;
    CView* root = nullptr;
};

TEST_F(ViewPlacementTest, TheViewClassBindsTheBaseNames)
{
    // With 39 setters the total leaves 30 commands. The fixture's own mouse-exit registration has
    // already run on this class when the names are counted.
    EXPECT_EQ(69, viewClass.setters.count() + viewClass.commands.count());
    EXPECT_EQ(39, viewClass.setters.count()) << "32 placement, 1 click-through, 6 resources";
}

TEST_F(ViewPlacementTest, InitMakesTheAreaAndInheritsUnclipLevels)
{
    // The object tree continues above the root view up to "top", but the tree of areas ends here.
    EXPECT_EQ(nullptr, root->area->parent);
    EXPECT_EQ(0, root->zIndex);
    EXPECT_EQ(200.0f, var(root, CViewArea::VAR_WIDTH));
    CView* a = view(root, "a", {{"unclip-level", "2"}});
    CView* b = view(a, "b", {});
    CView* c = view(b, "c", {});
    CView* d = view(root, "d", {{"unclip-level", "-1"}, {"is-scrollable", "true"}});
    CView* e = view(d, "e", {});
    // A view without the attribute gets its parent's level plus one, so 2 leads to 3 and 4. The
    // negative level is handed down unchanged.
    EXPECT_EQ(2, a->area->unclipLevel);
    EXPECT_EQ(3, b->area->unclipLevel);
    EXPECT_EQ(4, c->area->unclipLevel);
    EXPECT_EQ(-1, e->area->unclipLevel);
    EXPECT_TRUE(d->area->isScrollable);
    EXPECT_EQ(root->area->graph, e->area->graph);

    // A view whose parent is no view is refused.
    CView* orphan = nullptr;
    // "top" is a plain object, so the lookup of a parent view has nothing to find and the creation
    // itself fails.
    const std::vector<std::string> lines =
        linesOf(top->createChild(orphan, "ui:view", "orphan", false, nullptr, nullptr));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ("Unable to locate parent view.", lines[0]);
}

TEST_F(ViewPlacementTest, KeywordsAreExactAndFailuresCarryOneLinePerBinding)
{
    CView* v = view(root, "v", {});
    // The capital letter alone makes the keyword invalid. The chain starts with the message,
    // followed by the place that raised it and then the callers it passed through.
    const std::vector<std::string> lines = set(v, "alignment-h", "Center");
    ASSERT_LE(3u, lines.size());
    EXPECT_EQ("Invalid alignment-h 'Center'.", lines[0]);
    EXPECT_EQ(0u, lines[1].find("Sources/UI/View/CViewPlacement( ")) << lines[1];
    int bindingLines = 0;
    for (const std::string& line : lines)
        bindingLines += line.find("Sources/UI/View/CView( ") == 0 ? 1 : 0;
    EXPECT_EQ(1, bindingLines);
    EXPECT_EQ("Invalid placement 'Top'.", set(v, "placement", "Top")[0]);
    EXPECT_EQ("Invalid inline-alignment-v 'left'.", set(v, "inline-alignment-v", "left")[0]);
    // The comma operator drops the first result: an unknown match target is stored without
    // complaint and is only refused once the placement becomes "match".
    EXPECT_EQ("Invalid match 'nowhere'.", (set(v, "placement-match", "nowhere"), set(v, "placement", "match"))[0]);
    EXPECT_TRUE(set(root, "placement", "whatever").empty()) << "a root view ignores its placement";
    EXPECT_TRUE(set(v, "alignment-v", "bottom").empty());
    EXPECT_EQ(1, v->area->alignmentV);
}

TEST_F(ViewPlacementTest, SizeTextsPickTheirFormulas)
{
    CView* v = view(root, "v", {{"placement", "top"}});
    layout();
    struct Case {
        const char* text;
        int32_t mode;
        float width;
    };
    // The root is 200 wide, so 50% gives 100 and 250% is held at 200. Fixed numbers are rounded,
    // with comma or point as decimal sign: 12.5 becomes 13. Negative numbers and texts with a
    // foreign suffix such as "30px" give 0.
    const Case cases[] = {
        {"50%", CViewArea::SIZE_RATIO, 100.0f},  {"%", CViewArea::SIZE_RATIO, 0.0f},
        {"abc", CViewArea::SIZE_FIXED, 0.0f},    {"12,5", CViewArea::SIZE_FIXED, 13.0f},
        {"12.5", CViewArea::SIZE_FIXED, 13.0f},  {"-3", CViewArea::SIZE_FIXED, 0.0f},
        {"30px", CViewArea::SIZE_FIXED, 0.0f},   {"full", CViewArea::SIZE_RATIO, 200.0f},
        {"250%", CViewArea::SIZE_RATIO, 200.0f}, {"balanced", CViewArea::SIZE_BALANCED, 200.0f},
    };
    for (const Case& c : cases) {
        // There is no layout call in this loop, so the width variable has to follow the attribute
        // at once.
        EXPECT_TRUE(set(v, "width", c.text).empty()) << c.text;
        EXPECT_EQ(c.mode, v->area->widthMode) << c.text;
        EXPECT_EQ(c.width, var(v, CViewArea::VAR_WIDTH)) << c.text;
    }
    EXPECT_TRUE(set(v, "min-width", "full").empty());
    EXPECT_EQ(0.0f, var(v, CViewArea::VAR_MIN_WIDTH)) << "no full minimum: the number 0";
    set(v, "compact-width", "40");
    set(v, "compact-width", "auto");
    EXPECT_EQ(40.0f, var(v, CViewArea::VAR_COMPACT_WIDTH)) << "auto leaves the area alone";

    // full-compact turns an inline view into a strip first.
    CView* w = view(root, "w", {{"placement", "inline"}});
    // The direction decides the strip: a full-compact width leads to "top", a full-compact height
    // to "left". The placement attribute is rewritten too, not just the area's mode.
    EXPECT_TRUE(set(w, "width", "full-compact").empty());
    EXPECT_EQ("top", std::string(w->getAttr("placement").data8()));
    EXPECT_EQ(CViewArea::PLACE_TOP, w->area->placement);
    CView* h = view(root, "h", {{"placement", "inline"}});
    set(h, "height", "full-compact");
    EXPECT_EQ(CViewArea::PLACE_LEFT, h->area->placement);
}

TEST_F(ViewPlacementTest, BorderSyntax)
{
    CLogCapture log;
    struct Case {
        const char* text;
        double left, top, right, bottom;
        bool logs;
    };
    // A star adds to a side instead of replacing it: "LR5 *L1" puts 5 on left and right, then 1
    // more on the left, giving 6. Halves round away from zero, so 2.5 is 3 and -2.5 is -3. A text
    // with a bad part keeps what was read before it: "4 x" still gives 4 on each side and logs one
    // line.
    const Case cases[] = {
        {"4", 4, 4, 4, 4, false},      {"L2 R3", 2, 0, 3, 0, false},   {"LR5 *L1", 6, 0, 5, 0, false},
        {"T-1", 0, -1, 0, 0, false},   {"2.5", 3, 3, 3, 3, false},     {"-2.5", -3, -3, -3, -3, false},
        {"L", 0, 0, 0, 0, false},      {"1,5", 0, 0, 0, 0, true},      {"4 x", 4, 4, 4, 4, true},
        {"  +7  ", 7, 7, 7, 7, false}, {"b+ t1-2", 0, 0, 0, 0, false}, {"", 0, 0, 0, 0, false},
    };
    CView* v = view(root, "v", {});
    for (const Case& c : cases) {
        log.lines.clear();
        // No case expects -9, so a side the parser failed to write would show up.
        double left = -9, top = -9, right = -9, bottom = -9;
        v->parseBorder(CString(c.text), left, top, right, bottom, true, true);
        EXPECT_EQ(c.left, left) << c.text;
        EXPECT_EQ(c.top, top) << c.text;
        EXPECT_EQ(c.right, right) << c.text;
        EXPECT_EQ(c.bottom, bottom) << c.text;
        EXPECT_EQ(c.logs ? 1u : 0u, log.lines.size()) << c.text;
    }
    // A number beyond a double is no number (0); a sum beyond one leaves the side as it was.
    const std::string largest = "1" + std::string(308, '0');
    // The top value is 2e308, above the largest double of about 1.8e308, so it counts as 0. The
    // left side gets 1e308, and adding the same again would overflow, so the first value stays.
    const std::string text = "T2" + std::string(308, '0') + " L" + largest + " *L" + largest;
    double left = -9, top = -9, right = -9, bottom = -9;
    v->parseBorder(CString(text.c_str()), left, top, right, bottom, true, true);
    // Read digit by digit, the largest number is 1e308 to within the rounding of its 309 steps.
    EXPECT_NEAR(1e308, left, 1e308 * 1e-12);
    EXPECT_EQ(0.0, top);

    log.lines.clear();
    set(v, "outer-border", "4 x");
    // The syntax error goes to the log together with the view's full name, and the readable part
    // is still applied, as the next check shows.
    EXPECT_EQ(std::vector<std::string>{"Invalid border syntax: '4 x' (2) // main.v"}, log.lines);
    EXPECT_EQ(4.0f, var(v, CViewArea::VAR_OUTER_BOTTOM));
    set(v, "spread", "L1.5");
    EXPECT_EQ(1.5f, v->area->spreadLeft) << "spread is not rounded";
}

TEST_F(ViewPlacementTest, OpacityChainsMultiplyDownTheTree)
{
    CView* parent = view(root, "p", {});
    CView* child = view(parent, "c", {});
    set(parent, "opacity", "50%");
    set(child, "opacity", "0.5");
    // "50%" and "0.5" mean the same, so the child ends at 0.5 * 0.5 = 0.25.
    EXPECT_DOUBLE_EQ(0.25, child->cumulativeOpacity);
    // takeQueue empties the graph's list and hands it to the caller, who deletes it. With the
    // child's flag reset as well, what is found below comes from the next change alone.
    delete CViewAreaGraph::takeQueue(root->area->graph->redrawList);
    child->isWhollyDirty = false;
    set(parent, "opacity", "1");
    EXPECT_DOUBLE_EQ(0.5, child->cumulativeOpacity);
    CPtrArray* redraw = root->area->graph->redrawList;
    ASSERT_NE(nullptr, redraw);
    // The parent alone is queued. The child's cumulative value changes with it, but the child is
    // neither queued nor marked dirty by itself.
    EXPECT_EQ(1, redraw->count());
    EXPECT_EQ(parent->area, redraw->get(0));
    EXPECT_FALSE(child->isWhollyDirty);

    set(child, "opacity", "letters");
    // Text that is no number has opposite results: opacity falls to 0 and hides the view,
    // draw-opacity falls back to 1.
    EXPECT_EQ(0.0, child->opacity);
    set(child, "draw-opacity", "letters");
    EXPECT_EQ(1.0, child->drawOpacity);
    set(child, "opacity", "2");
    EXPECT_EQ(1.0, child->opacity);
}

TEST_F(ViewPlacementTest, InvalidationQueuesTheAreaOnce)
{
    CView* v = view(root, "v", {{"placement", "overlay"}, {"outer-border", "L10 T20"}, {"width", "50"}});
    // The layout has to run first, because the window position of the view, 10 and 20 from its
    // border, is added to the rectangles below.
    layout();
    delete CViewAreaGraph::takeQueue(root->area->graph->redrawList);
    // The limit is a width of 1e-5: just below it nothing is queued, and exactly at it the
    // rectangle counts.
    v->invalidateRect(CRealRect{1, 1, 0.000009, 5});
    EXPECT_EQ(nullptr, root->area->graph->redrawList);
    v->invalidateRect(CRealRect{1, 2, 0.00001, 5});
    ASSERT_EQ(1, v->dirtyRects.count());
    EXPECT_EQ(11.0, v->dirtyRects[0].x) << "view coordinates become window coordinates";
    EXPECT_EQ(22.0, v->dirtyRects[0].y);
    v->invalidate();
    v->invalidate();
    // One entry serves the rectangle and both full invalidations, since an area already waiting is
    // not queued again.
    EXPECT_EQ(1, root->area->graph->redrawList->count());
    v->invalidateRect(CRealRect{1, 2, 3, 4});
    EXPECT_EQ(1, v->dirtyRects.count()) << "wholly dirty with a rectangle pending";
}

TEST_F(ViewPlacementTest, DisablingRunsMouseExitOncePerChange)
{
    CView* parent = view(root, "p", {});
    CView* child = view(parent, "c", {});
    set(parent, "is-disabled", "true");
    set(parent, "is-disabled", "true");
    // Two equal settings are one change, hence one run. The child shares the class and its handler
    // but adds none: it is disabled through its parent without its own flag being set.
    EXPECT_EQ(1, g_mouseExits);
    EXPECT_TRUE(child->isDisabledInTree());
    EXPECT_FALSE(child->isDisabled);
    // The child has to be drawn again too, as its look depends on the disabled state above it.
    EXPECT_TRUE(child->isWhollyDirty);
    set(parent, "is-visible", "false");
    // Visibility is kept in the opposite attribute: is-visible "false" is stored as is-hidden 1.
    EXPECT_EQ(1, parent->getAttrInt("is-hidden"));
    EXPECT_FALSE(child->area->isEffectiveVisible);
}

TEST_F(ViewPlacementTest, ZIndexRule)
{
    CView* first = view(root, "first", {});
    CView* second = view(root, "second", {{"z-index", "5"}});
    CView* inner = view(first, "inner", {});
    CView* dynamic = view(first, "dyn", {{"is-dynamic", "true"}});
    // The number is an offset from the view named by the path. From "below", the first ^ is
    // "first" and the second is the root, so the result is one under "second".
    CView* below = view(first, "below", {{"z-index", "-1 ^.^.second"}});
    // Under the root each child gets its own band of 100000, which leaves room for its
    // descendants. Deeper down a view adds its number among its siblings and 1000, or 1500 if
    // dynamic: "inner" is 101001 + 1 + 1000 = 102002.
    EXPECT_EQ(100000 + 1 + 1000, first->zIndex);
    EXPECT_EQ(200000 + 2 + 1000 + 5, second->zIndex);
    EXPECT_EQ(first->zIndex + 1 + 1000, inner->zIndex);
    EXPECT_EQ(first->zIndex + 2 + 1500, dynamic->zIndex);
    EXPECT_EQ(second->zIndex - 1, below->zIndex);

    CLogCapture log;
    CView* lost = view(first, "lost", {{"z-index", "3 ^.nothing"}});
    // The 3 is dropped together with the target that was not found. The creation still succeeds
    // and the failure appears only in the log.
    EXPECT_EQ(first->zIndex + 4 + 1000, lost->zIndex) << "the default, the text being no integer";
    EXPECT_EQ(std::vector<std::string>{"Z-index target not found: ^.nothing // main.first.lost"}, log.lines);
    CView* huge = view(first, "huge", {{"z-index", "2147483647"}});
    EXPECT_EQ(2147483647, huge->zIndex) << "clamped, not wrapped";
}

TEST_F(ViewPlacementTest, AutoRatioFollowsTheContent)
{
    CView* pane = view(root, "pane",
                       {{"placement", "overlay"},
                        {"is-scrollable", "true"},
                        {"is-auto-ratio", "true"},
                        {"width", "100"},
                        {"height", "50"},
                        {"compact-width", "200"},
                        {"compact-height", "40"},
                        {"offset-x", "0.8"}});
    layout();
    // The ratio is visible size over content size: 100 / 200 = 0.5 across, while 50 / 40 down is
    // held at 1.
    EXPECT_DOUBLE_EQ(0.5, pane->getAttrDouble("ratio-x"));
    EXPECT_DOUBLE_EQ(1.0, pane->getAttrDouble("ratio-y"));
    // The requested 0.8 is cut to 0.5, because at a ratio of 0.5 only the other half of the
    // content is left to scroll through.
    EXPECT_DOUBLE_EQ(0.5, pane->getAttrDouble("offset-x"));
    EXPECT_FLOAT_EQ(0.5f, var(pane, CViewArea::VAR_RATIO_X));
    EXPECT_FLOAT_EQ(0.5f, var(pane, CViewArea::VAR_OFFSET_X));
    // A content change alone moves no rectangle: the view asks to be reported again.
    set(pane, "compact-width", "100.5");
    pane->area->forceNotify();
    layout();
    // 100 / 100.5 is about 0.995, so the content counts as fitting.
    EXPECT_DOUBLE_EQ(1.0, pane->getAttrDouble("ratio-x")) << "above 0.99 counts as 1";
}

} // namespace
} // namespace qor
