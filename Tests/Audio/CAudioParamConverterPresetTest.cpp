/*
 * Checks the converter that takes its item names from a stored preset list. A test builds the
 * bytes of a list, writes them to the local or global store or registers them as an embedded
 * default, and then makes a converter that names the store. The order matters, since the items are
 * expected to be there as soon as the converter exists. The last test skips the stores and calls
 * the names reader on raw bytes, to see how it treats counts larger than its input.
 */
#include "Audio/Converters/CAudioParamConverterPreset.h"

#include "ConverterTestSupport.h"

#include "Core/CApplicationData.h"
#include "Core/CByteBuffer.h"
#include "Core/CInputStream.h"
#include "Core/CLogListener.h"
#include "Core/CMemoryReader.h"
#include "Core/CMemoryWriteBuffer.h"
#include "Core/CResourceDirectory.h"
#include "Core/StreamTestFolder.h"

#include <deque>
#include <string>
#include <vector>

namespace qor::convertertest {
namespace {

// A preset list in its stored form, built field by field.
class ListBytes {
public:
    // The writers return the object so that calls can be chained in the order of the stored
    // fields. A failed write is reported as a test failure and the chain goes on.
    ListBytes& int32(int32_t value)
    {
        EXPECT_EQ(nullptr, m_out.writeInt32(value));
        return *this;
    }
    ListBytes& text(const char* value)
    {
        EXPECT_EQ(nullptr, m_out.writeString(CString(value)));
        return *this;
    }
    // A preset of that name with one entry of a few bytes (the converter reads names only).
    ListBytes& preset(const char* name)
    {
        CByteBuffer entry;
        entry.assign("abc", 3);
        // A preset is its name, the number of its entries, and then a name and a byte block for
        // the entry.
        text(name).int32(1).text("modLYR305.corrscale");
        EXPECT_EQ(nullptr, m_out.writeByteBuffer(entry));
        return *this;
    }
    // Writes the bank's name, its preset count and the presets. The number of banks at the head of
    // a list isn't included, so callers write it first with int32().
    ListBytes& bank(const char* name, std::initializer_list<const char*> presets)
    {
        text(name).int32(static_cast<int32_t>(presets.size()));
        for (const char* p : presets)
            preset(p);
        return *this;
    }
    // The bytes written, less the last cut ones.
    CByteBuffer bytes(int cut = 0)
    {
        CByteBuffer all;
        m_out.takeBytes(all, false);
        CByteBuffer kept;
        // The count cut must not exceed the bytes written. One int32 with a cut of 1 leaves three
        // bytes, too few to read the number back.
        kept.assign(all.data(), all.size() - cut);
        return kept;
    }

private:
    CMemoryWriteBuffer m_out;
};

// Collects the debug log while it lives.
class CapturingLog : public CLogListener {
public:
    // One instance may live at a time: the destructor sets the shared pointer to null and doesn't
    // restore an earlier listener.
    CapturingLog() { logListener = this; }
    ~CapturingLog() override { logListener = nullptr; }
    void onLogLine(const CString& line) override { lines.push_back(text8(line)); }
    // Looks for a part of a line, so a check holds whatever else the line contains.
    bool contains(const std::string& part) const
    {
        for (const std::string& line : lines) {
            if (line.find(part) != std::string::npos)
                return true;
        }
        return false;
    }
    std::vector<std::string> lines;
};

// The stores point at a fresh folder; embedded defaults are entered for one test only.
class CAudioParamConverterPresetTest : public ConverterTest {
protected:
    CAudioParamConverterPresetTest() : folder("cvt-preset")
    {
        // The three roots lie in the test's own folder, so the stores neither read nor change a
        // user's real settings.
        roots.perUser = CString(folder.file("user").c_str());
        roots.allUsers = CString(folder.file("all").c_str());
        roots.module = CString(folder.file("module").c_str());
        CGlobalData.setFolderRoots(&roots);
        CLocalData.setFolderRoots(&roots);
    }
    ~CAudioParamConverterPresetTest() override
    {
        // The stores are global and outlive the fixture, so they must let go of roots before it is
        // destroyed.
        CGlobalData.setFolderRoots(nullptr);
        CLocalData.setFolderRoots(nullptr);
        // Must run while the strings in embedded still exist, since the resources were registered
        // with pointers to their characters.
        clearResources();
    }

