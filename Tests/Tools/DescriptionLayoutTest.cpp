// The fixture Tools/Fixtures/Small.xml, compiled by qordc during the build and embedded in this
// program, decoded byte by byte: the string pool (count, area, offsets, the texts' order) and the
// nodes from the root prefix on, including the template's content node and its length.
#include "Core/EmbeddedResource.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace qor {
extern const EmbeddedResource qorToolFixtures[];
extern const int qorToolFixturesCount;
} // namespace qor

namespace {

std::vector<std::uint8_t> embeddedFixture(const char* name)
{
    for (int i = 0; i < qor::qorToolFixturesCount; ++i) {
        const qor::EmbeddedResource& entry = qor::qorToolFixtures[i];
        if (std::strcmp(entry.name, name) != 0)
            continue;
        std::uint8_t countBytes[4];
        std::memcpy(countBytes, entry.data, 4);
        const std::uint32_t count =
            countBytes[0] | countBytes[1] << 8 | countBytes[2] << 16 | static_cast<std::uint32_t>(countBytes[3]) << 24;
        return std::vector<std::uint8_t>(entry.data + 4, entry.data + 4 + count);
    }
    return {};
}

std::uint32_t readUint32(const std::vector<std::uint8_t>& bytes, std::size_t at)
{
    return bytes.at(at) | bytes.at(at + 1) << 8 | bytes.at(at + 2) << 16 |
           static_cast<std::uint32_t>(bytes.at(at + 3)) << 24;
}

// Text i, read through its offset up to its zero byte, never past the area.
std::string textAt(const std::vector<std::uint8_t>& bytes, std::uint32_t index)
{
    const std::size_t area = readUint32(bytes, 4);
    const std::size_t begin = 8 + readUint32(bytes, 8 + 4 * index);
    std::string text;
    for (std::size_t at = begin; at < 8 + area && bytes.at(at) != 0; ++at)
        text.push_back(static_cast<char>(bytes[at]));
    return text;
}

// The texts in the order of their first use in the fixture's nodes.
const std::vector<std::string> kTextsByIndex = {"",
                                                "core:object",
                                                "whatsnew",
                                                "version",
                                                "2.3",
                                                "date",
                                                "06-nov-2011",
                                                "p",
                                                "content",
                                                "value",
                                                "Version change history information window added.",
                                                "template",
                                                "plugin",
                                                "sidechain",
                                                "true",
                                                "audio:param",
                                                "gain",
                                                "unit",
                                                "dB",
                                                "label",
                                                "\xC2\xB1"
                                                "6 dB",
                                                "enabled"};

// The same texts as they stand in the area: ascending by their bytes, compared unsigned.
const std::vector<std::string> kTextsInArea = {"",
                                               "06-nov-2011",
                                               "2.3",
                                               "Version change history information window added.",
                                               "audio:param",
                                               "content",
                                               "core:object",
                                               "dB",
                                               "date",
                                               "enabled",
                                               "gain",
                                               "label",
                                               "p",
                                               "plugin",
                                               "sidechain",
                                               "template",
                                               "true",
                                               "unit",
                                               "value",
                                               "version",
                                               "whatsnew",
                                               "\xC2\xB1"
                                               "6 dB"};

// Everything from the root prefix to the end.
const std::vector<std::uint8_t> kNodes = {
    0x00, 0x00, 0x00, 0x00,                               // root prefix: tag 0, name 0
    0x00, 0x00, 0x00, 0x02, 0x00,                         // root: element node, no attributes, 2 children
    0x01, 0x00, 0x02, 0x00,                               // child: "core:object" named "whatsnew"
    0x00, 0x02, 0x00,                                     //   element node, 2 attributes in source order
    0x03, 0x00, 0x04, 0x00,                               //   "version" = "2.3"
    0x05, 0x00, 0x06, 0x00,                               //   "date" = "06-nov-2011"
    0x01, 0x00,                                           //   1 child
    0x01, 0x00, 0x07, 0x00,                               //   child: "core:object" named "p"
    0x00, 0x00, 0x00, 0x01, 0x00,                         //     element node, no attributes, 1 child
    0x08, 0x00, 0x08, 0x00,                               //     child: "content" named "content"
    0x00, 0x01, 0x00, 0x09, 0x00, 0x0A, 0x00, 0x00, 0x00, // "value" = text 10, no children
    0x0B, 0x00, 0x0C, 0x00,                               // child: "template" named "plugin"
    0x01, 0x01, 0x00,                                     //   content node, content tag "core:object"
    0x22, 0x00, 0x00, 0x00,                               //   34 bytes follow
    0x01, 0x00, 0x00, 0x00,                               //   nested root prefix: the content tag, name 0
    0x00, 0x01, 0x00, 0x0D, 0x00, 0x0E, 0x00,             // element node, "sidechain" = "true"
    0x01, 0x00,                                           //     1 child
    0x0F, 0x00, 0x10, 0x00,                               //     child: "audio:param" named "gain"
    0x00, 0x03, 0x00,                                     //       element node, 3 attributes (the name is none)
    0x11, 0x00, 0x12, 0x00,                               //       "unit" = "dB"
    0x13, 0x00, 0x14, 0x00,                               //       "label" = "±6 dB"
    0x15, 0x00, 0x00, 0x00,                               //       "enabled" = "" (text 0)
    0x00, 0x00,                                           //       no children
};

class DescriptionLayout : public testing::Test {
protected:
    void SetUp() override
    {
        bytes = embeddedFixture("Small.xml");
        ASSERT_GE(bytes.size(), 8u) << "the fixture is not embedded";
        count = readUint32(bytes, 0);
        area = readUint32(bytes, 4);
        ASSERT_LE(8 + static_cast<std::size_t>(area), bytes.size());
    }

