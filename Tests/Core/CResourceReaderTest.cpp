/*
 * Checks a reader that takes a named resource from registered memory or, failing that, from a file
 * in the module folder. The fixture fills the process-wide registry and points the global module
 * folder at a test directory, then undoes both. Calls return null on success and otherwise an
 * error chain, whose first line is the message and whose later lines are locations added on the
 * way up. The last test goes one layer higher and loads a data set by resource name.
 */
#include "Core/CResourceReader.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "Core/CDataSet.h"
#include "Core/CResourceDirectory.h"
#include "Core/CSystem.h"
#include "StreamTestFolder.h"
#include "StreamTestSupport.h"

using qor::CResourceReader;
using qor::CString;
using streamtest::takeLines;
using streamtest::takeMessage;
using streamtest::TestFolder;

namespace {

// 14 characters, the length registered below; the terminating zero is not part of the resource.
const char kEmbedded[] = "embedded bytes";
const char kOther[] = "other";

// Resources entered for one test, a module folder with files, and the previous module folder
// restored afterwards.
class ResourceReaderTest : public testing::Test {
protected:
    // savedFolder is copied in the initialiser list, before the body overwrites the global it
    // comes from.
    ResourceReaderTest() : folder("resources"), savedFolder(qor::moduleFolder)
    {
        qor::moduleFolder = CString(folder.folder().c_str());
        qor::registerResource(CString("Both.res"), kEmbedded, 14);
        // Differs from the file case.res only in the first letter, so a lookup that ignored case
        // would return the embedded bytes.
        qor::registerResource(CString("Case.res"), kEmbedded, 14);
        folder.put("Both.res", "file bytes");
        folder.put("case.res", "lower-case file");
        folder.put("OnlyFile.res", "only a file");
    }
    ~ResourceReaderTest() override
    {
        // The registry outlives the fixture, so entries left here would show up in the next test.
        qor::clearResources();
        qor::moduleFolder = savedFolder;
    }

    // Asks for exactly the reported size, because a read past the end fails as a whole. Expects a
    // reader still at its start.
    static std::string readAll(CResourceReader& reader)
    {
        int64_t size = 0;
        EXPECT_EQ(reader.getSize(size), nullptr);
        std::string out(static_cast<size_t>(size), '\0');
        EXPECT_EQ(reader.read(out.data(), static_cast<int32_t>(size)), nullptr);
        return out;
    }

    TestFolder folder;
    CString savedFolder;
};

// A data set of one int32 and one stream string.
class TestDataSet : public qor::CDataSet {
public:
    uint32_t getTypeCode() const override { return qor::makeStreamTag('t', 'e', 's', 't'); }
    qor::CErrorTrace* read(qor::CInputStream& stream) override
    {
        // Fields are read in the order write puts them out: the number, then the name. Each
        // failure passes the chain on with this location added.
        if (qor::CErrorTrace* chain = stream.readInt32(number))
            return qor::appendError(chain, QOR_HERE, qor::g_emptyString, qor::g_emptyString);
        if (qor::CErrorTrace* chain = stream.readString(name))
            return qor::appendError(chain, QOR_HERE, qor::g_emptyString, qor::g_emptyString);
        return nullptr;
    }
    qor::CErrorTrace* write(qor::COutputStream& stream) override
    {
        if (qor::CErrorTrace* chain = stream.writeInt32(number))
            return qor::appendError(chain, QOR_HERE, qor::g_emptyString, qor::g_emptyString);
        if (qor::CErrorTrace* chain = stream.writeString(name))
            return qor::appendError(chain, QOR_HERE, qor::g_emptyString, qor::g_emptyString);
        return nullptr;
    }
    int32_t number = 0;
    CString name;
};

} // namespace

TEST_F(ResourceReaderTest, EmbeddedWinsAndIsReadInPlace)
{
    CResourceReader reader;
    ASSERT_EQ(reader.open(CString("Both.res")), nullptr);
    EXPECT_TRUE(reader.isEmbedded());
    // Equal addresses, not just equal bytes, show that nothing was copied.
    EXPECT_EQ(reader.getDataPointer(), reinterpret_cast<const uint8_t*>(kEmbedded));
    EXPECT_EQ(readAll(reader), "embedded bytes");
    // All 14 bytes are consumed, so there is no data left to point to.
    EXPECT_EQ(reader.getDataPointer(), nullptr);

    // The same name in UTF-16 finds the same entry.
    ASSERT_EQ(reader.open(streamtest::wideString(u"Both.res")), nullptr);
    EXPECT_TRUE(reader.isEmbedded());
}

TEST_F(ResourceReaderTest, NamesThatAreNotEmbeddedOpenFilesInTheModuleFolder)
{
    struct {
        std::string name;
        std::string content;
    } const cases[] = {
        {"case.res", "lower-case file"}, // another letter case is another name
        {"OnlyFile.res", "only a file"},
        {"", "only a file"}, // filled below: an absolute path
    };
    for (const auto& c : cases) {
        std::string name = c.name.empty() ? folder.file("OnlyFile.res") : c.name;
        SCOPED_TRACE(name);
        CResourceReader reader;
        ASSERT_EQ(reader.open(CString(name.c_str())), nullptr);
        EXPECT_FALSE(reader.isEmbedded());
        EXPECT_EQ(reader.getDataPointer(), nullptr);
        EXPECT_EQ(readAll(reader), c.content);
    }
}

