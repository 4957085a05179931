// Editor link messages, both ways: commands that an editor sends to the audio side
// (CAudioInterfaceBaseConnector::processClientData, which runs them on the interface base, a
// registry and the instance) and updates that the audio side sends to an editor (the client
// connector's queue, worked through by CAudioInterfaceClientConnector::onProcessBaseData, which
// hands them to the interface client and its listeners).
//
// Every input gets a fresh instance ("plugin" with its environment, parameter collector, viz
// collector, base connector, interface base and a master registry with two factory presets, one
// defined parameter "plugin.modMain.gain", started by attaching a stand-in of the plug-in
// instance) and one editor whose client listens to the parameter and the registry (both under
// listener id 1), so that updates find a listener. The input is a sequence of messages, each a
// two-byte little-endian header (bit 15: an update for the editor, else a command for the audio
// side; bits 0 to 14: the message's length, cut to the bytes that remain) and the message.
// Afterwards the editor closes and the instance is destroyed: nothing may leak, the editor's
// listeners must be gone and every host edit gesture that a transaction began must have ended.
// Seeds: the 30 commands and 12 updates as the link's tests write them, alone and in sequence.
#include "FuzzProduct.h"

#include "Audio/Link/LinkStandIns.h"

#include "Audio/CAudioEnv.h"
#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamChange.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamInfo.h"
#include "Audio/CAudioParamRegistry.h"
#include "Audio/CAudioParamStorage.h"
#include "Audio/CAudioPreset.h"
#include "Audio/CAudioPresetBank.h"
#include "Audio/Link/CAudioInterfaceBase.h"
#include "Audio/Link/CAudioInterfaceBaseConnectorVST.h"
#include "Audio/Link/CAudioInterfaceClient.h"
#include "Audio/Link/CAudioInterfaceRegistryListener.h"
#include "Audio/Link/CAudioInterfaceVizProcessor.h"
#include "Audio/Viz/CAudioVizCollector.h"

#include "Core/CAttrMap.h"
#include "Core/CLogListener.h"
#include "Core/CNotifyServer.h"
#include "Core/CObjectClass.h"
#include "Core/CResourceDirectory.h"

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <utility>

