/*
 * Checks how the collector creates parameters by name, offers them to registries and carries value
 * changes to the audio side. A change delivered normally waits in the pending list until
 * applyPending hands it to the parameter's batch and its consumers, and the next applyPending
 * folds that batch into audioValues; this is why many tests call it twice. Immediate changes skip
 * the pending list and reach consumers at once. Records are shared by reference count, and the
 * environment's lock and active flag decide when pending records move and whether they merge.
 */
#include "Audio/CAudioParamCollector.h"

#include "Audio/CAudioParamChangeRecord.h"
#include "Audio/CAudioParamConsumer.h"
#include "Audio/CAudioParamRegistry.h"
#include "AudioParamTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace qor::test {
namespace {

// A registry that takes the parameters whose names start with its prefix and logs what it is asked.
class CTestRegistry : public CAudioParamRegistry {
public:
    // Logs the name before deciding, so offered also holds refused parameters. The name must be
    // longer than the prefix: with prefix "plugin.mod", "plugin.mod.x" is taken while "plugin.mod"
    // itself and "plugin.y" are not.
    bool offerParam(const CString& name, CAudioParam*) override
    {
        offered.push_back(text8(name));
        const CString prefix = getAttr(CString("hierarchy"));
        return name.length() > prefix.length() && name.mid(0, prefix.length()) == prefix;
    }
    // Counted so that a test can tell whether attaching a second time repeats it.
    void applyFirstProgram() override { ++firstPrograms; }
    void applyPresetByParamValue(const CAudioParamChange&, const CAudioParamChangeContext&) override {}

    std::vector<std::string> offered;
    int firstPrograms = 0;
};

class CAudioParamCollectorTest : public AudioTreeTest {
protected:
    // The object is made with plain new, so its class record and command map are set by hand. It
    // gets its attributes through add before the collector sees it, because addRegistry places it
    // by the length of its hierarchy prefix.
    CTestRegistry* addRegistry(const char* name, const char* hierarchy, bool enumerated = false)
    {
        auto* registry = new CTestRegistry();
        registry->classRecord = &plainClass;
        registry->commandMap = &plainClass.commands;
        add(plugin, registry, "audio:param-registry", name,
            {{"hierarchy", hierarchy}, {"is-enumerated", enumerated ? "true" : "false"}});
        collector->addRegistry(registry);
        return registry;
    }

    std::vector<std::string> registryNames()
    {
        std::vector<std::string> names;
        for (int i = 0; i < collector->registries.count(); ++i)
            names.push_back(text8(collector->registries.getAs<CAudioParamRegistry>(i)->getAttr(CString("name"))));
        return names;
    }

    // Ranges of the pending records (first, count), in order.
    std::vector<std::pair<int32_t, int32_t>> pendingRanges()
    {
        std::vector<std::pair<int32_t, int32_t>> out;
        // After applyPending has taken everything, the collector has no pending list at all, which
        // counts as no ranges.
        if (collector->pending == nullptr)
            return out;
        for (auto* node = collector->pending->head(); node != nullptr; node = node->next)
            out.emplace_back(node->record->change.first, node->record->change.count);
        return out;
    }

