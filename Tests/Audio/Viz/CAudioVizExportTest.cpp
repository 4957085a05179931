// Export slots between instances: each instance's groups choose slots through the export-slot
// parameter, name them, post copies of their records into them, and the collectors of other
// instances read what their editors listen to.
#include "VizTestSupport.h"

#include "Audio/ParamDefinitionTestSupport.h"

#include <atomic>
#include <thread>

namespace qor::test {
namespace {

const char kExportSlot[] = "plugin.modMain.export-slot";
const char kGroupNames[] = "plugin.modMain.io-params.group-names";
const char kInstanceName[] = "plugin.modMain.instance-name";
const char kEntry[] = "plugin.modMain.modMeterOut";

class CAudioVizExportTest : public VizInstanceTest {
protected:
    // An exporting instance with its name and group-name parameters defined; the instance name
    // becomes name.
    Instance& makeExporter(const char* name)
    {
        Instance& instance = makeInstance("ExportingInstance.xml");
        EXPECT_NE(nullptr, instance.viz);
        param(instance, kGroupNames, "param-group-names");
        CAudioParam* instanceName = param(instance, kInstanceName, "param-instance-name");
        instanceName->setString(0, 0, CString(name), nullptr, nullptr, nullptr);
        param(instance, kExportSlot, "param-export-slot");
        return instance;
    }
    // Chooses a slot value for group (0: none, n: slot index n - 1) and runs the next block.
    void choose(Instance& instance, int32_t group, double value)
    {
        setValue(instance.params->getParam(CString(kExportSlot)), group, value);
        instance.viz->update();
    }
    static std::string switchValue(Instance& instance)
    {
        CAudioParam* p = instance.params->getParam(CString((std::string(kEntry) + "-enable").c_str()));
        return p->info.isDefined ? std::to_string(static_cast<int>(p->currentValue(0, 0))) : "undefined";
    }
};

TEST_F(CAudioVizExportTest, SlotChoiceFromTheParameterValue)
{
    Instance& a = makeExporter("A");
    ASSERT_NE(nullptr, a.viz->slotManager());
    EXPECT_EQ(1, a.viz->collectorId());
    struct Step {
        double value;
        int32_t index;
    };
    // 0 or less: no slot; 1..48 choose 0..47, rounded half away from zero; above 48: no slot.
    const Step steps[] = {{0.0, -1},   {1.0, 0},   {2.5, 2},     {2.4999, 1}, {48.0, 47},
                          {48.49, 47}, {48.5, -1}, {1000.0, -1}, {-2.0, -1},  {0.5, 0}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.value);
        choose(a, 0, step.value);
        EXPECT_EQ(step.index, a.viz->slotIndex(0));
        EXPECT_EQ(step.index == -1 ? nullptr : a.viz->slotManager()->slot(step.index), a.viz->heldSlot(0));
        EXPECT_EQ(step.index == -1 ? 0 : 1, a.viz->heldSlotCount());
        for (int32_t index = 0; index < CAudioVizSlotManager::kSlotCount; ++index)
            ASSERT_EQ(index == step.index ? 1 : -1, a.viz->slotManager()->slot(index)->holder()) << index;
    }
}

TEST_F(CAudioVizExportTest, RecordsReachTheEditorsOfAnotherInstance)
{
    Instance& a = makeExporter("A");
    Instance& b = makeExporter("B");
    CountingBridge aNames;
    CountingBridge bNames;
    aNames.connect(a.viz, nullptr);
    bNames.connect(b.viz, nullptr);

    // A's group 0 takes slot 0 and names it at once; its editors hear of it.
    choose(a, 0, 1.0);
    EXPECT_EQ(1, aNames.count);
    const Bytes names = ByteWriter().i32(1).i32(0).str("1: A (Main)").bytes;
    EXPECT_EQ(names, slotNames(a.viz));
    EXPECT_EQ(names, slotNames(b.viz)) << "one table for the whole process";

    // B's editor listens to slot 0; its first reply also tells it that names changed.
    b.viz->listenExport(0, CString(kEntry));
    EXPECT_EQ(ByteWriter().f64(0.0).i32(0).bytes, reply(b.viz));
    EXPECT_EQ(1, bNames.count);
    EXPECT_EQ(ByteWriter().f64(0.0).i32(0).bytes, reply(b.viz));
    EXPECT_EQ(1, bNames.count) << "the same version again";

    // A's next block takes the listener: the meter is switched on.
    EXPECT_EQ("undefined", switchValue(a));
    a.viz->update();
    EXPECT_EQ("1", switchValue(a));
    CAudioVizEntry* entry = a.viz->getVizEntry(CString(kEntry));
    EXPECT_EQ(1, entry->listenerCount);
    EXPECT_EQ(1, entry->exportListenerCount);
    EXPECT_EQ(1, entry->exportListeners[0]);

    // A posts: its own reply has the record with slot -1; B gets the exported copy (slot 0, time
    // 0.0), each new record in a group of its own, newest first. Group 1 has no slot: not exported.
    a.env->time = 4.0;
    a.viz->postVizData(entry, makeMeter(1, 0, 2, 3.5, 0.25, 0.5));
    a.viz->postVizData(entry, makeMeter(1, 0, 2, 3.5, 0.75, 0.5));
    a.viz->postVizData(entry, makeMeter(1, 1, 2, 3.5, 0.125, 0.5));
    const VizReply own = parseReply(reply(a.viz));
    ASSERT_EQ(1u, own.groups.size());
    ASSERT_EQ(3u, own.groups[0].records.size());
    EXPECT_EQ(-1, own.groups[0].records[0]->exportSlot);
    EXPECT_EQ(3.5, own.groups[0].records[0]->time);

    b.env->time = 9.0;
    const VizReply exported = parseReply(reply(b.viz));
    ASSERT_TRUE(exported.complete);
    EXPECT_EQ(9.0, exported.clock);
    ASSERT_EQ(2u, exported.groups.size());
    const double expectedValues[] = {0.75, 0.25};
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(kEntry, exported.groups[i].name);
        ASSERT_EQ(1u, exported.groups[i].records.size());
        const CAudioVizData* record = exported.groups[i].records[0].get();
        EXPECT_EQ(expectedValues[i], firstValueOf(record));
        EXPECT_EQ(0, record->exportSlot);
        EXPECT_EQ(0.0, record->time);
        EXPECT_EQ(1, record->channel);
        EXPECT_EQ(2, record->position);
    }
    EXPECT_EQ(0, a.viz->heldSlot(0)->recordCount(CString(kEntry))) << "read by its one expected reader";
    EXPECT_EQ(ByteWriter().f64(9.0).i32(0).bytes, reply(b.viz));

