// A copy of the encoder of Sources/Core/COutputStream.cpp at commit cd46b71 (see the header); only
// the stream it writes to is a parameter here.
#include "StreamStringBefore.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "Core/COutputStream.h"
#include "Core/CErrorTrace.h"
#include "Core/CString.h"

namespace qor::bench {

namespace {

// The top bit of each byte of a word of eight 8-bit characters (loaded little-endian: the first
// character is the lowest byte).
constexpr uint64_t kHighBits = 0x8080808080808080u;
static_assert(std::endian::native == std::endian::little, "the word scans take the first byte as the lowest");
// Encoded bytes are gathered here and written in one piece, so that short pieces cost no write each.
constexpr int kStagingBytes = 256;
// An ASCII run of an 8-bit text at least this long goes from the text straight into the stream.
constexpr int kDirectRun = 64;

// The index of the first character at or after at (below end) above 127, or end.
int asciiRunEnd(const uint8_t* text, int at, int end)
{
    for (; at + 8 <= end; at += 8) {
        uint64_t word = 0;
        std::memcpy(&word, text + at, 8);
        if (const uint64_t high = word & kHighBits; high != 0)
            return at + std::countr_zero(high) / 8;
    }
    while (at < end && text[at] < 0x80)
        ++at;
    return at;
}

bool isHighSurrogate(unsigned unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool isLowSurrogate(unsigned unit)
{
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// The UTF-8 length of UTF-16 units up to the first zero unit (or length), which end becomes: a
// high surrogate followed by a low one is a pair of four bytes; any other unit is one, two or three.
int64_t wideUtf8Length(const char16_t* units, int length, int& end)
{
    int64_t count = 0;
    for (int i = 0; i < length; ++i) {
        const unsigned unit = units[i];
        if (unit < 0x80) {
            if (unit == 0) {
                end = i;
                return count;
            }
            ++count;
        } else if (unit < 0x800) {
            count += 2;
        } else if (isHighSurrogate(unit) && i + 1 < length && isLowSurrogate(units[i + 1])) {
            count += 4;
            ++i;
        } else {
            count += 3;
        }
    }
    end = length;
    return count;
}

// Encodes units from i on (below end) into out while at least four bytes of room are left; i moves
// past the units encoded, to end at a zero unit. Returns the bytes written.
int encodeWide(const char16_t* units, int end, int& i, uint8_t* out, int room)
{
    int used = 0;
    while (i < end && room - used >= 4) {
        const unsigned unit = units[i++];
        if (unit < 0x80) {
            if (unit == 0) {
                i = end;
                break;
            }
            out[used++] = static_cast<uint8_t>(unit);
        } else if (unit < 0x800) {
            out[used++] = static_cast<uint8_t>(0xC0 | (unit >> 6));
            out[used++] = static_cast<uint8_t>(0x80 | (unit & 0x3F));
        } else if (isHighSurrogate(unit) && i < end && isLowSurrogate(units[i])) {
            const unsigned code = 0x10000 + ((unit - 0xD800) << 10) + (units[i++] - 0xDC00);
            out[used++] = static_cast<uint8_t>(0xF0 | (code >> 18));
            out[used++] = static_cast<uint8_t>(0x80 | ((code >> 12) & 0x3F));
            out[used++] = static_cast<uint8_t>(0x80 | ((code >> 6) & 0x3F));
            out[used++] = static_cast<uint8_t>(0x80 | (code & 0x3F));
        } else {
            out[used++] = static_cast<uint8_t>(0xE0 | (unit >> 12));
            out[used++] = static_cast<uint8_t>(0x80 | ((unit >> 6) & 0x3F));
            out[used++] = static_cast<uint8_t>(0x80 | (unit & 0x3F));
        }
    }
    return used;
}

CErrorTrace* tooLong(int64_t count)
{
    return appendError(nullptr, QOR_HERE, g_emptyString,
                       "@qorstr_COutputStream_writeString_TooLong A string of %1 bytes is too long to write.",
                       CString::fromDouble(static_cast<double>(count), 0));
}

} // namespace

CErrorTrace* writeStringBefore(COutputStream& stream, const CString& text)
{
    // Counted for the length field and written from the text's own storage, never a character at a
    // time through its accessor; no heap block: a stored value set writes one string per element,
    // tens of thousands of them.
    const int length = text.length();
    uint8_t staging[kStagingBytes];
    int used = 0;
    const auto flush = [&]() -> CErrorTrace* {
        const int n = used;
        used = 0;
        return n > 0 ? stream.write(staging, n) : nullptr;
    };
    if (!text.isWide()) {
        // Latin-1: each character above 127 becomes two bytes, the others stand as they are. The
        // high ones are counted eight characters at a time (a text of a megabyte is scanned in well
        // under a millisecond), and the first and the last found: the text before and after them is
        // written without looking at it again.
        const auto* narrow = reinterpret_cast<const uint8_t*>(text.data8());
        const void* zero = std::memchr(narrow, 0, static_cast<size_t>(length));
        const int end = zero != nullptr ? static_cast<int>(static_cast<const uint8_t*>(zero) - narrow) : length;
        int64_t high = 0;
        int first = end; // the first high character
        int last = 0;    // one past the last
        int i = 0;
        for (; i + 8 <= end; i += 8) {
            uint64_t word = 0;
            std::memcpy(&word, narrow + i, 8);
            if (const uint64_t bits = word & kHighBits; bits != 0) {
                high += std::popcount(bits);
                first = std::min(first, i + std::countr_zero(bits) / 8);
                last = i + 8 - std::countl_zero(bits) / 8;
            }
        }
        for (; i < end; ++i) {
            if (narrow[i] >= 0x80) {
                ++high;
                first = std::min(first, i);
                last = i + 1;
            }
        }
        const int64_t count = end + high;
        if (count > INT32_MAX)
            return tooLong(count);
        if (CErrorTrace* chain = stream.writeInt32(static_cast<int32_t>(count)))
            return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
        if (high == 0) {
            if (CErrorTrace* chain = stream.write(narrow, end))
                return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
            return nullptr;
        }
        // ASCII runs: a long one straight from the text, a short one through the staging array.
        for (int at = 0, runEnd = first;;) {
            const int run = runEnd - at;
            if (run >= kDirectRun || run > kStagingBytes - used) {
                if (CErrorTrace* chain = flush())
                    return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
            }
            if (run >= kDirectRun) {
                if (CErrorTrace* chain = stream.write(narrow + at, run))
                    return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
            } else {
                std::memcpy(staging + used, narrow + at, static_cast<size_t>(run));
                used += run;
            }
            if (runEnd == end)
                break;
            for (at = runEnd; at < end && narrow[at] >= 0x80; ++at) {
                if (kStagingBytes - used < 2) {
                    if (CErrorTrace* chain = flush())
                        return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
                }
                staging[used++] = static_cast<uint8_t>(0xC0 | (narrow[at] >> 6));
                staging[used++] = static_cast<uint8_t>(0x80 | (narrow[at] & 0x3F));
            }
            runEnd = at >= last ? end : asciiRunEnd(narrow, at, end);
        }
        if (CErrorTrace* chain = flush())
            return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
        return nullptr;
    }
    const char16_t* units = text.data16();
    int i = 0;
    if (length <= (kStagingBytes - 1) / 3) {
        // A short text fits the staging array whole (three bytes a unit at most, four a pair): it is
        // encoded once, and its length is that of its encoding.
        used = encodeWide(units, length, i, staging, kStagingBytes);
        if (CErrorTrace* chain = stream.writeInt32(used))
            return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
        if (CErrorTrace* chain = flush())
            return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
        return nullptr;
    }
    int end = length;
    const int64_t count = wideUtf8Length(units, length, end);
    if (count > INT32_MAX)
        return tooLong(count);
    if (CErrorTrace* chain = stream.writeInt32(static_cast<int32_t>(count)))
        return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
    while (i < end) {
        used = encodeWide(units, end, i, staging, kStagingBytes);
        if (CErrorTrace* chain = flush())
            return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
    }
    return nullptr;
}

} // namespace qor::bench
