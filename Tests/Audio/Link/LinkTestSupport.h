// Test support for the editor link: an instance tree as its template makes it ("plugin" with the
// environment, parameter collector, viz collector, base connector and interface base; a master
// registry on demand), a recording stand-in for the plug-in instance, editor trees (a root with a
// notify server, the event bridge object "ui" of this thread, the client connector and the
// client), recording listeners for the editor side, and helpers to build and read link messages.
#pragma once

#include "Audio/ParamDefinitionTestSupport.h"
#include "LinkStandIns.h"
#include "MessagePump.h"

#include "Audio/CAudioParamRegistry.h"
#include "Audio/CAudioParamUndoDataList.h"
#include "Audio/CAudioPreset.h"
#include "Audio/CAudioPresetBank.h"
#include "Audio/Converters/CAudioParamConverterText.h"
#include "Audio/Link/AudioLinkCommands.h"
#include "Audio/Link/CAudioInterfaceBase.h"
#include "Audio/Link/CAudioInterfaceBaseConnectorVST.h"
#include "Audio/Link/CAudioInterfaceClient.h"
#include "Audio/Link/CAudioInterfaceClientConnectorVST.h"
#include "Audio/Link/CAudioInterfaceInstance.h"
#include "Audio/Link/CAudioInterfaceRegistryListener.h"
#include "Audio/Link/CAudioInterfaceVizProcessor.h"
#include "Audio/Viz/CAudioVizCollector.h"

#include "Core/CAttrMap.h"
#include "Core/CNotifyServer.h"
#include "Core/CResourceDirectory.h"
#include "Core/CStdEventBridge.h"
#include "Core/CStringArray.h"
#include "Core/CTimerClass.h"
#include "Core/CWindowClass.h"
#include "Core/Platform/PlatformWindow.h"

#include <chrono>
#include <functional>
#include <list>
#include <string>
#include <thread>
#include <vector>

