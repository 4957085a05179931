/*
 * Drives audio parameters through definition, value changes, resets, undo capture and the
 * hand-over to the audio side, and compares the stored rows with what the observers were told. A
 * test gets its parameter by name from the collector, defines it, attaches a recording observer
 * and then sends changes through setValues or a call built on it. The bridge, host parameter,
 * registry and filter only append to vectors, so expected counts hold only if earlier records are
 * cleared or counted in. Values for the audio side travel separately: records wait in the
 * collector or in a caller's change list, and audioValues is read after applyPending.
 */
#include "Audio/CAudioParam.h"

#include "Audio/CAudioParamFilter.h"
#include "Audio/CAudioParamRegistry.h"
#include "Audio/CAudioParamUndoData.h"
#include "AudioParamTestSupport.h"

#include <gtest/gtest.h>

#include <limits>

namespace qor::test {
namespace {

// A registry that records the hook calls of the parameters bound to it.
class CTestRegistry : public CAudioParamRegistry {
public:
    bool offerParam(const CString&, CAudioParam*) override { return false; }
    void applyFirstProgram() override {}
    void applyPresetByParamValue(const CAudioParamChange& change, const CAudioParamChangeContext&) override
    {
        // Keeps one entry per call, in call order and with repeats, so a hook that runs twice
        // shows up as two groups.
        hookGroups.push_back(change.group);
    }
    std::vector<int32_t> hookGroups;
};

// A filter that records what its source tells it, and may remove itself on its first run.
class CTestFilter : public CAudioParamFilter {
public:
    void onSourceChange(CAudioParam* source, const CAudioParamChange& change,
                        const CAudioParamChangeContext& context) override
    {
        // Recorded before the removal below, so the run in which the filter leaves still counts.
        // The fields are copied because the change is only borrowed for the call.
        seen.push_back({change.group, change.count, context.immediate});
        // Removes the filter while the source is still running its filters, so the source's loop
        // has to survive its list shrinking under it.
        if (removeOnRun)
            source->removeFilter(this);
    }
    struct Seen {
        int32_t group;
        int32_t count;
        bool immediate;
    };
    std::vector<Seen> seen;
    bool removeOnRun = false;
};

class CAudioParamTest : public AudioTreeTest {
protected:
    void watch(CAudioParam* param) { bridge.connect(collector, param); }

    // Stamps the change with the format the parameter has now, so it is never dropped as belonging
    // to an older definition. A test that needs a mismatched or malformed change has to build it
    // and call setValues itself.
    void set(CAudioParam* param, int32_t group, int32_t first, const std::vector<double>& values,
             CAudioParamLock* outer = nullptr, const CAudioParamChangeContext& context = CAudioParamChangeContext())
    {
        param->setValues(makeChange(group, first, values, param->values.format()), outer, context);
    }

