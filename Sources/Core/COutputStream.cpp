/*
 * Turns integers, reals, buffers, strings and compressed records into bytes for the virtual write
 * that a derived stream supplies. A failed step ends the method at once and adds its own place to
 * the error chain; bytes written before it are not taken back here. A null return means that each
 * step succeeded.
 */
#include "COutputStream.h"

#include <cstdint>
#include <cstring>

#include "CByteBuffer.h"
#include "CErrorTrace.h"
#include "CInputStream.h"
#include "CMemoryWriteBuffer.h"
#include "COutputZipStream.h"
#include "CStreamPrivate.h"
#include "CString.h"
#include "StreamStringEncoder.h"

namespace qor {

CErrorTrace* COutputStream::writeInt32(int32_t value)
{
    uint8_t bytes[4];
    // The cast keeps the bit pattern: 258 goes out as 02 01 00 00 and -1 as FF FF FF FF.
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
    // The size goes first so that a reader knows how many bytes follow; an empty buffer still
    // writes four zero bytes.
    if (CErrorTrace* chain = writeInt32(buffer.size()))
        return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
    if (CErrorTrace* chain = write(buffer.data(), buffer.size()))
        return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
    return nullptr;
}

CErrorTrace* COutputStream::writeString(const CString& text)
{
    // Counted for the length field and written from the text's own storage, never a character at a
    // time through its accessor; no heap block: a stored value set writes one string per element,
    // tens of thousands of them.
    if (CErrorTrace* chain = writeStreamString(*this, text))
        return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
    return nullptr;
}

int COutputStream::readableStringLength(const CString& text)
{
    // The limit counts encoded bytes, not characters, so a text with characters above 127 reaches
    // it at a smaller length.
    return streamStringLengthWithin(text, CInputStream::kMaxStringBytes);
}

CString COutputStream::readableString(const CString& text)
{
    const int length = readableStringLength(text);
    return length < text.length() ? text.mid(0, length) : text;
}

int32_t COutputStream::stringLevel()
{
    return streamStringLevel();
}

int32_t COutputStream::setStringLevel(int32_t level)
{
    return setStreamStringLevel(level);
}

CErrorTrace* COutputStream::writeCompressedData(const CByteBuffer& record, uint32_t tag)
{
    uint8_t tagBytes[4];
    storeLittleEndian32(tagBytes, tag);
    if (CErrorTrace* chain = write(tagBytes, 4))
        return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);

    // The length is built in memory first because its checksum must follow it. A record of 10
    // bytes gives 0A 00 00 00, whose Adler-32 is 0x002C000B, written as 0B 00 2C 00.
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
    // Closing here, before the destructor runs, returns a failure in the last compressed bytes to
    // the caller; the destructor could only log it.
    if (CErrorTrace* chain = zip.close())
        return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
    return nullptr;
}

} // namespace qor
