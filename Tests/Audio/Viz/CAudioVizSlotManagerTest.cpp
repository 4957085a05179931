// The export slot manager and its slots: holding, posting and reading records, the 0.75 s limit,
// listener changes, slot names and their payload, indices outside 0..47, and several threads on
// one manager at once.
#include "VizTestSupport.h"

#include <atomic>
#include <thread>

namespace qor::test {
namespace {

// A reader that collects the first values of the Meter records it is handed; it fails when asked
// to (the record then stays unread).
struct CCollectingReader {
    std::vector<double> values;
    bool fail = false;

    // Callback for readNewRecords: the reader itself arrives as context. Null tells the slot the
    // record was taken, an error trace that it was not.
    static CErrorTrace* write(void* context, const CString&, const CAudioVizData& record)
    {
        auto* reader = static_cast<CCollectingReader*>(context);
        if (reader->fail)
            return appendError(nullptr, QOR_HERE, g_emptyString, "Reader full.");
        reader->values.push_back(static_cast<const CAudioVizDataMeter&>(record).firstValue);
        return nullptr;
    }
    // Walks the unread records of name once as readerId and expects no error. The slot tells
    // readers apart by that id, not by this object, so one id must stay with one reader throughout
    // a test.
    std::vector<double> read(CAudioVizSlot& slot, const char* name, int32_t readerId)
    {
        values.clear();
        EXPECT_EQ("", takeMessage(slot.readNewRecords(CString(name), readerId, &write, this)));
        return values;
    }
};

// Posts a new Meter record with value in both value fields. The time given to postData is the one
// that dropOldData measures age from; the record's own time stays 0.0. The tests never delete the
// record once it is posted.
void post(CAudioVizSlot& slot, const char* name, double value, double time, int32_t expectedReaders)
{
    slot.postData(CString(name), makeMeter(0, 0, 0, 0.0, value, value), time, expectedReaders);
}

// Copies a listener map into pairs that the tests can compare, in the map's own order. A null map
// gives an empty list just as an empty map would, so tests for null check the pointer itself.
std::vector<std::pair<std::string, int32_t>> entries(const CAudioVizSlot::CListenerMap* map)
{
    std::vector<std::pair<std::string, int32_t>> out;
    if (map == nullptr)
        return out;
    for (const auto& node : *map)
        out.emplace_back(text8(node.key), node.value);
    return out;
}

TEST(CAudioVizSlotManager, HoldingIsExclusiveAndIndicesOutsideTheTableReachNothing)
{
    CAudioVizSlotManager manager;
    EXPECT_EQ(1, manager.addCollector());
    EXPECT_EQ(2, manager.addCollector());
    CAudioVizSlot* slot = manager.claimSlot(5, 1);
    ASSERT_NE(nullptr, slot);
    EXPECT_EQ(manager.slot(5), slot);
    EXPECT_EQ(1, slot->holder());
    EXPECT_EQ(nullptr, manager.claimSlot(5, 1)) << "not even its holder claims it twice";
    EXPECT_EQ(nullptr, manager.claimSlot(5, 2));

    post(*slot, "m", 1.0, 0.0, 1);
    manager.listen(5, CString("m"));
    slot->release();
    EXPECT_EQ(-1, slot->holder());
    EXPECT_EQ(0, slot->recordCount(CString("m"))) << "records go with the holder";
    // The caller owns the map taken; the temporary unique_ptr lives to the end of the full
    // expression, long enough for entries to copy from it.
    EXPECT_EQ((std::vector<std::pair<std::string, int32_t>>{{"m", 1}}),
              entries(std::unique_ptr<CAudioVizSlot::CListenerMap>(slot->takePendingListeners()).get()))
        << "listeners stay for the next holder";
    EXPECT_EQ(slot, manager.claimSlot(5, 2));

    for (int32_t index : {-1, 48, 1000, INT32_MIN}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(nullptr, manager.claimSlot(index, 1));
        EXPECT_EQ(nullptr, manager.slot(index));
        manager.listen(index, CString("m"));
        manager.unlisten(index, CString("m"));
        EXPECT_FALSE(manager.setSlotName(index, CString("x"), 1));
        EXPECT_EQ("", text8(manager.slotName(index)));
    }
    CAudioVizSlotManager::CSlotNameMap names;
    names.findOrInsert(48)->value = "outside";
    names.findOrInsert(-3)->value = "outside";
    EXPECT_FALSE(manager.setSlotNames(names, 1));
    EXPECT_EQ(0, manager.namesVersion());
}

// Each listen adds 1 to the pending count of its name and each unlisten takes 1 off. Here "a" goes
// 1, 0 and is not listed, "b" reaches 2, and "c" goes -1, -2, -1: a count may be negative. The
// name listened to on slot 1 must not show up in slot 0.
TEST(CAudioVizSlotManager, ListenerChangesNetOutPerName)
{
    CAudioVizSlotManager manager;
    CAudioVizSlot* slot = manager.slot(0);
    EXPECT_EQ(nullptr, slot->takePendingListeners());
    manager.listen(0, CString("a"));
    manager.unlisten(0, CString("a")); // leaves no trace
    manager.listen(0, CString("b"));
    manager.listen(0, CString("b"));
    manager.unlisten(0, CString("c"));
    manager.unlisten(0, CString("c"));
    manager.listen(0, CString("c"));
    manager.listen(1, CString("other slot"));
    std::unique_ptr<CAudioVizSlot::CListenerMap> taken(slot->takePendingListeners());
    EXPECT_EQ((std::vector<std::pair<std::string, int32_t>>{{"b", 2}, {"c", -1}}), entries(taken.get()));
    EXPECT_EQ(nullptr, slot->takePendingListeners()) << "taken as a whole";
}

// Each record needs reads by two different ids before it goes. Id 10 reads 2.0 and 1.0, then 3.0,
// which leaves all three at one read out of two; the walk by id 11 supplies the second read and
// empties the name.
TEST(CAudioVizSlotManager, ReadersGetEveryUnreadRecordNewestFirstOnce)
{
    CAudioVizSlotManager manager;
    CAudioVizSlot& slot = *manager.claimSlot(3, 1);
    CCollectingReader a;
    CCollectingReader b;
    post(slot, "m", 1.0, 0.0, 2);
    post(slot, "m", 2.0, 0.0, 2);
    post(slot, "other", 9.0, 0.0, 2);
    EXPECT_EQ((std::vector<double>{2.0, 1.0}), a.read(slot, "m", 10));
    EXPECT_EQ((std::vector<double>{}), a.read(slot, "m", 10)) << "nothing new";
    post(slot, "m", 3.0, 0.0, 2);
    EXPECT_EQ((std::vector<double>{3.0}), a.read(slot, "m", 10));
    EXPECT_EQ(3, slot.recordCount(CString("m"))) << "b has not read them yet";
    EXPECT_EQ((std::vector<double>{3.0, 2.0, 1.0}), b.read(slot, "m", 11));
    EXPECT_EQ(0, slot.recordCount(CString("m"))) << "read by both expected readers: gone";
    EXPECT_EQ((std::vector<double>{}), a.read(slot, "absent", 10));

    // One collector listening twice counts as two expected readers but reads once; such records
    // stay until the time limit.
    post(slot, "twice", 4.0, 0.0, 2);
    EXPECT_EQ((std::vector<double>{4.0}), a.read(slot, "twice", 10));
    EXPECT_EQ((std::vector<double>{}), a.read(slot, "twice", 10));
    EXPECT_EQ(1, slot.recordCount(CString("twice")));

    // A failing writer ends the walk; the record stays unread by that reader.
    post(slot, "f", 5.0, 0.0, 1);
    b.fail = true;
    // Called directly, since read expects an empty message and this walk has to fail.
    CErrorTrace* chain = slot.readNewRecords(CString("f"), 11, &CCollectingReader::write, &b);
    EXPECT_EQ("Reader full.", takeMessage(chain));
    b.fail = false;
    // The record expects one reader, so had the failed walk counted as a read, it would be gone by
    // now.
    EXPECT_EQ((std::vector<double>{5.0}), b.read(slot, "f", 11));
}

TEST(CAudioVizSlotManager, RecordsOlderThanThreeQuartersOfASecondAreDropped)
{
    CAudioVizSlotManager manager;
    CAudioVizSlot& slot = *manager.claimSlot(0, 1);
    // Times exactly representable: the record of time 1.0 is exactly 0.75 s old at 1.75.
    post(slot, "m", 1.0, 0.5, 1);
    // This is 1 - 1/1024, so at 1.75 it is 0.7509765625 s old, just over the limit.
    post(slot, "m", 2.0, 0.9990234375, 1);
    post(slot, "m", 3.0, 1.0, 1);
    post(slot, "m", 4.0, 1.5, 1);
    post(slot, "empty", 5.0, 0.25, 1);
    slot.dropOldData(1.75);
    EXPECT_EQ(2, slot.recordCount(CString("m")));
    EXPECT_EQ(0, slot.recordCount(CString("empty")));
    CCollectingReader reader;
    EXPECT_EQ((std::vector<double>{4.0, 3.0}), reader.read(slot, "m", 7));
    post(slot, "m", 6.0, 2.0, 1);
    slot.clearData();
    EXPECT_EQ((std::vector<double>{}), reader.read(slot, "m", 7));
}

// setSlotName and setSlotNames are expected to return true, and the version to go up by one, only
// when a name really changes; the owner is recorded either way. A set is complete for its owner:
// names that owner holds and the set lacks are cleared.
TEST(CAudioVizSlotManager, NamesOwnersVersionAndPayload)
{
    CAudioVizSlotManager manager;
    EXPECT_EQ(ByteWriter().i32(0).bytes, [&] {
        CMemoryWriteBuffer out;
        EXPECT_EQ("", takeMessage(manager.writeSlotNames(out)));
        return takeBytes(out);
    }()) << "no names: the single int32 0";

    EXPECT_TRUE(manager.setSlotName(2, CString("3: A (Main)"), 1));
    EXPECT_EQ(1, manager.namesVersion());
    EXPECT_FALSE(manager.setSlotName(2, CString("3: A (Main)"), 4)) << "the same name";
    EXPECT_EQ(1, manager.namesVersion());
    EXPECT_EQ(4, manager.slotNameOwner(2)) << "the owner is set all the same";

    // Collector 7's complete set: slot 2 is taken over, slot 40 named.
    CAudioVizSlotManager::CSlotNameMap names;
    names.findOrInsert(40)->value = "41: B (Side)";
    names.findOrInsert(2)->value = "3: B (Main)";
    EXPECT_TRUE(manager.setSlotNames(names, 7));
    EXPECT_EQ(2, manager.namesVersion()) << "one step for the whole set";
    EXPECT_FALSE(manager.setSlotNames(names, 7)) << "nothing new";
    EXPECT_EQ(2, manager.namesVersion());

    // "export-slot-names": count, then index and stream string per named slot, ascending.
    const Bytes expected = {
        0x02, 0x00, 0x00, 0x00,                                                             // two named slots
        0x02, 0x00, 0x00, 0x00,                                                             // slot 2
        0x0B, 0x00, 0x00, 0x00, '3', ':', ' ', 'B', ' ', '(', 'M', 'a', 'i', 'n', ')',      // 11 bytes
        0x28, 0x00, 0x00, 0x00,                                                             // slot 40
        0x0C, 0x00, 0x00, 0x00, '4', '1', ':', ' ', 'B', ' ', '(', 'S', 'i', 'd', 'e', ')', // 12 bytes
    };
    // In all 43 bytes: 4 for the count, 4 + 4 + 11 for slot 2 and 4 + 4 + 12 for slot 40.
    CMemoryWriteBuffer out;
    EXPECT_EQ("", takeMessage(manager.writeSlotNames(out)));
    EXPECT_EQ(expected, takeBytes(out));

    // An empty set clears every name the owner holds; a cleared (empty) name is not listed.
    EXPECT_TRUE(manager.setSlotNames(CAudioVizSlotManager::CSlotNameMap(), 7));
    EXPECT_EQ(-1, manager.slotNameOwner(40));
    EXPECT_FALSE(manager.setSlotNames(CAudioVizSlotManager::CSlotNameMap(), 7)) << "it owns none now";
    EXPECT_TRUE(manager.setSlotName(9, CString("10: C (Main)"), 3));
    EXPECT_TRUE(manager.setSlotName(9, CString(), -1));
    CMemoryWriteBuffer cleared;
    EXPECT_EQ("", takeMessage(manager.writeSlotNames(cleared)));
    EXPECT_EQ(ByteWriter().i32(0).bytes, takeBytes(cleared));

    // A write error ends the list and comes back with location lines.
    EXPECT_TRUE(manager.setSlotName(0, CString("1: D (Main)"), 3));
    // The count takes 4 of the 6 bytes; a further int32 would bring the total to 8, so that write
    // is refused and the message says 4.
    CFailingOutput full(6);
    CErrorTrace* chain = manager.writeSlotNames(full);
    ASSERT_NE(nullptr, chain);
    EXPECT_GE(chain->count(), 2);
    EXPECT_EQ("Test stream full after 4 bytes.", takeMessage(chain));
    EXPECT_TRUE(manager.setSlotName(0, CString(), -1)) << "the manager lock was left";
}

TEST(CAudioVizSlotManager, TheProcessManagerIsOneAndCountsCollectorsFromOne)
{
    // The process manager can outlive a single test, so an earlier one is released first;
    // otherwise the ids might not start at 1.
    CAudioVizSlotManager::releaseProcessManager();
    int32_t first = 0;
    int32_t second = 0;
    CAudioVizSlotManager* manager = CAudioVizSlotManager::attachCollector(first);
    EXPECT_EQ(manager, CAudioVizSlotManager::attachCollector(second));
    EXPECT_EQ(1, first);
    EXPECT_EQ(2, second);
    CAudioVizSlotManager::releaseProcessManager();
}

// One holder posting while readers read and editors register listeners and names, all at once:
// every reader receives every record exactly once, in order, and a record read by all its
// expected readers is gone.
TEST(CAudioVizSlotManager, ThreadsPostReadListenAndNameAtOnce)
{
    CAudioVizSlotManager manager;
    CAudioVizSlot& slot = *manager.claimSlot(12, 1);
    constexpr int kReaders = 3;
    constexpr int kRecords = 3000;
    std::atomic<bool> posted{false};
    // Sized before the threads start; each reader then touches only its own element, so no lock is
    // needed.
    std::vector<std::vector<double>> seen(kReaders);

    std::thread holder([&] {
        for (int i = 0; i < kRecords; ++i)
            post(slot, "m", i, 0.0, kReaders);
        // Set after the last post, so a reader that sees true knows that all 3000 records have
        // been posted.
        posted = true;
    });
    std::vector<std::thread> readers;
    for (int r = 0; r < kReaders; ++r) {
        readers.emplace_back([&, r] {
            CCollectingReader reader;
            for (;;) {
                // Has to be read before the walk. A reader that sees true then makes one more walk
                // over a finished set and stops; tested after the walk, the flag could turn true
                // for records posted in between, and those would be missed.
                const bool last = posted;
                std::vector<double> batch = reader.read(slot, "m", 100 + r);
                // A batch comes newest first; the reader's history is kept oldest first.
                seen[r].insert(seen[r].end(), batch.rbegin(), batch.rend());
                if (last)
                    break;
            }
        });
    }
    std::thread editors([&] {
        for (int i = 0; i < 2000; ++i) {
            manager.listen(12, CString("m"));
            manager.unlisten(12, CString("n"));
            // The set holds one name, at 0, 1, up to 47 and then 0 again. It always differs from
            // the round before, so each call clears the old slot and names the next in one version
            // step: 2000 rounds, version 2000.
            CAudioVizSlotManager::CSlotNameMap names;
            names.findOrInsert(i % 48)->value = "moving";
            manager.setSlotNames(names, 5);
            CMemoryWriteBuffer out;
            delete manager.writeSlotNames(out);
        }
    });
    holder.join();
    for (std::thread& t : readers)
        t.join();
    editors.join();

    for (int r = 0; r < kReaders; ++r) {
        SCOPED_TRACE(r);
        // Equal size and matching order together rule out lost and repeated records.
        ASSERT_EQ(static_cast<size_t>(kRecords), seen[r].size());
        for (int i = 0; i < kRecords; ++i)
            ASSERT_EQ(i, seen[r][i]);
    }
    // Three reads per record, one from each id 100 to 102, meet the expected count.
    EXPECT_EQ(0, slot.recordCount(CString("m")));
    std::unique_ptr<CAudioVizSlot::CListenerMap> taken(slot.takePendingListeners());
    EXPECT_EQ((std::vector<std::pair<std::string, int32_t>>{{"m", 2000}, {"n", -2000}}), entries(taken.get()));
    EXPECT_EQ(2000, manager.namesVersion());
}

} // namespace
} // namespace qor::test
