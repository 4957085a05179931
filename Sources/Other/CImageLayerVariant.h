// One variant of an image layer as its encoder files it by UI scale: the run-length pixel block
// (CImageLayer.h describes the format) and its geometry at that scale. Owned by the layer's variant
// map; the writer serialises it, readers never fill it.
#pragma once

#include "CImageLayerGeometry.h"

#include "Core/CByteBuffer.h"

namespace qor {

struct CImageLayerVariant {
    CByteBuffer block;
    CImageLayerGeometry geometry;
};

} // namespace qor
