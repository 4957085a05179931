// Stacked processes: copies by group, by column and by level, the depth from the stack parameter,
// channels that reach no group, columns that come and go with their channels, and the signal that
// every copy receives.
#include "Audio/Processes/CAudioProcessStack.h"

#include "GraphTestSupport.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qor::test {
namespace {

using Channels = std::vector<std::pair<int32_t, int32_t>>; // key, ordinal

// Drives one stacked process from an open input to a sink, so that the tests can compare the
// copies it holds with the signal that arrives. makeStack builds the chain and runs the first
// block; every later block goes through runBlock, which tests call after changing a parameter or
// an input. The current input, the optional second input and the sink are shared through the
// fixture, so a test that restarts an input must store the new generation there, or runBlock keeps
// feeding the old one.
class CAudioProcessStackTest : public GraphTest {
protected:
    // A stacked process "plugin.<name>" of the definition at path, its "depth" parameter defined
    // with one value per group row when given, an input on port 0 and a sink; one block run.
    CAudioProcessStack* makeStack(const char* path, const std::string& processName,
                                  std::optional<std::vector<std::vector<double>>> depth, const Channels& channels)
    {
        // The parameter is named after the process, "plugin.s" giving "plugin.s.depth", and is
        // applied before the stack is created. Without a depth nothing is defined here, which lets
        // a test see the stack's own default.
        if (depth)
            defineParam((processName + ".depth").c_str(), *depth);
        collector->applyPending(0.0);
        CAudioProcessStack* stack = create<CAudioProcessStack>(path, processName.c_str());
        EXPECT_NE(nullptr, stack);
        input = openInput(stack, 0, channels);
        sink = makeProcess<CTestSink>("sink");
        stack->connectTo(sink, 0, 0);
        // Callers inspect groups, copies and received samples straight away, so one block has to
        // pass first; its 32 frames count in later size checks.
        runBlock(stack);
        return stack;
    }

    void runBlock(CAudioProcessStack* stack)
    {
        // Values set with setParam since the last block are still pending; they have to be applied
        // before the stack processes.
        collector->applyPending(0.0);
        feed(input, 32, 1.0);
        if (second != nullptr)
            feed(second, 32, 10.0);
        // The stack goes first because the sink takes what the stack's output hands on in this
        // same block.
        stack->process();
        sink->process();
    }

    // {group, element} of every child in order.
    static std::vector<std::pair<int32_t, int32_t>> placesOf(const CAudioProcessStack* stack)
    {
        std::vector<std::pair<int32_t, int32_t>> out;
        for (void* entry : stack->children) {
            auto* process = static_cast<CAudioProcessBase*>(entry);
            // The element index is the level, not the column, so two columns of one level give two
            // equal pairs.
            out.emplace_back(process->groupIndex, process->elementIndex);
        }
        return out;
    }

    // Channel keys of a copy's port 0.
    static std::vector<int32_t> keysOf(const CAudioProcessBase* process)
    {
        std::vector<int32_t> out;
        for (int32_t k = 0; k < process->defaultPort->channelCount; ++k)
            out.push_back(process->defaultPort->channels[k].block.key);
        return out;
    }

    // The group must have a record and the level and column must exist, as nothing is checked
    // here. Tests keep the returned pointer to tell a copy that stayed from one made anew.
    static CAudioProcessBase* copyAt(CAudioProcessStack* stack, int32_t group, int32_t level, int32_t column)
    {
        return stack->findGroup(group)->levels.at(level)->copies.at(column)->process;
    }

