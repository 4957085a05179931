/*
 * Checks a storage that keeps a row of values per group and a shared row that stands in where a
 * group has no element of its own. The format has to be fixed first, by reset, by a change to all
 * groups or from an info; until then a change to a single group is ignored. Changes then go in
 * through apply, and the tests read the rows back to see what was written, filled or dropped. In
 * string and raw formats the values are ids of items the storage owns, so item counts are checked
 * too. The save and load tests compare exact bytes and require a refused load to change nothing.
 */
#include "Audio/CAudioParamStorage.h"

#include "Audio/CAudioParamInfo.h"
#include "AudioParamTestSupport.h"
#include "AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace qor::test {
namespace {

// Returns the error message of the load, which is empty on success.
std::string load(CAudioParamStorage& storage, const Bytes& bytes)
{
    CMemoryReader reader(bytes.data(), static_cast<int32_t>(bytes.size()));
    return takeMessage(storage.load(reader));
}

// Group -1 writes the whole storage; another index writes just that group, as a set with one
// group.
Bytes save(const CAudioParamStorage& storage, int32_t group)
{
    CMemoryWriteBuffer out;
    EXPECT_EQ(nullptr, storage.save(out, group));
    return takeBytes(out);
}

// A defined float storage whose groups hold the given rows (element size 1).
void fill(CAudioParamStorage& storage, const std::vector<std::vector<double>>& rows)
{
    // The reset has to come first, since an undefined storage ignores a change to a single group.
    // It also leaves the shared row empty, so tests that use this helper see no shared values
    // unless they set them.
    storage.reset(floatFormat());
    for (size_t g = 0; g < rows.size(); ++g)
        storage.apply(makeChange(static_cast<int32_t>(g), 0, rows[g], floatFormat(), true));
}

TEST(CAudioParamStorageTest, AllGroupsThenOneGroup)
{
    CAudioParamStorage storage;
    // No reset is needed here: a change to all groups defines the storage with the format it
    // carries. It writes the shared row and also makes group 0.
    storage.apply(makeChange(CAudioParamChange::kAllGroups, 0, {0.25, 0.5}, floatFormat(1, 3)));
    EXPECT_TRUE(storage.isDefined());
    EXPECT_EQ(3, storage.format().version);
    EXPECT_EQ(1, storage.groupCount());
    EXPECT_EQ((std::vector<double>{0.25, 0.5}), rowOf(storage, 0));
    EXPECT_EQ(2, storage.sharedElementCount());

    // Writing group 3 brings groups 1 and 2 into being with no elements, so reading them gives the
    // shared values. Group 3 was given one value, and its second one, 0.5, comes from the shared
    // row.
    storage.apply(makeChange(3, 0, {0.75}, floatFormat(1, 3)));
    EXPECT_EQ(4, storage.groupCount());
    EXPECT_EQ(0, storage.elementCount(1));
    EXPECT_EQ(0, storage.elementCount(2));
    EXPECT_EQ((std::vector<double>{0.25, 0.5}), readGroup(storage, 2, 2));
    EXPECT_EQ((std::vector<double>{0.75, 0.5}), readGroup(storage, 3, 2));
}

TEST(CAudioParamStorageTest, WritingPastTheEndExtendsFromTheSharedRow)
{
    CAudioParamStorage storage;
    storage.apply(makeChange(CAudioParamChange::kAllGroups, 0, {0.5}, floatFormat()));
    // The write at element 2 leaves elements 0 and 1 to be filled. The shared row has a single
    // element, and its 0.5 serves for both.
    storage.apply(makeChange(1, 2, {9.0}, floatFormat()));
    EXPECT_EQ((std::vector<double>{0.5, 0.5, 9.0}), rowOf(storage, 1));

    // An empty shared row gives zeros instead of reading past it.
    CAudioParamStorage empty;
    empty.reset(floatFormat(2));
    // The position counts elements, not values: element 1 with two values per element starts at
    // value 1 * 2 = 2, behind two zeros.
    empty.apply(makeChange(0, 1, {3.0, 4.0}, floatFormat(2)));
    EXPECT_EQ((std::vector<double>{0.0, 0.0, 3.0, 4.0}), rowOf(empty, 0));
    // Neither group 1 nor a shared element exists, so there is nothing to point to and a caller
    // has to expect null.
    EXPECT_EQ(nullptr, empty.readElement(1, 0));
}

TEST(CAudioParamStorageTest, ReplaceRestCutsAndPlainWritesKeepTheRest)
{
    CAudioParamStorage storage;
    fill(storage, {{1, 2, 3, 4, 5}});
    storage.apply(makeChange(0, 0, {10, 11}, floatFormat()));
    EXPECT_EQ((std::vector<double>{10, 11, 3, 4, 5}), rowOf(storage, 0));
    // A change without values that replaces the rest is a pure cut: the elements from index 2 on
    // go, and the two before it stay.
    storage.apply(makeChange(0, 2, {}, floatFormat(), true));
    EXPECT_EQ((std::vector<double>{10, 11}), rowOf(storage, 0));
    // The block kept its size; growing again writes fresh values, not old ones.
    storage.apply(makeChange(0, 3, {7}, floatFormat()));
    // Two elements were left and index 3 was written, so element 2 is filled in between and the
    // count becomes 4.
    EXPECT_EQ(4, storage.elementCount(0));
    EXPECT_EQ(7, rowOf(storage, 0)[3]);
}

TEST(CAudioParamStorageTest, ChangesThatDoNotFitAreIgnored)
{
    // Each case breaks one rule, and the change must be dropped as a whole, without adding a group
    // or touching a value.
    struct Case {
        const char* name;
        CAudioParamFormat format;
        int32_t group;
        int32_t first;
        int32_t count;
    };
    CAudioParamFormat otherVersion = floatFormat(1, 2);
    CAudioParamFormat otherSize = floatFormat(2);
    CAudioParamFormat otherType = stringFormat();
    CAudioParamFormat singleGroup = floatFormat();
    // Group 0 would be a valid target even for a single-group format, so it is the differing flag
    // alone that rules the change out. The single-element case works the same way with element 0.
    singleGroup.isSingleGroup = true;
    CAudioParamFormat singleElement = floatFormat();
    singleElement.isSingleElement = true;
    const Case cases[] = {
        {"version", otherVersion, 0, 0, 1},
        {"element size", otherSize, 0, 0, 1},
        {"data type", otherType, 0, 0, 1},
        {"single group", singleGroup, 0, 0, 1},
        {"single element", singleElement, 0, 0, 1},
        {"negative group", floatFormat(), -1, 0, 1},
        {"group beyond the limit", floatFormat(), CAudioParamChange::kMaxGroupCount, 0, 1},
        {"negative first", floatFormat(), 0, -1, 1},
        {"negative count", floatFormat(), 0, 0, -1},
        {"first beyond the limit", floatFormat(), 0, CAudioParamChange::kMaxGroupValues, 1},
    };
    // Two values back a count of 1, because the case with element size 2 describes 1 * 2 values.
    const double values[2] = {42.0, 43.0};
    for (const Case& c : cases) {
        CAudioParamStorage storage;
        fill(storage, {{1, 2}});
        CAudioParamData items;
        // The fields are set directly because one case needs a negative count, which the size of a
        // list of values cannot express.
        CAudioParamChange change;
        change.group = c.group;
        change.first = c.first;
        change.count = c.count;
        change.format = c.format;
        change.values = values;
        change.items = &items;
        storage.apply(change);
        EXPECT_EQ(1, storage.groupCount()) << c.name;
        EXPECT_EQ((std::vector<double>{1, 2}), rowOf(storage, 0)) << c.name;
    }

    // Unlike a change to all groups, a change to one group does not define the storage, even
    // though it carries a format.
    CAudioParamStorage undefined;
    undefined.apply(makeChange(0, 0, {1}, floatFormat()));
    EXPECT_FALSE(undefined.isDefined());
    EXPECT_EQ(0, undefined.groupCount());
}

TEST(CAudioParamStorageTest, ChangesFillAStorageUpToItsTotalBoundOnly)
{
    // One change may fill its group from the shared row up to the limit without bytes behind the
    // filled elements; further groups would take the storage past it and are dropped, while
    // changes that do not grow it still apply. String and raw data, one item per element, stop
    // at the lower item bound, for a single change already.
    struct Case {
        const char* name;
        CAudioParamFormat format;
        int32_t limit;
    };
    // The limit is given in elements while the float bound counts values, so pairs reach it at
    // half as many elements.
    const Case cases[] = {
        {"float", floatFormat(), CAudioParamChange::kMaxGroupValues},
        {"float pairs", floatFormat(2), CAudioParamChange::kMaxGroupValues / 2},
        {"string", stringFormat(), CAudioParamChange::kMaxGroupItems},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CAudioParamData items;
        const double id = items.addString("s");
        // One element's worth of values: the item's id where the format holds items, otherwise
        // plain numbers.
        const std::vector<double> one(static_cast<size_t>(c.format.elementSize), c.format.holdsItems() ? id : 7.0);
        CAudioParamStorage storage;
        storage.reset(c.format);
        // Index limit would need limit + 1 elements, so the change is already malformed by itself.
        // The next one, at limit - 1, fills the group to exactly limit elements.
        CAudioParamChange beyond = makeChange(0, c.limit, one, c.format, false, &items);
        EXPECT_FALSE(beyond.isWellFormed());
        storage.apply(makeChange(0, c.limit - 1, one, c.format, false, &items));
        ASSERT_EQ(c.limit, storage.elementCount(0));
        storage.apply(makeChange(1, 0, one, c.format, false, &items));
        EXPECT_EQ(1, storage.groupCount()) << "a second group would pass the bound";
        storage.apply(makeChange(0, 5, one, c.format, false, &items));
        EXPECT_EQ(c.limit, storage.elementCount(0)) << "a change within the group applies";
        // Replacing the rest from element 1 cuts group 0 to two elements, which makes room for the
        // second group that was dropped before.
        storage.apply(makeChange(0, 1, one, c.format, true, &items));
        storage.apply(makeChange(1, 0, one, c.format, false, &items));
        EXPECT_EQ(2, storage.groupCount()) << "room again after the group was cut";
    }
}

TEST(CAudioParamStorageTest, StringItemsAreOwnedPerElement)
{
    // The ids a, b and c belong to this source set. The storage makes items of its own from them,
    // and its item count shows whether replaced ones are released.
    CAudioParamData source;
    const double a = source.addString("a");
    const double b = source.addString("b");
    const double c = source.addString("c");
    CAudioParamStorage storage;
    storage.apply(makeChange(CAudioParamChange::kAllGroups, 0, {a}, stringFormat(), true, &source));
    EXPECT_EQ(2, storage.items().count()) << "the shared row's item and group 0's";
    // Both writes replace the same element, and each must release the item it replaces, or the
    // count would climb to 4.
    storage.apply(makeChange(0, 0, {b}, stringFormat(), false, &source));
    storage.apply(makeChange(0, 0, {c}, stringFormat(), false, &source));
    EXPECT_EQ(2, storage.items().count());
    EXPECT_EQ((std::vector<std::string>{"c"}), groupTexts(storage, 0));

    // Two new elements add two items, 2 + 2 = 4. The next change replaces all three elements of
    // the group with one, 4 - 3 + 1 = 2.
    storage.apply(makeChange(0, 1, {a, b}, stringFormat(), false, &source));
    EXPECT_EQ(4, storage.items().count());
    storage.apply(makeChange(0, 0, {b}, stringFormat(), true, &source));
    EXPECT_EQ((std::vector<std::string>{"b"}), groupTexts(storage, 0));
    EXPECT_EQ(2, storage.items().count()) << "the replaced three are gone, the shared row's stays";
}

// A change far into a group of an empty set fills the elements below it with the empty item
// without making one, reads them as empty, and saves and loads them as empty items; a shared
// element that has an item is still copied for each element filled from it.
TEST(CAudioParamStorageTest, ElementsFilledWithoutASharedItemReadEmptyAndCostNoItem)
{
    CAudioParamData source;
    const double x = source.addString("x");
    const int32_t first = 1000;
    CAudioParamFormat rawFormat = stringFormat();
    rawFormat.dataType = CAudioParamFormat::kRaw;
    for (const CAudioParamFormat& format : {stringFormat(), rawFormat}) {
        SCOPED_TRACE(format.dataType);
        CAudioParamStorage storage;
        storage.reset(format);
        // The change has no values, so it only extends the group: elements 0 to 999 are filled and
        // none is written at 1000 itself.
        storage.apply(makeChange(0, first, {}, format, false, &source));
        ASSERT_EQ(first, storage.elementCount(0));
        EXPECT_EQ(0, storage.items().count());
        const Bytes saved = save(storage, -1);
        CAudioParamStorage back;
        back.reset(format);
        EXPECT_EQ("", load(back, saved));
        EXPECT_EQ(first, back.elementCount(0));
        EXPECT_EQ(first, back.items().count()) << "the stored set holds one item per element";
        EXPECT_EQ(saved, save(back, -1)) << "and writes the same bytes again";
    }
    CAudioParamStorage strings;
    strings.reset(stringFormat());
    // Writing "x" at element 2 fills two empty elements below it, and the empty change at 4 adds
    // one above. Only "x" takes an item.
    strings.apply(makeChange(0, 2, {x}, stringFormat(), false, &source));
    strings.apply(makeChange(0, 4, {}, stringFormat(), false, &source));
    EXPECT_EQ((std::vector<std::string>{"", "", "x", ""}), groupTexts(strings, 0));
    EXPECT_EQ(1, strings.items().count());
    // A change to all groups at element 3 also gives the elements below it the new shared value,
    // including those that were empty before. That makes four copies and the shared item, 5 in
    // all.
    strings.apply(makeChange(CAudioParamChange::kAllGroups, 3, {x}, stringFormat(), false, &source));
    EXPECT_EQ((std::vector<std::string>{"x", "x", "x", "x"}), groupTexts(strings, 0));
    EXPECT_EQ(5, strings.items().count()) << "the shared row's item and one copy per element";
    // With no values and the rest replaced from element 0, group 0 is emptied and its four items
    // go, which leaves the shared one.
    strings.apply(makeChange(0, 0, {}, stringFormat(), true, &source));
    EXPECT_EQ(1, strings.items().count());
}

// A change at the last element of a group whose set shares a long text or byte string (a text
// parameter changed at a high element index) fills every element below it from the shared element:
// each filled element names an item of its own, but the items share the characters, so the fill
// costs an item per element, not a copy of the text. Each element still reads, saves and loads
// the shared value, and a later change of one element leaves the others as they were.
TEST(CAudioParamStorageTest, ElementsFilledFromALongSharedValueShareItsCharacters)
{
    // The highest index a group of items can have, so this is the largest fill one change can ask
    // for.
    const int32_t first = CAudioParamChange::kMaxGroupItems - 1;
    const int32_t length = 4096;
    const std::string text(size_t(length), 'w');
    CAudioParamFormat rawFormat = stringFormat();
    rawFormat.dataType = CAudioParamFormat::kRaw;
    const struct {
        const char* name;
        CAudioParamFormat format;
    } cases[] = {{"string", stringFormat()}, {"raw", rawFormat}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CAudioParamData source;
        CByteBuffer bytes;
        bytes.assign(text.data(), length);
        const bool isString = c.format.dataType == CAudioParamFormat::kString;
        const double shared = isString ? source.addString(CString(text.c_str())) : source.addRaw(bytes);
        const double other = isString ? source.addString("o") : source.addRaw(CByteBuffer());
        CAudioParamStorage storage;
        storage.reset(c.format);
        // The counter starts after the source text and the storage are set up and is read right
        // after the change, so that it measures the fill and not the preparation or the checks.
        CAllocationCounter counter;
        storage.apply(makeChange(CAudioParamChange::kAllGroups, first, {shared}, c.format, false, &source));
        const int64_t allocated = counter.bytes();
        ASSERT_EQ(first + 1, storage.elementCount(0));
        EXPECT_EQ(first + 2, storage.items().count()) << "the shared row's item and one per element";
        // A copy of the text for each element would take about first * 4096 bytes. The bound is an
        // eighth of that, 512 bytes per element, which leaves room for the items themselves but
        // not for their text.
        EXPECT_LT(allocated, int64_t(first) * (length / 8)) << "the filled elements share the characters";

        storage.apply(makeChange(0, 3, {other}, c.format, false, &source));
        // A row stores the item id as a double, so the id has to be converted back before the item
        // can be looked up.
        const auto valueOf = [&](const CAudioParamStorage& set, int32_t element) {
            const int32_t id = CAudioParamData::idFromValue(set.readElement(0, element)[0]);
            if (isString)
                return text8(set.items().getString(id));
            const CByteBuffer& raw = set.items().getRaw(id);
            return std::string(reinterpret_cast<const char*>(raw.data()), size_t(raw.size()));
        };
        const std::string otherValue = isString ? "o" : "";
        // Looks at both ends of the group and at the neighbours of element 3, where a change that
        // leaked into shared characters would show.
        for (const int32_t element : {0, 2, 3, 4, first - 1, first})
            EXPECT_EQ(element == 3 ? otherValue : text, valueOf(storage, element)) << "element " << element;

        // The stored set holds every element's value (a short group: the set writes each text).
        CAudioParamStorage shortSet;
        shortSet.reset(c.format);
        shortSet.apply(makeChange(CAudioParamChange::kAllGroups, 5, {shared}, c.format, false, &source));
        shortSet.apply(makeChange(0, 3, {other}, c.format, false, &source));
        CAudioParamStorage back;
        back.reset(c.format);
        EXPECT_EQ("", load(back, save(shortSet, -1)));
        for (int32_t element = 0; element <= 5; ++element)
            EXPECT_EQ(element == 3 ? otherValue : text, valueOf(back, element)) << "loaded, element " << element;
    }
}

TEST(CAudioParamStorageTest, SaveWritesTheStoredSet)
{
    CAudioParamStorage storage;
    fill(storage, {{0.5}, {1.0, 2.0}});
    const Bytes all = save(storage, -1);
    // The header holds the set version, element size, data type and group count; each group
    // follows as an element count and its values. That makes 4 * 4 bytes, then 4 + 8 for the first
    // group and 4 + 2 * 8 for the second, 48 in total.
    const Bytes expected = ByteWriter().i32(1).i32(1).i32(0).i32(2).i32(1).f64(0.5).i32(2).f64(1.0).f64(2.0).bytes;
    EXPECT_EQ(48u, all.size());
    EXPECT_EQ(expected, all);

    // The index of a group saved alone is not stored: group 1 comes back as group 0 of the loaded
    // set.
    const Bytes one = save(storage, 1);
    EXPECT_EQ(ByteWriter().i32(1).i32(1).i32(0).i32(1).i32(2).f64(1.0).f64(2.0).bytes, one);
    CAudioParamStorage loaded;
    // A load compares the set's element size and data type with those of the storage, so the
    // format has to be in place before it.
    loaded.reset(floatFormat());
    EXPECT_EQ("", load(loaded, one));
    EXPECT_EQ(1, loaded.groupCount());
    EXPECT_EQ((std::vector<double>{1.0, 2.0}), rowOf(loaded, 0));

    CMemoryWriteBuffer out;
    // The storage has groups 0 and 1. Asking for group 2 is an error and does not write an empty
    // set.
    EXPECT_NE("", takeMessage(storage.save(out, 2)));

    // Two values per element: a group counts its elements (an info set's default row counts values).
    CAudioParamStorage pairs;
    pairs.reset(floatFormat(2));
    pairs.apply(makeChange(0, 0, {1.0, 2.0, 3.0, 4.0}, floatFormat(2), true));
    EXPECT_EQ(ByteWriter().i32(1).i32(2).i32(0).i32(1).i32(2).f64(1.0).f64(2.0).f64(3.0).f64(4.0).bytes,
              save(pairs, -1));

    CAudioParamData source;
    CAudioParamStorage strings;
    strings.reset(stringFormat());
    strings.apply(makeChange(0, 0, {double(source.addString("x"))}, stringFormat(), true, &source));
    strings.apply(makeChange(1, 0, {double(source.addString("y"))}, stringFormat(), true, &source));
    // With items, the item map stands between the header and the groups: its count, then each item
    // with its id ahead of its text. The groups then hold 32-bit ids, here 1 and 2, in place of
    // doubles.
    const Bytes expectedStrings = ByteWriter()
                                      .i32(1)
                                      .i32(1)
                                      .i32(1)
                                      .i32(2)
                                      .i32(2)
                                      .i32(1)
                                      .i32(1)
                                      .str("x")
                                      .i32(2)
                                      .i32(1)
                                      .str("y")
                                      .i32(1)
                                      .i32(1)
                                      .i32(1)
                                      .i32(2)
                                      .bytes;
    EXPECT_EQ(expectedStrings, save(strings, -1));
    CAudioParamStorage back;
    back.reset(stringFormat());
    EXPECT_EQ("", load(back, expectedStrings));
    EXPECT_EQ((std::vector<std::string>{"y"}), groupTexts(back, 1));
}

TEST(CAudioParamStorageTest, LoadRefusesDamagedSetsAndLeavesTheStorageAsItWas)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        Bytes stream;
        std::string error;
    };
    // Counts are checked against the bytes that are left, so a huge count is refused up front. The
    // truncated case fails only at its second group, after a sound first one, and the one with a
    // non-finite value has correct sizes and fails on the value alone.
    const Case cases[] = {
        {"version 2", ByteWriter().i32(2).bytes, "Unsupported data set version 2."},
        {"element size 3", ByteWriter().i32(1).i32(3).i32(0).i32(0).bytes,
         "Unsupported storage format (esize=3, dtype=0; should be: esize=1, dtype=0)."},
        {"negative group count", ByteWriter().i32(1).i32(1).i32(0).i32(-1).bytes, "Invalid group count -1"},
        {"group count beyond the bytes", ByteWriter().i32(1).i32(1).i32(0).i32(0x40000000).bytes,
         "Invalid group count 1073741824"},
        {"element count beyond the bytes", ByteWriter().i32(1).i32(1).i32(0).i32(1).i32(0x7fffffff).f64(1).bytes,
         "Invalid element count 2147483647"},
        {"negative element count", ByteWriter().i32(1).i32(1).i32(0).i32(1).i32(-2).bytes, "Invalid element count -2"},
        {"truncated second group", ByteWriter().i32(1).i32(1).i32(0).i32(2).i32(1).f64(7).i32(1).bytes,
         "Invalid element count 1 (0 bytes left)."},
        {"not a number", ByteWriter().i32(1).i32(1).i32(0).i32(1).i32(1).f64(nan).bytes,
         "Value 0 of a stored set is not a finite number."},
    };
    for (const Case& c : cases) {
        CAudioParamStorage storage;
        // The old content differs from what the streams hold, so a load that had replaced part of
        // it before failing would show in the checks below.
        fill(storage, {{0.5}, {1.0, 2.0}});
        const std::string message = load(storage, c.stream);
        // Position 0 means that the message begins with the expected text; what follows it is left
        // open.
        EXPECT_EQ(0u, message.find(c.error)) << c.name << ": " << message;
        EXPECT_EQ(2, storage.groupCount()) << c.name;
        EXPECT_EQ((std::vector<double>{1.0, 2.0}), rowOf(storage, 1)) << c.name;
    }

    // An id that the set's item map does not hold.
    CAudioParamStorage strings;
    strings.reset(stringFormat());
    // The item map holds only id 1, while the single element of the group names id 5.
    const Bytes missing = ByteWriter().i32(1).i32(1).i32(1).i32(1).i32(1).i32(1).i32(1).str("x").i32(1).i32(5).bytes;
    EXPECT_EQ(0u, load(strings, missing).find("Item 5 is missing"));
}

