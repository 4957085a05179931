// Every control of every window of the product's editor, each with the one effect its label
// promises, as a table: the effect from its entry point in our test host, the editor from
// effEditOpen over the module's own description and skin, each window opened as a user opens it
// (a click on its opener in the main window), and the control driven by pointer input through its
// window's renderer (a click or a wheel notch at its centre, a drag up from it, or a click on an
// item of the popup lists it opens). What is asserted is what the host receives (a parameter's
// display text with one begin/end edit pair around the change), a window that opens or closes, a
// text the window shows, a user setting the control changes or a web address handed to the shell.
#include "VstInstanceTestSupport.h"

#include "TestText.h"

#include "Module/EditorTreeFixture.h"

#include "Plugin/CAudioWrapperVSTEditor.h"
#include "Plugin/VstEntry.h"

#include "Core/Platform/PlatformDialogs.h"
#include "Core/Platform/PlatformWindow.h"
#include "UI/Controls/CButton.h"
#include "UI/Controls/CKnob.h"
#include "UI/Text/CTextParagraph.h"
#include "UI/Text/CTextView.h"
#include "UI/Text/CTextWrapper.h"
#include "UI/Window/CWindowRenderer.h"
#include "UI/Window/TestUiClock.h"
#include "UI/Window/WindowPointerInput.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace qor::test::product_controls {
namespace {

using testhost::TestHost;

// How the control is driven.
enum class Act {
    Click,  // a left click at its centre
    Wheel,  // one wheel notch up over its centre
    DragUp, // the left button pressed at its centre, 20 pixels up in four moves, released
    Choose, // a click at its centre, then a click on each item of "choice" ("Factory ROM/Hilbert
            // Transformer") in the popup list that the previous click opened
};

// What the control's label promises, and how it shows.
enum class Effect {
    Param,          // the host parameter "subject" shows "expected", changed inside begin/end edit pairs
    Value,          // the host parameter "subject" shows "expected" (a change of the whole state, such as a
                    // reset, which the host is told of without an edit gesture)
    Opens,          // a window titled "expected" opens ("list": a popup list), and the control's window stays
    Closes,         // the control's own window closes
    Text,           // the view "subject" (below the window's root view) shows the title "expected"
    Setting,        // the user setting "subject" ("ui.local-data.ui-show-hints") holds "expected"
    SettingChanges, // the user setting "subject" holds another value than before
    ListHolds,      // the list "subject" (a text view below the window's root) shows an item "expected"
    FileDialog,     // a file dialog opens, to "open" or to "save" as "expected" says
    Address,        // the shell is handed a web address that holds "expected"
};

struct ControlRow {
    const char* window;  // a window of kWindows
    const char* control; // its path below the window's root view, "title:TEXT" for the button whose
                         // title holds TEXT, or "VIEW/N" for the button N (from 0) below VIEW
    Act act;
    const char* choice; // Choose: the items, "/" between
    Effect effect;
    const char* subject;
    const char* expected;
    // What is done first in the same window, ";" between: "wheel:VIEW", "click:VIEW", or
    // "item:LIST=TEXT", a click on the item of a list that starts with TEXT.
    const char* prepare = nullptr;
};

// The windows and how a user opens each: a click on a control of the main window (or of another
// window), after which a view of that window names the new window's renderer.
struct WindowWay {
    const char* window;
    const char* from;   // the window the opener stands in (null: the main window itself)
    const char* opener; // the control clicked, as in ControlRow::control
};

const WindowWay kWindows[] = {
    {"main", nullptr, nullptr},
    {"correlation meter", "main", "c.meters.correlation-meter"},
    {"settings", "main", "button-row.settings.button"},
    {"preset manager", "main", "button-row.presets.button"},
    {"calculator", "main", "c.delay.calculator.button"},
    {"global settings", "settings", "title:Global Settings"},
    {"what's new", "settings", "title:What's New"},
    {"confirmation", "preset manager", "c.presets.buttons.set-default"},
};

// The table. The instance starts with both stages on, DelayL and DelayR at 5 ms and PhaseL at 20
// degrees, every other parameter at its default.
const ControlRow kRows[] = {
    // The main window: the title bar and the row of buttons.
    {"main", "window-title.bypass.button", Act::Click, nullptr, Effect::Param, "Bypass", "On"},
    {"main", "button-row.presets.button", Act::Click, nullptr, Effect::Opens, nullptr,
     "Preset Manager - Halvorn LYR-305"},
    {"main", "button-row.settings.button", Act::Click, nullptr, Effect::Opens, nullptr, "Settings"},
    {"main", "button-row.quick-preset-list.button", Act::Click, nullptr, Effect::Opens, nullptr, "list"},
    {"main", "button-row.quick-preset-list.button", Act::Choose, "Factory ROM/Hilbert Transformer", Effect::Value,
     "PhaseR", "90.0"},
    {"main", "button-row.quick-preset-list.button", Act::Choose, "Factory ROM/Headphone Monitoring", Effect::Value,
     "SideMix", "45.0"},
    {"main", "button-row.history.history.button-select", Act::Click, nullptr, Effect::Opens, nullptr, "list"},
    {"main", "button-row.history.history.button-undo", Act::Click, nullptr, Effect::Value, "DelayR", "5.000",
     "wheel:c.delay.delay-r.knob.knob-base"},
    {"main", "button-row.history.history.button-redo", Act::Click, nullptr, Effect::Value, "DelayR", "6.265",
     "wheel:c.delay.delay-r.knob.knob-base;click:button-row.history.history.button-undo"},
    {"main", "button-row.ab.button", Act::Click, nullptr, Effect::Text, "button-row.ab.button.labels.b", "[B]B[/B]"},
    // A keeps its state while B changes; the copy button makes it B's.
    {"main", "button-row.ab.button", Act::Click, nullptr, Effect::Value, "DelayL", "5.000",
     "click:button-row.ab.button;wheel:c.delay.delay-l.knob.knob-base"},
    {"main", "button-row.ab.button", Act::Click, nullptr, Effect::Value, "DelayL", "6.265",
     "click:button-row.ab.button;wheel:c.delay.delay-l.knob.knob-base;click:button-row.ab-copy.copy"},
    {"main", "button-row.reset.button", Act::Click, nullptr, Effect::Value, "PhaseL", "0.0"},
    // The delay stage.
    {"main", "c.delay.delay-active.button", Act::Click, nullptr, Effect::Param, "DlyEnab", "Off"},
    {"main", "c.delay.calculator.button", Act::Click, nullptr, Effect::Opens, nullptr, "Delay Time Calculator"},
    {"main", "c.delay.delay-l.knob.knob-base", Act::Wheel, nullptr, Effect::Param, "DelayL", "6.265"},
    {"main", "c.delay.delay-l.knob.knob-base", Act::DragUp, nullptr, Effect::Param, "DelayL", "6.749"},
    {"main", "c.delay.delay-r.knob.knob-base", Act::Wheel, nullptr, Effect::Param, "DelayR", "6.265"},
    {"main", "c.delay.delay-r.knob.knob-base", Act::DragUp, nullptr, Effect::Param, "DelayR", "6.749"},
    // The phase stage.
    {"main", "c.phase.phase-active.button", Act::Click, nullptr, Effect::Param, "PhEnab", "Off"},
    {"main", "c.phase.invert-l.button", Act::Click, nullptr, Effect::Param, "PhInvL", "On"},
    {"main", "c.phase.invert-r.button", Act::Click, nullptr, Effect::Param, "PhInvR", "On"},
    {"main", "c.phase.phase-l.knob.knob-base", Act::Wheel, nullptr, Effect::Param, "PhaseL", "25.7"},
    {"main", "c.phase.phase-l.knob.knob-base", Act::DragUp, nullptr, Effect::Param, "PhaseL", "27.9"},
    {"main", "c.phase.phase-r.knob.knob-base", Act::Wheel, nullptr, Effect::Param, "PhaseR", "5.7"},
    {"main", "c.phase.phase-r.knob.knob-base", Act::DragUp, nullptr, Effect::Param, "PhaseR", "7.9"},
    // The mix.
    {"main", "c.mix.force-mono.button", Act::Click, nullptr, Effect::Param, "FMono", "On"},
    {"main", "c.mix.swap.button", Act::Click, nullptr, Effect::Param, "LRSwap", "On"},
    {"main", "c.mix.mono-mix.button", Act::Click, nullptr, Effect::Param, "MonoMix", "On"},
    {"main", "c.mix.side-mix.knob.knob-base", Act::Wheel, nullptr, Effect::Param, "SideMix", "53.2"},
    {"main", "c.mix.side-mix.knob.knob-base", Act::DragUp, nullptr, Effect::Param, "SideMix", "54.4"},
    {"main", "c.mix.pan.knob.knob-base", Act::Wheel, nullptr, Effect::Param, "Pan", "6.3"},
    {"main", "c.mix.pan.knob.knob-base", Act::DragUp, nullptr, Effect::Param, "Pan", "8.7"},
    // The output and the meters.
    {"main", "c.output.output-gain.knob.knob-base", Act::Wheel, nullptr, Effect::Param, "OGain", "0.8"},
    {"main", "c.output.output-gain.knob.knob-base", Act::DragUp, nullptr, Effect::Param, "OGain", "1.0"},
    {"main", "c.meters.correlation-meter", Act::Click, nullptr, Effect::Opens, nullptr, "Correlation Meter"},

    // The correlation meter window.
    {"correlation meter", "c.controls.avg-time.knob.knob-base", Act::Wheel, nullptr, Effect::Text,
     "c.controls.avg-time.knob.knob-base.readout", "1146"},
    // A selector of two values switches on a click; one of more opens the list of its values.
    {"correlation meter", "c.controls.primary.param-value-selector.object0.button", Act::Click, nullptr, Effect::Text,
     "c.controls.primary.param-value-selector.object0.button", "Right"},
    {"correlation meter", "c.controls.secondary.param-value-selector.object0.button", Act::Choose, "S Left",
     Effect::Text, "c.controls.secondary.param-value-selector.object0.button", "S Left"},
    {"correlation meter", "c.controls.bands.param-value-selector.object0.button", Act::Choose, "2 oct", Effect::Text,
     "c.controls.bands.param-value-selector.object0.button", "2 oct"},
    {"correlation meter", "c.controls.scale.param-value-selector.object0.button", Act::Choose, "Pos", Effect::Text,
     "c.controls.scale.param-value-selector.object0.button", "Pos"},
    {"correlation meter", "c.controls.bands.param-value-selector.object0.button", Act::Wheel, nullptr, Effect::Text,
     "c.controls.bands.param-value-selector.object0.button", "1.5 oct"},
    {"correlation meter", "window-title.close", Act::Click, nullptr, Effect::Closes, nullptr, nullptr},

    // The settings window.
    {"settings", "c.integration-time.knob.knob-base", Act::Wheel, nullptr, Effect::Text,
     "c.integration-time.knob.knob-base.readout", "3250"},
    {"settings", "c.release-time.knob.knob-base", Act::Wheel, nullptr, Effect::Text,
     "c.release-time.knob.knob-base.readout", "605"},
    {"settings", "c.peak-hold-time.knob.knob-base", Act::Wheel, nullptr, Effect::Text,
     "c.peak-hold-time.knob.knob-base.readout", "1210"},
    {"settings", "c.look.show-hints", Act::Click, nullptr, Effect::Setting, "ui.local-data.ui-show-hints", "false"},
    {"settings", "c.look.meter-density", Act::Click, nullptr, Effect::Setting, "ui.local-data.is-meter-density-mode",
     "true"},
    {"settings", "c.look.color-scheme.selector/1", Act::Click, nullptr, Effect::Setting,
     "ui.local-data.ui-color-scheme", "Default"},
    {"settings", "c.look.color-scheme.selector/2", Act::Click, nullptr, Effect::Setting,
     "ui.local-data.ui-color-scheme", "Red"},
    {"settings", "title:125%", Act::Click, nullptr, Effect::Setting, "ui.local-data.ui-scale", "1.2500"},
    {"settings", "title:80%", Act::Click, nullptr, Effect::Setting, "ui.local-data.ui-scale", "0.8000"},
    {"settings", "c.update.check.button", Act::Click, nullptr, Effect::Address, nullptr, "productversioncheck"},
    {"settings", "c.web.web-site.button", Act::Click, nullptr, Effect::Address, nullptr, "?eref="},
    {"settings", "title:survey", Act::Click, nullptr, Effect::Address, nullptr, "survey"},
    {"settings", "title:Global Settings", Act::Click, nullptr, Effect::Opens, nullptr, "Global Settings"},
    {"settings", "title:What's New", Act::Click, nullptr, Effect::Opens, nullptr, "What's New"},
    {"settings", "window-title.close", Act::Click, nullptr, Effect::Closes, nullptr, nullptr},

    // The preset manager.
    {"preset manager", "c.presets.buttons.set-default", Act::Click, nullptr, Effect::Opens, nullptr, "Set as Default?"},
    {"preset manager", "c.banks.buttons.add", Act::Click, nullptr, Effect::ListHolds, "c.banks.frame.list", "Bank"},
    {"preset manager", "c.banks.buttons.delete", Act::Click, nullptr, Effect::Opens, nullptr, "Delete bank?",
     "click:c.banks.buttons.add"},
    {"preset manager", "c.banks.buttons.load", Act::Click, nullptr, Effect::FileDialog, nullptr, "open"},
    {"preset manager", "c.banks.buttons.save", Act::Click, nullptr, Effect::FileDialog, nullptr, "save"},
    {"preset manager", "c.presets.buttons.add", Act::Click, nullptr, Effect::ListHolds, "c.presets.frame.list",
     "Preset", "click:c.banks.buttons.add"},
    {"preset manager", "c.presets.buttons.delete", Act::Click, nullptr, Effect::Opens, nullptr, "Delete preset?",
     "click:c.banks.buttons.add;click:c.presets.buttons.add"},
    {"preset manager", "c.presets.buttons.replace", Act::Click, nullptr, Effect::Opens, nullptr, "Update preset?",
     "click:c.banks.buttons.add;click:c.presets.buttons.add"},
    {"preset manager", "c.presets.buttons.load", Act::Click, nullptr, Effect::FileDialog, nullptr, "open"},
    {"preset manager", "c.presets.buttons.save", Act::Click, nullptr, Effect::FileDialog, nullptr, "save"},
    {"preset manager", "c.presets.buttons.activate", Act::Click, nullptr, Effect::Value, "PhaseR", "90.0",
     "item:c.banks.frame.list=Factory ROM;item:c.presets.frame.list=Hilbert Transformer"},
    {"preset manager", "window-title.close", Act::Click, nullptr, Effect::Closes, nullptr, nullptr},

    // The confirmation the preset manager asks for.
    {"confirmation", "c.buttons.close", Act::Click, nullptr, Effect::Closes, nullptr, nullptr},
    {"confirmation", "c.buttons.confirm", Act::Click, nullptr, Effect::Closes, nullptr, nullptr},

    // The calculator.
    {"calculator", "c.calculator.buttons.copy-l", Act::Click, nullptr, Effect::Param, "DelayL", "0.000"},
    {"calculator", "c.calculator.buttons.copy-r", Act::Click, nullptr, Effect::Param, "DelayR", "0.000"},

    // The windows that the settings window opens.
    {"global settings", "c.drag-precision.slider.surface", Act::Wheel, nullptr, Effect::SettingChanges,
     "ui.global-data.drag-precision", nullptr},
    {"global settings", "c.shift-key-precision.slider.surface", Act::Wheel, nullptr, Effect::SettingChanges,
     "ui.global-data.shift-key-precision", nullptr},
    {"global settings", "c.mouse-wheel-precision.slider.surface", Act::Wheel, nullptr, Effect::SettingChanges,
     "ui.global-data.mouse-wheel-precision", nullptr},
    {"global settings", "window-title.close", Act::Click, nullptr, Effect::Closes, nullptr, nullptr},
    {"what's new", "window-title.close", Act::Click, nullptr, Effect::Closes, nullptr, nullptr},
};

std::string utf8(const CString& s)
{
    return text8(s);
}

std::string lowered(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::vector<std::string>& openedAddresses()
{
    static std::vector<std::string> addresses;
    return addresses;
}

bool recordWebAddress(const CString& address)
{
    openedAddresses().push_back(utf8(address));
    return true;
}

std::mutex& shownDialogsLock()
{
    static std::mutex lock;
    return lock;
}

std::vector<std::string>& shownDialogs()
{
    static std::vector<std::string> shown;
    return shown;
}

// A user who looks at the dialog and cancels it.
bool recordFileDialog(platform::FileDialogParams& params)
{
    std::lock_guard<std::mutex> scope(shownDialogsLock());
    shownDialogs().push_back(params.save ? "save" : "open");
    return false;
}

class ProductControlsTest : public VstInstanceTest, public ::testing::WithParamInterface<ControlRow> {
protected:
    static void SetUpTestSuite() { startModule(nullptr, "vst-product-controls"); }
    void SetUp() override
    {
        VstInstanceTest::SetUp();
        pointerWarpFlag() = false;
        openedAddresses().clear();
        platform::setWebAddressRunner(recordWebAddress);
        {
            std::lock_guard<std::mutex> scope(shownDialogsLock());
            shownDialogs().clear();
        }
        platform::setFileDialogRunner(recordFileDialog);
        ASSERT_TRUE(host.open(&createVstEffect)) << host.error();
        for (const auto& [name, value] :
             {std::pair{"DlyEnab", "On"}, std::pair{"PhEnab", "On"}, std::pair{"DelayL", "5"}, std::pair{"DelayR", "5"},
              std::pair{"PhaseL", "20"}})
            ASSERT_TRUE(host.setParameterText(host.findParameter(name), value)) << name;
        host.resume();
    }
    void TearDown() override
    {
        host.close();
        platform::setWebAddressRunner(nullptr);
        platform::setFileDialogRunner(nullptr);
    }

    CObject* editorRoot() { return dynamic_cast<CAudioWrapperVSTEditor*>(instance(host).getEditor())->editorRoot(); }

    // Runs the effect on silence and the editor's idle calls, with the host's message loop, a few
    // rounds: what the audio side answers reaches the views.
    void settle()
    {
        std::vector<float> silence[4];
        float* buffers[4];
        for (auto& channel : silence)
            channel.assign(512, 0.0f);
        for (int c = 0; c < 4; ++c)
            buffers[c] = silence[c].data();
        for (int i = 0; i < 4; ++i) {
            host.process(buffers, buffers, 512);
            platform::pumpThreadMessages();
            host.idleEditor();
        }
    }

    // The control a row names in the window: a path below its root view, or the first button
    // (depth first) whose title holds the text after "title:", in any case.
    static CView* control(CWindowRenderer& window, const char* name)
    {
        const char* slash = std::strchr(name, '/');
        if (std::strncmp(name, "title:", 6) != 0 && slash == nullptr)
            return dynamic_cast<CView*>(window.rootView->findObjectByPath(CString((std::string(".") + name).c_str())));
        const std::string wanted = slash == nullptr ? lowered(name + 6) : "";
        int skipped = slash == nullptr ? 0 : std::atoi(slash + 1);
        CObject* top =
            slash == nullptr
                ? window.rootView
                : window.rootView->findObjectByPath(CString((std::string(".") + std::string(name, slash)).c_str()));
        std::vector<CObject*> pending{top};
        while (top != nullptr && !pending.empty()) {
            CObject* object = pending.front();
            pending.erase(pending.begin());
            auto* button = dynamic_cast<CButton*>(object);
            if (button != nullptr && slash != nullptr && skipped-- == 0)
                return button;
            if (button != nullptr && slash == nullptr &&
                lowered(utf8(button->getAttr(CString("title")))).find(wanted) != std::string::npos)
                return button;
            for (int i = 0; i < object->children.count(); ++i)
                pending.push_back(static_cast<CObject*>(object->children.get(i)));
        }
        return nullptr;
    }

    // The renderer of the window that a view or one of its ancestors in its own window opened
    // last, or null.
    CWindowRenderer* openedFrom(CView* view)
    {
        for (CObject* object = view; object != nullptr; object = object->parent) {
            auto* holder = dynamic_cast<CView*>(object);
            if (holder != nullptr && !holder->popupWindowName.isEmpty())
                return dynamic_cast<CWindowRenderer*>(editorRoot()->findObjectByPath(holder->popupWindowName));
            if (object == view->rootView)
                break;
        }
        return nullptr;
    }

    // A click, a wheel notch or a drag through the window's renderer at the view's centre (a
    // knob's at the centre of its ring).
    void drive(CWindowRenderer& window, CView& view, Act act)
    {
        double x = view.totalRect.x + view.totalRect.width / 2.0;
        double y = view.totalRect.y + view.totalRect.height / 2.0;
        if (auto* knob = dynamic_cast<CKnob*>(&view)) {
            x = knob->totalRect.x + knob->centerPxX;
            y = knob->totalRect.y + knob->centerPxY;
        }
        auto send = [&](const char* event, double atY, std::initializer_list<std::pair<const char*, int>> ints) {
            ASSERT_EQ("", firstLine(sendPointerInput(window, event, x, atY, ints))) << event;
        };
        switch (act) {
        case Act::Wheel:
            send("mouse-move", y, {});
            send("mouse-move", y, {{"delta", 120}});
            break;
        case Act::DragUp:
            placeSystemPointer(window, x, y);
            send("mouse-move", y, {});
            send("mouse-button", y, {{"button", 'L'}, {"is-button-down", 1}});
            for (int step = 1; step <= 4; ++step) {
                clock.at(now += 50);
                send("mouse-move", y - 5.0 * step, {{"is-button-l", 1}});
                host.idleEditor();
            }
            send("mouse-button", y - 20.0, {{"button", 'L'}, {"is-button-down", 0}});
            break;
        case Act::Click:
        case Act::Choose:
            send("mouse-move", y, {});
            send("mouse-button", y, {{"button", 'L'}, {"is-button-down", 1}});
            send("mouse-button", y, {{"button", 'L'}, {"is-button-down", 0}});
            break;
        }
        clock.at(now += 50);
        settle();
    }

    // A click on the item of an open popup list whose text starts with the name.
    void clickItem(CWindowRenderer& list, const std::string& name)
    {
        auto* view = dynamic_cast<CTextView*>(list.rootView->findChild(CString("list")));
        ASSERT_NE(nullptr, view) << "no popup list is open for " << name;
        clickItem(list, *view, name);
    }
    // A click on the item of a list of the window whose text starts with the name.
    void clickItem(CWindowRenderer& window, CTextView& list, const std::string& name)
    {
        CTextView* view = &list;
        ASSERT_NE(nullptr, view->wrapper);
        CTextWrapper& doc = *view->wrapper;
        doc.layout();
        std::vector<std::string> shown;
        for (int32_t i = 0; i < doc.paragraphCount(); ++i) {
            CTextParagraph* paragraph = doc.getParagraph(i);
            const std::string text = utf8(paragraph->text);
            shown.push_back(text);
            if (text.compare(0, name.size(), name) != 0)
                continue;
            const double x = view->totalRect.x + view->totalRect.width / 2.0;
            const double y = view->totalRect.y + doc.borderTop + paragraph->y + paragraph->height / 2.0;
            for (const auto& [event, down] :
                 {std::pair{"mouse-move", -1}, std::pair{"mouse-button", 1}, std::pair{"mouse-button", 0}}) {
                if (down < 0)
                    ASSERT_EQ("", firstLine(sendPointerInput(window, event, x, y, {})));
                else
                    ASSERT_EQ("", firstLine(sendPointerInput(window, event, x, y,
                                                             {{"button", 'L'}, {"is-button-down", down}})));
            }
            clock.at(now += 50);
            settle();
            return;
        }
        ADD_FAILURE() << "no item \"" << name << "\" in the list: " << ::testing::PrintToString(shown);
    }

    // Opens the window as a user does, from the main window through the windows between; null
    // with a failure when a step does not open it.
    CWindowRenderer* open(const char* window)
    {
        for (const WindowWay& way : kWindows) {
            if (std::strcmp(way.window, window) != 0)
                continue;
            auto* editor = dynamic_cast<CAudioWrapperVSTEditor*>(instance(host).getEditor());
            if (way.from == nullptr)
                return editor->renderer();
            CWindowRenderer* from = open(way.from);
            if (from == nullptr)
                return nullptr;
            CView* opener = control(*from, way.opener);
            if (opener == nullptr) {
                ADD_FAILURE() << "no control \"" << way.opener << "\" opens the " << window << " window";
                return nullptr;
            }
            drive(*from, *opener, Act::Click);
            CWindowRenderer* opened = openedFrom(opener);
            if (opened == nullptr || opened == from) {
                ADD_FAILURE() << "a click on \"" << way.opener << "\" opened no window";
            } else if (opened->rootView != nullptr) {
                EXPECT_EQ("", firstLine(opened->rootView->updateLayout()));
            }
            return opened;
        }
        ADD_FAILURE() << "no window " << window;
        return nullptr;
    }

    TestHost host;
    // The system's mouse buttons at idle: those the test's pointer input holds.
    HeldTestButtons heldButtons;
    TestUiClock clock;
    uint64_t now = 0;
};

TEST_P(ProductControlsTest, DoesWhatItsLabelSays)
{
    const ControlRow& row = GetParam();
    ASSERT_TRUE(host.openEditor()) << host.error();
    settle();
    CWindowRenderer* window = open(row.window);
    ASSERT_NE(nullptr, window);
    CView* view = control(*window, row.control);
    ASSERT_NE(nullptr, view) << row.control;
    const std::string windowPath = utf8(window->fullName);

    for (std::string steps = row.prepare != nullptr ? row.prepare : ""; !steps.empty();) {
        const size_t end = steps.find(';');
        const std::string step = steps.substr(0, end);
        steps = end == std::string::npos ? "" : steps.substr(end + 1);
        const size_t colon = step.find(':');
        const std::string kind = step.substr(0, colon), what = step.substr(colon + 1);
        SCOPED_TRACE(step);
        if (kind == "item") {
            const size_t equals = what.find('=');
            auto* list = dynamic_cast<CTextView*>(
                window->rootView->findObjectByPath(CString(("." + what.substr(0, equals)).c_str())));
            ASSERT_NE(nullptr, list);
            ASSERT_NO_FATAL_FAILURE(clickItem(*window, *list, what.substr(equals + 1)));
            continue;
        }
        CView* target = control(*window, what.c_str());
        ASSERT_NE(nullptr, target);
        ASSERT_NO_FATAL_FAILURE(drive(*window, *target, kind == "wheel" ? Act::Wheel : Act::Click));
    }

    ASSERT_FALSE(view->isDisabledInTree()) << row.control;

    int32_t param = -1;
    std::string before;
    if (row.effect == Effect::Param || row.effect == Effect::Value) {
        param = host.findParameter(row.subject);
        ASSERT_GE(param, 0) << row.subject;
        before = host.parameterDisplay(param);
    }
    CObject* setting = nullptr;
    CString settingAttr;
    CString settingBefore;
    if (row.effect == Effect::Setting || row.effect == Effect::SettingChanges) {
        setting = editorRoot()->findObjectByPath(CString(row.subject));
        ASSERT_NE(nullptr, setting) << row.subject;
        settingAttr = setting->getAttr(CString("attribute"));
        settingBefore = setting->getAttr(settingAttr);
    }
    host.clearCalls();

    drive(*window, *view, row.act);
    if (row.act == Act::Choose) {
        // Each list is found again by its name after a click, which may have closed it.
        std::string rest = row.choice;
        std::string from = utf8(view->fullName);
        while (!rest.empty()) {
            const size_t slash = rest.find('/');
            const std::string item = rest.substr(0, slash);
            rest = slash == std::string::npos ? "" : rest.substr(slash + 1);
            auto* opener = dynamic_cast<CView*>(editorRoot()->findObjectByPath(CString(from.c_str())));
            ASSERT_NE(nullptr, opener) << "the list that should open the next one closed: " << from;
            CWindowRenderer* list = openedFrom(opener);
            ASSERT_NE(nullptr, list) << "no popup list is open for " << item;
            ASSERT_NE(window, list);
            auto* listView = dynamic_cast<CView*>(list->rootView->findChild(CString("list")));
            ASSERT_NE(nullptr, listView);
            from = utf8(listView->fullName);
            ASSERT_NO_FATAL_FAILURE(clickItem(*list, item));
        }
    }

    switch (row.effect) {
    case Effect::Param: {
        EXPECT_EQ(row.expected, host.parameterDisplay(param)) << "before: " << before;
        int begins = 0, ends = 0, automates = 0;
        for (const testhost::HostCall& call : host.calls()) {
            begins += call.opcode == vst::audioMasterBeginEdit && call.index == param;
            ends += call.opcode == vst::audioMasterEndEdit && call.index == param;
            automates += call.opcode == vst::audioMasterAutomate && call.index == param;
        }
        EXPECT_GE(begins, 1) << "no begin-edit";
        EXPECT_EQ(begins, ends) << "begin-edit and end-edit calls do not pair";
        EXPECT_GE(automates, 1);
        break;
    }
    case Effect::Value:
        EXPECT_EQ(row.expected, host.parameterDisplay(param)) << "before: " << before;
        break;
    case Effect::Opens: {
        CWindowRenderer* opened = openedFrom(view);
        ASSERT_NE(nullptr, opened) << "no window opened";
        ASSERT_NE(window, opened);
        if (std::string(row.expected) == "list")
            EXPECT_NE(nullptr, dynamic_cast<CTextView*>(opened->rootView->findChild(CString("list"))));
        else
            EXPECT_EQ(row.expected, utf8(opened->getAttr(CString("title"))));
        EXPECT_NE(nullptr, editorRoot()->findObjectByPath(CString(windowPath.c_str()))) << "its own window closed";
        break;
    }
    case Effect::Closes:
        EXPECT_EQ(nullptr, editorRoot()->findObjectByPath(CString(windowPath.c_str())));
        break;
    case Effect::Text: {
        auto* shown =
            dynamic_cast<CView*>(window->rootView->findObjectByPath(CString((std::string(".") + row.subject).c_str())));
        ASSERT_NE(nullptr, shown) << row.subject;
        EXPECT_EQ(row.expected, utf8(shown->getAttr(CString("title"))));
        break;
    }
    case Effect::Setting:
        EXPECT_EQ(row.expected, utf8(setting->getAttr(settingAttr)));
        break;
    case Effect::SettingChanges:
        EXPECT_NE(utf8(settingBefore), utf8(setting->getAttr(settingAttr)));
        break;
    case Effect::ListHolds: {
        auto* list = dynamic_cast<CTextView*>(
            window->rootView->findObjectByPath(CString((std::string(".") + row.subject).c_str())));
        ASSERT_NE(nullptr, list) << row.subject;
        std::vector<std::string> shown;
        bool found = false;
        list->wrapper->layout();
        for (int32_t i = 0; i < list->wrapper->paragraphCount(); ++i) {
            shown.push_back(utf8(list->wrapper->getParagraph(i)->text));
            found = found || shown.back().compare(0, std::strlen(row.expected), row.expected) == 0;
        }
        EXPECT_TRUE(found) << ::testing::PrintToString(shown);
        break;
    }
    case Effect::FileDialog: {
        std::lock_guard<std::mutex> scope(shownDialogsLock());
        EXPECT_EQ(std::vector<std::string>{row.expected}, shownDialogs());
        break;
    }
    case Effect::Address:
        ASSERT_EQ(1u, openedAddresses().size());
        EXPECT_NE(std::string::npos, openedAddresses()[0].find(row.expected)) << openedAddresses()[0];
        break;
    }
    // What a row changed in the stores stays out of the next rows.
    if (setting != nullptr)
        delete setting->setAttributeText(settingAttr, settingBefore, true);
    host.closeEditor();
    EXPECT_TRUE(fatalWindows().empty());
}

void PrintTo(const ControlRow& row, std::ostream* out)
{
    *out << row.window << " window, " << row.control;
}

std::string rowName(const ::testing::TestParamInfo<ControlRow>& info)
{
    std::string name = std::string(info.param.window) + "_" + info.param.control + "_";
    name += info.param.act == Act::Click    ? "click"
            : info.param.act == Act::Wheel  ? "wheel"
            : info.param.act == Act::DragUp ? "drag"
                                            : std::string("choose_") + info.param.choice;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name + "_" + std::to_string(info.index);
}

INSTANTIATE_TEST_SUITE_P(EveryControl, ProductControlsTest, ::testing::ValuesIn(kRows), rowName);

} // namespace
} // namespace qor::test::product_controls
