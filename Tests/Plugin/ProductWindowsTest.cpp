// The editor's windows as a user meets them, in an instance the test host made through the entry
// point, with the editor opened by effEditOpen and pointer input delivered as a window delivers it
// to its renderer:
// - every window the editor declares draggable moves when its background is dragged: over a grid
//   of points of each window, those whose press reaches the window's drag area are counted, and a
//   press and a move at such points of the title bar and of the content move the window;
// - the settings window opens the global settings and what's-new windows and the product's quality
//   survey;
// - under Windows (the test host's frame is a window), a window the editor opens is owned by the
//   window that opened it and stays above it when the user clicks the window below (the system's
//   own mouse input), and the system's mouse drags the settings window by its title bar;
// - a window that blocks the others (error, message, confirmation) comes to the front when the
//   user clicks the window it blocks;
// - the windows that keep their place open where they were last closed, and where they were left
//   when the host closed the editor right after a drag; under Windows nothing is measured from
//   windows the host destroyed with its frame before it closed the editor.
#include "ProductEditorTestSupport.h"

#include "Module/EditorTreeFixture.h"
#include "MessagePump.h"
#include "TestText.h"

#include "Core/CApplicationData.h"
#include "Core/CAttrMap.h"
#include "Core/CByteBuffer.h"
#include "Core/CInputStream.h"
#include "Core/CMemoryWriteBuffer.h"
#include "Core/CTimer.h"
#include "Core/Platform/PlatformDialogs.h"
#include "Core/Platform/PlatformInput.h"
#include "Core/Platform/PlatformUIWindow.h"
#include "Core/Platform/PlatformWindow.h"
#include "Core/RoundHalfAway.h"
#include "Core/UiScale.h"
#include "Plugin/CAudioWrapperVSTEditor.h"
#include "Plugin/VstEntry.h"
#include "UI/Meters/CRuler.h"
#include "UI/Presets/CPresetManager.h"
#include "UI/Text/CTextView.h"
#include "UI/Text/CTextWrapper.h"
#include "UI/Window/CKeyboardHook.h"
#include "UI/Window/CHIDInfo.h"
#include "UI/Window/CWindowProc.h"
#include "UI/Window/CWindowRenderer.h"
#include "UI/Window/CWindowSharedData.h"

#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace qor::test {
namespace {

using namespace qor::vst;

std::vector<std::string>& surveyTestAddresses()
{
    static std::vector<std::string> addresses;
    return addresses;
}

bool recordSurveyTestAddress(const CString& address)
{
    surveyTestAddresses().push_back(text8(address));
    return true;
}

// The windows that keep their place: the settings, what's new and global settings windows in the
// product's settings and the preset manager in the settings of all the maker's plug-ins, each with
// the key of its place.
struct PlaceKeepingWindow {
    const char* window;
    const char* key;
    bool global;
};

const PlaceKeepingWindow kPlaceKeepingWindows[] = {{"settings", "winpos-plugin-settings", false},
                                                   {"preset manager", "winpos-plugin-preset-manager", true},
                                                   {"global settings", "winpos-settings-global-settings", false},
                                                   {"what's new", "winpos-settings-whatsnew", false}};

// A title bar point of the window (window pixels) whose press reaches the drag area.
bool titleBarDragPoint(CWindowRenderer& renderer, double& x, double& y)
{
    double width = 0.0, height = 0.0;
    renderer.getContentSize(width, height);
    CWindowSharedData* shared = renderer.sharedData.resolve();
    if (shared == nullptr)
        return false;
    for (x = 20.0; x < width - 40.0; x += 4.0) {
        y = 12.0;
        CView* view = shared->findViewAt(renderer.actualX + x, renderer.actualY + y, false);
        while (view != nullptr && view->isClickThrough)
            view = view->parentView;
        if (view != nullptr && view == renderer.rootView)
            return true;
    }
    return false;
}

class ProductWindowsTest : public ProductEditorUserTest {
protected:
    static void SetUpTestSuite() { startModule(nullptr, "vst-product-windows"); }
    void SetUp() override
    {
        ProductEditorUserTest::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(host.openEditor()) << host.error();
        host.idleEditor();
    }

    template <class T>
    T* find(const std::string& path)
    {
        return ProductEditorUserTest::find<T>(editor().editorRoot(), path);
    }

