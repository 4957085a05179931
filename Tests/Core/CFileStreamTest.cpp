/*
 * Writes typed values, raw bytes and a compressed block with CFileWriter and reads them back,
 * using real files in a TestFolder. The calls that can fail return null on success or an error
 * chain, which takeMessage and takeLines turn into text for comparison. Positions, sizes and
 * values come back through reference arguments. Values must be read in the order they were
 * written, and the inner scopes end the writer's life first, so that its file is closed before it
 * is read.
 */
#include "Core/CFileReader.h"

#include <gtest/gtest.h>

#include "Core/CFileWriter.h"
#include "StreamTestFolder.h"
#include "StreamTestSupport.h"

using qor::CFileReader;
using qor::CFileWriter;
using qor::CString;
using streamtest::Bytes;
using streamtest::takeLines;
using streamtest::takeMessage;
using streamtest::TestFolder;

namespace {

std::string withBackslashes(std::string path)
{
    for (char& c : path) {
        if (c == '/')
            c = '\\';
    }
    return path;
}

} // namespace

TEST(FileStreams, ValuesRoundTripThroughAFile)
{
    TestFolder folder("files");
    const Bytes blob = streamtest::noiseBytes(100);
    {
        CFileWriter writer;
        ASSERT_EQ(writer.open(folder.path("values.bin"), 0, false), nullptr);
        EXPECT_EQ(streamtest::text(writer.name()), folder.file("values.bin"));
        ASSERT_EQ(writer.writeInt32(-7), nullptr);
        ASSERT_EQ(writer.writeDouble(2.25), nullptr);
        ASSERT_EQ(writer.writeString(streamtest::wideString(u"\u20AC name")), nullptr);
        ASSERT_EQ(writer.writeByteBuffer(streamtest::bufferOf(blob)), nullptr);
        int64_t position = 0;
        ASSERT_EQ(writer.getPosition(position), nullptr);
        // The int takes 4 bytes and the double 8. The string takes 4 + 8, where 8 matches its
        // UTF-8 length (3 bytes for the euro sign, 5 for " name"), and the buffer 4 + 100, which
        // makes 128.
        EXPECT_EQ(position, 4 + 8 + 4 + 8 + 4 + 100);
        ASSERT_EQ(writer.close(), nullptr);
        EXPECT_TRUE(writer.name().isEmpty());
    }
    CFileReader reader;
    ASSERT_EQ(reader.open(folder.path("values.bin"), 0), nullptr);
    int64_t size = 0;
    ASSERT_EQ(reader.getSize(size), nullptr);
    EXPECT_EQ(size, 128);
    int32_t i = 0;
    double d = 0;
    CString s;
    qor::CByteBuffer b;
    ASSERT_EQ(reader.readInt32(i), nullptr);
    ASSERT_EQ(reader.readDouble(d), nullptr);
    ASSERT_EQ(reader.readString(s), nullptr);
    ASSERT_EQ(reader.readByteBuffer(b), nullptr);
    EXPECT_EQ(i, -7);
    EXPECT_EQ(d, 2.25);
    EXPECT_EQ(s, streamtest::wideString(u"\u20AC name"));
    EXPECT_EQ(streamtest::bytesOf(b), blob);
}

TEST(FileStreams, ReaderPositionsAndTheEndOfTheFile)
{
    TestFolder folder("files");
    folder.put("ten.bin", "0123456789");
    CString name = folder.path("ten.bin");
    CFileReader reader;
    ASSERT_EQ(reader.open(name, 0), nullptr);

    // Three forward and one back leave the position at 2, so the next two bytes are "23".
    ASSERT_EQ(reader.consume(3), nullptr);
    ASSERT_EQ(reader.consume(-1), nullptr); // a file reader may step back
    int64_t position = 0;
    ASSERT_EQ(reader.getPosition(position), nullptr);
    EXPECT_EQ(position, 2);
    char two[2] = {};
    ASSERT_EQ(reader.read(two, 2), nullptr);
    EXPECT_EQ(std::string(two, 2), "23");

    ASSERT_EQ(reader.setPosition(8), nullptr);
    char buffer[8] = {};
    // count carries the wanted size in and the size read out, so it must be set again before each
    // call. From position 8 of 10 bytes, 2 are left; at the end the call succeeds with 0, while
    // read() treats too few bytes as an error.
    int32_t count = 8;
    ASSERT_EQ(reader.readStreamed(buffer, count), nullptr);
    EXPECT_EQ(count, 2);
    count = 8;
    ASSERT_EQ(reader.readStreamed(buffer, count), nullptr);
    EXPECT_EQ(count, 0);
    std::vector<std::string> lines = takeLines(reader.read(buffer, 4));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Unable to read from file '" + folder.file("ten.bin") + "' (required 4 bytes, read 0 bytes).");

    ASSERT_EQ(reader.setPosition(3), nullptr);
    int32_t value = 0;
    ASSERT_EQ(reader.readInt32(value), nullptr);
    // Bytes 3 to 6 are '3' to '6', or 0x33 to 0x36; taken low byte first they give 0x36353433. The
    // failed read before this did not spoil the reader.
    EXPECT_EQ(value, 0x36353433);
    EXPECT_EQ(takeMessage(reader.read(buffer, -1)),
              "Unable to read from file '" + folder.file("ten.bin") + "' (error 87).");
}

