#include "CWaitingEdits.h"

#include "Audio/CAudioParamChange.h"

#include "Core/CEntryScope.h"
#include "Core/CHostCallScope.h"
#include "Core/CStringArray.h"

#include <algorithm>
#include <cmath>

namespace qor {

// Marks the object's life for one call that may delete it: the flag of the call below it (an
// outer call whose sending ran this one) is cleared too when it goes, and is the object's again
// when this call ends with the object still there.
class CWaitingEdits::CAliveScope {
public:
    explicit CAliveScope(CWaitingEdits& edits) : m_edits(edits), m_outer(edits.m_alive) { edits.m_alive = &m_alive; }
    ~CAliveScope()
    {
        if (m_alive)
            m_edits.m_alive = m_outer;
        else if (m_outer != nullptr)
            *m_outer = false;
    }
    CAliveScope(const CAliveScope&) = delete;
    CAliveScope& operator=(const CAliveScope&) = delete;

    bool alive() const { return m_alive; }

private:
    CWaitingEdits& m_edits;
    bool* m_outer;
    bool m_alive = true;
};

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

namespace {

// Whether two changes of one listener set none of the same values: the order in which they reach
// the audio side and the host then changes nothing they keep.
bool setsOtherValues(const CWaitingEdits::CChangeKey& a, const CWaitingEdits::CChangeKey& b)
{
    if (a.listenerId != b.listenerId || a.replaceRest || b.replaceRest)
        return false;
    if (a.group == CAudioParamChange::kAllGroups || b.group == CAudioParamChange::kAllGroups)
        return false;
    return a.group != b.group || int64_t(a.first) + a.count <= b.first || int64_t(b.first) + b.count <= a.first;
}

// Whether command may take replaced's place: it is set as it is, or it counts from the same starts
// (else it counts from what replaced shows, which must leave before it).
bool takesPlaceOf(const CWaitingEdits::CCommand& replaced, const CWaitingEdits::CCommand& command)
{
    const std::vector<CCountedMove>& before = replaced.countedFrom;
    const std::vector<CCountedMove>& after = command.countedFrom;
    if (after.empty())
        return true;
    if (before.size() != after.size())
        return false;
    for (size_t i = 0; i < before.size(); ++i) {
        const bool bothSetAsTheyAre = std::isnan(before[i].from) && std::isnan(after[i].from);
        if (!bothSetAsTheyAre && before[i].from != after[i].from)
            return false;
    }
    return true;
}

} // namespace

void CWaitingEdits::add(CCommand command)
{
    // The last waiting change of the same key takes it, also from behind changes of other values
    // of the listener (a linked knob's, another group's, made in turn with it), so that what waits
    // for a drag of any number of values stays one change per value whatever its length.
    for (auto it = m_commands.rbegin(); command.kind == Kind::Change && it != m_commands.rend(); ++it) {
        if (it->kind != Kind::Change)
            break;
        if (it->key == command.key) {
            if (!takesPlaceOf(*it, command))
                break;
            keepPath(*it, command);
            *it = std::move(command);
            return;
        }
        if (!setsOtherValues(it->key, command.key))
            break;
    }
    m_commands.push_back(std::move(command));
    if (m_sending || m_scheduled)
        return;
    m_scheduled = true;
    CHostCallScope::runWhenSettled(&CWaitingEdits::leaveLater, this);
}

void CWaitingEdits::keepPath(CCommand& replaced, CCommand& command)
{
    const std::vector<CCountedMove>& before = replaced.countedFrom;
    if (before.empty() || before.size() != command.countedFrom.size())
        return;
    command.path = std::move(replaced.path);
    command.path.append(before);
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
    bool taken = false;
    {
        CAliveScope scope(*this);
        m_sending = true;
        // Its result is the caller's, and what it shows never waited: nothing follows it (m_left).
        taken = m_leave(m_owner, command);
        if (!scope.alive())
            return taken;
        m_sending = false;
    }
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
    CAliveScope scope(*this);
    sendAll();
    if (scope.alive())
        m_closed = true;
}

void CWaitingEdits::sendAll()
{
    if (m_sending)
        return;
    // Each command is taken off before it leaves: the host may run the editor inside the calls it
    // causes, whose edits queue behind the rest, and may close the editor there.
    CAliveScope scope(*this);
    m_sending = true;
    while (!m_commands.empty()) {
        CCommand command = std::move(m_commands.front());
        m_commands.pop_front();
        const bool taken = m_leave(m_owner, command);
        if (!scope.alive())
            return;
        m_left(m_owner, command, taken);
        if (!scope.alive())
            return;
    }
    m_sending = false;
}

size_t CWaitingEdits::keptSize() const
{
    size_t kept = m_commands.size();
    for (const CCommand& command : m_commands)
        kept += command.path.kept() * command.countedFrom.size();
    return kept;
}

void CWaitingEdits::projectHistory(CStringArray& labels, std::vector<CStep>& steps, int32_t& position) const
{
    steps.resize(static_cast<size_t>(labels.count()));
    for (const CCommand& command : m_commands) {
        const int32_t last = labels.count() - 1;
        switch (command.kind) {
        case Kind::SubmitStep:
            if (position > 0 && position <= last && steps[static_cast<size_t>(position)].merge.takes(command.merge)) {
                steps[static_cast<size_t>(position)].id = command.step;
                break;
            }
            while (labels.count() > position + 1)
                labels.removeAt(labels.count() - 1);
            labels.add(command.label);
            steps.resize(static_cast<size_t>(labels.count()));
            steps.back() = {command.step, command.merge};
            position = labels.count() - 1;
            break;
        case Kind::UndoStep:
            position = static_cast<int32_t>(std::clamp<int64_t>(int64_t(position) + command.steps, 0, last));
            break;
        case Kind::UndoPosition: {
            const auto at =
                std::find_if(steps.begin(), steps.end(), [&](const CStep& step) { return step.id == command.step; });
            if (command.step != kNoStep && at != steps.end())
                position = static_cast<int32_t>(at - steps.begin());
            break;
        }
        default:
            break;
        }
    }
}

void CWaitingEdits::retarget(uint32_t from, uint32_t to)
{
    for (CCommand& command : m_commands) {
        if (command.kind == Kind::UndoPosition && command.message.isEmpty() && command.step == from)
            command.step = to;
    }
}

} // namespace qor
