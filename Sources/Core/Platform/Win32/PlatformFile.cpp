/*
 * Opens, reads, writes, positions, queries, moves and deletes files through Win32. Paths are
 * converted to UTF-16 before a wide system call, while open files travel as handles from the two
 * open functions to the read, write, seek and size functions until closeFile ends them. Failures
 * come back as false or a null handle with a code in error, which success resets to 0;
 * getFileAttributes alone reports no code.
 */
#include "Core/Platform/PlatformFile.h"

#include "Win32Private.h"

#include "Core/CString.h"

namespace qor::platform {

namespace {

// The path as a zero-terminated UTF-16 text for the wide system calls.
CString widePath(const CString& path)
{
    CString wide(path);
    wide.toWide();
    return wide;
}

using win32::wideText;

// Starts from full sharing and takes rights away: flags 1 leaves others only reading, 2 only
// writing, and 3 gives 0, which is exclusive. FILE_SHARE_DELETE is not granted, so others cannot
// delete or rename the file while it is open.
DWORD shareMode(int32_t flags)
{
    DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE;
    if (flags & 1)
        share &= ~static_cast<DWORD>(FILE_SHARE_WRITE);
    if (flags & 2)
        share &= ~static_cast<DWORD>(FILE_SHARE_READ);
    return share;
}

// CreateFileW signals failure with INVALID_HANDLE_VALUE, which is not null; mapping it lets
// callers test for null.
FileHandle handleOf(HANDLE file)
{
    return file == INVALID_HANDLE_VALUE ? nullptr : static_cast<FileHandle>(file);
}

} // namespace

FileHandle openFileForReading(const CString& path, int32_t flags, uint32_t& error)
{
    CString wide = widePath(path);
    HANDLE file = CreateFileW(wideText(wide), GENERIC_READ, shareMode(flags), nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    // The code is fetched at once, before the destructor of wide or another system call can
    // overwrite it.
    error = file == INVALID_HANDLE_VALUE ? GetLastError() : 0;
    return handleOf(file);
}

FileHandle openFileForWriting(const CString& path, int32_t flags, bool append, uint32_t& error)
{
    CString wide = widePath(path);
    // CREATE_ALWAYS empties an existing file, OPEN_ALWAYS keeps its contents. Even with append the
    // file pointer starts at 0, so the caller has to seek to the end before writing.
    HANDLE file = CreateFileW(wideText(wide), GENERIC_WRITE, shareMode(flags), nullptr,
                              append ? OPEN_ALWAYS : CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    error = file == INVALID_HANDLE_VALUE ? GetLastError() : 0;
    return handleOf(file);
}

bool closeFile(FileHandle file, uint32_t& error)
{
    if (!CloseHandle(static_cast<HANDLE>(file))) {
        error = GetLastError();
        return false;
    }
    error = 0;
    return true;
}

bool readFile(FileHandle file, void* buffer, int32_t count, int32_t& done, uint32_t& error)
{
    done = 0;
    // A negative count would turn into a huge DWORD, -1 into 4294967295, and run past the buffer.
    if (count < 0) {
        error = kErrorInvalidParameter;
        return false;
    }
    DWORD read = 0;
    if (!ReadFile(static_cast<HANDLE>(file), buffer, static_cast<DWORD>(count), &read, nullptr)) {
        error = GetLastError();
        return false;
    }
    // Fewer bytes than asked for is still success; at the end of a file done is 0.
    done = static_cast<int32_t>(read);
    error = 0;
    return true;
}

bool writeFile(FileHandle file, const void* bytes, int32_t count, int32_t& done, uint32_t& error)
{
    done = 0;
    if (count < 0) {
        error = kErrorInvalidParameter;
        return false;
    }
    DWORD written = 0;
    if (!WriteFile(static_cast<HANDLE>(file), bytes, static_cast<DWORD>(count), &written, nullptr)) {
        error = GetLastError();
        return false;
    }
    done = static_cast<int32_t>(written);
    error = 0;
    return true;
}

bool seekFile(FileHandle file, int64_t offset, FileOrigin origin, int64_t& position, uint32_t& error)
{
    DWORD method = origin == FileOrigin::Begin ? FILE_BEGIN : origin == FileOrigin::Current ? FILE_CURRENT : FILE_END;
    // The offset is split into a signed high and a low half: 4294967301 gives high 1 and low 5,
    // and -1 gives high -1 and low 0xFFFFFFFF.
    LONG high = static_cast<LONG>(offset >> 32);
    // INVALID_SET_FILE_POINTER is also a valid low part; only a set error code tells a failure.
    SetLastError(NO_ERROR);
    DWORD low = SetFilePointer(static_cast<HANDLE>(file), static_cast<LONG>(offset & 0xFFFFFFFF), &high, method);
    if (low == INVALID_SET_FILE_POINTER) {
        DWORD code = GetLastError();
        if (code != NO_ERROR) {
            error = code;
            return false;
        }
    }
    // The halves are joined as unsigned values so that neither sign-extends over the other. On
    // failure position keeps its old value.
    position = static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(high)) << 32) | low);
    error = 0;
    return true;
}

bool getFileSize(FileHandle file, int64_t& size, uint32_t& error)
{
    DWORD high = 0;
    // A size of 4294967295 bytes has the same low part as INVALID_FILE_SIZE, so a stale error code
    // must be cleared first.
    SetLastError(NO_ERROR);
    DWORD low = GetFileSize(static_cast<HANDLE>(file), &high);
    if (low == INVALID_FILE_SIZE) {
        DWORD code = GetLastError();
        if (code != NO_ERROR) {
            error = code;
            return false;
        }
    }
    size = static_cast<int64_t>((static_cast<uint64_t>(high) << 32) | low);
    error = 0;
    return true;
}

// Returns 0 when the query fails for whatever reason, so a missing file and an inaccessible one
// look alike.
uint32_t getFileAttributes(const CString& path)
{
    CString wide = widePath(path);
    DWORD attributes = GetFileAttributesW(wideText(wide));
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return 0;
    uint32_t bits = kFileExists;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        bits |= kFileIsDirectory;
    if (attributes & FILE_ATTRIBUTE_READONLY)
        bits |= kFileIsReadOnly;
    return bits;
}

bool replaceFile(const CString& from, const CString& to, uint32_t& error)
{
    CString source = widePath(from);
    CString target = widePath(to);
    // An existing target file is replaced. Without MOVEFILE_COPY_ALLOWED a move to another volume
    // fails, and write-through delays the return until the move has reached the disk.
    if (!MoveFileExW(wideText(source), wideText(target), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        error = GetLastError();
        return false;
    }
    error = 0;
    return true;
}

bool deleteFile(const CString& path, uint32_t& error)
{
    CString wide = widePath(path);
    if (!DeleteFileW(wideText(wide))) {
        error = GetLastError();
        return false;
    }
    error = 0;
    return true;
}

} // namespace qor::platform