TEST(CAudioParamStorageTest, ClampUsesTheRangeWhicheverBoundIsLarger)
{
    for (bool reversed : {false, true}) {
        // Minimum 10 with maximum 0 must act as the range 0 to 10. The one pair of bounds serves
        // all three elements: 12 becomes 10, -1 becomes 0 and 5 stays.
        CAudioParamInfo info;
        info.minValues.append(reversed ? 10.0 : 0.0);
        info.maxValues.append(reversed ? 0.0 : 10.0);
        CAudioParamStorage storage;
        fill(storage, {{12, -1, 5}});
        // The shared 99 lies outside the range on purpose: clamping changes the rows of the groups
        // and leaves the shared row alone. The temporary vector lives only until the end of this
        // statement, yet the value is read again below.
        storage.setSharedRow(std::vector<double>{99}.data(), 1, storage.items());
        storage.clampToInfo(info);
        EXPECT_EQ((std::vector<double>{10, 0, 5}), rowOf(storage, 0)) << reversed;
        EXPECT_EQ(99, storage.sharedRow()[0]);
    }
}

TEST(CAudioParamStorageTest, InitFromInfoWithFilters)
{
    CAudioParamInfo info;
    info.format = floatFormat(1, 4);
    info.setDefaultRowCount(2);
    info.defaultRows.at(0)->assign(std::vector<double>{1, 2, 3}.data(), 3);
    info.defaultRows.at(1)->assign(std::vector<double>{4, 5, 6}.data(), 3);

    CAudioParamStorage storage;
    // The second argument selects a group and the third an element, with -1 for no filter. Taking
    // element 0 alone gives the rows {1} and {4}, while the shared row still gets all of default
    // row 0, so group 1 reads as 4, 2, 3.
    storage.initFromInfo(info, -1, 0);
    EXPECT_EQ(4, storage.format().version);
    EXPECT_EQ((std::vector<double>{1}), rowOf(storage, 0));
    EXPECT_EQ((std::vector<double>{4}), rowOf(storage, 1));
    EXPECT_EQ((std::vector<double>{4, 2, 3}), readGroup(storage, 1, 3));

    // Initialising again replaces the earlier content. With only group 1 selected, group 0 exists
    // but is empty, and group 5, which was not made, reads the shared row.
    storage.initFromInfo(info, 1, -1);
    EXPECT_EQ(0, storage.elementCount(0));
    EXPECT_EQ((std::vector<double>{4, 5, 6}), rowOf(storage, 1));
    EXPECT_EQ((std::vector<double>{1, 2, 3}), readGroup(storage, 5, 3));
}

} // namespace
} // namespace qor::test
