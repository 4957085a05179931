// The stored list of user banks: a damaged list gives every bank before the damage, read whole,
// however small its banks, and a count the bytes do not hold allocates nothing from itself. A
// stream that cannot tell its size is read no further than kMaxListBytes.
#include "Audio/CAudioPresetBankList.h"

#include "AllocationCounter.h"
#include "AudioParamTestSupport.h"
#include "Core/StreamTestSupport.h"

#include "Core/CByteBuffer.h"
#include "Core/CMemoryReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace qor::test {
namespace {

std::vector<std::string> names(const COwnedPtrArray<CAudioPresetBank>& banks)
{
    std::vector<std::string> out;
    for (int i = 0; i < banks.count(); ++i)
        out.push_back(text8(banks.at(i)->name));
    return out;
}

bool holds(const std::vector<std::string>& lines, const std::string& wanted)
{
    return std::find(lines.begin(), lines.end(), wanted) != lines.end();
}

TEST(CAudioPresetBankListTest, ACutListGivesEveryWholeBankBeforeTheCut)
{
    // Four banks without presets: count at 0, Mine at 4 (12 bytes), Other at 16 (13), Third at 29
    // (13), Fourth at 42 (14); 56 bytes in all. Two such banks hold fewer bytes than 8 per announced
    // bank, so the count says nothing of how many banks the bytes still hold.
    ByteWriter list;
    list.i32(4);
    for (const char* name : {"Mine", "Other", "Third", "Fourth"})
        list.str(name).i32(0);
    const Bytes& whole = list.bytes;
    ASSERT_EQ(whole.size(), 56u);
    const auto cut = [&](size_t size) { return Bytes(whole.begin(), whole.begin() + size); };
    // An absurd count before two whole banks and three bytes of a third.
    Bytes absurd = ByteWriter().i32(0x7FFFFFFF).str("Mine").i32(0).str("Other").i32(0).bytes;
    absurd.insert(absurd.end(), {5, 0, 0});

    struct Case {
        const char* what;
        Bytes bytes;
        std::vector<std::string> banks;
        const char* fault; // the line that names the bank that failed, or "" for a list read whole
    };
    const Case cases[] = {
        {"whole", whole, {"Mine", "Other", "Third", "Fourth"}, ""},
        {"cut 6 bytes into Third", cut(35), {"Mine", "Other"}, "Bank 3 of 4 in the bank list cannot be read."},
        {"cut right after Other", cut(29), {"Mine", "Other"}, "Bank 3 of 4 in the bank list cannot be read."},
        {"cut inside Fourth", cut(53), {"Mine", "Other", "Third"}, "Bank 4 of 4 in the bank list cannot be read."},
        {"cut inside the count", cut(2), {}, ""},
        {"absurd count", absurd, {"Mine", "Other"}, "Bank 3 of 2147483647 in the bank list cannot be read."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const bool fails = c.bytes.size() < whole.size();
        // From memory, as the stored value is read, and from a stream that cannot tell its size.
        CMemoryReader sized(c.bytes.data(), static_cast<int32_t>(c.bytes.size()));
        COwnedPtrArray<CAudioPresetBank> banks;
        const std::vector<std::string> lines = streamtest::takeLines(CAudioPresetBankList::read(sized, banks));
        EXPECT_EQ(fails, !lines.empty());
        if (*c.fault != '\0') {
            EXPECT_TRUE(holds(lines, c.fault)) << (lines.empty() ? std::string() : lines.back());
        }
        EXPECT_EQ(names(banks), c.banks);

        streamtest::UnsizedInput unsized(c.bytes);
        COwnedPtrArray<CAudioPresetBank> fromUnsized;
        EXPECT_EQ(fails, !streamtest::takeLines(CAudioPresetBankList::read(unsized, fromUnsized)).empty());
        EXPECT_EQ(names(fromUnsized), c.banks);
    }
}

TEST(CAudioPresetBankListTest, AnAbsurdCountAllocatesOnlyForTheBanksItsBytesHold)
{
    // A count of 2^31 - 1 with a bank count of the same size inside the last bank.
    const Bytes bytes = ByteWriter().i32(0x7FFFFFFF).str("Mine").i32(0).str("Other").i32(0x7FFFFFFF).i32(3).bytes;
    for (const bool sizedStream : {true, false}) {
        SCOPED_TRACE(sizedStream ? "from memory" : "from a stream of unknown size");
        CMemoryReader sized(bytes.data(), static_cast<int32_t>(bytes.size()));
        streamtest::UnsizedInput unsized(bytes);
        CInputStream& in = sizedStream ? static_cast<CInputStream&>(sized) : unsized;
        COwnedPtrArray<CAudioPresetBank> banks;
        CErrorTrace* fault = nullptr;
        {
            CAllocationCounter counter;
            fault = CAudioPresetBankList::read(in, banks);
            // The banks, the array's entries, the presets of Other read as their bytes arrived,
            // strings and the error chain: about 2 KB, nothing in proportion to either count.
            EXPECT_LT(counter.bytes(), 8 * 1024);
        }
        EXPECT_NE("", takeMessage(fault));
        EXPECT_EQ(names(banks), std::vector<std::string>{"Mine"});
    }
}

TEST(CAudioPresetBankListTest, AStreamOfUnknownSizeIsReadNoFurtherThanTheBound)
{
    const auto zeros = [](int64_t count) { return Bytes(static_cast<size_t>(count), 0); };
    const int64_t bound = CAudioPresetBankList::kMaxListBytes;
    const auto left = [bound](int64_t at) { return std::to_string(bound - at); };
    struct Case {
        const char* what;
        Bytes bytes;
        int banks;                      // read whole before the fault
        std::vector<std::string> lines; // each among the fault's lines
        int64_t mostAllocated;          // bytes
    };
    const Case cases[] = {
        // Banks without presets, 8 bytes each, up to the bound: the 2,097,152nd bank's preset count
        // lies past it. The banks made are those 16 MiB hold (about 150 bytes allocated each, 300
        // MB in all), not the twice as many of the whole stream.
        {"a bank count of 2^31 - 1, then zero bytes twice the bound",
         ByteWriter().i32(0x7FFFFFFF).append(zeros(2 * bound)).bytes,
         2097151,
         {"4 bytes at byte 16777216 go beyond the 16777216 bytes a bank list may take.",
          "Bank 2097152 of 2147483647 in the bank list cannot be read."},
         24 * bound},
        // A bank's own count is weighed against the bytes the bound leaves: no preset is made.
        {"a preset count of 2^31 - 1, then zero bytes",
         ByteWriter().i32(2).str("Mine").i32(0).str("Big").i32(0x7FFFFFFF).append(zeros(1 << 20)).bytes,
         1,
         {"Preset count 2147483647 exceeds the " + left(27) + " bytes left in the bank.",
          "Bank 2 of 2 in the bank list cannot be read."},
         8 * 1024},
        // So is an entry's byte count: nothing is gathered for it.
        {"an entry's byte count of 2^31 - 1, then zero bytes",
         ByteWriter()
             .i32(1)
             .str("Mine")
             .i32(1)
             .str("4934:A")
             .i32(1)
             .str("k")
             .i32(0x7FFFFFFF)
             .append(zeros(1 << 20))
             .bytes,
         0,
         {"Byte buffer size 2147483647 exceeds the " + left(39) + " bytes left in readByteBuffer().",
          "Bank 1 of 1 in the bank list cannot be read."},
         8 * 1024},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        streamtest::UnsizedInput in(c.bytes);
        COwnedPtrArray<CAudioPresetBank> banks;
        CErrorTrace* fault = nullptr;
        int64_t allocated = 0;
        {
            CAllocationCounter counter;
            fault = CAudioPresetBankList::read(in, banks);
            allocated = counter.bytes();
        }
        const std::vector<std::string> lines = streamtest::takeLines(fault);
        for (const std::string& line : c.lines)
            EXPECT_TRUE(holds(lines, line)) << line << "\n first line: " << (lines.empty() ? "" : lines.front());
        EXPECT_EQ(banks.count(), c.banks);
        EXPECT_LT(allocated, c.mostAllocated);
    }
}

} // namespace
} // namespace qor::test
