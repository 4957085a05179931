// CAttrMap: the ordered map from attribute name to typed value. It is the attribute store of every
// described object and the argument record of commands, events and notifications ("sender",
// "event-name", "listener", "listener-id", "listener-proc", ...).
//
// Names order and match by CString::compare, so the 8-bit and 16-bit forms of one text are one
// name. Each node owns its key and its value; a value lives inside its node and keeps its address
// until the node is erased, which lets an object link its stored values into its queue of pending
// setters in place.
//
// Threading: no lock; used by the thread that owns the object tree (or the record) at the time.
#pragma once

#include "CAttrValue.h"
#include "CMap.h"
#include "CString.h"

namespace qor {

class CAttrMap : public CMap<CString, CAttrValue> {
public:
    using CMap<CString, CAttrValue>::find;
    using CMap<CString, CAttrValue>::findOrInsert;

    // The value of that name, inserting a new empty value when there is none. Null is the empty
    // name.
    CAttrValue& operator[](const char* name);
    CAttrValue& operator[](const CString& name) { return findOrInsert(name)->value; }

    // The value of that name without inserting, or null.
    CAttrValue* findValue(const CString& name);
    const CAttrValue* findValue(const CString& name) const;
};

} // namespace qor
