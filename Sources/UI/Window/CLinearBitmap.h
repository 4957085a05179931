// CLinearBitmap: a 32-bit pixel buffer in memory and the drawing operations of the editor's
// software renderer. Pixel (x, y) lies at byte y x stride + 4 x of the pixel memory; stride is
// 4 x width (rows follow each other without gaps, top-down); byte 0 is blue, 1 green, 2 red and 3 a
// fourth byte that windows do not show. Colour operations (fillRect, drawImageLayer,
// strokePolyline) write bytes 0 to 2 and leave byte 3 alone; copies, blendRect and xorRect treat all
// four bytes alike.
//
// All arithmetic per pixel is integer: an opacity becomes an 8-bit (fill), 15-bit (layers,
// strokes) or 16-bit (blend) weight once per call, a double converted with its range limited (NaN
// as 0). Every rectangle is cut to the bitmap first (and clips of layers and strokes too), so an
// operation never writes outside its pixels; what lies outside is not drawn.
//
// Sizes: a new bitmap is empty (no pixels, 0 x 0). resize gives it its size; new pixel memory is
// not cleared. CLinearBitmapDC keeps its pixels in a DIB section instead.
//
// Threading: no lock; a bitmap is used on one thread at a time (the window's thread).
#pragma once

#include "Other/CDrawSources.h"
#include "CIntRect.h"

#include "Core/CCheckedObject.h"

#include <cstdint>

namespace qor {

class CErrorTrace;
class CLinearBitmapData;

class CLinearBitmap : public CCheckedObject {
public:
    CLinearBitmap() = default;
    // Frees the pixels and the stroke buffer.
    virtual ~CLinearBitmap();
    CLinearBitmap(const CLinearBitmap&) = delete;
    CLinearBitmap& operator=(const CLinearBitmap&) = delete;

    // Gives the bitmap a new size (pixels uninitialised); the same size keeps the pixels; a width
    // or height of 0 (or below) frees them and makes the bitmap empty. Always null here.
    virtual CErrorTrace* resize(int32_t width, int32_t height);

    // Makes this bitmap an exact copy of source (size and every pixel). When the resize that a size
    // difference asks for fails, its chain is dropped and nothing is copied.
    void copyFrom(const CLinearBitmap& source);
    // Copies the pixels of rect (all four bytes) from source to the same place here, after giving
    // this bitmap the source's size when they differ (a failed resize: nothing copied).
    void copyRect(const CLinearBitmap& source, const CIntRect& rect);
    // Fills rect with the colour's shade at opacity x the colour's opacity: alpha =
    // round(255 x that) kept to 8 bits; alpha 255 writes the shade, other values blend each channel
    // as (alpha x shade + (256 - alpha) x old) >> 8. Returns alpha; 0 draws nothing (also without a
    // colour).
    uint8_t fillRect(const CIntRect& rect, const CColorRef& color, int shade, double opacity);
    // The alpha that fillRect draws the colour with at opacity (255: the fill hides what lies under
    // it, the fourth byte aside); 0 without a colour.
    static uint8_t fillAlpha(const CColorRef& color, double opacity);
    // Blends source into rect: k = round(65536 x opacity), every byte becomes
    // (old x 65536 + (source - old) x k + 32768) >> 16. A source of another size: nothing.
    void blendRect(const CLinearBitmap& source, double opacity, const CIntRect& rect);
    // XORs bytes 3, 2, 1 and 0 of every pixel of rect with the four masks.
    void xorRect(const CIntRect& rect, uint8_t mask3, uint8_t mask2, uint8_t mask1, uint8_t mask0);
    // Draws a run-length image layer with its own origin at (x, y) within clip: strength S =
    // floor(32768 x colour opacity x opacity), opaque from 32640 up or with fullStrength, partial
    // below. Translucent runs blend by their alpha (and S when partial), opaque runs copy (or blend
    // by S). 1- and 2-byte layers take their channels from the colour's shades, 4-byte layers from
    // the data. Nothing for an empty clip, no data, a layer outside the clip, another byte count,
    // or a 1- or 2-byte layer without a colour. Run kind 3 ends its row; a run or row offset that
    // would read past the data ends its row.
    void drawImageLayer(const CImageLayerRef& layer, int32_t x, int32_t y, const CIntRect& clip, const CColorRef& color,
                        double opacity, bool fullStrength);
    // Whether drawImageLayer with the colour and opacity draws at full strength, so that its opaque
    // runs replace what lies beneath (the fourth byte aside).
    static bool drawsLayerOpaquely(const CColorRef& color, double opacity, bool fullStrength);
    // Strokes the polyline of count points (x, y pairs of doubles, each moved by offsetX, offsetY)
    // with the brush within clip, in the colour's shade at opacity x the colour's opacity: the
    // stamps along every segment go into the coverage buffer (their largest coverage per pixel),
    // which then tints each covered pixel by coverage / 256 (full strength) or coverage x m / 2^23,
    // m = round(32768 x the opacities). Segments with a non-finite point are left out; a brush
    // whose record is incomplete, or no colour, draws nothing.
    void strokePolyline(const double* points, int count, int32_t offsetX, int32_t offsetY, const CBrushRef& brush,
                        const CIntRect& clip, const CColorRef& color, int shade, double opacity);

    uint8_t* pixels() { return m_pixels; }
    const uint8_t* pixels() const { return m_pixels; }
    int32_t width() const { return m_width; }
    int32_t height() const { return m_height; }
    int32_t stride() const { return m_stride; }
    bool isEmpty() const { return m_pixels == nullptr; }
    // The whole bitmap as a rectangle.
    CIntRect bounds() const { return CIntRect{0, 0, m_width, m_height}; }
    // The stroke buffer; null before the first stroke.
    const CLinearBitmapData* strokeBuffer() const { return m_strokeBuffer; }

protected:
    uint8_t* m_pixels = nullptr;
    int32_t m_width = 0;
    int32_t m_height = 0;
    int32_t m_stride = 0;
    CLinearBitmapData* m_strokeBuffer = nullptr;
};

} // namespace qor
