/*
 * Inflates one zlib stream taken from another input stream, which it uses through a plain pointer
 * and does not own. open() fills the input buffer and starts zlib, read() delivers exactly the
 * bytes asked for, finish() checks that nothing follows them, and close() ends zlib. Between calls
 * the z_stream keeps the unread rest of the input buffer, while read() and finish() set its output
 * side anew. Once m_ended is set, inflate() is not called again until the next open().
 */
#include "CInputZipStream.h"

#include <cstring>

#include "CErrorTrace.h"
#include "CLogListener.h"
#include "CMemPool.h"
#include "CStreamPrivate.h"
#include "CString.h"

namespace qor {

namespace {

CString zlibMessage(const z_stream& zlib)
{
    // msg may be null after an error, so the text falls back to the empty string.
    return zlib.msg != nullptr ? CString(zlib.msg) : g_emptyString;
}

} // namespace

CInputZipStream::CInputZipStream()
{
    std::memset(&m_zlib, 0, sizeof m_zlib);
    m_input.setSize(kBufferSize);
}

CInputZipStream::~CInputZipStream()
{
    // A destructor cannot return the chain, so it is logged and deleted here.
    CErrorTrace* chain = close();
    if (chain != nullptr) {
        logErrors(chain);
        delete chain;
    }
}

CErrorTrace* CInputZipStream::open(CInputStream& inner)
{
    // An earlier inflate state must be ended first: the memset below would wipe the only pointer
    // to it.
    if (CErrorTrace* chain = close())
        return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
    // Set before refill(), which reads through it.
    m_inner = &inner;
    m_ended = false;
    std::memset(&m_zlib, 0, sizeof m_zlib);
    m_zlib.zalloc = memZlibAlloc;
    m_zlib.zfree = memZlibFree;
    m_zlib.opaque = nullptr;
    // inflateInit expects next_in and avail_in to be set, so the buffer is filled first. An inner
    // stream that delivers 0 bytes passes here and fails at the first read that wants data.
    if (CErrorTrace* chain = refill())
        return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
    int result = inflateInit(&m_zlib);
    if (result != Z_OK) {
        return appendError(nullptr, QOR_HERE, g_emptyString,
                           "@qorstr_CInputZipStream_open_inflateInit zlib inflateInit error %1 (%2).",
                           CString::fromInt(result), zlibMessage(m_zlib));
    }
    m_zlibReady = true;
    return nullptr;
}

CErrorTrace* CInputZipStream::close()
{
    if (m_inner == nullptr)
        return nullptr;
    // Both fields are cleared before inflateEnd(), so a second close(), such as the destructor's,
    // returns at once even if this one fails.
    m_inner = nullptr;
    // After a failed open(), m_inner is set but there is no inflate state to end.
    if (!m_zlibReady)
        return nullptr;
    m_zlibReady = false;
    int result = inflateEnd(&m_zlib);
    if (result != Z_OK) {
        return appendError(nullptr, QOR_HERE, g_emptyString,
                           "@qorstr_CInputZipStream_close_inflateEnd zlib inflateEnd error %1 (%2).",
                           CString::fromInt(result), zlibMessage(m_zlib));
    }
    return nullptr;
}

CErrorTrace* CInputZipStream::refill()
{
    // Goes in as the room available and comes back as the number of bytes read; 0 means the inner
    // stream is at its end.
    int32_t count = kBufferSize;
    if (CErrorTrace* chain = m_inner->readStreamed(m_input.data(), count))
        return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
    m_zlib.next_in = m_input.data();
    m_zlib.avail_in = static_cast<uInt>(count);
    return nullptr;
}

CErrorTrace* CInputZipStream::consume(int32_t)
{
    return appendError(nullptr, QOR_HERE, g_emptyString,
                       "@qorstr_CInputZipStream_consume_Unsupported Consuming is not supported in zip streams.");
}

CErrorTrace* CInputZipStream::read(void* buffer, int32_t count)
{
    // Reset first, so a call refused below reports 0 bytes rather than the previous count.
    m_lastReadCount = 0;
    if (m_inner == nullptr || !m_zlibReady) {
        return appendError(nullptr, QOR_HERE, g_emptyString,
                           "@qorstr_CInputZipStream_read_NoStream Input stream not specified.");
    }
    if (count <= 0)
        return nullptr;
    m_zlib.next_out = static_cast<Bytef*>(buffer);
    m_zlib.avail_out = static_cast<uInt>(count);
    CErrorTrace* chain = inflateInto();
    // Worked out on failure too: with 100 bytes asked for and 30 still open in avail_out, 70 were
    // delivered.
    m_lastReadCount = count - static_cast<int32_t>(m_zlib.avail_out);
    return chain;
}

CErrorTrace* CInputZipStream::inflateInto()
{
    while (m_zlib.avail_out > 0) {
        // Reached only while bytes are still wanted, so a stream that ends exactly with the last
        // wanted byte is no error.
        if (m_ended) {
            return appendError(nullptr, QOR_HERE, g_emptyString,
                               "@qorstr_CInputZipStream_read_EOF Premature end of file.");
        }
        // Refilled only when used up, because refill() overwrites the buffer from its start.
        if (m_zlib.avail_in == 0) {
            if (CErrorTrace* chain = refill())
                return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
            if (m_zlib.avail_in == 0) {
                return appendError(nullptr, QOR_HERE, g_emptyString,
                                   "@qorstr_CInputZipStream_read_EOF Premature end of file.");
            }
        }
        int result = inflate(&m_zlib, Z_SYNC_FLUSH);
        if (result == Z_STREAM_END) {
            m_ended = true;
            continue;
        }
        if (result != Z_OK) {
            return appendError(nullptr, QOR_HERE, g_emptyString,
                               "@qorstr_CInputZipStream_read_inflate zlib inflate error %1 (%2).",
                               CString::fromInt(result), zlibMessage(m_zlib));
        }
    }
    return nullptr;
}

// lengthRead serves only the message. If read() has already met the end of the stream, the loop
// does not run.
CErrorTrace* CInputZipStream::finish(int64_t lengthRead)
{
    if (m_inner == nullptr || !m_zlibReady) {
        return appendError(nullptr, QOR_HERE, g_emptyString,
                           "@qorstr_CInputZipStream_read_NoStream Input stream not specified.");
    }
    // Inflate on with room for one byte: the stream must end (its checksum checked by zlib)
    // without producing anything more.
    while (!m_ended) {
        if (m_zlib.avail_in == 0) {
            if (CErrorTrace* chain = refill())
                return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
            if (m_zlib.avail_in == 0) {
                return appendError(nullptr, QOR_HERE, g_emptyString,
                                   "@qorstr_CInputZipStream_read_EOF Premature end of file.");
            }
        }
        Bytef extra = 0;
        m_zlib.next_out = &extra;
        m_zlib.avail_out = 1;
        int result = inflate(&m_zlib, Z_SYNC_FLUSH);
        // Tested before the result, because inflate() can deliver the extra byte and report
        // Z_STREAM_END in the same call.
        if (m_zlib.avail_out == 0) {
            return appendError(nullptr, QOR_HERE, g_emptyString,
                               "@qorstr_CInputZipStream_finish_TooLong Compressed data holds more than the "
                               "stated %1 bytes.",
                               int64ToString(lengthRead));
        }
        if (result == Z_STREAM_END) {
            m_ended = true;
            continue;
        }
        if (result != Z_OK) {
            return appendError(nullptr, QOR_HERE, g_emptyString,
                               "@qorstr_CInputZipStream_read_inflate zlib inflate error %1 (%2).",
                               CString::fromInt(result), zlibMessage(m_zlib));
        }
    }
    return nullptr;
}

} // namespace qor
