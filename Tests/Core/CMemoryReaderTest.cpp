/*
 * Checks reading from a fixed block of memory: first the reader's own bounds and positions, then
 * the value formats laid over any input stream. The bounds are driven by a table, where a call
 * either succeeds and advances the position or returns an error chain and leaves it alone. The
 * value tests write through CMemoryWriteBuffer, take the bytes out and read them back, or feed
 * hand-made bytes whose declared counts do not match what follows. A null CErrorTrace pointer
 * means success throughout, so setup calls are asserted to return nullptr before anything else is
 * examined.
 */
#include "Core/CMemoryReader.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <limits>

#include "Core/CMemoryWriteBuffer.h"
#include "StreamTestSupport.h"

using qor::CByteBuffer;
using qor::CMemoryReader;
using streamtest::Bytes;
using streamtest::takeLines;
using streamtest::takeMessage;

namespace {

// Each byte equals its own index, so a value read back also tells which offset it came from.
const uint8_t kTen[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};

enum class Op { Read, Consume };

// One call on a reader of the given size, placed at start beforehand. For a refused call
// positionAfter equals start, since a failure must not move the reader.
struct BoundCase {
    const char* what;
    int32_t size;
    int32_t start;
    Op op;
    int32_t count;
    const char* message; // "" for success
    int32_t positionAfter;
};

// The INT32_MAX rows guard the form of the bounds check: 6 + 2147483647 does not fit in 32 bits
// and would wrap to a negative sum that looks smaller than the size 10. Negative counts need their
// own refusal, as -3 from position 2 would otherwise land at -1.
const BoundCase kBoundCases[] = {
    {"empty reader, read 0", 0, 0, Op::Read, 0, "", 0},
    {"empty reader, read 1", 0, 0, Op::Read, 1,
     "Premature end of memory resource while reading (pos 0, count 1, size 0).", 0},
    {"read up to the end", 10, 6, Op::Read, 4, "", 10},
    {"read one past the end", 10, 6, Op::Read, 5,
     "Premature end of memory resource while reading (pos 6, count 5, size 10).", 6},
    {"negative read", 10, 6, Op::Read, -1, "Premature end of memory resource while reading (pos 6, count -1, size 10).",
     6},
    {"read that would overflow", 10, 6, Op::Read, INT32_MAX,
     "Premature end of memory resource while reading (pos 6, count 2147483647, size 10).", 6},
    {"consume up to the end", 10, 6, Op::Consume, 4, "", 10},
    {"consume one past the end", 10, 6, Op::Consume, 5,
     "Premature end of memory resource while consuming (pos 6, count 5, size 10).", 6},
    {"negative consume cannot move before the start", 10, 2, Op::Consume, -3,
     "Premature end of memory resource while consuming (pos 2, count -3, size 10).", 2},
    {"consume that would overflow", 10, 6, Op::Consume, INT32_MAX,
     "Premature end of memory resource while consuming (pos 6, count 2147483647, size 10).", 6},
};

} // namespace

TEST(MemoryReader, BoundsOfReadAndConsume)
{
    for (const BoundCase& c : kBoundCases) {
        SCOPED_TRACE(c.what);
        // The array always has ten bytes, so for the rows of size 0 the limit comes from the size
        // argument alone.
        CMemoryReader reader(kTen, c.size);
        ASSERT_EQ(reader.setPosition(c.start), nullptr);
        uint8_t buffer[16] = {};
        qor::CErrorTrace* chain = c.op == Op::Read ? reader.read(buffer, c.count) : reader.consume(c.count);
        EXPECT_EQ(takeMessage(chain), c.message);
        // Starts at a value no reader can report, so a getPosition that left it unset would be
        // noticed.
        int64_t position = -1;
        ASSERT_EQ(reader.getPosition(position), nullptr);
        EXPECT_EQ(position, c.positionAfter);
        // Bytes are compared only after a successful, non-empty read; a refused count such as -1
        // or INT32_MAX must not reach memcmp as a length.
        if (c.op == Op::Read && c.message[0] == '\0' && c.count > 0) {
            EXPECT_EQ(std::memcmp(buffer, kTen + c.start, static_cast<size_t>(c.count)), 0);
        }
    }
}

TEST(MemoryReader, ReadStreamedDeliversWhatIsLeftAndNeverFails)
{
    CMemoryReader reader(kTen, 10);
    ASSERT_EQ(reader.setPosition(6), nullptr);
    uint8_t buffer[10] = {};
    // The count goes in as the number of bytes wanted and comes out as the number delivered: 10
    // wanted at position 6 of 10 gives 4.
    int32_t count = 10;
    EXPECT_EQ(reader.readStreamed(buffer, count), nullptr);
    EXPECT_EQ(count, 4);
    EXPECT_EQ(buffer[0], 6);
    EXPECT_EQ(buffer[3], 9);

    // Must be set again because the previous call overwrote it with 4. At the end the streamed
    // read still succeeds and only the count of 0 shows that nothing is left, whereas a plain read
    // of one byte fails.
    count = 10;
    EXPECT_EQ(reader.readStreamed(buffer, count), nullptr);
    EXPECT_EQ(count, 0);
    EXPECT_NE(takeMessage(reader.read(buffer, 1)), "");

    CMemoryReader other(kTen, 10);
    // A negative request counts as zero bytes: no error, and the position stays at 0.
    count = -5;
    EXPECT_EQ(other.readStreamed(buffer, count), nullptr);
    EXPECT_EQ(count, 0);
    int64_t position = -1;
    ASSERT_EQ(other.getPosition(position), nullptr);
    EXPECT_EQ(position, 0);
}

