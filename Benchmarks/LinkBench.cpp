// Cost of the editor link: the round trip of one "change-param" from an editor's interface client
// to the audio side and back as the echo "update-param" to every editor that listens to the
// parameter, with 1, 4 and 16 editors open on one instance (all on this thread, as a host opens
// them), beside a direct setValues of a parameter of the same definition that no editor listens to.
// A third figure is a change made by the host (setValues) while the editors listen: its updates
// reach every editor through the event bridge.
//
// The sending editor handles its echo before changeParam returns; the other editors' updates are
// posted to the editor thread, so every measured call pumps this thread's messages until each
// editor has received its update.
//
//   bench_link [batches]      (default 15)
//
// A time is the best of the batches (each at least 20 ms); the contenders' batches alternate, so a
// busy machine slows them alike.
//
// A second table is a drag that waits: one editor's relative drag of 4,000 moves whose first change
// leaves, the host's begin edit for it (this instance's beginParamEdit) then running the editor's
// other 3,999 moves, as a host that pumps the editor's messages there does. Those changes wait, each
// taking the place of the one before with its movement kept for the recount, and each is shown at
// once (the client's echo of a waiting change). The drag is made by one knob, and by two knobs
// linked (two values of one listener moved in turn, as a knob dragged with Ctrl moves the knob
// linked to it: the linked value's first change waits behind the leading one's, and neither stops at
// the ends). The time of the first hundred of those moves and of the last hundred are taken in the
// same drag, with the recounts the editor's listener was asked for, its echoes and what the waiting
// edits keep at the end (CAudioInterfaceClient::keptForWaitingEdits); each time is the best of the
// batches (one drag each). Figures: docs/performance.md.
#include "BenchContender.h"
#include "BenchFail.h"

#include "Audio/CAudioEnv.h"
#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamChange.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamDef.h"
#include "Audio/Converters/CAudioParamConverterEnum.h"
#include "Audio/Converters/CAudioParamConverterReal.h"
#include "Audio/Link/CAudioInterfaceBase.h"
#include "Audio/Link/CAudioInterfaceBaseConnectorVST.h"
#include "Audio/Link/CAudioInterfaceClient.h"
#include "Audio/Link/CAudioInterfaceClientConnectorVST.h"
#include "Audio/Link/CAudioInterfaceInstance.h"
#include "Audio/Viz/CAudioVizCollector.h"

