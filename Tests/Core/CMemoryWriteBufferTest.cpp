/*
 * Checks a growing in-memory output that keeps its bytes in a list of chunks. The tests write
 * pieces, then compare the chunk layout, the size and position, the Adler-32 checksum and the
 * content, which is read either by copying to a collecting sink or by taking it as one byte
 * buffer. Position and size are separate: moving back overwrites, and moving past the end leaves a
 * gap that a later write fills with zeros. Taking the bytes with the clear flag empties the buffer
 * but may keep its chunks, so several tests write again afterwards to show that no old bytes come
 * through.
 */
#include "Core/CMemoryWriteBuffer.h"

#include <gtest/gtest.h>

#include <utility>
#include <zlib.h>

#include "StreamTestSupport.h"

using qor::CByteBuffer;
using qor::CMemoryWriteBuffer;
using streamtest::Bytes;
using streamtest::takeLines;
using streamtest::takeMessage;

namespace {

using Chunks = std::vector<std::pair<int32_t, int32_t>>; // offset, length

// Asks for chunks by rising index until chunkInfo returns false. The lengths are the allocated
// ones, not the bytes in use: 1000 + 1500 bytes show up as two chunks of 2048.
Chunks chunksOf(const CMemoryWriteBuffer& buffer)
{
    Chunks out;
    int32_t offset = 0, length = 0;
    for (int i = 0; buffer.chunkInfo(i, offset, length); ++i)
        out.emplace_back(offset, length);
    return out;
}

// Uses EXPECT rather than ASSERT because gtest's fatal assertions return without a value and so
// cannot stand in a function that returns one.
Bytes contentOf(CMemoryWriteBuffer& buffer)
{
    streamtest::CollectingOutput sink;
    EXPECT_EQ(buffer.copyTo(sink), nullptr);
    return sink.bytes;
}

} // namespace

TEST(MemoryWriteBuffer, NewBufferIsEmpty)
{
    CMemoryWriteBuffer buffer;
    int64_t size = -1;
    ASSERT_EQ(buffer.getSize(size), nullptr);
    EXPECT_EQ(size, 0);
    // The Adler-32 of no bytes is 1, not 0.
    EXPECT_EQ(buffer.adler32(), 1u);
    streamtest::CollectingOutput sink;
    EXPECT_EQ(buffer.copyTo(sink), nullptr);
    // An empty buffer must not call the target at all, not even with a zero length.
    EXPECT_TRUE(sink.writes.empty());
    CByteBuffer out;
    // Filled beforehand to show that taking from an empty buffer replaces the old content instead
    // of leaving it.
    out.assign("old", 3);
    buffer.takeBytes(out, false);
    EXPECT_EQ(out.size(), 0);
    EXPECT_TRUE(chunksOf(buffer).empty());
}

// In the first case the second write puts 1048 bytes into the rest of the first chunk and 452 into
// a new one of the usual 2048. In the last case 1948 of the 5000 bytes fill the first chunk, and
// the remaining 3052 get one chunk of exactly that length. The cases that need such a fitted
// chunk, including a write of exactly 2048, also raise the size used for later chunks to 4096.
TEST(MemoryWriteBuffer, ChunksGrowByTheChunkSizeOrOneLargeWrite)
{
    struct {
        const char* what;
        std::vector<int32_t> writes;
        Chunks chunks;
        int32_t chunkSizeAfter;
    } const cases[] = {
        {"two writes across a chunk border", {1000, 1500}, {{0, 2048}, {2048, 2048}}, 2048},
        {"one write just below the chunk size", {2047, 1}, {{0, 2048}}, 2048},
        {"one write of exactly the chunk size", {2048}, {{0, 2048}}, 4096},
        {"one large write", {3000}, {{0, 3000}}, 4096},
        {"a small write after a large one", {3000, 10}, {{0, 3000}, {3000, 4096}}, 4096},
        {"a large write spanning into a new chunk", {100, 5000}, {{0, 2048}, {2048, 3052}}, 4096},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CMemoryWriteBuffer buffer;
        Bytes expected;
        uint32_t seed = 1;
        for (int32_t count : c.writes) {
            // A different seed for each piece makes swapped or repeated pieces visible in the
            // content and the checksum.
            Bytes piece = streamtest::noiseBytes(static_cast<size_t>(count), seed++);
            ASSERT_EQ(buffer.write(piece.data(), count), nullptr);
            expected.insert(expected.end(), piece.begin(), piece.end());
        }
        EXPECT_EQ(chunksOf(buffer), c.chunks);
        EXPECT_EQ(buffer.chunkSize(), c.chunkSizeAfter);
        EXPECT_EQ(buffer.size(), static_cast<int32_t>(expected.size()));
        EXPECT_EQ(buffer.position(), static_cast<int32_t>(expected.size()));
        EXPECT_EQ(contentOf(buffer), expected);
        EXPECT_EQ(buffer.adler32(),
                  static_cast<uint32_t>(adler32(1, expected.data(), static_cast<uInt>(expected.size()))));
    }
}

