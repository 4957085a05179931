// The native test vehicle (libLYR-305.so): its only export, the VST 2.4 entry point, and its
// start-up and shut-down. Start-up runs once, at the first entry-point call, not in an ELF
// constructor: the shared object's constructors run in link order, this file's before the static
// objects of the libraries it links (the settings stores among them), which start-up uses. Shut-down
// is the ELF destructor, which runs before those objects are destroyed. A failed start-up makes
// every entry-point call answer null (the instance finds no application object).
#include "Plugin/VstEntry.h"
#include "Module/CModuleHolder.h"

#include <mutex>

namespace {

std::once_flag g_started;

__attribute__((destructor)) void moduleUnloaded()
{
    qor::moduleProcessDetach();
}

} // namespace

extern "C" __attribute__((visibility("default"))) qor::vst::AEffect* VSTPluginMain(qor::vst::HostCallback host)
{
    std::call_once(g_started, [] { qor::moduleProcessAttach(nullptr); });
    return qor::createVstEffect(host);
}
