// The interface base: undo transactions with the host's edit gestures, the first values of a new
// parameter listener, routing of updates by listener id, registry lists, broadcasts of the
// instance, and the locks an editor handler sees.
#include "LinkTestSupport.h"

#include <atomic>

namespace qor::test {
namespace {

const char kGain[] = "plugin.modMain.gain";

class InterfaceBaseTest : public LinkTest {
protected:
    void SetUp() override
    {
        LinkTest::SetUp();
        gain = floatParam(kGain, {{0.5}});
        start();
    }
    // A change of element 0 of group 0 of the gain, as its editor control makes it (valid until
    // the next call).
    CAudioParamChange gainChange(double value)
    {
        scratch = {value};
        return makeChange(0, 0, scratch, gain->info.format);
    }

    CAudioParam* gain = nullptr;
    std::vector<double> scratch;
};

TEST_F(InterfaceBaseTest, AGestureBeginsTheHostEditOnceAndEndsItAtSubmitAsOneUndoStep)
{
    struct Case {
        const char* submitLabel;
        const char* step;
    };
    for (const Case& c : {Case{"", "Gain"}, Case{"Gain 3 dB", "Gain 3 dB"}}) {
        SCOPED_TRACE(c.submitLabel);
        Editor& editor = openEditor();
        RecordingParamListener listener;
        const int32_t id = editor.client->listenParam(CString(kGain), &listener);
        instance.gestures.clear();
        instance.paramLockFreeAtBegin.clear();
        const int32_t undoId = editor.client->createUndoData(CString("Gain"), false, -1);
        for (int i = 1; i <= 5; ++i) {
            const double value = 0.1 * i + 0.1;
            std::vector<double> values{value};
            editor.client->changeParam(id, makeChange(0, 0, values, gain->info.format), undoId);
            ASSERT_EQ(instance.gestures.size(), 1u);
        }
        EXPECT_EQ(instance.paramLockFreeAtBegin, std::vector<bool>{true}); // begun outside the lock
        EXPECT_DOUBLE_EQ(listener.values.readElement(0, 0)[0], 0.6);       // the echo of the last change
        editor.client->submitUndoData(undoId, CString(c.submitLabel));
        EXPECT_EQ(instance.gestures,
                  (std::vector<RecordingInstance::Gesture>{{true, kGain, 0, 0}, {false, kGain, 0, 0}}));
        int32_t position = 0;
        const std::vector<std::string> steps = history(base, position);
        ASSERT_FALSE(steps.empty());
        EXPECT_EQ(steps.back(), c.step);
        EXPECT_EQ(labels(editor.client), steps);
        EXPECT_EQ(editor.client->undoPosition, position);
        closeEditor(editor);
        std::vector<double> start{0.5};
        gain->setValues(makeChange(0, 0, start, gain->info.format), nullptr, CAudioParamChangeContext());
    }
}

// A gesture whose changes end where they began (a drag that comes back, a sideways drag on a knob)
// ends the host's edit it began but leaves nothing to undo.
TEST_F(InterfaceBaseTest, AGestureThatEndsWhereItBeganMakesNoUndoStep)
{
    Editor& editor = openEditor();
    RecordingParamListener listener;
    const int32_t id = editor.client->listenParam(CString(kGain), &listener);
    editor.probe->seen.clear();
    const int32_t undoId = editor.client->createUndoData(CString("Gain"), false, -1);
    for (double value : {0.7, 0.5})
        editor.client->changeParam(id, gainChange(value), undoId);
    editor.client->submitUndoData(undoId, g_emptyString);
    EXPECT_EQ(instance.gestures, (std::vector<RecordingInstance::Gesture>{{true, kGain, 0, 0}, {false, kGain, 0, 0}}));
    EXPECT_EQ(gain->currentValue(0, 0), 0.5);
    int32_t position = 0;
    EXPECT_EQ(history(base, position), std::vector<std::string>{"Undo history start"});
    EXPECT_TRUE(editor.probe->seen.empty()); // no "undo-history-changed"
    EXPECT_TRUE(base->undoRecords.isEmpty());
}

TEST_F(InterfaceBaseTest, RemovingAGestureEndsTheHostEditKeepsTheValuesAndAddsNoStep)
{
    Editor& editor = openEditor();
    RecordingParamListener listener;
    const int32_t id = editor.client->listenParam(CString(kGain), &listener);
    editor.probe->seen.clear();
    const int32_t undoId = editor.client->createUndoData(CString("Gain"), false, -1);
    editor.client->changeParam(id, gainChange(0.75), undoId);
    editor.client->removeUndoData(undoId);
    EXPECT_EQ(instance.gestures, (std::vector<RecordingInstance::Gesture>{{true, kGain, 0, 0}, {false, kGain, 0, 0}}));
    EXPECT_EQ(gain->currentValue(0, 0), 0.75);
    int32_t position = 0;
    EXPECT_EQ(history(base, position), std::vector<std::string>{"Undo history start"});
    EXPECT_TRUE(editor.probe->seen.empty()); // no "undo-history-changed"
    EXPECT_TRUE(base->undoRecords.isEmpty());
}

TEST_F(InterfaceBaseTest, StepsMergeOrVanishAsTheUndoHistorySays)
{
    CAudioParam* meter = floatParam("plugin.modMain.meter-enable", {{0.0}}, false, true);
    Editor& editor = openEditor();
    RecordingParamListener gainListener;
    RecordingParamListener meterListener;
    const int32_t gainId = editor.client->listenParam(CString(kGain), &gainListener);
    const int32_t meterId = editor.client->listenParam(CString("plugin.modMain.meter-enable"), &meterListener);
    editor.probe->seen.clear();

    // Two mergeable gestures with one merge id: one step, one history update.
    for (double value : {0.6, 0.7}) {
        const int32_t undoId = editor.client->createUndoData(CString("Drag"), true, 5);
        editor.client->changeParam(gainId, gainChange(value), undoId);
        editor.client->submitUndoData(undoId, g_emptyString);
    }
    int32_t position = 0;
    EXPECT_EQ(history(base, position), (std::vector<std::string>{"Undo history start", "Drag"}));
    EXPECT_EQ(editor.probe->seen, std::vector<std::string>{"undo-history-changed"});

    // A gesture on an undo-disabled parameter captures nothing: no step.
    const int32_t undoId = editor.client->createUndoData(CString("Meter"), false, -1);
    std::vector<double> on{1.0};
    editor.client->changeParam(meterId, makeChange(0, 0, on, meter->info.format), undoId);
    editor.client->submitUndoData(undoId, g_emptyString);
    EXPECT_EQ(history(base, position).size(), 2u);
    EXPECT_EQ(meter->currentValue(0, 0), 1.0);

    // Moving the history applies the values and tells every client.
    Editor& other = openEditor();
    other.probe->seen.clear();
    editor.probe->seen.clear();
    editor.client->setUndoHistoryPos(0);
    EXPECT_EQ(gain->currentValue(0, 0), 0.5);
    EXPECT_EQ(editor.client->undoPosition, 0);
    EXPECT_EQ(editor.probe->seen, std::vector<std::string>{"undo-history-changed"});
    ASSERT_TRUE(pumpUntil([&] { return other.client->undoPosition == 0 && other.probe->seen.size() == 1; }));
}

TEST_F(InterfaceBaseTest, ChangesOutsideATransactionOrForAnotherDefinitionVersion)
{
    Editor& editor = openEditor();
    RecordingParamListener listener;
    const int32_t id = editor.client->listenParam(CString(kGain), &listener);
    const int32_t undoId = editor.client->createUndoData(CString("Gain"), false, -1);

    // An undo data id nobody created: applied, no gesture, nothing captured.
    editor.client->changeParam(id, gainChange(0.3), undoId + 100);
    EXPECT_EQ(gain->currentValue(0, 0), 0.3);
    EXPECT_TRUE(instance.gestures.empty());

    // A change made for an older definition version is dropped.
    CAudioParamFormat old = gain->info.format;
    old.version -= 1;
    std::vector<double> values{0.9};
    editor.client->changeParam(id, makeChange(0, 0, values, old), undoId);
    EXPECT_EQ(gain->currentValue(0, 0), 0.3);
    EXPECT_TRUE(instance.gestures.empty());
    editor.client->submitUndoData(undoId, g_emptyString);
    int32_t position = 0;
    EXPECT_EQ(history(base, position).size(), 1u);
}

// A reset inside a transaction is an edit like a change: it begins the host's gesture of each
// element it sets (of a whole group, each element the group holds), once, and the submit ends them.
TEST_F(InterfaceBaseTest, AResetReturnsToTheDefaultsInsideTheHostsGestures)
{
    Editor& editor = openEditor();
    RecordingParamListener listener;
    const int32_t id = editor.client->listenParam(CString(kGain), &listener);
    std::vector<double> values{0.9, 0.8, 0.7};
    gain->setValues(makeChange(1, 0, values, gain->info.format), nullptr, CAudioParamChangeContext());
    const int32_t undoId = editor.client->createUndoData(CString("Reset"), false, -1);
    editor.client->resetParam(id, 1, 2, undoId, false);
    EXPECT_EQ(readGroup(gain->values, 1, 3), (std::vector<double>{0.9, 0.8, 0.5}));
    editor.client->resetParam(id, 1, -1, undoId, false); // no default row of its own: emptied
    EXPECT_EQ(gain->values.elementCount(1), 0);
    EXPECT_EQ(gain->currentValue(1, 0), 0.5);
    // An element no change could hold is refused at once, not counted up to.
    const auto before = std::chrono::steady_clock::now();
    editor.client->resetParam(id, 1, 1 << 30, undoId, false);
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(1));
    EXPECT_EQ(gain->values.elementCount(1), 0);
    // So is a group no value set holds, up to the largest a message can name.
    for (const int32_t group : {CAudioParamChange::kMaxGroupCount, CAudioParamChange::kAllGroups, INT32_MAX})
        editor.client->resetParam(id, group, 0, undoId, false);
    EXPECT_EQ(gain->values.groupCount(), 2);
    editor.client->submitUndoData(undoId, g_emptyString);
    const std::vector<RecordingInstance::Gesture> gestures{{true, kGain, 1, 2},  {true, kGain, 1, 0},
                                                           {true, kGain, 1, 1},  {false, kGain, 1, 0},
                                                           {false, kGain, 1, 1}, {false, kGain, 1, 2}};
    EXPECT_EQ(instance.gestures, gestures);
    int32_t position = 0;
    EXPECT_EQ(history(base, position).back(), "Reset");
    EXPECT_EQ(listener.values.readElement(1, 0)[0], 0.5);
}

// An edit that leaves every element as it was begins no host gesture, so a transaction of such
// edits reaches the host not at all; within a transaction the gesture of an element begins at the
// first edit that changes it, outside the parameter's lock, once.
TEST_F(InterfaceBaseTest, AnEditThatChangesNothingBeginsNoHostGesture)
{
    struct Case {
        const char* name;
        int32_t group;   // of a reset (-1: every group)
        int32_t element; // of a reset (-1: the whole group); -2: a change to the value held
    };
    const Case cases[] = {
        {"the value it holds", 0, -2},
        {"a reset of an element at its default", 0, 0},
        {"a reset of a group at its defaults", 0, -1},
        {"a reset of every group at its defaults", -1, -1},
    };
    Editor& editor = openEditor();
    RecordingParamListener listener;
    const int32_t id = editor.client->listenParam(CString(kGain), &listener);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto edit = [&](int32_t undoId) {
            if (c.element == -2)
                editor.client->changeParam(id, gainChange(0.5), undoId);
            else
                editor.client->resetParam(id, c.group, c.element, undoId, false);
        };
        instance.gestures.clear();
        instance.paramLockFreeAtBegin.clear();
        const int32_t undoId = editor.client->createUndoData(CString("Gain"), false, -1);
        edit(undoId);
        edit(undoId);
        EXPECT_TRUE(instance.gestures.empty());
        editor.client->changeParam(id, gainChange(0.6), undoId);
        editor.client->changeParam(id, gainChange(0.7), undoId);
        EXPECT_EQ(instance.gestures, (std::vector<RecordingInstance::Gesture>{{true, kGain, 0, 0}}));
        EXPECT_EQ(instance.paramLockFreeAtBegin, std::vector<bool>{true});
        editor.client->submitUndoData(undoId, g_emptyString);
        EXPECT_EQ(instance.gestures.size(), 2u);

        instance.gestures.clear();
        std::vector<double> start{0.5};
        gain->setValues(makeChange(0, 0, start, gain->info.format), nullptr, CAudioParamChangeContext());
        const int32_t nothing = editor.client->createUndoData(CString("Gain"), false, -1);
        edit(nothing);
        editor.client->submitUndoData(nothing, g_emptyString);
        EXPECT_TRUE(instance.gestures.empty());
    }
}

