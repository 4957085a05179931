/*
 * Builds the typed reads on the virtual read(): integers, doubles, counted buffers, UTF-8 strings
 * and tagged compressed blocks. The counted readers take the length first, check it, and only then
 * size a buffer. Large content whose length cannot be checked against the bytes left, or which has
 * yet to be inflated, goes through gatherBytes, so memory grows with what arrives. Compressed
 * blocks run through a CInputZipStream laid over this same stream. A failure travels up as an
 * error chain, each level adding its location.
 */
#include "CInputStream.h"

#include <cstring>
#include <zlib.h>

#include "CByteBuffer.h"
#include "CErrorTrace.h"
#include "CInputZipStream.h"
#include "CMemoryWriteBuffer.h"
#include "CPosInputStream.h"
#include "CStreamPrivate.h"
#include "CString.h"

namespace qor {

namespace {

// Declared lengths up to this are read or inflated straight into a buffer sized once; longer ones
// are gathered piece by piece as the bytes really arrive, so a lying length cannot make a large
// allocation on its own.
constexpr int32_t kDirectLimit = 1 << 20;
constexpr int32_t kGatherPiece = 1 << 16;

// Reads count bytes from stream through a chunked buffer into out, kGatherPiece at a time.
[[nodiscard]] CErrorTrace* gatherBytes(CInputStream& stream, int32_t count, CByteBuffer& out)
{
    CMemoryWriteBuffer gathered;
    CByteBuffer piece;
    piece.setSize(kGatherPiece);
    for (int32_t remaining = count; remaining > 0;) {
        // The last piece is cut to what remains: 1100000 bytes arrive as 16 pieces of 65536 and
        // one of 51424.
        int32_t step = remaining < kGatherPiece ? remaining : kGatherPiece;
        if (CErrorTrace* chain = stream.read(piece.data(), step))
            return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
        if (CErrorTrace* chain = gathered.write(piece.data(), step))
            return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
        remaining -= step;
    }
    // out is first touched here, so a read that fails midway leaves it as it was.
    gathered.takeBytes(out, false);
    return nullptr;
}

// Walks the UTF-8 bytes of a stream string and hands each code point to sink, in order, until a
// zero code point or the end. Lead bytes decide the sequence length; continuation bytes are used
// for their low 6 bits only; a stray continuation byte or an invalid lead byte is skipped; a
// sequence cut short by the end stops decoding.
template <class Sink>
void decodeUtf8(const uint8_t* bytes, int32_t count, Sink&& sink)
{
    int32_t i = 0;
    while (i < count) {
        unsigned b = bytes[i];
        unsigned code = 0;
        int32_t more = 0;
        if (b < 0x80) {
            code = b;
        } else if (b >= 0xC0 && b <= 0xDF) {
            code = b & 0x1F;
            more = 1;
        } else if (b >= 0xE0 && b <= 0xEF) {
            code = b & 0x0F;
            more = 2;
        } else if (b >= 0xF0 && b <= 0xF7) {
            code = b & 0x07;
            more = 3;
        } else {
            // Bytes 0x80 to 0xBF and 0xF8 to 0xFF land here. Moving on by just one lets decoding
            // resume at the next byte that can start a sequence.
            ++i;
            continue;
        }
        // At least more bytes must follow the lead byte, or bytes[i + k] below would run past
        // count.
        if (count - i - 1 < more)
            return;
        // Each continuation byte appends 6 bits. For E2 82 AC the lead gives 2, then 2 << 6 | 0x02
        // is 0x82, then 0x82 << 6 | 0x2C is 0x20AC.
        for (int32_t k = 1; k <= more; ++k)
            code = code << 6 | (bytes[i + k] & 0x3Fu);
        i += 1 + more;
        // The test is on the decoded value, so the two-byte form C0 80 ends the text just as a
        // single 00 does.
        if (code == 0)
            return;
        sink(code);
    }
}

// A code point as 16-bit units: itself in the Basic Multilingual Plane, a surrogate pair above it,
// U+FFFD beyond the Unicode range. Returns the number of units (1 or 2).
int toUtf16(unsigned code, char16_t units[2])
{
    if (code <= 0xFFFF) {
        units[0] = static_cast<char16_t>(code);
        return 1;
    }
    // Four-byte sequences can carry 21 bits, up to 0x1FFFFF, which a surrogate pair cannot
    // express.
    if (code > 0x10FFFF) {
        units[0] = u'\xFFFD';
        return 1;
    }
    // The remaining 20 bits are split in halves. U+1F600 becomes 0xF600, whose upper ten bits 0x3D
    // give D83D and lower ten bits 0x200 give DE00.
    code -= 0x10000;
    units[0] = static_cast<char16_t>(0xD800 + (code >> 10));
    units[1] = static_cast<char16_t>(0xDC00 + (code & 0x3FF));
    return 2;
}

} // namespace

const uint8_t* CInputStream::getDataPointer()
{
    return nullptr;
}

CErrorTrace* CInputStream::readStreamed(void* buffer, int32_t& count)
{
    if (CErrorTrace* chain = read(buffer, count))
        return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
    return nullptr;
}

int64_t CInputStream::bytesLeft()
{
    // The cast finds out at run time whether the stream knows its size, so one set of helpers
    // serves both kinds.
    auto* positional = dynamic_cast<CPosInputStream*>(this);
    if (positional == nullptr)
        return -1;
    int64_t position = 0;
    int64_t size = 0;
    CErrorTrace* chain = positional->getPosition(position);
    if (chain == nullptr)
        chain = positional->getSize(size);
    if (chain != nullptr) {
        delete chain; // the read that follows reports the stream's trouble itself
        return -1;
    }
    // A position beyond the end gives 0, since a negative difference would look like the -1 that
    // means an unknown size.
    return size > position ? size - position : 0;
}

CErrorTrace* CInputStream::readInt32(int32_t& value)
{
    // The bytes pass through a local array, so value keeps its old content when the read fails.
    uint8_t bytes[4];
    if (CErrorTrace* chain = read(bytes, 4))
        return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
    value = static_cast<int32_t>(loadLittleEndian32(bytes));
    return nullptr;
}

CErrorTrace* CInputStream::readDouble(double& value)
{
    static_assert(sizeof(double) == 8, "IEEE 754 binary64 expected");
    uint8_t bytes[8];
    if (CErrorTrace* chain = read(bytes, 8))
        return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
    // Copying avoids reading a double through byte storage, which the alignment and aliasing rules
    // do not allow.
    std::memcpy(&value, bytes, 8); // little-endian on every target of the framework
    return nullptr;
}

CErrorTrace* CInputStream::readByteBuffer(CByteBuffer& out)
{
    int32_t count = 0;
    if (CErrorTrace* chain = readInt32(count))
        return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
    if (count < 0) {
        return appendError(nullptr, QOR_HERE, g_emptyString,
                           "@qorstr_CInputStream_readByteBuffer_Negative Invalid byte buffer size %1 in "
                           "readByteBuffer().",
                           CString::fromInt(count));
    }
    // Asked after the count has been read, so it covers only what follows the four length bytes:
    // with 10 bytes left on entry, a count of 6 passes and 7 fails.
    int64_t left = bytesLeft();
    if (left >= 0 && count > left) {
        return appendError(nullptr, QOR_HERE, g_emptyString,
                           "@qorstr_CInputStream_readByteBuffer_TooLong Byte buffer size %1 exceeds the %2 "
                           "bytes left in readByteBuffer().",
                           CString::fromInt(count), int64ToString(left));
    }
    // With the size unknown, a count up to 1048576 is still allocated at once; only a longer one
    // is gathered.
    if (left < 0 && count > kDirectLimit) {
        if (CErrorTrace* chain = gatherBytes(*this, count, out))
            return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
        return nullptr;
    }
    // From here the old content of out is gone, even if the read below fails.
    out.release();
    out.setSize(count);
    if (CErrorTrace* chain = read(out.data(), count))
        return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
    return nullptr;
}

CErrorTrace* CInputStream::skipByteBuffer()
{
    int32_t count = 0;
    if (CErrorTrace* chain = readInt32(count))
        return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
    // One message covers both bad cases. When the size is unknown only the sign is checked here,
    // and an overrun is left to consume().
    int64_t left = bytesLeft();
    if (count < 0 || (left >= 0 && count > left)) {
        return appendError(nullptr, QOR_HERE, g_emptyString,
                           "@qorstr_CInputStream_skipByteBuffer_Size Invalid byte buffer size %1 in "
                           "skipByteBuffer().",
                           CString::fromInt(count));
    }
    if (CErrorTrace* chain = consume(count))
        return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
    return nullptr;
}

CErrorTrace* CInputStream::readString(CString& out)
{
    // Emptied before anything can fail, so an error return leaves an empty string rather than the
    // old text.
    out.resize(0, false);
    int32_t count = 0;
    if (CErrorTrace* chain = readInt32(count))
        return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
    // The limit is tested before the buffer is sized, and 61440 itself passes. It bounds the
    // decoded text too, as no sequence yields more units than it has bytes.
    if (count > kMaxStringBytes) {
        return appendError(nullptr, QOR_HERE, g_emptyString,
                           "@qorstr_CInputStream_readString_StringDataTooLong String length %1 too long in "
                           "readString().",
                           CString::fromInt(count));
    }
    if (count <= 0)
        return nullptr;

    CByteBuffer bytes; // up to 32 bytes inline, so short strings need no heap block
    bytes.setSize(count);
    if (CErrorTrace* chain = read(bytes.data(), count))
        return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
    decodeString(bytes.data(), count, out);
    return nullptr;
}

void CInputStream::decodeString(const uint8_t* bytes, int32_t count, CString& out)
{
    out.resize(0, false);
    // Two passes: count the characters and find the width, then store them in one go.
    int units = 0;
    bool wide = out.isWide();
    decodeUtf8(bytes, count, [&](unsigned code) {
        char16_t pair[2];
        units += toUtf16(code, pair);
        wide = wide || code > 0xFF;
    });
    // Widening happens while the string is still empty, so no text has to be converted.
    if (wide)
        out.toWide();
    out.resize(units, false);
    int at = 0;
    // Both passes run the same decoder over the same bytes, so at ends exactly at units and the
    // writes stay within the new size. For 41 C3 A9 the first pass counts 2 units, and a narrow
    // string stays narrow because U+00E9 fits in 8 bits.
    decodeUtf8(bytes, count, [&](unsigned code) {
        if (!wide) {
            out.buffer8()[at++] = static_cast<char>(code);
            return;
        }
        char16_t pair[2];
        int n = toUtf16(code, pair);
        for (int k = 0; k < n; ++k)
            out.buffer16()[at++] = pair[k];
    });
}

CErrorTrace* CInputStream::readCompressedData(CByteBuffer& out, uint32_t expectedTag)
{
    // No int32 length exceeds INT32_MAX, so the limit test never refuses a block here.
    return readCompressedData(out, expectedTag, INT32_MAX);
}

// The header fields are checked one after another, and out is first touched when inflating begins.
// The caller's limit applies to the inflated length, not to the compressed size.
CErrorTrace* CInputStream::readCompressedData(CByteBuffer& out, uint32_t expectedTag, int32_t maxLength)
{
    uint8_t header[4];
    if (CErrorTrace* chain = read(header, 4))
        return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
    uint32_t tag = loadLittleEndian32(header);
    if (tag != expectedTag) {
        return appendError(nullptr, QOR_HERE, g_emptyString,
                           "@qorstr_CInputStream_readCompressedData_InvalidData Invalid ID encountered when "
                           "reading compressed data (expected %1, read %2).",
                           uint32AsSigned(expectedTag), uint32AsSigned(tag));
    }

    // Kept as raw bytes because the checksum runs over the four bytes as stored.
    uint8_t lengthBytes[4];
    if (CErrorTrace* chain = read(lengthBytes, 4))
        return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
    int32_t storedChecksum = 0;
    if (CErrorTrace* chain = readInt32(storedChecksum))
        return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
    // The inner call yields the Adler-32 starting value 1. A length of 5, stored as 05 00 00 00,
    // gives the sums 6 and 24, so the checksum is 0x00180006.
    uint32_t computed = static_cast<uint32_t>(::adler32(::adler32(0L, Z_NULL, 0), lengthBytes, 4));
    if (static_cast<uint32_t>(storedChecksum) != computed) {
        return appendError(nullptr, QOR_HERE, g_emptyString,
                           "@qorstr_CInputStream_readCompressedData_HeadCRC Invalid CRC encountered when "
                           "reading compressed data (expected %1, read %2).",
                           CString::fromInt(storedChecksum), uint32AsSigned(computed));
    }
    int32_t length = static_cast<int32_t>(loadLittleEndian32(lengthBytes));
    if (length < 0) {
        return appendError(nullptr, QOR_HERE, g_emptyString,
                           "@qorstr_CInputStream_readCompressedData_InvalidLength Invalid length %1 encountered "
                           "when reading compressed data.",
                           CString::fromInt(length));
    }
    // A negative length would pass this comparison, so the sign test has to come first.
    if (length > maxLength) {
        return appendError(nullptr, QOR_HERE, g_emptyString,
                           "@qorstr_CInputStream_readCompressedData_TooLong Length %1 of compressed data exceeds "
                           "the limit of %2 bytes.",
                           CString::fromInt(length), CString::fromInt(maxLength));
    }

    // Opened only once the header is accepted, because open() reads ahead from this stream at
    // once. On the error returns below, the destructor ends the inflate state.
    CInputZipStream zip;
    if (CErrorTrace* chain = zip.open(*this))
        return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
    // The declared inflated length decides, so a small block that announces a huge result takes
    // the gathering path.
    if (length <= kDirectLimit) {
        out.release();
        out.setSize(length);
        if (CErrorTrace* chain = zip.read(out.data(), length))
            return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
    } else if (CErrorTrace* chain = gatherBytes(zip, length, out)) {
        return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
    }
    // read() stops once length bytes are out, possibly before the zlib trailer has been checked;
    // finish() makes sure the stream ends there. For a length of 0, read() does nothing and
    // finish() does all the inflating.
    if (CErrorTrace* chain = zip.finish(length))
        return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
    // Closed explicitly so that a failure reaches the caller; the destructor could only log it.
    if (CErrorTrace* chain = zip.close())
        return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
    return nullptr;
}

} // namespace qor
