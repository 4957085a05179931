// CImageLayer: one run-length coded pixel rectangle of an image, tinted when drawn by the colour of
// one colour slot of the drawing view (slot). A stored layer carries one pixel block per UI scale
// (its variants); reading keeps only the variant nearest to the process UI scale.
//
// Pixel block (the run-length format), little-endian:
//   offset 0       uint16 row count R, equal to the height
//   offset 2       R x uint32: offset of the row's first run header from the block's start; 0 marks a
//                  row with nothing to draw (its bytes are still there; nothing decodes them)
//   offset 2 + 4R  the rows' runs, row after row
// A run header is one byte (bit 2 clear: bits 0-1 the class, bits 3-7 the length 0..31) or two
// bytes forming a little-endian 16-bit value (bit 2 set: bits 0-1 the class, bits 3-15 the length
// 0..8191). Classes: 0 transparent (no bytes), 1 translucent (length x D bytes), 2 opaque
// (length x (D - 1) bytes), D being bytesPerPixel. Pixels: D = 1 alpha; D = 2 shade, alpha; D = 4
// blue, green, red, alpha; opaque pixels drop the alpha byte and count as alpha 255. A shade
// indexes the tint colour's ramps; 4-byte pixels are drawn untinted. A row's runs add up to the
// width; a zero-length run may open a row; bytes after the last row mean nothing.
//
// Stream layout of a layer: slot, bytesPerPixel, variant count V (int32); V scales (double,
// ascending); V variants, each the seven geometry fields (CImageLayerGeometry order, int32 but
// advance as double), the int32 block size S and S bytes.
//
// Ownership: the layer owns its own block and its variants. A borrowed block lies in the bytes of an
// embedded resource, which live as long as the module. The block in use is the borrowed one when
// set, else the own one.
//
// Threading: none of its own. Shared layers are read once at start-up and only read afterwards.
#pragma once

#include "CDrawSources.h"
#include "CImageLayerGeometry.h"
#include "CImageLayerVariant.h"

#include "Core/CByteBuffer.h"
#include "Core/CMap.h"

#include <cstdint>

namespace qor {

class CErrorTrace;
class CInputStream;
class COutputStream;

class CImageLayer {
public:
    // Shade sample of a new layer and of a layer without pixels.
    static constexpr uint32_t kNeutralShadeSample = 128;
    // Longest run a header can state.
    static constexpr int32_t kMaxRunLength = 8191;
    // Tallest block (the row count is a uint16).
    static constexpr int32_t kMaxHeight = 65535;

    CImageLayer() = default;
    // clear(), then the variants with their blocks and the own block are freed.
    ~CImageLayer() = default;
    CImageLayer(const CImageLayer&) = delete;
    CImageLayer& operator=(const CImageLayer&) = delete;

    // Selects and loads the variant nearest to uiScale (the first of equally near ones; none when V
    // is 0 or every scale lies 99999 or more away). From a memory-backed stream the block is
    // borrowed in place, else copied. The selected block is checked (row count equal to the height,
    // S >= 2 + 4R, row offsets and runs inside S, each row's runs adding up to the width, bytes per
    // pixel 1, 2 or 4); a block that fails is dropped and the layer reads as empty (no pixels,
    // zero geometry). A negative V or S fails with a chain naming it. The variant map is untouched.
    // On failure the layer is left cleared.
    CErrorTrace* read(CInputStream& stream);
    // Writes the variant map (a layer that was only read writes zero variants).
    CErrorTrace* write(COutputStream& stream) const;
    // Frees the own block, forgets a borrowed one, zeroes the geometry; the slot, bytesPerPixel,
    // shade sample and variants stay.
    void clear();

    // Encodes height rows of width source pixels (bitsPerPixel 32: blue, green, red, alpha; other
    // multiples of 8: every pixel opaque, channels from the first bytes of the pixel) into a block
    // of bytesPerPixel (1, 2 or 4) bytes per pixel; the blue byte serves as the shade. Alpha 0..3 is
    // transparent, 4..248 translucent, 249..255 opaque. With fileByScale the block and its geometry
    // (full size = size + extra, advance rounded half away from zero) go into the variant map under
    // scale, else they become the layer's own block and geometry. Sets slot and bytesPerPixel.
    // Contract: width >= 0, 0 <= height <= kMaxHeight, bitsPerPixel a multiple of 8 in 8..32,
    // bytesPerPixel 1, 2 or 4, pixels non-null when there are pixels.
    void encode(double scale, int32_t slot, const uint8_t* pixels, int32_t width, int32_t height, int32_t bitsPerPixel,
                int32_t x, int32_t y, int32_t extraWidth, int32_t extraHeight, double advance, int32_t bytesPerPixel,
                bool fileByScale);

    // The block in use and its size; null and 0 without pixels.
    const uint8_t* block() const;
    int32_t blockSize() const;
    bool hasPixels() const { return block() != nullptr && blockSize() > 0; }
    // The layer as the bitmap drawing takes it.
    CImageLayerRef toRef() const;

    // Whether a block is well formed for the geometry and bytesPerPixel (see read).
    static bool isValidBlock(const uint8_t* block, int64_t size, int32_t width, int32_t height, int32_t bytesPerPixel);
    // Whether a block (see read) has every pixel of its width x height opaque: every row has runs,
    // and every run of one or more pixels is of the opaque class. False for a malformed block or
    // one without pixels. Bytes beyond size are never read.
    static bool isOpaqueBlock(const uint8_t* block, int64_t size, int32_t width, int32_t height, int32_t bytesPerPixel);
    // isOpaqueBlock of the block in use and the layer's geometry.
    bool isOpaque() const;
    // The shade sample of a block: 255 without rows; else the first of the bytes at start + 2i
    // (i = 0..9, start being row 0's offset or 0) whose low two bits are 1 or 2 gives the byte two
    // positions after it; 128 when none does. Bytes beyond size are never read.
    static uint32_t shadeSampleOf(const uint8_t* block, int64_t size);

    int32_t slot = 0;
    CByteBuffer ownBlock;
    const uint8_t* borrowedBlock = nullptr;
    int32_t borrowedSize = 0;
    CMap<double, CImageLayerVariant> variants;
    uint32_t shadeSample = kNeutralShadeSample;
    int32_t bytesPerPixel = 0;
    CImageLayerGeometry geometry;
};

} // namespace qor