    // The byte form of one exported group: count 1, the name, the frame.
    a.viz->postVizData(entry, makeMeter(1, 0, 2, 3.5, 1.0, -2.0));
    const Bytes frame = ByteWriter().i32(0).i32(40).i32(1).i32(0).i32(2).f64(0.0).i32(0).f64(1.0).f64(-2.0).bytes;
    EXPECT_EQ(ByteWriter().f64(9.0).i32(1).str(kEntry).append(frame).i32(0).bytes, reply(b.viz));

    // B's editor leaves: A's next block switches the meter off and stops exporting.
    b.viz->unlistenExport(0, CString(kEntry));
    a.viz->update();
    EXPECT_EQ("0", switchValue(a));
    EXPECT_EQ(0, entry->exportListenerCount);
    a.viz->postVizData(entry, makeMeter(1, 0, 2, 3.5, 1.0, -2.0));
    EXPECT_EQ(0, a.viz->heldSlot(0)->recordCount(CString(kEntry)));
}

TEST_F(CAudioVizExportTest, TheHolderDropsRecordsNobodyReadAfterThreeQuartersOfASecond)
{
    Instance& a = makeExporter("A");
    Instance& b = makeExporter("B");
    Instance& c = makeExporter("C");
    choose(a, 0, 3.0);
    b.viz->listenExport(2, CString(kEntry));
    c.viz->listenExport(2, CString(kEntry));
    a.viz->update();
    CAudioVizEntry* entry = a.viz->getVizEntry(CString(kEntry));
    EXPECT_EQ(2, entry->exportListeners[0]);
    a.env->time = 1.0;
    a.viz->postVizData(entry, makeMeter(0, 0, 0, 0.0, 1.0, 0.0));
    EXPECT_EQ(1u, parseReply(reply(b.viz)).groups.size());
    a.env->time = 1.75;
    a.viz->update();
    EXPECT_EQ(1, a.viz->heldSlot(0)->recordCount(CString(kEntry))) << "exactly 0.75 s old: it stays for C";
    a.env->time = 1.875;
    a.viz->update();
    EXPECT_EQ(0, a.viz->heldSlot(0)->recordCount(CString(kEntry)));
    EXPECT_TRUE(parseReply(reply(c.viz)).groups.empty());
}

