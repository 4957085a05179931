// Undo steps and the host's edit gestures as a user of the product's editor makes them: the effect
// from its entry point in our test host, the editor from effEditOpen over the module's own
// description and skin, knobs, buttons and keys through the windows' input. Every gesture that
// changes a value is one undo step and one edit gesture of the host however it ends: released,
// cancelled because the host disabled the knob or a modal window opened meanwhile, or cut short by
// the host closing the editor while the button is held. A right or middle click on a value
// selector of the correlation meter window is one step, as a choice from its list is. An action
// that changes no value (a reset at the default, the calculator's copy of the delay already set,
// a typed value equal to the value, a sideways drag of a typed value, also one that a window
// opening over the editor cuts, a zero typed with a minus sign) sends the host nothing, makes no
// step and leaves the stored state's bytes as they were. Neither does a read-out's edit box that
// Return, Tab or a click elsewhere ends without a key typed into it send the host anything, though
// the host changed the value while it was open. A wheel notch back that leaves the merged step of its knob
// with nothing to undo takes that step away, not the step waiting for redo. The host hears each
// gesture's begin before the value changes, and the last value it hears is the plug-in's, also when
// it runs the editor inside its begin; undo then puts back the stored state from before the
// gesture bit for bit, what the host set inside its begin included.
#include "ProductUndoStepsSupport.h"

#include "Audio/Link/CAudioInterfaceClient.h"
#include "UI/Controls/CButton.h"
#include "UI/Controls/CControlArray.h"
#include "UI/Controls/CKnob.h"
#include "UI/Controls/CKnobLabels.h"
#include "UI/Controls/CReadOut.h"
#include "UI/Parameters/CValueList.h"
#include "UI/Presets/CHistory.h"
#include "UI/Text/CTextParagraph.h"
#include "UI/Text/CTextView.h"
#include "UI/Text/CTextWrapper.h"
#include "UI/Window/CGlobalSettings.h"
#include "UI/Window/CKeyboardHook.h"
#include "UI/Window/CWindowSharedData.h"

