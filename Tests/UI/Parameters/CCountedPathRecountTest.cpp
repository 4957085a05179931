// A waiting relative change's path (CCountedPath) recounted by the parameter bridge: the replay that
// goes on from the last one, and drops what it has replayed once the start stays, counts every value
// as calling the bridge's recountValue move by move from the start does, to the bit, also where the
// movement stops at an end and comes back; and each move of a long waiting drag replays only itself.
#include "ParamsTestSupport.h"

#include "Audio/Link/CCountedPath.h"

#include <cmath>
#include <limits>

namespace qor::test {
namespace {

const char kDelay[] = "plugin.modMain.delay";
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr size_t kNever = std::numeric_limits<size_t>::max();

// The bridge, with the number of recountValue calls made through it.
class CCountingRecount : public CAudioInterfaceParamListener {
public:
    explicit CCountingRecount(CParamBridgeAudio& bridge) : m_bridge(bridge) {}
    void onParamInfo(CInputStream&) override {}
    void onParamChange(const CAudioParamChange&) override {}
    double recountValue(int32_t valueIndex, double value, const CCountedMove& move, double before,
                        CCountedTrail& trail) override
    {
        ++calls;
        return m_bridge.recountValue(valueIndex, value, move, before, trail);
    }
    long calls = 0;

private:
    CParamBridgeAudio& m_bridge;
};

// One value's recount after the path as the client made it before the path was kept in a compact
// form: every movement in turn, stopping at the ends as the change's own movement does, then the
// change's own. Returns the value; trail goes on.
double stepByStep(CAudioInterfaceParamListener& listener, const std::vector<double>& path, const CCountedMove& move,
                  double value, double before, CCountedTrail& trail)
{
    for (double moved : path) {
        if (!std::isnan(moved))
            listener.recountValue(0, value, {move.from, moved, move.stopsAtEnds}, before, trail);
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
struct PathRow {
    const char* name;
    double from;      // normalised, where the drag started
    double before;    // plain, the value the commands ahead of it leave
    bool stopsAtEnds; // the drag holds its tracking at the ends
    std::vector<double> moves;
    CCountedTrail trail;  // the transaction's trail from changes that left before
    bool startStays;      // the start cannot move before the change leaves: the replayed path goes
    double beforeAtLeave; // plain, the held value as it leaves (when the start did not stay)
    // From this move on the drag stops at the ends the other way (a knob that links its groups, or
    // no longer, partway).
    size_t flipsAt = kNever;
};

const CCountedTrail kFresh{};
const CCountedTrail kStoppedAtTop{0.31, 0.26, 1, 0.2601};

const PathRow kPaths[] = {
    {"up past the top and back", 0.5, 40.0, true, join(ramp(0.0, 0.45, 19), ramp(0.45, -0.1, 23)), kFresh, true, 0},
    {"down past the bottom, up past the top, down again", 0.5, -60.0, true,
     join(join(ramp(0.0, -0.5, 31), ramp(-0.5, 1.2, 57)), ramp(1.2, 0.3, 29)), kFresh, true, 0},
    {"past the top by one large move, back by small ones", 0.2, 80.0, true, join({0.05, 0.9}, ramp(0.9, 0.0, 40)),
     kFresh, true, 0},
    {"past both ends without stopping", 0.5, 10.0, false, join(ramp(0.0, 0.9, 30), ramp(0.9, -1.3, 44)), kFresh, true,
     0},
    {"moves that are not movements among those that are",
     0.4,
     -20.0,
     true,
     {0.1, kNaN, 0.3, 0.7, kNaN, kNaN, 0.2, -0.6, -0.2},
     kFresh,
     true,
     0},
    {"going on from a trail stopped at the top", 0.5, 50.0, true, join(ramp(0.31, 0.6, 12), ramp(0.6, -0.8, 25)),
     kStoppedAtTop, true, 0},
    {"from the held value itself: nothing to recount", 0.5, 0.0, true, ramp(0.0, 0.7, 20), kFresh, true, 0},
    {"a long wandering drag that passes both ends", 0.5, 30.0, true, wander(4000), kFresh, true, 0},
    {"the held value moves before it leaves", 0.5, 40.0, true, join(ramp(0.0, 0.45, 19), ramp(0.45, -0.1, 23)), kFresh,
     false, -70.0},
    {"the held value moves before a long drag leaves", 0.3, 20.0, true, wander(600), kFresh, false, 90.0},
    {"stops at the ends no more from the last move", 0.5, 40.0, true, join(ramp(0.0, 0.45, 19), ramp(0.45, 0.1, 9)),
     kFresh, true, 0, 27},
    {"stops at the ends from the middle of a long drag on", 0.5, 30.0, false, wander(1500), kFresh, true, 0, 700},
    {"stops at the ends no more from the tenth move on", 0.5, 40.0, true,
     join(ramp(0.0, 0.45, 19), ramp(0.45, -0.3, 19)), kFresh, true, 0, 10},
};

TEST_F(CountedPathRecountTest, TheKeptPathRecountsAsEveryMoveInTurn)
{
    CCountingRecount listener(*bridge);
    for (const PathRow& row : kPaths) {
        SCOPED_TRACE(row.name);
        ASSERT_GE(row.moves.size(), 2u);
        CCountedPath path;
        std::vector<double> replaced;
        // The echoes while it waits, from the trail and value it counts from then.
        auto stops = [&](size_t i) { return row.stopsAtEnds != (i >= row.flipsAt); };
        for (size_t i = 0; i < row.moves.size(); ++i) {
            const CCountedMove move{row.from, row.moves[i], stops(i)};
            if (i > 0) {
                const CCountedMove earlier{row.from, row.moves[i - 1], stops(i - 1)};
                path.append({earlier});
                replaced.push_back(earlier.moved);
            }
            // The long rows are compared at some of their moves: each comparison replays all.
            const bool compared = row.moves.size() < 100 || i % 97 == 0 || i + 1 == row.moves.size();
            CCountedTrail shown = row.trail;
            path.replay(listener, 0, 0, 0.0, row.from, move.stopsAtEnds, row.before, shown);
            const double value = listener.recountValue(0, 0.0, move, row.before, shown);
            if (row.startStays)
                path.settle({move});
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
        const double before = row.startStays ? row.before : row.beforeAtLeave;
        CCountedTrail leaving = row.trail;
        path.replay(listener, 0, 0, 0.0, row.from, last.stopsAtEnds, before, leaving);
        const double value = listener.recountValue(0, 0.0, last, before, leaving);
        CCountedTrail expectedTrail = row.trail;
        const double expected = stepByStep(listener, replaced, last, 0.0, before, expectedTrail);
        EXPECT_EQ(expected, value) << "as it leaves";
        expectSame(expectedTrail, leaving, "as it leaves");
        EXPECT_EQ(replaced.size(), path.size());
        EXPECT_EQ(row.startStays ? 0u : replaced.size(), path.kept()) << "what is kept of the path";
    }
}

// A drag of 4,000 moves that waits from a start that stays: each echo replays only the move added
// since the last one (both ways of stopping) and nothing of the path is kept beyond it; from a
// start that is still open the path stays whole, but each echo from an unchanged held value still
// replays only the new move.
TEST_F(CountedPathRecountTest, EachMoveOfALongWaitingDragReplaysOnlyItself)
{
    CCountingRecount listener(*bridge);
    for (const bool startStays : {true, false}) {
        SCOPED_TRACE(startStays ? "the start stays" : "the start is open");
        const std::vector<double> moves = wander(4000);
        CCountedPath path;
        size_t mostKept = 0;
        long mostCalls = 0;
        for (size_t i = 0; i < moves.size(); ++i) {
            const CCountedMove move{0.5, moves[i], true};
            if (i > 0)
                path.append({{0.5, moves[i - 1], true}});
            mostKept = std::max(mostKept, path.kept());
            const long calls = listener.calls;
            CCountedTrail shown;
            path.replay(listener, 0, 0, 0.0, 0.5, true, 30.0, shown);
            listener.recountValue(0, 0.0, move, 30.0, shown);
            mostCalls = std::max(mostCalls, listener.calls - calls);
            if (startStays)
                path.settle({move});
        }
        EXPECT_EQ(3, mostCalls) << "the new move both ways of stopping, and the change's own";
        EXPECT_EQ(startStays ? 1u : moves.size() - 1, mostKept);
    }
}

} // namespace
} // namespace qor::test
