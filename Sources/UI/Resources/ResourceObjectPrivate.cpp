/*
 * Backs the deferred-read templates with one shared lock, constructed on first use, and a lookup
 * that discards the resource's bytes.
 */
#include "ResourceObjectPrivate.h"

#include "Core/CResourceDirectory.h"

namespace qor {

CCriticalSection& deferredDataSetLock()
{
    static CCriticalSection lock;
    return lock;
}

bool isEmbeddedDataSet(const CString& name)
{
    const void* data = nullptr;
    int32_t size = 0;
    return findResource(name, data, size);
}

} // namespace qor