TEST_F(InterfaceBaseTest, AReplacedOrAbandonedTransactionEndsItsHostGestures)
{
    ASSERT_EQ(run(linkMessage("listen-param").str(kGain).i32(1).bytes), "");
    const auto change = [&](double value) {
        CMemoryWriteBuffer body;
        EXPECT_EQ(nullptr, gainChange(value).write(body));
        return linkMessage("change-param").i32(1).i32(7).append(takeBytes(body)).bytes;
    };
    const Bytes create = linkMessage("create-undo-data").i32(7).str("Gain").i32(0).i32(-1).bytes;

    ASSERT_EQ(run(create), "");
    ASSERT_EQ(run(change(0.25)), "");
    // The same id again replaces the open transaction: its gesture ends first.
    ASSERT_EQ(run(create), "");
    EXPECT_EQ(instance.gestures, (std::vector<RecordingInstance::Gesture>{{true, kGain, 0, 0}, {false, kGain, 0, 0}}));
    ASSERT_EQ(run(change(0.75)), "");
    EXPECT_EQ(instance.gestures.size(), 3u);

    // An instance torn down with the transaction open ends the gesture too.
    base->uninit();
    EXPECT_EQ(instance.gestures.size(), 4u);
    EXPECT_EQ(instance.gestures.back(), (RecordingInstance::Gesture{false, kGain, 0, 0}));
    EXPECT_TRUE(base->undoRecords.isEmpty());
}