TEST_F(CAudioVizExportTest, SharedAndContestedSlots)
{
    Instance& a = makeExporter("A");
    Instance& b = makeExporter("B");
    CAudioVizSlotManager* manager = a.viz->slotManager();

    // Both of A's groups choose slot 4 before the next block: group 0 holds it, group 1's name stands.
    CAudioParam* aSlots = a.params->getParam(CString(kExportSlot));
    setValue(aSlots, 0, 5.0);
    setValue(aSlots, 1, 5.0);
    a.viz->update();
    EXPECT_EQ(manager->slot(4), a.viz->heldSlot(0));
    EXPECT_EQ(nullptr, a.viz->heldSlot(1));
    EXPECT_EQ(4, a.viz->slotIndex(1));
    EXPECT_EQ("5: A (Side)", text8(manager->slotName(4)));

    // B's group 0 chooses the slot A holds: it gets none and does not try again when A lets go,
    // until its value changes.
    choose(b, 0, 5.0);
    EXPECT_EQ(nullptr, b.viz->heldSlot(0));
    EXPECT_EQ("5: B (Main)", text8(manager->slotName(4))) << "the last writer names it";
    setValue(aSlots, CAudioParamChange::kAllGroups, 0.0);
    a.viz->update();
    EXPECT_EQ(-1, manager->slot(4)->holder());
    b.viz->update();
    EXPECT_EQ(nullptr, b.viz->heldSlot(0));
    choose(b, 0, 6.0);
    choose(b, 0, 5.0);
    EXPECT_EQ(manager->slot(4), b.viz->heldSlot(0));

    // Listeners registered while the slot was free count for its next holder.
    a.viz->listenExport(7, CString(kEntry));
    choose(b, 1, 8.0);
    CAudioVizEntry* entry = b.viz->getVizEntry(CString(kEntry));
    EXPECT_EQ(1, entry->exportListeners[1]);

    // A group name change renames at once; the editors hear of it.
    CountingBridge bNames;
    bNames.connect(b.viz, nullptr);
    b.params->getParam(CString(kGroupNames))->setString(0, 1, CString("Aux"), nullptr, nullptr, nullptr);
    EXPECT_EQ(1, bNames.count);
    EXPECT_EQ(ByteWriter().i32(2).i32(4).str("5: B (Main)").i32(7).str("8: B (Aux)").bytes, slotNames(b.viz));

    // Tearing B down clears the names of the slots it held and frees them.
    destroyInstance(b);
    EXPECT_EQ(ByteWriter().i32(0).bytes, slotNames(a.viz));
    EXPECT_EQ(-1, manager->slot(4)->holder());
    EXPECT_EQ(-1, manager->slot(7)->holder());
}

TEST_F(CAudioVizExportTest, ListensOutsideTheSlotTableAreRefused)
{
    Instance& a = makeExporter("A");
    Instance& b = makeExporter("B");
    choose(a, 0, 1.0);
    LogCapture log;
    for (int32_t slot : {-1, 48, 0x7FFFFFFF}) {
        b.viz->listenExport(slot, CString(kEntry));
        b.viz->unlistenExport(slot, CString(kEntry));
    }
    b.viz->listenExport(48, CString(kEntry));
    EXPECT_EQ(7u, log.lines.size());
    EXPECT_EQ("Visualisation listener refused: export slot 48 is outside 0..47", log.lines.back());
    EXPECT_TRUE(parseReply(reply(b.viz)).complete);
    a.viz->update();
    EXPECT_EQ(0, a.viz->getVizEntry(CString(kEntry))->listenerCount);
}

// A processing thread per instance, B's editor listening, unlistening and reading, A's editor
// reading, and a thread renaming A's groups, all at once.
TEST_F(CAudioVizExportTest, InstancesOnTheirOwnThreads)
{
    Instance& a = makeExporter("A");
    Instance& b = makeExporter("B");
    choose(a, 0, 1.0);
    CAudioVizEntry* entry = a.viz->getVizEntry(CString(kEntry));
    b.viz->listenExport(0, CString(kEntry)); // one listener throughout
    a.viz->update();
    EXPECT_EQ("1", switchValue(a));
    std::atomic<bool> done{false};
    std::atomic<int> exportedSeen{0};

    std::thread processingA([&] {
        for (int block = 0; block < 3000; ++block) {
            a.viz->update();
            for (int i = 0; i < 3; ++i)
                a.viz->postVizData(entry, makeMeter(0, 0, 0, a.env->time, block, 0.0));
            std::atomic_ref<double>(a.env->time).store(block * 0.01, std::memory_order_relaxed);
        }
        done = true;
    });
    std::thread processingB([&] {
        while (!done)
            b.viz->update();
    });
    std::thread editorA([&] {
        while (!done)
            parseReply(reply(a.viz));
    });
    std::thread renaming([&] {
        CAudioParam* names = a.params->getParam(CString(kGroupNames));
        for (int i = 0; !done; ++i)
            names->setString(0, 0, CString(i % 2 ? "Main" : "Front"), nullptr, nullptr, nullptr);
    });
    auto readExports = [&] {
        const VizReply parsed = parseReply(reply(b.viz));
        EXPECT_TRUE(parsed.complete);
        for (const auto& group : parsed.groups) {
            for (const auto& record : group.records) {
                EXPECT_EQ(0, record->exportSlot);
                ++exportedSeen;
            }
        }
    };
    while (!done) {
        b.viz->listenExport(0, CString(kEntry));
        readExports();
        b.viz->unlistenExport(0, CString(kEntry));
        readExports();
    }
    processingA.join();
    processingB.join();
    editorA.join();
    renaming.join();
    a.viz->update();
    readExports(); // at least the records of the last 0.75 s are there
    b.viz->unlistenExport(0, CString(kEntry));
    reply(b.viz);
    a.viz->update();
    EXPECT_EQ(0, entry->listenerCount) << "every listen was undone";
    EXPECT_EQ(0, entry->exportListeners[0]);
    EXPECT_EQ("0", switchValue(a));
    EXPECT_GT(exportedSeen.load(), 0);
}

} // namespace
} // namespace qor::test
