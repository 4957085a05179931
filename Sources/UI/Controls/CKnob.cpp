/*
 * Turns pointer and wheel input into calls on the parameter controller, and paints the frame that
 * belongs to the value last heard from the bound parameter. Edits travel outwards through the
 * controller; the shown value comes back through onUIParamChange, so a drag does not write the
 * value field itself. A press opens a gesture, moves feed it and a release or cancel ends it, for
 * this knob and for the linked knobs it started. Controller calls may let other input in, so
 * gestureSerial, isMoveApplying and the waiting flags decide what a nested event may do.
 */
#include "CKnob.h"

#include "UI/Controls/CKnobLabels.h"
#include "UI/Layout/CViewArea.h"
#include "UI/Parameters/CUIParam.h"
#include "UI/Parameters/CUIParamController.h"
#include "UI/Parameters/CValueList.h"
#include "UI/View/CColorSwatch.h"
#include "UI/View/CViewColorSlots.h"
#include "UI/View/EventArgs.h"
#include "UI/Window/CGlobalSettings.h"

#include "Core/CErrorTrace.h"
#include "Core/CLogListener.h"
#include "Core/CStringArray.h"
#include "Core/UiScale.h"
#include "Other/CImage.h"
#include "Other/CImageSet.h"

#include <algorithm>
#include <cmath>

