// The pixel operations of the software renderer: fills, blends, XOR, copies (all cut to the
// bitmap), run-length image layers (strength, clipping, run headers, reads kept in the layer's
// bytes), brush strokes (stamp spacing, clipping, coverage buffer) and the DIB-section bitmap with
// its failures.
#include "UI/Window/CLinearBitmap.h"
#include "UI/Window/CLinearBitmapDC.h"
#include "UI/Window/CLinearBitmapData.h"

#include "Core/CErrorTrace.h"
#include "Core/RoundHalfAway.h"
#include "Core/Platform/PlatformGraphics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace qor {
namespace {

// A shade table whose shade i is red i, green 255 - i, blue i / 2.
struct TestColor {
    TestColor()
    {
        for (int i = 0; i < 256; ++i) {
            planes[i] = static_cast<uint8_t>(i);
            planes[256 + i] = static_cast<uint8_t>(255 - i);
            planes[512 + i] = static_cast<uint8_t>(i / 2);
        }
    }
    CColorRef ref(double opacity = 1.0) const { return CColorRef{opacity, planes}; }
    uint8_t planes[768];
};

// Bytes of pixel (x, y): blue, green, red, fourth.
std::vector<int> pixel(const CLinearBitmap& bitmap, int x, int y)
{
    const uint8_t* p = bitmap.pixels() + y * bitmap.stride() + 4 * x;
    return {p[0], p[1], p[2], p[3]};
}

void fillBytes(CLinearBitmap& bitmap, uint8_t b, uint8_t g, uint8_t r, uint8_t a)
{
    for (int i = 0; i < bitmap.width() * bitmap.height(); ++i) {
        uint8_t* p = bitmap.pixels() + 4 * i;
        p[0] = b;
        p[1] = g;
        p[2] = r;
        p[3] = a;
    }
}

std::string firstLine(CErrorTrace* chain)
{
    std::string text;
    if (chain != nullptr && chain->count() > 0) {
        for (int i = 0; i < chain->line(0).length(); ++i)
            text.push_back(static_cast<char>(chain->line(0).charAt(i)));
    }
    delete chain;
    return text;
}

TEST(CLinearBitmap, ResizeKeepsTheSameSizeAndFreesAtZero)
{
    CLinearBitmap bitmap;
    EXPECT_TRUE(bitmap.isEmpty());
    ASSERT_EQ(nullptr, bitmap.resize(4, 3));
    EXPECT_EQ(16, bitmap.stride());
    fillBytes(bitmap, 1, 2, 3, 4);
    const uint8_t* before = bitmap.pixels();
    ASSERT_EQ(nullptr, bitmap.resize(4, 3));
    EXPECT_EQ(before, bitmap.pixels());
    EXPECT_EQ((std::vector<int>{1, 2, 3, 4}), pixel(bitmap, 3, 2));
    for (const auto& size : {std::pair{0, 3}, std::pair{4, 0}}) {
        ASSERT_EQ(nullptr, bitmap.resize(4, 3));
        ASSERT_EQ(nullptr, bitmap.resize(size.first, size.second));
        EXPECT_TRUE(bitmap.isEmpty());
        EXPECT_EQ(0, bitmap.width());
        EXPECT_EQ(0, bitmap.height());
        EXPECT_EQ(0, bitmap.stride());
    }
}

TEST(CLinearBitmap, FillWeighsTheShadeByAlphaAndLeavesTheFourthByte)
{
    const TestColor color;
    struct Case {
        double opacity;
        double colorOpacity;
        int returned;
        std::vector<int> result; // pixel (1, 1) after filling a black pixel with fourth byte 9
    };
    const Case cases[] = {
        {0.001, 1.0, 0, {0, 0, 0, 9}},        // round(0.255) = 0: nothing drawn
        {1.0, 1.0, 255, {100, 55, 200, 9}},   // shade 200 written exactly
        {0.5, 1.0039, 128, {50, 27, 100, 9}}, // alpha 128: (128 x v) >> 8
        {0.5, 0.5, 64, {25, 13, 50, 9}},      // the colour's own opacity counts too
    };
    for (const Case& c : cases) {
        CLinearBitmap bitmap;
        ASSERT_EQ(nullptr, bitmap.resize(3, 3));
        fillBytes(bitmap, 0, 0, 0, 9);
        EXPECT_EQ(c.returned, bitmap.fillRect(CIntRect{1, 1, 1, 1}, color.ref(c.colorOpacity), 200, c.opacity));
        EXPECT_EQ(c.result, pixel(bitmap, 1, 1)) << c.opacity;
        EXPECT_EQ((std::vector<int>{0, 0, 0, 9}), pixel(bitmap, 0, 1));
    }
    // Alpha 128 over black with a shade of 255 gives (128 x 255) >> 8 = 127.
    CLinearBitmap bitmap;
    ASSERT_EQ(nullptr, bitmap.resize(1, 1));
    fillBytes(bitmap, 0, 0, 0, 0);
    uint8_t white[768];
    std::fill(std::begin(white), std::end(white), uint8_t(255));
    EXPECT_EQ(128, bitmap.fillRect(CIntRect{0, 0, 1, 1}, CColorRef{1.0, white}, 7, 128.0 / 255.0));
    EXPECT_EQ((std::vector<int>{127, 127, 127, 0}), pixel(bitmap, 0, 0));
}

// Every alpha from 0 to 255 over random bytes, the rectangle partly outside the bitmap: the fill
// gives the plain per-channel (alpha x shade + (256 - alpha) x old) >> 8 (the shade itself at 255)
// and leaves the fourth byte and everything outside alone.
TEST(CLinearBitmap, FillGivesThePlainFormulasBytesAtEveryAlpha)
{
    std::mt19937 random(7);
    std::vector<uint8_t> shades(768);
    for (uint8_t& s : shades)
        s = static_cast<uint8_t>(random());
    const CColorRef color{1.0, shades.data()};
    for (int alpha = 0; alpha < 256; ++alpha) {
        CLinearBitmap bitmap;
        ASSERT_EQ(nullptr, bitmap.resize(37, 5));
        for (int i = 0; i < 4 * 37 * 5; ++i)
            bitmap.pixels()[i] = static_cast<uint8_t>(random());
        std::vector<uint8_t> expected(bitmap.pixels(), bitmap.pixels() + 4 * 37 * 5);
        const int shade = alpha ^ 0x5A;
        const int channels[3] = {color.blue(shade), color.green(shade), color.red(shade)};
        for (int y = 1; y < 5; ++y) {
            for (int x = 0; x < 33; ++x) {
                for (int k = 0; k < 3 && alpha > 0; ++k) {
                    uint8_t& old = expected[size_t(4 * (37 * y + x) + k)];
                    old = static_cast<uint8_t>(alpha == 255 ? channels[k]
                                                            : (alpha * channels[k] + (256 - alpha) * old) >> 8);
                }
            }
        }
        EXPECT_EQ(alpha, bitmap.fillRect(CIntRect{-2, 1, 35, 9}, color, shade, alpha / 255.0));
        ASSERT_EQ(0, std::memcmp(expected.data(), bitmap.pixels(), expected.size())) << "alpha " << alpha;
    }
}

TEST(CLinearBitmap, BlendXorAndCopyWorkOnAllFourBytes)
{
    CLinearBitmap target, source;
    ASSERT_EQ(nullptr, target.resize(2, 2));
    ASSERT_EQ(nullptr, source.resize(2, 2));
    fillBytes(target, 0, 0, 0, 0);
    fillBytes(source, 255, 255, 255, 255);
    target.blendRect(source, 0.5, CIntRect{0, 0, 1, 1});
    EXPECT_EQ((std::vector<int>{128, 128, 128, 128}), pixel(target, 0, 0));
    EXPECT_EQ((std::vector<int>{0, 0, 0, 0}), pixel(target, 1, 0));

    CLinearBitmap other;
    ASSERT_EQ(nullptr, other.resize(3, 2));
    fillBytes(other, 255, 255, 255, 255);
    target.blendRect(other, 1.0, CIntRect{0, 0, 2, 2});
    EXPECT_EQ((std::vector<int>{0, 0, 0, 0}), pixel(target, 1, 1));

    fillBytes(target, 10, 20, 30, 40);
    target.xorRect(CIntRect{0, 0, 2, 2}, 255, 255, 255, 64);
    EXPECT_EQ((std::vector<int>{10 ^ 64, 20 ^ 255, 30 ^ 255, 40 ^ 255}), pixel(target, 1, 1));
    target.xorRect(CIntRect{0, 0, 2, 2}, 255, 255, 255, 64);
    EXPECT_EQ((std::vector<int>{10, 20, 30, 40}), pixel(target, 1, 1));

    // copyRect gives this bitmap the source's size first; copyFrom copies everything.
    target.copyRect(other, CIntRect{2, 1, 1, 1});
    EXPECT_EQ(3, target.width());
    EXPECT_EQ((std::vector<int>{255, 255, 255, 255}), pixel(target, 2, 1));
    CLinearBitmap copy;
    copy.copyFrom(other);
    EXPECT_EQ(3, copy.width());
    EXPECT_EQ((std::vector<int>{255, 255, 255, 255}), pixel(copy, 0, 0));
}

// Rectangles reaching past the bitmap are cut to it (the sanitizer tree sees any stray write).
TEST(CLinearBitmap, RectanglesAreCutToTheBitmap)
{
    const TestColor color;
    CLinearBitmap target, source;
    ASSERT_EQ(nullptr, target.resize(4, 4));
    ASSERT_EQ(nullptr, source.resize(4, 4));
    fillBytes(target, 0, 0, 0, 0);
    fillBytes(source, 7, 7, 7, 7);
    const CIntRect wide{-3, 2, 100, 100};
    EXPECT_EQ(255, target.fillRect(wide, color.ref(), 10, 1.0));
    target.xorRect(CIntRect{2, -5, 10, 6}, 1, 1, 1, 1);
    target.blendRect(source, 1.0, CIntRect{3, 3, INT32_MAX, INT32_MAX});
    target.copyRect(source, CIntRect{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX});
    EXPECT_EQ((std::vector<int>{5, 245, 10, 0}), pixel(target, 0, 2));
    EXPECT_EQ((std::vector<int>{1, 1, 1, 1}), pixel(target, 3, 0));
    EXPECT_EQ((std::vector<int>{7, 7, 7, 7}), pixel(target, 3, 3));
    EXPECT_EQ((std::vector<int>{0, 0, 0, 0}), pixel(target, 1, 1));
}

// --- image layers ----------------------------------------------------------------------------------

struct Run {
    int kind;
    int length;
    std::vector<uint8_t> bytes;
};

// A layer's data: 2 skipped bytes, the row table, then each row's runs (an empty row: offset 0).
std::vector<uint8_t> encodeLayer(const std::vector<std::vector<Run>>& rows)
{
    std::vector<uint8_t> data(2 + 4 * rows.size(), 0);
    for (size_t r = 0; r < rows.size(); ++r) {
        if (rows[r].empty())
            continue;
        const uint32_t offset = static_cast<uint32_t>(data.size());
        for (int i = 0; i < 4; ++i)
            data[2 + 4 * r + i] = static_cast<uint8_t>(offset >> (8 * i));
        for (const Run& run : rows[r]) {
            const uint32_t header = static_cast<uint32_t>(run.length) << 3 | run.kind;
            if (header < 256 && (header & 4) == 0) {
                data.push_back(static_cast<uint8_t>(header));
            } else {
                data.push_back(static_cast<uint8_t>(header | 4));
                data.push_back(static_cast<uint8_t>(header >> 8));
            }
            data.insert(data.end(), run.bytes.begin(), run.bytes.end());
        }
    }
    return data;
}

std::vector<uint8_t> repeat(const std::vector<uint8_t>& unit, int count)
{
    std::vector<uint8_t> out;
    for (int i = 0; i < count; ++i)
        out.insert(out.end(), unit.begin(), unit.end());
    return out;
}

CImageLayerRef layerOf(const std::vector<uint8_t>& data, int depth, int width, int height)
{
    return CImageLayerRef{data.data(), static_cast<int32_t>(data.size()), depth, 0, 0, width, height};
}

TEST(CLinearBitmapLayer, StrengthDecidesBetweenOpaqueAndPartialDrawing)
{
    const TestColor color;
    // One row: an opaque 4-byte pixel (blue 200, green 100, red 50) and a translucent one at alpha 128.
    const std::vector<uint8_t> data = encodeLayer({{{2, 1, {200, 100, 50}}, {1, 1, {200, 100, 50, 128}}}});
    struct Case {
        double opacity;
        bool full;
        std::vector<int> opaquePixel;
        std::vector<int> translucentPixel;
    };
    const Case cases[] = {
        // S = 32640 exactly: opaque drawing (a copy, and the plain alpha blend).
        {32640.0 / 32768.0, false, {200, 100, 50, 0}, {100, 50, 25, 0}},
        // S = 16384: partial, (s x S) >> 15 and (s x S x a) >> 23.
        {0.5, false, {100, 50, 25, 0}, {50, 25, 12, 0}},
        // Full strength ignores both opacities.
        {0.01, true, {200, 100, 50, 0}, {100, 50, 25, 0}},
    };
    for (const Case& c : cases) {
        CLinearBitmap bitmap;
        ASSERT_EQ(nullptr, bitmap.resize(2, 1));
        fillBytes(bitmap, 0, 0, 0, 0);
        bitmap.drawImageLayer(layerOf(data, 4, 2, 1), 0, 0, bitmap.bounds(), color.ref(c.full ? 0.2 : 1.0), c.opacity,
                              c.full);
        EXPECT_EQ(c.opaquePixel, pixel(bitmap, 0, 0)) << c.opacity;
        EXPECT_EQ(c.translucentPixel, pixel(bitmap, 1, 0)) << c.opacity;
    }
}

TEST(CLinearBitmapLayer, ShadeLayersTakeTheColour)
{
    const TestColor color;
    // 2 bytes per pixel: an opaque pixel of shade 40, a translucent one of shade 100 at alpha 255;
    // 1 byte: the colour's shade 255, opaque, then at alpha 0.
    const std::vector<uint8_t> shaded = encodeLayer({{{2, 1, {40}}, {1, 1, {100, 255}}}});
    const std::vector<uint8_t> alphaOnly = encodeLayer({{{2, 1, {}}, {1, 1, {0}}}});
    CLinearBitmap bitmap;
    ASSERT_EQ(nullptr, bitmap.resize(2, 2));
    fillBytes(bitmap, 9, 9, 9, 9);
    bitmap.drawImageLayer(layerOf(shaded, 2, 2, 1), 0, 0, bitmap.bounds(), color.ref(), 1.0, false);
    bitmap.drawImageLayer(layerOf(alphaOnly, 1, 2, 1), 0, 1, bitmap.bounds(), color.ref(), 1.0, false);
    EXPECT_EQ((std::vector<int>{20, 215, 40, 9}), pixel(bitmap, 0, 0));
    EXPECT_EQ((std::vector<int>{49, 154, 99, 9}), pixel(bitmap, 1, 0)); // (9 x 256 + (s - 9) x 255) >> 8
    EXPECT_EQ((std::vector<int>{127, 0, 255, 9}), pixel(bitmap, 0, 1));
    EXPECT_EQ((std::vector<int>{9, 9, 9, 9}), pixel(bitmap, 1, 1));
    // Without a colour a shade layer draws nothing; another byte count neither.
    fillBytes(bitmap, 9, 9, 9, 9);
    bitmap.drawImageLayer(layerOf(shaded, 2, 2, 1), 0, 0, bitmap.bounds(), CColorRef{}, 1.0, false);
    bitmap.drawImageLayer(layerOf(shaded, 3, 2, 1), 0, 0, bitmap.bounds(), color.ref(), 1.0, false);
    EXPECT_EQ((std::vector<int>{9, 9, 9, 9}), pixel(bitmap, 0, 0));
}

// Runs entered mid-way (the layer starts one pixel left of the bitmap), with data that differs
// per pixel so that each pixel must read its own bytes, for every byte count and both modes.
TEST(CLinearBitmapLayer, RunsEnteredMidWayReadEachPixelsOwnBytes)
{
    const TestColor color;
    struct Case {
        const char* name;
        std::vector<uint8_t> data;
        int depth;
        double opacity;
        std::vector<std::vector<int>> pixels; // x 0..3 over black
    };
    const Case cases[] = {
        // Opaque drawing: copies, then (s x a) >> 8.
        {"4 bytes, opaque",
         encodeLayer({{{2, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9}}, {1, 2, {200, 100, 50, 255, 100, 50, 20, 128}}}}),
         4,
         1.0,
         {{4, 5, 6, 0}, {7, 8, 9, 0}, {199, 99, 49, 0}, {50, 25, 10, 0}}},
        // S = 16384: opaque runs (s x S) >> 15, translucent ones (s x S x a) >> 23; shade i is blue
        // i / 2, green 255 - i, red i.
        {"2 bytes, partial",
         encodeLayer({{{2, 3, {10, 20, 30}}, {1, 2, {40, 128, 50, 64}}}}),
         2,
         0.5,
         {{5, 117, 10, 0}, {7, 112, 15, 0}, {5, 53, 10, 0}, {3, 25, 6, 0}}},
        // 1 byte: shade 255 (blue 127, green 0, red 255) throughout.
        {"1 byte, partial",
         encodeLayer({{{2, 2, {}}, {1, 2, {128, 64}}}}),
         1,
         0.5,
         {{63, 0, 127, 0}, {31, 0, 63, 0}, {15, 0, 31, 0}, {0, 0, 0, 0}}},
    };
    for (const Case& c : cases) {
        CLinearBitmap bitmap;
        ASSERT_EQ(nullptr, bitmap.resize(4, 1));
        fillBytes(bitmap, 0, 0, 0, 0);
        bitmap.drawImageLayer(layerOf(c.data, c.depth, 5, 1), -1, 0, bitmap.bounds(), color.ref(), c.opacity, false);
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(c.pixels[size_t(x)], pixel(bitmap, x, 0)) << c.name << " x " << x;
    }
}

