// The product's main window as "UserInterface.xml" dresses it: the style object follows the global
// look switches, the window's palette follows the colour scheme of the local settings, and both
// reach the open window's views at once (no reload, no new window).
#include "EditorTreeFixture.h"

#include "Other/CPalette.h"
#include "UI/View/CView.h"
#include "UI/View/CViewColorSlots.h"
#include "UI/Resources/CPaletteObject.h"

#include <gtest/gtest.h>

#include <string>

namespace qor::test {
namespace {

std::string text(const CString& value)
{
    std::string out;
    for (int i = 0; i < value.length(); ++i)
        out.push_back(static_cast<char>(value.charAt(i)));
    return out;
}

class MainWindowLookTest : public EditorTreeTest {
protected:
    MainWindowLookTest() : EditorTreeTest("main-window-look") {}

    void SetUp() override
    {
        EditorTreeTest::SetUp();
        if (HasFatalFailure())
            return;
        // A misspelt image set, colour binding or path shows up as a log line while loading.
        EXPECT_TRUE(loadLog.empty()) << loadLog.front();
        style = root->findObjectByPath(CString("ui.style"));
        ASSERT_NE(nullptr, style);
    }
    // Writes a user setting the way the settings window does: through its shared attribute.
    void setSetting(const char* path, const char* attribute, const char* value)
    {
        CObject* shared = root->findObjectByPath(CString(path));
        ASSERT_NE(nullptr, shared) << path;
        ASSERT_EQ("", firstLine(shared->setAttributeText(CString(attribute), CString(value), true)));
        ASSERT_EQ("", firstLine(window->updateLayout()));
    }
    static CPalette* palette(const char* scheme)
    {
        CString path("pal.");
        path.appendC(scheme);
        auto* object = dynamic_cast<CPaletteObject*>(CObject::sharedObject()->findObjectByPath(path));
        return object != nullptr ? object->loadedPalette() : nullptr;
    }

    CObject* style = nullptr;
};

// Loading applies the style with the default switches: the description's placeholder values give
// way to the derived ones, and the views bound to them carry those.
TEST_F(MainWindowLookTest, TheStyleStartsFromTheDefaultSwitches)
{
    EXPECT_EQ("shared::is.button", text(style->getAttr("button-image-set")));
    EXPECT_EQ("0", text(style->getAttr("title-frame-spread")));
    EXPECT_EQ("Panel", text(style->getAttr("panel-color")));
    EXPECT_EQ("PanelGradient", text(style->getAttr("panel-gradient-color")));
    EXPECT_EQ(0, style->getAttrInt("is-shadow-hidden"));
    EXPECT_DOUBLE_EQ(0.33, view("ui.main-window.c.delay.shadow")->drawOpacity);
    EXPECT_DOUBLE_EQ(1.0, view("ui.main-window.c.delay.texture")->drawOpacity);
    EXPECT_DOUBLE_EQ(0.33, view("ui.main-window.c.delay.global-light")->drawOpacity);
    EXPECT_EQ("Panel", text(view("ui.main-window.c.delay")->getAttr("color")));
    EXPECT_TRUE(view("ui.main-window.c.delay.shadow")->isAreaVisible);
}

// A global switch changed while the window is open reaches the style, every view bound to it and
// back again: shadows, the light, flat panels and textures.
TEST_F(MainWindowLookTest, GlobalLookSwitchesReachTheOpenWindow)
{
    const char* shadows[] = {"ui.main-window.c.delay.shadow", "ui.main-window.c.meters.shadow"};
    setSetting("ui.global-data.ui-shadows", "ui-shadows", "false");
    EXPECT_EQ(1, style->getAttrInt("is-shadow-hidden"));
    for (const char* path : shadows) {
        EXPECT_FALSE(view(path)->isAreaVisible) << path;
        EXPECT_DOUBLE_EQ(0.0, view(path)->drawOpacity) << path;
    }
    setSetting("ui.global-data.ui-spotlight", "ui-spotlight", "false");
    EXPECT_FALSE(view("ui.main-window.global-light")->isAreaVisible);
    EXPECT_FALSE(view("ui.main-window.c.mix.global-light")->isAreaVisible);
    EXPECT_DOUBLE_EQ(1.0, view("ui.main-window.c.mix.gradient")->drawOpacity);

    setSetting("ui.global-data.ui-textures", "ui-textures", "false");
    EXPECT_EQ("RealisticPanel", text(view("ui.main-window.c.output")->getAttr("color")));
    EXPECT_EQ("RealisticPanelGradient", text(view("ui.main-window.c.output.gradient")->getAttr("color")));
    EXPECT_DOUBLE_EQ(0.0, view("ui.main-window.c.output.texture")->drawOpacity);

    setSetting("ui.global-data.ui-flat-panels", "ui-flat-panels", "true");
    EXPECT_EQ("Panel", text(view("ui.main-window.c.output")->getAttr("color")));
    EXPECT_EQ("1", text(view("ui.main-window.window-title")->getAttr("spread")));
    EXPECT_DOUBLE_EQ(0.0, view("ui.main-window.c.phase.gradient")->drawOpacity);

    for (const char* name : {"ui-shadows", "ui-spotlight", "ui-textures"}) {
        std::string path = "ui.global-data.";
        path += name;
        setSetting(path.c_str(), name, "true");
    }
    setSetting("ui.global-data.ui-flat-panels", "ui-flat-panels", "false");
    for (const char* path : shadows) {
        EXPECT_TRUE(view(path)->isAreaVisible) << path;
        EXPECT_DOUBLE_EQ(0.33, view(path)->drawOpacity) << path;
    }
    EXPECT_TRUE(view("ui.main-window.c.mix.global-light")->isAreaVisible);
    EXPECT_EQ("Panel", text(view("ui.main-window.c.output")->getAttr("color")));
    EXPECT_EQ("0", text(view("ui.main-window.window-title")->getAttr("spread")));
}

// The window draws with the scheme of the local setting and follows a change of it: the root's
// palette switches, and a section's panel colour resolves to the new scheme's at its next lookup.
TEST_F(MainWindowLookTest, TheColourSchemeSettingRecoloursTheOpenWindow)
{
    CPalette* military = palette("Military");
    CPalette* red = palette("Red");
    ASSERT_NE(nullptr, military);
    ASSERT_NE(nullptr, red);
    ASSERT_NE(nullptr, window->colorSlots);
    EXPECT_EQ(military, window->colorSlots->palette);
    CView* section = view("ui.main-window.c.delay");
    ASSERT_NE(nullptr, section->colorSlots);
    EXPECT_EQ(military->findColor(CString("Panel"), 0.0), section->colorSlots->getColor(0));

    setSetting("ui.local-data.ui-color-scheme", "palette-name", "Red");
    EXPECT_EQ("Red", text(window->getAttr("palette")));
    EXPECT_EQ(red, window->colorSlots->palette);
    EXPECT_EQ(red->findColor(CString("Panel"), 0.0), section->colorSlots->getColor(0));
    EXPECT_NE(military->findColor(CString("Panel"), 0.0), section->colorSlots->getColor(0));

    // A scheme that does not exist keeps the window's palette (the setter reports it; the window
    // draws on as it was).
    CObject* scheme = root->findObjectByPath(CString("ui.local-data.ui-color-scheme"));
    ASSERT_NE(nullptr, scheme);
    CLogCapture log;
    delete scheme->setAttributeText(CString("palette-name"), CString("NoSuchScheme"), true);
    EXPECT_EQ(red, window->colorSlots->palette);
}

} // namespace
} // namespace qor::test
