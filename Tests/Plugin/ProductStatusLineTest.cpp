// The status lines of the product's windows as a user meets them: the effect from its entry point
// in our test host, the editor from effEditOpen over the module's own description and skin, at each
// UI scale the settings window offers (chosen there with its scale buttons and taken, as the button's
// hint says, when the host starts the plug-in again). Each window that has a status line is opened
// by a click on its opener, the pointer is moved over every view of it that has a hint, through the
// window's own input, and the hint the status line then shows must be laid out whole inside the
// line's text view: no glyph past the view's right edge or its clip (a glyph cut there is not
// drawn at all), no line above or below the view.
#include "ProductEditorTestSupport.h"

#include "TestText.h"

#include "Core/Platform/PlatformWindow.h"
#include "Other/CImage.h"
#include "Other/CImageLayer.h"
#include "UI/Layout/CViewArea.h"
#include "UI/Text/CTextGlyph.h"
#include "UI/Text/CTextLine.h"
#include "UI/Text/CTextParagraph.h"
#include "UI/Text/CTextView.h"
#include "UI/Text/CTextWrapper.h"
#include "UI/Window/CWindowRenderer.h"
#include "UI/Window/CWindowSharedData.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace qor::test::product_status_line {
namespace {

class ProductStatusLineTest : public ProductEditorClockedTest {
protected:
    static void SetUpTestSuite() { startModule(nullptr, "vst-product-status-line"); }

    // The text view that shows the status line's text: the first below the status object.
    static CTextView* statusText(CView& status)
    {
        for (int i = 0; i < status.children.count(); ++i) {
            auto* child = dynamic_cast<CView*>(status.children.getAs<CObject>(i));
            if (child == nullptr)
                continue;
            if (auto* text = dynamic_cast<CTextView*>(child))
                return text;
            if (CTextView* text = statusText(*child))
                return text;
        }
        return nullptr;
    }
    // The lowest bottom edge (window pixels) of the shown views below a view that draw something
    // of the window's content: those with a picture of the skin (frames, panels, buttons,
    // pictures and their shadows) and those without shown views of their own (texts, controls).
    static double contentBottom(const CView& view, const CView* root)
    {
        if (view.rootView != root || view.area == nullptr || !view.area->isVisible)
            return 0.0;
        double bottom = 0.0;
        bool leaf = true;
        for (int i = 0; i < view.children.count(); ++i) {
            if (auto* child = dynamic_cast<const CView*>(view.children.getAs<CObject>(i))) {
                if (child->rootView == root && child->area != nullptr && child->area->isVisible) {
                    leaf = false;
                    bottom = std::max(bottom, contentBottom(*child, root));
                }
            }
        }
        if (leaf || !view.getAttr(CString("image-set")).isEmpty())
            bottom = std::max(bottom, view.windowRect.y + view.windowRect.height);
        return bottom;
    }
    // The views of a window (not of the windows it opened) that are shown and carry a hint.
    static void collectHinted(CView& view, const CView* root, std::vector<CView*>& out)
    {
        if (view.rootView != root || view.area == nullptr || !view.area->isVisible)
            return;
        if (!view.hint.isEmpty())
            out.push_back(&view);
        for (int i = 0; i < view.children.count(); ++i)
            if (auto* child = dynamic_cast<CView*>(view.children.getAs<CObject>(i)))
                collectHinted(*child, root, out);
    }
    // The hint the window shows with the pointer at a point of it (window pixels): that of the view
    // its input finds there for a hint, or of that view's nearest ancestor with one.
    static std::string hintAt(CWindowRenderer& window, double x, double y)
    {
        CWindowSharedData* shared = window.sharedData.get();
        if (shared == nullptr)
            return "";
        CView* under = shared->findViewAt(window.actualX + x, window.actualY + y, true);
        while (under != nullptr && under->hint.isEmpty())
            under = under->parentView;
        return under != nullptr ? text8(under->hint) : "";
    }
    // A point of the view (window pixels) at which the window shows the view's hint.
    static bool pointShowingHint(CWindowRenderer& window, const CView& view, double& x, double& y)
    {
        if (window.updateActualPosition() != nullptr)
            return false;
        const std::string hint = text8(view.hint);
        const CRealRect& r = view.windowRect;
        for (double py = std::ceil(r.y) + 1.0; py < r.y + r.height - 1.0; py += 2.0) {
            for (double px = std::ceil(r.x) + 1.0; px < r.x + r.width - 1.0; px += 2.0) {
                if (hintAt(window, px, py) == hint) {
                    x = px;
                    y = py;
                    return true;
                }
            }
        }
        return false;
    }