// A serialiser writing megabytes in small pieces (a stored value set of 65,536 long texts) makes
// thousands of chunks: each write where the last one ended looks at a few chunks, not at the whole
// list, so writing stays linear in the bytes.
TEST(MemoryWriteBuffer, WritesAtTheEndLookAtAFewChunksWhateverTheirNumber)
{
    struct {
        const char* what;
        int32_t writeSize;
        int32_t writes;
    } const cases[] = {
        {"small writes, 2048-byte chunks", 100, 40000},
        {"odd sizes", 700, 10000},
        {"pieces of a string at a time", 128, 30000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CMemoryWriteBuffer buffer;
        const Bytes piece = streamtest::noiseBytes(static_cast<size_t>(c.writeSize), 7);
        // With a null buffer zlib returns the checksum's starting value. It is then carried along
        // piece by piece, so no second copy of the megabytes written is needed.
        uLong expected = adler32(0L, Z_NULL, 0);
        for (int32_t i = 0; i < c.writes; ++i) {
            ASSERT_EQ(buffer.write(piece.data(), c.writeSize), nullptr);
            expected = adler32(expected, piece.data(), static_cast<uInt>(piece.size()));
        }
        // Makes sure the next bound means something: with only a few chunks, even a search from
        // the front would stay within it.
        EXPECT_GT(chunksOf(buffer).size(), 100u);
        // At most eight visits per write on average. The first case writes 4,000,000 bytes, close
        // to 2,000 chunks of 2048, so walking the list from the front on every write would exceed
        // this many times over.
        EXPECT_LE(buffer.chunkVisits(), 8 * int64_t(c.writes));
        EXPECT_EQ(buffer.size(), c.writeSize * c.writes);
        EXPECT_EQ(buffer.adler32(), static_cast<uint32_t>(expected));
    }
}

TEST(MemoryWriteBuffer, RewritingAfterSetPositionOverwrites)
{
    CMemoryWriteBuffer buffer;
    const uint8_t ten[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    const uint8_t two[2] = {0xAA, 0xBB};
    ASSERT_EQ(buffer.write(ten, 10), nullptr);
    ASSERT_EQ(buffer.setPosition(4), nullptr);
    ASSERT_EQ(buffer.write(two, 2), nullptr);
    // Writing in the middle neither cuts off the tail nor extends the buffer: the size stays 10
    // while the position moves to 4 + 2 = 6.
    EXPECT_EQ(buffer.size(), 10);
    EXPECT_EQ(buffer.position(), 6);
    CByteBuffer out;
    buffer.takeBytes(out, false);
    EXPECT_EQ(streamtest::bytesOf(out), (Bytes{0, 1, 2, 3, 0xAA, 0xBB, 6, 7, 8, 9}));
}

TEST(MemoryWriteBuffer, BytesSkippedPastTheEndAreZero)
{
    // Fresh chunks, and chunks that still hold earlier bytes after a clearing takeBytes.
    CMemoryWriteBuffer buffer;
    Bytes old(4000, 0xAA);
    // Two writes are needed to get two chunks, as a single large write would make one. The second
    // write fills the first chunk and puts its remaining 2952 bytes into another, so together they
    // hold 5000 bytes.
    ASSERT_EQ(buffer.write(old.data(), 1000), nullptr);
    ASSERT_EQ(buffer.write(old.data(), 4000), nullptr);
    CByteBuffer taken;
    buffer.takeBytes(taken, true);
    ASSERT_EQ(buffer.size(), 0);
    ASSERT_EQ(chunksOf(buffer).size(), 2u); // several chunks stay for reuse

    const uint8_t head[3] = {1, 2, 3};
    const uint8_t last = 9;
    ASSERT_EQ(buffer.write(head, 3), nullptr);
    // Lies beyond the 5000 bytes of kept chunks, so the gap from 3 to 5999 covers both reused
    // memory, which held 0xAA, and newly added memory. All of it must read as zero.
    ASSERT_EQ(buffer.setPosition(6000), nullptr);
    ASSERT_EQ(buffer.write(&last, 1), nullptr);
    Bytes expected(6001, 0);
    expected[0] = 1;
    expected[1] = 2;
    expected[2] = 3;
    expected[6000] = 9;
    EXPECT_EQ(contentOf(buffer), expected);
}

TEST(MemoryWriteBuffer, RefusesNegativePositionsAndCounts)
{
    CMemoryWriteBuffer buffer;
    const uint8_t one = 1;
    ASSERT_EQ(buffer.write(&one, 1), nullptr);
    EXPECT_EQ(takeMessage(buffer.setPosition(-1)), "Positioning outside a memory buffer (newpos -1).");
    // 2^31 is the first position that does not fit in a signed 32-bit integer; the largest one
    // that does is accepted below.
    EXPECT_EQ(takeMessage(buffer.setPosition(int64_t{1} << 31)),
              "Positioning outside a memory buffer (newpos 2147483648).");
    EXPECT_EQ(buffer.position(), 1);
    EXPECT_EQ(takeMessage(buffer.write(&one, -1)), "Invalid write to a memory buffer (pos 1, count -1).");
    // Moving there succeeds and leaves the size at 1, since only a write extends the buffer.
    // Writing one byte would need a size of 2^31, so it is refused before anything changes.
    ASSERT_EQ(buffer.setPosition(0x7FFFFFFF), nullptr);
    EXPECT_EQ(takeMessage(buffer.write(&one, 1)), "Invalid write to a memory buffer (pos 2147483647, count 1).");
    EXPECT_EQ(buffer.size(), 1);
}

TEST(MemoryWriteBuffer, TakeBytesInlineUpTo32AndWholeAbove)
{
    // 32 and 33 surround the inline limit, 2048 and 2049 the initial chunk size.
    for (int size : {1, 32, 33, 2048, 2049, 10000}) {
        for (bool clear : {false, true}) {
            SCOPED_TRACE(testing::Message() << size << (clear ? " clear" : ""));
            CMemoryWriteBuffer buffer;
            Bytes content = streamtest::noiseBytes(static_cast<size_t>(size));
            ASSERT_EQ(buffer.write(content.data(), size), nullptr);
            CByteBuffer out;
            buffer.takeBytes(out, clear);
            EXPECT_EQ(streamtest::bytesOf(out), content);
            EXPECT_EQ(out.isInline(), size <= 32);
            // Without the clear flag the buffer is not emptied, so the checks below apply only to
            // the other case.
            if (!clear)
                continue;
            EXPECT_EQ(buffer.size(), 0);
            EXPECT_EQ(buffer.position(), 0);
            // Written anew, the buffer holds only the new bytes.
            const uint8_t again[2] = {7, 8};
            ASSERT_EQ(buffer.write(again, 2), nullptr);
            EXPECT_EQ(contentOf(buffer), (Bytes{7, 8}));
        }
    }
}

TEST(MemoryWriteBuffer, CopyToPassesTheTargetFailureUp)
{
    CMemoryWriteBuffer buffer;
    Bytes content(4000, 3);
    // Produces chunks of 2048 and 2952 bytes, which copyTo hands to the target one write per
    // chunk.
    ASSERT_EQ(buffer.write(content.data(), 1000), nullptr);
    ASSERT_EQ(buffer.write(content.data(), 4000), nullptr);
    streamtest::CollectingOutput sink;
    sink.failFromWrite = 1; // the second chunk fails
    std::vector<std::string> lines = takeLines(buffer.copyTo(sink));
    ASSERT_EQ(lines.size(), 3u);
    // The target's own message stays first in the chain, and the recorded writes show that the
    // first chunk had already gone out: a failed copy is not undone.
    EXPECT_EQ(lines[0], "Test sink full.");
    EXPECT_EQ(sink.writes, (std::vector<int32_t>{2048}));
}
