// CAudioLinkWriter: builds one link message (AudioLinkCommands.h) in a chunked memory buffer and
// moves the finished bytes into the CByteBuffer that travels.
//
// The constructor writes the command name; the argument writers append in message order. A write
// that fails is logged with its chain and writing goes on, so the message leaves as far as it
// was written: the senders of updates and commands report nothing to their callers. Senders whose
// answer must not leave incomplete (the base connector's "registry-data" and "viz-data") write
// through stream() themselves and check every result.
//
// Threading: one thread per writer; no lock.
#pragma once

#include "Core/CMemoryWriteBuffer.h"

#include <cstdint>

namespace qor {

class CAudioParamChange;
class CAudioParamInfo;
class CAudioPreset;
class CByteBuffer;
class CErrorTrace;
class CString;

class CAudioLinkWriter {
public:
    explicit CAudioLinkWriter(const CString& command);
    CAudioLinkWriter(const CAudioLinkWriter&) = delete;
    CAudioLinkWriter& operator=(const CAudioLinkWriter&) = delete;

    CAudioLinkWriter& int32(int32_t value);
    // A flag travels as int32 1 or 0.
    CAudioLinkWriter& flag(bool value);
    CAudioLinkWriter& real(double value);
    CAudioLinkWriter& text(const CString& value);
    CAudioLinkWriter& change(const CAudioParamChange& value);
    CAudioLinkWriter& info(const CAudioParamInfo& value);
    CAudioLinkWriter& preset(const CAudioPreset& value);
    // Logs and deletes the chain of a write made through stream() (null: nothing).
    CAudioLinkWriter& checked(CErrorTrace* chain);

    COutputStream& stream() { return m_buffer; }
    // Moves the bytes written into out; the writer is empty afterwards.
    void take(CByteBuffer& out);

private:
    CMemoryWriteBuffer m_buffer;
};

} // namespace qor
