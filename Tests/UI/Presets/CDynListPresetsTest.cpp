// The preset list against a recording editor and a master registry: the lists with and without
// banks, the names it shows, the routing check, what "activate-preset" sends, the bank list read
// from the settings store and followed across editors, and a damaged or oversized stored list.
#include "Core/SettingsTestRoots.h"
#include "Core/StreamTestSupport.h"
#include "TestText.h"
#include "UI/Parameters/ParamsTestSupport.h"

#include "UI/Presets/CDynListPresets.h"

#include "Audio/CAudioPresetBankList.h"

#include "Core/CApplicationData.h"
#include "Core/CMemoryReader.h"
#include "Core/CMemoryWriteBuffer.h"

#include <string>
#include <vector>

namespace qor::test {
namespace {

// Writes bank lists as bytes into the local settings store, makes a preset list in a recording
// editor and checks its texts, its item states and the commands it sends. With banks shown, list 0
// names the banks, list 1 is the session bank, list 2 the factory presets, and stored banks follow
// from list 3 on. A list reads the store when it is made; a test that stores later calls
// pumpPending to deliver the change. The list helper discards the notices and commands of
// creation, so tests count from zero.
const char kStoreName[] = "shared-banks";

// One routing entry as the registry writes it: one group of one float value set.
Bytes routingEntry(const std::vector<double>& values)
{
    ByteWriter w;
    // The last integer is the number of values and stands directly before them: {2, 3} is written
    // as the name, the integers 1, 1, 0, 1, then 2, then two doubles.
    w.str("audio.x").i32(1).i32(1).i32(0).i32(1).i32(static_cast<int32_t>(values.size()));
    for (double v : values)
        w.f64(v);
    return w.bytes;
}

// A preset to be stored. Without the swapped sidechain it gets no routing entry at all, so the
// routing check has nothing to object to.
struct PresetSpec {
    const char* name;
    bool swappedSidechain = false;
};
struct BankSpec {
    const char* name;
    std::vector<PresetSpec> presets;
};

// The content of a stored bank list.
Bytes bankListBytes(const std::vector<BankSpec>& specs, int32_t count = -1)
{
    CMemoryWriteBuffer out;
    // A negative count writes the true number of banks. A count from 0 up is written as given,
    // even if it disagrees with what follows.
    EXPECT_EQ(nullptr, out.writeInt32(count >= 0 ? count : static_cast<int32_t>(specs.size())));
    for (const BankSpec& spec : specs) {
        CAudioPresetBank bank;
        bank.name = spec.name;
        for (const PresetSpec& p : spec.presets) {
            // The bank keeps the preset it hands out, so the pointer is only filled in here and
            // not deleted.
            CAudioPreset* preset = bank.addPreset();
            preset->name = p.name;
            if (p.swappedSidechain) {
                const Bytes entry = routingEntry({2, 3});
                preset->entries.findOrInsert(CString("sidechain"))
                    ->value.assign(entry.data(), static_cast<int>(entry.size()));
            }
        }
        // Banks are written by their own save, so these bytes follow the format of the code under
        // test rather than a copy of it kept here.
        EXPECT_EQ(nullptr, bank.save(out));
    }
    CByteBuffer bytes;
    out.takeBytes(bytes, true);
    return bytesOf(bytes);
}

void storeBanks(const Bytes& content)
{
    // The name is the one the list helper passes as "store-name"; the two must agree for a list to
    // find these bytes.
    CLocalData.writeValue(CString(kStoreName), bufferOf(content), nullptr, kTagPresetList);
}

class DynListPresetsTest : public ParamsTest {
protected:
    void SetUp() override
    {
        ParamsTest::SetUp();
        // The registry's names have to exist before the editor opens. The four cover one colon, no
        // colon, two colons and a bracket after the colon.
        ASSERT_NE(nullptr, makeMaster({"4934:Init", "NoColon", "4934:a:b", "4934:[B]Bold"}));
        start();
        editor = &openRecordingEditor();
    }

