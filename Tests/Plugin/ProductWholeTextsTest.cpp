// The texts the product's editor writes, each through the product's own path: the effect from its
// entry point in our test host, the editor from effEditOpen over the module's own description and
// skin, pointer and keys delivered as the windows deliver them.
// - A name typed into the preset manager's name box is kept however the window goes: by its close
//   button or with the whole editor when the host closes it.
#include "ProductEditorTestSupport.h"

#include "TestText.h"

#include "Audio/CAudioPresetBank.h"
#include "Core/Platform/PlatformInput.h"
#include "Core/Platform/PlatformWindow.h"
#include "UI/Presets/CPresetManager.h"
#include "UI/Text/CTextView.h"
#include "UI/Window/CKeyboardHook.h"
#include "UI/Window/CWindowProc.h"
#include "UI/Window/CWindowRenderer.h"

#include <initializer_list>
#include <string>
#include <vector>

namespace qor::test::product_texts {
namespace {

class ProductWholeTextsTest : public ProductEditorClockedTest {
protected:
    static void SetUpTestSuite() { startModule(nullptr, "vst-product-texts"); }

    // Keys as the keyboard hook hands them to the window that holds the key focus.
    static void type(std::initializer_list<int> keys)
    {
        ASSERT_TRUE(CKeyboardHook::isBound()) << "a view holds the keys";
        for (const int key : keys) {
            platform::sendWindowMessage(CKeyboardHook::boundWindow(), CWindowProc::kMessageKeyDown, key, 1);
            platform::sendWindowMessage(CKeyboardHook::boundWindow(), CWindowProc::kMessageKeyUp, key,
                                        intptr_t(1) | intptr_t(0xC0000000u));
            platform::pumpThreadMessages();
        }
    }
    // The preset manager, opened from the main window by its button.
    CPresetManager* openPresetManager()
    {
        CWindowRenderer* window = openWindow(mainWindow(), ".button-row.presets.button");
        return window != nullptr ? dynamic_cast<CPresetManager*>(window->rootView) : nullptr;
    }
    // The names of the user banks as the preset manager keeps them.
    static std::vector<std::string> bankNames(const CPresetManager& manager)
    {
        std::vector<std::string> names;
        for (int i = 0; i < manager.banks.count(); ++i)
            names.push_back(text8(manager.banks.at(i)->name));
        return names;
    }
};

// A new bank's name typed into the box over its row, without Return, is the bank's name once the
// preset manager is gone: closed by its close button, or with the editor that the host closes.
TEST_F(ProductWholeTextsTest, ANameTypedIntoTheNameBoxIsKeptWhenTheWindowGoes)
{
    const struct {
        const char* how;
        bool hostClosesEditor;
        int key; // the name's letter, so that each row's bank has a name of its own
    } rows[] = {
        {"the window's close button", false, 'X'},
        {"the host closes the editor", true, 'Y'},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.how);
        ASSERT_TRUE(host.openEditor()) << host.error();
        settle();
        CPresetManager* manager = openPresetManager();
        ASSERT_NE(nullptr, manager);
        auto* window = dynamic_cast<CWindowRenderer*>(manager->windowObject());
        ASSERT_NE(nullptr, window);
        click(*window, *manager->bankAddButton);
        ASSERT_EQ("", firstLine(window->render()));
        settle();
        ASSERT_FALSE(manager->bankList->editBoxPath.isEmpty()) << "the box opens over the new row";
        ASSERT_NO_FATAL_FAILURE(type({row.key, 'A', 'M', 'E'}));
        const std::string typed = std::string(1, static_cast<char>(row.key + 'a' - 'A')) + "ame";
        if (row.hostClosesEditor) {
            host.closeEditor();
            platform::pumpThreadMessages();
            ASSERT_TRUE(host.openEditor()) << host.error();
            settle();
        } else {
            ASSERT_NO_FATAL_FAILURE(closeWindow(*window));
        }
        // The window opened again reads the banks as they are stored.
        manager = openPresetManager();
        ASSERT_NE(nullptr, manager);
        const std::vector<std::string> names = bankNames(*manager);
        EXPECT_EQ(typed, names.empty() ? "" : names.back());
        host.closeEditor();
        platform::pumpThreadMessages();
    }
    EXPECT_TRUE(fatalWindows().empty());
}

} // namespace
} // namespace qor::test::product_texts
