#include "StreamStringEncoder.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdint>
#include <cstring>
#include <immintrin.h>

#include "CErrorTrace.h"
#include "COutputStream.h"
#include "CString.h"
#include "ProcessorFeatures.h"
#include "StreamStringEncoderPrivate.h"

namespace qor {

namespace streamstring {

namespace {

// The top bit of each byte of a word of eight 8-bit characters (loaded little-endian: the first
// character is the lowest byte).
constexpr uint64_t kHighBits = 0x8080808080808080u;
static_assert(std::endian::native == std::endian::little, "the word scans take the first byte as the lowest");
// A text is encoded into an array of this size first and written in pieces of it: a 16-bit text
// whose encoding fits is written after its length without being looked at twice; a longer one is
// counted from where the array filled, then the array and the rest follow. On the stack, so that
// writing tens of thousands of strings takes no heap block.
constexpr int kStagingBytes = 8192;
// An ASCII run at either end of an 8-bit text at least this long goes from the text straight into
// the stream.
constexpr int kDirectRun = 64;

// The level strings are written at; -1 until the first string asks for it.
std::atomic<int32_t> g_stringLevel{-1};

// POPCNT (CPUID leaf 1 ECX bit 23), which the AVX2 count takes as well, and AVX2 (leaf 7 EBX bit 5).
constexpr uint32_t kLeaf1EcxPopcnt = 1u << 23;
constexpr uint32_t kLeaf7EbxAvx2 = 1u << 5;

// The highest level the processor of the CPUID source runs: AVX2 where leaf 7 reports it (and the
// processor has leaf 7: above its highest leaf a processor answers with another leaf's bits), leaf
// 1 POPCNT, and the operating system keeps the AVX registers. Whatever CPUID says of AVX2, a system
// that keeps no AVX state gets SSE2: the first 256-bit instruction would fault.
int32_t processorStringLevel()
{
    if (!processorKeepsAvxState() || (processorCpuid(1, 0).ecx & kLeaf1EcxPopcnt) == 0)
        return COutputStream::kStringLevelSse2;
    if (processorCpuid(0, 0).eax < 7 || (processorCpuid(7, 0).ebx & kLeaf7EbxAvx2) == 0)
        return COutputStream::kStringLevelSse2;
    return COutputStream::kStringLevelAvx2;
}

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
inline int encodeLongBlock(__m128i units, uint8_t* out)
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
    return 3 * kUnitBlock;
}

// Whether the block is four surrogate pairs, each high surrogate in an even place.
inline bool allPairs(__m128i units)
{
    const __m128i highThenLow = _mm_set1_epi32(static_cast<int>(0xDC00D800u));
    return _mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(units, set16(0xFC00)), highThenLow)) == 0xFFFF;
}