    // Makes a preset list whose standard attributes can be overridden one by one through extra,
    // and returns it with the probe and the recorder emptied.
    CDynListPresets* list(Editor& e, const Attrs& extra = {}, bool showBanks = true)
    {
        Attrs attrs = {{"interface-client", "ui.interface-client"},
                       {"param-registry", "plugin.param-registry"},
                       {"store-name", kStoreName},
                       {"is-show-banks", showBanks ? "true" : "false"}};
        for (const auto& a : extra) {
            bool replaced = false;
            for (auto& b : attrs) {
                // Names are compared as text. A match replaces the value in place, so no attribute
                // is passed twice; an unmatched one is appended below.
                if (std::string(b.first) == a.first) {
                    b.second = a.second;
                    replaced = true;
                }
            }
            if (!replaced)
                attrs.push_back(a);
        }
        auto* made = make<CDynListPresets>(e.ui, "ui:dynlist-presets", "presets", attrs);
        e.probe->follow("ui.presets", {"dynamic-list-updated"});
        // Pending messages are delivered before the probe is cleared. In the other order, a notice
        // caused by creation would be counted as the first update of the test.
        pumpPending();
        e.probe->seen.clear();
        sentSince(e);
        return made;
    }
    // How many times the editor's list raised "dynamic-list-updated" since the last call.
    static int updates(Editor& e)
    {
        int n = 0;
        // Adds 1 for each matching notice, since a bool counts as 0 or 1. Everything seen is then
        // cleared, so a second call without new events gives 0.
        for (const std::string& seen : e.probe->seen)
            n += seen == "dynamic-list-updated";
        e.probe->seen.clear();
        return n;
    }
    static std::vector<std::string> items(CDynListPresets* l, int32_t listId)
    {
        CStringArray out;
        l->getItems(listId, out, false);
        return texts(out);
    }
    // Raises the event as a popup choice would. A null argument is left out altogether, which is a
    // different case from passing text that is no number.
    CErrorTrace* activate(CDynListPresets* l, const char* listId, const char* index)
    {
        CAttrMap args;
        if (listId != nullptr)
            args[CString("list-id")].setText(CString(listId));
        if (index != nullptr)
            args[CString("index")].setText(CString(index));
        return l->runEvent(CString("activate-preset"), args);
    }

