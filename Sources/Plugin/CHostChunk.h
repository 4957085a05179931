// CHostChunk: the state chunk a VST host saves and restores for one instance. Little-endian:
//   0   16 bytes  zero when written, ignored when read
//   16  4         tag "aprs" (a preset: the master registry's current state) or "abnk" (the
//                 session bank, after the current state was stored into the current program)
//   20  4         uint32 length L of the uncompressed record
//   24  4         Adler-32 of the 4 length bytes
//   28  ...       zlib stream of the record (the registry's serialised preset or bank)
//
// Reading: a chunk of 16 bytes or less is empty and accepted (nothing read, nothing changed). A
// longer one must carry the expected tag, a length of at most kMaxRecordBytes (checked before
// anything is allocated or inflated) and a stream that inflates to exactly that length; then the
// registry applies it, refusing a preset or bank of another registry whole ("Incompatible
// preset." / "Incompatible bank."). Every failure returns a chain and changes nothing.
//
// Threading: the host's dispatcher thread; the registry takes its own locks.
#pragma once

#include <cstdint>

namespace qor {

class CAudioParamRegistry;
class CByteBuffer;
class CErrorTrace;

class CHostChunk {
public:
    static constexpr int32_t kHeaderBytes = 16;
    // Records larger than any real session (the product's bank is a few tens of KiB) are refused.
    static constexpr int32_t kMaxRecordBytes = 16 * 1024 * 1024;

    // The chunk of the registry's current state (preset) or session bank into out.
    [[nodiscard]] static CErrorTrace* write(CAudioParamRegistry& registry, bool preset, CByteBuffer& out);
    // Applies a chunk of size bytes at data (data may be null only when size is 0).
    [[nodiscard]] static CErrorTrace* read(CAudioParamRegistry& registry, bool preset, const void* data, int32_t size);
};

} // namespace qor
