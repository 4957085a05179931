/*
 * Wraps one system file handle for writing, with failures returned as error chains. open first
 * closes a file still held, then either rewrites the target or, for appending, moves to its end
 * before the first write. write passes bytes straight to the system and treats a partial write as
 * a failure. Nothing is buffered in this class, so close has no bytes of its own to flush.
 */
#include "CFileWriter.h"

#include "CErrorTrace.h"
#include "CLogListener.h"
#include "CStreamPrivate.h"

namespace qor {

// Call close yourself when the result matters: here a failure reaches only the log, since a
// destructor returns nothing.
CFileWriter::~CFileWriter()
{
    CErrorTrace* chain = close();
    if (chain != nullptr) {
        logErrors(chain);
        delete chain;
    }
}

CErrorTrace* CFileWriter::open(const CString& name, int32_t flags, bool append)
{
    // A second open would otherwise lose the first handle.
    if (CErrorTrace* chain = close())
        return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
    uint32_t error = 0;
    m_file = platform::openFileForWriting(systemFilePath(name), flags, append, error);
    if (m_file == nullptr) {
        return appendError(nullptr, QOR_HERE, g_emptyString,
                           "@qorstr_CFileWriter_open_Error Unable to open file '%1' for %2 (error %3, flags %4).", name,
                           CString(append ? "appending" : "rewriting"), CString::fromInt(static_cast<int>(error)),
                           CString::fromInt(flags));
    }
    // Places the first write behind the existing content: a file of 500 bytes is positioned at
    // 500. An empty file gives 0, the same place as a fresh one.
    if (append) {
        int64_t size = 0;
        if (CErrorTrace* chain = getSize(size))
            return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
        if (CErrorTrace* chain = setPosition(size))
            return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
    }
    m_name = name;
    return nullptr;
}

CErrorTrace* CFileWriter::close()
{
    if (m_file != nullptr) {
        platform::FileHandle file = m_file;
        // Cleared first, so that even after a failed close the writer counts as closed and a new
        // open can go ahead.
        m_file = nullptr;
        uint32_t error = 0;
        if (!platform::closeFile(file, error)) {
            return appendError(nullptr, QOR_HERE, g_emptyString,
                               "@qorstr_CFileWriter_close_Error Unable to close file '%1' after writing (error %2).",
                               m_name, CString::fromInt(static_cast<int>(error)));
        }
    }
    // Kept until here because the failure message above still needs the name.
    m_name = g_emptyString;
    return nullptr;
}

CErrorTrace* CFileWriter::write(const void* bytes, int32_t count)
{
    int32_t done = 0;
    uint32_t error = platform::kErrorInvalidHandle;
    if (m_file == nullptr || !platform::writeFile(m_file, bytes, count, done, error)) {
        return appendError(nullptr, QOR_HERE, g_emptyString,
                           "@qorstr_CFileWriter_write_WriteError Unable to write to file '%1' (error %2).", m_name,
                           CString::fromInt(static_cast<int>(error)));
    }
    // Success from the system does not prove that all bytes were taken: 60 written of 100 ends
    // here. The 60 are not undone, so repeating the whole write would duplicate them.
    if (done < count) {
        return appendError(nullptr, QOR_HERE, g_emptyString,
                           "@qorstr_CFileWriter_write_WriteErrorCount Unable to write to file '%1' "
                           "(required %2 bytes, written %3 bytes).",
                           m_name, CString::fromInt(count), CString::fromInt(done));
    }
    return nullptr;
}

// Asks for a move of 0 bytes from the current position, which leaves the place of the next write
// as it was.
CErrorTrace* CFileWriter::getPosition(int64_t& position)
{
    uint32_t error = platform::kErrorInvalidHandle;
    if (m_file == nullptr || !platform::seekFile(m_file, 0, platform::FileOrigin::Current, position, error)) {
        return appendError(nullptr, QOR_HERE, g_emptyString,
                           "@qorstr_CFileWriter_getPosition_Error Unable to get file writing position for file "
                           "'%1' (error %2).",
                           m_name, CString::fromInt(static_cast<int>(error)));
    }
    return nullptr;
}

// Counts from the start of the file, so a later write overwrites what lies there. The position
// reached is required by the call but not used.
CErrorTrace* CFileWriter::setPosition(int64_t position)
{
    int64_t reached = 0;
    uint32_t error = platform::kErrorInvalidHandle;
    if (m_file == nullptr || !platform::seekFile(m_file, position, platform::FileOrigin::Begin, reached, error)) {
        return appendError(nullptr, QOR_HERE, g_emptyString,
                           "@qorstr_CFileWriter_setPosition_Error Unable to set file writing position for file "
                           "'%1' (error %2).",
                           m_name, CString::fromInt(static_cast<int>(error)));
    }
    return nullptr;
}

CErrorTrace* CFileWriter::getSize(int64_t& size)
{
    // Stands in the message when no file is open, since getFileSize is then not called to supply a
    // code.
    uint32_t error = platform::kErrorInvalidHandle;
    if (m_file == nullptr || !platform::getFileSize(m_file, size, error)) {
        return appendError(nullptr, QOR_HERE, g_emptyString,
                           "@qorstr_CFileWriter_getSize_Error Unable to get file size of file '%1' (error %2).", m_name,
                           CString::fromInt(static_cast<int>(error)));
    }
    return nullptr;
}

} // namespace qor
