// CAudioInterfaceBase ("audio:interface-base"): the audio side of the editor link inside one
// plug-in instance, and the instance's undo history (it is the "param-undo" of the registries).
// The base connector's commands act on it; every update the editors receive leaves through it.
//
// Attributes (read by init, all required): "base-connector" (the instance's
// CAudioInterfaceBaseConnector), "param-collector", "viz-collector"; "undo-count-max" as for
// CAudioParamUndo.
//
// Listeners. Editors listen to parameters, registries and visualisation data under listener ids
// that carry their client id in the upper 16 bits (AudioLinkCommands.h); every update that belongs
// to a listener goes to that client only. A parameter listener is a bridge on the parameter
// collector's bridge base under the parameter: it hears every change of the parameter, on the
// changing thread under the parameter's lock, and sends "update-param" ("update-param-info" with
// the current info for a change of all groups). A registry listener is a bridge on the registry's
// bridge base (key 0) and sends the program list after every change the registry signals. The
// export slot name listener sends "export-slot-names" to every client when the viz collector
// signals new names.
//
// Transactions. An editor gesture is "create-undo-data", any number of "change-param" and
// "reset-param" naming its id, then "submit-undo-data" (one undo step, merged into the previous
// step when both are mergeable with the same merge id; none when the transaction left every value
// as it found it) or "remove-undo-data" (no step; the values stay). The first change or reset
// within a transaction that changes the values of a (parameter, group, element) begins the host's
// edit gesture for it (CAudioInterfaceInstance::beginParamEdit; a reset of a whole group or of
// every group, for each element the groups hold) before the value changes: the parameter tells
// which elements the edit will alter (CAudioParam::changeAlters, resetAlters), the parameter's
// lock is left for the begin calls and entered again, so a host reads the value from before the
// gesture inside its begin, and a value it sets there is replaced by the edit's, of which it then
// hears. The transaction's undo data takes the values of those elements' groups from before the
// begin calls, so that undo puts back what the host set inside its begin too. A change or reset
// that leaves an element as it was begins nothing, so a transaction that changes no value reaches
// the host not at all. Submit and remove end every gesture the transaction began, and so do
// replacing an open transaction by a new one of the same id and uninit with transactions still
// open. A change without a transaction of its id is applied without undo capture and without
// gestures.
//
// Re-entry. A host may run the editor inside the calls it gets (its begin: the editor's idle, or a
// pump of the editor thread's messages), so that a gesture's release, and with it the submit or
// remove of its transaction, arrives while a change or reset of that transaction has begun the
// host's gesture but not yet applied its value. While any change or reset runs, a submit, a remove
// and a create that would replace an open transaction therefore wait, in the order they came, and
// run when the outermost change or reset is done: the transaction's undo data outlives the edit,
// the edit's values are in the step, and the host hears the end after the values. A transaction
// that ends owes the host the ends of all its gestures before it sends the first: a gesture the
// editor begins inside one of those calls on an element whose end is still owed sends that end
// first, so that the host hears each element's gestures one after the other. Nothing holds a
// record or its undo data across a call to the host; they are found again by id afterwards.
//
// Errors: only init reports (the attribute lookups). Requests naming ids that have no record, and
// changes made for another definition of the parameter, change nothing and report nothing.
//
// Threading. `lock` (the undo lock) guards the record maps and the undo history; the requests
// run on the editor's thread under the base connector's command lock and take it for their whole
// run, except that the registry's name lists are read after it is left. Lock order: command
// lock, `lock`, a parameter's lock, the parameter collector's bridge base, the base connector's
// client-map lock, a client connector's queue lock. A registry's lock comes before `lock` and
// before every parameter's lock, and the registry listener may be notified under a parameter's
// change (a name typed into the program-name parameter): it therefore never waits for the
// registry's lock; when another thread holds it, the list follows with the registry's next
// notification.
#pragma once

#include "Audio/CAudioParamUndo.h"

#include "Core/CBridge.h"
#include "Core/CMap.h"
#include "Core/COwnedBridge.h"
#include "Core/CString.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace qor {

