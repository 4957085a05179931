// The views of the product's editor that look different while the pointer is over them (a knob's
// scale labels and its read-out's box, a button's hover colour) as a user leaves them: the effect
// from its entry point in our test host, the editor from effEditOpen over the module's own
// description and skin, each window opened by a click on its opener, and the pointer
// and the keys delivered as each window receives them. The pointer reaches a view, something happens
// there (the read-out's edit box opened and closed by Escape, Return, Tab or a click elsewhere, a
// click, a popup list opened by the view or over it and chosen from or dismissed, a modal window
// opened and closed, a window opened), and the pointer leaves the editor's windows: the system tells
// the window it was last moved over that the pointer left it. Then the view is drawn as it was at
// rest before, and its window's status line shows no hint.
#include "ProductEditorTestSupport.h"

#include "TestText.h"

#include "Core/Platform/PlatformInput.h"
#include "Core/Platform/PlatformUIWindow.h"
#include "Core/Platform/PlatformWindow.h"
#include "UI/Controls/CButton.h"
#include "UI/Controls/CKnob.h"
#include "UI/Text/CTextParagraph.h"
#include "UI/Text/CTextView.h"
#include "UI/Text/CTextWrapper.h"
#include "UI/Window/CWindowRenderer.h"
#include "UI/Window/CWindowSharedData.h"

#include <cstdint>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

namespace qor::test::product_hover {
namespace {

// What happens while the pointer is at the view, before it leaves.
enum class Route {
    Escape,         // a click on the knob's read-out opens its edit box; Escape closes it
    Return,         // the same box; the value as shown is typed and Return closes it
    Tab,            // the same box; Tab moves to the next knob's box and Escape closes that
    ClickElsewhere, // the same box; a click on the window's corner ends it
    Click,          // a click on the view
    ListChosen,     // a click on `opener` opens its popup list over the view; an item there is clicked
    ListDismissed,  // the same list, closed by Escape with the pointer on it over the view
    OwnListEscape,  // a click on the view opens its popup list; Escape closes it, the pointer still on the view
    OwnListReturn,  // the same list; Return chooses the item in force
    ModalWindow,    // a click on the view opens a modal window, closed by its close button
    ErrorWindow,    // the editor's error window opens over the windows while the pointer is on the view
    WindowOpened,   // a click on the view opens a window
};

struct RestRow {
    const char* name;
    const char* window; // "main", "settings", "correlation meter" or "preset manager"
    const char* view;   // below the window's root view
    Route route;
    const char* opener = nullptr; // the lists: the list's opener below the window's root view
};

void PrintTo(const RestRow& row, std::ostream* out)
{
    *out << row.name;
}

constexpr const char* kSide = "c.mix.side-mix.knob.knob-base";
constexpr const char* kGain = "c.output.output-gain.knob.knob-base";
constexpr const char* kRmsTime = "c.integration-time.knob.knob-base";
constexpr const char* kAveraging = "c.controls.avg-time.knob.knob-base";
constexpr const char* kBands = "c.controls.bands.param-value-selector.object0.button";

const RestRow kRows[] = {
    {"Side, its box closed by Escape", "main", kSide, Route::Escape},
    {"Side, its box closed by Return", "main", kSide, Route::Return},
    {"Side, Tab to the box of Pan, Escape", "main", kSide, Route::Tab},
    {"Side, its box ended by a click elsewhere", "main", kSide, Route::ClickElsewhere},
    {"Gain, its box closed by Escape", "main", kGain, Route::Escape},
    {"Gain, its box closed by Return", "main", kGain, Route::Return},
    {"RMS time, its box closed by Escape", "settings", kRmsTime, Route::Escape},
    {"RMS time, its box closed by Return", "settings", kRmsTime, Route::Return},
    {"Bands, its list closed by Escape", "correlation meter", kBands, Route::OwnListEscape},
    {"Bands, its item in force chosen by Return", "correlation meter", kBands, Route::OwnListReturn},
    {"the colour scheme in use, a click", "settings", "c.look.color-scheme.selector/0", Route::Click},
    {"Averaging, a choice from the Bands list over it", "correlation meter", kAveraging, Route::ListChosen, kBands},
    {"Averaging, the Bands list over it dismissed", "correlation meter", kAveraging, Route::ListDismissed, kBands},
    {"Side, the error window", "main", kSide, Route::ErrorWindow},
    {"Set as Default, its question closed", "preset manager", "c.presets.buttons.set-default", Route::ModalWindow},
    {"Settings, its window opened", "main", "button-row.settings.button", Route::WindowOpened},
};

class ProductHoverRestTest : public ProductEditorClockedTest, public ::testing::WithParamInterface<RestRow> {
protected:
    static void SetUpTestSuite() { startModule(nullptr, "vst-product-hover-rest"); }

