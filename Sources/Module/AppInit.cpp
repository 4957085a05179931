/*
 * Runs process start-up from a table of steps and holds the one application pointer. AppInit hands
 * the product's table to runStartup, which goes from the processor check through process-wide
 * state and the window classes to the application object, returning an error chain at the first
 * failure. finalizeApplication serves both a failed application start and a later shutdown.
 */
#include "AppInit.h"

#include "FactoryTable.h"
#include "Kernels/Dispatch.h"

#include "Audio/Modules/NoiseSeed.h"
#include "Core/CApplication.h"
#include "Core/CErrorTrace.h"
#include "Core/CFloatGuard.h"
#include "Core/CSystem.h"
#include "Core/CTimerClass.h"
#include "Core/CWindowClass.h"
#include "Core/EmbeddedResource.h"
#include "Core/ProcessorFeatures.h"
#include "Core/Platform/PlatformSync.h"
#include "Core/UiScale.h"
#include "UI/Window/CFileDialogClass.h"
#include "UI/Window/CWindowProc.h"

namespace qor {

namespace {

constexpr const char kSourcePath[] = "Sources/Core/Application";

CApplication* g_application = nullptr;

// The caller passes its own __LINE__, since one taken here would give the same line for every
// failure.
[[nodiscard]] CErrorTrace* passUp(CErrorTrace* chain, int line)
{
    return appendError(chain, CString(kSourcePath), line, g_emptyString, g_emptyString);
}

// Steps 6 to 8: the window classes. A failure leaves the classes made before registered.
[[nodiscard]] CErrorTrace* registerWindowClasses()
{
    if (CErrorTrace* chain = CTimerClass::processClass().init(CString(kVstClassPrefix)))
        return passUp(chain, __LINE__);
    if (CErrorTrace* chain = CWindowClass::processClasses().init(CString(kUiClassPrefix), CWindowProc::uiWindowProc))
        return passUp(chain, __LINE__);
    if (CErrorTrace* chain = CFileDialogClass::processClass().init(CString(kVstClassPrefix)))
        return passUp(chain, __LINE__);
    return nullptr;
}

} // namespace

bool processorHasSse2()
{
    constexpr uint32_t kLeaf1EdxSse2 = 1u << 26;
    return (processorCpuid(1, 0).edx & kLeaf1EdxSse2) != 0;
}

const CStartupSteps& productStartupSteps()
{
    // Built on the first call and kept for the rest of the process, so the returned reference
    // stays valid.
    static const CStartupSteps steps{processorHasSse2, initCpuDispatchLevel, qorFactoryTable, qorEmbeddedResources};
    return steps;
}

CErrorTrace* AppInit()
{
    return runStartup(productStartupSteps());
}

CErrorTrace* runStartup(const CStartupSteps& steps)
{
    if (!steps.hasSse2())
        return appendError(nullptr, CString(kSourcePath), __LINE__, g_emptyString,
                           CString("@qorstr_AppInit_NoSSE2 SSE2 instruction set is required, but is "
                                   "not available on this computer."));

    CFloatGuard guard;
    initModulePath();
    steps.selectDispatchLevel(); // its status cannot stop start-up
    seedNoiseCounter(static_cast<int32_t>(platform::tickCount()));
    // Set before the window classes and the application are made, so code they run finds the
    // factor read and not the initial 1.0.
    readUiScale(uiScale);
    if (CErrorTrace* chain = registerWindowClasses())
        return chain;

    // Stored before init runs, so finalizeApplication can reach the object when init fails;
    // currentApplication already returns it during init.
    g_application = new CApplication();
    if (CErrorTrace* chain = g_application->init(steps.factoryTable, steps.resources)) {
        finalizeApplication();
        return chain;
    }
    return nullptr;
}

CApplication* currentApplication()
{
    return g_application;
}

void finalizeApplication()
{
    if (g_application == nullptr)
        return;
    // The pointer is cleared only after finalize returns, so currentApplication still gives the
    // object meanwhile; the null test above makes a second call do nothing.
    g_application->finalize();
    g_application = nullptr;
}

} // namespace qor
