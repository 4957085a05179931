#include "COutputStream.h"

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

CErrorTrace* COutputStream::writeString(const CString& text)
{
    // Encoded through a small staging array into a chunked buffer, so the length is known
    // before the length field is written and nothing is encoded twice.
    CMemoryWriteBuffer encoded;
    uint8_t staging[128];
    int used = 0;
    CErrorTrace* chain = nullptr;
    auto flush = [&]() {
        if (used > 0 && chain == nullptr)
            chain = encoded.write(staging, used);
        used = 0;
    };
    const int length = text.length();
    for (int i = 0; i < length && chain == nullptr; ++i) {
        unsigned c = text.charAt(i);
        if (c == 0)
            break;
        if (c < 0x80) {
            if (used == static_cast<int>(sizeof staging))
                flush();
            staging[used++] = static_cast<uint8_t>(c);
            continue;
        }
        if (static_cast<int>(sizeof staging) - used < 4)
            flush();
        if (c < 0x800) {
            staging[used++] = static_cast<uint8_t>(0xC0 | (c >> 6));
            staging[used++] = static_cast<uint8_t>(0x80 | (c & 0x3F));
            continue;
        }
        const unsigned next = i + 1 < length ? text.charAt(i + 1) : 0;
        if (c >= 0xD800 && c <= 0xDBFF && next >= 0xDC00 && next <= 0xDFFF) {
            const unsigned code = 0x10000 + ((c - 0xD800) << 10) + (next - 0xDC00);
            staging[used++] = static_cast<uint8_t>(0xF0 | (code >> 18));
            staging[used++] = static_cast<uint8_t>(0x80 | ((code >> 12) & 0x3F));
            staging[used++] = static_cast<uint8_t>(0x80 | ((code >> 6) & 0x3F));
            staging[used++] = static_cast<uint8_t>(0x80 | (code & 0x3F));
            ++i;
            continue;
        }
        staging[used++] = static_cast<uint8_t>(0xE0 | (c >> 12));
        staging[used++] = static_cast<uint8_t>(0x80 | ((c >> 6) & 0x3F));
        staging[used++] = static_cast<uint8_t>(0x80 | (c & 0x3F));
    }
    flush();
    if (chain != nullptr)
        return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
    if (CErrorTrace* failure = writeInt32(encoded.size()))
        return appendError(failure, QOR_HERE, g_emptyString, g_emptyString);
    if (CErrorTrace* failure = encoded.copyTo(*this))
        return appendError(failure, QOR_HERE, g_emptyString, g_emptyString);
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
