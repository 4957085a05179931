// A growable in-memory output stream held in a list of chunks. Bytes once written never move:
// the buffer grows by appending chunks (2048 bytes, or exactly what one larger write needs, after
// which the chunk size doubles), so serialising costs one copy per byte. The serialisers fill it
// and then hand the bytes over (takeBytes), copy them into another stream (copyTo) or checksum
// them (adler32). Appending costs the same however many chunks the buffer holds.
//
// Writing after setPosition back overwrites; writing after setPosition past the end leaves the
// bytes in between zero. Positions are 0..2^31-1. No locks: one thread at a time.
#pragma once

#include <cstdint>

#include "CPosOutputStream.h"

namespace qor {

class CMemoryWriteBuffer : public CPosOutputStream {
public:
    static constexpr int32_t kInitialChunkSize = 2048;

    CMemoryWriteBuffer() = default;
    ~CMemoryWriteBuffer() override;
    CMemoryWriteBuffer(const CMemoryWriteBuffer&) = delete;
    CMemoryWriteBuffer& operator=(const CMemoryWriteBuffer&) = delete;

    // Fails only for a negative count or one that would carry the stream past 2^31-1 bytes.
    [[nodiscard]] CErrorTrace* write(const void* bytes, int32_t count) override;
    [[nodiscard]] CErrorTrace* getPosition(int64_t& position) override;
    // Refuses a negative position or one beyond 2^31-1; otherwise always succeeds.
    [[nodiscard]] CErrorTrace* setPosition(int64_t position) override;
    [[nodiscard]] CErrorTrace* getSize(int64_t& size) override;

    // Writes the size bytes, chunk by chunk, to target; the buffer is unchanged.
    [[nodiscard]] CErrorTrace* copyTo(COutputStream& target) const;
    // Adler-32 (zlib's, starting value 1) of the size bytes.
    uint32_t adler32() const;
    // Moves the size bytes into out (inline up to 32 bytes, else one heap block). Without clear
    // the buffer may only be destroyed afterwards; with clear it is empty again (position and
    // size 0) and may be written anew: a single chunk is freed, several stay for reuse.
    void takeBytes(CByteBuffer& out, bool clear);
    // Frees every chunk; position and size become 0 (the chunk size stays as it grew).
    void clear();

    int32_t size() const { return m_size; }
    int32_t position() const { return m_position; }
    int32_t chunkSize() const { return m_chunkSize; }

    // The chunk list, for tests and diagnostics: offset and length of chunk index (in list
    // order); false past the last chunk.
    bool chunkInfo(int index, int32_t& offset, int32_t& length) const;
    // Chunks looked at to find where a write goes, since the buffer was made, for tests: a write
    // where the last one ended looks at a few, whatever the number of chunks.
    int64_t chunkVisits() const { return m_chunkVisits; }

private:
    struct Chunk {
        uint8_t* data;  // owned block of length bytes (null after its block was handed over)
        int32_t offset; // stream offset of data[0]
        int32_t length;
        Chunk* next;
    };

    Chunk* findChunk(int32_t position);
    Chunk* appendChunk(int32_t needed);
    void fillZero(int32_t from, int32_t to);
    void freeChunks();

    Chunk* m_first = nullptr;
    int32_t m_size = 0;
    int32_t m_chunkSize = kInitialChunkSize;
    int32_t m_position = 0;
    Chunk* m_current = nullptr;
    Chunk* m_last = nullptr;
    int64_t m_chunkVisits = 0;
};

} // namespace qor
