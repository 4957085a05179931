// CAudioInterfaceClient ("audio:interface-client"): the editor-side end of the link between one
// editor and the audio side of its instance (the editor tree's child "interface-client", after
// its client connector). Editor objects call it for everything they ask of the audio side; it
// turns each call into one link message (AudioLinkCommands.h) that its client connector runs on
// the audio side before the call returns, and it passes every update the audio side sends back to
// the listener the update names, or stores what the update carries and raises a notification.
//
// The editor's edits are the exception: they, and the commands that act on or read the state
// they change, may wait to leave until the editor's code has returned (CWaitingEdits holds them and
// the rule). The value is stored when its change leaves, so the host still reads the old value in
// its begin edit. The editor sees what waits as if it had left: a change that waits is given to
// its listener at once, as the echo it will get, and again after every update of that listener
// while it waits (an older echo or a host's value of that moment cannot hide it); the history it
// shows (shownHistory) holds the steps that wait. An undo or redo step (stepUndoHistoryPos) counts
// from the position the audio side has when it leaves, and an entry chosen in the history shown
// (setUndoHistoryPos) goes to the position its step has then. Outside every entry scope, and once
// the client is uninitialised, every command leaves at once.
//
// A relative edit (a drag, a wheel notch: changeParam with the values it counted from) takes its
// start as it leaves: the commands ahead of it may set values that the editor could not know
// before they left (a reset's defaults, an Undo, a program), so each of its values is the same
// movement (CAudioInterfaceParamListener::recountValue) from the value the audio side holds then,
// as the client keeps it from the updates. The movement is the edit's whole one, not where the
// value it showed was clamped (a drag up from a stale start at the top still moves up), and one
// that stops at an end of the range stops where it would have stopped from that start. The first
// change of a transaction that leaves fixes that start for the transaction's later changes
// counted from the same values (a drag's moves, which would otherwise count the drag's own values
// twice); a change counted from other values (a drag started again) takes its start anew. While
// it waits, the change shows counted from the values held with the waiting changes ahead of it.
// Changes without a transaction, and string and raw values, are set as they are.
//
// Attributes (read by init): "client-connector" (required: the editor's
// CAudioInterfaceClientConnector), "group-names-param" (optional: the parameter whose values name
// the channel groups).
//
// Ids. Every listener id and undo data id the client makes is (client id << 16) + 1 + n, with n
// from a sequence per kind (parameter, registry and visualisation listeners, undo data), so the
// audio side routes an update to the client id >> 16. n runs from 0 to 65534 and then wraps within
// the client's own range, skipping ids of its kind still in use (a live listener entry, an open
// transaction), so ids never reach the next client's range and never replace a live record.
//
// Answers come back as separate updates: those caused by the client's own command are handled
// before the command returns (the first "update-param-info" inside listenParam, the registry's
// lists inside listenRegistry, a change's echo inside changeParam), so each listen operation
// records its entry before it sends and each unlisten operation sends before it erases. Errors of
// a command on the audio side are dropped; only activatePreset reports whether its command ran (a
// refusal of one that waited is told to its registry listener, onPresetRefused).
//
// Notifications raised on the client (empty argument record; listeners read the fields):
// "undo-history-changed", "clear", "update-internal-channel-count", "update-group-count",
// "update-io-channel-counts", "update-sample-rate".
//
// Threading: the editor's thread only; the client takes no lock of its own. init and uninit take
// the connector's client lock to set and clear the connector's client.
#pragma once

#include "CAudioInterfaceParamListener.h"
#include "CWaitingEdits.h"

#include "Audio/CAudioParamInfo.h"
#include "Audio/CAudioParamStorage.h"

#include "Core/CByteBuffer.h"
#include "Core/CMap.h"
#include "Core/CObject.h"
#include "Core/CString.h"
#include "Core/CStringArray.h"

#include <cstdint>
#include <vector>

