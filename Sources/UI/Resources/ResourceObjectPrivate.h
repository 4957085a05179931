// The file step the resource objects share: "file" names a data set to load (an embedded resource
// of exactly that name, else a file).
#pragma once

#include "Core/CAttrValue.h"
#include "Core/CDataSet.h"
#include "Core/CErrorTrace.h"
#include "Core/CObject.h"

namespace qor {

// Loads a new T from the resource that value names and, on success, replaces held by it (deleting
// the previous one). Nothing happens on a read-only owner or for an empty name. On a load failure
// the new data set is deleted, held stays and the load's chain is returned for the caller to add its
// own location.
template <class T>
CErrorTrace* loadDataSetFile(const CObject& owner, T*& held, const CAttrValue& value)
{
    if (owner.readOnly)
        return nullptr;
    const CString& name = value.toString();
    if (name.isEmpty())
        return nullptr;
    T* loaded = new T();
    if (CErrorTrace* chain = loaded->load(name)) {
        delete loaded;
        return chain;
    }
    delete held;
    held = loaded;
    return nullptr;
}

} // namespace qor
