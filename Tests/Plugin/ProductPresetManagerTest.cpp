// The product's preset manager window in an instance as a host opens it: it lists the programs of
// the Session Bank and the factory presets from the audio side, a Factory ROM preset saved to a
// file arrives under its request and is written, a preset the instance refuses is reported, a new
// bank's name is offered for editing, a preset added to a user bank is the instance's current state
// under the registry's name and "Preset", a bank is deleted once the question is confirmed, and a
// user bank or preset takes a new name by a slow second click, as a user clicks it in the window.
#include "ProductEditorTestSupport.h"
#include "ProductPresetManagerTestSupport.h"

#include "ArmedTimers.h"

#include "LogCapture.h"

#include "Core/StreamTestFolder.h"

#include "Plugin/CAudioWrapperVSTEditor.h"
#include "Plugin/VstEntry.h"

#include "Audio/CAudioPreset.h"
#include "Audio/Link/CAudioInterfaceClient.h"
#include "Audio/CAudioPresetBank.h"
#include "Audio/CAudioPresetBankList.h"
#include "Core/CApplicationData.h"
#include "Core/CEntryScope.h"
#include "Core/CErrorTrace.h"
#include "Core/CInputStream.h"
#include "Core/CMemoryWriteBuffer.h"
#include "Core/CTimer.h"
#include "Core/Platform/PlatformDialogs.h"
#include "Core/Platform/PlatformFile.h"
#include "Core/Platform/PlatformInput.h"
#include "Core/Platform/PlatformWindow.h"
#include "UI/Presets/CFileDialog.h"
#include "UI/Presets/CPresetManager.h"
#include "UI/Presets/CStoredBankList.h"
#include "UI/Text/CTextLine.h"
#include "UI/Text/CTextParagraph.h"
#include "UI/Text/CTextWrapper.h"
#include "UI/Layout/CViewArea.h"
#include "UI/Text/CTextView.h"
#include "UI/Window/CKeyboardHook.h"
#include "UI/Window/CWindowRenderer.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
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

// The texts of a list's paragraphs as it shows them.
std::vector<std::string> paragraphs(CTextView* list)
{
    std::vector<std::string> out;
    list->wrapper->layout();
    for (int32_t i = 0; i < list->wrapper->paragraphCount(); ++i)
        out.push_back(text(list->wrapper->getParagraph(i)->text));
    return out;
}

std::vector<std::string> texts(const CStringArray& list)
{
    std::vector<std::string> out;
    for (int i = 0; i < list.count(); ++i)
        out.push_back(text(list[i]));
    return out;
}