namespace qor {

class CAudioInterfaceClientConnector;
class CAudioInterfaceRegistryListener;
class CAudioInterfaceVizProcessor;
class CAudioParamChange;
class CAudioPreset;
class CAudioLinkWriter;
class CInputStream;
class CObjectClass;

class CAudioInterfaceClient : public CObject {
public:
    // Keeps the group-names parameter's info and values in the client.
    class CGroupNamesParamListener : public CAudioInterfaceParamListener {
    public:
        void onParamInfo(CInputStream& stream) override;
        void onParamChange(const CAudioParamChange& change) override;
        CAudioInterfaceClient* client = nullptr;
    };
    struct CParamEntry {
        CString name;
        CAudioInterfaceParamListener* listener = nullptr; // not owned
        // The values as the audio side's updates gave them (not the waiting changes).
        CAudioParamStorage held;
    };
    struct CRegistryEntry {
        CString name;
        CAudioInterfaceRegistryListener* listener = nullptr; // not owned
    };
    struct CVizEntry {
        int32_t slot = -1;
        CString name;
    };
    // n of the next id of one kind.
    struct CIdSequence {
        int32_t next = 0;
    };
    // A transaction created and not yet submitted or removed.
    struct COpenUndo {
        CString label;
        bool changed = false; // a change or reset was made in it
        // The flag and id it was created with and the listeners its changes named.
        CWaitingEdits::CMergeKey merge;
    };

    // Ids of one kind per client: n from 0 to kIdsPerKind - 1.
    static constexpr int32_t kIdsPerKind = 65535;

    static CObject* create(CObjectClass* record);
    // Enters "release-child-bridged", then "import-channel-labels".
    static void registerHandlers(CObjectClass* record);

    // Deletes the entries without sending anything.
    ~CAudioInterfaceClient() override;

    // CObject::init; finds the client connector, becomes its client and takes its client id; sets
    // the defaults (2 internal channels, 2 groups, 2 inputs, 2 outputs, 0 apart, 44100 Hz); asks
    // for the internal channel count, the group count, the I/O counts, the sample rate and the undo
    // history; listens to the group-names parameter when one is named.
    CErrorTrace* init() override;
    // Unlistens every entry still there (the entries stay), then stops being the connector's client.
    void uninit() override;
    // The command "import-channel-labels": sends it to the audio side. Always null.
    virtual CErrorTrace* onImportChannelLabels();

    // --- listeners ---------------------------------------------------------------------------------
    int32_t listenParam(const CString& name, CAudioInterfaceParamListener* listener);
    void unlistenParam(int32_t listenerId);
    // Stores the new id in id before the listen command leaves; calls onRegistryListened after.
    void listenRegistry(const CString& name, CAudioInterfaceRegistryListener* listener, int32_t& id);
    void unlistenRegistry(int32_t listenerId);
    // slot -1: the instance's own data of that name; 0..47: the name in that export slot.
    int32_t listenViz(int32_t slot, const CString& name);
    void unlistenViz(int32_t listenerId);

    // --- parameter changes and undo (undo data id -1: no transaction) -----------------------------
    // countedFrom, for a relative edit: change.valueCount() records of how each value was reached
    // (a NaN start: set as it is).
    void changeParam(int32_t listenerId, const CAudioParamChange& change, int32_t undoId,
                     const CCountedMove* countedFrom = nullptr);
    void resetParam(int32_t listenerId, int32_t group, int32_t element, int32_t undoId, bool firstDefault);
    int32_t createUndoData(const CString& label, bool mergeable, int32_t mergeId);
    void removeUndoData(int32_t undoId);
    // An empty label keeps the one given at creation.
    void submitUndoData(int32_t undoId, const CString& label);
    // Asks for the entry at that position of the history shown (shownHistory): as it is when
    // nothing waits; else for the position that entry's step has in the audio side's history when
    // the request leaves (a step that went by then: the entry that now holds its state, as the step
    // before for a step that a merge brought back to where it began; nothing for a step that went
    // otherwise, such as a redo step a new step replaced, or a position outside the history shown).
    void setUndoHistoryPos(int32_t position);
    // Asks for the position steps away from the one the audio side has when the request leaves
    // (-1: one step back, an undo; 1: a redo).
    void stepUndoHistoryPos(int32_t steps);
    // Whether edits wait to leave or are leaving (for checks and diagnostics).
    bool hasWaitingCommands() const { return m_edits.isBusy(); }
    // What the waiting edits keep (CWaitingEdits::keptSize; for checks and diagnostics).
    size_t keptForWaitingEdits() const { return m_edits.keptSize(); }
    // The undo history the editor shows: the audio side's, with the steps that still wait to leave
    // (CWaitingEdits::projectHistory).
    void shownHistory(CStringArray& labels, int32_t& position) const;