    // Sends a change without replace-rest through the collector. For a pending change, time is an
    // offset to which applyPending adds its own block time.
    void deliver(CAudioParam* param, int32_t group, int32_t first, const std::vector<double>& values,
                 const CAudioParamFormat& format, bool immediate = false, double time = 0.0)
    {
        collector->deliverChange(param, makeChange(group, first, values, format), immediate, time);
    }
};

TEST_F(CAudioParamCollectorTest, InitBindsTheEnvironment)
{
    // This first message comes from the fixture's own collector, before the cases below overwrite
    // it.
    EXPECT_EQ("", lastInitError);
    EXPECT_EQ(env, collector->env);
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, const char*>> attrs;
        std::string error;
    };
    // The last case names an object that does exist but is a collector, not an environment, so
    // finding the object is not enough.
    const Case cases[] = {
        {"absent", {}, "Object name attribute 'env' cannot be empty."},
        {"names nothing", {{"env", "^nothing"}}, "Name attribute 'env' refers to a non-existent object '^nothing'"},
        {"another class", {{"env", "^param-collector"}}, "Name attribute 'env' refers to object '^param-collector'"},
    };
    for (const Case& c : cases) {
        auto* other = static_cast<CAudioParamCollector*>(
            add(plugin, CAudioParamCollector::create(&collectorClass), CAudioParamCollector::kTag, c.name, c.attrs));
        EXPECT_EQ(0u, lastInitError.find(c.error)) << c.name << ": " << lastInitError;
        // A failed init must leave env null and not pointing at an object of the wrong class.
        EXPECT_EQ(nullptr, other->env) << c.name;
    }
}

TEST_F(CAudioParamCollectorTest, ParametersByNameAndRemappings)
{
    // The first request creates the parameter; later requests for the same name return the same
    // object.
    CAudioParam* first = collector->getParam(CString("plugin.gain"));
    EXPECT_EQ(first, collector->getParam(CString("plugin.gain")));
    EXPECT_EQ("plugin.gain", text8(*first->name));
    EXPECT_EQ(collector, first->collector);

    // Mapping a name to itself is ignored, so it does not count as remapped.
    collector->addRemap(CString("self"), CString("self"));
    EXPECT_FALSE(collector->isRemapped(CString("self")));
    EXPECT_FALSE(collector->isRemapped(CString("unknown")));
    collector->addRemap(CString("a"), CString("b"));
    collector->addRemap(CString("b"), CString("c"));
    EXPECT_TRUE(collector->isRemapped(CString("a")));
    // Remappings are followed to the end of the chain, a to b to c, and not just one step.
    EXPECT_EQ(collector->getParam(CString("c")), collector->getParamRemapped(CString("a")));
    // Closes the chain into a loop, a to b to c to a. The lookup must still stop and return some
    // parameter; which one is left open.
    collector->addRemap(CString("c"), CString("a"));
    EXPECT_NE(nullptr, collector->getParamRemapped(CString("a"))) << "a cycle ends";

    // Repeats a mapping that already exists. Declarations are counted, so it takes two removals
    // before a is free again.
    collector->addRemap(CString("a"), CString("b"));
    collector->removeRemap(CString("a"));
    EXPECT_TRUE(collector->isRemapped(CString("a"))) << "declared twice, withdrawn once";
    collector->removeRemap(CString("a"));
    EXPECT_FALSE(collector->isRemapped(CString("a")));
}

TEST_F(CAudioParamCollectorTest, RegistriesLongestPrefixFirst)
{
    CTestRegistry* master = addRegistry("master", "plugin.modMain");
    CTestRegistry* routing = addRegistry("routing", "plugin.modMain.io-params");
    CTestRegistry* other = addRegistry("other", "plugin.modSide");
    // Longer prefixes come first, so routing moves ahead of master although it was added later.
    // The prefixes of master and other are equally long, and those two keep the order in which
    // they were added.
    EXPECT_EQ((std::vector<std::string>{"routing", "master", "other"}), registryNames());
    // The lookup wants the registry's name with "plugin." in front; the bare name finds nothing.
    EXPECT_EQ(routing, collector->findRegistry(CString("plugin.routing")));
    EXPECT_EQ(nullptr, collector->findRegistry(CString("routing")));

    // Created before attaching, so it has to be offered later, by attachParamsToRegistries.
    CAudioParam* early = collector->getParam(CString("plugin.modMain.io-params.sidechain"));
    EXPECT_TRUE(routing->offered.empty()) << "nothing is offered before the registries are attached";
    // The second call must change nothing: the first program is applied once and the parameter is
    // offered once.
    collector->attachParamsToRegistries();
    collector->attachParamsToRegistries();
    EXPECT_EQ(1, master->firstPrograms);
    EXPECT_EQ((std::vector<std::string>{text8(*early->name)}), routing->offered);
    EXPECT_EQ((std::vector<std::string>{text8(*early->name)}), master->offered) << "taken by both";

    collector->getParam(CString("plugin.modSide.x"));
    // The early name is in this log too, because a registry is asked even if it then refuses the
    // parameter.
    EXPECT_EQ((std::vector<std::string>{text8(*early->name), "plugin.modSide.x"}), other->offered)
        << "new parameters are offered from now on";

    collector->removeRegistry(routing);
    EXPECT_EQ((std::vector<std::string>{"master", "other"}), registryNames());
}

