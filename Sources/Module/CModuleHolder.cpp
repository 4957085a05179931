/*
 * Ties the application's lifetime to one process-wide holder: attach creates it and runs start-up,
 * and detach deletes it, which finalises the application.
 */
#include "CModuleHolder.h"

#include "AppInit.h"

#include "Core/CErrorTrace.h"
#include "Core/CFloatGuard.h"
#include "Core/Platform/PlatformSystem.h"

namespace qor {

namespace {

CModuleHolder* g_holder = nullptr;

} // namespace

CModuleHolder::~CModuleHolder()
{
    CFloatGuard guard;
    finalizeApplication();
}

bool moduleProcessAttach(void* moduleHandle)
{
    return moduleProcessAttach(moduleHandle, productStartupSteps());
}

bool moduleProcessAttach(void* moduleHandle, const CStartupSteps& steps)
{
    platform::setModuleInstance(moduleHandle);
    // Made before start-up runs, so that a failure has a place to be recorded and detach still has
    // something to delete.
    g_holder = new CModuleHolder();
    CErrorTrace* chain = runStartup(steps);
    if (chain != nullptr) {
        showFatalErrorWindow(chain);
        g_holder->startupFailed = true;
    }
    return !g_holder->startupFailed;
}

void moduleProcessDetach()
{
    delete g_holder;
    g_holder = nullptr;
}

CModuleHolder* moduleHolder()
{
    return g_holder;
}

} // namespace qor
