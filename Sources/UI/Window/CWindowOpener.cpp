/*
 * Queues requests for popup windows and serves them in passes over the queue. openPopup stores or
 * overwrites a request and runs a pass at once; later passes come from the timer's tick through
 * the "update-timer" command. A pass takes a request that need not wait out of the queue, lets the
 * opener view create the child and reports the result by events. A pass that gets through the
 * queue ends in adjustUpdateTimer, which matches the timer to whether requests are left. Errors go
 * back up as chains, to which passUpHere adds the place at each level.
 */
#include "CWindowOpener.h"

#include "CWindowRenderer.h"
#include "UiClock.h"
#include "UI/View/CView.h"

#include "Core/CErrorTrace.h"
#include "Core/CTimer.h"

#include <memory>

namespace qor {

namespace {

const char kSourcePath[] = "Sources/UI/Window/CWindowOpener";

// Clearing first matters when openPopup reuses a queued request: keys of the earlier request would
// otherwise survive. The two maps must be different objects, since the clear would empty the
// source as well.
void copyRecord(CAttrMap& to, const CAttrMap& from)
{
    to.clear();
    for (auto it = from.begin(); it != from.end(); ++it)
        to[it->key].assign(it->value);
}

} // namespace

CWindowOpener::~CWindowOpener()
{
    // The queue owns its requests through plain pointers. takeRequest removes what it hands out,
    // so a request that is being served is not deleted here a second time.
    for (int i = m_queue.count() - 1; i >= 0; --i)
        delete m_queue.getAs<CWindowOpenerMember>(i);
}

CObject* CWindowOpener::create(CObjectClass* record)
{
    CWindowOpener* object = new CWindowOpener();
    object->classRecord = record;
    // This points into the class record and copies nothing, so the record has to outlive the
    // object.
    object->commandMap = &record->commands;
    object->pendingSetters = nullptr;
    return object;
}

void CWindowOpener::registerHandlers(CObjectClass* record)
{
    CObject::registerHandlers(record);
    // adjustUpdateTimer passes this same command name to listenObject; the two strings must stay
    // equal or the tick no longer reaches onUpdateTimer.
    record->registerCommand("update-timer", QOR_COMMAND_HANDLER(CWindowOpener, onUpdateTimer, kSourcePath));
}

CErrorTrace* CWindowOpener::passUpHere(CErrorTrace* chain, int line) const
{
    return appendError(chain, CString(kSourcePath), line, fullName, g_emptyString);
}

// A linear search that gives the first match or -1. The popup name is not part of the key, and the
// index holds only until the queue changes.
int32_t CWindowOpener::findRequest(const CString& openerPath, const CString& popupTag) const
{
    for (int i = 0; i < m_queue.count(); ++i) {
        const CWindowOpenerMember* request = m_queue.getAs<CWindowOpenerMember>(i);
        if (request->openerPath == openerPath && request->popupTag == popupTag)
            return i;
    }
    return -1;
}

// Ownership passes to the caller, which deletes the request or puts it back. The index must lie
// within the queue.
CWindowOpenerMember* CWindowOpener::takeRequest(int32_t index)
{
    CWindowOpenerMember* request = m_queue.getAs<CWindowOpenerMember>(index);
    m_queue.removeAt(index);
    return request;
}

CErrorTrace* CWindowOpener::openPopup(const CString& openerPath, const CString& popupTag, const CString& popupName,
                                      const CAttrMap& attributes, const CString& waitPath, bool showErrors)
{
    const int32_t index = findRequest(openerPath, popupTag);
    CWindowOpenerMember* request = nullptr;
    if (index >= 0) {
        request = m_queue.getAs<CWindowOpenerMember>(index);
    } else {
        request = new CWindowOpenerMember();
        m_queue.append(request);
    }
    // A reused request keeps its old pass number. That does no harm, because the pass started
    // below has a new number and so looks at it again.
    request->openerPath = openerPath;
    request->popupTag = popupTag;
    request->popupName = popupName;
    copyRecord(request->attributes, attributes);
    request->showErrors = showErrors;
    request->waitPath = waitPath;
    request->requestTime = uiClock;
    // The time-out is read once per request, so a later change of the attribute affects new
    // requests only.
    request->waitTimeout = getAttrDouble(CString("wait-timeout"));
    // The pass covers the whole queue, so an error returned here may belong to another request
    // than the one just stored.
    if (CErrorTrace* chain = onUpdateTimer())
        return passUpHere(chain, __LINE__);
    return nullptr;
}

CErrorTrace* CWindowOpener::onUpdateTimer()
{
    // Every request this pass has looked at carries its number; the pass looks for the first
    // request without it afresh after each call that may have changed the queue.
    if (++m_passCounter == 0) // 0 is the number of a request no pass has seen
        ++m_passCounter;
    // A local copy, because serving a request can start a nested pass that advances the counter.
    // Requests marked by the nested pass then look unseen to this one and are checked again.
    const uint32_t pass = m_passCounter;
    for (;;) {
        // The search starts at the front each time. With A and B waiting and C free, the pass
        // marks A, then B, then skips both and takes C from position 2.
        int32_t index = 0;
        while (index < m_queue.count() && m_queue.getAs<CWindowOpenerMember>(index)->visitedPass == pass)
            ++index;
        if (index >= m_queue.count())
            break;
        CWindowOpenerMember* request = m_queue.getAs<CWindowOpenerMember>(index);
        request->visitedPass = pass;
        if (!request->waitPath.isEmpty() && findObjectByPath(request->waitPath) != nullptr) {
            // The comparison is strict: a request made at 10.0 with a time-out of 2.0 still waits
            // at 12.0 and is dropped at 12.1, without an event or an error.
            if (uiClock - request->requestTime > request->waitTimeout)
                delete takeRequest(index);
            continue;
        }
        // The pointer frees the request at the end of the iteration, unless the failure branch
        // hands it back to the queue.
        std::unique_ptr<CWindowOpenerMember> served(takeRequest(index));
        if (CErrorTrace* chain = createPopup(*served)) {
            // The request stays queued, in front of those this pass has not reached, unless a
            // newer request of the same view and tag arrived meanwhile.
            if (findRequest(served->openerPath, served->popupTag) < 0) {
                // Inserts behind the leading requests this pass has seen. If B fails with A
                // (seen), C and D queued, the place is 1: the array grows by an empty slot, D and
                // C move up by one, and the order becomes A, B, C, D.
                int32_t at = 0;
                while (at < m_queue.count() && m_queue.getAs<CWindowOpenerMember>(at)->visitedPass == pass)
                    ++at;
                m_queue.append(nullptr);
                for (int32_t i = m_queue.count() - 1; i > at; --i)
                    *m_queue.at(i) = m_queue.get(i - 1);
                *m_queue.at(at) = served.release();
            }
            return passUpHere(chain, __LINE__);
        }
    }
    if (CErrorTrace* chain = adjustUpdateTimer())
        return passUpHere(chain, __LINE__);
    return nullptr;
}

// A null result tells onUpdateTimer that the request is used up; this includes an opener that was
// not found and an error that was shown. A returned chain makes it put the request back.
CErrorTrace* CWindowOpener::createPopup(CWindowOpenerMember& request)
{
    CView* opener = request.openerPath.isEmpty() ? nullptr : dynamic_cast<CView*>(findObjectByPath(request.openerPath));
    if (opener == nullptr)
        return nullptr;
    CObject* popup = nullptr;
    CErrorTrace* created =
        opener->createChild(popup, request.popupTag, request.popupName, true, &request.attributes, nullptr);
    // The record was applied by the popup's init; the request (and its record) ends with this call.
    if (popup != nullptr)
        popup->runtimeAttributes = nullptr;
    // Without show-errors the chain goes back to the caller and the request is kept; with it, the
    // view shows the error and null ends the request.
    if (created != nullptr) {
        if (!request.showErrors)
            return passUpHere(created, __LINE__);
        opener->showErrorTrace(created, CString(), true);
        return nullptr;
    }
    const bool isPopup = popup->getAttrBool(CString("is-popup-window"));
    // Paths are carried past the events below instead of pointers, as the handlers may end either
    // object.
    const CString popupPath(popup->fullName);
    const CString openerName(opener->fullName);
    if (isPopup) {
        const CView* openerRoot = opener->rootView != nullptr ? opener->rootView : opener;
        // CWindowRenderer::init writes its own path into this attribute of its root view, which
        // leads from a view to its renderer. Without it no "popup-changed" is sent.
        const CString& windowPath = openerRoot->getAttr(CString("window"));
        if (CObject* window = windowPath.isEmpty() ? nullptr : findObjectByPath(windowPath)) {
            CAttrMap changed;
            changed[CString("opener")].setText(openerName);
            changed[CString("popup")].setText(popupPath);
            if (CErrorTrace* chain = window->runEvent(CString("popup-changed"), changed))
                return passUpHere(chain, __LINE__);
        }
    }
    // The calls above may have ended the popup or the opener: look both up again.
    opener = dynamic_cast<CView*>(findObjectByPath(openerName));
    if (opener == nullptr)
        return nullptr;
    CObject* made = findObjectByPath(popupPath);
    CAttrMap answer;
    answer[CString("is-popup")].setInt(isPopup ? 1 : 0);
    answer[CString("window")].setText(made != nullptr ? made->getAttr(CString("window")) : g_emptyString);
    if (CErrorTrace* chain = opener->runEvent(CString("popup-created"), answer))
        return passUpHere(chain, __LINE__);
    return nullptr;
}

CErrorTrace* CWindowOpener::adjustUpdateTimer()
{
    if (m_queue.isEmpty() && m_updateTimer != nullptr) {
        // The listener is removed while the timer can still give its name, so this has to come
        // before the release.
        unlistenObject(m_updateTimer->fullName, CString("tick"));
        m_updateTimer->releaseBridgedChild();
        m_updateTimer = nullptr;
        return nullptr;
    }
    if (!m_queue.isEmpty() && m_updateTimer == nullptr) {
        const CString& timerTag = getAttr(CString("timer-tag"));
        // The requests stay queued after this error; with no timer to retry them, they wait for
        // the next pass that openPopup starts.
        if (timerTag.isEmpty()) {
            return appendError(nullptr, CString(kSourcePath), __LINE__, fullName,
                               CString("@qorstr_CObject_createChild_NoTemplate Run-time template '%1' does not exist."),
                               timerTag);
        }
        CAttrMap arguments;
        arguments[CString("fps")].setInt(getAttrInt(CString("update-fps")));
        CTimer* timer = nullptr;
        if (CErrorTrace* chain = createChild(timer, timerTag, CString("update-timer"), false, nullptr, &arguments))
            return passUpHere(chain, __LINE__);
        // Set only after the creation succeeded, so after a failure the next complete pass tries
        // again.
        m_updateTimer = timer;
        listenObject(timer->fullName, CString("tick"), CString("update-timer"));
    }
    return nullptr;
}

} // namespace qor