#include "Core/CErrorTrace.h"
#include "Core/CNotifyServer.h"
#include "Core/CObjectClass.h"
#include "Core/CStdEventBridge.h"
#include "Core/CTimerClass.h"
#include "Core/CWindowClass.h"
#include "Core/Platform/PlatformWindow.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace qor {
namespace {

using Attrs = std::initializer_list<std::pair<const char*, const char*>>;

std::vector<std::unique_ptr<CObjectClass>> g_classes;

[[noreturn]] void fail(const char* what, CErrorTrace* chain)
{
    bench::fail("bench_link", what, chain);
}

void runLifeCycle(CObject* object, const char* name)
{
    CErrorTrace* chain = object->init();
    if (chain == nullptr)
        chain = object->postInit();
    if (chain == nullptr)
        chain = object->initChilds();
    if (chain != nullptr)
        fail(name, chain);
}

// Makes a T under parent the way the description reader does: linked, attributes stored, life cycle.
template <class T>
T* make(CObject* parent, const char* tag, const char* name, Attrs attrs)
{
    g_classes.emplace_back(std::make_unique<CObjectClass>());
    T::registerHandlers(g_classes.back().get());
    CObject* object = T::create(g_classes.back().get());
    if (CErrorTrace* chain = parent->linkChild(object, CString(tag), CString(name), nullptr))
        fail(name, chain);
    for (const auto& [key, value] : attrs) {
        if (CErrorTrace* chain = object->setAttributeText(CString(key), CString(value), false))
            fail(name, chain);
    }
    runLifeCycle(object, name);
    return static_cast<T*>(object);
}

CObject* makeRoot(bool shared, bool withServer)
{
    auto* object = new CObject();
    if (shared)
        CObject::setSharedObject(object);
    object->initAsRoot();
    object->setNotifyServer(withServer ? new CNotifyServer() : nullptr);
    runLifeCycle(object, "root");
    return object;
}

class CBenchInstance : public CAudioInterfaceInstance {
public:
    // What the host runs inside its begin edit (a host that pumps the editor's messages there).
    std::function<void()> insideBegin;
    void beginParamEdit(CAudioParam*, int32_t, int32_t) override
    {
        if (insideBegin)
            insideBegin();
    }
    void endParamEdit(CAudioParam*, int32_t, int32_t) override {}
    void importChannelLabels() override {}
    int32_t internalChannelCount() const override { return 2; }
    int32_t groupCount() const override { return 2; }
    void ioChannelCounts(int32_t& in, int32_t& out, int32_t& apart) override
    {
        in = 2;
        out = 2;
        apart = 0;
    }
    double sampleRate() override { return 48000.0; }
};

// An editor control's view of the parameter: reads the info and counts the changes.
class CCountingListener : public CAudioInterfaceParamListener {
public:
    void onParamInfo(CInputStream& stream) override { delete info.load(stream); }
    void onParamChange(const CAudioParamChange&) override { ++changes; }
    // Keeps the value, as the interface's own does, and counts the call.
    double recountValue(int32_t, double value, const CCountedMove&, double, CCountedTrail&) override
    {
        ++recounts;
        return value;
    }
    CAudioParamInfo info;
    long changes = 0;
    long recounts = 0;
};

// The first and the last hundred moves of a waiting drag: seconds, recounts and echoes per hundred,
// and what the waiting edits keep after the last.
struct DragHundreds {
    double firstSeconds = 0.0;
    double lastSeconds = 0.0;
    long firstRecounts = 0;
    long lastRecounts = 0;
    long firstEchoes = 0;
    long lastEchoes = 0;
    size_t kept = 0;
};

struct Editor {
    CObject* root = nullptr;
    CAudioInterfaceClient* client = nullptr;
    CCountingListener listener;
    int32_t listenerId = 0;
    CCountingListener dragListener;
    int32_t dragListenerId = 0;
};

class Bench {
public:
    Bench()
    {
        CObject::registerHandlers(&CObject::staticClassRecord());
        CObject::registerHandlers(&m_bridgeClass);
        if (CErrorTrace* chain = CWindowClass::processClasses().init(CString("Bench LYR-305 ")))
            fail("window classes", chain);
        if (CErrorTrace* chain = CTimerClass::processClass().init(CString("Bench LYR-305 vst ")))
            fail("timer class", chain);
        m_shared = makeRoot(true, false);
        make<CAudioParamConverterEnum>(m_shared, "audio:cvt-enum", "cvt-enum", {{"state-names", "Off;On"}});
        make<CAudioParamConverterReal>(m_shared, "audio:cvt-real", "cvt-real", {});
        auto* audio = make<CObject>(m_shared, "core:object", "audio", {});
        const Attrs definition = {{"element-size", "1"},
                                  {"converter", "cvt-enum"},
                                  {"min-values", "0"},
                                  {"max-values", "1"},
                                  {"def-values", "0"}};
        make<CAudioParamDef>(audio, "audio:param", "param-enable-viz", definition);
        auto* gainDef = make<CAudioParamDef>(audio, "audio:param", "param-gain", definition);
        auto* dragDef = make<CAudioParamDef>(audio, "audio:param", "param-drag",
                                             {{"element-size", "1"},
                                              {"converter", "cvt-real"},
                                              {"min-values", "-60"},
                                              {"max-values", "12"},
                                              {"def-values", "0"}});

        m_root = makeRoot(false, false);
        auto* plugin = make<CObject>(m_root, "core:object", "plugin", {});
        make<CAudioEnv>(plugin, "audio:audio-env", "audio-env", {{"viz-fps", "30"}});
        m_collector =
            make<CAudioParamCollector>(plugin, "audio:param-collector", "param-collector", {{"env", "^audio-env"}});
        make<CAudioVizCollector>(plugin, "audio:viz-collector", "viz-collector",
                                 {{"env", "^audio-env"}, {"param-collector", "^param-collector"}});
        make<CAudioInterfaceBaseConnectorVST>(plugin, "audio:interface-base-connector-vst", "interface-base-connector",
                                              {});
        m_base = make<CAudioInterfaceBase>(plugin, "audio:interface-base", "interface-base",
                                           {{"base-connector", "^interface-base-connector"},
                                            {"param-collector", "^param-collector"},
                                            {"viz-collector", "^viz-collector"}});
        m_base->attach(&m_instance);
        m_listened = m_collector->getParam(CString("plugin.modMain.gain"));
        m_listened->define(gainDef->info, nullptr, CAudioParamChangeContext());
        m_alone = m_collector->getParam(CString("plugin.modMain.alone"));
        m_alone->define(gainDef->info, nullptr, CAudioParamChangeContext());
        m_dragged = m_collector->getParam(CString("plugin.modMain.drag"));
        m_dragged->define(dragDef->info, nullptr, CAudioParamChangeContext());
    }

