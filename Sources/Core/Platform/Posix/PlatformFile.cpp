/*
 * Opens, reads, writes, seeks, measures, replaces and deletes files through POSIX descriptors and
 * reports failures as Win32 error codes. Paths arrive as framework strings and are turned into
 * UTF-8 before they reach the system. An open file travels as an opaque handle that holds its
 * descriptor plus one, which leaves null free to mean failure. The functions with an error
 * parameter set it to 0 on success; a handle from either open function must go to closeFile.
 */
#include "Core/Platform/PlatformFile.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "Core/CString.h"

// Minimal file access for the native build: sharing flags are not enforced (Posix has no
// mandatory sharing modes), errno values are mapped onto the Win32 codes the messages show.
namespace qor::platform {

namespace {

constexpr uint32_t kErrorTooManyOpenFiles = 4;
constexpr uint32_t kErrorGenFailure = 31;
constexpr uint32_t kErrorFileExists = 80;
constexpr uint32_t kErrorDiskFull = 112;
constexpr uint32_t kErrorNegativeSeek = 131;
constexpr uint32_t kErrorFilenameTooLong = 206;

// UTF-8 form of a framework path; a valid UTF-16 surrogate pair becomes one code point.
std::string toUtf8(const CString& path)
{
    std::string out;
    int length = path.length();
    for (int i = 0; i < length; ++i) {
        unsigned c = path.charAt(i);
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < length) {
            unsigned low = path.charAt(i + 1);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                // Each half carries 10 bits above 0x10000: D83D DE00 gives 0x10000 + 0xF400 +
                // 0x200 = 0x1F600, written below as F0 9F 98 80. The extra step of i skips the low
                // half; an unpaired half stays as it is and takes the three-byte branch.
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                ++i;
            }
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

bool parentFolderExists(const std::string& path)
{
    std::string::size_type slash = path.find_last_of('/');
    // A bare name lies in the current folder, which is taken to exist. For "/name" the slash is at
    // 0, and cutting there would leave an empty path, so the root is kept.
    if (slash == std::string::npos)
        return true;
    std::string parent = slash == 0 ? std::string("/") : path.substr(0, slash);
    struct stat info {};
    return stat(parent.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The errno value comes in by value, so the stat call in parentFolderExists may overwrite errno
// without changing the answer. Codes without a case become the general failure.
uint32_t mapErrno(int error, const std::string* path = nullptr)
{
    switch (error) {
    case ENOENT:
        // POSIX has one code for a missing file and a missing folder, Win32 has two; the parent
        // folder decides between them. Without a path the answer is file not found.
        return path != nullptr && !parentFolderExists(*path) ? kErrorPathNotFound : kErrorFileNotFound;
    case ENOTDIR:
        return kErrorPathNotFound;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
        return kErrorAccessDenied;
    case EBADF:
        return kErrorInvalidHandle;
    case EINVAL:
        return kErrorInvalidParameter;
    case EMFILE:
    case ENFILE:
        return kErrorTooManyOpenFiles;
    case EEXIST:
        return kErrorFileExists;
    case ENOSPC:
        return kErrorDiskFull;
    case ENAMETOOLONG:
        return kErrorFilenameTooLong;
    default:
        return kErrorGenFailure;
    }
}

// Undoes handleOf. A null handle becomes descriptor -1, which the system rejects with EBADF, so
// callers get kErrorInvalidHandle.
int descriptor(FileHandle file)
{
    return static_cast<int>(reinterpret_cast<intptr_t>(file)) - 1;
}

// Descriptor 0 is valid, so it is stored as 1 to stay apart from the null that reports a failed
// open.
FileHandle handleOf(int fd)
{
    return reinterpret_cast<FileHandle>(static_cast<intptr_t>(fd) + 1);
}

FileHandle openPath(const CString& path, int mode, uint32_t& error)
{
    std::string native = toUtf8(path);
    // O_CLOEXEC keeps the descriptor out of programs started by exec. The mode 0666, reduced by
    // the umask, counts only when O_CREAT makes a new file.
    int fd = ::open(native.c_str(), mode | O_CLOEXEC, 0666);
    if (fd < 0) {
        error = mapErrno(errno, &native);
        return nullptr;
    }
    struct stat info {};
    // POSIX lets a folder be opened read-only, so that case is caught after the open; opening one
    // for writing already fails with EISDIR, which maps to the same code.
    if (fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
        ::close(fd);
        error = kErrorAccessDenied; // as CreateFile answers for a folder
        return nullptr;
    }
    error = 0;
    return handleOf(fd);
}

} // namespace

FileHandle openFileForReading(const CString& path, int32_t, uint32_t& error)
{
    return openPath(path, O_RDONLY, error);
}

FileHandle openFileForWriting(const CString& path, int32_t, bool append, uint32_t& error)
{
    // Append only keeps the existing content: the position still starts at 0, so a caller must
    // seek to the end before writing there.
    return openPath(path, O_WRONLY | O_CREAT | (append ? 0 : O_TRUNC), error);
}

bool closeFile(FileHandle file, uint32_t& error)
{
    if (::close(descriptor(file)) != 0) {
        error = mapErrno(errno);
        return false;
    }
    error = 0;
    return true;
}

// One call may deliver fewer bytes than asked for. At the end of the file the result is true with
// done 0.
bool readFile(FileHandle file, void* buffer, int32_t count, int32_t& done, uint32_t& error)
{
    done = 0;
    if (count < 0) {
        error = kErrorInvalidParameter;
        return false;
    }
    ssize_t result;
    do {
        result = ::read(descriptor(file), buffer, static_cast<size_t>(count));
    } while (result < 0 && errno == EINTR);
    if (result < 0) {
        error = mapErrno(errno);
        return false;
    }
    done = static_cast<int32_t>(result);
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
    // Like WriteFile on a disk file: one call writes everything unless the disk is full.
    const char* next = static_cast<const char*>(bytes);
    // Continues after partial writes: with count 100 and a first result of 60, the next call
    // writes the 40 bytes from offset 60. If the disk fills up there, the function returns true
    // with done 60, so callers must compare done with count. After other errors done still tells
    // how much was written.
    while (done < count) {
        ssize_t result = ::write(descriptor(file), next + done, static_cast<size_t>(count - done));
        if (result < 0 && errno == EINTR)
            continue;
        if (result < 0) {
            if (errno == ENOSPC || errno == EFBIG)
                break; // a short write, reported by the count
            error = mapErrno(errno);
            return false;
        }
        if (result == 0)
            break;
        done += static_cast<int32_t>(result);
    }
    error = 0;
    return true;
}

bool seekFile(FileHandle file, int64_t offset, FileOrigin origin, int64_t& position, uint32_t& error)
{
    int whence = origin == FileOrigin::Begin ? SEEK_SET : origin == FileOrigin::Current ? SEEK_CUR : SEEK_END;
    off_t result = ::lseek(descriptor(file), static_cast<off_t>(offset), whence);
    if (result < 0) {
        // With a valid whence, EINVAL means that the resulting offset would be negative, hence the
        // special code instead of invalid parameter. On failure position is left unchanged.
        error = errno == EINVAL ? kErrorNegativeSeek : mapErrno(errno);
        return false;
    }
    position = static_cast<int64_t>(result);
    error = 0;
    return true;
}

bool getFileSize(FileHandle file, int64_t& size, uint32_t& error)
{
    struct stat info {};
    if (fstat(descriptor(file), &info) != 0) {
        error = mapErrno(errno);
        return false;
    }
    size = static_cast<int64_t>(info.st_size);
    error = 0;
    return true;
}

uint32_t getFileAttributes(const CString& path)
{
    std::string native = toUtf8(path);
    struct stat info {};
    // Any stat failure, not just a missing file, gives 0, so a path behind an unsearchable folder
    // also counts as absent. Links are followed.
    if (stat(native.c_str(), &info) != 0)
        return 0;
    uint32_t bits = kFileExists;
    if (S_ISDIR(info.st_mode))
        bits |= kFileIsDirectory;
    // Asks whether this process's real user may write, rather than reading one attribute bit as
    // Win32 does; the answer can differ between users.
    if (access(native.c_str(), W_OK) != 0)
        bits |= kFileIsReadOnly;
    return bits;
}

bool replaceFile(const CString& from, const CString& to, uint32_t& error)
{
    std::string source = toUtf8(from);
    std::string target = toUtf8(to);
    // rename puts the source in place of an existing target file in one step, so no moment exists
    // without a target. It cannot cross file systems; that error ends as the general failure.
    if (::rename(source.c_str(), target.c_str()) != 0) {
        // The target's folder is checked: if it exists, ENOENT is reported as file not found,
        // which covers a missing source.
        error = mapErrno(errno, &target);
        return false;
    }
    error = 0;
    return true;
}

bool deleteFile(const CString& path, uint32_t& error)
{
    std::string native = toUtf8(path);
    // Removes the name only; a descriptor still open on the file keeps its data readable. Folders
    // are refused, with access denied.
    if (::unlink(native.c_str()) != 0) {
        error = mapErrno(errno, &native);
        return false;
    }
    error = 0;
    return true;
}

} // namespace qor::platform
