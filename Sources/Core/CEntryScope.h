// CEntryScope: marks, for as long as it lives, a call from outside into the object trees of the
// calling thread: a window procedure, a timer's or the event bridge's delivery, the host's idle
// call to the editor. Such calls can reach the host (an edit's begin, its values, its end), and a
// host may, inside those callbacks, close the editor whose code is still on the stack below. Work
// that must not run then (destroying a tree whose objects the calls below are still using) is
// deferred and runs when a scope of the thread ends, in the order it was deferred, itself inside
// that scope, so that what it calls in turn is deferred behind it:
//   runOutside     when the outermost scope ends (every caller below has returned);
//   runAtEndOf     when the scope at a given depth ends (the callers above it have returned, those
//                  at and below it not yet), for work that must wait for one caller only.
//
// Threading: the counter and the deferred work are the calling thread's own.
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
    // Runs action(context) now when no scope is open on this thread, else when the outermost ends.
    static void runOutside(Action action, void* context);
    // Runs action(context) when the scope at that depth ends (at once outside every scope; a depth
    // deeper than the innermost scope's counts as the innermost's, one below 1 as the outermost's).
    static void runAtEndOf(int depth, Action action, void* context);
    // Drops the work deferred for context (an owner that goes before it ran).
    static void forget(void* context);
};

} // namespace qor
