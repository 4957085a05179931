// CDescriptionCursor: a read position within the bytes of a compiled object description (or of
// one template body), with the end of those bytes. Every read checks the bytes that remain and
// fails (returns false, the position unchanged) instead of reading past the end; all integers are
// little-endian and unaligned.
#pragma once

#include <cstdint>

namespace qor {

class CDescriptionCursor {
public:
    CDescriptionCursor() = default;
    CDescriptionCursor(const uint8_t* begin, const uint8_t* end) : position(begin), end(end) {}

    int64_t remaining() const { return end - position; }

    bool skip(int64_t count)
    {
        if (count < 0 || count > remaining())
            return false;
        position += count;
        return true;
    }
    bool readUint8(uint8_t& value)
    {
        if (remaining() < 1)
            return false;
        value = position[0];
        position += 1;
        return true;
    }
    bool readUint16(uint16_t& value)
    {
        if (remaining() < 2)
            return false;
        value = static_cast<uint16_t>(position[0] | position[1] << 8);
        position += 2;
        return true;
    }
    bool readUint32(uint32_t& value)
    {
        if (remaining() < 4)
            return false;
        value = static_cast<uint32_t>(position[0]) | static_cast<uint32_t>(position[1]) << 8 |
                static_cast<uint32_t>(position[2]) << 16 | static_cast<uint32_t>(position[3]) << 24;
        position += 4;
        return true;
    }

    const uint8_t* position = nullptr;
    const uint8_t* end = nullptr;
};

} // namespace qor
