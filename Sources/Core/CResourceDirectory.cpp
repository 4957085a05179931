#include "CResourceDirectory.h"

#include "CMap.h"
#include "CString.h"

namespace qor {

namespace {

struct ResourceEntry {
    const void* data = nullptr;
    int32_t size = 0;
    bool fromProgramTable = false;
};

// Filled at start-up, read-only afterwards; freed with the other globals at process exit.
CMap<CString, ResourceEntry>& directory()
{
    static CMap<CString, ResourceEntry> resources;
    return resources;
}

} // namespace

void registerResource(const CString& name, const void* data, int32_t size, bool fromProgramTable)
{
    auto* node = directory().findOrInsert(name);
    node->value.data = data;
    node->value.size = size;
    node->value.fromProgramTable = fromProgramTable;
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

bool isProgramTableResource(const CString& name)
{
    const auto* node = directory().find(name);
    return node != nullptr && node->value.fromProgramTable;
}

void clearResources()
{
    directory().clear();
}

} // namespace qor
