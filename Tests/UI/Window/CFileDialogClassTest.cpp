// The window class of the file dialogs' owner windows: registered once under its prefix, an
// existing class of that name counted as success and left alone, and a refused registration
// reported with the class name and the system's error code.
#include "UI/Window/CFileDialogClass.h"

#include "Core/CErrorTrace.h"
#include "Core/Platform/PlatformWindow.h"
#include "TestText.h"

#include <gtest/gtest.h>

#include <string>

namespace qor {
namespace {

using test::text8;

uint32_t refuseEveryClass(const CString&)
{
    return 5; // access denied
}

TEST(CFileDialogClassTest, RegistersOnceAndLeavesAnExistingClassAlone)
{
    auto* first = new CFileDialogClass();
    ASSERT_EQ(nullptr, first->init(CString("Test dialogs vst ")));
    EXPECT_EQ("Test dialogs vst FileDialog", text8(first->name()));
    EXPECT_TRUE(first->name().isWide());
    EXPECT_TRUE(first->isRegistered());

    // Another holder (another copy of the module) finds the class there and never unregisters it.
    auto* second = new CFileDialogClass();
    ASSERT_EQ(nullptr, second->init(CString("Test dialogs vst ")));
    EXPECT_FALSE(second->isRegistered());
    delete second;
    auto* third = new CFileDialogClass();
    ASSERT_EQ(nullptr, third->init(CString("Test dialogs vst ")));
    EXPECT_FALSE(third->isRegistered());
    delete third;

    // The holder that registered it unregisters it, so it can be registered again.
    delete first;
    CFileDialogClass again;
    ASSERT_EQ(nullptr, again.init(CString("Test dialogs vst ")));
    EXPECT_TRUE(again.isRegistered());
}

TEST(CFileDialogClassTest, AFailedRegistrationNamesTheClassAndTheError)
{
    platform::setWindowClassHook(refuseEveryClass);
    CFileDialogClass holder;
    CErrorTrace* chain = holder.init(CString("Refused vst "));
    platform::setWindowClassHook(nullptr);
    ASSERT_NE(nullptr, chain);
    ASSERT_EQ(2, chain->count());
    EXPECT_EQ("Unable to register window class 'Refused vst FileDialog' (error 5).", text8(chain->line(0)));
    EXPECT_EQ(0u, text8(chain->line(1)).rfind("Sources/UI/Window/CFileDialogClass.cpp( ", 0)) << text8(chain->line(1));
    EXPECT_FALSE(holder.isRegistered());
    delete chain;
}

} // namespace
} // namespace qor
