/*
 * Stores and restores a Meter record as its header followed by two doubles, and duplicates it for
 * another owner. Save and read mirror each other field by field, and both stop at the first error
 * and pass its chain up with a location added.
 */
#include "CAudioVizDataMeter.h"

#include "Core/CErrorTrace.h"
#include "Core/CInputStream.h"
#include "Core/COutputStream.h"

namespace qor {

CErrorTrace* CAudioVizDataMeter::save(COutputStream& out) const
{
    if (CErrorTrace* e = CAudioVizData::save(out))
        return appendError(e, QOR_HERE, g_emptyString, g_emptyString);
    // kBodyBytes counts these two doubles as 16 bytes after the header, so a field added here must
    // be added there too.
    if (CErrorTrace* e = out.writeDouble(firstValue))
        return appendError(e, QOR_HERE, g_emptyString, g_emptyString);
    if (CErrorTrace* e = out.writeDouble(secondValue))
        return appendError(e, QOR_HERE, g_emptyString, g_emptyString);
    return nullptr;
}

CErrorTrace* CAudioVizDataMeter::read(CInputStream& in)
{
    if (CErrorTrace* e = CAudioVizData::read(in))
        return appendError(e, QOR_HERE, g_emptyString, g_emptyString);
    if (CErrorTrace* e = in.readDouble(firstValue))
        return appendError(e, QOR_HERE, g_emptyString, g_emptyString);
    if (CErrorTrace* e = in.readDouble(secondValue))
        return appendError(e, QOR_HERE, g_emptyString, g_emptyString);
    return nullptr;
}

CAudioVizData* CAudioVizDataMeter::clone() const
{
    auto* copy = new CAudioVizDataMeter();
    copyHeaderTo(*copy);
    copy->firstValue = firstValue;
    copy->secondValue = secondValue;
    return copy;
}

} // namespace qor
