/*
 * Turns drags, wheel steps, resets and scalings into edits of normalised parameter values. A drag
 * records its start values in beginTracking, and drag or dragTo then computes new values, which go
 * straight to apply or, when an update timer exists, wait in pendingValues until onUpdateTimer
 * applies them. isEditOpen ties the applied changes of one gesture into a single edit, and
 * finishDrag flushes what is waiting before it ends that edit. resolveParam has to succeed before
 * the other helpers work, since they use uiParam directly or see zero elements without it.
 */
#include "CUIParamController.h"

#include "CParamBridge.h"
#include "CUIParam.h"
#include "CValueList.h"

#include "UI/View/EventArgs.h"
#include "UI/Window/CGlobalSettings.h"

#include "Core/CAttrMap.h"
#include "Core/CErrorTrace.h"
#include "Core/CLogListener.h"
#include "Core/CStringArray.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qor {

namespace {

const char kSourcePath[] = "Sources/UI/Parameters/CUIParamController";
const char kTimerName[] = "update-timer";
const char kTick[] = "tick";
// The timer's tick arrives as this command, so attrUpdateFps must listen with the same name that
// registerHandlers registers.
const char kUpdateTimer[] = "update-timer";
// A drag value this far past a range end pins the tracking when asked.
constexpr double kLimitSlack = CCountedMove::kEndSlack;
// How an absolute edit's value was reached: it is set as it is.
const CCountedMove kSetAsItIs{};

double clamp01(double value)
{
    // NaN passes through unchanged, because both comparisons are false for it.
    return value < 0.0 ? 0.0 : std::min(value, 1.0);
}

// An element index or count of a command: -1 (all) when missing or not a number.
int32_t argIndex(const CAttrMap& args, const char* name)
{
    const auto* node = args.find(CString(name));
    return node != nullptr ? node->value.toString().toInt(-1) : -1;
}

} // namespace

CObject* CUIParamController::create(CObjectClass* record)
{
    auto* object = new CUIParamController();
    object->classRecord = record;
    object->commandMap = &record->commands;
    object->pendingSetters = nullptr;
    return object;
}

void CUIParamController::registerHandlers(CObjectClass* record)
{
    using C = CUIParamController;
    CView::registerHandlers(record);
    record->registerAttribute("update-fps", QOR_ATTR_SETTER(C, attrUpdateFps, kSourcePath));
    record->registerCommandWithArgs("advance-scale", QOR_COMMAND_ARGS_HANDLER(C, onAdvanceScale, kSourcePath));
    record->registerCommand("finish-scale", QOR_COMMAND_HANDLER(C, onFinishScale, kSourcePath));
    record->registerCommandWithArgs("scale", QOR_COMMAND_ARGS_HANDLER(C, onScale, kSourcePath));
    record->registerCommandWithArgs("start-scale", QOR_COMMAND_ARGS_HANDLER(C, onStartScale, kSourcePath));
    record->registerCommand(kUpdateTimer, QOR_COMMAND_HANDLER(C, onUpdateTimer, kSourcePath));
}

CErrorTrace* CUIParamController::init()
{
    if (CErrorTrace* chain = CView::init())
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    isAxisZero = getAttrBool(CString("is-axis-zero"));
    useFirstElementReset = getAttrBool(CString("use-first-element-reset"));
    globalSettings.setup(this, CString("ui.global-settings"), false);
    globalSettings.setReportMissing(true);
    return nullptr;
}

CGlobalSettings* CUIParamController::settings()
{
    return globalSettings.get();
}

// --- resolving and ranges ------------------------------------------------------------------------

CUIParam* CUIParamController::resolveParam()
{
    // A failed search leaves the pointer null, so the next call searches again. isSecondValue is
    // set together with the pointer and selects the value that valueIndex names.
    if (uiParam == nullptr) {
        CUIParam* found = nullptr;
        CErrorTrace* chain = findObjectByAttr(found, CString("ui-param"), false);
        logErrorsAndDelete(chain);
        if (chain == nullptr && found != nullptr) {
            uiParam = found;
            isSecondValue = uiParam->getValuesPerElement() == 2;
        }
    }
    // Looked up separately, because this parameter is optional: while it stays null, elementCount
    // uses the parameter's own count.
    if (uiParamCount == nullptr) {
        CUIParam* found = nullptr;
        CErrorTrace* chain = findObjectByAttr(found, CString("ui-param-count"), false);
        logErrorsAndDelete(chain);
        if (chain == nullptr)
            uiParamCount = found;
    }
    return uiParam;
}