    static void store(CApplicationData& where, const char* name, const CByteBuffer& list)
    {
        where.writeValue(CString(name), list, nullptr, kTagPresetList);
    }
    // Enters an embedded default of the store ("AppDataLocal_" or "AppDataGlobal_" + name).
    void embed(bool global, const char* name, const CByteBuffer& list)
    {
        // An embedded default is kept compressed under the preset list tag, whereas store() passes
        // the list bytes as they are.
        CMemoryWriteBuffer out;
        ASSERT_EQ(nullptr, out.writeCompressedData(list, kTagPresetList));
        CByteBuffer block;
        out.takeBytes(block, false);
        // Adding to a deque leaves its earlier strings where they are, so pointers registered
        // before stay valid. A vector could move them when it grows.
        const std::string& kept =
            embedded.emplace_back(reinterpret_cast<const char*>(block.data()), static_cast<size_t>(block.size()));
        // The prefix tells which store the default belongs to; the rest must equal the name that
        // the converter looks up.
        const std::string resource = std::string(global ? "AppDataGlobal_" : "AppDataLocal_") + name;
        registerResource(CString(resource.c_str()), kept.data(), static_cast<int32_t>(kept.size()));
    }
    static std::vector<std::string> strings(const CStringArray& array)
    {
        std::vector<std::string> out;
        for (int i = 0; i < array.count(); ++i)
            out.push_back(text8(array[i]));
        return out;
    }
    CAudioParamConverterPreset* converter(const char* storeName)
    {
        return make<CAudioParamConverterPreset>("paramcvt-corrscale",
                                                {{"store-name", storeName}, {"is-discrete", "true"}});
    }