    // Pointer input as a window's procedure hands it to its renderer: screen pixels.
    static void send(CWindowRenderer& renderer, const char* event, double x, double y,
                     std::initializer_list<std::pair<const char*, int>> ints)
    {
        CAttrMap args;
        args[CString("x")].setDouble(x);
        args[CString("y")].setDouble(y);
        for (const auto& [name, value] : ints)
            args[CString(name)].setInt(value);
        ASSERT_EQ("", firstLine(renderer.runEvent(CString(event), args))) << event;
        pointerWarpFlag() = false;
    }
    static void screenPoint(CWindowRenderer& renderer, double x, double y, double& sx, double& sy)
    {
        ASSERT_EQ("", firstLine(renderer.updateActualPosition()));
        sx = renderer.actualX + x;
        sy = renderer.actualY + y;
    }
    // A left click at the centre of a view, through the renderer of the window it stands in.
    void click(CWindowRenderer& renderer, const CView& view)
    {
        double x = 0.0, y = 0.0;
        screenPoint(renderer, view.totalRect.x + view.totalRect.width / 2.0,
                    view.totalRect.y + view.totalRect.height / 2.0, x, y);
        send(renderer, "mouse-move", x, y, {});
        send(renderer, "mouse-button", x, y, {{"button", 'L'}, {"is-button-down", 1}});
        send(renderer, "mouse-button", x, y, {{"button", 'L'}, {"is-button-down", 0}});
        host.idleEditor();
    }
    // The window a view opened (its popup's renderer), laid out; null when none is open.
    CWindowRenderer* openedBy(const CView& opener)
    {
        if (opener.popupWindowName.isEmpty())
            return nullptr;
        auto* renderer = find<CWindowRenderer>(text8(opener.popupWindowName));
        if (renderer != nullptr) {
            EXPECT_EQ("", firstLine(renderer->rootView->updateLayout()));
            host.idleEditor();
        }
        return renderer;
    }
    // Clicks a button of the main window and returns the window its slot (the button's parent)
    // or the button itself opened.
    CWindowRenderer* openFromMainWindow(const std::string& buttonPath, bool slotOpens)
    {
        auto* button = find<CView>(buttonPath);
        if (button == nullptr)
            return nullptr;
        click(mainWindow(), *button);
        return openedBy(slotOpens ? *button->parentView : *button);
    }
    CWindowRenderer* openSettings() { return openFromMainWindow("ui.main-window.button-row.settings.button", true); }
    // Opens a window that keeps its place as the user does: the settings window and the preset
    // manager from the main window, the other two from the settings window, which `settings` then
    // holds.
    CWindowRenderer* openPlaceKeeping(const PlaceKeepingWindow& row, CWindowRenderer*& settings)
    {
        const std::string which = row.window;
        if (which == "settings")
            return openSettings();
        if (which == "preset manager")
            return openFromMainWindow("ui.main-window.button-row.presets.button", true);
        if (settings == nullptr)
            settings = openSettings();
        if (settings == nullptr)
            return nullptr;
        return openFromSettings(*settings,
                                which == "what's new" ? "windows.whats-new.button" : "windows.global-settings.button");
    }
    // Clicks the button of a slot of the settings window's "c" and returns the window the slot opened.
    CWindowRenderer* openFromSettings(CWindowRenderer& settings, const char* slot)
    {
        auto* button =
            dynamic_cast<CView*>(settings.rootView->findObjectByPath(CString((std::string(".c.") + slot).c_str())));
        EXPECT_NE(nullptr, button) << slot;
        if (button == nullptr)
            return nullptr;
        click(settings, *button);
        return openedBy(*button->parentView);
    }
    // A window without a control that opens it by itself (the error, message and confirmation
    // windows open as views ask for them), opened from the main window's settings slot.
    CWindowRenderer* openByTag(const char* tag)
    {
        auto* opener = find<CView>("ui.main-window.button-row.settings");
        if (opener == nullptr)
            return nullptr;
        CAttrMap args;
        args[CString("popup-tag")].setFromText(tag);
        EXPECT_EQ("", firstLine(opener->runEvent(CString("popup-toggle"), args)));
        return openedBy(*opener);
    }
    static void closeWindow(CWindowRenderer* renderer)
    {
        if (renderer != nullptr) {
            EXPECT_EQ("", firstLine(renderer->rootView->runEvent(CString("close-window"))));
        }
        platform::pumpThreadMessages();
    }

