/*
 * Replays stored movements through a listener's recountValue to rebuild a trail, resuming from a
 * remembered point where it can. append adds one row of m_values movements, replay brings one
 * value's CReplay up to the last row, and settle erases rows the replays have passed. Row numbers
 * count from the first append, so they stay valid across a settle.
 */
#include "CCountedPath.h"

#include "Core/QorAssert.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace qor {

namespace {

// Equal to the bit, so that a replay goes on only from exactly the start it was made from.
bool same(double a, double b)
{
    // Unlike ==, a NaN matches the same NaN here, while 0.0 and -0.0 differ.
    return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b);
}

bool same(const CCountedTrail& a, const CCountedTrail& b)
{
    return same(a.lastMoved, b.lastMoved) && same(a.moved, b.moved) && a.stop == b.stop && same(a.stopAt, b.stopAt);
}

} // namespace

void CCountedPath::append(const std::vector<CCountedMove>& moves)
{
    if (moves.empty())
        return;
    if (m_values == 0) {
        m_values = moves.size();
        m_replays.resize(m_values);
    }
    if (moves.size() != m_values)
        return;
    for (const CCountedMove& move : moves)
        m_moves.push_back({move.moved, move.stopsAtEnds});
}

void CCountedPath::replay(CAudioInterfaceParamListener& listener, int32_t valueIndex, size_t at, double value,
                          double from, double before, CCountedTrail& trail)
{
    if (at >= m_values)
        return;
    CReplay& last = m_replays[at];
    size_t step = 0;
    const bool sameTrail = last.count > 0 && same(last.from, trail);
    if (sameTrail && (!last.stopped || same(last.before, before))) {
        trail = last.to;
        step = last.count;
    } else if (sameTrail) {
        // movement() subtracts m_dropped from the unsigned step, so resuming on an erased row
        // would wrap the index.
        QOR_ASSERT(last.baseCount >= m_dropped, "a settled path is replayed from the start it settled on");
        trail = last.base;
        step = last.baseCount;
        last.stopped = false;
    } else {
        QOR_ASSERT(m_dropped == 0, "a settled path is replayed from the trail it settled on");
        last.from = trail;
        last.stopped = false;
        last.baseCount = 0;
        last.base = trail;
    }
    last.before = before;
    for (const size_t end = size(); step < end; ++step) {
        const CMovement& moved = movement(step, at);
        if (!std::isnan(moved.moved)) {
            last.stopped = last.stopped || moved.stopsAtEnds;
            listener.recountValue(valueIndex, value, CCountedMove{from, moved.moved, moved.stopsAtEnds}, before, trail);
        }
        // If of three rows only row 2 stops at the ends, baseCount stays 2 while count becomes 3,
        // so a replay from another before resumes at row 2.
        if (!last.stopped) {
            last.baseCount = step + 1;
            last.base = trail;
        }
    }
    last.count = size();
    last.to = trail;
}

void CCountedPath::settle(const std::vector<CCountedMove>& moves, const std::vector<bool>& beforeStays)
{
    if (moves.size() != m_values || beforeStays.size() != m_values)
        return;
    // When no value in moves has a start, nothing lowers this and the whole path goes.
    size_t replayed = size();
    for (size_t at = 0; at < m_values; ++at) {
        if (std::isnan(moves[at].from))
            continue;
        // From a before not known yet, a movement that stops at the ends may stop elsewhere.
        const CReplay& last = m_replays[at];
        replayed = std::min(replayed, beforeStays[at] ? last.count : last.baseCount);
    }
    if (replayed <= m_dropped)
        return;
    // With 2 values, 3 rows already dropped and replayed at 5, four entries go and row 5 then sits
    // at index 0.
    m_moves.erase(m_moves.begin(), m_moves.begin() + static_cast<ptrdiff_t>((replayed - m_dropped) * m_values));
    m_dropped = replayed;
}

} // namespace qor