// A block of four surrogate pairs: 16 bytes, a pair to a 32-bit lane (high unit h in its low half,
// low unit l in its high half). The pair's code point is 0x10000 + (h - 0xD800) * 0x400 + l - 0xDC00:
// its top five bits (the plane) are h's bits 6 to 9 plus one, which adding 0x40 to h puts in bits 6
// to 10. The bytes, first lowest: 11110 and h' bits 8-10; 10 and h' bits 2-7; 10, h bits 0-1 and l
// bits 6-9; 10 and l bits 0-5 (h' = h + 0x40).
inline int encodePairBlock(__m128i units, uint8_t* out)
{
    const __m128i lanes = _mm_add_epi32(units, _mm_set1_epi32(0x40));
    const __m128i first = _mm_and_si128(_mm_srli_epi32(lanes, 8), _mm_set1_epi32(0x07));
    const __m128i second = _mm_and_si128(_mm_slli_epi32(lanes, 6), _mm_set1_epi32(0x3F00));
    const __m128i third = _mm_or_si128(_mm_and_si128(_mm_slli_epi32(lanes, 20), _mm_set1_epi32(0x300000)),
                                       _mm_and_si128(_mm_srli_epi32(lanes, 6), _mm_set1_epi32(0x0F0000)));
    const __m128i fourth = _mm_and_si128(_mm_slli_epi32(lanes, 8), _mm_set1_epi32(0x3F000000));
    const __m128i bytes = _mm_or_si128(_mm_or_si128(_mm_or_si128(first, second), _mm_or_si128(third, fourth)),
                                       _mm_set1_epi32(static_cast<int>(0x808080F0u)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), bytes);
    return 2 * kUnitBlock;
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

// A run of blocks of one kind, from block (at i) on, for as many blocks as the units before stop and
// the room allow, each block's room taken at the kind's most (mostBytes): isKind(block) tells whether
// a block is of the kind, encode(block, out) encodes it and returns its bytes. i and used move past
// the blocks.
template <bool (*isKind)(__m128i), int (*encode)(__m128i, uint8_t*)>
inline void encodeRun(const char16_t* units, int& i, int stop, uint8_t* out, int& used, int limit, __m128i block,
                      int mostBytes)
{
    for (int left = std::min((stop - i) / kUnitBlock, (limit - used) / mostBytes + 1);;) {
        used += encode(block, out + used);
        i += kUnitBlock;
        if (--left == 0)
            return;
        block = loadBlock(units + i);
        if (!isKind(block))
            return;
    }
}

// Encodes the units from at on (below end, which is length or the index of the first zero unit)
// into out while kBlockRoom bytes of room are left; at moves past the units encoded. A zero unit
// met on the way becomes end. Returns the bytes written. Blocks of one kind follow each other in a
// loop of their own, so that a text of one kind takes no branch that changes its way; with general
// (the processor's AVX2), so do blocks of sixteen units of any kinds.
int encodeWide(const char16_t* units, int length, int& end, int& at, uint8_t* out, int room, bool general)
{
    // Local indices: a byte stored through out could alias at or end, which would be read again
    // after every store.
    int i = at;
    const int stop = end;
    const int limit = room - kBlockRoom;
    int used = 0;
    while (i < stop && used <= limit) {
        if (stop - i < kUnitBlock) {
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
            used += kUnitBlock;
            i += kUnitBlock;
            // Then sixteen units at a time.
            const int roomFor = used > limit ? 0 : (limit - used) / (2 * kUnitBlock) + 1;
            for (int left = std::min((stop - i) / (2 * kUnitBlock), roomFor); left > 0; --left) {
                const __m128i first = loadBlock(units + i);
                const __m128i second = loadBlock(units + i + kUnitBlock);
                if (!allAscii(first, second))
                    break;
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + used), _mm_packus_epi16(first, second));
                used += 2 * kUnitBlock;
                i += 2 * kUnitBlock;
            }
            continue;
        }
        // With AVX2 a run of units of one and two bytes goes faster as blocks of any kinds.
        if (kinds >= 0xFF00 && !general) {
            encodeRun<allShort, encodeShortBlock>(units, i, stop, out, used, limit, block, 2 * kUnitBlock);
            continue;
        }
        if (kinds == 0 && allLong(block)) {
            encodeRun<allLong, encodeLongBlock>(units, i, stop, out, used, limit, block, 3 * kUnitBlock);
            continue;
        }
        if (kinds == 0 && allPairs(block)) {
            encodeRun<allPairs, encodePairBlock>(units, i, stop, out, used, limit, block, 2 * kUnitBlock);
            continue;
        }
        if (general) {
            const int from = i;
            used = encodeGeneralRun(units, i, stop, out, used, limit);
            if (i != from)
                continue;
        }
        if (kinds != 0 && !anySpecial(block)) {
            used += encodeMixedBlock(block, out + used);
            i += kUnitBlock;
            continue;
        }
        for (const int blockEnd = i + kUnitBlock; i < blockEnd;) {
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

// The UTF-8 length of the units from i on (i not within a pair), up to the first zero unit (or
// length), which end becomes. With general (the processor's AVX2) as far as countGeneralRun goes,
// then sixteen units at a time: each is 3 bytes less 1 if it is below 0x800 and 1 more if it is
// below 0x80, and a low surrogate after a high one 2 less (a pair is four bytes); a block with a
// zero unit is counted a unit at a time.
int64_t wideUtf8Length(const char16_t* units, int length, int i, int& end, bool general)
{
    int64_t count = general ? countGeneralRun(units, i, length) : 0;
    end = length;
    // Each round takes at most 4 from a lane of the sums: 8000 rounds stay within an int16.
    constexpr int kRounds = 8000;
    // Lane 0 all ones where the unit before i is a high surrogate, counted as three bytes so far.
    __m128i highBefore = _mm_setzero_si128();
    bool zeroUnit = false;
    while (length - i >= 2 * kUnitBlock && !zeroUnit) {
        __m128i sums = _mm_setzero_si128();
        const int start = i;
        const int stop = i + 2 * kUnitBlock * std::min((length - i) / (2 * kUnitBlock), kRounds);
        for (; i < stop; i += 2 * kUnitBlock) {
            const __m128i a = loadBlock(units + i);
            const __m128i b = loadBlock(units + i + kUnitBlock);
            // Less 1, a zero unit is counted as a three-byte one: blocks with a unit of three bytes
            // are looked at again for a zero unit or a surrogate.
            const __m128i aLess = _mm_sub_epi16(a, set16(1));
            const __m128i bLess = _mm_sub_epi16(b, set16(1));
            const __m128i aShort = atMost(aLess, 0x7FE);
            const __m128i bShort = atMost(bLess, 0x7FE);
            if (_mm_movemask_epi8(_mm_and_si128(aShort, bShort)) == 0xFFFF) {
                highBefore = _mm_setzero_si128();
            } else {
                const __m128i zero = _mm_setzero_si128();
                zeroUnit = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi16(a, zero), _mm_cmpeq_epi16(b, zero))) != 0;
                if (zeroUnit)
                    break;
                const __m128i aTop = _mm_and_si128(a, set16(0xFC00));
                const __m128i bTop = _mm_and_si128(b, set16(0xFC00));
                const __m128i aHigh = _mm_cmpeq_epi16(aTop, set16(0xD800));
                const __m128i bHigh = _mm_cmpeq_epi16(bTop, set16(0xD800));
                const __m128i aPaired = _mm_and_si128(_mm_cmpeq_epi16(aTop, set16(0xDC00)),
                                                      _mm_or_si128(_mm_slli_si128(aHigh, 2), highBefore));
                const __m128i bPaired =
                    _mm_and_si128(_mm_cmpeq_epi16(bTop, set16(0xDC00)),
                                  _mm_or_si128(_mm_slli_si128(bHigh, 2), _mm_srli_si128(aHigh, 14)));
                const __m128i paired = _mm_add_epi16(aPaired, bPaired);
                sums = _mm_add_epi16(sums, _mm_add_epi16(paired, paired));
                highBefore = _mm_srli_si128(bHigh, 14);
            }
            sums = _mm_add_epi16(sums, _mm_add_epi16(atMost(aLess, 0x7E), atMost(bLess, 0x7E)));
            sums = _mm_add_epi16(sums, _mm_add_epi16(aShort, bShort));
        }
        alignas(16) int32_t lanes[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(lanes), _mm_madd_epi16(sums, set16(1)));
        count += 3 * static_cast<int64_t>(i - start) + lanes[0] + lanes[1] + lanes[2] + lanes[3];
    }
    // A high surrogate last in the blocks is counted again with what follows it.
    if (_mm_cvtsi128_si32(highBefore) != 0) {
        --i;
        count -= 3;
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
    const bool general = streamStringLevel() >= COutputStream::kStringLevelAvx2;
    uint8_t staging[kStagingBytes];
    int end = length;
    int i = 0;
    int used = encodeWide(units, length, end, i, staging, kStagingBytes, general);
    if (i < end) {
        const int64_t count = used + wideUtf8Length(units, length, i, end, general);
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
        used = encodeWide(units, length, end, i, staging, kStagingBytes, general);
    }
}

// Encodes the 8-bit characters from at on (below end, none of them zero) into out while
// kBlockRoom bytes of room are left, sixteen at a time: ASCII as it stands, characters above 127
// alone with the fixed sequence of their two-byte forms, the two mixed as units of 1 to 0xFF (with
// general, the processor's AVX2, in a run of such blocks). at moves past the characters encoded;
// returns the bytes written.
int encodeNarrow(const uint8_t* text, int& at, int end, uint8_t* out, int room, bool general)
{
    int i = at;
    const int limit = room - kBlockRoom;
    int used = 0;
    while (i < end && used <= limit) {
        if (end - i < 2 * kUnitBlock) {
            const unsigned character = text[i++];
            if (character < 0x80) {
                out[used++] = static_cast<uint8_t>(character);
                continue;
            }
            out[used++] = static_cast<uint8_t>(0xC0 | (character >> 6));
            out[used++] = static_cast<uint8_t>(0x80 | (character & 0x3F));
            continue;
        }
        const __m128i characters = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
        const int high = _mm_movemask_epi8(characters);
        if (high == 0) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + used), characters);
            used += 2 * kUnitBlock;
            i += 2 * kUnitBlock;
            continue;
        }
        if (general && high != 0xFFFF) {
            const int from = i;
            used = encodeGeneralRun(text, i, end, out, used, limit);
            if (i != from)
                continue;
        }
        const __m128i first = _mm_unpacklo_epi8(characters, _mm_setzero_si128());
        const __m128i second = _mm_unpackhi_epi8(characters, _mm_setzero_si128());
        if (high == 0xFFFF) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + used), twoByteForms(first));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + used + 2 * kUnitBlock), twoByteForms(second));
            used += 4 * kUnitBlock;
            i += 2 * kUnitBlock;
            continue;
        }
        used += encodeShortBlock(first, out + used);
        used += encodeShortBlock(second, out + used);
        i += 2 * kUnitBlock;
    }
    at = i;
    return used;
}

