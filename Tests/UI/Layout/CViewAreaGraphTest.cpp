/*
 * Checks the formula network that holds layout values: nodes, their postfix programs and the
 * propagation between them. A test allocates nodes, gives them a constant or a program, then reads
 * valueOf and the notify queue. Writing a source node re-evaluates its readers at once, so no
 * layout pass is needed here. Limits on tolerance, recursion depth, evaluation count and node
 * count are each driven to their edge, with the log captured where a refusal is reported.
 */
#include "UI/Layout/CViewAreaGraph.h"

#include "LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>

#include <initializer_list>
#include <vector>

using namespace qor;
using qor::test::CLogCapture;
using Op = CViewAreaFormula::Op;

namespace {

// The network never dereferences an owner: distinct addresses stand in for areas.
CViewArea* fakeArea(int n)
{
    // Static, so that the same index gives the same address in later calls and comparisons with
    // queue entries hold. Valid indices are 0 to 7.
    static char owners[8];
    return reinterpret_cast<CViewArea*>(&owners[n]);
}

// GoogleTest builds a new fixture for each test, so a test starts with an empty graph and its
// first node has id 0.
class CViewAreaGraphTest : public ::testing::Test {
protected:
    uint16_t node(int owner = 0)
    {
        float* value = nullptr;
        return graph.allocNode(fakeArea(owner), &value);
    }
    // A program of constants and operations: a float pushes a pool constant, an Op stays a word.
    struct Word {
        // Both constructors are implicit on purpose: that lets one brace list mix floats and
        // operations, as in {2.5f, Op::OP_ROUND}.
        Word(float v) : isConst(true), value(v) {}
        Word(Op op) : op(op) {}
        bool isConst = false;
        float value = 0.0f;
        Op op = Op::OP_ADD;
    };
    // Constants go into this fixture's pool and the formula keeps only their indices, so the
    // result is meaningful for this graph alone. A constant close to one pooled earlier in the
    // same test can come back as that earlier entry.
    CViewAreaFormula program(std::initializer_list<Word> words)
    {
        CViewAreaFormula f;
        for (const Word& w : words) {
            if (w.isConst)
                f.appendConst(graph.addConstant(w.value));
            else
                f.append(w.op);
        }
        return f;
    }
    int notifyCount() const { return graph.notifyQueue != nullptr ? graph.notifyQueue->count() : 0; }

