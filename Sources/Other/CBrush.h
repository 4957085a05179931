// CBrush: a round anti-aliased dot rendered in advance, which the stroker stamps along polylines.
// It holds one coverage image per sub-pixel phase: 2^(2b) images of side x side bytes (0 transparent
// to 255 full), row-major, one after the other; image xPhase + (yPhase << b) holds the dot shifted
// right by xPhase / 2^b and down by yPhase / 2^b of a pixel. The centre offset is the distance from
// an image's top-left corner to the dot's centre on each axis; the diameter (pixels at UI scale 1)
// selects the brush and spaces the stamps.
//
// Stream layout of a brush record (little-endian): diameter (double), sub-pixel bits b (int32),
// variant count n (int32), n scales (double), then per variant: side (int32), centre offset
// (double), pixel byte count L (int32) and L bytes. Reading keeps only the variant nearest to the
// UI scale (the first of equally near ones), borrowed in place from a memory-backed stream, else
// copied; the variant table is written only when its maker filled it.
//
// Threading: none of its own; shared brushes are read once at start-up and only read afterwards.
#pragma once

#include "CBrushVariant.h"
#include "CDrawSources.h"

#include "Core/CByteBuffer.h"
#include "Core/CMap.h"

#include <cstdint>

namespace qor {

class CErrorTrace;
class CInputStream;
class COutputStream;

class CBrush {
public:
    // The most sub-pixel bits a brush may have (256 phases per axis).
    static constexpr int32_t kMaxSubPixelBits = 8;

    CBrush() = default;
    CBrush(const CBrush&) = delete;
    CBrush& operator=(const CBrush&) = delete;

    // Reads one brush record. The kept variant must hold its images: 0 <= b <= kMaxSubPixelBits,
    // side >= 0 and L >= 2^(2b) x side^2, else the read fails with a chain naming the numbers; a
    // negative n or L fails too. Without a variant near enough the brush keeps side 0 and no pixels.
    CErrorTrace* read(CInputStream& stream);
    // Writes the record from the diameter, the sub-pixel bits and the variant table.
    CErrorTrace* write(COutputStream& stream) const;

    // The coverage images in use and their byte count; null and 0 without pixels.
    const uint8_t* coverage() const { return borrowedPixels != nullptr ? borrowedPixels : pixels.data(); }
    int32_t coverageSize() const { return borrowedPixels != nullptr ? borrowedSize : pixels.size(); }
    // The brush as the stroker takes it.
    CBrushRef toRef() const;

    CByteBuffer pixels;
    const uint8_t* borrowedPixels = nullptr;
    int32_t borrowedSize = 0;
    int32_t side = 0;
    double centreOffset = 0.0;
    double diameter = 0.0;
    int32_t subPixelBits = 0;
    CMap<double, CBrushVariant> variants;
};

} // namespace qor