TEST_F(InterfaceBaseTest, ANewListenerReceivesTheInfoThenEveryGroup)
{
    for (int32_t g = 0; g < 8; ++g) {
        std::vector<double> values{g * 0.125};
        gain->setValues(makeChange(g, 0, values, gain->info.format), nullptr, CAudioParamChangeContext());
    }
    Editor& editor = openEditor();
    RecordingParamListener listener;
    editor.client->listenParam(CString(kGain), &listener);
    EXPECT_EQ(listener.infos, 1);
    ASSERT_EQ(listener.changes.size(), 9u);
    EXPECT_EQ(listener.changes[0].group, CAudioParamChange::kAllGroups);
    EXPECT_EQ(listener.changes[0].values, std::vector<double>{0.5});
    for (int32_t g = 0; g < 8; ++g) {
        EXPECT_EQ(listener.changes[static_cast<size_t>(g) + 1].group, g);
        EXPECT_EQ(listener.values.readElement(g, 0)[0], g * 0.125);
    }

    // A name nobody defined yet: the parameter is made, and described as undefined.
    RecordingParamListener unknown;
    editor.client->listenParam(CString("plugin.modMain.later"), &unknown);
    EXPECT_EQ(unknown.infos, 1);
    EXPECT_FALSE(unknown.info.isDefined);
    EXPECT_TRUE(unknown.changes.empty());
    EXPECT_NE(nullptr, collector->params.find(CString("plugin.modMain.later")));
}