class CAudioInterfaceBaseConnector;
class CAudioInterfaceInstance;
class CAudioLinkWriter;
class CAudioParam;
class CAudioParamChange;
class CAudioParamInfo;
class CAudioParamRegistry;
class CAudioParamUndoData;
class CAudioVizCollector;
struct CAudioVizEntry;
class CObjectClass;

class CAudioInterfaceBase : public CAudioParamUndo {
public:
    // The bridge of one parameter listener.
    class CParamListener : public CBridge {
    public:
        CParamListener(CAudioInterfaceBase* owner, CAudioParam* param, int32_t listenerId)
            : owner(owner), param(param), listenerId(listenerId)
        {}
        ~CParamListener() override { connect(nullptr, nullptr); }
        void onNotify(const CBridgeNotification* record) override;

        CAudioInterfaceBase* const owner;
        CAudioParam* const param;
        const int32_t listenerId;
    };
    // The bridge of one registry listener; registry is null when no registry bears the name asked.
    class CRegistryListener : public CBridge {
    public:
        CRegistryListener(CAudioInterfaceBase* owner, CAudioParamRegistry* registry, int32_t listenerId)
            : owner(owner), registry(registry), listenerId(listenerId)
        {}
        ~CRegistryListener() override { connect(nullptr, nullptr); }
        void onNotify(const CBridgeNotification* record) override;

        CAudioInterfaceBase* const owner;
        CAudioParamRegistry* const registry;
        const int32_t listenerId;
    };
    // Sends the export slot names to every client when the viz collector signals a change.
    class CExportSlotNameListener : public COwnedBridge<CAudioInterfaceBase> {
    public:
        using COwnedBridge::COwnedBridge;
        ~CExportSlotNameListener() override { connect(nullptr, nullptr); }
        void onNotify(const CBridgeNotification* record) override;
    };
    // One visualisation listener: the instance's own entry (slot -1) or a name in an export slot.
    struct CVizListenerRecord {
        int32_t slot = -1;
        CString name;                    // export slot listeners only
        CAudioVizEntry* entry = nullptr; // own-data listeners only
    };
    // One open transaction.
    struct CUndoDataRecord {
        std::unique_ptr<CAudioParamUndoData> data;
    };

    static CObject* create(CObjectClass* record);
    static void registerHandlers(CObjectClass* record);

    // Deletes the export slot name listener, the listener records and the open transactions.
    ~CAudioInterfaceBase() override;

    CErrorTrace* init() override;
    // Detaches every bridge, unlistens the visualisation listeners, ends the host gestures of open
    // transactions and drops them, and detaches from the base connector when attached.
    void uninit() override;
    // Sends "update-undo-history" to every client (the undo history calls it with `lock` held).
    void onHistoryChanged() override;

    // --- called by the instance ------------------------------------------------------------------
    // Stores the instance, then becomes the base connector's base object.
    void attach(CAudioInterfaceInstance* instance);
    void sendClearClient();

    // --- senders (clientId -1: every client) -----------------------------------------------------
    void sendUndoHistory(int32_t clientId);
    void sendInternalChannelCount(int32_t clientId);
    void sendGroupCount(int32_t clientId);
    void sendIOChannelCounts(int32_t clientId);
    void sendSampleRate(int32_t clientId);
    void sendExportSlotNames(int32_t clientId);
    // "update-param-info": the listener id, info and, when given, change.
    void sendParamInfo(int32_t listenerId, const CAudioParamInfo& info, const CAudioParamChange* change);
    // "update-registry" with the program list (factory false) or the factory presets' names, for
    // the registry listener of that id; nothing without one, and no factory list from a registry
    // that is not the master.
    void sendRegistryUpdate(int32_t listenerId, bool factory);

