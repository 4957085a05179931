// The names the product stores read back whatever their length, each given on the product's own
// path: the effect from its entry point in our test host, the editor from effEditOpen over the
// module's own description and skin, the preset manager window from the editor's button row.
// A stream string reads back at most 61440 bytes of UTF-8, and a preset's or program's name is its
// registry's id, a colon and the name shown, so a name keeps the whole letters that fit with what
// comes before it; the host's chunks, a new instance given them, the bank and preset files and the
// stored bank list then all give back the name kept.
#include "ProductPresetManagerTestSupport.h"
#include "TestText.h"

#include "Core/StreamTestFolder.h"

#include "Audio/CAudioParamRegistry.h"
#include "Audio/CAudioPreset.h"
#include "Audio/CAudioPresetBank.h"
#include "Audio/CAudioPresetBankList.h"
#include "Core/CApplicationData.h"
#include "Core/CAttrMap.h"
#include "Core/CErrorTrace.h"
#include "Core/CInputStream.h"
#include "UI/Parameters/CParamBridge.h"
#include "UI/Presets/CPresetManager.h"
#include "UI/Text/CTextParagraph.h"
#include "UI/Text/CTextView.h"
#include "UI/Text/CTextWrapper.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qor::test {
namespace {

using testhost::TestHost;

class ProductStoredTextsTest : public PresetManagerWindowTest {
protected:
    static void SetUpTestSuite() { startModule(nullptr, "vst-product-stored-texts"); }

