/*
 * Holds a single process-wide map from resource name to address, byte count and origin flag, which
 * the functions here reach through directory(). Registering a table walks its entries, decodes the
 * count in front of each entry's bytes and hands the rest to registerResource; lookups read the
 * stored values back.
 */
#include "CResourceDirectory.h"

#include "CMap.h"
#include "CString.h"
#include "EmbeddedResource.h"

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
    // Constructed on the first call, so a caller that registers during static initialisation still
    // finds a usable map.
    static CMap<CString, ResourceEntry> resources;
    return resources;
}

// The byte count in front of an embedded resource's bytes (int32, little-endian).
int32_t embeddedByteCount(const unsigned char* data)
{
    // The bytes 10 01 00 00 (hex) give 0x110, so 272 bytes follow.
    const uint32_t count = static_cast<uint32_t>(data[0]) | (static_cast<uint32_t>(data[1]) << 8) |
                           (static_cast<uint32_t>(data[2]) << 16) | (static_cast<uint32_t>(data[3]) << 24);
    return static_cast<int32_t>(count);
}

} // namespace

void registerEmbeddedResources(const EmbeddedResource* table, bool fromProgramTable)
{
    // The table ends at the first entry whose data is null; a null table enters nothing.
    for (const EmbeddedResource* entry = table; entry != nullptr && entry->data != nullptr; ++entry) {
        CString name;
        name.assignUtf8(entry->name);
        // The four count bytes are skipped, so lookups return the address of the content itself.
        registerResource(name, entry->data + 4, embeddedByteCount(entry->data), fromProgramTable);
    }
}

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
