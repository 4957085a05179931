// What image layers and brushes share in reading their per-scale variants: the choice of the
// variant nearest to the process UI scale, and the passing over of a variant's sized byte block.
#pragma once

#include <cstdint>

namespace qor {

class CErrorTrace;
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

} // namespace qor
