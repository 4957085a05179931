// The product's preset manager window in an instance as a host opens it: it lists the Session
// Bank's programs and the factory presets from the audio side, a Factory ROM preset saved to a
// file arrives under its request and is written, a preset the instance refuses is reported, a new
// bank's name is offered for editing, a preset added to a user bank is the instance's current state
// under the registry's name and "Preset", and a bank is deleted once the question is confirmed.
#include "VstInstanceTestSupport.h"

#include "LogCapture.h"

#include "Core/StreamTestFolder.h"

#include "Plugin/CAudioWrapperVSTEditor.h"
#include "Plugin/VstEntry.h"

#include "Audio/CAudioPreset.h"
#include "Audio/CAudioPresetBank.h"
#include "Core/CApplicationData.h"
#include "Core/CErrorTrace.h"
#include "Core/CInputStream.h"
#include "Core/CMemoryWriteBuffer.h"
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

// A preset file whose entry the instance cannot load is refused by the audio side when it is
// loaded into the current program, and the window says so; an intact one is taken silently.
TEST_F(ProductPresetManagerTest, APresetTheInstanceRefusesShowsUnsupportedPresetType)
{
    ::streamtest::TestFolder folder("product-presets-refused");
    select(1, 0);
    CAttrMap save;
    save[CString("path")].setFromText(folder.folder().c_str());
    save[CString("filename")].setFromText("intact.cpf");
    ASSERT_EQ(nullptr, manager->runEvent(CString("perform-preset-save"), save));
    pump();
    CAudioPreset preset;
    ASSERT_EQ(nullptr, preset.loadResource(folder.path("intact.cpf")));
    ASSERT_GT(preset.entries.count(), 0);
    const uint8_t damaged = 0xFF;
    for (auto& entry : preset.entries)
        entry.value.assign(&damaged, 1);
    CMemoryWriteBuffer buffer;
    ASSERT_EQ(nullptr, preset.save(buffer));
    CByteBuffer bytes;
    buffer.takeBytes(bytes, true);
    ASSERT_EQ(nullptr, CPresetManager::writeBlockFile(folder.path("damaged.cpf"), bytes, kTagPreset));

    select(0, 0);
    struct Case {
        const char* file;
        const char* message; // of the window that opens; "" for none
    };
    for (const Case& c : {Case{"intact.cpf", ""}, Case{"damaged.cpf", "Unsupported preset type."}}) {
        SCOPED_TRACE(c.file);
        CAttrMap load;
        load[CString("path")].setFromText(folder.folder().c_str());
        load[CString("filename")].setFromText(c.file);
        ASSERT_EQ(nullptr, manager->runEvent(CString("perform-preset-load"), load));
        pump();
        auto* message = dynamic_cast<CWindowRenderer*>(manager->findObjectByPath(manager->popupWindowName));
        if (c.message[0] == 0) {
            EXPECT_EQ(nullptr, message);
            continue;
        }
        ASSERT_NE(nullptr, message);
        EXPECT_EQ(c.message, text(message->rootView->getAttr(CString("title-message"))));
        EXPECT_EQ("Preset file load", text(message->rootView->getAttr(CString("title"))));
    }
}

TEST_F(ProductPresetManagerTest, APresetAddedToAUserBankIsTheCurrentState)
{
    CLogCapture log;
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

    // The delete button asks first; confirming deletes the selected bank.
    auto* deleteButton = dynamic_cast<CView*>(manager->bankDeleteButton);
    ASSERT_NE(nullptr, deleteButton);
    CAttrMap release;
    CErrorTrace* released = deleteButton->runEvent(CString("mouse-release"), release);
    for (int i = 0; released != nullptr && i < released->count(); ++i)
        ADD_FAILURE() << text(released->line(i));
    delete released;
    auto* confirmation = dynamic_cast<CWindowRenderer*>(manager->findObjectByPath(deleteButton->popupWindowName));
    ASSERT_NE(nullptr, confirmation);
    EXPECT_EQ("Are you sure you want to delete selected bank?",
              text(confirmation->rootView->getAttr(CString("title-message"))));
    EXPECT_EQ(bank + 1, manager->banks.count()) << "nothing is deleted before the answer";
    CAttrMap confirm;
    ASSERT_EQ(nullptr, confirmation->rootView->runEvent(CString("popup-result"), confirm));
    pump();
    EXPECT_EQ(bank, manager->banks.count());
    EXPECT_EQ(std::vector<std::string>{}, log.lines) << "the edit boxes of the new bank and preset open without errors";
}

