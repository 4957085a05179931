/*
 * Checks how a parameter change is written to and read from a byte stream, how a change record
 * absorbs a later change, and how change lists hold their records. The stream tests compare
 * against bytes built by hand, so a changed field order shows up even when write and read still
 * agree with each other. Records are created through a list, which holds the first reference; a
 * record taken out of a list carries that reference to the caller, who must release it.
 */
#include "Audio/CAudioParamChange.h"

#include "Audio/CAudioParamChangeBuffer.h"
#include "Audio/CAudioParamChangeList.h"
#include "Audio/CAudioParamChangeRecord.h"
#include "AudioParamTestSupport.h"

#include <gtest/gtest.h>

#include <limits>

namespace qor::test {
namespace {

// A null result from change.write means success; otherwise it is an error message. EXPECT is used
// because an ASSERT cannot stand in a function that returns a value.
Bytes write(const CAudioParamChange& change)
{
    CMemoryWriteBuffer out;
    EXPECT_EQ(nullptr, change.write(out));
    return takeBytes(out);
}

// Returns the error text, which is empty on success. The buffer comes from the caller so that a
// test can look into its values and items afterwards, or read into it a second time.
std::string read(CAudioParamChange& change, CAudioParamChangeBuffer& buffer, const Bytes& bytes)
{
    CMemoryReader reader(bytes.data(), static_cast<int32_t>(bytes.size()));
    return takeMessage(change.read(reader, buffer));
}

TEST(CAudioParamChangeTest, FloatChangeRoundTrips)
{
    CAudioParamFormat format = floatFormat(2, 7);
    format.isSingleElement = true;
    // Two elements of size 2 make four values, so the stream below carries count 2 and then four
    // doubles.
    const std::vector<double> values{0.5, -1.25, 3.0, 4.5};
    const CAudioParamChange change = makeChange(3, 1, values, format, true);
    const Bytes bytes = write(change);
    EXPECT_EQ(ByteWriter()
                  .i32(3)
                  .i32(1)
                  .i32(2)
                  .i32(1)
                  .i32(2)
                  .i32(0)
                  .i32(0)
                  .i32(1)
                  .i32(7)
                  .f64(0.5)
                  .f64(-1.25)
                  .f64(3.0)
                  .f64(4.5)
                  .bytes,
              bytes);
    CAudioParamChange back;
    // A marker that read has to leave alone; it is compared again below.
    back.source = &back;
    CAudioParamChangeBuffer buffer;
    EXPECT_EQ("", read(back, buffer, bytes));
    EXPECT_EQ(3, back.group);
    EXPECT_EQ(1, back.first);
    EXPECT_EQ(2, back.count);
    EXPECT_TRUE(back.replaceRest);
    EXPECT_EQ(format, back.format);
    EXPECT_EQ(&back, back.source) << "source is not part of the stream";
    EXPECT_EQ(values, std::vector<double>(back.values, back.values + 4));
}

TEST(CAudioParamChangeTest, OneItemNamedTwiceTravelsAsTwoItems)
{
    // One stored string is named by both values. The stream lists ids 1 and 2, then an item count
    // of 2, then each item with its own copy of the text, so the reader gets two independent
    // items.
    CAudioParamData items;
    const double id = items.addString("same");
    const std::vector<double> values{id, id};
    const Bytes bytes = write(makeChange(0, 0, values, stringFormat(), false, &items));
    const Bytes expected = ByteWriter()
                               .i32(0)
                               .i32(0)
                               .i32(2)
                               .i32(0)
                               .i32(1)
                               .i32(1)
                               .i32(0)
                               .i32(0)
                               .i32(1)
                               .i32(1)
                               .i32(2)
                               .i32(2)
                               .i32(1)
                               .i32(1)
                               .str("same")
                               .i32(2)
                               .i32(1)
                               .str("same")
                               .bytes;
    EXPECT_EQ(expected, bytes);

    CAudioParamChange back;
    CAudioParamChangeBuffer buffer;
    EXPECT_EQ("", read(back, buffer, bytes));
    EXPECT_EQ(1, back.values[0]);
    EXPECT_EQ(2, back.values[1]);
    // Removing the first item must leave the second readable, which would fail if both values
    // shared one item.
    buffer.items.removeItem(1);
    EXPECT_EQ("same", text8(buffer.items.getString(2)));
    // A reused buffer numbers on.
    EXPECT_EQ("", read(back, buffer, bytes));
    // Ids go on from the highest one used: item 1 was removed above, yet the next ids are 3 and 4.
    // Values from an earlier read therefore cannot come to name newer items.
    EXPECT_EQ(3, back.values[0]);
    EXPECT_EQ(4, back.values[1]);
}

TEST(CAudioParamChangeTest, DamagedChangesAreRefusedBeforeAnythingIsSized)
{
    const double inf = std::numeric_limits<double>::infinity();
    // Builds the nine leading integers of a change, with replaceRest 0, both single flags 0 and
    // version 1. Cases append values or item ids as needed.
    auto header = [](int32_t group, int32_t first, int32_t count, int32_t size, int32_t type) {
        return ByteWriter().i32(group).i32(first).i32(count).i32(0).i32(size).i32(type).i32(0).i32(0).i32(1);
    };
    struct Case {
        const char* name;
        Bytes stream;
        std::string error;
    };
    // Each stream breaks one rule. In the overflow case 0x40000000 times 0x40 is 2^36, which is 0
    // in 32 bits, so a wrapped product would look like an empty change. 100000 doubles need 800000
    // bytes where 8 are left. The id count in the message is 5001 because one more integer, the
    // item count, has to follow the 5000 ids.
    const Case cases[] = {
        {"negative count", header(0, 0, -1, 1, 0).bytes, "Malformed parameter change (group 0, first 0, count -1"},
        {"negative first", header(0, -3, 1, 1, 0).f64(1).bytes, "Malformed parameter change (group 0, first -3"},
        {"negative group", header(-2, 0, 1, 1, 0).f64(1).bytes, "Malformed parameter change (group -2"},
        {"element size 0", header(0, 0, 1, 0, 0).bytes, "Malformed parameter change"},
        {"unknown data type", header(0, 0, 1, 1, 9).bytes, "Malformed parameter change"},
        {"string of element size 2", header(0, 0, 1, 2, 1).bytes, "Malformed parameter change"},
        {"count times size overflows", header(0, 0, 0x40000000, 0x40, 0).bytes, "Malformed parameter change"},
        {"more values than bytes", header(0, 0, 100000, 1, 0).f64(1).bytes,
         "Invalid value count 100000 (8 bytes left)."},
        {"more ids than bytes", header(0, 0, 5000, 1, 1).i32(1).bytes, "Invalid item id count 5001 (4 bytes left)."},
        {"infinite value", header(0, 0, 1, 1, 0).f64(inf).bytes,
         "Value 0 of a parameter change is not a finite number."},
        {"missing item", header(0, 0, 1, 1, 1).i32(4).i32(1).i32(3).i32(1).str("x").bytes,
         "Item 4 of a parameter change is missing from its item map."},
    };
    for (const Case& c : cases) {
        CAudioParamChange change;
        CAudioParamChangeBuffer buffer;
        const std::string message = read(change, buffer, c.stream);
        // Only the start of the message is compared, which is why some expected texts break off in
        // the middle.
        EXPECT_EQ(0u, message.find(c.error)) << c.name << ": " << message;
        // A small capacity shows that a refused count such as 100000 did not make the buffer grow
        // first.
        EXPECT_LE(buffer.values.capacity(), 16) << c.name;
    }
}

TEST(CAudioParamChangeTest, MalformedChangesAreNotWritten)
{
    CAudioParamChange change = makeChange(0, 0, {1.0}, floatFormat());
    // Only the count is spoiled. The change must be checked before the first byte goes out, so
    // that a failed write leaves the stream empty.
    change.count = -1;
    CMemoryWriteBuffer out;
    EXPECT_NE("", takeMessage(change.write(out)));
    EXPECT_EQ(0, out.size());
}

// --- change records -----------------------------------------------------------------------------

struct Range {
    int32_t first;
    int32_t count;
    bool replaceRest;
};

TEST(CAudioParamChangeRecordTest, MergeTable)
{
    // Record holds 10, 11, ... from its first element; the later change 20, 21, ...
    struct Case {
        const char* name;
        Range record;
        Range later;
        bool merged;
        Range result;
        std::vector<double> values;
    };
    // A merge needs ranges that touch or overlap, because a gap would leave elements with no known
    // value: 0 and 3 cannot join while 1 and 2 are missing. Where both hold an element, the later
    // value wins. A later replace-rest cuts the record off behind its own range, so 10, 11, 12, 13
    // with 20 at element 1 becomes 10, 20. An earlier replace-rest on the record survives a later
    // plain change.
    const Case cases[] = {
        {"touching after", {0, 2, false}, {2, 1, false}, true, {0, 3, false}, {10, 11, 20}},
        {"gap after", {0, 1, false}, {3, 1, false}, false, {0, 1, false}, {10}},
        {"overlap inside", {0, 4, false}, {1, 2, false}, true, {0, 4, false}, {10, 20, 21, 13}},
        {"replace-rest inside ends the record", {0, 4, false}, {1, 1, true}, true, {0, 2, true}, {10, 20}},
        {"before, touching", {2, 2, false}, {0, 2, false}, true, {0, 4, false}, {20, 21, 10, 11}},
        {"before, gap", {3, 1, false}, {0, 2, false}, false, {3, 1, false}, {10}},
        {"before, covering", {1, 1, false}, {0, 3, false}, true, {0, 3, false}, {20, 21, 22}},
        {"before, replace-rest", {1, 3, false}, {0, 1, true}, true, {0, 1, true}, {20}},
        {"record keeps replace-rest", {0, 3, true}, {0, 1, false}, true, {0, 3, true}, {20, 11, 12}},
    };
    for (const Case& c : cases) {
        std::vector<double> recordValues;
        for (int i = 0; i < c.record.count; ++i)
            recordValues.push_back(10 + i);
        std::vector<double> laterValues;
        for (int i = 0; i < c.later.count; ++i)
            laterValues.push_back(20 + i);
        CAudioParamChangeList list;
        CAudioParamChangeRecord* record =
            list.create(nullptr, makeChange(1, c.record.first, recordValues, floatFormat(), c.record.replaceRest), 0.0);
        // The checks that follow also run for refused merges, where the record must come out
        // exactly as it went in.
        EXPECT_EQ(c.merged,
                  record->merge(makeChange(1, c.later.first, laterValues, floatFormat(), c.later.replaceRest)))
            << c.name;
        EXPECT_EQ(c.result.first, record->change.first) << c.name;
        EXPECT_EQ(c.result.count, record->change.count) << c.name;
        EXPECT_EQ(c.result.replaceRest, record->change.replaceRest) << c.name;
        // The element size is 1 here, so the element count is also the number of values.
        EXPECT_EQ(c.values, std::vector<double>(record->change.values, record->change.values + record->change.count))
            << c.name;
    }
}

TEST(CAudioParamChangeRecordTest, MergeNeedsTheSameFormat)
{
    CAudioParamChangeList list;
    CAudioParamChangeRecord* record = list.create(nullptr, makeChange(0, 0, {1}, floatFormat(1, 1)), 0.0);
    // The ranges 0 and 1 touch, so only the differing version in the format can stop this merge.
    EXPECT_FALSE(record->merge(makeChange(0, 1, {2}, floatFormat(1, 2))));
    EXPECT_EQ(1, record->change.count);
}

TEST(CAudioParamChangeRecordTest, StringMergeKeepsOnlyLiveItems)
{
    CAudioParamData source;
    const double a = source.addString("a");
    const double b = source.addString("b");
    CAudioParamChangeList list;
    CAudioParamChangeRecord* record =
        list.create(nullptr, makeChange(0, 0, {a, a, a}, stringFormat(), false, &source), 0);
    EXPECT_TRUE(record->merge(makeChange(0, 1, {b}, stringFormat(), false, &source)));
    // Overwriting the middle element must drop its old item: three items remain, not four. The
    // replace-rest merge further down leaves a single element and so a single item.
    EXPECT_EQ(3, record->change.items->count());
    std::vector<std::string> texts;
    for (int i = 0; i < record->change.count; ++i)
        texts.push_back(text8(record->change.items->getString(CAudioParamData::idFromValue(record->change.values[i]))));
    EXPECT_EQ((std::vector<std::string>{"a", "b", "a"}), texts);
    EXPECT_TRUE(record->merge(makeChange(0, 0, {b}, stringFormat(), true, &source)));
    EXPECT_EQ(1, record->change.items->count());
}

TEST(CAudioParamChangeListTest, NodesAreReusedAndReferencesCounted)
{
    CAudioParamChangeList list;
    CAudioParamChangeList other;
    // This record is shared between two lists, so it has to outlive the first list's releaseAll.
    CAudioParamChangeRecord* record = list.create(nullptr, makeChange(0, 0, {1}, floatFormat()), 0.0);
    EXPECT_EQ(1, record->refCount());
    EXPECT_TRUE(other.append(record));
    EXPECT_EQ(2, record->refCount());
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 100; ++i)
            list.create(nullptr, makeChange(0, i, {double(i)}, floatFormat()), 0.0);
        list.releaseAll();
    }
    // The first round needs 101 nodes, the shared record's included. Blocks up to 32 give only 63,
    // so the block of 64 is made too, for 127 in total; later rounds need 100 and fit in.
    EXPECT_EQ(127, list.nodeCapacity()) << "blocks of 1, 2, 4, ... 64 nodes, made once";
    EXPECT_EQ(1, record->refCount());
    // takeFirst hands the list's reference over without releasing it, so the release below drops
    // the last one and record must not be used after that.
    CAudioParamChangeRecord* taken = other.takeFirst();
    EXPECT_EQ(record, taken);
    taken->release();
    EXPECT_TRUE(other.isEmpty());
}

