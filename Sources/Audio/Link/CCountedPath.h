// CCountedPath: the movements of the relative changes that a waiting change replaced (a drag's
// moves made while an earlier call to the host is under way), kept so that its recount stops at an
// end of the range where the movement, change by change, would have (CAudioInterfaceClient).
//
// A recount replays the path, value by value, from the start and trail it counts from
// (CAudioInterfaceParamListener::recountValue, once per movement, the oldest first, each stopping
// at the ends as the change's own movement does), then counts the change's own movement. The path
// keeps, per value and way of stopping, the trail its last replay left and what that replay
// started from (the value held and the trail): a replay from the same start goes on from there
// with the movements added since, so that a drag costs the same at each move however long it has
// waited. Once the caller knows that what the replay starts from stays until the change leaves
// (its transaction's start is fixed and no command ahead of it can move that start), settle drops
// the movements every value has replayed both ways: what is kept is then two trails per value.
// While the start is still open (the drag's first change waits behind other commands), the
// movements stay, since a replay from another start may stop at other points.
//
// Threading: the editor's thread only.
#pragma once

#include "CAudioInterfaceParamListener.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qor {

class CCountedPath {
public:
    // Appends the movements of one replaced change, how each of its values was reached
    // (CCountedMove::moved; NaN: not a movement). The first append fixes the number of values; moves
    // of another size are ignored.
    void append(const std::vector<CCountedMove>& moves);
    // The movements appended, also those dropped by settle.
    size_t size() const { return m_dropped + (m_values == 0 ? 0 : m_moves.size() / m_values); }
    bool empty() const { return size() == 0; }
    // The movements kept (not dropped), for each value.
    size_t kept() const { return m_values == 0 ? 0 : m_moves.size() / m_values; }

    // Replays value `at`'s path into trail: the trail that calling listener.recountValue(valueIndex,
    // value, {from, movement, stopsAtEnds}, before, trail) for each movement in turn leaves, going on
    // from the last replay when that started from the same before and trail. The path is replayed
    // the other way of stopping as well (its result kept, not given), so that a later change of the
    // gesture that stops otherwise can still replay it once it has been settled.
    void replay(CAudioInterfaceParamListener& listener, int32_t valueIndex, size_t at, double value, double from,
                bool stopsAtEnds, double before, CCountedTrail& trail);
    // Drops the movements that every value of moves with a start (CCountedMove::from not NaN) has
    // replayed. The caller guarantees that each such value is next replayed from the same before
    // and trail as its last replay.
    void settle(const std::vector<CCountedMove>& moves);

private:
    // What a value's last replay one way of stopping started from, how far it went (movements from
    // the path's first) and the trail it left.
    struct CReplay {
        size_t count = 0;
        double before = 0.0;
        CCountedTrail from;
        CCountedTrail to;
    };

    // replay for one way of stopping.
    void advance(CAudioInterfaceParamListener& listener, int32_t valueIndex, size_t at, double value, double from,
                 bool stopsAtEnds, double before, CCountedTrail& trail);

    std::vector<double> m_moves; // the movements kept, m_values per movement, the oldest first
    size_t m_values = 0;
    size_t m_dropped = 0;           // movements dropped from the front
    std::vector<CReplay> m_replays; // per value, not stopping at the ends then stopping there
};

} // namespace qor
