/*
 * Checks compressed blocks and the zip streams by writing to memory, reading back and comparing
 * with zlib called directly. A block is a 4-byte little-endian tag, the 4-byte uncompressed
 * length, an Adler-32 checksum of those length bytes and, from offset 12, a zlib stream. Helpers
 * also assemble blocks by hand, which lets the tests pair a valid header with a damaged stream or
 * a wrong length. A null result means success; on failure the tests compare the first message, and
 * in places the reader's position and the output buffer.
 */
#include "Core/CInputStream.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include "Core/CInputZipStream.h"
#include "Core/CMemoryReader.h"
#include "Core/CMemoryWriteBuffer.h"
#include "Core/COutputZipStream.h"
#include "StreamTestSupport.h"

using qor::CByteBuffer;
using qor::CMemoryReader;
using qor::CMemoryWriteBuffer;
using streamtest::Bytes;
using streamtest::takeLines;
using streamtest::takeMessage;

namespace {

// Returns the 12-byte header and the zlib stream as one byte vector, so tests can inspect or alter
// single bytes.
Bytes compressedBlock(const Bytes& record, uint32_t tag)
{
    CMemoryWriteBuffer out;
    EXPECT_EQ(out.writeCompressedData(streamtest::bufferOf(record), tag), nullptr);
    CByteBuffer bytes;
    out.takeBytes(bytes, false);
    return streamtest::bytesOf(bytes);
}

// Inflates a zlib stream with zlib itself, independently of the stream classes.
Bytes inflateAll(const Bytes& zlibStream, size_t expected)
{
    // The spare byte lets a stream that holds one byte too many inflate and show up as a size
    // difference. It also gives zlib real storage when expected is 0.
    Bytes out(expected + 1);
    uLongf length = static_cast<uLongf>(out.size());
    EXPECT_EQ(uncompress(out.data(), &length, zlibStream.data(), static_cast<uLong>(zlibStream.size())), Z_OK);
    out.resize(length);
    return out;
}

// A block header with any length L (and its correct checksum) in front of a zlib stream.
Bytes blockWithLength(uint32_t tag, int32_t length, const Bytes& zlibStream)
{
    Bytes out;
    for (uint32_t v : {tag, static_cast<uint32_t>(length)}) {
        // Least significant byte first: length 300, which is 0x12C, becomes 2C 01 00 00.
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    // Starts at offset 4 to skip the tag, so the checksum covers the length alone. A changed tag
    // or changed data has to be caught by other checks.
    auto checksum = static_cast<uint32_t>(adler32(1, out.data() + 4, 4));
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(checksum >> (8 * i)));
    out.insert(out.end(), zlibStream.begin(), zlibStream.end());
    return out;
}

Bytes zlibOf(const Bytes& data)
{
    // compressBound gives the worst-case size; compress then writes the real one back into length,
    // and the vector shrinks to it.
    uLongf length = compressBound(static_cast<uLong>(data.size()));
    Bytes out(length);
    EXPECT_EQ(compress(out.data(), &length, data.data(), static_cast<uLong>(data.size())), Z_OK);
    out.resize(length);
    return out;
}

// Outcome of one read: the messages, the output buffer's contents and how far the reader got,
// filled in for failed reads too.
struct ReadResult {
    std::vector<std::string> lines;
    Bytes record;
    int64_t position;
};

ReadResult readBlock(const Bytes& bytes, uint32_t tag)
{
    CMemoryReader reader(bytes.data(), static_cast<int32_t>(bytes.size()));
    // The buffer is filled beforehand so that a refused read, which must leave it alone, can be
    // told from one that cleared or overwrote it.
    CByteBuffer out;
    out.assign("untouched", 9);
    ReadResult result;
    result.lines = takeLines(reader.readCompressedData(out, tag));
    result.record = streamtest::bytesOf(out);
    EXPECT_EQ(reader.getPosition(result.position), nullptr);
    return result;
}

// The same nine bytes that readBlock puts into its output buffer; the two must stay in step.
const Bytes kUntouched = {'u', 'n', 't', 'o', 'u', 'c', 'h', 'e', 'd'};

} // namespace

