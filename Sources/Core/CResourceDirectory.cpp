#include "CResourceDirectory.h"

#include "CMap.h"
#include "CString.h"

namespace qor {

namespace {

struct ResourceEntry {
    const void* data = nullptr;
    int32_t size = 0;
};

// Filled at start-up, read-only afterwards; freed with the other globals at process exit.
CMap<CString, ResourceEntry>& directory()
{
    static CMap<CString, ResourceEntry> resources;
    return resources;
}

} // namespace

void registerResource(const CString& name, const void* data, int32_t size)
{
    auto* node = directory().findOrInsert(name);
    node->value.data = data;
    node->value.size = size;
}

bool findResource(const CString& name, const void*& data, int32_t& size)
{
    const auto* node = directory().find(name);
    if (node == nullptr)
        return false;
    data = node->value.data;
    size = node->value.size;
    return true;
}

void clearResources()
{
    directory().clear();
}

} // namespace qor
