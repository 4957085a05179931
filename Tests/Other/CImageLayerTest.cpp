// Image layers: the variant nearest to the UI scale, borrowed or copied blocks, the checks that
// empty a malformed block, the encoder's run-length output, the shade sample and drawing.
#include "SkinTestSupport.h"

#include "Core/CMemoryReader.h"
#include "Core/CObjectTestFixture.h"
#include "Other/CImage.h"
#include "Other/CImageLayer.h"

#include <gtest/gtest.h>

namespace qor::test {
namespace {

// A 2 x 1 block of two opaque 2-byte pixels of the given shade.
Bytes twoPixelBlock(uint8_t shade)
{
    return ByteBuilder().u16(1).i32(6).u8(2 * 8 + 2).u8(shade).u8(shade).bytes;
}

// A layer record: slot 3, 2 bytes per pixel, one variant per scale whose full width tells it apart
// (10 x the index + 10) and whose block is a 2 x 1 row of shade 50 + index.
Bytes layerRecord(const std::vector<double>& scales)
{
    ByteBuilder b;
    b.i32(3).i32(2).i32(int32_t(scales.size()));
    for (double scale : scales)
        b.f64(scale);
    for (size_t i = 0; i < scales.size(); ++i)
        b.i32(int32_t(10 * i + 10)).i32(9).f64(0.0).i32(-1).i32(2).i32(2).i32(1).block(twoPixelBlock(uint8_t(50 + i)));
    return b.bytes;
}

Bytes encodeRow(const std::vector<uint8_t>& alphas, int32_t bytesPerPixel, uint8_t shade = 200)
{
    Bytes pixels;
    for (uint8_t a : alphas)
        pixels.insert(pixels.end(), {shade, uint8_t(shade + 1), uint8_t(shade + 2), a});
    CImageLayer layer;
    layer.encode(1.0, 0, pixels.data(), int32_t(alphas.size()), 1, 32, 0, 0, 0, 0, 0.0, bytesPerPixel, false);
    return Bytes(layer.block(), layer.block() + layer.blockSize());
}

TEST(CImageLayerTest, ReadingKeepsTheVariantNearestToTheUiScale)
{
    const struct {
        double scale;
        int32_t fullWidth;
    } cases[] = {
        {0.9, 10},   // 0.8 is nearer than 1.0
        {1.125, 20}, // 1.0 and 1.25 are equally near: the first wins
        {1.1, 20},   {2.0, 30}, {0.1, 10},
    };
    const Bytes record = layerRecord({0.8, 1.0, 1.25});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scale);
        CUiScaleFor scale(c.scale);
        CMemoryReader reader(record.data(), int32_t(record.size()));
        CImageLayer layer;
        ASSERT_EQ(nullptr, layer.read(reader));
        EXPECT_EQ(c.fullWidth, layer.geometry.fullWidth);
        EXPECT_EQ(3, layer.slot);
        EXPECT_EQ(2, layer.bytesPerPixel);
        // From memory the block stays where it is, just past its size.
        EXPECT_TRUE(layer.borrowedBlock > record.data() && layer.borrowedBlock < record.data() + record.size());
        EXPECT_EQ(nullptr, reader.getDataPointer()); // every variant was passed over
        EXPECT_EQ(uint32_t(49 + c.fullWidth / 10), layer.shadeSample);
        EXPECT_EQ(0, layer.variants.count());
    }
}

TEST(CImageLayerTest, AStreamWithoutMemoryGivesTheLayerItsOwnBlock)
{
    streamtest::UnsizedInput input(layerRecord({0.8, 1.0, 1.25}));
    CImageLayer layer;
    ASSERT_EQ(nullptr, layer.read(input));
    EXPECT_EQ(nullptr, layer.borrowedBlock);
    EXPECT_EQ(twoPixelBlock(51), Bytes(layer.ownBlock.data(), layer.ownBlock.data() + layer.ownBlock.size()));
    EXPECT_EQ(input.bytes.size(), input.position);
}

