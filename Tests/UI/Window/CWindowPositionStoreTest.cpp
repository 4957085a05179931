// The window position store: the offset from the owner window written after a move and read back
// when the window opens again, in UI-scale units, in the local or the global settings store. The
// windows of Fixtures/Windows.xml at UI scale 2: a main window and popups made from its template.
#include "EditorTestSupport.h"
#include "LogCapture.h"

#include <deque>

namespace qor::test {
namespace {

class WindowPositionStoreTest : public EditorTest {
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        uiScale = 2.0;
        root = build("Windows.xml");
        ASSERT_TRUE(loadErrors.empty()) << loadErrors.front();
        main = find<CWindowRenderer>(root, "ui.main-window.window-renderer");
        opener = find<CView>(root, "ui.main-window.opener");
        ASSERT_NE(nullptr, main);
        ASSERT_TRUE(main->rootView->setAttributeText(CString("window-position-id"), CString("plugin"), true) ==
                    nullptr);
        ASSERT_EQ(std::vector<std::string>{}, takeChain(main->updateActualPosition()));
    }

    // A popup that stores its position under "winpos-plugin-settings", opened at the offset
    // (dx, dy) pixels from the main window's corner unless a stored position moves it.
    CWindowRenderer* popup(double dx, double dy, bool enabled = true, bool global = false, const char* id = "settings")
    {
        CAttrMap& attributes = runtime.emplace_back();
        attributes[CString("window-alignment")].setFromText("bottom");
        attributes[CString("window-x")].setDouble(main->actualX + dx);
        attributes[CString("window-y")].setDouble(main->actualY + dy);
        attributes[CString("is-window-position-stored")].setFromText("true");
        attributes[CString("is-window-position-stored-globally")].setFromText(global ? "true" : "false");
        attributes[CString("is-window-position-storing-enabled")].setFromText(enabled ? "true" : "false");
        attributes[CString("window-position-id")].setFromText(id);
        CView* made = nullptr;
        const std::string name = "popup-" + std::to_string(runtime.size());
        lastErrors = takeChain(
            opener->createChild(made, CString("test-popup"), CString(name.c_str()), true, &attributes, nullptr));
        if (!lastErrors.empty() || made == nullptr)
            return nullptr;
        return find<CWindowRenderer>(made, ".window-renderer");
    }

    static std::string stored(CApplicationData& store, const char* key = "winpos-plugin-settings")
    {
        CString text;
        store.readStringValue(text, CString(key), CString("none"));
        return text8(text);
    }

