// Parameter registry: programs, preset application and capture, activation and acquisition.
#include "Audio/CAudioParamRegistry.h"
#include "Audio/CAudioParamUndo.h"
#include "Audio/CAudioParamUndoData.h"
#include "Audio/CAudioParamUndoDataList.h"
#include "Audio/CAudioPreset.h"
#include "Audio/CAudioPresetBank.h"
#include "Audio/CAudioPresetBankSource.h"

#include "AudioParamTestSupport.h"

#include "Core/CApplicationData.h"
#include "Core/CMemoryReader.h"
#include "Core/CResourceDirectory.h"
#include "Core/CMemoryWriteBuffer.h"
#include "Core/CObjectClass.h"
#include "Core/CStringArray.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace qor::test {
namespace {

// Extends the audio tree with an undo object and the class records for undo and registry. The
// registry is left to each test, because its attributes decide which bank, id and name parameter
// it starts with.
class RegistryTest : public AudioTreeTest {
protected:
    void SetUp() override
    {
        AudioTreeTest::SetUp();
        // The class records are members and start empty for each test, so their handlers are
        // registered before objects are created from them.
        CAudioParamUndo::registerHandlers(&undoClass);
        CAudioParamRegistry::registerHandlers(&registryClass);
        // Placed in the tree before a registry is made, under the name that the registry's
        // "param-undo" attribute refers to.
        undo = static_cast<CAudioParamUndo*>(add(plugin, CAudioParamUndo::create(&undoClass), "audio:param-undo",
                                                 "interface-base",
                                                 {{"param-collector", "^param-collector"}, {"undo-count-max", "32"}}));
    }
    // The hierarchy is the name prefix of the parameters the registry takes, so "plugin.modMain.a"
    // is kept in presets under the key "a". The id comes before the colon in program names, as in
    // "4934:Default". The preset naming starts the labels of undo steps, and file names the
    // factory bank resource.
    CAudioParamRegistry* makeMaster(const char* file = "")
    {
        auto* registry = static_cast<CAudioParamRegistry*>(add(plugin, CAudioParamRegistry::create(&registryClass),
                                                               "audio:param-registry", "param-registry",
                                                               {{"hierarchy", "plugin.modMain"},
                                                                {"is-master", "1"},
                                                                {"id", "4934"},
                                                                {"param-collector", "^param-collector"},
                                                                {"param-undo", "^interface-base"},
                                                                {"preset-naming", "Master preset"},
                                                                {"def-name-remap", "plugin=audio"},
                                                                {"file", file}}));
        // A failed initialization shows in lastInitError, not in the returned pointer, so it is
        // checked here for all users of the helper.
        EXPECT_EQ(lastInitError, "");
        return registry;
    }
    // A master registry whose preset name is the text parameter "plugin.modMain.preset-name",
    // defined ("Default") before the registry takes it; with naming, its "preset-naming".
    CAudioParamRegistry* makeNamedMaster(const char* naming = nullptr)
    {
        defineTextParam("plugin.modMain.preset-name", "audio.modMain.preset-name", "Default");
        std::vector<std::pair<const char*, const char*>> attrs = {{"hierarchy", "plugin.modMain"},
                                                                  {"is-master", "1"},
                                                                  {"id", "4934"},
                                                                  {"param-collector", "^param-collector"},
                                                                  {"param-undo", "^interface-base"},
                                                                  {"preset-name-param", "plugin.modMain.preset-name"}};
        if (naming != nullptr)
            attrs.emplace_back("preset-naming", naming);
        auto* registry = static_cast<CAudioParamRegistry*>(
            add(plugin, CAudioParamRegistry::create(&registryClass), "audio:param-registry", "param-registry", attrs));
        EXPECT_EQ(lastInitError, "");
        return registry;
    }
    // A storable float parameter of one group, taken by the registry.
    CAudioParam* storable(const char* name, double value)
    {
        CAudioParamInfo definition;
        definition.name = name;
        definition.format = floatFormat(1, 0);
        definition.isStorable = true;
        // The value goes into the default row, from which the parameter starts. It is therefore
        // also what a reset without a preset entry brings back.
        definition.setDefaultRowCount(1);
        definition.defaultRows.at(0)->assign(&value, 1);
        CAudioParam* param = collector->getParam(CString(name));
        param->define(definition, nullptr, CAudioParamChangeContext());
        return param;
    }
    // Uses an empty change context, so the change leaves no undo step and the tests can count the
    // steps of the registry's own actions.
    static void set(CAudioParam* param, double value)
    {
        std::vector<double> values{value};
        param->setValues(makeChange(0, 0, values, param->values.format()), nullptr, CAudioParamChangeContext());
    }
    static Bytes presetBytes(const CAudioPreset& preset)
    {
        CMemoryWriteBuffer out;
        EXPECT_EQ(preset.save(out), nullptr);
        return takeBytes(out);
    }
    // Returns the labels of the history and writes the current position to the argument. The first
    // label is "Undo history start", so a history without steps has the size 1 and the position 0.
    std::vector<std::string> history(int32_t& position)
    {
        CStringArray names;
        undo->getHistory(names, position);
        std::vector<std::string> out;
        for (int i = 0; i < names.count(); ++i)
            out.push_back(text8(*names.at(i)));
        return out;
    }
    CObjectClass undoClass;
    CObjectClass registryClass;
    CAudioParamUndo* undo = nullptr;
};

TEST_F(RegistryTest, MasterWithoutFactoryBankHasOneDefaultProgram)
{
    // No resource, and a bank file that merely carries the resource's name: neither is read.
    CAudioPresetBank bank;
    // Builds a real, readable bank, so that the file would yield two programs if the registry did
    // read it.
    bank.name = "Bank";
    bank.addPreset()->name = "4934:FromFile";
    bank.addPreset()->name = "4934:Other";
    CMemoryWriteBuffer body;
    ASSERT_EQ(bank.save(body), nullptr);
    CByteBuffer bytes;
    body.takeBytes(bytes, true);
    CMemoryWriteBuffer block;
    // The bank is packed as a compressed block with the bank tag before it goes into the file.
    ASSERT_EQ(block.writeCompressedData(bytes, kTagBank), nullptr);
    const Bytes file = takeBytes(block);
    const std::string path = ::testing::TempDir() + "h9-FactoryROM.cbf";
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(file.data(), 1, file.size(), f);
    std::fclose(f);

    for (const char* name : {"", path.c_str()}) {
        SCOPED_TRACE(name);
        CAudioParamRegistry* registry = makeMaster(name);
        EXPECT_EQ(registry->getProgramCount(), 1);
        EXPECT_EQ(text8(registry->getProgramName()), "4934:Default");
        EXPECT_EQ(text8(registry->factoryBank->name), "Factory ROM");
        EXPECT_EQ(registry->factoryBank->count(), 0);
        // An index past the last program gives an empty name and no error.
        EXPECT_EQ(text8(registry->getProgramNameIndexed(1)), "");
        // The registry is taken out of the tree before it is destroyed, and the next round adds a
        // new one under the same name.
        plugin->removeChild(registry);
        CObject::destroyTree(registry);
    }
    std::remove(path.c_str());
}

TEST_F(RegistryTest, ForeignPresetsAndBanksAndBadIndicesChangeNothing)
{
    CAudioParamRegistry* registry = makeMaster();
    CAudioParam* a = storable("plugin.modMain.a", 0.25);

    CAudioPreset foreign;
    // The part before the colon differs from the registry's id 4934, which is enough to refuse the
    // preset. The bank below is refused because of its preset's name in the same way.
    foreign.name = "QRIO:Other";
    const Bytes presetData = presetBytes(foreign);
    CMemoryReader presetIn(presetData.data(), static_cast<int32_t>(presetData.size()));
    EXPECT_EQ(takeMessage(registry->activatePreset(presetIn, false, -1)), "Incompatible preset.");

    CAudioPresetBank bank;
    bank.addPreset()->name = "QRIO:Other";
    CMemoryWriteBuffer bankOut;
    ASSERT_EQ(bank.save(bankOut), nullptr);
    const Bytes bankData = takeBytes(bankOut);
    CMemoryReader bankIn(bankData.data(), static_cast<int32_t>(bankData.size()));
    EXPECT_EQ(takeMessage(registry->activateBank(bankIn, false)), "Incompatible bank.");

    CMemoryWriteBuffer sink;
    // The session bank holds one program, so index 1 is the first invalid one. The factory bank is
    // empty, so even index 0 is refused.
    EXPECT_EQ(takeMessage(registry->acquirePreset(false, 1, -1, sink)), "Invalid preset index 1 specified.");
    EXPECT_EQ(takeMessage(registry->acquirePreset(true, 0, -1, sink)), "Invalid preset index 0 specified.");
    EXPECT_EQ(a->currentValue(0, 0), 0.25);
    int32_t position = 0;
    EXPECT_EQ(history(position).size(), 1u);
    EXPECT_EQ(text8(registry->getProgramName()), "4934:Default");
}

// The group of an activation comes from a link message: one that no value set can hold is refused
// before the preset is read (the undo step's label, which names the group's number, is never made),
// while a group within the bounds activates as one step named after it.
TEST_F(RegistryTest, ActivationIntoAGroupBeyondTheBoundsIsRefused)
{
    CAudioParamRegistry* registry = makeMaster();
    CAudioParam* a = storable("plugin.modMain.a", 0.25);
    collector->attachParamsToRegistries();
    set(a, 0.75);
    CAudioPreset captured;
    // The capture holds 0.75 and the parameter is then moved to 0.5, so a value of 0.5 later on
    // proves that nothing was applied.
    registry->capturePreset(captured, false, 0);
    captured.name = "4934:Mine";
    set(a, 0.5);
    const Bytes data = presetBytes(captured);

    // The limits are tested from just outside: 1024 is the first number too high, and -2 the first
    // too low, because -1 stands for all groups. The number 9999, which addresses all groups in a
    // parameter change, is refused here as well.
    const struct {
        int32_t group;
        const char* message;
    } rows[] = {
        {INT32_MAX, "Invalid group 2147483647 specified."},
        {CAudioParamChange::kAllGroups, "Invalid group 9999 specified."},
        {CAudioParamChange::kMaxGroupCount, "Invalid group 1024 specified."},
        {-2, "Invalid group -2 specified."},
        {INT32_MIN, "Invalid group -2147483648 specified."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.group);
        // A new reader for each row, so that each attempt starts at the first byte of the preset.
        CMemoryReader in(data.data(), static_cast<int32_t>(data.size()));
        EXPECT_EQ(takeMessage(registry->activatePreset(in, false, row.group)), row.message);
        EXPECT_EQ(a->currentValue(0, 0), 0.5);
        EXPECT_EQ(text8(registry->getProgramName()), "4934:Default");
        int32_t position = 0;
        EXPECT_EQ(history(position), (std::vector<std::string>{"Undo history start"}));
    }

    CMemoryReader in(data.data(), static_cast<int32_t>(data.size()));
    ASSERT_EQ(registry->activatePreset(in, false, 0), nullptr);
    EXPECT_EQ(a->currentValue(0, 0), 0.75);
    int32_t position = 0;
    // The label counts groups from 1, so an activation into group 0 ends in "(1)".
    EXPECT_EQ(history(position), (std::vector<std::string>{"Undo history start", "Master preset activate (1)"}));
}

TEST_F(RegistryTest, CapturedStateComesBackThroughActivateWithOneUndoStep)
{
    CAudioParamRegistry* registry = makeMaster();
    CAudioParam* a = storable("plugin.modMain.a", 0.25);
    CAudioParam* b = storable("plugin.modMain.b", 0.5);
    collector->attachParamsToRegistries();
    set(a, 0.75);
    CMemoryWriteBuffer out;
    // The index -1 asks for the current state, including the changed 0.75, and not for a preset
    // picked by number.
    ASSERT_EQ(registry->acquirePreset(false, -1, -1, out), nullptr);
    const Bytes saved = takeBytes(out);
    set(a, 0.1);
    set(b, 0.2);

    CAudioPreset renamed;
    CMemoryReader readBack(saved.data(), static_cast<int32_t>(saved.size()));
    ASSERT_EQ(renamed.read(readBack), nullptr);
    EXPECT_EQ(text8(renamed.name), "4934:Default");
    // The key is the parameter name without the registry's hierarchy prefix.
    EXPECT_NE(renamed.entries.find(CString("a")), nullptr);
    // A new name that keeps the id 4934 is still accepted, and it shows that activation also takes
    // over the name of the preset.
    renamed.name = "4934:Mine";
    const Bytes data = presetBytes(renamed);
    CMemoryReader in(data.data(), static_cast<int32_t>(data.size()));
    ASSERT_EQ(registry->activatePreset(in, false, -1), nullptr);
    EXPECT_EQ(a->currentValue(0, 0), 0.75);
    EXPECT_EQ(b->currentValue(0, 0), 0.5);
    EXPECT_EQ(text8(registry->getProgramName()), "4934:Mine");
    int32_t position = 0;
    EXPECT_EQ(history(position), (std::vector<std::string>{"Undo history start", "Master preset activate"}));
    // One move back returns both parameters to their values from before the activation, so the two
    // changes belong to a single step.
    undo->setHistoryPos(0, false);
    EXPECT_EQ(a->currentValue(0, 0), 0.1);
    EXPECT_EQ(b->currentValue(0, 0), 0.2);
}

// Every entry is read before any is applied: a later entry that does not load refuses the preset
// whole, so the earlier entries change nothing, neither here nor on the audio side.
TEST_F(RegistryTest, AnEntryThatDoesNotLoadRefusesThePresetWhole)
{
    CAudioParamRegistry* registry = makeMaster();
    CAudioParam* a = storable("plugin.modMain.a", 0.25);
    storable("plugin.modMain.b", 0.5);
    collector->attachParamsToRegistries();
    CAudioPreset preset;
    registry->capturePreset(preset, true, -1);
    set(a, 0.9);
    const Bytes damaged = ByteWriter().str("x").i32(1).i32(1).bytes; // name, then a set cut short
    // The entry for a stays intact, so a refusal can only come from b.
    preset.entries.findOrInsert(CString("b"))->value.assign(damaged.data(), static_cast<int>(damaged.size()));

    // Works off the changes that the setup has queued for the audio side. Without this, a change
    // queued by applyPreset could not be told from the earlier ones.
    if (collector->pending != nullptr)
        collector->applyPending(0.0);
    ASSERT_EQ(collector->pending, nullptr);
    CErrorTrace* chain = registry->applyPreset(preset, false, false, CAudioParamChangeContext(), -1, -1, false);
    EXPECT_NE(chain, nullptr);
    // The error chain belongs to the caller, who has to delete it.
    delete chain;
    EXPECT_EQ(a->currentValue(0, 0), 0.9);
    EXPECT_EQ(collector->pending, nullptr);
}

TEST_F(RegistryTest, OnlyPlainKeysCreateParameters)
{
    CAudioParamRegistry* registry = makeMaster();
    CAudioPreset preset;
    // Five of the keys hold path signs or empty parts between dots, and "ok.name" is the plain
    // one. The value is a single byte and not a usable set, because the test is about which
    // parameters get created.
    for (const char* key : {"^x", "/x", "shared::x", "a..b", ".a", "ok.name"})
        preset.entries.findOrInsert(CString(key))->value.assign("z", 1);
    const int before = collector->params.count();
    CErrorTrace* chain = registry->applyPreset(preset, false, false, CAudioParamChangeContext(), -1, -1, false);
    // The result is freed without a check, since it plays no part here. What counts is that one
    // new parameter exists, named by the hierarchy and the key together.
    delete chain;
    EXPECT_EQ(collector->params.count(), before + 1);
    EXPECT_NE(collector->params.find(CString("plugin.modMain.ok.name")), nullptr);

    struct Case {
        const char* key;
        bool plain;
    };
    // Letters of both cases, digits, hyphen, underscore and single dots between parts pass. An
    // empty key, a dot at the end and the signs slash, caret and colon do not.
    for (const Case& c : {Case{"modLYR305.delay", true}, Case{"a-b_c.d9", true}, Case{"", false}, Case{"a.", false},
                          Case{"a/b", false}, Case{"a^b", false}, Case{"a:b", false}}) {
        EXPECT_EQ(CAudioParamRegistry::isPlainKey(CString(c.key)), c.plain) << c.key;
    }
}

TEST_F(RegistryTest, ProgramSwitchRestoresValuesAndHistory)
{
    CAudioParamRegistry* registry = makeMaster();
    registry->sessionBank->addPreset()->name = "4934:Second";
    // The session bank and the list of undo steps run side by side with one entry per program, so
    // a preset added by hand needs its partner here. Null stands for a program without a saved
    // history.
    registry->programUndoSteps.append(nullptr);
    CAudioParam* a = storable("plugin.modMain.a", 0.25);
    collector->attachParamsToRegistries();

    // The record is passed in through the change context, where setValues fills it. It is then
    // handed to addStep and not deleted here.
    auto* record = new CAudioParamUndoData(CString("edit"), false, -1);
    std::vector<double> values{0.8};
    CAudioParamChangeContext context;
    context.undo = record;
    a->setValues(makeChange(0, 0, values, a->values.format()), nullptr, context);
    undo->addStep(record);

    // With two programs, -1 and 2 lie outside the bank and 0 is already current. None of these
    // calls switches.
    for (int32_t bad : {-1, 0, 2}) {
        registry->setCurrentProgram(bad, nullptr);
        EXPECT_EQ(registry->getCurrentProgram(), 0) << bad;
    }
    registry->setCurrentProgram(1, nullptr);
    EXPECT_EQ(registry->getCurrentProgram(), 1);
    EXPECT_EQ(a->currentValue(0, 0), 0.25); // program 1 holds no entry: common values
    int32_t position = 0;
    // The program just entered starts with an empty history. The step "edit" stays with program 0
    // and comes back with it below.
    EXPECT_EQ(history(position).size(), 1u);
    set(a, 0.3);
    registry->setCurrentProgram(0, nullptr);
    // The 0.8 was never saved explicitly. Leaving program 0 kept its state, and the 0.3 set in
    // program 1 does not reach it.
    EXPECT_EQ(a->currentValue(0, 0), 0.8);
    EXPECT_EQ(history(position), (std::vector<std::string>{"Undo history start", "edit"}));
    EXPECT_EQ(position, 1);
}

TEST_F(RegistryTest, FactoryBankFromTheEmbeddedResourceAndStoredDefaultPreset)
{
    std::ifstream source(std::string(QOR_TEST_SOURCE_DIR) + "/Resources/Presets/FactoryROM.txt", std::ios::binary);
    std::stringstream text;
    text << source.rdbuf();
    CAudioPresetBank factory;
    // The bank is parsed from its text source and compiled during the test, so the expected names
    // and counts below depend on that text file.
    ASSERT_EQ(CAudioPresetBankSource::parse(text.str(), factory), nullptr);
    static CByteBuffer block; // the directory keeps the address for the process
    ASSERT_EQ(CAudioPresetBankSource::compileBank(factory, block), nullptr);
    registerResource(CString("FactoryROM.cbf"), block.data(), block.size());

    const std::string folder = ::testing::TempDir() + "h9-registry-store";
    std::filesystem::create_directories(folder);
    CApplicationData::CFolderRoots roots;
    roots.perUser.assignUtf8(folder.c_str());
    // Points the per-user storage at a temporary folder, so the default preset written below does
    // not end up in the real user data.
    CLocalData.setFolderRoots(&roots);

    CAudioParamRegistry* plain = makeMaster("FactoryROM.cbf");
    EXPECT_EQ(plain->getProgramCount(), 3);
    EXPECT_EQ(text8(plain->getProgramNameIndexed(2)), "4934:Hilbert Transformer");
    CMemoryWriteBuffer sink;
    // The bank has the indices 0 to 2, so 3 is the first one refused, while 0 can be acquired.
    EXPECT_EQ(takeMessage(plain->acquirePreset(true, 3, -1, sink)), "Invalid preset index 3 specified.");
    ASSERT_EQ(plain->acquirePreset(true, 0, -1, sink), nullptr);
    // The first registry has to go, because the stored default preset written next is picked up
    // when a registry is created.
    plugin->removeChild(plain);
    CObject::destroyTree(plain);

    CAudioPreset stored;
    stored.name = "4934:My Start";
    // Borrows a valid entry from a factory preset. It becomes the sole entry, which makes the
    // stored preset easy to recognize by its count.
    stored.entries.findOrInsert(CString("modLYR305.sidemix"))->value =
        factory.at(1)->entries.find(CString("modLYR305.sidemix"))->value;
    CMemoryWriteBuffer storedOut;
    ASSERT_EQ(stored.save(storedOut), nullptr);
    CByteBuffer storedBytes;
    storedOut.takeBytes(storedBytes, true);
    CLocalData.writeValue(CString("default-preset"), storedBytes, nullptr, kTagPreset);

    CAudioParamRegistry* registry = makeMaster("FactoryROM.cbf");
    EXPECT_EQ(registry->getProgramCount(), 3);
    // The stored preset takes the place of program 0. The other programs still come from the
    // factory bank, and the bank's own first preset keeps its name.
    EXPECT_EQ(text8(registry->getProgramNameIndexed(0)), "4934:My Start");
    EXPECT_EQ(registry->sessionBank->at(0)->entries.count(), 1);
    EXPECT_EQ(text8(registry->getProgramNameIndexed(1)), "4934:Headphone Monitoring");
    EXPECT_EQ(registry->sessionBank->at(1)->entries.count(), 8);
    EXPECT_EQ(text8(registry->factoryBank->at(0)->name), "4934:Default");

    // Undoes the global state that other tests would inherit. The value is cleared while the
    // storage roots still point to the temporary folder, and the folder itself is removed last.
    CLocalData.writeValue(CString("default-preset"), CByteBuffer(), nullptr, kTagPreset);
    CLocalData.setFolderRoots(nullptr);
    clearResources();
    std::filesystem::remove_all(folder);
}

TEST_F(RegistryTest, ShadowExchangeSwapsStateAndHistory)
{
    CAudioParamRegistry* registry = makeMaster();
    CAudioParam* a = storable("plugin.modMain.a", 0.25);
    collector->attachParamsToRegistries();
    // Makes an edit the way a user action does: the change fills the record through the context,
    // and the record then becomes one step in the history.
    auto step = [&](double value, const char* label) {
        auto* record = new CAudioParamUndoData(CString(label), false, -1);
        std::vector<double> values{value};
        CAudioParamChangeContext context;
        context.undo = record;
        a->setValues(makeChange(0, 0, values, a->values.format()), nullptr, context);
        undo->addStep(record);
    };
    step(0.4, "first");
    step(0.5, "second");
    // Goes back by one step, so a is 0.4 while "second" can still be redone. The saved history
    // therefore has three labels with the position 1.
    undo->setHistoryPos(1, false);
    int32_t position = 0;
    const std::vector<std::string> before = history(position);

    registry->exchangeShadowPreset(); // the first exchange captures the shadow first
    EXPECT_EQ(a->currentValue(0, 0), 0.4);
    EXPECT_EQ(history(position), before);
    EXPECT_EQ(position, 1);
    EXPECT_EQ(text8(registry->getProgramName()), "4934:Default");

    // A new step at position 1 cuts off what could be redone, so this history becomes start,
    // "first", "later". The shadow still has "second".
    step(0.9, "later");
    // Brings back the shadow with its value, its position and its redo step. The next exchange
    // returns to 0.9 and the history with "later", so nothing is lost on either side.
    registry->exchangeShadowPreset();
    EXPECT_EQ(a->currentValue(0, 0), 0.4);
    EXPECT_EQ(history(position), before);
    EXPECT_EQ(position, 1);
    registry->exchangeShadowPreset();
    EXPECT_EQ(a->currentValue(0, 0), 0.9);
    EXPECT_EQ(history(position), (std::vector<std::string>{"Undo history start", "first", "later"}));
    EXPECT_EQ(position, 2);
}

TEST_F(RegistryTest, DefaultPresetFeedsTheMasterReset)
{
    CAudioParamRegistry* registry = makeMaster();
    CAudioParam* a = storable("plugin.modMain.a", 0.25);
    CAudioParam* b = storable("plugin.modMain.b", 0.5);
    collector->attachParamsToRegistries();
    set(a, 0.6);
    CAudioPreset preset;
    registry->capturePreset(preset, false, -1);
    // Without an entry in the default preset, b must fall back to its own default of 0.5 on a
    // reset, while a gets 0.6 from the preset.
    preset.entries.erase(preset.entries.find(CString("b")));
    preset.name = "QRIO:Foreign"; // applied all the same
    const Bytes data = presetBytes(preset);
    CMemoryReader in(data.data(), static_cast<int32_t>(data.size()));
    registry->setDefaultPreset(in);
    EXPECT_EQ(a->currentValue(0, 0), 0.6); // current values stay

    set(a, 0.1);
    set(b, 0.2);
    registry->activateDefaultPreset();
    EXPECT_EQ(a->currentValue(0, 0), 0.6);
    EXPECT_EQ(b->currentValue(0, 0), 0.5);
    int32_t position = 0;
    EXPECT_EQ(history(position), (std::vector<std::string>{"Undo history start", "Master reset"}));
    // The reset is one step for both parameters, including the one that had no entry.
    undo->setHistoryPos(0, false);
    EXPECT_EQ(a->currentValue(0, 0), 0.1);
    EXPECT_EQ(b->currentValue(0, 0), 0.2);
}

// Each action that records a step records none when it leaves every value (the program's name
// included) as it found it, so the step before stays the one undo takes back; the same action
// after something changed records exactly its own step, which brings the change back.
TEST_F(RegistryTest, AnActionThatChangesNoValueRecordsNoStep)
{
    CAudioParamRegistry* registry = makeNamedMaster("Master preset");
    ASSERT_EQ(lastInitError, "");
    CAudioParam* presetName = collector->getParam(CString("plugin.modMain.preset-name"));
    CAudioParam* a = storable("plugin.modMain.a", 0.25);
    CAudioParam* b = storable("plugin.modMain.b", 0.5);
    collector->attachParamsToRegistries();

    set(b, 0.125);
    CAudioPreset mine;
    registry->capturePreset(mine, false, -1);
    mine.name = "4934:Mine";
    const Bytes mineBytes = presetBytes(mine);
    // No factory resource is loaded here, so a preset is put into the factory bank directly to
    // give activateFactoryPreset index 0 something to load. It is captured while b is 0.125, like
    // "Mine".
    CAudioPreset* rom = registry->factoryBank->addPreset();
    registry->capturePreset(*rom, false, -1);
    rom->name = "4934:Rom";
    set(b, 0.5);

    struct Case {
        const char* label;
        std::function<void()> act;
        double a; // what the action leaves in a
    };
    const Case cases[] = {
        {"Master reset", [&] { registry->activateDefaultPreset(); }, 0.25},
        {"Master preset activate",
         [&] {
             CMemoryReader in(mineBytes.data(), static_cast<int32_t>(mineBytes.size()));
             EXPECT_EQ(registry->activatePreset(in, false, -1), nullptr);
         },
         0.25},
        {"ROM preset activate", [&] { registry->activateFactoryPreset(0); }, 0.25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Gives the action something to change: a goes to 0.9 as a step of its own, and the action
        // then brings it back to 0.25 in a second step.
        auto* earlier = new CAudioParamUndoData(CString("earlier"), false, -1);
        std::vector<double> values{0.9};
        CAudioParamChangeContext context;
        context.undo = earlier;
        a->setValues(makeChange(0, 0, values, a->values.format()), nullptr, context);
        undo->addStep(earlier);
        c.act(); // this one brings a back
        int32_t position = 0;
        std::vector<std::string> names = history(position);
        ASSERT_EQ(names.back(), c.label);
        // The position equals the number of steps, because the start entry sits at 0. With no redo
        // steps the list is therefore one longer than this number.
        const int32_t steps = position;

        c.act(); // this one finds everything as it leaves it
        names = history(position);
        EXPECT_EQ(position, steps);
        EXPECT_EQ(static_cast<int32_t>(names.size()), steps + 1);
        // If the second run had recorded an empty step, going back by one would undo that step and
        // a would still be 0.25.
        undo->setHistoryPos(position - 1, false);
        EXPECT_EQ(a->currentValue(0, 0), 0.9) << "undo takes back the step that changed something";
        // Redoes the step, so the next case starts from the state the action left.
        undo->setHistoryPos(position, false);
        EXPECT_EQ(a->currentValue(0, 0), c.a);
    }

    // The program's name alone is a change: loading "Mine" while the values already hold it but the
    // program is named otherwise is one step, and undoing it gives the name back.
    registry->activateDefaultPreset();
    // Sets the name apart from the preset's, while b is brought to the stored 0.125 and a already
    // has its 0.25. The name is then the sole difference that the activation finds.
    presetName->setString(0, 0, CString("Other"), nullptr, nullptr, nullptr);
    set(b, 0.125);
    int32_t position = 0;
    const int32_t steps = static_cast<int32_t>(history(position).size());
    CMemoryReader in(mineBytes.data(), static_cast<int32_t>(mineBytes.size()));
    ASSERT_EQ(registry->activatePreset(in, false, -1), nullptr);
    EXPECT_EQ(static_cast<int32_t>(history(position).size()), steps + 1);
    EXPECT_EQ(text8(registry->getProgramName()), "4934:Mine");
    undo->setHistoryPos(position - 1, false);
    EXPECT_EQ(text8(presetName->getValueText(0, 0)), "Other");

    // Renaming the current program to the name it has records nothing; another name is one step.
    registry->renamePreset(0, CString("Renamed"), nullptr);
    // The baseline is taken after the first rename, so a repeat must leave the size as it is and a
    // different name must add one.
    const int32_t renamed = static_cast<int32_t>(history(position).size());
    registry->renamePreset(0, CString("Renamed"), nullptr);
    EXPECT_EQ(static_cast<int32_t>(history(position).size()), renamed);
    EXPECT_EQ(history(position).back(), "Program name change");
    registry->renamePreset(0, CString("Again"), nullptr);
    EXPECT_EQ(static_cast<int32_t>(history(position).size()), renamed + 1);
}

TEST_F(RegistryTest, ParameterValueSelectsAPresetOfTheList)
{
    // This registry is no master. Its preset list is chosen from by the value of a parameter that
    // names it as its registry.
    auto* registry = static_cast<CAudioParamRegistry*>(add(plugin, CAudioParamRegistry::create(&registryClass),
                                                           "audio:param-registry", "sel-registry",
                                                           {{"hierarchy", "plugin.sel"},
                                                            {"is-enumerated", "1"},
                                                            {"id", "4934a"},
                                                            {"param-collector", "^param-collector"}}));
    ASSERT_EQ(lastInitError, "");
    EXPECT_EQ(registry->presetList, nullptr); // no stored list: bound changes are ignored
    CAudioParam* x = storable("plugin.sel.x", -1.0);
    collector->attachParamsToRegistries();
    registry->presetList = new CAudioPresetBank();
    // The presets 0 to 3 hold 0, 10, 20 and 30 for x, so the value of x tells which preset was
    // applied.
    for (int k = 0; k < 4; ++k) {
        set(x, 10.0 * k);
        CAudioPreset* preset = registry->presetList->addPreset();
        registry->capturePreset(*preset, false, -1);
    }
    set(x, 7.0);

    CAudioParamInfo definition;
    definition.name = "plugin.selector";
    definition.format = floatFormat(1, 0);
    // This name ties the selector to the registry above, which is confirmed after define.
    definition.registryName = "plugin.sel-registry";
    const double zero = 0.0;
    definition.setDefaultRowCount(1);
    definition.defaultRows.at(0)->assign(&zero, 1);
    CAudioParam* selector = collector->getParam(CString("plugin.selector"));
    selector->define(definition, nullptr, CAudioParamChangeContext());
    ASSERT_EQ(selector->registry, registry);

    // What a reset of the selected group leaves in x (its common value).
    set(x, 7.0);
    // The reset value is read from the code instead of being written down. It has to differ from
    // 7, or the cases below could not tell a reset from no action.
    registry->resetParams(CAudioParamChangeContext(), 0, -1, false);
    const double common = x->currentValue(0, 0);
    ASSERT_NE(common, 7.0);

    struct Case {
        double value;
        double expected;
    };
    // The value is rounded to an index: 1.5 selects preset 2 with 20, and 3.49 selects preset 3
    // with 30. The values -0.5 and 4.0 match no index from 0 to 3 and reset x instead.
    for (const Case& c : {Case{1.5, 20.0}, Case{3.49, 30.0}, Case{-0.5, common}, Case{4.0, common}, Case{0.0, 0.0}}) {
        set(x, 7.0);
        set(selector, c.value);
        EXPECT_EQ(x->currentValue(0, 0), c.expected) << c.value;
    }
    // A change that starts at element 1 selects nothing.
    set(x, 7.0);
    std::vector<double> values{2.0};
    // The value 2.0 would select a preset at element 0. At element 1 it must leave x at 7.
    selector->setValues(makeChange(0, 1, values, selector->values.format()), nullptr, CAudioParamChangeContext());
    EXPECT_EQ(x->currentValue(0, 0), 7.0);
}

TEST_F(RegistryTest, NamesAndRenames)
{
    CAudioParamRegistry* registry = makeMaster();
    registry->sessionBank->addPreset()->name = "4934:Second";
    registry->sessionBank->addPreset()->name = "4934:Third";
    // One entry for each program added by hand, to keep this list as long as the session bank.
    registry->programUndoSteps.append(nullptr);
    registry->programUndoSteps.append(nullptr);
    CStringArray names;
    // Starts with a number that neither call returns, so both results below must have been written
    // by the call.
    int32_t current = 5;
    // The flag picks the factory bank, which is empty here. There is then no current program, and
    // the index is -1.
    registry->getPresetNames(true, names, current);
    EXPECT_EQ(current, -1);
    EXPECT_EQ(names.count(), 0);
    registry->getPresetNames(false, names, current);
    EXPECT_EQ(current, 0);
    ASSERT_EQ(names.count(), 3);
    EXPECT_EQ(text8(*names.at(1)), "4934:Second");

    // A program that is not current can be renamed without an undo step. Index 3 does not exist
    // and is ignored.
    registry->renamePreset(2, CString("Renamed"), nullptr);
    registry->renamePreset(3, CString("Nowhere"), nullptr);
    // The new name was given without an id, and the registry puts its own in front.
    EXPECT_EQ(text8(registry->getProgramNameIndexed(2)), "4934:Renamed");
    int32_t position = 0;
    EXPECT_EQ(history(position).size(), 1u);
    registry->renamePreset(0, CString("Current"), nullptr);
    EXPECT_EQ(text8(registry->getProgramName()), "4934:Current");
}

TEST_F(RegistryTest, TypedPresetNameRenamesTheCurrentProgram)
{
    // The preset-name parameter exists and is defined before the registry takes it.
    CAudioParamRegistry* registry = makeNamedMaster();
    ASSERT_EQ(lastInitError, "");
    CAudioParam* presetName = collector->getParam(CString("plugin.modMain.preset-name"));
    ASSERT_EQ(registry->presetNameParam, presetName);

    presetName->setString(0, 0, CString("Typed"), nullptr, nullptr, nullptr);
    EXPECT_EQ(text8(registry->getProgramName()), "4934:Typed");
    // The program's name follows group 0 alone, so a text in group 1 is ignored.
    presetName->setString(1, 0, CString("Other group"), nullptr, nullptr, nullptr);
    // The registry is named as the source of this change. It ignores changes of its own making,
    // which keeps a rename that writes the parameter from coming back as another rename.
    presetName->setString(0, 0, CString("By registry"), registry, nullptr, nullptr);
    EXPECT_EQ(text8(registry->getProgramName()), "4934:Typed");

    // A rename from another thread while this one holds the registry lock and then changes the
    // parameter: with one lock order both finish.
    std::thread other;
    {
        // Holds the lock while the other thread starts, so that the two threads need the registry
        // lock and the parameter at the same time.
        CCriticalSection::CScope hold(registry->lock);
        other = std::thread([&] { presetName->setString(0, 0, CString("Threaded"), nullptr, nullptr, nullptr); });
        presetName->setString(0, 0, CString("Mine"), registry, nullptr, nullptr);
    }
    // Joined after the scope has ended. Waiting while still holding the lock could block for good,
    // because the other thread may need that lock to finish.
    other.join();
    // The result does not depend on timing: "Mine" names the registry as its source and so does
    // not rename the program in either order.
    EXPECT_EQ(text8(registry->getProgramName()), "4934:Threaded");

    registry->renamePreset(0, CString("Renamed"), nullptr);
    // A rename also runs the other way, from registry to parameter, and the parameter gets the
    // name without the id. This is the one change in the test that appears in the history.
    EXPECT_EQ(text8(presetName->getValueText(0, 0)), "Renamed");
    int32_t position = 0;
    EXPECT_EQ(history(position), (std::vector<std::string>{"Undo history start", "Program name change"}));
}

TEST(CAudioPresetRoutingTest, RoutingEntriesDecideWhetherAPresetIsOffered)
{
    // Builds an entry with one float group. The name inside is the same for all cases, because the
    // key in the preset decides what the values mean.
    auto entry = [](std::vector<double> values) {
        ByteWriter w;
        w.str("audio.x").i32(1).i32(1).i32(0).i32(1).i32(static_cast<int32_t>(values.size()));
        for (double v : values)
            w.f64(v);
        return w.bytes;
    };
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, Bytes>> entries;
        bool msAllowed;
        bool sidechainAllowed;
        bool offered;
    };
    // In the identity case element k holds k, so no channel is moved and the preset is offered
    // without any permission. A changed sidechain or a sidechain mute needs sidechainAllowed, and
    // a nonzero ms pair needs msAllowed. The refused cases grant the other permission, which must
    // not help. An entry that cannot be read does not keep a preset from being offered.
    const std::vector<Case> cases = {
        {"identity sidechain",
         {{"sidechain", entry({0, 1, 2, 3, 4, 5, 6, 7})}, {"ms-pairs", entry({0, 0})}},
         false,
         false,
         true},
        {"swapped sidechain", {{"sidechain", entry({2, 3})}}, true, false, false},
        {"swapped sidechain allowed", {{"sidechain", entry({2, 3})}}, false, true, true},
        {"muted sidechain", {{"sidechain-mute", entry({0, 1})}}, true, false, false},
        {"ms pair", {{"ms-pairs", entry({0, 1})}}, false, true, false},
        {"damaged entry", {{"ms-pairs", Bytes{1, 2, 3}}}, false, false, true},
        {"no routing entries", {}, false, false, true},
    };
    for (const Case& c : cases) {
        CAudioPreset preset;
        for (const auto& [key, bytes] : c.entries)
            preset.entries.findOrInsert(CString(key))->value.assign(bytes.data(), static_cast<int>(bytes.size()));
        EXPECT_EQ(preset.getRoutingFlags(c.msAllowed, c.sidechainAllowed), c.offered) << c.what;
    }
}

} // namespace
} // namespace qor::test