TEST_F(InterfaceBaseTest, UpdatesReachOnlyTheClientsWhoseListenersFollowTheParameter)
{
    Editor& a = openEditor();
    Editor& b = openEditor();
    Editor& c = openEditor();
    RecordingParamListener la;
    RecordingParamListener lb;
    ASSERT_EQ(a.client->listenParam(CString(kGain), &la), 1);
    ASSERT_EQ(b.client->listenParam(CString(kGain), &lb), 65537);
    la.changes.clear();
    lb.changes.clear();

    // A change by the host: each follower is told under its own id, on its editor's thread.
    std::vector<double> values{0.0, 0.25};
    gain->setValues(makeChange(3, 0, values, gain->info.format), nullptr, CAudioParamChangeContext());
    CMemoryWriteBuffer applied;
    ASSERT_EQ(nullptr, makeChange(3, 0, values, gain->info.format).write(applied));
    const Bytes body = takeBytes(applied);
    EXPECT_EQ(queuedMessages(a.connector), std::vector<Bytes>{linkMessage("update-param").i32(1).append(body).bytes});
    EXPECT_EQ(queuedMessages(b.connector),
              std::vector<Bytes>{linkMessage("update-param").i32(65537).append(body).bytes});
    EXPECT_TRUE(queuedMessages(c.connector).empty());
    EXPECT_TRUE(la.changes.empty());
    ASSERT_TRUE(pumpUntil([&] { return la.changes.size() == 1 && lb.changes.size() == 1; }));
    EXPECT_EQ(lb.changes[0].values, values);

    // A change of all groups travels as the parameter's info with the change.
    la.infos = 0;
    std::vector<double> shared{0.125};
    gain->setValues(makeChange(CAudioParamChange::kAllGroups, 0, shared, gain->info.format, true), nullptr,
                    CAudioParamChangeContext());
    const std::vector<Bytes> queued = queuedMessages(a.connector);
    ASSERT_EQ(commandsOf(queued), std::vector<std::string>{"update-param-info"});
    ASSERT_TRUE(pumpUntil([&] { return la.infos == 1; }));
    EXPECT_TRUE(la.info.isDefined);
    EXPECT_EQ(la.changes.back().group, CAudioParamChange::kAllGroups);

    // After unlisten nothing more arrives for that client.
    b.client->unlistenParam(65537);
    gain->setValues(makeChange(0, 0, shared, gain->info.format), nullptr, CAudioParamChangeContext());
    EXPECT_TRUE(queuedMessages(b.connector).empty());
    EXPECT_EQ(commandsOf(queuedMessages(a.connector)), std::vector<std::string>{"update-param"});
    closeEditors();
}

