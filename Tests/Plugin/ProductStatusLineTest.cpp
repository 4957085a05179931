// The status lines of the product's windows as a user meets them: the effect from its entry point
// in our test host, the editor from effEditOpen over the module's own description and skin, at each
// UI scale the settings window offers (chosen there with its scale buttons and taken, as the button's
// hint says, when the host starts the plug-in again). Each window that has a status line is opened
// by a click on its opener, the pointer is moved over every view of it that has a hint, through the
// window's own input, and the hint the status line then shows must be laid out whole inside the
// line's text view: no glyph past the view's right edge or its clip (a glyph cut there is not
// drawn at all), no line above or below the view. And as the pointer goes from a view of one window
// to one of another and off the editor, as the system tells the windows, each window's status line
// shows the hint of the view under the pointer while the pointer is over it, and nothing once it has
// left it.
#include "ProductEditorTestSupport.h"

#include "MessagePump.h"
#include "TestText.h"

#include "Core/Platform/PlatformInput.h"
#include "Core/Platform/PlatformUIWindow.h"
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
#include <ostream>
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

// Where the pointer goes next: over a view of a window, onto the close button of the window it is
// over (clicked, so that the window closes under it), or off the editor to the desktop.
struct Stop {
    const char* window; // "main", "settings" or "correlation meter"; null: the desktop
    const char* view;   // below the window's root view; null: the window's close button
};

constexpr Stop kDesktop{nullptr, nullptr};
constexpr Stop kGain{"main", "c.output.output-gain.knob.knob-base"};
constexpr Stop kPrimary{"correlation meter", "c.controls.primary.param-value-selector"};
constexpr Stop kRmsTime{"settings", "c.integration-time.knob.knob-base"};
constexpr Stop kMeterClosed{"correlation meter", nullptr};

struct LeaveRow {
    const char* name;
    std::vector<Stop> stops;
    // Between two windows the system tells the window left once it handles the first move over the
    // other, after that move; a pointer that crosses the desktop on the way is told to leave first.
    bool isLeaveFirst = false;
};

void PrintTo(const LeaveRow& row, std::ostream* out)
{
    *out << row.name;
}

const LeaveRow kLeaveRows[] = {
    {"main to the correlation meter to the desktop", {kGain, kPrimary, kDesktop}},
    {"main to the correlation meter to the desktop, across the desktop", {kGain, kPrimary, kDesktop}, true},
    {"the correlation meter to main to the desktop", {kPrimary, kGain, kDesktop}},
    {"the correlation meter to main to the desktop, across the desktop", {kPrimary, kGain, kDesktop}, true},
    {"main to settings to the desktop", {kGain, kRmsTime, kDesktop}},
    {"settings to main to the desktop", {kRmsTime, kGain, kDesktop}},
    {"main to the correlation meter to settings to the desktop", {kGain, kPrimary, kRmsTime, kDesktop}},
    {"main to the correlation meter and back, then the desktop", {kGain, kPrimary, kGain, kPrimary, kDesktop}},
    {"the correlation meter closed under the pointer, then main, then the desktop",
     {kPrimary, kMeterClosed, kGain, kDesktop}},
    {"main to the correlation meter, closed under the pointer, then the desktop",
     {kGain, kPrimary, kMeterClosed, kDesktop}},
};

class ProductStatusLineLeaveTest : public ProductStatusLineTest {
protected:
    static void SetUpTestSuite() { startModule(nullptr, "vst-product-status-line-leave"); }

