// The byte-output interface through which everything is written: link messages, parameter sets,
// presets, banks and preset lists, settings values, host state chunks, data sets. The rules of
// CInputStream apply: error chains, int32 counts, int64 positions, little-endian values, no locks.
#pragma once

#include <cstdint>

#include "CCheckedObject.h"

namespace qor {

class CByteBuffer;
class CErrorTrace;
class CString;

class COutputStream : public CCheckedObject {
public:
    virtual ~COutputStream() = default;

    // Writes exactly count bytes (count >= 0) at the current position.
    [[nodiscard]] virtual CErrorTrace* write(const void* bytes, int32_t count) = 0;

    // 4 bytes, least significant first.
    [[nodiscard]] CErrorTrace* writeInt32(int32_t value);
    // The 8 bytes of an IEEE 754 binary64, little-endian.
    [[nodiscard]] CErrorTrace* writeDouble(double value);
    // The buffer's size as int32, then its bytes (CInputStream::readByteBuffer reads it back).
    [[nodiscard]] CErrorTrace* writeByteBuffer(const CByteBuffer& buffer);

    // A stream string: int32 byte count, then the text in UTF-8 up to its first zero character.
    // Each character is one code point (8-bit: 0..255, UTF-16 units: 0..0xFFFF), except that a
    // high surrogate followed by a low one is the code point of the pair, written in four bytes; a
    // surrogate without its partner is written in three bytes as it stands. So every string that
    // CInputStream::readString gives is written back as the same string. No length limit on
    // writing.
    [[nodiscard]] CErrorTrace* writeString(const CString& text);
    // The characters at the start of text that CInputStream::readString reads back once written:
    // the whole length when its stream string is within CInputStream::kMaxStringBytes, else the most
    // whole characters (a surrogate pair never cut) whose stream string is. Where a text is kept to
    // be written and read again, this is the bound to keep it within.
    static int readableStringLength(const CString& text);
    // The start of text that readableStringLength names, in the text's width: the text itself when
    // it reads back whole. Every text the product keeps to store (a string parameter's item, a
    // program, preset or bank name, a text setting) is made through this where it is composed.
    static CString readableString(const CString& text);
    // The instruction sets writeString may use beyond SSE2 (which every x86-64 processor has): AVX2,
    // for 16-bit texts that mix kinds of characters or hold surrogate pairs, where the processor has
    // it and the operating system keeps its registers. The level is taken from the processor when the
    // first string is written; every level writes the same bytes.
    enum StringLevel : int32_t { kStringLevelSse2 = 0, kStringLevelAvx2 = 1 };
    static int32_t stringLevel();
    // Sets the level, lowered to the highest the processor runs, and returns the level set. For tests
    // that write the same texts at each level; never called while another thread writes a string.
    static int32_t setStringLevel(int32_t level);
    // A compressed block: tag, int32 record size L, Adler-32 of those 4 bytes, then the record
    // deflated into one zlib stream (default level, zlib header, 15-bit window).
    [[nodiscard]] CErrorTrace* writeCompressedData(const CByteBuffer& record, uint32_t tag);
};

} // namespace qor