TEST(MemoryReader, SetPositionAndDataPointer)
{
    CMemoryReader empty(kTen, 0);
    // Null although the reader was built on a valid array: the pointer is given only when at least
    // one byte can be read there.
    EXPECT_EQ(empty.getDataPointer(), nullptr);

    CMemoryReader reader(kTen, 10);
    EXPECT_EQ(reader.getDataPointer(), kTen);
    ASSERT_EQ(reader.setPosition(3), nullptr);
    EXPECT_EQ(reader.getDataPointer(), kTen + 3);
    // A position equal to the size is legal, being where a complete read ends, but there is no
    // byte to point at.
    ASSERT_EQ(reader.setPosition(10), nullptr);
    EXPECT_EQ(reader.getDataPointer(), nullptr);
    int64_t size = 0;
    ASSERT_EQ(reader.getSize(size), nullptr);
    EXPECT_EQ(size, 10);

    // The last row catches narrowing: the low 32 bits of 2^40 are all zero, so a position cut to
    // 32 bits before the check would pass as 0.
    struct {
        int64_t position;
        const char* message;
    } const refused[] = {
        {11, "Positioning beyond memory resource end (newpos 11, size 10)."},
        {-1, "Positioning beyond memory resource end (newpos -1, size 10)."},
        {int64_t{1} << 40, "Positioning beyond memory resource end (newpos 1099511627776, size 10)."},
    };
    // Position 4 is neither the start nor the end, so a refused call that reset or clamped the
    // position would show.
    ASSERT_EQ(reader.setPosition(4), nullptr);
    for (const auto& r : refused) {
        EXPECT_EQ(takeMessage(reader.setPosition(r.position)), r.message);
        int64_t position = 0;
        ASSERT_EQ(reader.getPosition(position), nullptr);
        EXPECT_EQ(position, 4);
    }
}

TEST(StreamValues, Int32AndDoubleAreLittleEndian)
{
    // Lowest byte first: 78 56 34 12 is 0x12345678, FE FF FF FF is -2, and the last eight bytes
    // form 0x3FF8000000000000, which is 1.5.
    const Bytes bytes = {0x78, 0x56, 0x34, 0x12, 0xFE, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0xF8, 0x3F};
    CMemoryReader reader(bytes.data(), static_cast<int32_t>(bytes.size()));
    int32_t a = 0, b = 0;
    double d = 0;
    ASSERT_EQ(reader.readInt32(a), nullptr);
    ASSERT_EQ(reader.readInt32(b), nullptr);
    ASSERT_EQ(reader.readDouble(d), nullptr);
    EXPECT_EQ(a, 0x12345678);
    EXPECT_EQ(b, -2);
    EXPECT_EQ(d, 1.5);

    qor::CMemoryWriteBuffer out;
    ASSERT_EQ(out.writeInt32(0x12345678), nullptr);
    ASSERT_EQ(out.writeInt32(-2), nullptr);
    ASSERT_EQ(out.writeDouble(1.5), nullptr);
    CByteBuffer written;
    out.takeBytes(written, false);
    EXPECT_EQ(streamtest::bytesOf(written), bytes);
}

TEST(StreamValues, DoublesRoundTripBitForBit)
{
    // Includes values that a conversion through text or a flush to zero would damage: the negative
    // zero, a subnormal (1e-310) and infinity.
    const double values[] = {
        0.0, -0.0, 1e-310, -123.456, std::numeric_limits<double>::max(), std::numeric_limits<double>::infinity()};
    qor::CMemoryWriteBuffer out;
    for (double v : values)
        ASSERT_EQ(out.writeDouble(v), nullptr);
    CByteBuffer bytes;
    out.takeBytes(bytes, false);
    CMemoryReader reader(bytes.data(), bytes.size());
    for (double v : values) {
        double back = 0;
        ASSERT_EQ(reader.readDouble(back), nullptr);
        // Compares the bits because 0.0 == -0.0 holds, so a lost sign would go unnoticed with ==.
        EXPECT_EQ(std::memcmp(&back, &v, sizeof v), 0);
    }
}

TEST(StreamValues, ShortReadOfAValueGivesReaderMessageAndLocations)
{
    const uint8_t two[2] = {1, 2};
    CMemoryReader reader(two, 2);
    int32_t value = 0;
    std::vector<std::string> lines = takeLines(reader.readInt32(value));
    ASSERT_EQ(lines.size(), 3u); // the reader's message and location, the helper's location
    EXPECT_EQ(lines[0], "Premature end of memory resource while reading (pos 0, count 4, size 2).");
}

