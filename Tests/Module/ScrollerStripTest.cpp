// The product's scroller strips ("ui:scroller-h", "ui:scroller-v") in a scrollable view of the
// main window: closed while everything shows, opened by their bars to the strip size that the
// scrollable view then keeps free, the buttons scrolling through the bar, and the strips drawn
// from the skin (a picture kept for review).
#include "EditorTreeFixture.h"

#include "Core/StreamTestFolder.h"

#include "CWindowSnapshot.h"
#include "UI/Controls/CScrollerBar.h"
#include "UI/Layout/CViewArea.h"
#include "UI/Window/CLinearBitmap.h"
#include "UI/Window/CSectorMap.h"
#include "UI/Window/CWindowRenderer.h"
#include "UI/Window/TestUiClock.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace qor::test {
namespace {

class ScrollerStripTest : public EditorTreeTest {
protected:
    ScrollerStripTest() : EditorTreeTest("scroller-strip") {}

    CObject* make(CObject* parent, const char* tag, const char* name,
                  std::initializer_list<std::pair<const char*, const char*>> attrs)
    {
        CAttrMap args;
        for (const auto& [key, value] : attrs)
            args.findOrInsert(CString(key))->value.setFromText(value);
        CObject* made = nullptr;
        EXPECT_EQ("", firstLine(parent->createChild(made, CString(tag), CString(name), false, nullptr, &args))) << tag;
        return made;
    }
    void set(CObject* object, const char* name, const char* value)
    {
        ASSERT_EQ("", firstLine(object->setAttributeText(CString(name), CString(value), true))) << name;
    }
    void layout() { ASSERT_EQ("", firstLine(window->updateLayout())); }

