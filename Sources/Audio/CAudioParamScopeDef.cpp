/*
 * Reads one parameter's name and two optional flags from attributes. Each flag is kept as a pair,
 * whether it was given and what it says, so that a reader can tell an explicit false from no
 * setting.
 */
#include "CAudioParamScopeDef.h"

#include "Core/CObjectClass.h"

namespace qor {

namespace {

const CString kParamNameAttr(CString::ConstantTag{}, "param-name");
const CString kGroup0Attr(CString::ConstantTag{}, "is-group0");
const CString kElement0Attr(CString::ConstantTag{}, "is-element0");

// An optional flag: given when its text is not empty; true only for exactly "1" or "true".
void readOptionalFlag(const CString& text, bool& given, bool& value)
{
    // Three outcomes: "" gives (false, false), "1" gives (true, true), and other text such as "0"
    // or "TRUE" gives (true, false), which counts as an explicit false and not as an error.
    given = !text.isEmpty();
    value = given && (text.equals("1") || text.equals("true"));
}

} // namespace

CObject* CAudioParamScopeDef::create(CObjectClass* record)
{
    auto* object = new CAudioParamScopeDef();
    object->classRecord = record;
    object->commandMap = &record->commands;
    object->pendingSetters = nullptr;
    return object;
}

void CAudioParamScopeDef::registerHandlers(CObjectClass* record)
{
    CObject::registerHandlers(record);
}

CErrorTrace* CAudioParamScopeDef::init()
{
    if (CErrorTrace* chain = CObject::init())
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    paramName = getAttr(kParamNameAttr);
    if (paramName.isEmpty())
        return appendError(nullptr, QOR_HERE, fullName,
                           "@qorstr_CAudioParamScopeDef_init_InvalidParamName Invalid parameter name specified.");
    readOptionalFlag(getAttr(kGroup0Attr), hasGroup0, isGroup0);
    readOptionalFlag(getAttr(kElement0Attr), hasElement0, isElement0);
    return nullptr;
}

} // namespace qor
