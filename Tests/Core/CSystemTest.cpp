/*
 * Exercises three system-facing services of the core: posting a message to a window, working out
 * the module's path and folder, and finding the per-user application data folder. A post answers
 * null on success and otherwise an error chain, which the caller deletes. The module path goes
 * through global strings, so its test empties them before the first call and again before trying
 * the buffer limit.
 */
#include "Core/CSystem.h"

#include "Core/CErrorTrace.h"
#include "Core/Platform/PlatformSystem.h"

#include <gtest/gtest.h>

#include <string>

using qor::CString;
namespace platform = qor::platform;

namespace {

std::string ascii(const CString& s)
{
    std::string out;
    for (int i = 0; i < s.length(); ++i)
        out += static_cast<char>(s.charAt(i));
    return out;
}

} // namespace

TEST(SendEvent, PostsToALiveWindowAndReportsADestroyedOne)
{
    platform::WindowHandle window = platform::createMessageWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(qor::CSystem::sendEvent(window, 0x1400, -5), nullptr);
    platform::PostedMessage message = {};
    ASSERT_TRUE(platform::takePostedMessage(window, &message));
    EXPECT_EQ(message.message, 0x1400u);
    EXPECT_EQ(message.firstParam, 0u);
    EXPECT_EQ(message.secondParam, -5) << "the argument is sign-extended";
    EXPECT_FALSE(platform::takePostedMessage(window, &message));
    platform::destroyMessageWindow(window);

    // The handle now names a destroyed window, so the post fails with 1400; the chain holds the
    // message first and the source location second.
    qor::CErrorTrace* chain = qor::CSystem::sendEvent(window, 0x1400, 1);
    ASSERT_NE(chain, nullptr);
    ASSERT_EQ(chain->count(), 2);
    EXPECT_EQ(ascii(chain->line(0)), "Post message error 1400.");
    const std::string location = ascii(chain->line(1));
    // Searching backwards from position 0 can match only at the start, so this is a prefix check
    // that leaves the source line number open.
    EXPECT_EQ(location.rfind("Sources/Core/CSystem.cpp( ", 0), 0u) << location;
    EXPECT_EQ(location.substr(location.size() - 2), " )");
    delete chain;
}

TEST(ModulePath, SlashesFolderAndTheBufferLimit)
{
    qor::modulePath.assign(qor::g_emptyString);
    qor::moduleFolder.assign(qor::g_emptyString);
    qor::initModulePath();
    const CString path = qor::modulePath;
    ASSERT_FALSE(path.isEmpty());
    EXPECT_TRUE(path.isWide());
    EXPECT_EQ(path.find('\\', 0), -1);
    const int slash = path.findLast(CString("/"), -1);
    ASSERT_GE(slash, 0);
    // The folder keeps its final slash: for "C:/a/b" the last slash is at 4, and five characters
    // give "C:/a/".
    EXPECT_EQ(qor::moduleFolder, path.mid(0, slash + 1));

    // A name that fills the whole buffer (512 units for 511 characters in the product) is not used.
    const int length = path.length();
    qor::modulePath.assign(qor::g_emptyString);
    qor::moduleFolder.assign(qor::g_emptyString);
    qor::initModulePath(length);
    EXPECT_TRUE(qor::modulePath.isEmpty());
    EXPECT_TRUE(qor::moduleFolder.isEmpty());
    // One unit more than the path's length is the smallest limit that works: a path of 20
    // characters needs 21.
    qor::initModulePath(length + 1);
    EXPECT_EQ(qor::modulePath, path);
}

TEST(AppData, PerUserFolderIsKnown)
{
    CString folder;
    EXPECT_TRUE(platform::getAppDataFolder(false, folder));
    EXPECT_FALSE(folder.isEmpty());
}