int32_t CUIParamController::elementCount()
{
    if (uiParam == nullptr)
        return 0;
    const int32_t available = uiParam->getElementCount(-1);
    if (uiParamCount == nullptr)
        return available;
    const double stored = uiParamCount->getStoredValues(0, -1).v[0];
    const double rounded = std::round(stored);
    // Written as a negated test so that NaN also gives 0. With 8 elements available, a stored 3.5
    // gives 4, 0.4 gives 0 and 20 gives 8; the cap is compared as a double, so a huge value is
    // never cast to an integer.
    if (!(rounded >= 1.0))
        return 0;
    return rounded >= double(available) ? available : static_cast<int32_t>(rounded);
}

bool CUIParamController::resolveRange(int32_t& element, int32_t& count)
{
    const int32_t n = elementCount();
    // A -1 in either argument selects everything, even if the other one holds a usable number.
    if (element == -1 || count == -1) {
        element = 0;
        count = n;
    }
    if (element < 0 || element >= n || count < 1)
        return false;
    // With 8 elements, a request for 5 from element 6 is cut to 2. The 64-bit type matches the
    // std::min call, and the result fits because it is no larger than the old count.
    count = std::min<int64_t>(count, int64_t(n) - element);
    return true;
}

double CUIParamController::editedValue(int32_t element)
{
    return uiParam->getConvertedValues(element, -1).v[valueIndex()];
}

