/*
 * Checks how the array classes grow, move, copy and release their entries. Pointer entries are
 * addresses within one static table, so a test can name entry i as item(i) and compare addresses
 * without allocating. Growth by appending or by raising the count goes from n to 2n+1 slots,
 * repeated until the entries fit. The owning-array tests read a shared log that the destructor of
 * a tracked object writes to, so they empty it before filling an array.
 */
#include "Core/CPtrArray.h"

#include "Core/COwnedPtrArray.h"
#include "Core/CPlainArray.h"
#include "Core/CRecordArray.h"
#include "Core/CString.h"
#include "Core/CStringArray.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using namespace qor;

namespace {
// Only the addresses matter; the largest index in use is 60.
int g_slots[64];
void* item(int i)
{
    return &g_slots[i];
}
} // namespace

TEST(CPtrArray, AppendGrowsTwoNPlusOneAndLeavesTheInlineSlotsAtFive)
{
    CPtrArray array;
    EXPECT_EQ(array.capacity(), 0);
    EXPECT_EQ(array.data(), nullptr);
    struct Step {
        int capacity;
        bool isInline;
    };
    // Appends 1, 2, 4 and 8 find the array full and take it through 0, 1, 3, 7 and 15 slots. Three
    // slots still fit inline; seven do not, so the fourth append is the one that moves the entries
    // to the heap.
    const Step steps[] = {{1, true}, {3, true}, {3, true}, {7, false}, {7, false}, {7, false}, {7, false}, {15, false}};
    int i = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(i);
        void** slot = array.append(item(i));
        EXPECT_EQ(*slot, item(i));
        EXPECT_EQ(slot, array.at(i));
        EXPECT_EQ(array.capacity(), step.capacity);
        EXPECT_EQ(array.isInline(), step.isInline);
        ++i;
        EXPECT_EQ(array.count(), i);
    }
    for (int k = 0; k < array.count(); ++k)
        EXPECT_EQ(array.get(k), item(k));
    // Growth from a heap block to a larger one keeps every entry.
    for (; i < 40; ++i)
        array.append(item(i));
    EXPECT_EQ(array.capacity(), 63);
    int k = 0;
    for (void* p : array)
        EXPECT_EQ(p, item(k++));
}

TEST(CPtrArray, SetCountGrowsInStepsAndNeverShrinks)
{
    CPtrArray array;
    for (int i = 0; i < 3; ++i)
        array.append(item(i));
    ASSERT_EQ(array.capacity(), 3);
    array.setCount(10);
    EXPECT_EQ(array.count(), 10);
    // Ten entries do not give ten slots: 3 becomes 7, still too few, then 15.
    EXPECT_EQ(array.capacity(), 15);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(array.get(i), item(i));
    for (int i = 3; i < 10; ++i)
        EXPECT_EQ(array.get(i), nullptr);
    void** storage = array.data();
    array.setCount(2);
    EXPECT_EQ(array.count(), 2);
    EXPECT_EQ(array.capacity(), 15);
    EXPECT_EQ(array.data(), storage);
    // Slots beyond a lowered count are null again when the count comes back up.
    array.setCount(5);
    // Index 2 held item(2) until the count dropped to 2, so null here shows the slot was cleared
    // and not just hidden.
    EXPECT_EQ(array.get(2), nullptr);
    array.setCount(-4);
    EXPECT_EQ(array.count(), 0);
}

TEST(CPtrArray, ReserveRemoveAndFind)
{
    CPtrArray exact;
    exact.reserveExact(9);
    EXPECT_EQ(exact.capacity(), 9);
    CPtrArray small;
    small.reserveExact(4);
    EXPECT_TRUE(small.isInline());

    CPtrArray array;
    for (int i = 0; i < 6; ++i)
        array.append(item(i));
    EXPECT_EQ(array.indexOf(item(4)), 4);
    EXPECT_EQ(array.indexOf(item(50)), -1);
    array.removeAt(1);
    // The first removal moved later entries down by one, so index 4 now holds item(5).
    array.removeAt(4); // the last one
    ASSERT_EQ(array.count(), 4);
    const void* expected[] = {item(0), item(2), item(3), item(4)};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(array.get(i), expected[i]);
}

TEST(CPtrArray, MovingTakesOverInlineAndHeapStorage)
{
    for (int n : {2, 9}) {
        SCOPED_TRACE(n);
        CPtrArray source;
        for (int i = 0; i < n; ++i)
            source.append(item(i));
        CPtrArray moved(std::move(source));
        EXPECT_EQ(source.count(), 0);
        EXPECT_EQ(source.capacity(), 0);
        ASSERT_EQ(moved.count(), n);
        // Two entries lie in slots inside the source object and have to be copied; nine lie in a
        // heap block that can simply change hands.
        EXPECT_EQ(moved.isInline(), n <= 4);
        for (int i = 0; i < n; ++i)
            EXPECT_EQ(moved.get(i), item(i));
        moved.append(item(n));
        CPtrArray assigned;
        assigned.append(item(60));
        assigned = std::move(moved);
        ASSERT_EQ(assigned.count(), n + 1);
        EXPECT_EQ(assigned.get(n), item(n));
    }
}