namespace qor::test {

// --- the instance -------------------------------------------------------------------------------

// The plug-in instance as the link sees it: fixed counts, and a record of the host gestures and of
// the channel label imports.
class RecordingInstance : public CountsInstance {
public:
    struct Gesture {
        bool begin;
        std::string param;
        int32_t group;
        int32_t element;
        bool operator==(const Gesture&) const = default;
    };
    void beginParamEdit(CAudioParam* param, int32_t group, int32_t element) override
    {
        gestures.push_back({true, text8(*param->name), group, element});
        // The host may set parameters from another thread while it handles the call.
        bool free = false;
        std::thread other([&] {
            free = param->lock.tryEnter();
            if (free)
                param->lock.leave();
        });
        other.join();
        paramLockFreeAtBegin.push_back(free);
    }
    void endParamEdit(CAudioParam* param, int32_t group, int32_t element) override
    {
        gestures.push_back({false, text8(*param->name), group, element});
    }
    std::vector<Gesture> gestures;
    // For each begin-edit: whether the parameter's lock was free meanwhile.
    std::vector<bool> paramLockFreeAtBegin;
};

// --- editor-side receivers ---------------------------------------------------------------------

// A parameter listener that keeps the values as an editor control would and records the calls.
class RecordingParamListener : public CAudioInterfaceParamListener {
public:
    struct Change {
        int32_t group;
        int32_t first;
        int32_t count;
        std::vector<double> values;
    };
    void onParamInfo(CInputStream& stream) override
    {
        ++infos;
        delete info.load(stream);
        if (info.isDefined)
            values.reset(info.format);
    }
    void onParamChange(const CAudioParamChange& change) override
    {
        const double* v = change.values;
        changes.push_back({change.group, change.first, change.count,
                           v != nullptr ? std::vector<double>(v, v + change.valueCount()) : std::vector<double>()});
        if (info.isDefined && change.format == info.format)
            values.apply(change);
        if (onChange)
            onChange(change);
    }
    int infos = 0;
    std::vector<Change> changes;
    CAudioParamInfo info;
    CAudioParamStorage values;
    std::function<void(const CAudioParamChange&)> onChange;
};

// A registry listener that records what reached it, in order, as text.
class RecordingRegistryListener : public CAudioInterfaceRegistryListener {
public:
    void onRegistryListened() override { events.push_back("listened"); }
    void onRegistryUpdate(bool factory, const CString& registryId, const CStringArray& names, int32_t current) override
    {
        std::string line = factory ? "factory " : "programs ";
        line += text8(registryId) + " " + std::to_string(current) + ":";
        for (int i = 0; i < names.count(); ++i)
            line += " " + text8(names[i]);
        events.push_back(line);
    }
    void onPresetData(int32_t requestTag, CAudioPreset& preset) override
    {
        events.push_back("preset " + std::to_string(requestTag) + " " + text8(preset.name));
    }
    void onBankData(int32_t requestTag, CAudioPresetBank& bank) override
    {
        events.push_back("bank " + std::to_string(requestTag) + " " + std::to_string(bank.count()));
    }
    std::vector<std::string> events;
};

// A visualisation processor that keeps the payloads it receives.
class RecordingVizProcessor : public CAudioInterfaceVizProcessor {
public:
    CErrorTrace* onVizData(CInputStream& stream) override { return keep(stream, vizData); }
    CErrorTrace* onExportSlotNames(CInputStream& stream) override { return keep(stream, slotNames); }
    double getFrameRate() override { return 30.0; }
    std::vector<Bytes> vizData;
    std::vector<Bytes> slotNames;

private:
    static CErrorTrace* keep(CInputStream& stream, std::vector<Bytes>& into)
    {
        auto& reader = static_cast<CMemoryReader&>(stream);
        int64_t position = 0;
        int64_t size = 0;
        delete reader.getPosition(position);
        delete reader.getSize(size);
        const uint8_t* at = reader.getDataPointer();
        into.push_back(at != nullptr ? Bytes(at, at + (size - position)) : Bytes());
        return nullptr;
    }
};

// Records the notifications of the objects it listens to (command "seen", with arguments).
class CLinkProbe : public CObject {
public:
    static CObject* create(CObjectClass* record)
    {
        auto* object = new CLinkProbe();
        object->classRecord = record;
        object->commandMap = &record->commands;
        object->pendingSetters = nullptr;
        return object;
    }
    static void registerHandlers(CObjectClass* record)
    {
        CObject::registerHandlers(record);
        record->registerCommandWithArgs("seen", QOR_COMMAND_ARGS_HANDLER(CLinkProbe, onSeen, "Tests/Audio/Link"));
    }
    virtual CErrorTrace* onSeen(CAttrMap& args)
    {
        const CAttrValue* name = args.findValue(CString("event-name"));
        seen.push_back(name != nullptr ? text8(name->toString()) : std::string("?"));
        return nullptr;
    }
    // Listens to each of events raised by the object of that full name (which need not exist yet).
    void follow(const char* senderFullName, const std::vector<const char*>& events)
    {
        for (const char* event : events)
            listenObject(CString(senderFullName), CString(event), CString("seen"));
    }
    std::vector<std::string> seen;
};

// A client connector that records every message the client sends and, when attached, runs it on
// the base connector as the VST connector does (registered under the next client id).
class CRecordingClientConnector : public DirectClientConnector {
public:
    static CObject* create(CObjectClass* record)
    {
        auto* object = new CRecordingClientConnector();
        object->classRecord = record;
        object->commandMap = &record->commands;
        object->pendingSetters = nullptr;
        return object;
    }
    static void registerHandlers(CObjectClass* record) { CAudioInterfaceClientConnector::registerHandlers(record); }
    bool send(const CByteBuffer& message) override
    {
        sent.emplace_back(message.data(), message.data() + message.size());
        if (forward == nullptr)
            return result;
        ran.push_back(DirectClientConnector::send(message));
        consumed.push_back(lastConsumed);
        return ran.back();
    }
    std::vector<Bytes> sent;
    std::vector<bool> ran;
    std::vector<size_t> consumed;
    bool result = true; // what send returns when attached to nothing
};

// --- message helpers ---------------------------------------------------------------------------

// A link message: the command name as a stream string, then the arguments.
inline ByteWriter linkMessage(const char* command)
{
    ByteWriter w;
    w.str(command);
    return w;
}

// The command name at the head of a message ("" when it cannot be read).
inline std::string commandOf(const Bytes& message)
{
    CMemoryReader in(message.data(), static_cast<int32_t>(message.size()));
    CString name;
    if (!takeMessage(in.readString(name)).empty())
        return std::string();
    return text8(name);
}

inline std::vector<std::string> commandsOf(const std::vector<Bytes>& messages)
{
    std::vector<std::string> names;
    for (const Bytes& m : messages)
        names.push_back(commandOf(m));
    return names;
}

inline Bytes bytesOf(const CByteBuffer& buffer)
{
    return Bytes(buffer.data(), buffer.data() + buffer.size());
}

inline CByteBuffer bufferOf(const Bytes& bytes)
{
    CByteBuffer buffer;
    buffer.assign(bytes.data(), static_cast<int>(bytes.size()));
    return buffer;
}

// The messages waiting in a client connector's queue, oldest first.
inline std::vector<Bytes> queuedMessages(CAudioInterfaceClientConnector* connector)
{
    std::vector<Bytes> out;
    CCriticalSection::CScope scope(connector->queueLock);
    for (int i = 0; connector->queue != nullptr && i < connector->queue->count(); ++i)
        out.push_back(bytesOf(*connector->queue->at(i)));
    return out;
}

// Delivers whatever is posted to this thread now.
inline void pumpPending()
{
    for (int i = 0; i < 4; ++i)
        platform::pumpThreadMessages();
}

// --- the fixture -------------------------------------------------------------------------------

class LinkTest : public ParamDefinitionTest {
protected:
    struct Editor {
        CObject* root = nullptr;
        CStdEventBridge* ui = nullptr;
        CAudioInterfaceClientConnector* connector = nullptr;
        CAudioInterfaceClient* client = nullptr;
        CLinkProbe* probe = nullptr;
    };