TEST(StreamValues, ByteBufferRoundTripInlineAndHeap)
{
    // The sizes sit on both sides of the 32-byte limit for inline storage, plus the empty buffer
    // and one well above.
    for (int size : {0, 1, 32, 33, 5000}) {
        SCOPED_TRACE(size);
        Bytes content = streamtest::noiseBytes(static_cast<size_t>(size));
        qor::CMemoryWriteBuffer out;
        ASSERT_EQ(out.writeByteBuffer(streamtest::bufferOf(content)), nullptr);
        // A marker behind the buffer. Skipping must pass both the count and the content, so for 33
        // bytes the next read starts at offset 37; any other offset would not give 77.
        ASSERT_EQ(out.writeInt32(77), nullptr);
        CByteBuffer bytes;
        out.takeBytes(bytes, false);

        CMemoryReader reader(bytes.data(), bytes.size());
        CByteBuffer back;
        ASSERT_EQ(reader.readByteBuffer(back), nullptr);
        EXPECT_EQ(streamtest::bytesOf(back), content);
        // An empty buffer does not count as inline; only 1 to 32 bytes do.
        EXPECT_EQ(back.isInline(), size > 0 && size <= 32);

        CMemoryReader skipper(bytes.data(), bytes.size());
        ASSERT_EQ(skipper.skipByteBuffer(), nullptr);
        int32_t after = 0;
        ASSERT_EQ(skipper.readInt32(after), nullptr);
        EXPECT_EQ(after, 77);
    }
}

// The count comes from the data and may claim anything. This reader knows its size, so it can
// compare the count with what is left: in the second case 7 bytes minus the 4 of the count leave
// 3, and 100 is refused. Reading has separate messages for negative and oversized counts, skipping
// uses one for both.
TEST(StreamValues, UntrustedByteBufferCountsFailBeforeAllocating)
{
    struct {
        Bytes bytes;
        const char* readMessage;
        const char* skipMessage;
    } const cases[] = {
        {{0xFF, 0xFF, 0xFF, 0xFF, 1, 2, 3},
         "Invalid byte buffer size -1 in readByteBuffer().",
         "Invalid byte buffer size -1 in skipByteBuffer()."},
        {{100, 0, 0, 0, 1, 2, 3},
         "Byte buffer size 100 exceeds the 3 bytes left in readByteBuffer().",
         "Invalid byte buffer size 100 in skipByteBuffer()."},
        {{0xFF, 0xFF, 0xFF, 0x7F},
         "Byte buffer size 2147483647 exceeds the 0 bytes left in readByteBuffer().",
         "Invalid byte buffer size 2147483647 in skipByteBuffer()."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.readMessage);
        CMemoryReader reader(c.bytes.data(), static_cast<int32_t>(c.bytes.size()));
        CByteBuffer out;
        out.assign("keep", 4);
        EXPECT_EQ(takeMessage(reader.readByteBuffer(out)), c.readMessage);
        int64_t position = 0;
        ASSERT_EQ(reader.getPosition(position), nullptr);
        // A failed call does not rewind to before the count, so a caller cannot simply retry from
        // here.
        EXPECT_EQ(position, 4); // only the count was read

        CMemoryReader skipper(c.bytes.data(), static_cast<int32_t>(c.bytes.size()));
        EXPECT_EQ(takeMessage(skipper.skipByteBuffer()), c.skipMessage);
    }
}

TEST(StreamValues, ByteBufferOnAStreamOfUnknownSizeIsGatheredAsItArrives)
{
    // A declared 2 GB on a stream that cannot tell its size: read piecewise, never asked in one go.
    Bytes bytes = {0xFF, 0xFF, 0xFF, 0x7F};
    Bytes tail = streamtest::noiseBytes(200000);
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    // The declared count is 2147483647 but only 200000 bytes follow, so the read has to end with
    // the stream's own error, not with a size check.
    streamtest::UnsizedInput lying(bytes);
    CByteBuffer out;
    EXPECT_EQ(takeMessage(lying.readByteBuffer(out)), "Test end.");
    // No single request may exceed 65536 bytes, which ties the memory asked for to the data that
    // really arrives rather than to the declared count.
    EXPECT_LE(lying.largestRead, 1 << 16);

    // An honest large count on the same kind of stream arrives whole.
    Bytes honest = {0x40, 0x0D, 0x03, 0x00}; // 200000
    honest.insert(honest.end(), tail.begin(), tail.end());
    streamtest::UnsizedInput stream(honest);
    // Reuses the buffer from the failed read; its content must be exactly the new bytes. At 65536
    // bytes per request at most, 200000 bytes take at least four pieces, so this also checks that
    // they are joined in order.
    ASSERT_EQ(stream.readByteBuffer(out), nullptr);
    EXPECT_EQ(streamtest::bytesOf(out), tail);
}
