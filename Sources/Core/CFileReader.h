// An input stream over a file, opened for sequential reading with others allowed to read and
// write it meanwhile. The name is kept exactly as passed, for the messages; backslashes in it are
// taken as slashes. A file that is already open is closed first.
#pragma once

#include <cstdint>

#include "CPosInputStream.h"
#include "CString.h"
#include "Platform/PlatformFile.h"

namespace qor {

class CFileReader : public CPosInputStream {
public:
    CFileReader() = default;
    // Closes the file; a failure to close is written to the debug log.
    ~CFileReader() override;
    CFileReader(const CFileReader&) = delete;
    CFileReader& operator=(const CFileReader&) = delete;

    // flags: 0 everywhere in the framework (bit 0 denies others writing, bit 1 reading).
    // A failure leaves the reader closed.
    [[nodiscard]] CErrorTrace* open(const CString& name, int32_t flags);
    // Succeeds on a reader that is not open; when the system refuses, the name stays.
    [[nodiscard]] CErrorTrace* close();
    bool isOpen() const { return m_file != nullptr; }
    // The name of the open file as passed to open; empty while closed.
    const CString& name() const { return m_name; }

    // Moves by count from the current position (a negative count moves backwards).
    [[nodiscard]] CErrorTrace* consume(int32_t count) override;
    // Exactly count bytes (count >= 0), else the read-beyond-end message.
    [[nodiscard]] CErrorTrace* read(void* buffer, int32_t count) override;
    // One system read of up to count bytes; 0 at the end of the file is no failure.
    [[nodiscard]] CErrorTrace* readStreamed(void* buffer, int32_t& count) override;
    [[nodiscard]] CErrorTrace* getPosition(int64_t& position) override;
    [[nodiscard]] CErrorTrace* setPosition(int64_t position) override;
    [[nodiscard]] CErrorTrace* getSize(int64_t& size) override;

private:
    platform::FileHandle m_file = nullptr;
    CString m_name;
};

} // namespace qor
