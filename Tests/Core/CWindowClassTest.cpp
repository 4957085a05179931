/*
 * Checks how a holder registers its two window classes, reports failures and gives the classes
 * back when destroyed. Class names are shared by all holders in the process, so what one test
 * leaves registered would be seen by the next. The failure tests install a hook that refuses one
 * name and records the names asked, and the fixture clears that record before each test and
 * removes the hook after it. Further tests send a message through a real window and call the plain
 * procedure directly.
 */
#include "Core/CWindowClass.h"

#include "CObjectTestFixture.h"

#include "Core/Platform/PlatformWindow.h"

#include <string>
#include <vector>

namespace qor::test {
namespace {

std::vector<std::string>& askedClasses()
{
    static std::vector<std::string> names;
    return names;
}

// Refuses the registration of one class name with one error code, and records every name asked.
const char* g_refusedName = "";
uint32_t g_refusedError = 0;

uint32_t refuseOneClass(const CString& name)
{
    askedClasses().push_back(text8(name));
    // Zero lets the registration go ahead; another value becomes the error code that init reports.
    return name.equals(g_refusedName) ? g_refusedError : 0;
}

class WindowClassTest : public ::testing::Test {
protected:
    void SetUp() override { askedClasses().clear(); }
    // The hook outlives the test body, so it would go on refusing names in later tests if it
    // stayed installed.
    void TearDown() override { platform::setWindowClassHook(nullptr); }

    static void refuse(const char* name, uint32_t error)
    {
        // Only the pointer is kept, so the name must outlive the hook; the callers pass literals.
        g_refusedName = name;
        g_refusedError = error;
        platform::setWindowClassHook(refuseOneClass);
    }
};

TEST_F(WindowClassTest, RegistersBothClassesAndCountsExistingOnesAsRegistered)
{
    auto* first = new CWindowClass();
    ASSERT_EQ(nullptr, first->init(CString("Halvorn test ")));
    EXPECT_EQ("Halvorn test UIWindow", text8(first->uiClassName()));
    EXPECT_EQ("Halvorn test Bridge", text8(first->bridgeClassName()));
    EXPECT_TRUE(first->uiClassName().isWide());
    EXPECT_TRUE(first->isUiClassRegistered());
    EXPECT_TRUE(first->isBridgeClassRegistered());

    // Another holder (another copy of the module) finds both classes there.
    auto* second = new CWindowClass();
    ASSERT_EQ(nullptr, second->init(CString("Halvorn test ")));
    // init succeeds although the names are taken; the flags tell whether this holder made the
    // registration and so has to undo it.
    EXPECT_FALSE(second->isUiClassRegistered());
    EXPECT_FALSE(second->isBridgeClassRegistered());
    delete second;

    // ... and leaves them registered when it goes; the first one unregisters them.
    auto* third = new CWindowClass();
    ASSERT_EQ(nullptr, third->init(CString("Halvorn test ")));
    EXPECT_FALSE(third->isUiClassRegistered());
    delete third;
    delete first;
    auto* fourth = new CWindowClass();
    ASSERT_EQ(nullptr, fourth->init(CString("Halvorn test ")));
    // True flags need free names, so they show that deleting the first holder unregistered both
    // classes.
    EXPECT_TRUE(fourth->isUiClassRegistered());
    EXPECT_TRUE(fourth->isBridgeClassRegistered());
    delete fourth;
}

TEST_F(WindowClassTest, AFailingUiClassStopsBeforeTheBridgeClass)
{
    refuse("Halvorn fail UIWindow", 5);
    CWindowClass holder;
    const std::vector<std::string> lines = takeChain(holder.init(CString("Halvorn fail ")));
    ASSERT_EQ(2u, lines.size());
    EXPECT_EQ("Unable to register window class 'Halvorn fail UIWindow' (error 5).", lines[0]);
    // rfind with position 0 matches only at the start of the line, which leaves the line number
    // after the bracket open.
    EXPECT_EQ(0u, lines[1].rfind("Sources/Core/CWindowClass.cpp( ", 0)) << lines[1];
    EXPECT_EQ(std::string::npos, lines[1].find("//")) << "no object name";
    // A single recorded name shows that init returned before it asked for the bridge class.
    EXPECT_EQ(std::vector<std::string>({"Halvorn fail UIWindow"}), askedClasses());
    EXPECT_FALSE(holder.isUiClassRegistered());
    EXPECT_FALSE(holder.isBridgeClassRegistered());
}

TEST_F(WindowClassTest, AFailingBridgeClassKeepsTheUiClassForTheDestructor)
{
    refuse("Halvorn fail Bridge", 87);
    {
        // The inner scope destroys this holder before the same prefix is registered again below.
        CWindowClass holder;
        const std::vector<std::string> lines = takeChain(holder.init(CString("Halvorn fail ")));
        ASSERT_EQ(2u, lines.size());
        EXPECT_EQ("Unable to register bridge window class 'Halvorn fail Bridge' (error 87).", lines[0]);
        EXPECT_TRUE(holder.isUiClassRegistered());
        EXPECT_FALSE(holder.isBridgeClassRegistered());
    }
    // The destructor gave the UI class back: it registers anew.
    platform::setWindowClassHook(nullptr);
    CWindowClass again;
    ASSERT_EQ(nullptr, again.init(CString("Halvorn fail ")));
    EXPECT_TRUE(again.isUiClassRegistered());
}

TEST_F(WindowClassTest, TheUiClassRunsTheGivenProcedure)
{
    // Static, so the lambda reaches it without a capture; cleared because it keeps its contents if
    // the test is repeated in one process.
    static std::vector<uint32_t> messages;
    messages.clear();
    CWindowClass holder;
    ASSERT_EQ(nullptr, holder.init(CString("Halvorn proc "),
                                   [](platform::WindowHandle window, uint32_t message, uintptr_t first,
                                      intptr_t second) -> intptr_t {
                                       messages.push_back(message);
                                       // Creating a window sends messages that need the default
                                       // answers, so everything is passed on after being recorded.
                                       return platform::defaultWindowProc(window, message, first, second);
                                   }));
    uint32_t error = 0;
    platform::WindowHandle window = platform::createHiddenToolWindow(holder.uiClassName(), error);
    ASSERT_NE(nullptr, window) << error;
    // Posting only queues the message; the pump must run before the window is destroyed for the
    // procedure to see it.
    ASSERT_EQ(0u, platform::postWindowMessage(window, 0x1234, 0, 0));
    platform::pumpThreadMessages();
    // Windows does not unregister a class that still has a window, so this comes before the
    // holder's destructor.
    platform::destroyWindow(window);
    // Searches instead of comparing the whole list, since creation and destruction bring messages
    // of their own.
    EXPECT_NE(messages.end(), std::find(messages.begin(), messages.end(), 0x1234u));
}

TEST_F(WindowClassTest, ThePlainProcedureLeavesTheBackgroundAlone)
{
    EXPECT_EQ(0, CWindowClass::plainWindowProc(nullptr, 0x0014, 0, 0));
}

} // namespace
} // namespace qor::test
