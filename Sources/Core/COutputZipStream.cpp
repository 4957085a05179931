/*
 * Compresses a sequence of writes through one fixed buffer into another stream. After open, write
 * feeds zlib and passes the buffer on when it is full, and close drains what zlib still holds,
 * sends the partly filled buffer and detaches. The inner stream must outlive the attachment, since
 * closing, even from the destructor, still writes to it.
 */
#include "COutputZipStream.h"

#include <cstring>

#include "CErrorTrace.h"
#include "CLogListener.h"
#include "CMemPool.h"
#include "CString.h"

namespace qor {

namespace {

CString zlibMessage(const z_stream& zlib)
{
    return zlib.msg != nullptr ? CString(zlib.msg) : g_emptyString;
}

} // namespace

COutputZipStream::COutputZipStream()
{
    std::memset(&m_zlib, 0, sizeof m_zlib);
    // The buffer must keep this size and place while a stream is open, because zlib holds a raw
    // pointer into it.
    m_output.setSize(kBufferSize);
}

COutputZipStream::~COutputZipStream()
{
    CErrorTrace* chain = close();
    if (chain != nullptr) {
        logErrors(chain);
        delete chain;
    }
}

CErrorTrace* COutputZipStream::open(COutputStream& inner, int32_t level)
{
    if (CErrorTrace* chain = close())
        return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
    m_inner = &inner;
    std::memset(&m_zlib, 0, sizeof m_zlib);
    // The allocator fields must be set before deflateInit, which already allocates its state
    // through them.
    m_zlib.zalloc = memZlibAlloc;
    m_zlib.zfree = memZlibFree;
    m_zlib.opaque = nullptr;
    int result = deflateInit(&m_zlib, level);
    if (result != Z_OK) {
        return appendError(nullptr, QOR_HERE, g_emptyString,
                           "@qorstr_COutputZipStream_open_deflateInit zlib deflateInit error %1 (%2).",
                           CString::fromInt(result), zlibMessage(m_zlib));
    }
    // Set only after deflateInit succeeds. If it fails, the inner stream stays attached but write
    // refuses, and close merely detaches without touching the deflater.
    m_zlibReady = true;
    m_zlib.next_in = nullptr;
    m_zlib.avail_in = 0;
    m_zlib.next_out = m_output.data();
    m_zlib.avail_out = kBufferSize;
    return nullptr;
}

CErrorTrace* COutputZipStream::write(const void* bytes, int32_t count)
{
    if (m_inner == nullptr || !m_zlibReady) {
        return appendError(nullptr, QOR_HERE, g_emptyString,
                           "@qorstr_COutputZipStream_write_NoStream Output stream not specified.");
    }
    // A negative count would turn into a huge length in the unsigned cast below. Writing nothing
    // is no error, and close still produces a complete zlib stream for an empty record.
    if (count <= 0)
        return nullptr;
    m_zlib.next_in = static_cast<Bytef*>(const_cast<void*>(bytes));
    m_zlib.avail_in = static_cast<uInt>(count);
    for (;;) {
        // Used-up input alone does not end the loop: with the buffer full, zlib may hold more
        // output, so deflate runs again with an emptied buffer. With room left, the compressed
        // bytes simply wait for a later write or close.
        if (m_zlib.avail_in == 0 && m_zlib.avail_out > 0)
            return nullptr;
        if (m_zlib.avail_out == 0) {
            m_zlib.next_out = m_output.data();
            m_zlib.avail_out = kBufferSize;
        }
        int result = deflate(&m_zlib, Z_NO_FLUSH);
        // The input ran out exactly as the buffer filled and nothing was pending: no progress was
        // possible, which is no failure.
        if (result == Z_BUF_ERROR && m_zlib.avail_in == 0)
            return nullptr;
        if (result != Z_OK) {
            return appendError(nullptr, QOR_HERE, g_emptyString,
                               "@qorstr_COutputZipStream_write_deflate zlib deflate error %1 (%2).",
                               CString::fromInt(result), zlibMessage(m_zlib));
        }
        if (m_zlib.avail_out == 0) {
            if (CErrorTrace* chain = m_inner->write(m_output.data(), kBufferSize))
                return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
        }
    }
}

CErrorTrace* COutputZipStream::close()
{
    if (m_inner == nullptr)
        return nullptr;
    COutputStream* inner = m_inner;
    // Detaching before anything can fail makes a second close, such as the destructor's, do
    // nothing, so deflateEnd runs once per opened stream.
    m_inner = nullptr;
    if (!m_zlibReady)
        return nullptr;
    m_zlibReady = false;

    CErrorTrace* chain = nullptr;
    for (;;) {
        // Z_OK here means that output is still pending, so the call is repeated with a fresh
        // buffer until Z_STREAM_END.
        int result = deflate(&m_zlib, Z_FINISH);
        if (result == Z_STREAM_END)
            break;
        if (result != Z_OK) {
            chain = appendError(nullptr, QOR_HERE, g_emptyString,
                                "@qorstr_COutputZipStream_close_deflate zlib deflate error %1 (%2).",
                                CString::fromInt(result), zlibMessage(m_zlib));
            break;
        }
        if (m_zlib.avail_out == 0) {
            chain = inner->write(m_output.data(), kBufferSize);
            if (chain != nullptr) {
                chain = appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
                break;
            }
            m_zlib.next_out = m_output.data();
            m_zlib.avail_out = kBufferSize;
        }
    }
    if (chain == nullptr) {
        // Sends the tail: with 32000 bytes free, 768 go out. A buffer that fills exactly at the
        // stream's end also goes out here, since the loop breaks before its own write.
        chain = inner->write(m_output.data(), kBufferSize - static_cast<int32_t>(m_zlib.avail_out));
        if (chain != nullptr)
            chain = appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
    }
    // Runs after a failure too, to release zlib's memory; the earlier error then takes precedence
    // over this result.
    int result = deflateEnd(&m_zlib);
    if (chain != nullptr)
        return chain;
    if (result != Z_OK) {
        return appendError(nullptr, QOR_HERE, g_emptyString,
                           "@qorstr_COutputZipStream_close_deflateEnd zlib deflateEnd error %1 (%2).",
                           CString::fromInt(result), zlibMessage(m_zlib));
    }
    return nullptr;
}

} // namespace qor
