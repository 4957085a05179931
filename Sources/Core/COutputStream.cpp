#include "COutputStream.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <emmintrin.h>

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

// 16-bit texts are looked at eight units at a time in a 128-bit register: SSE2, which every x86-64
// processor has. A block of eight units of one kind (all from 1 to 127, all from 1 to 0x7FF, or all
// three-byte units) is encoded with a fixed sequence of register operations, and so is a block that
// mixes the kinds; only a block with a zero unit or a surrogate goes a unit at a time. The encoder
// has no table and no branch per unit: a text's cost follows the kinds of its blocks (a block that
// mixes them costs about twice one of a kind), not its characters one by one.
constexpr int kBlock = 8;
// A block encodes at most 25 bytes (8 units of three bytes; one that goes a unit at a time may end
// with a pair, 7 x 3 + 4), and its stores may write up to 6 bytes past its end, which the next
// block's overwrite (a block that mixes kinds encodes at most 22 then): a block is encoded while
// this much room is left.
constexpr int kBlockRoom = 32;
// A 16-bit text is encoded into this array first: a text whose encoding fits is written after its
// length without being looked at twice. A longer one is counted from where the array filled, then
// the array and the rest follow. On the stack, so that writing tens of thousands of strings takes
// no heap block.
constexpr int kWideStagingBytes = 8192;

inline __m128i loadBlock(const char16_t* units)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(units));
}

inline __m128i set16(unsigned value)
{
    return _mm_set1_epi16(static_cast<short>(value));
}

// Whether each unit of the block is below or equal to limit (the lane all ones) or above it.
inline __m128i atMost(__m128i units, unsigned limit)
{
    return _mm_cmpeq_epi16(_mm_subs_epu16(units, set16(limit)), _mm_setzero_si128());
}

// Whether every unit of two blocks is from 1 to 127 (ASCII: written as it is; a zero unit ends the
// text).
inline bool allAscii(__m128i first, __m128i second)
{
    const __m128i one = set16(1);
    return _mm_movemask_epi8(_mm_and_si128(atMost(_mm_sub_epi16(first, one), 0x7E),
                                           atMost(_mm_sub_epi16(second, one), 0x7E))) == 0xFFFF;
}

// Whether every unit is from 1 to 0x7FF: one or two bytes each.
inline bool allShort(__m128i units)
{
    return _mm_movemask_epi8(atMost(_mm_sub_epi16(units, set16(1)), 0x7FE)) == 0xFFFF;
}

// Whether any unit is zero or a surrogate, which go a unit at a time.
inline bool anySpecial(__m128i units)
{
    const __m128i zero = _mm_cmpeq_epi16(units, _mm_setzero_si128());
    const __m128i surrogate = _mm_cmpeq_epi16(_mm_and_si128(units, set16(0xF800)), set16(0xD800));
    return _mm_movemask_epi8(_mm_or_si128(zero, surrogate)) != 0;
}

// Whether every unit takes three bytes: from 0x800 on and not a surrogate.
inline bool allLong(__m128i units)
{
    const __m128i top = _mm_and_si128(units, set16(0xF800));
    const __m128i other = _mm_or_si128(_mm_cmpeq_epi16(top, _mm_setzero_si128()), _mm_cmpeq_epi16(top, set16(0xD800)));
    return _mm_movemask_epi8(other) == 0;
}

// Each unit's two-byte form, first byte lowest: 110xxxxx 10xxxxxx.
inline __m128i twoByteForms(__m128i units)
{
    return _mm_or_si128(_mm_or_si128(_mm_srli_epi16(units, 6), set16(0x80C0)),
                        _mm_and_si128(_mm_slli_epi16(units, 8), set16(0x3F00)));
}