    CWindowRenderer* live(const std::string& name)
    {
        return name.empty()
                   ? nullptr
                   : dynamic_cast<CWindowRenderer*>(editor().editorRoot()->findObjectByPath(CString(name.c_str())));
    }
    // The pointer moves to a point of a window (window pixels). Coming from another window of the
    // editor, that window is told first that the pointer left it, as the system tells it.
    void moveTo(CWindowRenderer& window, double x, double y)
    {
        const std::string name = text8(window.fullName);
        if (name != pointerWindow)
            leave();
        pointerWindow = name;
        send(window, "mouse-move", x, y);
        pointerWarpFlag() = false;
    }
    // The pointer leaves the editor's windows: the window it was last moved over is told.
    void leave()
    {
        if (CWindowRenderer* window = live(pointerWindow)) {
            ASSERT_EQ("", firstLine(window->runEvent(CString("mouse-exit"))));
        }
        pointerWindow.clear();
    }
    // A left click where the pointer is (window pixels of that window).
    void clickAt(CWindowRenderer& window, double x, double y)
    {
        moveTo(window, x, y);
        send(window, "mouse-button", x, y, {{"button", 'L'}, {"is-button-down", 1}, {"is-button-l", 1}});
        send(window, "mouse-button", x, y, {{"button", 'L'}, {"is-button-down", 0}});
        step();
    }
    void clickOn(CWindowRenderer& window, const CView& view)
    {
        clickAt(window, view.totalRect.x + view.totalRect.width / 2.0, view.totalRect.y + view.totalRect.height / 2.0);
    }
    // Keys as the keyboard hook hands them to the window that holds the key focus, then a step.
    void type(const std::vector<int>& keys)
    {
        ASSERT_NO_FATAL_FAILURE(typeKeys(keys));
        step();
    }
    // The clock runs on by 50 ms: what the input set off settles and each open window is laid out and
    // drawn, as its render timer would.
    void step()
    {
        clock.at(now += 50);
        settle();
        CWindowSharedData* shared = mainWindow().sharedData.get();
        for (int w = 0; shared != nullptr && w < shared->windows.count(); ++w) {
            CWindowRenderer* window = live(text8(*shared->windows.at(w)));
            if (window != nullptr && window->isWindowOpen) {
                EXPECT_EQ("", firstLine(window->render()));
            }
        }
        settle();
    }
    // A second of UI clock: fades end.
    void rest()
    {
        for (int i = 0; i < 20; ++i)
            step();
    }
    // The window a row names, opened as a user opens it.
    CWindowRenderer* openNamed(const std::string& name)
    {
        if (name == "main")
            return &mainWindow();
        const char* opener = name == "settings"            ? ".button-row.settings.button"
                             : name == "correlation meter" ? ".c.meters.correlation-meter"
                             : name == "preset manager"    ? ".button-row.presets.button"
                                                           : nullptr;
        if (opener == nullptr) {
            ADD_FAILURE() << "no window " << name;
            return nullptr;
        }
        auto* view = find<CView>(mainWindow().rootView, opener);
        if (view == nullptr)
            return nullptr;
        clickOn(mainWindow(), *view);
        CView* slot = view->popupWindowName.isEmpty() ? view->parentView : view;
        CWindowRenderer* window = slot != nullptr ? live(text8(slot->popupWindowName)) : nullptr;
        if (window == nullptr) {
            ADD_FAILURE() << "a click on " << opener << " opened no window";
            return nullptr;
        }
        EXPECT_EQ("", firstLine(window->rootView->updateLayout()));
        settle();
        return window;
    }
    // The view a row names: a path below the window's root view, or "PATH/N", the button N (from 0)
    // below the view at PATH, depth first.
    static CView* viewOf(CWindowRenderer& window, const std::string& name)
    {
        const size_t slash = name.find('/');
        CObject* top = window.rootView->findObjectByPath(CString(("." + name.substr(0, slash)).c_str()));
        if (slash == std::string::npos)
            return dynamic_cast<CView*>(top);
        int skipped = std::atoi(name.c_str() + slash + 1);
        std::vector<CObject*> pending{top};
        while (top != nullptr && !pending.empty()) {
            CObject* object = pending.front();
            pending.erase(pending.begin());
            auto* button = dynamic_cast<CButton*>(object);
            if (button != nullptr && skipped-- == 0)
                return button;
            for (int i = 0; i < object->children.count(); ++i)
                pending.push_back(static_cast<CObject*>(object->children.get(i)));
        }
        return nullptr;
    }
    // The text of a window's status line.
    static std::string statusOf(CWindowRenderer& window)
    {
        CString path(".");
        path.append(window.rootView->getAttr(CString("window-status-path")));
        CObject* status = window.rootView->findObjectByPath(path);
        return status != nullptr ? text8(status->getAttr(CString("title"))) : "<no status line>";
    }
    // The popup window that a view opened, or null.
    CWindowRenderer* popupOf(const CView& view)
    {
        const CView* slot = view.popupWindowName.isEmpty() ? view.parentView : &view;
        return slot != nullptr ? live(text8(slot->popupWindowName)) : nullptr;
    }
    // The edit box's text view over a read-out, or null when none is open.
    static CTextView* editBoxOf(CTextView& readout)
    {
        if (readout.editBoxPath.isEmpty())
            return nullptr;
        CString path(readout.editBoxPath);
        path.appendC(".readout");
        return dynamic_cast<CTextView*>(readout.findObjectByPath(path));
    }