    // --- requests (editor's thread, under the base connector's command lock) --------------------
    void createUndoData(int32_t undoId, const CString& label, bool mergeable, int32_t mergeId);
    void removeUndoData(int32_t undoId);
    // An empty label keeps the one given at creation.
    void submitUndoData(int32_t undoId, const CString& label);
    void listenParam(const CString& name, int32_t listenerId);
    void unlistenParam(int32_t listenerId);
    void changeParam(int32_t listenerId, const CAudioParamChange& change, int32_t undoId);
    // group < 0: every group; element -1: the whole group; useFirstElement: see
    // CAudioParam::resetToDefault.
    void resetParam(int32_t listenerId, int32_t group, int32_t element, int32_t undoId, bool useFirstElement);
    void listenRegistry(const CString& name, int32_t listenerId);
    void unlistenRegistry(int32_t listenerId);
    // The registry of the registry listener of that id, or null.
    CAudioParamRegistry* getListenedRegistry(int32_t listenerId);
    // slot -1: the instance's own data of that name; 0..47: the name in that export slot.
    void listenViz(int32_t slot, const CString& name, int32_t listenerId);
    void unlistenViz(int32_t listenerId);
    // Sends the owed end of the host gesture of param's element (key: element << 8 | group), if
    // one is owed; called before that element's next begin, so that the host hears its gestures
    // one after the other.
    void sendHostEditEndOwed(CAudioParam* param, int32_t key);

    CAudioInterfaceBaseConnector* connector = nullptr; // not owned
    CAudioInterfaceInstance* instance = nullptr;       // not owned; set by attach
    CAudioVizCollector* vizCollector = nullptr;        // not owned
    // Keyed by id, walked in ascending id order; `lock`.
    CMap<int32_t, CUndoDataRecord> undoRecords;
    CMap<int32_t, std::unique_ptr<CParamListener>> paramListeners;
    CMap<int32_t, std::unique_ptr<CRegistryListener>> registryListeners;
    CMap<int32_t, CVizListenerRecord> vizListeners;
    std::unique_ptr<CExportSlotNameListener> exportSlotNameListener;

protected:
    CAudioInterfaceBase() = default;

private:
    // Hands a finished message to the base connector (nothing without one).
    void send(int32_t clientId, CAudioLinkWriter& writer);
    // Detaches and deletes the bridge of a listener id, when there is one.
    template <class Bridge>
    void dropBridge(CMap<int32_t, std::unique_ptr<Bridge>>& listeners, int32_t listenerId);
    // Writes "update-registry" for registry and sends it to the listener's client. wait: take the
    // registry's lock for the program list; otherwise only try it and send nothing when another
    // thread holds it.
    void sendRegistryNames(CAudioParamRegistry* registry, int32_t listenerId, bool factory, bool wait);
    // Ends every host gesture data began: parameters by name, keys ascending.
    void endParamEdits(CAudioParamUndoData& data);
    // The first half of endParamEdits: data's gestures join the ends owed, none is sent yet.
    void oweParamEdits(CAudioParamUndoData& data);
    // Sends the ends owed, one at a time from the front.
    void sendOwedEditEnds();
    // A host gesture whose end is owed: the element's key of param.
    struct CHostEditEnd {
        CAudioParam* param = nullptr;
        int32_t key = 0;
    };
    // The ends owed to the host, in the order they are due; `lock`. A transaction's gestures all
    // end here before the host hears the first of them: the host may run the editor inside that
    // call, and a gesture begun there on one of the elements sends the element's owed end first.
    std::vector<CHostEditEnd> hostEditEndsOwed;
    // A change or reset in progress (see Re-entry above): counted while it lives; the last one to
    // end runs the requests that waited for it.
    class CEditScope;
    // A submit, remove or create (of an id whose transaction is open) that came while a change or
    // reset was in progress.
    struct CWaitingUndoRequest {
        enum class Kind { Create, Remove, Submit };
        Kind kind = Kind::Submit;
        int32_t undoId = 0;
        CString label;
        bool mergeable = false;
        int32_t mergeId = 0;
    };
    // Queues the request behind the changes and resets in progress, when it has to wait for them;
    // true when it was queued (the caller then does nothing now).
    bool queueBehindEdits(const CWaitingUndoRequest& request);
    // Changes and resets in progress on the editor's thread; `lock`.
    int32_t editsInProgress = 0;
    // In the order they came; `lock`.
    std::vector<CWaitingUndoRequest> waitingUndoRequests;
    // The first "update-param-info" and "update-param" of a new listener; param's lock is held.
    void sendInitialValues(CAudioParam* param, int32_t listenerId);
};

} // namespace qor