class ProductPresetManagerTest : public PresetManagerWindowTest {
protected:
    static void SetUpTestSuite() { startModule(nullptr, "vst-product-presets"); }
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
        bool behindEdits;    // loaded while an edit of the editor waits to leave
    };
    auto* client =
        dynamic_cast<CAudioInterfaceClient*>(editor->editorRoot()->findObjectByPath(CString("ui.interface-client")));
    ASSERT_NE(nullptr, client);
    for (const Case& c : {Case{"intact.cpf", "", false}, Case{"damaged.cpf", "Unsupported preset type.", false},
                          Case{"damaged.cpf", "Unsupported preset type.", true}}) {
        SCOPED_TRACE(std::string(c.file) + (c.behindEdits ? ", behind an edit" : ""));
        CAttrMap load;
        load[CString("path")].setFromText(folder.folder().c_str());
        load[CString("filename")].setFromText(c.file);
        {
            // Inside the editor's code (a window procedure), as a host that runs the editor in its
            // end edit lets the load come while the edit before it still waits.
            CEntryScope editorCode;
            if (c.behindEdits)
                client->removeUndoData(client->createUndoData(CString("Edit"), false, -1));
            ASSERT_EQ(nullptr, manager->runEvent(CString("perform-preset-load"), load));
            EXPECT_EQ(c.behindEdits, client->hasWaitingCommands());
        }
        pump();
        auto* message = dynamic_cast<CWindowRenderer*>(manager->findObjectByPath(manager->popupWindowName));
        if (c.message[0] == 0) {
            EXPECT_EQ(nullptr, message);
            continue;
        }
        ASSERT_NE(nullptr, message);
        EXPECT_EQ(c.message, text(message->rootView->getAttr(CString("title-message"))));
        EXPECT_EQ("Preset file load", text(message->rootView->getAttr(CString("title"))));
        ASSERT_EQ(nullptr, message->rootView->runEvent(CString("close-window")));
        pump();
        ASSERT_EQ(nullptr, manager->findObjectByPath(manager->popupWindowName)) << "the message closed";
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
    CErrorTrace* fault = CAudioPresetBankList::read(damaged, check);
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
    fault = CAudioPresetBankList::read(stored, storedBanks);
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

// The stored bank list's file cut in the middle while no editor is open (as `head -c` would cut
// it; the process's cache forgotten, as after a new start). The editor's preset selector and the
// preset manager show the banks whose bytes still inflate whole, and the user is told once in the
// editor, in the first view that reads the list: where the file is kept as it was, or that no copy
// could be kept (every key for one taken) and the banks are not stored. Adding a bank then stores
// the list again beside the kept copy, or, without a copy, leaves the cut file as it is; another
// editor tells again. Banks without presets are as small as 8 bytes: a list of four of them cut 6
// bytes into the third holds fewer bytes than 8 per announced bank, and still shows the first two.
TEST_F(ProductPresetManagerTest, AStoredBankListFileCutInTheMiddleIsKeptAsideAndToldOncePerEditor)
{
    const CString key("shared-banks");
    CByteBuffer before;
    CLocalData.readValue(key, before, kTagPresetList, true);
    // Two small banks first, then one whose preset names do not compress: half the file holds the
    // first two whole and cuts the third.
    COwnedPtrArray<CAudioPresetBank> written;
    for (const char* name : {"Mine", "Other", "Big"}) {
        CAudioPresetBank* bank = written.addNew();
        bank->name = CString(name);
        const int presets = bank->name == "Big" ? 24 : 1;
        uint32_t noise = 12345;
        for (int i = 0; i < presets; ++i) {
            CString presetName(manager->registryName);
            presetName.appendChar(':');
            for (int c = 0; c < 20; ++c) {
                noise = noise * 1103515245u + 12345u;
                presetName.appendChar('a' + (noise >> 16) % 26);
            }
            bank->addPreset()->name = presetName;
        }
    }
    CByteBuffer content;
    ASSERT_EQ(nullptr, CAudioPresetBankList::write(written, content));
    const std::string file = text(CLocalData.perUserFolder()) + "shared-banks";
    const auto fileBytes = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    const auto toldLines = [](const CLogCapture& log) {
        int shown = 0;
        for (const std::string& line : log.lines)
            shown += line.rfind("showerror: The stored list of user banks", 0) == 0 ? 1 : 0;
        return shown;
    };

    // Mine, Other, Third and Fourth without presets: 4 + 12 + 13 + 13 + 14 bytes.
    COwnedPtrArray<CAudioPresetBank> small;
    for (const char* name : {"Mine", "Other", "Third", "Fourth"})
        small.addNew()->name = CString(name);
    CByteBuffer smallContent;
    ASSERT_EQ(nullptr, CAudioPresetBankList::write(small, smallContent));
    ASSERT_EQ(56, smallContent.size());
    // The stored block's header and its zlib stream up to the content's first keep bytes: deflated
    // as the store does, flushed to a byte boundary there and cut.
    const auto cutAfter = [](const std::string& stored, const CByteBuffer& list, int keep) {
        z_stream zip{};
        EXPECT_EQ(Z_OK, deflateInit(&zip, Z_DEFAULT_COMPRESSION));
        std::string payload(1024, '\0');
        zip.next_in = const_cast<Bytef*>(list.data());
        zip.avail_in = static_cast<uInt>(keep);
        zip.next_out = reinterpret_cast<Bytef*>(payload.data());
        zip.avail_out = static_cast<uInt>(payload.size());
        EXPECT_EQ(Z_OK, deflate(&zip, Z_SYNC_FLUSH));
        payload.resize(payload.size() - zip.avail_out);
        deflateEnd(&zip);
        return stored.substr(0, 12) + payload;
    };

    struct Case {
        const char* what;
        bool copySlotsTaken; // every key for a copy holds another list
        bool presetLess;     // the four banks without presets, cut 6 bytes into Third
    };
    // The case without a copy comes last: its cut file stays for the editor opened after the loop.
    for (const Case& c :
         {Case{"a copy is kept", false, false}, Case{"banks without presets cut 6 bytes into the third", false, true},
          Case{"no copy can be kept", true, false}}) {
        SCOPED_TRACE(c.what);
        host.closeEditor();
        manager = nullptr;
        for (int copy = 1; copy <= CStoredBankList::kMaxKeptCopies; ++copy) {
            const std::string path = text(CLocalData.perUserFolder()) + text(CStoredBankList::copyName(key, copy));
            std::remove(path.c_str());
            if (c.copySlotsTaken)
                CLocalData.writeValue(CStoredBankList::copyName(key, copy), content, nullptr, kTagPresetList);
        }
        CLocalData.writeValue(key, c.presetLess ? smallContent : content, nullptr, kTagPresetList);
        const std::string whole = fileBytes(file);
        ASSERT_GT(whole.size(), c.presetLess ? 12u : 100u);
        const std::string cut =
            c.presetLess ? cutAfter(whole, smallContent, 4 + 12 + 13 + 6) : whole.substr(0, whole.size() / 2);
        if (c.presetLess) {
            CByteBuffer block;
            block.assign(reinterpret_cast<const uint8_t*>(cut.data()), static_cast<int>(cut.size()));
            CByteBuffer salvaged;
            CAudioPresetBankList::salvage(block, salvaged);
            ASSERT_EQ(4 + 12 + 13 + 6, salvaged.size()) << "the cut ends 6 bytes into Third";
        }
        {
            std::ofstream out(file, std::ios::binary | std::ios::trunc);
            out << cut;
        }
        settings->forgetCaches();

        CLogCapture log;
        ASSERT_TRUE(host.openEditor()) << host.error();
        pump();
        auto* editor = dynamic_cast<CAudioWrapperVSTEditor*>(instance(host).getEditor());
        ASSERT_NE(nullptr, editor);
        auto* selector = dynamic_cast<CView*>(
            editor->editorRoot()->findObjectByPath(CString("ui.main-window.button-row.quick-preset-list.button")));
        ASSERT_NE(nullptr, selector);
        // The selector read the list as the editor opened, and says so.
        auto* message = dynamic_cast<CWindowRenderer*>(selector->findObjectByPath(selector->popupWindowName));
        ASSERT_NE(nullptr, message) << "the error window opens";
        EXPECT_EQ("Bank list", text(message->rootView->getAttr(CString("title"))));
        const std::string said = text(message->rootView->getAttr(CString("title-message")));
        EXPECT_NE(std::string::npos, said.find("cannot be read")) << said;
        const std::string copyPath = text(CLocalData.perUserFolder()) + "shared-banks-damaged";
        if (c.copySlotsTaken) {
            EXPECT_NE(std::string::npos, said.find("could not be kept aside")) << said;
        } else {
            EXPECT_NE(std::string::npos, said.find(copyPath)) << said;
            EXPECT_EQ(cut, fileBytes(copyPath)) << "the file is kept as it was";
        }
        ASSERT_EQ(nullptr, message->runEvent(CString("close-window")));
        pump();

        // The selector's list shows the banks read whole.
        CAttrMap press;
        ASSERT_EQ(nullptr, selector->runEvent(CString("mouse-press"), press));
        auto* listWindow = dynamic_cast<CWindowRenderer*>(selector->findObjectByPath(selector->popupWindowName));
        ASSERT_NE(nullptr, listWindow);
        auto* list = dynamic_cast<CTextView*>(listWindow->parent->findChild(CString("list")));
        ASSERT_NE(nullptr, list);
        EXPECT_EQ((std::vector<std::string>{"Session Bank", "Factory ROM", "Mine", "Other"}), paragraphs(list));
        ASSERT_EQ(nullptr, listWindow->runEvent(CString("close-window")));
        pump();

        // The manager shows them too, and says nothing more; nor when it opens again.
        for (int opening = 0; opening < 2; ++opening) {
            CAttrMap toggle;
            toggle[CString("popup-tag")].setFromText("ui:win-preset-manager");
            opener = dynamic_cast<CView*>(
                editor->editorRoot()->findObjectByPath(CString("ui.main-window.button-row.presets")));
            ASSERT_NE(nullptr, opener);
            if (opening == 1) {
                ASSERT_EQ(nullptr, opener->runEvent(CString("popup-toggle"), toggle)) << "closes";
            }
            ASSERT_EQ(nullptr, opener->runEvent(CString("popup-toggle"), toggle));
            auto* renderer = dynamic_cast<CWindowRenderer*>(opener->findObjectByPath(opener->popupWindowName));
            ASSERT_NE(nullptr, renderer);
            manager = dynamic_cast<CPresetManager*>(renderer->rootView);
            ASSERT_NE(nullptr, manager);
            pump();
            EXPECT_EQ((std::vector<std::string>{"Session Bank", "Factory ROM", "Mine", "Other"}),
                      paragraphs(manager->bankList));
        }

        // An edit: stored beside the copy, or refused without one.
        manager->bankList->wrapper->selectedParagraph = 3;
        ASSERT_EQ(nullptr, manager->runEvent(CString("bank-add")));
        pump();
        EXPECT_EQ(1, toldLines(log)) << "told once in the editor";
        if (c.copySlotsTaken) {
            EXPECT_EQ(cut, fileBytes(file)) << "the cut file is not written over";
        } else {
            CByteBuffer stored;
            CLocalData.readValue(key, stored, kTagPresetList, true);
            COwnedPtrArray<CAudioPresetBank> storedBanks;
            CErrorTrace* fault = CAudioPresetBankList::read(stored, storedBanks);
            EXPECT_EQ(nullptr, fault);
            delete fault;
            std::vector<std::string> names;
            for (int i = 0; i < storedBanks.count(); ++i)
                names.push_back(text(storedBanks.at(i)->name));
            EXPECT_EQ((std::vector<std::string>{"Mine", "Other", "Bank"}), names);
            EXPECT_EQ(cut, fileBytes(copyPath)) << "the copy stays";
        }
    }
    // Another editor on the list that still cannot be read tells again, once.
    {
        CLogCapture log;
        host.closeEditor();
        manager = nullptr;
        ASSERT_TRUE(host.openEditor()) << host.error();
        pump();
        EXPECT_EQ(1, toldLines(log));
    }
    for (int copy = 1; copy <= CStoredBankList::kMaxKeptCopies; ++copy)
        std::remove((text(CLocalData.perUserFolder()) + text(CStoredBankList::copyName(key, copy))).c_str());
    CLocalData.writeValue(key, before, nullptr, kTagPresetList);
    pump();
}

// A new bank or preset takes the name the user types into the box that opens over its row: on the
// keyboard (each key as the keyboard hook hands it to the window, Return) or on the on-screen keys
// ("OK").
TEST_F(ProductPresetManagerTest, ANewBankOrPresetTakesTheNameTyped)
{
    auto* editor = dynamic_cast<CAudioWrapperVSTEditor*>(instance(host).getEditor());
    ASSERT_NE(nullptr, editor);
    struct Case {
        const char* what;
        bool preset;   // the preset list's "+", else the bank list's
        bool onScreen; // the on-screen keys, else the keyboard
    };
    const Case cases[] = {
        {"bank, keyboard", false, false},
        {"bank, on-screen keys", false, true},
        {"preset, keyboard", true, false},
        {"preset, on-screen keys", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CView* add = c.preset ? manager->presetAddButton : manager->bankAddButton;
        CTextView* list = c.preset ? manager->presetList : manager->bankList;
        ASSERT_NE(nullptr, add);
        if (c.preset)
            select(2, -1);
        CAttrMap release;
        ASSERT_EQ(nullptr, add->runEvent(CString("mouse-release"), release));
        ASSERT_NO_FATAL_FAILURE(render());
        ASSERT_FALSE(list->editBoxPath.isEmpty()) << "the box opens over the new row";
        CString readout(list->editBoxPath);
        readout.appendC(".readout");
        auto* box = dynamic_cast<CTextView*>(manager->findObjectByPath(readout));
        ASSERT_NE(nullptr, box);
        if (c.onScreen) {
            auto* keyboard = box->popupWindowName.isEmpty()
                                 ? nullptr
                                 : dynamic_cast<CWindowRenderer*>(box->findObjectByPath(box->popupWindowName));
            ASSERT_NE(nullptr, keyboard) << "the on-screen keyboard opens";
            // CAPS starts active: "M", then lower case.
            for (const char* key : {"alpha.m", "alpha.caps", "alpha.i", "alpha.n", "alpha.e", "special.ok"}) {
                auto* view = dynamic_cast<CView*>(
                    keyboard->rootView->findObjectByPath(CString((std::string(".main.") + key).c_str())));
                ASSERT_NE(nullptr, view) << key;
                CAttrMap up;
                ASSERT_EQ(nullptr, view->runEvent(CString("mouse-release"), up)) << key;
                pump();
            }
        } else {
            // Each key as the keyboard hook hands it to the window that holds the key focus.
            ASSERT_TRUE(CKeyboardHook::isBound()) << "the box holds the keys";
            for (const int key : {int('M'), int('I'), int('N'), int('E'), platform::kKeyReturn}) {
                pressKey(key);
                pump();
            }
        }
        ASSERT_NO_FATAL_FAILURE(render());
        const bool onScreen = c.onScreen;
        const std::string expected = onScreen ? "Mine" : "mine";
        if (c.preset) {
            const CAudioPresetBank* bank = manager->banks.at(0);
            ASSERT_GE(bank->count(), 1);
            std::vector<std::string> names;
            for (int i = 0; i < bank->count(); ++i)
                names.push_back(text(CPresetManager::displayName(bank->at(i)->name)));
            EXPECT_NE(names.end(), std::find(names.begin(), names.end(), expected)) << "the preset is named";
        } else {
            EXPECT_EQ(expected, text(manager->banks.at(manager->banks.count() - 1)->name)) << "the bank is named";
        }
        EXPECT_NE(std::string::npos,
                  [&] {
                      std::string all;
                      for (const std::string& p : paragraphs(list))
                          all += p + "|";
                      return all;
                  }()
                      .find(expected))
            << "the list shows the name";
    }
}

// A spreadsheet column pasted with Ctrl+V into the name box of a new bank (keys as the keyboard
// hook hands them to the window, Ctrl held): the box takes the column at once, Return names the
// bank, and the editor goes on as before.
bool onlyControlHeld(int virtualKey)
{
    return virtualKey == platform::kKeyControl;
}

TEST_F(ProductPresetManagerTest, AColumnPastedIntoANewBanksNameBox)
{
    std::string column;
    for (int i = 0; i < 20000; ++i)
        column += "Row " + std::to_string(i) + "\r\n";
    CString(column.c_str()).copyToClipboard();
    CAttrMap release;
    ASSERT_EQ(nullptr, manager->bankAddButton->runEvent(CString("mouse-release"), release));
    ASSERT_NO_FATAL_FAILURE(render());
    ASSERT_FALSE(manager->bankList->editBoxPath.isEmpty()) << "the box opens over the new row";
    CString readout(manager->bankList->editBoxPath);
    readout.appendC(".readout");
    auto* box = dynamic_cast<CTextView*>(manager->findObjectByPath(readout));
    ASSERT_NE(nullptr, box);
    ASSERT_TRUE(CKeyboardHook::isBound()) << "the box holds the keys";
    platform::setKeyStateHook(onlyControlHeld);
    pressKey('V');
    platform::setKeyStateHook(nullptr);
    pump();
    ASSERT_NE(nullptr, box->wrapper);
    ASSERT_EQ(20000, box->wrapper->paragraphCount()) << "the box holds the column";
    EXPECT_EQ("Row 1", text(box->wrapper->getParagraph(1)->text));
    EXPECT_EQ("Row 19999", text(box->wrapper->getParagraph(19999)->text));
    pressKey(platform::kKeyReturn);
    pump();
    EXPECT_EQ("Row 0", text(manager->banks.at(manager->banks.count() - 1)->name)) << "the bank is named";
}

// What the hand does while a file dialog stands in for the system's (the user then cancels it).
std::function<void()> g_inDialog;
int g_dialogsShown = 0;

bool runHandThenCancel(platform::FileDialogParams&)
{
    ++g_dialogsShown;
    if (g_inDialog)
        g_inDialog();
    return false;
}

// The preset manager as a user works it in its window: pointer input through the window's own
// messages, the UI clock and the platform timers on the test's clock.
class ProductPresetManagerRenameTest : public ProductEditorClockedTest {
protected:
    static void SetUpTestSuite() { startModule(nullptr, "vst-product-presets-rename"); }
    void SetUp() override
    {
        armedTimers() = ArmedTimers{};
        platform::setWindowTimerHook(recordTimer);
        ProductEditorClockedTest::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(host.openEditor()) << host.error();
        settle();
        window = openWindow(mainWindow(), ".button-row.presets.button");
        ASSERT_NE(nullptr, window);
        manager = dynamic_cast<CPresetManager*>(window->rootView);
        ASSERT_NE(nullptr, manager);
        ASSERT_TRUE(manager->bankList != nullptr && manager->presetList != nullptr);
    }
    void TearDown() override
    {
        g_inDialog = nullptr;
        platform::setFileDialogRunner(nullptr);
        ProductEditorClockedTest::TearDown();
        platform::setWindowTimerHook(nullptr);
    }

    // The clock runs on by that many milliseconds, in steps of 10: at each step the platform timers
    // that came due tick, earliest first, as the system's timer messages would come, and what they
    // set off settles.
    void wait(uint64_t milliseconds)
    {
        ArmedTimers& timers = armedTimers();
        const uint64_t end = now + milliseconds;
        while (now < end) {
            now = std::min(end, now + 10);
            clock.at(now);
            timers.nowMs = now;
            for (;;) {
                auto due = timers.armed.end();
                for (auto it = timers.armed.begin(); it != timers.armed.end(); ++it) {
                    if (it->second.dueMs <= now && (due == timers.armed.end() || it->second.dueMs < due->second.dueMs))
                        due = it;
                }
                if (due == timers.armed.end())
                    break;
                const auto key = due->first;
                due->second.dueMs = now + due->second.elapseMs;
                CTimer::timerWindowProc(key.first, platform::kMessageTimer, key.second, 0);
            }
            settle();
        }
    }

    // The window point (window pixels) over the middle of paragraph i of a list.
    static std::pair<double, double> pointOf(CTextView* list, int32_t i)
    {
        list->wrapper->layout();
        const CTextLine* line = list->wrapper->getParagraph(i)->line(0);
        return {list->totalRect.x + 20.0, list->totalRect.y + line->y + line->height / 2.0};
    }
    // The pointer comes onto paragraph i of a list from beside the list, as a hand moves it.
    void pointAt(CTextView* list, int32_t i)
    {
        const auto [x, y] = pointOf(list, i);
        send(*window, "mouse-move", list->totalRect.x - 4.0, y);
        send(*window, "mouse-move", x - 2.0, y);
        send(*window, "mouse-move", x, y);
    }
    // A left click where the pointer is; a double click when double.
    void clickHere(CTextView* list, int32_t i, bool isDouble = false)
    {
        const auto [x, y] = pointOf(list, i);
        send(*window, "mouse-button", x, y, {{"button", 'L'}, {"is-button-down", 1}, {"is-button-l", 1}});
        send(*window, "mouse-button", x, y, {{"button", 'L'}, {"is-button-down", 0}});
        if (!isDouble)
            return;
        send(*window, "mouse-button", x, y,
             {{"button", 'L'}, {"is-button-down", 1}, {"is-button-l", 1}, {"is-double-click", 1}});
        send(*window, "mouse-button", x, y, {{"button", 'L'}, {"is-button-down", 0}});
    }
    // The name box's text view over a list, or null when none is open.
    CTextView* nameBox(CTextView* list)
    {
        if (list->editBoxPath.isEmpty())
            return nullptr;
        CString readout(list->editBoxPath);
        readout.appendC(".readout");
        return dynamic_cast<CTextView*>(manager->findObjectByPath(readout));
    }
    // The on-screen keyboard window of a name box, or null.
    static CWindowRenderer* keyboardOf(CTextView* box)
    {
        return box == nullptr || box->popupWindowName.isEmpty()
                   ? nullptr
                   : dynamic_cast<CWindowRenderer*>(box->findObjectByPath(box->popupWindowName));
    }
    // The entry's name as the list shows it and as it is kept: the bank's, or the preset's in
    // the selected user bank.
    std::string storedName(bool preset, int32_t i)
    {
        if (!preset)
            return text(manager->banks.at(i - 2)->name);
        const CAudioPresetBank* bank = manager->banks.at(manager->bankList->wrapper->selectedParagraph - 2);
        return text(CPresetManager::displayName(bank->at(i)->name));
    }

    // The entry a rename starts from, selected: the Session Bank's first preset, or a new user bank
    // named "keep"; entry is its row.
    void selectEntryToRename(bool preset, int32_t& entry)
    {
        CTextView* list = preset ? manager->presetList : manager->bankList;
        entry = 0;
        if (preset) {
            // The Session Bank and its first preset selected.
            pointAt(manager->bankList, 0);
            clickHere(manager->bankList, 0);
            wait(1500);
            if (list->wrapper->selectedParagraph != 0) {
                pointAt(list, 0);
                clickHere(list, 0);
                wait(1500);
            }
        } else {
            // A new user bank, named.
            click(*window, *manager->bankAddButton);
            wait(100);
            ASSERT_NE(nullptr, nameBox(list)) << "the new bank's name box opens";
            ASSERT_NO_FATAL_FAILURE(typeKeys({'K', 'E', 'E', 'P', platform::kKeyReturn}));
            wait(100);
            entry = list->wrapper->selectedParagraph;
        }
        ASSERT_EQ(entry, list->wrapper->selectedParagraph);
    }

    // What a Load clicked while a rename of the list's entry waits leaves: the dialog opened, with no
    // name box and nothing of the editor holding the keys while it was up (what the hand inside it
    // saw), none after it, and the entry's name as before; a box left open is closed by Escape.
    void expectNoRenameUnderTheDialog(CTextView* list, int32_t entry, const std::string& before, bool boxInDialog,
                                      bool keysHeldInDialog)
    {
        EXPECT_EQ(1, g_dialogsShown) << "the dialog opened";
        EXPECT_FALSE(boxInDialog) << "no name box opens while the dialog is up";
        EXPECT_FALSE(keysHeldInDialog) << "nothing of the editor holds the keys while the dialog is up";
        wait(1000);
        EXPECT_EQ(nullptr, nameBox(list)) << "nor after the dialog";
        EXPECT_FALSE(CKeyboardHook::isBound());
        EXPECT_EQ(before, paragraphs(list)[entry]) << "the name stays";
        EXPECT_EQ(0, CFileDialog::processDialogs().dialogCount());
        if (nameBox(list) != nullptr) {
            ASSERT_NO_FATAL_FAILURE(typeKeys({platform::kKeyEscape}));
            wait(100);
        }
    }

    CWindowRenderer* window = nullptr;
    CPresetManager* manager = nullptr;
};

// A user bank or preset, just added and named, takes another name by a slow second click on it:
// the box opens half a second after the click with the whole name selected and the on-screen keys
// beside it; Return stores the typed name, Escape keeps the old one, and a double click opens no
// box. An edit ended by a key leaves the next click its own, also one that comes without a move of
// the pointer; a click on the list that ends an edit opens no box again. The Session Bank's, the
// Factory ROM's and the factory presets' names open no box.
TEST_F(ProductPresetManagerRenameTest, AUserBankOrPresetIsRenamedByASlowSecondClick)
{
    for (const bool preset : {false, true}) {
        SCOPED_TRACE(preset ? "preset" : "bank");
        CTextView* list = preset ? manager->presetList : manager->bankList;
        // "+" under the list, the name typed into the box that opens over the new entry.
        click(*window, preset ? *manager->presetAddButton : *manager->bankAddButton);
        wait(100);
        ASSERT_NE(nullptr, nameBox(list)) << "the new entry's name box opens";
        ASSERT_NO_FATAL_FAILURE(typeKeys({'T', 'M', 'P', platform::kKeyReturn}));
        wait(100);
        ASSERT_EQ(nullptr, nameBox(list));
        const int32_t entry = list->wrapper->selectedParagraph;
        ASSERT_GE(entry, preset ? 0 : 2);
        ASSERT_EQ("tmp", storedName(preset, entry));

        // The pointer onto the selected entry and one click.
        pointAt(list, entry);
        ASSERT_EQ(entry, list->wrapper->hoverParagraph) << "the pointer is over the entry";
        clickHere(list, entry);
        wait(100);
        EXPECT_EQ(nullptr, nameBox(list)) << "not before half a second";
        wait(500);
        ASSERT_NE(nullptr, nameBox(list)) << "half a second after the click on the selected entry";
        EXPECT_NE(nullptr, keyboardOf(nameBox(list))) << "the on-screen keys open beside the box";
        // The whole name is selected: what is typed replaces it.
        ASSERT_NO_FATAL_FAILURE(typeKeys({'S', 'N', 'A', 'P', platform::kKeyReturn}));
        wait(100);
        EXPECT_EQ(nullptr, nameBox(list));
        EXPECT_EQ("snap", storedName(preset, entry));
        EXPECT_EQ("snap", paragraphs(list)[entry]);

        // The box cleared the hover; a click where the pointer still is counts all the same.
        clickHere(list, entry);
        wait(600);
        ASSERT_NE(nullptr, nameBox(list)) << "a click without a move";
        // Escape keeps the name.
        ASSERT_NO_FATAL_FAILURE(typeKeys({'X', platform::kKeyEscape}));
        wait(100);
        EXPECT_EQ(nullptr, nameBox(list));
        EXPECT_EQ("snap", storedName(preset, entry));

        // A click on the entry beside the open box ends the edit; its release opens no box again.
        clickHere(list, entry);
        wait(600);
        ASSERT_NE(nullptr, nameBox(list));
        const double besideX = list->totalRect.x + list->totalRect.width - 24.0;
        const double entryY = pointOf(list, entry).second;
        send(*window, "mouse-move", besideX, entryY);
        send(*window, "mouse-button", besideX, entryY, {{"button", 'L'}, {"is-button-down", 1}, {"is-button-l", 1}});
        EXPECT_EQ(nullptr, nameBox(list)) << "the press ends the edit";
        send(*window, "mouse-button", besideX, entryY, {{"button", 'L'}, {"is-button-down", 0}});
        wait(1500);
        EXPECT_EQ(nullptr, nameBox(list)) << "the release of the press that ended the edit";
        EXPECT_EQ("snap", storedName(preset, entry));

        // A double click, whose first release would start the half second, opens none.
        pointAt(list, entry);
        clickHere(list, entry, true);
        wait(1500);
        EXPECT_EQ(nullptr, nameBox(list)) << "a double click";
    }

    const struct {
        const char* what;
        int32_t bank;
        int32_t preset; // -1: the bank's own entry
    } fixedNames[] = {
        {"Session Bank", 0, -1},
        {"Factory ROM", 1, -1},
        {"a factory preset", 1, 1},
    };
    for (const auto& c : fixedNames) {
        SCOPED_TRACE(c.what);
        const bool preset = c.preset >= 0;
        CTextView* list = preset ? manager->presetList : manager->bankList;
        const int32_t entry = preset ? c.preset : c.bank;
        if (preset) {
            pointAt(manager->bankList, c.bank);
            clickHere(manager->bankList, c.bank);
            wait(100);
        }
        pointAt(list, entry);
        clickHere(list, entry);
        wait(1500);
        ASSERT_EQ(entry, list->wrapper->selectedParagraph);
        clickHere(list, entry);
        wait(1500);
        EXPECT_EQ(nullptr, nameBox(list));
    }
    EXPECT_TRUE(fatalWindows().empty());
}

// A press that ends a name edit and whose release the list never gets, and a press on the other
// list that ends it, leave the list's next slow second click its own: the box opens half a second
// after it, for the bank list and for the preset list alike.
TEST_F(ProductPresetManagerRenameTest, AnEditEndedElsewhereLeavesTheNextSlowSecondClickItsOwn)
{
    enum class Ending {
        DraggedOff,     // a press on the list beside the box, dragged off the list and released there:
                        // the window cancels the list's press
        OnTheOtherList, // a press and its release below the other list's entries
    };
    const struct {
        const char* what;
        bool preset; // the preset list, else the bank list
        Ending ending;
    } cases[] = {
        {"bank list, a press dragged off it", false, Ending::DraggedOff},
        {"bank list, a click on the preset list", false, Ending::OnTheOtherList},
        {"preset list, a press dragged off it", true, Ending::DraggedOff},
        {"preset list, a click on the bank list", true, Ending::OnTheOtherList},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CTextView* list = c.preset ? manager->presetList : manager->bankList;
        CTextView* other = c.preset ? manager->bankList : manager->presetList;
        // A new entry, named, and a slow second click on it: the box is open.
        click(*window, c.preset ? *manager->presetAddButton : *manager->bankAddButton);
        wait(100);
        ASSERT_NE(nullptr, nameBox(list)) << "the new entry's name box opens";
        ASSERT_NO_FATAL_FAILURE(typeKeys({'T', 'M', 'P', platform::kKeyReturn}));
        wait(100);
        const int32_t entry = list->wrapper->selectedParagraph;
        ASSERT_GE(entry, 0);
        if (c.ending == Ending::OnTheOtherList && other->isDisabledInTree()) {
            // The preset list of a bank without presets takes no press: the bank gets one.
            click(*window, *manager->presetAddButton);
            wait(100);
            ASSERT_NE(nullptr, nameBox(other));
            ASSERT_NO_FATAL_FAILURE(typeKeys({'P', platform::kKeyReturn}));
            wait(100);
            ASSERT_FALSE(other->isDisabledInTree());
        }
        pointAt(list, entry);
        clickHere(list, entry);
        wait(600);
        ASSERT_NE(nullptr, nameBox(list)) << "the slow second click opens the box";

        if (c.ending == Ending::DraggedOff) {
            const double besideX = list->totalRect.x + list->totalRect.width - 24.0;
            const double entryY = pointOf(list, entry).second;
            const double offX = list->totalRect.x + list->totalRect.width / 2.0;
            const double offY = list->totalRect.y + list->totalRect.height + 30.0;
            send(*window, "mouse-move", besideX, entryY);
            send(*window, "mouse-button", besideX, entryY,
                 {{"button", 'L'}, {"is-button-down", 1}, {"is-button-l", 1}});
            EXPECT_EQ(nullptr, nameBox(list)) << "the press ends the edit";
            send(*window, "mouse-move", offX, offY, {{"is-button-l", 1}});
            send(*window, "mouse-button", offX, offY, {{"button", 'L'}, {"is-button-down", 0}});
        } else {
            other->wrapper->layout();
            const double x = other->totalRect.x + 20.0;
            const double y = other->totalRect.y + other->totalRect.height - 10.0;
            ASSERT_TRUE(other->wrapper->isInertAt(20.0, other->totalRect.height - 10.0)) << "below its entries";
            send(*window, "mouse-move", x, y);
            send(*window, "mouse-button", x, y, {{"button", 'L'}, {"is-button-down", 1}, {"is-button-l", 1}});
            EXPECT_EQ(nullptr, nameBox(list)) << "the press ends the edit";
            send(*window, "mouse-button", x, y, {{"button", 'L'}, {"is-button-down", 0}});
        }
        wait(1500);
        ASSERT_EQ(nullptr, nameBox(list));
        EXPECT_EQ("tmp", storedName(c.preset, entry)) << "the name stays";

        // The next slow second click on the entry opens the box.
        pointAt(list, entry);
        clickHere(list, entry);
        wait(600);
        EXPECT_NE(nullptr, nameBox(list)) << "the next slow second click";
        if (nameBox(list) != nullptr) {
            ASSERT_NO_FATAL_FAILURE(typeKeys({platform::kKeyEscape}));
            wait(100);
        }
    }
    EXPECT_TRUE(fatalWindows().empty());
}

// A rename that only waits does not start while a file dialog of the editor is up: a slow second
// click on the selected entry and, within the half second, the list's Load (the preset's or the
// bank's); the same dialog cancelled at once, before the half second is up; and a slow second click
// on the selected entry while the dialog is open. No name box opens and nothing holds the keys
// while the dialog is open, nor after it; the name stays. The Session Bank's preset first, as the
// user finds the manager, then a user bank.
TEST_F(ProductPresetManagerRenameTest, ARenameThatOnlyWaitsDoesNotStartWhileAFileDialogIsUp)
{
    enum class Order {
        LoadWithinTheHalfSecond, // the second click, 100 ms later Load; the hand waits in the dialog
        DialogCancelledAtOnce,   // the same, the dialog cancelled at once; the hand waits after it
        SecondClickInsideDialog, // Load first, the second click while the dialog is open
    };
    const struct {
        const char* what;
        bool preset; // the preset list and preset Load, else the bank list and bank Load
        Order order;
    } cases[] = {
        {"Session Bank's preset, Load within the half second", true, Order::LoadWithinTheHalfSecond},
        {"Session Bank's preset, the dialog cancelled at once", true, Order::DialogCancelledAtOnce},
        {"Session Bank's preset, the second click inside the dialog", true, Order::SecondClickInsideDialog},
        {"user bank, Load within the half second", false, Order::LoadWithinTheHalfSecond},
        {"user bank, the dialog cancelled at once", false, Order::DialogCancelledAtOnce},
        {"user bank, the second click inside the dialog", false, Order::SecondClickInsideDialog},
    };
    platform::setFileDialogRunner(runHandThenCancel);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CTextView* list = c.preset ? manager->presetList : manager->bankList;
        CView* load = c.preset ? manager->presetLoadButton : manager->bankLoadButton;
        ASSERT_NE(nullptr, load);
        int32_t entry = 0;
        ASSERT_NO_FATAL_FAILURE(selectEntryToRename(c.preset, entry));
        ASSERT_EQ(nullptr, nameBox(list));
        const std::string before = paragraphs(list)[entry];

        bool boxInDialog = false;
        bool keysHeldInDialog = false;
        g_dialogsShown = 0;
        g_inDialog = [&] {
            if (c.order == Order::DialogCancelledAtOnce)
                return;
            if (c.order == Order::SecondClickInsideDialog) {
                pointAt(list, entry);
                clickHere(list, entry);
            }
            wait(600);
            boxInDialog = nameBox(list) != nullptr;
            keysHeldInDialog = CKeyboardHook::isBound();
        };
        if (c.order != Order::SecondClickInsideDialog) {
            pointAt(list, entry);
            clickHere(list, entry);
            wait(100);
        }
        click(*window, *load);
        wait(100);
        ASSERT_NO_FATAL_FAILURE(expectNoRenameUnderTheDialog(list, entry, before, boxInDialog, keysHeldInDialog));
        g_inDialog = nullptr;

        // Without a dialog the next slow second click renames as before.
        pointAt(list, entry);
        clickHere(list, entry);
        wait(600);
        EXPECT_NE(nullptr, nameBox(list)) << "the next slow second click opens the box";
        if (nameBox(list) != nullptr) {
            ASSERT_NO_FATAL_FAILURE(typeKeys({platform::kKeyEscape}));
            wait(100);
        }
    }
    EXPECT_TRUE(fatalWindows().empty());
}

// A slow second click on the selected entry and the list's Load that many milliseconds later, on
// both sides of the half second: before it, as it falls due, while the box it asked for waits for
// the window's next pass, and after the box has opened. Whatever the timing no name box opens while
// the dialog is up and nothing of the editor holds the keys; what the user types into the dialog
// goes to the dialog, and the name stays. The Session Bank's "Default" and a user bank.
TEST_F(ProductPresetManagerRenameTest, NoNameBoxOpensUnderTheDialogWhateverTheLoadClicksTiming)
{
    const uint64_t delays[] = {480, 495, 500, 503, 510, 521, 525, 560};
    platform::setFileDialogRunner(runHandThenCancel);
    for (const bool preset : {true, false}) {
        CTextView* list = preset ? manager->presetList : manager->bankList;
        CView* load = preset ? manager->presetLoadButton : manager->bankLoadButton;
        ASSERT_NE(nullptr, load);
        int32_t entry = 0;
        ASSERT_NO_FATAL_FAILURE(selectEntryToRename(preset, entry));
        ASSERT_EQ(preset ? "Default" : "keep", paragraphs(list)[entry]);

        for (const uint64_t delay : delays) {
            SCOPED_TRACE(::testing::Message() << (preset ? "preset list" : "bank list") << ", Load " << delay
                                              << " ms after the second click");
            ASSERT_EQ(nullptr, nameBox(list));
            const std::string before = paragraphs(list)[entry];
            bool boxInDialog = false;
            bool keysHeldInDialog = false;
            g_dialogsShown = 0;
            g_inDialog = [&] {
                wait(100);
                boxInDialog = nameBox(list) != nullptr;
                keysHeldInDialog = CKeyboardHook::isBound();
                // The user types a name into the dialog and confirms it; keys that something of the
                // editor holds go there instead.
                if (keysHeldInDialog)
                    typeKeys({'Q', 'Z', '7', platform::kKeyReturn});
            };
            pointAt(list, entry);
            clickHere(list, entry);
            wait(delay);
            click(*window, *load);
            wait(100);
            g_inDialog = nullptr;
            ASSERT_NO_FATAL_FAILURE(expectNoRenameUnderTheDialog(list, entry, before, boxInDialog, keysHeldInDialog));
            wait(1000);
        }
    }
    EXPECT_TRUE(fatalWindows().empty());
}

} // namespace
} // namespace qor::test
