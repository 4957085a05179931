// A waiting relative change's path (CCountedPath) recounted by the parameter bridge: the replay that
// goes on from the last one, and drops what it has replayed once the start stays (or, from a start
// still open, what does not stop at the ends), counts every value as calling the bridge's
// recountValue move by move from the start does, each move stopping at the ends as it did when it
// was made, to the bit, also where the movement stops at an end and comes back; and each move of a
// long waiting drag replays only itself.
#include "ParamsTestSupport.h"

#include "Audio/Link/CCountedPath.h"

#include "Core/CEntryScope.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace qor::test {
namespace {

const char kDelay[] = "plugin.modMain.delay";
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr size_t kNever = std::numeric_limits<size_t>::max();

// The bridge, with the number of recountValue calls made through it.
class CCountingRecount : public CAudioInterfaceParamListener {
public:
    explicit CCountingRecount(CParamBridgeAudio& bridge) : m_bridge(bridge) {}
    // The info read past, so that the client takes the values after it.
    void onParamInfo(CInputStream& stream) override
    {
        CAudioParamInfo info;
        delete info.load(stream);
    }
    void onParamChange(const CAudioParamChange&) override { ++echoes; }
    double recountValue(int32_t valueIndex, double value, const CCountedMove& move, double before,
                        CCountedTrail& trail) override
    {
        ++calls;
        return m_bridge.recountValue(valueIndex, value, move, before, trail);
    }
    long calls = 0;
    long echoes = 0;

private:
    CParamBridgeAudio& m_bridge;
};

// One value's recount after the path as the client made it before the path was kept in a compact
// form: every movement in turn, each stopping at the ends as it did when it was made, then the
// change's own. Returns the value; trail goes on.
double stepByStep(CAudioInterfaceParamListener& listener, const std::vector<CCountedMove>& path,
                  const CCountedMove& move, double value, double before, CCountedTrail& trail)
{
    for (const CCountedMove& moved : path) {
        if (!std::isnan(moved.moved))
            listener.recountValue(0, value, {move.from, moved.moved, moved.stopsAtEnds}, before, trail);
    }
    return listener.recountValue(0, value, move, before, trail);
}

void expectSame(const CCountedTrail& expected, const CCountedTrail& actual, const std::string& where)
{
    EXPECT_EQ(expected.lastMoved, actual.lastMoved) << where;
    EXPECT_EQ(expected.moved, actual.moved) << where;
    EXPECT_EQ(expected.stop, actual.stop) << where;
    EXPECT_EQ(expected.stopAt, actual.stopAt) << where;
}

// A drag's moves while its change waits, the normalised movement of each from `from`.
std::vector<double> ramp(double first, double last, int count)
{
    std::vector<double> out;
    for (int i = 0; i < count; ++i)
        out.push_back(first + (last - first) * i / (count - 1));
    return out;
}

// A wandering drag that passes both ends several times, with increments that do not add exactly.
std::vector<double> wander(int count)
{
    std::vector<double> out;
    double at = 0.0;
    for (int i = 0; i < count; ++i) {
        at += 0.0137 * std::sin(i * 0.013) + 0.0003 * std::cos(i * 0.7);
        out.push_back(at);
    }
    return out;
}

// A drag whose moves jump about both ends (a pointer let go of outside and moved back in): the
// differences of its movements do not add back to them exactly.
std::vector<double> jumps(int count)
{
    std::vector<double> out;
    uint32_t seed = 12345;
    for (int i = 0; i < count; ++i) {
        seed = seed * 1664525u + 1013904223u;
        out.push_back(1.5 * std::sin(double(seed)));
    }
    return out;
}

std::vector<double> join(std::vector<double> a, const std::vector<double>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class CountedPathRecountTest : public ParamsTest {
protected:
    void SetUp() override
    {
        ParamsTest::SetUp();
        defineParam(kDelay, {0.0});
        start();
        editor = &openRecordingEditor();
        bridge = ParamsTest::bridge(*editor, "delay-bridge", kDelay);
        ASSERT_TRUE(bridge->isActive());
    }
    Editor* editor = nullptr;
    CParamBridgeAudio* bridge = nullptr;
};

// The held value (plain, -100 to 100) differs from where the drag started (normalised `from`): the
// path counts from the held value, and a drag that stops at the ends stops where it would have from
// there. Each row is the moves of one drag while its change waits; the last is the change's own.
// The client recounts the waiting change at each move (its echo) and once as it leaves.
enum class Start {
    Fixed, // the transaction's start is fixed and nothing ahead can move it: the replayed path goes
    Open,  // the drag's first change waits: the value held may change before it leaves
    Moved, // a change ahead of it can still move the start's trail: the path stays whole
};

struct PathRow {
    const char* name;
    double from;      // normalised, where the drag started
    double before;    // plain, the value the commands ahead of it leave
    bool stopsAtEnds; // the drag holds its tracking at the ends
    std::vector<double> moves;
    CCountedTrail trail;  // the transaction's trail from changes that left before
    Start start;          // what may change before it leaves
    double beforeAtLeave; // plain, the held value as it leaves (when the start is not fixed)
    // From this move on the drag stops at the ends the other way (a knob that links its groups, or
    // no longer, partway).
    size_t flipsAt = kNever;
    double valueAtLeave = kNaN; // plain, where known by hand
};

const CCountedTrail kFresh{};
const CCountedTrail kStoppedAtTop{0.31, 0.26, 1, 0.2601};
constexpr Start kFixed = Start::Fixed;

const PathRow kPaths[] = {
    {"up past the top and back", 0.5, 40.0, true, join(ramp(0.0, 0.45, 19), ramp(0.45, -0.1, 23)), kFresh, kFixed, 0},
    {"down past the bottom, up past the top, down again", 0.5, -60.0, true,
     join(join(ramp(0.0, -0.5, 31), ramp(-0.5, 1.2, 57)), ramp(1.2, 0.3, 29)), kFresh, kFixed, 0},
    {"past the top by one large move, back by small ones", 0.2, 80.0, true, join({0.05, 0.9}, ramp(0.9, 0.0, 40)),
     kFresh, kFixed, 0},
    {"past both ends without stopping", 0.5, 10.0, false, join(ramp(0.0, 0.9, 30), ramp(0.9, -1.3, 44)), kFresh, kFixed,
     0},
    {"moves that are not movements among those that are",
     0.4,
     -20.0,
     true,
     {0.1, kNaN, 0.3, 0.7, kNaN, kNaN, 0.2, -0.6, -0.2},
     kFresh,
     kFixed,
     0},
    {"going on from a trail stopped at the top", 0.5, 50.0, true, join(ramp(0.31, 0.6, 12), ramp(0.6, -0.8, 25)),
     kStoppedAtTop, kFixed, 0},
    {"from the held value itself: nothing to recount", 0.5, 0.0, true, ramp(0.0, 0.7, 20), kFresh, kFixed, 0},
    {"a long wandering drag that passes both ends", 0.5, 30.0, true, wander(4000), kFresh, kFixed, 0},
    {"the held value moves before it leaves", 0.5, 40.0, true, join(ramp(0.0, 0.45, 19), ramp(0.45, -0.1, 23)), kFresh,
     Start::Moved, -70.0},
    {"the held value moves before a long drag leaves", 0.3, 20.0, true, wander(600), kFresh, Start::Moved, 90.0},
    {"stops at the ends no more from the last move", 0.5, 40.0, true, join(ramp(0.0, 0.45, 19), ramp(0.45, 0.1, 9)),
     kFresh, kFixed, 0, 27},
    {"stops at the ends from the middle of a long drag on", 0.5, 30.0, false, wander(1500), kFresh, kFixed, 0, 700},
    {"stops at the ends no more from the tenth move on", 0.5, 40.0, true,
     join(ramp(0.0, 0.45, 19), ramp(0.45, -0.3, 19)), kFresh, kFixed, 0, 10},
    // The audio side's value set to 0.625 while the drag's first change waits: +0.5 and +1.0 stop
    // at the top, so +0.25 comes back from there to 0.375 (not 0.875, as a replay that did not stop
    // would give).
    {"stopping at the top, then not, from a value set while the first change waits",
     0.5,
     0.0,
     true,
     {0.5, 1.0, 0.25},
     kFresh,
     Start::Open,
     25.0,
     2,
     -25.0},
    {"a linked knob that never stops, from a value set while its first change waits", 0.5, 10.0, false, wander(3000),
     kFresh, Start::Open, -35.0},
    {"a linked knob from its tenth move on, from a value set while the drag's first change waits", 0.6, -10.0, true,
     wander(2000), kFresh, Start::Open, 55.0, 10},
    {"the leading knob linked from its tenth move on, from a value set while its first change waits", 0.4, -10.0, false,
     wander(2000), kFresh, Start::Open, 70.0, 10},
    {"from the held value itself, another held as it leaves", 0.5, 0.0, false, jumps(500), kFresh, Start::Open, 45.0},
    {"jumping about without stopping, another held as it leaves", 0.5, 30.0, false, jumps(500), kFresh, Start::Open,
     -45.0},
};

TEST_F(CountedPathRecountTest, TheKeptPathRecountsAsEveryMoveInTurn)
{
    CCountingRecount listener(*bridge);
    for (const PathRow& row : kPaths) {
        SCOPED_TRACE(row.name);
        ASSERT_GE(row.moves.size(), 2u);
        CCountedPath path;
        std::vector<CCountedMove> replaced;
        // The echoes while it waits, from the trail and value it counts from then.
        auto stops = [&](size_t i) { return row.stopsAtEnds != (i >= row.flipsAt); };
        for (size_t i = 0; i < row.moves.size(); ++i) {
            const CCountedMove move{row.from, row.moves[i], stops(i)};
            if (i > 0) {
                const CCountedMove earlier{row.from, row.moves[i - 1], stops(i - 1)};
                path.append({earlier});
                replaced.push_back(earlier);
            }
            // The long rows are compared at some of their moves: each comparison replays all.
            const bool compared = row.moves.size() < 100 || i % 97 == 0 || i + 1 == row.moves.size();
            CCountedTrail shown = row.trail;
            path.replay(listener, 0, 0, 0.0, row.from, row.before, shown);
            const double value = listener.recountValue(0, 0.0, move, row.before, shown);
            if (row.start != Start::Moved)
                path.settle({move}, {row.start == Start::Fixed});
            if (!compared)
                continue;
            CCountedTrail expectedTrail = row.trail;
            const double expected = stepByStep(listener, replaced, move, 0.0, row.before, expectedTrail);
            const std::string where = "move " + std::to_string(i);
            EXPECT_EQ(expected, value) << where;
            expectSame(expectedTrail, shown, where);
        }
        // As it leaves.
        const CCountedMove last{row.from, row.moves.back(), stops(row.moves.size() - 1)};
        const double before = row.start == Start::Fixed ? row.before : row.beforeAtLeave;
        CCountedTrail leaving = row.trail;
        path.replay(listener, 0, 0, 0.0, row.from, before, leaving);
        const double value = listener.recountValue(0, 0.0, last, before, leaving);
        CCountedTrail expectedTrail = row.trail;
        const double expected = stepByStep(listener, replaced, last, 0.0, before, expectedTrail);
        EXPECT_EQ(expected, value) << "as it leaves";
        expectSame(expectedTrail, leaving, "as it leaves");
        if (!std::isnan(row.valueAtLeave)) {
            EXPECT_EQ(row.valueAtLeave, value) << "as it leaves";
        }
        EXPECT_EQ(replaced.size(), path.size());
        // What stays of the path: nothing from a fixed start; from an open one, the movements from
        // the first that stops at an end on.
        size_t kept = replaced.size();
        if (row.start == Start::Fixed)
            kept = 0;
        if (row.start == Start::Open)
            kept = replaced.size() - std::min(replaced.size(), row.stopsAtEnds ? 0 : row.flipsAt);
        EXPECT_EQ(kept, path.kept()) << "what is kept of the path";
    }
}

// Several values in one change (an element's values, or elements moved together), each counted from
// its own start and trail, each stopping at the ends or not as its own movements did, with starts
// fixed and open side by side: each value recounts as its movements one by one do, and what is
// kept goes as far as every value allows.
TEST_F(CountedPathRecountTest, EachValueOfAPathRecountsAsItsOwnMovesInTurn)
{
    CCountingRecount listener(*bridge);
    struct Value {
        double from;
        double before;
        double beforeAtLeave; // differs from before where the start is open
        std::vector<double> moves;
        std::vector<bool> stops;
    };
    const auto stopsFrom = [](size_t count, size_t first) {
        std::vector<bool> out(count, false);
        for (size_t i = first; i < count; ++i)
            out[i] = true;
        return out;
    };
    constexpr size_t kMoves = 900;
    std::vector<double> down = wander(kMoves);
    for (double& moved : down)
        moved = -moved * 1.3;
    const std::vector<Value> values = {
        {0.5, 30.0, 30.0, wander(kMoves), stopsFrom(kMoves, 0)},                        // fixed, stopping
        {0.45, -20.0, 60.0, down, stopsFrom(kMoves, kMoves)},                           // open, never stopping
        {0.3, 10.0, -80.0, wander(kMoves), stopsFrom(kMoves, 400)},                     // open, stopping from 400 on
        {kNaN, 0.0, 0.0, std::vector<double>(kMoves, kNaN), stopsFrom(kMoves, kMoves)}, // set as it is
    };
    const std::vector<bool> beforeStays = {true, false, false, false};
    CCountedPath path;
    std::vector<std::vector<CCountedMove>> replaced(values.size());
    size_t keptAt399 = 0;
    for (size_t i = 0; i < kMoves; ++i) {
        std::vector<CCountedMove> moves;
        for (const Value& v : values)
            moves.push_back({v.from, v.moves[i], v.stops[i]});
        if (i > 0) {
            std::vector<CCountedMove> earlier;
            for (size_t at = 0; at < values.size(); ++at) {
                const Value& v = values[at];
                earlier.push_back({v.from, v.moves[i - 1], v.stops[i - 1]});
                replaced[at].push_back(earlier.back());
            }
            path.append(earlier);
        }
        const bool leaves = i + 1 == kMoves;
        for (size_t at = 0; at < values.size(); ++at) {
            const Value& v = values[at];
            if (std::isnan(v.from))
                continue;
            const double before = leaves ? v.beforeAtLeave : v.before;
            CCountedTrail trail;
            path.replay(listener, 0, at, 0.0, v.from, before, trail);
            const double value = listener.recountValue(0, 0.0, moves[at], before, trail);
            if (!leaves && i % 53 != 0)
                continue;
            CCountedTrail expectedTrail;
            const double expected = stepByStep(listener, replaced[at], moves[at], 0.0, before, expectedTrail);
            const std::string where = "value " + std::to_string(at) + ", move " + std::to_string(i);
            EXPECT_EQ(expected, value) << where;
            expectSame(expectedTrail, trail, where);
        }
        if (!leaves)
            path.settle(moves, beforeStays);
        if (i == 399)
            keptAt399 = path.kept();
    }
    EXPECT_LE(keptAt399, 1u) << "up to the first movement that stops from an open start, nothing stays";
    EXPECT_EQ(kMoves - 1 - 400, path.kept()) << "from there on, the movements stay";
}

// A drag of 4,000 moves that waits: each echo replays only the move added since the last one, and
// nothing of the path is kept beyond it, from a start that stays and, for a drag that does not
// stop at the ends (a linked knob's), from one still open too; a drag that stops at the ends from
// a start still open keeps its path whole, but each echo from an unchanged held value still
// replays only the new move.
TEST_F(CountedPathRecountTest, EachMoveOfALongWaitingDragReplaysOnlyItself)
{
    CCountingRecount listener(*bridge);
    struct Row {
        const char* name;
        bool stopsAtEnds;
        bool beforeStays;
        bool keepsPath;
    };
    const Row rows[] = {
        {"the start stays", true, true, false},
        {"the start is open, the drag stops at the ends", true, false, true},
        {"the start is open, the drag does not stop at the ends", false, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::vector<double> moves = wander(4000);
        CCountedPath path;
        size_t mostKept = 0;
        long mostCalls = 0;
        for (size_t i = 0; i < moves.size(); ++i) {
            const CCountedMove move{0.5, moves[i], row.stopsAtEnds};
            if (i > 0)
                path.append({{0.5, moves[i - 1], row.stopsAtEnds}});
            mostKept = std::max(mostKept, path.kept());
            const long calls = listener.calls;
            CCountedTrail shown;
            path.replay(listener, 0, 0, 0.0, 0.5, 30.0, shown);
            listener.recountValue(0, 0.0, move, 30.0, shown);
            mostCalls = std::max(mostCalls, listener.calls - calls);
            path.settle({move}, {row.beforeStays});
        }
        EXPECT_EQ(2, mostCalls) << "the new move and the change's own";
        EXPECT_EQ(row.keepsPath ? moves.size() - 1 : 1u, mostKept);
    }
}

// --- a linked drag through the client ----------------------------------------------------------

// Two values of one listener moved in turn, as a knob and the knob linked to it are (the delays:
// elements 1 and 0 of one parameter, one transaction): the leading value moves and stops at the
// ends until the link starts at kLinkAt, from where both move without stopping, the linked one
// from a start of its own that its knob showed stale. Its first change leaves at once; every other
// waits inside one entry scope (a host that runs the editor's messages inside its begin edit), or
// each leaves at the end of its own (one message at a time).
class LinkedDragTest : public ParamsTest {
protected:
    static constexpr char kDelays[] = "plugin.modMain.delays";
    static constexpr int kMoves = 2000;
    static constexpr int kLinkAt = 150;

    void SetUp() override
    {
        ParamsTest::SetUp();
        param = defineParam(kDelays, {0.0, 0.0});
        start();
        editor = &openRecordingEditor();
        CParamBridgeAudio* delays = bridge(*editor, "delays-bridge", kDelays);
        ASSERT_TRUE(delays->isActive());
        listener = std::make_unique<CCountingRecount>(*delays);
        client = editor->client;
        id = client->listenParam(CString(kDelays), listener.get());
    }
    void TearDown() override
    {
        client->unlistenParam(id);
        closeEditors();
        ParamsTest::TearDown();
    }

    // Move i of element `element`: its movement from `from` (normalised), the value it shows.
    void change(int32_t undo, int32_t element, double from, double moved, bool stopsAtEnds)
    {
        const double value = -100.0 + 200.0 * std::clamp(from + moved, 0.0, 1.0);
        const CCountedMove how{from, moved, stopsAtEnds};
        client->changeParam(id, makeChange(0, element, {value}, param->info.format), undo, &how);
    }
    // The leading value's movement at move i: up past the top, down past the bottom, up again.
    static double leading(int i) { return 0.9 * std::sin(i * 0.0047) + 0.0002 * i; }
    static double linked(int i) { return -1.1 * std::sin((i - kLinkAt) * 0.0041); }

    // The whole drag; the most recounts, echoes and kept per move from move 100 on when waiting.
    void drag(bool waiting)
    {
        mostRecounts = mostEchoes = 0;
        mostKept = 0;
        automate(param, 0, {0.0, 0.0});
        const int32_t undo = client->createUndoData(CString("Delays"), false, -1);
        change(undo, 1, 0.6, leading(0), true);
        std::unique_ptr<CEntryScope> scope = waiting ? std::make_unique<CEntryScope>() : nullptr;
        for (int i = 1; i < kMoves; ++i) {
            std::unique_ptr<CEntryScope> message = waiting ? nullptr : std::make_unique<CEntryScope>();
            const long recounts = listener->calls;
            const long echoes = listener->echoes;
            const bool linking = i >= kLinkAt;
            change(undo, 1, 0.6, leading(i), !linking);
            if (linking)
                change(undo, 0, 0.3, linked(i), false);
            if (i < 100)
                continue;
            mostRecounts = std::max(mostRecounts, listener->calls - recounts);
            mostEchoes = std::max(mostEchoes, listener->echoes - echoes);
            mostKept = std::max(mostKept, client->keptForWaitingEdits());
        }
        scope.reset();
        client->submitUndoData(undo, CString());
        EXPECT_FALSE(client->hasWaitingCommands());
    }

    CAudioParam* param = nullptr;
    Editor* editor = nullptr;
    CAudioInterfaceClient* client = nullptr;
    std::unique_ptr<CCountingRecount> listener;
    int32_t id = 0;
    long mostRecounts = 0;
    long mostEchoes = 0;
    size_t mostKept = 0;
};

// Each move of the waiting drag costs the same however long it has waited (each change echoes the
// two waiting changes of the listener, and recounts the new movement and its own), what waits for
// it stays one change per value with nothing of their paths beyond the last movement, and both
// values end where the same drag one message at a time leaves them, to the bit.
TEST_F(LinkedDragTest, ALongWaitingLinkedDragCostsTheSameAtEveryMoveAndEndsAsMoveByMove)
{
    drag(false);
    const double oneByOne[2] = {param->currentValue(0, 0), param->currentValue(0, 1)};
    drag(true);
    EXPECT_LE(mostRecounts, 6) << "per move: each change's echo of both waiting changes";
    EXPECT_LE(mostEchoes, 4);
    EXPECT_LE(mostKept, 2u) << "one change per value, their paths settled";
    EXPECT_EQ(oneByOne[0], param->currentValue(0, 0)) << "the linked value";
    EXPECT_EQ(oneByOne[1], param->currentValue(0, 1)) << "the leading value";
    EXPECT_NE(0.0, param->currentValue(0, 0)) << "the linked value moved";
}

} // namespace
} // namespace qor::test
