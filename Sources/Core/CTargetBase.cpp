/*
 * Looks up the object a target names and logs what goes wrong. The text kept by configure is used
 * as a path directly or, by attribute, as the key whose current value is the path; the lookup and
 * the log lines both read that value afresh. An object that is found goes back to the caller and
 * is not stored here.
 */
#include "CTargetBase.h"

#include "CErrorTrace.h"
#include "CLogListener.h"
#include "CObject.h"

namespace qor {

namespace {

// One debug-log line: the label and the text narrowed to 8 bits (a 16-bit character keeps its low
// byte).
void logLabelled(const char* label, const CString& text)
{
    CString line(label);
    CString narrow(text);
    // Narrows the copy, so the caller's string keeps its width.
    narrow.toNarrow();
    line.append(narrow);
    logLine(line);
}

} // namespace

void CTargetBase::configure(CObject* owner, const CString& name, bool byAttribute, const CString& command,
                            CObject* runner)
{
    m_command.assign(command);
    m_runner = runner != nullptr ? runner : owner;
    m_byAttribute = byAttribute;
    m_owner = owner;
    m_name.assign(name);
}

CString CTargetBase::attributeText() const
{
    if (m_owner == nullptr)
        return CString();
    const CAttrValue* value = m_owner->attributes.findValue(m_name);
    return value != nullptr ? value->toString() : CString();
}

CObject* CTargetBase::findNamedObject() const
{
    if (m_owner == nullptr)
        return nullptr;
    if (!m_byAttribute)
        return m_owner->findObjectByPath(m_name);
    return m_owner->findObjectByPath(attributeText());
}

void CTargetBase::checkFound(bool found) const
{
    if (!m_reportMissing || found)
        return;
    logLabelled(m_byAttribute ? "Target object not found by attribute: " : "Target object not found: ", m_name);
    // The name line above needs no owner; the lines below read from it.
    if (m_owner == nullptr)
        return;
    if (m_byAttribute)
        logLabelled("Attribute value: ", attributeText());
    logLabelled("Owner: ", m_owner->fullName);
}

void CTargetBase::reportNullUse() const
{
    logLine(CString("NULL pointer usage detected!"));
    if (m_owner != nullptr)
        logLabelled("Owner: ", m_owner->fullName);
    logLabelled("ObjectName: ", m_name);
}

void CTargetBase::runCommand() const
{
    if (m_command.isEmpty() || m_runner == nullptr)
        return;
    // The chain belongs to this function once runEvent returns it, so it is deleted after logging.
    CErrorTrace* error = m_runner->runEvent(m_command);
    if (error == nullptr)
        return;
    logErrors(error);
    delete error;
}

} // namespace qor
