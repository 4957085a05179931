#include "COutputStream.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "CByteBuffer.h"
#include "CErrorTrace.h"
#include "CMemoryWriteBuffer.h"
#include "COutputZipStream.h"
#include "CStreamPrivate.h"
#include "CString.h"

namespace qor {

CErrorTrace* COutputStream::writeInt32(int32_t value)
{
    uint8_t bytes[4];
    storeLittleEndian32(bytes, static_cast<uint32_t>(value));
    if (CErrorTrace* chain = write(bytes, 4))
        return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
    return nullptr;
}

CErrorTrace* COutputStream::writeDouble(double value)
{
    static_assert(sizeof(double) == 8, "IEEE 754 binary64 expected");
    uint8_t bytes[8];
    std::memcpy(bytes, &value, 8); // little-endian on every target of the framework
    if (CErrorTrace* chain = write(bytes, 8))
        return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
    return nullptr;
}

CErrorTrace* COutputStream::writeByteBuffer(const CByteBuffer& buffer)
{
    if (CErrorTrace* chain = writeInt32(buffer.size()))
        return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
    if (CErrorTrace* chain = write(buffer.data(), buffer.size()))
        return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
    return nullptr;
}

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

// In a word of four 16-bit units (the first unit lowest): the bits of each unit above 127, and a 1
// in each unit.
constexpr uint64_t kWideHighBits = 0xFF80FF80FF80FF80u;
constexpr uint64_t kWideOnes = 0x0001000100010001u;
// 16-bit units are looked at in blocks of this many, four to a word.
constexpr int kWideBlock = 16;

// Whether four words of four units each hold only units from 1 to 127, which are written as they
// are (a zero unit ends the text). A unit or the unit less 1 has a bit above 127 when it is 0 or
// above 127, and only then: taking 1 from each unit borrows from the one above a zero unit, which
// may then show a bit above 127 too, but the word holds the zero already.
inline bool asciiWords(uint64_t a, uint64_t b, uint64_t c, uint64_t d)
{
    const uint64_t bits = a | (a - kWideOnes) | b | (b - kWideOnes) | c | (c - kWideOnes) | d | (d - kWideOnes);
    return (bits & kWideHighBits) == 0;
}

// The low bytes of two words of four units each, in order, when every unit is below 256.
inline uint64_t narrowWords(uint64_t first, uint64_t second)
{
    first = (first | first >> 8) & 0x0000FFFF0000FFFFu;
    second = (second | second >> 8) & 0x0000FFFF0000FFFFu;
    first = (first | first >> 16) & 0xFFFFFFFFu;
    second = (second | second >> 16) & 0xFFFFFFFFu;
    return first | second << 32;
}

// Narrows a block of units known to be ASCII, two words at a time: no loop, so where every
// comparison is counted (the fuzz targets' coverage) a block costs none.
inline void narrowBlock(const char16_t* from, uint8_t* to)
{
    uint64_t words[4];
    std::memcpy(&words[0], from, 8);
    std::memcpy(&words[1], from + 4, 8);
    std::memcpy(&words[2], from + 8, 8);
    std::memcpy(&words[3], from + 12, 8);
    const uint64_t low = narrowWords(words[0], words[1]);
    const uint64_t high = narrowWords(words[2], words[3]);
    std::memcpy(to, &low, 8);
    std::memcpy(to + 8, &high, 8);
}

// The index of the first unit at or after at (below end) that is 0 or above 127, or end. When out
// is given the units before it are also narrowed into out, which has room for end - at bytes.
int wideAsciiRun(const char16_t* units, int at, int end, uint8_t* out)
{
    const int start = at;
    for (; at + kWideBlock <= end; at += kWideBlock) {
        uint64_t words[4];
        std::memcpy(&words[0], units + at, 8);
        std::memcpy(&words[1], units + at + 4, 8);
        std::memcpy(&words[2], units + at + 8, 8);
        std::memcpy(&words[3], units + at + 12, 8);
        if (!asciiWords(words[0], words[1], words[2], words[3]))
            break;
        if (out != nullptr)
            narrowBlock(units + at, out + (at - start));
    }
    for (; at < end && units[at] != 0 && units[at] < 0x80; ++at) {
        if (out != nullptr)
            out[at - start] = static_cast<uint8_t>(units[at]);
    }
    return at;
}

// The UTF-8 length of UTF-16 units up to the first zero unit (or length), which end becomes: a
// high surrogate followed by a low one is a pair of four bytes; any other unit is one, two or three.
// first becomes the index of the first unit above 127 (end if none), last one past the last.
int64_t wideUtf8Length(const char16_t* units, int length, int& end, int& first, int& last)
{
    int64_t count = 0;
    end = length;
    first = length;
    last = 0;
    for (int i = 0; i < length;) {
        const int runEnd = wideAsciiRun(units, i, length, nullptr);
        count += runEnd - i;
        for (i = runEnd; i < length; ++i) {
            const unsigned unit = units[i];
            if (unit - 1 < 0x7F) // ASCII, back to the run
                break;
            if (unit < 0x800) {
                if (unit == 0) {
                    end = i;
                    first = std::min(first, runEnd);
                    if (i > runEnd)
                        last = i;
                    return count;
                }
                count += 2;
            } else if (isHighSurrogate(unit) && i + 1 < length && isLowSurrogate(units[i + 1])) {
                count += 4;
                ++i;
            } else {
                count += 3;
            }
        }
        if (i > runEnd) {
            first = std::min(first, runEnd);
            last = i;
        }
    }
    return count;
}

// Encodes units from at on (below end) into out while room is left, at least four bytes of it for
// a unit that is not ASCII; at moves past the units encoded, to end at a zero unit. The units
// before first and from last on are known to be ASCII: they are only narrowed, a block at a time.
// Between them each ASCII run is found and narrowed a block at a time. Returns the bytes written.
int encodeWide(const char16_t* units, int end, int first, int last, int& at, uint8_t* out, int room)
{
    // A local index: a byte stored through out could alias at, which would be read again each time.
    int i = at;
    int used = 0;
    while (i < end) {
        if (i < first || i >= last) {
            const int stop = std::min(i < first ? first : end, i + (room - used));
            for (; i + kWideBlock <= stop; i += kWideBlock, used += kWideBlock)
                narrowBlock(units + i, out + used);
            for (; i < stop; ++i)
                out[used++] = static_cast<uint8_t>(units[i]);
            if (used == room)
                break;
            continue;
        }
        const int runEnd = wideAsciiRun(units, i, std::min(end, i + (room - used)), out + used);
        used += runEnd - i;
        i = runEnd;
        // The units that are not ASCII, up to the next that is.
        while (i < end && room - used >= 4) {
            const unsigned unit = units[i];
            if (unit - 1 < 0x7F) // ASCII, back to the run
                break;
            ++i;
            if (unit < 0x800) {
                if (unit == 0) {
                    i = end;
                    break;
                }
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
        if (room - used < 4)
            break;
    }
    at = i;
    return used;
}

CErrorTrace* tooLong(int64_t count)
{
    return appendError(nullptr, QOR_HERE, g_emptyString,
                       "@qorstr_COutputStream_writeString_TooLong A string of %1 bytes is too long to write.",
                       CString::fromDouble(static_cast<double>(count), 0));
}

} // namespace

CErrorTrace* COutputStream::writeString(const CString& text)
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
        return n > 0 ? write(staging, n) : nullptr;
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
        if (CErrorTrace* chain = writeInt32(static_cast<int32_t>(count)))
            return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
        if (high == 0) {
            if (CErrorTrace* chain = write(narrow, end))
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
                if (CErrorTrace* chain = write(narrow + at, run))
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
        used = encodeWide(units, length, 0, length, i, staging, kStagingBytes);
        if (CErrorTrace* chain = writeInt32(used))
            return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
        if (CErrorTrace* chain = flush())
            return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
        return nullptr;
    }
    int end = length;
    int first = length;
    int last = 0;
    const int64_t count = wideUtf8Length(units, length, end, first, last);
    if (count > INT32_MAX)
        return tooLong(count);
    if (CErrorTrace* chain = writeInt32(static_cast<int32_t>(count)))
        return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
    while (i < end) {
        used = encodeWide(units, end, first, last, i, staging, kStagingBytes);
        if (CErrorTrace* chain = flush())
            return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
    }
    return nullptr;
}

CErrorTrace* COutputStream::writeCompressedData(const CByteBuffer& record, uint32_t tag)
{
    uint8_t tagBytes[4];
    storeLittleEndian32(tagBytes, tag);
    if (CErrorTrace* chain = write(tagBytes, 4))
        return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);

    CMemoryWriteBuffer length;
    if (CErrorTrace* chain = length.writeInt32(record.size()))
        return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
    if (CErrorTrace* chain = length.copyTo(*this))
        return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
    if (CErrorTrace* chain = writeInt32(static_cast<int32_t>(length.adler32())))
        return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);

    COutputZipStream zip;
    if (CErrorTrace* chain = zip.open(*this, Z_DEFAULT_COMPRESSION))
        return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
    if (CErrorTrace* chain = zip.write(record.data(), record.size()))
        return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
    if (CErrorTrace* chain = zip.close())
        return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
    return nullptr;
}

} // namespace qor
