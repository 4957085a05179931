/*
 * Serialises a message into m_buffer, the command name first, then the arguments in call order.
 * The argument writers pass their result to checked, which consumes a failure and returns the
 * writer, so calls chain and later arguments are still written. take ends the message by handing
 * the bytes over.
 */
#include "CAudioLinkWriter.h"

#include "Audio/CAudioParamChange.h"
#include "Audio/CAudioParamInfo.h"
#include "Audio/CAudioPreset.h"

#include "Core/CByteBuffer.h"
#include "Core/CErrorTrace.h"
#include "Core/CLogListener.h"

namespace qor {

CAudioLinkWriter::CAudioLinkWriter(const CString& command)
{
    checked(m_buffer.writeString(command));
}

CAudioLinkWriter& CAudioLinkWriter::int32(int32_t value)
{
    return checked(m_buffer.writeInt32(value));
}

CAudioLinkWriter& CAudioLinkWriter::flag(bool value)
{
    return checked(m_buffer.writeInt32(value ? 1 : 0));
}

CAudioLinkWriter& CAudioLinkWriter::real(double value)
{
    return checked(m_buffer.writeDouble(value));
}

CAudioLinkWriter& CAudioLinkWriter::text(const CString& value)
{
    return checked(m_buffer.writeString(value));
}

CAudioLinkWriter& CAudioLinkWriter::change(const CAudioParamChange& value)
{
    return checked(value.write(m_buffer));
}

CAudioLinkWriter& CAudioLinkWriter::info(const CAudioParamInfo& value)
{
    return checked(value.save(m_buffer));
}

CAudioLinkWriter& CAudioLinkWriter::preset(const CAudioPreset& value)
{
    return checked(value.save(m_buffer));
}

// Takes ownership of chain: it is deleted here once logged, so the caller must not use it
// afterwards.
CAudioLinkWriter& CAudioLinkWriter::checked(CErrorTrace* chain)
{
    if (chain == nullptr)
        return *this;
    logErrors(appendError(chain, QOR_HERE, g_emptyString, g_emptyString));
    delete chain;
    return *this;
}

// The command name leaves with the bytes, and only the constructor writes one.
void CAudioLinkWriter::take(CByteBuffer& out)
{
    m_buffer.takeBytes(out, true);
}

} // namespace qor