    // Whether a press at a point of the window (window pixels) reaches its root view, the drag
    // area: the view the window's input finds there, passed on while it lets presses through.
    static bool reachesDragArea(CWindowRenderer& renderer, double x, double y)
    {
        CWindowSharedData* shared = renderer.sharedData.resolve();
        if (shared == nullptr)
            return false;
        CView* view = shared->findViewAt(renderer.actualX + x, renderer.actualY + y, false);
        while (view != nullptr && view->isClickThrough)
            view = view->parentView;
        return view != nullptr && view == renderer.rootView;
    }
    // A press at a point of the window (window pixels), a move by (dx, dy) and the release, as the
    // user drags; the window's position afterwards.
    void drag(CWindowRenderer& renderer, double x, double y, double dx, double dy, double& left, double& top)
    {
        double sx = 0.0, sy = 0.0;
        screenPoint(renderer, x, y, sx, sy);
        send(renderer, "mouse-move", sx, sy, {});
        send(renderer, "mouse-button", sx, sy, {{"button", 'L'}, {"is-button-down", 1}});
        send(renderer, "mouse-move", sx + dx / 2.0, sy + dy / 2.0, {{"is-button-l", 1}});
        send(renderer, "mouse-move", sx + dx, sy + dy, {{"is-button-l", 1}});
        send(renderer, "mouse-button", sx + dx, sy + dy, {{"button", 'L'}, {"is-button-down", 0}});
        ASSERT_EQ("", firstLine(renderer.updateActualPosition()));
        left = renderer.actualX;
        top = renderer.actualY;
    }
    // The window dragged by its title bar by (dx, dy), as the user drags it, and moved by as much;
    // where it then stands.
    void dragByTitleBar(CWindowRenderer& renderer, double dx, double dy, double& left, double& top)
    {
        ASSERT_EQ("", firstLine(renderer.updateActualPosition()));
        const double fromX = renderer.actualX, fromY = renderer.actualY;
        double x = 0.0, y = 0.0;
        ASSERT_TRUE(titleBarDragPoint(renderer, x, y));
        drag(renderer, x, y, dx, dy, left, top);
        ASSERT_EQ(fromX + dx, left);
        ASSERT_EQ(fromY + dy, top);
    }
    // The end of a row of a place-keeping window: its windows closed and its stored place forgotten.
    void forgetPlace(const PlaceKeepingWindow& row, CWindowRenderer* window, CWindowRenderer* settings)
    {
        closeWindow(window);
        closeWindow(settings);
        (row.global ? CGlobalData : CLocalData).writeStringValue(CString(row.key), CString(), nullptr);
        host.idleEditor();
    }
};

// Each draggable window of the editor, opened as the user opens it where a control does: the
// points of a 4-pixel grid whose press reaches the drag area are counted (printed), points of the
// title bar and of the content among them are dragged 30 pixels right and 10 up, and the window
// follows; the close button of the title bar keeps its presses.
TEST_F(ProductWindowsTest, EveryDraggableWindowMovesWhenItsBackgroundIsDragged)
{
    struct Row {
        const char* tag;
        bool hasClose;
    };
    const Row rows[] = {
        {"ui:win-settings", true},          {"ui:win-preset-manager", true},  {"ui:calculator", true},
        {"ui:win-correlation-meter", true}, {"ui:win-global-settings", true}, {"ui:win-whatsnew", true},
        {"ui:win-error-message", true},     {"ui:win-message", true},         {"ui:win-confirmation", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.tag);
        const std::string tag = row.tag;
        CWindowRenderer* settings = nullptr;
        CWindowRenderer* window = nullptr;
        if (tag == "ui:win-settings") {
            window = openSettings();
        } else if (tag == "ui:win-preset-manager") {
            window = openFromMainWindow("ui.main-window.button-row.presets.button", true);
        } else if (tag == "ui:calculator") {
            window = openFromMainWindow("ui.main-window.c.delay.calculator.button", false);
        } else if (tag == "ui:win-correlation-meter") {
            auto* readOut = find<CView>("ui.main-window.c.meters.correlation-meter");
            ASSERT_NE(nullptr, readOut);
            click(mainWindow(), *readOut);
            window = openedBy(*readOut);
        } else if (tag == "ui:win-global-settings" || tag == "ui:win-whatsnew") {
            settings = openSettings();
            ASSERT_NE(nullptr, settings);
            window = openFromSettings(*settings, tag == "ui:win-whatsnew" ? "windows.whats-new.button"
                                                                          : "windows.global-settings.button");
        } else {
            window = openByTag(row.tag);
        }
        ASSERT_NE(nullptr, window);
        ASSERT_TRUE(window->rootView->getAttrBool("is-window-draggable"));
        ASSERT_EQ("", firstLine(window->updateActualPosition()));
        double width = 0.0, height = 0.0;
        window->getContentSize(width, height);
        ASSERT_GT(width, 50.0);
        ASSERT_GT(height, 50.0);

        // The grid: how many points give their press to the drag area, and the first of the title
        // bar and of the content that do.
        int sampled = 0, reaching = 0;
        double titleX = -1.0, titleY = -1.0, contentX = -1.0, contentY = -1.0;
        for (double y = 2.0; y < height - 2.0; y += 4.0) {
            for (double x = 2.0; x < width - 2.0; x += 4.0) {
                ++sampled;
                if (!reachesDragArea(*window, x, y))
                    continue;
                ++reaching;
                if (titleX < 0.0 && y > 6.0 && y < 20.0 && x > 20.0) {
                    titleX = x;
                    titleY = y;
                }
                if (contentX < 0.0 && y > 40.0 && y < height - 40.0 && x > 20.0 && x < width - 20.0) {
                    contentX = x;
                    contentY = y;
                }
            }
        }
        std::printf("%s: %d of %d sampled points reach the drag area\n", row.tag, reaching, sampled);
        EXPECT_GT(reaching * 10, sampled) << "at least a tenth of the window drags it";
        ASSERT_GE(titleX, 0.0) << "no point of the title bar drags the window";
        if (row.hasClose) {
            auto* close = dynamic_cast<CView*>(window->rootView->findObjectByPath(CString(".window-title.close")));
            ASSERT_NE(nullptr, close);
            EXPECT_FALSE(reachesDragArea(*window, close->totalRect.x + close->totalRect.width / 2.0,
                                         close->totalRect.y + close->totalRect.height / 2.0));
        }

        std::vector<std::pair<double, double>> points = {{titleX, titleY}};
        if (contentX >= 0.0)
            points.emplace_back(contentX, contentY);
        for (const auto& [x, y] : points) {
            SCOPED_TRACE("from " + std::to_string(x) + ", " + std::to_string(y));
            const double left = window->actualX;
            const double top = window->actualY;
            double movedLeft = 0.0, movedTop = 0.0;
            drag(*window, x, y, 30.0, -10.0, movedLeft, movedTop);
            EXPECT_EQ(left + 30.0, movedLeft);
            EXPECT_EQ(top - 10.0, movedTop);
        }
        closeWindow(window);
        closeWindow(settings);
        host.idleEditor();
    }
    EXPECT_TRUE(fatalWindows().empty());
}

// The correlation meter window, opened by a click on the main window's read-out, moves when the
// user drags it by its meter, by the meter's scale or band rulers or by a band label: none of them
// takes presses of its own, so each lets them through to the window's drag area as the panel does.
TEST_F(ProductWindowsTest, TheCorrelationMeterWindowMovesWhenItsMeterIsDragged)
{
    auto* readOut = find<CView>("ui.main-window.c.meters.correlation-meter");
    ASSERT_NE(nullptr, readOut);
    click(mainWindow(), *readOut);
    CWindowRenderer* window = openedBy(*readOut);
    ASSERT_NE(nullptr, window);
    const std::string box = ".c.meter-box.object0";
    auto* bands =
        dynamic_cast<CRuler*>(window->rootView->findObjectByPath(CString((box + ".ruler-corr-freqs").c_str())));
    ASSERT_NE(nullptr, bands);
    const CView* label = nullptr;
    for (size_t i = 0; i < bands->labelViews.size() && label == nullptr; ++i)
        if (bands->labelViews[i] != nullptr && bands->labelViews[i]->getAttrDouble(CString("opacity")) > 0.5)
            label = bands->labelViews[i];
    ASSERT_NE(nullptr, label);
    const struct {
        const char* name;
        const CView* view;
    } rows[] = {
        {"meter", dynamic_cast<CView*>(window->rootView->findObjectByPath(CString((box + ".level-meter").c_str())))},
        {"scale ruler",
         dynamic_cast<CView*>(window->rootView->findObjectByPath(CString((box + ".ruler-scale").c_str())))},
        {"band ruler", bands},
        {"band label", label}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_NE(nullptr, row.view);
        const double x = row.view->totalRect.x + row.view->totalRect.width / 2.0;
        const double y = row.view->totalRect.y + row.view->totalRect.height / 2.0;
        EXPECT_TRUE(reachesDragArea(*window, x, y));
        ASSERT_EQ("", firstLine(window->updateActualPosition()));
        const double left = window->actualX;
        const double top = window->actualY;
        double movedLeft = 0.0, movedTop = 0.0;
        drag(*window, x, y, 30.0, -10.0, movedLeft, movedTop);
        EXPECT_EQ(left + 30.0, movedLeft);
        EXPECT_EQ(top - 10.0, movedTop);
    }
    closeWindow(window);
    EXPECT_TRUE(fatalWindows().empty());
}

// The settings window's buttons: "Global settings" and "What's new" open their windows as windows
// of the settings window (their close buttons close them); "Quality survey" opens the product's survey
// page on the maker's site and the web-site button the site.
TEST_F(ProductWindowsTest, TheSettingsWindowOpensTheOtherWindowsAndTheSurvey)
{
    CWindowRenderer* settings = openSettings();
    ASSERT_NE(nullptr, settings);
    const struct {
        const char* slot;
        const char* title;
    } rows[] = {{"windows.global-settings", "Global Settings"}, {"windows.whats-new", "What's New"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.slot);
        const std::string button = std::string(row.slot) + ".button";
        CWindowRenderer* opened = openFromSettings(*settings, button.c_str());
        ASSERT_NE(nullptr, opened);
        EXPECT_EQ(row.title, text8(opened->rootView->getAttr(CString("title"))));
        EXPECT_EQ(settings, opened->findOwnerRenderer()) << "a window of the settings window";
        EXPECT_TRUE(opened->isWindowOpen);
        // The window stands over the middle of the settings window; its close button closes it.
        auto* close = dynamic_cast<CView*>(opened->rootView->findObjectByPath(CString(".window-title.close")));
        ASSERT_NE(nullptr, close);
        auto* slot = dynamic_cast<CView*>(
            settings->rootView->findObjectByPath(CString((std::string(".c.") + row.slot).c_str())));
        ASSERT_NE(nullptr, slot);
        click(*opened, *close);
        platform::pumpThreadMessages();
        EXPECT_TRUE(slot->popupWindowName.isEmpty() ||
                    editor().editorRoot()->findObjectByPath(slot->popupWindowName) == nullptr);
    }

    surveyTestAddresses().clear();
    platform::setWebAddressRunner(recordSurveyTestAddress);
    for (const char* path : {".c.web.web-site.button", ".c.web.survey.button"}) {
        auto* button = dynamic_cast<CView*>(settings->rootView->findObjectByPath(CString(path)));
        ASSERT_NE(nullptr, button) << path;
        click(*settings, *button);
    }
    EXPECT_TRUE(pumpUntil([] { return surveyTestAddresses().size() >= 2; }));
    EXPECT_EQ((std::vector<std::string>{"https://www.example.com/?eref=Ly35",
                                        "https://www.example.com/productsurvey/?product=LYR-305&eref=Ly35"}),
              surveyTestAddresses());
    platform::setWebAddressRunner(nullptr);
    auto* survey = dynamic_cast<CView*>(settings->rootView->findObjectByPath(CString(".c.web.survey.button.label")));
    ASSERT_NE(nullptr, survey);
    EXPECT_EQ("Quality survey", text8(survey->getAttr(CString("title"))));
    closeWindow(settings);
    EXPECT_TRUE(fatalWindows().empty());
}

// Whether `upper` stands above `lower` in the system's order of windows.
// The stored bank list under key, to put back after a test: as it is, or an empty list when there
// is none.
void readBankListOrEmpty(const CString& key, CByteBuffer& list)
{
    CLocalData.readValue(key, list, kTagPresetList, true);
    if (!list.isEmpty())
        return;
    CMemoryWriteBuffer out;
    ASSERT_EQ(nullptr, out.writeInt32(0));
    out.takeBytes(list, true);
}

// A stored bank list under key that announces three banks in a readable block that holds none.
void storeDamagedBankList(const CString& key)
{
    CMemoryWriteBuffer out;
    ASSERT_EQ(nullptr, out.writeInt32(3));
    CByteBuffer damaged;
    out.takeBytes(damaged, true);
    CLocalData.writeValue(key, damaged, nullptr, kTagPresetList);
}

// The user clicks a window's title bar: the system raises the window, then its window procedure
// gets the press and the release.
void clickTitleBarByMessages(platform::WindowHandle window)
{
    platform::bringWindowToFront(window);
    const intptr_t point = (12 << 16) | 60;
    for (const uint32_t message : {0x0201u, 0x0202u}) {
        platform::sendWindowMessage(window, message, message == 0x0201u ? 1 : 0, point);
        platform::pumpThreadMessages();
    }
}

bool standsAbove(platform::WindowHandle upper, platform::WindowHandle lower)
{
    for (platform::WindowHandle below = platform::windowBelow(upper); below != nullptr;
         below = platform::windowBelow(below))
        if (below == lower)
            return true;
    return false;
}

// Under Windows: the correlation meter window belongs to the host's frame that holds the editor,
// and the global settings window to the settings window that opened it; a click of the user's on
// the window below (the editor in the frame, the settings window) activates that window and leaves
// the opened one above it, shown.
TEST_F(ProductWindowsTest, AnOpenedWindowStaysAboveTheWindowThatOpenedItWhenThatOneIsClicked)
{
    void* frame = host.editorFrame().handle();
    if (frame == nullptr)
        GTEST_SKIP() << "the test host has no frame window here";
    auto* readOut = find<CView>("ui.main-window.c.meters.correlation-meter");
    ASSERT_NE(nullptr, readOut);
    click(mainWindow(), *readOut);
    CWindowRenderer* meter = openedBy(*readOut);
    ASSERT_NE(nullptr, meter);
    platform::WindowDescription described;
    ASSERT_TRUE(platform::describeWindow(meter->windowHandle, described));
    EXPECT_EQ(frame, described.parent) << "owned by the host's frame";
    EXPECT_TRUE(standsAbove(meter->windowHandle, frame));

    CWindowRenderer* settings = openSettings();
    ASSERT_NE(nullptr, settings);
    CWindowRenderer* global = openFromSettings(*settings, "windows.global-settings.button");
    ASSERT_NE(nullptr, global);
    ASSERT_TRUE(platform::describeWindow(global->windowHandle, described));
    EXPECT_EQ(settings->windowHandle, described.parent) << "owned by the settings window";

    // The user clicks the editor (the empty left end of its status line) and then the settings
    // window's title bar, with the system's mouse.
    platform::PixelRect editorRect, settingsRect;
    ASSERT_TRUE(platform::getWindowRect(mainWindow().windowHandle, editorRect));
    ASSERT_TRUE(platform::getWindowRect(settings->windowHandle, settingsRect));
    const std::pair<int, int> clicks[] = {{editorRect.left + 4, editorRect.bottom - 4},
                                          {settingsRect.left + 60, settingsRect.top + 12}};
    CWindowRenderer* clicked[] = {&mainWindow(), settings};
    for (int i = 0; i < 2; ++i) {
        const auto [x, y] = clicks[i];
        if (!platform::injectMouse(platform::MouseInput::Move, x, y))
            GTEST_SKIP() << "no system mouse input to inject into";
        ASSERT_TRUE(pumpUntil([&] { return clicked[i]->isMouseTracked; })) << "the pointer did not reach the window";
        ASSERT_TRUE(platform::injectMouse(platform::MouseInput::LeftDown, x, y));
        platform::pumpThreadMessages();
        ASSERT_TRUE(platform::injectMouse(platform::MouseInput::LeftUp, x, y));
        pumpFor(100);
        host.idleEditor();
        SCOPED_TRACE("after a click at " + std::to_string(x) + ", " + std::to_string(y));
        EXPECT_TRUE(standsAbove(meter->windowHandle, frame)) << "the correlation meter went behind the host's frame";
        EXPECT_TRUE(standsAbove(global->windowHandle, settings->windowHandle))
            << "the global settings went behind the settings window";
        ASSERT_TRUE(platform::describeWindow(meter->windowHandle, described));
        EXPECT_TRUE(described.visible);
        ASSERT_TRUE(platform::describeWindow(global->windowHandle, described));
        EXPECT_TRUE(described.visible);
    }
    closeWindow(global);
    closeWindow(settings);
    closeWindow(meter);
    EXPECT_TRUE(fatalWindows().empty());
}

// A window that blocks the others stays where the user can reach it. The preset manager opens the
// error window of a damaged stored bank list, or a confirmation or a message as its views ask for
// them; the user clicks the preset manager's title bar, which the system brings to the front
// (as it does for a window clicked): the blocking window comes to the front again, and its close
// button closes it, after which the preset manager takes input.
TEST_F(ProductWindowsTest, AClickOnTheWindowThatAModalWindowBlocksBringsTheModalWindowToTheFront)
{
    enum class Modal { error, confirmation, message };
    const std::pair<Modal, const char*> rows[] = {{Modal::error, "ui:win-error-message"},
                                                  {Modal::confirmation, "ui:win-confirmation"},
                                                  {Modal::message, "ui:win-message"}};
    const CString key("shared-banks");
    // What the list holds afterwards: as it was, or an empty list when there was none.
    CByteBuffer before;
    readBankListOrEmpty(key, before);
    for (const auto& [modal, tag] : rows) {
        SCOPED_TRACE(tag);
        if (modal == Modal::error) {
            storeDamagedBankList(key);
        }
        CWindowRenderer* manager = openFromMainWindow("ui.main-window.button-row.presets.button", true);
        ASSERT_NE(nullptr, manager);
        if (modal == Modal::error) {
            ASSERT_TRUE(pumpUntil([&] { return !manager->rootView->popupWindowName.isEmpty(); }))
                << "the error window opens";
        }
        CView* opener = manager->rootView;
        if (modal != Modal::error) {
            CAttrMap args;
            args[CString("popup-tag")].setFromText(tag);
            ASSERT_EQ("", firstLine(opener->runEvent(CString("popup-toggle"), args)));
        }
        CWindowRenderer* blocking = openedBy(*opener);
        ASSERT_NE(nullptr, blocking);
        ASSERT_TRUE(blocking->rootView->getAttrBool("is-modal-window"));
        ASSERT_TRUE(manager->getAttrBool("is-blocked"));
        ASSERT_TRUE(standsAbove(blocking->windowHandle, manager->windowHandle));

        clickTitleBarByMessages(manager->windowHandle);
        host.idleEditor();
        EXPECT_TRUE(standsAbove(blocking->windowHandle, manager->windowHandle)) << "the blocking window is in front";

        auto* close = dynamic_cast<CView*>(blocking->rootView->findObjectByPath(CString(".window-title.close")));
        ASSERT_NE(nullptr, close);
        click(*blocking, *close);
        platform::pumpThreadMessages();
        EXPECT_EQ(nullptr, editor().editorRoot()->findObjectByPath(opener->popupWindowName)) << "the window closed";
        EXPECT_FALSE(manager->getAttrBool("is-blocked")) << "the preset manager takes input again";
        closeWindow(manager);
        CLocalData.writeValue(key, before, nullptr, kTagPresetList);
        host.idleEditor();
    }
    EXPECT_TRUE(fatalWindows().empty());
}

// A window that blocks the others answers the user as a dialog does. Over the preset manager that
// opened it (the message of a preset the instance refuses, the error window of a damaged stored
// bank list, which is told once an editor, the question before a user bank is deleted), a key it
// does not take and then a click on the preset manager's title bar (the system's mouse under
// Windows, which activates the window clicked) leave it in front with the keyboard focus: the
// blocking window takes the activation, as a system dialog does, which keeps it above the windows
// it blocks where the system would put the window clicked on top (Wine's X11 driver raises a window
// that takes the focus). Then Return clicks its default button and Escape its cancel button,
// whether a view of the preset manager holds the keys (the keyboard hook gives them to the blocked
// window) or none does (the system gives them to the focused window); once it is gone, a Gain drag
// in the main window reaches the host.
TEST_F(ProductWindowsTest, AModalWindowTakesTheFocusAtAClickOnTheWindowItBlocksAndAnswersReturnAndEscape)
{
    enum class Modal { message, error, question };
    struct Row {
        Modal modal;
        int key;
        bool keysHeld; // a view of the preset manager holds the keys (the keyboard hook is bound)
        const char* name;
    };
    const Row rows[] = {
        {Modal::message, platform::kKeyReturn, true,
         "the refused preset's message, Return, a new bank's name box holding the keys"},
        {Modal::message, platform::kKeyEscape, false, "the refused preset's message, Escape, no view holding the keys"},
        {Modal::error, platform::kKeyReturn, false, "the damaged list's error window, Return"},
        {Modal::question, platform::kKeyReturn, true, "Delete bank?, Return, the new bank's name box holding the keys"},
        {Modal::question, platform::kKeyEscape, true, "Delete bank?, Escape, the new bank's name box holding the keys"},
    };
    const CString key("shared-banks");
    CByteBuffer before;
    readBankListOrEmpty(key, before);
    const int32_t gain = host.findParameter("OGain");
    ASSERT_GE(gain, 0);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.modal == Modal::error) {
            storeDamagedBankList(key);
        }
        CWindowRenderer* manager = openFromMainWindow("ui.main-window.button-row.presets.button", true);
        ASSERT_NE(nullptr, manager);
        auto* presets = dynamic_cast<CPresetManager*>(manager->rootView);
        ASSERT_NE(nullptr, presets);
        CView* opener = presets;
        int32_t banks = presets->banks.count();
        if (row.modal == Modal::error) {
            ASSERT_TRUE(pumpUntil([&] { return !presets->popupWindowName.isEmpty(); })) << "the error window opens";
        }
        if (row.keysHeld) {
            // A new user bank: its name box opens at the window's layout pass and takes the keys.
            presets->bankList->wrapper->selectedParagraph = 1;
            ASSERT_EQ("", firstLine(presets->runEvent(CString("bank-add"))));
            platform::pumpThreadMessages();
            host.idleEditor();
            ASSERT_EQ("", firstLine(manager->render()));
            banks = presets->banks.count();
        }
        if (row.modal == Modal::message) {
            // The window's own event for a preset the instance refused, which its description
            // turns into the message.
            ASSERT_EQ("", firstLine(presets->runCommand(CString("error-preset-type"), nullptr)));
        } else if (row.modal == Modal::question) {
            // The new bank selected, then its delete button.
            presets->bankList->wrapper->selectedParagraph = banks + 1;
            ASSERT_EQ("", firstLine(presets->onPresetUpdate()));
            opener = presets->bankDeleteButton;
            ASSERT_NE(nullptr, opener);
            CAttrMap release;
            ASSERT_EQ("", firstLine(opener->runEvent(CString("mouse-release"), release)));
        }
        CWindowRenderer* blocking = openedBy(*opener);
        ASSERT_NE(nullptr, blocking);
        ASSERT_TRUE(blocking->rootView->getAttrBool("is-modal-window"));
        ASSERT_TRUE(manager->getAttrBool("is-blocked"));
        ASSERT_EQ(row.keysHeld, CKeyboardHook::isBound());