// The characters above 127 of an 8-bit text up to end: how many, the index of the first (end if
// none) and one past the last (0 if none).
struct HighCharacters {
    int64_t count;
    int first;
    int last;
};

// ASCII is scanned eight characters at a time up to the first high character (so an ASCII text is
// looked at once before it is written as it stands); from there sixteen at a time, counted in
// SSE2. A text of a megabyte is scanned in well under a millisecond.
HighCharacters findHighCharacters(const uint8_t* text, int end)
{
    HighCharacters found{0, end, 0};
    int i = 0;
    for (; i + 8 <= end; i += 8) {
        uint64_t word = 0;
        std::memcpy(&word, text + i, 8);
        if (const uint64_t bits = word & kHighBits; bits != 0) {
            found.first = i + std::countr_zero(bits) / 8;
            break;
        }
    }
    if (found.first == end) {
        while (i < end && text[i] < 0x80)
            ++i;
        if (i == end)
            return found;
        found.first = i;
    }
    i = found.first;
    __m128i sums = _mm_setzero_si128();
    int lastBlock = 0;
    int lastBits = 0;
    for (; i + 2 * kUnitBlock <= end; i += 2 * kUnitBlock) {
        const __m128i characters = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
        const __m128i ones = _mm_and_si128(_mm_srli_epi16(characters, 7), _mm_set1_epi8(1));
        sums = _mm_add_epi64(sums, _mm_sad_epu8(ones, _mm_setzero_si128()));
        if (const int bits = _mm_movemask_epi8(characters); bits != 0) {
            lastBlock = i;
            lastBits = bits;
        }
    }
    found.count = _mm_cvtsi128_si64(sums) + _mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums));
    if (lastBits != 0)
        found.last = lastBlock + 32 - std::countl_zero(static_cast<uint32_t>(lastBits));
    for (; i < end; ++i) {
        if (text[i] >= 0x80) {
            ++found.count;
            found.last = i + 1;
        }
    }
    return found;
}

