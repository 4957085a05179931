/*
 * Relays the A/B, copy, reset and default preset requests to the audio interface client for one
 * registry, which the listener id stands for. The default preset moves in two steps:
 * loadDefaultPreset reads the local setting into a held object, and onRegistryListened sends that
 * object on. init reads before it listens, so the preset is ready when listening starts. Later
 * writes of the setting reach the bridge, possibly on another thread, which posts a command that
 * repeats both steps on the editor's side.
 */
#include "CPluginControl.h"

#include "Audio/Link/CAudioInterfaceClient.h"

#include "Core/CApplicationData.h"
#include "Core/CAttrMap.h"
#include "Core/CByteBuffer.h"
#include "Core/CErrorTrace.h"
#include "Core/CInputStream.h"
#include "Core/CMemoryReader.h"

namespace qor {

namespace {

const char kSourcePath[] = "Sources/UI/Presets/CPluginControl";
const char kDefaultPresetKey[] = "default-preset";

} // namespace

CPluginControlDefPresetBridge::~CPluginControlDefPresetBridge()
{
    // Has to happen in this destructor, while a notification still reaches this class's onNotify;
    // once the base destructor runs, the override is no longer called.
    connect(nullptr, nullptr);
}

void CPluginControlDefPresetBridge::onNotify(const CBridgeNotification*)
{
    CPluginControl* control = owner();
    if (control == nullptr)
        return;
    // The arguments stay empty: the command reads the setting again instead of taking a value from
    // the notification.
    CAttrMap args;
    control->postEvent(control->fullName, CString("default-preset-update"), args);
}

CObject* CPluginControl::create(CObjectClass* record)
{
    auto* object = new CPluginControl();
    object->classRecord = record;
    object->commandMap = &record->commands;
    object->pendingSetters = nullptr;
    return object;
}

void CPluginControl::registerHandlers(CObjectClass* record)
{
    CObject::registerHandlers(record);
    record->registerCommand("on-ab", QOR_COMMAND_HANDLER(CPluginControl, onAB, kSourcePath));
    record->registerCommand("on-copy", QOR_COMMAND_HANDLER(CPluginControl, onCopy, kSourcePath));
    record->registerCommand("on-reset", QOR_COMMAND_HANDLER(CPluginControl, onReset, kSourcePath));
    // The name has to match the one the bridge posts.
    record->registerCommand("default-preset-update",
                            QOR_COMMAND_HANDLER(CPluginControl, onDefaultPresetUpdate, kSourcePath));
}

CPluginControl::~CPluginControl()
{
    // The bridge may be notified from another thread until it is detached.
    defaultPresetBridge.connect(nullptr, nullptr);
    // Cleared only after detaching, when no notification can still be using the owner.
    defaultPresetBridge.setOwner(nullptr);
}

CErrorTrace* CPluginControl::init()
{
    if (CErrorTrace* chain = CObject::init())
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    interfaceClient.setup(this, CString("interface-client"), true);
    interfaceClient.setReportMissing(true);
    // A blank preset keeps the pointer non-null; hasDefaultPreset stays false until a stored one
    // is read, so the blank is not sent.
    defaultPreset = std::make_unique<CAudioPreset>();
    hasDefaultPreset = false;
    loadDefaultPreset();
    const CString registry(getAttr(CString("param-registry")));
    // The id then stays -1, which turns the commands into no-ops.
    if (registry.isEmpty())
        return nullptr;
    if (CAudioInterfaceClient* client = interfaceClient.get())
        client->listenRegistry(registry, this, registryListenerId);
    return nullptr;
}

CErrorTrace* CPluginControl::initChilds()
{
    if (CErrorTrace* chain = CObject::initChilds())
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    // The owner is set before attaching, so the first notification already finds it.
    defaultPresetBridge.setOwner(this);
    defaultPresetBridge.attach(CLocalData, CString(kDefaultPresetKey));
    return nullptr;
}

void CPluginControl::uninit()
{
    // The bridge goes first, then the registry listening while the id is still valid. Resetting
    // the id afterwards makes listeningClient return null for late commands.
    defaultPresetBridge.connect(nullptr, nullptr);
    if (CAudioInterfaceClient* client = listeningClient())
        client->unlistenRegistry(registryListenerId);
    registryListenerId = -1;
    CObject::uninit();
}

CAudioInterfaceClient* CPluginControl::listeningClient()
{
    if (registryListenerId == -1)
        return nullptr;
    return interfaceClient.get();
}

CErrorTrace* CPluginControl::onAB()
{
    if (CAudioInterfaceClient* client = listeningClient())
        client->exchangeShadowPreset(registryListenerId);
    return nullptr;
}

CErrorTrace* CPluginControl::onCopy()
{
    if (CAudioInterfaceClient* client = listeningClient())
        client->updateShadowPreset(registryListenerId);
    return nullptr;
}

CErrorTrace* CPluginControl::onReset()
{
    // Only the id is sent: the reset uses the default the audio side holds, not the object held
    // here.
    if (CAudioInterfaceClient* client = listeningClient())
        client->activateDefaultPreset(registryListenerId);
    return nullptr;
}

CErrorTrace* CPluginControl::onDefaultPresetUpdate()
{
    // If the new value cannot be used, the preset held before is sent again.
    loadDefaultPreset();
    onRegistryListened();
    return nullptr;
}

void CPluginControl::onRegistryListened()
{
    if (!hasDefaultPreset || defaultPreset == nullptr)
        return;
    if (CAudioInterfaceClient* client = listeningClient())
        client->setDefaultPreset(registryListenerId, *defaultPreset);
}

void CPluginControl::loadDefaultPreset()
{
    CByteBuffer bytes;
    CLocalData.readValue(CString(kDefaultPresetKey), bytes, kTagPreset, false);
    // Covers a missing setting as well as an oversized one; exactly 16777216 bytes is still
    // accepted.
    if (bytes.size() == 0 || bytes.size() > kMaxPresetBytes)
        return;
    // Read into a fresh object and swapped in only on success, so a value that fails halfway
    // cannot damage the held preset. The error chain is owned here and is deleted, as a bad
    // setting is not reported.
    auto preset = std::make_unique<CAudioPreset>();
    CMemoryReader reader(bytes.data(), bytes.size());
    if (CErrorTrace* chain = preset->read(reader)) {
        delete chain;
        return;
    }
    defaultPreset = std::move(preset);
    hasDefaultPreset = true;
}

} // namespace qor
