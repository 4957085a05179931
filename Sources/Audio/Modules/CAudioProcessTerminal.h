// CAudioProcessTerminal<T>: the process of a terminal module whose module class is T (a
// CAudioModule; see CAudioModule.h for what T provides). Everything that does not depend on T is
// CAudioProcessTerminalBase's; this template constructs T, runs T's hooks and runs T's signal
// processing in the sub-block loop.
//
// The definition of such a module is CAudioModuleDef<CAudioProcessTerminal<T>> (CAudioModuleDef.h).
//
// A module is declared as
//   class CModXModule : public CAudioModule { ... };
//   using CModX = CAudioProcessTerminal<CModXModule>;
//   using CModXDef = CAudioModuleDef<CModX>;
// with one factory row QOR_FACTORY_CLASS("audio:modX", CModXDef).
//
// Threading: the thread that processes the graph (processes); definitions as CAudioProcessDefBase.
#pragma once

#include "CAudioModuleDef.h"
#include "CAudioProcessTerminalBase.h"

#include <algorithm>

namespace qor {

template <class T>
class CAudioProcessTerminal : public CAudioProcessTerminalBase {
public:
    // Per sub-block: every module of terminals runs T::processSubBlock over the sub-block's frames,
    // then fades are mixed, outputs published and the clock advanced. Without modules the sub-block
    // only advances the clock.
    void process() override
    {
        while (beginSubBlock()) {
            const int count = terminals.count();
            for (int i = 0; i < count; ++i) {
                T* module = static_cast<T*>(terminals.get(i));
                module->frames = subBlockFrames;
                module->processSubBlock();
            }
            finishSubBlock();
            if (endSubBlock())
                break;
        }
    }

protected:
    CAudioModule* newModule() override { return new T(); }
    void configureModule(CAudioModule* module) override { static_cast<T*>(module)->configure(); }
    void updateModule(CAudioModule* module) override { static_cast<T*>(module)->update(); }
    void flushModule(CAudioModule* module) override { static_cast<T*>(module)->flushState(); }
    int32_t moduleEntryLimit() const override { return std::min(T::kMaxEntries, CAudioModule::kMaxEntries); }
};

} // namespace qor