// The stream string of an 8-bit text (Latin-1): each character above 127 becomes two bytes, the
// others stand as they are. A long ASCII run before the first high character and after the last
// goes straight from the text, the rest is encoded into the staging array piece by piece.
CErrorTrace* writeNarrowString(COutputStream& stream, const uint8_t* narrow, int length)
{
    const void* zero = std::memchr(narrow, 0, static_cast<size_t>(length));
    const int end = zero != nullptr ? static_cast<int>(static_cast<const uint8_t*>(zero) - narrow) : length;
    const HighCharacters high = findHighCharacters(narrow, end);
    const int64_t count = end + high.count;
    if (count > INT32_MAX)
        return tooLong(count);
    if (CErrorTrace* chain = stream.writeInt32(static_cast<int32_t>(count)))
        return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
    if (high.count == 0) {
        if (CErrorTrace* chain = stream.write(narrow, end))
            return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
        return nullptr;
    }
    const int from = high.first >= kDirectRun ? high.first : 0;
    const int to = end - high.last >= kDirectRun ? high.last : end;
    if (from > 0) {
        if (CErrorTrace* chain = stream.write(narrow, from))
            return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
    }
    const bool general = streamStringLevel() >= COutputStream::kStringLevelAvx2;
    uint8_t staging[kStagingBytes];
    for (int at = from; at < to;) {
        const int used = encodeNarrow(narrow, at, to, staging, kStagingBytes, general);
        if (CErrorTrace* chain = stream.write(staging, used))
            return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
    }
    if (to < end) {
        if (CErrorTrace* chain = stream.write(narrow + to, end - to))
            return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
    }
    return nullptr;
}

} // namespace

} // namespace streamstring

