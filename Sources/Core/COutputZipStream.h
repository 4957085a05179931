// An output stream that deflates everything written to it into one zlib stream (zlib header,
// 15-bit window, the level given to open) written to an inner output stream. Compressed bytes
// reach the inner stream in whole kBufferSize pieces and the rest at close. zlib allocates through
// the framework allocator. Made on the stack by COutputStream::writeCompressedData; no locks.
#pragma once

#include <cstdint>
#include <zlib.h>

#include "CByteBuffer.h"
#include "COutputStream.h"

namespace qor {

class COutputZipStream : public COutputStream {
public:
    static constexpr int32_t kBufferSize = 32768;

    COutputZipStream();
    // Closes the stream (finishing a stream still open into its inner stream); a failure is
    // written to the debug log.
    ~COutputZipStream() override;
    COutputZipStream(const COutputZipStream&) = delete;
    COutputZipStream& operator=(const COutputZipStream&) = delete;

    // Attaches the inner stream (not owned) and starts deflating at level (-1: zlib's default).
    // An open stream is finished and closed first.
    [[nodiscard]] CErrorTrace* open(COutputStream& inner, int32_t level);
    // Finishes the zlib stream into the inner stream, ends the deflater and detaches; succeeds
    // when nothing is attached.
    [[nodiscard]] CErrorTrace* close();

    [[nodiscard]] CErrorTrace* write(const void* bytes, int32_t count) override;

private:
    CByteBuffer m_output;
    z_stream m_zlib;
    COutputStream* m_inner = nullptr;
    bool m_zlibReady = false;
};

} // namespace qor
