#include "CAudioParamDataItemString.h"

#include "Core/CErrorTrace.h"
#include "Core/CInputStream.h"
#include "Core/COutputStream.h"

namespace qor {

CAudioParamDataItem* CAudioParamDataItemString::clone() const
{
    return new CAudioParamDataItemString(text);
}

CErrorTrace* CAudioParamDataItemString::write(COutputStream& stream) const
{
    if (CErrorTrace* chain = stream.writeString(text))
        return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
    return nullptr;
}

CErrorTrace* CAudioParamDataItemString::read(CInputStream& stream)
{
    if (CErrorTrace* chain = stream.readString(text))
        return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
    return nullptr;
}

} // namespace qor
