/*
 * Draws into a bitmap of 4-byte pixels in memory: fills, copies, cross-fades, inversion, run-coded
 * image layers and polylines. Work on a rectangle starts by cutting it to the bitmap's bounds, so
 * the pixel loops need no bounds tests of their own. Colours are mixed in integer arithmetic with
 * weights scaled to a power of two. Image layers go through templates that settle depth, run kind
 * and drawing mode before the pixel loop. Polylines first gather coverage in a stroke buffer,
 * which is made at first use and kept until the bitmap is destroyed.
 */
#include "CLinearBitmap.h"

#include "CLinearBitmapData.h"

#include "Core/CErrorTrace.h"
#include "Core/RoundHalfAway.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace qor {

namespace {

// Strength of layer drawing: full, and the level from which partial drawing counts as opaque.
constexpr int32_t kFullStrength = 32768;
// This is 255/256 of full strength (32768 x 255 / 256 = 32640). Partial drawing therefore works
// with at most 32639, which keeps its weights below 2^15.
constexpr int32_t kOpaqueFrom = 32640;

// Reads byte by byte, so the address needs no alignment and the result is the same on either byte
// order: the bytes 10 02 00 00 give 0x210, which is 528.
uint32_t readLe32(const uint8_t* at)
{
    return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}

// A run is drawn in chunks of this many pixels: a first loop takes each pixel's colour and weight
// from the layer's bytes (the shade look-ups), a second blends the chunk with lane-wise integer
// arithmetic only, which the compiler turns into vector code.
constexpr int64_t kChunkPixels = 64;

// Bit position of channel byte k (0 blue, 1 green, 2 red, 3 the fourth byte) in a pixel's 32 bits
// as memcpy reads them.
constexpr int channelShift(int k)
{
    // Red (k = 2) sits at bit 16 on a little-endian machine and at bit 8 on a big-endian one; in
    // both it is byte 2 in memory.
    return std::endian::native == std::endian::little ? 8 * k : 24 - 8 * k;
}

constexpr uint32_t kFourthByte = uint32_t(0xFF) << channelShift(3);

uint32_t packChannels(int32_t blue, int32_t green, int32_t red)
{
    // The fourth byte is left 0, so the result can be joined by OR to a pixel's kept fourth byte.
    // Each channel must lie in 0 to 255, or it would spill into its neighbours.
    return uint32_t(blue) << channelShift(0) | uint32_t(green) << channelShift(1) | uint32_t(red) << channelShift(2);
}

// One pixel blended towards a packed colour: each channel becomes
// old + floor((colour - old) x weight / 2^Shift), which is (old x 2^Shift + (colour - old) x weight)
// >> Shift with the multiple of 2^Shift taken out. Every weight lies below 2^Shift, so the result
// stays within old and colour, and |colour - old| x weight within 31 bits: 255 x 255 (Shift 8),
// 255 x 32639 (15), 255 x 32639 x 255 (23). The fourth byte stays.
template <int Shift>
inline uint32_t blendPixel(uint32_t old, uint32_t color, int32_t weight)
{
    uint32_t out = old & kFourthByte;
    for (int k = 0; k < 3; ++k) {
        const int32_t o = int32_t(old >> channelShift(k) & 0xFF);
        const int32_t c = int32_t(color >> channelShift(k) & 0xFF);
        // The shift rounds a negative product down, not towards zero: old 100, colour 49 and
        // weight 128 with Shift 8 give -6528 >> 8 = -26, so the channel becomes 74.
        out |= uint32_t(o + (((c - o) * weight) >> Shift)) << channelShift(k);
    }
    return out;
}

template <int Shift>
void blendChunk(uint8_t* pixels, const uint32_t* colors, const int32_t* weights, int64_t count)
{
    for (int64_t i = 0; i < count; ++i) {
        uint32_t old;
        // Copying through a local variable lets the pixel be handled as one 32-bit value without
        // assuming alignment or breaking the aliasing rules.
        std::memcpy(&old, pixels + 4 * i, 4);
        const uint32_t out = blendPixel<Shift>(old, colors[i], weights[i]);
        std::memcpy(pixels + 4 * i, &out, 4);
    }
}

// Replaces the channels of count pixels by their packed colours; the fourth byte stays.
void copyChunk(uint8_t* pixels, const uint32_t* colors, int64_t count)
{
    for (int64_t i = 0; i < count; ++i) {
        uint32_t old;
        std::memcpy(&old, pixels + 4 * i, 4);
        const uint32_t out = (old & kFourthByte) | colors[i];
        std::memcpy(pixels + 4 * i, &out, 4);
    }
}

// count pixels of one run of a Depth-byte layer (Translucent: run kind 1, else kind 2) drawn from
// source onto pixel, one variant per run kind, depth and drawing mode so that the per-pixel loops
// carry no decisions. 1- and 2-byte layers take their channels from the colour's shades. Opaque
// drawing copies opaque runs and blends translucent ones by alpha / 256; partial drawing blends by
// strength / 2^15 and strength x alpha / 2^23.
template <int Depth, bool Translucent, bool OpaqueDrawing>
void drawLayerRun(uint8_t* pixel, const uint8_t* source, int64_t count, const CColorRef& color,
                  const uint32_t* shadeColors, int32_t strength)
{
    // A translucent pixel ends with its alpha byte, which an opaque run leaves out. An opaque run
    // of a 1-byte layer thus stores no pixel bytes at all, and source stays where it is.
    constexpr int64_t bytesPerPixel = Translucent ? Depth : Depth - 1;
    // A 1-byte layer draws the colour's brightest shade throughout (4-byte layers have no colour).
    uint32_t fixedColor = 0;
    if constexpr (Depth == 1)
        fixedColor = packChannels(color.blue(255), color.green(255), color.red(255));
    uint32_t colors[kChunkPixels];
    int32_t weights[kChunkPixels];
    for (int64_t done = 0; done < count; done += kChunkPixels) {
        // The last chunk takes what is left: 150 pixels are drawn as 64, 64 and 22.
        const int64_t n = std::min(kChunkPixels, count - done);
        for (int64_t i = 0; i < n; ++i, source += bytesPerPixel) {
            if constexpr (Depth == 4)
                colors[i] = packChannels(source[0], source[1], source[2]);
            else if constexpr (Depth == 2)
                colors[i] = shadeColors[source[0]];
            else
                colors[i] = fixedColor;
            const int32_t alpha = Translucent ? source[Depth - 1] : 255;
            // In partial drawing the two factors multiply: strength 16384 (a half) and alpha 128
            // give 2097152, which is a quarter of 2^23.
            weights[i] = Translucent ? (OpaqueDrawing ? alpha : strength * alpha) : strength;
        }
        uint8_t* chunk = pixel + 4 * done;
        // The shift must match the scale of the weights set above. Opaque runs are copied because
        // a weight of 255 out of 256 would fall short of the colour: over a channel of 0, colour
        // 255 would come out as 254.
        if constexpr (!Translucent && OpaqueDrawing)
            copyChunk(chunk, colors, n);
        else if constexpr (!Translucent)
            blendChunk<15>(chunk, colors, weights, n);
        else if constexpr (OpaqueDrawing)
            blendChunk<8>(chunk, colors, weights, n);
        else
            blendChunk<23>(chunk, colors, weights, n);
    }
}

// Turns the run's kind and the drawing mode into template arguments, once per run instead of once
// per pixel.
template <int Depth>
void drawLayerRunOfDepth(uint8_t* pixel, const uint8_t* source, int64_t count, bool translucent, bool opaqueDrawing,
                         const CColorRef& color, const uint32_t* shadeColors, int32_t strength)
{
    if (translucent) {
        if (opaqueDrawing)
            drawLayerRun<Depth, true, true>(pixel, source, count, color, shadeColors, strength);
        else
            drawLayerRun<Depth, true, false>(pixel, source, count, color, shadeColors, strength);
    } else {
        if (opaqueDrawing)
            drawLayerRun<Depth, false, true>(pixel, source, count, color, shadeColors, strength);
        else
            drawLayerRun<Depth, false, false>(pixel, source, count, color, shadeColors, strength);
    }
}

} // namespace

