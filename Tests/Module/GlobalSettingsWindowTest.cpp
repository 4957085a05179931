// The product's global settings window as "UserInterface.xml" describes it: three one-point
// horizontal sliders (control surfaces in slider mode) that show the shared mouse settings and
// follow them when they change.
#include "EditorTreeFixture.h"

#include "Core/CAttrMap.h"
#include "Core/CSharedAttribute.h"
#include "Core/Platform/PlatformInput.h"
#include "Core/Platform/PlatformUIWindow.h"
#include "Core/Platform/PlatformWindow.h"
#include "UI/Meters/CRuler.h"
#include "UI/Surface/CControlSurface.h"
#include "UI/Window/CWindowRenderer.h"
#include "UI/Window/CWindowSharedData.h"
#include "UI/Window/WindowPointerInput.h"
#include "MessagePump.h"

#include <cmath>
#include <string>

namespace qor::test {
namespace {

class GlobalSettingsWindowTest : public EditorTreeTest {
protected:
    GlobalSettingsWindowTest() : EditorTreeTest("global-settings-window") {}

    // Opens the window from the main window's settings button, or closes it again; its renderer
    // while it is open.
    CWindowRenderer* toggleWindow()
    {
        CAttrMap args;
        args[CString("popup-tag")].setFromText("ui:win-global-settings");
        CView* opener = view("ui.main-window.button-row.settings");
        if (opener == nullptr)
            return nullptr;
        EXPECT_EQ("", firstLine(opener->runEvent(CString("popup-toggle"), args)));
        return dynamic_cast<CWindowRenderer*>(root->findObjectByPath(opener->popupWindowName));
    }
    CSharedAttribute* setting(const char* name)
    {
        const std::string path = std::string("ui.global-data.") + name;
        auto* found = dynamic_cast<CSharedAttribute*>(root->findObjectByPath(CString(path.c_str())));
        EXPECT_NE(nullptr, found) << path;
        return found;
    }
    double valueOf(const char* name) { return setting(name)->getAttrDouble(CString(name)); }
    // Pointer input through the window's renderer (window pixels).
    void send(CWindowRenderer* renderer, const char* event, double x, double y,
              std::initializer_list<std::pair<const char*, int>> ints)
    {
        ASSERT_EQ("", firstLine(sendPointerInput(*renderer, event, x, y, ints))) << event;
        // A release puts the pointer back on the knob and ignores the move the system makes of
        // that; the stand-in makes none.
        pointerWarpFlag() = false;
    }
};

TEST_F(GlobalSettingsWindowTest, EachSliderShowsAndFollowsItsSetting)
{
    CWindowRenderer* renderer = toggleWindow();
    ASSERT_NE(nullptr, renderer);
    CView* windowRoot = renderer->rootView;
    const struct {
        const char* setting;
        double value;
    } rows[] = {{"drag-precision", 0.8}, {"shift-key-precision", 0.5}, {"mouse-wheel-precision", 0.5}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.setting);
        const std::string path = std::string(".c.") + row.setting + ".slider.surface";
        auto* surface = dynamic_cast<CControlSurface*>(windowRoot->findObjectByPath(CString(path.c_str())));
        ASSERT_NE(nullptr, surface);
        EXPECT_TRUE(surface->sliderMode);
        ASSERT_EQ(surface->layers.size(), 1u);
        const CControlSurfaceRecord& layer = *surface->layerAt(0);
        ASSERT_EQ(layer.pointCount, 1);
        EXPECT_NEAR(layer.points[0].x, row.value, 1e-9);
        EXPECT_EQ(layer.points[0].y, 0.5);
        EXPECT_EQ(surface->sliderCount, 1);
        EXPECT_EQ(surface->hitRecords[0].colorName, CString("CSSliderBar"));
    }

    // A new value of the setting (from this or any other editor) moves its knob.
    auto* setting = dynamic_cast<CSharedAttribute*>(root->findObjectByPath(CString("ui.global-data.drag-precision")));
    ASSERT_NE(nullptr, setting);
    ASSERT_EQ("", firstLine(setting->save(CString("0.3"))));
    auto* surface =
        dynamic_cast<CControlSurface*>(windowRoot->findObjectByPath(CString(".c.drag-precision.slider.surface")));
    EXPECT_TRUE(pumpUntil([&] { return std::abs(surface->layerAt(0)->points[0].x - 0.3) < 1e-4; }));

