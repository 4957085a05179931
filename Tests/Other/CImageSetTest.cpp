// Image sets and fonts: versions, sparse image numbers, ranges, refused numbers and round trips.
#include "SkinTestSupport.h"

#include "Core/CMemoryReader.h"
#include "Core/CObjectTestFixture.h"
#include "Other/CFont.h"
#include "Other/CImageSet.h"

#include <gtest/gtest.h>

namespace qor::test {
namespace {

// An image of one layer without variants; its slot tells images apart.
Bytes imageRecord(int32_t slot)
{
    // Four int32 values make 16 bytes. The test that cuts 2 bytes off a stream relies on the last
    // record ending the stream, so that the cut falls into its final value.
    return ByteBuilder().i32(1).i32(slot).i32(2).i32(0).bytes;
}

// A set stream with the given ranges and (number, slot) images.
Bytes setStream(const std::vector<std::tuple<std::string, int32_t, int32_t>>& ranges,
                const std::vector<std::pair<int32_t, int32_t>>& images)
{
    ByteBuilder b;
    // The leading 1 is the version, the range count follows. A test for another version patches
    // this first value instead of building a stream of its own.
    b.i32(1).i32(int32_t(ranges.size()));
    for (const auto& [name, first, last] : ranges)
        b.str(name).i32(first).i32(last);
    // Images go out in the order given, neither sorted nor freed of duplicates, so a test can
    // state number 3 twice or put 8 before 1.
    b.i32(int32_t(images.size()));
    for (const auto& [number, slot] : images)
        b.i32(number).raw(imageRecord(slot));
    return b.bytes;
}

CErrorTrace* readSet(CImageSet& set, const Bytes& bytes)
{
    // The reader works on the caller's bytes, which live until the call ends even when they are a
    // temporary. A null result means success; tests that expect a failure pass the chain to
    // takeChain.
    CMemoryReader reader(bytes.data(), int32_t(bytes.size()));
    return set.read(reader);
}

int32_t slotOf(const CImageSet& set, int32_t number)
{
    const CImage* image = set.image(number);
    // The slots used in this file are positive, so -1 can't be mistaken for one of them.
    return image == nullptr ? -1 : image->layers[0].slot;
}

TEST(CImageSetTest, SparseNumbersLeaveNullEntries)
{
    CImageSet set;
    ASSERT_EQ(nullptr, readSet(set, setStream({{"", 1, 8}, {"Pushed", 1, 8}}, {{4, 40}, {7, 70}, {8, 80}})));
    // The count is the highest number plus one, not the number of images: 4, 7 and 8 give 9
    // entries, of which six are null.
    ASSERT_EQ(9, set.imageCount());
    for (int n : {0, 1, 2, 3, 5, 6})
        EXPECT_EQ(nullptr, set.image(n)) << n;
    EXPECT_EQ(40, slotOf(set, 4));
    EXPECT_EQ(80, slotOf(set, 8));
    // 9 is one past the last entry and -1 lies below the first. Both must answer null instead of
    // reaching outside the entries.
    EXPECT_EQ(nullptr, set.image(9));
    EXPECT_EQ(nullptr, set.image(-1));
    ASSERT_NE(nullptr, set.findRange(CString("Pushed")));
    // Range names are matched by exact case.
    EXPECT_EQ(nullptr, set.findRange(CString("pushed")));
    EXPECT_EQ(1936158057u, set.getTypeCode());
}

TEST(CImageSetTest, LaterRangesAndImagesReplaceEarlierOnes)
{
    CImageSet set;
    ASSERT_EQ(nullptr, readSet(set, setStream({{"Arrow", 1, 2}, {"Arrow", 5, 6}}, {{3, 1}, {3, 2}})));
    // Two ranges named "Arrow" leave one entry that holds the later 5..6. Image 3 follows the same
    // rule and ends with slot 2.
    ASSERT_EQ(1, set.ranges.count());
    EXPECT_EQ(5, set.findRange(CString("Arrow"))->first);
    EXPECT_EQ(6, set.findRange(CString("Arrow"))->last);
    EXPECT_EQ(2, slotOf(set, 3));
    // A range may name images the set does not hold; it is kept as read.
    ASSERT_EQ(nullptr, readSet(set, setStream({{"Far", 90, 95}}, {{0, 1}})));
    EXPECT_EQ(90, set.findRange(CString("Far"))->first);
}

TEST(CImageSetTest, OtherVersionsReadAsAnEmptySet)
{
    CImageSet set;
    ASSERT_EQ(nullptr, readSet(set, setStream({{"", 1, 1}}, {{1, 1}})));
    Bytes version2 = setStream({{"", 1, 1}}, {{1, 1}});
    // The version is a little-endian int32, so changing its lowest byte turns 1 into 2 and leaves
    // the rest of the stream well formed.
    version2[0] = 2;
    // An unknown version is no error, yet it still empties the set: the image and range of the
    // first read must be gone afterwards.
    ASSERT_EQ(nullptr, readSet(set, version2));
    EXPECT_EQ(0, set.imageCount());
    EXPECT_EQ(0, set.ranges.count());
}

TEST(CImageSetTest, NumbersOutsideTheRangeAreRefused)
{
    // The values lie just below the range, just above it, and at the int32 maximum, where number +
    // 1 would no longer fit in an int32.
    for (int32_t number : {-1, 65536, int32_t(0x7FFFFFFF)}) {
        SCOPED_TRACE(number);
        CImageSet set;
        // Image 2 comes first and is stored before the bad number is met, which is why three
        // entries (0 to 2) remain after the failure.
        const std::vector<std::string> lines = takeChain(readSet(set, setStream({}, {{2, 1}, {number, 1}})));
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ("Image number " + std::to_string(number) + " is outside 0..65535.", lines[0]);
        EXPECT_EQ(3, set.imageCount()); // what was read before stays
    }
    CImageSet set;
    // 65535 is the highest number accepted, and it makes the set grow to 65536 entries.
    ASSERT_EQ(nullptr, readSet(set, setStream({}, {{65535, 1}})));
    EXPECT_EQ(65536, set.imageCount());
}

TEST(CImageSetTest, AnImageThatFailsIsDeletedAndTheReadEnds)
{
    Bytes stream = setStream({{"", 0, 1}}, {{0, 5}, {1, 6}});
    // The last record keeps 14 of its 16 bytes, so image 0 is complete and image 1 fails inside
    // its final value.
    stream.resize(stream.size() - 2);
    CImageSet set;
    const std::vector<std::string> lines = takeChain(readSet(set, stream));
    ASSERT_FALSE(lines.empty());
    // rfind with position 0 can match at the start alone, so a result of 0 means that the line
    // begins with this path.
    EXPECT_EQ(0u, lines.back().rfind("Sources/Other/CImageSet", 0)) << lines.back();
    // Image 1 had its number read but must not leave an entry, not even a null one, or the count
    // would be 2.
    EXPECT_EQ(1, set.imageCount());
    EXPECT_EQ(5, slotOf(set, 0));
}

TEST(CImageSetTest, NullEntriesSurviveARoundTrip)
{
    // The images are listed as 8, 1, 21 on purpose, so that the sorted output is seen to come from
    // the set and not from the input.
    const Bytes original = setStream({{"", 1, 8}, {"Active", 21, 28}}, {{8, 3}, {1, 2}, {21, 4}});
    CImageSet set;
    ASSERT_EQ(nullptr, readSet(set, original));
    CMemoryWriteBuffer written;
    ASSERT_EQ(nullptr, set.write(written));
    // Ranges in name order, images in number order, nulls left out.
    EXPECT_EQ(setStream({{"", 1, 8}, {"Active", 21, 28}}, {{1, 2}, {8, 3}, {21, 4}}), bytesOf(written));
    CImageSet again;
    ASSERT_EQ(nullptr, readSet(again, setStream({{"", 1, 8}, {"Active", 21, 28}}, {{1, 2}, {8, 3}, {21, 4}})));
    EXPECT_EQ(22, again.imageCount());
    EXPECT_EQ(nullptr, again.image(2));
    EXPECT_EQ(4, slotOf(again, 21));
}

Bytes fontStream(int32_t version, const Bytes& set, int32_t ascent, int32_t descent, int32_t topInset)
{
    // The set is embedded whole, with a version of its own, so a font stream carries two versions,
    // and the three metrics follow the last image.
    return ByteBuilder().i32(version).raw(set).i32(ascent).i32(descent).i32(topInset).bytes;
}

TEST(CFontTest, AFontReadsItsSetAndMetricsAndIgnoresOtherVersions)
{
    const Bytes glyphs = setStream({}, {{65, 1}, {66, 2}});
    const Bytes stream = fontStream(1, glyphs, 14, 3, 3);
    CFont font;
    CMemoryReader reader(stream.data(), int32_t(stream.size()));
    ASSERT_EQ(nullptr, font.read(reader));
    EXPECT_EQ(14, font.ascent);
    EXPECT_EQ(3, font.descent);
    EXPECT_EQ(3, font.topInset);
    EXPECT_NE(nullptr, font.glyph('A'));
    // 64 and 67 lie on either side of the two glyphs, while 0x2206 lies far beyond the 67 entries;
    // each must answer null.
    for (int32_t code : {0, 10, 64, 67, 0x2206})
        EXPECT_EQ(nullptr, font.glyph(code)) << code;
    EXPECT_EQ(1953394534u, font.getTypeCode());

    CMemoryWriteBuffer written;
    ASSERT_EQ(nullptr, font.write(written));
    EXPECT_EQ(stream, bytesOf(written));

    // Version 0 leaves the loaded font as it was.
    const Bytes version0 = fontStream(0, setStream({}, {}), 1, 1, 1);
    CMemoryReader other(version0.data(), int32_t(version0.size()));
    ASSERT_EQ(nullptr, font.read(other));
    EXPECT_EQ(14, font.ascent);
    // Image 66 makes 67 entries. The count shows that the empty set inside the version 0 stream
    // was not read into the font.
    EXPECT_EQ(67, font.imageCount());

    // Metrics cut short: the set stays as read, the chain names the font.
    Bytes cut = fontStream(1, setStream({}, {{5, 1}}), 10, 3, 3);
    // Two of the four bytes of the top inset are lost, so the set and the other two metrics are
    // complete.
    cut.resize(cut.size() - 2);
    CMemoryReader short_(cut.data(), int32_t(cut.size()));
    const std::vector<std::string> lines = takeChain(font.read(short_));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(0u, lines.back().rfind("Sources/Other/CFont", 0)) << lines.back();
    // Image 5 gives 6 entries, so the new set had already replaced the 67 old ones when the
    // metrics failed. A failed read does not bring the previous glyphs back.
    EXPECT_EQ(6, font.imageCount());
}

} // namespace
} // namespace qor::test