CLinearBitmap::~CLinearBitmap()
{
    // The bitmap owns both the pixels and the stroke buffer; either may still be null, which
    // delete accepts.
    delete[] m_pixels;
    delete m_strokeBuffer;
}

CErrorTrace* CLinearBitmap::resize(int32_t width, int32_t height)
{
    // An unchanged size keeps the pixels and their content. Any other size discards them, and the
    // new pixels start uninitialised, so the caller has to fill what it will show.
    if (width == m_width && height == m_height)
        return nullptr;
    delete[] m_pixels;
    m_pixels = nullptr;
    // One side of 0 or less makes the whole bitmap empty: 100 x 0 is stored as 0 x 0 with no
    // pixels.
    if (width <= 0 || height <= 0) {
        m_width = m_height = m_stride = 0;
        return nullptr;
    }
    m_width = width;
    m_height = height;
    m_stride = 4 * width;
    // Multiplied as size_t because the byte count can pass the int32 range: 20000 x 30000 pixels
    // take 2400000000 bytes.
    m_pixels = new uint8_t[static_cast<size_t>(m_stride) * static_cast<size_t>(height)];
    return nullptr;
}

void CLinearBitmap::copyFrom(const CLinearBitmap& source)
{
    if (source.m_width != m_width || source.m_height != m_height) {
        // The returned error is this caller's to delete. Nothing is reported onwards, and the copy
        // is given up.
        if (CErrorTrace* chain = resize(source.m_width, source.m_height)) {
            delete chain;
            return;
        }
    }
    if (m_pixels == nullptr || source.m_pixels == nullptr)
        return;
    // With equal strides the rows lie at the same distances in both bitmaps, so one block copy
    // does for all of them.
    if (source.m_stride == m_stride) {
        std::memcpy(m_pixels, source.m_pixels, static_cast<size_t>(m_stride) * static_cast<size_t>(m_height));
        return;
    }
    for (int32_t y = 0; y < m_height; ++y)
        std::memcpy(m_pixels + static_cast<size_t>(y) * m_stride,
                    source.m_pixels + static_cast<size_t>(y) * source.m_stride, static_cast<size_t>(4) * m_width);
}

