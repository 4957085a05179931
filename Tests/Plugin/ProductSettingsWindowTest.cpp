// The settings and correlation meter windows of the product's editor as a user meets them: the
// effect from its entry point in our test host, the editor from effEditOpen over the module's own
// description and skin, each window opened by a click on its opener in the main window, and pointer
// input delivered through the window's renderer. What is asserted is what the user sees: the check
// boxes of the settings window drawn ticked exactly while their settings are on (at opening, after
// a click, in a window opened again and in an editor that reads the settings anew from disk), the
// hint of the control under the pointer in each window's status line, and a slider of the global
// settings window whose drag an error window interrupts.
#include "ProductEditorTestSupport.h"

#include "TestText.h"

#include "Module/EditorTreeFixture.h"

#include "Plugin/CAudioWrapperVSTEditor.h"
#include "Plugin/VstEntry.h"

#include "Core/CSharedAttribute.h"
#include "Core/Platform/PlatformUIWindow.h"
#include "Core/Platform/PlatformWindow.h"
#include "UI/Controls/CButton.h"
#include "UI/Controls/CKnob.h"
#include "UI/Layout/CViewArea.h"
#include "UI/Surface/CControlSurface.h"
#include "UI/Text/CTextView.h"
#include "UI/Window/CSectorMap.h"
#include "UI/Window/CWindowRenderer.h"
#include "UI/Window/CWindowSharedData.h"
#include "UI/Window/TestUiClock.h"
#include "UI/Window/WindowPointerInput.h"

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace qor::test::product_settings {
namespace {

class ProductSettingsWindowTest : public ProductEditorClockedTest {
protected:
    static void SetUpTestSuite() { startModule(nullptr, "vst-product-settings"); }

    CSharedAttribute* setting(const char* path) { return find<CSharedAttribute>(editor().editorRoot(), path); }
    std::string stored(const char* path)
    {
        CSharedAttribute* shared = setting(path);
        if (shared == nullptr)
            return "";
        return text8(shared->getAttr(shared->getAttr(CString("attribute"))));
    }

    // Opens a window of the main window's opener as a user does (a click on the button whose slot
    // opens it), laid out and drawn.
    CWindowRenderer* open(const char* opener) { return openWindow(mainWindow(), std::string(".") + opener); }
};

// A check box of the settings window and the local setting it edits.
struct CheckBoxRow {
    const char* box;     // below the settings window's root view
    const char* setting; // the shared attribute below the editor's root
};

const CheckBoxRow kCheckBoxes[] = {
    {"c.look.show-hints", "ui.local-data.ui-show-hints"},
    {"c.look.meter-density", "ui.local-data.is-meter-density-mode"},
};

// Each check box is drawn ticked while its setting is on, and only then: at opening, after each
// click, in the window opened again and in a new editor that reads the settings from disk again
// (as a new process does). The box's pixels (its left 20 pixels, where the box and its tick stand)
// tell the two looks apart; the tick view shows the same.
TEST_F(ProductSettingsWindowTest, EachCheckBoxShowsItsStoredSetting)
{
    for (const CheckBoxRow& row : kCheckBoxes) {
        SCOPED_TRACE(row.box);
        ASSERT_TRUE(host.openEditor()) << host.error();
        settle();
        // A setting the store does not hold yet reads as off.
        const bool initial = stored(row.setting) == "true";

        std::vector<uint32_t> looks[2]; // drawn unticked, ticked
        // Checks the box of the settings window against the stored setting, and its look against
        // the look it had before with the same value.
        auto check = [&](CWindowRenderer& window, const char* when) {
            SCOPED_TRACE(when);
            auto* box = find<CButton>(window.rootView, std::string(".") + row.box);
            auto* tick = find<CView>(window.rootView, std::string(".") + row.box + ".tick");
            ASSERT_TRUE(box != nullptr && tick != nullptr);
            // The pointer off the window: the box is drawn without its hover look.
            send(window, "mouse-move", -40.0, -40.0, {});
            settle();
            const bool on = stored(row.setting) == "true";
            EXPECT_EQ(on, box->isActive);
            EXPECT_EQ(on, tick->area->isVisible && tick->drawOpacity > 0.0) << "the tick's view";
            const int x = static_cast<int>(box->totalRect.x), y = static_cast<int>(box->totalRect.y);
            const std::vector<uint32_t> look =
                drawnPixels(window, x, y, x + 20, y + static_cast<int>(box->totalRect.height));
            std::vector<uint32_t>& same = looks[on ? 1 : 0];
            if (same.empty())
                same = look;
            EXPECT_TRUE(same == look) << "drawn as it was before with the setting " << (on ? "on" : "off");
            if (!looks[0].empty() && !looks[1].empty()) {
                EXPECT_FALSE(looks[0] == looks[1]) << "ticked and unticked look the same";
            }
        };

        CWindowRenderer* window = open("button-row.settings.button");
        ASSERT_NE(nullptr, window);
        check(*window, "at opening");
        auto* box = find<CButton>(window->rootView, std::string(".") + row.box);
        ASSERT_NE(nullptr, box);
        click(*window, *box);
        EXPECT_NE(initial, stored(row.setting) == "true");
        check(*window, "after a click");
        closeWindow(*window);
        window = open("button-row.settings.button");
        ASSERT_NE(nullptr, window);
        check(*window, "opened again");
        host.closeEditor();

        settings->forgetCaches();
        ASSERT_TRUE(host.openEditor()) << host.error();
        settle();
        EXPECT_NE(initial, stored(row.setting) == "true") << "read from disk";
        window = open("button-row.settings.button");
        ASSERT_NE(nullptr, window);
        check(*window, "in a new editor");
        box = find<CButton>(window->rootView, std::string(".") + row.box);
        ASSERT_NE(nullptr, box);
        click(*window, *box);
        EXPECT_EQ(initial, stored(row.setting) == "true");
        check(*window, "clicked back");
        host.closeEditor();
    }
    EXPECT_TRUE(fatalWindows().empty());
}

// A control of a window and the hint its description gives it.
struct HintRow {
    const char* opener;  // the main window's control that opens the window
    const char* control; // below the window's root view
    const char* hint;
};

const HintRow kHints[] = {
    {"button-row.settings.button", "c.look.show-hints", "Shows what the control under the pointer does in this line."},
    {"button-row.settings.button", "c.integration-time.knob.knob-base", "Integration time of the level meters."},
    {"c.meters.correlation-meter", "c.controls.avg-time.knob.knob-base", "Averaging time of the correlation meter."},
    {"c.meters.correlation-meter", "c.controls.bands.param-value-selector.object0.button",
     "Spacing of the correlation meter's bands."},
};

// The pointer over a control shows the control's hint in its window's status line, as a text the
// line draws; leaving the window empties the line.
TEST_F(ProductSettingsWindowTest, TheStatusLineShowsTheHintOfTheControlUnderThePointer)
{
    ASSERT_TRUE(host.openEditor()) << host.error();
    settle();
    ASSERT_EQ("true", stored("ui.local-data.ui-show-hints"));
    for (const HintRow& row : kHints) {
        SCOPED_TRACE(row.control);
        CWindowRenderer* window = open(row.opener);
        ASSERT_NE(nullptr, window);
        auto* control = find<CView>(window->rootView, std::string(".") + row.control);
        auto* line = find<CTextView>(window->rootView, ".window-status.line.text");
        ASSERT_TRUE(control != nullptr && line != nullptr);
        ASSERT_TRUE(line->area->isVisible);
        const std::vector<uint32_t> empty =
            drawnPixels(*window, static_cast<int>(line->totalRect.x), static_cast<int>(line->totalRect.y),
                        static_cast<int>(line->totalRect.x + line->totalRect.width),
                        static_cast<int>(line->totalRect.y + line->totalRect.height));
        double x = control->totalRect.x + control->totalRect.width / 2.0;
        double y = control->totalRect.y + control->totalRect.height / 2.0;
        if (auto* knob = dynamic_cast<CKnob*>(control)) {
            x = knob->totalRect.x + knob->centerPxX;
            y = knob->totalRect.y + knob->centerPxY;
        }
        send(*window, "mouse-move", x, y, {});
        settle();
        EXPECT_EQ(row.hint, text8(line->getAttr(CString("title"))));
        const std::vector<uint32_t> shown =
            drawnPixels(*window, static_cast<int>(line->totalRect.x), static_cast<int>(line->totalRect.y),
                        static_cast<int>(line->totalRect.x + line->totalRect.width),
                        static_cast<int>(line->totalRect.y + line->totalRect.height));
        EXPECT_FALSE(empty == shown) << "the line draws no text";
        send(*window, "mouse-move", -40.0, -40.0, {});
        settle();
        EXPECT_EQ("", text8(line->getAttr(CString("title"))));
        closeWindow(*window);
    }
    host.closeEditor();
    EXPECT_TRUE(fatalWindows().empty());
}

// The "Drag precision" slider of the global settings window (opened from the settings window) is
// dragged 20 pixels to the left, and an error window opens while the button is held: it blocks
// every other window of the editor, so the release reaches no view. The slider's drag ends all the
// same: the setting keeps the value the drag gave it, the pointer shows again and the window lets
// it go. Once the error window is closed, the next drag moves the setting as any drag does.
TEST_F(ProductSettingsWindowTest, ASliderDragEndsWhenAnErrorWindowOpensMeanwhile)
{
    const char* path = "ui.global-data.drag-precision";
    ASSERT_TRUE(host.openEditor()) << host.error();
    settle();
    CWindowRenderer* settingsWindow = open("button-row.settings.button");
    ASSERT_NE(nullptr, settingsWindow);
    auto* opener = find<CView>(settingsWindow->rootView, ".c.windows.global-settings.button");
    ASSERT_NE(nullptr, opener);
    click(*settingsWindow, *opener);
    auto* global = find<CWindowRenderer>(editor().editorRoot(), text8(opener->parentView->popupWindowName));
    ASSERT_NE(nullptr, global);
    ASSERT_EQ("", firstLine(global->rootView->updateLayout()));
    settle();
    auto* surface = find<CControlSurface>(global->rootView, ".c.drag-precision.slider.surface");
    CWindowSharedData* shared = global->sharedData.resolve();
    ASSERT_TRUE(surface != nullptr && shared != nullptr);
    ASSERT_EQ(1, surface->sliderCount);
    const double width = surface->plotWidth;
    const double start = std::atof(stored(path).c_str());
    const int32_t balance = platform::cursorDisplayBalance();
    ASSERT_TRUE(shared->hidInfo.isPointerVisible);

    // A drag of the knob by `by` pixels, released there or, with `meanwhile`, after it ran.
    auto drag = [&](double by, const std::function<void()>& meanwhile) {
        // The press comes where the window shows the knob. The window draws on its own render
        // timer, which runs on the system's clock that the test's steps do not wait for: a pass
        // of the renderer draws what the last drag left, as that timer would.
        ASSERT_EQ("", firstLine(global->render()));
        const double x = surface->sliders[0].knobX;
        const double y = surface->sliders[0].knobY;
        // The system's pointer stands where the press comes, as under the user's hand: the drag
        // confines the hidden pointer to the slider, and one pulled in from elsewhere would make a
        // move of its own that drags the knob.
        placeSystemPointer(*global, x, y);
        send(*global, "mouse-move", x, y, {});
        send(*global, "mouse-button", x, y, {{"button", 'L'}, {"is-button-down", 1}});
        for (int i = 1; i <= 2; ++i) {
            send(*global, "mouse-move", x + by * i / 2.0, y, {{"is-button-l", 1}});
            clock.at(now += 50);
            settle();
        }
        ASSERT_TRUE(surface->isPointDragArmed) << "the drag runs";
        EXPECT_FALSE(shared->hidInfo.isPointerVisible) << "the drag hides the pointer";
        if (meanwhile)
            meanwhile();
        send(*global, "mouse-button", x + by, y, {{"button", 'L'}, {"is-button-down", 0}});
        // A release puts the pointer back on the knob and waits for the move the system makes of
        // that; the stand-in makes none.
        pointerWarpFlag() = false;
        clock.at(now += 50);
        settle();
    };
    CWindowRenderer* error = nullptr;
    drag(-20.0, [&] {
        global->rootView->showErrorMessage(CString("The settings could not be saved."), CString("Error"), false);
        error = find<CWindowRenderer>(editor().editorRoot(), text8(global->rootView->popupWindowName));
        ASSERT_NE(nullptr, error);
        EXPECT_EQ("", firstLine(error->rootView->updateLayout()));
        ASSERT_TRUE(global->getAttrBool("is-blocked"));
        // The user goes on dragging: the blocked window takes no move.
        send(*global, "mouse-move", surface->sliders[0].knobX - 40.0, surface->sliders[0].knobY, {{"is-button-l", 1}});
    });
    if (HasFatalFailure())
        return;
    EXPECT_NEAR(std::atof(stored(path).c_str()), start - 20.0 / width, 1e-4) << "the setting keeps the drag's value";
    EXPECT_FALSE(surface->isPointDragArmed);
    EXPECT_TRUE(surface->selection.empty()) << "the slider's selection lasts only while the button is down";
    EXPECT_TRUE(shared->hidInfo.isPointerVisible);
    EXPECT_EQ(balance, platform::cursorDisplayBalance());
    EXPECT_EQ(nullptr, platform::captureWindow());

    auto* close = find<CView>(error->rootView, ".window-title.close");
    ASSERT_NE(nullptr, close);
    click(*error, *close);
    ASSERT_FALSE(global->getAttrBool("is-blocked")) << "the error window closed";
    const double cancelled = std::atof(stored(path).c_str());
    drag(20.0, nullptr);
    if (HasFatalFailure())
        return;
    EXPECT_NEAR(std::atof(stored(path).c_str()), cancelled + 20.0 / width, 1e-4);
    EXPECT_FALSE(surface->isPointDragArmed);
    EXPECT_TRUE(shared->hidInfo.isPointerVisible);
    EXPECT_EQ(balance, platform::cursorDisplayBalance());
    host.closeEditor();
    EXPECT_TRUE(fatalWindows().empty());
}

} // namespace
} // namespace qor::test::product_settings
