// The preset entry operations of CAudioParam: savePresetEntry, loadElements and loadElement.
#include "Audio/CAudioParam.h"

#include "ParamDefinitionTestSupport.h"

#include "Audio/CAudioParamUndoData.h"

#include <string>
#include <vector>

namespace qor::test {
namespace {

// Gives each test a float parameter with one value per element, the range -20 to 20 and the
// default row 4, 5. Changes that the parameter announces are collected in bridge.seen.
class CAudioParamPresetEntryTest : public ParamDefinitionTest {
protected:
    void SetUp() override
    {
        ParamDefinitionTest::SetUp();
        makeConverters();
        CObject* audio = make<CObject>(shared, "core:object", "audio", {});
        delayDef = make<CAudioParamDef>(audio, "audio:param", "delay",
                                        {{"element-size", "1"},
                                         {"converter", "cvt-real"},
                                         {"min-values", "-20"},
                                         {"max-values", "20"},
                                         {"def-values", "4,5"}});
        delay = defineFrom("plugin.delay", delayDef);
        bridge.connect(collector, delay);
    }

    // Replaces the whole value set: shared row and group 0 from shared, then the other groups.
    void setGroups(CAudioParam* param, const std::vector<double>& sharedRow,
                   const std::vector<std::vector<double>>& groups)
    {
        // The change of all groups must come first, because it replaces the shared row and drops
        // the separate groups. Done last, it would wipe out the rows set by the loop.
        param->setValues(makeChange(CAudioParamChange::kAllGroups, 0, sharedRow, param->values.format(), true), nullptr,
                         CAudioParamChangeContext());
        for (size_t g = 0; g < groups.size(); ++g)
            param->setValues(makeChange(static_cast<int32_t>(g), 0, groups[g], param->values.format(), true), nullptr,
                             CAudioParamChangeContext());
        // Forgets the announcements of the setup, so a test sees just those of the call it checks.
        bridge.seen.clear();
    }

    // Copies the shared row, the one that group number 9999 addresses, so the result can be
    // compared as a vector.
    std::vector<double> shared9999() const
    {
        const double* row = delay->values.sharedRow();
        return std::vector<double>(row, row + delay->values.sharedRowLength());
    }

    // Group -1 saves all groups. The prefix length is the number of characters cut from the front
    // of the entry name.
    static CByteBuffer entryOf(CAudioParam* param, int32_t group, int32_t prefixLength = 0)
    {
        CByteBuffer out;
        param->savePresetEntry(out, nullptr, group, prefixLength);
        return out;
    }

    static CByteBuffer bytes(const Bytes& data)
    {
        CByteBuffer out;
        out.assign(data.data(), static_cast<int>(data.size()));
        return out;
    }

    // A float set of element size 1 with the given groups, behind an entry name.
    static CByteBuffer floatEntry(const std::vector<std::vector<double>>& groups, int32_t version = 1,
                                  int32_t elementSize = 1)
    {
        ByteWriter w;
        w.str("delay").i32(version).i32(elementSize).i32(0).i32(static_cast<int32_t>(groups.size()));
        for (const auto& group : groups) {
            // The stored count is in elements, not values: two values with an element size of 2
            // are written as count 1, followed by both values.
            w.i32(static_cast<int32_t>(group.size()) / elementSize);
            for (double v : group)
                w.f64(v);
        }
        return bytes(w.bytes);
    }

    // The caller gets an error chain, or null on success, and must not drop it. The tests pass it
    // to takeMessage. Without further arguments the entry goes into the current values, elements
    // after the loaded one are dropped and no undo record is filled.
    [[nodiscard]] CErrorTrace* load(const CByteBuffer& entry, int32_t group, int32_t element, bool replaceRest = true,
                                    bool intoDefaults = false,
                                    const CAudioParamChangeContext& context = CAudioParamChangeContext())
    {
        return delay->loadElements(entry, nullptr, intoDefaults, context, group, element, replaceRest);
    }

