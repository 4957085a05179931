/*
 * Runs createDirectories on real folders below a scratch root in the temp directory. The fixture
 * empties and creates the root and records the current folder before each test, then checks that
 * this folder is unchanged before it deletes the tree.
 */
#include "Core/CString.h"

#include "Core/Platform/PlatformSystem.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

using qor::CString;

namespace {

CString wide(const char16_t* text)
{
    CString s;
    s.assignUtf16(text);
    return s;
}

class CStringFolders : public testing::Test {
protected:
    void SetUp() override
    {
        // The fixture's address keeps fixtures alive at the same time in one process apart;
        // remove_all clears a leftover tree of the same name.
        m_root = std::filesystem::temp_directory_path() /
                 ("qor-createdirs-" + std::to_string(reinterpret_cast<uintptr_t>(this)));
        std::filesystem::remove_all(m_root);
        std::filesystem::create_directories(m_root);
        m_before = std::filesystem::current_path();
    }
    void TearDown() override
    {
        EXPECT_EQ(std::filesystem::current_path(), m_before) << "the current folder must not change";
        std::filesystem::remove_all(m_root);
    }
    CString rootText() const { return CString(m_root.generic_string().c_str()); }

    std::filesystem::path m_root;
    std::filesystem::path m_before;
};

TEST_F(CStringFolders, CreatesEveryMissingFolder)
{
    CString path = rootText();
    // A backslash, a doubled slash and a trailing slash must still give just one/two/three.
    path.appendC("/one\\two//three/");
    EXPECT_TRUE(path.createDirectories());
    EXPECT_TRUE(std::filesystem::is_directory(m_root / "one" / "two" / "three"));
    EXPECT_TRUE(path.createDirectories()) << "existing folders count as success";
}

TEST_F(CStringFolders, FailsOnEmptyPathAndOnAFileInTheWay)
{
    EXPECT_FALSE(CString().createDirectories());
    // A plain file takes the name of a folder the path needs.
    std::FILE* file = std::fopen((m_root / "blocker").string().c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fclose(file);
    CString path = rootText();
    path.appendC("/blocker/below");
    EXPECT_FALSE(path.createDirectories());
    EXPECT_FALSE(std::filesystem::exists(m_root / "blocker" / "below"));
}

TEST_F(CStringFolders, WidePath)
{
    CString path = rootText();
    // U+0416 does not fit in 8 bits, so the path becomes wide.
    path.append(wide(u"/\u0416\u00E9"));
    EXPECT_TRUE(path.createDirectories());
    EXPECT_TRUE(qor::platform::folderExists(path));
}

} // namespace
