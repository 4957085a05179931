// The product's preset manager window in an instance as a host opens it: it lists the Session
// Bank's programs and the factory presets from the audio side, a Factory ROM preset saved to a
// file arrives under its request and is written, a new bank's name is offered for editing, and a
// preset added to a user bank is the instance's current state under the registry's name and
// "Preset".
#include "VstInstanceTestSupport.h"

#include "Core/StreamTestFolder.h"

#include "Plugin/CAudioWrapperVSTEditor.h"
#include "Plugin/VstEntry.h"

#include "Audio/CAudioPreset.h"
#include "Core/CErrorTrace.h"
#include "Core/Platform/PlatformFile.h"
#include "Core/Platform/PlatformWindow.h"
#include "UI/Presets/CPresetManager.h"
#include "UI/Text/CTextView.h"
#include "UI/Window/CWindowRenderer.h"

#include <string>
#include <vector>

namespace qor::test {
namespace {

using namespace qor::vst;
using testhost::TestHost;

std::string text(const CString& s)
{
    std::string out;
    for (int i = 0; i < s.length(); ++i)
        out.push_back(static_cast<char>(s.charAt(i)));
    return out;
}

std::vector<std::string> texts(const CStringArray& list)
{
    std::vector<std::string> out;
    for (int i = 0; i < list.count(); ++i)
        out.push_back(text(list[i]));
    return out;
}

class ProductPresetManagerTest : public VstInstanceTest {
protected:
    static void SetUpTestSuite() { startModule(nullptr, "vst-product-presets"); }
    void SetUp() override
    {
        VstInstanceTest::SetUp();
        ASSERT_TRUE(host.open(&createVstEffect)) << host.error();
        host.resume();
        ASSERT_TRUE(host.openEditor()) << host.error();
        auto* editor = dynamic_cast<CAudioWrapperVSTEditor*>(instance(host).getEditor());
        ASSERT_NE(nullptr, editor);
        opener =
            dynamic_cast<CView*>(editor->editorRoot()->findObjectByPath(CString("ui.main-window.button-row.presets")));
        ASSERT_NE(nullptr, opener);
        CAttrMap args;
        args[CString("popup-tag")].setFromText("ui:win-preset-manager");
        ASSERT_EQ(nullptr, opener->runEvent(CString("popup-toggle"), args));
        auto* renderer =
            dynamic_cast<CWindowRenderer*>(editor->editorRoot()->findObjectByPath(opener->popupWindowName));
        ASSERT_NE(nullptr, renderer);
        manager = dynamic_cast<CPresetManager*>(renderer->rootView);
        ASSERT_NE(nullptr, manager);
    }
    void TearDown() override { host.close(); }

    void pump()
    {
        for (int i = 0; i < 4; ++i) {
            platform::pumpThreadMessages();
            host.idleEditor();
        }
    }
    void select(int32_t bank, int32_t preset)
    {
        manager->bankList->wrapper->selectedParagraph = bank;
        ASSERT_EQ(nullptr, manager->onPresetUpdate());
        manager->presetList->wrapper->selectedParagraph = preset;
    }

    TestHost host;
    CView* opener = nullptr;
    CPresetManager* manager = nullptr;
};

TEST_F(ProductPresetManagerTest, TheWindowListsTheRegistryAndWritesAFactoryPresetWhenItArrives)
{
    EXPECT_NE(-1, manager->registryListenerId);
    ASSERT_FALSE(manager->registryName.isEmpty());
    EXPECT_EQ((std::vector<std::string>{"Default", "Headphone Monitoring", "Hilbert Transformer"}), [&] {
        std::vector<std::string> shown;
        for (const std::string& name : texts(manager->programNames))
            shown.push_back(name.substr(name.find(':') + 1));
        return shown;
    }());
    ASSERT_GE(manager->factoryPresetNames.count(), 2);

    ::streamtest::TestFolder folder("product-presets");
    select(1, 1);
    CAttrMap args;
    args[CString("path")].setFromText(folder.folder().c_str());
    args[CString("filename")].setFromText("factory.cpf");
    ASSERT_EQ(nullptr, manager->runEvent(CString("perform-preset-save"), args));
    pump();
    EXPECT_EQ(0, manager->pendingRequests.count());
    CAudioPreset preset;
    ASSERT_EQ(nullptr, preset.loadResource(folder.path("factory.cpf")));
    EXPECT_EQ(text(manager->factoryPresetNames[1]), text(preset.name));
    EXPECT_GT(preset.entries.count(), 0);
}

TEST_F(ProductPresetManagerTest, APresetAddedToAUserBankIsTheCurrentState)
{
    const int32_t bank = manager->banks.count();
    manager->bankList->wrapper->selectedParagraph = 1;
    ASSERT_EQ(nullptr, manager->runEvent(CString("bank-add")));
    pump();
    ASSERT_EQ(bank + 1, manager->banks.count());
    EXPECT_TRUE(manager->bankList->editBoxRequested != 0 || manager->bankList->editedParagraph == bank + 2)
        << "the new bank's name is offered for editing, the window agreeing";
    select(bank + 2, -1);
    ASSERT_EQ(nullptr, manager->runEvent(CString("preset-add")));
    pump();
    EXPECT_EQ(0, manager->pendingRequests.count());
    ASSERT_EQ(1, manager->banks.at(bank)->count());
    const CAudioPreset* added = manager->banks.at(bank)->at(0);
    CString expected(manager->registryName);
    expected.appendC(":Preset");
    EXPECT_EQ(text(expected), text(added->name));
    EXPECT_GT(added->entries.count(), 0);
}

} // namespace
} // namespace qor::test
