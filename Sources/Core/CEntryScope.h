// CEntryScope: marks, for as long as it lives, a call from outside into the object trees of the
// calling thread: a window procedure, a timer's or the event bridge's delivery, the host's idle
// call to the editor. Such calls can reach the host (an edit's begin, its values, its end), and a
// host may, inside those callbacks, close the editor whose code is still on the stack below. Work
// that must not run then (destroying a tree whose objects the calls below are still using) is
// deferred with runOutside and runs when the outermost scope of the thread ends, in the order it
// was deferred, itself inside a scope, so that what it calls in turn is deferred behind it.
//
// Threading: the counter and the deferred work are the calling thread's own.
#pragma once

namespace qor {

class CEntryScope {
public:
    using Action = void (*)(void* context);

    CEntryScope();
    // The outermost scope runs the work deferred meanwhile.
    ~CEntryScope();
    CEntryScope(const CEntryScope&) = delete;
    CEntryScope& operator=(const CEntryScope&) = delete;

    // A scope is open on this thread.
    static bool isInside();
    // Runs action(context) now when no scope is open on this thread, else when the outermost ends.
    static void runOutside(Action action, void* context);
    // Drops the work deferred for context (an owner that goes before it ran).
    static void forget(void* context);
};

} // namespace qor
