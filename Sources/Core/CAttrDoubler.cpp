/*
 * Looks up its target objects once, in init, and from then on passes text along: setting "value"
 * on the doubler reaches attrValue through the class record, and attrValue writes the text to the
 * targets with setAttributeText. The target list and the attribute name are filled by init and
 * only read after it. A failing target's error chain goes back through the setter call.
 */
#include "CAttrDoubler.h"

#include "CErrorTrace.h"
#include "CObjectClass.h"
#include "CStringArray.h"

namespace qor {

namespace {

constexpr const char kSourcePath[] = "Sources/Core/CAttrDoubler";

} // namespace

CObject* CAttrDoubler::create(CObjectClass* record)
{
    CAttrDoubler* object = new CAttrDoubler();
    // callAttrSetter looks setters up through classRecord; while it is null, setting "value"
    // stores the text but runs no setter, so nothing is copied.
    object->classRecord = record;
    object->commandMap = &record->commands;
    object->pendingSetters = nullptr;
    return object;
}

void CAttrDoubler::registerHandlers(CObjectClass* record)
{
    CObject::registerHandlers(record);
    record->registerAttribute("value", QOR_ATTR_SETTER(CAttrDoubler, attrValue, kSourcePath));
}

CErrorTrace* CAttrDoubler::init()
{
    if (CErrorTrace* chain = CObject::init())
        return appendError(chain, CString(kSourcePath), __LINE__, fullName, g_emptyString);

    CStringArray words;
    getAttr(CString("target")).split(words, ' ', true);
    if (words.isEmpty())
        return appendError(nullptr, CString(kSourcePath), __LINE__, fullName,
                           CString("@qorstr_CAttrDoubler_init_NoTargets No target objects specified."));
    for (int i = 0; i < words.count(); ++i) {
        CObject* target = findObjectByPath(words[i]);
        if (target == nullptr)
            return appendError(nullptr, CString(kSourcePath), __LINE__, fullName,
                               CString("@qorstr_CAttrDoubler_init_TargetNotFound Target object '%1' "
                                       "not found."),
                               words[i]);
        m_targets.append(target);
    }
    m_attrName = getAttr(CString("attr"));
    return nullptr;
}

CErrorTrace* CAttrDoubler::attrValue(CAttrValue& value)
{
    for (int i = 0; i < m_targets.count(); ++i) {
        // Read afresh for each target: a target's setter may have set this doubler's value again.
        const CString text(getAttr(CString("value")));
        CObject* target = m_targets.getAs<CObject>(i);
        // The final true runs the target's setter inside this call, so its error is known here and
        // can end the loop.
        if (CErrorTrace* chain = target->setAttributeText(m_attrName, text, true))
            return appendError(chain, CString(kSourcePath), __LINE__, g_emptyString, g_emptyString);
    }
    return nullptr;
}

} // namespace qor
