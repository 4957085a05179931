// The preset manager: the stored bank list and its readers, the bank commands and their selection,
// the pending requests and where an arriving preset lands, bank and preset files (written beside
// and moved into place, refused when foreign or oversized), the names as lists show them and as
// files take them, and the button states of preset-update. Windows are made from the test
// template in Fixtures/PresetManager.xml over the text view tests' tree; the audio side is played
// by calling the registry listener directly.
#include "Core/SettingsTestRoots.h"
#include "Core/StreamTestFolder.h"
#include "MessagePump.h"
#include "UI/Text/TextViewTestSupport.h"

#include "UI/Presets/CFileDialog.h"
#include "UI/Presets/CPresetManager.h"
#include "UI/Presets/CStoredBankList.h"
#include "UI/Window/CFileDialogClass.h"
#include "UI/Window/CWindowProc.h"

#include "Audio/CAudioPreset.h"
#include "Audio/CAudioPresetBank.h"
#include "Audio/CAudioPresetBankList.h"
#include "Core/CApplicationData.h"
#include "Core/CFileWriter.h"
#include "Core/CWindowClass.h"
#include "Core/CInputStream.h"
#include "Core/CMemoryReader.h"
#include "Core/CMemoryWriteBuffer.h"
#include "Core/Platform/PlatformDialogs.h"
#include "Core/Platform/PlatformFile.h"
#include "Core/Platform/PlatformThread.h"
#include "Core/Platform/PlatformWindow.h"