TEST_F(CAudioParamCollectorTest, EnumeratedRegistriesAreOfferedFirst)
{
    CTestRegistry* plain = addRegistry("plain", "plugin");
    CTestRegistry* enumerated = addRegistry("enumerated", "plugin.mod", true);
    collector->attachParamsToRegistries();
    // Both prefixes fit this name. Unlike plain registries, which may share a parameter, an
    // enumerated one that takes it ends the offering.
    collector->getParam(CString("plugin.mod.x"));
    EXPECT_EQ(1u, enumerated->offered.size());
    EXPECT_TRUE(plain->offered.empty()) << "an enumerated registry took it";
    // The enumerated registry refuses this name, as its prefix does not fit, so the offering goes
    // on to the plain one.
    collector->getParam(CString("plugin.y"));
    EXPECT_EQ(1u, plain->offered.size());
}

TEST_F(CAudioParamCollectorTest, PendingChangesMergeOnlyWhileInactive)
{
    CAudioParam* param = collector->getParam(CString("merge"));
    struct Step {
        int32_t group;
        int32_t first;
        int32_t count;
        int32_t version;
    };
    struct Case {
        const char* name;
        bool active;
        std::vector<Step> steps;
        std::vector<std::pair<int32_t, int32_t>> ranges;
    };
    // Elements 0 to 1 and then 2 become one range of three. A change for all groups in between
    // blocks this: merging would move the later change ahead of it and so alter the order in which
    // values apply. A different group or format version also keeps records apart, and while the
    // environment is active nothing merges, even if the ranges touch.
    const Case cases[] = {
        {"touching ranges merge", false, {{1, 0, 2, 1}, {1, 2, 1, 1}}, {{0, 3}}},
        {"a gap does not", false, {{1, 0, 1, 1}, {1, 3, 1, 1}}, {{0, 1}, {3, 1}}},
        {"all groups in between",
         false,
         {{1, 0, 2, 1}, {CAudioParamChange::kAllGroups, 0, 1, 1}, {1, 2, 1, 1}},
         {{0, 2}, {0, 1}, {2, 1}}},
        {"another version", false, {{1, 0, 2, 1}, {1, 2, 1, 2}}, {{0, 2}, {2, 1}}},
        {"another group", false, {{1, 0, 2, 1}, {0, 2, 1, 1}}, {{0, 2}, {2, 1}}},
        {"active", true, {{1, 0, 2, 1}, {1, 2, 1, 1}}, {{0, 2}, {2, 1}}},
    };
    for (const Case& c : cases) {
        env->setActive(c.active);
        for (const Step& step : c.steps)
            deliver(param, step.group, step.first, std::vector<double>(static_cast<size_t>(step.count), 1.0),
                    floatFormat(1, step.version));
        EXPECT_EQ(c.ranges, pendingRanges()) << c.name;
        // Empties the pending list so that the next case starts from nothing.
        collector->applyPending(0.0);
        EXPECT_EQ(nullptr, collector->pending);
    }
}