void CLinearBitmap::copyRect(const CLinearBitmap& source, const CIntRect& rect)
{
    // Once the size has changed, only the part inside rect gets content below; the pixels outside
    // it stay undefined until something draws them.
    if (source.m_width != m_width || source.m_height != m_height) {
        if (CErrorTrace* chain = resize(source.m_width, source.m_height)) {
            delete chain;
            return;
        }
    }
    const CIntRect part = rect.intersected(bounds());
    if (part.isEmpty() || m_pixels == nullptr || source.m_pixels == nullptr)
        return;
    // Source and target use the same coordinates: the part is copied to where it lay, never moved.
    for (int32_t y = part.y; y < part.y + part.height; ++y)
        std::memcpy(m_pixels + static_cast<size_t>(y) * m_stride + 4 * part.x,
                    source.m_pixels + static_cast<size_t>(y) * source.m_stride + 4 * part.x,
                    static_cast<size_t>(4) * part.width);
}

uint8_t CLinearBitmap::fillAlpha(const CColorRef& color, double opacity)
{
    if (color.shades == nullptr)
        return 0;
    // The two opacities multiply before rounding: 0.5 and 0.5 give 63.75, so alpha is 64. A
    // product that rounds to 0 makes fillRect draw nothing.
    return static_cast<uint8_t>(roundHalfAwayToInt32(255.0 * opacity * color.opacity) & 0xFF);
}

