// Test support for the description reader: the descriptions that qordc compiled from
// Tests/Core/Fixtures at build time (embedded in this program), and a writer of hand-made
// descriptions for the damaged cases that the compiler would never produce.
#pragma once

#include "Core/EmbeddedResource.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace qor {
extern const EmbeddedResource qorCoreTestResources[];
extern const int qorCoreTestResourcesCount;
} // namespace qor

namespace qor::test {

// The bytes of an embedded fixture (without the table's byte count), or empty.
inline std::vector<uint8_t> fixtureBytes(const char* name)
{
    for (int i = 0; i < qorCoreTestResourcesCount; ++i) {
        const EmbeddedResource& entry = qorCoreTestResources[i];
        if (std::strcmp(entry.name, name) != 0)
            continue;
        const uint32_t count =
            entry.data[0] | entry.data[1] << 8 | entry.data[2] << 16 | static_cast<uint32_t>(entry.data[3]) << 24;
        return std::vector<uint8_t>(entry.data + 4, entry.data + 4 + count);
    }
    return {};
}

inline uint32_t readLe32(const uint8_t* at)
{
    return at[0] | at[1] << 8 | at[2] << 16 | static_cast<uint32_t>(at[3]) << 24;
}

inline uint16_t readLe16(const uint8_t* at)
{
    return static_cast<uint16_t>(at[0] | at[1] << 8);
}

inline void putLe16(std::vector<uint8_t>& out, uint32_t value)
{
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

inline void putLe32(std::vector<uint8_t>& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// A description: the pool of the texts in the order given (each zero-terminated, offsets in
// index order), then the node bytes as given (root prefix included).
inline std::vector<uint8_t> describe(const std::vector<std::string>& texts, const std::vector<uint8_t>& nodes)
{
    std::vector<uint8_t> out;
    uint32_t area = 4 * static_cast<uint32_t>(texts.size());
    for (const std::string& text : texts)
        area += static_cast<uint32_t>(text.size()) + 1;
    putLe32(out, static_cast<uint32_t>(texts.size()));
    putLe32(out, area);
    uint32_t offset = 4 * static_cast<uint32_t>(texts.size());
    for (const std::string& text : texts) {
        putLe32(out, offset);
        offset += static_cast<uint32_t>(text.size()) + 1;
    }
    for (const std::string& text : texts) {
        out.insert(out.end(), text.begin(), text.end());
        out.push_back(0);
    }
    out.insert(out.end(), nodes.begin(), nodes.end());
    return out;
}

} // namespace qor::test