    ~Bench()
    {
        closeEditors();
        CObject::destroyTree(m_root);
        CObject::destroyTree(m_shared);
        CObject::setSharedObject(nullptr);
    }

    void openEditors(int count)
    {
        for (int i = 0; i < count; ++i) {
            m_editors.emplace_back();
            Editor& editor = m_editors.back();
            editor.root = makeRoot(false, true);
            CAttrValue pointer;
            pointer.setPointer(&m_root);
            if (CErrorTrace* chain = editor.root->setAttributeValue(CString("PluginRootPtrVar"), pointer, false))
                fail("the editor's plug-in root", chain);
            auto* ui = static_cast<CStdEventBridge*>(CStdEventBridge::create(&m_bridgeClass));
            if (CErrorTrace* chain = editor.root->linkChild(ui, CString("ui:ui-event-bridge"), CString("ui"), nullptr))
                fail("the editor's event bridge", chain);
            runLifeCycle(ui, "ui");
            make<CAudioInterfaceClientConnectorVST>(ui, "audio:interface-client-connector-vst",
                                                    "interface-client-connector",
                                                    {{"base-connector", "plugin.interface-base-connector"}});
            editor.client = make<CAudioInterfaceClient>(ui, "audio:interface-client", "interface-client",
                                                        {{"client-connector", "^interface-client-connector"}});
            editor.listenerId = editor.client->listenParam(CString("plugin.modMain.gain"), &editor.listener);
            editor.dragListenerId = editor.client->listenParam(CString("plugin.modMain.drag"), &editor.dragListener);
        }
    }

    void closeEditors()
    {
        for (Editor& editor : m_editors) {
            editor.client->unlistenParam(editor.listenerId);
            editor.client->unlistenParam(editor.dragListenerId);
        }
        while (!m_editors.empty()) {
            CObject::destroyTree(m_editors.back().root);
            m_editors.pop_back();
        }
        platform::pumpThreadMessages();
    }

    // One change of the listened parameter by the first editor, until every editor has its echo.
    void editorChange()
    {
        Editor& sender = m_editors.front();
        sender.client->changeParam(sender.listenerId, nextChange(), -1);
        awaitEveryEditor();
    }

    // One change of the listened parameter by the host, until every editor has its update.
    void hostChange()
    {
        m_listened->setValues(nextChange(), nullptr, CAudioParamChangeContext());
        awaitEveryEditor();
    }

    // The same change of a parameter nobody listens to.
    void directChange() { m_alone->setValues(nextChange(), nullptr, CAudioParamChangeContext()); }

    // The first editor's relative drag of `moves` moves of the drag parameter from its middle, up
    // past the top, down past the bottom and back, as one gesture: its first change leaves and the
    // host runs the other moves inside its begin edit for it, where they wait. linked: from the
    // second move on the parameter's second element follows, the other way, and neither stops at
    // the ends (a knob dragged with Ctrl and the knob linked to it).
    DragHundreds waitingDrag(int moves, bool linked)
    {
        Editor& editor = m_editors.front();
        const int32_t undoId = editor.client->createUndoData(CString("Drag"), false, -1);
        DragHundreds out;
        auto change = [&](int32_t element, double moved, bool stopsAtEnds) {
            const double normalized = std::clamp(0.5 + moved, 0.0, 1.0);
            const double value = -60.0 + 72.0 * normalized;
            CAudioParamChange change;
            change.first = element;
            change.count = 1;
            change.format = m_dragged->info.format;
            change.values = &value;
            const CCountedMove how{0.5, moved, stopsAtEnds};
            editor.client->changeParam(editor.dragListenerId, change, undoId, &how);
        };
        auto move = [&](int i) {
            const double moved = 0.7 * std::sin(6.283185307179586 * i / moves);
            change(0, moved, !linked);
            if (linked && i > 0)
                change(1, -moved, false);
        };
        using Clock = std::chrono::steady_clock;
        bool begun = false;
        m_instance.insideBegin = [&] {
            if (begun)
                return;
            begun = true;
            for (const bool first : {true, false}) {
                const int from = first ? 1 : moves - 100;
                if (!first) {
                    for (int i = 101; i < from; ++i)
                        move(i);
                }
                const long recounts = editor.dragListener.recounts;
                const long echoes = editor.dragListener.changes;
                const auto t0 = Clock::now();
                for (int i = from; i < from + 100; ++i)
                    move(i);
                const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
                (first ? out.firstSeconds : out.lastSeconds) = seconds;
                (first ? out.firstRecounts : out.lastRecounts) = editor.dragListener.recounts - recounts;
                (first ? out.firstEchoes : out.lastEchoes) = editor.dragListener.changes - echoes;
            }
            out.kept = editor.client->keptForWaitingEdits();
        };
        move(0);
        m_instance.insideBegin = nullptr;
        editor.client->submitUndoData(undoId, CString());
        platform::pumpThreadMessages();
        return out;
    }

private:
    CAudioParamChange nextChange()
    {
        m_flip = !m_flip;
        CAudioParamChange change;
        change.count = 1;
        change.format = m_listened->info.format;
        change.values = &kValues[m_flip ? 1 : 0];
        return change;
    }

