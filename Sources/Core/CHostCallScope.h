// CHostCallScope: marks, for as long as it lives, a call of the plug-in out to its host on the
// calling thread (an edit's begin, its values, its end, a resize, any other callback). A host may
// run the plug-in's windows inside such a call (pump the thread's messages, as some hosts do inside
// their begin edit, automate or end edit). The editor's input is handled as it comes.
//
// Settled calls. The editor's edits wait until the code of the editor that made them has returned
// (runWhenSettled), and leave from there (CAudioInterfaceClient's waiting edits, inside a CSettled
// scope): a call made by that code holds nothing of the editor's half done, so whatever the host
// runs inside it runs as it would after the call. Any other call may come from code of the
// editor's that is still under way below (a command of a view the call's pump could release or
// close): inside it, the editor's own posted calls and timer ticks wait (CUIEventBridge, CTimer;
// isInsideUnsettled).
//
// Before each call begins, the work registered for it on the thread runs (beforeEachCall): the
// link's answers to the command under way reach the editor before the host may run it.
//
// The scope is an entry scope too (CEntryScope). Work that must wait for the call runs at the end
// of the entry scope that made the outermost call (callerDepth): once the code that called the
// host has returned, not later; a call made outside every entry scope holds it until it returns
// itself. Scopes below the caller's may still be under way.
//
// Loops. A loop that the thread's code runs itself (CLoopScope, a system dialog) is a top: the
// calls made below it do not count inside it (they are set aside while it runs), so the input it
// dispatches is handled, and the edits it makes leave, as they would with no call under way.
//
// Threading: the counters and the registered work are the calling thread's own. A thread that
// registers no work (the audio thread) allocates nothing here.
#pragma once

#include "CEntryScope.h"

namespace qor {

class CHostCallScope {
public:
    using Action = CEntryScope::Action;

    CHostCallScope();
    ~CHostCallScope();
    CHostCallScope(const CHostCallScope&) = delete;
    CHostCallScope& operator=(const CHostCallScope&) = delete;

    // A call to the host is under way on this thread.
    static bool isInside();
    // A call to the host that is not settled is under way on this thread.
    static bool isInsideUnsettled();
    // The depth of the entry scope that made the outermost call under way on this thread (for a
    // call made with no entry scope open above the innermost loop: the call's own). Only while
    // isInside().
    static int callerDepth();

    // Runs action(context) once the code of the editor under way has returned: at the end of the
    // entry scope that made the outermost call under way, or of the outermost scope above the
    // innermost loop; or as a loop starts, whichever comes first.
    static void runWhenSettled(Action action, void* context);

    // Runs action(context) as each later call to the host begins on this thread, until forgotten.
    static void beforeEachCall(Action action, void* context);
    static void forgetBeforeEachCall(void* context);

    // Marks, while it lives, code at the current entry scope's depth from which calls to the host
    // leave nothing of the editor's half done.
    class CSettled {
    public:
        CSettled();
        ~CSettled();
        CSettled(const CSettled&) = delete;
        CSettled& operator=(const CSettled&) = delete;

    private:
        int m_previous;
    };

    // The thread's counters, set aside while a loop runs.
    struct CState {
        int calls = 0;
        int unsettledCalls = 0;
        int callerDepth = 1;
        // The entry scope depth of the settled code, -1 without.
        int settledDepth = -1;
    };

private:
    friend class CLoopScope;
    static CState swapState(const CState& state);

    CEntryScope entry;
    bool m_unsettled = false;
};

} // namespace qor
