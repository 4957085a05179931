// The stream string encoder's blocks of sixteen units with AVX2, for texts that mix kinds of
// characters. Compiled for any processor: each function carries the AVX2 target itself and runs only
// where the writer's level choice found AVX2 (COutputStream::stringLevel).
#include "StreamStringEncoderPrivate.h"

#include <bit>
#include <cstdint>
#include <immintrin.h>

namespace qor::streamstring {

namespace {

// The blocks of AVX2 (encodeGeneralRun) form each unit's bytes in a 32-bit lane: byte 0, the unit
// as an ASCII character; byte 1, the last byte (10xxxxxx); byte 2, the lead byte of three
// (1110xxxx); byte 3, the lead byte of two (110xxxxx) or the middle byte of three (10xxxxxx). A row
// of kPackRows packs the lanes of four units with a byte shuffle, chosen by two bits a unit (above
// ASCII, three bytes): neither, byte 0; the first, bytes 3 and 1; both, bytes 2, 3 and 1; the
// second alone, no byte (a high surrogate whose partner is in the next block). Byte 15 of a row
// holds the row's length: the shuffle's byte there lands past the bytes kept, where the next store
// or block overwrites it.
struct PackRows {
    alignas(16) uint8_t rows[256][16];
};

constexpr PackRows makePackRows()
{
    PackRows table{};
    for (int row = 0; row < 256; ++row) {
        uint8_t* bytes = table.rows[row];
        int n = 0;
        for (int unit = 0; unit < 4; ++unit) {
            const int lane = 4 * unit;
            const int kinds = (row >> (2 * unit)) & 3;
            if (kinds == 0)
                bytes[n++] = static_cast<uint8_t>(lane);
            if (kinds == 3)
                bytes[n++] = static_cast<uint8_t>(lane + 2);
            if ((kinds & 1) != 0) {
                bytes[n++] = static_cast<uint8_t>(lane + 3);
                bytes[n++] = static_cast<uint8_t>(lane + 1);
            }
        }
        for (int k = n; k < 15; ++k)
            bytes[k] = 0x80; // a zero byte
        bytes[15] = static_cast<uint8_t>(n);
    }
    return table;
}

constexpr PackRows kPackRows = makePackRows();

// The constants of the AVX2 blocks, in sixteen 16-bit lanes (or 32 bytes) each.
struct Lanes16 {
    alignas(32) uint16_t lanes[16];
};

// even in the even lanes, odd in the odd ones.
constexpr Lanes16 lanes16(uint16_t even, uint16_t odd)
{
    Lanes16 constant{};
    for (int lane = 0; lane < 16; ++lane)
        constant.lanes[lane] = lane % 2 == 0 ? even : odd;
    return constant;
}

constexpr Lanes16 lanes16(uint16_t value)
{
    return lanes16(value, value);
}

struct GeneralConstants {
    Lanes16 topFive = lanes16(0xF800), topSix = lanes16(0xFC00), highSurrogate = lanes16(0xD800),
            lowSurrogate = lanes16(0xDC00);
    Lanes16 aboveAscii = lanes16(0x7F80), threeBytes = lanes16(0x7800), leadFlip = lanes16(0x4000);
    Lanes16 plane = lanes16(0x40), pairBits = lanes16(0x0C00), pairFlip = lanes16(0x6800);
    // A pair in a 32-bit lane: its units' top six bits; its high unit; its low unit's bits 10 and 11.
    Lanes16 laneOfPair = lanes16(0xD800, 0xDC00), lowHalves = lanes16(0xFFFF, 0), laneBits = lanes16(0, 0x0C00);
    Lanes16 lastBits = lanes16(0x3F7F), lastMark = lanes16(0x8000), middleBits = lanes16(0x0FFC),
            splitFactors = lanes16(0x0140), leadMarks = lanes16(0xC0E0), highBytes = lanes16(0xFF00);
    // Each 16-bit lane's low byte twice.
    alignas(32) uint8_t lowBytes[32] = {0, 0, 2, 2, 4, 4, 6, 6, 8, 8, 10, 10, 12, 12, 14, 14,
                                        0, 0, 2, 2, 4, 4, 6, 6, 8, 8, 10, 10, 12, 12, 14, 14};
};

constexpr GeneralConstants kGeneralConstants{};

QOR_TARGET_AVX2 inline __m256i load32(const void* bytes)
{
    return _mm256_load_si256(static_cast<const __m256i*>(bytes));
}

// Each unit's next unit (zero after the last) and previous unit (zero before the first).
QOR_TARGET_AVX2 inline __m256i nextUnits(__m256i units)
{
    return _mm256_alignr_epi8(_mm256_permute2x128_si256(units, units, 0x81), units, 2);
}

QOR_TARGET_AVX2 inline __m256i previousUnits(__m256i units)
{
    return _mm256_alignr_epi8(units, _mm256_permute2x128_si256(units, units, 0x08), 14);
}

// Packs the lanes of four units by the row at offset (16 times its index; see kPackRows) to out and
// returns the bytes they make.
QOR_TARGET_AVX2 inline int packUnits(__m128i lanes, uint64_t offset, uint8_t* out)
{
    const uint8_t* shuffle = &kPackRows.rows[0][0] + offset;
    const __m128i order = _mm_load_si128(reinterpret_cast<const __m128i*>(shuffle));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_shuffle_epi8(lanes, order));
    return shuffle[15];
}

// A block of sixteen units for the AVX2 encoder (16-bit units, or 8-bit characters taken as units):
// each unit's form, what turns its byte 3 into the middle byte of three (see kPackRows), its two
// bits (above ASCII, three bytes; bits 2k and 2k + 1 for unit k), and the units the block takes:
// 16, 15 when a high surrogate last in the block waits for the next one, 0 when a unit is zero.
// A surrogate pair is two units of two bytes: the high unit's form is (h + 0x40) / 4, which gives
// 11110uuu 10uuzzzz as a two-byte form gives 110xxxxx 10xxxxxx (see encodePairBlock), the low
// unit's is l with bits 10 and 11 set to h's bits 0 and 1, which gives 10zzyyyy 10xxxxxx as a
// three-byte form's last two bytes.
struct GeneralBlock {
    __m256i forms;
    __m256i leadFlip;
    unsigned kinds;
    int taken;
};

template <class Unit>
QOR_TARGET_AVX2 __attribute__((always_inline)) inline GeneralBlock readGeneralBlock(const Unit* text, int i,
                                                                                    const GeneralConstants* k)
{
    __m256i block;
    if constexpr (sizeof(Unit) == 1)
        block = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i)));
    else
        block = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + i));
    const __m256i zero = _mm256_cmpeq_epi16(block, _mm256_setzero_si256());
    const __m256i surrogate =
        _mm256_cmpeq_epi16(_mm256_and_si256(block, load32(&k->topFive)), load32(&k->highSurrogate));
    // The top bit of each unit: above ASCII; of three bytes.
    const __m256i aboveAscii = _mm256_adds_epu16(block, load32(&k->aboveAscii));
    __m256i threeBytes = _mm256_adds_epu16(block, load32(&k->threeBytes));
    GeneralBlock read{block, _mm256_and_si256(_mm256_srli_epi16(threeBytes, 1), load32(&k->leadFlip)), 0,
                      kGeneralBlock};
    unsigned kept = ~0u;
    if (_mm256_movemask_epi8(_mm256_or_si256(zero, surrogate)) != 0) {
        if (_mm256_movemask_epi8(zero) != 0) {
            read.taken = 0;
            return read;
        }
        const __m256i top = _mm256_and_si256(block, load32(&k->topSix));
        // Where every surrogate is in a pair that fills a 32-bit lane (high unit in the low half), a
        // unit needs nothing of the lane next to it; other pairs look at their neighbours across
        // the lanes.
        const __m256i lanesOfPairs = _mm256_cmpeq_epi32(top, load32(&k->laneOfPair));
        // Both units of each pair; the high ones; what sets bits 10 and 11 of each low one.
        __m256i paired, pairedHigh, lowBits;
        if (_mm256_testc_si256(lanesOfPairs, surrogate)) {
            paired = lanesOfPairs;
            pairedHigh = _mm256_and_si256(lanesOfPairs, load32(&k->lowHalves));
            lowBits =
                _mm256_and_si256(lanesOfPairs, _mm256_andnot_si256(_mm256_slli_epi32(block, 26), load32(&k->laneBits)));
        } else {
            const __m256i high = _mm256_cmpeq_epi16(top, load32(&k->highSurrogate));
            pairedHigh = _mm256_and_si256(high, nextUnits(_mm256_cmpeq_epi16(top, load32(&k->lowSurrogate))));
            const __m256i pairedLow = previousUnits(pairedHigh);
            paired = _mm256_or_si256(pairedHigh, pairedLow);
            lowBits = _mm256_and_si256(
                pairedLow, _mm256_andnot_si256(_mm256_slli_epi16(previousUnits(block), 10), load32(&k->pairBits)));
            // Tested on the unit in memory rather than in high: the next block's load, which waits
            // for the test, then waits for a load and not for this block's arithmetic.
            if (isHighSurrogate(text[i + kGeneralBlock - 1])) {
                kept = ~(1u << 30);
                read.taken = kGeneralBlock - 1;
            }
        }
        const __m256i highForms = _mm256_srli_epi16(_mm256_add_epi16(block, load32(&k->plane)), 2);
        read.forms = _mm256_blendv_epi8(_mm256_xor_si256(block, lowBits), highForms, pairedHigh);
        // 11011uuu from the high unit's form becomes 11110uuu; both units count two bytes.
        read.leadFlip = _mm256_xor_si256(read.leadFlip, _mm256_and_si256(pairedHigh, load32(&k->pairFlip)));
        threeBytes = _mm256_andnot_si256(paired, threeBytes);
    }
    const __m256i kinds =
        _mm256_or_si256(_mm256_srli_epi16(aboveAscii, 8), _mm256_and_si256(threeBytes, load32(&k->highBytes)));
    read.kinds = static_cast<unsigned>(_mm256_movemask_epi8(kinds)) & kept;
    return read;
}

