// CWaitingEdits: the editor's commands that wait to leave for the audio side, and the one rule for
// when they wait and leave (CAudioInterfaceClient owns one).
//
// Why they wait: a host hears the editor's edits (an edit's begin, each value with its automate,
// the end) from inside the audio side's handling of the edit commands, and a host may run the
// editor's windows inside those calls (pump the thread's messages). So that a host never meets an
// editor with something half done below it, and the input it lets through is handled as it comes:
//   - Order::Edit ("create-undo-data", "change-param", "reset-param", "submit-undo-data",
//     "remove-undo-data") waits while code of the editor is under way on the thread (an entry scope
//     above the innermost loop, CEntryScope), and behind whatever waits.
//   - Order::Behind (what acts on or reads the state the edits change: undo positions and steps,
//     programs and presets, preset and bank requests, "import-channel-labels") leaves at once
//     unless something waits or leaves; then it waits behind.
//   - Order::Now (listening, visualisation requests) always leaves at once.
// A command of the other orders that leaves at once still counts as leaving while the audio side
// handles it (sendNow): an Undo whose replay calls the host, which runs the editor there, makes the
// next Undo wait behind it and count from where it left the history.
// What waits leaves in the order it was made once the editor's code has returned
// (CHostCallScope::runWhenSettled: the end of the message that made it, of the code that made the
// host call it was made inside, or the start of a loop the editor runs, such as a file dialog),
// each command inside a settled host call scope. A change takes the place of the last waiting
// change of the same key (listener, transaction, group and elements) when nothing but changes of
// other values of that listener wait behind it (a linked knob's, another group's: their order
// changes nothing) and it counts from the same starts or is set as it is: a slow host hears a drag
// of any number of values as a few values each, and what waits for it stays one change per value
// (a relative one keeps the path of the movements it replaced, keepPath, in a form whose recount
// costs the same at each move: CCountedPath). Once closed (the client's uninit), nothing waits.
//
// What a waiting command will make is not always known before it leaves: a reset's defaults, an
// Undo's or a program's values are the audio side's. So a relative edit (a drag, a wheel notch)
// carries what it counted from and takes its start as it leaves (CAudioInterfaceClient); the
// history shown projects the waiting steps as the audio side will take them, a mergeable step
// joining the one before it as there (CMergeKey). What the audio side then does with a step may
// still differ from the projection (it drops a step that changes nothing, removes a step that a
// merge brought back to where it began, and merges only groups of the same shape), so an entry
// chosen in the shown history while commands wait names its step (CStep::id), and the position it
// asks for is found as it leaves, in the history the audio side has then.
//
// Threading: the editor's thread only.
#pragma once

#include "CAudioInterfaceParamListener.h"
#include "CCountedPath.h"

#include "Core/CByteBuffer.h"
#include "Core/CString.h"

#include <cstdint>
#include <deque>
#include <vector>

namespace qor {

class CStringArray;

class CWaitingEdits {
public:
    enum class Order { Now, Edit, Behind };

    // What a later change must share with the last waiting one to take its place.
    struct CChangeKey {
        int32_t listenerId = 0;
        int32_t undoId = -1;
        int32_t group = 0;
        int32_t first = 0;
        int32_t count = 0;
        bool replaceRest = false;
        bool operator==(const CChangeKey& other) const = default;
    };

    // What the audio side merges a submitted step by (CAudioParamUndo::addStep): a mergeable step
    // joins the step before it when that one is mergeable too, under the same merge id and over the
    // same parameters (here: the client's parameter listeners that its changes named, ascending).
    // The default key merges with nothing.
    struct CMergeKey {
        bool mergeable = false;
        int32_t mergeId = -1;
        std::vector<int32_t> listenerIds;
        // Whether newer, submitted right after this step, joins it.
        bool takes(const CMergeKey& newer) const
        {
            return mergeable && newer.mergeable && mergeId == newer.mergeId && listenerIds == newer.listenerIds;
        }
    };

    // One entry of a history as the client knows it: which step it is, and its merge key. The id
    // stays with the step while the history changes around it; a step that goes while an entry
    // chosen waits hands its waiting choices to the entry that now holds its state (retarget).
    static constexpr uint32_t kNoStep = 0;
    struct CStep {
        uint32_t id = kNoStep;
        CMergeKey merge;
    };

