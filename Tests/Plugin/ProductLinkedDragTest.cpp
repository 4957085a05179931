// A linked drag whose keys change on the way, as a user makes it through the main window's
// messages: Ctrl held at the press and let go of, Ctrl pressed during a drag begun without it, let
// go of and pressed again, on each knob that has a linked knob. However Ctrl changes, the drag is
// one gesture per parameter from its press to its release: the host hears each parameter's values
// only between its begin and its end, and the drag is one undo step whose undo gives back the
// stored state from before the drag and whose redo the state the drag left, byte for byte.
#include "ProductUndoStepsSupport.h"

#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace qor::test::product_linked_drag {
namespace {

// When Ctrl is held: at the press (index 0) and at each of the eight moves (1 .. 8).
enum class CtrlPattern {
    LetGo,           // held at the press and the first four moves, then let go of
    Pressed,         // pressed at the fifth move, held to the end
    LetGoAndPressed, // held at the press, let go of for moves 3 to 5, pressed again from move 6
};

bool ctrlHeld(CtrlPattern pattern, int index)
{
    switch (pattern) {
    case CtrlPattern::LetGo:
        return index <= 4;
    case CtrlPattern::Pressed:
        return index >= 5;
    case CtrlPattern::LetGoAndPressed:
        return index <= 2 || index >= 6;
    }
    return false;
}

struct LinkedKnobRow {
    const char* name;
    const char* knob;   // the knob dragged
    const char* edited; // its parameter
    const char* linked; // the linked knob's parameter
};

void PrintTo(const LinkedKnobRow& row, std::ostream* out)
{
    *out << row.name;
}

const LinkedKnobRow kLinkedKnobs[] = {
    {"Delay Right", kDelayRight, "DelayR", "DelayL"},
    {"Delay Left", kDelayLeft, "DelayL", "DelayR"},
    {"Phase Right", kPhaseRight, "PhaseR", "PhaseL"},
    {"Phase Left", kPhaseLeft, "PhaseL", "PhaseR"},
};

class ProductLinkedDragTest : public WindowMessageFixture,
                              public ::testing::WithParamInterface<std::tuple<LinkedKnobRow, CtrlPattern>> {
protected:
    static void SetUpTestSuite() { startModule(nullptr, "vst-product-linked-drag"); }
};

TEST_P(ProductLinkedDragTest, ADragIsOneGestureHoweverCtrlChanges)
{
    const auto& [row, pattern] = GetParam();
    ASSERT_TRUE(host.openEditor()) << host.error();
    settle();
    const int32_t steps = position();
    const std::map<std::string, std::vector<uint8_t>> before = storedState();
    const std::string editedBefore = display(row.edited);
    const std::string linkedBefore = display(row.linked);
    host.clearCalls();

    dragByMessages(row.knob, 'L', 8, -5.0, [mode = pattern](int i) { return ctrlHeld(mode, i); });
    settle();

    EXPECT_NE(editedBefore, display(row.edited)) << "the drag moves its knob";
    EXPECT_NE(linkedBefore, display(row.linked)) << "Ctrl moves the linked knob";
    for (const char* name : {row.edited, row.linked}) {
        const std::string heard = calls(name);
        EXPECT_TRUE(isOneGesture(heard)) << name << ": " << heard;
    }
    EXPECT_EQ(steps + 1, position()) << "the drag is one undo step";
    const std::map<std::string, std::vector<uint8_t>> after = storedState();
    const std::string editedAfter = display(row.edited);
    const std::string linkedAfter = display(row.linked);

    ASSERT_NO_FATAL_FAILURE(undo());
    settle();
    EXPECT_EQ(steps, position());
    EXPECT_TRUE(before == storedState()) << "undo gives back the state from before the drag";
    ASSERT_NO_FATAL_FAILURE(redo());
    settle();
    EXPECT_TRUE(after == storedState()) << "redo gives back the state the drag left";
    EXPECT_EQ(editedAfter, display(row.edited));
    EXPECT_EQ(linkedAfter, display(row.linked));
    EXPECT_TRUE(fatalWindows().empty());
}

std::string linkedDragName(const ::testing::TestParamInfo<std::tuple<LinkedKnobRow, CtrlPattern>>& info)
{
    static const char* const kPatterns[] = {" Ctrl let go", " Ctrl pressed", " Ctrl let go and pressed again"};
    return testName(std::string(std::get<0>(info.param).name) + kPatterns[static_cast<int>(std::get<1>(info.param))]);
}

INSTANTIATE_TEST_SUITE_P(Knobs, ProductLinkedDragTest,
                         ::testing::Combine(::testing::ValuesIn(kLinkedKnobs),
                                            ::testing::Values(CtrlPattern::LetGo, CtrlPattern::Pressed,
                                                              CtrlPattern::LetGoAndPressed)),
                         linkedDragName);

} // namespace
} // namespace qor::test::product_linked_drag
