// The vocabulary of the audio interface link: the name of every link message. A link message is
// the command name as a stream string (int32 little-endian byte count, then the UTF-8 bytes), then
// the command's arguments in their fixed order (int32 and flags as 4 little-endian bytes, doubles
// as 8, texts as stream strings, records in their own stream forms); nothing else, no length, no
// terminator. A reader takes what its command needs and ignores whatever follows.
//
// Editor to audio side: 30 commands, run synchronously by the instance's base connector
// (CAudioInterfaceBaseConnector) in the order given here, which is also its registration order.
// Audio side to editor: 12 updates, queued by the base connector with each addressed client
// connector and run on the editor's thread (CAudioInterfaceClientConnector), again in
// registration order.
//
// Identifiers: client ids 0, 1, 2 ... (-1 addresses every client); listener and undo data ids are
// (client id << 16) + 1 + n, n from a sequence per kind and client, so the owner of a listener id
// is id >> 16.
#pragma once

#include "Core/CString.h"

#include <cstdint>

namespace qor::link {

// --- editor to audio side ---------------------------------------------------------------------
inline constinit const CString kCreateUndoData(CString::ConstantTag{}, "create-undo-data");
inline constinit const CString kRemoveUndoData(CString::ConstantTag{}, "remove-undo-data");
inline constinit const CString kSubmitUndoData(CString::ConstantTag{}, "submit-undo-data");
inline constinit const CString kRequestUndoHistory(CString::ConstantTag{}, "request-undo-history");
inline constinit const CString kSetUndoHistoryPos(CString::ConstantTag{}, "set-undo-history-pos");
inline constinit const CString kListenParam(CString::ConstantTag{}, "listen-param");
inline constinit const CString kUnlistenParam(CString::ConstantTag{}, "unlisten-param");
inline constinit const CString kChangeParam(CString::ConstantTag{}, "change-param");
inline constinit const CString kResetParam(CString::ConstantTag{}, "reset-param");
inline constinit const CString kListenRegistry(CString::ConstantTag{}, "listen-registry");
inline constinit const CString kUnlistenRegistry(CString::ConstantTag{}, "unlisten-registry");
inline constinit const CString kSetCurrentProgram(CString::ConstantTag{}, "set-current-program");
inline constinit const CString kRenamePreset(CString::ConstantTag{}, "rename-preset");
inline constinit const CString kActivateFactoryPreset(CString::ConstantTag{}, "activate-factory-preset");
inline constinit const CString kActivatePreset(CString::ConstantTag{}, "activate-preset");
inline constinit const CString kRequestPreset(CString::ConstantTag{}, "request-preset");
inline constinit const CString kRequestBank(CString::ConstantTag{}, "request-bank");
inline constinit const CString kSetDefaultPreset(CString::ConstantTag{}, "set-default-preset");
inline constinit const CString kActivateDefaultPreset(CString::ConstantTag{}, "activate-default-preset");
inline constinit const CString kExchangeShadowPreset(CString::ConstantTag{}, "exchange-shadow-preset");
inline constinit const CString kUpdateShadowPreset(CString::ConstantTag{}, "update-shadow-preset");
inline constinit const CString kListenViz(CString::ConstantTag{}, "listen-viz");
inline constinit const CString kUnlistenViz(CString::ConstantTag{}, "unlisten-viz");
inline constinit const CString kRequestVizData(CString::ConstantTag{}, "request-viz-data");
inline constinit const CString kRequestExportSlotNames(CString::ConstantTag{}, "request-export-slot-names");
inline constinit const CString kRequestInternalChannelCount(CString::ConstantTag{}, "request-internal-channel-count");
inline constinit const CString kRequestGroupCount(CString::ConstantTag{}, "request-group-count");
inline constinit const CString kRequestIOChannelCounts(CString::ConstantTag{}, "request-io-channel-counts");
inline constinit const CString kRequestSampleRate(CString::ConstantTag{}, "request-sample-rate");
inline constinit const CString kImportChannelLabels(CString::ConstantTag{}, "import-channel-labels");

// --- audio side to editor ---------------------------------------------------------------------
inline constinit const CString kUpdateUndoHistory(CString::ConstantTag{}, "update-undo-history");
inline constinit const CString kUpdateParamInfo(CString::ConstantTag{}, "update-param-info");
inline constinit const CString kUpdateParam(CString::ConstantTag{}, "update-param");
inline constinit const CString kUpdateRegistry(CString::ConstantTag{}, "update-registry");
inline constinit const CString kClearClient(CString::ConstantTag{}, "clear-client");
inline constinit const CString kUpdateInternalChannelCount(CString::ConstantTag{}, "update-internal-channel-count");
inline constinit const CString kUpdateGroupCount(CString::ConstantTag{}, "update-group-count");
inline constinit const CString kUpdateIOChannelCounts(CString::ConstantTag{}, "update-io-channel-counts");
inline constinit const CString kUpdateSampleRate(CString::ConstantTag{}, "update-sample-rate");
inline constinit const CString kRegistryData(CString::ConstantTag{}, "registry-data");
inline constinit const CString kVizData(CString::ConstantTag{}, "viz-data");
inline constinit const CString kExportSlotNames(CString::ConstantTag{}, "export-slot-names");

// --- the client connector's own delivery ----------------------------------------------------
// The notification the client connector raises when a buffer has been queued, and its command
// that works through the queue; no message carries either.
inline constinit const CString kProcessBaseDataProxy(CString::ConstantTag{}, "process-base-data-proxy");
inline constinit const CString kProcessBaseData(CString::ConstantTag{}, "process-base-data");

// Every editor-to-audio command, in the base connector's registration order.
inline const CString* const kEditorCommands[] = {
    &kCreateUndoData,
    &kRemoveUndoData,
    &kSubmitUndoData,
    &kRequestUndoHistory,
    &kSetUndoHistoryPos,
    &kListenParam,
    &kUnlistenParam,
    &kChangeParam,
    &kResetParam,
    &kListenRegistry,
    &kUnlistenRegistry,
    &kSetCurrentProgram,
    &kRenamePreset,
    &kActivateFactoryPreset,
    &kActivatePreset,
    &kRequestPreset,
    &kRequestBank,
    &kSetDefaultPreset,
    &kActivateDefaultPreset,
    &kExchangeShadowPreset,
    &kUpdateShadowPreset,
    &kListenViz,
    &kUnlistenViz,
    &kRequestVizData,
    &kRequestExportSlotNames,
    &kRequestInternalChannelCount,
    &kRequestGroupCount,
    &kRequestIOChannelCounts,
    &kRequestSampleRate,
    &kImportChannelLabels,
};

// Every update, in the client connector's registration order.
inline const CString* const kUpdates[] = {
    &kUpdateUndoHistory, &kUpdateParamInfo,
    &kUpdateParam,       &kUpdateRegistry,
    &kClearClient,       &kUpdateInternalChannelCount,
    &kUpdateGroupCount,  &kUpdateIOChannelCounts,
    &kUpdateSampleRate,  &kRegistryData,
    &kVizData,           &kExportSlotNames,
};

// The client id that addresses every registered client.
constexpr int32_t kAllClients = -1;

// The client that owns a listener id (arithmetic shift: the ids of client -1 never occur).
constexpr int32_t clientOfListener(int32_t listenerId)
{
    return listenerId >> 16;
}

} // namespace qor::link
