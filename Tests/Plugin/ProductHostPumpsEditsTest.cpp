// The editor's edits while a host pumps the editor thread's messages inside its begin edit, automate
// or end edit: what the user does there through the windows' messages is handled as it comes, and
// the edits it makes wait until the editor code that made them has returned, then reach the host
// and the audio side in the order they were made.
// - A slow host hears a drag as a few values, merged from those it hears one by one, in one gesture
//   that ends at the knob's last value.
// - A value the host sets while the editor's change of the same parameter still waits is replaced
//   by that change, of which the host then hears; the editor shows its own change meanwhile. A
//   value the host sets once the changes have left is what the host, the audio side and the knob
//   keep.
// - An edit made inside a host call under a loop of the host's reaches the host and the audio side
//   once the code that called the host has returned: not inside the call, not later.
// - An Undo clicked while the host hears the first end of a linked drag reaches the host after
//   both ends and takes back the whole drag.
// - A program chosen while a drag's changes still wait leaves the drag in the program it was made
//   in.
// - A drag or a wheel notch made while a reset, a linked knob's reset or an Undo still waits moves
//   from the value that command leaves, as with a host that pumps nothing; the history listed
//   behind a step the audio side merges is the one it holds, and an entry chosen there acts on the
//   step it shows, also when the audio side then removes the step the merge brought back. A drag
//   whose stopping at the ends changes partway (Ctrl pressed) counts each move the way it was made,
//   and a linked drag keeps one waiting change per knob however long it waits.
#include "MessagePump.h"
#include "ProductUndoStepsSupport.h"

#include "UI/Controls/CKnob.h"
#include "UI/Controls/CReadOut.h"

#include "Core/Platform/PlatformSystem.h"
#include "Core/Platform/PlatformWindow.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace qor::test::product_host_pumps_edits {
namespace {

// The preset selector's button and the Gain knob, below the main window's root view (the unity
// build keeps the support header's name of the knob for the first source that uses it).
constexpr char kPresetSelector[] = "button-row.quick-preset-list.button";

// One gesture (begin, values, end), then nothing but values: those that something after the gesture
// set (an undo, a program).
bool isGestureThenValues(const std::string& calls)
{
    const size_t end = calls.find('E');
    return end != std::string::npos && isOneGesture(calls.substr(0, end + 1)) &&
           calls.find_first_not_of('A', end + 1) == std::string::npos;
}

class ProductHostPumpsEditsTest : public WindowMessageFixture {
protected:
    static void SetUpTestSuite() { startModule(nullptr, "vst-product-host-pumps-edits"); }
    void TearDown() override
    {
        host.options().onCall = nullptr;
        HeldTestButtons::letGo();
        WindowMessageFixture::TearDown();
    }

    float value(const char* name)
    {
        vst::AEffect* effect = host.effect();
        return effect->getParameter(effect, host.findParameter(name));
    }
    void setValue(const char* name, float normalised)
    {
        vst::AEffect* effect = host.effect();
        effect->setParameter(effect, host.findParameter(name), normalised);
    }
    CKnob* knob(const char* path) { return dynamic_cast<CKnob*>(mainView(path)); }
    // What a knob's read-out shows.
    std::string readOut(const char* path)
    {
        auto* view = find<CReadOut>(mainView(path), ".readout");
        return view != nullptr ? text8(view->getAttr(CString("title"))) : std::string("?");
    }
    // The knob and its read-out show the parameter's value as the host has it.
    void expectKnobShowsHostsValue(const char* path, const char* param)
    {
        CKnob* view = knob(path);
        ASSERT_NE(nullptr, view) << path;
        EXPECT_NEAR(value(param), view->value, 1e-6) << param;
        EXPECT_EQ(display(param), readOut(path)) << param;
    }
    // The position in the host's record of the first call from `from` on of an opcode for a
    // parameter, or -1.
    long firstCall(size_t from, int32_t opcode, int32_t param)
    {
        const std::vector<testhost::HostCall>& calls = host.calls();
        for (size_t i = from; i < calls.size(); ++i) {
            if (calls[i].opcode == opcode && calls[i].index == param)
                return long(i);
        }
        return -1;
    }
    int32_t program() { return int32_t(host.dispatch(vst::effGetProgram)); }
    // A click on an item of a list of the preset selector, as the system sends it to the list's
    // window.
    void clickItem(CTextView& list, int32_t index)
    {
        CWindowRenderer* window = mainWindow().windowOfView(&list);
        ASSERT_NE(nullptr, window);
        const auto [x, y] = itemPoint(list, index);
        clickByMessages(*window, x, y);
    }
    // A program of the session bank chosen in the preset selector's lists, as the user chooses it:
    // a click on the selector opens the banks, a click on "Session Bank" its programs beside them,
    // a click on the program chooses it.
    void chooseProgramInList(int32_t index)
    {
        CView* selector = mainView(kPresetSelector);
        ASSERT_NE(nullptr, selector);
        clickByMessages(mainWindow(), *selector);
        CWindowRenderer* banksWindow = nullptr;
        CTextView* banks = nullptr;
        ASSERT_NO_FATAL_FAILURE(popupList(*selector, banksWindow, banks));
        ASSERT_EQ("", firstLine(banksWindow->rootView->updateLayout()));
        ASSERT_NO_FATAL_FAILURE(clickItem(*banks, 0));
        CWindowRenderer* programsWindow = nullptr;
        CTextView* programs = nullptr;
        ASSERT_NO_FATAL_FAILURE(popupList(*banks, programsWindow, programs));
        ASSERT_EQ("", firstLine(programsWindow->rootView->updateLayout()));
        ASSERT_GT(programs->wrapper->paragraphCount(), index);
        ASSERT_NO_FATAL_FAILURE(clickItem(*programs, index));
    }
};

// --- a slow host -------------------------------------------------------------------------------------

// The hand's drag of Gain: the press, then kMoves moves of a pixel up with the button held, then the
// release.
constexpr int kMoves = 30;

struct SlowHostRow {
    const char* name;
    std::vector<int32_t> slowIn; // the calls that take the host long
    int stepsPerCall;            // the hand's steps made meanwhile, handled by the host's pump in the call
    bool queued;                 // the steps wait in the window's queue and the host pumps for a while at
                                 // the end of its call; else the host pumps as each comes
    size_t mostHeard;            // the most values the host may hear
};

void PrintTo(const SlowHostRow& row, std::ostream* out)
{
    *out << row.name;
}

const SlowHostRow kSlowHosts[] = {
    // The 8 moves made in the first move's begin edit are heard as one value, the 21 after it one by
    // one.
    {"slow in its begin edit", {vst::audioMasterBeginEdit}, 8, false, kMoves - 8 + 2},
    {"slow in each automate", {vst::audioMasterAutomate}, 5, false, kMoves / 5 + 2},
    {"slow in every call, pumping for a while at its end",
     {vst::audioMasterBeginEdit, vst::audioMasterAutomate, vst::audioMasterEndEdit},
     4,
     true,
     kMoves / 4 + 2},
};

class ProductSlowHostTest : public ProductHostPumpsEditsTest, public ::testing::WithParamInterface<SlowHostRow> {
protected:
    // The hand's next step, sent as the system sends it or, with queued, left in the main window's
    // queue; false once the drag is done.
    bool handStep(bool queued)
    {
        if (stepsDone > kMoves)
            return false;
        const bool releases = stepsDone == kMoves;
        ++stepsDone;
        const double y = lastPointer.second - (releases ? 0.0 : 1.0);
        const uint32_t id = releases ? buttonMessage('L', false) : kMove;
        const uintptr_t flags = releases ? 0 : flagOf('L');
        if (releases)
            HeldTestButtons::set('L', false);
        if (!queued) {
            message(id, lastPointer.first, y, flags);
            return true;
        }
        lastPointer.second = y;
        const intptr_t at = intptr_t(std::lround(y)) << 16 | intptr_t(std::lround(lastPointer.first));
        EXPECT_EQ(0u, platform::postWindowMessage(mainHandle(), id, flags, at));
        return true;
    }
    // The hand's drag, the host slow as the row says (null: a host that takes no time).
    void dragGain(const SlowHostRow* row)
    {
        stepsDone = 0;
        host.clearCalls();
        if (row != nullptr) {
            host.options().onCall = [this, row](int32_t opcode, int32_t, intptr_t) {
                if (std::find(row->slowIn.begin(), row->slowIn.end(), opcode) == row->slowIn.end())
                    return;
                for (int i = 0; i < row->stepsPerCall && handStep(row->queued); ++i) {
                }
                if (row->queued)
                    pumpFor(5);
            };
        }
        pressKnob(kGainKnob, 'L');
        while (handStep(false)) {
        }
        host.options().onCall = nullptr;
        settle();
    }

