// The keyboard hook with real key strokes: injected keys (SendInput under Wine; the POSIX stand-in
// runs its hook chain and then the focused window) reach the host's window while no window is
// bound, and only the bound window, as 0x1401 / 0x1402, while one is; a window that a dialog owner
// owns keeps the keys it has the focus for.
#include "UI/Window/CKeyboardHook.h"

#include "Core/CString.h"
#include "Core/Platform/PlatformUIWindow.h"
#include "UI/Window/CWindowProc.h"

#include <gtest/gtest.h>

#include <vector>

namespace qor::test {
namespace {

constexpr uint32_t kWmKeyDown = 0x0100;
constexpr uint32_t kWmKeyUp = 0x0101;
constexpr int kKeyA = 0x41;

struct Received {
    platform::WindowHandle window;
    uint32_t message;
    uintptr_t key;
    intptr_t flags;
    bool operator==(const Received&) const = default;
};

std::vector<Received>& received()
{
    static std::vector<Received> list;
    return list;
}

intptr_t recordingProc(platform::WindowHandle window, uint32_t message, uintptr_t first, intptr_t second)
{
    if (message == kWmKeyDown || message == kWmKeyUp || message == CWindowProc::kMessageKeyDown ||
        message == CWindowProc::kMessageKeyUp) {
        received().push_back({window, message, first, second});
        return 0;
    }
    return platform::defaultWindowProc(window, message, first, second);
}

class KeyboardHookTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        received().clear();
        platform::registerWindowClass(className, 0, true, recordingProc);
        uint32_t error = 0;
        host = platform::createWindow(className, 0, platform::kStylePopup, 10, 10, 200, 100, nullptr, error);
        editor = platform::createWindow(className, 0, platform::kStylePopup, 300, 10, 200, 100, nullptr, error);
        ASSERT_NE(nullptr, host);
        ASSERT_NE(nullptr, editor);
        platform::showWindow(host, platform::kShow);
        platform::setFocusWindow(host);
        platform::pumpThreadMessages();
        received().clear();
    }

    void TearDown() override
    {
        CKeyboardHook::unbind(CKeyboardHook::boundWindow());
        platform::setKeyboardHookRefused(false);
        platform::destroyWindow(editor);
        platform::destroyWindow(host);
        platform::pumpThreadMessages();
        platform::unregisterWindowClass(className);
    }

    // One stroke of A, down and up, with the messages it caused.
    std::vector<Received> strokeA()
    {
        received().clear();
        platform::injectKey(kKeyA, true);
        platform::injectKey(kKeyA, false);
        platform::pumpThreadMessages();
        return received();
    }

    const CString className{"LYR-305 key hook test"};
    platform::WindowHandle host = nullptr;
    platform::WindowHandle editor = nullptr;
};

TEST_F(KeyboardHookTest, KeysGoToTheHostUnlessAWindowIsBound)
{
    const std::vector<Received> unbound = strokeA();
    ASSERT_EQ(2u, unbound.size()) << "the injected key did not reach the focused window";
    EXPECT_EQ(host, unbound[0].window);
    EXPECT_EQ(kWmKeyDown, unbound[0].message);
    EXPECT_EQ(uintptr_t(kKeyA), unbound[0].key);
    EXPECT_EQ(kWmKeyUp, unbound[1].message);

    CKeyboardHook::bind(editor);
    ASSERT_TRUE(CKeyboardHook::isBound());
    const std::vector<Received> bound = strokeA();
    const std::vector<Received> expected = {
        {editor, CWindowProc::kMessageKeyDown, uintptr_t(kKeyA), unbound[0].flags},
        {editor, CWindowProc::kMessageKeyUp, uintptr_t(kKeyA), unbound[1].flags},
    };
    EXPECT_EQ(expected, bound); // the host sees neither

    CKeyboardHook::unbind(editor);
    EXPECT_FALSE(CKeyboardHook::isBound());
    EXPECT_EQ(0, platform::installedKeyboardHooks());
    EXPECT_EQ(2u, strokeA().size());
}

TEST_F(KeyboardHookTest, BindingAnotherWindowEndsTheOldBinding)
{
    CKeyboardHook::bind(host);
    CKeyboardHook::bind(editor);
    EXPECT_EQ(1, platform::installedKeyboardHooks());
    CKeyboardHook::unbind(host); // not the bound window: nothing changes
    EXPECT_EQ(editor, CKeyboardHook::boundWindow());
    EXPECT_TRUE(CKeyboardHook::isBound());
}

