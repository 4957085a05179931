// The product's main window as the editor snapshot draws it: the module's start-up, the tree of
// "UserInterface.xml" inside a host window of the snapshot's own, the picture of the project's
// size at the UI scale, written identically run to run.
#include "Core/SettingsTestRoots.h"
#include "Core/StreamTestFolder.h"

#include "CEditorSnapshot.h"
#include "Core/CApplication.h"
#include "Core/CErrorTrace.h"
#include "Core/CObject.h"
#include "Core/UiScale.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace qor::test {
namespace {

uint32_t bigEndian32(const std::string& bytes, size_t at)
{
    return uint32_t(uint8_t(bytes[at])) << 24 | uint32_t(uint8_t(bytes[at + 1])) << 16 |
           uint32_t(uint8_t(bytes[at + 2])) << 8 | uint8_t(bytes[at + 3]);
}

class EditorSnapshotTest : public ::testing::Test {
protected:
    EditorSnapshotTest() : settings("snapshot") {}
    void TearDown() override { uiScale = 1.0; }

    std::string run(const char* scale, CString& path, std::vector<std::pair<CString, CString>> settings = {},
                    const char* popup = "", const char* opener = "")
    {
        CEditorSnapshotOptions options;
        options.scale = CString(scale);
        options.popup = CString(popup);
        options.opener = CString(opener);
        options.settings = std::move(settings);
        return run(options, path);
    }

    // The run with those options into the test's folder; the first error line ("" for none).
    std::string run(CEditorSnapshotOptions options, CString& path)
    {
        options.outputFolder = CString(folder.folder().c_str());
        CErrorTrace* chain = CEditorSnapshot::run(options, path);
        std::string first;
        if (chain != nullptr && chain->count() > 0)
            for (int i = 0; i < chain->line(0).length(); ++i)
                first.push_back(static_cast<char>(chain->line(0).charAt(i)));
        delete chain;
        EXPECT_EQ("", first);
        EXPECT_EQ(nullptr, CObject::sharedObject()); // the run released what start-up built
        return first;
    }