        // A key the blocking window does not take, then a click on the preset manager's title bar:
        // the system's mouse where there is one, else the system's raise of the window clicked and
        // the window procedure's press and release.
        platform::injectKey('A', true);
        platform::injectKey('A', false);
        platform::pumpThreadMessages();
        double x = 0.0, y = 0.0;
        screenPoint(*manager, 60.0, 12.0, x, y);
        if (platform::injectMouse(platform::MouseInput::Move, int(x), int(y))) {
            ASSERT_TRUE(pumpUntil([&] { return manager->isMouseTracked; })) << "the pointer did not reach the window";
            ASSERT_TRUE(platform::injectMouse(platform::MouseInput::LeftDown, int(x), int(y)));
            platform::pumpThreadMessages();
            ASSERT_TRUE(platform::injectMouse(platform::MouseInput::LeftUp, int(x), int(y)));
            pumpFor(100);
        } else {
            clickTitleBarByMessages(manager->windowHandle);
        }
        host.idleEditor();
        EXPECT_TRUE(standsAbove(blocking->windowHandle, manager->windowHandle)) << "the blocking window is in front";
        EXPECT_EQ(blocking->windowHandle, platform::focusedWindow()) << "and has the keyboard focus";

        // Return or Escape, as the user types it.
        platform::injectKey(row.key, true);
        platform::injectKey(row.key, false);
        platform::pumpThreadMessages();
        host.idleEditor();
        platform::pumpThreadMessages();
        EXPECT_EQ(nullptr, editor().editorRoot()->findObjectByPath(opener->popupWindowName)) << "the window closed";
        EXPECT_FALSE(manager->getAttrBool("is-blocked")) << "the preset manager takes input again";
        if (row.modal == Modal::question) {
            EXPECT_EQ(row.key == platform::kKeyReturn ? banks - 1 : banks, presets->banks.count())
                << "Return deletes the bank, Escape keeps it";
        }

