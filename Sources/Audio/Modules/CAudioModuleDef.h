// CAudioModuleDef<P>: the definition of a processing module whose process is P, the class that a
// factory tag creates ("audio:modGain", "audio:modNode" and so on). It adds nothing to
// CAudioProcessDefBase but the create function and newProcess; every module definition but the
// latency uniformer's (which reads an attribute of its own) is one.
//
// Threading: as CAudioProcessDefBase.
#pragma once

#include "Audio/Processes/CAudioProcessDefBase.h"
#include "Core/CObjectClass.h"

namespace qor {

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
