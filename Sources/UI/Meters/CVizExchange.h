// CVizExchange ("ui:viz-exchange"): the editor's one receiver of visualisation data, the object
// "viz-exchange" directly below the editor tree's "ui", so that listeners find it at
// "ui.viz-exchange". It is the interface client's visualisation processor while it lives.
//
// Attributes read by init: "interface-client" (path of the CAudioInterfaceClient), "viz-fps" (the
// rate of its timer child, at least 1), "timer-tag" (template or tag of the timer child "timer").
// Commands: "release-child-bridged", "on-clear" (the client's "clear"), "on-timer" (the timer's
// "tick"). Notification: "export-slot-names-changed" after every export-slot name list.
//
// Pacing: every tick ages the listener entries and sends "request-viz-data". The timer runs at
// viz-fps while the replies change what the meters show, and rests at kRestInterval once more than
// the idle limit of replies in a row changed nothing shown (they carried no record: the audio side
// is not processing; or their records changed no listener's display: silence whose meters have
// settled) and every entry is cleared or was just fed. Resting, it still asks, slowly, so that the
// meters follow audio that returns within about a rest interval; it needs no idle call of the host
// (hosts pause them while a menu or a modal dialog is open or the editor is hidden). The first
// reply whose records change what a listener shows brings the timer back to viz-fps. With no
// listener entered and no record waiting the timer sleeps; the next listener wakes it. Records that
// wait for their time are delivered by the next reply at either rate. Every resting tick also goes
// to each entered listener (CVizListener::onVizRestTick), which ages what it shows then instead of
// on a timer of its own. An entry that has received nothing for the idle limit,
// round(0.25 x viz-fps) ticks, is cleared once (CVizListener::clearVizData); a fresh entry counts
// as cleared until its first record.
//
// Replies ("viz-data", the collector's payload): the packet time (float64), then groups {int32
// count, stream string name, count typed records}; a count of 0 ends the packet, a negative count
// carries a name and no records. A record stamped no later than the packet time is delivered at
// once; a later one waits in the pending map and is delivered, in time order (arrival order within
// one time), before the records of the first reply whose packet time reaches it. A record goes to
// every entry under its group's name whose export slot equals the record's, whose group filter is
// -1 or the record's group (export-slot records pass every group filter), and whose channel filter
// is -1 or the record's channel (a record of channel -1 passes every channel filter).
//
// Bounds on untrusted replies: a packet time that is not finite refuses the reply; a record whose
// time is not finite is dropped; at most kMaxPending records wait, and a record stamped more than
// kMaxLead seconds after its packet time is dropped rather than queued.
//
// Ownership: the exchange owns every record it reads and deletes it after delivery; listeners are
// not owned (they unregister before they go). Threading: the editor's thread only; no lock.
#pragma once

#include "CVizListener.h"

#include "Audio/Link/CAudioInterfaceVizProcessor.h"

#include "Core/CMap.h"
#include "Core/CObject.h"
#include "Core/CString.h"
#include "Core/CTarget.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace qor {

class CTimer;

class CAudioInterfaceClient;
class CAudioVizData;

class CVizExchange : public CObject, public CAudioInterfaceVizProcessor {
public:
    // Seconds between the requests of a resting exchange.
    static constexpr double kRestInterval = 0.06;
    // Records waiting at most; later ones are dropped until the queue drains.
    static constexpr int kMaxPending = 4096;
    // Seconds a record may lie ahead of its packet time and still be queued.
    static constexpr double kMaxLead = 10.0;

    struct CVizListenerEntry {
        CVizListener* listener = nullptr; // not owned
        int32_t linkId = -1;
        int32_t exportSlot = -1;
        int32_t groupFilter = -1;
        int32_t channelFilter = -1;
        int32_t idleTicks = 0;
        bool cleared = true;
    };
    struct CVizPendingItem {
        CString name;
        std::unique_ptr<CAudioVizData> record;
    };
    using CListenerMap = CMap<CVizListener*, CVizListenerEntry>;

    static CObject* create(CObjectClass* record);
    // CObject's names, then the commands "on-clear" and "on-timer".
    static void registerHandlers(CObjectClass* record);

    ~CVizExchange() override;

    [[nodiscard]] CErrorTrace* init() override;
    void uninit() override;
    // Commands; they always succeed.
    [[nodiscard]] virtual CErrorTrace* onClear();
    [[nodiscard]] virtual CErrorTrace* onTimer();

    CErrorTrace* onVizData(CInputStream& stream) override;
    CErrorTrace* onExportSlotNames(CInputStream& stream) override;
    double getFrameRate() override { return vizFps; }

    // Whether the timer rests (asks every kRestInterval instead of at viz-fps).
    bool isResting() const { return m_resting; }

    // A listener entered twice under one name keeps its first entry and filters. slot -1: the
    // instance's own data; group and channel -1: any.
    void addVizListener(CVizListener* listener, const CString& name, int32_t slot, int32_t group, int32_t channel);
    void removeVizListener(CVizListener* listener, const CString& name);

    // Hands one record to the matching entries under name; whether it changed what one of their
    // listeners shows.
    bool deliverRecord(const CString& name, CAudioVizData* record);
    int pendingCount() const { return m_pendingCount; }

    CTarget<CAudioInterfaceClient> client;
    double vizFps = 1.0;
    CMap<int32_t, CString> exportSlotNames;
    CMap<CString, CListenerMap> registry;
    int32_t idleLimit = 0;
    CMap<double, std::vector<CVizPendingItem>> pending;

protected:
    CVizExchange() = default;

private:
    // Delivers and removes every pending time at or before packetTime; whether a record changed
    // what a listener shows.
    bool deliverDue(double packetTime);
    // Queues a record stamped after packetTime, or drops it (deleting it) past the bounds.
    void queueRecord(const CString& name, std::unique_ptr<CAudioVizData> record, double packetTime);
    void clearPending();
    // Reads one reply after its packet time; shown tells whether a delivered record changed what
    // a listener shows, also when the reply ends with an error.
    [[nodiscard]] CErrorTrace* readReply(CInputStream& stream, double packetTime, bool& shown);

    // Whether every listener entry is cleared or has been fed since the last tick.
    bool allEntriesSettled() const;
    // The timer at viz-fps again (and awake), or at kRestInterval.
    void runAtRate();
    void rest();

    int m_pendingCount = 0;
    int32_t m_quietReplies = 0; // replies in a row that changed nothing shown (at most idle limit + 1)
    CTimer* m_timer = nullptr;  // the child "timer"
    double m_period = 0.0;      // the timer's period at viz-fps
    bool m_resting = false;
};

} // namespace qor
