// CAttrDoubler ("core:attr-doubler"): copies its own attribute "value", each time it is set, into
// the attribute named by "attr" on one or more target objects. With "value" bound live to another
// object's attribute ("{*/^ height}") the targets follow that attribute under another name; the
// editor uses it to make a scrolling area's "scroller-height" follow the height of its content.
//
// Attributes read at init: "target" (object paths from the doubler, separated by blanks; the order
// is the order of copying) and "attr" (kept as it is then; later changes are not followed).
// Registered names: the command "release-child-bridged" and the attribute "value".
//
// Targets are resolved once, at init, and are not owned: they must outlive the doubler (in the
// editor they are its ancestors). Before init the target list is empty and setting "value" writes
// nothing; a doubler read from a description makes its first copy in postInit.
//
// Threading: the thread of the doubler's tree.
#pragma once

#include "CObject.h"
#include "CPtrArray.h"
#include "CString.h"

namespace qor {

class CAttrDoubler : public CObject {
public:
    CAttrDoubler() = default;
    ~CAttrDoubler() override = default;

    // The create and registration functions of "core:attr-doubler".
    static CObject* create(CObjectClass* record);
    static void registerHandlers(CObjectClass* record);

    // CObject::init, then the targets and the attribute name. Fails with "No target objects
    // specified." when "target" holds no path and with "Target object '%1' not found." for the
    // first path that names nothing (the targets found before it stay in the list).
    [[nodiscard]] CErrorTrace* init() override;

    // Setter of "value": writes the doubler's "value", as text, to attrName on each target in
    // order, each target typing it and running its own setter at once. The first failing target
    // ends the copy (the later ones are not written) and its chain is returned.
    [[nodiscard]] virtual CErrorTrace* attrValue(CAttrValue& value);

    // The resolved targets (CObject*, not owned) and the name written on them.
    const CPtrArray& targets() const { return m_targets; }
    const CString& attrName() const { return m_attrName; }

private:
    CPtrArray m_targets;
    CString m_attrName;
};

} // namespace qor
