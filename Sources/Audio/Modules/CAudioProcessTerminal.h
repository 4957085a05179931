// CAudioProcessTerminal<T>: the process of a terminal module whose module class is T (a
// CAudioModule; see CAudioModule.h for what T provides). Everything that does not depend on T is
// CAudioProcessTerminalBase's; this template constructs T, runs T's hooks and runs T's signal
// processing in the sub-block loop.
//
// CAudioModuleDef<P>: the definition of a module whose process is P, the class that a factory tag
// creates ("audio:modGain" and so on). It adds nothing to CAudioProcessDefBase but the create
// function and newProcess.
//
// A module is declared as
//   class CModXModule : public CAudioModule { ... };
//   using CModX = CAudioProcessTerminal<CModXModule>;
//   using CModXDef = CAudioModuleDef<CModX>;
// with one factory row QOR_FACTORY_CLASS("audio:modX", CModXDef).
//
// Threading: the thread that processes the graph (processes); definitions as CAudioProcessDefBase.
#pragma once

#include "CAudioProcessTerminalBase.h"

#include "Audio/Processes/CAudioProcessDefBase.h"
#include "Core/CObjectClass.h"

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

template <class P>
class CAudioModuleDef : public CAudioProcessDefBase {
public:
    static CObject* create(CObjectClass* record)
    {
        auto* object = new CAudioModuleDef();
        object->classRecord = record;
        object->commandMap = &record->commands;
        object->pendingSetters = nullptr;
        return object;
    }
    static void registerHandlers(CObjectClass* record) { CAudioProcessDefBase::registerHandlers(record); }

    CAudioProcessBase* newProcess() override { return new P(); }
};

} // namespace qor