uint8_t CLinearBitmap::fillRect(const CIntRect& rect, const CColorRef& color, int shade, double opacity)
{
    const uint8_t alpha = fillAlpha(color, opacity);
    // This also covers a colour without shades, for which the alpha is 0, so the shade look-ups
    // below are never reached with one.
    if (alpha == 0)
        return 0;
    const uint8_t blue = color.blue(shade);
    const uint8_t green = color.green(shade);
    const uint8_t red = color.red(shade);
    const uint32_t packed = packChannels(blue, green, red);
    const CIntRect part = rect.intersected(bounds());
    for (int32_t y = part.y; y < part.y + part.height; ++y) {
        uint8_t* row = m_pixels + static_cast<size_t>(y) * m_stride + 4 * part.x;
        // (alpha x shade + (256 - alpha) x old) >> 8 is old + floor((shade - old) x alpha / 256).
        for (int32_t x = 0; x < part.width; ++x) {
            uint32_t old;
            std::memcpy(&old, row + 4 * x, 4);
            // Full alpha stores the colour directly, since the blend divides by 256 and would not
            // quite reach it. With alpha 128, old 200 and shade 100 the channel becomes 200 - 50 =
            // 150.
            const uint32_t out = alpha == 255 ? (old & kFourthByte) | packed : blendPixel<8>(old, packed, alpha);
            std::memcpy(row + 4 * x, &out, 4);
        }
    }
    // The result tells how strongly the colour paints, not whether anything was painted: a
    // rectangle wholly outside the bitmap still returns its alpha.
    return alpha;
}

void CLinearBitmap::blendRect(const CLinearBitmap& source, double opacity, const CIntRect& rect)
{
    // Both bitmaps must have the same size, because one clipped part and one set of coordinates
    // serve for both.
    if (source.m_width != m_width || source.m_height != m_height || m_pixels == nullptr)
        return;
    // |source - old| x k stays within 255 x 65536, so the sums fit 32 bits.
    const int32_t k = std::clamp(roundHalfAwayToInt32(65536.0 * opacity), 0, 65536);
    const CIntRect part = rect.intersected(bounds());
    for (int32_t y = part.y; y < part.y + part.height; ++y) {
        uint8_t* out = m_pixels + static_cast<size_t>(y) * m_stride + 4 * part.x;
        const uint8_t* in = source.m_pixels + static_cast<size_t>(y) * source.m_stride + 4 * part.x;
        // Unlike the fills, this mixes all four bytes of a pixel. Adding 32768 rounds to the
        // nearest value: old 10 and source 13 at half opacity give 11.5, stored as 12. At k =
        // 65536 the result is exactly the source, at 0 exactly the old value.
        for (int32_t i = 0; i < 4 * part.width; ++i)
            out[i] = static_cast<uint8_t>((out[i] * 65536 + (in[i] - out[i]) * k + 32768) >> 16);
    }
}

void CLinearBitmap::xorRect(const CIntRect& rect, uint8_t mask3, uint8_t mask2, uint8_t mask1, uint8_t mask0)
{
    // Applying the same masks to the same rectangle again restores the pixels. The mask numbers
    // are byte positions in memory, so mask0 changes blue and mask3 the fourth byte.
    const CIntRect part = rect.intersected(bounds());
    for (int32_t y = part.y; y < part.y + part.height; ++y) {
        uint8_t* pixel = m_pixels + static_cast<size_t>(y) * m_stride + 4 * part.x;
        for (int32_t x = 0; x < part.width; ++x, pixel += 4) {
            pixel[0] ^= mask0;
            pixel[1] ^= mask1;
            pixel[2] ^= mask2;
            pixel[3] ^= mask3;
        }
    }
}

bool CLinearBitmap::drawsLayerOpaquely(const CColorRef& color, double opacity, bool fullStrength)
{
    // Opacities of 1 and 0.997 give 32669, which counts as opaque; 0.99 gives 32440, which is
    // drawn partially. With fullStrength both opacities are ignored.
    return fullStrength ||
           std::clamp(clampToInt32(std::floor(32768.0 * color.opacity * opacity)), 0, kFullStrength) >= kOpaqueFrom;
}

