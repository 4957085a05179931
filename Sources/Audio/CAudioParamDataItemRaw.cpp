#include "CAudioParamDataItemRaw.h"

#include "Core/CErrorTrace.h"
#include "Core/CInputStream.h"
#include "Core/COutputStream.h"

namespace qor {

CAudioParamDataItem* CAudioParamDataItemRaw::clone() const
{
    return new CAudioParamDataItemRaw(bytes);
}

CErrorTrace* CAudioParamDataItemRaw::write(COutputStream& stream) const
{
    if (CErrorTrace* chain = stream.writeByteBuffer(bytes))
        return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
    return nullptr;
}

CErrorTrace* CAudioParamDataItemRaw::read(CInputStream& stream)
{
    bytes.release();
    if (CErrorTrace* chain = stream.readByteBuffer(bytes))
        return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
    return nullptr;
}

} // namespace qor
