// Parameter binding in processes: live and private copies, scopes and group filters, reading
// values, changed-groups masks, parameters without room for another consumer, copies held by the
// caller, parameter filters, and what the destructor gives back.
#include "Audio/Processes/CAudioProcessBase.h"

#include "ProcessTestSupport.h"

#include "Audio/CAudioParamAllocDef.h"
#include "Audio/CAudioParamConsumer.h"
#include "Audio/CAudioParamFilter.h"
#include "Audio/CAudioParamFilterDef.h"
#include "Audio/CAudioParamScopeDef.h"

#include <string>
#include <vector>

namespace qor::test {
namespace {

// Its factory returns a plain CAudioParamFilter, so the filter test can fill in source and
// destination names by hand and go through createParamFilter.
class CTestFilterDef : public CAudioParamFilterDef {
public:
    CAudioParamFilter* createFilter() override { return new CAudioParamFilter(); }
};

class CAudioProcessParamsTest : public ProcessGraphTest {
protected:
    // The base fixture is set up first; the converters come next because the parameter definitions
    // below name "cvt-real".
    void SetUp() override
    {
        ProcessGraphTest::SetUp();
        makeConverters();
    }

    // "gain" (global; 0.5 / 0.75 by group), "local" (not global; 0.3 / 0.6), allocations 0 gain,
    // 1 local, 2 remapped (no definition), 3 scoped (global, scope is-group0), plus attrs.
    CTestProcessDef* makeChainDefinition(const char* defName, const Attrs& attrs)
    {
        return makeDefinition(defName, attrs, [&](CTestProcessDef* d) {
            const Attrs common = {
                {"element-size", "1"}, {"converter", "cvt-real"}, {"min-values", "-10"}, {"max-values", "10"}};
            auto param = [&](const char* paramName, const char* defaults, bool global) {
                // This local list hides the outer attrs on purpose of scope: each parameter starts
                // from a fresh copy of common, so neither the definition's attributes nor an
                // earlier parameter's defaults leak in.
                Attrs attrs = common;
                attrs.emplace_back("def-values", defaults);
                // A parameter that is not global carries no "is-global" attribute at all, rather
                // than one set to "false". That is what makes "local" bind as a private copy.
                if (global)
                    attrs.emplace_back("is-global", "true");
                make<CAudioParamDef>(d, "audio:param", paramName, attrs);
            };
            param("gain", "0.5;0.75", true);
            param("local", "0.3;0.6", false);
            // The group defaults differ, so a process in group 1 that reads 1 instead of 2 proves
            // that the scope's is-group0 took effect.
            param("scoped", "1;2", true);
            auto alloc = [&](const char* paramName, const char* index) {
                make<CAudioParamAllocDef>(d, "audio:param-alloc", paramName,
                                          {{"param-name", paramName}, {"index", index}});
            };
            // The index given here is the first argument of bindParam. "remapped" has an
            // allocation but no parameter in this definition, so a test that binds index 2 must
            // add a remap first.
            alloc("gain", "0");
            alloc("local", "1");
            alloc("remapped", "2");
            alloc("scoped", "3");
            make<CAudioParamScopeDef>(d, "audio:param-scope", "sc", {{"param-name", "scoped"}, {"is-group0", "true"}});
        });
    }

    // Despite its name this binds no parameter; callers still call bindParam or bindParams. The
    // process name "plugin.p" must match the prefix given to defineParams, because the parameters
    // are looked up as "plugin.p.gain" and so on.
    CTestProcess* makeBound(CTestProcessDef* definition, int32_t group, bool groupScoped = true)
    {
        return makeProcess<CTestProcess>("plugin.p", definition, group, 0.0, groupScoped);
    }