    CWindowRenderer* live(const std::string& name)
    {
        return name.empty()
                   ? nullptr
                   : dynamic_cast<CWindowRenderer*>(editor().editorRoot()->findObjectByPath(CString(name.c_str())));
    }
    // The text the window's status line shows.
    static std::string lineOf(CWindowRenderer& window)
    {
        CView* root = window.rootView;
        auto* status = dynamic_cast<CView*>(
            root->findObjectByPath(CString(("." + text8(root->getAttr(CString("window-status-path")))).c_str())));
        CTextView* line = status != nullptr ? statusText(*status) : nullptr;
        return line != nullptr ? text8(line->getAttr(CString("title"))) : "<no status line>";
    }
    // The system tells the window the pointer was over that the pointer left it.
    void leaveWindow()
    {
        if (CWindowRenderer* window = live(pointerWindow)) {
            ASSERT_EQ("", firstLine(window->runEvent(CString("mouse-exit"))));
        }
        pointerWindow.clear();
    }
    // The pointer goes to a point of a window (window pixels) as the row's order of the system's
    // messages has it.
    void moveTo(CWindowRenderer& window, double x, double y, bool isLeaveFirst)
    {
        const std::string name = text8(window.fullName);
        const bool isOtherWindow = name != pointerWindow;
        if (isOtherWindow && isLeaveFirst) {
            ASSERT_NO_FATAL_FAILURE(leaveWindow());
        }
        const std::string left = pointerWindow;
        send(window, "mouse-move", x, y);
        pointerWarpFlag() = false;
        if (isOtherWindow && !isLeaveFirst) {
            pointerWindow = left;
            ASSERT_NO_FATAL_FAILURE(leaveWindow());
        }
        pointerWindow = name;
    }

    std::string pointerWindow;
};

class ProductStatusLineRouteTest : public ProductStatusLineLeaveTest, public ::testing::WithParamInterface<LeaveRow> {};

// At every stop the status line of the window under the pointer shows the hint of the view there,
// and that of every other open window shows nothing: a window's line clears when the pointer leaves
// it for another window or for the desktop, and none keeps a hint once the window under the pointer
// has closed.
TEST_P(ProductStatusLineRouteTest, AWindowsStatusLineClearsWhenThePointerLeavesIt)
{
    const LeaveRow& row = GetParam();
    platform::setCursorPos(1 << 20, 1 << 20);
    ASSERT_TRUE(host.openEditor()) << host.error();
    settle();
    std::vector<std::pair<std::string, std::string>> windows{{"main", text8(mainWindow().fullName)}};
    for (const Stop& stop : row.stops) {
        if (stop.window == nullptr)
            continue;
        const std::string named(stop.window);
        if (std::any_of(windows.begin(), windows.end(), [&](const auto& w) { return w.first == named; }))
            continue;
        const char* opener = named == "settings" ? ".button-row.settings.button" : ".c.meters.correlation-meter";
        CWindowRenderer* opened = openWindow(mainWindow(), opener);
        ASSERT_NE(nullptr, opened) << named;
        windows.emplace_back(named, text8(opened->fullName));
    }
    // The clicks that opened the windows left the pointer over the main window: it leaves the editor.
    pointerWindow = text8(mainWindow().fullName);
    ASSERT_NO_FATAL_FAILURE(leaveWindow());
    settle();

    for (size_t i = 0; i < row.stops.size(); ++i) {
        const Stop& stop = row.stops[i];
        SCOPED_TRACE("stop " + std::to_string(i) + ": " + (stop.window != nullptr ? stop.window : "the desktop") + " " +
                     (stop.view != nullptr ? stop.view : ""));
        std::string underPointer, shown;
        if (stop.window == nullptr) {
            ASSERT_NO_FATAL_FAILURE(leaveWindow());
        } else {
            auto named =
                std::find_if(windows.begin(), windows.end(), [&](const auto& w) { return w.first == stop.window; });
            ASSERT_NE(windows.end(), named);
            CWindowRenderer* window = live(named->second);
            ASSERT_NE(nullptr, window) << "the window is open";
            if (stop.view == nullptr) {
                ASSERT_EQ(text8(window->fullName), pointerWindow) << "the window closes under the pointer";
                ASSERT_NO_FATAL_FAILURE(closeWindow(*window));
                windows.erase(named);
                pointerWindow.clear();
            } else {
                auto* view = find<CView>(window->rootView, std::string(".") + stop.view);
                ASSERT_NE(nullptr, view);
                double x = 0.0, y = 0.0;
                ASSERT_TRUE(pointShowingHint(*window, *view, x, y)) << "a point of the view shows its hint";
                ASSERT_NO_FATAL_FAILURE(moveTo(*window, x, y, row.isLeaveFirst));
                underPointer = named->second;
                shown = text8(view->hint);
            }
        }
        settle();
        for (const auto& [name, path] : windows) {
            CWindowRenderer* window = live(path);
            ASSERT_NE(nullptr, window) << name;
            EXPECT_EQ(path == underPointer ? shown : "", lineOf(*window)) << "the status line of " << name;
        }
    }
    host.closeEditor();
    EXPECT_TRUE(fatalWindows().empty());
}