void CLinearBitmap::drawImageLayer(const CImageLayerRef& layer, int32_t x, int32_t y, const CIntRect& clip,
                                   const CColorRef& color, double opacity, bool fullStrength)
{
    const CIntRect visible = clip.intersected(bounds());
    if (visible.isEmpty() || layer.data == nullptr || layer.size <= 0)
        return;
    const int32_t depth = layer.bytesPerPixel;
    // Layers of 1 or 2 bytes need a colour with shades. A layer that is not drawable still has its
    // runs walked below, but writes no pixel.
    const bool drawable = depth == 4 || ((depth == 1 || depth == 2) && color.shades != nullptr);
    // The layer's rectangle on the bitmap, in 64 bits so offsets near the int32 limits do not wrap.
    const int64_t left = int64_t(x) + layer.offsetX;
    const int64_t top = int64_t(y) + layer.offsetY;
    // Layer columns and rows hidden before the visible part: with left = -5 and visible.x = 0, the
    // first 5 columns are skipped.
    const int64_t skip = left < visible.x ? visible.x - left : 0;
    const int64_t skipRows = top < visible.y ? visible.y - top : 0;
    if (skip >= layer.width || skipRows >= layer.height)
        return;
    // The first layer column past the visible part: a layer 100 wide at left = 50, seen up to
    // column 120, reaches 30 too far, so end is 70.
    const int64_t over = left + layer.width - (int64_t(visible.x) + visible.width);
    const int64_t end = over > 0 ? layer.width - over : layer.width;
    const int64_t overRows = top + layer.height - (int64_t(visible.y) + visible.height);
    const int64_t endRows = overRows > 0 ? layer.height - overRows : layer.height;
    if (end <= 0 || endRows <= 0)
        return;

    // Computed by the same formula as in drawsLayerOpaquely; the two must stay alike, or the mode
    // chosen there would not fit the strength used here.
    int32_t strength = std::clamp(clampToInt32(std::floor(32768.0 * color.opacity * opacity)), 0, kFullStrength);
    if (fullStrength)
        strength = kFullStrength;
    const bool opaqueDrawing = drawsLayerOpaquely(color, opacity, fullStrength);

    // A 2-byte layer's shades packed as pixels once per call: one look-up per pixel instead of three.
    uint32_t shadeColors[256];
    // Filled only for a drawable 2-byte layer. The other depths are handed the array too but never
    // read it.
    if (depth == 2 && drawable) {
        for (int shade = 0; shade < 256; ++shade)
            shadeColors[shade] = packChannels(color.blue(shade), color.green(shade), color.red(shade));
    }

    const uint8_t* data = layer.data;
    const int64_t size = layer.size;
    for (int64_t row = skipRows; row < endRows; ++row) {
        // A table of 4-byte offsets, one per row, starts at byte 2 of the data, so row 3 has its
        // entry at byte 14. Once an entry does not fit, no later one can, and drawing ends.
        const int64_t entry = 2 + 4 * row;
        if (entry + 4 > size)
            break;
        int64_t at = readLe32(data + entry);
        // Offset 0 marks a row without runs.
        if (at == 0)
            continue;
        uint8_t* rowPixels = m_pixels + static_cast<size_t>(top + row) * m_stride;
        int64_t column = 0;
        while (column < end && at < size) {
            // Bits 0 and 1 of a header are the run's kind, bit 2 announces a second byte, and the
            // bits above are the length. 0x2A is kind 2 with length 5; the bytes 15 01 form 0x115,
            // kind 1 with length 34. One byte holds lengths up to 31, two bytes up to 8191.
            uint32_t header = data[at++];
            if (header & 4) {
                if (at >= size)
                    break;
                header |= uint32_t(data[at++]) << 8;
            }
            const uint32_t kind = header & 3;
            const int64_t length = header >> 3;
            // Kind 3 ends the row.
            if (kind == 3)
                break;
            // Kind 0 is a gap: it moves the column on and has no bytes in the data.
            const int64_t bytesPerPixel = kind == 0 ? 0 : (kind == 1 ? depth : depth - 1);
            const int64_t runBytes = length * bytesPerPixel;
            // A run that would reach past the data is not drawn even in part, and the rest of its
            // row is dropped.
            if (at + runBytes > size)
                break;
            // Cuts the run to the visible columns. A run of 20 from column 10 with skip 15 starts
            // at column 15, and its source starts 5 pixels in.
            const int64_t from = std::max(column, skip);
            const int64_t to = std::min(column + length, end);
            if (kind != 0 && drawable && from < to) {
                uint8_t* pixel = rowPixels + 4 * (left + from);
                const uint8_t* source = data + at + (from - column) * bytesPerPixel;
                const bool translucent = kind == 1;
                if (depth == 4)
                    drawLayerRunOfDepth<4>(pixel, source, to - from, translucent, opaqueDrawing, color, shadeColors,
                                           strength);
                else if (depth == 2)
                    drawLayerRunOfDepth<2>(pixel, source, to - from, translucent, opaqueDrawing, color, shadeColors,
                                           strength);
                else
                    drawLayerRunOfDepth<1>(pixel, source, to - from, translucent, opaqueDrawing, color, shadeColors,
                                           strength);
            }
            // Advances over the whole run even when it was clipped, or the next header would be
            // read from the middle of pixel data. Since each header takes at least one byte, the
            // loop ends even on runs of length 0.
            at += runBytes;
            column += length;
        }
    }
}