// The constants, read through a pointer the compiler does not see through: it would otherwise build
// each constant anew in every block, three instructions each, where an operand in memory costs none.
inline const GeneralConstants* generalConstants()
{
    const GeneralConstants* constants = &kGeneralConstants;
    asm("" : "+r"(constants));
    return constants;
}

// encodeGeneralRun for either width of text.
template <class Unit>
QOR_TARGET_AVX2 __attribute__((always_inline)) inline int encodeGeneralBlocks(const Unit* text, int& at, int stop,
                                                                              uint8_t* out, int used, int limit)
{
    const GeneralConstants* k = generalConstants();
    int i = at;
    while (stop - i >= kGeneralBlock && used <= limit) {
        const GeneralBlock block = readGeneralBlock(text, i, k);
        if (block.taken == 0 || block.kinds == 0)
            break;
        const __m256i last = _mm256_or_si256(
            _mm256_and_si256(_mm256_shuffle_epi8(block.forms, load32(k->lowBytes)), load32(&k->lastBits)),
            load32(&k->lastMark));
        // Bits 6 to 11 to the high byte, 12 to 15 to the low one.
        const __m256i split = _mm256_maddubs_epi16(
            _mm256_and_si256(_mm256_srli_epi16(block.forms, 4), load32(&k->middleBits)), load32(&k->splitFactors));
        const __m256i leads = _mm256_xor_si256(_mm256_or_si256(split, load32(&k->leadMarks)), block.leadFlip);
        const __m256i first = _mm256_unpacklo_epi16(last, leads);  // units 0 to 3, 8 to 11
        const __m256i second = _mm256_unpackhi_epi16(last, leads); // units 4 to 7, 12 to 15
        const uint64_t offsets = static_cast<uint64_t>(block.kinds) << 4;
        uint8_t* to = out + used;
        to += packUnits(_mm256_castsi256_si128(first), offsets & 0xFF0, to);
        to += packUnits(_mm256_castsi256_si128(second), (offsets >> 8) & 0xFF0, to);
        to += packUnits(_mm256_extracti128_si256(first, 1), (offsets >> 16) & 0xFF0, to);
        to += packUnits(_mm256_extracti128_si256(second, 1), (offsets >> 24) & 0xFF0, to);
        used = static_cast<int>(to - out);
        i += block.taken;
    }
    at = i;
    return used;
}

} // namespace

QOR_TARGET_AVX2 int encodeGeneralRun(const char16_t* text, int& at, int stop, uint8_t* out, int used, int limit)
{
    return encodeGeneralBlocks(text, at, stop, out, used, limit);
}

QOR_TARGET_AVX2 int encodeGeneralRun(const uint8_t* text, int& at, int stop, uint8_t* out, int used, int limit)
{
    return encodeGeneralBlocks(text, at, stop, out, used, limit);
}

// A unit is one byte and one more for each of its two bits (a high surrogate that waits for the next
// block has only the second).
QOR_TARGET_AVX2 __attribute__((target("popcnt"))) int64_t countGeneralRun(const char16_t* units, int& at, int stop)
{
    const GeneralConstants* k = generalConstants();
    int64_t count = 0;
    int i = at;
    while (stop - i >= kGeneralBlock) {
        const GeneralBlock block = readGeneralBlock(units, i, k);
        if (block.taken == 0)
            break;
        count += 2 * block.taken - kGeneralBlock + std::popcount(block.kinds);
        i += block.taken;
    }
    at = i;
    return count;
}

} // namespace qor::streamstring
