/*
 * Turns a registry's state into the byte block a host stores, and back. Writing serialises the
 * state to a plain record, then frames and compresses it; reading checks the size and declared
 * length, inflates the record and only then hands it to the registry. The preset flag picks both
 * the tag and the registry call, so it must match between the two directions.
 */
#include "CHostChunk.h"

#include "Audio/CAudioParamRegistry.h"

#include "Core/CByteBuffer.h"
#include "Core/CErrorTrace.h"
#include "Core/CInputStream.h"
#include "Core/CMemoryReader.h"
#include "Core/CMemoryWriteBuffer.h"
#include "Core/CString.h"

namespace qor {
namespace {

// Errors are located at the instance, which owns the chunk operations.
const CString kSource("Sources/Audio/CAudioWrapper");

const CString kInvalidSize("@qorstr_CAudioWrapper_setChunk_InvalidSize Invalid chunk size %1.");
const CString kRecordTooLarge("@qorstr_CAudioWrapper_setChunk_RecordTooLarge Chunk record of %1 bytes exceeds the "
                              "limit of %2 bytes.");

// The block header after the 16 leading bytes: tag, length, checksum.
constexpr int32_t kLengthOffset = CHostChunk::kHeaderBytes + 4;

// Casting each byte before its shift keeps a high top byte out of the sign bit, and no alignment
// is required. Bytes 00 01 00 00 give 256.
uint32_t loadLittleEndian32(const uint8_t* bytes)
{
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

} // namespace

CErrorTrace* CHostChunk::write(CAudioParamRegistry& registry, bool preset, CByteBuffer& out)
{
    CMemoryWriteBuffer buffer;
    CErrorTrace* chain = preset ? registry.acquirePreset(false, -1, -1, buffer) : registry.acquireBank(false, buffer);
    if (chain)
        return appendError(chain, kSource, __LINE__, g_emptyString, g_emptyString);
    CByteBuffer record;
    // The record leaves the buffer first because the same buffer then collects the framed chunk.
    buffer.takeBytes(record, true);
    // Four 32-bit zeros make the 16 bytes of kHeaderBytes that read skips; the two must stay
    // equal.
    for (int i = 0; i < 4; ++i) {
        if (CErrorTrace* written = buffer.writeInt32(0))
            return appendError(written, kSource, __LINE__, g_emptyString, g_emptyString);
    }
    if (CErrorTrace* written = buffer.writeCompressedData(record, preset ? kTagPreset : kTagBank))
        return appendError(written, kSource, __LINE__, g_emptyString, g_emptyString);
    // Reached only when every step succeeded, so a failure leaves out untouched.
    buffer.takeBytes(out, false);
    return nullptr;
}

CErrorTrace* CHostChunk::read(CAudioParamRegistry& registry, bool preset, const void* data, int32_t size)
{
    if (size < 0 || (data == nullptr && size > 0))
        return appendError(nullptr, kSource, __LINE__, g_emptyString, kInvalidSize, CString::fromInt(size));
    // Null data with size 0 passes the check above and ends here, before any pointer arithmetic.
    if (size <= kHeaderBytes)
        return nullptr;
    const auto* bytes = static_cast<const uint8_t*>(data);
    // The length field occupies bytes 20 to 23, so it is read only from 24 bytes up.
    if (size >= kLengthOffset + 4) {
        const uint32_t declared = loadLittleEndian32(bytes + kLengthOffset);
        // Compared unsigned: 0xFFFFFFFF would be -1 as a signed value and slip under the limit.
        if (declared > static_cast<uint32_t>(kMaxRecordBytes)) {
            return appendError(nullptr, kSource, __LINE__, g_emptyString, kRecordTooLarge,
                               CString::fromDouble(static_cast<double>(declared), 0),
                               CString::fromInt(kMaxRecordBytes));
        }
    }
    CMemoryReader in(bytes + kHeaderBytes, size - kHeaderBytes);
    CByteBuffer record;
    if (CErrorTrace* chain = in.readCompressedData(record, preset ? kTagPreset : kTagBank))
        return appendError(chain, kSource, __LINE__, g_emptyString, g_emptyString);
    CMemoryReader recordIn(record.data(), record.size());
    // The host's chunk is the instance's whole state: the persistent parameters (its name) come
    // back with it, unlike a preset that the user activates.
    CErrorTrace* chain = preset ? registry.activatePreset(recordIn, true, -1) : registry.activateBank(recordIn, true);
    if (chain)
        return appendError(chain, kSource, __LINE__, g_emptyString, g_emptyString);
    return nullptr;
}

} // namespace qor
