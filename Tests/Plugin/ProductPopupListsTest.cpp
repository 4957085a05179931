// The popup lists of the product's editor as a user meets them: the effect from its entry point in
// our test host, the editor from effEditOpen over the module's own description and skin, and every
// click made with the system's own mouse under Windows (SendInput: the click activates the window
// it lands in, and the open list, which took the activation as it opened, loses it before the press
// arrives, as the system does it), or natively through the renderer of the window under the pointer.
// The lists are the preset drop-down (with the presets of a bank beside it), the undo History and
// the value lists of the correlation meter window's selectors; the settings window opens none.
// - A press outside an open list, on another view of the list's window or on another window of the
//   editor, closes the list and does nothing else: the host receives no edit and no parameter
//   changes, no window opens or closes, the control pressed keeps its title and state, also once
//   the list's deactivation has had its time.
// - The list's opener still works: a click on it opens the list and leaves it open, a second press
//   on it closes it, a third opens it again; the left button pressed on it, dragged into the list
//   and released on an item chooses that item.
#include "ProductEditorTestSupport.h"

#include "MessagePump.h"
#include "TestText.h"

#include "Audio/Link/CAudioInterfaceClient.h"
#include "Core/Platform/PlatformInput.h"
#include "Core/Platform/PlatformUIWindow.h"
#include "UI/Text/CTextParagraph.h"
#include "UI/Text/CTextView.h"
#include "UI/Text/CTextWrapper.h"
#include "UI/Window/CWindowRenderer.h"
#include "UI/Window/CWindowSharedData.h"

