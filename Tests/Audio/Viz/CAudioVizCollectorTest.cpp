// The visualisation collector of one instance: its life cycle, the "-enable" switches that follow
// the listeners, the "viz-data" reply (against bytes derived by hand), the bound on pending
// records, and write failures. Export slots between instances are in CAudioVizExportTest.cpp.
#include "VizTestSupport.h"

#include "Audio/ParamDefinitionTestSupport.h"

#include <atomic>
#include <thread>

namespace qor::test {
namespace {

// The values a collector gives one parameter (changes whose source is that collector).
class CSwitchWatcher : public CBridge {
public:
    CSwitchWatcher(CAudioParamCollector* params, const char* name, const void* collector) : m_collector(collector)
    {
        connect(params, params->getParam(CString(name)));
    }
    ~CSwitchWatcher() override { connect(nullptr, nullptr); }
    void onNotify(const CBridgeNotification* record) override
    {
        const CAudioParamNotification* n = CAudioParamNotification::from(record);
        if (n->sender == m_collector)
            values.push_back(n->param->currentValue(0, 0));
    }
    std::vector<double> values;

private:
    const void* m_collector;
};

// Meter frame of CAudioVizDataTest: channel 1, group 2, position 3, time 0.5, values 1.0, -2.0.
const Bytes kMeterFrame = {
    0x00, 0x00, 0x00, 0x00, 0x28, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00,
    0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xE0, 0x3F, 0xFF, 0xFF, 0xFF, 0xFF,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF0, 0x3F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0,
};

class CAudioVizCollectorInitTest : public ParamDefinitionTest {};

TEST_F(CAudioVizCollectorInitTest, InitNeedsTheEnableDefinitionTheEnvironmentAndTheParameterCollector)
{
    struct Case {
        const char* what;
        const char* enableTag; // tag of "audio.param-enable-viz", or null for none
        Attrs attrs;
        std::string message;
    };
    const Attrs good = {{"env", "^audio-env"}, {"param-collector", "^param-collector"}};
    const Case cases[] = {
        {"no enable definition", nullptr, good,
         "Unable to find object 'audio.param-enable-viz' ('audio.param-enable-viz')"},
        {"enable definition of another class", "core:object", good,
         "Incompatible type of object 'audio.param-enable-viz' ('audio.param-enable-viz')"},
        {"no env",
         "audio:param",
         {{"param-collector", "^param-collector"}},
         "Object name attribute 'env' cannot be empty."},
        {"param-collector of another class",
         "audio:param",
         {{"env", "^audio-env"}, {"param-collector", "^audio-env"}},
         "Name attribute 'param-collector' refers to object '^audio-env' ('plugin.audio-env') of incompatible type."},
        {"all there", "audio:param", good, ""},
    };
    makeConverters();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CObject* audio = make<CObject>(shared, "core:object", "audio", {});
        if (c.enableTag != nullptr && std::string(c.enableTag) == "audio:param")
            make<CAudioParamDef>(audio, c.enableTag, "param-enable-viz",
                                 {{"element-size", "1"},
                                  {"converter", "cvt-enum"},
                                  {"def-values", "0"},
                                  {"min-values", "0"},
                                  {"max-values", "1"}});
        else if (c.enableTag != nullptr)
            make<CObject>(audio, c.enableTag, "param-enable-viz", {});
        std::string failure;
        CAudioVizCollector* viz =
            make<CAudioVizCollector>(plugin, CAudioVizCollector::kTag, "viz-collector", c.attrs, &failure);
        EXPECT_EQ(c.message, failure);
        if (viz != nullptr) {
            EXPECT_EQ(nullptr, viz->slotManager()) << "no export-slot-param: no slot manager";
            CObject::destroyTree(viz);
        }
        CObject::destroyTree(audio);
    }
}

class CAudioVizCollectorTest : public VizInstanceTest {};

TEST_F(CAudioVizCollectorTest, EnableSwitchesFollowTheListenerCount)
{
    struct Case {
        const char* what;
        const char* steps; // L listen, U unlisten, | update
        std::vector<double> switches;
        int32_t listeners;
    };
    const Case cases[] = {
        {"the first listener switches on", "L|", {1.0}, 1},
        {"a second listener changes nothing", "L|L|", {1.0}, 2},
        {"the last listener leaving switches off", "L|L|U|U|", {1.0, 0.0}, 0},
        {"both in one block", "LL|UU|", {1.0, 0.0}, 0},
        {"listen and unlisten between two blocks cancel out", "LU|", {}, 0},
        {"nothing before the next update", "L", {}, 0},
        {"an unlisten without listener stays at 0", "U|L|", {1.0}, 1},
        {"a fall past 0 leaves the switch as it was", "LL|UUU|", {1.0}, 0},
    };
    Instance& instance = makeInstance("Instance.xml");
    ASSERT_NE(nullptr, instance.viz);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = std::string("plugin.meter.") + c.what;
        CAudioVizEntry* entry = instance.viz->getVizEntry(CString(name.c_str()));
        EXPECT_EQ(entry, instance.viz->getVizEntry(CString(name.c_str())));
        EXPECT_EQ(instance.viz, entry->collector);
        EXPECT_EQ(name, text8(*entry->name));
        CSwitchWatcher watcher(instance.params, (name + "-enable").c_str(), instance.viz);
        for (const char* step = c.steps; *step != 0; ++step) {
            if (*step == 'L')
                instance.viz->listenViz(entry);
            else if (*step == 'U')
                instance.viz->unlistenViz(entry);
            else
                instance.viz->update();
        }
        EXPECT_EQ(c.switches, watcher.values);
        EXPECT_EQ(c.listeners, entry->listenerCount);
    }
    // A switch without a definition of its own gets the shared one.
    CAudioParam* first = instance.params->getParam(CString("plugin.meter.the first listener switches on-enable"));
    EXPECT_TRUE(first->info.isDefined);
    EXPECT_EQ("audio.param-enable-viz", text8(first->info.name));
    EXPECT_EQ(1.0, first->currentValue(0, 0));
    EXPECT_FALSE(
        instance.params->getParam(CString("plugin.meter.listen and unlisten between two blocks cancel out-enable"))
            ->info.isDefined);
}