    CAudioParamDef* delayDef = nullptr;
    CAudioParam* delay = nullptr;
    RecordingBridge bridge;
};

TEST_F(CAudioParamPresetEntryTest, EntryLayoutAndNamePrefix)
{
    setGroups(delay, {1.0}, {{0.5}, {1.0, 2.0}});
    // The entry carries the definition's name "audio.delay" of 11 characters, not the parameter's
    // "plugin.delay". Cutting 6 leaves "delay" and cutting 10 leaves "y". From 11 on the name is
    // empty, and a negative length cuts nothing.
    const struct {
        int32_t prefix;
        const char* name;
    } cases[] = {{0, "audio.delay"}, {-3, "audio.delay"}, {6, "delay"}, {10, "y"}, {11, ""}, {40, ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.prefix);
        const CByteBuffer entry = entryOf(delay, -1, c.prefix);
        ByteWriter expected;
        expected.str(c.name).i32(1).i32(1).i32(0).i32(2).i32(1).f64(0.5).i32(2).f64(1.0).f64(2.0);
        EXPECT_EQ(expected.bytes, Bytes(entry.data(), entry.data() + entry.size()));
    }
    // One group is saved as the only group.
    const CByteBuffer single = entryOf(delay, 1, 6);
    ByteWriter expected;
    // The group count is 1 and the group's own number is not stored, so such an entry can be
    // loaded into another group.
    expected.str("delay").i32(1).i32(1).i32(0).i32(1).i32(2).f64(1.0).f64(2.0);
    EXPECT_EQ(expected.bytes, Bytes(single.data(), single.data() + single.size()));
}

TEST_F(CAudioParamPresetEntryTest, AllGroupsRoundTripAnnouncingEveryGroup)
{
    setGroups(delay, {1.0}, {{5.0}, {-5.0, 7.0}});
    const CByteBuffer entry = entryOf(delay, -1);
    // Three groups and another shared row, so that the load has to drop group 2 and a shared row
    // taken from the entry would be noticed.
    setGroups(delay, {3.0}, {{9.0}, {9.0}, {9.0}});

    CAudioParamUndoData undo;
    CAudioParamChangeContext context;
    // The changes of the load are collected in this record, whose group count is checked at the
    // end.
    context.undo = &undo;
    ASSERT_EQ("", takeMessage(load(entry, -1, -1, true, false, context)));
    EXPECT_EQ(2, delay->values.groupCount());
    EXPECT_EQ((std::vector<double>{5.0}), rowOf(delay->values, 0));
    EXPECT_EQ((std::vector<double>{-5.0, 7.0}), rowOf(delay->values, 1));
    EXPECT_EQ((std::vector<double>{3.0}), shared9999()) << "the shared row is not part of the set";

    // Every group of the set is announced whole; the dropped group with no elements.
    ASSERT_EQ(3u, bridge.seen.size());
    const int32_t counts[] = {1, 2, 0};
    for (int g = 0; g < 3; ++g) {
        EXPECT_EQ(g, bridge.seen[g].group);
        EXPECT_EQ(0, bridge.seen[g].first);
        EXPECT_EQ(counts[g], bridge.seen[g].count);
        EXPECT_EQ(static_cast<void*>(delay), bridge.seen[g].source);
    }
    EXPECT_EQ(3, undo.groupRecordCount()) << "groups 0, 1 and the dropped group 2";
}

TEST_F(CAudioParamPresetEntryTest, DefaultsTakeTheSetClampedAndNothingIsAnnounced)
{
    setGroups(delay, {1.0}, {{1.0}});
    // The range turns 50 into 20 and -30 into -20, while 3 stays. The current values keep their
    // 1.0, since the set goes into the defaults.
    ASSERT_EQ("", takeMessage(load(floatEntry({{50.0, -30.0, 3.0}}), -1, -1, true, true)));
    EXPECT_EQ((std::vector<double>{20.0, -20.0, 3.0}), rowOf(delay->defaults, 0));
    EXPECT_EQ((std::vector<double>{1.0}), rowOf(delay->values, 0));
    EXPECT_TRUE(bridge.seen.empty());
}

// One group (or the all-groups row) from the first stored group.
TEST_F(CAudioParamPresetEntryTest, OneGroupOrElement)
{
    // Group 1 starts as 7, 8, 9, 6. Loading one element takes the first stored value, so element 2
    // gives 7, 8, 15, 6. With replaceRest at element 1 the rest goes and 7, 15 remain. Element 5
    // lies past the end, so element 4 in the gap becomes 1.0, the first value of the shared row.
    // For all groups, element 0 starts the row anew and element 2 extends a row of two.
    const struct {
        const char* name;
        int32_t group;
        int32_t element;
        bool replaceRest;
        std::vector<double> group1;
        std::vector<double> sharedRow;
    } cases[] = {
        {"whole group", 1, -1, false, {15.0, -20.0}, {1.0, 2.0}},
        {"one element", 1, 2, false, {7.0, 8.0, 15.0, 6.0}, {1.0, 2.0}},
        {"one element, rest dropped", 1, 1, true, {7.0, 15.0}, {1.0, 2.0}},
        {"element beyond the group", 1, 5, false, {7.0, 8.0, 9.0, 6.0, 1.0, 15.0}, {1.0, 2.0}},
        {"all groups, element 0", 9999, 0, false, {15.0}, {15.0}},
        {"all groups, whole row", 9999, -1, false, {15.0, -20.0}, {15.0, -20.0}},
        {"all groups rebuilt", 9999, 2, false, {1.0, 2.0, 15.0}, {1.0, 2.0, 15.0}},
    };
    // The second stored group must not be used. Its 0.0 occurs in none of the expected rows.
    const CByteBuffer entry = floatEntry({{15.0, -20.0}, {0.0}});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setGroups(delay, {1.0, 2.0}, {{1.0, 2.0}, {7.0, 8.0, 9.0, 6.0}});
        ASSERT_EQ("", takeMessage(load(entry, c.group, c.element, c.replaceRest)));
        // After a change of all groups, group 1 no longer exists and reads the shared row.
        const int32_t group = c.group == CAudioParamChange::kAllGroups ? 0 : 1;
        EXPECT_EQ(c.group1, rowOf(delay->values, group));
        EXPECT_EQ(c.sharedRow, shared9999());
        // Whichever part is loaded, the change is announced once, with the parameter itself as its
        // source.
        ASSERT_EQ(1u, bridge.seen.size());
        EXPECT_EQ(static_cast<void*>(delay), bridge.seen[0].source);
    }
}

TEST_F(CAudioParamPresetEntryTest, AllGroupsRowOutOfOrderIsLoggedAndIgnored)
{
    // With two values in the row the next element is 2. Element 3 would leave a gap, so the call
    // logs a line and changes nothing, but still returns no error.
    setGroups(delay, {1.0, 2.0}, {});
    LogCapture log;
    ASSERT_EQ("", takeMessage(load(floatEntry({{3.0}}), 9999, 3)));
    EXPECT_EQ((std::vector<std::string>{"Unexpected LoadElement 3 (expected 2), param 'plugin.delay'."}), log.lines);
    EXPECT_EQ((std::vector<double>{1.0, 2.0}), shared9999());
    EXPECT_TRUE(bridge.seen.empty());

    // Now element 3 is the next one and is appended. The announcement covers the whole row of
    // four, not just the new value.
    setGroups(delay, {1.0, 2.0, 3.0}, {});
    ASSERT_EQ("", takeMessage(load(floatEntry({{4.0}}), 9999, 3)));
    EXPECT_EQ((std::vector<double>{1.0, 2.0, 3.0, 4.0}), shared9999());
    ASSERT_EQ(1u, bridge.seen.size());
    EXPECT_EQ(4, bridge.seen[0].count);
}

TEST_F(CAudioParamPresetEntryTest, EntryWithoutValuesResetsInstead)
{
    // Both are well-formed sets: one has the group count 0, the other holds one group with the
    // element count 0. Neither has a first value to load, so the group is emptied and no error is
    // returned.
    const struct {
        const char* name;
        std::vector<std::vector<double>> stored;
    } cases[] = {{"no group", {}}, {"an empty group", {{}}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setGroups(delay, {1.0, 2.0}, {{1.0, 2.0}, {7.0, 8.0}});
        ASSERT_EQ("", takeMessage(load(floatEntry(c.stored), 1, -1)));
        EXPECT_EQ(0, delay->values.elementCount(1));
        EXPECT_EQ(1.0, delay->currentValue(1, 0)) << "the emptied group reads the shared row";
    }
}

TEST_F(CAudioParamPresetEntryTest, FailuresChangeAndAnnounceNothing)
{
    // The name claims 100 bytes but two follow. The reader stands at position 4, after the length,
    // in an entry of 6 bytes, which are the numbers in the expected message.
    ByteWriter cut;
    cut.i32(100).raw({'d', 'e'});
    const struct {
        const char* name;
        CByteBuffer entry;
        const char* message;
    } cases[] = {
        {"version", floatEntry({{1.0}}, 2), "Unsupported data set version 2."},
        {"element size", floatEntry({{1.0, 2.0}}, 1, 2),
         "Unsupported storage format (esize=2, dtype=0; should be: esize=1, dtype=0)."},
        {"name cut short", bytes(cut.bytes),
         "Premature end of memory resource while reading (pos 4, count 100, size 6)."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (int32_t group : {-1, 1}) {
            for (bool intoDefaults : {false, true}) {
                // Restores the values before each attempt. The defaults are not restored, so a
                // change to them would also show in the attempts that follow.
                setGroups(delay, {1.0}, {{5.0}, {6.0}});
                EXPECT_EQ(c.message, takeMessage(load(c.entry, group, -1, true, intoDefaults)));
                EXPECT_EQ((std::vector<double>{6.0}), rowOf(delay->values, 1));
                EXPECT_EQ((std::vector<double>{4.0, 5.0}), rowOf(delay->defaults, 0));
                EXPECT_TRUE(bridge.seen.empty());
            }
        }
    }
}

TEST_F(CAudioParamPresetEntryTest, StringEntriesRoundTrip)
{
    CAudioParamDef* namesDef = makeDef(
        "names",
        {{"element-size", "1"}, {"data-type", "string"}, {"converter", "cvt-real"}, {"def-values", "alpha;beta"}});
    CAudioParam* names = defineFrom("plugin.names", namesDef);
    names->setString(2, 0, CString("gamma"), nullptr, nullptr, nullptr);
    // Both entries are taken before the texts below change, so a successful load is visible as the
    // old texts coming back.
    const CByteBuffer all = entryOf(names, -1);
    const CByteBuffer second = entryOf(names, 1);

    names->setString(0, 0, CString("x"), nullptr, nullptr, nullptr);
    names->setString(1, 0, CString("y"), nullptr, nullptr, nullptr);
    ASSERT_EQ("", takeMessage(names->loadElements(all, nullptr, false, CAudioParamChangeContext(), -1, -1, true)));
    EXPECT_EQ((std::vector<std::string>{"alpha"}), groupTexts(names->values, 0));
    EXPECT_EQ((std::vector<std::string>{"beta"}), groupTexts(names->values, 1));
    EXPECT_EQ((std::vector<std::string>{"gamma"}), groupTexts(names->values, 2));

    // The entry saved from group 1 goes into group 0, since its target is given by the call.
    ASSERT_EQ("", takeMessage(names->loadElements(second, nullptr, false, CAudioParamChangeContext(), 0, 0, true)));
    EXPECT_EQ((std::vector<std::string>{"beta"}), groupTexts(names->values, 0));

    // The all-groups row rebuilt with a string: the shared items are copied along.
    ASSERT_EQ("", takeMessage(names->loadElements(second, nullptr, false, CAudioParamChangeContext(), 9999, 1, true)));
    ASSERT_EQ(2, names->values.sharedRowLength());
    // The row holds item ids, not texts. Looking each id up in the items of the same value set
    // shows that the items came along with the numbers.
    EXPECT_EQ("alpha",
              text8(names->values.items().getString(CAudioParamData::idFromValue(names->values.sharedRow()[0]))));
    EXPECT_EQ("beta",
              text8(names->values.items().getString(CAudioParamData::idFromValue(names->values.sharedRow()[1]))));
}

// loadElement: the reset for a parameter a preset holds no entry for.
TEST_F(CAudioParamPresetEntryTest, ResetWithoutEntry)
{
    // The source of the reset depends on the target. A group is emptied or takes the shared row,
    // and a single element takes the shared row's first value: element 2 of 7, 8, 9 becomes 1.0.
    // The all-groups row itself takes default row 0, which is 4, 5, or its first value 4.0 when
    // one element is named. The last case is out of order, so it logs a line and leaves all rows
    // alone.
    const struct {
        const char* name;
        int32_t group;
        int32_t element;
        bool replaceRest;
        std::vector<double> group0;
        std::vector<double> group1;
        std::vector<double> sharedRow;
        const char* logLine;
    } cases[] = {
        {"every group", -1, -1, false, {1.0, 2.0}, {}, {1.0, 2.0}, ""},
        {"whole group", 1, -1, false, {3.0}, {}, {1.0, 2.0}, ""},
        {"group 0 to the shared row", 0, -1, false, {1.0, 2.0}, {7.0, 8.0, 9.0}, {1.0, 2.0}, ""},
        {"one element takes shared element 0", 1, 2, false, {3.0}, {7.0, 8.0, 1.0}, {1.0, 2.0}, ""},
        {"one element, rest dropped", 1, 1, true, {3.0}, {7.0, 1.0}, {1.0, 2.0}, ""},
        {"all groups to default row 0", 9999, -1, false, {4.0, 5.0}, {}, {4.0, 5.0}, ""},
        {"all groups, element 0", 9999, 0, false, {4.0}, {}, {4.0}, ""},
        {"all groups rebuilt", 9999, 2, false, {1.0, 2.0, 4.0}, {}, {1.0, 2.0, 4.0}, ""},
        {"all groups out of order",
         9999,
         5,
         false,
         {3.0},
         {7.0, 8.0, 9.0},
         {1.0, 2.0},
         "Unexpected Element 5 (expected 2), param 'plugin.delay'."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setGroups(delay, {1.0, 2.0}, {{3.0}, {7.0, 8.0, 9.0}});
        LogCapture log;
        delay->loadElement(c.group, c.element, c.replaceRest, nullptr, CAudioParamChangeContext());
        EXPECT_EQ(c.group0, rowOf(delay->values, 0));
        EXPECT_EQ(c.group1, rowOf(delay->values, 1));
        EXPECT_EQ(c.sharedRow, shared9999());
        // An empty expected line stands for no log output at all. Otherwise the first captured
        // line is compared.
        EXPECT_EQ(std::string(c.logLine), log.lines.empty() ? std::string() : log.lines.front());
        for (const auto& seen : bridge.seen)
            EXPECT_EQ(static_cast<void*>(delay), seen.source);
    }
}

} // namespace
} // namespace qor::test
