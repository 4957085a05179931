// The texts the product's editor writes, each through the product's own path: the effect from its
// entry point in our test host, the editor from effEditOpen over the module's own description and
// skin, pointer and keys delivered as the windows deliver them.
// - A name typed into the preset manager's name box is kept however the window goes: by its close
//   button or with the whole editor when the host closes it.
// - A preset name longer than the preset selector shows stops before the selector's drop-down
//   arrow.
// - A factory preset made the default gives a new instance its first program under its own name,
//   which the preset selector shows as the host does.
#include "ProductEditorTestSupport.h"

#include "TestText.h"

#include "Audio/CAudioPresetBank.h"
#include "Core/CApplicationData.h"
#include "Core/CInputStream.h"
#include "Core/Platform/PlatformInput.h"
#include "Core/Platform/PlatformWindow.h"
#include "UI/Layout/CViewArea.h"
#include "UI/Parameters/CParamBridge.h"
#include "UI/Presets/CPresetManager.h"
#include "UI/Text/CTextParagraph.h"
#include "UI/Text/CTextView.h"
#include "UI/Text/CTextWrapper.h"
#include "UI/Window/CKeyboardHook.h"
#include "UI/Window/CWindowProc.h"
#include "UI/Window/CWindowRenderer.h"

#include <cmath>
#include <cstdint>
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
    // A click on the item of a list of the window whose text is the name.
    void clickItem(CWindowRenderer& window, CTextView& list, const std::string& name)
    {
        ASSERT_NE(nullptr, list.wrapper);
        CTextWrapper& doc = *list.wrapper;
        doc.layout();
        for (int32_t i = 0; i < doc.paragraphCount(); ++i) {
            const CTextParagraph* paragraph = doc.getParagraph(i);
            if (text8(paragraph->text) != name)
                continue;
            const double x = list.totalRect.x + list.totalRect.width / 2.0;
            const double y = list.totalRect.y + doc.borderTop + paragraph->y + paragraph->height / 2.0;
            send(window, "mouse-move", x, y);
            send(window, "mouse-button", x, y, {{"button", 'L'}, {"is-button-down", 1}});
            send(window, "mouse-button", x, y, {{"button", 'L'}, {"is-button-down", 0}});
            clock.at(now += 50);
            settle();
            return;
        }
        ADD_FAILURE() << "no item \"" << name << "\" in " << text8(list.fullName);
    }
    // The preset selector's text in the main window.
    std::string selectorName()
    {
        auto* name = find<CTextView>(mainWindow().rootView, ".button-row.quick-preset-list.button.preset-name");
        return name != nullptr ? text8(name->getAttr(CString("title"))) : "";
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

// The preset selector shows the current program's name left of its drop-down arrow. A name longer
// than that room (a preset manager's name may have 28 letters) shows the letters that fit whole
// before the arrow: the columns from the end of the text's room to the button's right edge look as
// they do with a short name, where only the arrow is drawn there.
TEST_F(ProductWholeTextsTest, ALongPresetNameStopsBeforeTheSelectorsArrow)
{
    ASSERT_TRUE(host.openEditor()) << host.error();
    settle();
    auto* name = find<CTextView>(mainWindow().rootView, ".button-row.quick-preset-list.button.preset-name");
    ASSERT_NE(nullptr, name);
    auto* bridge = find<CParamBridge>(editor().editorRoot(), "ui.preset-name-bridge");
    ASSERT_NE(nullptr, bridge);
    // The middle row of the text line, from the button's left edge to its right edge.
    const auto row = [&](const char* shown) {
        bridge->setValueFromText(0, 0, 0, CString(shown));
        settle();
        EXPECT_EQ(shown, text8(name->getAttr(CString("title"))));
        const int y = static_cast<int>(name->totalRect.y + name->totalRect.height / 2.0);
        const int x0 = static_cast<int>(name->totalRect.x);
        return drawnPixels(mainWindow(), x0, y, static_cast<int>(std::ceil(x0 + name->totalRect.width)), y + 1);
    };
    const std::vector<uint32_t> empty = row("I");
    const std::vector<uint32_t> long_ = row("Wide Stereo Room, Warm Walls");
    ASSERT_EQ(empty.size(), long_.size());
    // The text's room ends at the read-out's inner border, which holds the arrow.
    const int roomEnd =
        static_cast<int>(std::floor(name->totalRect.width - name->area->var(CViewArea::VAR_INNER_RIGHT)));
    int last = -1;
    for (size_t i = 0; i < long_.size(); ++i) {
        if (long_[i] != empty[i])
            last = static_cast<int>(i);
    }
    ASSERT_GE(last, 0) << "the name shows";
    EXPECT_LT(last, roomEnd) << "a letter is drawn in the arrow's room";
}

// A factory preset set as the default in the preset manager (and confirmed) is the first program of
// every new instance, name and all: the host, the preset manager and the main window's preset
// selector name it alike.
TEST_F(ProductWholeTextsTest, AFactoryPresetSetAsDefaultNamesTheFirstProgramOfANewInstance)
{
    const CString key("default-preset");
    CByteBuffer before;
    CLocalData.readValue(key, before, kTagPreset, false);
    ASSERT_TRUE(host.openEditor()) << host.error();
    settle();
    EXPECT_EQ("Default", selectorName()) << "the factory's first program";
    CPresetManager* manager = openPresetManager();
    ASSERT_NE(nullptr, manager);
    auto* window = dynamic_cast<CWindowRenderer*>(manager->windowObject());
    ASSERT_NE(nullptr, window);
    ASSERT_NO_FATAL_FAILURE(clickItem(*window, *manager->bankList, "Factory ROM"));
    ASSERT_NO_FATAL_FAILURE(clickItem(*window, *manager->presetList, "Headphone Monitoring"));
    CWindowRenderer* confirmation = openWindow(*window, ".c.presets.buttons.set-default");
    ASSERT_NE(nullptr, confirmation);
    auto* confirm = find<CView>(confirmation->rootView, ".c.buttons.confirm");
    ASSERT_NE(nullptr, confirm);
    click(*confirmation, *confirm);
    settle();
    host.closeEditor();
    host.close();
    platform::pumpThreadMessages();

    ASSERT_TRUE(host.open(&createVstEffect)) << host.error();
    host.resume();
    char program[64] = {};
    host.dispatch(vst::effGetProgramName, 0, 0, program);
    EXPECT_STREQ("Headphone Monitoring", program);
    ASSERT_TRUE(host.openEditor()) << host.error();
    settle();
    EXPECT_EQ("Headphone Monitoring", selectorName());
    manager = openPresetManager();
    ASSERT_NE(nullptr, manager);
    ASSERT_NE(nullptr, manager->presetList->wrapper);
    EXPECT_EQ("Headphone Monitoring", text8(manager->presetList->wrapper->getParagraph(0)->text))
        << "the Session Bank's first program";
    host.closeEditor();
    CLocalData.writeValue(key, before, nullptr, kTagPreset);
    EXPECT_TRUE(fatalWindows().empty());
}

} // namespace
} // namespace qor::test::product_texts