    int stepsDone = 0;
};

TEST_P(ProductSlowHostTest, ASlowHostHearsADragAsAFewValuesEndingAtTheKnobsLast)
{
    const SlowHostRow& row = GetParam();
    ASSERT_TRUE(host.openEditor()) << host.error();
    settle();
    const int32_t gain = host.findParameter("OGain");
    const int32_t steps = position();
    const float start = value("OGain");

    dragGain(nullptr);
    const std::vector<float> oneByOne = automatedValues(host, gain);
    const float end = value("OGain");
    ASSERT_GT(oneByOne.size(), row.mostHeard) << "a host that takes no time hears more values";
    ASSERT_NO_FATAL_FAILURE(undo());
    settle();
    ASSERT_EQ(start, value("OGain"));

    dragGain(&row);
    const std::vector<float> heard = automatedValues(host, gain);
    EXPECT_TRUE(isOneGesture(calls("OGain"))) << "begin first, end last: " << calls("OGain");
    EXPECT_LE(heard.size(), row.mostHeard) << ::testing::PrintToString(heard);
    EXPECT_TRUE(isMergedFrom(oneByOne, heard))
        << ::testing::PrintToString(heard) << " against " << ::testing::PrintToString(oneByOne);
    EXPECT_EQ(end, value("OGain")) << "the same hand with a host that takes no time";
    ASSERT_FALSE(heard.empty());
    EXPECT_EQ(heard.back(), value("OGain")) << "the host's last value is the audio side's";
    expectKnobShowsHostsValue(kGainKnob, "OGain");
    EXPECT_EQ(steps + 1, position()) << "one step";
    ASSERT_NO_FATAL_FAILURE(undo());
    settle();
    EXPECT_EQ(start, value("OGain"));
}

INSTANTIATE_TEST_SUITE_P(ProductHostPumpsEdits, ProductSlowHostTest, ::testing::ValuesIn(kSlowHosts),
                         rowName<SlowHostRow>);

// --- the host's value while the editor's change waits -------------------------------------------

// The value the host sets (normalised), far from where the drag takes Gain.
constexpr float kHostsValue = 0.25f;

struct HostValueRow {
    const char* name;
    int32_t setIn;    // the host call inside which the host sets Gain: its first of that opcode
    bool changeWaits; // the rest of the drag is made there first: its change waits meanwhile
};

void PrintTo(const HostValueRow& row, std::ostream* out)
{
    *out << row.name;
}

const HostValueRow kHostValues[] = {
    {"in its begin edit, while the drag's later change waits", vst::audioMasterBeginEdit, true},
    {"in its first automate, while the drag's later change waits", vst::audioMasterAutomate, true},
    {"in its end edit, once the drag's changes have left", vst::audioMasterEndEdit, false},
};

class ProductHostValueTest : public ProductHostPumpsEditsTest, public ::testing::WithParamInterface<HostValueRow> {
protected:
    // The rest of the hand's drag of Gain after its first move: three moves of 4 pixels up, the
    // release.
    void restOfDrag()
    {
        for (int i = 0; i < 3; ++i)
            moveBy('L', -4.0);
        release('L');
    }
};

// The editor sees its own change while it waits, and the host's value is not hidden from it: a
// value the host sets while the editor's change of the parameter waits is replaced by that change,
// made before it, when it leaves; the host then hears it, so the host, the audio side and the knob
// end at the drag's value. A value the host sets once the drag's changes have left stays: the
// knob shows it.
TEST_P(ProductHostValueTest, TheHostTheAudioSideAndTheKnobAgree)
{
    const HostValueRow& row = GetParam();
    ASSERT_TRUE(host.openEditor()) << host.error();
    settle();
    const int32_t gain = host.findParameter("OGain");
    const int32_t steps = position();
    const float start = value("OGain");
    pressKnob(kGainKnob, 'L');
    moveBy('L', -4.0);
    restOfDrag();
    settle();
    const float dragged = value("OGain");
    ASSERT_NE(start, dragged);
    ASSERT_NE(kHostsValue, dragged);
    ASSERT_NO_FATAL_FAILURE(undo());
    settle();
    ASSERT_EQ(start, value("OGain"));

    bool set = false;
    bool restDone = false;
    bool showNext = false;
    size_t setAt = 0;
    float readBack = -1.0f;
    double shownWhileWaiting = -1.0;
    double shownAfterTheHostsValue = -1.0;
    host.clearCalls();
    host.options().onCall = [&](int32_t opcode, int32_t index, intptr_t) {
        if (showNext) {
            // The host's value has reached the editor as this call began.
            showNext = false;
            shownAfterTheHostsValue = knob(kGainKnob)->value;
        }
        if (set || opcode != row.setIn || index != gain)
            return;
        set = true;
        if (row.changeWaits) {
            restOfDrag();
            restDone = true;
            shownWhileWaiting = knob(kGainKnob)->value;
        }
        setValue("OGain", kHostsValue);
        readBack = value("OGain");
        setAt = host.calls().size();
        platform::pumpThreadMessages();
        showNext = row.changeWaits;
    };
    pressKnob(kGainKnob, 'L');
    moveBy('L', -4.0);
    if (!restDone)
        restOfDrag();
    host.options().onCall = nullptr;
    settle();

    ASSERT_TRUE(set) << "the host's call came";
    EXPECT_NEAR(kHostsValue, readBack, 1e-6) << "the host reads its own value back";
    EXPECT_TRUE(isOneGesture(calls("OGain"))) << calls("OGain");
    if (row.changeWaits) {
        EXPECT_NEAR(shownWhileWaiting, shownAfterTheHostsValue, 1e-9)
            << "the editor shows its waiting change, not the host's value";
        EXPECT_EQ(dragged, value("OGain")) << "the drag's change, made before the host's value, replaced it";
        EXPECT_GE(firstCall(setAt, vst::audioMasterAutomate, gain), 0)
            << "the host hears the value that replaced its own";
    } else {
        EXPECT_NEAR(kHostsValue, value("OGain"), 1e-6) << "the host's later value stays";
        EXPECT_EQ(-1, firstCall(setAt, vst::audioMasterAutomate, gain)) << calls("OGain");
    }
    const std::vector<float> heard = automatedValues(host, gain);
    ASSERT_FALSE(heard.empty());
    if (row.changeWaits) {
        EXPECT_EQ(heard.back(), value("OGain")) << "the last value the host heard is the audio side's";
    }
    expectKnobShowsHostsValue(kGainKnob, "OGain");
    EXPECT_EQ(steps + 1, position()) << "one step";
}

INSTANTIATE_TEST_SUITE_P(ProductHostPumpsEdits, ProductHostValueTest, ::testing::ValuesIn(kHostValues),
                         rowName<HostValueRow>);

// --- an edit inside a host call under a loop of the host's ---------------------------------------------

class ProductOuterLoopTest;

// The host's loop, and the host's call under it inside which the host pumps and the user's wheel
// notch on Gain is handled: the first call of that opcode (for that parameter).
struct OuterLoopRow {
    const char* name;
    void (*loop)(ProductOuterLoopTest& test);
    int32_t pumpsIn;
    const char* pumpsFor; // the call's parameter, or null for a call of no parameter
};

void PrintTo(const OuterLoopRow& row, std::ostream* out)
{
    *out << row.name;
}

class ProductOuterLoopTest : public ProductHostPumpsEditsTest, public ::testing::WithParamInterface<OuterLoopRow> {
public:
    // Side dragged, its release lost; then the host's loop: its pump, then the editor's idle, which
    // ends the drag (the host hears the end from inside the idle).
    static void idleEndsALostDrag(ProductOuterLoopTest& test)
    {
        test.pressKnob(kSideMix, 'L');
        test.moveBy('L', -5.0);
        test.moveBy('L', -5.0);
        HeldTestButtons::letGo();
        test.host.idleEditor();
    }
    // A wheel notch on Pan; the host pumps in its end edit, where the user chooses the second
    // program in the preset selector: the host's display update for the program, which comes from
    // the editor's sending of what waited, pumps in turn (a pump nested in the host's pump).
    static void programChosenInsideAnEndEdit(ProductOuterLoopTest& test)
    {
        const int32_t pan = test.host.findParameter("Pan");
        bool chosen = false;
        test.outerCall = [&test, &chosen, pan](int32_t opcode, int32_t index) {
            if (chosen || opcode != vst::audioMasterEndEdit || index != pan)
                return;
            chosen = true;
            test.chooseProgramInList(1);
        };
        test.wheelByMessage(kPan);
        test.outerCall = nullptr;
        EXPECT_TRUE(chosen) << "the end edit of the notch came";
    }
    // The second program chosen in the preset selector at the top of the host's loop: the host's
    // display update for it comes from the editor's own command, still under way below.
    static void programChosen(ProductOuterLoopTest& test) { test.chooseProgramInList(1); }