    // The UI clock runs on the test's milliseconds, from 0.
    TestUiClock clock;
};

TEST_F(ScrollerStripTest, TheStripsOpenWhilePartIsHiddenAndTheirButtonsScroll)
{
    CObject* scrolled = make(window, "ui:view", "scrolled",
                             {{"placement", "overlay"},
                              {"outer-border", "L10 T10"},
                              {"width", "110"},
                              {"height", "100"},
                              {"is-scrollable", "true"}});
    ASSERT_NE(nullptr, scrolled);
    make(scrolled, "ui:scroller-h", "scroller-h", {});
    make(scrolled, "ui:scroller-v", "scroller-v", {});
    layout();
    CView* stripH = view("ui.main-window.scrolled.scroller-h");
    CView* stripV = view("ui.main-window.scrolled.scroller-v");
    auto* barH = dynamic_cast<CScrollerBar*>(view("ui.main-window.scrolled.scroller-h.bar"));
    auto* barV = dynamic_cast<CScrollerBar*>(view("ui.main-window.scrolled.scroller-v.bar"));
    ASSERT_NE(nullptr, barH);
    ASSERT_NE(nullptr, barV);
    EXPECT_TRUE(barV->isVertical);
    EXPECT_NE(nullptr, barH->scrollTimer);
    EXPECT_EQ(0.0, stripH->totalRect.height) << "closed while everything shows";

    set(scrolled, "ratio-x", "0.5");
    set(scrolled, "ratio-y", "0.25");
    // The bars open their strips in the first pass; the strips' new size is laid out in the next.
    layout();
    layout();
    EXPECT_DOUBLE_EQ(0.5, barH->ratio);
    EXPECT_DOUBLE_EQ(0.25, barV->ratio);
    EXPECT_NE(nullptr, stripH->activeStates.find(CString("shown")));
    EXPECT_EQ(22.0, stripH->totalRect.height);
    EXPECT_EQ(22.0, stripV->totalRect.width);
    auto* scrolledView = dynamic_cast<CView*>(scrolled);
    EXPECT_EQ(22.0f, scrolledView->area->var(CViewArea::VAR_SCROLLER_HEIGHT)) << "the view keeps the strip's size free";
    EXPECT_EQ(22.0f, scrolledView->area->var(CViewArea::VAR_SCROLLER_WIDTH));
    // The horizontal bar lies between its 16-wide buttons, inset by its spread, beside the
    // vertical strip.
    EXPECT_DOUBLE_EQ(110.0 - 22.0 - 2 * 16.0, barH->length());

    // The next button scrolls by a tenth at once; its release stops.
    CView* next = view("ui.main-window.scrolled.scroller-v.next");
    CAttrMap press;
    ASSERT_EQ("", firstLine(next->runEvent(CString("mouse-press"), press)));
    EXPECT_NEAR(0.1, barV->offset, 1e-12);
    EXPECT_NE(nullptr, next->activeStates.find(CString("pushed")));
    CAttrMap release;
    ASSERT_EQ("", firstLine(next->runEvent(CString("mouse-release"), release)));
    EXPECT_EQ(nullptr, next->activeStates.find(CString("pushed")));
    layout();
    EXPECT_FLOAT_EQ(0.1f, scrolledView->area->var(CViewArea::VAR_OFFSET_Y));

    // Within the bar's first second its strip opened at once (above); after it, the strip opens
    // through its state's transition (0.1 s).
    clock.at(2000);
    set(scrolled, "ratio-x", "1");
    layout();
    EXPECT_EQ(nullptr, stripH->activeStates.find(CString("shown")));
    EXPECT_EQ(0.0, stripH->totalRect.height);
    set(scrolled, "ratio-x", "0.5");
    layout();
    EXPECT_NE(nullptr, stripH->activeStates.find(CString("shown")));
    EXPECT_EQ(0.0, stripH->totalRect.height) << "opening";
    clock.at(2200);
    ASSERT_EQ("", firstLine(stripH->runEvent(CString("timer"))));
    layout();
    EXPECT_EQ(22.0, stripH->totalRect.height) << "open";

    // Through the window's input dispatch: the horizontal thumb dragged by 14 pixels of its 56,
    // the wheel turned back over the vertical bar.
    const double pressX = barH->totalRect.x + 5.0;
    const double pressY = barH->totalRect.y + 5.0;
    input("mouse-move", pressX, pressY, {});
    input("mouse-button", pressX, pressY, {{"button", 'L'}, {"is-button-down", 1}});
    EXPECT_EQ(CScrollerBar::PART_BODY, barH->pressedPart);
    input("mouse-move", pressX + 14.0, pressY, {{"is-button-l", 1}});
    input("mouse-button", pressX + 14.0, pressY, {{"button", 'L'}, {"is-button-down", 0}});
    EXPECT_EQ(CScrollerBar::PART_NONE, barH->pressedPart);
    EXPECT_NEAR(0.25, barH->offset, 1e-12);
    input("mouse-move", barV->totalRect.x + 5.0, barV->totalRect.y + 30.0, {});
    input("mouse-wheel", barV->totalRect.x + 5.0, barV->totalRect.y + 30.0, {{"delta", -120}});
    EXPECT_NEAR(0.2, barV->offset, 1e-6) << "from 0.1 as the view holds it (a float)";
    layout();

    // The picture: the window's first tile with the scrollable view's strips in it.
    if (window->sectorMap->columns() == 0) {
        ASSERT_EQ("", firstLine(window->sectorMap->resize(window, window->totalRect.width, window->totalRect.height)));
    }
    CLinearBitmap tile;
    ASSERT_EQ(nullptr, tile.resize(128, 128));
    std::memset(tile.pixels(), 40, size_t(tile.stride()) * 128);
    const CIntRect all{0, 0, 128, 128};
    for (const char* strip : {"scroller-h", "scroller-v"}) {
        for (const char* part : {"base", "prev", "next", "bar"}) {
            const std::string path = std::string("ui.main-window.scrolled.") + strip + "." + part;
            view(path.c_str())->renderTile(tile, 0, all);
        }
    }
    static streamtest::TestFolder folder("scroller-strip");
    ASSERT_EQ("", firstLine(CWindowSnapshot::writePng(tile, folder.path("strips.png"))));
    // The horizontal thumb fills half the track from its start: drawn pixels differ from the
    // background there.
    const int y = int(stripH->totalRect.y + 11.0);
    const int x = int(barH->totalRect.x + 10.0);
    EXPECT_NE(40, tile.pixels()[y * tile.stride() + 4 * x]);
}

} // namespace
} // namespace qor::test
