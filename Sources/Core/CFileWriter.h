// An output stream into a file, others allowed to read and write it meanwhile. Rewriting creates
// the file or truncates it to 0 bytes; appending keeps it and continues at its end. Missing
// folders are not created. The name is kept exactly as passed, for the messages; backslashes in
// it are taken as slashes. A file that is already open is closed first.
#pragma once

#include <cstdint>

#include "CPosOutputStream.h"
#include "CString.h"
#include "Platform/PlatformFile.h"

namespace qor {

class CFileWriter : public CPosOutputStream {
public:
    CFileWriter() = default;
    // Closes the file; a failure to close is written to the debug log.
    ~CFileWriter() override;
    CFileWriter(const CFileWriter&) = delete;
    CFileWriter& operator=(const CFileWriter&) = delete;

    // flags: 0 everywhere in the framework (bit 0 denies others writing, bit 1 reading).
    // A failure to open leaves the writer closed; a failure of the appending step leaves the file
    // open without a stored name until close.
    [[nodiscard]] CErrorTrace* open(const CString& name, int32_t flags, bool append);
    [[nodiscard]] CErrorTrace* close();
    bool isOpen() const { return m_file != nullptr; }
    const CString& name() const { return m_name; }

    [[nodiscard]] CErrorTrace* write(const void* bytes, int32_t count) override;
    [[nodiscard]] CErrorTrace* getPosition(int64_t& position) override;
    [[nodiscard]] CErrorTrace* setPosition(int64_t position) override;
    [[nodiscard]] CErrorTrace* getSize(int64_t& size) override;

private:
    platform::FileHandle m_file = nullptr;
    CString m_name;
};

} // namespace qor