    std::string pointerWindow;
};

// After the route and the pointer's leaving, the view and the space around it (where a knob's
// scale labels stand) are drawn as at rest before, and the window's status line is as it was.
TEST_P(ProductHoverRestTest, AViewIsAtRestOnceThePointerHasLeftIt)
{
    const RestRow& row = GetParam();
    // Under Windows the system's pointer, where an earlier test left it, would move over the
    // windows as they open and close: it goes to the desktop's far corner, clear of the editor.
    platform::setCursorPos(1 << 20, 1 << 20);
    ASSERT_TRUE(host.openEditor()) << host.error();
    settle();
    CWindowRenderer* window = openNamed(row.window);
    ASSERT_NE(nullptr, window);
    const std::string windowName = text8(window->fullName);
    CView* view = viewOf(*window, row.view);
    ASSERT_NE(nullptr, view) << row.view;
    auto* knob = dynamic_cast<CKnob*>(view);
    const int margin = knob != nullptr ? 24 : 4;
    const int x0 = static_cast<int>(view->totalRect.x) - margin;
    const int y0 = static_cast<int>(view->totalRect.y) - margin;
    const int x1 = static_cast<int>(view->totalRect.x + view->totalRect.width) + margin;
    const int y1 = static_cast<int>(view->totalRect.y + view->totalRect.height) + margin;
    const double cornerX = 2.0, cornerY = 2.0;

    // At rest: the pointer came over the window's corner and left the editor.
    moveTo(*window, cornerX, cornerY);
    leave();
    rest();
    const std::vector<uint32_t> atRest = drawnPixels(*window, x0, y0, x1, y1);
    ASSERT_FALSE(atRest.empty());
    const std::string statusAtRest = statusOf(*window);

    // The pointer onto the view, hovered.
    const double cx =
        knob != nullptr ? view->totalRect.x + knob->centerPxX : view->totalRect.x + view->totalRect.width / 2.0;
    const double cy =
        knob != nullptr ? view->totalRect.y + knob->centerPxY : view->totalRect.y + view->totalRect.height / 2.0;
    moveTo(*window, cx, cy);
    rest();
    ASSERT_NE(atRest, drawnPixels(*window, x0, y0, x1, y1)) << "the view looks hovered";
    ASSERT_NE(statusAtRest, statusOf(*window)) << "the status line shows the view's hint";

    switch (row.route) {
    case Route::Escape:
    case Route::Return:
    case Route::Tab:
    case Route::ClickElsewhere: {
        ASSERT_NE(nullptr, knob);
        auto* readout = find<CTextView>(knob, ".readout");
        ASSERT_NE(nullptr, readout);
        clickOn(*window, *readout);
        ASSERT_NE(nullptr, editBoxOf(*readout)) << "the read-out's box opens";
        if (row.route == Route::Escape) {
            ASSERT_NO_FATAL_FAILURE(type({platform::kKeyEscape}));
        } else if (row.route == Route::Return) {
            // The value as shown, typed again: whole numbers in every knob of the table.
            const std::string shown = text8(readout->getAttr(CString("title")));
            std::vector<int> keys;
            size_t at = 0;
            while (at < shown.size() && shown[at] >= '0' && shown[at] <= '9')
                keys.push_back(shown[at++]);
            ASSERT_FALSE(keys.empty()) << shown;
            ASSERT_TRUE(at == shown.size() || shown.substr(at) == ".0") << shown;
            keys.push_back(platform::kKeyReturn);
            ASSERT_NO_FATAL_FAILURE(type(keys));
        } else if (row.route == Route::Tab) {
            ASSERT_NO_FATAL_FAILURE(type({platform::kKeyTab}));
            EXPECT_EQ(nullptr, editBoxOf(*readout)) << "Tab ends this box";
            const std::string focus = text8(mainWindow().sharedData.get()->keyFocusViewPath);
            ASSERT_NE(std::string::npos, focus.find(".temp-editbox.")) << "the next knob's box holds the keys";
            ASSERT_EQ(std::string::npos, focus.find(text8(readout->fullName))) << focus;
            ASSERT_NO_FATAL_FAILURE(type({platform::kKeyEscape}));
        } else {
            clickAt(*window, cornerX, cornerY);
        }
        EXPECT_EQ(nullptr, editBoxOf(*readout)) << "the box closed";
        break;
    }
    case Route::ListChosen:
    case Route::ListDismissed: {
        auto* opener = find<CView>(window->rootView, std::string(".") + row.opener);
        ASSERT_NE(nullptr, opener);
        clickOn(*window, *opener);
        CWindowRenderer* popup = popupOf(*opener);
        ASSERT_NE(nullptr, popup) << "the list opens";
        auto* list = dynamic_cast<CTextView*>(popup->rootView->findChild(CString("list")));
        ASSERT_NE(nullptr, list);
        // The first item over the view, in screen pixels.
        ASSERT_EQ("", firstLine(window->updateActualPosition()));
        ASSERT_EQ("", firstLine(popup->updateActualPosition()));
        list->wrapper->layout();
        double itemX = 0.0, itemY = 0.0;
        bool over = false;
        for (int32_t i = 0; !over && i < list->wrapper->paragraphCount(); ++i) {
            const CTextParagraph* paragraph = list->wrapper->getParagraph(i);
            itemX = list->totalRect.x + list->totalRect.width / 2.0;
            itemY = list->totalRect.y + list->wrapper->borderTop + paragraph->y + paragraph->height / 2.0;
            const double sx = popup->actualX + itemX - window->actualX;
            const double sy = popup->actualY + itemY - window->actualY;
            over = sx > view->totalRect.x && sx < view->totalRect.x + view->totalRect.width && sy > view->totalRect.y &&
                   sy < view->totalRect.y + view->totalRect.height;
        }
        ASSERT_TRUE(over) << "an item of the list lies over the view";
        moveTo(*popup, itemX, itemY);
        if (row.route == Route::ListChosen) {
            send(*popup, "mouse-button", itemX, itemY, {{"button", 'L'}, {"is-button-down", 1}, {"is-button-l", 1}});
            send(*popup, "mouse-button", itemX, itemY, {{"button", 'L'}, {"is-button-down", 0}});
            step();
        } else {
            ASSERT_NO_FATAL_FAILURE(type({platform::kKeyEscape}));
        }
        platform::pumpThreadMessages();
        step();
        EXPECT_EQ(nullptr, popupOf(*opener)) << "the list closed";
        break;
    }
    case Route::Click:
        clickAt(*window, cx, cy);
        break;
    case Route::OwnListEscape:
    case Route::OwnListReturn: {
        clickAt(*window, cx, cy);
        ASSERT_NE(nullptr, popupOf(*view)) << "the list opens";
        ASSERT_NO_FATAL_FAILURE(
            type({row.route == Route::OwnListEscape ? platform::kKeyEscape : platform::kKeyReturn}));
        platform::pumpThreadMessages();
        step();
        EXPECT_EQ(nullptr, popupOf(*view)) << "the list closed";
        break;
    }
    case Route::ModalWindow: {
        clickAt(*window, cx, cy);
        CWindowRenderer* question = popupOf(*view);
        ASSERT_NE(nullptr, question) << "the question opens";
        EXPECT_EQ("", firstLine(question->rootView->updateLayout()));
        settle();
        ASSERT_TRUE(window->getAttrBool("is-blocked")) << "it is modal";
        auto* close = find<CView>(question->rootView, ".window-title.close");
        ASSERT_NE(nullptr, close);
        clickOn(*question, *close);
        platform::pumpThreadMessages();
        step();
        EXPECT_EQ(nullptr, popupOf(*view)) << "the question closed";
        break;
    }
    case Route::ErrorWindow: {
        CAttrMap args;
        args[CString("popup-tag")].setFromText("ui:win-error-message");
        auto* slot = find<CView>(mainWindow().rootView, ".button-row.settings");
        ASSERT_NE(nullptr, slot);
        ASSERT_EQ("", firstLine(slot->runEvent(CString("popup-toggle"), args)));
        CWindowRenderer* error = live(text8(slot->popupWindowName));
        ASSERT_NE(nullptr, error);
        EXPECT_EQ("", firstLine(error->rootView->updateLayout()));
        settle();
        ASSERT_TRUE(window->getAttrBool("is-blocked")) << "it is modal";
        auto* close = find<CView>(error->rootView, ".window-title.close");
        ASSERT_NE(nullptr, close);
        clickOn(*error, *close);
        platform::pumpThreadMessages();
        step();
        EXPECT_EQ(nullptr, live(text8(slot->popupWindowName))) << "the error window closed";
        break;
    }
    case Route::WindowOpened: {
        clickAt(*window, cx, cy);
        ASSERT_NE(nullptr, popupOf(*view)) << "the window opens";
        break;
    }
    }

    leave();
    rest();
    ASSERT_EQ(window, live(windowName));
    const std::vector<uint32_t> after = drawnPixels(*window, x0, y0, x1, y1);
    ASSERT_EQ(atRest.size(), after.size());
    int differing = 0;
    for (size_t i = 0; i < atRest.size(); ++i)
        differing += atRest[i] != after[i] ? 1 : 0;
    EXPECT_EQ(0, differing) << "pixels of the view's area that differ from its rest";
    EXPECT_EQ(statusAtRest, statusOf(*window)) << "the status line";
    host.closeEditor();
    EXPECT_TRUE(fatalWindows().empty());
}

INSTANTIATE_TEST_SUITE_P(Routes, ProductHoverRestTest, ::testing::ValuesIn(kRows), rowName<RestRow>);

} // namespace
} // namespace qor::test::product_hover