    void SetUp() override
    {
        ParamDefinitionTest::SetUp();
        ASSERT_EQ(nullptr, CWindowClass::processClasses().init(CString("Test LYR-305 ")));
        ASSERT_EQ(nullptr, CTimerClass::processClass().init(CString("Test LYR-305 vst ")));
        CObject::registerHandlers(&bridgeClass);
        makeConverters();
        make<CAudioParamConverterText>(shared, "audio:cvt-text", "cvt-text", {});
        CObject* audio = make<CObject>(shared, "core:object", "audio", {});
        make<CAudioParamDef>(audio, "audio:param", "param-enable-viz",
                             {{"element-size", "1"},
                              {"converter", "cvt-enum"},
                              {"def-values", "0"},
                              {"min-values", "0"},
                              {"max-values", "1"},
                              {"is-undo-disabled", "true"}});
        viz = make<CAudioVizCollector>(plugin, "audio:viz-collector", "viz-collector",
                                       {{"env", "^audio-env"}, {"param-collector", "^param-collector"}});
        baseConnector = make<CAudioInterfaceBaseConnectorVST>(plugin, "audio:interface-base-connector-vst",
                                                              "interface-base-connector", {});
        base = make<CAudioInterfaceBase>(plugin, "audio:interface-base", "interface-base",
                                         {{"base-connector", "^interface-base-connector"},
                                          {"undo-count-max", "32"},
                                          {"param-collector", "^param-collector"},
                                          {"viz-collector", "^viz-collector"}});
        ASSERT_NE(nullptr, viz);
        ASSERT_NE(nullptr, baseConnector);
        ASSERT_NE(nullptr, base);
        instanceRoot = root;
    }

    void TearDown() override
    {
        closeEditors();
        pumpPending();
        ParamDefinitionTest::TearDown();
        clearResources();
    }

    // The instance's start: the interface base attaches (commands run from here on).
    void start() { base->attach(&instance); }

    // How an editor's connector reaches the audio side.
    enum class Transport {
        vst,       // the product's connector
        recording, // a CRecordingClientConnector that runs every message on the base connector
        none,      // a CRecordingClientConnector that reaches nothing
    };

    // An editor tree. clientAttrs: further attributes of the client ("group-names-param"); without
    // withClient the tree holds only the connector. The probe follows the client's notifications
    // from before the client's init.
    Editor& openEditor(const Attrs& clientAttrs = {}, bool withClient = true, Transport transport = Transport::vst)
    {
        Editor editor;
        editor.root = new CObject();
        editor.root->initAsRoot();
        editor.root->setNotifyServer(new CNotifyServer());
        EXPECT_EQ(nullptr, editor.root->init());
        EXPECT_EQ(nullptr, editor.root->postInit());
        EXPECT_EQ(nullptr, editor.root->initChilds());
        CAttrValue pointer;
        pointer.setPointer(&instanceRoot);
        EXPECT_EQ(nullptr, editor.root->setAttributeValue(CString("PluginRootPtrVar"), pointer, false));
        editor.ui = static_cast<CStdEventBridge*>(CStdEventBridge::create(&bridgeClass));
        EXPECT_EQ(nullptr, editor.root->linkChild(editor.ui, CString("ui:ui-event-bridge"), CString("ui"), nullptr));
        EXPECT_EQ(nullptr, editor.ui->init());
        EXPECT_EQ(nullptr, editor.ui->postInit());
        EXPECT_EQ(nullptr, editor.ui->initChilds());
        if (transport == Transport::vst) {
            editor.connector = make<CAudioInterfaceClientConnectorVST>(
                editor.ui, "audio:interface-client-connector-vst", "interface-client-connector",
                {{"base-connector", "plugin.interface-base-connector"}});
        } else {
            auto* recording = make<CRecordingClientConnector>(editor.ui, "test:recording-connector",
                                                              "interface-client-connector", {});
            if (transport == Transport::recording)
                recording->attachTo(baseConnector);
            editor.connector = recording;
        }
        if (withClient) {
            editor.probe = make<CLinkProbe>(editor.ui, "test:probe", "probe", {});
            editor.probe->follow("ui.interface-client",
                                 {"undo-history-changed", "clear", "update-internal-channel-count",
                                  "update-group-count", "update-io-channel-counts", "update-sample-rate"});
            Attrs attrs = {{"client-connector", "^interface-client-connector"}};
            attrs.insert(attrs.end(), clientAttrs.begin(), clientAttrs.end());
            editor.client = make<CAudioInterfaceClient>(editor.ui, "audio:interface-client", "interface-client", attrs);
        }
        editors.push_back(editor);
        return editors.back();
    }

