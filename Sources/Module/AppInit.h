// Start-up of the module: everything that must exist once per process, made when the module is
// attached, in this order: the SSE2 check (without SSE2 nothing else is done), the floating-point
// guard (left on every way out), the module's path, the kernels' processor level, the UI scale,
// the window classes of the timers ("Halvorn LYR-305 vst Timer"), the editor and the bridges
// ("Halvorn LYR-305 UIWindow", "Halvorn LYR-305 Bridge") and the file dialogs ("Halvorn LYR-305
// vst FileDialog"), then the application object with its class registry, resource directory and
// shared tree. A failing window class or application start-up returns its chain; the classes
// registered before stay registered, and a failed application is finalised.
//
// Threading: runs on the loading thread, before any other call into the module.
#pragma once

#include <cstdint>

namespace qor {

class CApplication;
class CErrorTrace;
struct CFactoryEntry;
struct EmbeddedResource;

// What start-up works with; AppInit uses productStartupSteps(). Tests replace the processor probe,
// the tables or the dispatch selection.
struct CStartupSteps {
    bool (*hasSse2)();
    int32_t (*selectDispatchLevel)();
    const CFactoryEntry* factoryTable;
    const EmbeddedResource* resources;
};

// The product's steps: the processor's CPUID, the kernels' dispatch selection, the product's
// factory table and its embedded resources.
const CStartupSteps& productStartupSteps();

// Start-up with the product's steps; null on success.
[[nodiscard]] CErrorTrace* AppInit();
// Start-up with the given steps.
[[nodiscard]] CErrorTrace* runStartup(const CStartupSteps& steps);

// The application object after a successful start-up; null before, after a failed start-up and
// after finalizeApplication.
CApplication* currentApplication();
// Finalises the application object, when there is one, and forgets it.
void finalizeApplication();

// Whether the processor has SSE2 (CPUID leaf 1, EDX bit 26), asked through the CPUID source of
// Core/ProcessorFeatures.h.
bool processorHasSse2();

// The window-class name prefixes: timers and file dialogs, then editor windows and bridges.
constexpr const char* kVstClassPrefix = "Halvorn LYR-305 vst ";
constexpr const char* kUiClassPrefix = "Halvorn LYR-305 ";

} // namespace qor
