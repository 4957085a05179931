/*
 * Turns pointer movement into steps and a position for one drag. start fixes the anchor and joins
 * the pointer state's update handlers; each update takes the difference between the frame pointer
 * and lastX/lastY, applies limits and holds, and then hides and confines the pointer. wrapCursor
 * belongs after update, because it tests the lastX/lastY that update stored. finish undoes the
 * handler entry, the confinement and the hiding. The drags of a thread share g_confiningDrag,
 * which tells whose confinement is in force, so that a drag releases only its own.
 */
#include "CDragInfo.h"

#include "CView.h"

#include "Core/CLogListener.h"
#include "Core/Platform/PlatformUIWindow.h"

#include <algorithm>
#include <cmath>

namespace qor {

namespace {

constexpr double kWrapEpsilon = 2.220446049250313e-16;
// How far the confined pointer may pass the dragged view's edges, so that it can still step
// outside them and be wrapped.
constexpr double kConfinementMargin = 2.0;

// The drag whose view confines the pointer now (the system holds one confinement at a time).
thread_local const CDragInfo* g_confiningDrag = nullptr;

} // namespace

CDragInfo::~CDragInfo()
{
    finish();
}

bool CDragInfo::isTabletMode()
{
    // Without a global settings object the mode counts as off.
    CGlobalSettings* settings = globalSettings.get();
    return settings != nullptr && settings->isTabletMode;
}

void CDragInfo::onCursorPosSet()
{
    lastX = anchorX;
    lastY = anchorY;
}

CErrorTrace* CDragInfo::start(CView* dragged, CDragInfo* linked, bool vertical, bool hidingPointer,
                              bool restoringPointer)
{
    hasMinX = hasMinY = hasMaxX = hasMaxY = false;
    stepX = stepY = posX = posY = totalX = totalY = 0.0;
    // A restart may come without finish and with another view, so an old confinement is lifted
    // here; the next update that hides the pointer confines it to the new view.
    if (g_confiningDrag == this) {
        g_confiningDrag = nullptr;
        platform::releasePointerConfinement();
    }
    isRangeMode = isHeldX = isHeldY = false;
    linkedDrag = linked;
    view = dragged;
    isHidingPointer = hidingPointer;
    isRestoringPointer = restoringPointer;
    isVertical = vertical;
    globalSettings.setup(view, CString("ui.global-settings"), false);
    globalSettings.setReportMissing(true);
    CHIDInfo* info = view->getHIDInfo();
    if (linked != nullptr) {
        anchorX = linked->anchorX;
        anchorY = linked->anchorY;
    } else if (info != nullptr) {
        anchorX = info->framePointerX;
        anchorY = info->framePointerY;
    }
    // The search keeps a restart from entering the handler twice; finish removes a single entry,
    // so a duplicate would stay behind.
    if (info != nullptr && info->updateHandlers.indexOf(static_cast<CHIDInfoUpdateHandler*>(this)) < 0)
        info->updateHandlers.append(static_cast<CHIDInfoUpdateHandler*>(this));
    lastX = anchorX;
    lastY = anchorY;
    isActive = true;
    return nullptr;
}

void CDragInfo::update(bool isFine)
{
    if (!isActive)
        return;
    // The leader must be updated first, or this copies its previous step. The step arrives as the
    // leader left it, already scaled, zeroed on a held axis and cut in range mode.
    if (linkedDrag != nullptr) {
        stepX = linkedDrag->stepX;
        stepY = linkedDrag->stepY;
        lastX = linkedDrag->lastX;
        lastY = linkedDrag->lastY;
    } else {
        CHIDInfo* info = view->getHIDInfo();
        CGlobalSettings* settings = isFine ? globalSettings.get() : nullptr;
        const double factor = isFine ? (settings != nullptr ? settings->shiftFactor : 1.0) : 1.0;
        // Without a pointer state the frame equals the last point, which gives a step of 0.
        const double frameX = info != nullptr ? info->framePointerX : lastX;
        const double frameY = info != nullptr ? info->framePointerY : lastY;
        stepX = (frameX - lastX) * factor;
        stepY = (frameY - lastY) * factor;
        lastX = frameX;
        lastY = frameY;
    }
    // The totals take the uncut step and so run on past a limit. With maxX 100, a total of 105
    // that moves back by 3 is 102: still limited, with a step of 0.
    totalX += stepX;
    totalY += stepY;
    bool limitedX = false, limitedY = false;
    if (isRangeMode) {
        // From posX 95 and total 95, a step of 10 with maxX 100 becomes 5 and posX 100. The max
        // with 0 stops a position already beyond the limit from giving a backward step.
        if (hasMaxX && totalX > maxX) {
            stepX = std::max(0.0, maxX - posX);
            posX = maxX;
            limitedX = true;
        }
        if (hasMaxY && totalY > maxY) {
            stepY = std::max(0.0, maxY - posY);
            posY = maxY;
            limitedY = true;
        }
        if (hasMinX && totalX < minX) {
            stepX = std::min(0.0, minX - posX);
            posX = minX;
            limitedX = true;
        }
        if (hasMinY && totalY < minY) {
            stepY = std::min(0.0, minY - posY);
            posY = minY;
            limitedY = true;
        }
    }
    // A held axis reports no step, while its total has already counted the movement. In range mode
    // heldX/heldY override even a limit; outside it they are still clamped below.
    if (isHeldX)
        stepX = 0.0;
    if (isHeldY)
        stepY = 0.0;
    // A limited axis already has its final position; adding the cut step again would turn 95 to
    // 100 into 105.
    if (isRangeMode) {
        if (isHeldX)
            posX = heldX;
        else if (!limitedX)
            posX += stepX;
        if (isHeldY)
            posY = heldY;
        else if (!limitedY)
            posY += stepY;
    } else {
        // Outside range mode limits act on the position only: posX 90 with a step of 20 and maxX
        // 100 gives posX 100, while stepX stays 20.
        double x = isHeldX ? heldX : posX + stepX;
        double y = isHeldY ? heldY : posY + stepY;
        if (hasMinX)
            x = std::max(minX, x);
        if (hasMaxX)
            x = std::min(maxX, x);
        if (hasMinY)
            y = std::max(minY, y);
        if (hasMaxY)
            y = std::min(maxY, y);
        posX = x;
        posY = y;
    }
    // The confinement rectangle is taken once, since later updates find g_confiningDrag equal to
    // this. If the view is outside a window nothing is recorded, and the next update tries again.
    if (isHidingPointer && !isTabletMode()) {
        view->setCursorVisible(false);
        // The pointer stays over the view while hidden: under Wine's X11 driver a drag that moves
        // the pointer loses its grab, and a release outside the editor's windows never arrives.
        if (linkedDrag == nullptr && g_confiningDrag != this)
            confinePointer();
    }
}

void CDragInfo::finish()
{
    if (!isActive)
        return;
    // Leaving the handlers comes before the pointer is moved back, so that move no longer reaches
    // onCursorPosSet of this drag.
    if (CHIDInfo* info = view->getHIDInfo()) {
        const int index = info->updateHandlers.indexOf(static_cast<CHIDInfoUpdateHandler*>(this));
        if (index >= 0)
            info->updateHandlers.removeAt(index);
    }
    linkedDrag = nullptr;
    // Steps and position are gone after finish, so a control that needs them must read them
    // before; the totals stay until the next start.
    stepX = stepY = posX = posY = 0.0;
    if (g_confiningDrag == this) {
        g_confiningDrag = nullptr;
        platform::releasePointerConfinement();
    }
    const bool tablet = isTabletMode();
    if (isRestoringPointer && !tablet)
        view->setCursorPos(anchorX, anchorY, true);
    if (isHidingPointer && !tablet)
        view->setCursorVisible(true);
    isActive = false;
}

void CDragInfo::wrapCursor(bool toAnchor)
{
    // The pointer is the leading drag's: a linked drag (over another view) leaves it where it is,
    // or every move would put it on that view and restart the leader's measuring from its anchor.
    if (!isActive || isTabletMode() || linkedDrag != nullptr)
        return;
    if (toAnchor) {
        view->setCursorPos(anchorX, anchorY, true);
        return;
    }
    double left = 0.0, top = 0.0, right = 0.0, bottom = 0.0;
    if (!getScreenRect(left, top, right, bottom))
        return;
    // The comparisons are strict: with edges 100 and 300, a pointer at 301 goes to 100, and one at
    // exactly 100 or 300 stays, so a wrapped pointer does not wrap again at once.
    double x = lastX, y = lastY;
    if (left > x)
        x = right;
    else if (x > right)
        x = left;
    if (top > y)
        y = bottom;
    else if (y > bottom)
        y = top;
    if (std::fabs(x - lastX) > kWrapEpsilon || std::fabs(y - lastY) > kWrapEpsilon) {
        view->setCursorPos(x, y, true);
        // Must follow setCursorPos, whose handler call sets lastX/lastY to the anchor. With the
        // new place stored instead, the jump does not count as movement in the next update.
        lastX = x;
        lastY = y;
    }
}

bool CDragInfo::getScreenRect(double& left, double& top, double& right, double& bottom)
{
    const CRealRect& visible = view->windowRect;
    CObject* window = view->windowObject();
    if (window == nullptr)
        return false;
    // Runs before the origin is read; a failure is only logged, and the attributes are then used
    // as they stand.
    logErrorsAndDelete(window->runEvent(CString("update-window-origin")));
    left = window->getAttrDouble("actual-x") + visible.x;
    top = window->getAttrDouble("actual-y") + visible.y;
    right = left + visible.width;
    bottom = top + visible.height;
    return true;
}

void CDragInfo::confinePointer()
{
    double left = 0.0, top = 0.0, right = 0.0, bottom = 0.0;
    if (!getScreenRect(left, top, right, bottom))
        return;
    // Taking over the mark also means that an earlier owner's finish will not release this
    // confinement.
    g_confiningDrag = this;
    // Rounding goes outward so the margin never shrinks: a left edge of 10.5 gives 8, a right edge
    // of 300.2 gives 303.
    platform::confinePointer(
        int32_t(std::floor(left - kConfinementMargin)), int32_t(std::floor(top - kConfinementMargin)),
        int32_t(std::ceil(right + kConfinementMargin)), int32_t(std::ceil(bottom + kConfinementMargin)));
}

void CDragInfo::centerCursorOnRect(const CRealRect& rect)
{
    if (view == nullptr || isTabletMode())
        return;
    view->setCursorPosInView(rect.x + rect.width * 0.5, rect.y + rect.height * 0.5, true);
    // The anchor is read back from the pointer state because rect is in view coordinates and the
    // anchor is not.
    if (CHIDInfo* info = view->getHIDInfo()) {
        anchorX = info->framePointerX;
        anchorY = info->framePointerY;
    }
}

double CDragInfo::getDistanceFromAnchor()
{
    CHIDInfo* info = view != nullptr ? view->getHIDInfo() : nullptr;
    if (info == nullptr)
        return 0.0;
    return std::hypot(anchorX - info->framePointerX, anchorY - info->framePointerY);
}

void CDragInfo::setRange(double min, double max)
{
    // The bounds are compared with the movement since start, not with a control's value: a handle
    // 30 pixels along a 100 pixel track needs -30 and 70.
    isRangeMode = true;
    hasMinX = hasMinY = hasMaxX = hasMaxY = false;
    if (isVertical) {
        minY = min;
        maxY = max;
        hasMinY = hasMaxY = true;
        return;
    }
    minX = min;
    maxX = max;
    hasMinX = hasMaxX = true;
}

void CDragInfo::limitAtCurrentPosition()
{
    isRangeMode = false;
    hasMinX = hasMinY = hasMaxX = hasMaxY = false;
    // Blocks further movement away from the start but leaves the way back open: at 40 the maximum
    // becomes 40, at -15 the minimum becomes -15.
    const double position = isVertical ? posY : posX;
    if (position > 0.0) {
        (isVertical ? maxY : maxX) = position;
        (isVertical ? hasMaxY : hasMaxX) = true;
        return;
    }
    (isVertical ? minY : minX) = position;
    (isVertical ? hasMinY : hasMinX) = true;
}

void CDragInfo::setLimitsFromRects(const CRealRect& bounds, const CRealRect& dragged)
{
    isRangeMode = false;
    hasMinX = hasMinY = hasMaxX = hasMaxY = true;
    // The limits are offsets of the dragged rectangle. With bounds from 0 to 800 and a rectangle
    // at 100, 200 wide, minX is -300 (its right edge at 0) and maxX is 700 (its left edge at 800).
    minX = bounds.x - dragged.x - dragged.width;
    minY = bounds.y - dragged.y - dragged.height;
    maxX = bounds.x + bounds.width - dragged.x;
    maxY = bounds.y + bounds.height - dragged.y;
}

} // namespace qor
