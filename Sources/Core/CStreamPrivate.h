// Helpers shared by the stream sources only.
#pragma once

#include <cinttypes>
#include <cstdint>
#include <cstdio>

#include "CString.h"

namespace qor {

// Signed decimal of a 64-bit value (positions and sizes in messages).
inline CString int64ToString(int64_t value)
{
    char text[24];
    std::snprintf(text, sizeof text, "%" PRId64, value);
    return CString(text);
}

// A 32-bit value written in signed decimal, as the messages show tags and checksums.
inline CString uint32AsSigned(uint32_t value)
{
    return CString::fromInt(static_cast<int32_t>(value));
}

inline uint32_t loadLittleEndian32(const uint8_t* bytes)
{
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

inline void storeLittleEndian32(uint8_t* bytes, uint32_t value)
{
    bytes[0] = static_cast<uint8_t>(value);
    bytes[1] = static_cast<uint8_t>(value >> 8);
    bytes[2] = static_cast<uint8_t>(value >> 16);
    bytes[3] = static_cast<uint8_t>(value >> 24);
}

// The name a file stream hands to the system: a UTF-16 copy with every backslash turned into a
// forward slash. The caller's name is kept as it was, for the messages.
inline CString systemFilePath(const CString& name)
{
    CString path(name);
    path.toWide();
    char16_t* text = path.buffer16();
    for (int i = 0; i < path.length(); ++i) {
        if (text[i] == u'\\')
            text[i] = u'/';
    }
    return path;
}

} // namespace qor
