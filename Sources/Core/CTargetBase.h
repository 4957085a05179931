// CTargetBase: the part of every target (CTarget.h) that does not depend on the class pointed at:
// the configuration, the lookup of the named object and the debug-log lines of a target that names
// nothing.
//
// A target is a member object through which a described object (its holder) links to another
// described object that it does not own. The link is a text: an object path, or the name of one
// of the owner's attributes whose current value is the path. The text is turned into an object at
// every use, so objects created, deleted or replaced since the last use, and a changed attribute
// value, show at once; nothing is resolved in the background.
//
// Everything a target reports goes to the debug log; no target operation returns an error chain.
// Threading: no lock; used by its holder on one thread at a time.
#pragma once

#include "CCheckedObject.h"
#include "CString.h"

namespace qor {

class CObject;

class CTargetBase : public CCheckedObject {
public:
    CTargetBase() = default;
    // Frees the texts; runs nothing and releases no object.
    virtual ~CTargetBase() = default;
    CTargetBase(const CTargetBase&) = delete;
    CTargetBase& operator=(const CTargetBase&) = delete;

    // Switches the not-found lines of every resolution that ends without an object.
    void setReportMissing(bool report) { m_reportMissing = report; }

    CObject* owner() const { return m_owner; }
    const CString& name() const { return m_name; }
    bool isByAttribute() const { return m_byAttribute; }
    const CString& command() const { return m_command; }
    CObject* runner() const { return m_runner; }

protected:
    // The configuration of setup (CTarget.h); runner null means the owner.
    void configure(CObject* owner, const CString& name, bool byAttribute, const CString& command, CObject* runner);
    // The object that the name (or the owner's attribute) names as a path from the owner, of any
    // class; null for an empty path, a path that names nothing or no owner.
    CObject* findNamedObject() const;
    // With reportMissing set and nothing found: "Target object not found: <name>" (by attribute:
    // "Target object not found by attribute: <name>", then "Attribute value: <value>"), then,
    // with an owner, "Owner: <owner's full name>".
    void checkFound(bool found) const;
    // The lines of a required target that is missing: "NULL pointer usage detected!",
    // "Owner: <full name>" (with an owner) and "ObjectName: <name>".
    void reportNullUse() const;
    // Runs the configured command (none: nothing) on the runner without arguments; a chain is
    // logged and deleted.
    void runCommand() const;

    CObject* m_owner = nullptr;
    CString m_command;
    CObject* m_runner = nullptr;
    bool m_byAttribute = false;
    bool m_reportMissing = false;
    CString m_name;

private:
    // The owner's attribute m_name as text; empty without owner or attribute.
    CString attributeText() const;
};

} // namespace qor
