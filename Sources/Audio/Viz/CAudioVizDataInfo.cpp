/*
 * Moves an Info record to and from a stream as header, text and number, and makes copies of it.
 * The body carries no field tags, so save and read must keep the same order. The first failing
 * call ends either one, and a failed read can leave the record partly replaced.
 */
#include "CAudioVizDataInfo.h"

#include "Core/CErrorTrace.h"
#include "Core/CInputStream.h"
#include "Core/COutputStream.h"

namespace qor {

CErrorTrace* CAudioVizDataInfo::save(COutputStream& out) const
{
    if (CErrorTrace* e = CAudioVizData::save(out))
        return appendError(e, QOR_HERE, g_emptyString, g_emptyString);
    if (CErrorTrace* e = out.writeString(text))
        return appendError(e, QOR_HERE, g_emptyString, g_emptyString);
    if (CErrorTrace* e = out.writeInt32(number))
        return appendError(e, QOR_HERE, g_emptyString, g_emptyString);
    return nullptr;
}

CErrorTrace* CAudioVizDataInfo::read(CInputStream& in)
{
    if (CErrorTrace* e = CAudioVizData::read(in))
        return appendError(e, QOR_HERE, g_emptyString, g_emptyString);
    if (CErrorTrace* e = in.readString(text))
        return appendError(e, QOR_HERE, g_emptyString, g_emptyString);
    if (CErrorTrace* e = in.readInt32(number))
        return appendError(e, QOR_HERE, g_emptyString, g_emptyString);
    return nullptr;
}

CAudioVizData* CAudioVizDataInfo::clone() const
{
    auto* copy = new CAudioVizDataInfo();
    // The constructor sets only the kind and defaults, so a field added to this class needs its
    // own copy line below.
    copyHeaderTo(*copy);
    copy->text = text;
    copy->number = number;
    return copy;
}

} // namespace qor