        // A drag of Gain in the main window: one gesture the host hears. The preset manager, which
        // opens over the editor, is dragged by its title bar below the knob first.
        auto* knob = find<CView>("ui.main-window.c.output.output-gain.knob.knob-base");
        ASSERT_NE(nullptr, knob);
        screenPoint(mainWindow(), knob->totalRect.x + knob->totalRect.width / 2.0,
                    knob->totalRect.y + knob->totalRect.height, x, y);
        double barX = 0.0, barY = 0.0, left = 0.0, top = 0.0;
        if (!manager->getAttrBool("is-blocked") && titleBarDragPoint(*manager, barX, barY)) {
            ASSERT_NO_FATAL_FAILURE(drag(*manager, barX, barY, 0.0, y + 8.0 - manager->actualY, left, top));
            EXPECT_GT(top, y) << "the preset manager stands below Gain";
        }
        host.clearCalls();
        screenPoint(mainWindow(), knob->totalRect.x + knob->totalRect.width / 2.0,
                    knob->totalRect.y + knob->totalRect.height / 2.0, x, y);
        send(mainWindow(), "mouse-move", x, y, {});
        send(mainWindow(), "mouse-button", x, y, {{"button", 'L'}, {"is-button-down", 1}});
        for (int step = 1; step <= 4; ++step) {
            send(mainWindow(), "mouse-move", x, y - 5.0 * step, {{"is-button-l", 1}});
            host.idleEditor();
        }
        send(mainWindow(), "mouse-button", x, y - 20.0, {{"button", 'L'}, {"is-button-down", 0}});
        platform::pumpThreadMessages();
        host.idleEditor();
        EXPECT_TRUE(isOneGesture(editCalls(host, gain))) << editCalls(host, gain);