    // --- presets (every first argument is a registry listener id) --------------------------------
    void setCurrentProgram(int32_t listenerId, int32_t index);
    void activateFactoryPreset(int32_t listenerId, int32_t index);
    // The name travels as the start of it that a stream string reads back (COutputStream::
    // readableString): the base connector's reader refuses a longer string and the message with it.
    // The registry keeps it cut again after its id and colon (CAudioPreset::composeName).
    void renamePreset(int32_t listenerId, int32_t index, const CString& name);
    // True when the audio side applied the preset, or when the activation waits behind edits; a
    // waiting one that the audio side refuses calls the listener's onPresetRefused(refusalTag)
    // unless refusalTag is -1.
    bool activatePreset(int32_t listenerId, const CAudioPreset& preset, int32_t group, int32_t refusalTag = -1);
    // The answers (onPresetData, onBankData) come when the request leaves: behind the edits that
    // wait, so that they hold them.
    void requestPreset(int32_t listenerId, int32_t requestTag, bool factory, int32_t index, int32_t group);
    void requestBank(int32_t listenerId, int32_t requestTag, bool factory);
    void setDefaultPreset(int32_t listenerId, const CAudioPreset& preset);
    void activateDefaultPreset(int32_t listenerId);
    void exchangeShadowPreset(int32_t listenerId);
    void updateShadowPreset(int32_t listenerId);

    // --- visualisation requests --------------------------------------------------------------------
    void requestVizData();
    void requestExportSlotNames();

    // The display name of a channel group: its number from 1 until the group-names parameter has
    // been described, then the first converter's text of that group's name value. Returns out.
    CString& getGroupName(CString& out, int32_t group);

    // --- updates from the audio side (the client connector's dispatch, editor's thread) ---------
    void onUpdateUndoHistory(CInputStream& stream);
    void onUpdateParamInfo(int32_t listenerId, CInputStream& stream);
    void onUpdateParam(int32_t listenerId, CInputStream& stream);
    void onUpdateRegistry(int32_t listenerId, CInputStream& stream);
    void onClearClient();
    void onUpdateInternalChannelCount(int32_t count);
    void onUpdateGroupCount(int32_t count);
    void onUpdateIOChannelCounts(int32_t inputs, int32_t outputs, int32_t apartInputs);
    void onUpdateSampleRate(double rate);
    void onRegistryData(int32_t listenerId, int32_t requestTag, bool preset, CInputStream& stream);

    // --- fields --------------------------------------------------------------------------------------
    int32_t clientId = 0;
    CAudioInterfaceClientConnector* connector = nullptr; // not owned
    CStringArray undoLabels;
    int32_t undoPosition = 0;
    CIdSequence undoSequence;
    CMap<int32_t, COpenUndo> openUndoIds;
    CIdSequence paramSequence;
    CMap<int32_t, CParamEntry> paramListeners;
    CIdSequence registrySequence;
    CMap<int32_t, CRegistryEntry> registryListeners;
    CIdSequence vizSequence;
    CMap<int32_t, CVizEntry> vizListeners;
    CAudioInterfaceVizProcessor* vizProcessor = nullptr; // not owned; set by the visualisation exchange
    int32_t internalChannelCount = 0;
    int32_t groupCount = 0;
    int32_t inputChannelCount = 0;
    int32_t outputChannelCount = 0;
    int32_t apartInputCount = 0;
    double sampleRate = 0.0;
    CAudioParamInfo groupNamesInfo;
    CAudioParamStorage groupNamesValues;
    CGroupNamesParamListener groupNamesListener;

protected:
    CAudioInterfaceClient() = default;

private:
    using Order = CWaitingEdits::Order;
    using CCommand = CWaitingEdits::CCommand;
    using Kind = CWaitingEdits::Kind;

