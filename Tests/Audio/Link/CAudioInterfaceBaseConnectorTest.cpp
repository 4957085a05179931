// The base connector: running raw messages (the gate before the instance starts, names that cannot
// be read or name nothing, trailing bytes, messages cut short), registry commands by registry
// listener id, the "registry-data" and "viz-data" answers, and delivery to client ids.
#include "LinkTestSupport.h"

namespace qor::test {
namespace {

// The fixture adds nothing to LinkTest; a type of its own only groups these tests. They feed byte
// messages through run(), which answers with the error text, empty on success, and then check the
// effect on base, on the recording instance or on the queues of the opened editors.
class BaseConnectorTest : public LinkTest {};

// The same bytes are run before start(), after it and after uninit(), so the differing answers can
// come only from the state of the instance. The refused first run must also leave no listener
// behind, or the count of 1 further down would be wrong.
TEST_F(BaseConnectorTest, CommandsFailWithoutABaseObjectAndRunOnceTheInstanceHasStarted)
{
    floatParam("plugin.modMain.gain", {{0.5}});
    const Bytes listen = linkMessage("listen-param").str("plugin.modMain.gain").i32(1).bytes;
    EXPECT_EQ(run(listen), "No base object defined.");
    EXPECT_TRUE(base->paramListeners.isEmpty());

    start();
    EXPECT_EQ(run(listen), "");
    EXPECT_EQ(base->paramListeners.count(), 1);

    // The interface base's uninit takes it away again.
    base->uninit();
    EXPECT_EQ(run(listen), "No base object defined.");
}

TEST_F(BaseConnectorTest, MessagesAreReadByTheirNameAndOnlyAsFarAsTheirArguments)
{
    start();
    floatParam("plugin.modMain.gain", {{0.5}});
    struct Case {
        const char* what;
        Bytes message;
        std::string error;
        int listeners; // parameter listeners afterwards
    };
    // Layout: int32 12 and "listen-param" (16 bytes), int32 19 and the parameter name (23 bytes),
    // then the int32 listener id, 43 bytes in all. Without its last byte the message has 42, and
    // reading the id at position 39 fails.
    const Bytes listen = linkMessage("listen-param").str("plugin.modMain.gain").i32(7).bytes;
    Bytes trailing = listen;
    // The five extra bytes must be neither an error nor the start of a second command.
    trailing.insert(trailing.end(), {0xDE, 0xAD, 0xBE, 0xEF, 0x01});
    Bytes cut = listen;
    cut.pop_back();
    // The cases share one base, so the listener count carries over from case to case. The only
    // message that adds a listener therefore comes last; any earlier one that did would break the
    // zeros after it. The 61441 case holds nothing but its length field, which shows that the
    // limit is checked before the bytes available.
    const Case cases[] = {
        {"empty", {}, "Premature end of memory resource while reading (pos 0, count 4, size 0).", 0},
        {"three bytes",
         {0x0C, 0x00, 0x00},
         "Premature end of memory resource while reading (pos 0, count 4, size 3).",
         0},
        {"name longer than the message", ByteWriter().i32(12).raw({'l', 'i', 's'}).bytes,
         "Premature end of memory resource while reading (pos 4, count 12, size 7).", 0},
        {"name above 61440 bytes", ByteWriter().i32(61441).bytes, "String length 61441 too long in readString().", 0},
        {"no such command", linkMessage("listen-params").str("plugin.modMain.gain").i32(7).bytes,
         "Unknown event 'listen-params'.", 0},
        {"last argument cut short", cut, "Premature end of memory resource while reading (pos 39, count 4, size 42).",
         0},
        {"release-child-bridged", linkMessage("release-child-bridged").bytes, "", 0},
        {"trailing bytes", trailing, "", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh capture for each case, so that the line logged for the unknown command is not
        // counted again in the cases after it.
        LogCapture log;
        EXPECT_EQ(run(c.message), c.error);
        EXPECT_EQ(base->paramListeners.count(), c.listeners);
        // Only a name that names no command is worth a line in the log.
        EXPECT_EQ(log.lines.size(), std::string(c.what) == "no such command" ? 1u : 0u);
    }
}

TEST_F(BaseConnectorTest, ACommandWithoutArgumentsIsItsNameAlone)
{
    start();
    const Bytes message = linkMessage("import-channel-labels").bytes;
    // 21 as int32, then "import-channel-labels".
    const Bytes expected = {0x15, 0x00, 0x00, 0x00, 0x69, 0x6D, 0x70, 0x6F, 0x72, 0x74, 0x2D, 0x63, 0x68,
                            0x61, 0x6E, 0x6E, 0x65, 0x6C, 0x2D, 0x6C, 0x61, 0x62, 0x65, 0x6C, 0x73};
    EXPECT_EQ(message, expected);
    EXPECT_EQ(run(message), "");
    EXPECT_EQ(instance.imports, 1);
}

TEST_F(BaseConnectorTest, RegistryCommandsNameTheirRegistryByAListenedRegistryId)
{
    start();
    // Each message carries only the registry listener id: the registry lookup fails before any
    // further argument is read.
    for (const char* command :
         {"set-current-program", "rename-preset", "activate-factory-preset", "activate-preset", "set-default-preset",
          "activate-default-preset", "exchange-shadow-preset", "update-shadow-preset"}) {
        SCOPED_TRACE(command);
        EXPECT_EQ(run(linkMessage(command).i32(65537).bytes), "No param registry object '65537' found.");
    }
    // The requests read all their arguments first.
    EXPECT_EQ(run(linkMessage("request-preset").i32(-3).i32(1).i32(0).i32(0).i32(-1).bytes),
              "No param registry object '-3' found.");
    // The name takes 4 + 12 bytes and the id 4, so the next argument would start at position 20,
    // the end of the message. The read error wins over the unknown id -3, which proves the order
    // of the two steps.
    EXPECT_EQ(run(linkMessage("request-bank").i32(-3).bytes),
              "Premature end of memory resource while reading (pos 20, count 4, size 20).");

    // A name that is no registry leaves a listener without registry: the commands still fail.
    EXPECT_EQ(run(linkMessage("listen-registry").str("plugin.nothing").i32(65537).bytes), "");
    EXPECT_EQ(run(linkMessage("set-current-program").i32(65537).i32(0).bytes),
              "No param registry object '65537' found.");
}

TEST_F(BaseConnectorTest, PresetAndBankRequestsAnswerTheClientOfTheListenerId)
{
    CAudioParamRegistry* registry = makeMaster({"4934:First", "4934:Second"});
    ASSERT_NE(nullptr, registry);
    start();
    // The first editor is there to catch an answer sent to the wrong client; it also makes the
    // second editor client 1.
    Editor& first = openEditor();
    Editor& second = openEditor();
    RecordingRegistryListener listener;
    int32_t id = 0;
    second.client->listenRegistry(CString("plugin.param-registry"), &listener, id);
    // 65537 is 1 * 65536 + 1: client 1, first listener. The requests below carry no other hint of
    // who asked, so the answer finds its client through this id.
    ASSERT_EQ(id, 65537);
    // Listening already reports the registry's lists; they are cleared so that only the two
    // answers are counted below.
    listener.events.clear();

    // The registry has presets 0 and 1, so 5 is refused with an error and nothing is queued for
    // request 77. That is why two answers, not three, are expected.
    EXPECT_EQ(run(linkMessage("request-preset").i32(id).i32(77).i32(1).i32(5).i32(-1).bytes),
              "Invalid preset index 5 specified.");
    EXPECT_EQ(run(linkMessage("request-bank").i32(id).i32(78).i32(1).bytes), "");
    EXPECT_EQ(run(linkMessage("request-preset").i32(id).i32(79).i32(1).i32(1).i32(-1).bytes), "");
    // Nothing is dispatched inside a message run from outside a client; the answers wait for the
    // editor's thread.
    const std::vector<Bytes> queued = queuedMessages(second.connector);
    ASSERT_EQ(commandsOf(queued), (std::vector<std::string>{"registry-data", "registry-data"}));
    // Only the start is compared: name, listener id, request number 79 and the 1 that was sent
    // along. The preset data after it is checked through the listener's event.
    const Bytes head = linkMessage("registry-data").i32(id).i32(79).i32(1).bytes;
    EXPECT_TRUE(std::equal(head.begin(), head.end(), queued[1].begin()));
    EXPECT_TRUE(queuedMessages(first.connector).empty());

    ASSERT_TRUE(pumpUntil([&] { return listener.events.size() == 2; }));
    EXPECT_EQ(listener.events, (std::vector<std::string>{"bank 78 2", "preset 79 4934:Second"}));
}

TEST_F(BaseConnectorTest, SendToAllCopiesForEveryClientButTheLastWhichTakesTheBytes)
{
    start();
    Editor& a = openEditor({}, false);
    Editor& b = openEditor({}, false);
    Editor& c = openEditor({}, false);
    ASSERT_EQ(a.connector->clientId, 0);
    ASSERT_EQ(b.connector->clientId, 1);
    ASSERT_EQ(c.connector->clientId, 2);

    // 32 is the largest size kept inside the buffer object, 33 the first that needs a heap block,
    // and 200 lies well beyond the limit.
    for (int size : {32, 33, 200}) {
        SCOPED_TRACE(size);
        Bytes bytes(static_cast<size_t>(size));
        for (int i = 0; i < size; ++i)
            bytes[static_cast<size_t>(i)] = static_cast<uint8_t>(i * 7);
        CByteBuffer message = bufferOf(bytes);
        // Taken before the send, which leaves the message empty and its data pointer null.
        const uint8_t* original = message.data();
        baseConnector->send(link::kAllClients, message);
        EXPECT_TRUE(message.isEmpty());
        EXPECT_EQ(message.data(), nullptr);
        for (Editor* editor : {&a, &b, &c})
            EXPECT_EQ(queuedMessages(editor->connector), std::vector<Bytes>{bytes});
        // Above 32 bytes the last client holds the caller's own block, the others copies.
        const bool heap = size > CByteBuffer::kInlineBytes;
        EXPECT_NE(a.connector->queue->at(0)->data(), original);
        EXPECT_NE(b.connector->queue->at(0)->data(), original);
        EXPECT_EQ(c.connector->queue->at(0)->data() == original, heap);
        // Drops the queue under its lock so that the next size starts from nothing and finds its
        // own message at index 0. The next send has to cope with a null queue.
        for (Editor* editor : {&a, &b, &c}) {
            CCriticalSection::CScope scope(editor->connector->queueLock);
            delete editor->connector->queue;
            editor->connector->queue = nullptr;
        }
    }
}

TEST_F(BaseConnectorTest, ClientIdsAreNeverReusedAndMessagesForAbsentClientsAreDropped)
{
    start();
    Editor& a = openEditor({}, false);
    Editor& b = openEditor({}, false);
    // Takes id 2, so 3 is the next id to be given out and belongs to nobody yet.
    openEditor({}, false);
    const Bytes bytes = linkMessage("clear-client").bytes;

    CByteBuffer toThree = bufferOf(bytes);
    baseConnector->send(3, toThree);
    EXPECT_EQ(bytesOf(toThree), bytes); // nobody took it
    for (const Editor& editor : editors)
        EXPECT_TRUE(queuedMessages(editor.connector).empty());

    closeEditor(b);
    EXPECT_EQ(baseConnector->clientCount(), 2);
    // Id 1 was valid until the close above; the send must treat it like an id never given out and
    // leave the bytes with the caller.
    CByteBuffer toOne = bufferOf(bytes);
    baseConnector->send(1, toOne);
    EXPECT_EQ(bytesOf(toOne), bytes);

    Editor& d = openEditor({}, false);
    // The new editor gets 3 although 1 is free again, so a late message for the closed client
    // cannot reach a newcomer.
    EXPECT_EQ(d.connector->clientId, 3);
    CByteBuffer toThreeAgain = bufferOf(bytes);
    baseConnector->send(3, toThreeAgain);
    EXPECT_TRUE(toThreeAgain.isEmpty());
    // Exactly one message: the one sent to 3 before this client existed was not kept for it.
    EXPECT_EQ(queuedMessages(d.connector), std::vector<Bytes>{bytes});
    EXPECT_TRUE(queuedMessages(a.connector).empty());

    // With no client registered a message to everybody stays with the caller.
    while (!editors.empty())
        closeEditor(editors.back());
    CByteBuffer toAll = bufferOf(bytes);
    baseConnector->send(link::kAllClients, toAll);
    EXPECT_EQ(bytesOf(toAll), bytes);
}

TEST_F(BaseConnectorTest, AChangeCutShortChangesNothing)
{
    start();
    CAudioParam* gain = floatParam("plugin.modMain.gain", {{0.5}});
    ASSERT_EQ(run(linkMessage("listen-param").str("plugin.modMain.gain").i32(1).bytes), "");
    CMemoryWriteBuffer change;
    ASSERT_EQ(nullptr, makeChange(0, 0, {0.25}, gain->info.format).write(change));
    // Listener id 1, then undo data id -1, which puts the change outside any transaction, then the
    // change itself.
    const Bytes whole = linkMessage("change-param").i32(1).i32(-1).append(takeBytes(change)).bytes;
    const Bytes cut(whole.begin(), whole.end() - 1);
    // The message lacks one byte at the very end, so the value must stay 0.5 even though the
    // listener id and most of the change could be read. A change is applied only once it has been
    // read completely.
    EXPECT_NE(run(cut), "");
    EXPECT_EQ(gain->currentValue(0, 0), 0.5);
    EXPECT_EQ(run(whole), "");
    EXPECT_EQ(gain->currentValue(0, 0), 0.25);
}

TEST_F(BaseConnectorTest, VisualisationDataGoesToTheRequestingClientOnly)
{
    start();
    Editor& a = openEditor();
    Editor& b = openEditor();
    Editor& c = openEditor();
    // One recorder for each client, so an answer delivered to a wrong client shows up in that
    // client's recorder.
    RecordingVizProcessor processors[3];
    a.client->vizProcessor = &processors[0];
    b.client->vizProcessor = &processors[1];
    c.client->vizProcessor = &processors[2];
    c.client->requestVizData();
    // The answer to the client's own request is handled before the request returns.
    EXPECT_TRUE(processors[0].vizData.empty());
    EXPECT_TRUE(processors[1].vizData.empty());
    ASSERT_EQ(processors[2].vizData.size(), 1u);
    EXPECT_EQ(processors[2].vizData[0].size(), 12u); // clock and end marker: nothing pending
    c.client->requestExportSlotNames();
    ASSERT_EQ(processors[2].slotNames.size(), 1u);
    // With no slot names to report, the answer is a single int32 0, not an empty buffer.
    EXPECT_EQ(processors[2].slotNames[0], ByteWriter().i32(0).bytes);
    // The processors are locals of this test while the editors belong to the fixture, so the
    // clients must let go of the pointers before the array is destroyed.
    for (Editor* editor : {&a, &b, &c})
        editor->client->vizProcessor = nullptr;
}

} // namespace
} // namespace qor::test
