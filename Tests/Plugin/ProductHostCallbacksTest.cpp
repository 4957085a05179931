// A host that runs the editor inside the callbacks the editor's edits make, as some hosts do, the
// user's input coming through the main window's messages:
// - It closes the editor inside its begin edit, automate or end edit (the user closed the plug-in's
//   window and the host pumps its messages there), or destroys the editor's frame there. Nothing
//   crashes; every gesture begun with the host ends; the edit under way is one undo step or none,
//   and undo then gives back the state from before it; the editor opens again and works.
// - It pumps the editor thread's messages inside each begin edit or automate, where the pointer's
//   further moves wait: the knob ends where the pointer ends, as with any other host, and linked
//   knobs move together.
// - It pumps them inside each end edit, where the next drag waits: the history lists the steps in
//   the order the drags were made, and as many undos as drags give back the state from before them.
#include "ProductUndoStepsSupport.h"

#include "Core/Platform/PlatformWindow.h"

#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace qor::test::product_host_callbacks {
namespace {

// --- a host that closes the editor inside its callbacks -----------------------------------------------

enum class HostCall { Begin, Automate, End };
enum class HostClose {
    Editor, // effEditClose, then the frame destroyed
    Frame,  // the frame destroyed (its windows with it), effEditClose later
};

struct GestureRow {
    const char* name;
    void (*act)(WindowMessageFixture& test);
    std::vector<const char*> edited; // the host parameters it edits
};

void PrintTo(const GestureRow& row, std::ostream* out)
{
    *out << row.name;
}

const GestureRow kGestures[] = {
    {"Gain dragged",
     [](WindowMessageFixture& t) { t.dragByMessages(kGainKnob, 'L', 4, -5.0, [](int) { return false; }); },
     {"OGain"}},
    {"delays dragged linked by the right button",
     [](WindowMessageFixture& t) { t.dragByMessages(kDelayRight, 'R', 4, -5.0, [](int) { return false; }); },
     {"DelayR", "DelayL"}},
    {"Pan wheel notch", [](WindowMessageFixture& t) { t.wheelByMessage(kPan); }, {"Pan"}},
    {"Side mix reset by a double click",
     [](WindowMessageFixture& t) { t.doubleClickByMessages(kSideMix); },
     {"SideMix"}},
    {"delays dragged linked by Ctrl, Ctrl let go",
     [](WindowMessageFixture& t) { t.dragByMessages(kDelayRight, 'L', 8, -5.0, [](int i) { return i <= 4; }); },
     {"DelayR", "DelayL"}},
};

class ProductHostClosesEditorTest : public WindowMessageFixture,
                                    public ::testing::WithParamInterface<std::tuple<GestureRow, HostCall, HostClose>> {
protected:
    static void SetUpTestSuite() { startModule(nullptr, "vst-product-host-closes-editor"); }
    void TearDown() override
    {
        host.options().onCall = nullptr;
        WindowMessageFixture::TearDown();
    }
};

TEST_P(ProductHostClosesEditorTest, NothingCrashesAndTheEditIsWholeOrNone)
{
    const auto& [row, call, how] = GetParam();
    ASSERT_TRUE(host.openEditor()) << host.error();
    if (std::string(row.name).find("Side mix") != std::string::npos) {
        ASSERT_TRUE(host.setParameterText(host.findParameter("SideMix"), "80"));
    }
    settle();
    const std::map<std::string, std::vector<uint8_t>> before = storedState();
    const int32_t opcode = call == HostCall::Begin      ? vst::audioMasterBeginEdit
                           : call == HostCall::Automate ? vst::audioMasterAutomate
                                                        : vst::audioMasterEndEdit;
    bool closed = false;
    host.options().onCall = [&, opcode, how = how](int32_t code, int32_t, intptr_t) {
        if (code != opcode || closed)
            return;
        closed = true;
        if (how == HostClose::Editor)
            host.closeEditor();
        else
            host.destroyEditorFrame();
    };
    host.clearCalls();

    row.act(*this);
    host.options().onCall = nullptr;
    settle();
    ASSERT_TRUE(closed) << "the host heard the edit";
    if (how == HostClose::Frame)
        host.closeEditor();
    HeldTestButtons::letGo();
    platform::pumpThreadMessages();

    for (const char* name : row.edited) {
        const std::string heard = calls(name);
        EXPECT_TRUE(heard.empty() || isOneGesture(heard)) << name << ": " << heard << " (every gesture begun ends)";
    }

    // The editor opens again and works: its history holds the edit as one step or none, and undo
    // of that step gives back the state from before it.
    ASSERT_TRUE(host.openEditor()) << host.error();
    settle();
    const std::map<std::string, std::vector<uint8_t>> edited = storedState();
    if (position() > 0) {
        EXPECT_EQ(1, position()) << "one step at most";
        ASSERT_NO_FATAL_FAILURE(undo());
        settle();
        EXPECT_TRUE(before == storedState()) << "undo gives back the state from before the edit";
    } else {
        EXPECT_TRUE(before == edited) << "an edit without a step changed nothing";
    }
    const int32_t steps = position();
    host.clearCalls();
    dragByMessages(kGainKnob, 'L', 4, -5.0, [](int) { return false; });
    settle();
    EXPECT_TRUE(isOneGesture(calls("OGain"))) << calls("OGain");
    EXPECT_EQ(steps + 1, position()) << "a drag in the editor opened again is a step";
    EXPECT_TRUE(fatalWindows().empty());
}

std::string hostClosesName(const ::testing::TestParamInfo<std::tuple<GestureRow, HostCall, HostClose>>& info)
{
    static const char* const kCalls[] = {" in begin", " in automate", " in end"};
    static const char* const kCloses[] = {" editor closed", " frame destroyed"};
    return testName(std::string(std::get<0>(info.param).name) + kCalls[static_cast<int>(std::get<1>(info.param))] +
                    kCloses[static_cast<int>(std::get<2>(info.param))]);
}

INSTANTIATE_TEST_SUITE_P(Gestures, ProductHostClosesEditorTest,
                         ::testing::Combine(::testing::ValuesIn(kGestures),
                                            ::testing::Values(HostCall::Begin, HostCall::Automate, HostCall::End),
                                            ::testing::Values(HostClose::Editor, HostClose::Frame)),
                         hostClosesName);

// --- a host that pumps the editor's messages inside its callbacks -------------------------------------

class ProductHostPumpsTest : public WindowMessageFixture {
protected:
    static void SetUpTestSuite() { startModule(nullptr, "vst-product-host-pumps"); }
    void TearDown() override
    {
        host.options().onCall = nullptr;
        WindowMessageFixture::TearDown();
    }
    // A drag of 30 moves of a pixel up. With pumpsIn 0 each move and the release are handled before
    // the next comes; else they all wait in the window's queue when the first is handled, as when
    // the host is slow, and the host pumps the editor's messages inside each of its calls of that
    // opcode. The parameters' values after it.
    std::vector<float> queuedDrag(const char* knob, int button, const std::vector<const char*>& edited, int32_t pumpsIn)
    {
        vst::AEffect* effect = host.effect();
        std::vector<float> out;
        for (const char* name : edited)
            out.push_back(effect->getParameter(effect, host.findParameter(name)));
        const float gainBefore = out.front();
        host.options().onCall = [pumpsIn](int32_t opcode, int32_t, intptr_t) {
            if (opcode == pumpsIn)
                platform::pumpThreadMessages();
        };
        pressKnob(knob, button);
        const auto [x, y] = lastPointer;
        if (pumpsIn == 0) {
            for (int i = 1; i <= 30; ++i)
                moveBy(button, -1.0);
            release(button);
        }
        for (int i = 1; i <= 30 && pumpsIn != 0; ++i) {
            const intptr_t at = intptr_t(std::lround(y - 1.0 * i)) << 16 | intptr_t(std::lround(x));
            EXPECT_EQ(0u, platform::postWindowMessage(mainHandle(), kMove, flagOf(button), at));
        }
        if (pumpsIn != 0) {
            // The release waits behind the moves, as after a quick drag.
            HeldTestButtons::set(button, false);
            const intptr_t end = intptr_t(std::lround(y - 30.0)) << 16 | intptr_t(std::lround(x));
            EXPECT_EQ(0u, platform::postWindowMessage(mainHandle(), buttonMessage(button, false), 0, end));
            lastPointer = {x, y - 30.0};
            platform::pumpThreadMessages();
        }
        host.options().onCall = nullptr;
        settle();
        out.clear();
        for (const char* name : edited)
            out.push_back(effect->getParameter(effect, host.findParameter(name)));
        EXPECT_NE(gainBefore, out.front()) << "the drag moved the knob";
        return out;
    }
};

// The knob ends where the pointer ends, whatever the host does inside its begin or automate: the
// same drag with its moves handled one by one leaves the same values.
TEST_F(ProductHostPumpsTest, AKnobEndsWherethePointerEndsThoughTheHostPumpsInsideItsCalls)
{
    struct Row {
        const char* knob;
        int button;
        std::vector<const char*> edited;
        int32_t pumpsIn;
    };
    for (const Row& row : {Row{kGainKnob, 'L', {"OGain"}, vst::audioMasterAutomate},
                           Row{kDelayRight, 'R', {"DelayR", "DelayL"}, vst::audioMasterAutomate},
                           Row{kGainKnob, 'L', {"OGain"}, vst::audioMasterBeginEdit},
                           Row{kDelayRight, 'R', {"DelayR", "DelayL"}, vst::audioMasterBeginEdit}}) {
        SCOPED_TRACE(std::string(row.knob) +
                     (row.pumpsIn == vst::audioMasterBeginEdit ? ", in begin" : ", in automate"));
        ASSERT_TRUE(host.openEditor()) << host.error();
        settle();
        const std::map<std::string, std::vector<uint8_t>> before = storedState();
        const std::vector<float> plain = queuedDrag(row.knob, row.button, row.edited, 0);
        ASSERT_NO_FATAL_FAILURE(undo());
        settle();
        ASSERT_TRUE(before == storedState());
        const int32_t steps = position();
        host.clearCalls();
        const std::vector<float> pumped = queuedDrag(row.knob, row.button, row.edited, row.pumpsIn);
        EXPECT_EQ(plain, pumped) << "the same drag with a host that pumps inside its calls";
        EXPECT_EQ(steps + 1, position());
        for (const char* name : row.edited)
            EXPECT_TRUE(isOneGesture(calls(name))) << name << ": " << calls(name);
        host.closeEditor();
    }
}

// The next drag made while the host pumps inside the end edit of the one before: the steps stand in
// the order of the drags, and two undos give back the state from before both.
TEST_F(ProductHostPumpsTest, StepsStandInTheOrderOfTheDragsThoughTheHostPumpsInsideItsEndEdit)
{
    ASSERT_TRUE(host.openEditor()) << host.error();
    settle();
    const std::map<std::string, std::vector<uint8_t>> before = storedState();
    const int32_t steps = position();
    bool pumped = false;
    host.options().onCall = [&](int32_t opcode, int32_t, intptr_t) {
        if (opcode != vst::audioMasterEndEdit || pumped)
            return;
        pumped = true;
        platform::pumpThreadMessages();
    };
    // The linked drag, its release held back; the next drag, of Delay Left, waits in the queue.
    pressKnob(kDelayRight, 'R');
    for (int i = 0; i < 4; ++i)
        moveBy('R', -5.0);
    const std::pair<double, double> releaseAt = lastPointer;
    const auto [lx, ly] = knobCentre(kDelayLeft);
    const auto post = [this](uint32_t id, double x, double y, uintptr_t flags) {
        EXPECT_EQ(0u, platform::postWindowMessage(mainHandle(), id, flags,
                                                  intptr_t(std::lround(y)) << 16 | intptr_t(std::lround(x))));
    };
    post(kMove, lx, ly, 0);
    post(buttonMessage('L', true), lx, ly, flagOf('L'));
    for (int i = 1; i <= 4; ++i)
        post(kMove, lx, ly + 5.0 * i, flagOf('L'));
    post(buttonMessage('L', false), lx, ly + 20.0, 0);
    lastPointer = releaseAt;
    release('R');
    host.options().onCall = nullptr;
    settle();
    ASSERT_TRUE(pumped);

    const std::vector<std::string> history = labels();
    ASSERT_EQ(size_t(steps + 3), history.size()) << ::testing::PrintToString(history);
    EXPECT_EQ("Delay time change (Right)", history[steps + 1]) << ::testing::PrintToString(history);
    EXPECT_EQ("Delay time change (Left)", history[steps + 2]) << ::testing::PrintToString(history);
    ASSERT_NO_FATAL_FAILURE(undo());
    ASSERT_NO_FATAL_FAILURE(undo());
    settle();
    EXPECT_EQ(steps, position());
    EXPECT_TRUE(before == storedState()) << "two undos give back the state from before both drags";
}

} // namespace
} // namespace qor::test::product_host_callbacks
