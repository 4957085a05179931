// The product's main window as "UserInterface.xml" lays it out: the window opens exactly as large
// as its content needs at UI scale 1 (the project's window size is the root view's compact size),
// and the bars and sections sit where the finished window shows them. The snapshot's outlines of
// that tree.
#include "EditorTreeFixture.h"
#include "TestText.h"

#include "CViewOutline.h"

#include "Core/CApplication.h"
#include "Core/CErrorTrace.h"
#include "Core/CObject.h"
#include "Core/UiScale.h"
#include "Module/AppInit.h"
#include "Other/CFont.h"
#include "UI/Window/CLinearBitmap.h"
#include "UI/View/CView.h"
#include "UI/Window/CWindowRenderer.h"
#include "UI/Resources/CFontObject.h"
#include "UI/Controls/CReadOut.h"
#include "UI/Parameters/CUIParam.h"
#include "UI/Parameters/CValueList.h"
#include "UI/Text/CTextView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <tuple>
#include <utility>
#include <vector>
#include <cstring>
#include <string>

namespace qor::test {
namespace {

class MainWindowLayoutTest : public EditorTreeTest {
protected:
    MainWindowLayoutTest() : EditorTreeTest("main-window-layout") {}

    const CView* part(const char* path) const
    {
        std::string full = "ui.main-window.";
        full += path;
        return view(full.c_str());
    }
};

// The window opens at the size its root view is given: the project's "window-width" and
// "window-height" at scale 1 (the description's fallbacks while the shared tree has no project).
// A project size that differs from what the content needs fails here.
TEST_F(MainWindowLayoutTest, TheWindowOpensAtItsContentsCompactSize)
{
    const auto* renderer =
        dynamic_cast<CWindowRenderer*>(root->findObjectByPath(CString("ui.main-window.window-renderer")));
    ASSERT_NE(nullptr, renderer);
    double width = 0.0, height = 0.0;
    renderer->getContentSize(width, height);
    EXPECT_GT(window->compactWidth(), 0.0);
    EXPECT_EQ(window->compactWidth(), width);
    EXPECT_EQ(window->compactHeight(), height);
}

TEST_F(MainWindowLayoutTest, BarsFrameTheContentAndSectionsStayInside)
{
    const CRealRect all = window->totalRect;
    const CRealRect title = part("window-title")->totalRect;
    const CRealRect buttons = part("button-row")->totalRect;
    const CRealRect status = part("window-status")->totalRect;
    const CRealRect content = part("c")->totalRect;
    // Title bar on top, the row of buttons under it, the status line at the bottom, all as wide as
    // the window; the content fills what lies between.
    EXPECT_EQ(0.0, title.y);
    EXPECT_EQ(title.y + title.height, buttons.y);
    EXPECT_EQ(all.height, status.y + status.height);
    for (const CRealRect& bar : {title, buttons, status, content}) {
        EXPECT_EQ(0.0, bar.x);
        EXPECT_EQ(all.width, bar.width);
    }
    EXPECT_EQ(buttons.y + buttons.height, content.y);
    EXPECT_EQ(status.y, content.y + content.height);
    // The status line shows while hints are on.
    CObject* hints = root->findObjectByPath(CString("ui.local-data.ui-show-hints"));
    ASSERT_NE(nullptr, hints);
    EXPECT_TRUE(part("window-status")->isAreaVisible);
    ASSERT_EQ("", firstLine(hints->setAttributeText(CString("show-hints"), CString("false"), true)));
    ASSERT_EQ("", firstLine(window->updateLayout()));
    EXPECT_FALSE(part("window-status")->isAreaVisible);
    ASSERT_EQ("", firstLine(hints->setAttributeText(CString("show-hints"), CString("true"), true)));
    ASSERT_EQ("", firstLine(window->updateLayout()));
    EXPECT_TRUE(part("window-status")->isAreaVisible);
    // Every section lies inside the content, none overlaps another.
    const char* sections[] = {"c.delay", "c.phase", "c.mix", "c.output", "c.meters"};
    for (const char* a : sections) {
        const CRealRect r = part(a)->totalRect;
        EXPECT_GT(r.width, 0.0) << a;
        EXPECT_GE(r.x, content.x) << a;
        EXPECT_GE(r.y, content.y) << a;
        EXPECT_LE(r.x + r.width, content.x + content.width) << a;
        EXPECT_LE(r.y + r.height, content.y + content.height) << a;
        for (const char* b : sections) {
            const CRealRect s = part(b)->totalRect;
            const bool apart =
                r.x + r.width <= s.x || s.x + s.width <= r.x || r.y + r.height <= s.y || s.y + s.height <= r.y;
            EXPECT_TRUE(a == b || apart) << a << " overlaps " << b;
        }
    }
}

// The texts of the window: each section's title in its caption band, the instance name in its pill
// and the hint in the status line, each font's line (ascent and descent at every UI scale) within
// its band.
TEST_F(MainWindowLayoutTest, CaptionsInstanceNameAndStatusLineShowTheirTexts)
{
    const auto textOf = [&](const char* path) {
        auto* text = dynamic_cast<CTextView*>(const_cast<CView*>(part(path)));
        EXPECT_NE(nullptr, text) << path;
        std::string out;
        if (text == nullptr)
            return out;
        const CString& paragraph = text->wrapper->getParagraph(0)->text;
        for (int i = 0; i < paragraph.length(); ++i)
            out.push_back(char(paragraph.charAt(i)));
        return out;
    };
    const std::pair<const char*, const char*> sections[] = {{"c.delay", "Delay"},
                                                            {"c.phase", "Phase"},
                                                            {"c.mix", "Mix"},
                                                            {"c.output", "Output"},
                                                            {"c.meters", "Correlation"}};
    for (const auto& [section, title] : sections)
        EXPECT_EQ(std::string("[B]") + title + "[/B]", textOf((std::string(section) + ".caption.title").c_str()));
    // The instance name is a read-out of the instance-name parameter: "?" and disabled here (the
    // stand-in runs no instance, so the parameter stays inactive; the snapshots, opened through the
    // effect, show "LYR-305").
    auto* name = dynamic_cast<CReadOut*>(const_cast<CView*>(part("window-title.instance-name.name")));
    ASSERT_NE(nullptr, name);
    ASSERT_NE(nullptr, name->uiParam);
    EXPECT_EQ(CString("ui.instance-name-bridge"), name->uiParam->bridge->fullName);
    EXPECT_EQ(name->element, 0);
    EXPECT_EQ("?", textOf("window-title.instance-name.name"));
    EXPECT_TRUE(name->isDisabled);
    CView* status = const_cast<CView*>(part("window-status"));
    ASSERT_EQ("", firstLine(status->setAttributeText(CString("title"), CString("Delay of the left channel"), true)));
    EXPECT_EQ("Delay of the left channel", textOf("window-status.text"));

    // Band heights in UI-scale units: the caption 22, the instance name's pill 18, the status line
    // 18 less its inner border of 2 above and below.
    const std::tuple<const char*, const char*, double> bands[] = {
        {"c.delay.caption.title", "font.base", 22.0},
        {"window-title.instance-name.name", "font.micro", 18.0},
        {"window-status.text", "font.small", 14.0}};
    for (const auto& [path, fontPath, band] : bands) {
        auto* text = dynamic_cast<CTextView*>(const_cast<CView*>(part(path)));
        ASSERT_NE(nullptr, text) << path;
        double w = 0.0, h = 0.0;
        text->wrapper->measure(w, h);
        EXPECT_LE(h, text->totalRect.height) << path;
        auto* fonts = dynamic_cast<CFontObject*>(CObject::sharedObject()->findObjectByPath(CString(fontPath)));
        ASSERT_NE(nullptr, fonts) << fontPath;
        for (const double scale : {0.8, 1.0, 1.25}) {
            double line = 0.0;
            for (int style = 0; style < CFontObject::kStyleCount; ++style) {
                const CFont* font = fonts->font(style);
                if (font != nullptr)
                    line = std::max(line, std::round(font->ascent * scale) + std::round(font->descent * scale));
            }
            EXPECT_LE(line, band * scale) << path << " at " << scale;
        }
    }
}

// The output section's levels beside the gain knob: the widest texts the read-outs take (a level
// far down, printed with one decimal) fit their views, which stay inside the section and clear of
// each other; each channel's read-out stands on the line of its name, the difference on the line
// of the knob's read-out, and the font's line fits each row at every UI scale.
TEST_F(MainWindowLayoutTest, TheOutputLevelsFitBesideTheGainKnob)
{
    const std::string levels = "c.output.levels.";
    auto* list = dynamic_cast<CValueList*>(
        root->findObjectByPath(CString("ui.main-window.c.output.levels.output-level.control-array.values")));
    ASSERT_NE(nullptr, list);
    CStringArray widest;
    widest.add(CString("-288.8"));
    widest.add(CString("-288.8"));
    ASSERT_EQ("", firstLine(list->setValues(widest)));
    CObject* difference = root->findObjectByPath(CString("ui.main-window.c.output.levels.difference.level-meter-base"));
    ASSERT_NE(nullptr, difference);
    ASSERT_EQ("", firstLine(difference->setAttributeText(CString("sum-value"), CString("-288.8"), true)));
    ASSERT_EQ("", firstLine(window->updateLayout()));

    const CRealRect section = part("c.output")->totalRect;
    const CRealRect knob = part("c.output.output-gain")->totalRect;
    const std::pair<const char*, const char*> texts[] = {{"caption", "Level"},
                                                         {"output-level.channels.left", "L"},
                                                         {"output-level.channels.right", "R"},
                                                         {"output-level.control-array.object0.text", "-288.8"},
                                                         {"output-level.control-array.object1.text", "-288.8"},
                                                         {"difference.caption", "R-L"},
                                                         {"difference.value", "-288.8"}};
    std::vector<CRealRect> placed;
    for (const auto& [path, shown] : texts) {
        SCOPED_TRACE(path);
        auto* text = dynamic_cast<CTextView*>(const_cast<CView*>(part((levels + path).c_str())));
        ASSERT_NE(nullptr, text);
        EXPECT_EQ(shown, text8(text->getAttr(CString("title"))));
        const CRealRect r = text->totalRect;
        double w = 0.0, h = 0.0;
        text->wrapper->measure(w, h);
        EXPECT_LE(w, r.width);
        EXPECT_LE(h, r.height);
        EXPECT_GE(r.x, knob.x + knob.width);
        EXPECT_GE(r.y, knob.y);
        EXPECT_LE(r.x + r.width, section.x + section.width);
        EXPECT_LE(r.y + r.height, knob.y + knob.height);
        placed.push_back(r);
    }
    // Each name with its read-out on one line; the names apart from each other and from the caption.
    EXPECT_EQ(placed[1].y, placed[3].y);
    EXPECT_EQ(placed[2].y, placed[4].y);
    EXPECT_EQ(placed[5].y, placed[6].y);
    EXPECT_EQ(part("c.output.output-gain.knob.knob-base.readout")->totalRect.y, placed[6].y);
    for (size_t i : {0u, 1u, 2u, 5u})
        for (size_t j : {0u, 1u, 2u, 5u})
            if (i < j) {
                EXPECT_LE(placed[i].y + placed[i].height, placed[j].y) << i << " above " << j;
            }
    EXPECT_LE(placed[1].x + placed[1].width, placed[3].x);
    EXPECT_LE(placed[5].x + placed[5].width, placed[6].x);
    auto* fonts = dynamic_cast<CFontObject*>(CObject::sharedObject()->findObjectByPath(CString("font.small")));
    ASSERT_NE(nullptr, fonts);
    for (const double scale : {0.8, 1.0, 1.25}) {
        double line = 0.0;
        for (int style = 0; style < CFontObject::kStyleCount; ++style)
            if (const CFont* font = fonts->font(style))
                line = std::max(line, std::round(font->ascent * scale) + std::round(font->descent * scale));
        EXPECT_LE(line, 14.0 * scale) << scale;
    }
}

// Outlines: every visible view's rectangle edge in the outline colour, its name in the corner,
// nothing else; a hidden view is left out.
TEST_F(MainWindowLayoutTest, OutlinesMarkEveryVisibleViewsRectangleAndName)
{
    CView* status = const_cast<CView*>(part("window-status"));
    ASSERT_EQ("", firstLine(status->setAttributeText(CString("is-visible"), CString("false"), true)));
    ASSERT_EQ("", firstLine(window->updateLayout()));
    const CRealRect all = window->totalRect;
    CLinearBitmap picture;
    ASSERT_EQ(nullptr, picture.resize(int32_t(all.width), int32_t(all.height)));
    std::memset(picture.pixels(), 0, size_t(picture.stride()) * size_t(picture.height()));
    auto* fonts = dynamic_cast<CFontObject*>(CObject::sharedObject()->findObjectByPath(CString("font.micro-sm")));
    ASSERT_NE(nullptr, fonts);
    CViewOutline::draw(picture, *window, fonts->font(CFontObject::styleRegular));
    const auto pixel = [&](double x, double y) {
        const uint8_t* p = picture.pixels() + int(y) * picture.stride() + 4 * int(x);
        return (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
    };
    const uint32_t magenta = 0xff28ff;
    const CRealRect slot = part("c.delay.delay-l")->totalRect;
    // The four edges of a slot, and nothing in its middle (no name of its views reaches there).
    EXPECT_EQ(magenta, pixel(slot.x + slot.width / 2, slot.y));
    EXPECT_EQ(magenta, pixel(slot.x + slot.width / 2, slot.y + slot.height - 1));
    EXPECT_EQ(magenta, pixel(slot.x, slot.y + slot.height / 2));
    EXPECT_EQ(magenta, pixel(slot.x + slot.width - 1, slot.y + slot.height / 2));
    EXPECT_EQ(0u, pixel(slot.x + slot.width / 2, slot.y + slot.height / 2));
    // Its name: glyph pixels in the band under its top edge.
    int named = 0;
    for (int y = 2; y < 14; ++y)
        for (int x = 2; x < 30; ++x)
            named += pixel(slot.x + x, slot.y + y) != 0 ? 1 : 0;
    EXPECT_GT(named, 10);
    // The hidden status line leaves its place blank: the window's own bottom edge is all there is.
    EXPECT_EQ(0u, pixel(all.width / 2, all.height - 5));
    EXPECT_EQ(magenta, pixel(all.width / 2, all.height - 1));
}

} // namespace
} // namespace qor::test