TEST(FileStreams, OpenAndCloseFailures)
{
    TestFolder folder("files");
    folder.put("there.bin", "x");
    const std::string missing = folder.file("missing.bin");
    const std::string noFolder = folder.file("no-such-folder/file.bin");

    // The expected message repeats the name as passed. A missing file gives error 2, a missing
    // folder error 3, since opening for writing creates the file but not its folder.
    struct {
        const char* what;
        std::string name;
        bool write;
        std::string message;
    } const cases[] = {
        {"missing file", missing, false, "Unable to open file '" + missing + "' for reading (error 2, flags 0)."},
        {"missing file, backslashes kept in the message", withBackslashes(missing), false,
         "Unable to open file '" + withBackslashes(missing) + "' for reading (error 2, flags 0)."},
        {"missing folder for writing", noFolder, true,
         "Unable to open file '" + noFolder + "' for rewriting (error 3, flags 0)."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.write) {
            CFileWriter writer;
            EXPECT_EQ(takeMessage(writer.open(CString(c.name.c_str()), 0, false)), c.message);
            EXPECT_FALSE(writer.isOpen());
        } else {
            CFileReader reader;
            EXPECT_EQ(takeMessage(reader.open(CString(c.name.c_str()), 0)), c.message);
            EXPECT_FALSE(reader.isOpen());
            EXPECT_TRUE(reader.name().isEmpty());
        }
    }

    CFileReader never;
    // Closing a reader that was never opened counts as success, while reading from it fails with
    // error 6 and an empty name.
    EXPECT_EQ(never.close(), nullptr);
    EXPECT_TRUE(never.name().isEmpty());
    char byte = 0;
    EXPECT_EQ(takeMessage(never.read(&byte, 1)), "Unable to read from file '' (error 6).");

    // A name written with backslashes opens the same file and is kept as passed.
    CFileReader reader;
    CString backslashed(withBackslashes(folder.file("there.bin")).c_str());
    ASSERT_EQ(reader.open(backslashed, 0), nullptr);
    EXPECT_EQ(reader.name(), backslashed);
    ASSERT_EQ(reader.read(&byte, 1), nullptr);
    EXPECT_EQ(byte, 'x');

    // Opening again closes the first file and reads the second.
    folder.put("second.bin", "y");
    ASSERT_EQ(reader.open(folder.path("second.bin"), 0), nullptr);
    ASSERT_EQ(reader.read(&byte, 1), nullptr);
    EXPECT_EQ(byte, 'y');
}

TEST(FileStreams, RewritingTruncatesAppendingContinues)
{
    TestFolder folder("files");
    folder.put("log.txt", std::string(100, 'z'));
    {
        CFileWriter writer;
        ASSERT_EQ(writer.open(folder.path("log.txt"), 0, false), nullptr);
        // Starts at -1 so that the 0 must come from getSize; truncation shows before anything is
        // written.
        int64_t size = -1;
        ASSERT_EQ(writer.getSize(size), nullptr);
        EXPECT_EQ(size, 0);
        ASSERT_EQ(writer.write("abc", 3), nullptr);
    }
    EXPECT_EQ(folder.get("log.txt"), "abc");
    {
        CFileWriter writer;
        ASSERT_EQ(writer.open(folder.path("log.txt"), 0, true), nullptr);
        int64_t position = -1;
        ASSERT_EQ(writer.getPosition(position), nullptr);
        // Appending starts at the end of the 3 bytes present, but the writer can still move. "de"
        // makes "abcde", then 'A' at position 0 overwrites the first byte; a file mode that forces
        // writes to the end would give "abcdeA".
        EXPECT_EQ(position, 3);
        ASSERT_EQ(writer.write("de", 2), nullptr);
        ASSERT_EQ(writer.setPosition(0), nullptr);
        ASSERT_EQ(writer.write("A", 1), nullptr);
    }
    EXPECT_EQ(folder.get("log.txt"), "Abcde");
    {
        CFileWriter writer;
        ASSERT_EQ(writer.open(folder.path("new.txt"), 0, true), nullptr); // appending creates
        ASSERT_EQ(writer.write("n", 1), nullptr);
    }
    EXPECT_EQ(folder.get("new.txt"), "n");

    CFileWriter closed;
    EXPECT_EQ(takeMessage(closed.write("x", 1)), "Unable to write to file '' (error 6).");
}

TEST(FileStreams, CompressedBlockIsTheLastThingInAFile)
{
    TestFolder folder("files");
    const Bytes record = streamtest::noiseBytes(70000);
    {
        CFileWriter writer;
        ASSERT_EQ(writer.open(folder.path("bank.cbf"), 0, false), nullptr);
        // Puts the compressed block at offset 4 instead of 0, so the reader has to take this int
        // first to reach it.
        ASSERT_EQ(writer.writeInt32(16), nullptr);
        // The block goes last: the reader below is given the tag but no length.
        ASSERT_EQ(writer.writeCompressedData(streamtest::bufferOf(record), qor::kTagBank), nullptr);
    }
    CFileReader reader;
    ASSERT_EQ(reader.open(folder.path("bank.cbf"), 0), nullptr);
    int32_t head = 0;
    ASSERT_EQ(reader.readInt32(head), nullptr);
    qor::CByteBuffer back;
    ASSERT_EQ(reader.readCompressedData(back, qor::kTagBank), nullptr);
    EXPECT_EQ(streamtest::bytesOf(back), record);
}
