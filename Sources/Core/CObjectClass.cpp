#include "CObjectClass.h"

#include "CErrorTrace.h"

namespace qor {

void CObjectClass::registerAttribute(const CString& name, CAttrSetter setter)
{
    setters.findOrInsert(name)->value = setter;
}

void CObjectClass::registerCommand(const CString& name, CCommandHandler handler)
{
    CCommandRecord& record = commands.findOrInsert(name)->value;
    record.handler = handler;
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
