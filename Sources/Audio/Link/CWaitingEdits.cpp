#include "CWaitingEdits.h"

#include "Core/CEntryScope.h"
#include "Core/CHostCallScope.h"
#include "Core/CStringArray.h"

#include <algorithm>

namespace qor {

CWaitingEdits::CWaitingEdits(Leave leave, Left left, void* owner) : m_leave(leave), m_left(left), m_owner(owner) {}

CWaitingEdits::~CWaitingEdits()
{
    CEntryScope::forget(this);
    if (m_alive != nullptr)
        *m_alive = false;
}

bool CWaitingEdits::mustWait(Order order) const
{
    if (m_closed || order == Order::Now)
        return false;
    if (isBusy())
        return true;
    return order == Order::Edit && CEntryScope::isAboveTop();
}

void CWaitingEdits::add(CCommand command)
{
    if (command.kind == Kind::Change && !m_commands.empty()) {
        CCommand& last = m_commands.back();
        if (last.kind == Kind::Change && last.key == command.key) {
            last = std::move(command);
            return;
        }
    }
    m_commands.push_back(std::move(command));
    if (m_sending || m_scheduled)
        return;
    m_scheduled = true;
    CHostCallScope::runWhenSettled(&CWaitingEdits::leaveLater, this);
}

void CWaitingEdits::leaveLater(void* context)
{
    auto* edits = static_cast<CWaitingEdits*>(context);
    edits->m_scheduled = false;
    // Nothing of the editor is under way below: what the host runs inside these calls runs as it
    // would after them (posted calls and timer ticks included).
    CHostCallScope::CSettled settled;
    edits->sendAll();
}

bool CWaitingEdits::sendNow(CCommand command)
{
    bool alive = true;
    bool* outer = m_alive;
    m_alive = &alive;
    m_sending = true;
    // Its result is the caller's, and what it shows never waited: nothing follows it (m_left).
    const bool taken = m_leave(m_owner, command);
    if (!alive) {
        if (outer != nullptr)
            *outer = false;
        return taken;
    }
    m_sending = false;
    m_alive = outer;
    if (m_commands.empty() || m_scheduled)
        return taken;
    m_scheduled = true;
    CHostCallScope::runWhenSettled(&CWaitingEdits::leaveLater, this);
    return taken;
}

void CWaitingEdits::close()
{
    CEntryScope::forget(this);
    m_scheduled = false;
    // Closed inside a call that the commands' own sending made, the sending below goes on.
    bool alive = true;
    bool* outer = m_alive;
    m_alive = &alive;
    sendAll();
    if (!alive) {
        if (outer != nullptr)
            *outer = false;
        return;
    }
    m_alive = outer;
    m_closed = true;
}

void CWaitingEdits::sendAll()
{
    if (m_sending)
        return;
    // Each command is taken off before it leaves: the host may run the editor inside the calls it
    // causes, whose edits queue behind the rest, and may close the editor there.
    bool alive = true;
    bool* outer = m_alive;
    m_alive = &alive;
    m_sending = true;
    while (!m_commands.empty()) {
        CCommand command = std::move(m_commands.front());
        m_commands.pop_front();
        const bool taken = m_leave(m_owner, command);
        if (!alive) {
            if (outer != nullptr)
                *outer = false;
            return;
        }
        m_left(m_owner, command, taken);
        if (!alive) {
            if (outer != nullptr)
                *outer = false;
            return;
        }
    }
    m_sending = false;
    m_alive = outer;
}

void CWaitingEdits::projectHistory(CStringArray& labels, int32_t& position) const
{
    for (const CCommand& command : m_commands) {
        const int32_t last = labels.count() - 1;
        switch (command.kind) {
        case Kind::SubmitStep:
            while (labels.count() > position + 1)
                labels.removeAt(labels.count() - 1);
            labels.add(command.label);
            position = labels.count() - 1;
            break;
        case Kind::UndoStep:
            position = static_cast<int32_t>(std::clamp<int64_t>(int64_t(position) + command.value, 0, last));
            break;
        case Kind::UndoPosition:
            if (command.value >= 0 && command.value <= last)
                position = command.value;
            break;
        default:
            break;
        }
    }
}

} // namespace qor
