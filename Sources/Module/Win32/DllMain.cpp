// The module's entry point, called by the Windows loader with its loader lock held. It only
// translates the loader's reasons: process attach runs start-up and answers false (the load
// fails) when start-up failed; process detach finalises; thread attach and detach do nothing.
#include "Module/CModuleHolder.h"

namespace {

// The loader's reasons (DLL_PROCESS_DETACH, DLL_PROCESS_ATTACH).
constexpr unsigned long kProcessDetach = 0;
constexpr unsigned long kProcessAttach = 1;

} // namespace

extern "C" int __stdcall DllMain(void* module, unsigned long reason, void* reserved)
{
    if (reason == kProcessAttach)
        return qor::moduleProcessAttach(module) ? 1 : 0;
    if (reason == kProcessDetach)
        qor::moduleProcessDetach();
    return 1;
}