    // The text a name box hands over for paragraph i of a list, then the list's rename command.
    void rename(CTextView* list, int32_t i, const CString& name, const char* command)
    {
        list->wrapper->layout();
        ASSERT_LT(i, list->wrapper->paragraphCount());
        list->wrapper->getParagraph(i)->text = name;
        ASSERT_EQ(nullptr, manager->runEvent(CString(command)));
        pump();
    }
    // Runs one of the window's file commands on a file of the folder.
    void runFileCommand(const char* command, const ::streamtest::TestFolder& folder, const char* file)
    {
        CAttrMap args;
        args[CString("path")].setFromText(folder.folder().c_str());
        args[CString("filename")].setFromText(file);
        ASSERT_EQ(nullptr, manager->runEvent(CString(command), args));
        pump();
    }
};

// Whether a name read back is the one expected; the lengths go into the failure message.
::testing::AssertionResult sameName(const CString& read, const CString& expected)
{
    if (read.compare(expected) == 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << read.length() << " characters, expected " << expected.length();
}

// Each name the product stores, given at the most whole letters its stored form reads back and at
// one letter more, in letters of one to four bytes of UTF-8: a program renamed in the Session Bank
// list (the link's "rename-preset" to the registry; the current program and another one), the
// program name parameter that the editor's read-out shows set over the link (the registry names the
// current program after it), a preset of a user bank renamed, and a user bank renamed. A program is
// also renamed in the list at the most whole letters the link's reader takes in the name alone and
// at one letter more, past which the reader would refuse the whole message. The name kept is the
// longest start that reads back; each name is given after a short one, so a name that does not
// arrive leaves that one. A program's name shows its start in the Session Bank list and comes back
// from the bank chunk and, for the current program, the preset chunk in a new instance, from the
// Session Bank saved as a bank file and loaded again by the window, and from the program saved as a
// preset file; a user bank's preset and a user bank's name come back from the stored bank list, from
// the bank saved as a file and loaded again, and the preset from a preset file.
TEST_F(ProductStoredTextsTest, EveryStoredNameReadsBackAtItsBound)
{
    enum class Name { CurrentProgram, OtherProgram, ProgramNameParam, UserPreset, UserBank };
    // Stored: the letters are tried at the bound of the name as stored (after the id and colon);
    // Link: at the bound of the name alone, as the "rename-preset" message carries it.
    enum class Bound { Stored, Link };
    const struct {
        const char* what;
        Name name;
        Bound bound;
    } rows[] = {
        {"the current program renamed in the list", Name::CurrentProgram, Bound::Stored},
        {"another program renamed in the list", Name::OtherProgram, Bound::Stored},
        {"the current program renamed in the list past the link's bound", Name::CurrentProgram, Bound::Link},
        {"another program renamed in the list past the link's bound", Name::OtherProgram, Bound::Link},
        {"the program name parameter set over the link", Name::ProgramNameParam, Bound::Stored},
        {"a user bank's preset renamed", Name::UserPreset, Bound::Stored},
        {"a user bank renamed", Name::UserBank, Bound::Stored},
    };

    CAudioParamRegistry* registry = instance(host).masterRegistry;
    ASSERT_NE(nullptr, registry);
    ASSERT_EQ(0, manager->registryName.compare(registry->id)) << "the window manages the programs";
    ASSERT_GE(registry->getProgramCount(), 2);
    auto* nameParam =
        dynamic_cast<CParamBridge*>(editor->editorRoot()->findObjectByPath(CString("ui.preset-name-bridge")));
    ASSERT_NE(nullptr, nameParam);

    // One user bank of one preset, stored as the window stores its list; the window reads it again.
    const CString listKey("shared-banks");
    CByteBuffer listBefore;
    CLocalData.readValue(listKey, listBefore, kTagPresetList, true);
    {
        COwnedPtrArray<CAudioPresetBank> banks;
        CAudioPresetBank* bank = banks.addNew();
        bank->name = CString("Mine");
        bank->addPreset()->name = CAudioPreset::composeName(registry->id, CString("Preset"));
        CByteBuffer content;
        ASSERT_EQ(nullptr, CAudioPresetBankList::write(banks, content));
        CLocalData.writeValue(listKey, content, nullptr, kTagPresetList);
        pump();
        ASSERT_EQ(1, manager->banks.count());
    }
    constexpr int32_t kUserBank = 2; // its paragraph in the bank list

    ::streamtest::TestFolder folder("product-stored-texts");
    // The bank file of bank paragraph s, read as a file and loaded by the window as a user bank
    // (then deleted again); the name of its bank (preset -1) or of one of its presets.
    const auto bankFileNames = [&](int32_t s, int32_t preset, CString& fromFile, CString& loaded) {
        select(s, -1);
        runFileCommand("perform-bank-save", folder, "names.cbf");
        CAudioPresetBank bank;
        CErrorTrace* chain = bank.loadResource(folder.path("names.cbf"));
        EXPECT_EQ(nullptr, chain) << "the bank file reads";
        delete chain;
        fromFile = preset < 0 ? bank.name : preset < bank.count() ? bank.at(preset)->name : CString();
        const int32_t count = manager->banks.count();
        select(kUserBank + count - 1, -1);
        runFileCommand("perform-bank-load", folder, "names.cbf");
        if (manager->banks.count() != count + 1) {
            ADD_FAILURE() << "the window loads the bank file";
            return;
        }
        const CAudioPresetBank* added = manager->banks.at(count);
        loaded = preset < 0 ? added->name : preset < added->count() ? added->at(preset)->name : CString();
        select(kUserBank + count, -1);
        ASSERT_EQ(nullptr, manager->runEvent(CString("bank-delete")));
        pump();
        EXPECT_EQ(count, manager->banks.count());
    };
    // The preset file of preset p of bank paragraph s, read as a file.
    const auto presetFileName = [&](int32_t s, int32_t p) {
        select(s, p);
        runFileCommand("perform-preset-save", folder, "name.cpf");
        CAudioPreset preset;
        CErrorTrace* chain = preset.loadResource(folder.path("name.cpf"));
        EXPECT_EQ(nullptr, chain) << "the preset file reads";
        delete chain;
        return preset.name;
    };
    // The user bank as the stored list gives it back.
    const auto storedUserBank = [&](CAudioPresetBank& out) {
        CByteBuffer content;
        CLocalData.readValue(listKey, content, kTagPresetList, true);
        COwnedPtrArray<CAudioPresetBank> banks;
        CErrorTrace* chain = CAudioPresetBankList::read(content, banks);
        EXPECT_EQ(nullptr, chain) << "the stored bank list reads";
        delete chain;
        if (banks.count() >= 1)
            out.assign(*banks.at(0));
    };

    for (const auto& row : rows) {
        const bool isProgram = row.name != Name::UserPreset && row.name != Name::UserBank;
        const int32_t program = row.name == Name::OtherProgram ? 1 : 0;
        for (const LetterKind& kind : kLetterKinds) {
            // A name after an id and a colon keeps what remains of the reader's bound after them.
            const int prefixBytes = row.name == Name::UserBank ? 0 : registry->id.length() + 1;
            const int within = (CInputStream::kMaxStringBytes - prefixBytes) / kind.bytes;
            const CString kept = repeatedLetter(kind.letter, within);
            const CString expected = row.name == Name::UserBank ? kept : CAudioPreset::composeName(registry->id, kept);
            const int bound = row.bound == Bound::Link ? CInputStream::kMaxStringBytes / kind.bytes : within;
            for (const int letters : {bound, bound + 1}) {
                SCOPED_TRACE(std::string(row.what) + ", " + kind.what + ", " + std::to_string(letters) + " letters");
                for (const CString& name : {CString("Short"), repeatedLetter(kind.letter, letters)}) {
                    switch (row.name) {
                    case Name::CurrentProgram:
                    case Name::OtherProgram:
                        select(0, program);
                        ASSERT_NO_FATAL_FAILURE(rename(manager->presetList, program, name, "preset-rename"));
                        break;
                    case Name::ProgramNameParam:
                        nameParam->setValueFromText(0, 0, 0, name);
                        pump();
                        break;
                    case Name::UserPreset:
                        select(kUserBank, 0);
                        ASSERT_NO_FATAL_FAILURE(rename(manager->presetList, 0, name, "preset-rename"));
                        break;
                    case Name::UserBank:
                        select(kUserBank, -1);
                        ASSERT_NO_FATAL_FAILURE(rename(manager->bankList, kUserBank, name, "bank-rename"));
                        break;
                    }
                }

                CString fromFile;
                CString loaded;
                if (isProgram) {
                    EXPECT_TRUE(sameName(registry->getProgramNameIndexed(program), expected)) << "the program";
                    select(0, program);
                    CTextWrapper* list = manager->presetList->wrapper;
                    EXPECT_TRUE(sameName(list->getParagraph(program)->text, kept.mid(0, list->maxParagraphLength)))
                        << "the start of the name that the Session Bank list holds";
                    TestHost other;
                    ASSERT_TRUE(other.open(&createVstEffect)) << other.error();
                    CAudioParamRegistry* otherRegistry = instance(other).masterRegistry;
                    for (const int32_t preset : {0, 1}) {
                        if (preset == 1 && program != registry->getCurrentProgram())
                            continue;
                        SCOPED_TRACE(preset ? "preset chunk" : "bank chunk");
                        void* data = nullptr;
                        const intptr_t size = host.dispatch(vst::effGetChunk, preset, 0, &data);
                        ASSERT_GT(size, 0);
                        std::vector<uint8_t> chunk(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
                        EXPECT_EQ(1, other.dispatch(vst::effSetChunk, preset, size, chunk.data()));
                        EXPECT_TRUE(sameName(preset ? otherRegistry->getProgramName()
                                                    : otherRegistry->getProgramNameIndexed(program),
                                             expected))
                            << "the new instance's program";
                    }
                    other.close();
                    ASSERT_NO_FATAL_FAILURE(bankFileNames(0, program, fromFile, loaded));
                    EXPECT_TRUE(sameName(fromFile, expected)) << "the Session Bank's file";
                    EXPECT_TRUE(sameName(loaded, expected)) << "the Session Bank's file loaded by the window";
                    EXPECT_TRUE(sameName(presetFileName(0, program), expected)) << "the program's preset file";
                    continue;
                }
                const int32_t preset = row.name == Name::UserPreset ? 0 : -1;
                CAudioPresetBank stored;
                storedUserBank(stored);
                EXPECT_TRUE(sameName(preset < 0           ? stored.name
                                     : stored.count() > 0 ? stored.at(0)->name
                                                          : CString(),
                                     expected))
                    << "the stored bank list";
                ASSERT_NO_FATAL_FAILURE(bankFileNames(kUserBank, preset, fromFile, loaded));
                EXPECT_TRUE(sameName(fromFile, expected)) << "the bank file";
                EXPECT_TRUE(sameName(loaded, expected)) << "the bank file loaded by the window";
                if (preset == 0) {
                    EXPECT_TRUE(sameName(presetFileName(kUserBank, 0), expected)) << "the preset file";
                }
            }
        }
    }
    CLocalData.writeValue(listKey, listBefore, nullptr, kTagPresetList);
    pump();
    EXPECT_TRUE(fatalWindows().empty());
}

} // namespace
} // namespace qor::test