    void awaitEveryEditor()
    {
        ++m_expected;
        for (;;) {
            bool all = true;
            for (const Editor& editor : m_editors)
                all = all && editor.listener.changes >= m_expected;
            if (all)
                return;
            platform::pumpThreadMessages();
        }
    }

    static constexpr double kValues[2] = {0.25, 0.75};
    CObjectClass m_bridgeClass;
    CObject* m_shared = nullptr;
    CObject* m_root = nullptr;
    CAudioParamCollector* m_collector = nullptr;
    CAudioInterfaceBase* m_base = nullptr;
    CBenchInstance m_instance;
    CAudioParam* m_listened = nullptr;
    CAudioParam* m_alone = nullptr;
    CAudioParam* m_dragged = nullptr;
    std::list<Editor> m_editors;
    bool m_flip = false;
    long m_expected = 0;

public:
    // The echoes counted so far start the next wait from there.
    void resetExpected()
    {
        m_expected = 0;
        for (const Editor& editor : m_editors)
            m_expected = std::max(m_expected, editor.listener.changes);
    }
};

} // namespace
} // namespace qor

int main(int argc, char** argv)
{
    using namespace qor;
    const int batches = argc > 1 ? std::atoi(argv[1]) : 15;
    Bench bench;
    std::printf("%-8s %14s %14s %14s %10s\n", "editors", "direct (us)", "editor (us)", "host (us)", "editor/direct");
    for (int editors : {1, 4, 16}) {
        bench.openEditors(editors);
        bench.resetExpected();
        bench::Contender direct{[&] { bench.directChange(); }};
        bench::Contender editor{[&] { bench.editorChange(); }};
        bench::Contender host{[&] { bench.hostChange(); }};
        bench::measure({&direct, &editor, &host}, batches);
        std::printf("%-8d %14.3f %14.3f %14.3f %10.1f\n", editors, direct.best * 1e6, editor.best * 1e6,
                    host.best * 1e6, editor.best / direct.best);
        bench.closeEditors();
    }

    constexpr int kMoves = 4000;
    std::printf("\nA drag of %d moves waiting inside the host's begin edit, one editor\n", kMoves);
    std::printf("%-12s %-20s %12s %12s %10s\n", "", "per 100 moves", "first 100", "last 100", "last/first");
    bench.openEditors(1);
    for (const bool linked : {false, true}) {
        DragHundreds best;
        best.firstSeconds = best.lastSeconds = 1e30;
        for (int batch = 0; batch < batches; ++batch) {
            const DragHundreds drag = bench.waitingDrag(kMoves, linked);
            best.firstSeconds = std::min(best.firstSeconds, drag.firstSeconds);
            best.lastSeconds = std::min(best.lastSeconds, drag.lastSeconds);
            best.firstRecounts = drag.firstRecounts;
            best.lastRecounts = drag.lastRecounts;
            best.firstEchoes = drag.firstEchoes;
            best.lastEchoes = drag.lastEchoes;
            best.kept = drag.kept;
        }
        const char* name = linked ? "two linked" : "one knob";
        std::printf("%-12s %-20s %12.1f %12.1f %10.2f\n", name, "time (us)", best.firstSeconds * 1e6,
                    best.lastSeconds * 1e6, best.lastSeconds / best.firstSeconds);
        std::printf("%-12s %-20s %12.1f %12.1f %10.2f\n", "", "recounts per move", best.firstRecounts / 100.0,
                    best.lastRecounts / 100.0, double(best.lastRecounts) / double(best.firstRecounts));
        std::printf("%-12s %-20s %12.1f %12.1f %10.2f\n", "", "echoes per move", best.firstEchoes / 100.0,
                    best.lastEchoes / 100.0, double(best.lastEchoes) / double(best.firstEchoes));
        std::printf("%-12s %-20s %12zu\n", "", "kept at the end", best.kept);
    }
    bench.closeEditors();
    return 0;
}