#include <cmath>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace qor::test::product_popup_lists {
namespace {

// The windows a list or a press may stand in, and the click that opens each from the main window.
struct WindowWay {
    const char* window;
    const char* opener;     // below the main window's root view
    bool slotOpens = false; // the opener's slot (its parent view) names the window it opened
};

const WindowWay kWindows[] = {
    {"correlation meter", "c.meters.correlation-meter"},
    {"settings", "button-row.settings.button", true},
};

// A popup list and how it opens: a click on its opener (then a click on an item that opens the
// presets of a bank beside the list), and an item a drag from the opener can choose, with the
// title its opener shows after the choice.
struct ListWay {
    const char* name;
    const char* window; // "main" or a window of kWindows
    const char* opener; // below that window's root view
    const char* bank;   // an item that opens its own list beside the list, or null
    const char* choice; // an item that the drop-down gesture chooses, or null
    const char* chosen; // the opener's title after it (null: the choice opens the bank's presets)
};

const ListWay kLists[] = {
    {"preset drop-down", "main", "button-row.quick-preset-list.button", nullptr, "Factory ROM", nullptr},
    {"preset drop-down with a bank's presets", "main", "button-row.quick-preset-list.button", "Factory ROM", nullptr,
     nullptr},
    {"History", "main", "button-row.history.history.button-select", nullptr, nullptr, nullptr},
    {"Secondary", "correlation meter", "c.controls.secondary.param-value-selector.object0.button", nullptr, "S Left",
     "S Left"},
    {"Bands", "correlation meter", "c.controls.bands.param-value-selector.object0.button", nullptr, "2 oct", "2 oct"},
    {"Scale", "correlation meter", "c.controls.scale.param-value-selector.object0.button", nullptr, "Pos", "Pos"},
};

const char* const kBypass = "window-title.bypass.button";
const char* const kDelayOn = "c.delay.delay-active.button";
const char* const kCorrelationReadOut = "c.meters.correlation-meter";
const char* const kPrimary = "c.controls.primary.param-value-selector.object0.button";
const char* const kShowHints = "c.look.show-hints";
const char* const kMeterClose = "window-title.close";
const char* const kScaleCaption = "c.controls.scale.caption";
const char* const kAvgTimeKnob = "c.controls.avg-time.knob.knob-base";
const char* const kAvgTimeReadOut = "c.controls.avg-time.knob.knob-base.readout";

// A list open and a press outside it: on a view of the list's own window or of another window.
struct PressRow {
    const char* name;
    const char* list;   // a list of kLists
    const char* window; // the window pressed: "main" or a window of kWindows
    const char* view;   // the view pressed, below that window's root view
    int button = 'L';   // the button of the press ('L', 'R' or 'M')
    bool acts = true;   // a left click on the view, once the list is closed, changes what the user sees
    bool held = false;  // the left press that opened the list is still down (its release lost or to come)
};

void PrintTo(const PressRow& row, std::ostream* out)
{
    *out << row.name;
}

const PressRow kPressRows[] = {
    {"preset drop-down, Bypass", "preset drop-down", "main", kBypass},
    {"preset drop-down, Delay On", "preset drop-down", "main", kDelayOn},
    {"preset drop-down, the correlation read-out", "preset drop-down", "main", kCorrelationReadOut},
    {"preset drop-down, the correlation meter window", "preset drop-down", "correlation meter", kPrimary},
    {"a bank's presets, Bypass", "preset drop-down with a bank's presets", "main", kBypass},
    {"a bank's presets, the settings window", "preset drop-down with a bank's presets", "settings", kShowHints},
    {"History, Bypass", "History", "main", kBypass},
    {"History, Delay On", "History", "main", kDelayOn},
    {"History, the correlation read-out", "History", "main", kCorrelationReadOut},
    {"History, the correlation meter window", "History", "correlation meter", kPrimary},
    {"Secondary, Primary", "Secondary", "correlation meter", kPrimary},
    {"Secondary, Bypass", "Secondary", "main", kBypass},
    {"Bands, Primary", "Bands", "correlation meter", kPrimary},
    {"Bands, the window's close button", "Bands", "correlation meter", kMeterClose},
    {"Bands, Delay On", "Bands", "main", kDelayOn},
    {"Scale, the window's close button", "Scale", "correlation meter", kMeterClose},
    {"Scale, Bypass", "Scale", "main", kBypass},
    // Beside the list's opener, in its section.
    {"Scale, middle press on the Scale caption", "Scale", "correlation meter", kScaleCaption, 'M', false},
    {"Scale, right press on the Scale caption", "Scale", "correlation meter", kScaleCaption, 'R', false},
    {"Secondary, the averaging time's read-out", "Secondary", "correlation meter", kAvgTimeReadOut},
    {"Secondary, middle press on the averaging time's read-out", "Secondary", "correlation meter", kAvgTimeReadOut,
     'M'},
    {"Secondary, middle press on the averaging time", "Secondary", "correlation meter", kAvgTimeKnob, 'M', false},
    {"Bands, middle press on Primary", "Bands", "correlation meter", kPrimary, 'M'},
    {"History, middle press on Delay On", "History", "main", kDelayOn, 'M'},
    {"History, right press on Bypass", "History", "main", kBypass, 'R'},
    {"preset drop-down, middle press on the correlation read-out", "preset drop-down", "main", kCorrelationReadOut,
     'M'},
    // The press that opened the list still down: a press of its button again (its release was lost)
    // or of another.
    {"Secondary still pressed, the averaging time's read-out", "Secondary", "correlation meter", kAvgTimeReadOut, 'L',
     true, true},
    {"Secondary still pressed, middle press on the averaging time's read-out", "Secondary", "correlation meter",
     kAvgTimeReadOut, 'M', true, true},
    {"Scale still pressed, middle press on the Scale caption", "Scale", "correlation meter", kScaleCaption, 'M', false,
     true},
    {"Scale still pressed, right press on Primary", "Scale", "correlation meter", kPrimary, 'R', true, true},
    {"History still pressed, middle press on Bypass", "History", "main", kBypass, 'M', true, true},
    {"preset drop-down still pressed, Delay On", "preset drop-down", "main", kDelayOn, 'L', true, true},
    {"a bank's presets, middle press in the settings window", "preset drop-down with a bank's presets", "settings",
     kShowHints, 'M'},
};

std::string dotted(const char* path)
{
    return std::string(".") + path;
}

class ProductPopupListsTest : public ProductEditorUserTest {
protected:
    static void SetUpTestSuite() { startModule(nullptr, "vst-product-popup-lists"); }
    void SetUp() override
    {
        ProductEditorUserTest::SetUp();
        if (HasFatalFailure())
            return;
        // Under Windows the system's pointer, where an earlier test left it, would hover a view of a
        // window opening under it: it goes to the desktop's far corner first.
        platform::setCursorPos(1 << 20, 1 << 20);
        // The clicks are the system's own there, and so are the buttons the editor asks for at idle.
        if (systemMouse)
            platform::setMouseButtonHook(nullptr);
        ASSERT_TRUE(host.openEditor()) << host.error();
        settle();
        shared = mainWindow().sharedData.resolve();
        ASSERT_NE(nullptr, shared);
    }