TEST_F(CAudioParamCollectorTest, ApplyPendingShiftsTimesAndFeedsConsumers)
{
    CAudioParam* param = defineParam("consumed", {{0.5}, {0.25}});
    // The first call passes the defining change to the batch, the second folds it into
    // audioValues.
    collector->applyPending(10.0);
    collector->applyPending(10.0);
    ASSERT_TRUE(param->audioValues.isDefined());

    CAudioParamChangeList list;
    CAudioParamStorage copy;
    uint8_t changed = 0;
    // A new consumer is seeded with the current values, one record for each of the two groups, and
    // its changed flag is raised. The filters of -1 let everything through.
    CAudioParamConsumer* consumer = collector->addParamConsumer(param, &list, &copy, &changed, -1, -1);
    ASSERT_NE(nullptr, consumer);
    EXPECT_EQ(1, changed);
    ASSERT_EQ(2, list.count());
    EXPECT_EQ(-1.0, list.peekFirst()->time) << "seeds are due at once";
    // The consumer applies the records to its own copy; group 1 then reads 0.25, its defined
    // value.
    for (auto* node = list.head(); node != nullptr; node = node->next)
        copy.apply(node->record->change);
    list.releaseAll();
    EXPECT_EQ(0.25, *copy.readElement(1, 0));

    // The flag is cleared by hand so that the next check shows it being raised again.
    changed = 0;
    deliver(param, 1, 0, {0.75}, param->values.format(), false, 0.001);
    EXPECT_EQ(0, list.count()) << "pending until the next block";
    collector->applyPending(20.0);
    ASSERT_EQ(1, list.count());
    EXPECT_EQ(1, changed);
    // The block time of 20.0 plus the offset of 0.001 given at delivery.
    EXPECT_DOUBLE_EQ(20.001, list.peekFirst()->time);
    EXPECT_EQ(2, list.peekFirst()->refCount()) << "held by the batch and the consumer";

    deliver(param, 0, 0, {0.125}, param->values.format(), true, 20.5);
    EXPECT_EQ(2, list.count()) << "audio-thread changes reach the consumers at once";
    list.releaseAll();
    param->removeConsumer(consumer);
    // The only consumer is gone, so the parameter's chain is empty.
    EXPECT_EQ(nullptr, param->consumers);
}

TEST_F(CAudioParamCollectorTest, ConsumerFilters)
{
    CAudioParamFormat single = floatFormat();
    single.isSingleGroup = true;
    CAudioParamFormat singleElement = floatFormat();
    singleElement.isSingleElement = true;
    struct Case {
        const char* name;
        int32_t groupFilter;
        int32_t elementFilter;
        int32_t group;
        int32_t first;
        int32_t count;
        bool replaceRest;
        CAudioParamFormat format;
        bool reaches;
    };
    // With element filter 2, a range must include element 2: elements 1 to 2 do, element 0 alone
    // does not. Replace-rest reaches everything from its first element on, so from 0 it touches
    // element 2 but from 3 it does not. A change for all groups passes although it covers only
    // element 0. Group 0 of a single-group parameter, and element 0 of a single-element one, stand
    // for whichever group or element the consumer asked for.
    const Case cases[] = {
        {"its group", 1, -1, 1, 0, 1, false, floatFormat(), true},
        {"another group", 1, -1, 0, 0, 1, false, floatFormat(), false},
        {"all groups", 1, 2, CAudioParamChange::kAllGroups, 0, 1, false, floatFormat(), true},
        {"group 0 of a single-group parameter", 1, -1, 0, 0, 1, false, single, true},
        {"element outside the range", 1, 2, 1, 0, 1, false, floatFormat(), false},
        {"element outside, replace-rest", 1, 2, 1, 0, 1, true, floatFormat(), true},
        {"element inside", 1, 2, 1, 1, 2, false, floatFormat(), true},
        {"element before the range", 1, 2, 1, 3, 1, true, floatFormat(), false},
        {"single element from 0", 1, 2, 1, 0, 1, false, singleElement, true},
    };
    for (const Case& c : cases) {
        // Matching depends only on the two filters and the change, so the consumer needs no
        // parameter or collector.
        CAudioParamConsumer consumer;
        consumer.groupFilter = c.groupFilter;
        consumer.elementFilter = c.elementFilter;
        CAudioParamChange change = makeChange(c.group, c.first, std::vector<double>(static_cast<size_t>(c.count), 0.0),
                                              c.format, c.replaceRest);
        EXPECT_EQ(c.reaches, consumer.matches(change)) << c.name;
    }
}