// Each unit's three-byte form, first byte lowest, in a 32-bit lane whose top byte is zero: units 0
// to 3 in low, 4 to 7 in high.
inline void threeByteForms(__m128i units, __m128i& low, __m128i& high)
{
    const __m128i lead = _mm_or_si128(_mm_srli_epi16(units, 12), set16(0xE0));
    const __m128i middle = _mm_or_si128(_mm_and_si128(_mm_slli_epi16(units, 2), set16(0x3F00)), set16(0x8000));
    const __m128i last = _mm_or_si128(_mm_and_si128(units, set16(0x3F)), set16(0x80));
    low = _mm_unpacklo_epi16(_mm_or_si128(lead, middle), last);
    high = _mm_unpackhi_epi16(_mm_or_si128(lead, middle), last);
}

inline __m128i select(__m128i mask, __m128i ifSet, __m128i ifClear)
{
    return _mm_or_si128(_mm_and_si128(mask, ifSet), _mm_andnot_si128(mask, ifClear));
}

// Two units' forms, each in a 32-bit lane from its lowest byte on (at most 3 bytes), to one 64-bit
// lane: the second's bytes follow the first's, multiplied by the first's place value (2 to the
// power of 8 times its length, in its lane).
inline __m128i joinPairs(__m128i forms, __m128i placeValues)
{
    const __m128i first = _mm_and_si128(forms, _mm_set1_epi64x(0xFFFFFFFF));
    return _mm_or_si128(first, _mm_mul_epu32(_mm_srli_epi64(forms, 32), placeValues));
}

// Stores the two 64-bit lanes of pairs one after the other, each as long as the low 32 bits of its
// lane of lengths say (at most 6; a store writes 8 bytes), and returns the bytes they make.
inline int storePairs(__m128i pairs, __m128i lengths, uint8_t* out)
{
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), pairs);
    const int first = _mm_cvtsi128_si32(lengths);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + first), _mm_unpackhi_epi64(pairs, pairs));
    return first + _mm_cvtsi128_si32(_mm_unpackhi_epi64(lengths, lengths));
}

// Stores the low bytes of the four 32-bit lanes of forms one after the other, each lengths' lane
// long (at most 4; the store of a lane writes 4 bytes, the next one's overwrite the rest), and
// returns the bytes they make.
inline int storeLanes(__m128i forms, __m128i lengths, uint8_t* out)
{
    const auto firstForms = static_cast<uint64_t>(_mm_cvtsi128_si64(forms));
    const auto lastForms = static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(forms, forms)));
    const auto firstLengths = static_cast<uint64_t>(_mm_cvtsi128_si64(lengths));
    const auto lastLengths = static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(lengths, lengths)));
    const uint32_t lanes[4] = {static_cast<uint32_t>(firstForms), static_cast<uint32_t>(firstForms >> 32),
                               static_cast<uint32_t>(lastForms), static_cast<uint32_t>(lastForms >> 32)};
    const int sizes[4] = {static_cast<int>(firstLengths & 0xFFFFFFFFu), static_cast<int>(firstLengths >> 32),
                          static_cast<int>(lastLengths & 0xFFFFFFFFu), static_cast<int>(lastLengths >> 32)};
    // Written out rather than looped: no loop comparison where the fuzz targets count them.
    std::memcpy(out, &lanes[0], 4);
    int used = sizes[0];
    std::memcpy(out + used, &lanes[1], 4);
    used += sizes[1];
    std::memcpy(out + used, &lanes[2], 4);
    used += sizes[2];
    std::memcpy(out + used, &lanes[3], 4);
    return used + sizes[3];
}

// A block of units from 1 to 0x7FF. Two neighbouring units make a 32-bit lane; where the first is
// ASCII the second's bytes move down one byte, so that each lane holds its 2 to 4 bytes from its
// lowest byte on.
inline int encodeShortBlock(__m128i units, uint8_t* out)
{
    const __m128i ascii = atMost(units, 0x7F);
    const __m128i forms = select(ascii, units, twoByteForms(units));
    const __m128i firstAscii = _mm_srai_epi32(_mm_slli_epi32(ascii, 16), 16);
    const __m128i moved = _mm_or_si128(_mm_and_si128(forms, _mm_set1_epi32(0xFF)),
                                       _mm_and_si128(_mm_srli_epi32(forms, 8), _mm_set1_epi32(0xFFFF00)));
    // 2 bytes a unit less 1 for each ASCII one (ascii is -1 there), added up two by two.
    const __m128i lengths = _mm_madd_epi16(_mm_add_epi16(ascii, set16(2)), set16(1));
    return storeLanes(select(firstAscii, moved, forms), lengths, out);
}