// A stored bank list that cannot be read to its end (three banks announced, two whole): the
// window shows the banks read before the fault, keeps the damaged list as it was under a key of
// its own and says so in its error window, and stores banks again: a bank added then is in the
// stored list with the readable ones, the damaged copy untouched.
TEST_F(ProductPresetManagerTest, ADamagedStoredBankListIsKeptAsideAndShown)
{
    const CString key("shared-banks");
    const CString kept("shared-banks-damaged");
    CByteBuffer before;
    CLocalData.readValue(key, before, kTagPresetList, true);
    CMemoryWriteBuffer out;
    ASSERT_EQ(nullptr, out.writeInt32(3));
    for (const char* name : {"Mine", "Other"}) {
        CAudioPresetBank bank;
        bank.name = CString(name);
        ASSERT_EQ(nullptr, bank.save(out));
    }
    for (const uint8_t byte : {0x7F, 0x00, 0x00})
        ASSERT_EQ(nullptr, out.write(&byte, 1));
    CByteBuffer damaged;
    out.takeBytes(damaged, true);
    COwnedPtrArray<CAudioPresetBank> check;
    CErrorTrace* fault = CPresetManager::parseBankList(damaged, check);
    ASSERT_NE(nullptr, fault) << "the list is damaged";
    delete fault;

    // The window reads the list as it opens.
    CAttrMap toggle;
    toggle[CString("popup-tag")].setFromText("ui:win-preset-manager");
    ASSERT_EQ(nullptr, opener->runEvent(CString("popup-toggle"), toggle));
    pump();
    CLocalData.writeValue(key, damaged, nullptr, kTagPresetList);
    CLogCapture log;
    ASSERT_EQ(nullptr, opener->runEvent(CString("popup-toggle"), toggle));
    auto* renderer = dynamic_cast<CWindowRenderer*>(opener->findObjectByPath(opener->popupWindowName));
    ASSERT_NE(nullptr, renderer);
    manager = dynamic_cast<CPresetManager*>(renderer->rootView);
    ASSERT_NE(nullptr, manager);
    pump();

    ASSERT_GE(manager->banks.count(), 2);
    EXPECT_EQ("Mine", text(manager->banks.at(0)->name));
    EXPECT_EQ("Other", text(manager->banks.at(1)->name));
    CByteBuffer held;
    CLocalData.readValue(kept, held, kTagPresetList, true);
    EXPECT_TRUE(held == damaged) << "the damaged list is kept as it was";
    auto* message = dynamic_cast<CWindowRenderer*>(manager->findObjectByPath(manager->popupWindowName));
    ASSERT_NE(nullptr, message) << "the error window opens";
    EXPECT_EQ("Bank list", text(message->rootView->getAttr(CString("title"))));
    const std::string said = text(message->rootView->getAttr(CString("title-message")));
    EXPECT_NE(std::string::npos, said.find("cannot be read")) << said;
    EXPECT_NE(std::string::npos, said.find(text(CLocalData.perUserFolder()) + "shared-banks-damaged")) << said;

    // A bank added now is stored, with the banks that were readable.
    const int32_t count = manager->banks.count();
    manager->bankList->wrapper->selectedParagraph = count + 1;
    ASSERT_EQ(nullptr, manager->runEvent(CString("bank-add")));
    pump();
    CByteBuffer stored;
    CLocalData.readValue(key, stored, kTagPresetList, true);
    COwnedPtrArray<CAudioPresetBank> storedBanks;
    fault = CPresetManager::parseBankList(stored, storedBanks);
    EXPECT_EQ(nullptr, fault);
    delete fault;
    ASSERT_EQ(count + 1, storedBanks.count());
    EXPECT_EQ("Mine", text(storedBanks.at(0)->name));
    EXPECT_EQ("Other", text(storedBanks.at(1)->name));
    EXPECT_EQ("Bank", text(storedBanks.at(count)->name));
    CLocalData.readValue(kept, held, kTagPresetList, true);
    EXPECT_TRUE(held == damaged) << "the kept copy stays";

    CLocalData.writeValue(key, before, nullptr, kTagPresetList);
    pump();
}

} // namespace
} // namespace qor::test