namespace qor::fuzz {
namespace {

using Attrs = std::initializer_list<std::pair<const char*, const char*>>;

// The debug log stays quiet: dropped messages are a normal outcome here.
class QuietLog : public CLogListener {
public:
    void onLogLine(const CString&) override {}
};

// The plug-in instance, counting the host's edit gestures that are open.
class GestureCounter : public test::CountsInstance {
public:
    void beginParamEdit(CAudioParam*, int32_t, int32_t) override { ++openGestures; }
    void endParamEdit(CAudioParam*, int32_t, int32_t) override { --openGestures; }
    int openGestures = 0;
};

// The editor's connector; its class record is made once.
class EditorConnector : public test::DirectClientConnector {
public:
    EditorConnector()
    {
        static CObjectClass* const record = [] {
            auto* made = new CObjectClass();
            CAudioInterfaceClientConnector::registerHandlers(made);
            return made;
        }();
        classRecord = record;
        commandMap = &record->commands;
        pendingSetters = nullptr;
    }
};

// An editor control of the parameter: keeps its info and values.
class ParamControl : public CAudioInterfaceParamListener {
public:
    void onParamInfo(CInputStream& stream) override
    {
        if (succeeded(info.load(stream)) && info.isDefined)
            values.reset(info.format);
    }
    void onParamChange(const CAudioParamChange& change) override
    {
        if (info.isDefined && change.format == info.format)
            values.apply(change);
    }
    CAudioParamInfo info;
    CAudioParamStorage values;
};

// An editor's preset menu: keeps what reaches it.
class PresetMenu : public CAudioInterfaceRegistryListener {
public:
    void onRegistryListened() override {}
    void onRegistryUpdate(bool, const CString&, const CStringArray& list, int32_t) override { names = list; }
    void onPresetData(int32_t, CAudioPreset& preset) override { name = preset.name; }
    void onBankData(int32_t, CAudioPresetBank& bank) override { presets = bank.count(); }
    CStringArray names;
    CString name;
    int presets = 0;
};

class NoViz : public CAudioInterfaceVizProcessor {
public:
    CErrorTrace* onVizData(CInputStream&) override { return nullptr; }
    CErrorTrace* onExportSlotNames(CInputStream&) override { return nullptr; }
    double getFrameRate() override { return 30.0; }
};

const char kFactoryBank[] = "FuzzLinkFactory.cbf";
const char kGain[] = "plugin.modMain.gain";

// A product object made under parent from its factory tag, with attribute texts.
template <class T>
T* make(CObject* parent, const char* tag, const char* name, Attrs attrs)
{
    CAttrMap arguments;
    for (const auto& [key, value] : attrs)
        arguments[CString(key)].setText(CString(value));
    T* made = nullptr;
    CString failure;
    if (errorsToString(parent->createChild(made, CString(tag), CString(name), false, nullptr, &arguments), failure,
                       true)) {
        for (int i = 0; i < failure.length(); ++i)
            std::fputc(static_cast<int>(failure.charAt(i)), stderr);
        check(false, "an object of the link's setting is made");
    }
    return made;
}

// What the viz collector needs of the shared tree: the definition of its enable parameters.
void addSharedDefinitions()
{
    CObject* shared = CObject::sharedObject();
    make<CObject>(shared, "audio:cvt-enum", "cvt-enum", {{"state-names", "Off;On"}});
    CObject* audio = make<CObject>(shared, "core:object", "audio", {});
    make<CObject>(audio, "audio:param", "param-enable-viz",
                  {{"element-size", "1"},
                   {"converter", "cvt-enum"},
                   {"def-values", "0"},
                   {"min-values", "0"},
                   {"max-values", "1"},
                   {"is-undo-disabled", "true"}});
}

// The factory bank of the registry, registered as a resource.
void registerFactoryBank()
{
    static Bytes block;
    check(succeeded(test::writeFactoryBank({"4934:Init", "4934:Wide"}, block)), "the factory bank is written");
    registerResource(CString(kFactoryBank), block.data(), static_cast<int32_t>(block.size()));
}

struct Instance {
    explicit Instance(GestureCounter& host)
    {
        root = new CObject();
        root->initAsRoot();
        root->setNotifyServer(nullptr);
        check(succeeded(root->init()) && succeeded(root->postInit()) && succeeded(root->initChilds()),
              "the instance's root starts");
        CObject* plugin = make<CObject>(root, "core:object", "plugin", {});
        make<CAudioEnv>(plugin, "audio:audio-env", "audio-env", {{"viz-fps", "30"}});
        collector =
            make<CAudioParamCollector>(plugin, "audio:param-collector", "param-collector", {{"env", "^audio-env"}});
        make<CAudioVizCollector>(plugin, "audio:viz-collector", "viz-collector",
                                 {{"env", "^audio-env"}, {"param-collector", "^param-collector"}});
        connector = make<CAudioInterfaceBaseConnectorVST>(plugin, "audio:interface-base-connector-vst",
                                                          "interface-base-connector", {});
        base = make<CAudioInterfaceBase>(plugin, "audio:interface-base", "interface-base",
                                         {{"base-connector", "^interface-base-connector"},
                                          {"undo-count-max", "32"},
                                          {"param-collector", "^param-collector"},
                                          {"viz-collector", "^viz-collector"}});
        make<CAudioParamRegistry>(plugin, "audio:param-registry", "param-registry",
                                  {{"hierarchy", "plugin.modMain"},
                                   {"is-master", "1"},
                                   {"id", "4934"},
                                   {"param-collector", "^param-collector"},
                                   {"param-undo", "^interface-base"},
                                   {"preset-naming", "Master preset"},
                                   {"file", kFactoryBank}});
        CAudioParamInfo definition;
        definition.name = kGain;
        definition.format.elementSize = 1;
        definition.format.dataType = CAudioParamFormat::kFloat;
        definition.format.version = 1;
        definition.setDefaultRowCount(1);
        const double half = 0.5;
        definition.defaultRows.at(0)->assign(&half, 1);
        collector->getParam(CString(kGain))->define(definition, nullptr, CAudioParamChangeContext());
        base->attach(&host);
    }
    ~Instance() { CObject::destroyTree(root); }