INSTANTIATE_TEST_SUITE_P(Routes, ProductStatusLineRouteTest, ::testing::ValuesIn(kLeaveRows), rowName<LeaveRow>);

// The same under the system's own pointer (injected input, under Windows), each window told as the
// system tells it: the pointer goes from Gain straight onto the correlation meter's Primary selector,
// then to a point of the desktop that no window of the editor covers.
TEST_F(ProductStatusLineLeaveTest, TheSystemsPointerLeavesNoHintBehind)
{
    platform::setCursorPos(1 << 20, 1 << 20);
    ASSERT_TRUE(host.openEditor()) << host.error();
    settle();
    CWindowRenderer& mainWin = mainWindow();
    CWindowRenderer* meter = openWindow(mainWin, ".c.meters.correlation-meter");
    ASSERT_NE(nullptr, meter);
    platform::PixelRect desktop, mainRect, meterRect;
    ASSERT_TRUE(platform::getDesktopRect(desktop));
    ASSERT_TRUE(platform::getWindowRect(mainWin.windowHandle, mainRect));
    ASSERT_TRUE(platform::getWindowRect(meter->windowHandle, meterRect));
    const auto isInside = [](const platform::PixelRect& r, int x, int y) {
        return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
    };
    int awayX = 0, awayY = 0;
    bool isAway = false;
    for (const int x : {desktop.left + 2, desktop.right - 3}) {
        for (const int y : {desktop.top + 2, desktop.bottom - 3}) {
            if (!isAway && !isInside(mainRect, x, y) && !isInside(meterRect, x, y)) {
                awayX = x;
                awayY = y;
                isAway = true;
            }
        }
    }
    ASSERT_TRUE(isAway) << "a corner of the desktop lies outside the editor's windows";
    if (!platform::injectMouse(platform::MouseInput::Move, awayX, awayY))
        GTEST_SKIP() << "no system mouse input to inject into";
    platform::setMouseButtonHook(nullptr);
    pumpFor(100);

    struct SystemStop {
        CWindowRenderer* window; // null: the desktop
        const char* view;
    };
    const SystemStop stops[] = {{&mainWin, kGain.view}, {meter, kPrimary.view}, {nullptr, nullptr}};
    for (const SystemStop& stop : stops) {
        SCOPED_TRACE(stop.view != nullptr ? stop.view : "the desktop");
        int x = awayX, y = awayY;
        std::string shown;
        if (stop.window != nullptr) {
            auto* view = find<CView>(stop.window->rootView, std::string(".") + stop.view);
            ASSERT_NE(nullptr, view);
            double vx = 0.0, vy = 0.0;
            ASSERT_TRUE(pointShowingHint(*stop.window, *view, vx, vy)) << "a point of the view shows its hint";
            x = static_cast<int>(std::lround(stop.window->actualX + vx));
            y = static_cast<int>(std::lround(stop.window->actualY + vy));
            shown = text8(view->hint);
        }
        ASSERT_TRUE(platform::injectMouse(platform::MouseInput::Move, x, y));
        const auto isShown = [&] {
            host.idleEditor();
            return lineOf(mainWin) == (stop.window == &mainWin ? shown : "") &&
                   lineOf(*meter) == (stop.window == meter ? shown : "") &&
                   (stop.window != nullptr || (!mainWin.isMouseTracked && !meter->isMouseTracked));
        };
        EXPECT_TRUE(pumpUntil(isShown)) << "main: \"" << lineOf(mainWin) << "\", correlation meter: \""
                                        << lineOf(*meter) << "\"";
    }
    host.closeEditor();
    EXPECT_TRUE(fatalWindows().empty());
}

} // namespace
} // namespace qor::test::product_status_line