// A block of three-byte units: 24 bytes, and 2 more that the next bytes overwrite.
inline void encodeLongBlock(__m128i units, uint8_t* out)
{
    __m128i low, high;
    threeByteForms(units, low, high);
    // Two units to a 64-bit lane: the second's three bytes move down next to the first's.
    const __m128i first = _mm_set1_epi64x(0xFFFFFF);
    const __m128i second = _mm_set1_epi64x(0xFFFFFF000000);
    const __m128i a = _mm_or_si128(_mm_and_si128(low, first), _mm_and_si128(_mm_srli_epi64(low, 8), second));
    const __m128i b = _mm_or_si128(_mm_and_si128(high, first), _mm_and_si128(_mm_srli_epi64(high, 8), second));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), a);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 6), _mm_unpackhi_epi64(a, a));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 12), b);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 18), _mm_unpackhi_epi64(b, b));
}

// A block of units of one, two and three bytes, none zero or a surrogate: each unit's form in a
// 32-bit lane (its first two bytes and its third, built in 16-bit lanes), two neighbours joined in a
// 64-bit lane, stored one pair after the other.
inline int encodeMixedBlock(__m128i units, uint8_t* out)
{
    const __m128i ascii = atMost(units, 0x7F);
    const __m128i shortUnit = atMost(units, 0x7FF);
    const __m128i lead = _mm_or_si128(_mm_srli_epi16(units, 12), set16(0xE0));
    const __m128i middle = _mm_or_si128(_mm_and_si128(_mm_slli_epi16(units, 2), set16(0x3F00)), set16(0x8000));
    const __m128i last = _mm_or_si128(_mm_and_si128(units, set16(0x3F)), set16(0x80));
    const __m128i firstTwo = select(shortUnit, select(ascii, units, twoByteForms(units)), _mm_or_si128(lead, middle));
    const __m128i third = _mm_andnot_si128(shortUnit, last);
    // A unit's place value, 2^8, 2^16 or 2^24 for one, two or three bytes, in two 16-bit halves.
    const __m128i placeLow = _mm_and_si128(ascii, set16(0x100));
    const __m128i placeHigh = _mm_or_si128(_mm_andnot_si128(shortUnit, set16(0x100)),
                                           _mm_and_si128(_mm_andnot_si128(ascii, shortUnit), set16(1)));
    // 3 bytes a unit less 1 for a short one and 1 more for an ASCII one, added up two by two.
    const __m128i lengths = _mm_madd_epi16(_mm_add_epi16(_mm_add_epi16(ascii, shortUnit), set16(3)), set16(1));
    const __m128i zero = _mm_setzero_si128();
    const int used = storePairs(joinPairs(_mm_unpacklo_epi16(firstTwo, third), _mm_unpacklo_epi16(placeLow, placeHigh)),
                                _mm_unpacklo_epi32(lengths, zero), out);
    return used + storePairs(joinPairs(_mm_unpackhi_epi16(firstTwo, third), _mm_unpackhi_epi16(placeLow, placeHigh)),
                             _mm_unpackhi_epi32(lengths, zero), out + used);
}

// Encodes the unit at i (a surrogate pair: both units; a high surrogate pairs with a low one before
// length) into out, moves i past it and returns the bytes written. The unit is not zero.
inline int encodeUnit(const char16_t* units, int length, int& i, uint8_t* out)
{
    const unsigned unit = units[i++];
    if (unit < 0x80) {
        out[0] = static_cast<uint8_t>(unit);
        return 1;
    }
    if (unit < 0x800) {
        out[0] = static_cast<uint8_t>(0xC0 | (unit >> 6));
        out[1] = static_cast<uint8_t>(0x80 | (unit & 0x3F));
        return 2;
    }
    if (isHighSurrogate(unit) && i < length && isLowSurrogate(units[i])) {
        const unsigned code = 0x10000 + ((unit - 0xD800) << 10) + (units[i++] - 0xDC00);
        out[0] = static_cast<uint8_t>(0xF0 | (code >> 18));
        out[1] = static_cast<uint8_t>(0x80 | ((code >> 12) & 0x3F));
        out[2] = static_cast<uint8_t>(0x80 | ((code >> 6) & 0x3F));
        out[3] = static_cast<uint8_t>(0x80 | (code & 0x3F));
        return 4;
    }
    out[0] = static_cast<uint8_t>(0xE0 | (unit >> 12));
    out[1] = static_cast<uint8_t>(0x80 | ((unit >> 6) & 0x3F));
    out[2] = static_cast<uint8_t>(0x80 | (unit & 0x3F));
    return 3;
}

