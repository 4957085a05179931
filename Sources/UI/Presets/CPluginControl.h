// CPluginControl ("ui:plugin-control"; "ui.plugin-control" in the product): the invisible editor
// object behind the A/B button, its copy button and the Reset button, and the keeper of the
// audio side's default state. It listens to the registry named by "param-registry" through the
// client named by "interface-client" (both read at init; an empty registry name listens to none)
// and sends, for that registry:
// - "on-ab": "exchange-shadow-preset" (the current state and the other one change places);
// - "on-copy": "update-shadow-preset" (the current state becomes the other one too);
// - "on-reset": "activate-default-preset" (one undo step to the default values);
// - the stored default preset with "set-default-preset": once when listening starts, and again
//   after every write of the local setting "default-preset" ("default-preset-update", posted by
//   the bridge on that key, so every open editor of the process follows a new default at once).
// Without a listener id (no registry, or no client) the commands send nothing. The audio side
// keeps the states, their undo histories and the defaults; this object only asks.
//
// The stored default ("aprs") is read from the local store only. A value that does not read as a
// preset, or is larger than kMaxPresetBytes, is ignored and the preset held before stays.
//
// Threading: the editor's thread; the bridge's notification only posts the command.
#pragma once

#include "Audio/CAudioPreset.h"
#include "Audio/Link/CAudioInterfaceRegistryListener.h"

#include "Core/CApplicationDataBridge.h"
#include "Core/CObject.h"
#include "Core/CTarget.h"

#include <cstdint>
#include <memory>

namespace qor {

class CAudioInterfaceClient;
class CPluginControl;

// Hears every successful write of "default-preset" and posts "default-preset-update" to its owner.
class CPluginControlDefPresetBridge : public CApplicationDataBridge<CPluginControl> {
public:
    explicit CPluginControlDefPresetBridge(CPluginControl* owner = nullptr)
        : CApplicationDataBridge<CPluginControl>(owner)
    {}
    // Detaches first, so that a notification in progress ends before the bridge goes away.
    ~CPluginControlDefPresetBridge() override;
    void onNotify(const CBridgeNotification* record) override;
};

class CPluginControl : public CObject, public CAudioInterfaceRegistryListener {
public:
    static CObject* create(CObjectClass* record);
    // "release-child-bridged", then "on-ab", "on-copy", "on-reset" and "default-preset-update".
    static void registerHandlers(CObjectClass* record);

    ~CPluginControl() override;

    // Reads the stored default preset and starts listening (which delivers it).
    [[nodiscard]] CErrorTrace* init() override;
    // Attaches the bridge on "default-preset".
    [[nodiscard]] CErrorTrace* initChilds() override;
    void uninit() override;

    // The commands; each always succeeds.
    [[nodiscard]] virtual CErrorTrace* onAB();
    [[nodiscard]] virtual CErrorTrace* onCopy();
    [[nodiscard]] virtual CErrorTrace* onReset();
    [[nodiscard]] virtual CErrorTrace* onDefaultPresetUpdate();

    // Sends the held default preset, when there is one.
    void onRegistryListened() override;

    // Reads the stored default preset into defaultPreset (see the header comment).
    void loadDefaultPreset();

    // The largest stored default preset read (16 MiB).
    static constexpr int32_t kMaxPresetBytes = int32_t(1) << 24;

    int32_t registryListenerId = -1;
    CTarget<CAudioInterfaceClient> interfaceClient;
    CPluginControlDefPresetBridge defaultPresetBridge;
    std::unique_ptr<CAudioPreset> defaultPreset;
    bool hasDefaultPreset = false;

protected:
    CPluginControl() = default;

private:
    // The client, when there is a listener id and the client resolves; null otherwise.
    CAudioInterfaceClient* listeningClient();
};

} // namespace qor
