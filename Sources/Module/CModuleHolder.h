// CModuleHolder: made when the module is attached to a process and deleted when it is detached.
// It records whether start-up failed; deleting it finalises the application (under the
// floating-point guard) when start-up made one. The state start-up built otherwise stays until
// the run time's exit-time destructors.
//
// moduleProcessAttach and moduleProcessDetach are what the platform's module entry point does on
// process attach and detach; they are kept apart from the entry point so that they run in tests.
//
// Threading: the loading thread, under the platform loader's lock. Start-up creates no thread and
// waits for none; the fatal error window of a failed start-up runs its message loop on this same
// thread, which the loader's lock does not block.
#pragma once

#include "Core/CCheckedObject.h"

namespace qor {

struct CStartupSteps;

class CModuleHolder : public CCheckedObject {
public:
    CModuleHolder() = default;
    // Finalises the application when there is one, under the floating-point guard.
    ~CModuleHolder();
    CModuleHolder(const CModuleHolder&) = delete;
    CModuleHolder& operator=(const CModuleHolder&) = delete;

    bool startupFailed = false;
};

// Process attach: stores the module's handle for the platform layer, makes the holder and runs
// start-up (the product's steps, or the given ones). A failure is shown in the fatal error window
// (which also logs and deletes the chain) and returns false, which fails the load.
bool moduleProcessAttach(void* moduleHandle);
bool moduleProcessAttach(void* moduleHandle, const CStartupSteps& steps);

// Process detach: deletes the holder when there is one. The module's handle is kept: the window
// classes are unregistered under it by the exit-time destructors, which run after the detach.
void moduleProcessDetach();

// The holder while the module is attached (also after a failed start-up); null otherwise.
CModuleHolder* moduleHolder();

} // namespace qor