    CObject* root = nullptr;
    CAudioParamCollector* collector = nullptr;
    CAudioInterfaceBaseConnectorVST* connector = nullptr;
    CAudioInterfaceBase* base = nullptr;
};

struct Editor {
    explicit Editor(Instance& instance)
    {
        root = new CObject();
        root->initAsRoot();
        root->setNotifyServer(new CNotifyServer());
        check(succeeded(root->init()) && succeeded(root->postInit()) && succeeded(root->initChilds()),
              "the editor's root starts");
        connector = new EditorConnector();
        check(succeeded(root->linkChild(connector, CString("test:direct-connector"),
                                        CString("interface-client-connector"), nullptr)),
              "the editor's connector is linked");
        connector->attachTo(instance.connector);
        check(succeeded(connector->init()) && succeeded(connector->postInit()) && succeeded(connector->initChilds()),
              "the editor's connector starts");
        client = make<CAudioInterfaceClient>(root, "audio:interface-client", "interface-client",
                                             {{"client-connector", "^interface-client-connector"}});
        client->vizProcessor = &viz;
        check(client->listenParam(CString(kGain), &control) == 1, "the editor listens to the parameter as 1");
        int32_t registryId = 0;
        client->listenRegistry(CString("plugin.param-registry"), &menu, registryId);
        check(registryId == 1, "the editor listens to the registry as 1");
    }
    ~Editor() { CObject::destroyTree(root); }

    ParamControl control;
    PresetMenu menu;
    NoViz viz;
    CObject* root = nullptr;
    EditorConnector* connector = nullptr;
    CAudioInterfaceClient* client = nullptr;
};

} // namespace
} // namespace qor::fuzz

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    using namespace qor;
    static fuzz::QuietLog quiet;
    logListener = &quiet;
    fuzz::startProduct();
    fuzz::addSharedDefinitions();
    fuzz::registerFactoryBank();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace qor;
    fuzz::GestureCounter host;
    {
        fuzz::Instance instance(host);
        {
            fuzz::Editor editor(instance);
            size_t at = 0;
            while (size - at >= 2) {
                const unsigned header = data[at] | (static_cast<unsigned>(data[at + 1]) << 8);
                at += 2;
                const size_t length = std::min<size_t>(header & 0x7FFF, size - at);
                CByteBuffer message;
                message.assign(data + at, static_cast<int>(length));
                at += length;
                if ((header & 0x8000) != 0) {
                    editor.connector->receive(message);
                    fuzz::check(editor.connector->queuedCount() == 0, "an update leaves the queue at once");
                    continue;
                }
                delete instance.connector->processClientData(message.data(), message.size());
                int64_t position = 0;
                delete instance.connector->reader.getPosition(position);
                fuzz::check(position >= 0 && position <= static_cast<int64_t>(length),
                            "a command reads within its message");
            }
        }
        // The editor is gone: what it listened to under its own ids is unlistened.
        fuzz::check(instance.base->paramListeners.find(1) == nullptr &&
                        instance.base->registryListeners.find(1) == nullptr,
                    "a closed editor leaves no listener of its own");
    }
    fuzz::check(host.openGestures == 0, "the instance's teardown ends every host gesture begun");
    return 0;
}