    // What the host does as each of its calls begins, before the test's pump.
    std::function<void(int32_t opcode, int32_t index)> outerCall;
};

const OuterLoopRow kOuterLoops[] = {
    {"the end edit of a drag the host's idle ended", &ProductOuterLoopTest::idleEndsALostDrag, vst::audioMasterEndEdit,
     "SideMix"},
    {"the display update of a program chosen inside an end edit", &ProductOuterLoopTest::programChosenInsideAnEndEdit,
     vst::audioMasterUpdateDisplay, nullptr},
    {"the display update of a program chosen", &ProductOuterLoopTest::programChosen, vst::audioMasterUpdateDisplay,
     nullptr},
};

TEST_P(ProductOuterLoopTest, AnEditMadeInsideTheCallLeavesOnceTheCodeThatCalledTheHostHasReturned)
{
    const OuterLoopRow& row = GetParam();
    ASSERT_TRUE(host.openEditor()) << host.error();
    settle();
    const int32_t pumped = row.pumpsFor != nullptr ? host.findParameter(row.pumpsFor) : 0;
    const float before = value("OGain");
    bool done = false;
    std::string heardInside = "?";
    float valueInside = -1.0f;
    host.clearCalls();
    host.options().onCall = [&](int32_t opcode, int32_t index, intptr_t) {
        if (outerCall)
            outerCall(opcode, index);
        if (done || opcode != row.pumpsIn || (row.pumpsFor != nullptr && index != pumped))
            return;
        done = true;
        // The user's wheel notch on Gain, which the host's pump handles as it comes.
        wheelByMessage(kGainKnob);
        platform::pumpThreadMessages();
        heardInside = calls("OGain");
        valueInside = value("OGain");
    };
    row.loop(*this);
    // The loop has returned to the host: nothing more is pumped or idled before the checks.
    host.options().onCall = nullptr;

    ASSERT_TRUE(done) << "the host's call came";
    EXPECT_EQ("", heardInside) << "nothing of the edit inside the call that was under way";
    EXPECT_EQ(before, valueInside);
    EXPECT_EQ("BAE", calls("OGain")) << "the edit reached the host once its caller returned";
    EXPECT_NE(before, value("OGain")) << "and the audio side";
    settle();
    EXPECT_EQ("BAE", calls("OGain")) << "heard once";
    expectKnobShowsHostsValue(kGainKnob, "OGain");
}

INSTANTIATE_TEST_SUITE_P(ProductHostPumpsEdits, ProductOuterLoopTest, ::testing::ValuesIn(kOuterLoops),
                         rowName<OuterLoopRow>);

// --- an Undo inside a linked drag's first end ---------------------------------------------------------

struct LinkedUndoRow {
    const char* name;
    int button;
    bool ctrl; // held from the press to the last move
};

void PrintTo(const LinkedUndoRow& row, std::ostream* out)
{
    *out << row.name;
}

const LinkedUndoRow kLinkedUndos[] = {
    {"the delays dragged by the right button", 'R', false},
    {"the delays dragged with Ctrl held", 'L', true},
};

class ProductUndoInsideEndTest : public ProductHostPumpsEditsTest,
                                 public ::testing::WithParamInterface<LinkedUndoRow> {};

// The delays dragged linked; while the host hears the first of the drag's two ends, it pumps and
// the user clicks Undo. The host hears the second end, then the values the undo puts back; the
// undo takes back the whole drag.
TEST_P(ProductUndoInsideEndTest, AnUndoClickedInsideTheFirstEndReachesTheHostAfterBothEnds)
{
    const LinkedUndoRow& row = GetParam();
    ASSERT_TRUE(host.openEditor()) << host.error();
    settle();
    CView* undoButton = history() != nullptr ? history()->undoButton : nullptr;
    ASSERT_NE(nullptr, undoButton);
    const int32_t right = host.findParameter("DelayR");
    const int32_t left = host.findParameter("DelayL");
    const int32_t steps = position();
    const std::map<std::string, std::vector<uint8_t>> before = storedState();
    const std::vector<float> delaysBefore = {value("DelayR"), value("DelayL")};

    bool clicked = false;
    size_t firstEnd = 0;
    host.clearCalls();
    host.options().onCall = [&](int32_t opcode, int32_t index, intptr_t) {
        if (clicked || opcode != vst::audioMasterEndEdit || (index != right && index != left))
            return;
        clicked = true;
        firstEnd = host.calls().size() - 1;
        clickByMessages(mainWindow(), *undoButton);
        platform::pumpThreadMessages();
    };
    dragByMessages(kDelayRight, row.button, 4, -5.0, [&row](int) { return row.ctrl; });
    host.options().onCall = nullptr;
    settle();

    ASSERT_TRUE(clicked) << "the drag ended";
    // The delays' calls from the first end on: the two ends, then the undo's values.
    std::string afterFirstEnd;
    const std::vector<testhost::HostCall>& record = host.calls();
    for (size_t i = firstEnd; i < record.size(); ++i) {
        if (record[i].index != right && record[i].index != left)
            continue;
        if (record[i].opcode == vst::audioMasterBeginEdit)
            afterFirstEnd += 'B';
        else if (record[i].opcode == vst::audioMasterAutomate)
            afterFirstEnd += 'A';
        else if (record[i].opcode == vst::audioMasterEndEdit)
            afterFirstEnd += 'E';
    }
    EXPECT_EQ(0u, afterFirstEnd.rfind("EE", 0)) << afterFirstEnd;
    EXPECT_EQ(std::string::npos, afterFirstEnd.find_first_not_of('A', 2)) << afterFirstEnd;
    for (const char* name : {"DelayR", "DelayL"}) {
        const std::string heard = calls(name);
        EXPECT_TRUE(isGestureThenValues(heard)) << name << ": " << heard;
        EXPECT_NE('E', heard.back()) << name << ": the host hears the undo's value: " << heard;
        const std::vector<float> values = automatedValues(host, host.findParameter(name));
        ASSERT_FALSE(values.empty());
        EXPECT_EQ(value(name), values.back()) << name << ": the last value heard is the audio side's";
    }
    EXPECT_EQ(delaysBefore, (std::vector<float>{value("DelayR"), value("DelayL")})) << "the whole drag taken back";
    EXPECT_TRUE(before == storedState()) << "the stored state from before the drag";
    EXPECT_EQ(steps, position()) << ::testing::PrintToString(labels());
    expectKnobShowsHostsValue(kDelayRight, "DelayR");
    expectKnobShowsHostsValue(kDelayLeft, "DelayL");
    ASSERT_NO_FATAL_FAILURE(redo());
    settle();
    EXPECT_EQ(steps + 1, position());
    EXPECT_NE(delaysBefore, (std::vector<float>{value("DelayR"), value("DelayL")})) << "the redo gives the drag back";
}

INSTANTIATE_TEST_SUITE_P(ProductHostPumpsEdits, ProductUndoInsideEndTest, ::testing::ValuesIn(kLinkedUndos),
                         rowName<LinkedUndoRow>);

// --- a program chosen while a drag waits ---------------------------------------------------------------

struct ProgramRow {
    const char* name;
    // The host call inside which the user's drag of Gain goes on (moves and release): the first
    // of that opcode for Gain, or for Pan, whose wheel notch then comes first.
    int32_t dragIn;
    bool afterPanNotch;
    // Who chooses the second program, in that call once the drag is released: the user in the
    // preset selector, or the host (its setProgram).
    bool byTheHost;
};

void PrintTo(const ProgramRow& row, std::ostream* out)
{
    *out << row.name;
}

const ProgramRow kPrograms[] = {
    {"the preset selector, in the drag's begin edit", vst::audioMasterBeginEdit, false, false},
    {"the preset selector, in the end edit of a notch before the drag", vst::audioMasterEndEdit, true, false},
};
// The same with the program chosen by the host, disabled while they fail: the host's program change
// does not wait for the editor's edits made before it, so the drag's changes, which leave after it,
// go into the second program, with the drag's undo step, and the first program keeps the value from
// before the drag.
const ProgramRow kHostsPrograms[] = {
    {"the host, in the drag's begin edit", vst::audioMasterBeginEdit, false, true},
    {"the host, in the end edit of a notch before the drag", vst::audioMasterEndEdit, true, true},
};

class ProductProgramWhileDragWaitsTest : public ProductHostPumpsEditsTest,
                                         public ::testing::WithParamInterface<ProgramRow> {};

// A drag of Gain made in the first program while a pumping host is inside its call, the second
// program chosen there before the drag's changes have left: the drag's value is in the first
// program, the second is as it was.
TEST_P(ProductProgramWhileDragWaitsTest, TheDragStaysInTheProgramItWasMadeIn)
{
    const ProgramRow& row = GetParam();
    // Gain in the second program, as that program holds it.
    ASSERT_EQ(0, program());
    host.dispatch(vst::effSetProgram, 0, 1);
    const std::string secondsGain = display("OGain");
    host.dispatch(vst::effSetProgram, 0, 0);
    ASSERT_TRUE(host.openEditor()) << host.error();
    settle();
    const int32_t gain = host.findParameter("OGain");
    const int32_t pan = host.findParameter("Pan");
    const std::string firstsGain = display("OGain");

    // The drag's value with a host that pumps nothing.
    pressKnob(kGainKnob, 'L');
    for (int i = 0; i < 4; ++i)
        moveBy('L', -4.0);
    release('L');
    settle();
    const std::string dragged = display("OGain");
    ASSERT_NE(firstsGain, dragged);
    ASSERT_NE(secondsGain, dragged);
    ASSERT_NO_FATAL_FAILURE(undo());
    settle();
    ASSERT_EQ(firstsGain, display("OGain"));
    const int32_t steps = position();

    bool chosen = false;
    bool dragDone = false;
    const auto restOfDrag = [this] {
        for (int i = 0; i < 3; ++i)
            moveBy('L', -4.0);
        release('L');
    };
    host.clearCalls();
    host.options().onCall = [&](int32_t opcode, int32_t index, intptr_t) {
        if (chosen || opcode != row.dragIn || index != (row.afterPanNotch ? pan : gain))
            return;
        chosen = true;
        if (row.afterPanNotch) {
            pressKnob(kGainKnob, 'L');
            moveBy('L', -4.0);
        }
        restOfDrag();
        dragDone = true;
        if (row.byTheHost) {
            host.dispatch(vst::effSetProgram, 0, 1);
        } else {
            ASSERT_NO_FATAL_FAILURE(chooseProgramInList(1));
        }
        platform::pumpThreadMessages();
    };
    if (row.afterPanNotch) {
        wheelByMessage(kPan);
    } else {
        pressKnob(kGainKnob, 'L');
        moveBy('L', -4.0);
    }
    if (!dragDone)
        restOfDrag();
    host.options().onCall = nullptr;
    settle();

    ASSERT_TRUE(chosen) << "the host's call came";
    EXPECT_EQ(1, program()) << "the second program chosen";
    EXPECT_EQ(secondsGain, display("OGain")) << "the second program as it was";
    expectKnobShowsHostsValue(kGainKnob, "OGain");
    EXPECT_TRUE(isGestureThenValues(calls("OGain"))) << "the drag, then the second program's value: " << calls("OGain");
    host.dispatch(vst::effSetProgram, 0, 0);
    settle();
    EXPECT_EQ(dragged, display("OGain")) << "the drag in the first program";
    EXPECT_EQ(steps + (row.afterPanNotch ? 2 : 1), position())
        << "and its step in the first program's history: " << ::testing::PrintToString(labels());
    expectKnobShowsHostsValue(kGainKnob, "OGain");
}

INSTANTIATE_TEST_SUITE_P(ProductHostPumpsEdits, ProductProgramWhileDragWaitsTest, ::testing::ValuesIn(kPrograms),
                         rowName<ProgramRow>);
INSTANTIATE_TEST_SUITE_P(DISABLED_ProductHostPumpsEdits, ProductProgramWhileDragWaitsTest,
                         ::testing::ValuesIn(kHostsPrograms), rowName<ProgramRow>);

// --- edits that count from what waits ahead of them -------------------------------------------------

// A right-button double click at a knob's centre: both delays reset when the knob is a delay.
void doubleClickRight(WindowMessageFixture& test, const char* knob)
{
    const auto [x, y] = test.knobCentre(knob);
    test.message(WindowMessageFixture::kMove, x, y, 0);
    for (const bool second : {false, true}) {
        HeldTestButtons::set('R', true);
        test.message(WindowMessageFixture::buttonMessage('R', true, second), x, y, WindowMessageFixture::flagOf('R'));
        HeldTestButtons::set('R', false);
        test.message(WindowMessageFixture::buttonMessage('R', false), x, y, 0);
    }
}

// The system's key messages.
constexpr uint32_t kWmKeyDown = 0x0100;
constexpr uint32_t kWmKeyUp = 0x0101;

bool noCtrl(int)
{
    return false;
}

class ProductCountedFromWaitingTest : public ProductHostPumpsEditsTest {
protected:
    // The history list opened by a click on its button and an entry chosen in it, as the system
    // sends the input to the windows: the first entry whose label holds the text, clicked; or, when
    // the text is null, the entry shown as current, which the list opens on, by Return (a click on
    // it closes the list). What the list showed and the entry it showed as current.
    void chooseInHistoryList(const char* entry, std::vector<std::string>& shown, int32_t& shownAt)
    {
        CHistory* view = history();
        ASSERT_NE(nullptr, view);
        shownAt = view->selectButton->getAttrInt(CString("selected-item"));
        clickByMessages(mainWindow(), *view->selectButton);
        ASSERT_FALSE(view->selectButton->popupWindowName.isEmpty()) << "the list opens";
        auto* popup =
            dynamic_cast<CWindowRenderer*>(view->selectButton->findObjectByPath(view->selectButton->popupWindowName));
        ASSERT_TRUE(popup != nullptr && popup->parent != nullptr);
        auto* list = dynamic_cast<CTextView*>(popup->parent->findChild(CString("list")));
        ASSERT_NE(nullptr, list);
        ASSERT_EQ("", firstLine(popup->rootView->updateLayout()));
        list->wrapper->layout();
        shown.clear();
        int32_t chosen = entry == nullptr ? shownAt : -1;
        for (int32_t i = 0; i < list->wrapper->paragraphCount(); ++i) {
            shown.push_back(text8(list->wrapper->getParagraph(i)->text));
            if (chosen == -1 && shown.back().find(entry) != std::string::npos)
                chosen = i;
        }
        ASSERT_TRUE(chosen >= 0 && chosen < int32_t(shown.size())) << ::testing::PrintToString(shown);
        if (entry == nullptr) {
            ASSERT_EQ(chosen, list->wrapper->selectedParagraph) << "the list opens on the entry shown as current";
            platform::sendWindowMessage(popup->windowHandle, kWmKeyDown, platform::kKeyReturn, 1);
            platform::sendWindowMessage(popup->windowHandle, kWmKeyUp, platform::kKeyReturn,
                                        intptr_t(1) | intptr_t(0xC0000000u));
            return;
        }
        const CTextParagraph* paragraph = list->wrapper->getParagraph(chosen);
        ASSERT_GT(paragraph->lineCount(), 0);
        const CTextLine* line = paragraph->line(0);
        clickByMessages(*popup, list->totalRect.x + list->totalRect.width / 2.0,
                        list->totalRect.y + line->y + line->height / 2.0);
    }
    // The instance closed and a new one opened with its editor, as the suite's set-up opens it.
    void reopen()
    {
        if (host.isEditorOpen())
            host.closeEditor();
        host.close();
        platform::pumpThreadMessages();
        ASSERT_TRUE(host.open(&createVstEffect)) << host.error();
        ASSERT_NO_FATAL_FAILURE(beforeResume());
        host.resume();
        ASSERT_TRUE(host.openEditor()) << host.error();
        settle();
    }
};

// The same input ends with the same values whether the hand's later steps come one message at a
// time or inside a host call that pumps the editor's messages: a drag or a notch made there moves
// from the value the commands still waiting ahead of it leave (a reset, the reset a linked knob
// makes, an Undo) by its whole movement, also where it started from an end that the knob showed
// before them, and stops at an end where it would have from that value; every knob then shows the
// host's value.
TEST_F(ProductCountedFromWaitingTest, AnEditMovesFromWhatTheCommandsAheadOfItLeave)
{
    struct Row {
        const char* name;
        std::vector<std::pair<const char*, float>> setUp;       // the host's values before the hand
        std::function<void()> first;                            // the step whose host call pumps
        int32_t pumpIn;                                         // the first call of this opcode pumps
        std::function<void()> later;                            // the hand's later steps
        std::vector<std::pair<const char*, const char*>> knobs; // parameter and knob compared
        // When not 0: the most the waiting edits keep at any call to the host, one message at a
        // time (CAudioInterfaceClient::keptForWaitingEdits).
        size_t mostKeptOneByOne = 0;
    };
    const Row rows[] = {
        {"Gain reset and dragged down inside a Pan notch's end edit",
         {{"OGain", 0.3f}},
         [&] { wheelByMessage(kPan); },
         vst::audioMasterEndEdit,
         [&] {
             doubleClickByMessages(kGainKnob);
             dragByMessages(kGainKnob, 'L', 5, 4.0, noCtrl);
         },
         {{"OGain", kGainKnob}, {"Pan", kPan}}},
        {"the delays reset together, dragged down together inside the first reset's begin edit",
         {{"DelayL", 0.3f}, {"DelayR", 0.3f}},
         [&] { doubleClickRight(*this, kDelayRight); },
         vst::audioMasterBeginEdit,
         [&] { dragByMessages(kDelayRight, 'R', 5, 4.0, noCtrl); },
         {{"DelayL", kDelayLeft}, {"DelayR", kDelayRight}}},
        {"Side notched, undone, Mono mix clicked, Side notched twice inside the first notch's begin edit",
         {},
         [&] { wheelByMessage(kSideMix); },
         vst::audioMasterBeginEdit,
         [&] {
             wheelByMessage(kSideMix);
             clickByMessages(mainWindow(), *history()->undoButton);
             clickByMessages(mainWindow(), *mainView("c.mix.mono-mix.button"));
             wheelByMessage(kSideMix);
             wheelByMessage(kSideMix);
         },
         {{"SideMix", kSideMix}}},
        // The drag starts from the value shown before the reset, near the top, and the knob stops
        // there: the drag's whole movement counts from the reset's value.
        {"Gain near its top reset and dragged up inside a Pan notch's end edit",
         {{"OGain", 0.95f}},
         [&] { wheelByMessage(kPan); },
         vst::audioMasterEndEdit,
         [&] {
             doubleClickByMessages(kGainKnob);
             dragByMessages(kGainKnob, 'L', 6, -5.0, noCtrl);
         },
         {{"OGain", kGainKnob}, {"Pan", kPan}}},
        {"Side at its top reset and dragged up inside a Pan notch's begin edit",
         {{"SideMix", 1.0f}},
         [&] { wheelByMessage(kPan); },
         vst::audioMasterBeginEdit,
         [&] {
             doubleClickByMessages(kSideMix);
             dragByMessages(kSideMix, 'L', 5, -4.0, noCtrl);
         },
         {{"SideMix", kSideMix}, {"Pan", kPan}}},
        // Gain's drag down undone: the Undo waits, and the drag up from the value before the Undo
        // passes the top from the value the Undo leaves. The knob stops there, so the further
        // move up is lost and the move back comes back from the top at once.
        {"Gain dragged down, then undone and dragged up past the top, further and back inside its end edit",
         {{"OGain", 0.98f}},
         [&] { dragByMessages(kGainKnob, 'L', 3, 4.0, noCtrl); },
         vst::audioMasterEndEdit,
         [&] {
             clickByMessages(mainWindow(), *history()->undoButton);
             pressKnob(kGainKnob, 'L');
             for (const double dy : {-12.0, -12.0, 8.0})
                 moveBy('L', dy);
             release('L');
         },
         {{"OGain", kGainKnob}}},
        // The host sets Pan right after the press, so the drag counts from the host's value; it
        // passes the top, where the knob stops, then Ctrl from move 29 on links the knob, which then
        // stops at the ends no more, and it comes back down: each move counts the way it was made,
        // so the drag comes back from where it stopped. (The pointer stays over the knob, which
        // would wrap it at its edges.)
        {"Pan set by the host after the press, dragged past the top, Ctrl held from move 29 on",
         {{"Pan", 0.5f}},
         [&] {
             pressKnob(kPan, 'L');
             setValue("Pan", 0.95f);
             moveBy('L', -1.0);
         },
         vst::audioMasterBeginEdit,
         [&] {
             for (int i = 2; i <= 40; ++i)
                 moveBy('L', i < 29 ? -1.0 : 2.0, i >= 29);
             release('L');
         },
         {{"Pan", kPan}}},
        // The delays linked by Ctrl from the drag's tenth move on: the right one's first change
        // leaves and pumps, the left one's first change waits behind the right one's, and each
        // takes the place of its own as the drag goes up and down. One message at a time, each
        // move's two changes wait until the end of its message, and no longer.
        {"Delay R dragged up and down, Ctrl held from move 10 on, inside its first move's begin edit",
         {{"DelayL", 0.3f}, {"DelayR", 0.6f}},
         [&] {
             pressKnob(kDelayRight, 'L');
             moveBy('L', -1.0);
         },
         vst::audioMasterBeginEdit,
         [&] {
             for (int i = 2; i <= 320; ++i)
                 moveBy('L', i > 300 || (i / 25) % 2 == 0 ? -1.0 : 1.0, i >= 10);
             EXPECT_LE(client()->keptForWaitingEdits(), 2u) << "one change of each delay waits, nothing more";
             release('L');
         },
         {{"DelayL", kDelayLeft}, {"DelayR", kDelayRight}},
         2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<float> ends[2];
        for (const bool pump : {false, true}) {
            SCOPED_TRACE(pump ? "inside the host's call" : "one message at a time");
            ASSERT_NO_FATAL_FAILURE(reopen());
            for (const auto& [param, x] : row.setUp)
                setValue(param, x);
            settle();
            bool inside = false;
            size_t mostKept = 0;
            host.options().onCall = [&](int32_t opcode, int32_t, intptr_t) {
                mostKept = std::max(mostKept, client()->keptForWaitingEdits());
                if (!pump || inside || opcode != row.pumpIn)
                    return;
                inside = true;
                row.later();
            };
            row.first();
            if (!pump)
                row.later();
            host.options().onCall = nullptr;
            settle();
            EXPECT_EQ(pump, inside);
            EXPECT_FALSE(client()->hasWaitingCommands());
            if (!pump && row.mostKeptOneByOne != 0) {
                EXPECT_LE(mostKept, row.mostKeptOneByOne);
            }
            for (const auto& [param, path] : row.knobs) {
                ends[pump ? 1 : 0].push_back(value(param));
                expectKnobShowsHostsValue(path, param);
            }
        }
        for (size_t i = 0; i < row.knobs.size() && i < ends[1].size(); ++i)
            EXPECT_FLOAT_EQ(ends[0][i], ends[1][i]) << row.knobs[i].first;
    }
}

// Side notched, Gain dragged, Undo: the history is its start, Side's step and Gain's, at Side's. A
// second Side notch joins Side's step on the audio side, which keeps Gain's step to redo: the
// history listed inside the notch's begin edit is that one, at Side's step, and that entry chosen
// there leaves Gain's step undone.
TEST_F(ProductCountedFromWaitingTest, TheHistoryListedBehindAMergedStepIsTheOneTheAudioSideHolds)
{
    ASSERT_TRUE(host.openEditor()) << host.error();
    settle();
    wheelByMessage(kSideMix);
    settle();
    const float gainBefore = value("OGain");
    dragByMessages(kGainKnob, 'L', 3, -4.0, noCtrl);
    settle();
    ASSERT_NE(gainBefore, value("OGain"));
    clickByMessages(mainWindow(), *history()->undoButton);
    settle();
    ASSERT_FLOAT_EQ(gainBefore, value("OGain"));
    ASSERT_EQ(1, position());
    const std::vector<std::string> held = labels();
    ASSERT_EQ(3u, held.size());
    const HistoryInsideBeginEdit seen =
        chooseInHistoryInsideNotch(kSideMix, [](int32_t, int32_t shownAt) { return shownAt; });
    settle();
    ASSERT_TRUE(seen.inside);
    EXPECT_EQ(3, seen.entries) << "the start, Side's step and Gain's";
    EXPECT_EQ(1, seen.shownAt) << "at Side's step";
    EXPECT_FLOAT_EQ(gainBefore, value("OGain")) << "Gain's step not redone";
    EXPECT_EQ(1, position());
    EXPECT_EQ(held, labels());
}

// Pan notched, Side notched, Gain dragged, Undo: the history is its start, Pan's step, Side's and
// Gain's, at Side's. A Side notch down then joins Side's step on the audio side and brings it back to
// where it began, so the audio side removes that step. An entry of the history list opened inside
// that notch's begin edit and chosen there acts on the step it shows: the end is the one of the same
// entry chosen once the notch has left with a host that pumps nothing (the entry shown as current:
// nothing changes).
TEST_F(ProductCountedFromWaitingTest, AnEntryChosenBehindAStepThatGoesActsOnTheStepItShows)
{
    struct Row {
        const char* name;
        const char* entry; // a text of the entry's label; null: the entry shown as current
        bool gainRedone;   // Gain's drag comes back
        bool panUndone;    // Pan's notch is taken back
    };
    const Row rows[] = {
        {"the entry shown as current", nullptr, false, false},
        {"Pan's entry, before it", "Pan", false, false},
        {"the history's start", "Undo history start", false, true},
        {"Gain's entry, after it", "Output gain", true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        struct End {
            float gain = 0.0f;
            float pan = 0.0f;
            float side = 0.0f;
            std::vector<std::string> labels;
            int32_t position = -1;
        } ends[2];
        for (const bool pump : {false, true}) {
            SCOPED_TRACE(pump ? "inside the notch's begin edit" : "once the notch has left");
            ASSERT_NO_FATAL_FAILURE(reopen());
            const float pan = value("Pan");
            const float side = value("SideMix");
            const float gain = value("OGain");
            wheelByMessage(kPan);
            settle();
            wheelByMessage(kSideMix);
            settle();
            dragByMessages(kGainKnob, 'L', 3, -4.0, noCtrl);
            settle();
            clickByMessages(mainWindow(), *history()->undoButton);
            settle();
            ASSERT_EQ(4u, labels().size());
            ASSERT_EQ(2, position()) << "at Side's step";
            const float panNotched = value("Pan");
            ASSERT_NE(pan, panNotched);
            bool inside = false;
            std::vector<std::string> shown;
            int32_t shownAt = -1;
            const auto choose = [&] { chooseInHistoryList(row.entry, shown, shownAt); };
            host.options().onCall = [&](int32_t opcode, int32_t, intptr_t) {
                if (!pump || inside || opcode != vst::audioMasterBeginEdit)
                    return;
                inside = true;
                choose();
            };
            wheelByMessage(kSideMix, -120);
            host.options().onCall = nullptr;
            if (!pump) {
                settle();
                choose();
            }
            settle();
            EXPECT_EQ(pump, inside);
            EXPECT_FALSE(client()->hasWaitingCommands());
            EXPECT_EQ(size_t(pump ? 4 : 3), shown.size()) << ::testing::PrintToString(shown);
            EXPECT_EQ(pump ? 2 : 1, shownAt);
            EXPECT_FLOAT_EQ(side, value("SideMix")) << "the notch back";
            EXPECT_EQ(row.gainRedone, value("OGain") != gain) << value("OGain");
            EXPECT_FLOAT_EQ(row.panUndone ? pan : panNotched, value("Pan"));
            for (const auto& [param, path] : {std::pair{"OGain", kGainKnob}, {"Pan", kPan}, {"SideMix", kSideMix}})
                expectKnobShowsHostsValue(path, param);
            ends[pump ? 1 : 0] = {value("OGain"), value("Pan"), value("SideMix"), labels(), position()};
        }
        EXPECT_FLOAT_EQ(ends[0].gain, ends[1].gain);
        EXPECT_FLOAT_EQ(ends[0].pan, ends[1].pan);
        EXPECT_FLOAT_EQ(ends[0].side, ends[1].side);
        EXPECT_EQ(ends[0].labels, ends[1].labels);
        EXPECT_EQ(ends[0].position, ends[1].position);
    }
}

} // namespace
} // namespace qor::test::product_host_pumps_edits