    // The next id of a kind: (client id << 16) + 1 + n, n wrapping within the client's range and
    // skipping ids for which inUse holds.
    template <class InUse>
    int32_t makeId(CIdSequence& sequence, InUse inUse);
    // Hands a finished message to the connector, or makes it wait by its order (the command's
    // kind and fields as given); false without a connector or when the command failed (a command
    // that waits counts as run).
    bool send(CAudioLinkWriter& message, Order order = Order::Now, CCommand command = {});
    bool transmit(const CByteBuffer& message);
    // A waiting command leaving (CWaitingEdits::Leave), and what follows once it has left: a
    // refused activation told to its listener, the history shown anew after a step.
    static bool leave(void* context, CCommand& command);
    static void left(void* context, const CCommand& command, bool taken);
    // Tells the history's listeners that what the editor shows of it changed.
    void historyShownChanged();
    // Gives the listener the changes of its own that still wait, in order, as their echoes will.
    void echoWaitingChanges(int32_t listenerId);
    // A waiting change of one listener as it shows.
    struct CShownChange {
        int32_t group = 0;
        int32_t first = 0;
        int32_t count = 0;
        std::vector<double> values;
    };
    // A relative change's values counted from where the commands ahead of it leave them (see the
    // head comment): its transaction's start, else the value of the last of ahead (the listener's
    // waiting changes ahead of it, as they show) that sets the element, else the held value; the
    // path of the changes it replaced while it waited (path, the command's own) is gone first.
    // With fixStart the start found, and where its movement has stopped, is kept for the
    // transaction. startStays: no command ahead of it moves its transaction's starts of its values,
    // so that the path it has replayed from them can go (CCountedPath::settle: all of it from a
    // start fixed, up to the first movement that stops at the ends from one still open). Writes
    // out and points change.values at it.
    void recount(CParamEntry& entry, int32_t listenerId, int32_t undoId, CAudioParamChange& change,
                 const CCommand& command, CCountedPath& path, const std::vector<CShownChange>& ahead, bool fixStart,
                 bool startStays, std::vector<double>& out);
    // Forgets the starts kept for a transaction.
    void dropStarts(int32_t undoId);
    // The history's steps after an update of it (m_steps): each step that stays keeps its id and
    // merge key, a step the update removed hands the entries chosen of it to the entry that now
    // holds its state.
    void followSteps(const CStringArray& before, int32_t positionBefore);
    // The history shown, with its steps.
    void shownHistory(CStringArray& labels, std::vector<CWaitingEdits::CStep>& steps, int32_t& position) const;
    // A new step id (never CWaitingEdits::kNoStep).
    uint32_t makeStepId();
    // Sends a command whose only argument is one int32.
    void sendInt(const CString& command, int32_t value, Order order = Order::Now);
    // Notes that the open transaction undoId holds a change of the listener's parameter.
    void markChanged(int32_t undoId, int32_t listenerId);
    // A relative change leaving, every command ahead of it gone: its message counted anew.
    void recountLeaving(CCommand& command);
    // The undo position steps away from the current one.
    int32_t positionAfter(int32_t steps) const;
    // An unlisten operation: sends command with the id when entries holds it, then erases it.
    template <class Entry>
    void dropEntry(CMap<int32_t, Entry>& entries, const CString& command, int32_t listenerId);
    // Records a parameter listener entry and sends "listen-param".
    int32_t addParamListener(const CString& name, CAudioInterfaceParamListener* listener);
    // Raises a notification on the client; a chain is logged.
    void raise(const CString& name);

    // The start a transaction's relative changes count from, per value: the normalised value they
    // counted from, the value held when its first change left and what they have moved from it.
    struct CCountedStart {
        int32_t undoId = -1;
        int32_t listenerId = 0;
        int32_t group = 0;
        int32_t element = 0;
        int32_t valueIndex = 0;
        double countedFrom = 0.0;
        double held = 0.0;
        CCountedTrail trail;
    };
    std::vector<CCountedStart> m_starts;
    // Each entry of undoLabels: its step id, and its merge key as far as this client made the step
    // (the default key of a step made elsewhere merges with nothing).
    std::vector<CWaitingEdits::CStep> m_steps;
    uint32_t m_lastStepId = CWaitingEdits::kNoStep;
    // The step whose submission is leaving, until the history's next update or until it has left
    // (the audio side's answer comes before, unless it merged or dropped the step).
    bool m_submitting = false;
    CWaitingEdits::CStep m_submitted;
    CString m_submittedLabel;

    CWaitingEdits m_edits{&CAudioInterfaceClient::leave, &CAudioInterfaceClient::left, this};
};

} // namespace qor
