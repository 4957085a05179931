// An input stream over a named resource: the embedded resource of that exact name when the
// resource directory holds one (read in place, getDataPointer points into the module's bytes),
// else a file. A name that is not embedded is opened as a file only when it is an absolute path
// or, relative, below the module's folder (moduleFolder); it is never looked up relative to the
// host's current folder. Operations other than open require a successful or failed open first;
// after a failed open they fail with the file reader's messages. Without a known module folder a
// relative name that is not embedded fails with its own message.
#pragma once

#include <cstdint>

#include "CPosInputStream.h"

namespace qor {

class CString;

class CResourceReader : public CPosInputStream {
public:
    CResourceReader() = default;
    ~CResourceReader() override;
    CResourceReader(const CResourceReader&) = delete;
    CResourceReader& operator=(const CResourceReader&) = delete;

    // Replaces the current inner reader. Not found anywhere: the file reader's open message.
    [[nodiscard]] CErrorTrace* open(const CString& name);
    // True when the open resource is an embedded one.
    bool isEmbedded() const { return m_embedded; }

    const uint8_t* getDataPointer() override;
    [[nodiscard]] CErrorTrace* consume(int32_t count) override;
    [[nodiscard]] CErrorTrace* read(void* buffer, int32_t count) override;
    [[nodiscard]] CErrorTrace* readStreamed(void* buffer, int32_t& count) override;
    [[nodiscard]] CErrorTrace* getPosition(int64_t& position) override;
    [[nodiscard]] CErrorTrace* setPosition(int64_t position) override;
    [[nodiscard]] CErrorTrace* getSize(int64_t& size) override;

    // Whether a name is an absolute path: "/..." or "\...", or a drive letter with ":" and a slash.
    static bool isAbsolutePath(const CString& name);

private:
    CPosInputStream& inner();

    CPosInputStream* m_inner = nullptr;
    bool m_embedded = false;
};

} // namespace qor