    // As a member it is constructed before SetUp runs and destroyed after TearDown, so it covers
    // every store access of a test.
    SettingsTestRoots roots{"dynlist-presets"};
    // Points to the editor opened in SetUp; the fixture does not own it through this pointer.
    Editor* editor = nullptr;
};

TEST_F(DynListPresetsTest, BanksComeFirstThenTheirPresetsWithTheRegistryNameCut)
{
    storeBanks(bankListBytes({{"Mine", {{"4934:Warm"}, {"4934:[I]Odd[/I]"}}}, {"Yours", {{"Plain"}}}}));
    CDynListPresets* l = list(*editor);
    ASSERT_NE(nullptr, l);

    // The two fixed banks come first, so the stored bank at position n has list id n + 3: "Mine"
    // is list 3 and "Yours" list 4.
    EXPECT_EQ(items(l, 0), (std::vector<std::string>{"Session Bank", "Factory ROM", "Mine", "Yours"}));
    EXPECT_EQ(items(l, 1).size(), 4u);
    // One colon cuts the registry's name, none shows the whole name, two keep all after the first;
    // a "[" is followed by a zero-width space so that it opens no tag.
    CStringArray shown;
    l->getItems(2, shown, false);
    ASSERT_EQ(shown.count(), 4);
    EXPECT_EQ(text16(shown[0]), u"Init");
    EXPECT_EQ(text16(shown[1]), u"NoColon");
    // "4934:a:b" loses only "4934:", because the cut is made at the first colon.
    EXPECT_EQ(text16(shown[2]), u"a:b");
    EXPECT_EQ(text16(shown[3]), u"[\u200B"
                                u"B]Bold");
    l->getItems(3, shown, false);
    ASSERT_EQ(shown.count(), 2);
    EXPECT_EQ(text16(shown[0]), u"Warm");
    // Closing tags are broken up in the same way as opening ones, while "]" is left alone.
    EXPECT_EQ(text16(shown[1]), u"[\u200BI]Odd[\u200B/I]");
    EXPECT_EQ(items(l, 4), std::vector<std::string>{"Plain"});
    // With two stored banks the last valid id is 4. A wrong id gives one item holding a message,
    // and that item is disabled so it cannot be chosen.
    EXPECT_EQ(items(l, 5), std::vector<std::string>{"Invalid list identifier 5"});
    EXPECT_TRUE(l->isItemDisabled(5, 0));
    EXPECT_FALSE(l->isItemDisabled(3, 0));

    struct Sub {
        int32_t parent, item, expected;
    };
    // The root leads to list 0, and item i of list 0 to list i + 1. The position is not checked
    // against the banks, so item 7 gives 8. Items of the preset lists open nothing.
    for (const Sub& s : {Sub{-1, 0, 0}, Sub{0, 0, 1}, Sub{0, 1, 2}, Sub{0, 7, 8}, Sub{1, 0, -1}, Sub{3, 1, -1}})
        EXPECT_EQ(l->getSubListId(s.parent, s.item), s.expected) << s.parent << " " << s.item;
    // The session bank marks the current program, 0 at first; the factory list has no active item.
    EXPECT_EQ(l->getActiveItem(1), 0);
    EXPECT_EQ(l->getActiveItem(2), -1);
}

TEST_F(DynListPresetsTest, WithoutBanksListZeroIsTheFirstStoredBank)
{
    storeBanks(bankListBytes({{"Mine", {{"4934:Warm"}, {"4934:Cold"}}}, {"Yours", {{"Plain"}}}}));
    CDynListPresets* l = list(*editor, {}, false);
    ASSERT_NE(nullptr, l);
    // Only "Mine" is reachable in this mode. The ids that would be the session bank and a stored
    // bank give empty lists, without the message for a wrong id.
    EXPECT_EQ(items(l, 0), (std::vector<std::string>{"Warm", "Cold"}));
    EXPECT_TRUE(items(l, 1).empty());
    EXPECT_TRUE(items(l, 3).empty());
    EXPECT_EQ(l->getSubListId(0, 0), -1);
    EXPECT_EQ(l->getSubListId(-1, 0), 0);
    EXPECT_EQ(l->getActiveItem(1), -1);

    // list-id is ignored: the index picks a preset of bank 0.
    ASSERT_EQ(nullptr, activate(l, "5", "1"));
    EXPECT_EQ(sentSince(*editor), std::vector<std::string>{"activate-preset"});
    // The bank has two presets, so index 2 is one past the end. The event succeeds but sends
    // nothing.
    ASSERT_EQ(nullptr, activate(l, "0", "2"));
    EXPECT_TRUE(sentSince(*editor).empty());
}

TEST_F(DynListPresetsTest, TheRoutingCheckMarksStoredPresetsOnly)
{
    storeBanks(bankListBytes({{"Mine", {{"4934:Swapped", true}, {"4934:Plain"}}}}));
    struct Case {
        const char* check;
        const char* sidechain;
        std::vector<std::string> shown;
        bool firstDisabled;
    };
    // The mark needs both the check switched on and a list that is not for sidechain use; changing
    // either one shows "Swapped" as a normal item. "Plain" has no routing entry and is never
    // marked.
    const Case cases[] = {
        {"true", "false", {"(n/a) Swapped", "Plain"}, true},
        {"true", "true", {"Swapped", "Plain"}, false},
        {"false", "false", {"Swapped", "Plain"}, false},
    };
    for (const Case& c : cases) {
        const std::string label = std::string(c.check) + " " + c.sidechain;
        CDynListPresets* l =
            list(*editor, {{"is-check-routing-compatibility", c.check}, {"is-sidechain", c.sidechain}});
        ASSERT_NE(nullptr, l) << label;
        // The states are asked for before the texts: they are collected on their own.
        EXPECT_EQ(l->isItemDisabled(3, 0), c.firstDisabled) << label;
        EXPECT_FALSE(l->isItemDisabled(3, 1)) << label;
        EXPECT_EQ(items(l, 3), c.shown) << label;
        // Items of a stored bank carry no source index, marked or not.
        EXPECT_EQ(l->getItemValue(3, 0), -1) << label;
        // The session bank keeps its four enabled items even while the check is on.
        EXPECT_EQ(items(l, 1).size(), 4u) << label;
        EXPECT_FALSE(l->isItemDisabled(1, 0)) << label;
        CObject::destroyTree(l);
    }
}

TEST_F(DynListPresetsTest, ActivatePresetSendsWhatTheListAndIndexName)
{
    storeBanks(bankListBytes({{"Mine", {{"4934:Warm"}, {"4934:Cold"}}}}));
    CDynListPresets* l = list(*editor);
    ASSERT_NE(nullptr, l);
    struct Case {
        const char* listId;
        const char* index;
        std::vector<std::string> sent;
        const char* command; // whose first two int32 arguments are checked
        int32_t index32;
    };
    // List 1 sends the index unchecked, so 9 goes out although there are four names. A stored bank
    // is checked: past the end, negative or in a bank that does not exist, nothing is sent. A
    // missing or non-numeric index counts as 0. Without a list id nothing is sent, just as for
    // list 0, whose items only open other lists.
    const Case cases[] = {
        {"0", "1", {}, nullptr, 0},
        {"1", "3", {"set-current-program"}, "set-current-program", 3},
        {"1", "9", {"set-current-program"}, "set-current-program", 9},
        {"2", "1", {"activate-factory-preset"}, "activate-factory-preset", 1},
        {"3", "1", {"activate-preset"}, nullptr, 0},
        {"3", "2", {}, nullptr, 0},
        {"3", "-1", {}, nullptr, 0},
        {"4", "0", {}, nullptr, 0},
        {"-7", "0", {}, nullptr, 0},
        {nullptr, nullptr, {}, nullptr, 0},
        {"1", nullptr, {"set-current-program"}, "set-current-program", 0},
        {"1", "x", {"set-current-program"}, "set-current-program", 0},
    };
    for (const Case& c : cases) {
        const std::string label = std::string(c.listId ? c.listId : "-") + "/" + (c.index ? c.index : "-");
        ASSERT_EQ(nullptr, activate(l, c.listId, c.index)) << label;
        if (c.command != nullptr) {
            // This has to come before sentSince, which empties the record lastArgs searches. The
            // first argument is the list's own listener id, the second the chosen index.
            EXPECT_EQ(lastArgs(*editor, c.command, 2), (std::vector<int32_t>{l->registryListenerId, c.index32}))
                << label;
        }
        EXPECT_EQ(sentSince(*editor), c.sent) << label;
    }

    // A bank that went away since the popup list was shown: the request is dropped.
    storeBanks(bankListBytes({}, 0));
    pumpPending();
    // Discards anything sent while the change was delivered, so that the check below sees only the
    // activation.
    sentSince(*editor);
    // Preset 0 of list 3 was valid until the store was emptied.
    ASSERT_EQ(nullptr, activate(l, "3", "0"));
    EXPECT_TRUE(sentSince(*editor).empty());
}

TEST_F(DynListPresetsTest, WithoutARegistryTheBanksStillShowAndNothingIsSent)
{
    CDynListPresets* l = list(*editor, {{"param-registry", ""}});
    ASSERT_NE(nullptr, l);
    // A listener id of -1 means the list is not registered with a registry.
    EXPECT_EQ(l->registryListenerId, -1);
    // No stored list: a re-read changes nothing and tells no one.
    ASSERT_EQ(nullptr, l->runEvent(CString("shared-banks-update")));
    pumpPending();
    EXPECT_EQ(updates(*editor), 0);
    EXPECT_EQ(items(l, 0), (std::vector<std::string>{"Session Bank", "Factory ROM"}));
    // The names of the session and factory lists come from the registry, so both are empty while
    // their two bank entries remain.
    EXPECT_TRUE(items(l, 1).empty());
    EXPECT_TRUE(items(l, 2).empty());
    ASSERT_EQ(nullptr, activate(l, "1", "0"));
    EXPECT_TRUE(sentSince(*editor).empty());

    // A missing client is reported and leaves the list without a registry.
    CDynListPresets* orphan = list(*editor, {{"interface-client", "ui.no-client"}});
    ASSERT_NE(nullptr, orphan);
    EXPECT_EQ(orphan->registryListenerId, -1);
    ASSERT_EQ(nullptr, activate(orphan, "1", "0"));
    EXPECT_TRUE(sentSince(*editor).empty());
}

TEST_F(DynListPresetsTest, EveryEditorFollowsTheStoredListOnceAndDropsItsStates)
{
    CDynListPresets* first = list(*editor);
    // The first editor is used again after this call, so opening a second one must leave the first
    // at its address.
    Editor& second = openRecordingEditor();
    CDynListPresets* other = list(second);
    ASSERT_NE(nullptr, first);
    ASSERT_NE(nullptr, other);
    EXPECT_EQ(items(first, 0).size(), 2u);
    // Asking about an item of a missing list also records a state, which gives the store change
    // below something to drop.
    EXPECT_TRUE(first->isItemDisabled(5, 0));

    storeBanks(bankListBytes({{"Mine", {{"4934:Warm"}}}, {"Yours", {}}}));
    pumpPending();
    for (Editor* e : {editor, &second})
        EXPECT_EQ(updates(*e), 1);
    // Checked before any further items call, which could record states again.
    EXPECT_TRUE(first->itemStates.isEmpty());
    EXPECT_EQ(items(first, 0), (std::vector<std::string>{"Session Bank", "Factory ROM", "Mine", "Yours"}));
    EXPECT_EQ(items(other, 3), std::vector<std::string>{"Warm"});
    // "Yours" exists without presets, so its list is empty rather than showing the message for a
    // wrong id.
    EXPECT_TRUE(items(other, 4).empty());

    // A registry update replaces the names and is told once.
    first->itemStates.findOrInsert(9);
    editor->client->setCurrentProgram(first->registryListenerId, 2);
    pumpPending();
    EXPECT_EQ(updates(*editor), 1);
    // The result is ignored on purpose: the call only resets the second editor's count before the
    // next store change.
    updates(second);
    EXPECT_TRUE(first->itemStates.isEmpty());
    EXPECT_EQ(first->getActiveItem(1), 2);

    // A count of 0 empties the banks and is told.
    storeBanks(bankListBytes({}, 0));
    pumpPending();
    EXPECT_EQ(updates(second), 1);
    // What remains are the two fixed banks.
    EXPECT_EQ(items(other, 0).size(), 2u);
}

TEST_F(DynListPresetsTest, ADamagedStoredListShowsTheBanksReadWhole)
{
    const Bytes good = bankListBytes({{"Mine", {{"4934:Warm"}}}, {"Yours", {{"4934:Cold"}}}});
    struct Case {
        const char* what;
        Bytes content;
        std::vector<std::string> banks;
    };
    // Dropping the last three bytes damages only "Yours", the final bank; "Mine" before it is
    // complete and survives.
    const Bytes truncated(good.begin(), good.end() - 3);
    // The header announces 0x10000000, or 268435456, banks, while the data holds a single one
    // without presets. Reading must therefore stop at the end of the data and not rely on the
    // count.
    const Bytes hugeCount = ByteWriter().i32(0x10000000).str("Mine").i32(0).bytes;
    // A preset count of -4 makes the only bank unreadable, so none is shown besides the fixed two.
    const Bytes negativePresets = ByteWriter().i32(1).str("Mine").i32(-4).bytes;
    const Case cases[] = {
        {"truncated", truncated, {"Session Bank", "Factory ROM", "Mine"}},
        {"huge bank count", hugeCount, {"Session Bank", "Factory ROM", "Mine"}},
        {"negative preset count", negativePresets, {"Session Bank", "Factory ROM"}},
    };
    for (const Case& c : cases) {
        storeBanks(c.content);
        // Capturing starts after the store was written and before the list is made, so the lines
        // come from reading the damaged content.
        LogCapture log;
        CDynListPresets* l = list(*editor);
        ASSERT_NE(nullptr, l) << c.what;
        EXPECT_FALSE(log.lines.empty()) << c.what;
        EXPECT_EQ(items(l, 0), c.banks) << c.what;
        // Destroyed before the next row is stored, so that no older list reacts to the change or
        // holds the name.
        CObject::destroyTree(l);
    }

    // A stream that cannot tell its size gives the banks it holds whole, whatever the count.
    streamtest::UnsizedInput unsized(hugeCount);
    COwnedPtrArray<CAudioPresetBank> banks;
    // The read reports an error and still hands over the banks completed before it, so a caller
    // must look at both results.
    EXPECT_NE("", takeMessage(CAudioPresetBankList::read(unsized, banks)));
    ASSERT_EQ(banks.count(), 1);
    EXPECT_EQ(text8(banks.at(0)->name), "Mine");
}

} // namespace
} // namespace qor::test
