/*
 * Creates surface objects for a class record and passes handler registration straight to the
 * events base, since this class registers no attributes or commands of its own.
 */
#include "CControlSurface.h"

#include "Core/CObjectClass.h"

namespace qor {

CObject* CControlSurface::create(CObjectClass* record)
{
    auto* object = new CControlSurface();
    object->classRecord = record;
    object->commandMap = &record->commands;
    object->pendingSetters = nullptr;
    return object;
}

void CControlSurface::registerHandlers(CObjectClass* record)
{
    CControlSurfaceEvents::registerHandlers(record);
}

CControlSurface::~CControlSurface() = default;

} // namespace qor
