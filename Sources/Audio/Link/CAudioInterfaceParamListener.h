// CAudioInterfaceParamListener: an editor object that follows one audio parameter through the
// interface client (CAudioInterfaceClient::listenParam). Calls arrive on the editor's thread; every
// argument is valid only during the call, so a listener copies what it keeps. The client never
// deletes a listener; a listener unlistens itself before it goes.
#pragma once

#include "Core/CCheckedObject.h"

#include <cstdint>
#include <limits>

namespace qor {

class CAudioParamChange;
class CInputStream;

// How one value of a relative edit (a drag, a wheel notch) was reached.
struct CCountedMove {
    // How far beyond an end of the range (normalised) a movement that stops at the ends goes
    // before it stops.
    static constexpr double kEndSlack = 0.0001;
    // The normalised value the edit moved from; NaN: the value is set as it is.
    double from = std::numeric_limits<double>::quiet_NaN();
    // How far it has moved from there since the edit started (normalised), before any clamp to the
    // range; NaN: as far as the value lies from `from`.
    double moved = std::numeric_limits<double>::quiet_NaN();
    // A movement that passes an end of the range by more than kEndSlack stops there: it is held
    // where it stood then until it turns back, as a drag holds the pointer's position at the end,
    // so that the value moves back at once when the pointer does.
    bool stopsAtEnds = false;
};

// What a transaction's relative changes of one value have moved, as recounted from the start the
// commands ahead of them left: kept by the client from one change to the next.
struct CCountedTrail {
    double lastMoved = 0.0; // the edit's own movement of the last change recounted
    double moved = 0.0;     // the movement recounted, stopped at the ends as the edit stops there
    int32_t stop = 0;       // 1: stopped past the top at stopAt; -1: past the bottom; 0: neither
    double stopAt = 0.0;
};

class CAudioInterfaceParamListener : public CCheckedObject {
public:
    virtual ~CAudioInterfaceParamListener() = default;
    // stream is positioned at a parameter info set (CAudioParamInfo::save): the listener reads it
    // with CAudioParamInfo::load and keeps it as the format of the values that follow.
    virtual void onParamInfo(CInputStream& stream) = 0;
    // A change of the parameter's values: applied to the listener's copy when its info is defined
    // and the change's format equals the info's, ignored otherwise.
    virtual void onParamChange(const CAudioParamChange& change) = 0;
    // A value of one of the listener's own relative edits: set to value by move (the normalised
    // value the edit started from and how far it moved). Returns the value the same movement makes
    // from before, the value the commands ahead of the edit left (value itself when the edit
    // started from it), going on from trail, which it updates, so that a movement that stops at the
    // ends stops where it would have stopped from before. A movement that does not stop at the ends
    // must leave trail alike from every before (CCountedPath replays such movements once, whatever
    // start the change takes as it leaves). The interface's own keeps value and trail.
    virtual double recountValue(int32_t valueIndex, double value, const CCountedMove& move, double before,
                                CCountedTrail& trail)
    {
        (void)valueIndex;
        (void)move;
        (void)before;
        (void)trail;
        return value;
    }
};

} // namespace qor