        if (editor().editorRoot()->findObjectByPath(opener->popupWindowName) != nullptr)
            closeWindow(blocking);
        closeWindow(manager);
        CLocalData.writeValue(key, before, nullptr, kTagPresetList);
        host.idleEditor();
    }
    EXPECT_TRUE(fatalWindows().empty());
}

// Each window that keeps its place, dragged by its title bar, stores its offset from the window that
// owns it (UI-scale units) under its key at the next tick of its store timer, or as it closes when
// a move came after the last tick; closed by its close button and opened again, it stands where the
// user left it.
TEST_F(ProductWindowsTest, AWindowThatKeepsItsPlaceOpensWhereItWasLastClosed)
{
    for (const PlaceKeepingWindow& row : kPlaceKeepingWindows) {
        SCOPED_TRACE(row.window);
        CApplicationData& store = row.global ? CGlobalData : CLocalData;
        const CString key(row.key);
        store.writeStringValue(key, CString(), nullptr);
        CWindowRenderer* settings = nullptr;
        const auto open = [&]() { return openPlaceKeeping(row, settings); };
        CWindowRenderer* window = open();
        ASSERT_NE(nullptr, window);
        CWindowRenderer* owner = window->findOwnerRenderer();
        ASSERT_NE(nullptr, owner);
        ASSERT_EQ("", firstLine(owner->updateActualPosition()));
        double left = 0.0, top = 0.0;
        ASSERT_NO_FATAL_FAILURE(dragByTitleBar(*window, 37.0, 23.0, left, top));
        auto* timer = dynamic_cast<CTimer*>(window->findObjectByPath(CString(".winpos-store-timer")));
        ASSERT_NE(nullptr, timer);
        ASSERT_EQ("", firstLine(timer->notify(CString("tick"), false)));
        CString stored;
        store.readStringValue(stored, key, CString());
        const std::string offset = std::to_string(roundHalfAwayToInt32((left - owner->actualX) / uiScale)) + " " +
                                   std::to_string(roundHalfAwayToInt32((top - owner->actualY) / uiScale));
        EXPECT_EQ(offset, text8(stored));

        // Dragged again and closed before the timer ticks: the move is stored as the window closes.
        ASSERT_NO_FATAL_FAILURE(dragByTitleBar(*window, -11.0, 7.0, left, top));
        auto* close = dynamic_cast<CView*>(window->rootView->findObjectByPath(CString(".window-title.close")));
        ASSERT_NE(nullptr, close);
        click(*window, *close);
        platform::pumpThreadMessages();
        host.idleEditor();
        window = open();
        ASSERT_NE(nullptr, window);
        ASSERT_EQ("", firstLine(window->updateActualPosition()));
        EXPECT_EQ(left, window->actualX) << "opened again where it was closed";
        EXPECT_EQ(top, window->actualY);
        forgetPlace(row, window, settings);
    }
    EXPECT_TRUE(fatalWindows().empty());
}

