// An input stream that inflates one zlib stream (zlib header, 15-bit window) read from an inner
// input stream. It reads ahead up to kBufferSize bytes at a time from the inner stream, so what
// follows the zlib stream there is not left for others to read. It has no position and cannot
// skip. zlib allocates through the framework allocator. Made on the stack by
// CInputStream::readCompressedData; no locks.
#pragma once

#include <cstdint>
#include <zlib.h>

#include "CByteBuffer.h"
#include "CInputStream.h"

namespace qor {

class CInputZipStream : public CInputStream {
public:
    static constexpr int32_t kBufferSize = 32768;

    CInputZipStream();
    // Closes the stream; a failure is written to the debug log.
    ~CInputZipStream() override;
    CInputZipStream(const CInputZipStream&) = delete;
    CInputZipStream& operator=(const CInputZipStream&) = delete;

    // Attaches the inner stream (not owned; it must outlive the attachment), reads ahead from it
    // and starts inflating. An open stream is closed first. A failure may leave the inner stream
    // attached; close detaches it.
    [[nodiscard]] CErrorTrace* open(CInputStream& inner);
    // Detaches the inner stream and ends the inflater; succeeds when nothing is attached.
    [[nodiscard]] CErrorTrace* close();

    // Always fails: a zip stream cannot skip.
    [[nodiscard]] CErrorTrace* consume(int32_t count) override;
    // Inflates exactly count bytes (count >= 0) into buffer; the end of the zlib stream or of the
    // inner stream before that is the premature-end failure.
    [[nodiscard]] CErrorTrace* read(void* buffer, int32_t count) override;
    // The bytes the last read wrote into its buffer: its whole count after a success, those that
    // inflated before the failure otherwise (what a cut stream still gives).
    int32_t lastReadCount() const { return m_lastReadCount; }
    // Checks that the zlib stream ends here: no further byte inflates, the end and its checksum
    // arrive intact. lengthRead is the count inflated so far, for the message.
    [[nodiscard]] CErrorTrace* finish(int64_t lengthRead);

private:
    [[nodiscard]] CErrorTrace* refill();
    // Inflates until the output room set in m_zlib is full.
    [[nodiscard]] CErrorTrace* inflateInto();

    CByteBuffer m_input;
    z_stream m_zlib;
    CInputStream* m_inner = nullptr;
    bool m_zlibReady = false;
    bool m_ended = false;
    int32_t m_lastReadCount = 0;
};

} // namespace qor