TEST_F(InterfaceBaseTest, TheInstanceBroadcastsItsConfiguration)
{
    Editor& a = openEditor();
    Editor& b = openEditor();
    EXPECT_EQ(a.client->sampleRate, 48000.0);
    instance.rate = 96000.0;
    instance.inputs = 4;
    instance.outputs = 6;
    base->sendSampleRate(link::kAllClients);
    base->sendIOChannelCounts(link::kAllClients);
    base->sendClearClient();
    EXPECT_EQ(queuedMessages(a.connector)[0], linkMessage("update-sample-rate").f64(96000.0).bytes);
    EXPECT_EQ(queuedMessages(b.connector)[1], linkMessage("update-io-channel-counts").i32(4).i32(6).i32(0).bytes);
    a.probe->seen.clear();
    ASSERT_TRUE(pumpUntil([&] { return b.client->sampleRate == 96000.0 && a.probe->seen.size() == 3; }));
    EXPECT_EQ(a.probe->seen, (std::vector<std::string>{"update-sample-rate", "update-io-channel-counts", "clear"}));
    EXPECT_EQ(a.client->inputChannelCount, 4);
    EXPECT_EQ(a.client->outputChannelCount, 6);
    EXPECT_EQ(a.client->apartInputCount, 0);
}

TEST_F(InterfaceBaseTest, RegistryListsFollowTheRegistryAndItsKind)
{
    CAudioParamRegistry* master = makeMaster({"4934:Init", "4934:Wide"});
    auto* side = make<CAudioParamRegistry>(
        plugin, "audio:param-registry", "side-registry",
        {{"hierarchy", "plugin.modSide"}, {"id", "5150"}, {"param-collector", "^param-collector"}});
    ASSERT_NE(nullptr, master);
    ASSERT_NE(nullptr, side);
    Editor& editor = openEditor();
    RecordingRegistryListener masterListener;
    RecordingRegistryListener sideListener;
    RecordingRegistryListener noneListener;
    int32_t masterId = 0;
    int32_t sideId = 0;
    int32_t noneId = 0;
    editor.client->listenRegistry(CString("plugin.param-registry"), &masterListener, masterId);
    editor.client->listenRegistry(CString("plugin.side-registry"), &sideListener, sideId);
    editor.client->listenRegistry(CString("plugin.no-registry"), &noneListener, noneId);
    EXPECT_EQ(masterListener.events, (std::vector<std::string>{"programs 4934 0: 4934:Init 4934:Wide",
                                                               "factory 4934 -1: 4934:Init 4934:Wide", "listened"}));
    EXPECT_EQ(sideListener.events, (std::vector<std::string>{"programs 5150 -1:", "listened"}));
    EXPECT_EQ(noneListener.events, std::vector<std::string>{"listened"});

    // Commands of the editor: the program list follows at once.
    masterListener.events.clear();
    editor.client->setCurrentProgram(masterId, 1);
    EXPECT_EQ(masterListener.events, std::vector<std::string>{"programs 4934 1: 4934:Init 4934:Wide"});
    masterListener.events.clear();
    editor.client->renamePreset(masterId, 0, CString("Dry"));
    EXPECT_EQ(masterListener.events, std::vector<std::string>{"programs 4934 1: 4934:Dry 4934:Wide"});

    // A name posted under a parameter's change while another thread holds the registry's lock: the
    // listener does not wait for that lock (it comes before every parameter's lock), and the list
    // follows with the registry's next notification.
    masterListener.events.clear();
    std::atomic<bool> held{false};
    std::atomic<bool> release{false};
    std::thread holder([&] {
        CCriticalSection::CScope scope(master->lock);
        held = true;
        while (!release)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    while (!held)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::atomic<bool> posted{false};
    std::thread poster([&] {
        CCriticalSection::CScope scope(gain->lock);
        master->postProgramName(CString("4934:Typed"));
        posted = true;
    });
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!posted && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(posted.load());
    release = true;
    holder.join();
    poster.join();
    pumpPending();
    EXPECT_TRUE(masterListener.events.empty());
    editor.client->setCurrentProgram(masterId, 0);
    EXPECT_EQ(masterListener.events, std::vector<std::string>{"programs 4934 0: 4934:Dry 4934:Typed"});

    // The registry's lock free: the posted name reaches the editors at once.
    masterListener.events.clear();
    master->postProgramName(CString("4934:Clean"));
    ASSERT_TRUE(pumpUntil([&] { return masterListener.events.size() == 1; }));
    EXPECT_EQ(masterListener.events[0], "programs 4934 0: 4934:Clean 4934:Typed");
}

TEST_F(InterfaceBaseTest, AnEditorHandlesItsEchoesWithNoAudioSideLockHeld)
{
    CAudioParam* width = floatParam("plugin.modMain.width", {{0.0}});
    Editor& editor = openEditor();
    RecordingParamListener gainListener;
    RecordingParamListener widthListener;
    const int32_t gainId = editor.client->listenParam(CString(kGain), &gainListener);
    const int32_t widthId = editor.client->listenParam(CString("plugin.modMain.width"), &widthListener);
    std::vector<std::string> held;
    gainListener.onChange = [&](const CAudioParamChange& change) {
        const std::pair<const char*, CCriticalSection*> locks[] = {
            {"command", &baseConnector->commandLock},
            {"base", &base->lock},
            {"gain", &gain->lock},
            {"client map", &baseConnector->clientMapLock},
            {"queue", &editor.connector->queueLock},
        };
        for (const auto& [name, lock] : locks) {
            if (!lockIsFree(*lock))
                held.push_back(name);
        }
        // A linked control follows: a command from inside the handler.
        std::vector<double> values{change.values[0] * 2.0};
        editor.client->changeParam(widthId, makeChange(0, 0, values, width->info.format), -1);
    };
    editor.client->changeParam(gainId, gainChange(0.25), -1);
    EXPECT_TRUE(held.empty()) << held.front();
    EXPECT_EQ(width->currentValue(0, 0), 0.5);
    EXPECT_EQ(widthListener.changes.back().values, std::vector<double>{0.5});
    gainListener.onChange = nullptr;
}

} // namespace
} // namespace qor::test