void CLinearBitmap::strokePolyline(const double* points, int count, int32_t offsetX, int32_t offsetY,
                                   const CBrushRef& brush, const CIntRect& clip, const CColorRef& color, int shade,
                                   double opacity)
{
    const CIntRect visible = clip.intersected(bounds());
    if (visible.isEmpty() || points == nullptr || count < 1 || color.shades == nullptr ||
        !CLinearBitmapData::isUsable(brush))
        return;
    if (m_strokeBuffer == nullptr)
        m_strokeBuffer = new CLinearBitmapData();
    CLinearBitmapData& buffer = *m_strokeBuffer;
    // The buffer is fitted to the bitmap before the stroke begins, and an empty buffer ends the
    // call before any row is touched.
    buffer.fitBitmap(m_width, m_height);
    if (buffer.storageSize() == 0)
        return;
    buffer.beginStroke(brush, visible);
    // Moves the points into the buffer's coordinates, which lie kMargin further right and down
    // than the bitmap's, and takes off the brush's origin offset.
    const double shiftX = double(offsetX) + CLinearBitmapData::kMargin - brush.originOffset;
    const double shiftY = double(offsetY) + CLinearBitmapData::kMargin - brush.originOffset;
    // All segments go into the buffer before any colour is applied, so each pixel is blended once
    // even where segments meet or cross.
    for (int i = 0; i + 1 < count; ++i)
        buffer.strokeSegment(points[2 * i] + shiftX, points[2 * i + 1] + shiftY, points[2 * i + 2] + shiftX,
                             points[2 * i + 3] + shiftY);

    // Strength in 1/32768 units. It has no upper limit here because every value from 32768 up
    // takes the full-strength branch below.
    const int32_t m = std::max(0, roundHalfAwayToInt32(32768.0 * opacity * color.opacity));
    const int32_t red = color.red(shade);
    const int32_t green = color.green(shade);
    const int32_t blue = color.blue(shade);
    const int32_t margin = CLinearBitmapData::kMargin;
    for (int32_t y = visible.y; y < visible.y + visible.height; ++y) {
        const int32_t r = y + margin;
        // A first column of -1 marks a row with no coverage.
        if (buffer.rowFirst(r) == -1)
            continue;
        // The row's covered span and the visible columns are compared in buffer coordinates, so
        // the margin is added to the latter here and taken off again when the pixel is addressed.
        const int32_t from = std::max(buffer.rowFirst(r), visible.x + margin);
        const int32_t to = std::min(buffer.rowEnd(r), visible.x + visible.width + margin);
        const uint8_t* coverage = buffer.rowCoverage(r);
        uint8_t* rowPixels = m_pixels + static_cast<size_t>(y) * m_stride;
        for (int32_t c = from; c < to; ++c) {
            const int32_t w = coverage[c];
            if (w == 0)
                continue;
            uint8_t* pixel = rowPixels + 4 * (c - margin);
            const int32_t channels[3] = {blue, green, red};
            for (int k = 0; k < 3; ++k) {
                const int32_t old = pixel[k];
                // At full strength the coverage alone is the weight, out of 256. Otherwise both
                // multiply: coverage 128 with m = 16384 moves a channel a quarter of the way to
                // the colour. The fourth byte is not touched.
                if (m >= 32768)
                    pixel[k] = static_cast<uint8_t>((old * 256 + (channels[k] - old) * w) >> 8);
                else
                    pixel[k] =
                        static_cast<uint8_t>((int64_t(old) * (1 << 23) + int64_t(channels[k] - old) * w * m) >> 23);
            }
        }
    }
}

} // namespace qor
