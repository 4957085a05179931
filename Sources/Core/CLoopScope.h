// CLoopScope: marks, for as long as it lives, a message loop that code of the calling thread runs
// itself (a system file or folder dialog, which dispatches the thread's messages until it closes).
// The code that runs the loop holds nothing half done, so the loop is a top: the input it
// dispatches is handled as input outside every call, and the editor's edits made there leave once
// the message that made them has been handled, as they would with no loop.
//   - Entry scopes opened inside count from the loop's depth (CEntryScope::topDepth); work deferred
//     with CHostCallScope::runWhenSettled before the loop (edits that still wait) runs as it starts.
//   - Calls to the host under way below the loop are set aside while it runs (CHostCallScope).
//   - A closed editor's trees wait for the code under way (CEntryScope::runWhenReturned): not for
//     the scope that runs the loop, whose own code does nothing until the loop has ended, but for
//     any scope below it whose code is under way (asked for there, they wait for its end, loop or
//     no loop).
//
// Threading: the calling thread's own; loops nest.
#pragma once

#include "CHostCallScope.h"

namespace qor {

class CLoopScope {
public:
    CLoopScope();
    ~CLoopScope();
    CLoopScope(const CLoopScope&) = delete;
    CLoopScope& operator=(const CLoopScope&) = delete;

private:
    CHostCallScope::CState m_calls;
    int m_previousTop = 0;
};

} // namespace qor