TEST(CompressedBlock, TagValues)
{
    struct {
        uint32_t tag;
        const char* text;
        uint32_t value;
    } const tags[] = {
        {qor::kTagPreset, "aprs", 1936879713u},     {qor::kTagBank, "abnk", 1802396257u},
        {qor::kTagPresetList, "alst", 1953721441u}, {qor::kTagTextSetting, "dstr", 1920234340u},
        {qor::kTagDataRecord, "adat", 1952539745u},
    };
    // The number is the text read as a little-endian integer: "aprs" is 61 70 72 73, so
    // 0x73727061, or 1936879713. Checking the written bytes as well pins the order in the block.
    for (const auto& t : tags) {
        EXPECT_EQ(t.tag, t.value) << t.text;
        Bytes block = compressedBlock({}, t.tag);
        EXPECT_EQ(std::string(block.begin(), block.begin() + 4), t.text);
    }
}

TEST(CompressedBlock, EmptyPresetBlockBytes)
{
    Bytes block = compressedBlock({}, qor::kTagPreset);
    // Tag, length 0 and checksum. Over four zero bytes Adler-32 keeps its low sum at 1 and adds it
    // four times to the high sum, giving 0x00040001, stored as 01 00 04 00.
    const Bytes head = {0x61, 0x70, 0x72, 0x73, 0, 0, 0, 0, 0x01, 0x00, 0x04, 0x00};
    ASSERT_GT(block.size(), head.size());
    EXPECT_EQ(Bytes(block.begin(), block.begin() + 12), head);
    // zlib header of the default level with a 32 KB window, and a stream of no data.
    EXPECT_EQ(block[12], 0x78);
    EXPECT_EQ(block[13], 0x9C);
    EXPECT_TRUE(inflateAll(Bytes(block.begin() + 12, block.end()), 0).empty());

    ReadResult back = readBlock(block, qor::kTagPreset);
    EXPECT_TRUE(back.lines.empty());
    EXPECT_TRUE(back.record.empty());
}

TEST(CompressedBlock, TextSettingBytes)
{
    CMemoryWriteBuffer setting;
    ASSERT_EQ(setting.writeString(qor::CString("Military")), nullptr);
    CByteBuffer record;
    setting.takeBytes(record, false);
    // A 4-byte length of 8 followed by eight one-byte characters, 12 bytes in all.
    const Bytes content = {0x08, 0, 0, 0, 0x4D, 0x69, 0x6C, 0x69, 0x74, 0x61, 0x72, 0x79};
    ASSERT_EQ(streamtest::bytesOf(record), content);

    Bytes block = compressedBlock(content, qor::kTagTextSetting);
    // Length 12 is stored as 0C 00 00 00. The low sum is 1 + 12 = 13 after the first byte and
    // stays there, the high sum is 4 * 13 = 52, hence 0D 00 34 00.
    const Bytes head = {0x64, 0x73, 0x74, 0x72, 0x0C, 0, 0, 0, 0x0D, 0x00, 0x34, 0x00};
    EXPECT_EQ(Bytes(block.begin(), block.begin() + 12), head);
    EXPECT_EQ(inflateAll(Bytes(block.begin() + 12, block.end()), content.size()), content);

    ReadResult back = readBlock(block, qor::kTagTextSetting);
    EXPECT_TRUE(back.lines.empty());
    EXPECT_EQ(back.record, content);
}

TEST(CompressedBlock, WrongTagConsumesNothingAfterIt)
{
    Bytes block = compressedBlock({1, 2, 3}, qor::kTagPreset);
    ReadResult back = readBlock(block, qor::kTagBank);
    ASSERT_EQ(back.lines.size(), 2u);
    EXPECT_EQ(back.lines[0],
              "Invalid ID encountered when reading compressed data (expected 1802396257, read 1936879713).");
    // Only the tag has been consumed; the length, checksum and stream are still ahead of the
    // reader.
    EXPECT_EQ(back.position, 4);
    EXPECT_EQ(back.record, kUntouched);
}

TEST(CompressedBlock, ChangedLengthByteFailsTheChecksumBeforeInflating)
{
    Bytes good = compressedBlock(Bytes(40, 7), qor::kTagBank);
    // The cast on the top byte matters: a uint8_t promotes to int, and a value of 0x80 or more
    // shifted by 24 would not fit a signed int.
    uint32_t stored = good[8] | good[9] << 8 | good[10] << 16 | static_cast<uint32_t>(good[11]) << 24;
    // Bytes 4 to 7 are the length field. Flipping the low bit turns length 40 into 41 at byte 4,
    // and into 0x01000028 at byte 7.
    for (int i = 4; i < 8; ++i) {
        SCOPED_TRACE(i);
        Bytes bad = good;
        bad[static_cast<size_t>(i)] ^= 0x01;
        auto computed = static_cast<uint32_t>(adler32(1, bad.data() + 4, 4));
        ReadResult back = readBlock(bad, qor::kTagBank);
        ASSERT_FALSE(back.lines.empty());
        // In the message "expected" is the checksum stored in the block and "read" the one
        // computed from the length bytes; both are printed as signed numbers.
        EXPECT_EQ(back.lines[0], "Invalid CRC encountered when reading compressed data (expected " +
                                     std::to_string(static_cast<int32_t>(stored)) + ", read " +
                                     std::to_string(static_cast<int32_t>(computed)) + ").");
        // The whole header has been read, but nothing of the zlib stream.
        EXPECT_EQ(back.position, 12);
        EXPECT_EQ(back.record, kUntouched);
    }
}