// Each window that keeps its place, dragged by its title bar and left open while the host closes
// the editor (effEditClose) before the store timer ticks (it sleeps here): the move is stored as
// the editor goes, while the window that owns it is still there to measure from. In the editor
// opened again (effEditOpen) the window, opened again, stands where the user left it from its owner.
TEST_F(ProductWindowsTest, AWindowDraggedJustBeforeTheEditorClosesOpensWhereItWasLeft)
{
    for (const PlaceKeepingWindow& row : kPlaceKeepingWindows) {
        SCOPED_TRACE(row.window);
        CApplicationData& store = row.global ? CGlobalData : CLocalData;
        const CString key(row.key);
        store.writeStringValue(key, CString(), nullptr);
        CWindowRenderer* settings = nullptr;
        CWindowRenderer* window = openPlaceKeeping(row, settings);
        ASSERT_NE(nullptr, window);
        auto* timer = dynamic_cast<CTimer*>(window->findObjectByPath(CString(".winpos-store-timer")));
        ASSERT_NE(nullptr, timer);
        timer->sleep();
        CWindowRenderer* owner = window->findOwnerRenderer();
        ASSERT_NE(nullptr, owner);
        double left = 0.0, top = 0.0;
        ASSERT_NO_FATAL_FAILURE(dragByTitleBar(*window, 37.0, 23.0, left, top));
        ASSERT_EQ("", firstLine(owner->updateActualPosition()));
        const double offset[] = {left - owner->actualX, top - owner->actualY};

        host.closeEditor();
        ASSERT_TRUE(host.openEditor()) << host.error();
        host.idleEditor();
        settings = nullptr;
        window = openPlaceKeeping(row, settings);
        ASSERT_NE(nullptr, window);
        owner = window->findOwnerRenderer();
        ASSERT_NE(nullptr, owner);
        ASSERT_EQ("", firstLine(owner->updateActualPosition()));
        ASSERT_EQ("", firstLine(window->updateActualPosition()));
        EXPECT_EQ(offset[0], window->actualX - owner->actualX) << "opened again where it was left";
        EXPECT_EQ(offset[1], window->actualY - owner->actualY);
        forgetPlace(row, window, settings);
    }
    EXPECT_TRUE(fatalWindows().empty());
}

