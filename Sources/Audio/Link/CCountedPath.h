// CCountedPath: the movements of the relative changes that a waiting change replaced (a drag's
// moves made while an earlier call to the host is under way), kept so that its recount stops at an
// end of the range where the movement, change by change, would have (CAudioInterfaceClient).
//
// A recount replays the path, value by value, from the start and trail it counts from
// (CAudioInterfaceParamListener::recountValue, once per movement, the oldest first, each stopping
// at the ends or not as that movement did when it was made), then counts the change's own movement.
// The path keeps, per value, the trail its last replay left and what that replay started from (the
// value held and the trail): a replay from the same start goes on from there with the movements
// added since, so that a drag costs the same at each move however long it has waited. A movement
// that does not stop at the ends moves the trail alike from every value held (the listener's
// contract), so a replay of such movements goes on from another value held as well.
//
// settle drops what a value's next replays will not need again. The caller says, per value,
// whether what the replay starts from stays until the change leaves: the trail always (no command
// ahead of it can move its transaction's start for the value), the value held too once the start
// is fixed (its transaction's first change has left). With the value held fixed, every movement
// replayed goes; with it still open (the drag's first change waits behind other commands, or a
// linked knob's first change waits behind the leading knob's), the movements replayed up to the
// first that stops at the ends go, since from another value held those may stop at other points.
// So a drag keeps one trail per value, plus, while its start is open, its movements from the first
// that stops at an end on.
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
    // (CCountedMove::moved, NaN: not a movement; CCountedMove::stopsAtEnds). The first append fixes
    // the number of values; moves of another size are ignored.
    void append(const std::vector<CCountedMove>& moves);
    // The movements appended, also those dropped by settle.
    size_t size() const { return m_dropped + (m_values == 0 ? 0 : m_moves.size() / m_values); }
    bool empty() const { return size() == 0; }
    // The movements kept (not dropped), for each value.
    size_t kept() const { return m_values == 0 ? 0 : m_moves.size() / m_values; }

    // Replays value `at`'s path into trail: the trail that calling listener.recountValue(valueIndex,
    // value, {from, movement, its stopsAtEnds}, before, trail) for each movement in turn leaves, going
    // on from the last replay when that started from the same trail, from its end when it also
    // started from the same before or none of the movements it replayed stops at the ends, else
    // from the last movement before the first that does.
    void replay(CAudioInterfaceParamListener& listener, int32_t valueIndex, size_t at, double value, double from,
                double before, CCountedTrail& trail);
    // Drops the movements that every value of moves with a start (CCountedMove::from not NaN) has
    // replayed and will not replay again. The caller guarantees that each such value is next
    // replayed from the same trail as its last replay, and, where beforeStays[at], from the same
    // before; elsewhere the movements from the first that stops at the ends stay.
    void settle(const std::vector<CCountedMove>& moves, const std::vector<bool>& beforeStays);

private:
    struct CMovement {
        double moved = 0.0;
        bool stopsAtEnds = false;
    };
    // What a value's last replay started from (the trail, and the before of its movements that stop
    // at the ends), how far it went (movements from the path's first), the trail it left, whether a
    // movement it replayed stops at the ends, and how far it went before the first that does (the
    // base: from there on a replay from another before goes on).
    struct CReplay {
        size_t count = 0;
        double before = 0.0;
        CCountedTrail from;
        CCountedTrail to;
        bool stopped = false;
        size_t baseCount = 0;
        CCountedTrail base;
    };

    const CMovement& movement(size_t step, size_t at) const { return m_moves[(step - m_dropped) * m_values + at]; }

    std::vector<CMovement> m_moves; // the movements kept, m_values per movement, the oldest first
    size_t m_values = 0;
    size_t m_dropped = 0;           // movements dropped from the front
    std::vector<CReplay> m_replays; // per value
};

} // namespace qor