    SettingsTestRoots settings;
    streamtest::TestFolder folder{"snapshot-out"};
};

TEST_F(EditorSnapshotTest, TheMainWindowSnapshotsIdenticallyRunToRun)
{
    CString path;
    run("1.0", path);
    std::string name;
    for (int i = 0; i < path.length(); ++i)
        name.push_back(static_cast<char>(path.charAt(i)));
    EXPECT_NE(std::string::npos, name.find("/main-window-Military-1.0.png")) << name;
    const std::string first = folder.get("main-window-Military-1.0.png");
    ASSERT_GT(first.size(), 24u);
    // The project's window size (UI-scale units) at scale 1.
    EXPECT_EQ(730u, bigEndian32(first, 16));
    EXPECT_EQ(384u, bigEndian32(first, 20));
    run("1.0", path);
    EXPECT_EQ(first, folder.get("main-window-Military-1.0.png"));

    // Scale 1.5 multiplies the window's size.
    run("1,5", path);
    const std::string scaled = folder.get("main-window-Military-1,5.png");
    ASSERT_GT(scaled.size(), 24u);
    EXPECT_EQ(1095u, bigEndian32(scaled, 16));
    EXPECT_EQ(576u, bigEndian32(scaled, 20));
}

// A look switch given to the run reaches the open window (the picture changes and is named after
// the switch) and goes back to its stored value afterwards, so the next plain run draws as before.
TEST_F(EditorSnapshotTest, ASettingGivenToTheRunChangesThePictureAndIsGivenBack)
{
    CString path;
    run("1.0", path);
    const std::string plain = folder.get("main-window-Military-1.0.png");
    run("1.0", path, {{CString("ui-textures"), CString("false")}, {CString("ui-shadows"), CString("false")}});
    const std::string changed = folder.get("main-window-Military-1.0-ui-textures-false-ui-shadows-false.png");
    ASSERT_GT(changed.size(), 24u);
    EXPECT_NE(plain, changed);
    run("1.0", path);
    EXPECT_EQ(plain, folder.get("main-window-Military-1.0.png"));

    CEditorSnapshotOptions unknown;
    unknown.outputFolder = CString(folder.folder().c_str());
    unknown.settings = {{CString("no-such-setting"), CString("1")}};
    CErrorTrace* chain = CEditorSnapshot::run(unknown, path);
    ASSERT_NE(nullptr, chain);
    std::string lines;
    for (int n = 0; n < chain->count(); ++n)
        for (int i = 0; i < chain->line(n).length(); ++i)
            lines.push_back(static_cast<char>(chain->line(n).charAt(i)));
    delete chain;
    EXPECT_NE(std::string::npos, lines.find("No setting 'no-such-setting' in UserInterface.xml.")) << lines;
}

// The pointer over a button, and its left button held down there, reach the window as its own
// messages: each picture differs from the plain one and from the other, and is named after it. A
// path that names no view is refused.
TEST_F(EditorSnapshotTest, HoverAndPressShowTheButtonsLooks)
{
    const char* const button = "main-window.c.delay.delay-active.button";
    CString path;
    run("1.0", path);
    const std::string plain = folder.get("main-window-Military-1.0.png");
    struct Case {
        const char* hover;
        const char* press;
        const char* file;
    };
    std::vector<std::string> pictures{plain};
    for (const Case& c : {Case{button, "", "main-window-Military-1.0-hover.png"},
                          Case{"", button, "main-window-Military-1.0-press.png"}}) {
        SCOPED_TRACE(c.file);
        CEditorSnapshotOptions options;
        options.hover = CString(c.hover);
        options.press = CString(c.press);
        run(options, path);
        const std::string picture = folder.get(c.file);
        ASSERT_GT(picture.size(), 24u);
        EXPECT_EQ(730u, bigEndian32(picture, 16));
        for (const std::string& other : pictures)
            EXPECT_NE(other, picture);
        pictures.push_back(picture);
    }

    for (const char* view : {"main-window.c.delay.no-such-button", "interface-client"}) {
        SCOPED_TRACE(view);
        CEditorSnapshotOptions options;
        options.outputFolder = CString(folder.folder().c_str());
        options.hover = CString(view);
        CErrorTrace* chain = CEditorSnapshot::run(options, path);
        ASSERT_NE(nullptr, chain);
        std::string lines;
        for (int n = 0; n < chain->count(); ++n)
            for (int i = 0; i < chain->line(n).length(); ++i)
                lines.push_back(static_cast<char>(chain->line(n).charAt(i)));
        delete chain;
        EXPECT_NE(std::string::npos, lines.find("No view '")) << lines;
    }
}

// A popup opened from a view is drawn together with the window at their places on the screen, and
// the file is named after the popup's template.
TEST_F(EditorSnapshotTest, APopupIsDrawnTogetherWithTheWindow)
{
    CString path;
    run("1.0", path);
    const std::string plain = folder.get("main-window-Military-1.0.png");
    run("1.0", path, {}, "ui:calculator", "main-window.c.delay.calculator");
    const std::string both = folder.get("calculator-Military-1.0.png");
    ASSERT_GT(both.size(), 24u);
    EXPECT_NE(plain, both);
    // The picture holds the whole main window (730 x 384) and the popup (300 x 220) beside or over it.
    EXPECT_GE(bigEndian32(both, 16), 730u);
    EXPECT_GE(bigEndian32(both, 20), 384u);
    run("1.0", path, {}, "ui:calculator", "main-window.c.delay.calculator");
    EXPECT_EQ(both, folder.get("calculator-Military-1.0.png"));
}

// A button that opens the popup wears its active look in the picture, in every run: the main
// window draws the look on a later pass than the one that paints the popup.
TEST_F(EditorSnapshotTest, TheOpenersActiveLookIsInEveryPicture)
{
    CString path;
    CEditorSnapshotOptions options;
    options.scheme = CString("Default");
    options.scale = CString("0.8");
    options.popup = CString("ui:calculator");
    // Opened from its slot, the button stays as it is.
    options.opener = CString("main-window.c.delay.calculator");
    run(options, path);
    const std::string inactive = folder.get("calculator-Default-0.8.png");
    ASSERT_GT(inactive.size(), 24u);
    options.opener = CString("main-window.c.delay.calculator.button");
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        run(options, path);
        EXPECT_NE(inactive, folder.get("calculator-Default-0.8.png"));
    }
}

