// An editor opened on a stored state draws exactly what the editor that made the state drew. Each
// row sets one thing the editor shows from the instance's state, as a user or the host sets it
// (pointer input through the windows' renderers, a name typed into its field, the host's program
// name), with the correlation meter window open beside the main window; then the editor is opened
// on that state twice: (a) the host closes the editor and opens it again, (b) the host gives the
// bank chunk of the instance to a new instance before its editor opens, as it does when it reopens
// a project. Both windows must draw the same pixels as the editor that made the state. No audio
// runs, so the meters stand at their floor in every picture: what differs is what the editor made
// of the state (the meters' bands and their labels among it), not the signal.
#include "ProductEditorTestSupport.h"

#include "TestText.h"

#include "UI/Controls/CKnob.h"
#include "UI/Text/CTextView.h"

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace qor::test::product_reopened_editor {
namespace {

// How a row sets its thing.
enum class Act {
    Click,       // a left click at the centre of the control
    Wheel,       // one wheel notch up over the control's centre (a knob's: its ring's)
    Choose,      // a click on the control, then a click on the item "value" of the list it opens
    Select,      // a click on the button number "value" of the selector
    Type,        // the control (a text field) takes the text "value" as typed and entered
    ProgramName, // the host names the current program "value" (effSetProgramName)
};

struct SettingRow {
    const char* name;
    const char* window;  // "main", "correlation meter" or "settings"
    const char* control; // below that window's root view
    Act act;
    const char* value = nullptr;
    // The chunk carries it; the live A/B state and the bypass are the instance's, not its stored
    // state, and a new instance starts without them.
    bool stored = true;
};

void PrintTo(const SettingRow& row, std::ostream* out)
{
    *out << row.name;
}

constexpr const char* kBands = "c.controls.bands.param-value-selector.object0.button";
constexpr const char* kScale = "c.controls.scale.param-value-selector.object0.button";
constexpr const char* kPrimary = "c.controls.primary.param-value-selector.object0.button";
constexpr const char* kSecondary = "c.controls.secondary.param-value-selector.object0.button";

// The instance starts with its delay and phase stages on, so that their knobs take input.
const SettingRow kRows[] = {
    // The correlation meter: its bands at every setting but the default "1 oct" (fewer and more
    // bands than the default layout's ten), its scale, sources and averaging time.
    {"Bands 1/3 oct", "correlation meter", kBands, Act::Choose, "1/3 oct"},
    {"Bands 1/2 oct", "correlation meter", kBands, Act::Choose, "1/2 oct"},
    {"Bands 2/3 oct", "correlation meter", kBands, Act::Choose, "2/3 oct"},
    {"Bands 1.5 oct", "correlation meter", kBands, Act::Choose, "1.5 oct"},
    {"Bands 2 oct", "correlation meter", kBands, Act::Choose, "2 oct"},
    {"Bands 2.5 oct", "correlation meter", kBands, Act::Choose, "2.5 oct"},
    {"Bands 3/4 oct", "correlation meter", kBands, Act::Choose, "3/4 oct"},
    {"Scale Pos", "correlation meter", kScale, Act::Choose, "Pos"},
    {"Primary Right", "correlation meter", kPrimary, Act::Click},
    {"Secondary S Left", "correlation meter", kSecondary, Act::Choose, "S Left"},
    {"Averaging", "correlation meter", "c.controls.avg-time.knob.knob-base", Act::Wheel},
    // The main window's switches and knobs.
    {"Bypass", "main", "window-title.bypass.button", Act::Click, nullptr, false},
    {"Delay off", "main", "c.delay.delay-active.button", Act::Click},
    {"Delay L", "main", "c.delay.delay-l.knob.knob-base", Act::Wheel},
    {"Delay R", "main", "c.delay.delay-r.knob.knob-base", Act::Wheel},
    {"Phase off", "main", "c.phase.phase-active.button", Act::Click},
    {"Invert L", "main", "c.phase.invert-l.button", Act::Click},
    {"Invert R", "main", "c.phase.invert-r.button", Act::Click},
    {"Phase L", "main", "c.phase.phase-l.knob.knob-base", Act::Wheel},
    {"Phase R", "main", "c.phase.phase-r.knob.knob-base", Act::Wheel},
    {"Force mono", "main", "c.mix.force-mono.button", Act::Click},
    {"Swap", "main", "c.mix.swap.button", Act::Click},
    {"Mono mix", "main", "c.mix.mono-mix.button", Act::Click},
    {"Side mix", "main", "c.mix.side-mix.knob.knob-base", Act::Wheel},
    {"Pan", "main", "c.mix.pan.knob.knob-base", Act::Wheel},
    {"Output gain", "main", "c.output.output-gain.knob.knob-base", Act::Wheel},
    {"A B", "main", "button-row.ab.button", Act::Click, nullptr, false},
    // The names.
    {"Instance name", "main", "window-title.instance-name.name", Act::Type, "Drums bus"},
    {"Preset name", "main", nullptr, Act::ProgramName, "Wide vocals"},
    // The look, which the settings window sets for every editor.
    {"Colour scheme", "settings", "c.look.color-scheme.selector", Act::Select, "2"},
};

class ProductReopenedEditorTest : public ProductEditorClockedTest, public ::testing::WithParamInterface<SettingRow> {
protected:
    static void SetUpTestSuite() { startModule(nullptr, "vst-product-reopened-editor"); }
    void beforeResume() override
    {
        for (const char* stage : {"DlyEnab", "PhEnab"}) {
            ASSERT_TRUE(host.setParameterText(host.findParameter(stage), "On")) << stage;
        }
    }
    // What the editor shows: the pixels of the main window and of the correlation meter window.
    struct Pictures {
        std::vector<uint32_t> main;
        std::vector<uint32_t> meter;
        int mainWidth = 0;
        int meterWidth = 0;
    };

    // The editor opened by the host.
    void openEditor()
    {
        platform::setCursorPos(1 << 20, 1 << 20);
        meterWindow = nullptr;
        ASSERT_TRUE(host.openEditor()) << host.error();
        settle();
    }
    // The correlation meter window opened as a user opens it (a click on the main window's
    // correlation read-out). It opens over the main window: what a row sets there is set first.
    void openMeterWindow()
    {
        meterWindow = openWindow(mainWindow(), ".c.meters.correlation-meter");
        ASSERT_NE(nullptr, meterWindow);
    }

    CWindowRenderer* window(const std::string& name)
    {
        if (name == "main")
            return &mainWindow();
        if (name == "correlation meter")
            return meterWindow;
        return openWindow(mainWindow(), ".button-row.settings.button");
    }

    void wheel(CWindowRenderer& window, CView& view)
    {
        double x = view.totalRect.x + view.totalRect.width / 2.0;
        double y = view.totalRect.y + view.totalRect.height / 2.0;
        if (auto* knob = dynamic_cast<CKnob*>(&view)) {
            x = knob->totalRect.x + knob->centerPxX;
            y = knob->totalRect.y + knob->centerPxY;
        }
        send(window, "mouse-move", x, y);
        send(window, "mouse-move", x, y, {{"delta", 120}});
        clock.at(now += 50);
        settle();
    }

    // A click on the item of the popup list that a view opened whose text starts with the name.
    void chooseItem(CView& opener, const std::string& name)
    {
        auto* list = opener.popupWindowName.isEmpty()
                         ? nullptr
                         : dynamic_cast<CWindowRenderer*>(opener.findObjectByPath(opener.popupWindowName));
        ASSERT_NE(nullptr, list) << "no popup list is open";
        auto* view = dynamic_cast<CTextView*>(list->rootView->findChild(CString("list")));
        ASSERT_NE(nullptr, view);
        clickListItem(*list, *view, name, true);
    }

    // Sets the row's thing as the row says.
    void set(const SettingRow& row)
    {
        if (row.act == Act::ProgramName) {
            std::string name = row.value;
            host.dispatch(vst::effSetProgramName, 0, 0, name.data());
            settle();
            return;
        }
        CWindowRenderer* from = window(row.window);
        ASSERT_NE(nullptr, from);
        auto* view = find<CView>(from->rootView, std::string(".") + row.control);
        ASSERT_NE(nullptr, view);
        switch (row.act) {
        case Act::Click:
            click(*from, *view);
            break;
        case Act::Wheel:
            wheel(*from, *view);
            break;
        case Act::Choose:
            click(*from, *view);
            ASSERT_NO_FATAL_FAILURE(chooseItem(*view, row.value));
            break;
        case Act::Select: {
            auto* selector = dynamic_cast<CSelector*>(view);
            ASSERT_NE(nullptr, selector);
            const int button = std::stoi(row.value);
            ASSERT_LT(button, selector->buttonCount());
            click(*from, *selector->buttonAt(button));
            break;
        }
        case Act::Type: {
            auto* field = dynamic_cast<CTextView*>(view);
            ASSERT_NE(nullptr, field);
            ASSERT_EQ(nullptr, field->setAttributeText(CString("title"), CString(row.value), true));
            ASSERT_EQ(nullptr, field->notifyTextChanged());
            settle();
            break;
        }
        case Act::ProgramName:
            break;
        }
        // The settings window would stand where the correlation read-out takes its click.
        if (from != &mainWindow() && from != meterWindow) {
            ASSERT_NO_FATAL_FAILURE(closeWindow(*from));
        }
    }

    // The pointer leaves the windows (no view shows its hover), and the main window and the
    // correlation meter window, when it is open, are drawn whole.
    Pictures pictures()
    {
        Pictures out;
        std::vector<CWindowRenderer*> windows{&mainWindow()};
        if (meterWindow != nullptr)
            windows.push_back(meterWindow);
        for (CWindowRenderer* renderer : windows) {
            // Into the window's corner first: a window the pointer left for another one that
            // has closed since is told nothing of the leaving.
            send(*renderer, "mouse-move", 1.0, 1.0);
            EXPECT_EQ("", firstLine(renderer->runEvent(CString("mouse-exit"))));
        }
        clock.at(now += 1000);
        settle();
        for (CWindowRenderer* renderer : windows) {
            // A pass that rebuilds a meter's columns lays its rulers out anew for the next one.
            EXPECT_EQ("", firstLine(renderer->render()));
            renderer->rootView->invalidate();
            const CSectorMap* map = renderer->sectorMap;
            const int width = map != nullptr ? map->columns() * CSectorMap::kSectorSize : 0;
            const int height = map != nullptr ? map->rows() * CSectorMap::kSectorSize : 0;
            (renderer == meterWindow ? out.meterWidth : out.mainWidth) = width;
            (renderer == meterWindow ? out.meter : out.main) = drawnPixels(*renderer, 0, 0, width, height);
        }
        return out;
    }

    // The main window's picture without a view: each of its pixels made black.
    void without(Pictures& pictures, const char* path)
    {
        auto* view = find<CView>(mainWindow().rootView, path);
        if (view == nullptr || pictures.mainWidth <= 0)
            return;
        const CRealRect r = view->totalRect;
        const int height = static_cast<int>(pictures.main.size()) / pictures.mainWidth;
        for (int y = std::max(0, int(r.y)); y < std::min(height, int(r.y + r.height) + 1); ++y)
            for (int x = std::max(0, int(r.x)); x < std::min(pictures.mainWidth, int(r.x + r.width) + 1); ++x)
                pictures.main[static_cast<size_t>(y) * pictures.mainWidth + x] = 0;
    }
    // What the windows show of the stored state: the status line shows the hint of a view the
    // pointer was over (the last one, once the pointer has moved to another window), not the state.
    Pictures ofState(Pictures pictures)
    {
        without(pictures, ".window-status");
        return pictures;
    }

    // The pixels of a window that differ from the live picture: how many, and the rectangle that
    // holds them.
    static std::string difference(const std::vector<uint32_t>& live, const std::vector<uint32_t>& now, int width)
    {
        if (live.size() != now.size() || width <= 0)
            return "the window's size changed";
        int count = 0, x0 = width, y0 = 1 << 30, x1 = -1, y1 = -1;
        for (size_t i = 0; i < live.size(); ++i) {
            if (live[i] == now[i])
                continue;
            ++count;
            const int x = static_cast<int>(i % width), y = static_cast<int>(i / width);
            x0 = std::min(x0, x);
            y0 = std::min(y0, y);
            x1 = std::max(x1, x);
            y1 = std::max(y1, y);
        }
        if (count == 0)
            return "";
        std::ostringstream text;
        text << count << " pixels differ in x " << x0 << ".." << x1 << ", y " << y0 << ".." << y1;
        return text.str();
    }
    static void expectSame(const Pictures& live, const Pictures& now)
    {
        EXPECT_EQ("", difference(live.main, now.main, live.mainWidth)) << "the main window";
        EXPECT_EQ("", difference(live.meter, now.meter, live.meterWidth)) << "the correlation meter window";
    }

    CWindowRenderer* meterWindow = nullptr;
};

TEST_P(ProductReopenedEditorTest, DrawsWhatTheEditorThatMadeTheStateDrew)
{
    const SettingRow& row = GetParam();
    const bool inMeterWindow = row.window == std::string("correlation meter");
    ASSERT_NO_FATAL_FAILURE(openEditor());
    if (inMeterWindow) {
        ASSERT_NO_FATAL_FAILURE(openMeterWindow());
    }
    const Pictures before = pictures();
    ASSERT_NO_FATAL_FAILURE(set(row));
    if (!inMeterWindow) {
        ASSERT_NO_FATAL_FAILURE(openMeterWindow());
    }
    const Pictures live = pictures();
    ASSERT_NE("", difference(before.main, live.main, before.mainWidth) +
                      (inMeterWindow ? difference(before.meter, live.meter, before.meterWidth) : ""))
        << "the setting changes nothing drawn";

    {
        SCOPED_TRACE("the editor closed and opened again");
        host.closeEditor();
        platform::pumpThreadMessages();
        ASSERT_NO_FATAL_FAILURE(openEditor());
        ASSERT_NO_FATAL_FAILURE(openMeterWindow());
        expectSame(ofState(live), ofState(pictures()));
    }

    if (!row.stored)
        return;
    {
        SCOPED_TRACE("the bank chunk given to a new instance before its editor opens");
        void* data = nullptr;
        const intptr_t size = host.dispatch(vst::effGetChunk, 0, 0, &data);
        ASSERT_GT(size, 0);
        const std::vector<uint8_t> chunk(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
        host.closeEditor();
        host.close();
        platform::pumpThreadMessages();
        ASSERT_TRUE(host.open(&createVstEffect)) << host.error();
        ASSERT_EQ(1, host.dispatch(vst::effSetChunk, 0, size, const_cast<uint8_t*>(chunk.data())));
        host.resume();
        ASSERT_NO_FATAL_FAILURE(openEditor());
        ASSERT_NO_FATAL_FAILURE(openMeterWindow());
        // The undo history belongs to the instance that made the steps, not to its stored state:
        // a new instance starts without steps.
        Pictures made = ofState(live);
        Pictures shown = ofState(pictures());
        without(made, ".button-row.history");
        without(shown, ".button-row.history");
        expectSame(made, shown);
    }
}

INSTANTIATE_TEST_SUITE_P(Settings, ProductReopenedEditorTest, ::testing::ValuesIn(kRows), rowName<SettingRow>);

} // namespace
} // namespace qor::test::product_reopened_editor
