// A host that pumps the editor's messages inside its begin edit, automate or end edit (each, or all
// three), while the user's input already waits in the main window's queue, as when the host is
// slow: the input is handled as it comes, inside the host's call, and the edits it makes reach the
// host in the order the user made them once the call has returned. The same input handled one
// message at a time leaves the same values; changes made while the host is inside its call reach
// it merged (the values it hears are some of those it hears one by one, ending with the same);
// each drag is one begin ... end per parameter and one undo step, and undoing them all gives back
// the stored state byte for byte.
#include "ProductUndoStepsSupport.h"

#include "Core/Platform/PlatformWindow.h"

#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace qor::test::product_host_pumps_input {
namespace {

// The Gain knob (the unity build keeps the support header's name for the first source that uses it).

// One window message of the user's input: its id, the point of the main window, its flags.
struct Input {
    uint32_t id;
    double x;
    double y;
    uintptr_t flags;
};

// Builds the input of a row at the knobs' places in the window.
class Script {
public:
    explicit Script(WindowMessageFixture& test) : test(test) {}

    // A drag of a knob by a button: the pointer comes to its centre, the press, moves of dy pixels
    // each with the button held, the release where the last move left the pointer. Ctrl is held at
    // the press and the first ctrlMoves moves.
    Script& drag(const char* knob, int button, int moves, double dy, int ctrlMoves = 0)
    {
        const auto [x, y] = test.knobCentre(knob);
        const uintptr_t held = WindowMessageFixture::flagOf(button);
        const uintptr_t ctrl = WindowMessageFixture::kFlagControl;
        at = {x, y};
        inputs.push_back({WindowMessageFixture::kMove, x, y, 0});
        inputs.push_back({WindowMessageFixture::buttonMessage(button, true), x, y, held | (ctrlMoves > 0 ? ctrl : 0)});
        for (int i = 1; i <= moves; ++i)
            moveBy(dy, held | (i <= ctrlMoves ? ctrl : 0));
        inputs.push_back({WindowMessageFixture::buttonMessage(button, false), at.first, at.second, 0});
        return *this;
    }
    // Moves of dy pixels each with no button held.
    Script& movesWithoutButton(int moves, double dy)
    {
        for (int i = 0; i < moves; ++i)
            moveBy(dy, 0);
        return *this;
    }

    std::vector<Input> inputs;

private:
    void moveBy(double dy, uintptr_t flags)
    {
        at.second += dy;
        inputs.push_back({WindowMessageFixture::kMove, at.first, at.second, flags});
    }