TEST(CLinearBitmapLayer, ClippingRowsAndRunHeaders)
{
    const TestColor color;
    // Row 0: 300 opaque pixels in one run with a two-byte header; row 1 empty (offset 0); row 2:
    // 2 transparent pixels then 298 opaque ones.
    const std::vector<uint8_t> opaque300 = repeat({1, 2, 3}, 300);
    const std::vector<uint8_t> data =
        encodeLayer({{{2, 300, opaque300}}, {}, {{0, 2, {}}, {2, 298, repeat({4, 5, 6}, 298)}}});
    CLinearBitmap bitmap;
    ASSERT_EQ(nullptr, bitmap.resize(300, 3));
    fillBytes(bitmap, 0, 0, 0, 0);
    // Placed 5 pixels left of a clip that starts at x 10: drawing starts exactly at the clip.
    const CIntRect clip{10, 0, 280, 3};
    CImageLayerRef layer = layerOf(data, 4, 300, 3);
    bitmap.drawImageLayer(layer, 5, 0, clip, color.ref(), 1.0, false);
    EXPECT_EQ((std::vector<int>{0, 0, 0, 0}), pixel(bitmap, 9, 0));
    EXPECT_EQ((std::vector<int>{1, 2, 3, 0}), pixel(bitmap, 10, 0));
    EXPECT_EQ((std::vector<int>{1, 2, 3, 0}), pixel(bitmap, 289, 0));
    EXPECT_EQ((std::vector<int>{0, 0, 0, 0}), pixel(bitmap, 290, 0));
    EXPECT_EQ((std::vector<int>{0, 0, 0, 0}), pixel(bitmap, 100, 1));
    EXPECT_EQ((std::vector<int>{4, 5, 6, 0}), pixel(bitmap, 10, 2));

    // A layer wholly outside the clip, an empty clip, no data: nothing.
    fillBytes(bitmap, 0, 0, 0, 0);
    bitmap.drawImageLayer(layer, 295, 0, CIntRect{0, 0, 290, 3}, color.ref(), 1.0, false);
    bitmap.drawImageLayer(layer, 0, 0, CIntRect{0, 0, 0, 3}, color.ref(), 1.0, false);
    bitmap.drawImageLayer(CImageLayerRef{nullptr, 0, 4, 0, 0, 300, 3}, 0, 0, bitmap.bounds(), color.ref(), 1.0, false);
    EXPECT_EQ((std::vector<int>{0, 0, 0, 0}), pixel(bitmap, 0, 0));
}