TEST_F(ResourceReaderTest, LaterRegistrationReplacesTheEntry)
{
    qor::registerResource(CString("Both.res"), kOther, 5);
    CResourceReader reader;
    ASSERT_EQ(reader.open(CString("Both.res")), nullptr);
    EXPECT_EQ(readAll(reader), "other");
}

TEST_F(ResourceReaderTest, MissingEverywhereGivesTheFileReaderMessage)
{
    CResourceReader reader;
    std::vector<std::string> lines = takeLines(reader.open(CString("Missing.res")));
    ASSERT_EQ(lines.size(), 3u); // message, file reader, resource reader
    EXPECT_EQ(lines[0], "Unable to open file '" + folder.file("Missing.res") + "' for reading (error 2, flags 0).");

    // Later operations fail as the unopened file reader does, with one more location line.
    char byte = 0;
    lines = takeLines(reader.read(&byte, 1));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "Unable to read from file '' (error 6).");

    CResourceReader neverOpened;
    EXPECT_EQ(neverOpened.getDataPointer(), nullptr);
    EXPECT_EQ(takeMessage(neverOpened.consume(1)), "Unable to increment file's '' consume position by 1 (error 6).");
}

TEST_F(ResourceReaderTest, ForwardedFailuresGainTheReaderLocation)
{
    CResourceReader reader;
    ASSERT_EQ(reader.open(CString("Both.res")), nullptr);
    char buffer[32];
    // One byte more than the 14 available; the request is refused, not cut short, and the message
    // shows the position still at 0.
    std::vector<std::string> lines = takeLines(reader.read(buffer, 15));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "Premature end of memory resource while reading (pos 0, count 15, size 14).");
    lines = takeLines(reader.setPosition(20));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "Positioning beyond memory resource end (newpos 20, size 14).");
}

TEST_F(ResourceReaderTest, NeverRelativeToTheCurrentFolder)
{
    // A file in the current folder is not found through a relative name, whether the module
    // folder is known (it is looked for there) or not (refused).
    std::filesystem::path saved = std::filesystem::current_path();
    // The current folder now holds OnlyFile.res and the module folder set below does not, so only
    // a lookup in the current folder could open it.
    std::filesystem::current_path(folder.folder());
    TestFolder elsewhere("module");
    qor::moduleFolder = CString(elsewhere.folder().c_str());
    CResourceReader reader;
    EXPECT_EQ(takeMessage(reader.open(CString("OnlyFile.res"))),
              "Unable to open file '" + elsewhere.file("OnlyFile.res") + "' for reading (error 2, flags 0).");

    // An empty module folder gives the resource reader's own refusal instead of a file error.
    qor::moduleFolder = CString();
    EXPECT_EQ(takeMessage(reader.open(CString("OnlyFile.res"))),
              "Resource 'OnlyFile.res' is not embedded and the module's folder is unknown.");
    ASSERT_EQ(reader.open(CString(folder.file("OnlyFile.res").c_str())), nullptr); // absolute still opens
    std::filesystem::current_path(saved);
}

TEST(ResourceNames, AbsolutePaths)
{
    // C:x names a file relative to the current folder of drive C, so it is not absolute; 1:/x
    // fails because a drive must be a letter. The doubled backslashes are escapes: the second path
    // begins with two.
    struct {
        const char* name;
        bool absolute;
    } const cases[] = {
        {"/usr/share/x", true},
        {"\\\\server\\share\\x", true},
        {"C:/Program Files/x", true},
        {"c:\\x", true},
        {"C:x", false},
        {"Skin.is", false},
        {"sub/dir.res", false},
        {"", false},
        {"1:/x", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CResourceReader::isAbsolutePath(CString(c.name)), c.absolute) << c.name;
}

TEST_F(ResourceReaderTest, DataSetLoadsFromAResource)
{
    // The number 42 in four little-endian bytes, the text length 3 in four more, then the three
    // characters: 11 bytes. Static storage matters because an embedded resource is read in place
    // and must outlive its use.
    static const uint8_t kSet[] = {42, 0, 0, 0, 3, 0, 0, 0, 'a', 'b', 'c'};
    qor::registerResource(CString("Test.set"), kSet, sizeof kSet);
    TestDataSet set;
    ASSERT_EQ(set.load(CString("Test.set")), nullptr);
    EXPECT_EQ(set.number, 42);
    EXPECT_EQ(set.name, CString("abc"));

    std::vector<std::string> lines = takeLines(set.load(CString("Missing.set")));
    ASSERT_EQ(lines.size(), 4u); // message, file reader, resource reader, data set

    // Six bytes hold the whole number but only two of the four length bytes, so the failure comes
    // at position 4.
    qor::registerResource(CString("Short.set"), kSet, 6);
    lines = takeLines(set.load(CString("Short.set")));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "Premature end of memory resource while reading (pos 4, count 4, size 6).");
}
