/*
 * Tracks requests to close windows that each window may veto, with one queue of windows and
 * answers per request. startQueue sends the question to the views; the two answer commands both
 * end in answer, which stores the reply and then drops the queue or tries performClose. Since a
 * reply can come while startQueue is still asking, a queue can disappear during an event, and code
 * that runs after one has to fetch the queue by its id again.
 */
#include "CWindowCloser.h"

#include "UI/View/CView.h"

#include "Core/CErrorTrace.h"

namespace qor {

namespace {

const char kSourcePath[] = "Sources/UI/Window/CWindowCloser";

} // namespace

CObject* CWindowCloser::create(CObjectClass* record)
{
    CWindowCloser* object = new CWindowCloser();
    object->classRecord = record;
    object->commandMap = &record->commands;
    object->pendingSetters = nullptr;
    return object;
}

void CWindowCloser::registerHandlers(CObjectClass* record)
{
    CObject::registerHandlers(record);
    using C = CWindowCloser;
    record->registerCommandWithArgs("confirm-close-window",
                                    QOR_COMMAND_ARGS_HANDLER(C, onConfirmCloseWindow, kSourcePath));
    record->registerCommandWithArgs("deny-close-window", QOR_COMMAND_ARGS_HANDLER(C, onDenyCloseWindow, kSourcePath));
}

CErrorTrace* CWindowCloser::passUpHere(CErrorTrace* chain, int line) const
{
    return appendError(chain, CString(kSourcePath), line, fullName, g_emptyString);
}

int32_t CWindowCloser::createQueue(const CString& target)
{
    const int32_t id = nextQueueId++;
    auto member = std::make_unique<CWindowCloserMember>();
    member->target = target;
    queues.findOrInsert(id)->value = std::move(member);
    return id;
}

CWindowCloser::CWindowCloserMember* CWindowCloser::findQueue(int32_t queueId) const
{
    const auto* node = queues.find(queueId);
    return node != nullptr ? node->value.get() : nullptr;
}

void CWindowCloser::removeQueue(int32_t queueId)
{
    if (auto* node = queues.find(queueId))
        queues.erase(node);
}

void CWindowCloser::addWindow(int32_t queueId, const CString& window)
{
    auto& member = queues.findOrInsert(queueId)->value;
    if (member == nullptr)
        member = std::make_unique<CWindowCloserMember>();
    // The three lists share one index: entry i of answered and confirmed belongs to windows[i], so
    // they must grow together.
    member->windows.add(window);
    member->answered.push_back(false);
    member->confirmed.push_back(false);
}

CErrorTrace* CWindowCloser::startQueue(int32_t queueId)
{
    for (int i = 0;; ++i) {
        // Fetched anew on each pass, because the event below can run an answer handler that
        // removes the queue and frees the member.
        CWindowCloserMember* member = findQueue(queueId);
        if (member == nullptr || i >= member->windows.count())
            break;
        CView* view = nullptr;
        if (CErrorTrace* chain = findObjectChecked(view, member->windows[i]))
            return passUpHere(chain, __LINE__);
        CAttrMap args;
        args[CString("queue-id")].setInt(queueId);
        args[CString("window-closer")].setText(fullName);
        if (CErrorTrace* chain = view->runEvent(CString("pre-close-window"), args)) {
            // A window that cannot even be asked abandons the close.
            delete chain;
            removeQueue(queueId);
            return nullptr;
        }
    }
    if (findQueue(queueId) == nullptr)
        return nullptr; // answered and closed (or dropped) while asking
    // Needed for an empty queue, where the loop above asked nobody and no answer will come to
    // start the close. With answers outstanding it does nothing.
    if (CErrorTrace* chain = performClose(queueId))
        return passUpHere(chain, __LINE__);
    return nullptr;
}

CErrorTrace* CWindowCloser::performClose(int32_t queueId)
{
    CWindowCloserMember* member = findQueue(queueId);
    if (member == nullptr)
        return nullptr;
    for (int i = 0; i < member->windows.count(); ++i) {
        if (!member->answered[i] || !member->confirmed[i])
            return nullptr;
    }
    CObject* target = nullptr;
    if (CErrorTrace* chain = findObjectChecked(target, member->target))
        return passUpHere(chain, __LINE__);
    // The queue goes before the event runs, so an answer arriving during the close finds no queue
    // and cannot start it twice. member points to freed memory from here on and must not be used.
    removeQueue(queueId);
    if (CErrorTrace* chain = target->runEvent(CString("perform-close-window")))
        return passUpHere(chain, __LINE__);
    return nullptr;
}

void CWindowCloser::setAnswer(int32_t queueId, const CString& window, bool confirmed)
{
    CWindowCloserMember* member = findQueue(queueId);
    if (member == nullptr)
        return;
    for (int i = 0; i < member->windows.count(); ++i) {
        if (member->windows[i] != window)
            continue;
        member->answered[i] = true;
        member->confirmed[i] = confirmed;
        return;
    }
}

bool CWindowCloser::isDenied(int32_t queueId) const
{
    const CWindowCloserMember* member = findQueue(queueId);
    if (member == nullptr)
        return false;
    // Confirmed, denied, unanswered gives true at the second entry; unanswered, denied gives false
    // at the first.
    for (int i = 0; i < member->windows.count(); ++i) {
        if (!member->answered[i])
            return false;
        if (!member->confirmed[i])
            return true;
    }
    return false;
}

CErrorTrace* CWindowCloser::answer(CAttrMap& args, bool confirmed)
{
    // A missing id reads as 0, while createQueue hands out ids from 1, so such an answer matches
    // none of its queues.
    const int32_t queueId = args[CString("queue-id")].getInt(0);
    setAnswer(queueId, args[CString("window")].toString(), confirmed);
    if (!confirmed && isDenied(queueId)) {
        removeQueue(queueId);
        return nullptr;
    }
    // Also reached by a denial that isDenied does not report yet; its unconfirmed entry makes
    // performClose return without closing.
    if (CErrorTrace* chain = performClose(queueId))
        return passUpHere(chain, __LINE__);
    return nullptr;
}

CErrorTrace* CWindowCloser::onConfirmCloseWindow(CAttrMap& args)
{
    return answer(args, true);
}

CErrorTrace* CWindowCloser::onDenyCloseWindow(CAttrMap& args)
{
    return answer(args, false);
}

} // namespace qor