    toggleWindow();
    platform::pumpThreadMessages();
}

// Under each slider the surface keeps its hairlines view: as wide as the slider's bar and centred on
// the knob, with the rulers "ruler1" and "ruler2" left and right of its centre view. The surfaces
// name no "min-max", so the rulers keep the range 0 to 1, scaled over the slider's graph; its two
// ends alone would be a dash in the top and bottom rows beside the knob, so the rulers draw neither
// hairlines nor labels.
TEST_F(GlobalSettingsWindowTest, EachSliderKeepsTwoHairlineRulersBesideItsKnob)
{
    CWindowRenderer* renderer = toggleWindow();
    ASSERT_NE(nullptr, renderer);
    for (const char* row : {"drag-precision", "shift-key-precision", "mouse-wheel-precision"}) {
        SCOPED_TRACE(row);
        const std::string path = std::string(".c.") + row + ".slider.surface";
        auto* surface = dynamic_cast<CControlSurface*>(renderer->rootView->findObjectByPath(CString(path.c_str())));
        ASSERT_NE(nullptr, surface);
        ASSERT_EQ(surface->sliderCount, 1);
        ASSERT_EQ(surface->hairlines.size(), 1u);
        CView* hairlines = surface->hairlines[0];
        ASSERT_NE(nullptr, hairlines);
        auto* center = dynamic_cast<CView*>(hairlines->findObjectByPath(CString(".center")));
        auto* left = dynamic_cast<CRuler*>(hairlines->findObjectByPath(CString(".ruler1")));
        auto* right = dynamic_cast<CRuler*>(hairlines->findObjectByPath(CString(".ruler2")));
        ASSERT_NE(nullptr, center);
        ASSERT_NE(nullptr, left);
        ASSERT_NE(nullptr, right);
        EXPECT_EQ(surface->rulers, (std::vector<CRuler*>{left, right}));
        // The rulers' thickness comes out of the view; the knob sits in its middle.
        const CSSlider& slider = surface->sliders[0];
        EXPECT_TRUE(pumpUntil([&] { return std::abs(hairlines->totalRect.width - slider.barWidth) < 1.0; }))
            << hairlines->totalRect.width << " for a bar of " << slider.barWidth;
        EXPECT_NEAR(hairlines->totalRect.x + slider.barWidth / 2.0, slider.knobX - 0.5, 1.0);
        EXPECT_NEAR(center->totalRect.width, slider.barWidth - 20.0, 1.0);
        EXPECT_NEAR(center->totalRect.x, hairlines->totalRect.x + 10.0, 1.0);

        for (CRuler* ruler : {left, right}) {
            SCOPED_TRACE(ruler == left ? "ruler1" : "ruler2");
            EXPECT_TRUE(ruler->isScaleEndsExternal);
            EXPECT_EQ(ruler->scale.start, surface->plotY);
            EXPECT_EQ(ruler->scale.end, surface->plotY + surface->plotHeight - 1.0);
            EXPECT_EQ(ruler->scale.min, 0.0);
            EXPECT_EQ(ruler->scale.max, 1.0);
            EXPECT_TRUE(ruler->labelViews.empty());
            EXPECT_FALSE(ruler->isShowHairlines);
            EXPECT_FALSE(ruler->prepareToPaint()); // nothing to paint
        }
    }
    toggleWindow();
    platform::pumpThreadMessages();
}

// Each slider drags (Shift: with the fine precision of "shift-key-precision") and takes the wheel
// (Shift: finer); the setting follows at once. The setting keeps four decimals.
TEST_F(GlobalSettingsWindowTest, ASliderDragsAndTakesTheWheel)
{
    CWindowRenderer* renderer = toggleWindow();
    ASSERT_NE(nullptr, renderer);
    auto* surface = dynamic_cast<CControlSurface*>(
        renderer->rootView->findObjectByPath(CString(".c.drag-precision.slider.surface")));
    ASSERT_NE(nullptr, surface);
    ASSERT_EQ(surface->sliderCount, 1);
    const double start = valueOf("drag-precision");
    const double width = surface->plotWidth;
    const double fine = 1.0 / (1.5 * std::pow(20.0 / 3.0, valueOf("shift-key-precision")));
    const double wheel = 0.2 * std::pow(0.025, valueOf("mouse-wheel-precision"));
    const double y = surface->sliders[0].knobY;
    struct Row {
        const char* name;
        int shift;
        double expected;
    } rows[] = {{"drag", 0, start - 20.0 / width}, {"shift drag", 1, start - 20.0 / width - 20.0 * fine / width}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const double x = surface->sliders[0].knobX;
        send(renderer, "mouse-move", x, y, {});
        send(renderer, "mouse-button", x, y, {{"button", 'L'}, {"is-button-down", 1}});
        send(renderer, "mouse-move", x - 10.0, y, {{"is-button-l", 1}, {"is-shift", row.shift}});
        send(renderer, "mouse-move", x - 20.0, y, {{"is-button-l", 1}, {"is-shift", row.shift}});
        send(renderer, "mouse-button", x - 20.0, y, {{"button", 'L'}, {"is-button-down", 0}});
        EXPECT_TRUE(pumpUntil([&] { return std::abs(valueOf("drag-precision") - row.expected) < 1e-4; }))
            << valueOf("drag-precision");
        // The slider's selection lasts only while the button is down.
        EXPECT_TRUE(surface->selection.empty());
    }

    const double before = valueOf("drag-precision");
    const double knob = surface->sliders[0].knobX;
    send(renderer, "mouse-move", knob, y, {});
    send(renderer, "mouse-move", knob, y, {{"delta", 120}});
    EXPECT_TRUE(pumpUntil([&] { return std::abs(valueOf("drag-precision") - (before + wheel)) < 1e-4; }))
        << valueOf("drag-precision");
    send(renderer, "mouse-move", knob, y, {{"delta", -120}, {"is-shift", 1}});
    EXPECT_TRUE(pumpUntil([&] { return std::abs(valueOf("drag-precision") - (before + wheel - wheel * fine)) < 1e-4; }))
        << valueOf("drag-precision");

    ASSERT_EQ("", firstLine(setting("drag-precision")->save(CString("0.8"))));
    EXPECT_TRUE(pumpUntil([&] { return std::abs(valueOf("drag-precision") - 0.8) < 1e-4; }));
    toggleWindow();
    platform::pumpThreadMessages();
}

// The same sliders with the system's own mouse input (SendInput under Wine): the pointer moved onto a
// knob, a drag of 20 pixels to the left and a wheel notch reach the window through its window
// procedure. The headless stand-in has no mouse to inject into, so it skips.
TEST_F(GlobalSettingsWindowTest, ASliderFollowsInjectedMouseInput)
{
    CWindowRenderer* renderer = toggleWindow();
    ASSERT_NE(nullptr, renderer);
    ASSERT_NE(nullptr, renderer->windowHandle);
    auto* surface = dynamic_cast<CControlSurface*>(
        renderer->rootView->findObjectByPath(CString(".c.drag-precision.slider.surface")));
    ASSERT_NE(nullptr, surface);
    ASSERT_EQ(surface->sliderCount, 1);
    platform::pumpThreadMessages();

    // The window is a popup without a frame: its client area starts at its outer corner.
    platform::PixelRect rect;
    ASSERT_TRUE(platform::getWindowRect(renderer->windowHandle, rect));
    const int knobX = rect.left + static_cast<int>(std::lround(surface->sliders[0].knobX));
    const int knobY = rect.top + static_cast<int>(std::lround(surface->sliders[0].knobY));
    if (!platform::injectMouse(platform::MouseInput::Move, knobX, knobY))
        GTEST_SKIP() << "no system mouse input to inject into";
    // The window procedure starts tracking the pointer at its first move; another process's window
    // above the knob would take the input instead.
    ASSERT_TRUE(pumpUntil([&] { return renderer->isMouseTracked; })) << "the pointer's move did not reach the window";

    const double start = valueOf("drag-precision");
    const double width = surface->plotWidth;
    ASSERT_TRUE(platform::injectMouse(platform::MouseInput::LeftDown, knobX, knobY));
    platform::pumpThreadMessages();
    ASSERT_TRUE(platform::injectMouse(platform::MouseInput::Move, knobX - 10, knobY));
    platform::pumpThreadMessages();
    ASSERT_TRUE(platform::injectMouse(platform::MouseInput::Move, knobX - 20, knobY));
    platform::pumpThreadMessages();
    ASSERT_TRUE(platform::injectMouse(platform::MouseInput::LeftUp, knobX - 20, knobY));
    EXPECT_TRUE(pumpUntil([&] { return std::abs(valueOf("drag-precision") - (start - 20.0 / width)) < 1e-3; }))
        << "from " << start << " to " << valueOf("drag-precision");
    pumpFor(50);
    EXPECT_TRUE(surface->selection.empty());

    // One notch away from the user over the knob raises the setting by one wheel step.
    const double before = valueOf("drag-precision");
    const double wheel = 0.2 * std::pow(0.025, valueOf("mouse-wheel-precision"));
    const int knobNow = rect.left + static_cast<int>(std::lround(surface->sliders[0].knobX));
    ASSERT_TRUE(platform::injectMouse(platform::MouseInput::Move, knobNow, knobY));
    platform::pumpThreadMessages();
    ASSERT_TRUE(platform::injectMouse(platform::MouseInput::Wheel, knobNow, knobY, 120));
    EXPECT_TRUE(pumpUntil([&] { return std::abs(valueOf("drag-precision") - (before + wheel)) < 1e-4; }))
        << "from " << before << " to " << valueOf("drag-precision");

    ASSERT_EQ("", firstLine(setting("drag-precision")->save(CString("0.8"))));
    EXPECT_TRUE(pumpUntil([&] { return std::abs(valueOf("drag-precision") - 0.8) < 1e-4; }));
    toggleWindow();
    platform::pumpThreadMessages();
}

} // namespace
} // namespace qor::test