// Encodes the units from at on (below end, which is length or the index of the first zero unit)
// into out while kBlockRoom bytes of room are left; at moves past the units encoded. A zero unit
// met on the way becomes end. Returns the bytes written. Blocks of one kind follow each other in a
// loop of their own, so that a text of one kind takes no branch that changes its way.
int encodeWide(const char16_t* units, int length, int& end, int& at, uint8_t* out, int room)
{
    // Local indices: a byte stored through out could alias at or end, which would be read again
    // after every store.
    int i = at;
    const int stop = end;
    const int limit = room - kBlockRoom;
    int used = 0;
    while (i < stop && used <= limit) {
        if (stop - i < kBlock) {
            if (units[i] == 0) {
                end = i;
                break;
            }
            used += encodeUnit(units, length, i, out + used);
            continue;
        }
        __m128i block = loadBlock(units + i);
        // Low byte: the ASCII units; high byte: those from 1 to 0x7FF.
        const __m128i less = _mm_sub_epi16(block, set16(1));
        const int kinds = _mm_movemask_epi8(_mm_packs_epi16(atMost(less, 0x7E), atMost(less, 0x7FE)));
        // A run of one kind goes on for as many blocks as the units and the room allow, each
        // block's room taken at its kind's most; where every comparison is counted (the fuzz
        // targets' coverage) a block then costs two.
        if (kinds == 0xFFFF) {
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out + used), _mm_packus_epi16(block, block));
            used += kBlock;
            i += kBlock;
            // Then sixteen units at a time.
            const int roomFor = used > limit ? 0 : (limit - used) / (2 * kBlock) + 1;
            for (int left = std::min((stop - i) / (2 * kBlock), roomFor); left > 0; --left) {
                const __m128i first = loadBlock(units + i);
                const __m128i second = loadBlock(units + i + kBlock);
                if (!allAscii(first, second))
                    break;
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + used), _mm_packus_epi16(first, second));
                used += 2 * kBlock;
                i += 2 * kBlock;
            }
            continue;
        }
        if (kinds >= 0xFF00) {
            for (int left = std::min((stop - i) / kBlock, (limit - used) / (2 * kBlock) + 1);;) {
                used += encodeShortBlock(block, out + used);
                i += kBlock;
                if (--left == 0)
                    break;
                block = loadBlock(units + i);
                if (!allShort(block))
                    break;
            }
            continue;
        }
        if (kinds == 0 && allLong(block)) {
            for (int left = std::min((stop - i) / kBlock, (limit - used) / (3 * kBlock) + 1);;) {
                encodeLongBlock(block, out + used);
                used += 3 * kBlock;
                i += kBlock;
                if (--left == 0)
                    break;
                block = loadBlock(units + i);
                if (!allLong(block))
                    break;
            }
            continue;
        }
        if (kinds != 0 && !anySpecial(block)) {
            used += encodeMixedBlock(block, out + used);
            i += kBlock;
            continue;
        }
        for (const int blockEnd = i + kBlock; i < blockEnd;) {
            if (units[i] == 0) {
                end = i;
                at = i;
                return used;
            }
            used += encodeUnit(units, length, i, out + used);
        }
    }
    at = i;
    return used;
}

