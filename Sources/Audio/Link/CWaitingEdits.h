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
// each command inside a settled host call scope. A change that comes while the change before it
// still waits, under the same key (listener, transaction, group and elements), takes its place: a
// slow host hears a drag as a few values. Once closed (the client's uninit), nothing waits.
//
// Threading: the editor's thread only.
#pragma once

#include "Core/CByteBuffer.h"
#include "Core/CString.h"

#include <cstdint>
#include <deque>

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

    // What a waiting command does to what the editor shows (the history, a listener's values).
    enum class Kind {
        Other,
        Change,       // key set; the message carries the change
        UndoStep,     // steps: undo or redo from the position the audio side has as it leaves
        UndoPosition, // value: the position asked for
        SubmitStep,   // label: the step a submitted transaction with changes adds
        Activation,   // value: the registry listener; tag: told of a refusal when not -1
    };

    struct CCommand {
        CByteBuffer message; // empty for an undo step until it leaves
        Kind kind = Kind::Other;
        CChangeKey key;
        int32_t value = 0;
        int32_t tag = -1;
        CString label;
    };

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

    // The history as it will be once the waiting commands have left: labels and position as the
    // audio side last told them, each waiting step applied (a submitted step appended after the
    // position, the redo steps past it dropped; an undo step or a position moved within the list).
    // A step the audio side merges into the one before, or drops as changing nothing, shows until
    // its answer comes.
    void projectHistory(CStringArray& labels, int32_t& position) const;

private:
    static void leaveLater(void* context);
    void sendAll();

    std::deque<CCommand> m_commands;
    Leave m_leave;
    Left m_left;
    void* m_owner;
    bool m_scheduled = false;
    bool m_sending = false;
    bool m_closed = false;
    // Cleared when this goes while its commands are leaving.
    bool* m_alive = nullptr;
};

} // namespace qor
