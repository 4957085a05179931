#include "CAudioParamDataItemString.h"

#include "Core/CErrorTrace.h"
#include "Core/CInputStream.h"
#include "Core/COutputStream.h"

namespace qor {

CAudioParamDataItemString::CAudioParamDataItemString(const CString& value)
    : m_text(std::make_shared<const CString>(value))
{}

CAudioParamDataItem* CAudioParamDataItemString::clone() const
{
    return new CAudioParamDataItemString(m_text);
}

CErrorTrace* CAudioParamDataItemString::write(COutputStream& stream) const
{
    if (CErrorTrace* chain = stream.writeString(text()))
        return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
    return nullptr;
}

CErrorTrace* CAudioParamDataItemString::read(CInputStream& stream)
{
    auto text = std::make_shared<CString>();
    CErrorTrace* chain = stream.readString(*text);
    m_text = std::move(text);
    if (chain != nullptr)
        return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
    return nullptr;
}

} // namespace qor