double CUIParamController::computeCenter()
{
    if (isAxisZero)
        return 0.5;
    const int32_t n = elementCount();
    if (n < 1)
        return 0.5;
    // The centre is the midpoint of the extremes, not the mean: 0.2, 0.3 and 0.8 give 0.5. The
    // starting bounds are reversed so that the first value in 0..1 replaces both.
    double lo = 1.0;
    double hi = 0.0;
    for (int32_t e = 0; e < n; ++e) {
        const double v = editedValue(e);
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    return 0.5 * (lo + hi);
}

void CUIParamController::collectActiveGroups()
{
    // Cleared before the early returns, so an unlinked control or a missing list leaves no groups
    // from an earlier edit.
    activeGroups.clear();
    if (!isGroupLinked)
        return;
    auto* list = dynamic_cast<CValueList*>(findObjectByPath(getAttr(CString("active-audio-groups"))));
    if (list == nullptr)
        return;
    CStringArray pieces;
    for (int i = 0; i < list->values.count(); ++i) {
        list->values[i].split(pieces, ';', true);
        if (pieces.count() != 2)
            continue;
        bool ok = false;
        const int number = pieces[1].toInt(0, &ok);
        // Entries count groups from 1 and the parameter from 0: "Lead;3" is stored as 2. Text that
        // is not a number becomes -1, which apply skips.
        activeGroups.add(ok ? number - 1 : -1);
    }
}

// --- edits -----------------------------------------------------------------------------------------

void CUIParamController::openEdit()
{
    // Callers may ask before every value; only the first request of a gesture begins an edit, so
    // the later values join it.
    if (isEditOpen)
        return;
    // Must precede beginEdit, which receives this list; apply then moves the same groups.
    collectActiveGroups();
    uiParam->beginEdit(false, -1, &activeGroups);
    isEditOpen = true;
}

void CUIParamController::apply(int32_t element, double value, const CCountedMove& move)
{
    const int vi = valueIndex();
    CParamValueRecord values = uiParam->getConvertedValues(element, -1);
    // Read before the new value is set, because the linked groups below move by the difference. An
    // edit from 0.4 to 0.5 takes a linked 0.7 to 0.8 and a linked 0.95 to 1.0, where it stops.
    const double old = values.v[vi];
    // The element's other values count from themselves: they stay as the edit finds them.
    CParamMoveRecord moves;
    for (int i = 0; i < CParamValueRecord::kValues; ++i)
        moves.v[i].from = values.v[i];
    moves.v[vi] = move;
    values.v[vi] = value;
    // A NaN start means there is no movement to count, so the value goes out without a move
    // record.
    uiParam->setConvertedValues(element, values, -1, std::isnan(move.from) ? nullptr : &moves);
    for (int i = 0; i < activeGroups.count(); ++i) {
        // A negative entry (a group number that did not read) stands for the current group, which
        // has moved already.
        const int32_t g = activeGroups[i];
        if (g < 0 || g == uiParam->group)
            continue;
        CParamValueRecord linked = uiParam->getConvertedValues(element, g);
        linked.v[vi] = clamp01(linked.v[vi] + value - old);
        uiParam->setConvertedValues(element, linked, g);
    }
}

void CUIParamController::startDrag(int32_t mode, int32_t element, int32_t count, CUIParamController* linked)
{
    if (resolveParam() == nullptr)
        return;
    // A gesture still running lost its release (it went to another window): it ends here, so that
    // its edit is closed and makes its undo step before the new one starts.
    if (isDragging || isEditOpen)
        finishDrag();
    beginTracking(mode, element, count, linked);
}

void CUIParamController::restartDrag(int32_t mode, int32_t element, int32_t count, CUIParamController* linked)
{
    if (!isEditOpen) {
        startDrag(mode, element, count, linked);
        return;
    }
    if (resolveParam() == nullptr)
        return;
    // What the timer holds belongs to the movement so far: applied now, it is part of the values the
    // drag starts again from.
    if (updateTimer != nullptr)
        logErrorsAndDelete(onUpdateTimer());
    // Ends the pointer tracking only. isEditOpen stays set, so openEdit does not begin a second
    // edit when the drag goes on.
    if (isDragging)
        dragInfo.finish();
    beginTracking(mode, element, count, linked);
}

void CUIParamController::beginTracking(int32_t mode, int32_t element, int32_t count, CUIParamController* linked)
{
    CGlobalSettings* global = settings();
    // Without global settings the factor is 0, so relative and scale drags leave the values at
    // their start.
    dragFactor = global != nullptr ? global->dragFactor : 0.0;
    dragMode = mode;
    startValues.clear();
    firstElement = 0;
    // For an empty range startValues stays empty: the drag counts as running, but its moves change
    // nothing and open no edit.
    if (resolveRange(element, count)) {
        firstElement = element;
        for (int32_t i = 0; i < count; ++i)
            startValues.push_back(editedValue(element + i));
    }
    // Taken over all elements, not just the dragged range, and kept for the whole gesture, so the
    // values do not shift their own centre while they move.
    scaleCenter = computeCenter();
    isCursorWrapped = mode != MODE_ABSOLUTE;
    if (parentView != nullptr) {
        logErrorsAndDelete(dragInfo.start(parentView, linked != nullptr ? &linked->dragInfo : nullptr, true,
                                          mode != MODE_ABSOLUTE, mode != MODE_ABSOLUTE));
    }
    isDragging = true;
}

void CUIParamController::drag(bool fine, bool invert, bool limit)
{
    if (!isDragging || dragMode == MODE_ABSOLUTE || resolveParam() == nullptr)
        return;
    dragInfo.update(fine);
    if (isCursorWrapped)
        dragInfo.wrapCursor(false);
    // The position is a distance from the start of tracking, not a step since the last move, which
    // is why each value is computed from startValues again.
    const double p = dragInfo.posY;
    const double d = invert ? -p : p;
    // The pointer's whole movement, also where the tracking stopped at an end of the range: the
    // value may come to count from another start as it leaves (CCountedMove).
    const double whole = invert ? -dragInfo.totalY : dragInfo.totalY;
    const int vi = valueIndex();
    // With a factor of 0.01 and d = -20, a relative drag takes 0.5 to 0.7. A scale drag multiplies
    // the distance from the centre by 1.2, so 0.8 about the centre 0.5 becomes 0.86; at d = 100
    // all values meet at the centre.
    auto valueAt = [this](double s, double d) {
        if (dragMode == MODE_RELATIVE)
            return s - dragFactor * d;
        if (dragMode == MODE_SCALE)
            return (s - scaleCenter) * (1.0 - dragFactor * d) + scaleCenter;
        return 0.0;
    };
    for (size_t i = 0; i < startValues.size(); ++i) {
        const double s = startValues[i];
        const int32_t e = firstElement + static_cast<int32_t>(i);
        double v = valueAt(s, d);
        // Tested before clamping, since afterwards no value would be outside the range. The slack
        // keeps a tiny rounding overshoot from pinning the tracking.
        if (limit && (v < -kLimitSlack || v > 1.0 + kLimitSlack))
            dragInfo.limitAtCurrentPosition();
        v = clamp01(v);
        // Holds the unclamped movement: from 0.9 with a movement of 0.2 the value stops at 1.0,
        // but the record still says 0.2.
        const CCountedMove move{s, valueAt(s, whole) - s, limit};
        if (updateTimer != nullptr) {
            // A newer value replaces the waiting one. Nothing is lost by that, because it was
            // computed from the start value and not from the one it replaces.
            pendingValues.findOrInsert(e)->value = {v, move};
            continue;
        }
        openEdit();
        // Snaps to whole plain values: on a linear range of 0 to 4, 0.6 is plain 2.4, rounds to 2
        // and becomes 0.5.
        if (uiParam->updateActivity() && uiParam->bridge != nullptr && uiParam->bridge->isDiscrete(0)) {
            const double plain = uiParam->bridge->normalizedToPlain(v, vi);
            v = uiParam->bridge->plainToNormalized(std::round(plain), vi);
        }
        apply(e, v, move);
    }
}

void CUIParamController::dragTo(double position)
{
    if (resolveParam() == nullptr || !isDragging || dragMode != MODE_ABSOLUTE)
        return;
    const double a = clamp01(position);
    // Here startValues only tells how many elements are dragged; its numbers are not read, and
    // every element takes the same position.
    for (size_t i = 0; i < startValues.size(); ++i) {
        const int32_t e = firstElement + static_cast<int32_t>(i);
        if (updateTimer != nullptr) {
            pendingValues.findOrInsert(e)->value = {a, kSetAsItIs};
            continue;
        }
        openEdit();
        apply(e, a, kSetAsItIs);
    }
}

void CUIParamController::finishDrag()
{
    // Flushed first, because this may itself open the edit when no tick came during a short drag.
    // The flags copied below must already show that, or the edit would stay open.
    if (updateTimer != nullptr)
        logErrorsAndDelete(onUpdateTimer());
    // The gesture is over before the host hears its end: the host may run the editor inside that
    // call (its idle, or a pump of the editor thread's messages), and a press it lets through
    // starts the next gesture here, which must neither end this edit a second time nor be cut
    // short when the call returns.
    const bool wasEditOpen = isEditOpen;
    const bool wasDragging = isDragging;
    isEditOpen = false;
    isDragging = false;
    startValues.clear();
    if (wasDragging)
        dragInfo.finish();
    if (wasEditOpen && uiParam != nullptr)
        uiParam->endEdit();
}

void CUIParamController::applyWheel(double delta, int32_t element, int32_t count, bool fine)
{
    if (isEditOpen || resolveParam() == nullptr)
        return;
    const int32_t n = elementCount();
    // Unlike resolveRange, -1 does not mean all elements here: the call is ignored.
    if (element < 0 || element >= n || count < 1)
        return;
    count = std::min<int64_t>(count, int64_t(n) - element);
    const int vi = valueIndex();
    double step = 0.0;
    if (uiParam->updateActivity() && uiParam->bridge != nullptr && uiParam->bridge->isDiscrete(0)) {
        // The normalised position of the plain value one: a whole step for ranges that start at 0.
        step = uiParam->bridge->plainToNormalized(delta > 0.01 ? 1.0 : -1.0, vi);
    } else {
        CGlobalSettings* global = settings();
        const double wheel = global != nullptr ? global->wheelStep : 0.0;
        const double shift = fine ? (global != nullptr ? global->shiftFactor : 1.0) : 1.0;
        // A delta of 1 with a wheel step of 0.02 moves by 0.02, or by 0.002 when fine is set and
        // the Shift factor is 0.1. Without settings the step is 0.
        step = delta * wheel * shift;
    }
    collectActiveGroups();
    // Names the element when just one is turned, and passes -1 for several.
    uiParam->beginEdit(true, count == 1 ? element : -1, &activeGroups);
    for (int32_t i = 0; i < count; ++i) {
        const double from = editedValue(element + i);
        // The value is clamped, while the move keeps the full step.
        apply(element + i, clamp01(from + step), {from, step, false});
    }
    uiParam->endEdit();
    // A button may be held without having moved yet. Shifting its start values by the same step
    // lets the drag go on from the turned value: a start of 0.5 and a step of 0.02 give 0.52. Only
    // elements in both ranges are shifted.
    for (size_t i = 0; i < startValues.size(); ++i) {
        const int64_t e = int64_t(firstElement) + static_cast<int64_t>(i);
        if (e >= element && e < int64_t(element) + count)
            startValues[i] += step;
    }
}

void CUIParamController::resetElements(int32_t element, int32_t count)
{
    if (resolveParam() == nullptr || !resolveRange(element, count))
        return;
    for (int32_t e = element; e < element + count; ++e) {
        // With no linked groups, -1 resets the element in the current group.
        if (activeGroups.isEmpty()) {
            uiParam->resetToDefault(e, true, useFirstElementReset, -1);
            continue;
        }
        for (int i = 0; i < activeGroups.count(); ++i)
            uiParam->resetToDefault(e, true, useFirstElementReset, activeGroups[i]);
    }
}

void CUIParamController::scaleValues(double factor, int32_t element, int32_t count)
{
    if (resolveParam() == nullptr)
        return;
    // Computed once before any value changes, so that all elements scale about the same point. It
    // covers all elements even when only some are scaled.
    const double center = computeCenter();
    if (!resolveRange(element, count))
        return;
    collectActiveGroups();
    uiParam->beginEdit(false, -1, &activeGroups);
    for (int32_t e = element; e < element + count; ++e) {
        const double from = editedValue(e);
        // A factor of 0.5 takes 0.2 and 0.8 to 0.35 and 0.65, about their centre 0.5.
        const double to = (from - center) * factor + center;
        apply(e, clamp01(to), {from, to - from, false});
    }
    uiParam->endEdit();
}

// --- registered names ------------------------------------------------------------------------------

CErrorTrace* CUIParamController::attrUpdateFps(CAttrValue& value)
{
    bool ok = false;
    const int fps = value.toString().toInt(0, &ok);
    // Text that is not a number, or a rate below 1, removes the timer; drags then apply their
    // values immediately.
    if (!ok || fps < 1) {
        if (updateTimer != nullptr) {
            // Has to run before the release, because it needs the timer's name.
            unlistenObject(updateTimer->fullName, CString(kTick));
            updateTimer->releaseBridgedChild();
            updateTimer = nullptr;
        }
        return nullptr;
    }
    if (updateTimer != nullptr) {
        // An existing timer only takes the new rate, so its listener stays in place and is not
        // added twice.
        if (CErrorTrace* chain = updateTimer->setAttrInt(CString("fps"), fps, true))
            return appendError(chain, QOR_HERE, fullName, g_emptyString);
        return nullptr;
    }
    timerAttributes[CString("fps")].setInt(fps);
    CObject* timer = nullptr;
    if (CErrorTrace* chain =
            createChild(timer, getAttr(CString("timer-tag")), CString(kTimerName), true, &timerAttributes, nullptr))
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    // Set only after the child was created. On failure the pointer stays null and drags keep
    // applying values directly.
    updateTimer = timer;
    listenObject(updateTimer->fullName, CString(kTick), CString(kUpdateTimer));
    return nullptr;
}

CErrorTrace* CUIParamController::onAdvanceScale(CAttrMap& args)
{
    drag(argBool(args, "is-shift"), false, false);
    return nullptr;
}

CErrorTrace* CUIParamController::onFinishScale()
{
    finishDrag();
    return nullptr;
}

CErrorTrace* CUIParamController::onScale(CAttrMap& args)
{
    // A missing element or count reads as -1, so a command with only "scale" scales all elements.
    scaleValues(argDouble(args, "scale"), argIndex(args, "element"), argIndex(args, "element-count"));
    return nullptr;
}

CErrorTrace* CUIParamController::onStartScale(CAttrMap& args)
{
    startDrag(MODE_SCALE, argIndex(args, "element"), argIndex(args, "element-count"), nullptr);
    return nullptr;
}

CErrorTrace* CUIParamController::onUpdateTimer()
{
    // Without new movement since the last tick nothing is sent and no edit is opened.
    if (pendingValues.isEmpty() || uiParam == nullptr) {
        pendingValues.clear();
        return nullptr;
    }
    for (auto it = pendingValues.begin(); it != pendingValues.end(); ++it) {
        // The edit begins with the first tick that has something to apply, not with the press.
        openEdit();
        // A relative drag's value as the drag reached it; an absolute one is set.
        apply(it->key, it->value.value, it->value.move);
    }
    // Emptied after the loop, so the next tick or the flush in finishDrag does not apply the same
    // values again.
    pendingValues.clear();
    return nullptr;
}

} // namespace qor
