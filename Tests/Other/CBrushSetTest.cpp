// Brushes and brush sets: the variant nearest to the UI scale, borrowed or copied coverage, the
// checks on the kept variant's bytes, versions, cut-short sets and writing the variant table.
#include "SkinTestSupport.h"

#include "Core/CMemoryReader.h"
#include "Core/CObjectTestFixture.h"
#include "Other/CBrushSet.h"

#include <gtest/gtest.h>

namespace qor::test {
namespace {

// One variant as it is spread over a brush record: the scale goes into a table at the front, side
// and centreOffset go with the pixel block.
struct VariantRecord {
    double scale;
    int32_t side;
    double centreOffset;
};

// A brush record with b sub-pixel bits whose variants hold exactly their images, each byte the
// variant's side.
Bytes brushRecord(double diameter, int32_t bits, const std::vector<VariantRecord>& variants)
{
    ByteBuilder b;
    b.f64(diameter).i32(bits).i32(int32_t(variants.size()));
    // All scales come before the first variant body, so a reader can choose the nearest one before
    // it meets any pixels.
    for (const VariantRecord& v : variants)
        b.f64(v.scale);
    // Shifting by 2 x bits gives 4 to the power of bits square images per variant: side 5 with 1
    // bit is 25 x 4 = 100 bytes.
    for (const VariantRecord& v : variants)
        b.i32(v.side).f64(v.centreOffset).block(Bytes(size_t(v.side * v.side) << (2 * bits), uint8_t(v.side)));
    return b.bytes;
}

// Four brushes shaped like the product's: sides 2/2/2, 4/4/4, 4/5/6 and 6/7/8 at 0.8/1.0/1.25.
Bytes productLikeSet(int32_t version = 1)
{
    ByteBuilder b;
    // Version and brush count take 8 bytes, which the cut-short test adds up again to find the
    // third brush.
    b.i32(version).i32(4);
    b.raw(brushRecord(0.0, 1, {{0.8, 2, 0.5}, {1.0, 2, 0.5}, {1.25, 2, 0.5}}));
    // Each centre offset in this set is diameter x scale / 2 + 0.5: here 1.48 x 1.25 / 2 + 0.5 =
    // 1.425.
    b.raw(brushRecord(1.48, 1, {{0.8, 4, 1.092}, {1.0, 4, 1.24}, {1.25, 4, 1.425}}));
    b.raw(brushRecord(2.5, 1, {{0.8, 4, 1.5}, {1.0, 5, 1.75}, {1.25, 6, 2.0625}}));
    b.raw(brushRecord(4.5, 1, {{0.8, 6, 2.3}, {1.0, 7, 2.75}, {1.25, 8, 3.3125}}));
    return b.bytes;
}

std::vector<int32_t> sides(const CBrushSet& set)
{
    std::vector<int32_t> out;
    for (int i = 0; i < set.brushes.count(); ++i)
        out.push_back(set.brushes[i].side);
    return out;
}

// The sides tell which variant was kept, most clearly in the last brush, where all three differ.
// Scales outside 0.8 to 1.25 fall to the end variants.
TEST(CBrushSetTest, ReadingKeepsTheVariantsNearestToTheUiScale)
{
    const struct {
        double scale;
        std::vector<int32_t> sides;
    } cases[] = {
        {1.0, {2, 4, 5, 7}},   {1.1, {2, 4, 5, 7}}, // 0.1 is nearer than 0.15
        {1.125, {2, 4, 5, 7}},                      // equally near: the first wins
        {2.0, {2, 4, 6, 8}},   {0.5, {2, 4, 4, 6}},
    };
    const Bytes stream = productLikeSet();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scale);
        // The UI scale must be set before the read, because the variant is chosen while reading
        // and the others are passed over.
        CUiScaleFor scale(c.scale);
        CMemoryReader reader(stream.data(), int32_t(stream.size()));
        CBrushSet set;
        ASSERT_EQ(nullptr, set.read(reader));
        EXPECT_EQ(c.sides, sides(set));
        EXPECT_EQ(nullptr, reader.getDataPointer()); // the set ends exactly after the last variant
        for (int i = 0; i < set.brushes.count(); ++i) {
            const CBrush& brush = set.brushes[i];
            // Read from memory, the coverage stays in the stream and the brush only points at it,
            // so the stream must outlive the set.
            EXPECT_EQ(nullptr, brush.pixels.data());
            ASSERT_NE(nullptr, brush.borrowedPixels);
            // Every pixel byte equals its variant's side, so a pointer into the block of a variant
            // with another side would show here.
            EXPECT_EQ(brush.side, brush.borrowedPixels[0]);
            EXPECT_EQ((brush.side * brush.side) << 2, brush.coverageSize());
            // The kept variant lives in the brush's own fields; reading leaves the variant table
            // empty.
            EXPECT_EQ(0, brush.variants.count());
        }
    }
    EXPECT_EQ(1752396386u, CBrushSet().getTypeCode());
}

