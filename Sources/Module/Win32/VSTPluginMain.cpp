// The module's only export, the VST 2.4 entry point (linked with --exclude-all-symbols, so it is
// exported explicitly). Start-up ran in DllMain before any host can call it.
#include "Plugin/VstEntry.h"

extern "C" __declspec(dllexport) qor::vst::AEffect* VSTPluginMain(qor::vst::HostCallback host)
{
    return qor::createVstEffect(host);
}