    // The renderer of an open window: the main window, or one of kWindows opened as a user opens it.
    CWindowRenderer* window(const std::string& name)
    {
        if (name == "main")
            return &mainWindow();
        for (const WindowWay& way : kWindows) {
            if (name != way.window)
                continue;
            auto* opener = find<CView>(mainWindow().rootView, dotted(way.opener));
            if (opener == nullptr)
                return nullptr;
            CView* holder = way.slotOpens ? opener->parentView : opener;
            CWindowRenderer* open = openedBy(*holder);
            if (open != nullptr && open->isWindowOpen)
                return open;
            click(*opener);
            open = openedBy(*holder);
            EXPECT_TRUE(open != nullptr && open->isWindowOpen) << "a click on " << way.opener << " opened no window";
            if (open != nullptr)
                layOut(*open);
            return open;
        }
        ADD_FAILURE() << "no window " << name;
        return nullptr;
    }
    // The window a view opened last (its popup's renderer), or null.
    static CWindowRenderer* openedBy(CView& opener)
    {
        return opener.popupWindowName.isEmpty()
                   ? nullptr
                   : dynamic_cast<CWindowRenderer*>(opener.findObjectByPath(opener.popupWindowName));
    }
    void layOut(CWindowRenderer& renderer)
    {
        EXPECT_EQ("", firstLine(renderer.rootView->updateLayout()));
        settle();
    }
    // The open popup list that a view opened (its popup's renderer and its list view).
    static bool listOf(CView& opener, CWindowRenderer*& renderer, CTextView*& list)
    {
        renderer = openedBy(opener);
        list = renderer != nullptr && renderer->isWindowOpen
                   ? dynamic_cast<CTextView*>(renderer->parent->findChild(CString("list")))
                   : nullptr;
        return list != nullptr;
    }
    // The middle of the first line of the item of a list whose text starts with the name, in the
    // list's view; false when there is none.
    static bool itemPoint(CTextView& list, const std::string& name, CView*& view, double& x, double& y)
    {
        list.wrapper->layout();
        for (int32_t i = 0; i < list.wrapper->paragraphCount(); ++i) {
            const CTextParagraph* paragraph = list.wrapper->getParagraph(i);
            if (text8(paragraph->text).compare(0, name.size(), name) != 0 || paragraph->lineCount() == 0)
                continue;
            const CTextLine* line = paragraph->line(0);
            view = &list;
            x = list.totalRect.width / 2.0;
            y = line->y + line->height / 2.0;
            return true;
        }
        return false;
    }
    // Opens a list as the row says; its opener and its renderer (the first list's, when a bank's
    // presets open beside it).
    // With `held`, the left button pressed on the opener stays down: its release is still to come.
    void openList(const ListWay& way, CView*& opener, CWindowRenderer*& renderer, bool held = false)
    {
        CWindowRenderer* from = window(way.window);
        ASSERT_NE(nullptr, from);
        opener = find<CView>(from->rootView, dotted(way.opener));
        ASSERT_NE(nullptr, opener);
        if (held) {
            double x = 0.0, y = 0.0;
            ASSERT_TRUE(reachable(*opener, x, y));
            ASSERT_NO_FATAL_FAILURE(moveTo(*from, opener->totalRect.x + x, opener->totalRect.y + y, false));
            ASSERT_NO_FATAL_FAILURE(button(*from, true));
        } else {
            click(*opener);
        }
        CTextView* list = nullptr;
        ASSERT_TRUE(listOf(*opener, renderer, list)) << "a click on " << way.opener << " opened no list";
        layOut(*renderer);
        if (way.bank == nullptr)
            return;
        CView* view = nullptr;
        double x = 0.0, y = 0.0;
        ASSERT_TRUE(itemPoint(*list, way.bank, view, x, y)) << way.bank;
        clickAt(*view, x, y);
        CWindowRenderer* presets = nullptr;
        CTextView* presetList = nullptr;
        ASSERT_TRUE(listOf(*list, presets, presetList)) << "a click on " << way.bank << " opened no list";
        layOut(*presets);
    }