    CViewAreaGraph graph;
};

TEST_F(CViewAreaGraphTest, OperationsGiveTheirResults)
{
    struct Case {
        const char* name;
        // The list only views an array, which lives as long as the cases table. A Case copied out
        // of this scope would be left dangling.
        std::initializer_list<Word> words;
        float expected;
    };
    // Programs are postfix, so 10 4 - 2 * 3 + gives 15 and the minimum with 5 is 5. In the first
    // max-n case the count 2.5 rounds to 3 and takes 8, 5 and 4; the closing OP_MAX then leaves
    // one value only if exactly three were consumed. A count of 0, below 0 or NaN yields 0, which
    // is why adding it to 7 still gives 7.
    const Case cases[] = {
        {"round 2.5", {2.5f, Op::OP_ROUND}, 3.0f},
        {"round -2.5", {-2.5f, Op::OP_ROUND}, -3.0f},
        {"floor -0.5", {-0.5f, Op::OP_FLOOR}, -1.0f},
        {"half", {7.0f, Op::OP_HALF}, 3.5f},
        {"div unguarded", {1.0f, 0.00005f, Op::OP_DIV}, 1.0f / 0.00005f},
        {"div-or at +1e-4", {1.0f, 1e-4f, 9.0f, Op::OP_DIV_OR}, 9.0f},
        {"div-or at -1e-4", {1.0f, -1e-4f, 9.0f, Op::OP_DIV_OR}, 9.0f},
        {"div-or divides", {6.0f, 3.0f, 9.0f, Op::OP_DIV_OR}, 2.0f},
        {"max-n of 2.5 takes 3", {1.0f, 8.0f, 5.0f, 4.0f, 2.5f, Op::OP_MAX_N, Op::OP_MAX}, 8.0f},
        {"max-n count 0 consumes only the count", {7.0f, 0.0f, Op::OP_MAX_N, Op::OP_ADD}, 7.0f},
        {"max-n count beyond the stack is clamped", {3.0f, 5.0f, 9.0f, Op::OP_MAX_N}, 5.0f},
        {"max-n negative count consumes only the count", {7.0f, -3.0f, Op::OP_MAX_N, Op::OP_ADD}, 7.0f},
        {"max-n NaN count consumes only the count", {7.0f, NAN, Op::OP_MAX_N, Op::OP_ADD}, 7.0f},
        {"clamp: c wins over b", {1.0f, 8.0f, 4.0f, Op::OP_CLAMP}, 4.0f},
        {"clamp inside", {5.0f, 2.0f, 8.0f, Op::OP_CLAMP}, 5.0f},
        {"sub mul add min", {10.0f, 4.0f, Op::OP_SUB, 2.0f, Op::OP_MUL, 3.0f, Op::OP_ADD, 5.0f, Op::OP_MIN}, 5.0f},
        {"unknown codes are skipped", {4.0f, static_cast<Op>(77), Op::OP_HALF}, 2.0f},
    };
    for (const Case& c : cases) {
        // A fresh node per case: a rejected program keeps the node's old value, so a reused node
        // could show the result of the case before.
        const uint16_t id = node();
        graph.setFormula(id, program(c.words));
        EXPECT_FLOAT_EQ(c.expected, graph.valueOf(id)) << c.name;
    }
}

TEST_F(CViewAreaGraphTest, ProgramsThatLeaveOtherThanOneValueKeepTheOldValue)
{
    CLogCapture log;
    const uint16_t id = node();
    // The 5 marks the node, so a rejected program is told apart from one that stored 0.
    graph.setConstant(id, 5.0);
    graph.setFormula(id, program({1.0f, 2.0f}));
    EXPECT_EQ(5.0f, graph.valueOf(id)) << "two values";
    graph.setFormula(id, program({Op::OP_ADD}));
    EXPECT_EQ(5.0f, graph.valueOf(id)) << "reads below its stack";
    // OP_VAR takes the word after it as a node id, and here the program ends before that word.
    CViewAreaFormula dangling;
    dangling.append(Op::OP_VAR);
    graph.setFormula(id, dangling);
    EXPECT_EQ(5.0f, graph.valueOf(id)) << "operand missing";
    CViewAreaFormula missingNode;
    missingNode.appendVar(4000);
    graph.setFormula(id, missingNode);
    EXPECT_EQ(5.0f, graph.valueOf(id)) << "node beyond the table";
    // The lines stand in the order of the calls: one for the underflow, one for the missing
    // operand, one for node 4000. The program that leaves two values adds no line.
    EXPECT_EQ((std::vector<std::string>{"Invalid layout formula (stack underflow)", "Invalid layout formula (node 0)",
                                        "Invalid layout formula (node 0)"}),
              log.lines)
        << "leaving two values is not logged";
    graph.setFormula(id, CViewAreaFormula());
    EXPECT_EQ(0.0f, graph.valueOf(id)) << "an empty program evaluates to 0";
}

TEST_F(CViewAreaGraphTest, ChangesWithinTheToleranceStoreAndQueueNothing)
{
    const uint16_t source = node(0);
    const uint16_t reader = node(1);
    graph.setConstant(source, 1.0);
    CViewAreaFormula f;
    f.appendVar(source);
    f.appendConst(graph.addConstant(1.0f));
    f.append(Op::OP_ADD);
    graph.setFormula(reader, f);
    EXPECT_EQ(2.0f, graph.valueOf(reader));
    // takeQueue detaches the queue and hands it to the caller, who deletes it. Without this the
    // notices from the setup would be counted below.
    delete CViewAreaGraph::takeQueue(graph.notifyQueue);

    // The step is 9.99e-5, just under the tolerance of 1e-4, so the source keeps 1.0 and the
    // reader is not evaluated.
    graph.setConstant(source, 1.0 + 1e-4 * (1.0 - 1e-3));
    EXPECT_EQ(1.0f, graph.valueOf(source));
    EXPECT_EQ(0, notifyCount());

    graph.setConstant(source, 1.0002);
    EXPECT_FLOAT_EQ(2.0002f, graph.valueOf(reader));
    // An assertion that ends the test, because the next lines index into the queue, which is null
    // when nothing was queued.
    ASSERT_EQ(2, notifyCount());
    // The reader's owner settles first, then the source's.
    EXPECT_EQ(fakeArea(1), graph.notifyQueue->get(0));
    EXPECT_EQ(fakeArea(0), graph.notifyQueue->get(1));
}

TEST_F(CViewAreaGraphTest, PoolSharesConstantsWithinTheTolerance)
{
    // The second constant is 0.00005 away and shares the entry; the third is 0.0002 away and gets
    // its own, which makes two.
    const uint16_t ten = graph.addConstant(10.0f);
    EXPECT_EQ(ten, graph.addConstant(10.00005f));
    EXPECT_NE(ten, graph.addConstant(10.0002f));
    EXPECT_EQ(2, graph.poolCount());
}

TEST_F(CViewAreaGraphTest, AReaderIsLinkedOnceAndUnlinkedOnce)
{
    const uint16_t source = node();
    const uint16_t reader = node();
    // The program reads the source twice but must be linked once. A second link would survive the
    // unlinking when the reader becomes a constant.
    CViewAreaFormula twice;
    twice.appendVar(source);
    twice.appendVar(source);
    twice.append(Op::OP_ADD);
    graph.setFormula(reader, twice);
    EXPECT_EQ(1, graph.node(source)->dependents.count());
    graph.setConstant(reader, 3.0);
    EXPECT_EQ(0, graph.node(source)->dependents.count());
}

TEST_F(CViewAreaGraphTest, ALongChainStopsAtTheLevelLimit)
{
    CLogCapture log;
    std::vector<uint16_t> chain{node()};
    const uint16_t one = graph.addConstant(1.0f);
    // Built front to back, so a node has no readers yet when its formula is set and no deep
    // propagation starts. Node i then holds i.
    for (int i = 1; i < 202; ++i) {
        chain.push_back(node());
        CViewAreaFormula f;
        f.appendVar(chain[i - 1]);
        f.appendConst(one);
        f.append(Op::OP_ADD);
        graph.setFormula(chain[i], f);
    }
    log.lines.clear();
    // The change runs down the chain in one recursion: node 200 becomes 100 + 200 = 300, while
    // node 201 would need level 201 and stays at its built value.
    graph.setConstant(chain[0], 100.0);
    EXPECT_EQ(300.0f, graph.valueOf(chain[200]));
    EXPECT_EQ(201.0f, graph.valueOf(chain[201])) << "the node past level 200 keeps its value";
    EXPECT_EQ(std::vector<std::string>{"Too many recursions (level 201)"}, log.lines);
}

TEST_F(CViewAreaGraphTest, DiamondGraphsStopAtTheEvaluationLimit)
{
    CLogCapture log;
    // Layers of two nodes that each add both nodes of the layer above: every path changes them.
    uint16_t above[2] = {node(), node()};
    // Thirty layers stay well below the limit of 200 levels, so only the evaluation count can stop
    // this graph.
    for (int layer = 0; layer < 30; ++layer) {
        uint16_t here[2] = {node(), node()};
        for (uint16_t id : here) {
            CViewAreaFormula f;
            f.appendVar(above[0]);
            f.appendVar(above[1]);
            f.append(Op::OP_ADD);
            graph.setFormula(id, f);
        }
        // Replaced only after both nodes are linked; otherwise the second node of a layer would
        // read the first one instead of the layer above.
        above[0] = here[0];
        above[1] = here[1];
    }
    // Propagation from the first layer would take about 2^31 evaluations.
    graph.setConstant(0, 5.0);
    EXPECT_EQ(std::vector<std::string>{"Too many layout evaluations (limit 100000)"}, log.lines);
}

TEST_F(CViewAreaGraphTest, FreedNodesAreReusedLastFirstAndTheirReadersHoldZero)
{
    // Ids run from 0, so the 513th node has id 512 and needs a second block of 512, which gives a
    // capacity of 1024.
    std::vector<uint16_t> ids;
    for (int i = 0; i < 513; ++i)
        ids.push_back(node());
    EXPECT_EQ(512, ids[512]);
    EXPECT_EQ(1024, graph.nodeCapacity()) << "node 513 adds a block";

    const uint16_t source = ids[3];
    const uint16_t reader = ids[4];
    graph.setConstant(source, 7.0);
    CViewAreaFormula f;
    f.appendVar(source);
    graph.setFormula(reader, f);
    EXPECT_EQ(7.0f, graph.valueOf(reader));
    delete CViewAreaGraph::takeQueue(graph.notifyQueue);

    // Node 10 is freed before node 3, so the next allocations return 3, then 10, and only then the
    // unused id 513. Freeing the source also empties the reader's program and sets it to 0 without
    // a notice.
    graph.freeNode(ids[10]);
    graph.freeNode(source);
    EXPECT_EQ(0.0f, graph.valueOf(reader));
    EXPECT_TRUE(graph.node(reader)->program.isEmpty());
    EXPECT_EQ(0, notifyCount()) << "no notice for the reader";
    EXPECT_EQ(source, node());
    EXPECT_EQ(ids[10], node());
    EXPECT_EQ(513, node());
}

TEST_F(CViewAreaGraphTest, AFullNetworkRefusesNodes)
{
    CLogCapture log;
    // Ids are 16 bits wide and one of the 65536 values is kNoNode, which leaves 65535 nodes. The
    // assertion ends the loop at the first refusal.
    for (int i = 0; i < 65535; ++i)
        ASSERT_NE(CViewAreaGraph::kNoNode, node()) << i;
    float* value = nullptr;
    // A refused allocation still sets the value pointer to a readable 0, and a write through
    // kNoNode must not change it.
    EXPECT_EQ(CViewAreaGraph::kNoNode, graph.allocNode(fakeArea(0), &value));
    EXPECT_EQ(0.0f, *value);
    graph.setConstant(CViewAreaGraph::kNoNode, 4.0); // ignored
    EXPECT_EQ(0.0f, *value);
    EXPECT_EQ(1u, log.lines.size());
}

} // namespace