TEST(CImageLayerTest, ALayerWithoutVariantsReadsAndDrawsNothing)
{
    const Bytes record = layerRecord({});
    CMemoryReader reader(record.data(), int32_t(record.size()));
    CImageLayer layer;
    ASSERT_EQ(nullptr, layer.read(reader));
    EXPECT_FALSE(layer.hasPixels());
    EXPECT_EQ(CImageLayerGeometry(), layer.geometry);
    EXPECT_EQ(CImageLayer::kNeutralShadeSample, layer.shadeSample);

    CLinearBitmap bitmap;
    fillBitmap(bitmap, 4, 4, 9);
    const Bytes grey = greyTable();
    bitmap.drawImageLayer(layer.toRef(), 1, 1, bitmap.bounds(), CColorRef{1.0, grey.data()}, 1.0, false);
    EXPECT_TRUE(bitmapAll(bitmap, 9));
}

// Blocks that break the format read as an empty layer; the read itself succeeds.
TEST(CImageLayerTest, AMalformedBlockLeavesTheLayerEmpty)
{
    // Width 2, height 1, 2 bytes per pixel unless a row says otherwise.
    const struct {
        const char* what;
        Bytes block;
        int32_t bytesPerPixel;
    } cases[] = {
        {"row count differs from the height", ByteBuilder().u16(2).i32(10).i32(0).u8(2 * 8 + 0).bytes, 2},
        {"row table beyond the block", ByteBuilder().u16(1).u16(6).bytes, 2},
        {"row offset inside the table", ByteBuilder().u16(1).i32(2).u8(2 * 8).bytes, 2},
        {"row offset past the block", ByteBuilder().u16(1).i32(7).u8(2 * 8).bytes, 2},
        {"pixel bytes past the block", ByteBuilder().u16(1).i32(6).u8(2 * 8 + 2).u8(7).bytes, 2},
        {"runs wider than the layer", ByteBuilder().u16(1).i32(6).u8(3 * 8).bytes, 2},
        {"runs that stop short", ByteBuilder().u16(1).i32(6).u8(1 * 8).bytes, 2},
        {"a long header cut off", ByteBuilder().u16(1).i32(6).u8(4).bytes, 2},
        {"run class 3", ByteBuilder().u16(1).i32(6).u8(2 * 8 + 3).bytes, 2},
        {"3 bytes per pixel", ByteBuilder().u16(1).i32(6).u8(2 * 8).bytes, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes record = ByteBuilder()
                                 .i32(0)
                                 .i32(c.bytesPerPixel)
                                 .i32(1)
                                 .f64(1.0)
                                 .i32(2)
                                 .i32(1)
                                 .f64(0.0)
                                 .i32(0)
                                 .i32(0)
                                 .i32(2)
                                 .i32(1)
                                 .block(c.block)
                                 .bytes;
        CMemoryReader reader(record.data(), int32_t(record.size()));
        CImageLayer layer;
        ASSERT_EQ(nullptr, layer.read(reader));
        EXPECT_FALSE(layer.hasPixels());
        EXPECT_EQ(CImageLayerGeometry(), layer.geometry);
        EXPECT_EQ(nullptr, reader.getDataPointer()); // the whole record was passed over
    }
}

TEST(CImageLayerTest, RefusedCountsAndShortStreamsFailWithoutABorrowedBlock)
{
    const Bytes head = ByteBuilder().i32(0).i32(2).bytes;
    const Bytes geometry = ByteBuilder().i32(1).i32(1).f64(0.0).i32(0).i32(0).i32(1).i32(1).bytes;
    const struct {
        const char* what;
        Bytes record;
        const char* message;
    } cases[] = {
        {"negative variant count", ByteBuilder().raw(head).i32(-1).bytes, "Variant count -1 is negative."},
        {"negative block size", ByteBuilder().raw(head).i32(1).f64(1.0).raw(geometry).i32(-5).bytes,
         "Block size -5 is negative."},
        {"negative size of a skipped block",
         ByteBuilder()
             .raw(head)
             .i32(2)
             .f64(1.0)
             .f64(3.0)
             .raw(geometry)
             .block(twoPixelBlock(1))
             .raw(geometry)
             .i32(-2)
             .bytes,
         "Block size -2 is negative."},
        {"block cut short", ByteBuilder().raw(head).i32(1).f64(1.0).raw(geometry).i32(8).u16(1).bytes, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CMemoryReader reader(c.record.data(), int32_t(c.record.size()));
        CImageLayer layer;
        const std::vector<std::string> lines = takeChain(layer.read(reader));
        ASSERT_FALSE(lines.empty());
        if (c.message != nullptr) {
            EXPECT_EQ(c.message, lines[0]);
        }
        EXPECT_EQ(0u, lines.back().rfind("Sources/Other/CImageLayer", 0)) << lines.back();
        EXPECT_EQ(nullptr, layer.borrowedBlock);
        EXPECT_FALSE(layer.hasPixels());
    }
}

TEST(CImageLayerTest, EncodingClassesPixelsByAlpha)
{
    // Alpha 2 and 3 are transparent, 4 and 248 translucent, 249 and 255 opaque.
    EXPECT_EQ((Bytes{1, 0, 6, 0, 0, 0, 2 * 8 + 0, 2 * 8 + 1, 200, 4, 200, 248, 2 * 8 + 2, 200, 200}),
              encodeRow({2, 3, 4, 248, 249, 255}, 2));
    EXPECT_EQ((Bytes{1, 0, 6, 0, 0, 0, 1 * 8 + 1, 4, 1 * 8 + 2}), encodeRow({4, 249}, 1));
    EXPECT_EQ((Bytes{1, 0, 6, 0, 0, 0, 1 * 8 + 1, 200, 201, 202, 4, 1 * 8 + 2, 200, 201, 202}), encodeRow({4, 249}, 4));
    // Nine transparent pixels: a transparent row has table entry 0, its run stays in the block.
    EXPECT_EQ((Bytes{1, 0, 0, 0, 0, 0, 0x48}), encodeRow(std::vector<uint8_t>(9, 2), 2));
    EXPECT_EQ((Bytes{1, 0, 0, 0, 0, 0, 0x04, 0x01}), encodeRow(std::vector<uint8_t>(32, 2), 2));
}

TEST(CImageLayerTest, LongRunsSplitAt8191)
{
    const Bytes block = encodeRow(std::vector<uint8_t>(8200, 255), 1);
    // 8191 opaque pixels in the long form (8191 x 8 + 4 + 2), then 9 in the short form.
    ASSERT_EQ(9u, block.size());
    EXPECT_EQ(0xFE, block[6]);
    EXPECT_EQ(0xFF, block[7]);
    EXPECT_EQ(9 * 8 + 2, block[8]);
}

TEST(CImageLayerTest, ARowOpeningWithAnotherClassStartsWithAZeroLengthRunOfTheOldOne)
{
    // Row 0 ends opaque; row 1 starts transparent: 0x02 opens it. Row 2 starts opaque after the
    // transparent end of row 1: no zero-length transparent run.
    const uint8_t pixels[] = {9, 9, 9, 255, 9, 9, 9, 255, 9, 9, 9, 0, 9, 9, 9, 0, 8, 8, 8, 255, 8, 8, 8, 0};
    CImageLayer layer;
    layer.encode(1.0, 0, pixels, 2, 3, 32, 0, 0, 0, 0, 0.0, 2, false);
    const Bytes block(layer.block(), layer.block() + layer.blockSize());
    EXPECT_EQ(
        (Bytes{3, 0, 14, 0, 0, 0, 0, 0, 0, 0, 19, 0, 0, 0, 2 * 8 + 2, 9, 9, 0x02, 2 * 8 + 0, 1 * 8 + 2, 8, 1 * 8 + 0}),
        block);
    EXPECT_TRUE(CImageLayer::isValidBlock(layer.block(), layer.blockSize(), 2, 3, 2));
    EXPECT_EQ((CImageLayerGeometry{2, 3, 0.0, 0, 0, 2, 3}), layer.geometry);
}

TEST(CImageLayerTest, ALayerIsOpaqueOnlyWhenEveryPixelOfEveryRowIs)
{
    const struct {
        const char* name;
        std::vector<uint8_t> alphas; // two rows of this
        int32_t bytesPerPixel;
        bool opaque;
    } cases[] = {
        {"opaque, 2 bytes", {255, 250, 249}, 2, true}, {"opaque, 1 byte", {255, 255}, 1, true},
        {"opaque, 4 bytes", {255, 255}, 4, true},      {"one translucent pixel", {255, 200, 255}, 2, false},
        {"one transparent pixel", {255, 0}, 4, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes pixels;
        for (int row = 0; row < 2; ++row)
            for (uint8_t a : c.alphas)
                pixels.insert(pixels.end(), {9, 9, 9, a});
        CImageLayer layer;
        layer.encode(1.0, 0, pixels.data(), int32_t(c.alphas.size()), 2, 32, 0, 0, 0, 0, 0.0, c.bytesPerPixel, false);
        EXPECT_EQ(c.opaque, layer.isOpaque());
    }
    // A row with nothing to draw, a block cut short and a layer without pixels are not opaque.
    EXPECT_TRUE(CImageLayer::isOpaqueBlock(twoPixelBlock(5).data(), 9, 2, 1, 2));
    EXPECT_FALSE(CImageLayer::isOpaqueBlock(ByteBuilder().u16(1).i32(0).bytes.data(), 6, 2, 1, 2));
    EXPECT_FALSE(CImageLayer::isOpaqueBlock(twoPixelBlock(5).data(), 8, 2, 1, 2));
    EXPECT_FALSE(CImageLayer().isOpaque());
}

TEST(CImageLayerTest, EncodingByScaleFilesVariantsAndLeavesTheLayersOwnBlock)
{
    const uint8_t pixels[] = {40, 40, 40, 255, 40, 40, 40, 255};
    CImageLayer layer;
    layer.encode(1.0, 2, pixels, 2, 1, 32, 0, 0, 0, 0, 0.0, 2, false);
    layer.encode(1.25, 5, pixels, 2, 1, 32, -3, 4, 2, 1, 2.5, 2, true);
    layer.encode(0.8, 5, pixels, 2, 1, 32, -3, 4, 2, 1, -2.5, 2, true);
    EXPECT_EQ((CImageLayerGeometry{2, 1, 0.0, 0, 0, 2, 1}), layer.geometry);
    EXPECT_EQ(5, layer.slot);
    ASSERT_EQ(2, layer.variants.count());
    EXPECT_EQ((CImageLayerGeometry{4, 2, 3.0, -3, 4, 2, 1}), layer.variants.find(1.25)->value.geometry);
    EXPECT_EQ(-3.0, layer.variants.find(0.8)->value.geometry.advance);

    // Written and read back: the 1.0 scale reads the nearer of the two filed variants.
    CMemoryWriteBuffer written;
    ASSERT_EQ(nullptr, layer.write(written));
    const Bytes bytes = bytesOf(written);
    CMemoryReader reader(bytes.data(), int32_t(bytes.size()));
    CImageLayer read;
    ASSERT_EQ(nullptr, read.read(reader));
    EXPECT_EQ((CImageLayerGeometry{4, 2, -3.0, -3, 4, 2, 1}), read.geometry);
    EXPECT_EQ(40u, read.shadeSample);

    // A layer that was only read writes no variants.
    CMemoryWriteBuffer again;
    ASSERT_EQ(nullptr, read.write(again));
    EXPECT_EQ((ByteBuilder().i32(5).i32(2).i32(0).bytes), bytesOf(again));
}

TEST(CImageLayerTest, TheShadeSampleLooksAtTheFirstRunsOfRowZero)
{
    Bytes pixels;
    for (int i = 0; i < 20; ++i)
        pixels.insert(pixels.end(), {uint8_t(i == 0 ? 3 : 7), 0, 0, 255});
    CImageLayer layer;
    layer.encode(1.0, 0, pixels.data(), 20, 1, 32, 0, 0, 0, 0, 0.0, 2, false);
    EXPECT_EQ(7u, CImageLayer::shadeSampleOf(layer.block(), layer.blockSize())); // the second pixel's shade
    EXPECT_EQ(255u, CImageLayer::shadeSampleOf(ByteBuilder().u16(0).bytes.data(), 2));
    // A transparent first run: the scan goes on at even positions (here the translucent header at
    // +2 gives the alpha two bytes on); nothing qualifying within the block gives 128.
    const Bytes translucent = ByteBuilder().u16(1).i32(6).u8(8).u8(0).u8(8 + 1).u8(30).u8(77).bytes;
    EXPECT_EQ(77u, CImageLayer::shadeSampleOf(translucent.data(), int64_t(translucent.size())));
    const Bytes plain = ByteBuilder().u16(1).i32(6).u8(2 * 8).u8(0).u8(0).bytes;
    EXPECT_EQ(128u, CImageLayer::shadeSampleOf(plain.data(), int64_t(plain.size())));
    const Bytes cut = ByteBuilder().u16(1).i32(6).u8(2 * 8 + 2).u8(5).bytes;
    EXPECT_EQ(128u, CImageLayer::shadeSampleOf(cut.data(), int64_t(cut.size())));
}

TEST(CImageLayerTest, DrawingTintsShadesAndKeepsTranslucency)
{
    // Alpha 3 (transparent), 128 (translucent), 249 (opaque, drawn as 255), shade 100.
    const Bytes block = encodeRow({3, 128, 249}, 2, 100);
    // Extra bytes after the last row change nothing.
    Bytes padded = block;
    padded.insert(padded.end(), {0xFF, 0xFF, 0xFF});
    ASSERT_TRUE(CImageLayer::isValidBlock(padded.data(), int64_t(padded.size()), 3, 1, 2));
    const Bytes grey = greyTable();
    CLinearBitmap bitmap;
    fillBitmap(bitmap, 3, 1, 0);
    CImageLayerRef ref{padded.data(), int32_t(padded.size()), 2, 0, 0, 3, 1};
    bitmap.drawImageLayer(ref, 0, 0, bitmap.bounds(), CColorRef{1.0, grey.data()}, 1.0, false);
    const uint8_t* p = bitmap.pixels();
    EXPECT_EQ(0, p[0]);
    EXPECT_EQ((100 * 128) >> 8, p[4]);
    EXPECT_EQ(100, p[8]);
    EXPECT_EQ(100, p[10]);
}

TEST(CImageTest, AFailingLayerEndsTheReadAndStays)
{
    const Bytes good = layerRecord({1.0});
    Bytes stream = ByteBuilder().i32(3).raw(good).raw(good).bytes;
    stream.resize(stream.size() - 3);
    CMemoryReader reader(stream.data(), int32_t(stream.size()));
    CImage image;
    const std::vector<std::string> lines = takeChain(image.read(reader));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(0u, lines.back().rfind("Sources/Other/CImage.cpp", 0)) << lines.back();
    EXPECT_EQ(2, image.layers.count());
    EXPECT_EQ(10, image.nominalWidth());

    const Bytes none = ByteBuilder().i32(-4).bytes;
    CMemoryReader empty(none.data(), int32_t(none.size()));
    ASSERT_EQ(nullptr, image.read(empty));
    EXPECT_EQ(0, image.layers.count());
    EXPECT_EQ(0, image.nominalWidth());
}

} // namespace
} // namespace qor::test