#include "Core/Platform/PlatformInput.h"
#include "Core/Platform/PlatformWindow.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <map>
#include <ostream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace qor::test::product_undo_steps {
namespace {

// --- however a gesture ends -------------------------------------------------------------------

enum class Ending {
    Release,      // the button released over the knob
    HostDisables, // the host switches force-mono on, which disables the knob; then the release
    ModalWindow,  // the error window opens and blocks the main window; then the release
    EditorClosed, // the host closes the editor while the button is held, and opens it again
};

struct EndingRow {
    const char* name;
    const char* knob; // below the main window's root view
    int button;       // 'L' or 'R' (on a linked knob a right drag moves its linked knob too)
    Ending ending;
    const char* edited; // the host parameter the drag edits
    const char* linked; // the linked knob's parameter, or null
    const char* step;   // the undo step the gesture makes
};

void PrintTo(const EndingRow& row, std::ostream* out)
{
    *out << row.name;
}

const EndingRow kEndingRows[] = {
    {"Gain released", kGainKnob, 'L', Ending::Release, "OGain", nullptr, "Output gain change"},
    {"Gain under a modal window", kGainKnob, 'L', Ending::ModalWindow, "OGain", nullptr, "Output gain change"},
    {"Gain, the editor closed", kGainKnob, 'L', Ending::EditorClosed, "OGain", nullptr, "Output gain change"},
    {"Pan released", kPan, 'L', Ending::Release, "Pan", nullptr, "Pan change"},
    {"Pan disabled by the host", kPan, 'L', Ending::HostDisables, "Pan", nullptr, "Pan change"},
    {"Pan under a modal window", kPan, 'L', Ending::ModalWindow, "Pan", nullptr, "Pan change"},
    {"Pan, the editor closed", kPan, 'L', Ending::EditorClosed, "Pan", nullptr, "Pan change"},
    {"Pan right drag, the editor closed", kPan, 'R', Ending::EditorClosed, "Pan", nullptr, "Pan change"},
    {"linked delays released", kDelayRight, 'R', Ending::Release, "DelayR", "DelayL", "Delay time change (Right)"},
    {"linked delays, the editor closed", kDelayRight, 'R', Ending::EditorClosed, "DelayR", "DelayL",
     "Delay time change (Right)"},
};

class ProductGestureUndoStepTest : public UndoStepsFixture, public ::testing::WithParamInterface<EndingRow> {
protected:
    static void SetUpTestSuite() { startModule(nullptr, "vst-product-gesture-undo-steps"); }
};

// A wheel notch on Side mix makes the step before; then the drag: 10 pixels up, what the row
// says, 10 more and the release. The gesture is one step of its own and one edit gesture of the
// host for each parameter it moved, and one undo takes back the drag, not the step before.
TEST_P(ProductGestureUndoStepTest, EveryGestureThatChangedAValueIsOneUndoStepHoweverItEnds)
{
    const EndingRow& row = GetParam();
    ASSERT_TRUE(host.openEditor()) << host.error();
    settle();
    ASSERT_NO_FATAL_FAILURE(wheel(kSideMix, 120));
    const std::string sideMix = display("SideMix");
    std::vector<std::string> expected = labels();
    ASSERT_EQ("Side mix change", expected.back());
    const int32_t steps = position();
    std::vector<std::pair<const char*, std::string>> before;
    for (const char* name : {row.edited, row.linked}) {
        if (name != nullptr)
            before.emplace_back(name, display(name));
    }
    host.clearCalls();

    const auto [x, y] = knobCentre(row.knob);
    const char* held = heldFlag(row.button);
    pointer(mainWindow(), "mouse-move", x, y);
    pointer(mainWindow(), "mouse-button", x, y, {{"button", row.button}, {"is-button-down", 1}});
    for (int i = 1; i <= 2; ++i) {
        pointer(mainWindow(), "mouse-move", x, y - 5.0 * i, {{held, 1}});
        step();
    }
    for (const auto& [name, shown] : before)
        ASSERT_NE(shown, display(name)) << name << " moves";
    CWindowRenderer* errorWindow = nullptr;
    switch (row.ending) {
    case Ending::Release:
        break;
    case Ending::HostDisables:
        ASSERT_TRUE(host.setParameterText(host.findParameter("FMono"), "On"));
        step();
        ASSERT_TRUE(mainView(row.knob)->isDisabledInTree());
        break;
    case Ending::ModalWindow:
        errorWindow = openErrorWindow();
        ASSERT_NE(nullptr, errorWindow);
        ASSERT_TRUE(mainWindow().getAttrBool("is-blocked"));
        break;
    case Ending::EditorClosed:
        host.closeEditor();
        platform::pumpThreadMessages();
        ASSERT_TRUE(host.openEditor()) << host.error();
        settle();
        break;
    }
    if (row.ending != Ending::EditorClosed) {
        for (int i = 3; i <= 4; ++i) {
            pointer(mainWindow(), "mouse-move", x, y - 5.0 * i, {{held, 1}});
            step();
        }
        pointer(mainWindow(), "mouse-button", x, y - 20.0, {{"button", row.button}, {"is-button-down", 0}});
        step();
    }

    for (const auto& [name, shown] : before)
        EXPECT_TRUE(isOneGesture(calls(name))) << name << ": " << calls(name);
    expected.push_back(row.step);
    EXPECT_EQ(expected, labels());
    EXPECT_EQ(steps + 1, position());

    if (errorWindow != nullptr) {
        auto* close = find<CView>(errorWindow->rootView, ".window-title.close");
        ASSERT_NE(nullptr, close);
        click(*errorWindow, *close);
        ASSERT_FALSE(mainWindow().getAttrBool("is-blocked")) << "the error window closed";
    }
    ASSERT_NO_FATAL_FAILURE(undo());
    EXPECT_EQ(steps, position());
    for (const auto& [name, shown] : before)
        EXPECT_EQ(shown, display(name)) << name;
    EXPECT_EQ(sideMix, display("SideMix")) << "the step before stays";
    host.closeEditor();
    EXPECT_TRUE(fatalWindows().empty());
}

INSTANTIATE_TEST_SUITE_P(Endings, ProductGestureUndoStepTest, ::testing::ValuesIn(kEndingRows), rowName<EndingRow>);

// --- the value selectors of the correlation meter window --------------------------------------

struct SelectorRow {
    const char* name;
    const char* selector; // below the correlation meter window's root view
};

void PrintTo(const SelectorRow& row, std::ostream* out)
{
    *out << row.name;
}

const SelectorRow kSelectorRows[] = {
    {"Primary", "c.controls.primary.param-value-selector"},
    {"Secondary", "c.controls.secondary.param-value-selector"},
    {"Bands", "c.controls.bands.param-value-selector"},
    {"Scale", "c.controls.scale.param-value-selector"},
};

class ProductSelectorUndoStepTest : public UndoStepsFixture, public ::testing::WithParamInterface<SelectorRow> {
protected:
    static void SetUpTestSuite() { startModule(nullptr, "vst-product-selector-undo-steps"); }
};

// For the right and then the middle button: another value chosen from the selector's list, then
// a click with that button puts the default back as one step of its own. With the window closed
// (it lies over the main window's history), undo brings the chosen value back and redo the default.
TEST_P(ProductSelectorUndoStepTest, AClickThatPutsTheDefaultBackIsOneUndoStep)
{
    const SelectorRow& row = GetParam();
    ASSERT_TRUE(host.openEditor()) << host.error();
    settle();
    CWindowRenderer* meter = nullptr;
    CControlArray* array = nullptr;
    CButton* button = nullptr;
    const auto open = [&] {
        meter = openWindow(mainWindow(), ".c.meters.correlation-meter");
        ASSERT_NE(nullptr, meter);
        array = find<CControlArray>(meter->rootView, std::string(".") + row.selector);
        ASSERT_TRUE(array != nullptr && array->objectCount() == 1);
        button = find<CButton>(array->object(0), ".button");
        ASSERT_NE(nullptr, button);
    };
    const auto shown = [&] {
        open();
        if (meter == nullptr || button == nullptr)
            return std::string();
        const std::string title = text8(button->getAttr(CString("title")));
        closeWindow(*meter);
        return title;
    };
    ASSERT_NO_FATAL_FAILURE(open());
    const std::string defaultTitle = text8(button->getAttr(CString("title")));
    const int32_t defaultIndex = array->object(0)->getAttrInt(CString("object-value"));
    auto* values = find<CValueList>(array, ".values");
    ASSERT_TRUE(values != nullptr && values->values.count() > 1 && defaultIndex >= 0);
    const int32_t other = (defaultIndex + 1) % values->values.count();
    ASSERT_NO_FATAL_FAILURE(closeWindow(*meter));

    for (const int clickButton : {'R', 'M'}) {
        SCOPED_TRACE(std::string(1, static_cast<char>(clickButton)));
        ASSERT_NO_FATAL_FAILURE(open());
        // A choice from the list: one step.
        const size_t before = labels().size();
        CAttrMap choice;
        choice[CString("index")].setInt(other);
        ASSERT_EQ("", firstLine(button->runEvent(CString("popup-result"), choice)));
        step();
        const std::string chosenTitle = text8(button->getAttr(CString("title")));
        ASSERT_NE(defaultTitle, chosenTitle);
        std::vector<std::string> expected = labels();
        ASSERT_EQ(before + 1, expected.size()) << "the choice is a step";
        const int32_t steps = position();

        const double x = button->totalRect.x + button->totalRect.width / 2.0;
        const double y = button->totalRect.y + button->totalRect.height / 2.0;
        pointer(*meter, "mouse-move", x, y);
        pointer(*meter, "mouse-button", x, y, {{"button", clickButton}, {"is-button-down", 1}});
        pointer(*meter, "mouse-button", x, y, {{"button", clickButton}, {"is-button-down", 0}});
        step();
        EXPECT_EQ(defaultTitle, text8(button->getAttr(CString("title"))));
        expected.push_back(expected.back());
        EXPECT_EQ(expected, labels());
        EXPECT_EQ(steps + 1, position());
        ASSERT_NO_FATAL_FAILURE(closeWindow(*meter));

        ASSERT_NO_FATAL_FAILURE(undo());
        EXPECT_EQ(steps, position());
        EXPECT_EQ(chosenTitle, shown()) << "undo";
        ASSERT_NO_FATAL_FAILURE(redo());
        EXPECT_EQ(steps + 1, position());
        EXPECT_EQ(defaultTitle, shown()) << "redo";
    }
    host.closeEditor();
    EXPECT_TRUE(fatalWindows().empty());
}

INSTANTIATE_TEST_SUITE_P(Selectors, ProductSelectorUndoStepTest, ::testing::ValuesIn(kSelectorRows),
                         rowName<SelectorRow>);

// --- a notch back after undo ------------------------------------------------------------------

class ProductNotchBackTest : public UndoStepsFixture {
protected:
    static void SetUpTestSuite() { startModule(nullptr, "vst-product-notch-back"); }
};

// A notch up on Pan, a drag on Gain, undo (the drag waits for redo), a notch down on Pan: the
// notch joins Pan's step, which then changes nothing and goes; the drag still waits for redo.
TEST_F(ProductNotchBackTest, ANotchBackTakesAwayTheMergedStepNotTheStepWaitingForRedo)
{
    ASSERT_TRUE(host.openEditor()) << host.error();
    settle();
    const std::vector<std::string> start = labels();
    const int32_t steps = position();
    const std::string pan = display("Pan");
    const std::string gain = display("OGain");

    ASSERT_NO_FATAL_FAILURE(wheel(kPan, 120));
    ASSERT_NE(pan, display("Pan"));
    ASSERT_NO_FATAL_FAILURE(dragUp(kGainKnob));
    const std::string dragged = display("OGain");
    ASSERT_NE(gain, dragged);
    std::vector<std::string> expected = start;
    expected.insert(expected.end(), {"Pan change", "Output gain change"});
    ASSERT_EQ(expected, labels());
    ASSERT_NO_FATAL_FAILURE(undo());
    ASSERT_EQ(gain, display("OGain"));
    ASSERT_EQ(steps + 1, position());

    ASSERT_NO_FATAL_FAILURE(wheel(kPan, -120));
    EXPECT_EQ(pan, display("Pan"));
    expected = start;
    expected.push_back("Output gain change");
    EXPECT_EQ(expected, labels()) << "Pan's step goes";
    EXPECT_EQ(steps, position());
    ASSERT_NO_FATAL_FAILURE(redo());
    EXPECT_EQ(dragged, display("OGain")) << "the drag comes back";
    EXPECT_EQ(pan, display("Pan"));
    EXPECT_EQ(steps + 1, position());
    host.closeEditor();
    EXPECT_TRUE(fatalWindows().empty());
}

// --- no host gesture for a change of nothing --------------------------------------------------

struct NothingRow {
    const char* name;
    const char* setUp;                       // a host parameter set before the editor opens ("Name=display"), or null
    void (*prepare)(UndoStepsFixture& test); // what comes first, outside what the host is watched for (or null)
    void (*act)(UndoStepsFixture& test);
    const char* unchanged; // the host parameter the action leaves as it is: the host hears nothing of it
    const char* changed;   // a host parameter it changes in the same action (one edit gesture), or null
};

void PrintTo(const NothingRow& row, std::ostream* out)
{
    *out << row.name;
}

class ProductNoHostGestureTest : public UndoStepsFixture, public ::testing::WithParamInterface<NothingRow> {
protected:
    static void SetUpTestSuite() { startModule(nullptr, "vst-product-no-host-gesture"); }
};

const NothingRow kNothingRows[] = {
    {"Side mix double-clicked at its default", nullptr, nullptr,
     [](UndoStepsFixture& t) { t.doubleClick(kSideMix, 'L'); }, "SideMix", nullptr},
    {"linked right double click, the left delay at its default", "DelayR=5", nullptr,
     [](UndoStepsFixture& t) { t.doubleClick(kDelayRight, 'R'); }, "DelayL", "DelayR"},
    {"the calculator's copy of the delay set", nullptr, [](UndoStepsFixture& t) { t.copyCalculatorDelay(); },
     [](UndoStepsFixture& t) { t.copyCalculatorDelay(); }, "DelayL", nullptr},
    {"the value shown typed into the read-out", nullptr, nullptr,
     [](UndoStepsFixture& t) { t.typeIntoReadOut(kSideMix, "SideMix", "50"); }, "SideMix", nullptr},
    // A typed value lies between the values a drag can set: a drag that moves the value nowhere
    // leaves it as typed.
    {"Gain typed, then dragged sideways", nullptr,
     [](UndoStepsFixture& t) { t.typeIntoReadOut(kGainKnob, "OGain", "3"); },
     [](UndoStepsFixture& t) { t.drag(kGainKnob, 5.0, 0.0); }, "OGain", nullptr},
    {"Gain typed, then dragged sideways, a window opens over the editor", nullptr,
     [](UndoStepsFixture& t) { t.typeIntoReadOut(kGainKnob, "OGain", "-7.3"); },
     [](UndoStepsFixture& t) { t.drag(kGainKnob, 5.0, 0.0, 'L', true); }, "OGain", nullptr},
    // A zero typed with a minus sign is the zero the parameter holds, its stored bytes included.
    {"Pan at zero, a minus typed", nullptr, nullptr, [](UndoStepsFixture& t) { t.typeIntoReadOut(kPan, "Pan", "-"); },
     "Pan", nullptr},
    {"Side mix at zero, -0.0 typed", "SideMix=0", nullptr,
     [](UndoStepsFixture& t) { t.typeIntoReadOut(kSideMix, "SideMix", "-0.0"); }, "SideMix", nullptr},
    {"left delay at zero, -.0 typed", nullptr, nullptr,
     [](UndoStepsFixture& t) { t.typeIntoReadOut(kDelayLeft, "DelayL", "-.0"); }, "DelayL", nullptr},
    {"left phase at zero, a minus typed", nullptr, nullptr,
     [](UndoStepsFixture& t) { t.typeIntoReadOut(kPhaseLeft, "PhaseL", "-"); }, "PhaseL", nullptr},
};

TEST_P(ProductNoHostGestureTest, AnActionThatChangesNoValueSendsTheHostNothing)
{
    const NothingRow& row = GetParam();
    ASSERT_NO_FATAL_FAILURE(openEditorAfter(row.setUp, row.prepare));
    const std::string unchanged = display(row.unchanged);
    const std::string changed = row.changed != nullptr ? display(row.changed) : std::string();
    std::vector<std::string> steps = labels();
    const std::map<std::string, std::vector<uint8_t>> stateBefore = storedState();
    host.clearCalls();

    ASSERT_NO_FATAL_FAILURE(row.act(*this));

    if (row.changed == nullptr) {
        for (const auto& [entry, bytes] : storedState()) {
            const auto was = stateBefore.find(entry);
            EXPECT_TRUE(was != stateBefore.end() && was->second == bytes) << entry << " differs from before";
        }
    }

    if (row.changed != nullptr)
        steps.push_back(labels().empty() ? std::string() : labels().back());
    EXPECT_EQ(steps, labels()) << "an undo step only for what changed";
    EXPECT_EQ(unchanged, display(row.unchanged));
    EXPECT_EQ("", calls(row.unchanged)) << "the host hears nothing of " << row.unchanged;
    const int32_t changedIndex = row.changed != nullptr ? host.findParameter(row.changed) : -1;
    for (const testhost::HostCall& call : host.calls()) {
        const bool edit = call.opcode == vst::audioMasterBeginEdit || call.opcode == vst::audioMasterAutomate ||
                          call.opcode == vst::audioMasterEndEdit;
        EXPECT_FALSE(edit && call.index != changedIndex) << "an edit call for parameter " << call.index;
    }
    if (row.changed != nullptr) {
        EXPECT_NE(changed, display(row.changed));
        EXPECT_TRUE(isOneGesture(calls(row.changed))) << row.changed << ": " << calls(row.changed);
    }
    host.closeEditor();
    EXPECT_TRUE(fatalWindows().empty());
}

INSTANTIATE_TEST_SUITE_P(Actions, ProductNoHostGestureTest, ::testing::ValuesIn(kNothingRows), rowName<NothingRow>);

// --- the host's begin comes before the value changes ---------------------------------------------

// What a host does inside its begin edit call: reads the parameter, sets it, or writes back the
// value it read (its automation touched: the value as a float, its last bits gone); or runs the
// editor there, the user's button already up: calls the editor's idle, or pumps the editor thread's
// messages with the button's release waiting among them.
enum class AtBegin { Reads, Sets, WritesBack, Idles, Pumps };

struct HostOrderRow {
    const char* name;
    const char* setUp;                       // a host parameter set before the editor opens ("Name=display"), or null
    void (*prepare)(UndoStepsFixture& test); // what comes first, outside what the host is watched for (or null)
    void (*act)(UndoStepsFixture& test);     // the edit, as a user makes it
    std::vector<const char*> edited;         // the host parameters it edits
};

void PrintTo(const HostOrderRow& row, std::ostream* out)
{
    *out << row.name;
}

// The releases of the left and right buttons as the system posts them (WM_LBUTTONUP, WM_RBUTTONUP).
constexpr uint32_t kLeftUp = 0x0202;
constexpr uint32_t kRightUp = 0x0205;

// A click at a point of the main window.
void clickAt(UndoStepsFixture& t, double x, double y)
{
    t.pointer(t.mainWindow(), "mouse-move", x, y);
    t.pointer(t.mainWindow(), "mouse-button", x, y, {{"button", 'L'}, {"is-button-down", 1}});
    t.pointer(t.mainWindow(), "mouse-button", x, y, {{"button", 'L'}, {"is-button-down", 0}});
    t.step();
}

// Pan hovered and its scale labels clicked (they let the presses through), then its read-out,
// which opens the edit box, then a click into the open box.
void clickPanLabelsAndBox(UndoStepsFixture& t)
{
    auto* labels = t.find<CKnobLabels>(t.mainView(kPan), ".knob-labels");
    auto* readOut = t.find<CReadOut>(t.mainView(kPan), ".readout");
    ASSERT_TRUE(labels != nullptr && readOut != nullptr);
    const auto [x, y] = t.knobCentre(kPan);
    t.pointer(t.mainWindow(), "mouse-move", x, y);
    t.step();
    ASSERT_FALSE(labels->labels.empty());
    for (const CTextView* label : labels->labels) {
        ASSERT_NE(nullptr, label);
        clickAt(t, label->totalRect.x + label->totalRect.width / 2.0,
                label->totalRect.y + label->totalRect.height / 2.0);
    }
    if (readOut->editBoxPath.isEmpty())
        t.click(t.mainWindow(), *readOut);
    ASSERT_FALSE(readOut->editBoxPath.isEmpty()) << "the read-out's box opens";
    auto* box = dynamic_cast<CView*>(readOut->findObjectByPath(readOut->editBoxPath));
    ASSERT_NE(nullptr, box);
    clickAt(t, box->totalRect.x + box->totalRect.width / 2.0, box->totalRect.y + box->totalRect.height / 2.0);
}

// A drag of Gain up with a window opening over the editor before the release.
void dragCutByAWindow(UndoStepsFixture& t)
{
    t.drag(kGainKnob, 0.0, -5.0, 'L', true);
}

const HostOrderRow kHostOrderRows[] = {
    {"Gain dragged", nullptr, nullptr, [](UndoStepsFixture& t) { t.dragUp(kGainKnob); }, {"OGain"}},
    {"Pan wheel notch", nullptr, nullptr, [](UndoStepsFixture& t) { t.wheel(kPan, 120); }, {"Pan"}},
    {"Gain typed",
     nullptr,
     nullptr,
     [](UndoStepsFixture& t) { t.typeIntoReadOut(kGainKnob, "OGain", "3"); },
     {"OGain"}},
    {"Side mix reset by a double click",
     "SideMix=80",
     nullptr,
     [](UndoStepsFixture& t) { t.doubleClick(kSideMix, 'L'); },
     {"SideMix"}},
    {"linked delays dragged",
     nullptr,
     nullptr,
     [](UndoStepsFixture& t) { t.drag(kDelayRight, 0.0, -5.0, 'R'); },
     {"DelayR", "DelayL"}},
    {"Gain dragged, a window opens over the editor", nullptr, nullptr, dragCutByAWindow, {"OGain"}},
    // A typed value lies between the values a host's float reaches: a host that writes back what it
    // read inside its begin changes the value's last bits, which the gesture's undo puts back.
    {"Pan typed, then dragged after clicks on its labels and into its open box",
     nullptr,
     [](UndoStepsFixture& t) {
         ASSERT_NO_FATAL_FAILURE(t.typeIntoReadOut(kPan, "Pan", "37"));
         clickPanLabelsAndBox(t);
     },
     [](UndoStepsFixture& t) { t.dragUp(kPan); },
     {"Pan"}},
    // Pan at its centre, a zero: a minus sign typed into its box reads as a zero, which the box
    // stores as the press of the drag ends it; undo puts back the zero's bytes as they were.
    {"Pan at zero, a minus typed into its open box, then dragged",
     nullptr,
     [](UndoStepsFixture& t) { t.openReadOutAndType(kPan, "-"); },
     [](UndoStepsFixture& t) { t.dragUp(kPan); },
     {"Pan"}},
    // The press itself sets the value: the release can arrive inside the begin of the press's edit.
    {"Gain's ring pressed, radial knobs",
     nullptr,
     [](UndoStepsFixture& t) { t.radialKnobsOn(kGainKnob); },
     [](UndoStepsFixture& t) { t.clickRing(kGainKnob); },
     {"OGain"}},
    {"Gain typed, then dragged, a window opens over the editor",
     nullptr,
     [](UndoStepsFixture& t) { t.typeIntoReadOut(kGainKnob, "OGain", "3"); },
     dragCutByAWindow,
     {"OGain"}},
};

class ProductHostGestureOrderTest : public UndoStepsFixture,
                                    public ::testing::WithParamInterface<std::tuple<HostOrderRow, AtBegin>> {
protected:
    static void SetUpTestSuite() { startModule(nullptr, "vst-product-host-gesture-order"); }
    void TearDown() override
    {
        host.options().onCall = nullptr;
        UndoStepsFixture::TearDown();
    }
};

// The host hears begin, then every value, then end, for each parameter the edit changes. Inside its
// begin it reads the value from before the gesture; a value it sets there is overwritten by the
// edit, and the host is told so: the last value it hears is the plug-in's. A host that runs the
// editor inside its begin lets the gesture end there: the gesture still ends after its value, and
// is one undo step. Undo puts the stored state back as it was before the gesture, bit for bit.
TEST_P(ProductHostGestureOrderTest, TheHostHearsTheBeginBeforeTheValueChanges)
{
    const auto& [row, atBegin] = GetParam();
    ASSERT_NO_FATAL_FAILURE(openEditorAfter(row.setUp, row.prepare));
    vst::AEffect* effect = host.effect();
    std::vector<int32_t> indices;
    std::vector<float> before;
    for (const char* name : row.edited) {
        indices.push_back(host.findParameter(name));
        before.push_back(effect->getParameter(effect, indices.back()));
    }
    const int32_t steps = position();
    const std::map<std::string, std::vector<uint8_t>> stateBefore = storedState();
    std::vector<std::pair<int32_t, float>> readAtBegin;
    host.options().onCall = [&, mode = atBegin](int32_t opcode, int32_t index, intptr_t) {
        if (opcode != vst::audioMasterBeginEdit)
            return;
        switch (mode) {
        case AtBegin::Reads:
            readAtBegin.emplace_back(index, effect->getParameter(effect, index));
            break;
        case AtBegin::Sets:
            effect->setParameter(effect, index, 0.25f);
            break;
        case AtBegin::WritesBack:
            effect->setParameter(effect, index, effect->getParameter(effect, index));
            break;
        case AtBegin::Idles:
            HeldTestButtons::letGo();
            host.dispatch(vst::effEditIdle);
            break;
        case AtBegin::Pumps: {
            // The release the system took while the editor handled the press or a move.
            const int32_t button = mainWindow().sharedData.get()->pressedButton;
            if (button == 'L' || button == 'R') {
                HeldTestButtons::set(button, false);
                const auto [x, y] = lastPointer;
                const intptr_t at = intptr_t(std::lround(y)) << 16 | intptr_t(std::lround(x));
                EXPECT_EQ(0u, platform::postWindowMessage(mainWindow().windowHandle, button == 'L' ? kLeftUp : kRightUp,
                                                          0, at));
            }
            platform::pumpThreadMessages();
            break;
        }
        }
    };
    host.clearCalls();

    ASSERT_NO_FATAL_FAILURE(row.act(*this));
    host.options().onCall = nullptr;
    settle();
    EXPECT_EQ(steps + 1, position()) << "the edit is one undo step";

    for (size_t i = 0; i < indices.size(); ++i) {
        const char* name = row.edited[i];
        const std::string heard = calls(name);
        EXPECT_TRUE(isOneGesture(heard)) << name << ": " << heard;
        float last = -1.0f;
        for (const testhost::HostCall& call : host.calls()) {
            if (call.opcode == vst::audioMasterAutomate && call.index == indices[i])
                last = call.opt;
        }
        EXPECT_EQ(effect->getParameter(effect, indices[i]), last) << name << ": the last value the host heard";
        if (atBegin == AtBegin::Reads) {
            const auto read = std::find_if(readAtBegin.begin(), readAtBegin.end(),
                                           [&](const auto& entry) { return entry.first == indices[i]; });
            ASSERT_NE(readAtBegin.end(), read) << name;
            EXPECT_EQ(before[i], read->second) << name << ": the value read inside the begin";
        }
    }

    // Undo takes back all the gesture changed, what the host set inside its begin too; a window the
    // row opened over the editor is closed first, with its close button.
    if (CView* opener = mainView("button-row.settings"); opener != nullptr && !opener->popupWindowName.isEmpty()) {
        auto* window = find<CWindowRenderer>(editor().editorRoot(), text8(opener->popupWindowName));
        ASSERT_NE(nullptr, window);
        ASSERT_NO_FATAL_FAILURE(closeWindow(*window));
    }
    ASSERT_NO_FATAL_FAILURE(undo());
    settle();
    EXPECT_EQ(steps, position());
    for (const auto& [entry, bytes] : storedState()) {
        const auto was = stateBefore.find(entry);
        EXPECT_TRUE(was != stateBefore.end() && was->second == bytes) << entry << " differs from before the gesture";
    }
    host.closeEditor();
    EXPECT_TRUE(fatalWindows().empty());
}

std::string hostOrderName(const ::testing::TestParamInfo<std::tuple<HostOrderRow, AtBegin>>& info)
{
    static const char* const kModes[] = {" host reads", " host sets", " host writes back", " host idles",
                                         " host pumps"};
    return testName(std::string(std::get<0>(info.param).name) + kModes[static_cast<int>(std::get<1>(info.param))]);
}

INSTANTIATE_TEST_SUITE_P(Edits, ProductHostGestureOrderTest,
                         ::testing::Combine(::testing::ValuesIn(kHostOrderRows),
                                            ::testing::Values(AtBegin::Reads, AtBegin::Sets, AtBegin::WritesBack,
                                                              AtBegin::Idles, AtBegin::Pumps)),
                         hostOrderName);

// --- a read-out's edit box that the user did not edit -----------------------------------------

enum class BoxEnd {
    Return,         // Return in the box
    Tab,            // Tab, which opens the next knob's box; Escape then closes that one
    ClickElsewhere, // a click on the main window's top left corner
};

struct BoxRow {
    const char* name;
    std::vector<int> keys; // pressed in the box before it ends
    BoxEnd end;
    const char* shown; // Side mix's display text after: "30.0", the host's, where the box changed nothing
};

void PrintTo(const BoxRow& row, std::ostream* out)
{
    *out << row.name;
}

const BoxRow kBoxRows[] = {
    {"Return untouched", {}, BoxEnd::Return, "30.0"},
    {"Tab untouched", {}, BoxEnd::Tab, "30.0"},
    {"a click elsewhere untouched", {}, BoxEnd::ClickElsewhere, "30.0"},
    {"Return after caret moves", {platform::kKeyEnd, platform::kKeyLeft}, BoxEnd::Return, "30.0"},
    {"Return after typing", {'4', '0'}, BoxEnd::Return, "40.0"},
    {"Tab after typing", {'4', '0'}, BoxEnd::Tab, "40.0"},
    {"a click elsewhere after typing", {'4', '0'}, BoxEnd::ClickElsewhere, "40.0"},
    // The text the box opened with, typed again: the user's value all the same.
    {"Return after retyping the last digit", {platform::kKeyEnd, platform::kKeyBack, '0'}, BoxEnd::Return, "20.0"},
};

class ProductUntouchedBoxTest : public UndoStepsFixture, public ::testing::WithParamInterface<BoxRow> {
protected:
    static void SetUpTestSuite() { startModule(nullptr, "vst-product-untouched-box"); }
    void beforeResume() override
    {
        UndoStepsFixture::beforeResume();
        ASSERT_TRUE(host.setParameterText(host.findParameter("SideMix"), "20"));
    }
    // The text of the edit box open over a read-out, or null when none is.
    static const CString* boxText(CReadOut& readOut)
    {
        if (readOut.editBoxPath.isEmpty())
            return nullptr;
        CString path(readOut.editBoxPath);
        path.appendC(".readout");
        auto* box = dynamic_cast<CTextView*>(readOut.findObjectByPath(path));
        return box != nullptr && box->wrapper != nullptr ? &box->wrapper->getParagraph(0)->text : nullptr;
    }
};

// Side mix at 20 %: a click on its read-out opens the box with "20.0"; the host sets 30 % while the
// box is open. A box ended as the row says before a key changed its text sends the host nothing and
// leaves the host's value; a typed value goes to the host as one edit gesture.
TEST_P(ProductUntouchedBoxTest, OnlyATypedValueLeavesTheReadOutsBox)
{
    const BoxRow& row = GetParam();
    ASSERT_TRUE(host.openEditor()) << host.error();
    settle();
    auto* readOut = find<CReadOut>(mainView(kSideMix), ".readout");
    ASSERT_NE(nullptr, readOut);
    ASSERT_EQ("20.0", text8(readOut->getAttr(CString("title"))));
    click(mainWindow(), *readOut);
    const CString* opened = boxText(*readOut);
    ASSERT_NE(nullptr, opened) << "the read-out's box opens";
    ASSERT_EQ("20.0", text8(*opened));

    ASSERT_TRUE(host.setParameterText(host.findParameter("SideMix"), "30"));
    step();
    ASSERT_EQ("30.0", display("SideMix"));
    ASSERT_NE(nullptr, boxText(*readOut)) << "the box stays open";
    host.clearCalls();

    for (const int key : row.keys) {
        pressKey(key);
        step();
    }
    switch (row.end) {
    case BoxEnd::Return:
        pressKey(platform::kKeyReturn);
        step();
        break;
    case BoxEnd::Tab:
        pressKey(platform::kKeyTab);
        step();
        // The next box opens at the window's next layout pass, which its render timer would run.
        ASSERT_EQ("", firstLine(mainWindow().render()));
        settle();
        ASSERT_EQ(nullptr, boxText(*readOut)) << "Tab ends the box";
        ASSERT_NE(std::string::npos, text8(mainWindow().sharedData.get()->keyFocusViewPath).find(".temp-editbox."))
            << "the next knob's box holds the keys";
        pressKey(platform::kKeyEscape);
        step();
        break;
    case BoxEnd::ClickElsewhere:
        pointer(mainWindow(), "mouse-move", 2.0, 2.0);
        pointer(mainWindow(), "mouse-button", 2.0, 2.0, {{"button", 'L'}, {"is-button-down", 1}, {"is-button-l", 1}});
        pointer(mainWindow(), "mouse-button", 2.0, 2.0, {{"button", 'L'}, {"is-button-down", 0}});
        step();
        break;
    }
    EXPECT_EQ(nullptr, boxText(*readOut)) << "the box closed";

    EXPECT_EQ(row.shown, display("SideMix"));
    EXPECT_EQ(row.shown, text8(readOut->getAttr(CString("title")))) << "the read-out shows the host's value";
    if (std::string(row.shown) == "30.0") {
        EXPECT_EQ("", calls("SideMix")) << "the host hears nothing";
    } else {
        EXPECT_TRUE(isOneGesture(calls("SideMix"))) << calls("SideMix");
    }
    const int32_t sideMix = host.findParameter("SideMix");
    for (const testhost::HostCall& call : host.calls()) {
        const bool edit = call.opcode == vst::audioMasterBeginEdit || call.opcode == vst::audioMasterAutomate ||
                          call.opcode == vst::audioMasterEndEdit;
        EXPECT_FALSE(edit && call.index != sideMix) << "an edit call for parameter " << call.index;
    }
    host.closeEditor();
    EXPECT_TRUE(fatalWindows().empty());
}

INSTANTIATE_TEST_SUITE_P(Ends, ProductUntouchedBoxTest, ::testing::ValuesIn(kBoxRows), rowName<BoxRow>);

} // namespace
} // namespace qor::test::product_undo_steps
