/*
 * Checks a map from integer ids to string or raw byte items, together with its binary stream form.
 * A counter hands out the ids, and it survives removal, loading and assignment, so that an id
 * stored elsewhere as a parameter value does not come to name a different item added later. The
 * helpers turn save and load into byte vectors and message strings that the tests can compare
 * directly.
 */
#include "Audio/CAudioParamData.h"

#include "Audio/CAudioParamDataItemRaw.h"
#include "Audio/CAudioParamDataItemString.h"
#include "AudioParamTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace qor::test {
namespace {

CByteBuffer bytesOf(std::initializer_list<uint8_t> list)
{
    CByteBuffer buffer;
    const std::vector<uint8_t> v(list);
    buffer.assign(v.data(), static_cast<int>(v.size()));
    return buffer;
}

// A null result from save means success; it is checked here so that callers can use the bytes
// directly.
Bytes saveMap(const CAudioParamData& map)
{
    CMemoryWriteBuffer out;
    EXPECT_EQ(nullptr, map.save(out));
    return takeBytes(out);
}

// Returns the error message, or an empty string on success. The map stays available afterwards, so
// callers can inspect what a failed load left in it.
std::string loadMap(CAudioParamData& map, const Bytes& bytes)
{
    CMemoryReader reader(bytes.data(), static_cast<int32_t>(bytes.size()));
    return takeMessage(map.load(reader));
}

TEST(CAudioParamDataTest, IdsRunOnAndAreNeverReusedByAdding)
{
    CAudioParamData map;
    EXPECT_EQ(1, map.addString("a"));
    EXPECT_EQ(2, map.addRaw(bytesOf({1})));
    EXPECT_EQ(3, map.addEmptyRaw());
    // Removing the newest item does not step the counter back, so the next id is 4, not 3.
    // Removing the absent id 99 changes nothing, which leaves items 1, 2 and 4.
    map.removeItem(3);
    EXPECT_EQ(4, map.addString("b"));
    map.removeItem(99);
    EXPECT_EQ(3, map.count());
}

TEST(CAudioParamDataTest, CopyIntoItselfIsIndependent)
{
    CAudioParamData map;
    const int32_t original = map.addString("text");
    // Source and destination are the same map here. The copy must own its text, since the original
    // is removed before the copy is read again.
    const int32_t copy = map.addItemCopy(original, map);
    EXPECT_EQ(2, copy);
    EXPECT_EQ("text", text8(map.getString(copy)));
    map.removeItem(original);
    EXPECT_EQ("text", text8(map.getString(copy)));
    EXPECT_EQ(0, map.addItemCopy(77, map)) << "an id the source does not hold copies nothing";
}

TEST(CAudioParamDataTest, LookupsOfTheWrongKindAnswerEmpty)
{
    // An id of the other kind and an id that is absent get the same empty answer, so callers need
    // no separate existence check.
    CAudioParamData map;
    const int32_t s = map.addString("x");
    const int32_t r = map.addRaw(bytesOf({9, 8}));
    EXPECT_TRUE(map.getString(r).isEmpty());
    EXPECT_TRUE(map.getRaw(s).isEmpty());
    EXPECT_TRUE(map.getRaw(42).isEmpty());
    EXPECT_TRUE(map.getString(42).isEmpty());
    EXPECT_EQ(2, map.getRaw(r).size());
}

TEST(CAudioParamDataTest, SaveWritesTheExactStreamForm)
{
    CAudioParamData map;
    map.addString("x"); // id 1, removed below
    EXPECT_EQ(2, map.addString("abc"));
    map.addString("y"); // 3
    map.addString("z"); // 4
    EXPECT_EQ(5, map.addRaw(bytesOf({1, 2, 3})));
    map.removeItem(1);
    map.removeItem(3);
    map.removeItem(4);
    // The item count comes first, then for each item its id, type (1 string, 2 raw), length and
    // content, with integers as four bytes, lowest first. That makes 4 + 2 * (12 + 3) = 34 bytes.
    // Removed ids leave no trace in the stream.
    const Bytes expected = {0x02, 0,    0,    0, 0x02, 0, 0,    0, 0x01, 0, 0,    0, 0x03, 0, 0,    0,    0x61,
                            0x62, 0x63, 0x05, 0, 0,    0, 0x02, 0, 0,    0, 0x03, 0, 0,    0, 0x01, 0x02, 0x03};
    EXPECT_EQ(34u, expected.size());
    EXPECT_EQ(expected, saveMap(map));

    CAudioParamData empty;
    EXPECT_EQ(Bytes({0, 0, 0, 0}), saveMap(empty));
}

TEST(CAudioParamDataTest, LoadTable)
{
    struct Case {
        const char* name;
        Bytes stream;
        std::string error; // start of the message, "" for success
        int32_t lastId;
        int count;
    };
    // The counter ends at the highest id read, not the last one: ids 7 then 3 leave 7. A failed
    // load keeps the items read before the error. An unknown type adds no item but its id still
    // counts, whereas a refused raw size leaves the item in the map.
    const Case cases[] = {
        {"zero count empties", ByteWriter().i32(0).bytes, "", 0, 0},
        {"negative count empties", ByteWriter().i32(-5).bytes, "", 0, 0},
        {"ids 7 then 3", ByteWriter().i32(2).i32(7).i32(1).str("a").i32(3).i32(2).i32(1).raw({4}).bytes, "", 7, 2},
        {"same id twice keeps the second",
         ByteWriter().i32(2).i32(4).i32(1).str("first").i32(4).i32(1).str("second").bytes, "", 4, 1},
        {"type 3", ByteWriter().i32(2).i32(1).i32(1).str("ok").i32(2).i32(3).bytes, "Unknown data type 3 encountered",
         2, 1},
        {"negative raw size", ByteWriter().i32(1).i32(1).i32(2).i32(-1).bytes, "Invalid byte buffer size -1", 1, 1},
        {"raw size beyond the stream", ByteWriter().i32(1).i32(1).i32(2).i32(0x7fffffff).bytes,
         "Byte buffer size 2147483647 exceeds", 1, 1},
        {"count beyond the stream", ByteWriter().i32(0x7fffffff).i32(1).i32(1).str("a").bytes, "Premature end", 1, 1},
    };
    for (const Case& c : cases) {
        CAudioParamData map;
        // Two old items make sure that loading replaces the previous content and counter, even
        // when the stream is bad or its count is not positive.
        map.addString("old");
        map.addString("old");
        const std::string message = loadMap(map, c.stream);
        if (c.error.empty())
            EXPECT_EQ("", message) << c.name;
        else
            EXPECT_EQ(0u, message.find(c.error)) << c.name << ": " << message;
        EXPECT_EQ(c.lastId, map.lastId()) << c.name;
        EXPECT_EQ(c.count, map.count()) << c.name;
    }

    CAudioParamData twice;
    // Rows are picked by position here and below, so inserting or reordering cases above must be
    // matched in these indexes.
    loadMap(twice, cases[3].stream);
    EXPECT_EQ("second", text8(twice.getString(4)));
    CAudioParamData next;
    loadMap(next, cases[2].stream);
    // The new id follows the highest loaded id, 7, although id 3 was read after it; continuing
    // from 3 could run into existing items.
    EXPECT_EQ(8, next.addString("n"));
}

TEST(CAudioParamDataTest, AssignCopiesItemsAndCounter)
{
    CAudioParamData source;
    source.addString("one");
    source.addRaw(bytesOf({5}));
    // Seven items are added and removed at once, moving the counter from 2 to 9 while only two
    // items remain. This tells a copied counter from one recomputed from the items, which would
    // give 3 as the next id.
    for (int i = 0; i < 7; ++i)
        source.removeItem(source.addString("gone"));
    ASSERT_EQ(9, source.lastId());
    CAudioParamData copy;
    copy.addString("replaced");
    copy.assign(source);
    EXPECT_EQ(2, copy.count());
    EXPECT_EQ("one", text8(copy.getString(1)));
    EXPECT_EQ(1, copy.getRaw(2).size());
    EXPECT_EQ(10, copy.addString("next"));
}

TEST(CAudioParamDataTest, RawItemsRoundTripAtTheInlineBoundary)
{
    // Covers empty content, both sides of a 32-byte length, and a much larger block.
    for (int size : {0, 1, 32, 33, 300}) {
        CAudioParamData map;
        Bytes content(static_cast<size_t>(size));
        for (int i = 0; i < size; ++i)
            content[static_cast<size_t>(i)] = static_cast<uint8_t>(i * 7);
        CByteBuffer buffer;
        buffer.assign(content.data(), size);
        map.addRaw(buffer);
        CAudioParamData loaded;
        EXPECT_EQ("", loadMap(loaded, saveMap(map))) << size;
        const CByteBuffer& back = loaded.getRaw(1);
        EXPECT_EQ(Bytes(back.data(), back.data() + back.size()), content) << size;
    }
}

TEST(CAudioParamDataTest, WideTextsStayWide)
{
    CString wide;
    // The first character does not fit in 8 bits, so narrowing the text on any copy would lose it.
    const char16_t text[] = {0x3a9, 'x', 0};
    wide.assignUtf16(text);
    CAudioParamData map;
    const int32_t id = map.addString(wide);
    CAudioParamData other;
    const int32_t copied = other.addItemCopy(id, map);
    EXPECT_TRUE(other.getString(copied).isWide());
    // The caller owns the clone, hence the unique_ptr. The cast below relies on the item having
    // been added as a string.
    std::unique_ptr<CAudioParamDataItem> clone(map.find(id)->clone());
    EXPECT_TRUE(static_cast<CAudioParamDataItemString*>(clone.get())->text().isWide());
}

TEST(CAudioParamDataTest, IdsFromValuesRoundHalfAwayAndRefuseTheUnrepresentable)
{
    // Values are stored as doubles, so an id has to be recovered by rounding. NaN and numbers too
    // large for an id give 0, which adding never hands out.
    EXPECT_EQ(3, CAudioParamData::idFromValue(2.5));
    EXPECT_EQ(-3, CAudioParamData::idFromValue(-2.5));
    EXPECT_EQ(2, CAudioParamData::idFromValue(2.4999));
    EXPECT_EQ(0, CAudioParamData::idFromValue(std::nan("")));
    EXPECT_EQ(0, CAudioParamData::idFromValue(1e300));
}

} // namespace
} // namespace qor::test