    // What a waiting command does to what the editor shows (the history, a listener's values).
    enum class Kind {
        Other,
        Change,       // key set; the message carries the change; countedFrom for a relative edit
        UndoStep,     // steps: undo or redo from the position the audio side has as it leaves
        UndoPosition, // position: the entry chosen in the history shown; step: its id (written as it leaves)
        SubmitStep,   // label, merge and step: the step a submitted transaction with changes adds
        EndUndo,      // a transaction submitted without changes or removed (key.undoId)
        Activation,   // listenerId: the registry listener; refusalTag: told of a refusal when not -1
    };

    struct CCommand {
        CByteBuffer message; // empty for an undo step until it leaves
        Kind kind = Kind::Other;
        // A change's key; for SubmitStep and EndUndo, key.undoId is the transaction ended.
        CChangeKey key;
        // How each value of a relative change was reached, in the message's order (a NaN start:
        // set as it is); empty for a change set as it is.
        std::vector<CCountedMove> countedFrom;
        // The movements of the changes of the same key and starts that this one replaced while it
        // waited: the path of a movement that stops at the ends, as its recount replays it.
        CCountedPath path;
        int32_t steps = 0;
        int32_t position = 0;
        uint32_t step = kNoStep;
        int32_t listenerId = -1;
        int32_t refusalTag = -1;
        CString label;
        CMergeKey merge;
    };

    // Whether a command of that kind moves the history the editor shows.
    static bool movesHistory(Kind kind)
    {
        return kind == Kind::SubmitStep || kind == Kind::UndoStep || kind == Kind::UndoPosition;
    }

    // Called for each command as it leaves, in order: true when the audio side took it. The owner
    // may be deleted inside.
    using Leave = bool (*)(void* owner, CCommand& command);
    // Called after each command has left, while the owner is still there.
    using Left = void (*)(void* owner, const CCommand& command, bool taken);

    CWaitingEdits(Leave leave, Left left, void* owner);
    ~CWaitingEdits();
    CWaitingEdits(const CWaitingEdits&) = delete;
    CWaitingEdits& operator=(const CWaitingEdits&) = delete;

    // Whether a command of that order must wait now.
    bool mustWait(Order order) const;
    // Queues a command that must wait (a change may take the last one's place) and makes sure the
    // waiting commands leave once the editor's code has returned.
    void add(CCommand command);
    // Sends a command that need not wait at once (nothing waits or leaves): while it leaves, what
    // is made (inside the host calls it causes) waits behind it, as behind a waiting command, and
    // leaves once the editor's code has returned. True when the audio side took it.
    bool sendNow(CCommand command);
    // Sends every waiting command now, then lets nothing wait from here on.
    void close();
    // Whether commands wait to leave or are leaving.
    bool isBusy() const { return !m_commands.empty() || m_sending; }
    const std::deque<CCommand>& commands() const { return m_commands; }
    // The path of the waiting command at index (of commands()), which its recounts go on with.
    CCountedPath& pathOf(size_t index) { return m_commands[index].path; }
    // What the waiting commands keep: their number and the movements their paths keep, per value.
    size_t keptSize() const;

    // The history as it will be once the waiting commands have left, from the labels, steps (one
    // per label; a step of unknown key merges with nothing) and position the audio side last told:
    // a submitted step that the step at the position takes joins it (the labels, the position and
    // the redo steps stay; the entry is then the submitted step's), any other is appended after the
    // position, the redo steps past it dropped; an undo step moves within the list, a chosen entry
    // moves to that entry. A step the audio side drops as changing nothing, or removes with the
    // step it merged into, shows until its answer comes.
    void projectHistory(CStringArray& labels, std::vector<CStep>& steps, int32_t& position) const;
    // The entries chosen that wait for the step with id from name the step with id to instead.
    void retarget(uint32_t from, uint32_t to);

private:
    class CAliveScope;

    static void leaveLater(void* context);
    // A relative change that replaces a waiting one of the same key and starts takes the path of
    // its movement.
    static void keepPath(CCommand& replaced, CCommand& command);
    void sendAll();

    std::deque<CCommand> m_commands;
    Leave m_leave;
    Left m_left;
    void* m_owner;
    bool m_scheduled = false;
    bool m_sending = false;
    bool m_closed = false;
    // The innermost call's flag, cleared when this goes while its commands are leaving
    // (CAliveScope).
    bool* m_alive = nullptr;
};

} // namespace qor