TEST_F(CAudioParamCollectorTest, AudioThreadChangesAreFoldedEveryBlock)
{
    CAudioParam* param = defineParam("busy", {{0.0}});
    // Two calls get the defining change out of the way, so that only the immediate changes below
    // fill the batch.
    collector->applyPending(0.0);
    collector->applyPending(0.0);
    ASSERT_EQ(nullptr, collector->pending);
    for (int block = 1; block <= 1000; ++block) {
        deliver(param, 0, 0, {double(block)}, param->values.format(), true, block);
        deliver(param, 0, 0, {double(block) + 0.5}, param->values.format(), true, block);
        collector->applyPending(block);
        // Checked in each block, since a batch that was not folded would grow for as long as
        // immediate changes arrive.
        EXPECT_EQ(0, param->audioBatch.count()) << block;
    }
    // Both changes of a block fold in order of delivery, so the second one of block 1000 is what
    // remains.
    EXPECT_EQ(1000.5, *param->audioValues.readElement(0, 0));
    EXPECT_EQ(0, collector->dirtyParamCount());
    // Two records per block need the node blocks of 1 and 2, three nodes in all; more would mean
    // that nodes are not reused.
    EXPECT_LE(param->audioBatch.nodeCapacity(), 3) << "the batch's nodes are reused";
}

TEST_F(CAudioParamCollectorTest, QueuedListsJoinThePendingList)
{
    CAudioParam* param = defineParam("queued", {{0.0}});
    collector->applyPending(0.0);
    collector->applyPending(0.0);
    // While active, changes do not merge, so the three records below can be counted one by one.
    env->setActive(true);
    deliver(param, 0, 0, {1.0}, param->values.format());
    auto* list = new CAudioParamChangeList();
    list->create(param, makeChange(0, 0, {2.0}, param->values.format()), 0.0);
    list->create(param, makeChange(0, 0, {3.0}, param->values.format()), 0.0);
    // queueChanges takes the pointer by reference and may change it, so the original address is
    // kept for the comparison.
    CAudioParamChangeList* caller = list;
    collector->queueChanges(caller);
    EXPECT_EQ(list, caller) << "a pending list existed: the caller keeps its (empty) list";
    EXPECT_TRUE(list->isEmpty());
    delete list;
    EXPECT_EQ(3, collector->pending->count());
    // A count of 1 shows that the record was moved into the pending list and is not also held by
    // the caller's list.
    EXPECT_EQ(1, collector->pending->head()->next->record->refCount());
    collector->applyPending(0.0);
    collector->applyPending(0.0);
    // The three changes hit the same element, so the last one in the joined list decides.
    EXPECT_EQ(3.0, *param->audioValues.readElement(0, 0));
}

// The editor thread records changes and queues them while this thread plays the audio side,
// applying blocks and emptying the consumer's list.
TEST_F(CAudioParamCollectorTest, RecordsCrossThreadsSafely)
{
    CAudioParam* param = defineParam("threads", {{0.0}});
    CAudioParamChangeList consumerList;
    CAudioParamStorage copy;
    uint8_t changed = 0;
    collector->addParamConsumer(param, &consumerList, &copy, &changed, -1, -1);
    env->setActive(true);
    std::atomic<bool> done{false};
    std::thread editor([&] {
        for (int i = 0; i < 2000; ++i) {
            CAudioParamChangeList* list = new CAudioParamChangeList();
            CAudioParamChangeContext context;
            // The context sends the resulting records into this private list, so they reach the
            // collector only through queueChanges.
            context.changeList = list;
            param->setValues(makeChange(0, 0, {double(i)}, param->values.format()), nullptr, context);
            collector->queueChanges(list);
            // queueChanges may have changed the pointer, so this deletes whatever it left the
            // caller with. The list is created anew in each round for the same reason.
            delete list;
        }
        done = true;
    });
    double time = 0.0;
    while (!done) {
        collector->applyPending(time);
        consumerList.releaseAll();
        time += 0.01;
    }
    editor.join();
    // Picks up changes queued after the loop's last block; the second call folds them into
    // audioValues.
    collector->applyPending(time);
    collector->applyPending(time);
    consumerList.releaseAll();
    EXPECT_EQ(1999.0, *param->audioValues.readElement(0, 0));
}