    CAudioLinkGeneration* input = nullptr;
    // Null until a test opens port 1. It is fed from 10.0 instead of 1.0, which keeps the two
    // ports' signals apart.
    CAudioLinkGeneration* second = nullptr;
    CTestSink* sink = nullptr;
};

TEST_F(CAudioProcessStackTest, OneColumnPerGroupAndLevelsByDepth)
{
    // The single row {2} holds for both groups: 2 groups with 2 levels of one column make 4
    // children.
    CAudioProcessStack* stack =
        makeStack("shared::stack", "plugin.s", std::vector<std::vector<double>>{{2}}, {{0, 0}, {1, 1}});
    ASSERT_NE(nullptr, stack);
    EXPECT_EQ((std::vector<std::pair<int32_t, int32_t>>{{0, 0}, {0, 1}, {1, 0}, {1, 1}}), placesOf(stack));
    EXPECT_EQ((std::vector<int32_t>{0}), keysOf(copyAt(stack, 0, 0, 0))) << "only its own group's channels";
    EXPECT_EQ((std::vector<int32_t>{1}), keysOf(copyAt(stack, 1, 0, 0)));
    EXPECT_EQ((std::vector<int32_t>{1}), keysOf(copyAt(stack, 1, 1, 0)));
    // Consumers are served by the last level only, here level 1, with one delegate per group.
    ASSERT_EQ(2, stack->outputDelegates.count());
    EXPECT_EQ(copyAt(stack, 0, 1, 0), stack->outputDelegates.get(0));
    EXPECT_EQ(copyAt(stack, 1, 1, 0), stack->outputDelegates.get(1));
    ASSERT_EQ(2u, sink->received.size());
    EXPECT_EQ(std::vector<double>(32, 1.0), sink->received[0]);
    EXPECT_EQ(std::vector<double>(32, 2.0), sink->received[1]);

    // Depth 3 -> 1: the level-0 copies stay and serve the consumers.
    CAudioProcessBase* first0 = copyAt(stack, 0, 0, 0);
    // Stamped with the stack's clock, the change is due at the start of the next block.
    setParam("plugin.s.depth", 3, stack->clock);
    runBlock(stack);
    EXPECT_EQ(6, stack->children.count());
    setParam("plugin.s.depth", 1, stack->clock);
    runBlock(stack);
    EXPECT_EQ((std::vector<std::pair<int32_t, int32_t>>{{0, 0}, {1, 0}}), placesOf(stack));
    EXPECT_EQ(first0, copyAt(stack, 0, 0, 0));
    EXPECT_EQ(2, stack->outputDelegates.count());
    // With one level left, the first copy is also the last, so it takes over as the group's
    // delegate.
    EXPECT_EQ(first0, stack->outputDelegates.get(0));
    EXPECT_EQ(1.0, sink->received[0].back());
    EXPECT_EQ(2.0, sink->received[1].back());
    // Three blocks of 32 frames: neither depth change drops or repeats any.
    EXPECT_EQ(32u * 3, sink->received[0].size());
}

TEST_F(CAudioProcessStackTest, OneColumnPerChannelWithChannelStacking)
{
    CAudioProcessStack* stack = makeStack("shared::chstack", "plugin.c", std::vector<std::vector<double>>{{2}},
                                          {{0, 0}, {1, 0}, {2, 1}, {3, 1}});
    ASSERT_NE(nullptr, stack);
    // 2 groups, 2 levels and 2 columns make 8 copies, ordered by group, then level, then column.
    EXPECT_EQ(
        (std::vector<std::pair<int32_t, int32_t>>{{0, 0}, {0, 0}, {0, 1}, {0, 1}, {1, 0}, {1, 0}, {1, 1}, {1, 1}}),
        placesOf(stack));
    EXPECT_EQ((std::vector<int32_t>{0}), keysOf(copyAt(stack, 0, 0, 0)));
    EXPECT_EQ((std::vector<int32_t>{1}), keysOf(copyAt(stack, 0, 0, 1)));
    EXPECT_EQ((std::vector<int32_t>{3}), keysOf(copyAt(stack, 1, 1, 1)));
    EXPECT_EQ(4, stack->outputDelegates.count());
    ASSERT_EQ(4u, sink->received.size());
    EXPECT_EQ(std::vector<double>(32, 4.0), sink->received[3]);

    // Channel 0 leaves: its column goes, column 1 moves to 0 with its copies.
    CAudioProcessBase* column1 = copyAt(stack, 0, 0, 1);
    input = restartInput(inputView(0), {{1, 0}, {2, 1}, {3, 1}});
    runBlock(stack);
    CAudioProcessStackGroup* group = stack->findGroup(0);
    EXPECT_EQ(1, group->columns);
    // columnOf leads from channel key to column and channelOf back again; both must follow when a
    // column moves.
    EXPECT_EQ(0, group->columnOf[1]);
    EXPECT_EQ(1, group->channelOf[0]);
    EXPECT_EQ(column1, copyAt(stack, 0, 0, 0));
    // Group 0 keeps 1 column on 2 levels and group 1 its 2 columns on 2 levels: 2 + 4 = 6 copies,
    // and 1 + 2 = 3 delegates.
    EXPECT_EQ(6, stack->children.count());
    EXPECT_EQ(3, stack->outputDelegates.count());
}

TEST_F(CAudioProcessStackTest, WithoutChannelStackingAColumnStaysWhileAChannelHoldsIt)
{
    CAudioProcessStack* stack = makeStack("shared::stack", "plugin.w", std::nullopt, {{0, 0}, {1, 0}});
    ASSERT_NE(nullptr, stack);
    CAudioProcessStackGroup* group = stack->findGroup(0);
    ASSERT_NE(nullptr, group);
    EXPECT_EQ(1, group->columns);
    // Both channels share the one column, and the count of holders decides when it may go.
    EXPECT_EQ(2, group->channelRefs);
    EXPECT_EQ((std::vector<int32_t>{0, 1}), keysOf(copyAt(stack, 0, 0, 0)));
    CAudioProcessBase* copy = copyAt(stack, 0, 0, 0);
    input = restartInput(inputView(0), {{1, 0}});
    runBlock(stack);
    EXPECT_EQ(1, stack->findGroup(0)->columns);
    EXPECT_EQ(1, stack->findGroup(0)->channelRefs);
    // One holder is left, so the same copy stays and only its channel list shrinks.
    EXPECT_EQ(copy, copyAt(stack, 0, 0, 0));
    EXPECT_EQ((std::vector<int32_t>{1}), keysOf(copy));
    // The group leaves port 0: its record and copies go, group 1 comes.
    input = restartInput(inputView(0), {{1, 1}});
    runBlock(stack);
    EXPECT_EQ(nullptr, stack->findGroup(0));
    ASSERT_NE(nullptr, stack->findGroup(1));
    EXPECT_EQ((std::vector<std::pair<int32_t, int32_t>>{{1, 0}}), placesOf(stack));
}

TEST_F(CAudioProcessStackTest, DepthFromTheStackParameter)
{
    // The depth is rounded to the nearest whole number, 2.5 to 3 and 2.49 to 2, then kept within 0
    // to 16. Two rows give each group its own depth; without a parameter it is 1.
    const struct {
        const char* path;
        std::optional<std::vector<std::vector<double>>> depth;
        std::vector<int32_t> levels; // per group 0 and 1
    } cases[] = {
        {"shared::stack", std::vector<std::vector<double>>{{2.5}}, {3, 3}},
        {"shared::stack", std::vector<std::vector<double>>{{2.49}}, {2, 2}},
        {"shared::stack", std::vector<std::vector<double>>{{0}}, {0, 0}},
        {"shared::stack", std::vector<std::vector<double>>{{-1}}, {0, 0}},
        {"shared::stack", std::vector<std::vector<double>>{{1e9}}, {16, 16}},
        {"shared::stack", std::vector<std::vector<double>>{{1}, {3}}, {1, 3}},
        {"shared::stack", std::nullopt, {1, 1}},
        {"shared::stackPlain", std::nullopt, {1, 1}},
    };
    int index = 0;
    for (const auto& c : cases) {
        // A name of its own per case keeps one case's depth parameter from reaching the next
        // stack.
        const std::string name = "plugin.d" + std::to_string(index++);
        CAudioProcessStack* stack = makeStack(c.path, name, c.depth, {{0, 0}, {1, 1}});
        ASSERT_NE(nullptr, stack);
        // The group's record exists even at depth 0, only without levels.
        EXPECT_EQ(c.levels[0], stack->findGroup(0)->levels.count()) << name;
        EXPECT_EQ(c.levels[1], stack->findGroup(1)->levels.count()) << name;
        EXPECT_EQ(c.levels[0] + c.levels[1], stack->children.count()) << name;
        // One route per channel whose group has a level: depths 1 and 3 give two, depth 0 gives
        // none.
        EXPECT_EQ((c.levels[0] > 0 ? 1 : 0) + (c.levels[1] > 0 ? 1 : 0), stack->routes.count()) << name;
        // Without a level the group's channels are not handed on; with none at all the consumers are
        // served from the stacked process's port 0.
        ASSERT_EQ(2u, sink->received.size()) << name;
        EXPECT_EQ(2.0, sink->received[1].back()) << name;
    }
}

TEST_F(CAudioProcessStackTest, ChannelsOutsideTheGroupsAreNotHandedOn)
{
    // Ordinal 9 is beyond the eight groups; ordinal 5 arrives only on port 1.
    CAudioProcessStack* stack = makeStack("shared::stack", "plugin.o", std::nullopt, {{0, 0}, {1, 9}});
    ASSERT_NE(nullptr, stack);
    // Opened after makeStack's block, so the next runBlock is the first to feed it.
    second = openInput(stack, 1, {{0, 5}, {1, 0}});
    runBlock(stack);
    // Only port 0 brings groups into being: ordinal 5 would be in range, but port 1 alone does not
    // create its group.
    EXPECT_EQ(1, stack->groups.count());
    EXPECT_EQ(nullptr, stack->findGroup(5));
    EXPECT_EQ(nullptr, stack->findGroup(9));
    // Channel 0 of port 0 and channel 1 of port 1 (group 0) reach the group's copy.
    EXPECT_EQ(2, stack->routes.count());
    CAudioProcessBase* copy = copyAt(stack, 0, 0, 0);
    // Key 1 occurs on both ports. On port 0 it belongs to ordinal 9 and is dropped, on port 1 to
    // group 0 and is routed, so keys have to be read per port.
    EXPECT_EQ((std::vector<int32_t>{0}), keysOf(copy));
    ASSERT_NE(nullptr, copy->findPort(1));
    EXPECT_EQ(1, copy->findPort(1)->channelCount);
    EXPECT_EQ(1, copy->findPort(1)->channels[0].block.key);
}

} // namespace
} // namespace qor::test
