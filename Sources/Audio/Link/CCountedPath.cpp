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
        m_replays.resize(m_values * 2);
    }
    if (moves.size() != m_values)
        return;
    for (const CCountedMove& move : moves)
        m_moves.push_back(move.moved);
}

void CCountedPath::replay(CAudioInterfaceParamListener& listener, int32_t valueIndex, size_t at, double value,
                          double from, bool stopsAtEnds, double before, CCountedTrail& trail)
{
    if (at >= m_values)
        return;
    // The other way of stopping too: a later change of the gesture may replay the whole path so
    // (a knob that links its groups from some move on stops at the ends no more).
    CCountedTrail other = trail;
    advance(listener, valueIndex, at, value, from, !stopsAtEnds, before, other);
    advance(listener, valueIndex, at, value, from, stopsAtEnds, before, trail);
}

void CCountedPath::advance(CAudioInterfaceParamListener& listener, int32_t valueIndex, size_t at, double value,
                           double from, bool stopsAtEnds, double before, CCountedTrail& trail)
{
    CReplay& last = m_replays[at * 2 + (stopsAtEnds ? 1 : 0)];
    size_t step = 0;
    if (last.count > 0 && same(last.before, before) && same(last.from, trail)) {
        trail = last.to;
        step = last.count;
    } else {
        QOR_ASSERT(m_dropped == 0, "a settled path is replayed from the start it settled on");
        step = m_dropped;
        last.before = before;
        last.from = trail;
    }
    for (const size_t end = size(); step < end; ++step) {
        const double moved = m_moves[(step - m_dropped) * m_values + at];
        if (!std::isnan(moved))
            listener.recountValue(valueIndex, value, CCountedMove{from, moved, stopsAtEnds}, before, trail);
    }
    last.count = size();
    last.to = trail;
}

void CCountedPath::settle(const std::vector<CCountedMove>& moves)
{
    if (moves.size() != m_values)
        return;
    size_t replayed = size();
    for (size_t at = 0; at < m_values; ++at) {
        if (!std::isnan(moves[at].from))
            replayed = std::min({replayed, m_replays[at * 2].count, m_replays[at * 2 + 1].count});
    }
    if (replayed <= m_dropped)
        return;
    m_moves.erase(m_moves.begin(), m_moves.begin() + static_cast<ptrdiff_t>((replayed - m_dropped) * m_values));
    m_dropped = replayed;
}

} // namespace qor
