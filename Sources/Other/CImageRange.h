// A named span of image numbers of an image set: first to last, inclusive (first = last for a
// range of one image). The set stores ranges as read; lookups decide what a range beyond the images
// draws.
#pragma once

#include <cstdint>

namespace qor {

struct CImageRange {
    int32_t first = 0;
    int32_t last = 0;
};

} // namespace qor
