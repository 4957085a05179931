// The file step the resource objects share: "file" names a data set to load (an embedded resource
// of exactly that name, else a file).
//
// Deferred data sets (palettes, fonts and, from the program's table only, image sets): the shared
// tree is built at start-up, where a host that only scans the module or runs it without an editor
// never draws. A data set of the program's own table of embedded resources (isProgramTableResource)
// is not read when its name is set: its bytes were fixed when the program was built, and the
// program's tests read every palette and font of the table (Tests/Gfx/ProductSkinTest.cpp), so it
// reads without error, and only its name is kept until it is first asked for. Any other image set
// is read and kept when its name is set; any other palette or font is read in full when its name is
// set, so a failure is reported there; when it reads without error and comes from an embedded
// resource (bytes that stay as they are while the module is loaded), the result is dropped and only
// the name is kept, and the data set is read again when first asked for.
#pragma once

#include "Core/CAttrValue.h"
#include "Core/CDataSet.h"
#include "Core/CErrorTrace.h"
#include "Core/CLogListener.h"
#include "Core/CObject.h"
#include "Core/CResourceDirectory.h"
#include "Core/Platform/PlatformSync.h"

namespace qor {

// The lock of every deferred read (first uses may come from several editor threads).
CCriticalSection& deferredDataSetLock();
// True when name is an embedded resource.
bool isEmbeddedDataSet(const CString& name);

// The read both steps share: loaded becomes a new T read from the resource that value names, or
// stays null on a read-only owner, for an empty name and on a load failure (whose chain is
// returned).
template <class T>
CErrorTrace* readNamedDataSet(const CObject& owner, const CAttrValue& value, T*& loaded)
{
    loaded = nullptr;
    if (owner.readOnly)
        return nullptr;
    const CString& name = value.toString();
    if (name.isEmpty())
        return nullptr;
    T* read = new T();
    if (CErrorTrace* chain = read->load(name)) {
        delete read;
        return chain;
    }
    loaded = read;
    return nullptr;
}

// Loads a new T from the resource that value names and, on success, replaces held by it (deleting
// the previous one). Nothing happens on a read-only owner or for an empty name. On a load failure
// the new data set is deleted, held stays and the load's chain is returned for the caller to add its
// own location.
template <class T>
CErrorTrace* loadDataSetFile(const CObject& owner, T*& held, const CAttrValue& value)
{
    T* loaded = nullptr;
    if (CErrorTrace* chain = readNamedDataSet(owner, value, loaded))
        return chain;
    if (loaded != nullptr) {
        delete held;
        held = loaded;
    }
    return nullptr;
}

// For a resource of the program's table (see above) on an owner that is not read-only: deletes
// held, makes it null and pending the name, and returns true; otherwise changes nothing and
// returns false.
template <class T>
bool deferProgramTableDataSet(const CObject& owner, T*& held, CString& pending, const CAttrValue& value)
{
    if (owner.readOnly || !isProgramTableResource(value.toString()))
        return false;
    CCriticalSection::CScope scope(deferredDataSetLock());
    delete held;
    held = nullptr;
    pending = value.toString();
    return true;
}

// As loadDataSetFile, for a deferred data set: on success held becomes null and pending the name
// when the resource is embedded; otherwise held is the new data set and pending empty. A resource
// of the program's table is not read here (deferProgramTableDataSet).
template <class T>
CErrorTrace* loadDeferredDataSetFile(const CObject& owner, T*& held, CString& pending, const CAttrValue& value)
{
    if (deferProgramTableDataSet(owner, held, pending, value))
        return nullptr;
    T* loaded = nullptr;
    if (CErrorTrace* chain = readNamedDataSet(owner, value, loaded))
        return chain;
    if (loaded == nullptr)
        return nullptr;
    CCriticalSection::CScope scope(deferredDataSetLock());
    delete held;
    held = nullptr;
    pending = CString();
    if (isEmbeddedDataSet(value.toString())) {
        delete loaded;
        pending = value.toString();
    } else {
        held = loaded;
    }
    return nullptr;
}

// The data set of a deferred field: held, or when a name is pending, the data set read from it now
// (null when that fails, after logging the failure).
template <class T>
T* deferredDataSet(T*& held, CString& pending)
{
    CCriticalSection::CScope scope(deferredDataSetLock());
    if (held == nullptr && !pending.isEmpty()) {
        T* loaded = new T();
        if (CErrorTrace* chain = loaded->load(pending)) {
            delete loaded;
            logErrorsAndDelete(chain); // not expected: see above
        } else {
            held = loaded;
        }
        pending = CString();
    }
    return held;
}

} // namespace qor
