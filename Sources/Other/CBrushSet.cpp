/*
 * Loads, saves and searches an ordered list of brushes. Reading replaces the whole list, building
 * each brush on the heap and handing it to the array only once it has been read completely.
 * Writing produces the same layout, so its version number must be the one that read accepts.
 */
#include "CBrushSet.h"

#include "Core/CErrorTrace.h"
#include "Core/CInputStream.h"
#include "Core/COutputStream.h"

#include <cmath>

namespace qor {

CErrorTrace* CBrushSet::read(CInputStream& stream)
{
    brushes.clear();
    int32_t version = 0;
    if (CErrorTrace* chain = stream.readInt32(version))
        return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
    if (version != 1)
        return nullptr;
    int32_t count = 0;
    if (CErrorTrace* chain = stream.readInt32(count))
        return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
    // Every brush needs bytes of the stream, so a large count ends at the stream's end.
    for (int32_t i = 0; i < count; ++i) {
        CBrush* brush = new CBrush();
        if (CErrorTrace* chain = brush->read(stream)) {
            // The array has not adopted this brush yet, so it must be freed here.
            delete brush;
            return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
        }
        brushes.adopt(brush);
    }
    return nullptr;
}

CErrorTrace* CBrushSet::write(COutputStream& stream)
{
    if (CErrorTrace* chain = stream.writeInt32(1))
        return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
    if (CErrorTrace* chain = stream.writeInt32(brushes.count()))
        return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
    for (int i = 0; i < brushes.count(); ++i)
        if (CErrorTrace* chain = brushes[i].write(stream))
            return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
    return nullptr;
}

const CBrush* CBrushSet::nearestBrush(double width) const
{
    const CBrush* nearest = nullptr;
    double best = 0.0;
    for (int i = 0; i < brushes.count(); ++i) {
        const double distance = std::fabs(brushes[i].diameter - width);
        // The strict comparison lets the earlier brush win a tie: for width 3 and diameters 1, 2
        // and 4 the distances are 2, 1 and 1, and the brush of diameter 2 is returned.
        if (nearest == nullptr || distance < best) {
            nearest = brushes.at(i);
            best = distance;
        }
    }
    return nearest;
}

} // namespace qor
