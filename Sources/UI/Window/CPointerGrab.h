// CPointerGrab: the drag that holds the system's pointer (confined to its view, hidden, wrapped at
// the view's edges, put back where it began at the end), as the input queue sees it. While input
// waits for a call to the host (CInputQueue), the drag's own code runs only once the call has
// returned; but the user's hand goes on, and the system's pointer must follow it now: wrapped at the
// view's edges as each move comes, so that the confined pointer never sticks at the edge, and let go
// as the release comes, so that the next moves and presses land where the hand puts them. The input
// queue does that work as the input arrives (wrapArrivingMove, releaseArrived) and raises the input
// marked as such; while it is raised the drag leaves the system's pointer alone and only measures,
// as it would have (PointerMode::HandledAtArrival). Waiting input that no drag held the pointer
// for as it came (a whole gesture that waited, say) is raised long after the hand moved on: then
// nothing confines, hides, wraps or puts back the pointer at all, and the drag measures the
// positions as they came (PointerMode::LeftAlone); only a pointer hidden before is shown again.
//
// The drag registers itself while it confines the pointer (setCurrent). Its work at arrival is
// given up for good once a press arrives (a new gesture starts there) or its release has arrived.
//
// Threading: the editor's thread only.
#pragma once

namespace qor {

class CPointerGrab {
public:
    virtual ~CPointerGrab() = default;

    // A move came to (x, y) on the screen: the pointer put where the drag would put it for that
    // move; true when it was moved (the move that the system makes of it is not the user's).
    virtual bool wrapArrivingMove(double x, double y) = 0;
    // The release came: the confinement lifted, the pointer put back and shown as the drag's end
    // would. True when the pointer was put back.
    virtual bool releaseArrived() = 0;

    // The drag that confines the pointer now, or null.
    static CPointerGrab* current();
    // A drag begins to confine the pointer (its work at arrival starts anew), or ends to.
    static void setCurrent(CPointerGrab* grab);
    static void forget(const CPointerGrab* grab);
    // The current drag while its work at arrival goes on, or null once it was given up.
    static CPointerGrab* tracked();
    static void giveUp();

    // What the input handled now may do to the system's pointer.
    enum class PointerMode {
        System,           // input as it comes: confine, hide, wrap and put back the pointer
        HandledAtArrival, // waiting input whose pointer work was done as it came: measure only
        LeftAlone,        // waiting input no drag held the pointer for: leave it where the hand is
    };
    static PointerMode pointerMode();
    static void setPointerMode(PointerMode mode);
};

} // namespace qor