TEST(CompressedBlock, UntrustedLengthsAndDamagedStreams)
{
    const Bytes content = streamtest::noiseBytes(300);
    const Bytes zlib = zlibOf(content);
    Bytes corruptData = zlib;
    corruptData[2] = 0x07; // first deflate block header: final, block type 3 (reserved)
    Bytes corruptChecksum = zlib;
    // The last byte belongs to the zlib stream's own checksum, so all 300 bytes inflate before the
    // mismatch can show.
    corruptChecksum.back() ^= 0x01;
    // Cuts off the 4-byte zlib checksum and the 16 bytes before it.
    Bytes truncated(zlib.begin(), zlib.end() - 20);
    Bytes followed = zlib;
    // Six bytes that are not part of the stream. With a stated length of 305 they must not be used
    // to make up the five missing bytes.
    followed.insert(followed.end(), {9, 9, 9, 9, 9, 9});

    struct {
        const char* what;
        Bytes block;
        const char* message;
    } const cases[] = {
        {"negative length", blockWithLength(qor::kTagDataRecord, -1, zlib),
         "Invalid length -1 encountered when reading compressed data."},
        {"zlib stream cut short at the end of its stream", blockWithLength(qor::kTagDataRecord, 300, truncated),
         "Premature end of file."},
        {"stated length beyond the data, other bytes after the stream",
         blockWithLength(qor::kTagDataRecord, 305, followed), "Premature end of file."},
        {"huge stated length beyond the data", blockWithLength(qor::kTagDataRecord, 0x7FFFFFF0, zlib),
         "Premature end of file."},
        {"stated length below the data", blockWithLength(qor::kTagDataRecord, 299, zlib),
         "Compressed data holds more than the stated 299 bytes."},
        {"damaged deflate data", blockWithLength(qor::kTagDataRecord, 300, corruptData),
         "zlib inflate error -3 (invalid block type)."},
        {"damaged zlib checksum", blockWithLength(qor::kTagDataRecord, 300, corruptChecksum),
         "zlib inflate error -3 (incorrect data check)."},
        {"no zlib stream at all", blockWithLength(qor::kTagDataRecord, 300, {}), "Premature end of file."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ReadResult back = readBlock(c.block, qor::kTagDataRecord);
        ASSERT_FALSE(back.lines.empty());
        EXPECT_EQ(back.lines[0], c.message);
    }

    // With the right length, bytes after the end of the zlib stream do no harm: the record is
    // complete and no message is returned.
    ReadResult exact = readBlock(blockWithLength(qor::kTagDataRecord, 300, followed), qor::kTagDataRecord);
    EXPECT_TRUE(exact.lines.empty());
    EXPECT_EQ(exact.record, content);
}

TEST(CompressedBlock, ALengthAboveTheCallersLimitIsRefusedBeforeInflating)
{
    const Bytes content = streamtest::noiseBytes(300);
    const Bytes block = blockWithLength(qor::kTagPreset, 300, zlibOf(content));
    // The limit is inclusive: 299 refuses a block of 300 bytes, 300 accepts it.
    for (const int32_t limit : {299, 300}) {
        SCOPED_TRACE(limit);
        CMemoryReader reader(block.data(), static_cast<int32_t>(block.size()));
        CByteBuffer out;
        out.assign("untouched", 9);
        const std::vector<std::string> lines = takeLines(reader.readCompressedData(out, qor::kTagPreset, limit));
        if (limit < 300) {
            ASSERT_FALSE(lines.empty());
            EXPECT_EQ("Length 300 of compressed data exceeds the limit of 299 bytes.", lines[0]);
            EXPECT_EQ(kUntouched, streamtest::bytesOf(out));
        } else {
            EXPECT_TRUE(lines.empty());
            EXPECT_EQ(content, streamtest::bytesOf(out));
        }
    }
}

TEST(CompressedBlock, LargeRecordRoundTripsInWholeBuffers)
{
    const Bytes record = streamtest::noiseBytes(100000);
    streamtest::CollectingOutput sink;
    ASSERT_EQ(sink.writeCompressedData(streamtest::bufferOf(record), qor::kTagBank), nullptr);
    ASSERT_GE(sink.writes.size(), 7u);
    // Three 4-byte header fields come first, then compressed data in full 32768-byte buffers. The
    // record barely shrinks, so three buffers take 98304 bytes and a seventh, shorter write
    // carries the rest.
    EXPECT_EQ(std::vector<int32_t>(sink.writes.begin(), sink.writes.begin() + 6),
              (std::vector<int32_t>{4, 4, 4, 32768, 32768, 32768}));
    EXPECT_EQ(sink.writes.size(), 7u);
    EXPECT_LT(sink.writes.back(), 32768);

    ReadResult back = readBlock(sink.bytes, qor::kTagBank);
    EXPECT_TRUE(back.lines.empty());
    EXPECT_EQ(back.record, record);

    // Beyond the size inflated in one go, a record is gathered as it inflates.
    const Bytes big = streamtest::noiseBytes(1500000, 99);
    ReadResult bigBack = readBlock(compressedBlock(big, qor::kTagBank), qor::kTagBank);
    EXPECT_TRUE(bigBack.lines.empty());
    EXPECT_EQ(bigBack.record, big);
}

TEST(CompressedBlock, OutputFailureIsPassedUp)
{
    streamtest::CollectingOutput sink;
    sink.failFromWrite = 3; // header written, the compressed data fails at close
    std::vector<std::string> lines =
        takeLines(sink.writeCompressedData(streamtest::bufferOf(Bytes(10, 1)), qor::kTagPreset));
    // The sink's own message has to stay first in the chain, ahead of the further lines.
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "Test sink full.");
}