#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace qor::test {
namespace {

// Records the view events the window raises.
class CTestPresetManager : public CPresetManager {
public:
    // Notes the event before handing it to the real handler, so raised keeps the order in which
    // events were raised even if handling one raises another.
    CErrorTrace* raiseViewEvent(const char* eventName) override
    {
        raised.push_back(eventName);
        return CPresetManager::raiseViewEvent(eventName);
    }
    std::vector<std::string> raised;
};

// A plain copy of a bank's names. Tests compare whole lists with it, and the order of banks and
// presets counts as much as the names.
struct BankText {
    std::string name;
    std::vector<std::string> presets;
    bool operator==(const BankText&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// BankText. Without it a failed comparison would not show the names.
void PrintTo(const BankText& bank, std::ostream* out)
{
    *out << "{" << bank.name << ":";
    for (const std::string& preset : bank.presets)
        *out << " " << preset;
    *out << "}";
}

// Gives preset names as they are held, with the registry prefix such as "4934:", unlike the
// window's list, which shows the part after the colon.
std::vector<BankText> describe(const COwnedPtrArray<CAudioPresetBank>& banks)
{
    std::vector<BankText> out;
    for (int i = 0; i < banks.count(); ++i) {
        BankText bank{text8(banks.at(i)->name), {}};
        for (int k = 0; k < banks.at(i)->count(); ++k)
            bank.presets.push_back(text8(banks.at(i)->at(k)->name));
        out.push_back(bank);
    }
    return out;
}

// Gives the preset a single entry of one byte. Stored presets get 1 and answer() uses 9, so a test
// can tell from that byte whose data a preset holds.
void fillPreset(CAudioPreset& preset, const char* name, uint8_t value = 1)
{
    preset.name = CString(name);
    CByteBuffer bytes;
    bytes.assign(&value, 1);
    preset.entries.findOrInsert(CString("gain"))->value = bytes;
}

// Builds the stored form of the list: an int32 count, then each bank by its own writer.
// CAudioPresetBankList::read must accept the result, so the two have to change together.
CByteBuffer bankListBytes(const std::vector<BankText>& banks)
{
    CMemoryWriteBuffer buffer;
    EXPECT_EQ(nullptr, buffer.writeInt32(static_cast<int32_t>(banks.size())));
    for (const BankText& text : banks) {
        CAudioPresetBank bank;
        bank.name = CString(text.name.c_str());
        for (const std::string& name : text.presets)
            fillPreset(*bank.addPreset(), name.c_str());
        EXPECT_EQ(nullptr, bank.save(buffer));
    }
    CByteBuffer bytes;
    buffer.takeBytes(bytes, true);
    return bytes;
}

// Yields an empty vector when the file cannot be opened.
std::vector<uint8_t> fileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class PresetManagerTest : public TextViewTest {
protected:
    void SetUp() override
    {
        // The tree's event bridge needs its hidden window, and the UI windows of this program keep
        // the editor's procedure (see the file dialog tests).
        ASSERT_EQ(nullptr, CWindowClass::processClasses().init(CString("Test LYR-305 "), CWindowProc::uiWindowProc));
        TextViewTest::SetUp();
        // What the store's bridges post must find its window: a bridge object inside the tree.
        auto* treeBridge = static_cast<CStdEventBridge*>(CStdEventBridge::create(&bridgeClass));
        ASSERT_EQ(nullptr, top->linkChild(treeBridge, CString("ui:ui-event-bridge"), CString("bridge"), nullptr));
        // The tree takes over the bridge's window and thread, so that what is posted to the tree
        // arrives at a window pump() can serve.
        top->eventBridge = treeBridge->eventBridge;
        top->bridgeThread = treeBridge->bridgeThread;
        roots = std::make_unique<SettingsTestRoots>("PresetManager");
        // The handlers go into managerClass before the creator is registered with it. The creator
        // makes the recording subclass, so the template's "ui:preset-manager" elements become
        // CTestPresetManager objects.
        CPresetManager::registerHandlers(&managerClass);
        ASSERT_EQ(nullptr,
                  CObject::registerCreator("ui:preset-manager", makeObject<CTestPresetManager>, &managerClass));
        // The resource table ends at an entry without data. A resource begins with its size as an
        // int32 and the content follows at byte 4; memcpy reads the size without needing
        // alignment.
        for (int i = 0; qorUiTestResources[i].data != nullptr; ++i) {
            if (std::strcmp(qorUiTestResources[i].name, "PresetManager.xml") != 0)
                continue;
            int32_t size = 0;
            std::memcpy(&size, qorUiTestResources[i].data, 4);
            registerResource(CString("PresetManager.xml"), qorUiTestResources[i].data + 4, size);
        }
        // Comparing against an empty list, rather than checking for null, makes a failure print
        // the texts of the error chain.
        ASSERT_EQ(std::vector<std::string>{}, chainText(top->loadFromResource(CString("PresetManager.xml"), false)));
    }
    // The windows go first, while the settings roots still exist. If SetUp() stopped before making
    // them, reset() on the empty pointer does nothing.
    void TearDown() override
    {
        TextViewTest::TearDown();
        roots.reset();
    }

    // The tag picks the template, and with it the attributes the window starts with:
    // "test-preset-manager-unstored" gives one that has no store name.
    CTestPresetManager* window(const char* name = "manager", const char* tag = "test-preset-manager")
    {
        CLogCapture quiet; // no interface client in this tree
        return view<CTestPresetManager>(root, name, {}, tag);
    }

    // The window listens to registry "4934" with these programs (current 0) and factory presets.
    static void listen(CPresetManager* w, const std::vector<const char*>& programs = {"4934:P0", "4934:P1"},
                       const std::vector<const char*>& factory = {"4934:F0", "4934:F1", "4934:F2"})
    {
        // An id of -1 means not listening, so the window is given another one by hand; no listener
        // is really registered.
        w->registryListenerId = 7;
        CStringArray names;
        for (const char* name : factory)
            names.add(CString(name));
        // Two calls, as the flag tells factory presets from programs. The factory list has no
        // current entry and passes -1; the programs pass 0, which makes the first one current.
        w->onRegistryUpdate(true, CString("4934"), names, -1);
        names.clear();
        for (const char* name : programs)
            names.add(CString(name));
        w->onRegistryUpdate(false, CString("4934"), names, 0);
    }

    // Paragraph 0 is the Session Bank and 1 the Factory ROM, so user bank n stands at paragraph n
    // + 2. The assignment alone changes only the field; onPresetUpdate() then rebuilds the preset
    // list and the button states.
    static void selectBank(CPresetManager* w, int32_t paragraph)
    {
        w->bankList->wrapper->selectedParagraph = paragraph;
        EXPECT_EQ(nullptr, w->onPresetUpdate());
    }
    // Sets only the field, with no update after it. The command or answer that follows reads the
    // selection from there.
    static void selectPreset(CPresetManager* w, int32_t paragraph)
    {
        w->presetList->wrapper->selectedParagraph = paragraph;
    }

    // Reads the setting itself and not a window's banks, so a test sees what was really written.
    static std::vector<BankText> stored()
    {
        CByteBuffer bytes;
        CLocalData.readValue(CString("shared-banks"), bytes, kTagPresetList, false);
        COwnedPtrArray<CAudioPresetBank> banks;
        EXPECT_EQ(nullptr, CAudioPresetBankList::read(bytes, banks));
        return describe(banks);
    }
    static void store(const std::vector<BankText>& banks)
    {
        CLocalData.writeValue(CString("shared-banks"), bankListBytes(banks), nullptr, kTagPresetList);
    }

    // Several rounds, so that messages posted while others are handled are delivered too. A stored
    // list reaches the windows through such messages, and tests call this between a write and
    // looking at its effect.
    static void pump()
    {
        for (int i = 0; i < 4; ++i)
            platform::pumpThreadMessages();
    }

    // Runs a command that takes arguments.
    static std::vector<std::string> run(CObject* w, const char* command, AttrInits attrs = {})
    {
        // Values are passed as text, the way attributes of a template are given. The returned list
        // is empty when the command succeeded.
        CAttrMap args;
        for (const auto& [key, value] : attrs)
            args.findOrInsert(CString(key))->value.setFromText(value);
        return chainText(w->runEvent(CString(command), args));
    }

    // Stores the current state (preset "4934:Current") as the audio side answers a request.
    static void answer(CPresetManager* w, int32_t requestId, const char* name = "4934:Current")
    {
        // The data byte 9 differs from the 1 of the stored presets, which lets a test see that a
        // preset came from an answer.
        CAudioPreset preset;
        fillPreset(preset, name, 9);
        w->onPresetData(requestId, preset);
    }

    // A pointer, because the roots are made in the middle of SetUp() and must be released after
    // the base class has torn down the windows.
    std::unique_ptr<SettingsTestRoots> roots;
    CObjectClass managerClass;
};

TEST_F(PresetManagerTest, TheStoredBankListIsReadByItsCountAndTheBytesLeft)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        bool fails;
        size_t banks;
    };
    const CByteBuffer two = bankListBytes({{"A", {"4934:a"}}, {"B", {}}});
    std::vector<uint8_t> twoBytes(two.data(), two.data() + two.size());
    // Three bytes short, so the fault lies in the last bank and the count at the front is still
    // good.
    std::vector<uint8_t> cut(twoBytes.begin(), twoBytes.end() - 3);
    // A negative count reads as an empty list, whatever follows it. The largest int32 with only
    // eight bytes behind it must fail rather than be taken as a size, and two bytes are too few
    // for the count itself.
    const Case cases[] = {
        {"two banks", twoBytes, false, 2},
        {"count 0", {0, 0, 0, 0}, false, 0},
        {"negative count", {0xFF, 0xFF, 0xFF, 0xFF, 1, 2, 3}, false, 0},
        {"count beyond the bytes", {0xFF, 0xFF, 0xFF, 0x7F, 0, 0, 0, 0, 0, 0, 0, 0}, true, 0},
        {"cut short", cut, true, 0},
        {"no count", {1, 0}, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CByteBuffer bytes;
        bytes.assign(c.bytes.data(), static_cast<int>(c.bytes.size()));
        COwnedPtrArray<CAudioPresetBank> banks;
        EXPECT_EQ(c.fails, !chainText(CAudioPresetBankList::read(bytes, banks)).empty());
        // The number of banks is not checked after a failure, since those read whole before the
        // fault may remain in the list.
        if (!c.fails) {
            EXPECT_EQ(c.banks, static_cast<size_t>(banks.count()));
        }
    }
}

TEST_F(PresetManagerTest, AWindowShowsTheStoredBanksAndAStoreInOneWindowShowsInAnother)
{
    store({{"Live", {"4934:Kick", "4934:Snare"}}, {"Mix[B]", {}}});
    CTestPresetManager* first = window("first");
    CTestPresetManager* second = window("second");
    // The list shows "[" followed by \x0b, the escape that keeps a name from being taken as
    // markup. The literal is split because "B" is a hex digit and would otherwise be read as part
    // of \x0b.
    EXPECT_EQ((std::vector<std::string>{"Session Bank", "Factory ROM", "Live",
                                        "Mix[\x0b"
                                        "B]"}),
              paragraphs(second->bankList));

    selectBank(first, 2);
    EXPECT_EQ((std::vector<std::string>{"Kick", "Snare"}), paragraphs(first->presetList));
    EXPECT_EQ(std::vector<std::string>{}, run(first, "bank-add"));
    pump();
    EXPECT_EQ((std::vector<BankText>{{"Live", {"4934:Kick", "4934:Snare"}}, {"Mix[B]", {}}, {"Bank", {}}}), stored());
    EXPECT_EQ((std::vector<std::string>{"Session Bank", "Factory ROM", "Live",
                                        "Mix[\x0b"
                                        "B]",
                                        "Bank"}),
              paragraphs(second->bankList))
        << "the other window follows without any action there";
    // The new bank is the third user bank, index 2, and follows the two fixed rows: 2 + 2 = 4.
    EXPECT_EQ(4, first->bankList->wrapper->selectedParagraph);
}

TEST_F(PresetManagerTest, BanksAreAddedAtTheSelectionAndOnlyUserBanksChange)
{
    store({{"A", {}}, {"B", {}}, {"C", {}}});
    CTestPresetManager* w = window();

    // The Factory ROM is no user bank, so inserting "at the selection" has to fall back to the
    // front of the user banks.
    selectBank(w, 1);
    EXPECT_EQ(std::vector<std::string>{}, run(w, "bank-add", {{"is-insert", "true"}}));
    EXPECT_EQ(2, w->bankList->wrapper->selectedParagraph) << "inserted as the first user bank";
    EXPECT_TRUE(w->isBankRenamePending);
    pump();
    EXPECT_EQ((std::vector<BankText>{{"Bank", {}}, {"A", {}}, {"B", {}}, {"C", {}}}), stored());

    // Written from outside, this returns the open window to three banks once the messages are
    // pumped. The next step then does not build on the inserted one.
    store({{"A", {}}, {"B", {}}, {"C", {}}});
    pump();
    // Paragraph 3 is "B", in the middle. Without is-insert the selection is ignored and the bank
    // goes to the end: two fixed rows and three banks put it at 5.
    selectBank(w, 3);
    EXPECT_EQ(std::vector<std::string>{}, run(w, "bank-add"));
    EXPECT_EQ(5, w->bankList->wrapper->selectedParagraph) << "appended after three banks";
    pump();
    EXPECT_EQ((std::vector<BankText>{{"A", {}}, {"B", {}}, {"C", {}}, {"Bank", {}}}), stored());

    for (int32_t paragraph : {0, 1}) {
        SCOPED_TRACE(paragraph);
        selectBank(w, paragraph);
        // Does what an edit in the list would leave behind; "bank-rename" takes the new name from
        // the paragraph's text.
        w->bankList->wrapper->setParagraphText(paragraph, CString("Renamed"));
        EXPECT_EQ(std::vector<std::string>{}, chainText(w->runEvent(CString("bank-rename"))));
        EXPECT_EQ(std::vector<std::string>{}, chainText(w->runEvent(CString("bank-delete"))));
        pump();
        // Still the four banks from above. Both commands succeed without an error and change
        // nothing on the fixed rows.
        EXPECT_EQ(4u, stored().size());
    }
    // Paragraph 3 is user bank 1, "B". The rename leaves it selected, so the delete below removes
    // the same bank, and "A", "C" and "Bank" stay.
    selectBank(w, 3);
    w->bankList->wrapper->setParagraphText(3, CPresetManager::escapeText(CString("New[B]")));
    EXPECT_EQ(std::vector<std::string>{}, chainText(w->runEvent(CString("bank-rename"))));
    pump();
    EXPECT_EQ("New[B]", stored()[1].name) << "the escape is taken off an edited name";
    EXPECT_EQ(std::vector<std::string>{}, chainText(w->runEvent(CString("bank-delete"))));
    pump();
    EXPECT_EQ((std::vector<BankText>{{"A", {}}, {"C", {}}, {"Bank", {}}}), stored());
}

TEST_F(PresetManagerTest, WithoutAStoreNameNothingIsReadOrStored)
{
    store({{"A", {}}});
    // Stored banks exist, so an empty window shows that the setting was not read, and the
    // unchanged setting at the end that it was not written.
    CTestPresetManager* w = window("manager", "test-preset-manager-unstored");
    EXPECT_EQ(0, w->banks.count());
    EXPECT_EQ(std::vector<std::string>{}, run(w, "bank-add"));
    EXPECT_EQ(1, w->banks.count()) << "the bank lives as long as the window";
    pump();
    EXPECT_EQ((std::vector<BankText>{{"A", {}}}), stored());
}

TEST_F(PresetManagerTest, WithoutARegistryTheSessionBankAndFactoryRomOfferNothing)
{
    ::streamtest::TestFolder folder("PresetManagerNoRegistry");
    CTestPresetManager* w = window(); // "param-registry" is empty
    EXPECT_EQ(-1, w->registryListenerId);
    EXPECT_TRUE(w->registryName.isEmpty());
    for (int32_t bank : {0, 1}) {
        SCOPED_TRACE(bank);
        selectBank(w, bank);
        EXPECT_EQ(std::vector<std::string>{""}, paragraphs(w->presetList)) << "the (empty) no-items title";
        // Row 0 is the no-items title. The commands below therefore meet a selection that points
        // at no preset and must do nothing, without an error.
        selectPreset(w, 0);
        const std::string file = folder.file("Session.cbf");
        EXPECT_EQ(std::vector<std::string>{},
                  run(w, "perform-bank-save", {{"path", folder.folder().c_str()}, {"filename", "Session.cbf"}}));
        EXPECT_EQ(std::vector<std::string>{},
                  run(w, "perform-preset-save", {{"path", folder.folder().c_str()}, {"filename", "P.cpf"}}));
        EXPECT_EQ(std::vector<std::string>{}, chainText(w->runEvent(CString("preset-set-default"))));
        EXPECT_EQ(0, w->pendingRequests.count());
        // Attributes of 0 mean that no such file exists: the bank save wrote nothing.
        EXPECT_EQ(0u, platform::getFileAttributes(CString(file.c_str())));
    }
}

// A stored list that does not read to its end: the window shows the banks read whole before the
// fault, keeps the damaged list as it was under a key of its own, and stores banks again. When no
// key is left for a copy, the damaged list is never overwritten and the user is told once, when the
// list is read, not again at every edit.
TEST_F(PresetManagerTest, AStoredListThatDoesNotReadIsKeptAsideAndBanksAreStoredAgain)
{
    const auto held = [](const CString& key) {
        CByteBuffer bytes;
        CLocalData.readValue(key, bytes, kTagPresetList, true);
        return bytes;
    };
    const CString list("shared-banks");
    const CByteBuffer whole = bankListBytes({{"A", {"4934:a"}}, {"B", {"4934:b"}}});
    CByteBuffer damaged;
    // The two bytes lost belong to the end of bank "B", so "A" can still be read whole.
    damaged.assign(whole.data(), whole.size() - 2);
    CLocalData.writeValue(list, damaged, nullptr, kTagPresetList);
    CTestPresetManager* w = window();
    EXPECT_EQ((std::vector<BankText>{{"A", {"4934:a"}}}), describe(w->banks)) << "the half-read bank is left out";
    // The copy is made when the list is read, before any edit could overwrite the original.
    EXPECT_TRUE(held(CStoredBankList::copyName(list, 1)) == damaged);
    EXPECT_EQ(std::vector<std::string>{}, run(w, "bank-add"));
    pump();
    EXPECT_EQ((std::vector<BankText>{{"A", {"4934:a"}}, {"Bank", {}}}), stored());
    EXPECT_EQ((std::vector<BankText>{{"A", {"4934:a"}}, {"Bank", {}}}), describe(w->banks));
    EXPECT_TRUE(held(CStoredBankList::copyName(list, 1)) == damaged) << "the copy stays";

    // Every key for a copy holds another list: the damaged one stays where it is.
    for (int copy = 1; copy <= 9; ++copy)
        CLocalData.writeValue(CStoredBankList::copyName(list, copy), whole, nullptr, kTagPresetList);
    // The whole list differs from the damaged one, so none of the nine keys can pass for a copy
    // already made. The window learns of this write in the next pump(), inside the log capture.
    CLocalData.writeValue(list, damaged, nullptr, kTagPresetList);
    // rfind() from position 0 is a test for the line's beginning, so a line that merely contains
    // the word is not counted.
    const auto told = [](const CLogCapture& log) {
        int shown = 0;
        for (const std::string& line : log.lines)
            shown += line.rfind("showerror: ", 0) == 0 ? 1 : 0;
        return shown;
    };
    {
        CLogCapture log;
        pump();
        EXPECT_EQ(1, told(log)) << "the list read is told";
    }
    EXPECT_EQ((std::vector<BankText>{{"A", {"4934:a"}}}), describe(w->banks));
    {
        CLogCapture log;
        // The command itself succeeds, but the new bank must not reach the setting, whose damaged
        // bytes are compared below.
        EXPECT_EQ(std::vector<std::string>{}, run(w, "bank-add"));
        pump();
        EXPECT_EQ(0, told(log)) << "an edit refused is not told again";
    }
    EXPECT_TRUE(held(list) == damaged);
}

TEST_F(PresetManagerTest, AnArrivingPresetLandsWhereItsRequestSaid)
{
    struct Case {
        const char* what;
        bool insert;
        bool replace;
        int32_t selected;
        const char* presets; // of the bank afterwards, the names after "4934:"
        int32_t lands;       // the preset then selected
    };
    // An index past the end or no selection at all turns an insert into an append, so 7 of 5 lands
    // at 5. New presets are named "Preset", not "Current" as in the answer. A replace without
    // selection changes nothing, yet the request still counts as answered.
    const Case cases[] = {
        {"insert at 2 of 5", true, false, 2, "0 1 Preset 2 3 4", 2},
        {"insert at 7 of 5", true, false, 7, "0 1 2 3 4 Preset", 5},
        {"insert without selection", true, false, -1, "0 1 2 3 4 Preset", 5},
        {"append", false, false, 2, "0 1 2 3 4 Preset", 5},
        {"replace 1", false, true, 1, "0 1 2 3 4", 1},
        {"replace without selection", false, true, -1, "0 1 2 3 4", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        store({{"Five", {"4934:0", "4934:1", "4934:2", "4934:3", "4934:4"}}});
        pump();
        CTestPresetManager* w = window();
        listen(w);
        selectBank(w, 2);
        // Made directly rather than by a command, so the three flags can be set freely and nothing
        // is sent.
        CPresetManagerRequest& request = w->newRequest();
        request.isStoreInBank = true;
        request.isInsert = c.insert;
        request.isReplace = c.replace;
        request.bankIndex = 0;
        // The id is copied because answer() removes the request, after which the reference must
        // not be used.
        const int32_t id = request.requestId;
        // Selected after the request was made: the position comes from the selection at the time
        // the preset arrives, while the bank comes from the request.
        selectPreset(w, c.selected);
        answer(w, id);
        EXPECT_EQ(0, w->pendingRequests.count());
        EXPECT_EQ(c.lands, w->presetList->wrapper->selectedParagraph);
        EXPECT_EQ(!c.replace, w->isPresetRenamePending) << "a new preset's rename opens next";
        pump();
        std::string names;
        const std::vector<BankText> after = stored();
        // Cuts off the five characters of "4934:".
        for (const std::string& name : after[0].presets)
            names += (names.empty() ? "" : " ") + name.substr(5);
        EXPECT_EQ(c.presets, names);
        if (c.replace && c.selected >= 0) {
            ASSERT_EQ(1, w->banks.count());
            // 9 is the byte from answer(); the stored preset had 1.
            EXPECT_EQ(9, w->banks.at(0)->at(c.selected)->entries.find(CString("gain"))->value.data()[0])
                << "the replaced preset takes the data and keeps its name";
        }
        // Otherwise this window would follow the next case's store() alongside the new one.
        CObject::destroyTree(w);
    }
}

TEST_F(PresetManagerTest, RequestsAreMatchedByIdAndAStaleBankDropsIt)
{
    store({{"A", {}}, {"B", {}}});
    CTestPresetManager* w = window();
    listen(w);
    selectBank(w, 2);
    {
        CLogCapture log; // no client: the request waits, nothing is sent
        EXPECT_EQ(std::vector<std::string>{}, run(w, "preset-add"));
        selectBank(w, 3);
        EXPECT_EQ(std::vector<std::string>{}, run(w, "preset-add"));
    }
    ASSERT_EQ(2, w->pendingRequests.count());
    // Ids count up from 0, so two requests end at 1.
    EXPECT_EQ(1, w->lastRequestId);
    // Answered in reverse, with one id that was never given out. Each preset must go to the bank
    // its request was made for, though "B" is the one selected by now; the unknown id changes
    // nothing.
    answer(w, 1, "4934:Second");
    answer(w, 0, "4934:First");
    answer(w, 5, "4934:Unknown");
    pump();
    EXPECT_EQ((std::vector<BankText>{{"A", {"4934:Preset"}}, {"B", {"4934:Preset"}}}), stored());
    EXPECT_EQ(9, w->banks.at(0)->at(0)->entries.find(CString("gain"))->value.data()[0]);

    // The bank a request was made for went away meanwhile.
    selectBank(w, 3);
    {
        CLogCapture log;
        EXPECT_EQ(std::vector<std::string>{}, run(w, "preset-add"));
    }
    // The waiting request has id 2 and points at bank index 1, which no longer exists in a list of
    // one. Its answer must drop the request and must not fall back to "A".
    store({{"A", {}}});
    pump();
    answer(w, 2);
    pump();
    EXPECT_EQ((std::vector<BankText>{{"A", {}}}), stored());
    EXPECT_EQ(0, w->pendingRequests.count());
}

TEST_F(PresetManagerTest, PresetsAreAddedOnlyToUserBanksAndAnEmptyWindowGetsABank)
{
    CTestPresetManager* w = window();
    selectBank(w, 0);
    // Calls the command directly, past the button, so the command has to refuse on its own. The
    // same holds for the fixed banks below, where the disabled button is checked separately.
    EXPECT_EQ(std::vector<std::string>{}, run(w, "preset-add"));
    EXPECT_EQ(0, w->pendingRequests.count()) << "not before the registry is known";
    listen(w);
    for (int32_t bank : {0, 1}) {
        selectBank(w, bank);
        EXPECT_EQ(std::vector<std::string>{}, run(w, "preset-add"));
        EXPECT_EQ(0, w->pendingRequests.count());
        EXPECT_TRUE(w->presetAddButton->isDisabledInTree());
    }
    // There is no user bank behind paragraph 2 yet. The field is set without an update, so the
    // command finds a user bank position with nothing in it.
    w->bankList->wrapper->selectedParagraph = 2;
    {
        CLogCapture log;
        EXPECT_EQ(std::vector<std::string>{}, run(w, "preset-add"));
    }
    // The bank is made with the request, before the preset arrives, so that the request has an
    // index to point to.
    ASSERT_EQ(1, w->banks.count()) << "an unnamed bank to store into";
    answer(w, w->lastRequestId);
    pump();
    EXPECT_EQ((std::vector<BankText>{{"", {"4934:Preset"}}}), stored());
    EXPECT_EQ((std::vector<std::string>{"Session Bank", "Factory ROM", ""}), paragraphs(w->bankList));
    // Read after pump(), so the list has been rebuilt from the stored banks and the new preset is
    // still selected.
    EXPECT_EQ(0, w->presetList->wrapper->selectedParagraph);
    EXPECT_FALSE(w->isPresetRenamePending) << "the rebuild after the store opened the rename";
}

TEST_F(PresetManagerTest, ListsShowTheNameAfterTheColonAndTheButtonsFollowTheSelection)
{
    // Covers a name without a colon, shown whole; one with two, cut at the first; and one with
    // markup, which has to be escaped.
    store({{"User", {"4934:One", "NoColon", "4934:a:b", "4934:[IMG=x]"}}});
    CTestPresetManager* w = window();
    listen(w, {"4934:P0", "4934:P1"}, {"4934:F0", "4934:F1", "4934:F2"});

    selectBank(w, 2);
    EXPECT_EQ((std::vector<std::string>{"One", "NoColon", "a:b",
                                        "[\x0b"
                                        "IMG=x]"}),
              paragraphs(w->presetList));

    struct Case {
        int32_t bank;
        std::vector<std::string> presets;
        std::vector<bool> disabled; // bank add delete load save, preset add delete replace load save activate default
    };
    // The Session Bank allows loading a preset file but the Factory ROM does not; apart from that
    // the two agree. Neither can be deleted, nor take added, deleted or replaced presets, while
    // everything is enabled for a user bank.
    const Case cases[] = {
        {0, {"P0", "P1"}, {false, true, false, false, true, true, true, false, false, false, false}},
        {1, {"F0", "F1", "F2"}, {false, true, false, false, true, true, true, true, false, false, false}},
        {2,
         {"One", "NoColon", "a:b",
          "[\x0b"
          "IMG=x]"},
         {false, false, false, false, false, false, false, false, false, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bank);
        selectBank(w, c.bank);
        EXPECT_EQ(c.presets, paragraphs(w->presetList));
        EXPECT_EQ(0, w->presetList->wrapper->selectedParagraph) << "nothing selected becomes entry 0";
        // The order must match the comment at Case::disabled, as the two lists are compared
        // position by position.
        const std::vector<CView*> buttons = {w->bankAddButton,        w->bankDeleteButton,      w->bankLoadButton,
                                             w->bankSaveButton,       w->presetAddButton,       w->presetDeleteButton,
                                             w->presetReplaceButton,  w->presetLoadButton,      w->presetSaveButton,
                                             w->presetActivateButton, w->presetSetDefaultButton};
        std::vector<bool> disabled;
        for (CView* button : buttons)
            disabled.push_back(button->isDisabledInTree());
        EXPECT_EQ(c.disabled, disabled);
    }
    selectBank(w, 0);
    EXPECT_EQ(0, w->presetList->wrapper->activeParagraph) << "the current program is marked";
    selectBank(w, 2);
    // A user bank has no current program, so the mark has to be cleared when the list changes over
    // to it.
    EXPECT_EQ(-1, w->presetList->wrapper->activeParagraph);
}

TEST_F(PresetManagerTest, ARenameKeepsTheRegistryPrefix)
{
    store({{"User", {"4934:One", "NoColon"}}});
    CTestPresetManager* w = window();
    listen(w);
    selectBank(w, 2);
    // "4934:One" keeps what stands before its colon. "NoColon" has nothing there, so its new name
    // gets an empty prefix and is stored as ":Fat[1]".
    for (int32_t p : {0, 1}) {
        selectPreset(w, p);
        w->presetList->wrapper->setParagraphText(p, CPresetManager::escapeText(CString("Fat[1]")));
        EXPECT_EQ(std::vector<std::string>{}, chainText(w->runEvent(CString("preset-rename"))));
    }
    pump();
    EXPECT_EQ((std::vector<BankText>{{"User", {"4934:Fat[1]", ":Fat[1]"}}}), stored());
}

// What the save dialogs are given as the file name.
std::u16string g_proposedName;
// Called in place of the system's dialog. It notes the name and returns false, as when the user
// cancels, so no save follows.
bool recordProposedName(platform::FileDialogParams& params)
{
    g_proposedName = params.fileBuffer;
    return false;
}

TEST_F(PresetManagerTest, SaveDialogsProposeTheShownNameFitForAFile)
{
    ASSERT_EQ(nullptr, CFileDialogClass::processClass().init(CString("Test LYR-305 vst ")));
    platform::setFileDialogRunner(recordProposedName);
    store({{"Live/Mix: \"2\"", {"4934:Kick*1", "4934:[B]x"}}});
    CTestPresetManager* w = window();
    listen(w);
    struct Case {
        int32_t bank;
        int32_t preset;
        const char* command;
        std::u16string proposed;
    };
    // In the first name the slash, the colon and both quotes each become "_" and the space stays.
    // "[B]x" is proposed without the escape its list row carries, and prefixes such as "4934:" are
    // left out.
    const Case cases[] = {
        {2, 0, "bank-save", u"LYR305_Live_Mix_ _2_"}, {2, 0, "preset-save", u"LYR305_Kick_1"},
        {2, 1, "preset-save", u"LYR305_[B]x"},        {0, 0, "bank-save", u"LYR305_Session Bank"},
        {1, 2, "preset-save", u"LYR305_F2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        selectBank(w, c.bank);
        selectPreset(w, c.preset);
        // Without this, a command that opens no dialog could pass with the name from the case
        // before.
        g_proposedName.clear();
        EXPECT_EQ(std::vector<std::string>{}, chainText(w->runEvent(CString(c.command))));
        // The command returns before the dialog is done, so the recorded name is read once no
        // dialog is left.
        EXPECT_TRUE(pumpUntil([] { return CFileDialog::processDialogs().dialogCount() == 0; }));
        EXPECT_EQ(c.proposed, g_proposedName);
    }
    // The runner applies to the whole process; left in place, it would answer the dialogs of later
    // tests.
    platform::setFileDialogRunner(nullptr);
}

TEST(PresetManagerNamesTest, FileNamesAreCleanedAndCut)
{
    struct Case {
        const char* name;
        const char* file;
    };
    // Characters a file name cannot have become "_", control characters such as the tab included.
    // Spaces and dots are stripped from both ends, which can leave nothing, as with "...". The 70
    // digits are cut to 64.
    const Case cases[] = {
        {"Kick", "Kick"},
        {"a/b\\c:d*e?f\"g<h>i|j", "a_b_c_d_e_f_g_h_i_j"},
        {"  .Hidden. ", "Hidden"},
        {"Tab\there", "Tab_here"},
        {"...", ""},
        {"0123456789012345678901234567890123456789012345678901234567890123456789", // 70
         "0123456789012345678901234567890123456789012345678901234567890123"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.file, text8(CPresetManager::fileNameOf(CString(c.name))));
    }
    // Taking the escape off must give back the exact name, also for doubled, empty and closing
    // brackets.
    for (const char* name : {"a[b", "[[", "[B]x[/B]", "plain", "[]"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(name, text8(CPresetManager::unescapeText(CPresetManager::escapeText(CString(name)))));
    }
}

// --- files ---------------------------------------------------------------------------------------

class PresetManagerFileTest : public PresetManagerTest {
protected:
    std::string path(const char* name) { return folder.file(name); }

    // A bank file of these presets, written by the bank's own writer.
    void writeBank(const std::string& file, const char* name, const std::vector<const char*>& presets)
    {
        CAudioPresetBank bank;
        bank.name = CString(name);
        for (const char* preset : presets)
            fillPreset(*bank.addPreset(), preset);
        CMemoryWriteBuffer buffer;
        ASSERT_EQ(nullptr, bank.save(buffer));
        CByteBuffer bytes;
        buffer.takeBytes(bytes, true);
        // Written past the window, so the tests can make files with presets that the window would
        // refuse.
        ASSERT_EQ(nullptr, CPresetManager::writeBlockFile(CString(file.c_str()), bytes, kTagBank));
    }

    // Serves the save commands too, as both kinds take the folder and the file name as separate
    // arguments. The folder is passed with its closing slash.
    std::vector<std::string> load(CObject* w, const char* command, const std::string& file)
    {
        const std::filesystem::path p(file);
        const std::string folderText = p.parent_path().string() + "/";
        const std::string name = p.filename().string();
        CLogCapture log;
        return run(w, command, {{"path", folderText.c_str()}, {"filename", name.c_str()}});
    }

    ::streamtest::TestFolder folder{"PresetManagerFiles"};
};

TEST_F(PresetManagerFileTest, ABankFileIsWrittenAndLoadedBelowTheSelectedBank)
{
    store({{"A", {}}, {"B", {"4934:x", "4934:y"}}});
    CTestPresetManager* w = window();
    listen(w);
    selectBank(w, 3);
    EXPECT_EQ(std::vector<std::string>{}, load(w, "perform-bank-save", path("B.cbf")));
    EXPECT_TRUE(w->raised.empty());

    // With "A" at paragraph 2 selected, the loaded bank goes in right below it, at 3. That a bank
    // named "B" exists already neither stops the load nor merges the two.
    selectBank(w, 2);
    EXPECT_EQ(std::vector<std::string>{}, load(w, "perform-bank-load", path("B.cbf")));
    EXPECT_EQ(3, w->bankList->wrapper->selectedParagraph);
    pump();
    EXPECT_EQ((std::vector<BankText>{{"A", {}}, {"B", {"4934:x", "4934:y"}}, {"B", {"4934:x", "4934:y"}}}), stored());

    selectBank(w, 1);
    // A bank without presets is a valid file and has to load like any other.
    writeBank(path("Empty.cbf"), "Empty", {});
    EXPECT_EQ(std::vector<std::string>{}, load(w, "perform-bank-load", path("Empty.cbf")));
    pump();
    EXPECT_EQ("Empty", stored()[0].name) << "with the Factory ROM selected it becomes the first user bank";
    EXPECT_TRUE(w->raised.empty());
}

TEST_F(PresetManagerFileTest, ForeignDamagedAndOversizedBankFilesAreRefused)
{
    store({{"A", {}}});
    CTestPresetManager* w = window();
    listen(w);
    selectBank(w, 2);

    // One preset of another registry is enough to refuse the whole bank, even with a good one
    // before it.
    writeBank(path("Other.cbf"), "Other", {"4934:ok", "7777:foreign"});
    writeBank(path("Bare.cbf"), "Bare", {"NoColon"});
    {
        std::ofstream(path("Text.cbf")) << "not a bank";
    }
    // A block announcing one byte more than 16 MiB: refused before anything is inflated.
    {
        // Low byte first this is 1 + 16777216, one above the limit. The checksum below is computed
        // properly over these four bytes, so that the size and not a wrong check is the reason for
        // the refusal.
        const uint8_t length[4] = {1, 0, 0, 1};
        const uint32_t check = static_cast<uint32_t>(adler32(adler32(0, nullptr, 0), length, 4));
        std::ofstream out(path("Huge.cbf"), std::ios::binary);
        out.write("abnk", 4);
        out.write(reinterpret_cast<const char*>(length), 4);
        out.write(reinterpret_cast<const char*>(&check), 4);
        out.write("\x78\x9c\x03\x00", 4);
    }
    for (const char* name : {"Other.cbf", "Bare.cbf", "Text.cbf", "Huge.cbf", "Missing.cbf"}) {
        SCOPED_TRACE(name);
        w->raised.clear();
        // The command returns no error even though the load failed. The failure is told by the
        // view event, and the stored banks stay as they are.
        EXPECT_EQ(std::vector<std::string>{}, load(w, "perform-bank-load", path(name)));
        EXPECT_EQ(std::vector<std::string>{"error-bank-load"}, w->raised);
        pump();
        EXPECT_EQ((std::vector<BankText>{{"A", {}}}), stored());
    }
}

TEST_F(PresetManagerFileTest, AFailedWriteLeavesTheOldFile)
{
    store({{"A", {"4934:x"}}});
    CTestPresetManager* w = window();
    listen(w);
    selectBank(w, 2);
    const std::string target = path("Keep.cbf");
    writeBank(target, "Old", {"4934:old"});
    // Kept as raw bytes, so that even a partly rewritten file would be noticed.
    const std::vector<uint8_t> before = fileBytes(target);
    // The temporary file cannot be made: a folder stands where it would go.
    std::filesystem::create_directory(
        target + "." + text8(CString::fromInt(static_cast<int>(platform::currentThreadId() & 0x7FFFFFFF), 0, 16)) +
        ".tmp");
    // The folder's name is the target, the thread id in hex and ".tmp", and must match the one the
    // writer makes up. If that naming changes, the folder no longer blocks the save and this test
    // fails.
    EXPECT_EQ(std::vector<std::string>{}, load(w, "perform-bank-save", target));
    EXPECT_EQ(std::vector<std::string>{"error-bank-save"}, w->raised);
    EXPECT_EQ(before, fileBytes(target));

    w->raised.clear();
    selectPreset(w, 0);
    // Aims at the same target, so the same folder is in the way of the preset writer.
    EXPECT_EQ(std::vector<std::string>{}, load(w, "perform-preset-save", target));
    EXPECT_EQ(std::vector<std::string>{"error-preset-save"}, w->raised);
    EXPECT_EQ(before, fileBytes(target));
}

TEST_F(PresetManagerFileTest, APresetFileIsWrittenAndLoadedBelowTheSelectedPreset)
{
    store({{"A", {"4934:x", "4934:y", "4934:z"}}});
    CTestPresetManager* w = window();
    listen(w);
    selectBank(w, 2);
    selectPreset(w, 2);
    EXPECT_EQ(std::vector<std::string>{}, load(w, "perform-preset-save", path("z.cpf")));
    // With "y" at 1 selected, the file goes in at 2, above the "z" it was saved from, and the bank
    // holds two presets of that name.
    selectPreset(w, 1);
    EXPECT_EQ(std::vector<std::string>{}, load(w, "perform-preset-load", path("z.cpf")));
    EXPECT_EQ(2, w->presetList->wrapper->selectedParagraph);
    pump();
    EXPECT_EQ((std::vector<BankText>{{"A", {"4934:x", "4934:y", "4934:z", "4934:z"}}}), stored());
    EXPECT_TRUE(w->raised.empty());

    // A preset of another registry, and a bank where a preset is expected.
    CAudioPreset foreign;
    // Saved with the right tag and intact, so the registry prefix in its name is the one thing to
    // refuse it for. The bank file below fails on its kind instead, although its preset belongs to
    // "4934".
    fillPreset(foreign, "7777:other");
    CMemoryWriteBuffer buffer;
    ASSERT_EQ(nullptr, foreign.save(buffer));
    CByteBuffer bytes;
    buffer.takeBytes(bytes, true);
    ASSERT_EQ(nullptr, CPresetManager::writeBlockFile(CString(path("other.cpf").c_str()), bytes, kTagPreset));
    writeBank(path("bank.cbf"), "B", {"4934:x"});
    for (const char* name : {"other.cpf", "bank.cbf"}) {
        SCOPED_TRACE(name);
        w->raised.clear();
        EXPECT_EQ(std::vector<std::string>{}, load(w, "perform-preset-load", path(name)));
        EXPECT_EQ(std::vector<std::string>{"error-preset-load"}, w->raised);
    }
    pump();
    // Three presets and the one loaded above; neither refused file added anything.
    EXPECT_EQ(4u, stored()[0].presets.size());
}

TEST_F(PresetManagerFileTest, TheDefaultPresetIsStoredFromAUserBank)
{
    store({{"A", {"4934:x", "4934:y"}}});
    CTestPresetManager* w = window();
    listen(w);
    selectBank(w, 2);
    selectPreset(w, 1);
    // The window holds the presets of user banks itself, so the default is written within the
    // command. No request is made and no pump() is needed before reading it.
    EXPECT_EQ(std::vector<std::string>{}, chainText(w->runEvent(CString("preset-set-default"))));
    CByteBuffer bytes;
    CLocalData.readValue(CString("default-preset"), bytes, kTagPreset, true);
    CMemoryReader in(bytes.data(), bytes.size());
    CAudioPreset preset;
    ASSERT_EQ(nullptr, preset.read(in));
    EXPECT_EQ("4934:y", text8(preset.name));

    // From the Factory ROM it is asked for and stored when it arrives.
    selectBank(w, 1);
    // The window knows factory presets by name only, so their data has to come from the audio
    // side.
    selectPreset(w, 2);
    {
        CLogCapture log;
        EXPECT_EQ(std::vector<std::string>{}, chainText(w->runEvent(CString("preset-set-default"))));
    }
    ASSERT_EQ(1, w->pendingRequests.count());
    // The arriving preset goes to the setting under its own name, "4934:F2", unlike one stored in
    // a bank, which is renamed to "Preset".
    answer(w, w->lastRequestId, "4934:F2");
    CLocalData.readValue(CString("default-preset"), bytes, kTagPreset, true);
    CMemoryReader again(bytes.data(), bytes.size());
    ASSERT_EQ(nullptr, preset.read(again));
    EXPECT_EQ("4934:F2", text8(preset.name));
}

} // namespace
} // namespace qor::test