    // Every glyph the text view has laid out is drawn whole, line by line: the advance of the
    // line's last glyph (which holds one pixel of spacing after its ink) ends within the view's
    // width and its clip at the pixel the view draws the glyph at; the line, and every glyph's
    // picture on it, lies within the view's height and its clip.
    static void expectLaidOutInside(CTextView& text)
    {
        CTextWrapper& doc = *text.wrapper;
        doc.layout();
        const CRealRect& clip = text.area->clipRect;
        const double right = std::ceil(std::min(text.totalRect.x + text.totalRect.width, clip.x + clip.width));
        const double top = std::floor(std::max(text.totalRect.y, clip.y));
        const double bottom = std::ceil(std::min(text.totalRect.y + text.totalRect.height, clip.y + clip.height));
        int glyphs = 0;
        for (int32_t p = 0; p < doc.paragraphCount(); ++p) {
            const CTextParagraph& paragraph = *doc.getParagraph(p);
            for (int32_t l = 0; l < paragraph.lineCount(); ++l) {
                SCOPED_TRACE("line " + std::to_string(l) + " of " + text8(paragraph.text));
                const CTextLine& line = *paragraph.line(l);
                const double lineTop = std::round(text.totalRect.y) + line.y;
                EXPECT_GE(lineTop, top);
                EXPECT_LE(lineTop + line.height, bottom);
                double x = text.totalRect.x + line.x;
                double inkRight = 0.0, inkTop = lineTop, inkBottom = lineTop;
                for (const CTextGlyph& glyph : line.glyphs) {
                    ++glyphs;
                    inkRight = std::max(inkRight, std::floor(x + 0.5) + glyph.advance - 1.0);
                    const double origin = std::round(lineTop + line.baselineShift + glyph.yOffset);
                    for (int i = 0; i < glyph.range->layers.count(); ++i) {
                        const CImageLayerGeometry& g = glyph.range->layers[i].geometry;
                        if (g.width <= 0 || g.height <= 0)
                            continue;
                        inkTop = std::min(inkTop, origin + g.y);
                        inkBottom = std::max(inkBottom, origin + g.y + g.height);
                    }
                    x += glyph.advance + (glyph.isSpace ? line.justifyGap : 0.0);
                }
                EXPECT_LE(inkRight, right) << "a glyph runs past the right edge";
                EXPECT_GE(inkTop, top) << "a glyph runs past the top edge";
                EXPECT_LE(inkBottom, bottom) << "a glyph runs past the bottom edge";
            }
        }
        EXPECT_GT(glyphs, 0) << "the line shows nothing";
    }

    // Points at each view of the window that has a hint, as the user moves the pointer over it,
    // and checks that its window's status line shows the hint whole. Returns how many it showed.
    int expectEveryHintWhole(CWindowRenderer& window)
    {
        CView* root = window.rootView;
        std::vector<CView*> hinted;
        collectHinted(*root, root, hinted);
        if (hinted.empty())
            return 0;
        const std::string statusPath = "." + text8(root->getAttr(CString("window-status-path")));
        auto* status = find<CView>(root, statusPath);
        CTextView* line = status != nullptr ? statusText(*status) : nullptr;
        EXPECT_NE(nullptr, line) << "no text view in the status line";
        if (line == nullptr || line->parentView == nullptr)
            return 0;
        EXPECT_TRUE(line->area != nullptr && line->area->isVisible) << "the status line is shown";
        auto* content = find<CView>(root, ".c");
        if (content == nullptr)
            return 0;
        const double bottom = contentBottom(*content, root);
        const CRealRect atRest = line->parentView->totalRect;
        int shown = 0;
        for (CView* view : hinted) {
            SCOPED_TRACE(text8(view->fullName));
            double x = 0.0, y = 0.0;
            if (!pointShowingHint(window, *view, x, y)) {
                ADD_FAILURE() << "no point of the view shows its hint";
                continue;
            }
            send(window, "mouse-move", x, y);
            settle();
            EXPECT_EQ("", firstLine(root->updateLayout()));
            EXPECT_EQ("", firstLine(window.render()));
            EXPECT_EQ(text8(view->hint), text8(status->getAttr(CString("title"))));
            EXPECT_EQ(text8(view->hint), text8(line->getAttr(CString("title"))));
            expectLaidOutInside(*line);
            // A line grown for a long hint takes room under the content only: it covers none of
            // it, and the pointer stays over the view that gave the hint.
            EXPECT_GE(line->parentView->totalRect.y, bottom - 1e-3) << "the status line covers the content";
            EXPECT_EQ(text8(view->hint), hintAt(window, x, y));
            ++shown;
        }
        // With the pointer gone the line is empty and one line high again, as it was.
        send(window, "mouse-move", -40.0, -40.0);
        settle();
        EXPECT_EQ("", firstLine(root->updateLayout()));
        EXPECT_EQ("", text8(status->getAttr(CString("title"))));
        const CRealRect& after = line->parentView->totalRect;
        EXPECT_TRUE(after.x == atRest.x && after.y == atRest.y && after.width == atRest.width &&
                    after.height == atRest.height)
            << "the line keeps the height of its last hint";
        return shown;
    }
};

// At 80 %, 125 % and 100 % (the last, so the suite ends at the default scale), each hint of each
// window that has a status line shows whole in the window's status line: the main window and each
// window opened from it as the user opens it.
TEST_F(ProductStatusLineTest, EveryHintShowsWholeInItsWindowsStatusLineAtEachScale)
{
    for (const UiScaleButton& s : kUiScaleButtons) {
        SCOPED_TRACE("UI scale " + std::to_string(s.scale));
        restartAtScale(s.button, s.scale);
        if (HasFatalFailure())
            return;
        {
            SCOPED_TRACE("main window");
            EXPECT_GT(expectEveryHintWhole(mainWindow()), 0);
        }
        for (const OpenedWindow& row : kOpenedWindows) {
            SCOPED_TRACE(row.name);
            ASSERT_NO_FATAL_FAILURE(
                withOpenedWindow(row, [this](CWindowRenderer& window) { expectEveryHintWhole(window); }));
        }
        host.closeEditor();
    }
    EXPECT_TRUE(fatalWindows().empty());
}

} // namespace
} // namespace qor::test::product_status_line
