// CEntryScope: marks, for as long as it lives, a call from outside into the object trees of the
// calling thread: a window procedure, a timer's or the event bridge's delivery, the host's idle
// call to the editor. Such calls can reach the host (an edit's begin, its values, its end), and a
// host may, inside those callbacks, close the editor whose code is still on the stack below. Work
// that must not run then (destroying a tree whose objects the calls below are still using) is
// deferred and runs when a scope of the thread ends, in the order it was deferred, itself inside
// that scope, so that what it calls in turn is deferred behind it:
//   runWhenReturned  when the code under way has returned (a closed editor's trees; see Loops);
//   runAtEndOf       when the scope at a given depth ends (the callers above it have returned,
//                    those at and below it not yet), for work that must wait for one caller only.
//
// Loops. Code of the thread may run a message loop of its own (a system dialog, CLoopScope); the
// code that runs it holds nothing half done, so for work that waits only until the editor's code
// has returned (CHostCallScope::runWhenSettled) the loop is the top: the scopes opened inside it
// count from its depth (topDepth), and such work deferred before the loop runs as it starts.
// runWhenReturned, the way a closed editor's trees wait, waits only for the code that is under
// way: a scope that runs a loop (the system dialog's, whose runner is the dialog service's code)
// holds nothing of anybody's while it runs, so the work runs at the end of the outermost scope
// that does not run a loop, or at once when every scope open runs one (what one editor closed
// inside another editor's dialog leaves goes at once). Work asked for before a loop starts, in a
// scope under way below it, is not run as the loop starts: that scope's code is still on the stack.
//
// Threading: the counters and the deferred work are the calling thread's own. A thread that defers
// nothing allocates nothing here.
#pragma once

namespace qor {

class CEntryScope {
public:
    using Action = void (*)(void* context);

    CEntryScope();
    // Runs the work deferred to this scope's depth or deeper.
    ~CEntryScope();
    CEntryScope(const CEntryScope&) = delete;
    CEntryScope& operator=(const CEntryScope&) = delete;

    // A scope is open on this thread.
    static bool isInside();
    // How many scopes are open on this thread (the depth of the innermost, 0 outside all).
    static int depth();
    // The depth at which the innermost loop runs (0 without a loop).
    static int topDepth();
    // A scope is open above the innermost loop (or above nothing): code of the editor's is under way.
    static bool isAboveTop();
    // Runs action(context) once the code under way on this thread has returned: when the outermost
    // scope that runs no loop ends; at once (inside a scope of its own) when there is none.
    static void runWhenReturned(Action action, void* context);
    // Runs action(context) when the scope at that depth ends (at once outside every scope; a depth
    // deeper than the innermost scope's counts as the innermost's, one below 1 as the outermost's).
    static void runAtEndOf(int depth, Action action, void* context);
    // runAtEndOf, or as a loop starts when atLoop is set, whichever comes first.
    static void deferTo(int depth, Action action, void* context, bool atLoop);
    // Drops the work deferred for context (an owner that goes before it ran).
    static void forget(void* context);

private:
    friend class CLoopScope;
    // The scopes open on the thread form a chain from the innermost out.
    CEntryScope* m_outer;
    // The loops this scope's code runs (CLoopScope): while one runs, nothing of its own is under way.
    int m_loops = 0;

    // Makes the current depth the top and runs the work deferred to run as a loop starts; returns
    // the top before.
    static int enterLoop();
    static void leaveLoop(int previousTop);
};

} // namespace qor