// The request is compared with the brush diameters 0.0, 1.48, 2.5 and 4.5, not with sides: 1.0 is
// 0.48 from the second and 1.0 from the first.
TEST(CBrushSetTest, TheNearestDiameterPicksTheBrush)
{
    const Bytes stream = productLikeSet();
    CMemoryReader reader(stream.data(), int32_t(stream.size()));
    CBrushSet set;
    ASSERT_EQ(nullptr, set.read(reader));
    EXPECT_EQ(set.brushes.at(1), set.nearestBrush(1.0));
    EXPECT_EQ(set.brushes.at(2), set.nearestBrush(3.0));
    EXPECT_EQ(set.brushes.at(3), set.nearestBrush(4.5));
    // An empty set answers null, so a caller has to check the result.
    EXPECT_EQ(nullptr, CBrushSet().nearestBrush(1.0));
}

TEST(CBrushSetTest, CopiedCoverageStaysInlineUpTo32Bytes)
{
    // b = 0: one image of side x side bytes; side 5 with 32 and 33 bytes (more than needed is fine).
    for (int32_t bytes : {32, 33}) {
        SCOPED_TRACE(bytes);
        // This input offers no memory to point into, so the brush has to copy its coverage.
        streamtest::UnsizedInput input(
            ByteBuilder().f64(2.0).i32(0).i32(1).f64(1.0).i32(5).f64(2.5).block(Bytes(size_t(bytes), 9)).bytes);
        CBrush brush;
        ASSERT_EQ(nullptr, brush.read(input));
        EXPECT_EQ(nullptr, brush.borrowedPixels);
        // The size is that of the stored block, not the 25 bytes that side 5 needs.
        EXPECT_EQ(bytes, brush.coverageSize());
        EXPECT_EQ(bytes <= 32, brush.pixels.isInline());
        EXPECT_EQ(5, brush.toRef().side);
        EXPECT_EQ(2.0, brush.toRef().width);
        EXPECT_EQ(2.5, brush.toRef().originOffset);
    }
}

TEST(CBrushSetTest, ABrushWithoutAVariantHasNoPixels)
{
    const Bytes none = ByteBuilder().f64(1.0).i32(4).i32(0).bytes;
    CMemoryReader reader(none.data(), int32_t(none.size()));
    CBrush brush;
    ASSERT_EQ(nullptr, brush.read(reader));
    EXPECT_EQ(0, brush.side);
    EXPECT_EQ(nullptr, brush.coverage());
    // Every variant 99999 or more away: none is kept.
    const Bytes far = brushRecord(1.0, 0, {{1.0e6, 3, 1.0}});
    // The one variant is well formed but about a million away from the UI scale, so the read
    // succeeds and still keeps nothing.
    CMemoryReader farReader(far.data(), int32_t(far.size()));
    ASSERT_EQ(nullptr, brush.read(farReader));
    EXPECT_EQ(0, brush.side);
    EXPECT_EQ(nullptr, brush.coverage());
}

