// The product's global settings window as "UserInterface.xml" describes it: three one-point
// horizontal sliders (control surfaces in slider mode) that show the shared mouse settings and
// follow them when they change.
#include "EditorTreeFixture.h"

#include "Core/CAttrMap.h"
#include "Core/CSharedAttribute.h"
#include "Core/Platform/PlatformWindow.h"
#include "UI/Surface/CControlSurface.h"
#include "UI/Window/CWindowRenderer.h"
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
    EXPECT_TRUE(pumpUntil([&] { return std::abs(surface->layerAt(0)->points[0].x - 0.3) < 1e-9; }));

    toggleWindow();
    platform::pumpThreadMessages();
}

} // namespace
} // namespace qor::test
