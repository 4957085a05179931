/*
 * Builds the object that carries an instance's shared audio state, reads its visualisation frame
 * rate during init and switches the processing flag under the lock.
 */
#include "CAudioEnv.h"

#include "Core/CObjectClass.h"

namespace qor {

CObject* CAudioEnv::create(CObjectClass* record)
{
    auto* object = new CAudioEnv();
    object->classRecord = record;
    object->commandMap = &record->commands;
    object->pendingSetters = nullptr;
    return object;
}

void CAudioEnv::registerHandlers(CObjectClass* record)
{
    CObject::registerHandlers(record);
}

CErrorTrace* CAudioEnv::init()
{
    if (CErrorTrace* chain = CObject::init())
        return appendError(chain, CString("Sources/Audio/CAudioEnv"), __LINE__, fullName, g_emptyString);
    // Reached only when the base init returned no error, so a failed init leaves vizFps at 0.
    vizFps = getAttrDouble(CString("viz-fps"));
    return nullptr;
}

void CAudioEnv::setActive(bool active)
{
    CCriticalSection::CScope scope(lock);
    isActive = active ? 1 : 0;
}

} // namespace qor
