// The link vocabulary: every one of the 30 commands as the interface client writes it and the base
// connector reads it (to its last byte), every one of the 12 updates as the audio side writes it
// and the client side reads it, and a few messages against bytes derived by hand.
#include "LinkTestSupport.h"

#include <functional>
#include <set>

namespace qor::test {
namespace {

// Parameter path that all three tests listen to. SetUp creates the parameter under this name
// before start(), and the expected listen-param message spells it out as text.
const char kGain[] = "plugin.modMain.gain";

// Serialises a change with its own write(), so a row that embeds these bytes checks where the
// change sits in the message, not the layout of the change itself. That layout is pinned by the
// hand-derived bytes in the last test.
Bytes changeBytes(const CAudioParamChange& change)
{
    CMemoryWriteBuffer out;
    EXPECT_EQ(nullptr, change.write(out));
    return takeBytes(out);
}

// Does the same for a preset through save(). Rows built on it prove that the preset follows the
// leading int32 arguments intact, but say nothing about the preset's own format.
Bytes presetBytes(const CAudioPreset& preset)
{
    CMemoryWriteBuffer out;
    EXPECT_EQ(nullptr, preset.save(out));
    return takeBytes(out);
}

// Fixture with one registry of two presets and one float parameter, both made before start(). The
// update-registry row counts on exactly these presets in this order: it expects the count 2, then
// "4934:Init" and "4934:Wide". A failed registry assertion ends SetUp and gtest then skips the
// test body.
class LinkMessagesTest : public LinkTest {
protected:
    void SetUp() override
    {
        LinkTest::SetUp();
        registry = makeMaster({"4934:Init", "4934:Wide"});
        ASSERT_NE(nullptr, registry);
        gain = floatParam(kGain, {{0.5}});
        start();
    }
    // Both pointers are set in SetUp and not deleted by this fixture.
    CAudioParamRegistry* registry = nullptr;
    CAudioParam* gain = nullptr;
};

// Each row makes one client call, and the recording connector keeps the bytes sent, whether the
// command ran and how many bytes its reader consumed. Five start-up messages and 25 rows make up
// the 30 commands.
TEST_F(LinkMessagesTest, EveryCommandIsWrittenByTheClientAndReadToItsEndByTheBaseConnector)
{
    Editor& editor = openEditor({}, true, Transport::recording);
    CAudioInterfaceClient* client = editor.client;
    CRecordingClientConnector* connector = recorder(editor);
    RecordingParamListener listener;
    RecordingRegistryListener registryListener;
    // A change refers to its values by pointer, so this vector has to outlive every use of the
    // change.
    const std::vector<double> values{0.25};
    const CAudioParamChange change = makeChange(0, 0, values, gain->info.format);
    CAudioPreset preset;
    preset.name = "4934:Mine";
    int32_t registryId = 0;

    // Here expected is the whole message, compared byte for byte.
    struct Row {
        std::function<void()> call;
        Bytes expected;
    };
    // The order of the rows matters, because ids given out by early rows are used by later ones.
    // Listener 1, registry 1 and transaction 1 come from the first three rows, so the two unlisten
    // rows for the parameter and the registry stand last. The remove-undo-data row first creates a
    // transaction of its own, which gets id 2, and therefore sends two messages.
    const Row rows[] = {
        {[&] { client->listenParam(CString(kGain), &listener); }, linkMessage("listen-param").str(kGain).i32(1).bytes},
        {[&] { client->listenRegistry(CString("plugin.param-registry"), &registryListener, registryId); },
         linkMessage("listen-registry").str("plugin.param-registry").i32(1).bytes},
        {[&] { client->createUndoData(CString("Gain"), true, 9); },
         linkMessage("create-undo-data").i32(1).str("Gain").i32(1).i32(9).bytes},
        {[&] { client->changeParam(1, change, 1); },
         linkMessage("change-param").i32(1).i32(1).append(changeBytes(change)).bytes},
        {[&] { client->resetParam(1, -1, -1, 1, true); },
         linkMessage("reset-param").i32(1).i32(-1).i32(-1).i32(1).i32(1).bytes},
        {[&] { client->submitUndoData(1, CString("Gain reset")); },
         linkMessage("submit-undo-data").i32(1).str("Gain reset").bytes},
        {[&] { client->removeUndoData(client->createUndoData(g_emptyString, false, -1)); },
         linkMessage("remove-undo-data").i32(2).bytes},
        {[&] { client->setUndoHistoryPos(0); }, linkMessage("set-undo-history-pos").i32(0).bytes},
        {[&] { client->setCurrentProgram(1, 1); }, linkMessage("set-current-program").i32(1).i32(1).bytes},
        {[&] { client->renamePreset(1, 0, CString("Dry")); },
         linkMessage("rename-preset").i32(1).i32(0).str("Dry").bytes},
        {[&] { client->activateFactoryPreset(1, 1); }, linkMessage("activate-factory-preset").i32(1).i32(1).bytes},
        {[&] { EXPECT_TRUE(client->activatePreset(1, preset, -1)); },
         linkMessage("activate-preset").i32(1).i32(-1).append(presetBytes(preset)).bytes},
        {[&] { client->requestPreset(1, 5, true, 0, -1); },
         linkMessage("request-preset").i32(1).i32(5).i32(1).i32(0).i32(-1).bytes},
        {[&] { client->requestBank(1, 6, false); }, linkMessage("request-bank").i32(1).i32(6).i32(0).bytes},
        {[&] { client->setDefaultPreset(1, preset); },
         linkMessage("set-default-preset").i32(1).append(presetBytes(preset)).bytes},
        {[&] { client->activateDefaultPreset(1); }, linkMessage("activate-default-preset").i32(1).bytes},
        {[&] { client->updateShadowPreset(1); }, linkMessage("update-shadow-preset").i32(1).bytes},
        {[&] { client->exchangeShadowPreset(1); }, linkMessage("exchange-shadow-preset").i32(1).bytes},
        {[&] { client->listenViz(-1, CString("meter")); }, linkMessage("listen-viz").i32(-1).str("meter").i32(1).bytes},
        {[&] { client->unlistenViz(1); }, linkMessage("unlisten-viz").i32(1).bytes},
        {[&] { client->requestVizData(); }, linkMessage("request-viz-data").i32(0).bytes},
        {[&] { client->requestExportSlotNames(); }, linkMessage("request-export-slot-names").i32(0).bytes},
        {[&] { EXPECT_EQ(nullptr, client->runEvent(CString("import-channel-labels"))); },
         linkMessage("import-channel-labels").bytes},
        {[&] { client->unlistenParam(1); }, linkMessage("unlisten-param").i32(1).bytes},
        {[&] { client->unlistenRegistry(1); }, linkMessage("unlisten-registry").i32(1).bytes},
    };
    // The client's start-up wrote the four count requests and the history request.
    std::set<std::string> covered;
    // Copied before the rows run, since sent keeps growing with each call.
    const std::vector<Bytes> startUp = connector->sent;
    const std::vector<Bytes> expectedStartUp = {
        linkMessage("request-internal-channel-count").i32(0).bytes, linkMessage("request-group-count").i32(0).bytes,
        linkMessage("request-io-channel-counts").i32(0).bytes,      linkMessage("request-sample-rate").i32(0).bytes,
        linkMessage("request-undo-history").i32(0).bytes,
    };
    // Comparing the whole lists fixes the order and number of the start-up requests as well as
    // their bytes.
    EXPECT_EQ(startUp, expectedStartUp);
    for (size_t i = 0; i < startUp.size(); ++i) {
        EXPECT_TRUE(connector->ran[i]);
        // A reader that skips an argument would still run, so the consumed count is checked too.
        // For request-group-count it must be 27: 4 bytes of name length, 19 of name and 4 for the
        // int32 argument.
        EXPECT_EQ(connector->consumed[i], startUp[i].size());
        covered.insert(commandOf(startUp[i]));
    }

    for (const Row& row : rows) {
        const std::string command = commandOf(row.expected);
        SCOPED_TRACE(command);
        const size_t before = connector->sent.size();
        row.call();
        // Without this check, a call that sent nothing would be compared with the message of the
        // row before it.
        ASSERT_GT(connector->sent.size(), before);
        // The last message is the one under test; remove-undo-data is preceded by the
        // create-undo-data it needs.
        const size_t last = connector->sent.size() - 1;
        EXPECT_EQ(connector->sent[last], row.expected);
        EXPECT_TRUE(connector->ran[last]);
        EXPECT_EQ(connector->consumed[last], row.expected.size());
        covered.insert(command);
    }
    std::set<std::string> vocabulary;
    for (const CString* name : link::kEditorCommands)
        vocabulary.insert(text8(*name));
    // Set equality works both ways: a command added to the list without a row fails here, and so
    // does a row whose command is not in the list.
    EXPECT_EQ(covered, vocabulary);
    // The import command carries no arguments, so its effect on the instance is counted as well;
    // exactly one row triggers it.
    EXPECT_EQ(instance.imports, 1);
}

// Each row triggers one update on the audio side, inspects its bytes while it is still queued,
// then pumps until the client has delivered it to a listener, the probe or the processor.
TEST_F(LinkMessagesTest, EveryUpdateIsWrittenByTheAudioSideAndReadByTheClient)
{
    Editor& editor = openEditor();
    RecordingParamListener listener;
    RecordingRegistryListener registryListener;
    RecordingVizProcessor processor;
    CAudioInterfaceClient* client = editor.client;
    client->vizProcessor = &processor;
    // The rows address listener 1, so the test stops if another id is given out.
    ASSERT_EQ(client->listenParam(CString(kGain), &listener), 1);
    int32_t registryId = 0;
    client->listenRegistry(CString("plugin.param-registry"), &registryListener, registryId);
    // Listening can itself produce events. The records are emptied so that conditions such as
    // infos == 1 count only what a row causes.
    editor.probe->seen.clear();
    listener.infos = 0;
    listener.changes.clear();
    registryListener.events.clear();

    const std::vector<double> values{0.75};
    const CAudioParamChange change = makeChange(0, 0, values, gain->info.format);
    auto lastSeen = [&](const char* event) {
        return !editor.probe->seen.empty() && editor.probe->seen.back() == event;
    };
    CMemoryWriteBuffer info;
    ASSERT_EQ(nullptr, gain->info.save(info));
    CAudioPreset first;
    first.name = "4934:Init";

    // The received condition is polled after the byte check and tells whether the client passed
    // the update on.
    struct Row {
        std::function<void()> trigger;
        Bytes expected; // the head of the message: every byte when it holds the whole message
        std::function<bool()> received;
    };
    // Two rows, registry-data and viz-data, get their update as the reply to a command run on the
    // audio side; the others call the sender or change the parameter. For registry-data only the
    // head is listed, and the preset behind it is checked through the name in the listener's
    // event.
    const Row rows[] = {
        {[&] { base->sendUndoHistory(0); },
         linkMessage("update-undo-history").i32(0).i32(1).str("Undo history start").bytes,
         [&] { return labels(client) == std::vector<std::string>{"Undo history start"}; }},
        {[&] { base->sendParamInfo(1, gain->info, nullptr); },
         linkMessage("update-param-info").i32(1).append(takeBytes(info)).bytes, [&] { return listener.infos == 1; }},
        {[&] { gain->setValues(change, nullptr, CAudioParamChangeContext()); },
         linkMessage("update-param").i32(1).append(changeBytes(change)).bytes,
         [&] { return !listener.changes.empty() && listener.changes.back().values == values; }},
        {[&] { base->sendRegistryUpdate(1, false); },
         linkMessage("update-registry").i32(1).i32(0).str("4934").i32(0).i32(2).str("4934:Init").str("4934:Wide").bytes,
         [&] { return registryListener.events.size() == 1; }},
        {[&] { base->sendClearClient(); }, linkMessage("clear-client").bytes, [&] { return lastSeen("clear"); }},
        {[&] { base->sendInternalChannelCount(0); }, linkMessage("update-internal-channel-count").i32(4).bytes,
         [&] { return lastSeen("update-internal-channel-count"); }},
        {[&] { base->sendGroupCount(0); }, linkMessage("update-group-count").i32(8).bytes,
         [&] { return lastSeen("update-group-count"); }},
        {[&] { base->sendIOChannelCounts(0); }, linkMessage("update-io-channel-counts").i32(2).i32(2).i32(0).bytes,
         [&] { return lastSeen("update-io-channel-counts"); }},
        {[&] { base->sendSampleRate(0); }, linkMessage("update-sample-rate").f64(48000.0).bytes,
         [&] { return lastSeen("update-sample-rate"); }},
        {[&] { EXPECT_EQ(run(linkMessage("request-preset").i32(1).i32(42).i32(1).i32(0).i32(-1).bytes), ""); },
         linkMessage("registry-data").i32(1).i32(42).i32(1).bytes,
         [&] { return !registryListener.events.empty() && registryListener.events.back() == "preset 42 4934:Init"; }},
        {[&] { EXPECT_EQ(run(linkMessage("request-viz-data").i32(0).bytes), ""); },
         linkMessage("viz-data").f64(0.0).i32(0).bytes, [&] { return processor.vizData.size() == 1; }},
        {[&] { base->sendExportSlotNames(0); }, linkMessage("export-slot-names").i32(0).bytes,
         [&] { return processor.slotNames.size() == 1; }},
    };
    std::set<std::string> covered;
    for (const Row& row : rows) {
        const std::string command = commandOf(row.expected);
        SCOPED_TRACE(command);
        row.trigger();
        // Read before pumping, because delivery empties the queue. The wait at the end of each row
        // leaves it empty for the next, which is what makes a count of exactly one meaningful.
        const std::vector<Bytes> queued = queuedMessages(editor.connector);
        ASSERT_EQ(queued.size(), 1u);
        // The comparison below reads expected.size() bytes from the queued message, so a shorter
        // one has to stop the test first.
        ASSERT_GE(queued[0].size(), row.expected.size());
        EXPECT_TRUE(std::equal(row.expected.begin(), row.expected.end(), queued[0].begin()));
        EXPECT_TRUE(command == "registry-data" || queued[0].size() == row.expected.size());
        // Waits for both conditions: an empty queue alone would not show that the client
        // understood the message.
        EXPECT_TRUE(pumpUntil([&] { return editor.connector->queuedCount() == 0 && row.received(); }));
        covered.insert(command);
    }
    std::set<std::string> vocabulary;
    for (const CString* name : link::kUpdates)
        vocabulary.insert(text8(*name));
    EXPECT_EQ(covered, vocabulary);
    // The processor is a local of this test, so the client must let go of it before it goes out of
    // scope.
    client->vizProcessor = nullptr;
    closeEditors();
}

// Uses literal bytes instead of linkMessage and the product's serialisers, so an error shared by
// writer and helper cannot cancel out.
TEST_F(LinkMessagesTest, MessagesAgainstBytesDerivedByHand)
{
    // This reference is read again after the second openEditor, so opening another editor must not
    // move the first.
    Editor& editor = openEditor({}, true, Transport::recording);
    openEditor({}, true, Transport::recording);
    CAudioInterfaceClient* second = editors.back().client;
    // The client id forms the upper 16 bits of the ids below: 1 * 65536 + 1 = 65537. The first
    // client's ids in the other tests start at plain 1.
    ASSERT_EQ(second->clientId, 1);
    RecordingParamListener listener;
    second->listenParam(CString(kGain), &listener);

    // Client 1's first transaction: id 65537 = 0x00010001, label "Knob", mergeable, merge id -1.
    second->createUndoData(CString("Knob"), true, -1);
    // Integers are little-endian int32 and a text is its length followed by its characters,
    // without a terminator. The name length is 0x10 = 16, the flag takes a full int32, and the
    // total is 4 + 16 + 4 + 4 + 4 + 4 + 4 = 40 bytes.
    const Bytes create = {0x10, 0x00, 0x00, 0x00, 'c',  'r',  'e',  'a',  't',  'e',  '-',  'u',  'n',  'd',
                          'o',  '-',  'd',  'a',  't',  'a',  0x01, 0x00, 0x01, 0x00, 0x04, 0x00, 0x00, 0x00,
                          'K',  'n',  'o',  'b',  0x01, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(recorder(editors.back())->sent.back(), create);

    // A change of group 2, element 0 to 1.0 (element size 1, float data, version 1) under
    // listener 65537 without a transaction: 9 int32 of the change, then the double.
    const std::vector<double> one{1.0};
    CAudioParamFormat format = gain->info.format;
    // The format version is written into the message, so the literal bytes hold only for version
    // 1.
    ASSERT_EQ(format.version, 1);
    second->changeParam(65537, makeChange(2, 0, one, format), -1);
    // In all 68 bytes: 16 for the name with its length, 8 for the two ids, 36 for the nine int32
    // of the change and 8 for the double, whose low byte comes first.
    const Bytes changeParam = {
        0x0C, 0x00, 0x00, 0x00, 'c',  'h',  'a',  'n',  'g',  'e',  '-',  'p',
        'a',  'r',  'a',  'm',  0x01, 0x00, 0x01, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, // listener, undo id -1
        0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, // group, first, count
        0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // replace-rest, size, type
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, // flags, version
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF0, 0x3F,                         // 1.0
    };
    EXPECT_EQ(recorder(editors.back())->sent.back(), changeParam);

    // Updates: 48000 Hz is 0x40E7700000000000.
    base->sendSampleRate(0);
    // Takes no client id and reaches both editors, while sendSampleRate(0) above goes to client 0
    // only. The two queue checks below rest on that difference.
    base->sendClearClient();
    const Bytes sampleRate = {0x12, 0x00, 0x00, 0x00, 'u', 'p', 'd', 'a',  't',  'e',  '-',  's',  'a',  'm',  'p',
                              'l',  'e',  '-',  'r',  'a', 't', 'e', 0x00, 0x00, 0x00, 0x00, 0x00, 0x70, 0xE7, 0x40};
    const Bytes clear = {0x0C, 0x00, 0x00, 0x00, 'c', 'l', 'e', 'a', 'r', '-', 'c', 'l', 'i', 'e', 'n', 't'};
    EXPECT_EQ(queuedMessages(editor.connector), (std::vector<Bytes>{sampleRate, clear}));
    EXPECT_EQ(queuedMessages(editors.back().connector), std::vector<Bytes>{clear});
    // Closes the editors while the listener registered with the second client is still in scope.
    closeEditors();
}

} // namespace
} // namespace qor::test