    static CRecordingClientConnector* recorder(const Editor& editor)
    {
        return dynamic_cast<CRecordingClientConnector*>(editor.connector);
    }

    void closeEditor(Editor& editor)
    {
        CObject::destroyTree(editor.root);
        for (auto it = editors.begin(); it != editors.end(); ++it) {
            if (it->root == editor.root) {
                editors.erase(it);
                break;
            }
        }
    }

    // Closes every editor, the last opened first. A test whose listeners are locals closes them
    // before its end: a closing client still handles the updates that wait in its queue.
    void closeEditors()
    {
        while (!editors.empty())
            closeEditor(editors.back());
    }

    // A master registry "param-registry" (id 4934, hierarchy "plugin.modMain") whose factory bank
    // holds the named presets.
    CAudioParamRegistry* makeMaster(const std::vector<const char*>& factoryPresets)
    {
        EXPECT_EQ(nullptr, writeFactoryBank(factoryPresets, factoryBlock));
        registerResource(CString("LinkFactory.cbf"), factoryBlock.data(), static_cast<int32_t>(factoryBlock.size()));
        return make<CAudioParamRegistry>(plugin, "audio:param-registry", "param-registry",
                                         {{"hierarchy", "plugin.modMain"},
                                          {"is-master", "1"},
                                          {"id", "4934"},
                                          {"param-collector", "^param-collector"},
                                          {"param-undo", "^interface-base"},
                                          {"preset-naming", "Master preset"},
                                          {"file", "LinkFactory.cbf"}});
    }

    // A defined float parameter of the collector: element size 1, groups rows as given (row 0 the
    // shared default), storable unless told otherwise.
    CAudioParam* floatParam(const char* name, const std::vector<std::vector<double>>& rows, bool storable = true,
                            bool undoDisabled = false)
    {
        CAudioParamInfo definition;
        definition.name = name;
        definition.format = floatFormat(1, 0);
        definition.isStorable = storable;
        definition.isUndoDisabled = undoDisabled;
        definition.converterNames.add(CString("cvt-real"));
        EXPECT_EQ(nullptr, definition.parseConverterNames());
        definition.minValues.append(-100.0);
        definition.maxValues.append(100.0);
        definition.setDefaultRowCount(static_cast<int>(rows.size()));
        for (size_t r = 0; r < rows.size(); ++r)
            definition.defaultRows.at(static_cast<int>(r))->assign(rows[r].data(), static_cast<int>(rows[r].size()));
        CAudioParam* param = collector->getParam(CString(name));
        param->define(definition, nullptr, CAudioParamChangeContext());
        return param;
    }

    // Runs a raw message on the base connector; the first line of its chain ("" on success).
    std::string run(const Bytes& message)
    {
        return takeMessage(baseConnector->processClientData(message.data(), static_cast<int32_t>(message.size())));
    }

    static std::vector<std::string> history(CAudioParamUndo* undo, int32_t& position)
    {
        CStringArray names;
        undo->getHistory(names, position);
        std::vector<std::string> out;
        for (int i = 0; i < names.count(); ++i)
            out.push_back(text8(names[i]));
        return out;
    }

    static std::vector<std::string> labels(const CAudioInterfaceClient* client)
    {
        std::vector<std::string> out;
        for (int i = 0; i < client->undoLabels.count(); ++i)
            out.push_back(text8(client->undoLabels[i]));
        return out;
    }

    CObjectClass bridgeClass;
    CAudioVizCollector* viz = nullptr;
    CAudioInterfaceBaseConnectorVST* baseConnector = nullptr;
    CAudioInterfaceBase* base = nullptr;
    RecordingInstance instance;
    CObject* instanceRoot = nullptr;
    std::list<Editor> editors; // stable addresses for the references handed out
    Bytes factoryBlock;
};

} // namespace qor::test