    // A point of the view (its own pixels) where a press reaches the view itself or a view inside
    // it, in whatever window stands on top there: the middle when it does, else the nearest point
    // of a 2-pixel grid that does.
    bool reachable(CView& view, double& x, double& y)
    {
        CWindowRenderer* renderer = mainWindow().windowOfView(&view);
        if (renderer == nullptr || renderer->updateActualPosition() != nullptr)
            return false;
        const auto reaches = [&](double px, double py) {
            CView* target = shared->findViewAt(renderer->actualX + view.totalRect.x + px,
                                               renderer->actualY + view.totalRect.y + py, false);
            while (target != nullptr && target->isClickThrough)
                target = target->parentView;
            return target != nullptr && target->isSelfOrDescendantOf(view.fullName);
        };
        const double cx = view.totalRect.width / 2.0, cy = view.totalRect.height / 2.0;
        double best = -1.0;
        for (double py = 1.0; py < view.totalRect.height - 1.0; py += 2.0) {
            for (double px = 1.0; px < view.totalRect.width - 1.0; px += 2.0) {
                const double distance = std::hypot(px - cx, py - cy);
                if ((best < 0.0 || distance < best) && reaches(px, py)) {
                    best = distance;
                    x = px;
                    y = py;
                }
            }
        }
        return best >= 0.0;
    }
    // The pointer to a point of the view's window (window pixels): the system's pointer under
    // Windows, until the window has seen it there; else a move through the renderer.
    void moveTo(CWindowRenderer& renderer, double x, double y, bool held)
    {
        ASSERT_EQ("", firstLine(renderer.updateActualPosition()));
        const int sx = static_cast<int>(std::lround(renderer.actualX + x));
        const int sy = static_cast<int>(std::lround(renderer.actualY + y));
        if (systemMouse) {
            ASSERT_TRUE(platform::injectMouse(platform::MouseInput::Move, sx, sy));
            ASSERT_TRUE(pumpUntil([&] { return shared->hidInfo.pointerX == sx && shared->hidInfo.pointerY == sy; }))
                << "the pointer did not reach " << sx << ", " << sy;
            return;
        }
        send(renderer, "mouse-move", sx - renderer.actualX, sy - renderer.actualY, {{"is-button-l", held ? 1 : 0}});
        pointerWarpFlag() = false;
    }
    // The left button pressed or released where the pointer is, in the window under it (the window
    // that holds the press under the capture).
    void button(CWindowRenderer& renderer, bool down, int which = 'L')
    {
        if (systemMouse) {
            const int sx = static_cast<int>(shared->hidInfo.pointerX);
            const int sy = static_cast<int>(shared->hidInfo.pointerY);
            ASSERT_TRUE(platform::injectMouse(buttonInput(which, down), sx, sy));
            // While another button is held, the editor keeps that one as the press in progress.
            if (heldButton == 0 || heldButton == which) {
                ASSERT_TRUE(pumpUntil([&] { return (shared->pressedButton == which) == down; }))
                    << (down ? "the press" : "the release") << " did not reach the editor";
            }
        } else {
            const double x = shared->hidInfo.pointerX - renderer.actualX;
            const double y = shared->hidInfo.pointerY - renderer.actualY;
            send(renderer, "mouse-button", x, y, {{"button", which}, {"is-button-down", down ? 1 : 0}});
            pointerWarpFlag() = false;
        }
        // A popup's deactivation timer ticks 30 times a second: it has its turn.
        pumpFor(40);
        settle();
    }
    // A click at a point of a view (its own pixels), with the left button unless told.
    void clickAt(CView& view, double x, double y, int which = 'L')
    {
        CWindowRenderer* renderer = mainWindow().windowOfView(&view);
        ASSERT_NE(nullptr, renderer);
        ASSERT_NO_FATAL_FAILURE(moveTo(*renderer, view.totalRect.x + x, view.totalRect.y + y, false));
        ASSERT_NO_FATAL_FAILURE(button(*renderer, true, which));
        // Natively the release goes to the window that took the press, as the capture sends it.
        ASSERT_NO_FATAL_FAILURE(button(*renderer, false, which));
    }
    // A click on a view, where a press reaches it.
    void click(CView& view, int which = 'L')
    {
        double x = 0.0, y = 0.0;
        ASSERT_TRUE(reachable(view, x, y)) << "no point of " << text8(view.fullName) << " takes a press";
        clickAt(view, x, y, which);
    }