TEST(CStringArray, AddCopyAssignAndRemove)
{
    CStringArray list;
    CString wide("wide");
    wide.toWide();
    list.add(CString("one"));
    list.add(wide);
    list.add(CString("a string long enough to live in a heap block of its own"));
    ASSERT_EQ(list.count(), 3);
    EXPECT_TRUE(list[0] == "one");
    EXPECT_TRUE(list[1].isWide());

    CStringArray copy(list);
    ASSERT_EQ(copy.count(), 3);
    EXPECT_NE(copy.at(0), list.at(0)); // deep
    EXPECT_TRUE(copy[1].isWide());
    EXPECT_EQ(copy.capacity(), 3);

    CStringArray target;
    // Six entries leave 7 slots, so assigning three strings must drop the surplus; this is also
    // where the final capacity of 7 comes from.
    for (int i = 0; i < 6; ++i)
        target.add(CString("old"));
    target.assign(list);
    ASSERT_EQ(target.count(), 3);
    EXPECT_TRUE(target[2] == list[2]);
    // Self-assignment must not release the strings before they are copied.
    target.assign(target);
    EXPECT_EQ(target.count(), 3);

    target.removeAt(0);
    ASSERT_EQ(target.count(), 2);
    EXPECT_TRUE(target[0] == "wide");
    target.clear();
    EXPECT_EQ(target.count(), 0);
    EXPECT_EQ(target.capacity(), 7); // storage kept
}

namespace {
struct Tracked;
std::vector<std::pair<int, int>> g_deletions; // (id, count of the owning array at that moment)
// Read by the destructor below, so it must point to a live array or be null, which is logged as
// -1.
const COwnedPtrArray<Tracked>* g_owner = nullptr;

struct TrackedBase {
    virtual ~TrackedBase() = default;
};
struct Tracked : TrackedBase {
    int id = 0;
    // Without an initialiser these are zero only if the object is made by value-initialisation, as
    // with new T().
    int fields[4];
    ~Tracked() override { g_deletions.emplace_back(id, g_owner ? g_owner->count() : -1); }
};
} // namespace

TEST(COwnedPtrArray, DeletesLastFirstWithTheCountLoweredBeforeEach)
{
    g_deletions.clear();
    {
        COwnedPtrArray<Tracked> array;
        g_owner = &array;
        for (int i = 1; i <= 3; ++i) {
            Tracked* record = array.addNew();
            for (int field : record->fields)
                EXPECT_EQ(field, 0); // value-initialised
            record->id = i;
        }
        array.removeAt(0);
        // Record 1 was destroyed when the count had already gone from 3 to 2.
        EXPECT_EQ(g_deletions, (std::vector<std::pair<int, int>>{{1, 2}}));
        g_deletions.clear();
    }
    g_owner = nullptr;
    // The array's destructor takes record 3 with one entry left, then record 2 with none.
    EXPECT_EQ(g_deletions, (std::vector<std::pair<int, int>>{{3, 1}, {2, 0}}));
}

TEST(COwnedPtrArray, PolymorphicEntriesDieThroughTheVirtualDestructor)
{
    g_deletions.clear();
    {
        COwnedPtrArray<TrackedBase> array;
        auto* a = new Tracked();
        a->id = 7;
        array.adopt(a);
        // Adds a plain TrackedBase, whose destructor logs nothing, so the single pair expected
        // below can only come from the adopted object.
        array.addNew();
    }
    EXPECT_EQ(g_deletions, (std::vector<std::pair<int, int>>{{7, -1}}));
}

namespace {
// The nonzero defaults reveal a record that was merely zero-filled, and the CString member makes
// this a type that may not be relocated by a plain byte copy.
struct Point {
    void* owner = nullptr;
    int kind = 49;
    int a = 0;
    int b = 0;
    bool on = true;
    CString name;
    double x = 0.0;
};
} // namespace

TEST(CRecordArray, OneInlineRecordThenHeapRecordsThatSurviveRelocation)
{
    CRecordArray<Point> array;
    struct Step {
        int count;
        int capacity;
        bool isInline;
    };
    const Step steps[] = {{1, 1, true}, {2, 3, false}, {3, 3, false}, {4, 7, false}, {10, 15, false}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.count);
        const int before = array.count();
        array.setCount(step.count);
        EXPECT_EQ(array.capacity(), step.capacity);
        EXPECT_EQ(array.isInline(), step.isInline);
        for (int i = before; i < step.count; ++i) {
            EXPECT_EQ(array[i].kind, 49);
            EXPECT_TRUE(array[i].on);
            // A name that lives inline in the record: relocation must move it properly.
            array[i].name = CString::fromInt(i);
            array[i].x = i * 0.5;
        }
        for (int i = 0; i < step.count; ++i) {
            EXPECT_TRUE(array[i].name == CString::fromInt(i));
            EXPECT_EQ(array[i].x, i * 0.5);
        }
    }
    array.setCount(2);
    EXPECT_EQ(array.count(), 2);
    EXPECT_EQ(array.capacity(), 15);
    array.append().a = 5;
    EXPECT_EQ(array.count(), 3);
    EXPECT_EQ(array[2].a, 5);
    EXPECT_TRUE(array[2].name.isEmpty()); // a fresh record, not the one cut off before
}

TEST(CPlainArray, RealsInEightByteSlots)
{
    CPlainArray<double> values;
    values.setCount(3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(values.get(i), 0.0);
    values.set(1, -2.5);
    values.append(1e-300);
    ASSERT_EQ(values.count(), 4);
    EXPECT_EQ(values.get(1), -2.5);
    // 1e-300 is far below the range of a float, so it comes back intact only from a full double
    // slot.
    EXPECT_EQ(values.get(3), 1e-300);
    values.setCount(12);
    EXPECT_EQ(values.capacity(), 15);
    EXPECT_EQ(values.get(3), 1e-300);
}