TEST_F(CAudioVizCollectorTest, ReplyCarriesThePendingRecordsOnceByteForByte)
{
    Instance& instance = makeInstance("Instance.xml");
    ASSERT_NE(nullptr, instance.viz);
    instance.env->time = 2.0;
    // Nothing pending: the clock and the end marker, 12 bytes.
    EXPECT_EQ(ByteWriter().f64(2.0).i32(0).bytes, reply(instance.viz));

    CAudioVizEntry* m = instance.viz->getVizEntry(CString("m"));
    CAudioVizDataMeter* record = makeMeter(1, 2, 3, 0.5, 1.0, -2.0);
    record->exportSlot = 9; // the collector makes it -1
    instance.viz->postVizData(m, record);
    const Bytes expected = ByteWriter()
                               .raw({0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x40}) // clock 2.0
                               .raw({0x01, 0x00, 0x00, 0x00})                         // one record
                               .raw({0x01, 0x00, 0x00, 0x00, 'm'})                    // name "m"
                               .append(kMeterFrame)
                               .raw({0x00, 0x00, 0x00, 0x00}) // end
                               .bytes;
    EXPECT_EQ(expected, reply(instance.viz));
    EXPECT_EQ(ByteWriter().f64(2.0).i32(0).bytes, reply(instance.viz)) << "taken by the first reply";

    // One group per entry, its records oldest first; entries in posting order here.
    CAudioVizEntry* n = instance.viz->getVizEntry(CString("n"));
    instance.viz->postVizData(m, makeMeter(0, 0, 0, 1.0, 10.0, 0.0));
    instance.viz->postVizData(n, makeMeter(0, 0, 0, 1.0, 20.0, 0.0));
    instance.viz->postVizData(m, makeMeter(0, 9, 0, 1.0, 11.0, 0.0)); // a group outside 0..7 is queued too
    instance.viz->postVizData(m, makeMeter(0, -1, 0, 1.0, 12.0, 0.0));
    const VizReply parsed = parseReply(reply(instance.viz));
    ASSERT_TRUE(parsed.complete);
    ASSERT_EQ(2u, parsed.groups.size());
    EXPECT_EQ("m", parsed.groups[0].name);
    ASSERT_EQ(3u, parsed.groups[0].records.size());
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(10.0 + i, firstValueOf(parsed.groups[0].records[i].get()));
        EXPECT_EQ(-1, parsed.groups[0].records[i]->exportSlot);
    }
    EXPECT_EQ("n", parsed.groups[1].name);
    ASSERT_EQ(1u, parsed.groups[1].records.size());

    // resetExports drops what waits; without a slot manager the slot names are the single int32 0
    // and listens to export slots change nothing.
    instance.viz->postVizData(m, makeMeter(0, 0, 0, 1.0, 1.0, 0.0));
    instance.viz->resetExports();
    instance.viz->listenExport(3, CString("m"));
    instance.viz->update();
    EXPECT_EQ(ByteWriter().f64(2.0).i32(0).bytes, reply(instance.viz));
    EXPECT_EQ(ByteWriter().i32(0).bytes, slotNames(instance.viz));
}

