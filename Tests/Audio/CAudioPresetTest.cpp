// Preset and bank records: stream forms, in-place reads, copies and hostile counts.
#include "Audio/CAudioPreset.h"
#include "Audio/CAudioPresetBank.h"

#include "AudioParamTestSupport.h"
#include "Core/StreamTestSupport.h"
#include "HexBytes.h"

#include "Core/CByteBuffer.h"
#include "Core/CMemoryReader.h"
#include "Core/CMemoryWriteBuffer.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace qor::test {
namespace {

CByteBuffer bufferOf(const Bytes& bytes)
{
    CByteBuffer b;
    b.assign(bytes.data(), static_cast<int>(bytes.size()));
    return b;
}

Bytes bytesOf(const CByteBuffer& b)
{
    return Bytes(b.data(), b.data() + b.size());
}

// Flattens the entries in the order the container walks them, so one comparison checks keys, bytes
// and order together.
std::vector<std::pair<std::string, Bytes>> entriesOf(const CAudioPreset& preset)
{
    std::vector<std::pair<std::string, Bytes>> out;
    for (const auto& node : preset.entries)
        out.emplace_back(text8(node.key), bytesOf(node.value));
    return out;
}

Bytes saved(const CAudioPreset& preset)
{
    CMemoryWriteBuffer out;
    EXPECT_EQ(preset.save(out), nullptr);
    return takeBytes(out);
}

Bytes saved(const CAudioPresetBank& bank)
{
    CMemoryWriteBuffer out;
    EXPECT_EQ(bank.save(out), nullptr);
    return takeBytes(out);
}

void addEntry(CAudioPreset& preset, const char* key, const Bytes& bytes)
{
    preset.entries.findOrInsert(CString(key))->value = bufferOf(bytes);
}

TEST(CAudioPresetTest, SavesNameAndEntriesInKeyOrderAndReadsThemBack)
{
    CAudioPreset preset;
    preset.name = "4934:Default";
    const Bytes longBytes(40, 0x5a); // beyond the inline size of an entry
    // The sidemix key goes in before the delay key, yet the expected bytes list delay first: the
    // saved order follows the keys ('d' before 's'), not insertion.
    addEntry(preset, "modLYR305.sidemix", {1, 2, 3});
    addEntry(preset, "modLYR305.delay", longBytes);

    // Layout: the name, a 32-bit entry count, then for each entry its key, a 32-bit byte count and
    // the raw bytes.
    const Bytes expected = ByteWriter()
                               .str("4934:Default")
                               .i32(2)
                               .str("modLYR305.delay")
                               .i32(40)
                               .append(longBytes)
                               .str("modLYR305.sidemix")
                               .i32(3)
                               .raw({1, 2, 3})
                               .bytes;
    EXPECT_EQ(saved(preset), expected);

    CAudioPreset back;
    CMemoryReader in(expected.data(), static_cast<int32_t>(expected.size()));
    ASSERT_EQ(back.read(in), nullptr);
    EXPECT_EQ(text8(back.name), "4934:Default");
    EXPECT_EQ(entriesOf(back), entriesOf(preset));
}

TEST(CAudioPresetTest, EmptyPresetIsNameAndZeroCount)
{
    CAudioPreset preset;
    preset.name = "x";
    EXPECT_EQ(saved(preset), ByteWriter().str("x").i32(0).bytes);
}

TEST(CAudioPresetTest, ReadReplacesOldEntriesAndKeepsLaterBytesOfARepeatedKey)
{
    CAudioPreset preset;
    preset.name = "old";
    addEntry(preset, "gone", {9});
    addEntry(preset, "a", {8});
    // The count of 3 is the number of records in the stream, not of distinct keys. Key "a" comes
    // first with {1} and later with {3, 4}, so two entries remain.
    const Bytes data = ByteWriter()
                           .str("new")
                           .i32(3)
                           .str("a")
                           .i32(1)
                           .raw({1})
                           .str("b")
                           .i32(1)
                           .raw({2})
                           .str("a")
                           .i32(2)
                           .raw({3, 4})
                           .bytes;
    CMemoryReader in(data.data(), static_cast<int32_t>(data.size()));
    ASSERT_EQ(preset.read(in), nullptr);
    EXPECT_EQ(text8(preset.name), "new");
    const std::vector<std::pair<std::string, Bytes>> expected = {{"a", {3, 4}}, {"b", {2}}};
    EXPECT_EQ(entriesOf(preset), expected);
}

TEST(CAudioPresetTest, DamagedDataFailsWithinTheBytesAndKeepsWhatWasRead)
{
    // entriesAfter counts the stream's entries that were complete before the failure. The old
    // entry is not among them, since the failed read has already dropped it.
    struct Case {
        const char* what;
        Bytes data;
        int entriesAfter;
    };
    // The first case announces 2^31 - 1 entries but carries one whole entry, which stays. In the
    // next two the key is readable but its byte count is negative or exceeds the single byte left,
    // so no entry is kept. The last has two of the count's four bytes.
    const std::vector<Case> cases = {
        {"count far beyond the data", ByteWriter().str("p").i32(0x7fffffff).str("a").i32(1).raw({1}).bytes, 1},
        {"negative entry byte count", ByteWriter().str("p").i32(1).str("a").i32(-5).bytes, 0},
        {"entry byte count beyond the data", ByteWriter().str("p").i32(1).str("a").i32(1000).raw({1}).bytes, 0},
        {"truncated count", ByteWriter().str("p").raw({1, 0}).bytes, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CAudioPreset preset;
        addEntry(preset, "old", {7});
        CMemoryReader in(c.data.data(), static_cast<int32_t>(c.data.size()));
        CErrorTrace* e = preset.read(in);
        // Not fatal, so the trace is still deleted by its owner, the caller; deleting null is
        // harmless if the read succeeds.
        EXPECT_NE(e, nullptr);
        delete e;
        EXPECT_EQ(preset.entries.count(), c.entriesAfter);
        EXPECT_EQ(preset.entries.find(CString("old")), nullptr);
    }
}

TEST(CAudioPresetTest, WideNamesAndKeysSaveAsUtf8AndEqualTheirNarrowForm)
{
    CAudioPreset wide;
    // U+00E9 is one UTF-16 unit but two UTF-8 bytes, c3 a9, so equal output shows that the lengths
    // written count bytes of the UTF-8 form.
    wide.name.assignUtf16(u"4934:Caf\u00e9");
    CString key;
    key.assignUtf16(u"mod.x");
    wide.entries.findOrInsert(key)->value = bufferOf({1});
    CAudioPreset narrow;
    narrow.name.assignUtf8("4934:Caf\xc3\xa9");
    addEntry(narrow, "mod.x", {1});
    EXPECT_EQ(saved(wide), saved(narrow));
    EXPECT_EQ(wide.name.compare(narrow.name), 0);
}

TEST(CAudioPresetBankTest, RoundTripAndInPlaceReadOfFewerPresets)
{
    CAudioPresetBank bank;
    bank.name = "Bank";
    for (const char* n : {"4934:A", "4934:B"}) {
        CAudioPreset* p = bank.addPreset();
        p->name = n;
        // n[5] is the letter after "4934:", so the presets hold 'A' and 'B' as their entry byte
        // and a mix-up would change the saved bytes.
        addEntry(*p, "k", {static_cast<uint8_t>(n[5])});
    }
    const Bytes data = saved(bank);

    CAudioPresetBank target;
    // Five presets against two in the data: the read has to drop three and clear the "stale" entry
    // of the two it keeps.
    for (int i = 0; i < 5; ++i)
        addEntry(*target.addPreset(), "stale", {0});
    // Taken before the read to show that the surviving presets are the same objects. This promise
    // ends at the new count: indexes 2 to 4 are gone afterwards.
    CAudioPreset* first = target.at(0);
    CAudioPreset* second = target.at(1);
    CMemoryReader in(data.data(), static_cast<int32_t>(data.size()));
    ASSERT_EQ(target.read(in), nullptr);
    ASSERT_EQ(target.count(), 2);
    EXPECT_EQ(target.at(0), first);
    EXPECT_EQ(target.at(1), second);
    EXPECT_EQ(text8(target.name), "Bank");
    EXPECT_EQ(saved(target), data);
}

TEST(CAudioPresetBankTest, AssignMatchesTheOtherBankInBothDirections)
{
    CAudioPresetBank three;
    three.name = "Three";
    for (int i = 0; i < 3; ++i) {
        CAudioPreset* p = three.addPreset();
        p->name = CString::fromInt(i);
        addEntry(*p, "k", {static_cast<uint8_t>(i)});
    }
    CAudioPresetBank one;
    one.addPreset()->name = "only";

    CAudioPresetBank grown;
    // The preset count goes 1, 3, 1, so assign has to add presets and later remove them, and the
    // result must save the same bytes as its source each time.
    grown.assign(one);
    grown.assign(three);
    EXPECT_EQ(saved(grown), saved(three));
    grown.assign(one);
    EXPECT_EQ(saved(grown), saved(one));
}

TEST(CAudioPresetBankTest, HostileCountsFailBeforeTheBankIsResized)
{
    // A memory reader has a known end, and 100000000 presets cannot fit in the one short preset
    // that follows, so the count can be refused before a preset is made or dropped.
    const std::vector<std::pair<const char*, Bytes>> cases = {
        {"negative count", ByteWriter().str("b").i32(-1).bytes},
        {"count beyond the bytes left", ByteWriter().str("b").i32(100000000).str("p").i32(0).bytes},
    };
    for (const auto& [what, data] : cases) {
        SCOPED_TRACE(what);
        CAudioPresetBank bank;
        bank.addPreset()->name = "kept";
        CMemoryReader in(data.data(), static_cast<int32_t>(data.size()));
        CErrorTrace* e = bank.read(in);
        EXPECT_NE(e, nullptr);
        delete e;
        ASSERT_EQ(bank.count(), 1);
        EXPECT_EQ(text8(bank.at(0)->name), "kept");
    }
}

TEST(CAudioPresetBankTest, FailureMidwayKeepsNewCountAndOldContentOfUnreadPresets)
{
    // The first preset is complete with no entries. The second has its name but promises five
    // entries that are not there, so the read fails inside it, after the name was stored. The
    // third is not reached.
    const Bytes data = ByteWriter().str("b").i32(3).str("new0").i32(0).str("new1").i32(5).bytes;
    CAudioPresetBank bank;
    for (const char* n : {"old0", "old1", "old2"})
        bank.addPreset()->name = n;
    CMemoryReader in(data.data(), static_cast<int32_t>(data.size()));
    CErrorTrace* e = bank.read(in);
    EXPECT_NE(e, nullptr);
    delete e;
    ASSERT_EQ(bank.count(), 3);
    EXPECT_EQ(text8(bank.at(0)->name), "new0");
    EXPECT_EQ(text8(bank.at(1)->name), "new1");
    EXPECT_EQ(text8(bank.at(2)->name), "old2");
}

TEST(CAudioPresetTest, KeysAboveTheBasicPlaneSurviveASave)
{
    // Keys "a" + U+1F600 and "a": the writer used to drop the surrogate pair, so the saved preset
    // held "a" twice and read back as one entry.
    const Bytes bytes = hexBytes("00000000 02000000 05000000 61f09f9880 01000000 31 01000000 61 01000000 32");
    // The bytes are an empty name, a count of 2, a five-byte key (61, then f0 9f 98 80 for
    // U+1F600) with value 31, and the one-byte key 61 with value 32.
    CMemoryReader in(bytes.data(), static_cast<int32_t>(bytes.size()));
    CAudioPreset preset;
    ASSERT_EQ("", takeMessage(preset.read(in)));
    ASSERT_EQ(preset.entries.count(), 2);
    const Bytes first = saved(preset);
    CMemoryReader again(first.data(), static_cast<int32_t>(first.size()));
    CAudioPreset reread;
    ASSERT_EQ("", takeMessage(reread.read(again)));
    EXPECT_EQ(reread.entries.count(), 2);
    // Compared with the first save, not with the input, because the input need not list its keys
    // in the order save uses.
    EXPECT_EQ(saved(reread), first);
}

TEST(CAudioPresetBankTest, PresetsAreMadeAsTheirBytesArriveOnAStreamOfUnknownSize)
{
    // A count of 2^31 - 1 and nothing after it: a stream without a size cannot refuse the count
    // up front, so the bank may only grow by the preset being read.
    streamtest::UnsizedInput in(hexBytes("00000000 ffffff7f"));
    CAudioPresetBank bank;
    EXPECT_NE("", takeMessage(bank.read(in)));
    EXPECT_EQ(bank.count(), 1);

    // More presets than the bank had: the old ones are read in place, the others appended.
    streamtest::UnsizedInput three(ByteWriter().str("b").i32(3).str("new0").i32(0).str("new1").i32(0).bytes);
    // Index 0 is read in place while 1 and 2 are appended. The data holds two of the three
    // presets: the third is made, then fails on its missing name, so the count still reaches 3.
    bank.setCount(1);
    CAudioPreset* first = bank.at(0);
    EXPECT_NE("", takeMessage(bank.read(three)));
    ASSERT_EQ(bank.count(), 3);
    EXPECT_EQ(first, bank.at(0));
    EXPECT_EQ(text8(bank.at(1)->name), "new1");
}

TEST(CAudioPresetTest, ResourceWithBankTagIsNoPreset)
{
    CAudioPresetBank bank;
    bank.name = "Bank";
    CMemoryWriteBuffer block;
    CByteBuffer body = bufferOf(saved(bank));
    // Packed under the bank tag, so a preset load has to stop at the tag and not go on to parse
    // the body.
    ASSERT_EQ(block.writeCompressedData(body, kTagBank), nullptr);
    const Bytes file = takeBytes(block);
    const std::string path = ::testing::TempDir() + "h9-bank-as-preset.cbf";
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(file.data(), 1, file.size(), f);
    std::fclose(f);

    CAudioPreset preset;
    // Filled first to show that a refused tag leaves the preset as it was, unlike a damaged
    // stream, where read has already dropped the old entries.
    preset.name = "untouched";
    addEntry(preset, "k", {1});
    const std::string message = takeMessage(preset.loadResource(CString(path.c_str())));
    EXPECT_NE(message.find("Invalid ID encountered when reading compressed data"), std::string::npos) << message;
    EXPECT_EQ(text8(preset.name), "untouched");
    EXPECT_EQ(preset.entries.count(), 1);

    CAudioPresetBank back;
    ASSERT_EQ(back.loadResource(CString(path.c_str())), nullptr);
    EXPECT_EQ(text8(back.name), "Bank");
    std::remove(path.c_str());
}

} // namespace
} // namespace qor::test