    WindowMessageFixture& test;
    std::pair<double, double> at{0.0, 0.0};
};

struct InputRow {
    const char* name;
    void (*script)(Script& script);
    // The host parameters the input edits and how many drags change each; the drags in all.
    std::map<std::string, int> gestures;
    int drags;
};

void PrintTo(const InputRow& row, std::ostream* out)
{
    *out << row.name;
}

const InputRow kInputs[] = {
    {"delays dragged linked by the right button, then Gain",
     [](Script& s) { s.drag(kDelayRight, 'R', 3, -4.0).drag(kGainKnob, 'L', 3, -4.0); },
     {{"DelayR", 1}, {"DelayL", 1}, {"OGain", 1}},
     2},
    {"delays dragged linked by the right button, then Delay Left",
     [](Script& s) { s.drag(kDelayRight, 'R', 3, -4.0).drag(kDelayLeft, 'L', 3, -4.0); },
     {{"DelayR", 1}, {"DelayL", 2}},
     2},
    {"Gain dragged by 30 moves of 2 px", [](Script& s) { s.drag(kGainKnob, 'L', 30, -2.0); }, {{"OGain", 1}}, 1},
    {"delays dragged linked by Ctrl, Ctrl let go after two moves",
     [](Script& s) { s.drag(kDelayRight, 'L', 4, -4.0, 2); },
     {{"DelayR", 1}, {"DelayL", 1}},
     1},
    {"Gain dragged, then moves without a button",
     [](Script& s) { s.drag(kGainKnob, 'L', 10, -1.0).movesWithoutButton(4, -3.0); },
     {{"OGain", 1}},
     1},
};

// The host calls inside which the host pumps the editor's messages.
struct PumpRow {
    const char* name;
    std::vector<int32_t> opcodes;
};

const PumpRow kPumps[] = {
    {"begin", {vst::audioMasterBeginEdit}},
    {"automate", {vst::audioMasterAutomate}},
    {"end", {vst::audioMasterEndEdit}},
    {"all three", {vst::audioMasterBeginEdit, vst::audioMasterAutomate, vst::audioMasterEndEdit}},
};

void PrintTo(const PumpRow& row, std::ostream* out)
{
    *out << row.name;
}

// How many whole gestures (begin, automates, end) one after the other the calls make; -1 when they
// are anything else.
int gestureCount(const std::string& calls)
{
    int count = 0;
    size_t at = 0;
    while (at < calls.size()) {
        const size_t end = calls.find('E', at);
        if (end == std::string::npos || !isOneGesture(calls.substr(at, end + 1 - at)))
            return -1;
        ++count;
        at = end + 1;
    }
    return count;
}

class ProductHostPumpsInputTest : public WindowMessageFixture,
                                  public ::testing::WithParamInterface<std::tuple<InputRow, PumpRow>> {
protected:
    static void SetUpTestSuite() { startModule(nullptr, "vst-product-host-pumps-input"); }
    void TearDown() override
    {
        host.options().onCall = nullptr;
        WindowMessageFixture::TearDown();
    }

    // Each message handled before the next is sent, the buttons held as the messages say.
    void handleOneByOne(const std::vector<Input>& inputs)
    {
        for (const Input& input : inputs) {
            const bool press = input.id == buttonMessage('L', true) || input.id == buttonMessage('R', true);
            const bool release = input.id == buttonMessage('L', false) || input.id == buttonMessage('R', false);
            const int button = input.id <= buttonMessage('L', false) ? 'L' : 'R';
            if (press)
                placeSystemPointer(mainWindow(), input.x, input.y);
            if (press || release)
                HeldTestButtons::set(button, press);
            message(input.id, input.x, input.y, input.flags);
        }
    }
    // Every message waits in the window's queue before the first is handled, the user's hand done
    // with the buttons, and the host pumps the editor's messages inside each of its calls of the
    // row's opcodes.
    void handleQueued(const std::vector<Input>& inputs, const std::vector<int32_t>& pumpsIn)
    {
        host.options().onCall = [pumpsIn](int32_t opcode, int32_t, intptr_t) {
            for (const int32_t pumping : pumpsIn) {
                if (opcode == pumping)
                    platform::pumpThreadMessages();
            }
        };
        placeSystemPointer(mainWindow(), inputs.front().x, inputs.front().y);
        for (const Input& input : inputs) {
            const intptr_t at = intptr_t(std::lround(input.y)) << 16 | intptr_t(std::lround(input.x));
            EXPECT_EQ(0u, platform::postWindowMessage(mainHandle(), input.id, input.flags, at));
        }
        HeldTestButtons::letGo();
        platform::pumpThreadMessages();
        host.options().onCall = nullptr;
    }
    std::map<std::string, float> values(const InputRow& row)
    {
        vst::AEffect* effect = host.effect();
        std::map<std::string, float> out;
        for (const auto& [name, drags] : row.gestures)
            out[name] = effect->getParameter(effect, host.findParameter(name.c_str()));
        return out;
    }
    // The values the host heard of each parameter of the row, in order.
    std::map<std::string, std::vector<float>> heard(const InputRow& row)
    {
        std::map<std::string, std::vector<float>> out;
        for (const auto& [name, drags] : row.gestures)
            out[name] = automatedValues(host, host.findParameter(name.c_str()));
        return out;
    }
};

TEST_P(ProductHostPumpsInputTest, EachInputTakesEffectAsHandledOneMessageAtATime)
{
    const auto& [row, pumps] = GetParam();
    ASSERT_TRUE(host.openEditor()) << host.error();
    settle();
    Script script(*this);
    row.script(script);
    const std::map<std::string, std::vector<uint8_t>> before = storedState();
    const std::map<std::string, float> unchanged = values(row);
    const int32_t steps = position();

    host.clearCalls();
    handleOneByOne(script.inputs);
    settle();
    const std::map<std::string, float> plain = values(row);
    const std::map<std::string, std::vector<float>> plainHeard = heard(row);
    ASSERT_EQ(steps + row.drags, position()) << "one step per drag, handled one by one";
    for (int i = 0; i < row.drags; ++i) {
        ASSERT_NO_FATAL_FAILURE(undo());
    }
    settle();
    ASSERT_TRUE(before == storedState());

    host.clearCalls();
    handleQueued(script.inputs, pumps.opcodes);
    settle();
    EXPECT_EQ(plain, values(row)) << "the same input handled one message at a time";
    for (const auto& [name, values] : heard(row))
        EXPECT_TRUE(isMergedFrom(plainHeard.at(name), values))
            << name << ": " << ::testing::PrintToString(values) << " against "
            << ::testing::PrintToString(plainHeard.at(name)) << ", calls " << calls(name.c_str());
    EXPECT_NE(unchanged, values(row));
    for (const auto& [name, drags] : row.gestures)
        EXPECT_EQ(drags, gestureCount(calls(name.c_str()))) << name << ": " << calls(name.c_str());
    EXPECT_EQ(steps + row.drags, position()) << ::testing::PrintToString(labels());
    for (int i = 0; i < row.drags; ++i) {
        ASSERT_NO_FATAL_FAILURE(undo());
    }
    settle();
    EXPECT_TRUE(before == storedState()) << "undoing the drags gives back the state from before them";
}

std::string inputName(const ::testing::TestParamInfo<std::tuple<InputRow, PumpRow>>& info)
{
    return testName(std::string(std::get<0>(info.param).name) + " pumped in " + std::get<1>(info.param).name);
}

INSTANTIATE_TEST_SUITE_P(Inputs, ProductHostPumpsInputTest,
                         ::testing::Combine(::testing::ValuesIn(kInputs), ::testing::ValuesIn(kPumps)), inputName);

} // namespace
} // namespace qor::test::product_host_pumps_input