// With a popup, the pointer goes to a view of the popup (under its opener) once it is open: a
// hovered and a pressed slider of the global settings each change the picture.
TEST_F(EditorSnapshotTest, HoverAndPressReachAViewOfThePopup)
{
    const char* const opener = "main-window.button-row.settings";
    const char* const slider = "main-window.button-row.settings.popup-1.c.mouse-wheel-precision.slider.surface";
    CString path;
    run("1.0", path, {}, "ui:win-global-settings", opener);
    std::vector<std::string> pictures{folder.get("win-global-settings-Military-1.0.png")};
    for (const bool press : {false, true}) {
        SCOPED_TRACE(press ? "press" : "hover");
        CEditorSnapshotOptions options;
        options.popup = CString("ui:win-global-settings");
        options.opener = CString(opener);
        (press ? options.press : options.hover) = CString(slider);
        run(options, path);
        const std::string picture = folder.get(press ? "win-global-settings-Military-1.0-press.png"
                                                     : "win-global-settings-Military-1.0-hover.png");
        ASSERT_GT(picture.size(), 24u);
        for (const std::string& other : pictures)
            EXPECT_NE(other, picture);
        pictures.push_back(picture);
    }
}

// The font sample draws one text view per font of the skin at each UI scale of the settings window,
// in a window of its own of the sample's size (720 x 158 units), without an error; each view's text
// fits the room inside its borders, its lines and their baselines inside the view, and the title's
// line is the tallest (each view has the font it names, none fell back to another).
TEST_F(EditorSnapshotTest, TheFontSampleDrawsEveryFontInsideItsViewAtEachScale)
{
    const std::tuple<const char*, double, uint32_t, uint32_t> scales[] = {
        {"0.8", 0.8, 576, 126}, {"1.0", 1.0, 720, 158}, {"1.25", 1.25, 900, 198}};
    for (const auto& [text, scale, width, height] : scales) {
        std::vector<CTextFit> fits;
        CEditorSnapshotOptions options;
        options.scale = CString(text);
        options.fontSample = true;
        options.textFits = &fits;
        CString path;
        ASSERT_EQ("", run(options, path)) << text;
        const std::string picture = folder.get(std::string("font-sample-Military-") + text + ".png");
        ASSERT_GT(picture.size(), 24u) << text;
        EXPECT_EQ(width, bigEndian32(picture, 16)) << text;
        EXPECT_EQ(height, bigEndian32(picture, 20)) << text;

        std::map<std::string, CTextFit> byFont;
        for (const CTextFit& fit : fits) {
            std::string font;
            for (int i = 0; i < fit.font.length(); ++i)
                font.push_back(static_cast<char>(fit.font.charAt(i)));
            byFont[font] = fit;
            EXPECT_GT(fit.textWidth, 100.0 * scale) << font << " at " << text;
            EXPECT_LE(fit.textWidth, fit.roomWidth) << font << " at " << text;
            EXPECT_LE(fit.textHeight, fit.roomHeight) << font << " at " << text;
            EXPECT_TRUE(fit.linesInside) << font << " at " << text;
        }
        const std::vector<std::string> fonts{"shared::font.base", "shared::font.micro", "shared::font.micro-sm",
                                             "shared::font.small", "shared::font.title"};
        ASSERT_EQ(fonts.size(), fits.size()) << text;
        for (const std::string& font : fonts)
            ASSERT_EQ(1u, byFont.count(font)) << font << " at " << text;
        for (const std::string& font : fonts) {
            if (font != "shared::font.title") {
                EXPECT_LT(byFont[font].textHeight, byFont["shared::font.title"].textHeight) << font << " at " << text;
            }
        }
    }
}

} // namespace
} // namespace qor::test
