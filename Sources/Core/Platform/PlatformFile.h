#pragma once

#include <cstdint>

namespace qor {
class CString;
}

// Files of the operating system, behind one small interface used by the file streams. Paths are
// framework strings (8-bit or UTF-16) with forward slashes; each platform converts them to its own
// form. Every failure stores the system's error code in Win32 numbering (the Posix side maps its
// errno values onto the few Win32 codes that matter), so messages read alike on both sides.
namespace qor::platform {

// Opaque handle of an open file; null is never an open file.
using FileHandle = void*;

enum class FileOrigin {
    Begin,
    Current,
    End,
};

// Bits of getFileAttributes.
constexpr uint32_t kFileExists = 1u;
constexpr uint32_t kFileIsDirectory = 2u;
constexpr uint32_t kFileIsReadOnly = 4u;

// Win32 error codes the portable code names.
constexpr uint32_t kErrorFileNotFound = 2;
constexpr uint32_t kErrorPathNotFound = 3;
constexpr uint32_t kErrorAccessDenied = 5;
constexpr uint32_t kErrorInvalidHandle = 6;
constexpr uint32_t kErrorInvalidParameter = 87;

// Opens an existing file for sequential reading; others may read and write it meanwhile. Bit 0 of
// flags denies others writing, bit 1 denies others reading (the framework passes 0).
FileHandle openFileForReading(const CString& path, int32_t flags, uint32_t& error);
// Opens a file for writing: with append an existing file is kept (the position is left at 0),
// without it the file is created or truncated to 0 bytes. Missing folders are not created.
// The flags restrict sharing as for reading.
FileHandle openFileForWriting(const CString& path, int32_t flags, bool append, uint32_t& error);
// Closes the handle; false (with error) when the system refuses, the handle is gone either way.
bool closeFile(FileHandle file, uint32_t& error);

// One system read of up to count bytes (count >= 0); done is the number read, 0 at the end.
bool readFile(FileHandle file, void* buffer, int32_t count, int32_t& done, uint32_t& error);
// One system write of count bytes (count >= 0); done is the number written.
bool writeFile(FileHandle file, const void* bytes, int32_t count, int32_t& done, uint32_t& error);
// Moves the file position by offset from origin and delivers the new position.
bool seekFile(FileHandle file, int64_t offset, FileOrigin origin, int64_t& position, uint32_t& error);
// Delivers the size of the open file.
bool getFileSize(FileHandle file, int64_t& size, uint32_t& error);

// The kFile... bits of the file or folder at path; 0 when nothing is there.
uint32_t getFileAttributes(const CString& path);

// Moves the file at from to the path to in one step, replacing a file that is there (never a
// folder). Both paths must be on one volume (the framework uses one folder), so that a reader sees
// either the old or the new file, never a part of one.
bool replaceFile(const CString& from, const CString& to, uint32_t& error);
// Deletes a file (not a folder).
bool deleteFile(const CString& path, uint32_t& error);

} // namespace qor::platform