TEST_F(CAudioVizCollectorTest, AtMost1024RecordsWaitPerEntryTheOldestGoFirst)
{
    Instance& instance = makeInstance("Instance.xml");
    ASSERT_NE(nullptr, instance.viz);
    CAudioVizEntry* m = instance.viz->getVizEntry(CString("m"));
    CAudioVizEntry* n = instance.viz->getVizEntry(CString("n"));
    // Several rounds, so that the ring's start has moved and both of an entry's blocks are used.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        const int posted = 1024 + 1 + 700 * round;
        for (int i = 0; i < posted; ++i)
            instance.viz->postVizData(m, makeMeter(0, 0, 0, 0.0, i, 0.0));
        instance.viz->postVizData(n, makeMeter(0, 0, 0, 0.0, -1.0, 0.0));
        const VizReply parsed = parseReply(reply(instance.viz));
        ASSERT_TRUE(parsed.complete);
        ASSERT_EQ(2u, parsed.groups.size());
        const auto& records = parsed.groups[0].records;
        ASSERT_EQ(1024u, records.size());
        for (int i = 0; i < 1024; ++i)
            ASSERT_EQ(posted - 1024 + i, firstValueOf(records[i].get()));
        EXPECT_EQ(1u, parsed.groups[1].records.size()) << "other entries keep their own";
    }
}

TEST_F(CAudioVizCollectorTest, AFailedReplyStillTakesItsRecords)
{
    Instance& instance = makeInstance("Instance.xml");
    ASSERT_NE(nullptr, instance.viz);
    CAudioVizEntry* m = instance.viz->getVizEntry(CString("m"));
    // Fail in the clock, the group header, the name, inside a record frame and at the end marker.
    for (int32_t limit : {0, 8, 12, 17, 30, 17 + 48 * 3}) {
        SCOPED_TRACE(limit);
        for (int i = 0; i < 3; ++i)
            instance.viz->postVizData(m, makeMeter(0, 0, 0, 0.0, i, 0.0));
        CFailingOutput full(limit);
        CErrorTrace* chain = instance.viz->writeVizData(full);
        ASSERT_NE(nullptr, chain);
        EXPECT_GE(chain->count(), 3) << "location lines of each level";
        EXPECT_EQ(0u, takeMessage(chain).find("Test stream full after"));
        EXPECT_EQ(ByteWriter().f64(0.0).i32(0).bytes, reply(instance.viz));
    }
}

// The meters post on the processing thread while editors listen and take replies on theirs: every
// record posted reaches exactly one reply, in order. The processing side waits for replies every
// 500 records, so that no entry ever holds more than 1024.
TEST_F(CAudioVizCollectorTest, PostsAndRepliesOnTwoThreadsLoseNothing)
{
    Instance& instance = makeInstance("Instance.xml");
    ASSERT_NE(nullptr, instance.viz);
    CAudioVizEntry* m = instance.viz->getVizEntry(CString("m"));
    constexpr int kBlocks = 2000;
    std::atomic<bool> done{false};
    std::atomic<int> replies{0};
    std::thread processing([&] {
        for (int block = 0; block < kBlocks; ++block) {
            if (block % 100 == 0) {
                // Two replies more: the second began after this point and takes all that came before.
                const int seen = replies;
                while (replies < seen + 2)
                    std::this_thread::yield();
            }
            instance.viz->update();
            for (int i = 0; i < 5; ++i)
                instance.viz->postVizData(m, makeMeter(0, 0, 0, 0.0, block * 5 + i, 0.0));
        }
        done = true;
    });
    std::vector<double> received;
    int listens = 0;
    for (;;) {
        const bool last = done;
        instance.viz->listenViz(m);
        ++listens;
        const VizReply parsed = parseReply(reply(instance.viz));
        ++replies;
        ASSERT_TRUE(parsed.complete);
        for (const auto& group : parsed.groups) {
            for (const auto& record : group.records)
                received.push_back(firstValueOf(record.get()));
        }
        if (last)
            break;
    }
    processing.join();
    ASSERT_EQ(static_cast<size_t>(kBlocks * 5), received.size());
    for (int i = 0; i < kBlocks * 5; ++i)
        ASSERT_EQ(i, received[i]);
    instance.viz->update();
    EXPECT_EQ(listens, m->listenerCount);
}

} // namespace
} // namespace qor::test