    // Sends one value for one group, in the parameter's own format. Being immediate, the change
    // goes to the consumers at once, but a process shows it only after its next advanceTime. The
    // parameter must already be defined, as the lookup result is used without a check.
    void change(const char* paramName, int32_t group, double value, double time = 0.0)
    {
        CAudioParam* param = collector->getParam(CString(paramName));
        CAudioParamChangeContext changeContext;
        changeContext.immediate = true;
        changeContext.time = time;
        param->setValues(makeChange(group, 0, {value}, param->values.format()), nullptr, changeContext);
    }
};

TEST_F(CAudioProcessParamsTest, LiveAndPrivateCopies)
{
    CTestProcessDef* definition = makeChainDefinition("chain", {});
    definition->defineParams(CString("plugin.p"), collector, 0.0);
    collector->addRemap(CString("plugin.p.remapped"), CString("plugin.other"));
    // One row per group: the process is in group 1, so the remapped binding is expected to read 8,
    // not 7.
    CAudioParam* other = defineParam("plugin.other", {{7.0}, {8.0}});
    collector->applyPending(0.0); // the definition reaches the audio side
    CTestProcess* process = makeBound(definition, 1);

    CAudioParamCopy* gain = nullptr;
    CAudioParamCopy* local = nullptr;
    CAudioParamCopy* remapped = nullptr;
    // A marker address that is never dereferenced. It tells a pointer that bindParam left alone
    // from one that it set to null.
    auto* const untouched = reinterpret_cast<CAudioParamCopy*>(0x10);
    CAudioParamCopy* missing = untouched;
    // Separate mask words for the other two bindings keep their changes out of paramMask, which is
    // checked below for gain alone.
    int32_t masks[2] = {};
    process->bindParam(0, gain, &process->paramMask);
    process->bindParam(1, local, &masks[0]);
    process->bindParam(2, remapped, &masks[1]);
    process->bindParam(9, missing, nullptr);
    EXPECT_EQ(untouched, missing) << "no allocation of that index";
    ASSERT_NE(nullptr, gain);
    ASSERT_NE(nullptr, local);
    ASSERT_NE(nullptr, remapped);
    EXPECT_EQ(collector->getParam(CString("plugin.p.gain")), gain->param);
    EXPECT_EQ(other, remapped->param) << "a remapped name binds the parameter it is remapped to";
    // Three of the four calls made an entry; the one with index 9 added nothing.
    EXPECT_EQ(3, process->boundParams.count());

    // The private copy holds the definition's default for the process's group at once; a live copy
    // starts with the parameter's format and shared row, its groups arrive with the next clock step.
    EXPECT_EQ(0.6, process->getParamValue(local, -1.0));
    EXPECT_EQ(0.5, process->getParamValue(gain, -1.0));
    process->advanceTime();
    EXPECT_EQ(0.75, process->getParamValue(gain, -1.0));
    EXPECT_EQ(8.0, process->getParamValue(remapped, -1.0));
    // The clock step above also delivered the seed rows and may have recorded masks. They are
    // dropped so that the exact comparison below covers just the changes made next.
    process->masksSeen.clear();

    // Binding a parameter twice leaves the second caller's pointer alone.
    CAudioParamCopy* again = untouched;
    process->bindParam(0, again, nullptr);
    EXPECT_EQ(untouched, again);

    // Group 1's changes arrive at the live copy (mask bit 1); the private copy never changes.
    change("plugin.p.gain", 1, 4.0);
    change("plugin.p.local", 1, 4.0);
    // This change comes last, so 9 would show if the filter let group 0 through. The mask would
    // then be 3 (bits 0 and 1) instead of 2.
    change("plugin.p.gain", 0, 9.0);
    process->advanceTime();
    EXPECT_EQ(4.0, process->getParamValue(gain, -1.0));
    EXPECT_EQ(0.6, process->getParamValue(local, -1.0));
    EXPECT_EQ((std::vector<int32_t>{2}), process->masksSeen) << "group 0 is filtered out";
    EXPECT_EQ(0, process->paramMask) << "cleared after rebuild";
}

TEST_F(CAudioProcessParamsTest, GroupFiltersFollowScopesAndFlags)
{
    CTestProcessDef* plain = makeChainDefinition("plain", {});
    CTestProcessDef* allGroups = makeChainDefinition("all", {{"use-all-param-groups", "true"}});
    // One call serves both definitions: they declare the same names, and the processes of both are
    // called "plugin.p", so they bind to the same parameters.
    plain->defineParams(CString("plugin.p"), collector, 0.0);
    // A groupFilter of 1 takes changes of group 1 alone, and -1 takes those of every group. The
    // filter does not choose the group that is read: the last two cases listen to all groups and
    // still read group 1's 0.75, while the scoped one reads group 0's 1.0.
    const struct {
        const char* what;
        CTestProcessDef* definition;
        int32_t index;
        bool groupScoped;
        int32_t groupFilter;
        double value; // group 1 process
    } cases[] = {
        {"plain", plain, 0, true, 1, 0.75},
        {"scope is-group0", plain, 3, true, -1, 1.0},
        {"not group-scoped", plain, 0, false, -1, 0.75},
        {"use-all-param-groups", allGroups, 0, true, -1, 0.75},
    };
    for (const auto& c : cases) {
        // A new process for each case starts without registrations, so the head of
        // consumerRegistrations is the record of this one binding.
        CTestProcess* process = makeBound(c.definition, 1, c.groupScoped);
        CAudioParamCopy* copy = nullptr;
        process->bindParam(c.index, copy, nullptr);
        ASSERT_NE(nullptr, copy) << c.what;
        ASSERT_NE(nullptr, process->consumerRegistrations) << c.what;
        EXPECT_EQ(c.groupFilter, process->consumerRegistrations->groupFilter) << c.what;
        process->advanceTime();
        EXPECT_EQ(c.value, process->getParamValue(copy, -1.0)) << c.what;
    }
}

TEST_F(CAudioProcessParamsTest, ReadingFallsBackToTheSharedRow)
{
    // No definition is needed, because the copies are filled by hand. The process supplies just
    // the group (1) and the element index (2) used for the lookup.
    CTestProcess* process = makeBound(nullptr, 1);
    process->elementIndex = 2;
    // The lookup goes from the group row to the same element of the shared row, then to the shared
    // row's first element, then to the caller's default. With {10} and {1, 2, 3}, element 2 lies
    // beyond the group row, so the shared 3 is read. isElement0 forces element 0, which gives 10
    // from group 1, and isGroup0 as well gives the shared 1.
    const struct {
        const char* what;
        std::vector<double> shared;
        std::vector<double> group1; // empty: no row for group 1
        bool isGroup0;
        bool isElement0;
        double expected;
    } cases[] = {
        {"group row holds the element", {1, 2, 3}, {10, 11, 12}, false, false, 12},
        {"group row shorter: shared element", {1, 2, 3}, {10}, false, false, 3},
        {"shared row shorter too: shared first", {1}, {10}, false, false, 1},
        {"empty shared row: the default", {}, {10}, false, false, -7},
        {"single group and element", {1, 2, 3}, {10, 11, 12}, true, true, 1},
        {"single element", {1, 2, 3}, {10, 11, 12}, false, true, 10},
    };
    for (const auto& c : cases) {
        // A fresh copy for each case, so rows of the previous case cannot answer the lookup.
        CAudioParamCopy copy;
        copy.isGroup0 = c.isGroup0;
        copy.isElement0 = c.isElement0;
        // Read before the storage has a format: the default comes back whatever the two flags say.
        EXPECT_EQ(-7.0, process->getParamValue(&copy, -7.0)) << "undefined";
        copy.storage.reset(floatFormat());
        copy.storage.setSharedRow(c.shared.data(), static_cast<int32_t>(c.shared.size()), CAudioParamData());
        if (!c.group1.empty())
            copy.storage.apply(makeChange(1, 0, c.group1, floatFormat(), true));
        EXPECT_EQ(c.expected, process->getParamValue(&copy, -7.0)) << c.what;
    }
    EXPECT_EQ(-7.0, process->getParamValue(nullptr, -7.0));
}

TEST_F(CAudioProcessParamsTest, RelinksAndChangesOfAllGroupsSetEveryMaskBit)
{
    CTestProcessDef* definition = makeChainDefinition("chain", {});
    definition->defineParams(CString("plugin.p"), collector, 0.0);
    CTestSource* source = makeStereoSource("src");
    CTestProcess* process = makeBound(definition, 0);
    process->bindParams();
    source->connectTo(process, 0, 0);
    source->emitRamp(8, 0);
    process->process();
    // The first begin relinks: every mask -1 for that rebuild.
    ASSERT_FALSE(process->masksSeen.empty());
    EXPECT_EQ(-1, process->masksSeen[0]);
    // Drops the relink's entry, so the next comparison sees the rebuilds of the second process
    // call alone.
    process->masksSeen.clear();

    CAudioParam* gain = collector->getParam(CString("plugin.p.gain"));
    const std::vector<double> one = {1.0};
    // A change of all groups belongs to no single bit, so it must mark the full mask (-1) even
    // though this process is in group 0.
    CAudioParamChange all = makeChange(CAudioParamChange::kAllGroups, 0, one, gain->values.format(), true);
    CAudioParamChangeContext immediate;
    immediate.immediate = true;
    gain->setValues(all, nullptr, immediate);
    // A new block gives the process a sub-block to begin; the first eight frames are already used
    // up.
    source->emitRamp(8, 8);
    process->process();
    // Exactly one entry: the change leads to one rebuild, and the sub-block does not relink again.
    EXPECT_EQ((std::vector<int32_t>{-1}), process->masksSeen);
    EXPECT_EQ(0, process->paramMask);
}

TEST_F(CAudioProcessParamsTest, WithoutRoomForAConsumerTheCopyStaysPrivate)
{
    CTestProcessDef* definition = makeChainDefinition("chain", {});
    definition->defineParams(CString("plugin.p"), collector, 0.0);
    CAudioParam* gain = collector->getParam(CString("plugin.p.gain"));
    std::vector<CAudioParamConsumer*> taken;
    // Takes records until the parameter has none left to give. They are kept in a list because
    // each must be handed back below.
    while (CAudioParamConsumer* record = gain->takeConsumerRecord())
        taken.push_back(record);
    CTestProcess* process = makeBound(definition, 1);
    CAudioParamCopy* copy = nullptr;
    {
        // The capture is limited to the binding, which is expected to log one line and still
        // deliver a usable copy.
        LogCapture log;
        process->bindParam(0, copy, nullptr);
        EXPECT_EQ(1u, log.lines.size());
    }
    ASSERT_NE(nullptr, copy);
    EXPECT_EQ(nullptr, process->consumerRegistrations);
    // This value is there without a clock step, unlike a live copy's group row, because a private
    // copy is filled from the definition while binding.
    EXPECT_EQ(0.75, process->getParamValue(copy, -1.0)) << "the definition's default for group 1";
    // Giving the records back makes room again, yet the change below must not reach the copy:
    // whether it is live was settled when it was bound.
    for (CAudioParamConsumer* record : taken)
        gain->removeConsumer(record);
    change("plugin.p.gain", 1, 5.0);
    process->advanceTime();
    EXPECT_EQ(0.75, process->getParamValue(copy, -1.0)) << "a private copy never changes";
}

TEST_F(CAudioProcessParamsTest, CopiesHeldByTheCallerAreRegisteredButNotBound)
{
    // Here is-group0 stands on the definition itself, not on a scope, and it reaches a copy that
    // the caller binds by name.
    CTestProcessDef* definition = makeChainDefinition("chain", {{"is-group0", "true"}});
    definition->defineParams(CString("plugin.p"), collector, 0.0);
    CTestProcess* process = makeBound(definition, 1);
    CAudioParamCopy copy;
    // Takes the full parameter name instead of an allocation index. The process registers the
    // caller's copy for changes but keeps no entry for it in boundParams, so applying the queued
    // records is left to the caller.
    process->bindParamCopy(CString("plugin.p.gain"), &copy, false, false);
    EXPECT_TRUE(process->boundParams.isEmpty());
    EXPECT_TRUE(copy.isGroup0);
    EXPECT_EQ(collector->getParam(CString("plugin.p.gain")), copy.param);
    ASSERT_NE(nullptr, process->consumerRegistrations);
    EXPECT_EQ(-1, process->consumerRegistrations->groupFilter) << "is-group0 takes every group";
    EXPECT_FALSE(process->changeQueue.isEmpty()) << "the seed records wait for the owner";
    EXPECT_TRUE(process->changesPending);
    process->advanceTime();
    EXPECT_FALSE(process->changeQueue.isEmpty()) << "advanceTime consumes records of bound copies only";
}

TEST_F(CAudioProcessParamsTest, FiltersAreMadeWithResolvedNames)
{
    defineParam("plugin.a", {{1.0}});
    defineParam("plugin.p.b", {{2.0}});
    CTestProcess* process = makeBound(nullptr, 0);
    CTestFilterDef good;
    // A leading caret resolves one level above the process: "^a" from "plugin.p" becomes
    // "plugin.a", while the plain "b" becomes "plugin.p.b".
    good.srcNames.add(CString("^a"));
    good.dstNames.add(CString("b"));
    // Null means success; a failure returns an error chain, as the second definition shows.
    EXPECT_EQ(nullptr, process->createParamFilter(&good));
    ASSERT_EQ(1, process->paramFilters.count());
    CAudioParamFilter* filter = process->paramFilters.at(0);
    EXPECT_TRUE(filter->isAttached);
    EXPECT_EQ(collector->getParam(CString("plugin.a")), filter->srcParams.get(0));
    EXPECT_EQ(collector->getParam(CString("plugin.p.b")), filter->dstParams.get(0));

    CTestFilterDef bad;
    // The same name ten times still counts as ten sources, so the list is refused for its length
    // even though the name itself resolves.
    for (int i = 0; i < 10; ++i)
        bad.srcNames.add(CString("^a"));
    bad.dstNames.add(CString("b"));
    CErrorTrace* chain = process->createParamFilter(&bad);
    ASSERT_NE(nullptr, chain);
    EXPECT_EQ(3, chain->count()) << "the filter's message and location, and the process's location";
    EXPECT_EQ("Too many source parameters 10 defined in the param filter.", takeMessage(chain));
    // The refused filter was not added; the first one is still there.
    EXPECT_EQ(1, process->paramFilters.count());
}

TEST_F(CAudioProcessParamsTest, TheDestructorGivesRegistrationsAndRemapsBack)
{
    CTestProcessDef* definition = makeChainDefinition("chain", {});
    definition->defineParams(CString("plugin.p"), collector, 0.0);
    collector->addRemap(CString("plugin.p.x"), CString("plugin.y"));
    CTestProcess* process = makeBound(definition, 0);
    // The remap was added directly to the collector, so its name is entered in the process's list
    // by hand. The destructor is expected to remove the remaps listed there.
    process->paramRemaps.add(CString("plugin.p.x"));
    process->bindParams();
    CAudioParamCopy* local = nullptr;
    // A private copy is bound too, so that the destructor also runs with a copy that has no
    // consumer registration.
    process->bindParam(1, local, nullptr);
    CAudioParam* gain = collector->getParam(CString("plugin.p.gain"));
    ASSERT_NE(nullptr, gain->consumers);
    // No advanceTime follows, so the destructor has to cope with a change record still in the
    // queue.
    change("plugin.p.gain", 0, 2.0); // left queued
    // Destroys the process. The local process pointer is dangling from here on, so the checks look
    // only at the parameter and the collector, which live on.
    processes.clear();
    EXPECT_EQ(nullptr, gain->consumers);
    EXPECT_FALSE(collector->isRemapped(CString("plugin.p.x")));
}

} // namespace
} // namespace qor::test
