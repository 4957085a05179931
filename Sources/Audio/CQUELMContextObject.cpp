/*
 * Ties the lifetime of a kernel context to an object in the instance tree. Creation only builds
 * and labels the object, init adds the context, and detach deletes it.
 */
#include "Audio/CQUELMContextObject.h"

namespace qor {

CObject* CQUELMContextObject::create(CObjectClass* record)
{
    CQUELMContextObject* object = new CQUELMContextObject();
    object->classRecord = record;
    object->commandMap = &record->commands;
    object->pendingSetters = nullptr;
    return object;
}

void CQUELMContextObject::registerHandlers(CObjectClass* record)
{
    CObject::registerHandlers(record);
}

CQUELMContextObject::~CQUELMContextObject()
{
    delete m_context;
}

CErrorTrace* CQUELMContextObject::init()
{
    CErrorTrace* error = CObject::init();
    if (error != nullptr)
        return appendError(error, QOR_HERE, fullName, g_emptyString);
    // A repeated init keeps the existing context, so handles taken from it stay valid.
    if (m_context == nullptr)
        m_context = new CQUELMContext();
    return nullptr;
}

void CQUELMContextObject::detach()
{
    CObject::detach();
    delete m_context; // destroys the context: runs it, deletes its workspaces, frees its buffers
    // The destructor's delete then does nothing.
    m_context = nullptr;
}

} // namespace qor
