#include "COutputStream.h"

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

// The UTF-8 bytes of the character of text at i into out (at most 4), i moved past a surrogate
// pair's second unit; 0 at a zero character, where the stream string ends.
int encodeCharacter(const CString& text, int length, int& i, uint8_t* out)
{
    const unsigned c = text.charAt(i);
    if (c == 0)
        return 0;
    if (c < 0x80) {
        out[0] = static_cast<uint8_t>(c);
        return 1;
    }
    if (c < 0x800) {
        out[0] = static_cast<uint8_t>(0xC0 | (c >> 6));
        out[1] = static_cast<uint8_t>(0x80 | (c & 0x3F));
        return 2;
    }
    const unsigned next = i + 1 < length ? text.charAt(i + 1) : 0;
    if (c >= 0xD800 && c <= 0xDBFF && next >= 0xDC00 && next <= 0xDFFF) {
        const unsigned code = 0x10000 + ((c - 0xD800) << 10) + (next - 0xDC00);
        out[0] = static_cast<uint8_t>(0xF0 | (code >> 18));
        out[1] = static_cast<uint8_t>(0x80 | ((code >> 12) & 0x3F));
        out[2] = static_cast<uint8_t>(0x80 | ((code >> 6) & 0x3F));
        out[3] = static_cast<uint8_t>(0x80 | (code & 0x3F));
        ++i;
        return 4;
    }
    out[0] = static_cast<uint8_t>(0xE0 | (c >> 12));
    out[1] = static_cast<uint8_t>(0x80 | ((c >> 6) & 0x3F));
    out[2] = static_cast<uint8_t>(0x80 | (c & 0x3F));
    return 3;
}

} // namespace

CErrorTrace* COutputStream::writeString(const CString& text)
{
    // Two passes: the first counts the bytes for the length field, the second encodes them through
    // a small staging array into the stream. No heap block either way: a stored value set writes
    // one string per element, tens of thousands of them.
    const int length = text.length();
    if (!text.isWide()) {
        // An 8-bit text of ASCII characters is its own UTF-8: written as it stands, up to its
        // first zero character.
        const auto* narrow = reinterpret_cast<const uint8_t*>(text.data8());
        const void* zero = std::memchr(narrow, 0, static_cast<size_t>(length));
        const int end = zero != nullptr ? static_cast<int>(static_cast<const uint8_t*>(zero) - narrow) : length;
        // Eight characters at a time: a text of a megabyte is scanned in well under a millisecond.
        uint64_t high = 0;
        int i = 0;
        for (; i + 8 <= end; i += 8) {
            uint64_t word = 0;
            std::memcpy(&word, narrow + i, 8);
            high |= word;
        }
        for (; i < end; ++i)
            high |= narrow[i];
        if ((high & 0x8080808080808080u) == 0) {
            if (CErrorTrace* chain = writeInt32(end))
                return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
            if (CErrorTrace* chain = write(narrow, end))
                return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
            return nullptr;
        }
    }
    uint8_t bytes[4];
    int64_t count = 0;
    for (int i = 0; i < length; ++i) {
        const int n = encodeCharacter(text, length, i, bytes);
        if (n == 0)
            break;
        count += n;
    }
    if (count > INT32_MAX)
        return appendError(nullptr, QOR_HERE, g_emptyString,
                           "@qorstr_COutputStream_writeString_TooLong A string of %1 bytes is too long to write.",
                           CString::fromDouble(static_cast<double>(count), 0));
    if (CErrorTrace* chain = writeInt32(static_cast<int32_t>(count)))
        return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
    uint8_t staging[128];
    int used = 0;
    for (int i = 0; i < length; ++i) {
        if (static_cast<int>(sizeof staging) - used < 4) {
            if (CErrorTrace* chain = write(staging, used))
                return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
            used = 0;
        }
        const int n = encodeCharacter(text, length, i, staging + used);
        if (n == 0)
            break;
        used += n;
    }
    if (used > 0) {
        if (CErrorTrace* chain = write(staging, used))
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
