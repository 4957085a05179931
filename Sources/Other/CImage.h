// CImage: a picture of the skin, a stack of image layers drawn in array order, the first at the
// bottom; each layer is tinted through its own colour slot. The image's nominal size is its first
// layer's full width and full height (layout, alignment and tiling use it; 0 x 0 without layers).
//
// Stream layout: int32 layer count N (0 or less: no layers), then N layers (CImageLayer.h).
//
// Ownership: the image owns its layers. Threading: none of its own.
#pragma once

#include "CImageLayer.h"

#include "Core/CCheckedObject.h"
#include "Core/COwnedPtrArray.h"

namespace qor {

class CErrorTrace;
class CInputStream;
class COutputStream;

class CImage : public CCheckedObject {
public:
    CImage() = default;
    virtual ~CImage() = default;
    CImage(const CImage&) = delete;
    CImage& operator=(const CImage&) = delete;

    // Replaces the layers by those of the stream. A failing layer ends the read with its chain; the
    // layers appended so far, the failing one included, stay.
    CErrorTrace* read(CInputStream& stream);
    // The layer count, then each layer.
    CErrorTrace* write(COutputStream& stream) const;
    // Deletes every layer.
    void clear() { layers.clear(); }

    int32_t nominalWidth() const { return layers.isEmpty() ? 0 : layers[0].geometry.fullWidth; }
    int32_t nominalHeight() const { return layers.isEmpty() ? 0 : layers[0].geometry.fullHeight; }

    COwnedPtrArray<CImageLayer> layers;
};

} // namespace qor