// Adds the UTF-8 length of the units from i to stop (a pair that begins before stop counts whole)
// to count and moves i past them; false at a zero unit, whose index end becomes.
bool countUnits(const char16_t* units, int length, int& i, int stop, int64_t& count, int& end)
{
    while (i < stop) {
        const unsigned unit = units[i];
        if (unit == 0) {
            end = i;
            return false;
        }
        if (isHighSurrogate(unit) && i + 1 < length && isLowSurrogate(units[i + 1])) {
            count += 4;
            i += 2;
            continue;
        }
        count += unit < 0x80 ? 1 : unit < 0x800 ? 2 : 3;
        ++i;
    }
    return true;
}

// The UTF-8 length of the units from i on, up to the first zero unit (or length), which end
// becomes. Sixteen units at a time: each is 3 bytes less 1 if it is below 0x800 and 1 more if it is
// below 0x80; a block with a zero unit or a surrogate is counted a unit at a time.
int64_t wideUtf8Length(const char16_t* units, int length, int i, int& end)
{
    int64_t count = 0;
    end = length;
    // Each round takes at most 4 from a lane of the sums: 8000 rounds stay within an int16.
    constexpr int kRounds = 8000;
    while (length - i >= 2 * kBlock) {
        __m128i sums = _mm_setzero_si128();
        const int start = i;
        const int stop = i + 2 * kBlock * std::min((length - i) / (2 * kBlock), kRounds);
        for (; i < stop; i += 2 * kBlock) {
            const __m128i a = loadBlock(units + i);
            const __m128i b = loadBlock(units + i + kBlock);
            // Less 1, a zero unit is counted as a three-byte one: a block with a unit of three bytes
            // is looked at again for a zero unit or a surrogate.
            const __m128i aLess = _mm_sub_epi16(a, set16(1));
            const __m128i bLess = _mm_sub_epi16(b, set16(1));
            const __m128i aShort = atMost(aLess, 0x7FE);
            const __m128i bShort = atMost(bLess, 0x7FE);
            if (_mm_movemask_epi8(_mm_and_si128(aShort, bShort)) != 0xFFFF && (anySpecial(a) || anySpecial(b)))
                break;
            sums = _mm_add_epi16(sums, _mm_add_epi16(atMost(aLess, 0x7E), atMost(bLess, 0x7E)));
            sums = _mm_add_epi16(sums, _mm_add_epi16(aShort, bShort));
        }
        alignas(16) int32_t lanes[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(lanes), _mm_madd_epi16(sums, set16(1)));
        count += 3 * static_cast<int64_t>(i - start) + lanes[0] + lanes[1] + lanes[2] + lanes[3];
        if (i < stop && !countUnits(units, length, i, i + 2 * kBlock, count, end))
            return count;
    }
    countUnits(units, length, i, length, count, end);
    return count;
}

CErrorTrace* tooLong(int64_t count)
{
    return appendError(nullptr, QOR_HERE, g_emptyString,
                       "@qorstr_COutputStream_writeString_TooLong A string of %1 bytes is too long to write.",
                       CString::fromDouble(static_cast<double>(count), 0));
}

// The stream string of a 16-bit text: encoded into the staging array; when the array fills before
// the text ends, the rest is counted for the length field, then the array is written and the rest
// encoded into it piece by piece.
CErrorTrace* writeWideString(COutputStream& stream, const char16_t* units, int length)
{
    uint8_t staging[kWideStagingBytes];
    int end = length;
    int i = 0;
    int used = encodeWide(units, length, end, i, staging, kWideStagingBytes);
    if (i < end) {
        const int64_t count = used + wideUtf8Length(units, length, i, end);
        if (count > INT32_MAX)
            return tooLong(count);
        if (CErrorTrace* chain = stream.writeInt32(static_cast<int32_t>(count)))
            return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
    } else if (CErrorTrace* chain = stream.writeInt32(used)) {
        return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
    }
    for (;;) {
        if (used > 0) {
            if (CErrorTrace* chain = stream.write(staging, used))
                return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
        }
        if (i >= end)
            return nullptr;
        used = encodeWide(units, length, end, i, staging, kWideStagingBytes);
    }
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
    if (CErrorTrace* chain = writeWideString(*this, text.data16(), length))
        return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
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