    std::vector<std::uint8_t> bytes;
    std::uint32_t count = 0;
    std::uint32_t area = 0;
};

TEST_F(DescriptionLayout, PoolHeaderCountsTextsAndArea)
{
    EXPECT_EQ(count, kTextsByIndex.size());
    std::size_t expectedArea = 4 * kTextsByIndex.size();
    for (const std::string& text : kTextsByIndex)
        expectedArea += text.size() + 1;
    EXPECT_EQ(area, expectedArea);
}

TEST_F(DescriptionLayout, TextsAreNumberedByFirstUse)
{
    ASSERT_EQ(count, kTextsByIndex.size());
    EXPECT_EQ(readUint32(bytes, 8), 4 * count) << "text 0 is the empty text at the start of the texts";
    for (std::uint32_t i = 0; i < count; ++i)
        EXPECT_EQ(textAt(bytes, i), kTextsByIndex[i]) << "text " << i;
}

TEST_F(DescriptionLayout, TextsStandSortedByBytesEachOnce)
{
    // Split the texts' bytes at their zero bytes: every byte of the area belongs to exactly one
    // text, and the texts follow one another ascending.
    std::vector<std::string> inArea;
    std::string current;
    for (std::size_t at = 8 + 4 * static_cast<std::size_t>(count); at < 8 + area; ++at) {
        if (bytes[at] != 0) {
            current.push_back(static_cast<char>(bytes[at]));
            continue;
        }
        inArea.push_back(current);
        current.clear();
    }
    EXPECT_TRUE(current.empty()) << "the last text lacks its zero byte";
    EXPECT_EQ(inArea, kTextsInArea);
}

TEST_F(DescriptionLayout, NodesFromTheRootPrefixOn)
{
    const std::vector<std::uint8_t> nodes(bytes.begin() + 8 + area, bytes.end());
    EXPECT_EQ(nodes, kNodes);
}

TEST_F(DescriptionLayout, ContentLengthCoversTheNestedTreeExactly)
{
    // The template is the root's last child, so its body runs to the end of the description.
    const std::size_t templateEntry = 8 + area + 4 + 5 + 4 + 13 + 4 + 5 + 4 + 9;
    ASSERT_EQ(readUint32(bytes, templateEntry), 0x000C000Bu) << "tag \"template\", name \"plugin\"";
    EXPECT_EQ(bytes.at(templateEntry + 4), 1) << "content node";
    const std::size_t length = readUint32(bytes, templateEntry + 7);
    EXPECT_EQ(templateEntry + 11 + length, bytes.size());
}

} // namespace