    // The full names of the editor's open windows.
    std::vector<std::string> openWindows()
    {
        std::vector<std::string> out;
        for (int i = 0; i < shared->windows.count(); ++i) {
            auto* renderer = dynamic_cast<CWindowRenderer*>(shared->findObjectByPath(*shared->windows.at(i)));
            if (renderer != nullptr && renderer->isWindowOpen)
                out.push_back(text8(renderer->fullName));
        }
        return out;
    }
    // Every parameter's display text, as the host reads it.
    std::vector<std::string> parameterTexts()
    {
        std::vector<std::string> out;
        for (int32_t i = 0; i < host.effect()->numParams; ++i)
            out.push_back(host.parameterName(i) + " " + host.parameterDisplay(i));
        return out;
    }
    // The host's begin edit, automate and end edit calls, whatever the parameter.
    std::string anyEditCalls()
    {
        std::string out;
        for (int32_t i = 0; i < host.effect()->numParams; ++i)
            out += editCalls(host, i);
        return out;
    }

    // Under Windows the clicks are the system's mouse input; the stand-in has no mouse to inject.
    const bool systemMouse = platform::injectMouse(platform::MouseInput::Move, 1 << 20, 1 << 20);
    // A button still down from the press that opened the list, or 0.
    int heldButton = 0;
    CWindowSharedData* shared = nullptr;
};

const ListWay& listWay(const char* name)
{
    for (const ListWay& way : kLists)
        if (std::string(way.name) == name)
            return way;
    ADD_FAILURE() << "no list " << name;
    return kLists[0];
}

class ProductListPressOutsideTest : public ProductPopupListsTest, public ::testing::WithParamInterface<PressRow> {};

TEST_P(ProductListPressOutsideTest, ClosesTheListAndDoesNothingElse)
{
    const PressRow& row = GetParam();
    const ListWay& way = listWay(row.list);
    // The window pressed is open before the list opens: opening it would close the list.
    CWindowRenderer* pressedWindow = window(row.window);
    ASSERT_NE(nullptr, pressedWindow);
    CView* opener = nullptr;
    CWindowRenderer* list = nullptr;
    ASSERT_NO_FATAL_FAILURE(openList(way, opener, list, row.held));
    if (row.held)
        heldButton = 'L';
    ASSERT_EQ(list, shared->getPopupWindow());
    const std::string listName = text8(list->fullName);
    auto* pressed = find<CView>(pressedWindow->rootView, dotted(row.view));
    ASSERT_NE(nullptr, pressed);

    // What the user sees and the host has: the open windows (but the list), every parameter, the
    // title and state of the control pressed (looked up again: a click may close its window).
    const std::string openerName = text8(opener->fullName);
    const std::string pressedName = text8(pressed->fullName);
    const auto state = [&] {
        std::vector<std::string> seen;
        for (const std::string& name : openWindows()) {
            if (name.compare(0, openerName.size(), openerName) != 0)
                seen.push_back("window " + name);
        }
        for (const std::string& parameter : parameterTexts())
            seen.push_back(parameter);
        auto* view = dynamic_cast<CView*>(editor().editorRoot()->findObjectByPath(CString(pressedName.c_str())));
        if (view != nullptr) {
            seen.push_back("title " + text8(view->getAttr(CString("title"))));
            seen.push_back("is-active " + text8(view->getAttr(CString("is-active"))));
        }
        // The list's opener shows the value it chooses (a meter's setting is no host parameter).
        auto* shownBy = dynamic_cast<CView*>(editor().editorRoot()->findObjectByPath(CString(openerName.c_str())));
        seen.push_back("opener " + (shownBy != nullptr ? text8(shownBy->getAttr(CString("title"))) : "gone"));
        auto* client = dynamic_cast<CAudioInterfaceClient*>(
            editor().editorRoot()->findObjectByPath(CString("ui.interface-client")));
        seen.push_back("undo position " + std::to_string(client != nullptr ? client->undoPosition : -1));
        return seen;
    };
    const std::vector<std::string> before = state();
    host.clearCalls();

    click(*pressed, row.button);

    EXPECT_EQ(nullptr, shared->getPopupWindow()) << "the list is still the editor's popup";
    auto* closed = dynamic_cast<CWindowRenderer*>(editor().editorRoot()->findObjectByPath(CString(listName.c_str())));
    EXPECT_TRUE(closed == nullptr || !closed->isWindowOpen) << "the list is still open";
    if (row.held && row.button != 'L') {
        // The opening press's release comes now, where the pointer is: it is for no one.
        ASSERT_NO_FATAL_FAILURE(button(*pressedWindow, false));
    }
    heldButton = 0;
    EXPECT_EQ("", anyEditCalls()) << "the host received an edit";
    EXPECT_EQ(before, state());
    EXPECT_EQ('?', shared->pressedButton);
    EXPECT_TRUE(shared->pressedViewPath.isEmpty()) << text8(shared->pressedViewPath);

    // The next click on the control is its own again.
    if (!row.acts)
        return;
    pressed = dynamic_cast<CView*>(editor().editorRoot()->findObjectByPath(CString(pressedName.c_str())));
    ASSERT_NE(nullptr, pressed) << "the control pressed is gone";
    click(*pressed);
    EXPECT_NE(before, state()) << "the second click on " << row.view << " did nothing either";
}

INSTANTIATE_TEST_SUITE_P(Presses, ProductListPressOutsideTest, ::testing::ValuesIn(kPressRows), rowName<PressRow>);

// The lists of kLists that a row keeps.
std::vector<ListWay> listsWhere(bool (*keep)(const ListWay&))
{
    std::vector<ListWay> out;
    for (const ListWay& way : kLists)
        if (keep(way))
            out.push_back(way);
    return out;
}

class ProductListOpenerTest : public ProductPopupListsTest, public ::testing::WithParamInterface<ListWay> {};

// A click on the opener leaves its list open; a press on the opener while the list is open closes
// the list, and the next click opens it again.
TEST_P(ProductListOpenerTest, AClickOpensTheListAndTheNextPressClosesIt)
{
    const ListWay& way = GetParam();
    CView* opener = nullptr;
    CWindowRenderer* list = nullptr;
    ASSERT_NO_FATAL_FAILURE(openList(way, opener, list));
    EXPECT_EQ(list, shared->getPopupWindow());
    EXPECT_TRUE(list->isWindowOpen);
    const std::vector<std::string> parameters = parameterTexts();
    host.clearCalls();

    click(*opener);
    EXPECT_EQ(nullptr, shared->getPopupWindow()) << "the list is still open";
    CWindowRenderer* again = nullptr;
    CTextView* view = nullptr;
    EXPECT_FALSE(listOf(*opener, again, view)) << "another list opened";
    EXPECT_EQ(parameters, parameterTexts());
    EXPECT_EQ("", anyEditCalls());

    pumpFor(50);
    click(*opener);
    ASSERT_TRUE(listOf(*opener, again, view)) << "the third click opened no list";
    EXPECT_EQ(again, shared->getPopupWindow());
}

INSTANTIATE_TEST_SUITE_P(Lists, ProductListOpenerTest,
                         ::testing::ValuesIn(listsWhere([](const ListWay& way) { return way.bank == nullptr; })),
                         rowName<ListWay>);

class ProductListDropDownTest : public ProductPopupListsTest, public ::testing::WithParamInterface<ListWay> {};

// The drop-down gesture: the left button pressed on the opener, the pointer dragged into the list
// that opens and the button released on an item chooses that item (a bank opens its presets).
TEST_P(ProductListDropDownTest, APressDraggedIntoTheListChoosesTheItemItIsReleasedOn)
{
    const ListWay& way = GetParam();
    CWindowRenderer* from = window(way.window);
    ASSERT_NE(nullptr, from);
    auto* opener = find<CView>(from->rootView, dotted(way.opener));
    ASSERT_NE(nullptr, opener);
    double x = 0.0, y = 0.0;
    ASSERT_TRUE(reachable(*opener, x, y));
    ASSERT_NO_FATAL_FAILURE(moveTo(*from, opener->totalRect.x + x, opener->totalRect.y + y, false));
    ASSERT_NO_FATAL_FAILURE(button(*from, true));
    CWindowRenderer* renderer = nullptr;
    CTextView* list = nullptr;
    ASSERT_TRUE(listOf(*opener, renderer, list)) << "the press opened no list";
    layOut(*renderer);
    CView* item = nullptr;
    ASSERT_TRUE(itemPoint(*list, way.choice, item, x, y)) << way.choice;
    ASSERT_NO_FATAL_FAILURE(moveTo(*renderer, item->totalRect.x + x, item->totalRect.y + y, true));
    // The press holds the capture: natively its window takes the release, as the system sends it.
    ASSERT_NO_FATAL_FAILURE(button(*from, false));

    if (way.chosen != nullptr) {
        EXPECT_EQ(way.chosen, text8(opener->getAttr(CString("title"))));
        EXPECT_EQ(nullptr, shared->getPopupWindow()) << "the list stays open after the choice";
        return;
    }
    CWindowRenderer* presets = nullptr;
    CTextView* presetList = nullptr;
    EXPECT_TRUE(listOf(*list, presets, presetList)) << "the release on " << way.choice << " opened no list";
    EXPECT_EQ(renderer, shared->getPopupWindow());
}

INSTANTIATE_TEST_SUITE_P(Lists, ProductListDropDownTest,
                         ::testing::ValuesIn(listsWhere([](const ListWay& way) { return way.choice != nullptr; })),
                         rowName<ListWay>);

class ProductListHostPumpsTest : public ProductPopupListsTest {
protected:
    void TearDown() override
    {
        host.options().onCall = nullptr;
        ProductPopupListsTest::TearDown();
        // Under Windows the system's pointer, left where the last click was, would hover a view of
        // the next test's window that opens under it.
        platform::setCursorPos(1 << 20, 1 << 20);
        platform::pumpThreadMessages();
    }
};

// A host that pumps the editor thread's messages inside every call a choice makes: a preset of a
// bank chosen in the preset drop-down loads, and the two lists close, which the editor posts to
// itself and which waits until the lists' own commands have returned.
TEST_F(ProductListHostPumpsTest, APresetChosenWhileTheHostPumpsLoadsAndClosesTheLists)
{
    auto* opener = find<CView>(mainWindow().rootView, ".button-row.quick-preset-list.button");
    ASSERT_NE(nullptr, opener);
    ASSERT_NO_FATAL_FAILURE(click(*opener));
    CWindowRenderer* banks = nullptr;
    CTextView* bankList = nullptr;
    ASSERT_TRUE(listOf(*opener, banks, bankList)) << "the click opened no list";
    layOut(*banks);
    CView* item = nullptr;
    double x = 0.0, y = 0.0;
    ASSERT_TRUE(itemPoint(*bankList, "Factory ROM", item, x, y));
    ASSERT_NO_FATAL_FAILURE(clickAt(*item, x, y));
    CWindowRenderer* presets = nullptr;
    CTextView* presetList = nullptr;
    ASSERT_TRUE(listOf(*bankList, presets, presetList)) << "the bank opened no list of presets";
    layOut(*presets);
    ASSERT_TRUE(itemPoint(*presetList, "Hilbert Transformer", item, x, y));
    int pumps = 0;
    host.options().onCall = [&pumps](int32_t, int32_t, intptr_t) {
        ++pumps;
        platform::pumpThreadMessages();
    };
    ASSERT_NO_FATAL_FAILURE(clickAt(*item, x, y));
    host.options().onCall = nullptr;
    settle();
    EXPECT_GT(pumps, 0) << "the choice called the host";
    EXPECT_EQ("90.0", host.parameterDisplay(host.findParameter("PhaseL"))) << "the preset is loaded";
    EXPECT_EQ(nullptr, shared->getPopupWindow()) << "the lists close";
    EXPECT_TRUE(fatalWindows().empty());
}

} // namespace
} // namespace qor::test::product_popup_lists