// Under Windows, a host that destroys its frame before it closes the editor takes the editor's
// windows with it: a move of the settings window that its store timer has not written yet is not
// measured from windows that are gone, and the place stored before stays.
TEST_F(ProductWindowsTest, NoPlaceIsMeasuredFromWindowsTheHostDestroyedBeforeClosingTheEditor)
{
    if (host.editorFrame().handle() == nullptr)
        GTEST_SKIP() << "the test host has no frame window here";
    const CString key("winpos-plugin-settings");
    CLocalData.writeStringValue(key, CString("5 7"), nullptr);
    CWindowRenderer* settings = openSettings();
    ASSERT_NE(nullptr, settings);
    auto* timer = dynamic_cast<CTimer*>(settings->findObjectByPath(CString(".winpos-store-timer")));
    ASSERT_NE(nullptr, timer);
    timer->sleep();
    double left = 0.0, top = 0.0;
    ASSERT_NO_FATAL_FAILURE(dragByTitleBar(*settings, 37.0, 23.0, left, top));

    host.destroyEditorFrame();
    host.closeEditorInFrame();
    CString stored;
    CLocalData.readStringValue(stored, key, CString());
    EXPECT_EQ("5 7", text8(stored));
    CLocalData.writeStringValue(key, CString(), nullptr);
    EXPECT_TRUE(fatalWindows().empty());
}

// Under Windows, with the system's own mouse input: a press on the settings window's title bar,
// moves of 40 pixels right and 20 down and the release move the window by as much.
TEST_F(ProductWindowsTest, TheSettingsWindowFollowsTheSystemsMouseDraggingItsTitleBar)
{
    CWindowRenderer* settings = openSettings();
    ASSERT_NE(nullptr, settings);
    platform::PixelRect before;
    ASSERT_TRUE(platform::getWindowRect(settings->windowHandle, before));
    const int x = before.left + 80;
    const int y = before.top + 12;
    ASSERT_TRUE(reachesDragArea(*settings, 80.0, 12.0));
    if (!platform::injectMouse(platform::MouseInput::Move, x, y))
        GTEST_SKIP() << "no system mouse input to inject into";
    // The buttons are the system's own, as the editor asks them at idle.
    platform::setMouseButtonHook(nullptr);
    ASSERT_TRUE(pumpUntil([&] { return settings->isMouseTracked; })) << "the pointer did not reach the window";
    ASSERT_TRUE(platform::injectMouse(platform::MouseInput::LeftDown, x, y));
    platform::pumpThreadMessages();
    for (int step = 1; step <= 4; ++step) {
        ASSERT_TRUE(platform::injectMouse(platform::MouseInput::Move, x + 10 * step, y + 5 * step));
        platform::pumpThreadMessages();
    }
    ASSERT_TRUE(platform::injectMouse(platform::MouseInput::LeftUp, x + 40, y + 20));
    platform::PixelRect after;
    EXPECT_TRUE(pumpUntil([&] {
        return platform::getWindowRect(settings->windowHandle, after) && after.left == before.left + 40 &&
               after.top == before.top + 20;
    })) << "from "
        << before.left << ", " << before.top << " to " << after.left << ", " << after.top;
    closeWindow(settings);
    EXPECT_TRUE(fatalWindows().empty());
}

} // namespace
} // namespace qor::test
