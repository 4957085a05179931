// The table that qor_embed_files generates (Tests/Tools/CMakeLists.txt embeds two files): entries in
// the order given, names as written, each data block an int32 little-endian count and the bytes,
// a null entry at the end.
#include "Core/EmbeddedResource.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace qor {
extern const EmbeddedResource qorToolFixtures[];
extern const int qorToolFixturesCount;
} // namespace qor

namespace {

std::int32_t byteCount(const qor::EmbeddedResource& entry)
{
    const unsigned char* d = entry.data;
    return static_cast<std::int32_t>(d[0] | d[1] << 8 | d[2] << 16 | static_cast<std::uint32_t>(d[3]) << 24);
}

TEST(EmbeddedTable, EntriesInOrderWithNamesAsWrittenAndAnEndMarker)
{
    ASSERT_EQ(qor::qorToolFixturesCount, 2);
    const qor::EmbeddedResource* table = qor::qorToolFixtures;

    EXPECT_STREQ(table[0].name, "Small.xml");
    EXPECT_GT(byteCount(table[0]), 8);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(table[0].data) % 4, 0u);

    EXPECT_EQ(std::string(table[1].name), "../Gfx/odd \"name\" \\ ?\?=\xC2\xB1.bin");
    EXPECT_EQ(byteCount(table[1]), 0) << "an empty file is a count of 0 and no bytes";

    EXPECT_EQ(table[2].data, nullptr);
    EXPECT_EQ(table[2].name, nullptr);
}

} // namespace
