#include "CAudioParamDataItemString.h"

#include "Core/CErrorTrace.h"
#include "Core/CInputStream.h"
#include "Core/COutputStream.h"

namespace qor {

// Every route by which a string parameter takes a text (typed in the editor, set by code, a default)
// makes its item here, and every stored form of it (chunks, presets, banks, undo data, link messages)
// is read back by CInputStream::readString: an item keeps only the text that reader takes back.
CAudioParamDataItemString::CAudioParamDataItemString(const CString& value)
    : m_text(std::make_shared<const CString>(COutputStream::readableString(value)))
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
