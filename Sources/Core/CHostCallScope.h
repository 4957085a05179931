// CHostCallScope: marks, for as long as it lives, a call of the plug-in out to its host on the
// calling thread (an edit's begin, its values, its end, a resize, any other callback). A host may
// run the plug-in's windows inside such a call (pump the thread's messages, as some hosts do inside
// their begin edit, automate or end edit); the editor's input that arrives then must not act on an
// edit that is still under way below, so it waits (CInputQueue) until the call has returned.
//
// The scope is an entry scope too (CEntryScope). Work that must wait for the call, the waiting
// input among it, runs at the end of the entry scope that made the outermost call (callerDepth):
// once the code that called the host has returned, not later; a call made outside every entry
// scope holds it until it returns itself.
//
// Threading: the counter is the calling thread's own.
#pragma once

#include "CEntryScope.h"

namespace qor {

class CHostCallScope {
public:
    CHostCallScope();
    ~CHostCallScope();
    CHostCallScope(const CHostCallScope&) = delete;
    CHostCallScope& operator=(const CHostCallScope&) = delete;

    // A call to the host is under way on this thread.
    static bool isInside();
    // The depth of the entry scope that made the outermost call under way on this thread (1 for a
    // call made outside every entry scope: the call's own). Only while isInside().
    static int callerDepth();

private:
    CEntryScope entry;
};

} // namespace qor