    streamtest::TestFolder folder;
    CApplicationData::CFolderRoots roots;
    std::deque<std::string> embedded;
};

// The embedded default of "corrscale-presets" gives the items of the parameter "corrscale".
TEST_F(CAudioParamConverterPresetTest, ItemsFromTheEmbeddedDefault)
{
    // The leading 1 is the number of banks. Of "4934a:Full" the part after the colon becomes the
    // item.
    embed(false, "corrscale-presets",
          ListBytes().int32(1).bank("", {"4934a:Full", "4934a:Pos", "4934a:Neg", "4934a:Null"}).bytes());
    CAudioParamConverterPreset* corrscale = converter("corrscale-presets");
    ASSERT_NE(nullptr, corrscale);
    EXPECT_EQ((std::vector<std::string>{"Full", "Pos", "Neg", "Null"}), strings(corrscale->itemNames));
    EXPECT_EQ((std::vector<std::string>{"Full", "Pos", "Neg", "Null"}), strings(corrscale->shortItemNames));

    const RangeInfo info{{0.0, 3.0}};
    struct Case {
        double value;
        const char* text;
    };
    // Values round to an index among four items: 1.4 to 1, 2.5 to 3, and 3.5 to 4, which is past
    // the last one.
    const Case cases[] = {{0.0, "Full"}, {1.4, "Pos"},     {2.5, "Null"},
                          {3.0, "Null"}, {3.5, "Reserve"}, {-1.0, "Reserve"}};
    for (const Case& c : cases)
        EXPECT_EQ(c.text, show(*corrscale, info, c.value)) << c.value;
    // 5/6 of the range 0 to 3 is 2.5, which rounds to 3.
    EXPECT_EQ(3.0, corrscale->normalizedToValue(info, 0, 5.0 / 6.0));
    bool ok = false;
    EXPECT_EQ(2.0, corrscale->textToValue(info, 0, CString("2"), &ok));
    EXPECT_TRUE(ok);
    // Item names aren't accepted as input, even one that is in the list; the returned value isn't
    // checked here.
    corrscale->textToValue(info, 0, CString("Neg"), &ok);
    EXPECT_FALSE(ok);
}

// Names: the part after the first ':' (whole without one); the short name is the second
// ';'-piece when there are two or more, never cut to seven characters. Only the first bank counts.
TEST_F(CAudioParamConverterPresetTest, NamesFromTheStoredList)
{
    store(CLocalData, "corrscale-presets",
          ListBytes()
              .int32(2)
              .bank("", {"4934a:Full;F", "NoColon", "4934a:a:b", "4934a:Long name;Abbreviated;x", "4934a:;;"})
              .bank("second", {"4934a:Ignored"})
              .bytes());
    CAudioParamConverterPreset* corrscale = converter("corrscale-presets");
    ASSERT_NE(nullptr, corrscale);
    EXPECT_EQ((std::vector<std::string>{"Full;F", "NoColon", "a:b", "Long name;Abbreviated;x", ";;"}),
              strings(corrscale->itemNames));
    // "4934a:a:b" is split at its first colon alone and keeps "a:b". ";;" holds no piece with
    // text, so the whole name serves as the short one. "Abbreviated" keeps its eleven characters,
    // unlike a short name of the enum converter.
    EXPECT_EQ((std::vector<std::string>{"F", "NoColon", "a:b", "Abbreviated", ";;"}),
              strings(corrscale->shortItemNames));
    const RangeInfo info{{0.0, 4.0}};
    EXPECT_EQ("Full;F", show(*corrscale, info, 0.0));
    // The host style reads the short list.
    EXPECT_EQ("F", show(*corrscale, info, 0.0, CAudioParamConverter::styleHost));
}

// A leading '/' names the global store.
TEST_F(CAudioParamConverterPresetTest, SlashNamesTheGlobalStore)
{
    // Both stores hold a list of the same name with different contents, so reading the wrong one
    // would show. The slash selects the store and isn't part of the name written here.
    store(CGlobalData, "routing-presets", ListBytes().int32(1).bank("", {"1:Global"}).bytes());
    store(CLocalData, "routing-presets", ListBytes().int32(1).bank("", {"1:Local"}).bytes());
    CAudioParamConverterPreset* global = converter("/routing-presets");
    CAudioParamConverterPreset* local = converter("routing-presets");
    ASSERT_TRUE(global && local);
    EXPECT_EQ((std::vector<std::string>{"Global"}), strings(global->itemNames));
    EXPECT_EQ((std::vector<std::string>{"Local"}), strings(local->itemNames));
}

TEST_F(CAudioParamConverterPresetTest, NoListGivesNoItems)
{
    // A complete bank follows the count of 0, which shows that the count decides and not the bytes
    // behind it.
    store(CLocalData, "zero-banks", ListBytes().int32(0).bank("", {"1:Unread"}).bytes());
    store(CLocalData, "negative-banks", ListBytes().int32(-1).bytes());
    for (const char* storeName : {"", "absent-list", "zero-banks", "negative-banks"}) {
        SCOPED_TRACE(storeName);
        CAudioParamConverterPreset* preset = converter(storeName);
        // A missing list is no error: the converter is made and has no items.
        ASSERT_NE(nullptr, preset);
        EXPECT_EQ(0, preset->itemNames.count());
        EXPECT_EQ(0, preset->shortItemNames.count());
        // With no items this converter shows "Reserve", where the enum converter would show the
        // index.
        EXPECT_EQ("Reserve", show(*preset, RangeInfo{{0.0, 3.0}}, 0.0));
    }
}

// A damaged list in the user's settings must not fail the converter (and with it every instance):
// it is logged and the embedded default stands in; without a readable default there are no items.
TEST_F(CAudioParamConverterPresetTest, DamagedStoredListFallsBackToTheDefault)
{
    const CByteBuffer good = ListBytes().int32(1).bank("", {"4934a:Full", "4934a:Pos"}).bytes();
    struct Case {
        const char* name;
        CByteBuffer stored;
    };
    std::vector<Case> cases;
    cases.push_back({"three bytes", ListBytes().int32(1).bytes(1)});
    cases.push_back({"bank cut short", ListBytes().int32(1).bank("", {"1:A", "1:B"}).bytes(2)});
    // The list claims a million presets and ends there, so the reader has to stop at the end of
    // the bytes.
    cases.push_back({"preset count beyond the bytes", ListBytes().int32(1).text("").int32(1000000).bytes()});
    cases.push_back({"negative preset count", ListBytes().int32(1).text("").int32(-2).bytes()});
    cases.push_back({"negative entry count", ListBytes().int32(1).text("").int32(1).text("1:A").int32(-1).bytes()});
    // The 60000 stands where the bank's name begins and is read as the length of a string that
    // isn't there.
    cases.push_back({"string length beyond the bytes", ListBytes().int32(1).int32(60000).bytes()});
    // The default is registered for the first round and removed for the second, so the same
    // damaged lists meet both situations.
    for (bool withDefault : {true, false}) {
        if (withDefault)
            embed(false, "corrscale-presets", good);
        else
            clearResources();
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (withDefault ? ", with default" : ", without default"));
            // Replaces the list of the previous case under the same name.
            store(CLocalData, "corrscale-presets", c.stored);
            // Has to exist before the converter is made, since the list is read and the message
            // logged during creation. A new one for each case keeps earlier lines from satisfying
            // the checks.
            CapturingLog log;
            CAudioParamConverterPreset* preset = converter("corrscale-presets");
            ASSERT_NE(nullptr, preset);
            EXPECT_TRUE(log.contains("Stored preset list 'corrscale-presets' cannot be read; its default is used."));
            if (withDefault) {
                EXPECT_EQ((std::vector<std::string>{"Full", "Pos"}), strings(preset->itemNames));
                EXPECT_EQ(2, preset->shortItemNames.count());
                continue;
            }
            // This second message comes on top of the first, once the default has failed as well.
            EXPECT_TRUE(log.contains("cannot be read either; no presets are listed."));
            EXPECT_EQ(0, preset->itemNames.count());
            EXPECT_EQ(0, preset->shortItemNames.count());
        }
    }
}

// The names reader stays within the bytes however large the counts it reads.
TEST(CAudioParamConverterPresetReaderTest, CountsAreBoundedByTheBytes)
{
    // Both counts are the largest int32. The bytes hold one preset name and end after its entry
    // count, so a loop or a reservation that believed either number would run far too long or ask
    // for far too much memory.
    CByteBuffer bytes = ListBytes().text("bank").int32(0x7FFFFFFF).text("1:A").int32(0x7FFFFFFF).bytes();
    CMemoryReader reader(bytes.data(), bytes.size());
    CStringArray names;
    CErrorTrace* chain = CAudioParamConverterPreset::readBankPresetNames(reader, names);
    EXPECT_NE(nullptr, chain);
    // The caller owns the returned error chain.
    delete chain;
    // A name read before the error stays in the list. It still has its "1:" prefix, so the reader
    // delivers names as stored and the prefix is removed later.
    ASSERT_EQ(1, names.count());
    EXPECT_EQ("1:A", text8(names[0]));
}

} // namespace
} // namespace qor::convertertest