// A system dialog of the editor is a top-level window owned by a hidden owner window, and a prompt
// it opens is owned by the dialog. While either has the keyboard focus its keys reach it, not the
// bound window; the host's window's keys still go to the bound window, and so do the dialog's once
// its owner is removed.
TEST_F(KeyboardHookTest, ADialogOwnersWindowsKeepTheirKeys)
{
    uint32_t error = 0;
    platform::WindowHandle owner = platform::createWindow(className, platform::kExStyleTopmost, platform::kStylePopup,
                                                          300, 200, 0, 0, nullptr, error);
    ASSERT_NE(nullptr, owner);
    platform::WindowHandle dialog =
        platform::createWindow(className, 0, platform::kStylePopup, 300, 200, 300, 200, owner, error);
    ASSERT_NE(nullptr, dialog);
    platform::WindowHandle prompt =
        platform::createWindow(className, 0, platform::kStylePopup, 350, 250, 200, 100, dialog, error);
    ASSERT_NE(nullptr, prompt);
    EXPECT_TRUE(platform::isWindowOwnedBy(prompt, owner));
    EXPECT_FALSE(platform::isWindowOwnedBy(host, owner));
    CKeyboardHook::addDialogOwner(owner);
    CKeyboardHook::bind(editor);

    const auto strokeIn = [&](platform::WindowHandle focus) {
        platform::showWindow(focus, platform::kShow);
        platform::setFocusWindow(focus);
        platform::pumpThreadMessages();
        return strokeA();
    };
    for (const platform::WindowHandle focus : {dialog, prompt}) {
        SCOPED_TRACE(focus == dialog ? "the dialog" : "the dialog's prompt");
        const std::vector<Received> keys = strokeIn(focus);
        ASSERT_EQ(2u, keys.size());
        EXPECT_EQ(focus, keys[0].window);
        EXPECT_EQ(kWmKeyDown, keys[0].message);
        EXPECT_EQ(focus, keys[1].window);
        EXPECT_TRUE(CKeyboardHook::isFocusInDialog());
    }
    const std::vector<Received> hostKeys = strokeIn(host);
    ASSERT_EQ(2u, hostKeys.size());
    EXPECT_EQ(editor, hostKeys[0].window) << "the host's window's keys go to the bound window";
    EXPECT_EQ(CWindowProc::kMessageKeyDown, hostKeys[0].message);

    CKeyboardHook::removeDialogOwner(owner);
    const std::vector<Received> afterRemoval = strokeIn(dialog);
    ASSERT_EQ(2u, afterRemoval.size());
    EXPECT_EQ(editor, afterRemoval[0].window) << "a window of no dialog owner: the bound window's";

    platform::setFocusWindow(host);
    platform::destroyWindow(prompt);
    platform::destroyWindow(dialog);
    platform::destroyWindow(owner);
    platform::pumpThreadMessages();
}

// Only keys taken from the queue are forwarded: a key an application only peeks at comes again.
TEST_F(KeyboardHookTest, OnlyKeysTakenFromTheQueueAreForwarded)
{
    CKeyboardHook::bind(editor);
    received().clear();
    EXPECT_EQ(0, CKeyboardHook::hookProc(platform::kHookNoRemove, kKeyA, 1));
    EXPECT_TRUE(received().empty());
    EXPECT_EQ(1, CKeyboardHook::hookProc(platform::kHookAction, kKeyA, 1));
    EXPECT_EQ(1u, received().size());
}

// A refused hook leaves the window bound without a hook: isBound answers false and the host keeps
// its keys.
TEST_F(KeyboardHookTest, ARefusedHookLeavesTheKeysWithTheHost)
{
    platform::setKeyboardHookRefused(true);
    CKeyboardHook::bind(editor);
    EXPECT_FALSE(CKeyboardHook::isBound());
    EXPECT_EQ(editor, CKeyboardHook::boundWindow());
    const std::vector<Received> keys = strokeA();
    ASSERT_EQ(2u, keys.size());
    EXPECT_EQ(host, keys[0].window);
}

} // namespace
} // namespace qor::test
