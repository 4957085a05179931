// The byte-input interface through which everything is read: link messages, parameter sets,
// presets, banks, settings values, object descriptions, skin data sets.
//
// Contract of every input stream:
// - Every fallible operation returns an error chain (null on success) and throws nothing. A
//   failing operation appends its message and its location; a stream that forwards to another
//   stream only appends its location to the chain it received.
// - Byte counts are int32; positions and sizes (CPosInputStream) are int64.
// - Multi-byte values are little-endian.
// - No locks: a stream object is used by one thread at a time.
// - Lengths and counts read from a stream are untrusted: the helpers below check them (negative
//   values, and counts beyond the bytes left where the stream knows its size) before allocating.
#pragma once

#include <cstdint>

#include "CCheckedObject.h"

namespace qor {

class CByteBuffer;
class CErrorTrace;
class CString;

class CInputStream : public CCheckedObject {
public:
    virtual ~CInputStream() = default;

    // The unread bytes in memory, without moving; null when the stream is not memory-backed or
    // nothing is left.
    virtual const uint8_t* getDataPointer();
    // Skips count bytes.
    [[nodiscard]] virtual CErrorTrace* consume(int32_t count) = 0;
    // Reads exactly count bytes into buffer, or fails.
    [[nodiscard]] virtual CErrorTrace* read(void* buffer, int32_t count) = 0;
    // Reads up to count bytes; count becomes the number read (0 at the end, which is no failure).
    // This base form is all-or-failure: it reads the whole count with read() and leaves count as is.
    [[nodiscard]] virtual CErrorTrace* readStreamed(void* buffer, int32_t& count);

    // 4 bytes, little-endian.
    [[nodiscard]] CErrorTrace* readInt32(int32_t& value);
    // The 8 bytes of an IEEE 754 binary64, little-endian.
    [[nodiscard]] CErrorTrace* readDouble(double& value);
    // An int32 byte count n, then n bytes into out (inline up to 32 bytes, else a heap block).
    // A negative n, or one beyond the bytes left in a stream of known size, fails before anything
    // is allocated; on a stream of unknown size the bytes are gathered as they arrive.
    [[nodiscard]] CErrorTrace* readByteBuffer(CByteBuffer& out);
    // An int32 byte count n, then skips n bytes; a negative n fails.
    [[nodiscard]] CErrorTrace* skipByteBuffer();

    // A stream string: int32 byte count n, then n bytes of UTF-8 (n at most kMaxStringBytes; a
    // negative n is an empty string with nothing after it), decoded by decodeString. All n bytes
    // are consumed however decoding ends.
    [[nodiscard]] CErrorTrace* readString(CString& out);
    // The text of a stream string's bytes. out keeps its width and widens to UTF-16 at the first
    // code point above 255. A code point above U+FFFF becomes a surrogate pair (one above U+10FFFF
    // becomes U+FFFD), and a surrogate code point written in three bytes stays a lone surrogate
    // unit: COutputStream::writeString writes both back as they came. Continuation bytes count
    // for their low 6 bits only; a stray continuation or an invalid lead byte is skipped;
    // decoding ends at a zero code point or at a sequence cut short by the end.
    static void decodeString(const uint8_t* bytes, int32_t count, CString& out);
    // A compressed block: tag, int32 length L, Adler-32 of the 4 length bytes, one zlib stream.
    // The tag must equal expectedTag (else nothing after the tag is read and out is unchanged); a
    // checksum mismatch or a negative L fails before anything is inflated, out unchanged. The zlib
    // stream must inflate to exactly L bytes and end there with a valid checksum. The stream reads
    // ahead up to 32768 bytes, so a block is the last thing read from its stream. On a failure after
    // the header out's content is unspecified.
    [[nodiscard]] CErrorTrace* readCompressedData(CByteBuffer& out, uint32_t expectedTag);
    // The same, refusing an L above maxLength before anything is inflated (out unchanged).
    [[nodiscard]] CErrorTrace* readCompressedData(CByteBuffer& out, uint32_t expectedTag, int32_t maxLength);

    static constexpr int32_t kMaxStringBytes = 61440;

protected:
    // Bytes left before the end when the stream knows its size (a positional stream), else -1.
    int64_t bytesLeft();
};

// The four characters of a compressed block's tag as its uint32 ('a' of "aprs" is the low byte).
constexpr uint32_t makeStreamTag(char a, char b, char c, char d)
{
    return static_cast<uint32_t>(static_cast<uint8_t>(a)) | static_cast<uint32_t>(static_cast<uint8_t>(b)) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(c)) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(d)) << 24;
}

// Tags of the compressed blocks in use.
constexpr uint32_t kTagPreset = makeStreamTag('a', 'p', 'r', 's');      // "aprs"
constexpr uint32_t kTagBank = makeStreamTag('a', 'b', 'n', 'k');        // "abnk"
constexpr uint32_t kTagPresetList = makeStreamTag('a', 'l', 's', 't');  // "alst"
constexpr uint32_t kTagTextSetting = makeStreamTag('d', 's', 't', 'r'); // "dstr"
constexpr uint32_t kTagDataRecord = makeStreamTag('a', 'd', 'a', 't');  // "adat"

// The largest content a preset, bank or preset list block read from a file or a settings value may
// announce.
constexpr int32_t kMaxStoredBlockBytes = 16 << 20;

} // namespace qor
