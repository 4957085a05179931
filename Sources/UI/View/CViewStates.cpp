// CView's states: the active-state set, its composition over the view's values from before any
// state, the eased transitions of opacity, width and height, and the morph between visual states.
#include "CView.h"

#include "CViewState.h"
#include "UI/Window/CWindowRenderer.h"
#include "UI/Window/UiClock.h"

#include "Core/CErrorTrace.h"
#include "Core/CStringArray.h"

#include <cmath>
#include <numbers>

namespace qor {

namespace {

const char kSourcePath[] = "Sources/UI/View/CViewBaseState";
const char kStateReady[] = "state-ready";
// The limit applies to the eased factor, not to time: the half-sine passes 0.95 at about 86% of
// the duration, so a morph leg ends a little before its end time.
constexpr double kMorphStepEnd = 0.95;

CErrorTrace* passUpState(CErrorTrace* chain, int line, const CView* view)
{
    return appendError(chain, CString(kSourcePath), line, view->fullName, g_emptyString);
}

// Also cuts the sign off the caller's string: "50%" becomes "50" with true, while "50" and an
// empty text stay unchanged with false.
bool endsWithPercent(CString& text)
{
    if (text.isEmpty() || text.charAt(text.length() - 1) != '%')
        return false;
    text = text.mid(0, text.length() - 1);
    return true;
}

} // namespace

// Maps the clock to a factor from 0 to 1 along a half-sine that is slow at both ends: a quarter of
// the way gives about 0.146, the middle 0.5. Times outside the span are clamped. An empty or
// reversed span gives 1.0, which also avoids a division by zero.
double CView::ease(double start, double end, double now)
{
    if (end - start <= 0.0)
        return 1.0;
    double w = (now - start) / (end - start);
    w = w < 0.0 ? 0.0 : w > 1.0 ? 1.0 : w;
    return 0.5 * (std::sin(w * std::numbers::pi - std::numbers::pi / 2.0) + 1.0);
}

// Reads the whole text or nothing: a leftover character makes the result 0, so "12px" gives 0, as
// does an empty text. Both '.' and ',' start the fraction: "-12,5" collects whole 12, then 5 over
// scale 10, and returns -12.5. A percent sign must be removed first, as startTransition does.
double CView::transitionNumber(const CString& text)
{
    int i = 0;
    const int n = text.length();
    const bool negative = n > 0 && text.charAt(0) == '-';
    if (negative)
        ++i;
    double whole = 0.0;
    for (; i < n && text.charAt(i) >= '0' && text.charAt(i) <= '9'; ++i)
        whole = whole * 10.0 + (text.charAt(i) - '0');
    double fraction = 0.0;
    if (i < n && (text.charAt(i) == '.' || text.charAt(i) == ',')) {
        double scale = 1.0;
        for (++i; i < n && text.charAt(i) >= '0' && text.charAt(i) <= '9'; ++i) {
            fraction = fraction * 10.0 + (text.charAt(i) - '0');
            scale *= 10.0;
        }
        fraction /= scale;
    }
    if (i != n)
        return 0.0;
    const double value = whole + fraction;
    return negative ? -value : value;
}

// --- the state set -----------------------------------------------------------------------------

CErrorTrace* CView::onSetState(CAttrMap& args)
{
    if (CErrorTrace* chain = setStates(args[CString("state")].toString(), false))
        return passUpState(chain, __LINE__, this);
    return nullptr;
}

CErrorTrace* CView::onUnsetState(CAttrMap& args)
{
    if (CErrorTrace* chain = unsetStates(args[CString("state")].toString(), false))
        return passUpState(chain, __LINE__, this);
    return nullptr;
}

CErrorTrace* CView::setStates(const CString& names, bool immediate)
{
    if (names.isEmpty())
        return nullptr;
    CStringArray pieces;
    names.split(pieces, ' ', true);
    for (int i = 0; i < pieces.count(); ++i)
        activeStates.findOrInsert(pieces[i])->value = 1;
    if (CErrorTrace* chain = applyStates(immediate))
        return passUpState(chain, __LINE__, this);
    return nullptr;
}

CErrorTrace* CView::unsetStates(const CString& names, bool immediate)
{
    if (names.isEmpty())
        return nullptr;
    CStringArray pieces;
    names.split(pieces, ' ', true);
    for (int i = 0; i < pieces.count(); ++i)
        if (auto* node = activeStates.find(pieces[i]))
            activeStates.erase(node);
    // Nothing is undone state by state: the composition runs anew from baseValues without the
    // erased names, which brings back the earlier values.
    if (CErrorTrace* chain = applyStates(immediate))
        return passUpState(chain, __LINE__, this);
    return nullptr;
}

CErrorTrace* CView::toggleStates(const CString& name, bool immediate)
{
    if (name.isEmpty())
        return nullptr;
    CErrorTrace* chain = activeStates.find(name) == nullptr ? setStates(name, immediate) : unsetStates(name, immediate);
    if (chain != nullptr)
        return passUpState(chain, __LINE__, this);
    return nullptr;
}

// Fills out with the two durations and each attribute named in state-attrs, all read from the
// state object. With "opacity width" the record holds duration, morph-duration, opacity and width.
// An empty list or a reserved name gives an error; in the second case out is already partly
// filled.
CErrorTrace* CView::addViewState(CViewState* stateObject, CAttrMap& out)
{
    out.clear();
    CStringArray pieces;
    stateObject->getAttr("state-attrs").split(pieces, ' ', true);
    if (pieces.isEmpty())
        return appendError(nullptr, CString(kSourcePath), __LINE__, fullName,
                           CString("@qorstr_CViewBaseState_addViewState_NoStateAttrs The state-attrs attribute is "
                                   "empty in %1"),
                           stateObject->fullName);
    out[CString("duration")].setDouble(stateObject->getAttrDouble("duration"));
    out[CString("morph-duration")].setDouble(stateObject->getAttrDouble("morph-duration"));
    for (int i = 0; i < pieces.count(); ++i) {
        const CString& name = pieces[i];
        // These names describe the state object itself or are set above. composeAndApply hands the
        // listed names on to the view, so full-name would otherwise be written to the view.
        if (name == "full-name" || name == "state-attrs" || name == "state-name" || name == "duration" ||
            name == "morph-duration")
            return appendError(nullptr, CString(kSourcePath), __LINE__, fullName,
                               CString("@qorstr_CViewBaseState_addViewState_ReservedStateName Reserved attribute "
                                       "name specified in state-attrs in %1"),
                               stateObject->fullName);
        out[name].setFromText(stateObject->getAttr(name));
    }
    return nullptr;
}

// Must run while the view still shows its own values: the present value of each declared attribute
// is stored as the base that composeAndApply returns to, and a state's value already applied would
// become that base. The view's durations are captured too and serve when no active state has an
// object.
CErrorTrace* CView::registerState(const CString& name, CViewState* stateObject)
{
    stateObjects.findOrInsert(name)->value = stateObject;
    CAttrMap declared;
    if (CErrorTrace* chain = addViewState(stateObject, declared))
        return passUpState(chain, __LINE__, this);
    for (auto it = declared.begin(); it != declared.end(); ++it) {
        if (it->key == "state-name")
            continue;
        baseValues[it->key].setFromText(getAttr(it->key));
    }
    return nullptr;
}

// Drops only the lookup entry. The name may stay in activeStates, where composeAndApply then skips
// it apart from its place in the key, and the view is not composed again here.
void CView::removeState(const CString& name)
{
    if (auto* node = stateObjects.find(name))
        stateObjects.erase(node);
}

CErrorTrace* CView::applyStates(bool immediate)
{
    // Until the view is ready, requests change only the set of names.
    if (state < stateReady)
        return nullptr;
    // Setting attributes can come back here (hidden -> area update -> hover -> states): the nested
    // request is applied once the outer application has finished, with the latest flag. The names
    // are already in the set, so one more application takes in every nested request; requests
    // raised by that one are not run again (an attribute that always asks anew would loop).
    if (m_applyingStates) {
        m_applyPending = true;
        m_pendingImmediate = immediate;
        return nullptr;
    }
    m_applyingStates = true;
    CErrorTrace* chain = composeAndApply(immediate);
    // A failed first run skips the pending one, and the flag is cleared below either way, so no
    // old request leaks into the next call.
    if (chain == nullptr && m_applyPending) {
        m_applyPending = false;
        chain = composeAndApply(m_pendingImmediate);
    }
    m_applyingStates = false;
    m_applyPending = false;
    return chain;
}

CErrorTrace* CView::composeAndApply(bool immediate)
{
    CAttrMap composed;
    // Starting from the full base means that an attribute which no active state declares any more
    // is set back to its value from registration.
    for (auto it = baseValues.begin(); it != baseValues.end(); ++it)
        composed[it->key].assign(it->value);
    double duration = getAttrDoubleOf(baseValues, "duration");
    double morphDuration = getAttrDoubleOf(baseValues, "morph-duration");
    CString key;
    // The key lists the active names in map order, including those without a registered object.
    // Where two states declare the same attribute, the later one in that order wins, and the
    // durations likewise come from the last state that has an object.
    for (auto it = activeStates.begin(); it != activeStates.end(); ++it) {
        if (!key.isEmpty())
            key.appendC(" ");
        key.append(it->key);
        auto* found = stateObjects.find(it->key);
        if (found == nullptr)
            continue;
        CViewState* stateObject = found->value;
        CAttrMap declared;
        if (CErrorTrace* chain = addViewState(stateObject, declared))
            return passUpState(chain, __LINE__, this);
        duration = stateObject->getAttrDouble("duration");
        morphDuration = stateObject->getAttrDouble("morph-duration");
        for (auto d = declared.begin(); d != declared.end(); ++d) {
            if (d->key == "duration" || d->key == "morph-duration")
                continue;
            // Colour states add up instead of replacing each other, unless the text starts with
            // '/'. From a base of "a", a state with "b" gives "ab"; a following "/c" drops that
            // and gives "c".
            if (d->key == "color-state") {
                const CString& text = d->value.toString();
                CAttrValue& target = composed[d->key];
                if (!text.isEmpty() && text.charAt(0) == '/') {
                    target.setFromText(text.mid(1, text.length() - 1));
                    continue;
                }
                CString joined = target.toString();
                joined.append(text);
                target.setFromText(joined);
                continue;
            }
            composed[d->key].assign(d->value);
        }
    }
    if (immediate)
        duration = morphDuration = 0.0;
    // Starts from the values in fromState, so that a part which is not composed keeps its value.
    CVisualState next{key, fromState.colorState, fromState.imageRange};
    bool morph = false;
    for (auto it = composed.begin(); it != composed.end(); ++it) {
        const CString& name = it->key;
        const CString text = it->value.toString();
        CErrorTrace* chain = nullptr;
        if (name == "color-state") {
            next.colorState = text;
            morph = true;
        } else if (name == "image-set-range") {
            next.imageRange = text;
            morph = true;
        } else if (name == "opacity") {
            chain = startTransition(transitions[0], name, text, duration);
        } else if (name == "width") {
            chain = startTransition(transitions[1], name, text, duration);
        } else if (name == "height") {
            chain = startTransition(transitions[2], name, text, duration);
        } else {
            chain = setAttributeText(name, text, true);
        }
        if (chain != nullptr)
            return passUpState(chain, __LINE__, this);
    }
    if (morph) {
        if (CErrorTrace* chain = startMorph(next, morphDuration))
            return passUpState(chain, __LINE__, this);
    }
    return nullptr;
}

double CView::getAttrDoubleOf(const CAttrMap& map, const char* name)
{
    const CAttrValue* value = map.findValue(CString(name));
    return value != nullptr ? value->getDouble(0.0) : 0.0;
}

// --- transitions and morph ---------------------------------------------------------------------

void CView::bindTimer()
{
    timerBound = true;
    if (rootView == nullptr)
        return;
    if (CObject* window = findObjectByPath(rootView->getAttr("window"))) {
        listenObject(window->fullName, CString("render"), CString("timer"));
        // The steps come with the passes: a sleeping render timer must run again.
        if (auto* renderer = dynamic_cast<CWindowRenderer*>(window))
            renderer->requestRender();
    }
}

void CView::unbindTimer()
{
    timerBound = false;
    if (rootView == nullptr)
        return;
    if (CObject* window = findObjectByPath(rootView->getAttr("window")))
        unlistenObject(window->fullName, CString("render"));
}

CErrorTrace* CView::raiseStateReady()
{
    return runCommand(CString(kStateReady), nullptr);
}

// Fills the slot and takes the first step at once. The start is the attribute's present value, so
// a request that arrives midway goes on from there. The timer is bound while any slot is
// unfinished; otherwise state-ready is raised right here.
CErrorTrace* CView::startTransition(CTransition& record, const CString& name, const CString& target, double duration)
{
    record.name = name;
    record.finished = false;
    record.startTime = uiClock;
    record.endTime = uiClock + duration;
    CString current = getAttr(name);
    CString goal = target;
    record.percent = endsWithPercent(current);
    record.targetPercent = endsWithPercent(goal);
    record.startValue = transitionNumber(current);
    record.targetValue = transitionNumber(goal);
    // A percentage and a plain number cannot be blended. From "50%" to "120" the record takes the
    // target's unit, is set to 120, marked finished and written at once.
    if (record.percent != record.targetPercent) {
        record.percent = record.targetPercent;
        record.startValue = record.currentValue = record.targetValue;
        record.finished = true;
        if (CErrorTrace* chain = applyTransition(record))
            return passUpState(chain, __LINE__, this);
    }
    if (CErrorTrace* chain = stepTransitions())
        return passUpState(chain, __LINE__, this);
    if (transitionsRunning) {
        bindTimer();
        return nullptr;
    }
    if (CErrorTrace* chain = raiseStateReady())
        return passUpState(chain, __LINE__, this);
    return nullptr;
}

CErrorTrace* CView::stepTransitions()
{
    // Cleared first and raised again by every slot that is still under way, so the flag stays true
    // as long as one remains.
    transitionsRunning = false;
    for (CTransition& record : transitions) {
        if (CErrorTrace* chain = stepTransition(record, transitionsRunning))
            return passUpState(chain, __LINE__, this);
    }
    return nullptr;
}

CErrorTrace* CView::stepTransition(CTransition& record, bool& running)
{
    if (record.finished)
        return nullptr;
    const double v = record.endTime - record.startTime <= 0.0
                         ? record.targetValue
                         : record.startValue + (record.targetValue - record.startValue) *
                                                   ease(record.startTime, record.endTime, uiClock);
    // The test is strict. A transition of zero length therefore writes its target in the first
    // step but still counts as running, and a later step finishes it once the clock has moved on.
    if (record.endTime < uiClock) {
        record.currentValue = record.targetValue;
        record.finished = true;
    } else {
        record.currentValue = record.targetValue < v ? record.targetValue : v;
        running = true;
    }
    if (CErrorTrace* chain = applyTransition(record))
        return passUpState(chain, __LINE__, this);
    return nullptr;
}

CErrorTrace* CView::applyTransition(const CTransition& record)
{
    if (record.name.isEmpty())
        return nullptr;
    if (record.percent) {
        CString text = CString::fromDouble(record.currentValue, 4);
        text.appendC("%");
        return setAttributeText(record.name, text, true);
    }
    return setAttrDouble(record.name, record.currentValue, true);
}

// Moves from fromState to toState, with nextState waiting behind. When the factor passes the
// limit, toState becomes the start and nextState the goal. If both have the same key, the
// following step finds nothing left and stops the morph; otherwise a new leg begins with the full
// morphDuration.
void CView::stepMorph()
{
    if (fromState.key == toState.key) {
        morphRunning = false;
        return;
    }
    morphFactor = ease(morphStart, morphEnd, uiClock);
    if (morphFactor > kMorphStepEnd) {
        fromState = toState;
        toState = nextState;
        morphFactor = 0.0;
        morphStart = uiClock;
        morphEnd = uiClock + morphDuration;
    }
}

// A leg under way is not redirected; only nextState is replaced. Going from "" to "hover", a
// request for "hover pressed" waits until hover is reached, and a further request before then
// takes its place, so just the latest is kept. With equal keys the target becomes toState at once,
// with a fresh time span.
CErrorTrace* CView::startMorph(const CVisualState& target, double duration)
{
    if (fromState.key == toState.key) {
        toState = target;
        morphStart = uiClock;
        morphEnd = uiClock + duration;
    }
    nextState = target;
    morphDuration = duration;
    morphRunning = true;
    stepMorph();
    invalidate();
    if (!morphRunning) {
        if (CErrorTrace* chain = raiseStateReady())
            return passUpState(chain, __LINE__, this);
        return nullptr;
    }
    bindTimer();
    return nullptr;
}

// Steps whatever is running and raises state-ready when both kinds have ended, not once for each.
// The morph step changes only fields of the view, hence the explicit invalidate; transitions write
// attributes instead.
CErrorTrace* CView::onTimer()
{
    if (morphRunning) {
        stepMorph();
        invalidate();
    }
    if (transitionsRunning) {
        if (CErrorTrace* chain = stepTransitions())
            return passUpState(chain, __LINE__, this);
    }
    if (morphRunning || transitionsRunning)
        return nullptr;
    if (CErrorTrace* chain = raiseStateReady())
        return passUpState(chain, __LINE__, this);
    unbindTimer();
    return nullptr;
}

} // namespace qor
