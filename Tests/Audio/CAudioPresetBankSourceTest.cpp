// Readable bank sources: the factory bank and the default corr scale list as the build makes them.
#include "Audio/CAudioPresetBankSource.h"

#include "AudioParamTestSupport.h"

#include "Core/CByteBuffer.h"
#include "Core/CMemoryReader.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace qor::test {
namespace {

// Reads in binary mode so that the parser gets the line ends exactly as stored. A file that cannot
// be opened marks the test as failed and yields an empty text, without stopping the test here.
std::string sourceText(const char* file)
{
    std::ifstream in(std::string(QOR_TEST_SOURCE_DIR) + "/Resources/Presets/" + file, std::ios::binary);
    EXPECT_TRUE(in.good()) << file;
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A missing key gives empty bytes, so the comparison in the caller fails with a readable
// difference instead of following a null node.
Bytes entryOf(const CAudioPreset& preset, const char* key)
{
    const auto* node = preset.entries.find(CString(key));
    if (node == nullptr)
        return Bytes();
    return Bytes(node->value.data(), node->value.data() + node->value.size());
}

TEST(CAudioPresetBankSourceTest, FactoryBankHoldsThreePresetsWithTheirEntries)
{
    CAudioPresetBank bank;
    ASSERT_EQ(CAudioPresetBankSource::parse(sourceText("FactoryROM.txt"), bank), nullptr);
    EXPECT_EQ(text8(bank.name), "Bank");
    ASSERT_EQ(bank.count(), 3);
    const char* names[] = {"4934:Default", "4934:Headphone Monitoring", "4934:Hilbert Transformer"};
    // Entries are iterated in key order, not in the order of the source text, so this list has to
    // stay sorted.
    const std::vector<std::string> keys = {"modLYR305.delay", "modLYR305.forcemono", "modLYR305.pan",
                                           "modLYR305.phase", "modLYR305.phaseinv",  "modLYR305.sidemix",
                                           "modOutGain.gain", "modOutGain.mute"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(text8(bank.at(i)->name), names[i]);
        std::vector<std::string> seen;
        for (const auto& node : bank.at(i)->entries)
            seen.push_back(text8(node.key));
        EXPECT_EQ(seen, keys) << names[i];
    }

    // An entry is the definition name, three integers, the number of groups, and then for each
    // group its value count and its values. Here that makes 4 + 31 bytes of name, five integers of
    // 4 bytes and one double of 8, which is 63.
    const Bytes sidemix =
        ByteWriter().str("audio.modMain.modLYR305.sidemix").i32(1).i32(1).i32(0).i32(1).i32(1).f64(0.5).bytes;
    EXPECT_EQ(sidemix.size(), 63u);
    EXPECT_EQ(entryOf(*bank.at(0), "modLYR305.sidemix"), sidemix);
    // There are two groups, of which the second has a value count of 0 and so no double after it.
    EXPECT_EQ(
        entryOf(*bank.at(0), "modLYR305.delay"),
        ByteWriter().str("audio.modMain.modLYR305.delay").i32(1).i32(1).i32(0).i32(2).i32(1).f64(0.0).i32(0).bytes);
    // Two groups with one value each, 30.0 and -30.0; each group repeats its own count.
    EXPECT_EQ(entryOf(*bank.at(1), "modLYR305.phase"), ByteWriter()
                                                           .str("audio.modMain.modLYR305.phase")
                                                           .i32(1)
                                                           .i32(1)
                                                           .i32(0)
                                                           .i32(2)
                                                           .i32(1)
                                                           .f64(30.0)
                                                           .i32(1)
                                                           .f64(-30.0)
                                                           .bytes);
    EXPECT_EQ(entryOf(*bank.at(2), "modOutGain.gain"),
              ByteWriter().str("audio.modMain.modOutGain.gain").i32(1).i32(1).i32(0).i32(1).i32(1).f64(1.0).bytes);
}

TEST(CAudioPresetBankSourceTest, CompiledBlocksReadBackAsBankAndList)
{
    CAudioPresetBank factory;
    ASSERT_EQ(CAudioPresetBankSource::parse(sourceText("FactoryROM.txt"), factory), nullptr);
    CByteBuffer block;
    ASSERT_EQ(CAudioPresetBankSource::compileBank(factory, block), nullptr);
    // Reading back takes two stages: readCompressedData() unpacks the block under its tag, and the
    // bank is then read from the unpacked body by a second reader.
    CMemoryReader in(block.data(), block.size());
    CByteBuffer body;
    ASSERT_EQ(in.readCompressedData(body, kTagBank), nullptr);
    CMemoryReader bodyIn(body.data(), body.size());
    CAudioPresetBank back;
    ASSERT_EQ(back.read(bodyIn), nullptr);
    EXPECT_EQ(back.count(), 3);

    CAudioPresetBank corr;
    ASSERT_EQ(CAudioPresetBankSource::parse(sourceText("corrscale-presets.txt"), corr), nullptr);
    // The block is used again, and so are body and back further down. Each must be replaced and
    // not appended to, or the list would not start at the first byte and the three factory presets
    // would show up among the names.
    ASSERT_EQ(CAudioPresetBankSource::compileList(corr, block), nullptr);
    CMemoryReader listIn(block.data(), block.size());
    ASSERT_EQ(listIn.readCompressedData(body, kTagPresetList), nullptr);
    CMemoryReader listBody(body.data(), body.size());
    // A list body is a bank count followed by the banks, so the count has to be consumed before
    // the bank can be read from the same reader.
    int32_t banks = 0;
    ASSERT_EQ(listBody.readInt32(banks), nullptr);
    EXPECT_EQ(banks, 1);
    ASSERT_EQ(back.read(listBody), nullptr);
    std::vector<std::string> names;
    for (int i = 0; i < back.count(); ++i)
        names.push_back(text8(back.at(i)->name));
    EXPECT_EQ(names, (std::vector<std::string>{"4934a:Full", "4934a:Pos", "4934a:Neg", "4934a:Null"}));
    // Each preset sets the mode (its index) and the ends of the meter's scale.
    const double ends[][2] = {{-1.0, 1.0}, {0.0, 1.0}, {-1.0, 0.0}, {-0.5, 0.5}};
    for (int i = 0; i < back.count(); ++i) {
        // For the third preset, index 2, this gives mode 2.0, min -1.0 and max 0.0. The index is
        // stored as a double like the two ends, so one expected layout serves all three keys.
        const std::pair<const char*, double> entries[] = {{"mode", i}, {"min", ends[i][0]}, {"max", ends[i][1]}};
        for (const auto& [key, value] : entries)
            EXPECT_EQ(entryOf(*back.at(i), key),
                      ByteWriter()
                          .str((std::string("audio.modMain.modLYR305.corrscale-params.") + key).c_str())
                          .i32(1)
                          .i32(1)
                          .i32(0)
                          .i32(1)
                          .i32(1)
                          .f64(value)
                          .bytes)
                << i << " " << key;
    }
}

TEST(CAudioPresetBankSourceTest, TextsAboveTheBasicPlaneReachTheCompiledBank)
{
    // U+1F600 in a bank name, a preset name, a key and a definition name: the compiled block must
    // hold it as the four UTF-8 bytes it came as, so that the module reads back the same texts.
    const std::string smile = "\xF0\x9F\x98\x80";
    // The keys "k" with the character and plain "k" differ in just that character, so losing it
    // would turn them into a repeated key.
    const std::string text =
        "bank B" + smile + "\npreset 1:P" + smile + "\nentry k" + smile + " d" + smile + " 1\nentry k d 2\n";
    CAudioPresetBank bank;
    ASSERT_EQ(CAudioPresetBankSource::parse(text, bank), nullptr);
    CByteBuffer block;
    ASSERT_EQ(CAudioPresetBankSource::compileBank(bank, block), nullptr);
    CMemoryReader in(block.data(), block.size());
    CByteBuffer body;
    ASSERT_EQ(in.readCompressedData(body, kTagBank), nullptr);
    // 13 bytes are the name length (4), the name (1 for "B" and 4 for the character) and the
    // preset count (4). The length counts UTF-8 bytes, hence 5, and is stored with its lowest byte
    // first.
    const std::string head(reinterpret_cast<const char*>(body.data()), 13);
    EXPECT_EQ(head, std::string("\x05\0\0\0B", 5) + smile + std::string("\x01\0\0\0", 4)) << "name, count";
    CMemoryReader bodyIn(body.data(), body.size());
    CAudioPresetBank back;
    ASSERT_EQ(back.read(bodyIn), nullptr);
    ASSERT_EQ(back.count(), 1);
    EXPECT_EQ(back.name, bank.name);
    EXPECT_EQ(back.at(0)->name, bank.at(0)->name);
    ASSERT_EQ(back.at(0)->entries.count(), 2);
    CString key;
    const std::string keyBytes = "k" + smile;
    // The five bytes decode to three units, because a character above the basic plane takes a
    // surrogate pair in a CString. Length in memory and length in the block therefore differ.
    CInputStream::decodeString(reinterpret_cast<const uint8_t*>(keyBytes.data()), 5, key);
    EXPECT_EQ(key.length(), 3);
    const auto* entry = back.at(0)->entries.find(key);
    ASSERT_NE(entry, nullptr);
    // The value of an entry begins with its definition name, so a plain readString() at the start
    // of the value gets it.
    CMemoryReader entryIn(entry->value.data(), entry->value.size());
    CString definition;
    ASSERT_EQ(entryIn.readString(definition), nullptr);
    EXPECT_EQ(definition.length(), 3) << "d and one surrogate pair";
}

TEST(CAudioPresetBankSourceTest, DamagedSourcesNameTheirLine)
{
    // Some cases come close to valid input: "1,5" has a comma for the decimal point, "inf" is a
    // number to many parsers, a slash with nothing behind it opens an empty group, and "presets"
    // merely begins like a known statement.
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"entry before a preset", "bank B\nentry k d 1\n"},         {"bad number", "preset x:y\nentry k d 1,5\n"},
        {"non-finite number", "preset x:y\nentry k d inf\n"},       {"empty group", "preset x:y\nentry k d 1 / \n"},
        {"repeated key", "preset x:y\nentry k d 1\nentry k d 2\n"}, {"unknown statement", "presets x\n"},
    };
    for (const auto& [what, text] : cases) {
        CAudioPresetBank bank;
        const std::string message = takeMessage(CAudioPresetBankSource::parse(text, bank));
        // Just the opening words of the message are checked, not the line number or the reason
        // that follows.
        EXPECT_NE(message.find("Bank source line"), std::string::npos) << what << ": " << message;
    }
}

} // namespace
} // namespace qor::test