    // Records of all watched parameters land in the same seen vector. Googletest builds a new
    // fixture object for each test, so nothing carries over between tests.
    RecordingBridge bridge;
};

// A write that starts past the end of a group's row would leave a hole, so the change is extended
// back to the row's end and observers see the extended range.
TEST_F(CAudioParamTest, ChangesBeyondTheElementsAreWidened)
{
    struct Case {
        const char* name;
        std::vector<double> shared;
        int32_t first;
        int32_t seenFirst;
        int32_t seenCount;
        std::vector<double> group2;
    };
    // In the first case group 2 holds {5} and 99 goes to element 3. Elements 1 and 2 are missing
    // and take 11 and 12 from the shared row, so one change with first 1 and count 3 is reported.
    // In the last case element 1 directly follows the row and the change stays as it was.
    const Case cases[] = {
        {"gap from the shared row", {10, 11, 12}, 3, 1, 3, {5, 11, 12, 99}},
        {"short shared row gives its element 0", {10}, 3, 1, 3, {5, 10, 10, 99}},
        {"no gap", {10, 11, 12}, 1, 1, 1, {5, 99}},
    };
    for (const Case& c : cases) {
        CAudioParam* param = defineParam(c.name, {c.shared});
        set(param, 2, 0, {5});
        watch(param);
        // The bridge is shared by the cases, so the record of the previous case has to go before
        // the count is checked.
        bridge.seen.clear();
        set(param, 2, c.first, {99});
        ASSERT_EQ(1u, bridge.seen.size()) << c.name;
        EXPECT_EQ(c.seenFirst, bridge.seen[0].first) << c.name;
        EXPECT_EQ(c.seenCount, bridge.seen[0].count) << c.name;
        EXPECT_EQ(c.group2, rowOf(param->values, 2)) << c.name;
    }

    // A change of all groups is never widened.
    CAudioParam* param = defineParam("all", {{1}});
    watch(param);
    bridge.seen.clear();
    set(param, CAudioParamChange::kAllGroups, 4, {2});
    ASSERT_EQ(1u, bridge.seen.size());
    // The shared row has one element, yet the start stays at 4 instead of moving back to 1.
    EXPECT_EQ(4, bridge.seen[0].first);
}

TEST_F(CAudioParamTest, WideningWithAnEmptySharedRowTakesTheDefinitionsDefault)
{
    CAudioParam* param = defineParam("empty", {{7}});
    set(param, CAudioParamChange::kAllGroups, 0, {});
    // Confirms the precondition: with no shared element left, the fill value can only come from
    // the definition, here 7.
    ASSERT_EQ(0, param->values.sharedRowLength());
    set(param, 0, 2, {1});
    EXPECT_EQ((std::vector<double>{7, 7, 1}), rowOf(param->values, 0));
    // Group 3 has no row and the shared row is empty, so reading falls back to the definition's
    // default too.
    EXPECT_EQ(7, param->currentValue(3, 0));
}

TEST_F(CAudioParamTest, NonFiniteAndMalformedChangesAreDropped)
{
    CAudioParam* param = defineParam("guard", {{0.5}});
    watch(param);
    bridge.seen.clear();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    set(param, 0, 0, {nan});
    set(param, 0, 0, {-inf});
    CAudioParamChange negative = makeChange(0, 0, {1.0}, param->values.format());
    // Set after makeChange and sent directly, since the start is to be negative in an otherwise
    // valid change.
    negative.first = -1;
    param->setValues(negative, nullptr, CAudioParamChangeContext());
    EXPECT_TRUE(bridge.seen.empty());
    EXPECT_EQ(0.5, param->currentValue(0, 0));
    collector->applyPending(0.0);
    collector->applyPending(0.0);
    // A null element has to stop the test here, because the next line dereferences it.
    ASSERT_NE(nullptr, param->audioValues.readElement(0, 0));
    EXPECT_EQ(0.5, *param->audioValues.readElement(0, 0));
}

TEST_F(CAudioParamTest, DefineOnlyWhenNameSizeOrTypeDiffer)
{
    CAudioParam* param = collector->getParam(CString("def"));
    watch(param);
    CAudioParamInfo definition;
    definition.name = "audio.def";
    definition.format = floatFormat(1, 0);
    definition.setDefaultRowCount(2);
    definition.defaultRows.at(0)->append(1.0);
    definition.defaultRows.at(1)->append(2.0);
    param->define(definition, nullptr, CAudioParamChangeContext());
    // The definition carries version 0; the parameter counts versions itself, 1 after the first
    // definition and 2 after the one that changes the element size.
    EXPECT_EQ(1, param->info.format.version);
    EXPECT_EQ(2, param->values.groupCount());
    EXPECT_EQ(2, param->defaults.groupCount());
    // Default row 0 is announced as a change of all groups, and row 1 then follows as a change of
    // group 1 alone.
    ASSERT_EQ(2u, bridge.seen.size());
    EXPECT_EQ(CAudioParamChange::kAllGroups, bridge.seen[0].group);
    EXPECT_EQ(1, bridge.seen[1].group);

    definition.isStorable = true; // flags alone change nothing
    param->define(definition, nullptr, CAudioParamChangeContext());
    EXPECT_EQ(1, param->info.format.version);
    EXPECT_FALSE(param->info.isStorable);

    // Row 0 becomes {1.0, 1.5} to fill the larger element, and the second row is dropped. The
    // group count of 1 below shows that the old values are replaced, not merged.
    definition.format.elementSize = 2;
    definition.defaultRows.at(0)->append(1.5);
    definition.setDefaultRowCount(1);
    param->define(definition, nullptr, CAudioParamChangeContext());
    EXPECT_EQ(2, param->info.format.version);
    EXPECT_EQ(2, param->values.format().elementSize);
    EXPECT_EQ(1, param->values.groupCount());
    // A change made for the first definition no longer fits.
    param->setValues(makeChange(0, 0, {9.0}, floatFormat(1, 1)), nullptr, CAudioParamChangeContext());
    // The rejected change has element size 1 and version 1 against the current 2 and 2, so the
    // default 1.0 stays.
    EXPECT_EQ(1.0, param->currentValue(0, 0));
}

TEST_F(CAudioParamTest, RegistryBinding)
{
    CTestRegistry* registry = new CTestRegistry();
    registry->classRecord = &plainClass;
    registry->commandMap = &plainClass.commands;
    // The name given here is what the path plugin.registry finds. The registry must be in the tree
    // before the definitions below, as the binding is checked right after define.
    add(plugin, registry, "audio:param-registry", "registry", {});
    struct Case {
        const char* name;
        const char* path;
        CAudioParamFormat format;
        bool bound;
    };
    const Case cases[] = {
        {"float element size 1", "plugin.registry", floatFormat(1, 0), true},
        {"element size 2", "plugin.registry", floatFormat(2, 0), false},
        {"string data", "plugin.registry", stringFormat(0), false},
        {"not a registry", "plugin.audio-env", floatFormat(1, 0), false},
        {"nothing there", "plugin.nothing", floatFormat(1, 0), false},
    };
    for (const Case& c : cases) {
        CAudioParamInfo definition;
        definition.name = c.name;
        definition.registryName = c.path;
        definition.format = c.format;
        definition.setDefaultRowCount(1);
        CAudioParam* param = collector->getParam(CString(c.name));
        param->define(definition, nullptr, CAudioParamChangeContext());
        EXPECT_EQ(c.bound ? registry : nullptr, param->registry) << c.name;
    }
    // Discards whatever the definitions triggered, so that only the change of group 1 is left to
    // compare.
    registry->hookGroups.clear();
    CAudioParam* bound = collector->getParam(CString("float element size 1"));
    set(bound, 1, 0, {0.25});
    EXPECT_EQ((std::vector<int32_t>{1}), registry->hookGroups);
}

TEST_F(CAudioParamTest, ResetToDefault)
{
    // Default row 0 also serves as the shared row. Group 1 has its own default row, while group 2,
    // created by a write below, has none.
    CAudioParam* param = defineParam("reset", {{1, 2}, {3}});
    set(param, 0, 0, {10, 20, 30});
    set(param, 1, 0, {40, 50});
    set(param, 2, 0, {60});
    watch(param);
    bridge.seen.clear();

    // An element of -1 means the whole row, and a group of -1, used further down, means all
    // groups.
    param->resetToDefault(3, -1, nullptr, CAudioParamChangeContext(), false);
    EXPECT_TRUE(bridge.seen.empty()) << "a group beyond the current count";

    param->resetToDefault(2, -1, nullptr, CAudioParamChangeContext(), false);
    EXPECT_EQ(0, param->values.elementCount(2)) << "no default row: the group is emptied";
    // The emptied group reads through to the shared row, whose element 0 is 1.
    EXPECT_EQ(1, param->currentValue(2, 0));

    // The final true selects element 0 of default group 0, which is 1, rather than the 3 in group
    // 1's own default row or the 2 at element 1 of group 0.
    param->resetToDefault(1, 1, nullptr, CAudioParamChangeContext(), true);
    EXPECT_EQ((std::vector<double>{40, 1}), rowOf(param->values, 1)) << "element 0 of default group 0";

    param->resetToDefault(2, 1, nullptr, CAudioParamChangeContext(), false);
    EXPECT_EQ((std::vector<double>{1, 2}), rowOf(param->values, 2)) << "filled from the shared row";

    param->resetToDefault(-1, -1, nullptr, CAudioParamChangeContext(), false);
    EXPECT_EQ((std::vector<double>{1, 2}), rowOf(param->values, 0));
    EXPECT_EQ((std::vector<double>{3}), rowOf(param->values, 1));
    EXPECT_EQ(0, param->values.elementCount(2));

    CAudioParam* undefined = collector->getParam(CString("undefined"));
    undefined->resetToDefault(-1, -1, nullptr, CAudioParamChangeContext(), false);
    EXPECT_FALSE(undefined->values.isDefined());
}

// A reset of an element far beyond the group's row (an editor's message may name any element) is
// one change: the gap takes the shared values, the element its default, in time linear in the row.
TEST_F(CAudioParamTest, ResetOfAFarElementIsOneChange)
{
    CAudioParam* param = defineParam("far", {{1, 2}});
    set(param, 0, 0, {10});
    watch(param);
    bridge.seen.clear();
    const int32_t far = 16384;
    param->resetToDefault(0, far, nullptr, CAudioParamChangeContext(), false);
    ASSERT_EQ(1u, bridge.seen.size());
    // Defining gave group 0 the row {1, 2} and the write replaced only element 0, leaving {10, 2}.
    // The change thus starts at 2 and runs through 16384, which makes 16383 elements, or far - 1.
    EXPECT_EQ(2, bridge.seen[0].first) << "group 0 holds two elements";
    EXPECT_EQ(far - 1, bridge.seen[0].count);
    std::vector<double> expected(static_cast<size_t>(far) + 1, 1.0); // the shared row's element 0 beyond it
    expected[0] = 10.0;
    expected[1] = 2.0;
    EXPECT_EQ(expected, rowOf(param->values, 0));
}

TEST_F(CAudioParamTest, StringValuesAndTexts)
{
    CAudioParam* names = defineTextParam("names", "audio.names", "Init");
    // Group 3 was never written, so its text comes from the shared row.
    EXPECT_EQ("Init", text8(names->getValueText(3, 0)));
    names->setString(1, 0, CString("Left"), nullptr, nullptr, nullptr);
    EXPECT_EQ("Left", text8(names->getValueText(1, 0)));

    CAudioParam* gain = defineParam("gain", {{0.5}});
    EXPECT_EQ("", text8(gain->getValueText(0, 0)));
    // A float parameter ignores a string: the value stays 0.5 and its text stays empty.
    gain->setString(0, 0, CString("x"), nullptr, nullptr, nullptr);
    EXPECT_EQ(0.5, gain->currentValue(0, 0));
    EXPECT_EQ("", text8(collector->getParam(CString("none"))->getValueText(0, 0)));
}

TEST_F(CAudioParamTest, PresetNamesBecomeUserOnlyWhenTheyAreNot)
{
    CAudioParam* presetName = collector->getParam(CString("preset-name"));
    CAudioParamInfo definition;
    definition.name = "audio.preset-name";
    definition.format = stringFormat(0);
    definition.setDefaultRowCount(1);
    // The row stores the value addString returns, while the text itself is kept in the
    // definition's items.
    definition.defaultRows.at(0)->append(definition.items.addString("Factory 1"));
    presetName->define(definition, nullptr, CAudioParamChangeContext());
    CAudioParam* gain = defineParam("gain", {{0.5}});
    gain->addLinkedNameParam(presetName);
    // Linking the same name parameter again has no effect; the list holds it once.
    gain->addLinkedNameParam(presetName);
    EXPECT_EQ(1, gain->linkedNameParams.count());
    watch(presetName);

    gain->setPresetNamesToUser(0, nullptr);
    ASSERT_EQ(1u, bridge.seen.size());
    // The source reported is the parameter whose edit caused the renaming, not the name parameter
    // that changed.
    EXPECT_EQ(static_cast<void*>(gain), bridge.seen[0].source);
    EXPECT_EQ("User", text8(presetName->getValueText(0, 0)));
    gain->setPresetNamesToUser(0, nullptr);
    EXPECT_EQ(1u, bridge.seen.size()) << "already User: nobody is notified";
}

TEST_F(CAudioParamTest, HostNotificationsAreDeferredToTheOutermostScope)
{
    CAudioParam* param = defineParam("host", {{0.0}});
    RecordingHostParam host(7, param);
    host.connect(collector, param);
    {
        // Both writes pass this scope as their outer lock, so the host call waits until the scope
        // ends. The two are merged: the host hears 0.75 once and never 0.25.
        CAudioParamLock scope(param->lock, nullptr);
        set(param, 0, 0, {0.25}, &scope);
        set(param, 0, 0, {0.75}, &scope);
        EXPECT_TRUE(host.calls.empty()) << "nothing while the lock is held";
    }
    ASSERT_EQ(1u, host.calls.size());
    EXPECT_EQ(7, host.calls[0].index);
    EXPECT_EQ(0.75, host.calls[0].value);
    EXPECT_TRUE(host.calls[0].lockFree);

    host.calls.clear();
    host.hostSet(0.5);
    EXPECT_EQ(0.5, param->currentValue(0, 0));
    EXPECT_TRUE(host.calls.empty()) << "the host is not told of its own change";

    set(param, CAudioParamChange::kAllGroups, 0, {0.125});
    ASSERT_EQ(1u, host.calls.size()) << "a change of all groups reaches the host parameter";
    EXPECT_EQ(0.125, host.calls[0].value);
}

TEST_F(CAudioParamTest, UndoCaptureFollowsTheDefinition)
{
    CAudioParam* param = defineParam("undo", {{1.0}});
    CAudioParamUndoData undo;
    CAudioParamChangeContext context;
    // Capture is requested per change through the context, which only points to the undo data; the
    // data must outlive the call.
    context.undo = &undo;
    set(param, 0, 0, {2.0}, nullptr, context);
    ASSERT_NE(nullptr, undo.params.find(CString("undo")));
    EXPECT_EQ(1, undo.groupRecordCount());

    // Only the capture is switched off; the change itself still goes through, as the value 3.0
    // shows.
    param->info.isUndoDisabled = true;
    CAudioParamUndoData none;
    context.undo = &none;
    set(param, 0, 0, {3.0}, nullptr, context);
    EXPECT_EQ(0, none.params.count());
    EXPECT_EQ(3.0, param->currentValue(0, 0));
}

TEST_F(CAudioParamTest, FiltersAreSeededAndRunAfterEachChange)
{
    CAudioParam* param = defineParam("source", {{1, 2}, {3}});
    CTestFilter filter;
    param->addFilter(&filter, 0.5);
    // Adding a filter runs it at once with the current values: the shared row of two elements
    // first and group 1 last, all before any change is made.
    ASSERT_EQ(3u, filter.seen.size());
    EXPECT_EQ(CAudioParamChange::kAllGroups, filter.seen[0].group);
    EXPECT_EQ(2, filter.seen[0].count);
    EXPECT_EQ(1, filter.seen[2].group);
    EXPECT_TRUE(filter.seen[0].immediate);

    CTestFilter leaving;
    leaving.removeOnRun = true;
    // Appended directly because addFilter would run the filter at once, and it would remove itself
    // during that seeding instead of during a change.
    param->filters.append(&leaving);
    set(param, 0, 0, {5});
    set(param, 0, 0, {6});
    // Three seeding runs plus two changes make five; the other filter left during the first change
    // and missed the second.
    EXPECT_EQ(5u, filter.seen.size());
    EXPECT_EQ(1u, leaving.seen.size());
    // The filter is a local object and the parameter outlives it, so it must be taken off the list
    // before the test returns.
    param->removeFilter(&filter);
    EXPECT_EQ(0, param->filters.count());
}

TEST_F(CAudioParamTest, ChangeListsCollectRecordsInsteadOfTheCollector)
{
    CAudioParam* param = defineParam("listed", {{0.0}});
    // Flushes the records left by the definition; otherwise the check that nothing is pending
    // would fail on them.
    collector->applyPending(0.0);
    CAudioParamChangeList* list = new CAudioParamChangeList();
    CAudioParamChangeContext context;
    context.changeList = list;
    set(param, 0, 0, {0.5}, nullptr, context);
    set(param, 1, 0, {0.25}, nullptr, context);
    EXPECT_EQ(2, list->count());
    EXPECT_EQ(nullptr, collector->pending);
    // Hands the list over: the collector keeps it and nulls the caller's pointer, so the test must
    // not use or delete it afterwards.
    collector->queueChanges(list);
    EXPECT_EQ(nullptr, list) << "the first list queued becomes the pending list";
    collector->applyPending(0.0);
    collector->applyPending(0.0);
    ASSERT_NE(nullptr, param->audioValues.readElement(1, 0));
    EXPECT_EQ(0.25, *param->audioValues.readElement(1, 0));
}

} // namespace
} // namespace qor::test
