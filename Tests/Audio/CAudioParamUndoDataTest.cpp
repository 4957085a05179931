/*
 * Tests the record behind an undo step, which holds, per parameter name and group, the values
 * before the first change and after the last one. change() captures around an edit of a storage,
 * and replay() writes one captured side back to show that it undoes or repeats that edit. Each
 * capture reads what the storage holds at that moment, so the order capture, apply, capture
 * matters. The tests build on this with absent groups, format changes, strings and changes to all
 * groups.
 */
#include "Audio/CAudioParamUndoData.h"

#include "AudioParamTestSupport.h"

#include <gtest/gtest.h>

namespace qor::test {
namespace {

const CString kName("plugin.gain");

std::vector<double> before(const CAudioParamUndoGroup& g)
{
    return std::vector<double>(g.beforeValues.begin(), g.beforeValues.end());
}

std::vector<double> after(const CAudioParamUndoGroup& g)
{
    return std::vector<double>(g.afterValues.begin(), g.afterValues.end());
}

// One change as the parameter makes it: capture, apply, capture.
void change(CAudioParamUndoData& undo, CAudioParamStorage& storage, const CAudioParamChange& c)
{
    // The old values can be read only until apply() overwrites them, so this capture comes first.
    // On a later change of the same group it leaves the before side already recorded untouched.
    undo.captureBefore(kName, c.group, storage, false);
    storage.apply(c);
    undo.captureAfter(kName, c.group, storage, false);
}

// Replays one side of the record on a storage the way the undo history does: every group record in
// order, as a replace-rest change of that side's values.
void replay(const CAudioParamUndoData& undo, CAudioParamStorage& storage, bool useAfter)
{
    const CAudioParamUndoParam& param = undo.params.find(kName)->value;
    for (int i = 0; i < param.groupCount(); ++i) {
        const CAudioParamUndoGroup& g = *param.groupAt(i);
        CAudioParamChange c;
        c.group = g.group;
        c.first = 0;
        c.count = useAfter ? g.afterCount : g.beforeCount;
        // Starting at element 0 and replacing the rest makes the row as long as the captured side:
        // {1.0, 1.5} replaced by {8.0} ends as one element, with no leftover 1.5.
        c.replaceRest = true;
        c.format = g.format;
        c.values = useAfter ? g.afterValues.data() : g.beforeValues.data();
        // Values of a string group are ids into the record's own items, so the items have to go
        // along with the values.
        c.items = &g.items;
        storage.apply(c);
    }
}

TEST(CAudioParamUndoDataTest, FirstBeforeAndLastAfterWin)
{
    CAudioParamStorage storage;
    storage.apply(makeChange(CAudioParamChange::kAllGroups, 0, {1.0, 2.0}, floatFormat()));
    CAudioParamUndoData undo(CString("Gain"), true, 3);
    // Group 0 goes from {1.0, 2.0} to {5.0, 2.0} and then to {5.0, 6.0}. The second
    // captureBefore() sees {5.0, 2.0}, which must not replace the first before side.
    change(undo, storage, makeChange(0, 0, {5.0}, floatFormat()));
    change(undo, storage, makeChange(0, 1, {6.0}, floatFormat()));
    const CAudioParamUndoParam& param = undo.params.find(kName)->value;
    ASSERT_EQ(1, param.groupCount());
    const CAudioParamUndoGroup& g = *param.groupAt(0);
    EXPECT_EQ(2, g.beforeCount);
    EXPECT_EQ((std::vector<double>{1.0, 2.0}), before(g));
    EXPECT_EQ(2, g.afterCount);
    EXPECT_EQ((std::vector<double>{5.0, 6.0}), after(g));
}

TEST(CAudioParamUndoDataTest, CaptureCountsTable)
{
    // Nothing is applied between the two captures, so a difference between the counts comes from
    // the absent flags alone: a set flag records 0 values although the storage holds two.
    struct Case {
        const char* name;
        int32_t group;
        bool beforeAbsent;
        bool afterAbsent;
        int32_t beforeCount;
        int32_t afterCount;
    };
    const Case cases[] = {
        {"existing group", 0, false, false, 2, 2},
        {"group beyond the count", 5, false, false, 0, 0},
        {"group a load adds", 0, true, false, 0, 2},
        {"group a load removes", 0, false, true, 2, 0},
    };
    for (const Case& c : cases) {
        CAudioParamStorage storage;
        storage.apply(makeChange(CAudioParamChange::kAllGroups, 0, {1.0, 2.0}, floatFormat()));
        CAudioParamUndoData undo;
        undo.captureBefore(kName, c.group, storage, c.beforeAbsent);
        undo.captureAfter(kName, c.group, storage, c.afterAbsent);
        const CAudioParamUndoGroup& g = *undo.params.find(kName)->value.groupAt(0);
        EXPECT_EQ(c.beforeCount, g.beforeCount) << c.name;
        EXPECT_EQ(c.afterCount, g.afterCount) << c.name;
    }

    // A storage to which nothing was applied is captured as an empty before side, not as a
    // failure.
    CAudioParamStorage undefined;
    CAudioParamUndoData undo;
    undo.captureBefore(kName, 0, undefined, false);
    EXPECT_EQ(0, undo.params.find(kName)->value.groupAt(0)->beforeCount);
}

TEST(CAudioParamUndoDataTest, AFormatChangeKeepsThePreviousAfterSide)
{
    CAudioParamStorage storage;
    storage.apply(makeChange(CAudioParamChange::kAllGroups, 0, {1.0}, floatFormat(1, 1)));
    CAudioParamUndoData undo;
    change(undo, storage, makeChange(0, 0, {2.0}, floatFormat(1, 1)));
    // A group record has one format for both of its sides, and replay() uses it for either. The
    // capture after the switch from floatFormat(1, 1) to floatFormat(1, 2) is therefore not taken,
    // and {2.0} stays instead of {7.0}.
    undo.captureBefore(kName, 0, storage, false);
    storage.apply(makeChange(CAudioParamChange::kAllGroups, 0, {7.0}, floatFormat(1, 2)));
    undo.captureAfter(kName, 0, storage, false);
    const CAudioParamUndoGroup& g = *undo.params.find(kName)->value.groupAt(0);
    EXPECT_EQ((std::vector<double>{2.0}), after(g));
}

TEST(CAudioParamUndoDataTest, StringsAreCopiedIntoTheRecord)
{
    CAudioParamData source;
    CAudioParamStorage storage;
    storage.apply(
        makeChange(CAudioParamChange::kAllGroups, 0, {double(source.addString("old"))}, stringFormat(), true, &source));
    CAudioParamUndoData undo;
    change(undo, storage, makeChange(0, 0, {double(source.addString("new"))}, stringFormat(), false, &source));
    change(undo, storage, makeChange(0, 0, {double(source.addString("newer"))}, stringFormat(), false, &source));
    // Emptying the storage proves that the record resolves its ids from its own items.
    storage.clear();
    const CAudioParamUndoGroup& g = *undo.params.find(kName)->value.groupAt(0);
    EXPECT_EQ("old", text8(g.items.getString(CAudioParamData::idFromValue(g.beforeValues[0]))));
    EXPECT_EQ("newer", text8(g.items.getString(CAudioParamData::idFromValue(g.afterValues[0]))));
    // Three texts were captured, but "new" was replaced by "newer" on the after side, which leaves
    // "old" and "newer". Long runs of changes thus do not pile up items.
    EXPECT_EQ(2, g.items.count()) << "the replaced after side's item is gone";

    CAudioParamUndoData copy;
    copy.assign(undo);
    const CAudioParamUndoGroup& c = *copy.params.find(kName)->value.groupAt(0);
    EXPECT_EQ("newer", text8(c.items.getString(CAudioParamData::idFromValue(c.afterValues[0]))));
}

TEST(CAudioParamUndoDataTest, AllGroupsChangeIsUndoneAndRedone)
{
    CAudioParamStorage storage;
    storage.apply(makeChange(CAudioParamChange::kAllGroups, 0, {0.5}, floatFormat()));
    storage.apply(makeChange(0, 0, {1.0, 1.5}, floatFormat(), true));
    storage.apply(makeChange(2, 0, {3.0}, floatFormat(), true));
    CAudioParamUndoData undo;
    // Group 1 has no row of its own yet and reads 0.5 from the shared row. The all-groups change
    // then also reaches group 2, so the record ends with four groups: the shared row, 0, 1 and 2.
    change(undo, storage, makeChange(1, 0, {2.0}, floatFormat()));
    change(undo, storage, makeChange(CAudioParamChange::kAllGroups, 0, {9.0}, floatFormat()));
    change(undo, storage, makeChange(0, 0, {8.0}, floatFormat()));

    const CAudioParamUndoParam& param = undo.params.find(kName)->value;
    ASSERT_EQ(4, param.groupCount());
    // An all-groups change also affects groups with rows of their own, so replaying it after them
    // would overwrite what they had just restored.
    EXPECT_EQ(CAudioParamChange::kAllGroups, param.groupAt(0)->group) << "the shared row comes first";

    // This storage is built directly in the final state of the edits, so undoing relies on the
    // record and not on anything left in the first storage.
    CAudioParamStorage undone;
    undone.apply(makeChange(CAudioParamChange::kAllGroups, 0, {9.0}, floatFormat()));
    undone.apply(makeChange(0, 0, {8.0}, floatFormat()));
    replay(undo, undone, false);
    EXPECT_EQ((std::vector<double>{1.0, 1.5}), rowOf(undone, 0));
    EXPECT_EQ((std::vector<double>{0.5}), readGroup(undone, 1, 1)) << "group 1 read the shared row before";
    EXPECT_EQ((std::vector<double>{3.0}), rowOf(undone, 2));
    EXPECT_EQ((std::vector<double>{0.5}), readGroup(undone, 7, 1));

    replay(undo, undone, true);
    EXPECT_EQ((std::vector<double>{8.0}), rowOf(undone, 0));
    EXPECT_EQ((std::vector<double>{9.0}), readGroup(undone, 1, 1));
    EXPECT_EQ((std::vector<double>{9.0}), readGroup(undone, 2, 1));
}

TEST(CAudioParamUndoDataTest, HostEditMaps)
{
    CAudioParamUndoData undo;
    CPtrArray maps;
    // The three stale entries show that getHostEditMaps() resets the array, even when there is no
    // parameter to list.
    maps.setCount(3);
    undo.getHostEditMaps(maps);
    EXPECT_EQ(0, maps.count());
    // "b" goes in before "a", yet the maps come out in name order. The null value is enough here,
    // as just the number of entries is checked.
    undo.params.findOrInsert(CString("b"))->value.hostEdits.findOrInsert(1 << 8 | 1)->value = nullptr;
    undo.params.findOrInsert(CString("a"));
    undo.getHostEditMaps(maps);
    ASSERT_EQ(2, maps.count());
    // The array receives the address of the map inside the record, not a copy, so it is valid no
    // longer than that parameter entry.
    EXPECT_EQ(&undo.params.find(CString("a"))->value.hostEdits, maps.get(0));
    using CHostEdits = CMap<int32_t, CAudioParam*>;
    EXPECT_EQ(1, maps.getAs<CHostEdits>(1)->count());
}

} // namespace
} // namespace qor::test