TEST(CAudioParamChangeListTest, TakeAfterRemovesFromAnyPlace)
{
    CAudioParamChangeList list;
    for (int i = 0; i < 4; ++i)
        list.create(nullptr, makeChange(0, i, {double(i)}, floatFormat()), double(i));
    // Walks the links from the head each time, so a wrongly joined node would show in the result.
    auto firsts = [&] {
        std::vector<int32_t> out;
        for (auto* node = list.head(); node != nullptr; node = node->next)
            out.push_back(node->record->change.first);
        return out;
    };
    // The middle, the last (which must leave a correct end for later appends), then the first.
    list.takeAfter(list.head())->release();
    EXPECT_EQ((std::vector<int32_t>{0, 2, 3}), firsts());
    list.takeAfter(list.head()->next)->release();
    EXPECT_EQ((std::vector<int32_t>{0, 2}), firsts());
    list.create(nullptr, makeChange(0, 9, {9.0}, floatFormat()), 9.0);
    EXPECT_EQ((std::vector<int32_t>{0, 2, 9}), firsts());
    // A null node means the place before the head, so this takes the first record.
    list.takeAfter(nullptr)->release();
    EXPECT_EQ((std::vector<int32_t>{2, 9}), firsts());
    // With two nodes left, head()->next is the last one, and nothing follows it to take.
    EXPECT_EQ(nullptr, list.takeAfter(list.head()->next));
    EXPECT_EQ(2, list.count());
}

} // namespace
} // namespace qor::test