TEST(ZipStreams, MisuseFailsCleanly)
{
    qor::CInputZipStream in;
    uint8_t byte = 0;
    EXPECT_EQ(takeMessage(in.read(&byte, 1)), "Input stream not specified.");
    // Refused even for zero bytes, so the count makes no difference.
    EXPECT_EQ(takeMessage(in.consume(0)), "Consuming is not supported in zip streams.");
    // Closing a stream that was never opened counts as success, as it does for the output stream
    // below.
    EXPECT_EQ(in.close(), nullptr);

    qor::COutputZipStream out;
    EXPECT_EQ(takeMessage(out.write(&byte, 1)), "Output stream not specified.");
    EXPECT_EQ(out.close(), nullptr);

    streamtest::CollectingOutput sink;
    // zlib accepts levels from -1 to 9, so 42 yields its stream error -2; the parentheses are
    // empty because there is no message text.
    EXPECT_EQ(takeMessage(out.open(sink, 42)), "zlib deflateInit error -2 ().");
}

TEST(ZipStreams, DestructionFinishesAnOpenOutputStream)
{
    const Bytes data = streamtest::noiseBytes(1000);
    // Declared outside the inner block because the zip stream still writes to it while being
    // destroyed.
    streamtest::CollectingOutput sink;
    {
        qor::COutputZipStream zip;
        ASSERT_EQ(zip.open(sink, Z_DEFAULT_COMPRESSION), nullptr);
        ASSERT_EQ(zip.write(data.data(), 1000), nullptr);
        // The compressed bytes are still held back at this point, so what the sink holds after the
        // block was written during destruction.
        EXPECT_TRUE(sink.bytes.empty());
    }
    EXPECT_EQ(inflateAll(sink.bytes, data.size()), data);

    CMemoryReader reader(sink.bytes.data(), static_cast<int32_t>(sink.bytes.size()));
    qor::CInputZipStream in;
    ASSERT_EQ(in.open(reader), nullptr);
    Bytes back(1000);
    // Splitting the read into 400 and 600 bytes checks that inflating resumes where the previous
    // call stopped.
    ASSERT_EQ(in.read(back.data(), 400), nullptr);
    ASSERT_EQ(in.read(back.data() + 400, 600), nullptr);
    EXPECT_EQ(back, data);
    // Called with the total number of bytes already read; it succeeds because the stream ends
    // exactly there.
    EXPECT_EQ(in.finish(1000), nullptr);
    uint8_t extra = 0;
    // Reading past the end is an error, not a short read.
    EXPECT_EQ(takeMessage(in.read(&extra, 1)), "Premature end of file.");
    EXPECT_EQ(in.close(), nullptr);
}
