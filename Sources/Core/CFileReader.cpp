/*
 * Wraps one system file handle as a readable, seekable stream that reports failures as error
 * chains. A successful open has to come before reading or seeking; without it those calls fail
 * instead of reaching the system. The operations share one pattern: a missing handle or a refused
 * system call yields a new chain with the file name and the error number, and null means success.
 * The handle and the name are the only state kept here, so position and size are asked of the
 * system each time.
 */
#include "CFileReader.h"

#include "CErrorTrace.h"
#include "CLogListener.h"
#include "CStreamPrivate.h"

namespace qor {

// A destructor cannot hand a chain to its caller, so a failed close is logged and the chain
// deleted here.
CFileReader::~CFileReader()
{
    CErrorTrace* chain = close();
    if (chain != nullptr) {
        logErrors(chain);
        delete chain;
    }
}

CErrorTrace* CFileReader::open(const CString& name, int32_t flags)
{
    // A second open would otherwise lose the first handle.
    if (CErrorTrace* chain = close())
        return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
    uint32_t error = 0;
    // The converted path goes only to the system; messages and m_name use the name as the caller
    // gave it.
    m_file = platform::openFileForReading(systemFilePath(name), flags, error);
    if (m_file == nullptr) {
        return appendError(nullptr, QOR_HERE, g_emptyString,
                           "@qorstr_CFileReader_open_OpenError Unable to open file '%1' for reading "
                           "(error %2, flags %3).",
                           name, CString::fromInt(static_cast<int>(error)), CString::fromInt(flags));
    }
    // Set only after success. The close above has already emptied it, so a failed open leaves no
    // name behind.
    m_name = name;
    return nullptr;
}

CErrorTrace* CFileReader::close()
{
    if (m_file != nullptr) {
        platform::FileHandle file = m_file;
        // Forgotten before the system is asked, so a handle whose close failed is not closed again
        // by a later close or by the destructor.
        m_file = nullptr;
        uint32_t error = 0;
        if (!platform::closeFile(file, error)) {
            return appendError(nullptr, QOR_HERE, g_emptyString,
                               "@qorstr_CFileReader_close_CloseError Unable to close file '%1' after reading "
                               "(error %2).",
                               m_name, CString::fromInt(static_cast<int>(error)));
        }
    }
    // Reached also when no file was open, which clears a name left by an earlier failed close.
    m_name = g_emptyString;
    return nullptr;
}

CErrorTrace* CFileReader::consume(int32_t count)
{
    int64_t position = 0;
    // Preset for the case of no open file: the test below then stops before the system call, and
    // the message reports this code.
    uint32_t error = platform::kErrorInvalidHandle;
    if (m_file == nullptr || !platform::seekFile(m_file, count, platform::FileOrigin::Current, position, error)) {
        return appendError(nullptr, QOR_HERE, g_emptyString,
                           "@qorstr_CFileReader_consume_PosError Unable to increment file's '%1' consume "
                           "position by %2 (error %3).",
                           m_name, CString::fromInt(count), CString::fromInt(static_cast<int>(error)));
    }
    return nullptr;
}

CErrorTrace* CFileReader::read(void* buffer, int32_t count)
{
    int32_t done = 0;
    uint32_t error = platform::kErrorInvalidHandle;
    if (m_file == nullptr || !platform::readFile(m_file, buffer, count, done, error)) {
        return appendError(nullptr, QOR_HERE, g_emptyString,
                           "@qorstr_CFileReader_read_ReadError Unable to read from file '%1' (error %2).", m_name,
                           CString::fromInt(static_cast<int>(error)));
    }
    // The system call can succeed and still deliver too little, as near the end of the file:
    // asking for 16 bytes with 10 delivered fails here with both numbers. The position is not
    // moved back.
    if (done < count) {
        return appendError(nullptr, QOR_HERE, g_emptyString,
                           "@qorstr_CFileReader_read_ReadBeyondEnd Unable to read from file '%1' "
                           "(required %2 bytes, read %3 bytes).",
                           m_name, CString::fromInt(count), CString::fromInt(done));
    }
    return nullptr;
}

// count is the buffer's room on entry and the bytes delivered on return: 100 delivered of 4096
// asked succeeds with count 100. On failure count keeps its old value.
CErrorTrace* CFileReader::readStreamed(void* buffer, int32_t& count)
{
    int32_t done = 0;
    uint32_t error = platform::kErrorInvalidHandle;
    if (m_file == nullptr || !platform::readFile(m_file, buffer, count, done, error)) {
        return appendError(nullptr, QOR_HERE, g_emptyString,
                           "@qorstr_CFileReader_readStreamed_ReadError Unable to read from file '%1' (error %2).",
                           m_name, CString::fromInt(static_cast<int>(error)));
    }
    count = done;
    return nullptr;
}

CErrorTrace* CFileReader::getPosition(int64_t& position)
{
    uint32_t error = platform::kErrorInvalidHandle;
    // Moving by 0 from the current position changes nothing but reports where the file stands.
    if (m_file == nullptr || !platform::seekFile(m_file, 0, platform::FileOrigin::Current, position, error)) {
        return appendError(nullptr, QOR_HERE, g_emptyString,
                           "@qorstr_CFileReader_getPosition_PosError Unable to get file's '%1' reading position "
                           "(error %2).",
                           m_name, CString::fromInt(static_cast<int>(error)));
    }
    return nullptr;
}

CErrorTrace* CFileReader::setPosition(int64_t position)
{
    int64_t reached = 0;
    uint32_t error = platform::kErrorInvalidHandle;
    if (m_file == nullptr || !platform::seekFile(m_file, position, platform::FileOrigin::Begin, reached, error)) {
        // The position is 64 bits wide and may not fit the int that fromInt takes, hence
        // int64ToString.
        return appendError(nullptr, QOR_HERE, g_emptyString,
                           "@qorstr_CFileReader_setPosition_PosError Unable to set file's '%1' reading position "
                           "to %2 (error %3).",
                           m_name, int64ToString(position), CString::fromInt(static_cast<int>(error)));
    }
    return nullptr;
}

CErrorTrace* CFileReader::getSize(int64_t& size)
{
    uint32_t error = platform::kErrorInvalidHandle;
    if (m_file == nullptr || !platform::getFileSize(m_file, size, error)) {
        return appendError(nullptr, QOR_HERE, g_emptyString,
                           "@qorstr_CFileReader_getSize_FileSizeError Unable to get file's '%1' size (error %2).",
                           m_name, CString::fromInt(static_cast<int>(error)));
    }
    return nullptr;
}

} // namespace qor
