// The client connector: registration with the instance's base connector, the queue of updates
// and its dispatch on the editor's thread, batches with messages that cannot run, and the answers
// to the editor's own commands.
#include "LinkTestSupport.h"

namespace qor::test {
namespace {

// The fixture adds two helpers to the shared link support: one builds a message whose effect shows
// in the client's group count, the other puts raw bytes straight into a connector's queue, past
// the base connector.
class ClientConnectorTest : public LinkTest {
protected:
    static Bytes groupCount(int32_t count) { return linkMessage("update-group-count").i32(count).bytes; }
    // The connector takes the bytes out of the buffer it is given, which is left empty. Each call
    // therefore builds a fresh buffer, and the caller's bytes can be used again.
    static void enqueue(CAudioInterfaceClientConnector* connector, const Bytes& bytes)
    {
        CByteBuffer message = bufferOf(bytes);
        connector->enqueueBaseData(message);
        EXPECT_TRUE(message.isEmpty());
    }
};

TEST_F(ClientConnectorTest, InitFindsTheBaseConnectorThroughThePluginRoot)
{
    struct Case {
        const char* what;
        bool withVariable;
        const char* path;
        std::string error;
    };
    const Case cases[] = {
        {"no variable", false, "plugin.interface-base-connector", "'PluginRootPtrVar' variable not defined!"},
        {"no such object", true, "plugin.interface-base-connectr",
         "Invalid base connector 'plugin.interface-base-connectr' specified."},
        {"object of another class", true, "plugin.interface-base",
         "Invalid base connector 'plugin.interface-base' specified."},
        {"empty path", true, "", "Invalid base connector '' specified."},
        {"the instance's base connector", true, "plugin.interface-base-connector", ""},
    };
    // Each case has an editor root of its own, so a variable or object left by one case cannot
    // help the next to succeed.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CObject* editorRoot = new CObject();
        editorRoot->initAsRoot();
        editorRoot->setNotifyServer(new CNotifyServer());
        ASSERT_EQ(nullptr, editorRoot->init());
        if (c.withVariable) {
            CAttrValue pointer;
            // The variable holds the address of the instance's root; the connector resolves its
            // path in that other tree, not in the editor's.
            pointer.setPointer(&instanceRoot);
            ASSERT_EQ(nullptr, editorRoot->setAttributeValue(CString("PluginRootPtrVar"), pointer, false));
        }
        std::string error;
        auto* connector =
            make<CAudioInterfaceClientConnectorVST>(editorRoot, "audio:interface-client-connector-vst",
                                                    "interface-client-connector", {{"base-connector", c.path}}, &error);
        EXPECT_EQ(error, c.error);
        // A failed init must leave no registration behind, so the count rises in the last case
        // alone.
        EXPECT_EQ(baseConnector->clientCount(), c.error.empty() ? 1 : 0);
        if (connector != nullptr) {
            EXPECT_EQ(connector->clientId, baseConnector->clientCounter);
        }
        CObject::destroyTree(editorRoot);
        // Destroying the editor's tree takes the registration back, which also gives the next case
        // a count that starts at zero.
        EXPECT_EQ(baseConnector->clientCount(), 0);
    }
}

TEST_F(ClientConnectorTest, UpdatesFromAnotherThreadRunOnTheEditorThreadAsOneBatchInArrivalOrder)
{
    start();
    Editor& editor = openEditor();
    editor.probe->seen.clear();
    std::thread producer([&] {
        for (int32_t count : {3, 4, 5}) {
            CByteBuffer message = bufferOf(groupCount(count));
            baseConnector->send(0, message);
        }
    });
    // After the join all three messages are in the queue, so the count below does not depend on
    // timing.
    producer.join();
    EXPECT_EQ(editor.connector->queuedCount(), 3);
    EXPECT_TRUE(editor.probe->seen.empty()); // nothing runs before the editor's thread dispatches
    ASSERT_TRUE(pumpUntil([&] { return editor.probe->seen.size() == 3; }));
    // The last value sent wins only if the batch ran in arrival order: 3, then 4, then 5.
    EXPECT_EQ(editor.client->groupCount, 5);
    pumpPending(); // the two later notifications find the queue empty
    EXPECT_EQ(editor.probe->seen.size(), 3u);
    EXPECT_EQ(editor.connector->queuedCount(), 0);
}

TEST_F(ClientConnectorTest, AMessageThatCannotRunIsDroppedWithOneLogLineAndTheBatchGoesOn)
{
    start();
    Editor& editor = openEditor();
    editor.probe->seen.clear();
    LogCapture log;
    // The whole message has 26 bytes: 4 for the name's length, 18 for the name and 4 for the
    // count. Without its last byte it has 25, so the read of the count at position 22 fails.
    Bytes cut = groupCount(9);
    cut.pop_back();
    // Messages that can run stand between and after the bad ones, so a batch that stopped at an
    // error would not reach 5. The two-byte message is too short even for the name's length, hence
    // the empty name in its log line.
    for (const Bytes& message : {groupCount(3), linkMessage("update-nothing").i32(1).bytes, groupCount(4), cut,
                                 Bytes{0x05, 0x00}, groupCount(5)})
        enqueue(editor.connector, message);
    ASSERT_TRUE(pumpUntil([&] { return editor.probe->seen.size() == 3; }));
    EXPECT_EQ(editor.client->groupCount, 5);
    ASSERT_EQ(log.lines.size(), 3u);
    EXPECT_EQ(log.lines[0], "Link update 'update-nothing' dropped: Unknown event 'update-nothing'.");
    EXPECT_EQ(log.lines[1], "Link update 'update-group-count' dropped: Premature end of memory resource while "
                            "reading (pos 22, count 4, size 25).");
    EXPECT_EQ(log.lines[2], "Link update '' dropped: Premature end of memory resource while reading (pos 0, count "
                            "4, size 2).");
}

TEST_F(ClientConnectorTest, WithoutAClientTheWholeBatchIsDropped)
{
    Editor& editor = openEditor({}, false);
    enqueue(editor.connector, groupCount(3));
    enqueue(editor.connector, groupCount(4));
    // The error is reported once for the batch, and both messages are gone from the queue
    // afterwards.
    EXPECT_EQ(takeMessage(editor.connector->onProcessBaseData()), "No client object defined.");
    EXPECT_EQ(editor.connector->queuedCount(), 0);
    // A later notification finds nothing to do.
    EXPECT_EQ(takeMessage(editor.connector->onProcessBaseData()), "");
}

TEST_F(ClientConnectorTest, SendRunsTheCommandAndReportsOnlyWhetherItRan)
{
    Editor& editor = openEditor();
    const CByteBuffer listen =
        bufferOf(linkMessage("listen-param").str("plugin.modMain.gain").i32(editor.client->clientId + 1).bytes);
    LogCapture log;
    // The same bytes are refused here and accepted after the start, so the refusal comes from the
    // instance's state and not from the message.
    EXPECT_FALSE(editor.connector->send(listen)); // the instance has not started
    start();
    EXPECT_TRUE(editor.connector->send(listen));
    EXPECT_FALSE(editor.connector->send(bufferOf(linkMessage("set-current-program").i32(99).i32(0).bytes)));
    // A refused command shows in the return value alone; the log stays empty.
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(ClientConnectorTest, TheAnswersToACommandAreHandledBeforeItsSendReturns)
{
    start();
    Editor& editor = openEditor();
    editor.probe->seen.clear();
    const CByteBuffer request = bufferOf(linkMessage("request-group-count").i32(editor.client->clientId).bytes);
    // Changed after the editor has opened, so that a count of 6 can only come from the answer to
    // this request.
    instance.groups = 6;
    EXPECT_TRUE(editor.connector->send(request));
    EXPECT_EQ(editor.client->groupCount, 6);
    EXPECT_EQ(editor.probe->seen, std::vector<std::string>{"update-group-count"});
    EXPECT_EQ(editor.connector->queuedCount(), 0);
    // Pumping afterwards shows that a notification still pending does not handle the answer a
    // second time.
    pumpPending();
    EXPECT_EQ(editor.probe->seen.size(), 1u);
}

} // namespace
} // namespace qor::test
