// What image layers and brushes share in their per-scale variants: the choice of the variant
// nearest to the process UI scale, the passing over of a variant's sized byte block, and the
// writing of the variant count and scales.
#pragma once

#include "Core/CErrorTrace.h"
#include "Core/COutputStream.h"

#include <cstdint>

namespace qor {

class CInputStream;

// Reads count scales (doubles) and selects the index of the one nearest to uiScale: the best
// distance starts at 99999 and only a strictly smaller distance replaces it, so the first of
// equally near scales wins; -1 when count is 0 or every scale lies 99999 or more away. A negative
// count is refused ("Variant count %1 is negative.") before anything is read. The scales are only
// compared as they arrive, so a large count allocates nothing.
CErrorTrace* selectNearestScale(CInputStream& stream, int32_t count, int32_t& selected);

// Reads an int32 byte count and passes over that many bytes. A negative count is refused
// ("Block size %1 is negative."). size receives the count once it is read.
CErrorTrace* passSizedBlock(CInputStream& stream, int32_t& size);

// Writes the int32 variant count, then the scales (double) of a map from scale to variant in the
// map's ascending order.
template <class VariantMap>
CErrorTrace* writeScales(COutputStream& stream, const VariantMap& variants)
{
    if (CErrorTrace* chain = stream.writeInt32(variants.count()))
        return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
    for (const auto& entry : variants)
        if (CErrorTrace* chain = stream.writeDouble(entry.key))
            return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
    return nullptr;
}

} // namespace qor