    CObject* root = nullptr;
    CWindowRenderer* main = nullptr;
    CView* opener = nullptr;
    std::deque<CAttrMap> runtime;
    std::vector<std::string> lastErrors;
};

TEST_F(WindowPositionStoreTest, OffsetsAreStoredInUnitsRoundedHalfAwayFromZero)
{
    struct SCase {
        double dx, dy; // pixels from the owner's corner, at UI scale 2
        const char* text;
    };
    const SCase cases[] = {{5, -5, "3 -3"}, {-15, 40, "-8 20"}, {0, 1, "0 1"}};
    for (const SCase& c : cases) {
        CWindowRenderer* window = popup(c.dx, c.dy);
        ASSERT_NE(nullptr, window) << (lastErrors.empty() ? "" : lastErrors.front());
        ASSERT_TRUE(window->isWindowOpen);
        // Every window starts marked: the first tick stores even an unmoved window; the next one
        // has nothing to do.
        ASSERT_EQ(std::vector<std::string>{}, takeChain(window->onWinposStoreTimer()));
        EXPECT_EQ(c.text, stored(CLocalData)) << c.dx << " " << c.dy;
        EXPECT_FALSE(window->isPositionChanged);
        CLocalData.writeStringValue(CString("winpos-plugin-settings"), CString("untouched"), nullptr);
        ASSERT_EQ(std::vector<std::string>{}, takeChain(window->onWinposStoreTimer()));
        EXPECT_EQ("untouched", stored(CLocalData));
        CObject::destroyTree(window->rootView);
    }
    EXPECT_EQ("none", stored(CGlobalData));
}

TEST_F(WindowPositionStoreTest, StoredTextsRestoreRelativeToTheOwner)
{
    struct SCase {
        const char* text;
        bool restores;
        int32_t dx, dy; // units
    };
    const SCase cases[] = {
        {"-10 20", true, -10, 20}, {"  7   -3 ", true, 7, -3}, {"0x10 $20", true, 16, 32}, {"abc 5", true, 0, 5},
        {"5", false, 0, 0},        {"1 2 3", false, 0, 0},     {"", false, 0, 0},
    };
    for (const SCase& c : cases) {
        CLocalData.writeStringValue(CString("winpos-plugin-settings"), CString(c.text), nullptr);
        CWindowRenderer* window = popup(100, 50);
        ASSERT_NE(nullptr, window) << (lastErrors.empty() ? "" : lastErrors.front());
        const double expectedX = main->actualX + (c.restores ? c.dx * 2.0 : 100);
        const double expectedY = main->actualY + (c.restores ? c.dy * 2.0 : 50);
        EXPECT_EQ(expectedX, window->actualX) << "'" << c.text << "'";
        EXPECT_EQ(expectedY, window->actualY) << "'" << c.text << "'";
        CObject::destroyTree(window->rootView);
    }
}

TEST_F(WindowPositionStoreTest, SwitchedOffStoresButDoesNotRestore)
{
    CLocalData.writeStringValue(CString("winpos-plugin-settings"), CString("30 40"), nullptr);
    CWindowRenderer* window = popup(10, 20, false);
    ASSERT_NE(nullptr, window);
    EXPECT_EQ(main->actualX + 10, window->actualX);
    EXPECT_EQ(main->actualY + 20, window->actualY);
    ASSERT_EQ(std::vector<std::string>{}, takeChain(window->onWinposStoreTimer()));
    EXPECT_EQ("5 10", stored(CLocalData));
}

TEST_F(WindowPositionStoreTest, GlobalStoreAndMissingIds)
{
    CGlobalData.writeStringValue(CString("winpos-plugin-settings"), CString("4 6"), nullptr);
    CWindowRenderer* window = popup(10, 20, true, true);
    ASSERT_NE(nullptr, window);
    EXPECT_EQ(main->actualX + 8, window->actualX);
    ASSERT_EQ(std::vector<std::string>{}, takeChain(window->onWinposStoreTimer()));
    EXPECT_EQ("4 6", stored(CGlobalData));
    EXPECT_EQ("none", stored(CLocalData));

    // No own id: the window does not open while storing is enabled.
    EXPECT_EQ(nullptr, popup(10, 20, true, false, ""));
    ASSERT_FALSE(lastErrors.empty());
    EXPECT_EQ(0u, lastErrors[0].find("Window position ID is empty.")) << lastErrors[0];

    // No owner id: nothing is restored (debug line), and storing writes a key restoring never reads.
    ASSERT_TRUE(main->rootView->setAttributeText(CString("window-position-id"), CString(""), true) == nullptr);
    CLocalData.writeStringValue(CString("winpos--settings"), CString("1 1"), nullptr);
    CLogCapture log;
    CWindowRenderer* orphan = popup(10, 20);
    ASSERT_NE(nullptr, orphan);
    EXPECT_EQ(main->actualX + 10, orphan->actualX);
    bool logged = false;
    for (const std::string& line : log.lines)
        logged = logged || line.rfind("Parent window position ID is empty. // ", 0) == 0;
    EXPECT_TRUE(logged);
    ASSERT_EQ(std::vector<std::string>{}, takeChain(orphan->onWinposStoreTimer()));
    EXPECT_EQ("5 10", stored(CLocalData, "winpos--settings"));
}

} // namespace
} // namespace qor::test