namespace qor {

namespace {

const char kSourcePath[] = "Sources/UI/Controls/CKnob";
const char kShowState[] = "show";
constexpr double kTwoPi = 6.283185307179586;

// The line number is a parameter because __LINE__ has to expand at the call; each level adds its
// own location to the same chain together with the knob's full name.
CErrorTrace* passUpKnob(CErrorTrace* chain, int line, const CObject* knob)
{
    return appendError(chain, CString(kSourcePath), line, knob->fullName, g_emptyString);
}

} // namespace

CKnob::~CKnob()
{
    // The links go from last to first while the knob's other members still exist.
    while (!linkedKnobs.empty())
        linkedKnobs.pop_back();
}

CObject* CKnob::create(CObjectClass* record)
{
    auto* object = new CKnob();
    object->classRecord = record;
    // This points into the record rather than copying from it, so the record has to outlive the
    // object.
    object->commandMap = &record->commands;
    object->pendingSetters = nullptr;
    return object;
}

void CKnob::registerHandlers(CObjectClass* record)
{
    CView::registerHandlers(record);
    record->registerAttribute("element", QOR_ATTR_SETTER(CKnob, attrElement, kSourcePath));
}

CErrorTrace* CKnob::init()
{
    if (CErrorTrace* chain = CView::init())
        return passUpKnob(chain, __LINE__, this);
    colorSwatch.setup(this, CString("color-swatch"), true);
    colorSwatch.setReportMissing(true);
    globalSettings.setup(this, CString("ui.global-settings"), false);
    globalSettings.setReportMissing(true);
    linkInvertLatch = false;
    isLinked = false;
    // From here on the attributes are copied into fields. Of these, "element" is the only one this
    // class registers a setter for, so a later change to another one does not reach its field
    // through this class.
    isLinkInversed = getAttrBool(CString("is-link-inversed"));
    isMultichangeShown = false;
    centerX = getAttrDouble(CString("center-x"));
    centerY = getAttrDouble(CString("center-y"));
    zoneStart = getAttrDouble(CString("zone-start"));
    zoneEnd = getAttrDouble(CString("zone-end"));
    innerRadius = getAttrDouble(CString("inner-radius"));
    outerRadius = getAttrDouble(CString("outer-radius"));
    colorIndex = getAttrInt(CString("color-index"));
    element = getAttrInt(CString("element"));
    colorSlots->defineImageSlot(0, CString());
    colorSlots->defineImageSlot(1, CString("Indicator"));
    CString swatchName("/");
    if (CColorSwatch* swatch = colorSwatch.get())
        swatchName.append(swatch->colorName(colorIndex));
    // The name is composed once, here. Without a swatch the slot is still defined, with "/" alone,
    // so that layers using slot 2 have an entry.
    colorSlots->defineImageSlot(2, swatchName);
    return nullptr;
}

CErrorTrace* CKnob::initChilds()
{
    if (CErrorTrace* chain = CView::initChilds())
        return passUpKnob(chain, __LINE__, this);
    // The pointer and wheel handlers use the controller without a null check, so initialisation
    // must not succeed without it.
    if (CErrorTrace* chain = findObjectChecked(controller, CString(".ui-param-controller")))
        return passUpKnob(chain, __LINE__, this);
    knobLabels.setup(this, CString(".knob-labels"), false);
    knobLabels.setReportMissing(true);
    multichangeView.setup(this, CString("knob-multichange"), true);
    multichangeView.setReportMissing(false);
    if (CErrorTrace* chain = updateDisabled())
        return passUpKnob(chain, __LINE__, this);
    return nullptr;
}

CErrorTrace* CKnob::updateDisabled()
{
    // Without a bound parameter the element alone decides: element 0 leaves the knob enabled,
    // element -1 disables it.
    const bool disabled = (uiParam != nullptr && !uiParam->updateActivity()) || element < 0;
    return setDisabled(disabled);
}

bool CKnob::radialMode()
{
    // Without the settings object a press on the ring starts a relative drag.
    CGlobalSettings* settings = globalSettings.get();
    return settings != nullptr && settings->isRadialKnobMode;
}

const CString& CKnob::currentRangeName() const
{
    // The result refers to one of the knob's own strings, so it must not be kept beyond the knob
    // or across a change of the name.
    return drawingRangeName.isEmpty() ? imageRangeName : drawingRangeName;
}

CErrorTrace* CKnob::attrElement(CAttrValue& attrValue)
{
    const int32_t n = attrValue.getInt(0);
    if (n == element)
        return nullptr;
    element = n;
    // Before initialisation the number is only stored; the disabled state is worked out later, in
    // initChilds.
    if (state < stateInitialised)
        return nullptr;
    if (CErrorTrace* chain = updateDisabled())
        return passUpKnob(chain, __LINE__, this);
    // With a negative element this returns early and the last value stays in place.
    if (CErrorTrace* chain = rereadValue())
        return passUpKnob(chain, __LINE__, this);
    return nullptr;
}

// --- update handler ----------------------------------------------------------------------------

void CKnob::onRegisterUIParam(CUIParam* param)
{
    // A later registration under the same name replaces the pointer.
    if (param->getAttr(CString("name")) == getAttr(CString("ui-param")))
        uiParam = param;
}

void CKnob::onUIParamActivated(CUIParam* param)
{
    if (param == uiParam)
        logErrorsAndDelete(updateDisabled());
}

void CKnob::onUIParamDeactivated(CUIParam* param)
{
    // Both directions share one path, because updateDisabled asks the parameter for its activity
    // afresh.
    onUIParamActivated(param);
}

CErrorTrace* CKnob::onUIParamChange(CUIParam* param, int32_t first, int32_t count)
{
    // The null test has to stand by itself: rereadValue passes uiParam as the argument, so two
    // null pointers would compare equal.
    if (uiParam == nullptr || element < 0 || param != uiParam)
        return nullptr;
    // A count of zero or less means every element. Otherwise first 2 with count 3 covers 2 to 4,
    // so element 5 is ignored. The sum is formed in 64 bits so that a large first and count cannot
    // overflow.
    if (count > 0 && (element < first || int64_t(element) > int64_t(first) + count - 1))
        return nullptr;
    const double v = uiParam->getConvertedValues(element, -1).v[0];
    // The stored value stays as it was too, so several tiny changes are measured against the last
    // accepted value and are taken once together they exceed the limit.
    if (std::fabs(v - value) <= kEpsilon)
        return nullptr;
    value = v;
    invalidate();
    return nullptr;
}

CErrorTrace* CKnob::rereadValue()
{
    // Count 0 skips the range test, so the current element is compared whatever its number.
    return onUIParamChange(uiParam, 0, 0);
}

// --- geometry and painting ----------------------------------------------------------------------

CErrorTrace* CKnob::handleViewAreaUpdate(const CRealRect& total, const CRealRect& clip)
{
    if (CErrorTrace* chain = CView::handleViewAreaUpdate(total, clip))
        return passUpKnob(chain, __LINE__, this);
    getAlignedImageCoords(0, true, 0, 0, fixedItemIndex, imagePosX, imagePosY);
    const double w = area != nullptr ? area->var(CViewArea::VAR_WIDTH) : 0.0;
    const double h = area != nullptr ? area->var(CViewArea::VAR_HEIGHT) : 0.0;
    // Both radii scale with the width, which keeps the circles round in a view that is not square.
    // With a view of 100 x 120, a centre of 0.5 and 0.5 and an inner radius of 0.3, the centre is
    // (50, 60) and the inner radius 30.
    centerPxX = w * centerX;
    centerPxY = h * centerY;
    innerRadiusPx = w * innerRadius;
    outerRadiusPx = w * outerRadius;
    // First set to an empty range, so that a missing image set or range name makes frameForValue
    // return -1 instead of a frame of the previous range.
    rangeFirst = 0;
    rangeLast = -1;
    if (imageSet != nullptr) {
        if (const CImageRange* range = imageSet->findRange(currentRangeName())) {
            rangeFirst = range->first;
            rangeLast = range->last;
        }
    }
    return nullptr;
}

int32_t CKnob::frameForValue() const
{
    if (rangeLast < rangeFirst)
        return -1;
    // Clamping keeps the frame inside the range. For frames 10 to 73, value 0.5 gives 63 x 0.5 =
    // 31.5, rounded to 32, so frame 42; value 1 gives 73 exactly.
    const double v = value < 0.0 ? 0.0 : std::min(value, 1.0);
    return rangeFirst + static_cast<int32_t>(std::round(double(rangeLast - rangeFirst) * v));
}

void CKnob::paint()
{
    if (imageSet == nullptr)
        return;
    const CString& rangeName = currentRangeName();
    // This lookup only serves the log; the frame comes from the range numbers stored at the last
    // layout.
    if (!rangeName.isEmpty() && imageSet->findRange(rangeName) == nullptr)
        CImageSet::logRangeNotFound(rangeName);
    const int32_t f = frameForValue();
    // The upper bound matters because those stored numbers may come from a layout before the image
    // set changed.
    if (f < 0 || f >= imageSet->imageCount())
        return;
    const CImage* frame = imageSet->image(f);
    if (frame == nullptr)
        return;
    for (int i = 0; i < frame->layers.count(); ++i) {
        const CImageLayer& layer = frame->layers[i];
        colorSlots->resolve();
        // The colours lie row after row, one row holding every slot: with 3 slots, slot 1 of row 2
        // is entry 7.
        const int64_t k = int64_t(layer.slot) + int64_t(colorSlots->currentRow) * colorSlots->imageSlotCount();
        const CColor* color = nullptr;
        // The slot is tested by itself because a negative one can still give a valid index: slot
        // -1 in row 1 of 3 slots would pick entry 2, the last colour of row 0.
        if (layer.slot >= 0 && k >= 0 && k < colorSlots->imageColors.count()) {
            color = colorSlots->imageColors.getAs<CColor>(static_cast<int>(k));
        } else {
            CString line("WRONG COLOR INDEX ");
            line.append(CString::fromInt(layer.slot));
            logLine(line);
            // The layer is still drawn, in the default colour, and the line is logged again at
            // each paint.
            color = colorSlots->defaultColor();
        }
        drawImageLayerInItem(&layer, imagePosX, imagePosY, fixedItemIndex, color, 1.0, false, false);
    }
}

double CKnob::radialPosition(double x, double y) const
{
    const double t = std::atan2(y - centerPxY, x - centerPxX) / kTwoPi + 0.5;
    const double zs = zoneStart;
    const double ze = zoneEnd;
    // The gap exists only when zone-start is greater than zone-end. With 0.875 and 0.625 its
    // middle is 0.75: t = 0.8 snaps to 0, t = 0.7 to 1.
    if (zs > t && t > ze)
        return t > (zs + ze) / 2.0 ? 0.0 : 1.0;
    // Angles up to zone-end lie past the wrap from 1 to 0, so a full turn is added before
    // measuring from zone-start.
    if (t <= ze)
        return (t + 1.0 - zs) / (1.0 - zs + ze);
    return (t - zs) / (1.0 - zs + ze);
}

// --- pointer -------------------------------------------------------------------------------------

CErrorTrace* CKnob::pressAt(CAttrMap& args, bool right)
{
    if (isDisabledInTree())
        return nullptr;
    const double x = argDouble(args, "x");
    const double y = argDouble(args, "y");
    const bool doubleClick = argBool(args, "is-double-click");
    const double dx = x - centerPxX;
    const double dy = y - centerPxY;
    const double d2 = dx * dx + dy * dy;
    // Squared distances avoid a root. A press forwarded by a level meter counts as inner wherever
    // it falls, so it starts a relative drag even in radial mode.
    const bool inner = innerRadiusPx * innerRadiusPx > d2 || argBool(args, "is-from-level-meter");
    const bool ring = !inner && d2 < outerRadiusPx * outerRadiusPx;
    // Counted before the old drag is ended below: an end of this knob still running further up the
    // call stack then sees that the next gesture has begun and stops.
    ++gestureSerial;
    // A press while a drag runs means its release was missed: that drag ends first, the linked
    // knobs' with it, so every edit it opened is closed.
    if (dragState != 0 || isLinked || linkedEditsHeld)
        endEdit();
    if (inner || ring) {
        if (element >= 0) {
            if (doubleClick) {
                // dragState stays 0 after a reset, so moves before the release change nothing.
                controller->resetElements(element, 1);
            } else if (ring && radialMode()) {
                dragState = 2;
                controller->startDrag(CUIParamController::MODE_ABSOLUTE, element, 1, nullptr);
                controller->dragTo(radialPosition(x, y));
            } else {
                dragState = 1;
                controller->startDrag(CUIParamController::MODE_RELATIVE, element, 1, nullptr);
            }
            // Cleared so that setLinkMode below sees a change when link mode is wanted; it ignores
            // a call for the state it already has.
            isLinked = false;
            linkInvertLatch = false;
            updateLinkedKnobs();
        }
        // Comes after the links are built and after dragState is set, because setLinkMode walks
        // the links and takes the kind of drag from dragState.
        setLinkMode(right || argBool(args, "is-ctrl"), x, y, doubleClick);
    }
    // Reached for a press outside both circles too, and without Alt it hides a view that is still
    // shown.
    if (CErrorTrace* chain = showMultichange(argBool(args, "is-alt")))
        return passUpKnob(chain, __LINE__, this);
    if (CErrorTrace* chain = updateMultichangeItems())
        return passUpKnob(chain, __LINE__, this);
    return nullptr;
}

CErrorTrace* CKnob::onMousePress(CAttrMap& args)
{
    return pressAt(args, false);
}

CErrorTrace* CKnob::onMousePressR(CAttrMap& args)
{
    return pressAt(args, true);
}

CErrorTrace* CKnob::onMouseMove(CAttrMap& args)
{
    if (dragState == 0 || isDisabledInTree())
        return nullptr;
    latestMove.button = argInt(args, "button");
    latestMove.shift = argBool(args, "is-shift");
    latestMove.ctrl = argBool(args, "is-ctrl");
    latestMove.buttonL = argBool(args, "is-button-l");
    latestMove.buttonR = argBool(args, "is-button-r");
    latestMove.x = argDouble(args, "x");
    latestMove.y = argDouble(args, "y");
    moveWaits = true;
    // A move that arrives while the host hears of this one's edits (it pumps the editor's messages)
    // waits for them to return: applied there, it would move this knob twice and its linked knobs by
    // its own step alone. Only the latest position counts; it is applied once the edits are done, so
    // the knob ends where the pointer ends.
    if (isMoveApplying)
        return nullptr;
    // The flag is cleared before the move is applied, so a move arriving inside sets it again and
    // brings another round. If B and C arrive while A is applied, the next round uses C alone. The
    // drag is tested each round because a nested event can end it.
    while (moveWaits && dragState != 0 && !isDisabledInTree()) {
        moveWaits = false;
        if (CErrorTrace* chain = followMove(latestMove))
            return passUpKnob(chain, __LINE__, this);
    }
    // The loop may have stopped with a move still waiting, because the drag ended or the knob was
    // disabled; that position must not reach a later gesture.
    moveWaits = false;
    // Ended after the last waiting move, so the edits close at the final position.
    if (gestureEndWaits) {
        gestureEndWaits = false;
        if (CErrorTrace* chain = endGesture())
            return passUpKnob(chain, __LINE__, this);
    }
    if (CErrorTrace* chain = updateMultichangeItems())
        return passUpKnob(chain, __LINE__, this);
    for (CKnob* knob : resolvedLinkedKnobs()) {
        if (CErrorTrace* chain = knob->updateMultichangeItems())
            return passUpKnob(chain, __LINE__, this);
    }
    return nullptr;
}

CErrorTrace* CKnob::followMove(const CMove& move)
{
    const bool right = move.button == 'R';
    // Fine steps come from Shift or from holding the other button as well, whichever of the two
    // began the drag.
    const bool fine = move.shift || (move.button == 'L' && move.buttonR) || (right && move.buttonL);
    const bool link = right || move.ctrl;
    // Left drags never invert. In a right drag with is-link-inversed off, Ctrl inverts; with it
    // on, the absence of Ctrl does.
    const bool invert = right && (move.ctrl != isLinkInversed);
    if (invert != linkInvertLatch) {
        // The linked drags start again from where their values are, the other way round.
        linkInvertLatch = invert;
        // Switching off first is needed because setLinkMode ignores a repeated state. It also
        // marks the edits as held, so that switching on restarts the relative drags instead of
        // opening a second edit for each.
        setLinkMode(false, move.x, move.y, false);
        setLinkMode(true, move.x, move.y, false);
    }
    // Brings link mode back to what the keys ask for, since the pair above leaves it on.
    setLinkMode(link, move.x, move.y, false);
    for (CKnob* knob : resolvedLinkedKnobs()) {
        if (knob->multichangeView.resolve() == nullptr)
            continue;
        // The linked knobs show their views only while this knob shows its own and link mode is
        // on, so letting go of the link hides them during the drag.
        if (CErrorTrace* chain = knob->showMultichange(isMultichangeShown && isLinked))
            return passUpKnob(chain, __LINE__, this);
    }
    applyMove(fine, invert, move.x, move.y);
    return nullptr;
}

void CKnob::applyMove(bool fine, bool invert, double x, double y)
{
    isMoveApplying = true;
    if (dragState == 1) {
        controller->drag(fine, false, !isLinked);
        // Read after this knob's own drag, because input let in during that call may have ended
        // the link. Inversion applies to the linked knobs only.
        if (isLinked) {
            for (CKnob* knob : resolvedLinkedKnobs())
                knob->controller->drag(fine, invert, false);
        }
    } else if (dragState == 2) {
        controller->dragTo(radialPosition(x, y));
        if (isLinked) {
            // Each linked knob measures the same point against its own centre and zone, so knobs
            // of equal geometry land on the same position.
            for (CKnob* knob : resolvedLinkedKnobs())
                knob->controller->dragTo(knob->radialPosition(x, y));
        }
    }
    isMoveApplying = false;
}

CErrorTrace* CKnob::endGestureOrWait()
{
    // Ended at once, the move's linked knobs would stay behind this one.
    if (isMoveApplying) {
        // onMouseMove picks this up once its loop has applied the waiting moves.
        gestureEndWaits = true;
        return nullptr;
    }
    return endGesture();
}

CErrorTrace* CKnob::onMouseRelease(CAttrMap&)
{
    if (CErrorTrace* chain = endGestureOrWait())
        return passUpKnob(chain, __LINE__, this);
    return nullptr;
}

// Whether or not the knob is disabled: a knob disabled while its button is held (its stage switched
// off, force-mono on) still ends the drag it began, so that the host gets its end edit and the undo
// history its step.
CErrorTrace* CKnob::endGesture()
{
    std::vector<uint32_t> linkedGestures;
    // A press on this knob that the host let in while it heard the end has ended the linked
    // knobs' drags of this gesture itself and started the next one.
    if (!endOwnPart(linkedGestures))
        return nullptr;
    // Comes after the edit is closed, so the group link on the controller lasts until the drag has
    // finished.
    if (CErrorTrace* chain = showMultichange(false))
        return passUpKnob(chain, __LINE__, this);
    const std::vector<CKnob*> linked = resolvedLinkedKnobs();
    for (size_t i = 0; i < linked.size(); ++i) {
        CKnob* knob = linked[i];
        // The serials were taken before the end, in the order of the links. A knob pressed since
        // then has a higher one, and its view belongs to its new gesture.
        if (!knob->isMultichangeShown || i >= linkedGestures.size() || knob->gestureSerial != linkedGestures[i])
            continue;
        if (CErrorTrace* chain = knob->showMultichange(false))
            return passUpKnob(chain, __LINE__, this);
    }
    // A disabled knob shows no labels, hovered or not; those its hover showed before the host
    // disabled it under the drag go with the drag.
    if (isDisabledInTree()) {
        if (CErrorTrace* chain = hideLabels())
            return passUpKnob(chain, __LINE__, this);
    }
    return nullptr;
}

CErrorTrace* CKnob::onMouseReleaseR(CAttrMap& args)
{
    // The button that began the drag is not checked, so a release of either one ends it.
    return onMouseRelease(args);
}

// The release went elsewhere, or the knob can no longer take it (disabled or its window blocked
// since the press): the drag ends as it would on a release.
CErrorTrace* CKnob::onMouseCancel()
{
    if (CErrorTrace* chain = endGestureOrWait())
        return passUpKnob(chain, __LINE__, this);
    return CView::onMouseCancel();
}

CErrorTrace* CKnob::onMouseCancelR()
{
    if (CErrorTrace* chain = endGestureOrWait())
        return passUpKnob(chain, __LINE__, this);
    return CView::onMouseCancelR();
}

CErrorTrace* CKnob::onMouseWheel(CAttrMap& args)
{
    if (isDisabledInTree() || element < 0)
        return nullptr;
    const double delta = argDouble(args, "delta");
    const bool fine = argBool(args, "is-shift");
    controller->applyWheel(delta, element, 1, fine);
    // The wheel can turn before any press has built the links.
    updateLinkedKnobs();
    if (argBool(args, "is-ctrl")) {
        for (CKnob* knob : resolvedLinkedKnobs())
            knob->controller->applyWheel(delta, element, 1, fine);
    }
    return nullptr;
}

CErrorTrace* CKnob::onMouseEnter()
{
    if (isDisabledInTree())
        return nullptr;
    updateLinkedKnobs();
    CKnobLabels* labels = knobLabels.resolve();
    CGlobalSettings* settings = globalSettings.get();
    if (labels == nullptr || settings == nullptr || !settings->isShowKnobLabels)
        return nullptr;
    if (CErrorTrace* chain = labels->setStates(CString(kShowState), false))
        return passUpKnob(chain, __LINE__, this);
    return nullptr;
}

// Also while disabled: labels that the hover showed before the knob was disabled would otherwise
// stay until the pointer entered and left the knob enabled again.
CErrorTrace* CKnob::onMouseExit()
{
    if (!isDisabledInTree())
        updateLinkedKnobs();
    if (CErrorTrace* chain = hideLabels())
        return passUpKnob(chain, __LINE__, this);
    return nullptr;
}

CErrorTrace* CKnob::hideLabels()
{
    // The setting for showing labels is not consulted, so labels shown before it was switched off
    // still go away.
    CKnobLabels* labels = knobLabels.resolve();
    if (labels == nullptr)
        return nullptr;
    if (CErrorTrace* chain = labels->unsetStates(CString(kShowState), false))
        return passUpKnob(chain, __LINE__, this);
    return nullptr;
}

// --- linked knobs ----------------------------------------------------------------------------------

void CKnob::updateLinkedKnobs()
{
    // The paths are resolved from the parent, so nothing can be built without one. If no path
    // yields a link the list stays empty and the attribute is read again at the next call.
    if (!linkedKnobs.empty() || parent == nullptr)
        return;
    const CString& text = getAttr(CString("linked-knob"));
    if (text.isEmpty())
        return;
    CStringArray pieces;
    text.split(pieces, ' ', false);
    for (int i = 0; i < pieces.count(); ++i) {
        CString path(pieces[i]);
        // A path "gain" becomes "gain.knob-base", the knob inside its wrapper view.
        path.appendC(".knob-base");
        const CString full = parent->resolvePath(path);
        // A knob linked to itself would receive each drag step twice. Skipping it lets a group of
        // knobs share one list that names them all.
        if (full == fullName)
            continue;
        auto link = std::make_unique<CTarget<CKnob>>();
        link->setup(this, full, false);
        link->setReportMissing(true);
        linkedKnobs.push_back(std::move(link));
    }
}

std::vector<CKnob*> CKnob::resolvedLinkedKnobs()
{
    // The result holds plain pointers for the moment only. Links that do not resolve are left out,
    // so an index here need not match one in linkedKnobs.
    std::vector<CKnob*> out;
    for (auto& link : linkedKnobs) {
        if (CKnob* knob = link->resolve())
            out.push_back(knob);
    }
    return out;
}

void CKnob::setLinkMode(bool on, double x, double y, bool isDoubleClick)
{
    // Makes a call at each move cheap: work is done only when the state changes.
    if (on == isLinked)
        return;
    if (!on) {
        // Link mode let go of during a drag (Ctrl up, or the inversion changing): the linked knobs
        // stop following, but their edits stay open until the gesture ends, so that the drag stays
        // one gesture per parameter for the host and one undo step, however the keys change.
        isLinked = false;
        linkedEditsHeld = true;
        return;
    }
    isLinked = true;
    // Remembered before the flag is cleared, since the loop needs to know whether the edits are
    // already open. From here isLinked alone tells endOwnPart that there are linked edits to end.
    const bool resuming = linkedEditsHeld;
    linkedEditsHeld = false;
    for (CKnob* knob : resolvedLinkedKnobs()) {
        // A knob skipped here has no drag from this press. If it is enabled by the time link mode
        // resumes, its dragState of 0 takes it to the fresh start below.
        if (knob->isDisabledInTree() || knob->element < 0)
            continue;
        if (resuming && knob->dragState == 2)
            continue; // follows the pointer's angle again at the next move
        if (resuming && knob->dragState == 1) {
            // The edit stays open and the drag continues from the current value, so the distance
            // moved while the link was off is not added in one jump.
            knob->controller->restartDrag(CUIParamController::MODE_RELATIVE, knob->element, 1, controller);
            continue;
        }
        // Marks a new gesture on the linked knob, so an older end still running there leaves this
        // drag alone.
        ++knob->gestureSerial;
        if (isDoubleClick) {
            // The linked knobs follow the kind of drag this knob has: in radial mode a press
            // inside the inner circle is relative, and theirs is then relative too.
            knob->controller->resetElements(knob->element, 1);
        } else if (radialMode() && dragState != 1) {
            knob->dragState = 2;
            knob->controller->startDrag(CUIParamController::MODE_ABSOLUTE, knob->element, 1, nullptr);
            knob->controller->dragTo(knob->radialPosition(x, y));
        } else {
            knob->dragState = 1;
            knob->controller->startDrag(CUIParamController::MODE_RELATIVE, knob->element, 1, controller);
        }
        // The linked knob only follows, so its own link state is cleared; otherwise its end would
        // go on to end the knobs linked to it.
        knob->isLinked = false;
        knob->linkedEditsHeld = false;
        knob->linkInvertLatch = false;
        knob->updateLinkedKnobs();
    }
}

void CKnob::endEdit()
{
    std::vector<uint32_t> linkedGestures;
    // Both results are dropped because the callers do nothing more to the old gesture; unlike
    // endGesture, this leaves the multichange view and the labels as they are.
    endOwnPart(linkedGestures);
}

bool CKnob::endOwnPart(std::vector<uint32_t>& linkedGestures)
{
    // The serials are taken before finishDrag, which can let a press in; taken later, they would
    // already count that press.
    const uint32_t gesture = gestureSerial;
    linkedGestures = linkedGestureSerials();
    // Set before the controller finishes, so a move arriving during that call finds no drag and is
    // ignored.
    dragState = 0;
    controller->finishDrag();
    if (gestureSerial != gesture)
        return false;
    // Logged rather than returned, because the result of this method says whether the gesture is
    // still the old one.
    logErrorsAndDelete(rereadValue());
    linkInvertLatch = false;
    if (!isLinked && !linkedEditsHeld)
        return true;
    // Cleared before the linked knobs end: knobs that name each other end once.
    isLinked = false;
    linkedEditsHeld = false;
    return endLinkedEdits(gesture, linkedGestures);
}

std::vector<uint32_t> CKnob::linkedGestureSerials()
{
    std::vector<uint32_t> out;
    for (CKnob* knob : resolvedLinkedKnobs())
        out.push_back(knob->gestureSerial);
    return out;
}

bool CKnob::endLinkedEdits(uint32_t gesture, const std::vector<uint32_t>& linkedGestures)
{
    // Resolved again after each end, which may reach the host: no knob is held across the call. A
    // linked knob pressed meanwhile (the host let the press in) ended this gesture's drag on it
    // itself; the drag it runs now is the next gesture's.
    for (size_t i = 0;; ++i) {
        // With starting serials 4 and 7, a press on the second knob during the first one's end
        // makes its serial 8, and the loop passes it by. The size is read afresh as well, so a
        // knob that has gone shortens the walk.
        const std::vector<CKnob*> knobs = resolvedLinkedKnobs();
        if (i >= knobs.size())
            return true;
        if (i < linkedGestures.size() && knobs[i]->gestureSerial == linkedGestures[i])
            knobs[i]->endEdit();
        if (gestureSerial != gesture)
            return false;
    }
}

// --- multichange -----------------------------------------------------------------------------------

CErrorTrace* CKnob::showMultichange(bool on)
{
    CView* view = multichangeView.resolve();
    if (view == nullptr)
        return nullptr;
    if (on) {
        if (isMultichangeShown)
            return nullptr;
        if (CErrorTrace* chain = view->setStates(CString(kShowState), false))
            return passUpKnob(chain, __LINE__, this);
        // Set only after the view took the state. If the call fails, both flags keep their old
        // values and a later call tries again.
        controller->isGroupLinked = true;
        isMultichangeShown = true;
        return nullptr;
    }
    if (!isMultichangeShown)
        return nullptr;
    if (CErrorTrace* chain = view->unsetStates(CString(kShowState), false))
        return passUpKnob(chain, __LINE__, this);
    controller->isGroupLinked = false;
    isMultichangeShown = false;
    return nullptr;
}

CErrorTrace* CKnob::collectMultichangeItems(CStringArray& names, CStringArray& values)
{
    // Emptied first, so that without a parameter the caller gets two empty lists and removes its
    // items.
    CStringArray empty;
    names = empty;
    values = empty;
    if (uiParam == nullptr)
        return nullptr;
    CValueList* list = nullptr;
    if (CErrorTrace* chain = findObjectByAttr(list, CString("active-audio-groups"), true))
        return passUpKnob(chain, __LINE__, this);
    CStringArray pieces;
    for (int i = 0; i < list->values.count(); ++i) {
        // The non-empty pieces before each ';' and the rest after the last one.
        const CString& text = list->values[i];
        CStringArray all;
        text.split(all, ';', false);
        pieces = empty;
        for (int k = 0; k < all.count(); ++k) {
            if (k + 1 == all.count() || !all[k].isEmpty())
                pieces.add(all[k]);
        }
        // Only entries of exactly two pieces count; names and values grow together and keep
        // matching indexes.
        if (pieces.count() != 2)
            continue;
        bool ok = false;
        const int number = pieces[1].toInt(0, &ok);
        CString valueText;
        // Numbers in the list start at 1 and the index passed here at 0: "Drums;3" asks for group
        // 2. Text that is not a number passes -1.
        uiParam->getValueText(element, valueText, -1, ok ? number - 1 : -1);
        names.add(pieces[0]);
        values.add(valueText);
    }
    return nullptr;
}

CErrorTrace* CKnob::updateMultichangeItems()
{
    CView* view = multichangeView.resolve();
    if (view == nullptr || !isMultichangeShown)
        return nullptr;
    CStringArray names;
    CStringArray values;
    if (CErrorTrace* chain = collectMultichangeItems(names, values))
        return passUpKnob(chain, __LINE__, this);
    CView* items = nullptr;
    if (CErrorTrace* chain = view->findObjectChecked(items, CString(".items")))
        return passUpKnob(chain, __LINE__, this);
    const int n = names.count();
    const int c = items->children.count();
    const CString& itemTag = view->getAttr(CString("multichange-item-tag"));
    // Existing items are reused, and only the difference is created or released.
    for (int i = c; i < n; ++i) {
        CObject* item = nullptr;
        if (CErrorTrace* chain = items->createChild(item, itemTag, CString("item"), true, nullptr, nullptr))
            return passUpKnob(chain, __LINE__, this);
    }
    // Goes from the end, so a release does not shift the items still to be released: with 5
    // children and 2 names it takes 4, 3 and 2.
    for (int i = c - 1; i >= n; --i)
        items->children.getAs<CObject>(i)->releaseBridgedChild();
    // The second bound keeps the index inside the list should it hold fewer children than names.
    for (int i = 0; i < n && i < items->children.count(); ++i) {
        CObject* item = items->children.getAs<CObject>(i);
        if (CErrorTrace* chain = item->setAttributeText(CString("group-name"), names[i], true))
            return passUpKnob(chain, __LINE__, this);
        if (CErrorTrace* chain = item->setAttributeText(CString("value"), values[i], true))
            return passUpKnob(chain, __LINE__, this);
    }
    // The layout is brought up to date before the widths below are read.
    if (area != nullptr) {
        if (CErrorTrace* chain = area->update())
            return passUpKnob(chain, __LINE__, this);
    }
    if (view->area == nullptr || rootView == nullptr || rootView->area == nullptr || area == nullptr)
        return nullptr;
    const double kx = windowRect.x;
    const double kw = area->var(CViewArea::VAR_WIDTH);
    const double mw = view->area->var(CViewArea::VAR_WIDTH);
    const double rw = rootView->area->var(CViewArea::VAR_WIDTH);
    // Centres the view over the knob, then keeps it between the window's edges. With kx 10, kw 40,
    // mw 100 and rw 500 the centred offset is -30, raised to -10, so the view starts at 0. With kx
    // 450 it is lowered to -50 and the view ends at 500. If the view is wider than the window, the
    // right edge wins.
    view->area->setOuterBorderLeft(std::min(rw - kx - mw, std::max(-kx, (kw - mw) * 0.5)));
    CGlobalSettings* settings = globalSettings.get();
    const bool labels = settings != nullptr && settings->isShowKnobLabels;
    // With labels switched on the view sits 12 units higher, before scaling. The setting decides,
    // not whether the labels are visible at the moment.
    view->area->setOuterBorderTop((labels ? -62.0 : -50.0) * uiScale);
    return nullptr;
}

} // namespace qor
