/*
 * Holds raw bytes behind a shared pointer that clones copy, with a null pointer standing for no
 * bytes, and reads or writes them as a counted byte buffer.
 */
#include "CAudioParamDataItemRaw.h"

#include "Core/CErrorTrace.h"
#include "Core/CInputStream.h"
#include "Core/COutputStream.h"

namespace qor {

namespace {

const CByteBuffer g_noBytes;

} // namespace

CAudioParamDataItemRaw::CAudioParamDataItemRaw(const CByteBuffer& value)
    : m_bytes(std::make_shared<const CByteBuffer>(value))
{}

const CByteBuffer& CAudioParamDataItemRaw::bytes() const
{
    return m_bytes != nullptr ? *m_bytes : g_noBytes;
}

CAudioParamDataItem* CAudioParamDataItemRaw::clone() const
{
    return new CAudioParamDataItemRaw(m_bytes);
}

CErrorTrace* CAudioParamDataItemRaw::write(COutputStream& stream) const
{
    if (CErrorTrace* chain = stream.writeByteBuffer(bytes()))
        return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
    return nullptr;
}

CErrorTrace* CAudioParamDataItemRaw::read(CInputStream& stream)
{
    // Reads into a new buffer, because clones may still share the old one. The new buffer is
    // stored even after a failure, so the previous bytes are gone from this item either way.
    auto bytes = std::make_shared<CByteBuffer>();
    CErrorTrace* chain = stream.readByteBuffer(*bytes);
    m_bytes = std::move(bytes);
    if (chain != nullptr)
        return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
    return nullptr;
}

} // namespace qor
