/*
 * Fills a class record's two name maps on first use and answers lookups in them. A pending
 * function runs under one process-wide lock and calls the register methods on the same record. The
 * find methods take no lock, so the record must be complete before they are called.
 */
#include "CObjectClass.h"

#include "CErrorTrace.h"

#include <mutex>

namespace qor {

namespace {

// One lock for every record's first registration: registrations are short and run once each, and
// a registration function may fill its base class's names but never looks up another tag.
std::mutex& registrationLock()
{
    static std::mutex lock;
    return lock;
}

} // namespace

void CObjectClass::setPendingRegistration(CClassRegistration registration)
{
    m_pending.store(registration, std::memory_order_release);
}

void CObjectClass::runPendingRegistration()
{
    std::lock_guard<std::mutex> guard(registrationLock());
    // Read again under the lock: if two threads both saw a pending function, the second finds null
    // here and does not fill twice.
    const CClassRegistration registration = m_pending.load(std::memory_order_acquire);
    if (registration == nullptr)
        return;
    registration(this);
    // Cleared only after the fill, so a thread that reads null in completeRegistration and skips
    // the lock also sees the filled maps.
    m_pending.store(nullptr, std::memory_order_release);
}

void CObjectClass::registerAttribute(const CString& name, CAttrSetter setter)
{
    setters.findOrInsert(name)->value = setter;
}

void CObjectClass::registerCommand(const CString& name, CCommandHandler handler)
{
    CCommandRecord& record = commands.findOrInsert(name)->value;
    record.handler = handler;
    // A name rebound from an argument handler must lose its old pointer and flag.
    record.argsHandler = nullptr;
    record.takesArgs = 0;
}

void CObjectClass::registerCommandWithArgs(const CString& name, CCommandArgsHandler handler)
{
    CCommandRecord& record = commands.findOrInsert(name)->value;
    record.handler = nullptr;
    record.argsHandler = handler;
    record.takesArgs = 1;
}

CAttrSetter CObjectClass::findSetter(const CString& name) const
{
    const CAttrSetterMap::CNode* node = setters.find(name);
    return node != nullptr ? node->value : nullptr;
}

const CCommandRecord* CObjectClass::findCommand(const CString& name) const
{
    const CCommandMap::CNode* node = commands.find(name);
    return node != nullptr ? &node->value : nullptr;
}

CErrorTrace* passUpFromClassOperation(CErrorTrace* chain, const char* sourcePath, int line)
{
    if (chain == nullptr)
        return nullptr;
    return appendError(chain, CString(sourcePath), line, g_emptyString, g_emptyString);
}

} // namespace qor