// The audio thread must not wait while another thread delivers: the records wait for a later
// block instead, and are handed over once the lock is free.
TEST_F(CAudioParamCollectorTest, ApplyPendingLeavesRecordsWhileTheLockIsHeld)
{
    CAudioParam* param = defineParam("deferred", {{0.5}});
    collector->applyPending(0.0);
    CAudioParamChangeList list;
    CAudioParamStorage copy;
    uint8_t changed = 0;
    collector->addParamConsumer(param, &list, &copy, &changed, -1, -1);
    // Drops the seed records, so that only the change delivered next can appear in the list.
    list.releaseAll();
    deliver(param, 0, 0, {0.75}, param->values.format());

    // held tells this thread that the lock is taken, release lets the other thread give it up, and
    // timedOut records that it had to stop waiting.
    std::atomic<bool> held{false}, release{false}, timedOut{false};
    std::thread deliverer([&] {
        env->lock.enter();
        held = true;
        // Gives up after a while, so that a wait in applyPending fails the test instead of hanging it.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        // The assignment inside the condition sets timedOut before the lock is left. If
        // applyPending waited for the lock, it could return only after that, and the check below
        // would see it.
        while (!release && !(timedOut = std::chrono::steady_clock::now() > deadline))
            std::this_thread::yield();
        env->lock.leave();
    });
    while (!held)
        std::this_thread::yield();
    // Runs as many blocks as kMaxDeferredBlocks allows, and none of them may hand the record over
    // while the lock is held.
    for (int block = 0; block < CAudioParamCollector::kMaxDeferredBlocks; ++block)
        collector->applyPending(1.0);
    EXPECT_FALSE(timedOut) << "applyPending waited for the lock";
    EXPECT_EQ(0, list.count());
    EXPECT_NE(nullptr, collector->pending);
    release = true;
    deliverer.join();

    // With the lock free again, one call is enough to deliver the waiting record and clear the
    // pending list.
    collector->applyPending(2.0);
    EXPECT_EQ(1, list.count());
    EXPECT_EQ(nullptr, collector->pending);
    list.releaseAll();
}

TEST_F(CAudioParamCollectorTest, ConsumerPoolIsBounded)
{
    CAudioParam* param = collector->getParam(CString("crowded"));
    CAudioParamChangeList list;
    CAudioParamStorage copy;
    uint8_t changed = 0;
    std::vector<CAudioParamConsumer*> taken;
    // Takes every slot: block size times the maximum number of blocks. The next request must
    // return null and not grow the pool.
    for (int i = 0; i < CAudioParam::kConsumerBlockSize * CAudioParam::kMaxConsumerBlocks; ++i)
        taken.push_back(collector->addParamConsumer(param, &list, &copy, &changed, -1, -1));
    EXPECT_EQ(nullptr, collector->addParamConsumer(param, &list, &copy, &changed, -1, -1));
    param->removeConsumer(taken[100]);
    // The slot freed by removeConsumer is handed out again, at the same address.
    EXPECT_EQ(taken[100], collector->addParamConsumer(param, &list, &copy, &changed, -1, -1));
}

} // namespace
} // namespace qor::test