CErrorTrace* writeStreamString(COutputStream& stream, const CString& text)
{
    using namespace streamstring;
    return text.isWide() ? writeWideString(stream, text.data16(), text.length())
                         : writeNarrowString(stream, reinterpret_cast<const uint8_t*>(text.data8()), text.length());
}

int streamStringLengthWithin(const CString& text, int32_t maxBytes)
{
    using namespace streamstring;
    const int length = text.length();
    // A character is at most two bytes (8-bit) and a unit at most three (16-bit; a pair is four for
    // its two units): most texts are within the bound without a look at their characters.
    if (int64_t{length} * (text.isWide() ? 3 : 2) <= maxBytes)
        return length;
    int64_t count = 0;
    if (!text.isWide()) {
        const auto* narrow = reinterpret_cast<const uint8_t*>(text.data8());
        for (int i = 0; i < length && narrow[i] != 0; ++i) {
            count += narrow[i] < 0x80 ? 1 : 2;
            if (count > maxBytes)
                return i;
        }
        return length;
    }
    const char16_t* units = text.data16();
    for (int i = 0; i < length && units[i] != 0;) {
        const unsigned unit = units[i];
        const bool pair = isHighSurrogate(unit) && i + 1 < length && isLowSurrogate(units[i + 1]);
        count += pair ? 4 : unit < 0x80 ? 1 : unit < 0x800 ? 2 : 3;
        if (count > maxBytes)
            return i;
        i += pair ? 2 : 1;
    }
    return length;
}

int32_t streamStringLevel()
{
    int32_t level = streamstring::g_stringLevel.load(std::memory_order_relaxed);
    if (level < 0) {
        level = streamstring::processorStringLevel();
        streamstring::g_stringLevel.store(level, std::memory_order_relaxed);
    }
    return level;
}

int32_t setStreamStringLevel(int32_t level)
{
    level = std::clamp(level, int32_t{COutputStream::kStringLevelSse2}, streamstring::processorStringLevel());
    streamstring::g_stringLevel.store(level, std::memory_order_relaxed);
    return level;
}

void forgetStreamStringLevel()
{
    streamstring::g_stringLevel.store(-1, std::memory_order_relaxed);
}

} // namespace qor
