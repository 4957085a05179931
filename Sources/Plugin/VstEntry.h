// What the module's entry point VSTPluginMain does, apart from exporting it: the host calls the
// entry point once per instance it creates, with its callback; the answer is the new effect's
// interface record, or null when the host gave no callback, its version query answers 0, or the
// instance cannot be built (then the fatal error window shows why, and nothing of the instance
// remains). Each module file exports VSTPluginMain and forwards here.
//
// Threading: the host's thread that creates instances; under the floating-point guard.
#pragma once

#include "VstInterface.h"

namespace qor {

vst::AEffect* createVstEffect(vst::HostCallback host);

} // namespace qor
