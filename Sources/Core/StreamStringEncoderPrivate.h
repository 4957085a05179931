// What the two halves of the stream string encoder share: the SSE2 blocks and the writers
// (StreamStringEncoder.cpp) and the AVX2 blocks (StreamStringEncoderAvx2.cpp). Nothing else
// includes it.
#pragma once

#include <algorithm>
#include <cstdint>

namespace qor::streamstring {

#define QOR_TARGET_AVX2 __attribute__((target("avx2")))

inline bool isHighSurrogate(unsigned unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}

inline bool isLowSurrogate(unsigned unit)
{
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// Texts are looked at eight 16-bit units (or sixteen 8-bit characters) at a time in a 128-bit
// register: SSE2, which every x86-64 processor has. A block of eight units of one kind (all from 1
// to 127, all from 1 to 0x7FF, all three-byte units, or four surrogate pairs) is encoded with a
// fixed sequence of register operations, and so is a block that mixes the first three kinds; only
// a block with a zero unit, or with surrogates among other units, goes a unit at a time. Where the
// processor has AVX2, sixteen units of any kinds but ASCII alone, all three-byte units or all pairs
// (surrogates among them) are encoded at once with byte shuffles (encodeGeneralRun). The encoder
// has no branch per unit: a text's cost follows the kinds of its blocks, not its characters one by
// one.
constexpr int kUnitBlock = 8;
// The units of one block with AVX2.
constexpr int kGeneralBlock = 16;
// The most bytes past its start that a block's stores reach, by kind (a store may write past the
// block's bytes, which the next block's overwrite): sixteen ASCII units or characters, one 16-byte
// store; units of one or two bytes, four 4-byte lane stores of which the last starts within 12
// bytes; three-byte units, 24 bytes and the last 8-byte store's 2 more; units that mix the three
// kinds, three pairs of at most 6 bytes and an 8-byte store; four surrogate pairs, 16 bytes; a unit
// at a time, seven units of three bytes and a pair that ends past the block; sixteen 8-bit
// characters, two blocks of one or two bytes each (32 bytes if all are above 127); with AVX2, three
// quarters of four units of at most 12 bytes and a 16-byte store.
constexpr int kAsciiReach = 2 * kUnitBlock;
constexpr int kShortReach = 12 + 4;
constexpr int kLongReach = 3 * kUnitBlock + 2;
constexpr int kMixedReach = 18 + 8;
constexpr int kPairsReach = 2 * kUnitBlock;
constexpr int kUnitsReach = 3 * (kUnitBlock - 1) + 4;
constexpr int kNarrowReach = 2 * kShortReach;
constexpr int kGeneralReach = 3 * 12 + 16;
// A block is encoded while this much room is left in the array.
constexpr int kBlockRoom = 64;
static_assert(std::max({kAsciiReach, kShortReach, kLongReach, kMixedReach, kPairsReach, kUnitsReach, kNarrowReach,
                        kGeneralReach}) <= kBlockRoom,
              "no block writes past the room it is given");

// Where the processor has AVX2: blocks of sixteen units (16-bit units, or 8-bit characters taken as
// units) from at on while sixteen are left before stop and used is at most limit; returns the new
// used, and at moves past the units encoded. Stops before a block with a zero unit or of ASCII
// alone (which the SSE2 blocks write faster).
QOR_TARGET_AVX2 int encodeGeneralRun(const char16_t* text, int& at, int stop, uint8_t* out, int used, int limit);
QOR_TARGET_AVX2 int encodeGeneralRun(const uint8_t* text, int& at, int stop, uint8_t* out, int used, int limit);

// With AVX2: the UTF-8 length of the units from at on while sixteen are left before stop, sixteen at
// a time. Stops before a block with a zero unit; at moves past the units counted.
QOR_TARGET_AVX2 __attribute__((target("popcnt"))) int64_t countGeneralRun(const char16_t* units, int& at, int stop);

} // namespace qor::streamstring