// The layer's bytes are exactly its data: a run kind 3, a run longer than the data, a row offset
// or a row table past the end end the row (or the layer) without reading beyond.
TEST(CLinearBitmapLayer, ReadsStayInTheLayersBytes)
{
    const TestColor color;
    struct Case {
        const char* name;
        std::vector<uint8_t> data;
        int height;
        std::vector<int> drawn; // pixel 0..3 of row 0: 1 when drawn
    };
    std::vector<uint8_t> kind3 = encodeLayer({{{2, 1, {9, 9, 9}}, {3, 1, {}}, {2, 2, repeat({9, 9, 9}, 2)}}});
    std::vector<uint8_t> shortRun = encodeLayer({{{2, 1, {9, 9, 9}}, {2, 3, repeat({9, 9, 9}, 3)}}});
    shortRun.resize(shortRun.size() - 1);
    std::vector<uint8_t> badOffset = encodeLayer({{{2, 4, repeat({9, 9, 9}, 4)}}});
    badOffset[2] = 0xF0;
    badOffset[5] = 0x7F;
    std::vector<uint8_t> shortTable = encodeLayer({{{2, 4, repeat({9, 9, 9}, 4)}}});
    std::vector<uint8_t> headerCut = {0, 0, 6, 0, 0, 0, 0x04}; // a two-byte header without its second byte
    const Case cases[] = {
        {"kind 3 ends the row", kind3, 1, {1, 0, 0, 0}},
        {"a run past the data", shortRun, 1, {1, 0, 0, 0}},
        {"a row offset past the data", badOffset, 1, {0, 0, 0, 0}},
        {"a row table shorter than the height", shortTable, 40, {1, 1, 1, 1}},
        {"a header cut short", headerCut, 1, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        CLinearBitmap bitmap;
        ASSERT_EQ(nullptr, bitmap.resize(4, 40));
        fillBytes(bitmap, 0, 0, 0, 0);
        // An exact-size copy, so that the sanitizer sees a read past the data.
        std::vector<uint8_t> exact(c.data);
        bitmap.drawImageLayer(layerOf(exact, 4, 4, c.height), 0, 0, bitmap.bounds(), color.ref(), 1.0, false);
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(c.drawn[x] ? 9 : 0, pixel(bitmap, x, 0)[0]) << c.name << " x " << x;
    }
}

// drawImageLayer written plainly: one loop over the pixels of every run with the blend
// formulas in 64 bits and the shades looked up per channel. The chunked loops must give exactly
// its bytes.
void drawImageLayerPlain(CLinearBitmap& bitmap, const CImageLayerRef& layer, int32_t x, int32_t y, const CIntRect& clip,
                         const CColorRef& color, double opacity, bool fullStrength)
{
    const CIntRect visible = clip.intersected(bitmap.bounds());
    if (visible.isEmpty() || layer.data == nullptr || layer.size <= 0)
        return;
    const int32_t depth = layer.bytesPerPixel;
    if (!(depth == 4 || ((depth == 1 || depth == 2) && color.shades != nullptr)))
        return;
    const int64_t left = int64_t(x) + layer.offsetX;
    const int64_t top = int64_t(y) + layer.offsetY;
    const int64_t skip = left < visible.x ? visible.x - left : 0;
    const int64_t skipRows = top < visible.y ? visible.y - top : 0;
    if (skip >= layer.width || skipRows >= layer.height)
        return;
    const int64_t over = left + layer.width - (int64_t(visible.x) + visible.width);
    const int64_t end = over > 0 ? layer.width - over : layer.width;
    const int64_t overRows = top + layer.height - (int64_t(visible.y) + visible.height);
    const int64_t endRows = overRows > 0 ? layer.height - overRows : layer.height;
    if (end <= 0 || endRows <= 0)
        return;
    int32_t strength = std::clamp(clampToInt32(std::floor(32768.0 * color.opacity * opacity)), 0, 32768);
    if (fullStrength)
        strength = 32768;
    const bool opaqueDrawing = strength >= 32640;
    const uint8_t* data = layer.data;
    const int64_t size = layer.size;
    for (int64_t row = skipRows; row < endRows; ++row) {
        const int64_t entry = 2 + 4 * row;
        if (entry + 4 > size)
            break;
        int64_t at = int64_t(data[entry]) | int64_t(data[entry + 1]) << 8 | int64_t(data[entry + 2]) << 16 |
                     int64_t(data[entry + 3]) << 24;
        if (at == 0)
            continue;
        uint8_t* rowPixels = bitmap.pixels() + static_cast<size_t>(top + row) * bitmap.stride();
        int64_t column = 0;
        while (column < end && at < size) {
            uint32_t header = data[at++];
            if (header & 4) {
                if (at >= size)
                    break;
                header |= uint32_t(data[at++]) << 8;
            }
            const uint32_t kind = header & 3;
            const int64_t length = header >> 3;
            if (kind == 3)
                break;
            const int64_t bytesPerPixel = kind == 0 ? 0 : (kind == 1 ? depth : depth - 1);
            if (at + length * bytesPerPixel > size)
                break;
            for (int64_t c = std::max(column, skip); kind != 0 && c < std::min(column + length, end); ++c) {
                uint8_t* p = rowPixels + 4 * (left + c);
                const uint8_t* s = data + at + (c - column) * bytesPerPixel;
                int32_t channels[3] = {0, 0, 0};
                if (depth == 1) {
                    channels[0] = color.blue(255);
                    channels[1] = color.green(255);
                    channels[2] = color.red(255);
                } else if (depth == 4) {
                    channels[0] = s[0];
                    channels[1] = s[1];
                    channels[2] = s[2];
                } else if (depth == 2) {
                    channels[0] = color.blue(s[0]);
                    channels[1] = color.green(s[0]);
                    channels[2] = color.red(s[0]);
                }
                const int32_t alpha = kind == 1 ? s[depth - 1] : 255;
                for (int k = 0; k < 3; ++k) {
                    const int32_t old = p[k];
                    const int32_t d = channels[k] - old;
                    if (kind == 1 && opaqueDrawing)
                        p[k] = static_cast<uint8_t>((old * 256 + d * alpha) >> 8);
                    else if (kind == 1)
                        p[k] = static_cast<uint8_t>((int64_t(old) * (1 << 23) + int64_t(d) * strength * alpha) >> 23);
                    else if (opaqueDrawing)
                        p[k] = static_cast<uint8_t>(channels[k]);
                    else
                        p[k] = static_cast<uint8_t>((old * 32768 + d * strength) >> 15);
                }
            }
            at += length * bytesPerPixel;
            column += length;
        }
    }
}

// One row's runs (inside a test body, Run would name the test's own method).
using LayerRow = std::vector<Run>;

// Random layers (every byte count and run kind, one- and two-byte run headers, alphas 0, 255 and
// between, data cut short), drawn at random places, clips and strengths (around the opaque limit,
// full strength, out of range) over random bitmaps, by drawImageLayer and by the plain loop above:
// every byte of the bitmaps must agree.
TEST(CLinearBitmapLayer, ChunkedLoopsGiveThePlainLoopsBytes)
{
    std::mt19937 random(20261214);
    auto below = [&](int n) { return static_cast<int>(random() % static_cast<uint32_t>(n)); };
    auto byte = [&] {
        const int pick = below(4);
        return static_cast<uint8_t>(pick == 0 ? 0 : (pick == 1 ? 255 : below(256)));
    };
    const double opacities[] = {0.0, 0.33, 0.5, 32639.0 / 32768.0, 32640.0 / 32768.0, 1.0, 1.5, -0.25};
    std::vector<uint8_t> shades(768);
    for (int round = 0; round < 1500; ++round) {
        const int depth = std::array<int, 3>{1, 2, 4}[size_t(below(3))];
        const int width = 1 + below(below(4) == 0 ? 300 : 60);
        const int height = 1 + below(12);
        std::vector<LayerRow> rows(static_cast<size_t>(height));
        for (LayerRow& runs : rows) {
            for (int column = 0; below(8) != 0 && column < width + 8;) {
                const int kind = below(40) == 0 ? 3 : below(3);
                const int length = 1 + below(below(4) == 0 ? 300 : 24);
                const int bytesPerPixel = kind == 0 || kind == 3 ? 0 : (kind == 1 ? depth : depth - 1);
                std::vector<uint8_t> bytes(static_cast<size_t>(length * bytesPerPixel));
                for (uint8_t& b : bytes)
                    b = byte();
                runs.push_back({kind, length, bytes});
                column += length;
            }
        }
        std::vector<uint8_t> data = encodeLayer(rows);
        if (below(10) == 0)
            data.resize(data.size() - static_cast<size_t>(below(static_cast<int>(data.size()))));
        for (uint8_t& s : shades)
            s = static_cast<uint8_t>(below(256));
        const CColorRef color{opacities[below(8)] + (below(2) == 0 ? 0.0 : 0.01 * below(100)),
                              below(20) == 0 ? nullptr : shades.data()};
        const double opacity = below(2) == 0 ? opacities[below(8)] : below(10001) / 10000.0;
        const bool fullStrength = below(10) == 0;
        const CImageLayerRef layer{
            data.data(), static_cast<int32_t>(data.size()), depth, below(9) - 4, below(9) - 4, width, height};
        const int bitmapWidth = 1 + below(120);
        const int bitmapHeight = 1 + below(16);
        const CIntRect clip{below(bitmapWidth + 10) - 5, below(bitmapHeight + 10) - 5, below(bitmapWidth + 10),
                            below(bitmapHeight + 10)};
        const int32_t x = below(width + bitmapWidth) - width;
        const int32_t y = below(height + bitmapHeight) - height;
        CLinearBitmap chunked;
        CLinearBitmap plain;
        ASSERT_EQ(nullptr, chunked.resize(bitmapWidth, bitmapHeight));
        ASSERT_EQ(nullptr, plain.resize(bitmapWidth, bitmapHeight));
        for (int i = 0; i < 4 * bitmapWidth * bitmapHeight; ++i)
            chunked.pixels()[i] = plain.pixels()[i] = byte();
        chunked.drawImageLayer(layer, x, y, clip, color, opacity, fullStrength);
        drawImageLayerPlain(plain, layer, x, y, clip, color, opacity, fullStrength);
        const size_t bytes = static_cast<size_t>(4 * bitmapWidth * bitmapHeight);
        ASSERT_EQ(0, std::memcmp(chunked.pixels(), plain.pixels(), bytes))
            << "round " << round << ": depth " << depth << ", layer " << width << " x " << height << " at " << x << ", "
            << y << ", colour opacity " << color.opacity << ", opacity " << opacity << ", full " << fullStrength;
    }
}

// --- strokes --------------------------------------------------------------------------------------

// A brush of s = 0 (one stamp) whose stamp is n x n bytes.
struct TestBrush {
    TestBrush(double width, int side, std::vector<uint8_t> coverage) : stamp(std::move(coverage))
    {
        ref = CBrushRef{width, 0, side, 0.0, stamp.data(), static_cast<int32_t>(stamp.size())};
    }
    std::vector<uint8_t> stamp;
    CBrushRef ref;
};

// Which columns of row y the stroke covered (red channel moved off 0 by a white shade 255).
std::vector<int> coveredColumns(const CLinearBitmap& bitmap, int y)
{
    std::vector<int> columns;
    for (int x = 0; x < bitmap.width(); ++x) {
        if (pixel(bitmap, x, y)[2] != 0)
            columns.push_back(x);
    }
    return columns;
}

TEST(CLinearBitmapStroke, StampsLieAStepApartAndOneAtTheEnd)
{
    uint8_t white[768];
    std::fill(std::begin(white), std::end(white), uint8_t(255));
    struct Case {
        const char* name;
        double width; // step = width / 4
        std::vector<double> points;
        std::vector<int> columns;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {"shorter than the step: only the end stamp", 4.0, {10.2, 5.5, 11.1, 5.5}, {11}},
        {"two steps: 0 and 1/3 of the way, and the end", 12.0, {10.5, 5.5, 16.5, 5.5}, {10, 12, 16}},
        {"wholly outside the clip", 4.0, {-40.0, 5.5, -30.0, 5.5}, {}},
        {"a non-finite point drops its segments", 4.0, {10.5, 5.5, nan, 5.5, 20.5, 5.5, 21.2, 5.5}, {21}},
        // A stored brush of a near-zero width once asked for some 10^301 stamps.
        {"a width near zero: stamps 1/256 pixel apart", 1e-300, {10.5, 5.5, 16.5, 5.5}, {10, 11, 12, 13, 14, 15, 16}},
    };
    for (const Case& c : cases) {
        CLinearBitmap bitmap;
        ASSERT_EQ(nullptr, bitmap.resize(32, 12));
        fillBytes(bitmap, 0, 0, 0, 0);
        TestBrush brush(c.width, 1, {255});
        bitmap.strokePolyline(c.points.data(), static_cast<int>(c.points.size() / 2), 0, 0, brush.ref, bitmap.bounds(),
                              CColorRef{1.0, white}, 255, 1.0);
        EXPECT_EQ(c.columns, coveredColumns(bitmap, 5)) << c.name;
    }
}

TEST(CLinearBitmapStroke, OverlappingStampsKeepTheLargerCoverage)
{
    uint8_t white[768];
    std::fill(std::begin(white), std::end(white), uint8_t(255));
    CLinearBitmap bitmap;
    ASSERT_EQ(nullptr, bitmap.resize(16, 8));
    fillBytes(bitmap, 0, 0, 0, 0);
    // Stamps 2 wide (200, 100) laid at x 4 and 5 (step 1): pixel 5 is max(100, 200), not the sum.
    TestBrush brush(4.0, 2, {200, 100, 200, 100});
    const double points[] = {4.5, 2.5, 5.5, 2.5};
    bitmap.strokePolyline(points, 2, 0, 0, brush.ref, bitmap.bounds(), CColorRef{1.0, white}, 255, 1.0);
    EXPECT_EQ(199, pixel(bitmap, 4, 2)[2]); // (255 x 200) >> 8
    EXPECT_EQ(199, pixel(bitmap, 5, 2)[2]);
    EXPECT_EQ(99, pixel(bitmap, 6, 2)[2]);
    // Partial strength: (old x 2^23 + (s - old) x w x m) >> 23 with m = 16384.
    fillBytes(bitmap, 0, 0, 0, 0);
    bitmap.strokePolyline(points, 2, 0, 0, brush.ref, bitmap.bounds(), CColorRef{0.5, white}, 255, 1.0);
    EXPECT_EQ((255 * 200 * 16384) >> 23, pixel(bitmap, 4, 2)[2]);
}

TEST(CLinearBitmapStroke, TheCoverageBufferFollowsThePowerOfTwoSizeClass)
{
    uint8_t white[768] = {};
    TestBrush brush(4.0, 1, {255});
    const double points[] = {1.5, 1.5, 2.5, 1.5};
    CLinearBitmap bitmap;
    ASSERT_EQ(nullptr, bitmap.resize(128, 128));
    EXPECT_EQ(nullptr, bitmap.strokeBuffer());
    bitmap.strokePolyline(points, 2, 0, 0, brush.ref, bitmap.bounds(), CColorRef{1.0, white}, 0, 1.0);
    const CLinearBitmapData* buffer = bitmap.strokeBuffer();
    ASSERT_NE(nullptr, buffer);
    EXPECT_EQ(256, buffer->columns());
    EXPECT_EQ(256, buffer->rows());
    EXPECT_EQ(280, buffer->rowStride());
    EXPECT_EQ(280 * 272, buffer->storageSize());
    EXPECT_EQ(1, buffer->storageGenerations());

    ASSERT_EQ(nullptr, bitmap.resize(255, 200));
    bitmap.strokePolyline(points, 2, 0, 0, brush.ref, bitmap.bounds(), CColorRef{1.0, white}, 0, 1.0);
    EXPECT_EQ(1, buffer->storageGenerations());

    ASSERT_EQ(nullptr, bitmap.resize(256, 128));
    bitmap.strokePolyline(points, 2, 0, 0, brush.ref, bitmap.bounds(), CColorRef{1.0, white}, 0, 1.0);
    EXPECT_EQ(2, buffer->storageGenerations());
    EXPECT_EQ(512, buffer->columns());
    EXPECT_EQ(536 * 272, buffer->storageSize());
}

// A stamp reaching over the clip's edge is laid (the buffer's margin holds it), but only the clip
// is tinted; an incomplete brush draws nothing.
TEST(CLinearBitmapStroke, OnlyTheClipIsTintedAndIncompleteBrushesDrawNothing)
{
    uint8_t white[768];
    std::fill(std::begin(white), std::end(white), uint8_t(255));
    CLinearBitmap bitmap;
    ASSERT_EQ(nullptr, bitmap.resize(20, 20));
    fillBytes(bitmap, 0, 0, 0, 0);
    TestBrush wide(4.0, 5, std::vector<uint8_t>(25, 255));
    const double points[] = {3.0, 3.0, 30.0, 3.0};
    bitmap.strokePolyline(points, 2, 0, 0, wide.ref, CIntRect{0, 0, 10, 10}, CColorRef{1.0, white}, 255, 1.0);
    EXPECT_EQ((std::vector<int>{3, 4, 5, 6, 7, 8, 9}), coveredColumns(bitmap, 4));
    EXPECT_TRUE(coveredColumns(bitmap, 12).empty());

    fillBytes(bitmap, 0, 0, 0, 0);
    TestBrush truncated(4.0, 5, std::vector<uint8_t>(24, 255));
    bitmap.strokePolyline(points, 2, 0, 0, truncated.ref, bitmap.bounds(), CColorRef{1.0, white}, 255, 1.0);
    EXPECT_TRUE(coveredColumns(bitmap, 4).empty());
}

// --- the DIB-section bitmap -------------------------------------------------------------------------

platform::GraphicsCall g_refusedCall;
uint32_t refuseCall(platform::GraphicsCall call)
{
    return call == g_refusedCall ? 8 : 0;
}

TEST(CLinearBitmapDC, ResizeMakesAndReleasesTheContextAndTheSection)
{
    const int before = platform::liveGraphicsObjects();
    {
        CLinearBitmapDC bitmap;
        ASSERT_EQ(nullptr, bitmap.resize(128, 128));
        EXPECT_NE(nullptr, bitmap.context());
        EXPECT_EQ(512, bitmap.stride());
        EXPECT_EQ(before + 2, platform::liveGraphicsObjects());
        EXPECT_EQ((std::vector<int>{0, 0, 0, 0}), pixel(bitmap, 127, 127)); // a section starts zeroed
        ASSERT_EQ(nullptr, bitmap.resize(0, 128));
        EXPECT_EQ(nullptr, bitmap.context());
        EXPECT_TRUE(bitmap.isEmpty());
        EXPECT_EQ(before, platform::liveGraphicsObjects());
        ASSERT_EQ(nullptr, bitmap.resize(16, 8));
    }
    EXPECT_EQ(before, platform::liveGraphicsObjects());
}

TEST(CLinearBitmapDC, EachFailingStepLeavesAnEmptyBitmap)
{
    struct Case {
        platform::GraphicsCall call;
        const char* message;
    };
    const Case cases[] = {
        {platform::GraphicsCall::createMemoryContext, "CreateCompatibleDC() execution error 8."},
        {platform::GraphicsCall::createDibSection, "CreateDIBSection() error 8 (width=128, height=64)."},
        {platform::GraphicsCall::selectObject, "SelectObject() error 8."},
    };
    const int before = platform::liveGraphicsObjects();
    for (const Case& c : cases) {
        CLinearBitmapDC bitmap;
        ASSERT_EQ(nullptr, bitmap.resize(16, 16));
        g_refusedCall = c.call;
        platform::setGraphicsFailureHook(refuseCall);
        CErrorTrace* chain = bitmap.resize(128, 64);
        platform::setGraphicsFailureHook(nullptr);
        ASSERT_NE(nullptr, chain);
        EXPECT_EQ(2, chain->count());
        EXPECT_EQ(c.message, firstLine(chain));
        EXPECT_TRUE(bitmap.isEmpty());
        EXPECT_EQ(0, bitmap.width());
        EXPECT_EQ(nullptr, bitmap.context());
        EXPECT_EQ(before, platform::liveGraphicsObjects());
        // copyFrom drops the chain of a failed resize and copies nothing.
        CLinearBitmap source;
        ASSERT_EQ(nullptr, source.resize(4, 4));
        platform::setGraphicsFailureHook(refuseCall);
        bitmap.copyFrom(source);
        platform::setGraphicsFailureHook(nullptr);
        EXPECT_TRUE(bitmap.isEmpty());
    }
}

} // namespace
} // namespace qor
