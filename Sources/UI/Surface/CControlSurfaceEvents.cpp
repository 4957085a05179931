/*
 * Registers the control surface's attributes and commands by name and carries them out: display
 * switches, group copy, reset, stepping through points and timer work. Automatic scrolling is
 * spread over several calls: onPointsChanged takes the present offsets as targets and marks
 * scrolling as pending, onAutoScrollTimer moves the targets, and stepScrollOffsets eases the views
 * towards them until they settle. The update and unhold handlers serve the mouse gestures, one
 * sending queued moves during a drag, the other releasing held updates afterwards. Failures travel
 * back as CErrorTrace chains, while requests that do not apply return null and change nothing.
 */
#include "CControlSurfaceEvents.h"

#include "Audio/Link/CAudioInterfaceClient.h"
#include "Core/CAttrMap.h"
#include "Core/CErrorTrace.h"
#include "Core/CLogListener.h"
#include "Core/CObjectClass.h"
#include "UI/Layout/CViewArea.h"
#include "UI/Parameters/CMinMax.h"
#include "UI/Parameters/CUIParam.h"

#include <algorithm>
#include <cmath>

namespace qor {

namespace {

constexpr const char* kSourcePath = "Sources/UI/Surface/CControlSurfaceEvents";

// The scroll state of a scroller base view along one axis: content size, offset and visible share
// (0 and 1 when the view cannot scroll).
struct ScrollAxis {
    // Offset and ratio are fractions of content: content 1000, offset 0.3 and ratio 0.25 mean that
    // 300 to 550 is visible.
    double content = 0.0;
    double offset = 0.0;
    double ratio = 1.0;
};

ScrollAxis scrollAxisOf(CView* view, bool horizontal)
{
    ScrollAxis axis;
    // The defaults carry a content of 0, which onAutoScrollTimer tests for before it lets
    // scrollTarget divide by it.
    if (view == nullptr)
        return axis;
    axis.content = horizontal ? view->compactWidth() : view->compactHeight();
    if (view->isScrollable && view->area != nullptr) {
        axis.offset = view->area->var(horizontal ? CViewArea::VAR_OFFSET_X : CViewArea::VAR_OFFSET_Y);
        axis.ratio = view->area->var(horizontal ? CViewArea::VAR_RATIO_X : CViewArea::VAR_RATIO_Y);
    }
    return axis;
}

// The target that brings content position p into view (20 pixels from either edge), or the target
// unchanged; held to [0, 1 - ratio].
double scrollTarget(double p, const ScrollAxis& axis, double offset, double target)
{
    // The content must not be zero, as the new target is divided by it. With content 1000, ratio
    // 0.25 and offset 0.3, p = 600 lies beyond 530 and gives (620 - 250) / 1000 = 0.37; p = 310
    // lies before 320 and gives 0.29; p = 400 keeps the target.
    const double w = axis.content;
    const double r = axis.ratio;
    double next = target;
    if (p > w * offset + w * r - 20.0)
        next = (p + 20.0 - w * r) / w;
    else if (p < w * offset + 20.0)
        next = (p - 20.0) / w;
    else
        return target;
    // Near the end of the content the margin gives way: with the same numbers p = 995 yields
    // 0.765, which is cut to 0.75. A ratio of 1 always ends at 0.
    next = std::max(next, 0.0);
    if (next + r > 1.0)
        next = 1.0 - r;
    return next;
}

} // namespace

void CControlSurfaceEvents::registerHandlers(CObjectClass* record)
{
    CView::registerHandlers(record);
    record->registerAttribute("is-crosshair-shown",
                              QOR_ATTR_SETTER(CControlSurfaceEvents, attrIsCrosshairShown, kSourcePath));
    record->registerAttribute("is-slider-mode", QOR_ATTR_SETTER(CControlSurfaceEvents, attrIsSliderMode, kSourcePath));
    record->registerAttribute("ui-style-shadow-hidden",
                              QOR_ATTR_SETTER(CControlSurfaceEvents, attrUiStyleShadowHidden, kSourcePath));
    record->registerAttribute("update-fps", QOR_ATTR_SETTER(CControlSurfaceEvents, attrUpdateFps, kSourcePath));
    record->registerCommand("auto-scroll-timer",
                            QOR_COMMAND_HANDLER(CControlSurfaceEvents, onAutoScrollTimer, kSourcePath));
    record->registerCommandWithArgs("copy-group",
                                    QOR_COMMAND_ARGS_HANDLER(CControlSurfaceEvents, onCopyGroup, kSourcePath));
    record->registerCommandWithArgs("min-max-update",
                                    QOR_COMMAND_ARGS_HANDLER(CControlSurfaceEvents, onMinMaxUpdate, kSourcePath));
    record->registerCommand("reset", QOR_COMMAND_HANDLER(CControlSurfaceEvents, onReset, kSourcePath));
    record->registerCommand("sel-next", QOR_COMMAND_HANDLER(CControlSurfaceEvents, onSelNext, kSourcePath));
    record->registerCommand("sel-prev", QOR_COMMAND_HANDLER(CControlSurfaceEvents, onSelPrev, kSourcePath));
    record->registerCommandWithArgs(
        "toggle-freeform-drawing",
        QOR_COMMAND_ARGS_HANDLER(CControlSurfaceEvents, onToggleFreeformDrawing, kSourcePath));
    record->registerCommand("unhold-timer", QOR_COMMAND_HANDLER(CControlSurfaceEvents, onUnholdTimer, kSourcePath));
    // bindUpdateTick passes this same command name when it subscribes to the timer, so the two
    // strings have to stay equal.
    record->registerCommand("update-timer", QOR_COMMAND_HANDLER(CControlSurfaceEvents, onUpdateTimer, kSourcePath));
}

CErrorTrace* CControlSurfaceEvents::attrIsCrosshairShown(CAttrValue& value)
{
    const bool shown = value.getBool(false);
    if (shown == crosshairShown)
        return nullptr;
    crosshairShown = shown;
    invalidate();
    return nullptr;
}

// A real change queues a forced area update, where the other display switches only repaint;
// setting the same value again costs nothing.
CErrorTrace* CControlSurfaceEvents::attrIsSliderMode(CAttrValue& value)
{
    const bool slider = value.getBool(false);
    if (slider == sliderMode)
        return nullptr;
    sliderMode = slider;
    queueForcedAreaUpdate();
    return nullptr;
}

CErrorTrace* CControlSurfaceEvents::attrUiStyleShadowHidden(CAttrValue& value)
{
    shadowHidden = value.getBool(false);
    invalidate();
    return nullptr;
}

// Parses the value as text and then removes, retunes or creates the timer. "0" or text that is no
// number removes it; "30" changes the rate of an existing timer or creates one. Without a timer,
// drags flush their moves at the end instead of on ticks.
CErrorTrace* CControlSurfaceEvents::attrUpdateFps(CAttrValue& value)
{
    bool ok = false;
    const int32_t fps = value.toString().toInt(0, &ok);
    if (!ok || fps < 1) {
        if (updateTimer != nullptr) {
            updateTimer->releaseBridgedChild();
            // Nulled together with the release, because this method and bindUpdateTick take a
            // non-null pointer to mean that the timer exists.
            updateTimer = nullptr;
        }
        return nullptr;
    }
    if (updateTimer != nullptr) {
        if (CErrorTrace* chain = updateTimer->setAttrInt(CString("fps"), fps, true))
            return appendError(chain, QOR_HERE, fullName, g_emptyString);
        return nullptr;
    }
    CAttrMap args;
    args[CString("fps")].setInt(fps);
    CObject* timer = nullptr;
    if (CErrorTrace* chain =
            createChild(timer, getAttr(CString("timer-tag")), CString("update-timer"), false, nullptr, &args))
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    // Stored only after creation succeeded, so a failure leaves the pointer null and a later
    // attribute change tries again.
    updateTimer = timer;
    return nullptr;
}

// Starts the targets at the present offsets, so an axis on which the points are already visible
// stays still. Calls before the view is ready are ignored.
void CControlSurfaceEvents::onPointsChanged()
{
    if (state < stateReady)
        return;
    autoScrollX = scrollAxisOf(scrollerBaseViewX, true).offset;
    autoScrollY = scrollAxisOf(scrollerBaseViewY, false).offset;
    autoScrollPending = true;
}

// Works in one of two ways. While a selection rectangle is active it scrolls after the pointer on
// every tick; otherwise it runs only while scrolling is pending and brings the selected and
// current points into view.
CErrorTrace* CControlSurfaceEvents::onAutoScrollTimer()
{
    // A group drag moves no point across the graph and a freehand stroke draws where the pointer
    // is: neither scrolls.
    if (sliderMode || isGroupDragActive || isFreehandActive || totalRect.width < 0.1 || totalRect.height < 0.1)
        return nullptr;
    const ScrollAxis x = scrollAxisOf(scrollerBaseViewX, true);
    const ScrollAxis y = scrollAxisOf(scrollerBaseViewY, false);
    // A content size near zero rules the axis out, since scrollTarget divides by it.
    const bool scrollsX = scrollerBaseViewX != nullptr && x.content >= 0.1;
    const bool scrollsY = scrollerBaseViewY != nullptr && y.content >= 0.1;
    if (isSelectionAreaActive) {
        // The rectangle follows the pointer, which may stand still at the edge: without a window
        // there is no pointer to follow.
        if (windowObject() == nullptr)
            return nullptr;
        double px = 0.0;
        double py = 0.0;
        getCursorPosInView(px, py, false);
        // Takes the targets afresh from the present offsets on each tick, so scrolling aims no
        // further once the pointer leaves the edge.
        onPointsChanged();
        // Scales the pointer from view to content: 50 in a view 200 wide with content 1000 becomes
        // 250.
        if (scrollsX)
            autoScrollX = scrollTarget(px / totalRect.width * x.content, x, x.offset, autoScrollX);
        if (scrollsY)
            autoScrollY = scrollTarget(py / totalRect.height * y.content, y, y.offset, autoScrollY);
        if (CErrorTrace* chain = stepScrollOffsets())
            return appendError(chain, QOR_HERE, fullName, g_emptyString);
        updateSelectionArea(px, py);
        return nullptr;
    }
    if (!autoScrollPending)
        return nullptr;
    bool first = true;
    std::vector<CPointRef> refs = selection;
    // The current point goes last, so when the points do not all fit into view it has the final
    // say on the target.
    refs.push_back(currentRef);
    for (const CPointRef& ref : refs) {
        const CControlSurfacePoint* point = getPoint(ref);
        if (point == nullptr)
            continue;
        // The first existing point is tested against the real offset, the later ones against the
        // target reached so far. With content 1000, ratio 0.25 and offset 0, a point at 0.4 sets
        // the target to 0.17, and one at 0.9 then moves it to 0.67.
        if (scrollsX)
            autoScrollX = scrollTarget(point->x * x.content, x, first ? x.offset : autoScrollX, autoScrollX);
        if (scrollsY)
            autoScrollY = scrollTarget((1.0 - point->y) * y.content, y, first ? y.offset : autoScrollY, autoScrollY);
        first = false;
    }
    if (CErrorTrace* chain = stepScrollOffsets())
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    return nullptr;
}

// Moves each view 15 percent of the remaining way per call, so the motion slows as it arrives:
// from 0 towards 0.4 the offsets are 0.06, then 0.111.
CErrorTrace* CControlSurfaceEvents::stepScrollOffsets()
{
    bool changed = false;
    const struct {
        CView* view;
        double target;
        const char* attribute;
        bool horizontal;
    } axes[] = {{scrollerBaseViewX, autoScrollX, "offset-x", true},
                {scrollerBaseViewY, autoScrollY, "offset-y", false}};
    for (const auto& axis : axes) {
        if (axis.view == nullptr)
            continue;
        const double next = axis.target * 0.15 + scrollAxisOf(axis.view, axis.horizontal).offset * 0.85;
        // A step no larger than kEps counts as arrived and is not written.
        if (std::fabs(next - axis.view->getAttrDouble(CString(axis.attribute))) <= kEps)
            continue;
        if (CErrorTrace* chain = axis.view->setAttrDouble(CString(axis.attribute), next, true))
            return appendError(chain, QOR_HERE, fullName, g_emptyString);
        changed = true;
    }
    // Pending ends only when neither axis moved; one axis still under way keeps both being checked
    // on the next tick.
    if (!changed)
        autoScrollPending = false;
    return nullptr;
}

// Takes the target group from the command's text. Text without a number becomes 0 and is refused
// along with other values outside the range.
CErrorTrace* CControlSurfaceEvents::onCopyGroup(CAttrMap& args)
{
    const int32_t n = args[CString("text")].toString().trimmed().toInt(0);
    // Only an existing group is a target: group numbers count from 1 up to the group count.
    CAudioInterfaceClient* client = interfaceClient.owner() != nullptr ? interfaceClient.resolve() : nullptr;
    if (client == nullptr || n < 1 || n > client->groupCount)
        return nullptr;
    for (const auto& record : layers) {
        if (!record->editable || record->inactive)
            continue;
        CUIParam* order[] = {
            record->paramCount, record->paramXY,  record->paramX,          record->paramY,
            record->paramBW,    record->paramDyn, record->paramFilterMode, record->paramPrevFilterMode};
        for (CUIParam* param : order) {
            if (param == nullptr)
                continue;
            // The parameter call counts groups from 0, so "3" is passed on as 2. Only the first
            // parameter present in the list is asked, once per layer; the break keeps the rest
            // from being called.
            param->copyValuesToGroup(n - 1);
            break;
        }
    }
    return nullptr;
}

// Passes a changed range on to each layer parameter that uses it, as if the parameter itself had
// changed. A sender that is missing or of another type is logged and is not an error.
CErrorTrace* CControlSurfaceEvents::onMinMaxUpdate(CAttrMap& args)
{
    const CString sender = args[CString("sender")].toString();
    auto* range = dynamic_cast<CMinMax*>(findObjectByPath(sender));
    if (range == nullptr) {
        CString line("Unable to find min/max object: ");
        line.append(sender);
        if (!fullName.isEmpty()) {
            line.appendC(" // ");
            line.append(fullName);
        }
        logLine(line);
        return nullptr;
    }
    for (size_t i = 0; i < layers.size(); ++i) {
        const CControlSurfaceRecord& record = *layers[i];
        const int32_t layer = static_cast<int32_t>(i);
        const bool isX = record.minMaxX == range;
        const bool isY = record.minMaxY == range;
        // The combined parameter serves both axes, so one call is enough even when the same range
        // is used for X and Y. Separate X and Y parameters are still checked below.
        if (record.paramXY != nullptr) {
            if (!isX && !isY)
                continue;
            if (CErrorTrace* chain = onLayerParamChange(layer, record.paramXY, 0, 0))
                return appendError(chain, QOR_HERE, fullName, g_emptyString);
        }
        if (isX && record.paramX != nullptr) {
            if (CErrorTrace* chain = onLayerParamChange(layer, record.paramX, 0, 0))
                return appendError(chain, QOR_HERE, fullName, g_emptyString);
        }
        if (isY && record.paramY != nullptr) {
            if (CErrorTrace* chain = onLayerParamChange(layer, record.paramY, 0, 0))
                return appendError(chain, QOR_HERE, fullName, g_emptyString);
        }
    }
    return nullptr;
}

// Unlike onCopyGroup, this also covers layers that are not editable, skipping only inactive ones,
// and resets every parameter present instead of stopping at the first. The count goes last, after
// the values of the points.
CErrorTrace* CControlSurfaceEvents::onReset()
{
    for (const auto& record : layers) {
        if (record->inactive)
            continue;
        CUIParam* order[] = {record->paramXY,
                             record->paramX,
                             record->paramY,
                             record->paramBW,
                             record->paramDyn,
                             record->paramFilterMode,
                             record->paramPrevFilterMode,
                             record->paramCount};
        for (CUIParam* param : order) {
            if (param != nullptr)
                param->resetToDefault(-1, false, false, -1);
        }
    }
    return nullptr;
}

// Stepping is switched off in simple XY mode, here and in onSelPrev; the command then succeeds
// without effect.
CErrorTrace* CControlSurfaceEvents::onSelNext()
{
    if (simpleXYParamMode)
        return nullptr;
    if (CErrorTrace* chain = stepCurrentPoint(1))
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    return nullptr;
}

CErrorTrace* CControlSurfaceEvents::onSelPrev()
{
    if (simpleXYParamMode)
        return nullptr;
    if (CErrorTrace* chain = stepCurrentPoint(-1))
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    return nullptr;
}

// Flips the flag of the active layer, and does nothing when there is none. onMousePress reads it
// to start a freehand stroke, but only in simple XY mode.
CErrorTrace* CControlSurfaceEvents::onToggleFreeformDrawing(CAttrMap& /*args*/)
{
    const CControlSurfaceRecord* record = layerAt(activeLayer);
    if (record == nullptr)
        return nullptr;
    if (CErrorTrace* chain = setFreeformDrawing(activeLayer, !record->freeformDrawing))
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    return nullptr;
}

// Completes the hold begun in onMousePress; endLeftGesture restarts the timer, so the release
// comes some time after the gesture.
CErrorTrace* CControlSurfaceEvents::onUnholdTimer()
{
    if (CErrorTrace* chain = releaseHeldUpdates())
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    return nullptr;
}

// Reached through the tick that bindUpdateTick connects during a gesture. It uses the same flush
// as endLeftGesture, so whatever the last tick did not send goes out there.
CErrorTrace* CControlSurfaceEvents::onUpdateTimer()
{
    if (CErrorTrace* chain = flushPointUpdates())
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    return nullptr;
}

} // namespace qor
