// The interface client: start-up, the ids it makes (and how they wrap), unlisten, group names,
// preset activation, the updates it reads (also when they are cut short), its shut-down, the edits
// that wait while editor code is under way, and an entry of the history chosen behind them.
#include "LinkTestSupport.h"

#include "Core/CEntryScope.h"
#include "Core/CHostCallScope.h"

#include <cctype>
#include <ostream>
#include <string>
#include <vector>

namespace qor::test {
namespace {

// Nothing is defined under this path until a test calls defineFrom, which lets the tests open
// editors before and after the definition.
const char kGroupNames[] = "plugin.modMain.io-params.group-names";

// The fixture feeds updates to an editor as raw bytes, so a test can send what the audio side
// would not, such as a message cut short.
class InterfaceClientTest : public LinkTest {
protected:
    static void enqueue(const Editor& editor, const Bytes& bytes)
    {
        CByteBuffer message = bufferOf(bytes);
        editor.connector->enqueueBaseData(message);
    }
    // Enqueues an update and lets the editor's thread handle it.
    static void deliver(const Editor& editor, const Bytes& bytes)
    {
        enqueue(editor, bytes);
        // The pump runs the handlers on this thread, so once the queue is seen empty the update
        // has had its effect. A failed assertion here returns from the helper, not from the test
        // that called it.
        ASSERT_TRUE(pumpUntil([&] { return editor.connector->queuedCount() == 0; }));
    }
};

TEST_F(InterfaceClientTest, InitAsksTheStartedInstanceForItsConfigurationAndHistory)
{
    // The instance starts before the editor opens; otherwise the requests made in the client's
    // init would bring no values, as the next test shows.
    start();
    Editor& editor = openEditor();
    CAudioInterfaceClient* client = editor.client;
    EXPECT_EQ(client->internalChannelCount, 4);
    EXPECT_EQ(client->groupCount, 8);
    EXPECT_EQ(client->inputChannelCount, 2);
    EXPECT_EQ(client->outputChannelCount, 2);
    EXPECT_EQ(client->apartInputCount, 0);
    EXPECT_EQ(client->sampleRate, 48000.0);
    EXPECT_EQ(labels(client), std::vector<std::string>{"Undo history start"});
    EXPECT_EQ(client->undoPosition, 0);
    // The order matters as much as the contents: one event for each kind of configuration, with
    // the history last.
    EXPECT_EQ(editor.probe->seen,
              (std::vector<std::string>{"update-internal-channel-count", "update-group-count",
                                        "update-io-channel-counts", "update-sample-rate", "undo-history-changed"}));
}

TEST_F(InterfaceClientTest, AnEditorOpenedBeforeTheStartKeepsItsDefaultsUntilTheInstanceTellsIt)
{
    Editor& editor = openEditor();
    CAudioInterfaceClient* client = editor.client;
    EXPECT_EQ(client->internalChannelCount, 2);
    EXPECT_EQ(client->groupCount, 2);
    EXPECT_EQ(client->inputChannelCount, 2);
    EXPECT_EQ(client->outputChannelCount, 2);
    EXPECT_EQ(client->sampleRate, 44100.0);
    EXPECT_TRUE(client->undoLabels.isEmpty());
    EXPECT_TRUE(editor.probe->seen.empty());

    // The instance's start and configuration as the instance announces them.
    start();
    base->sendClearClient();
    // One input differs from the client's default of 2, so the check below can tell an update from
    // a value that was never touched.
    instance.inputs = 1;
    base->sendIOChannelCounts(link::kAllClients);
    base->sendSampleRate(link::kAllClients);
    ASSERT_TRUE(pumpUntil([&] { return editor.probe->seen.size() == 3; }));
    EXPECT_EQ(editor.probe->seen,
              (std::vector<std::string>{"clear", "update-io-channel-counts", "update-sample-rate"}));
    EXPECT_EQ(client->inputChannelCount, 1);
    EXPECT_EQ(client->sampleRate, 48000.0);
    EXPECT_EQ(client->groupCount, 2); // nothing told it
}

TEST_F(InterfaceClientTest, IdsCarryTheClientIdAndEveryKindCountsOnItsOwn)
{
    start();
    defineFrom(kGroupNames, makeDef("group-names", {{"element-size", "1"},
                                                    {"data-type", "string"},
                                                    {"converter", "cvt-text"},
                                                    {"def-values", "Main,Side"}}));
    struct Case {
        const char* what;
        Attrs attrs;
        int32_t firstParamId;
        int32_t firstOtherId;
    };
    // A client's ids start at its client id times 65536, plus 1. Client 1 begins at 65537, but its
    // group-names listener has already taken that parameter id, so the first one a caller gets is
    // 65538. The other kinds still begin at 65537.
    const Case cases[] = {
        {"client 0", {}, 1, 1},
        {"client 1 with a group-names parameter", {{"group-names-param", kGroupNames}}, 65538, 65537},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Editor& editor = openEditor(c.attrs);
        CAudioInterfaceClient* client = editor.client;
        RecordingParamListener listener;
        RecordingRegistryListener registryListener;
        if (!c.attrs.empty()) {
            EXPECT_NE(nullptr, client->paramListeners.find(65537)); // the group-names listener
        }
        EXPECT_EQ(client->listenParam(CString("plugin.modMain.a"), &listener), c.firstParamId);
        EXPECT_EQ(client->listenParam(CString("plugin.modMain.b"), &listener), c.firstParamId + 1);
        // Undo, registry and visualisation ids come from sequences of their own, so each gives the
        // first number although parameter ids were handed out before.
        EXPECT_EQ(client->createUndoData(CString("x"), false, -1), c.firstOtherId);
        int32_t registryId = 0;
        client->listenRegistry(CString("plugin.none"), &registryListener, registryId);
        EXPECT_EQ(registryId, c.firstOtherId);
        EXPECT_EQ(client->listenViz(-1, CString("meter")), c.firstOtherId);
        client->unlistenParam(c.firstParamId);
        client->unlistenParam(c.firstParamId + 1);
    }
}

TEST_F(InterfaceClientTest, IdsWrapWithinTheClientsRangeAndSkipThoseStillInUse)
{
    start();
    Editor& editor = openEditor({}, true, Transport::recording);
    CAudioInterfaceClient* client = editor.client;
    // This transaction stays open during the wrap, to stand in the way of the first number that
    // would be handed out again.
    const int32_t open = client->createUndoData(CString("held"), false, -1);
    ASSERT_EQ(open, 1);
    // Moves the sequence to its last number, 65535, instead of making tens of thousands of ids.
    client->undoSequence.next = CAudioInterfaceClient::kIdsPerKind - 1;
    const int32_t last = client->createUndoData(CString("last"), false, -1);
    const int32_t wrapped = client->createUndoData(CString("wrapped"), false, -1);
    EXPECT_EQ(last, 65535);
    // After 65535 the count goes back to the start of the client's range. 0 is not handed out and
    // 1 is held, so 2 comes next.
    EXPECT_EQ(wrapped, 2); // 1 is still open
    // The highest number still belongs to client 0; one more would be 65536, which is in the range
    // of client 1.
    EXPECT_EQ(link::clientOfListener(last), 0);
    // The audio side keeps three transactions: none replaced another.
    EXPECT_EQ(base->undoRecords.count(), 3);

    RecordingParamListener listener;
    const int32_t kept = client->listenParam(CString("plugin.modMain.kept"), &listener);
    client->paramSequence.next = CAudioInterfaceClient::kIdsPerKind - 1;
    EXPECT_EQ(client->listenParam(CString("plugin.modMain.b"), &listener), 65535);
    // Parameter ids wrap by the same rule: the id held by the first listener is passed over and
    // the next one is given.
    EXPECT_EQ(client->listenParam(CString("plugin.modMain.c"), &listener), kept + 1);
    // Removing the transactions must clear them on both sides, the client's list of open ids and
    // the audio side's records.
    for (int32_t id : {open, last, wrapped})
        client->removeUndoData(id);
    EXPECT_TRUE(client->openUndoIds.isEmpty());
    EXPECT_TRUE(base->undoRecords.isEmpty());
    // The client still has parameter listeners that point to the local listener, so the editors
    // are closed before it goes out of scope.
    closeEditors();
}

TEST_F(InterfaceClientTest, UnlistenSendsOnlyForAnIdOfItsKindThatIsListened)
{
    start();
    Editor& editor = openEditor({}, true, Transport::recording);
    CAudioInterfaceClient* client = editor.client;
    RecordingParamListener listener;
    const int32_t paramId = client->listenParam(CString("plugin.modMain.a"), &listener);
    const int32_t vizId = client->listenViz(-1, CString("meter"));
    const int32_t otherViz = client->listenViz(-1, CString("meter2"));
    // Both kinds count from 1, so the second visualisation id is 2 while the only parameter id is
    // 1. The number 2 is therefore in use, but not as a parameter id.
    ASSERT_EQ(otherViz, paramId + 1);
    recorder(editor)->sent.clear();
    client->unlistenParam(paramId);
    // The entry is already gone, so the repeated call sends nothing; the list of commands below
    // holds a single unlisten-param.
    client->unlistenParam(paramId);
    client->unlistenParam(otherViz); // a visualisation id: no parameter listener of that number
    client->unlistenViz(vizId);
    EXPECT_EQ(commandsOf(recorder(editor)->sent), (std::vector<std::string>{"unlisten-param", "unlisten-viz"}));
    EXPECT_EQ(recorder(editor)->sent[0], linkMessage("unlisten-param").i32(paramId).bytes);
    EXPECT_EQ(base->paramListeners.count(), 0);
    // The second visualisation listener survives, although its number was passed to unlistenParam.
    EXPECT_EQ(base->vizListeners.count(), 1);
}

TEST_F(InterfaceClientTest, GroupNamesAreNumbersUntilTheParameterIsDescribed)
{
    start();
    Editor& plain = openEditor();
    CString name;
    // Without names a group is shown by its index plus one: index 0 gives 1 and index 7 gives 8.
    EXPECT_EQ(text8(plain.client->getGroupName(name, 0)), "1");
    EXPECT_EQ(text8(plain.client->getGroupName(name, 7)), "8");

    // Named but not defined on the audio side: still numbers.
    Editor& unnamed = openEditor({{"group-names-param", kGroupNames}});
    EXPECT_FALSE(unnamed.client->groupNamesInfo.isDefined);
    EXPECT_EQ(text8(unnamed.client->getGroupName(name, 1)), "2");

    // The definition comes after two editors have opened, and the second already listens to this
    // path. The editor opened next finds the definition during its init.
    defineFrom(kGroupNames, makeDef("group-names", {{"element-size", "1"},
                                                    {"data-type", "string"},
                                                    {"converter", "cvt-text"},
                                                    {"def-values", "Main,Side"}}));
    Editor& named = openEditor({{"group-names-param", kGroupNames}});
    EXPECT_TRUE(named.client->groupNamesInfo.isDefined);
    EXPECT_EQ(text8(named.client->getGroupName(name, 0)), "Main");
    EXPECT_EQ(text8(named.client->getGroupName(name, 1)), "Side");
    EXPECT_EQ(text8(named.client->getGroupName(name, 5)), "Main"); // beyond the names: the first
    // The parameter's definition reached the client that listened before it was defined as well.
    ASSERT_TRUE(pumpUntil([&] { return unnamed.client->groupNamesInfo.isDefined; }));
    EXPECT_EQ(text8(unnamed.client->getGroupName(name, 1)), "Side");
}

TEST_F(InterfaceClientTest, OnlyPresetActivationTellsWhetherTheAudioSideAcceptedIt)
{
    // The master is made with a preset whose name has 4934 before the colon. The preset accepted
    // below has the same prefix, the refused one another.
    CAudioParamRegistry* registry = makeMaster({"4934:Init"});
    ASSERT_NE(nullptr, registry);
    start();
    Editor& editor = openEditor();
    RecordingRegistryListener listener;
    int32_t id = 0;
    editor.client->listenRegistry(CString("plugin.param-registry"), &listener, id);
    CAudioPreset mine;
    mine.name = "4934:Mine";
    CAudioPreset foreign;
    foreign.name = "QRIO:Other";
    LogCapture log;
    EXPECT_TRUE(editor.client->activatePreset(id, mine, -1));
    EXPECT_FALSE(editor.client->activatePreset(id, foreign, -1));
    // Here the preset is the one accepted above; the call fails because no registry is listened to
    // under this id.
    EXPECT_FALSE(editor.client->activatePreset(id + 1, mine, -1));
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(InterfaceClientTest, TheUndoHistoryIsReadAsFarAsItGoes)
{
    Editor& editor = openEditor();
    struct Case {
        const char* what;
        Bytes message;
        std::vector<std::string> labels;
        int32_t position;
    };
    // A message holds the position, the number of labels and the labels. Where the bytes run out,
    // the list ends with an empty label and the position falls back to 0. With a count of 1 << 30
    // not even the whole label A is kept. A cut second label gives an empty entry of its own
    // before the closing one. A negative count is no read error, so the list is empty and the
    // position stays 3.
    const Case cases[] = {
        {"one step",
         linkMessage("update-undo-history").i32(1).i32(2).str("Undo history start").str("Gain").bytes,
         {"Undo history start", "Gain"},
         1},
        {"no count", linkMessage("update-undo-history").i32(1).bytes, {""}, 0},
        {"a count beyond the bytes", linkMessage("update-undo-history").i32(1).i32(1 << 30).str("A").bytes, {""}, 0},
        {"second label cut short",
         linkMessage("update-undo-history").i32(2).i32(2).str("A").i32(5).raw({'B'}).bytes,
         {"A", "", ""},
         0},
        {"negative count", linkMessage("update-undo-history").i32(3).i32(-1).bytes, {}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        editor.probe->seen.clear();
        deliver(editor, c.message);
        EXPECT_EQ(labels(editor.client), c.labels);
        EXPECT_EQ(editor.client->undoPosition, c.position);
        // Every message raises the event once, also one that was cut short, so the editor redraws
        // whatever could be read.
        EXPECT_EQ(editor.probe->seen, std::vector<std::string>{"undo-history-changed"});
    }
}

TEST_F(InterfaceClientTest, UpdatesForUnknownListenersOrCutShortReachNobody)
{
    start();
    Editor& editor = openEditor();
    RecordingParamListener listener;
    RecordingRegistryListener registryListener;
    const int32_t paramId = editor.client->listenParam(CString("plugin.modMain.a"), &listener);
    int32_t registryId = 0;
    editor.client->listenRegistry(CString("plugin.none"), &registryListener, registryId);
    // The parameter id was valid a moment ago; an update still under way when its listener goes
    // looks just like the messages sent below.
    editor.client->unlistenParam(paramId);
    // Listening may already have brought something to the listeners, so both are reset before the
    // checks that nothing arrives.
    listener.infos = 0;
    registryListener.events.clear();
    LogCapture log;

    CMemoryWriteBuffer body;
    ASSERT_EQ(nullptr, makeChange(0, 0, {1.0}, floatFormat()).write(body));
    const Bytes change = takeBytes(body);
    // The start of a registry update without its list of names. The bad messages below build the
    // same start, and the whole message at the end appends two names to it.
    const Bytes registryHead = linkMessage("update-registry").i32(registryId).i32(0).str("4934").i32(0).bytes;
    // The first two name a parameter listener that is gone. The others name a registry that is
    // listened to but lack bytes: a second name of length 3 with nothing behind it, a count of 1
    // << 28 without names, and registry data that ends early.
    for (const Bytes& message : {
             linkMessage("update-param").i32(paramId).append(change).bytes,
             linkMessage("update-param-info").i32(paramId).i32(0).bytes,
             ByteWriter(linkMessage("update-registry").i32(registryId).i32(0).str("4934").i32(0))
                 .i32(2)
                 .str("A")
                 .i32(3)
                 .bytes,
             ByteWriter(linkMessage("update-registry").i32(registryId).i32(0).str("4934").i32(0)).i32(1 << 28).bytes,
             linkMessage("registry-data").i32(registryId).i32(5).i32(1).i32(3).bytes,
         })
        deliver(editor, message);
    EXPECT_EQ(listener.infos, 0);
    EXPECT_TRUE(listener.changes.empty());
    // The registry listener does not get the one name that could be read; an update reaches it
    // whole or not at all.
    EXPECT_TRUE(registryListener.events.empty());
    // These messages have known event names and are given up quietly by the client, unlike those
    // that the connector drops with a log line.
    EXPECT_TRUE(log.lines.empty());

    // The same registry update, whole.
    deliver(editor, ByteWriter(registryHead).i32(2).str("A").str("B").bytes);
    // The whole message raises one event with both names, which shows that the silence before was
    // due to the missing bytes and not to the id.
    EXPECT_EQ(registryListener.events, std::vector<std::string>{"programs 4934 0: A B"});
}

TEST_F(InterfaceClientTest, CountsAndClearAreRaisedEveryTimeTheyArrive)
{
    start();
    Editor& editor = openEditor();
    RecordingParamListener listener;
    editor.client->listenParam(CString("plugin.modMain.a"), &listener);
    editor.probe->seen.clear();
    deliver(editor, linkMessage("update-group-count").i32(8).bytes); // the value held already
    deliver(editor, linkMessage("clear-client").bytes);
    EXPECT_EQ(editor.probe->seen, (std::vector<std::string>{"update-group-count", "clear"}));
    EXPECT_EQ(editor.client->groupCount, 8);
    // A clear is passed on as an event only: the listeners, the group count and the history the
    // client holds all stay.
    EXPECT_EQ(editor.client->paramListeners.count(), 1);
    EXPECT_EQ(labels(editor.client), std::vector<std::string>{"Undo history start"});
    closeEditors();
}

TEST_F(InterfaceClientTest, UninitUnlistensWhatIsLeftAndThenReceivesNothing)
{
    // The master makes the first registry path below a real one, while the second names nothing.
    // Both are listened to, and both must be unlistened.
    makeMaster({});
    start();
    Editor& editor = openEditor({}, true, Transport::recording);
    CAudioInterfaceClient* client = editor.client;
    RecordingParamListener listener;
    RecordingRegistryListener registryListener;
    int32_t id = 0;
    client->listenParam(CString("plugin.modMain.a"), &listener);
    client->listenRegistry(CString("plugin.param-registry"), &registryListener, id);
    client->listenRegistry(CString("plugin.none"), &registryListener, id);
    recorder(editor)->sent.clear();

    client->uninit();
    // One command goes out for each listener, the parameters before the registries.
    EXPECT_EQ(commandsOf(recorder(editor)->sent),
              (std::vector<std::string>{"unlisten-param", "unlisten-registry", "unlisten-registry"}));
    EXPECT_EQ(base->paramListeners.count(), 0);
    EXPECT_EQ(base->registryListeners.count(), 0);
    EXPECT_EQ(client->paramListeners.count(), 1); // the entries stay until the client goes
    // The connector lets go of the client, so an update that comes later cannot reach it. It can
    // still be queued, and dispatching it then ends in the error below.
    EXPECT_EQ(editor.connector->client, nullptr);
    CByteBuffer update = bufferOf(linkMessage("clear-client").bytes);
    editor.connector->enqueueBaseData(update);
    EXPECT_EQ(takeMessage(editor.connector->onProcessBaseData()), "No client object defined.");
    // The tree's teardown runs uninit once more: nothing is left to unlisten on the audio side.
    closeEditors();
    EXPECT_EQ(base->registryListeners.count(), 0);
}

TEST_F(InterfaceClientTest, AClientWithoutConnectorFailsItsInit)
{
    // The editor is opened without a client, so the one made here is the only one, and it has no
    // attributes at all.
    Editor& editor = openEditor({}, false);
    std::string error;
    auto* client = make<CAudioInterfaceClient>(editor.ui, "audio:interface-client", "interface-client", {}, &error);
    EXPECT_EQ(client, nullptr);
    EXPECT_EQ(error, "Object name attribute 'client-connector' cannot be empty.");
}

// --- edits that wait -----------------------------------------------------------------------------

class InterfaceClientEditsTest : public LinkTest {
protected:
    void SetUp() override
    {
        LinkTest::SetUp();
        // The parameter starts at 0.5, a value that no test sends, so a stored 0.5 means that no
        // edit has arrived or that it was undone.
        gain = floatParam(kGain, {{0.5}});
        start();
        editor = &openEditor({}, true, Transport::recording);
        client = editor->client;
        id = client->listenParam(CString(kGain), &listener);
        // Drops the commands of the editor's opening and of the listening, so that the lists the
        // tests compare hold their own commands alone.
        recorder(*editor)->sent.clear();
    }
    void TearDown() override
    {
        closeEditors();
        LinkTest::TearDown();
    }
    // Changes the first element of group 0. An undo id of -1 leaves the change outside any undo
    // step.
    void change(double value, int32_t undo)
    {
        client->changeParam(id, makeChange(0, 0, {value}, gain->info.format), undo);
    }
    std::vector<std::string> sent() const { return commandsOf(recorder(*editor)->sent); }
    // The last value the editor's listener was told, or -1.0 when it was told none; no test here
    // uses -1.0 as a value.
    double seen() const { return listener.changes.empty() ? -1.0 : listener.changes.back().values.at(0); }
    // The value on the audio side. While edits wait it differs from what the listener has seen,
    // and the tests compare the two.
    double stored() const { return gain->currentValue(0, 0); }

    static constexpr char kGain[] = "plugin.modMain.gain";
    CAudioParam* gain = nullptr;
    Editor* editor = nullptr;
    CAudioInterfaceClient* client = nullptr;
    RecordingParamListener listener;
    int32_t id = 0;
};

// Inside an entry scope the edits wait, merged where a change follows a change of the same
// elements; the editor sees them at once, the audio side and the host once the scope ends, in the
// order they were made. An undo step counts from the position the history has when it leaves;
// listening and requests run at once.
TEST_F(InterfaceClientEditsTest, EditsMadeWhileEditorCodeRunsLeaveInOrderOnceItReturns)
{
    {
        CEntryScope scope;
        const int32_t undo = client->createUndoData(CString("Gain"), false, -1);
        // Three changes of the same element merge while they wait, so one change-param leaves in
        // the end, carrying 30.
        for (const double value : {10.0, 20.0, 30.0})
            change(value, undo);
        EXPECT_EQ(30.0, seen()) << "the editor sees its change at once";
        client->submitUndoData(undo, CString());
        // The step is relative and must not be worked out yet: the history is at 0 now and will be
        // at 1 once the submit has run.
        client->stepUndoHistoryPos(-1);
        // A request alters nothing that the waiting edits depend on, so it overtakes them and is
        // the first command sent.
        client->requestVizData();
        EXPECT_EQ(std::vector<std::string>{"request-viz-data"}, sent());
        EXPECT_TRUE(client->hasWaitingCommands());
        EXPECT_EQ(0.5, stored());
        EXPECT_TRUE(instance.gestures.empty()) << "the host has heard nothing yet";
    }
    EXPECT_EQ((std::vector<std::string>{"request-viz-data", "create-undo-data", "change-param", "submit-undo-data",
                                        "set-undo-history-pos"}),
              sent());
    // The submit moves the position from 0 to 1, and one step back from there is 0. Counted when
    // the call was made, the target would have been -1.
    EXPECT_EQ(linkMessage("set-undo-history-pos").i32(0).bytes, recorder(*editor)->sent.back())
        << "one step back from the step the submit made";
    EXPECT_EQ(0.5, stored()) << "the step undone";
    EXPECT_EQ(0.5, seen());
    using G = RecordingInstance::Gesture;
    // The host gets one begin and one end for the three merged changes, and no gesture of its own
    // for the undo.
    EXPECT_EQ((std::vector<G>{{true, kGain, 0, 0}, {false, kGain, 0, 0}}), instance.gestures);
    EXPECT_FALSE(client->hasWaitingCommands());

    // Outside every scope, and for a command that acts on state while nothing waits: at once.
    recorder(*editor)->sent.clear();
    change(40.0, -1);
    {
        CEntryScope scope;
        // Nothing waits at this point, so the command has no edit to stay behind and goes out
        // although a scope is open.
        client->setUndoHistoryPos(0);
        EXPECT_EQ((std::vector<std::string>{"change-param", "set-undo-history-pos"}), sent());
    }
    // The change of 40 belongs to no step and the history is at position 0 already, so setting
    // that position takes nothing back.
    EXPECT_EQ(40.0, stored());
}

// Edits made inside a call to the host (the host runs the editor's messages there) leave once the
// code that made the call has returned, not when an outer loop of the editor's ends.
TEST_F(InterfaceClientEditsTest, EditsMadeInsideAHostCallLeaveWhenItsCallerReturns)
{
    // Stands for an outer loop of the editor that stays open to the end of the test; edits that
    // waited for it would not be sent in time.
    CEntryScope loop;
    {
        CEntryScope caller;
        {
            CHostCallScope call;
            change(25.0, -1);
        }
        // The end of the host call alone releases nothing, because the code that made the call is
        // still running.
        EXPECT_TRUE(sent().empty());
    }
    EXPECT_EQ(std::vector<std::string>{"change-param"}, sent()) << "the loop below still runs";
    EXPECT_EQ(25.0, stored());
}

// An update that arrives for the listener while its change waits (here a value the host sets) does
// not hide that change from the editor; the change then leaves and is the value.
TEST_F(InterfaceClientEditsTest, AWaitingChangeStaysWhatTheEditorSeesAcrossUpdates)
{
    {
        CEntryScope scope;
        change(25.0, -1);
        // The value is set on the audio side directly, so it comes back to the client as an update
        // through the connector's queue.
        gain->setValues(makeChange(0, 0, {-5.0}, gain->info.format), nullptr, CAudioParamChangeContext());
        ASSERT_TRUE(pumpUntil([&] { return editor->connector->queuedCount() == 0; }));
        // The listener hears the host's value first and then the waiting change again: -5 is the
        // last but one, 25 the last. Without the repeat the editor would show -5 until the scope
        // ends.
        ASSERT_GE(listener.changes.size(), 2u);
        EXPECT_EQ(-5.0, listener.changes[listener.changes.size() - 2].values.at(0));
        EXPECT_EQ(25.0, seen());
    }
    EXPECT_EQ(25.0, stored());
    EXPECT_EQ(25.0, seen());
}

// An editor that closes with edits waiting sends them first, while the listeners they name are
// there.
TEST_F(InterfaceClientEditsTest, AClosingEditorSendsTheEditsThatWait)
{
    // The scope stays open past the closing of the editor, so the end of a scope cannot be what
    // sends the edits; the closing itself has to do it.
    CEntryScope scope;
    const int32_t undo = client->createUndoData(CString("Gain"), false, -1);
    change(60.0, undo);
    client->submitUndoData(undo, CString());
    closeEditors();
    EXPECT_EQ(60.0, stored());
    int32_t position = 0;
    // The step arrived whole, with its create, change and submit in order; otherwise the history
    // would not show it by its label.
    EXPECT_EQ((std::vector<std::string>{"Undo history start", "Gain"}), history(base, position));
    EXPECT_EQ(1, position);
}

// --- an entry chosen in the history shown while steps wait ---------------------------------------

class HistoryChoiceTest;

// Steps made at once, then, while editor code runs, edits that wait and an entry chosen in the
// history shown: once the scope ends, the parameter holds the value after the step that entry
// showed, whatever the audio side did with the steps ahead of the choice.
struct ChoiceRow {
    const char* name;
    // Plain function pointers, so the rows can give lambdas without captures; whatever they need
    // they reach through the test they are passed.
    void (*setUp)(HistoryChoiceTest& test);   // at once
    void (*waiting)(HistoryChoiceTest& test); // inside the scope, before the choice
    // Left empty, the labels are not compared. The rows with a full history do so and check
    // positions and the value only.
    std::vector<std::string> shown;           // the history shown when the entry is chosen
    int32_t shownAt;
    int32_t chosen;
    double value; // the parameter's value after (of group 0, element 0; of group 1 when told)
    // Empty means not compared, as for the history shown.
    std::vector<std::string> after;
    int32_t position; // the audio side's position after
    int32_t valueGroup = 0;
};

// Without this, googletest would print a failing row as the raw bytes of the struct.
void PrintTo(const ChoiceRow& row, std::ostream* out)
{
    *out << row.name;
}

// Runs one row for each test. The helpers are public because the rows' lambdas are not members of
// the class and call them from outside.
class HistoryChoiceTest : public InterfaceClientEditsTest, public ::testing::WithParamInterface<ChoiceRow> {
public:
    // One step of the Gain parameter's first element of group 0 (or another) through a client's
    // listener (mergeable ones under merge id 7).
    void step(const char* label, double value, bool mergeable = false, CAudioInterfaceClient* by = nullptr,
              int32_t listenerId = -1, int32_t group = 0)
    {
        CAudioInterfaceClient* c = by != nullptr ? by : client;
        // Steps can merge only under a common merge id. The others pass -1, so they stay apart
        // even when their labels are equal.
        const int32_t undo = c->createUndoData(CString(label), mergeable, mergeable ? 7 : -1);
        // Listener ids belong to the client that made them, so a caller that names another client
        // has to pass that client's id too.
        c->changeParam(listenerId != -1 ? listenerId : id, makeChange(group, 0, {value}, gain->info.format), undo);
        c->submitUndoData(undo, CString());
    }
    void undo() { client->stepUndoHistoryPos(-1); }
    // A step of the Gain parameter made by a second editor.
    void stepElsewhere(const char* label, double value, bool mergeable)
    {
        // The second editor is opened at its first step, so the rows that do not need it run with
        // a single client.
        if (other == nullptr) {
            other = &openEditor({}, true, Transport::recording);
            otherId = other->client->listenParam(CString(kGain), &otherListener);
        }
        step(label, value, mergeable, other->client, otherId);
    }

    Editor* other = nullptr;
    RecordingParamListener otherListener;
    int32_t otherId = -1;
};

const ChoiceRow kChoiceRows[] = {
    {"a merged step brought back to where it began, chosen behind a waiting Undo",
     [](HistoryChoiceTest& t) {
         t.step("A", 10.0);
         t.step("S", 20.0, true);
     },
     [](HistoryChoiceTest& t) {
         // Merged into S, this value takes the step from 20 back to 10, where it began, so the
         // audio side removes S. Entry 2 no longer exists there, but A leaves the same value, 10,
         // at position 1.
         t.step("S", 10.0, true);
         t.undo();
     },
     {"Undo history start", "A", "S"},
     1,
     2,
     10.0,
     {"Undo history start", "A"},
     1},
    {"another editor's step, merged and brought back, chosen as current behind a waiting Undo",
     [](HistoryChoiceTest& t) {
         t.step("A", 10.0);
         t.stepElsewhere("S", 20.0, true);
         t.step("G", 30.0);
         t.undo();
     },
     [](HistoryChoiceTest& t) {
         // The client shows this as a second S and drops G from view. The audio side instead
         // merges it into the other editor's S, which returns to 10 and disappears. G remains as
         // the redo step and the choice ends at A, position 1.
         t.step("S", 10.0, true);
         t.undo();
     },
     {"Undo history start", "A", "S", "S"},
     2,
     2,
     10.0,
     {"Undo history start", "A", "G"},
     1},
    {"a step that the client takes to merge, which the audio side adds as the groups differ",
     [](HistoryChoiceTest& t) {
         t.step("A", 10.0);
         t.step("S", 20.0, true);
     },
     [](HistoryChoiceTest& t) {
         // The client shows one S for both steps, so two Undos lead from 2 to 0. The audio side
         // keeps them apart because this one changes group 1. Entry 2 then means the later S,
         // position 3, where group 1 holds 5.
         t.step("S", 5.0, true, nullptr, -1, 1);
         t.undo();
         t.undo();
     },
     {"Undo history start", "A", "S"},
     0,
     2,
     5.0,
     {"Undo history start", "A", "S", "S"},
     3,
     1},
    {"a step that changes nothing, chosen before the redo step it hides",
     [](HistoryChoiceTest& t) {
         t.step("A", 10.0);
         t.step("B", 20.0);
         // The history is now at A with the value 10 and B can be redone. The waiting N sets 10
         // again, so the audio side records nothing and keeps B. Position 2 sent as it stands
         // would redo B and give 20.
         t.undo();
     },
     [](HistoryChoiceTest& t) { t.step("N", 10.0); },
     {"Undo history start", "A", "N"},
     2,
     2,
     10.0,
     {"Undo history start", "A", "B"},
     1},
    {"the oldest step of a full history, which the step ahead pushes out",
     [](HistoryChoiceTest& t) {
         // 32 steps fill the history, and the waiting N is shown as entry 33. On the audio side N
         // pushes the oldest entry out and the others move down by one, so entry 1 with its value
         // 1 is found at position 0.
         for (int i = 1; i <= 32; ++i)
             t.step("X", double(i));
     },
     [](HistoryChoiceTest& t) { t.step("N", 99.0); },
     {},
     33,
     1,
     1.0,
     {},
     0},
    {"a step in the middle of a full history",
     [](HistoryChoiceTest& t) {
         // The same shift away from the edge: entry 5 is at position 4 once N has pushed out the
         // oldest entry, and it still holds 5.
         for (int i = 1; i <= 32; ++i)
             t.step("X", double(i));
     },
     [](HistoryChoiceTest& t) { t.step("N", 99.0); },
     {},
     33,
     5,
     5.0,
     {},
     4},
};

TEST_P(HistoryChoiceTest, AnEntryChosenWhileStepsWaitActsOnTheStepItShows)
{
    const ChoiceRow& row = GetParam();
    row.setUp(*this);
    // The steps of the set-up were made outside every scope and have left, so only those made in
    // the scope below are waiting.
    ASSERT_FALSE(client->hasWaitingCommands());
    {
        CEntryScope scope;
        row.waiting(*this);
        CStringArray labels;
        int32_t shownAt = -1;
        // The history shown already counts the waiting steps, so its entries and position can
        // differ from those of the audio side.
        client->shownHistory(labels, shownAt);
        std::vector<std::string> shown;
        for (int32_t i = 0; i < labels.count(); ++i)
            shown.push_back(text8(labels[i]));
        if (!row.shown.empty()) {
            EXPECT_EQ(row.shown, shown);
        }
        EXPECT_EQ(row.shownAt, shownAt);
        // The number refers to the history shown. The client has to remember which step it stands
        // for, since the steps ahead can merge, vanish or push others out before the choice is
        // sent.
        client->setUndoHistoryPos(row.chosen);
        EXPECT_TRUE(client->hasWaitingCommands());
    }
    EXPECT_FALSE(client->hasWaitingCommands());
    EXPECT_EQ(row.value, gain->currentValue(row.valueGroup, 0));
    int32_t position = -1;
    const std::vector<std::string> after = history(base, position);
    if (!row.after.empty()) {
        EXPECT_EQ(row.after, after);
    }
    EXPECT_EQ(row.position, position);
    // After the choice both sides agree again: the client's own labels and position are those of
    // the audio side, without any pumping in between.
    EXPECT_EQ(after, labels(client));
    EXPECT_EQ(position, client->undoPosition);
}

INSTANTIATE_TEST_SUITE_P(Rows, HistoryChoiceTest, ::testing::ValuesIn(kChoiceRows),
                         [](const ::testing::TestParamInfo<ChoiceRow>& info) {
                             std::string name;
                             // Googletest allows only letters, digits and underscores in these
                             // names, so a space or comma becomes an underscore: "a merged step"
                             // turns into "a_merged_step". The cast is needed because std::isalnum
                             // is undefined for negative char values.
                             for (const char* c = info.param.name; *c != '\0'; ++c)
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             return name;
                         });

} // namespace
} // namespace qor::test