// A variant must hold at least side x side x 4^bits bytes: side 3 with 1 bit needs 36, so 35 are
// refused. A negative side needs a check of its own, since its need counts as 0 and an empty block
// would meet it.
TEST(CBrushSetTest, TheKeptVariantMustHoldItsImages)
{
    const struct {
        // Without a message, a case checks only that the read fails and where its chain ends.
        const char* what;
        Bytes record;
        const char* message;
    } cases[] = {
        {"too few bytes", ByteBuilder().f64(1.0).i32(1).i32(1).f64(1.0).i32(3).f64(1.0).block(Bytes(35, 0)).bytes,
         "Brush variant of side 3 with 1 sub-pixel bits needs 36 pixel bytes, has 35."},
        {"negative count", ByteBuilder().f64(1.0).i32(0).i32(1).f64(1.0).i32(1).f64(1.0).i32(-1).bytes,
         "Block size -1 is negative."},
        {"negative side", ByteBuilder().f64(1.0).i32(0).i32(1).f64(1.0).i32(-2).f64(1.0).i32(0).bytes,
         "Brush variant of side -2 with 0 sub-pixel bits needs 0 pixel bytes, has 0."},
        {"nine sub-pixel bits", ByteBuilder().f64(1.0).i32(9).i32(1).f64(1.0).i32(0).f64(1.0).i32(0).bytes,
         "Brush sub-pixel bits 9 lie outside 0..8."},
        {"negative variant count", ByteBuilder().f64(1.0).i32(0).i32(-3).bytes, "Variant count -3 is negative."},
        {"negative count of a skipped variant",
         ByteBuilder()
             .f64(1.0)
             .i32(0)
             .i32(2)
             .f64(1.0)
             .f64(2.0)
             .i32(1)
             .f64(0.5)
             .block({7})
             .i32(1)
             .f64(0.5)
             .i32(-1)
             .bytes,
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CMemoryReader reader(c.record.data(), int32_t(c.record.size()));
        CBrush brush;
        const std::vector<std::string> lines = takeChain(brush.read(reader));
        ASSERT_FALSE(lines.empty());
        if (c.message != nullptr) {
            EXPECT_EQ(c.message, lines[0]);
        }
        // rfind with position 0 tests for a prefix. The first line of a chain is the cause, the
        // last the location added by the outermost reader.
        EXPECT_EQ(0u, lines.back().rfind("Sources/Other/CBrush", 0)) << lines.back();
    }
    // A file stream refuses the same way and keeps no pixels.
    streamtest::UnsizedInput input(
        ByteBuilder().f64(1.0).i32(1).i32(1).f64(1.0).i32(3).f64(1.0).block(Bytes(35, 0)).bytes);
    CBrush brush;
    EXPECT_FALSE(takeChain(brush.read(input)).empty());
    EXPECT_EQ(nullptr, brush.coverage());
}

TEST(CBrushSetTest, VersionsAndCutShortSets)
{
    const Bytes version2 = productLikeSet(2);
    CMemoryReader reader(version2.data(), int32_t(version2.size()));
    CBrushSet set;
    // Version 2 is no error: the read succeeds but takes none of the four brushes in the stream.
    ASSERT_EQ(nullptr, set.read(reader));
    EXPECT_EQ(0, set.brushes.count());

    // Cut inside the third brush: the first two stay, the chain ends in the set's location line.
    const Bytes full = productLikeSet();
    const size_t third = 8 + brushRecord(0.0, 1, {{0.8, 2, 0.5}, {1.0, 2, 0.5}, {1.25, 2, 0.5}}).size() +
                         brushRecord(1.48, 1, {{0.8, 4, 1.092}, {1.0, 4, 1.24}, {1.25, 4, 1.425}}).size();
    // The third brush starts at 8 + 136 + 280 = 424. Another 40 bytes cover its 16-byte header and
    // three 8-byte scales, so the stream ends just before the first variant body.
    const Bytes cut(full.begin(), full.begin() + long(third) + 40);
    CMemoryReader cutReader(cut.data(), int32_t(cut.size()));
    const std::vector<std::string> lines = takeChain(set.read(cutReader));
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(0u, lines.back().rfind("Sources/Other/CBrushSet", 0)) << lines.back();
    // The extension matters here: without it the prefix would also match the set's own location
    // line.
    EXPECT_EQ(0u, lines[lines.size() - 2].rfind("Sources/Other/CBrush.cpp", 0)) << lines[lines.size() - 2];
    // The brush that failed is not kept.
    EXPECT_EQ(2, set.brushes.count());
}

// The variants are inserted as 1.25, 0.8, 1.0 but expected in ascending order of scale, so the
// written table does not depend on the order of insertion.
TEST(CBrushSetTest, WritingEmitsTheVariantTable)
{
    CBrushSet set;
    CBrush* brush = set.brushes.adopt(new CBrush());
    brush->diameter = 2.5;
    brush->subPixelBits = 1;
    for (const VariantRecord& v :
         {VariantRecord{1.25, 6, 2.0625}, VariantRecord{0.8, 4, 1.5}, VariantRecord{1.0, 5, 1.75}}) {
        CBrushVariant& variant = brush->variants.findOrInsert(v.scale)->value;
        variant.side = v.side;
        variant.centreOffset = v.centreOffset;
        // The source bytes are a temporary that dies with this statement, so assign has to copy
        // them for the later write.
        variant.pixels.assign(Bytes(size_t(v.side * v.side) << 2, uint8_t(v.side)).data(), (v.side * v.side) << 2);
    }
    CMemoryWriteBuffer written;
    ASSERT_EQ(nullptr, set.write(written));
    const Bytes bytes = bytesOf(written);
    EXPECT_EQ(
        ByteBuilder().i32(1).i32(1).raw(brushRecord(2.5, 1, {{0.8, 4, 1.5}, {1.0, 5, 1.75}, {1.25, 6, 2.0625}})).bytes,
        bytes);

    // A brush that was read writes no variants.
    CMemoryReader reader(bytes.data(), int32_t(bytes.size()));
    CBrushSet read;
    ASSERT_EQ(nullptr, read.read(reader));
    CMemoryWriteBuffer again;
    ASSERT_EQ(nullptr, read.write(again));
    // Only diameter and sub-pixel bits come through, followed by a variant count of 0; writing a
    // set that was read therefore drops its pixels.
    EXPECT_EQ(ByteBuilder().i32(1).i32(1).f64(2.5).i32(1).i32(0).bytes, bytesOf(again));
}

} // namespace
} // namespace qor::test
