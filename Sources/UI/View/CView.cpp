/*
 * Carries a view from creation to teardown: it gives each view its place in the layout, files it
 * in the window's sector map and keeps track of what must be redrawn. init makes the area and
 * calls initDrawing, postInit measures the compact size, and initChilds applies the states and, on
 * a root view, starts the first layout pass. From then on layout results come back through
 * handleViewAreaUpdate, which refreshes the rectangles, the draw items and the sector map. Changes
 * of look go the other way: they mark the view dirty and queue its area, and takePendingRedraws
 * hands the queued views over. Parents must be initialised before their children, because the root
 * view, the sector map and the area are taken from the parent. Errors travel as chains in which
 * null means success.
 */
#include "CView.h"

#include "CDrawItem.h"
#include "UI/Window/CSectorMap.h"
#include "UI/Layout/CViewArea.h"
#include "UI/Layout/CViewAreaGraph.h"
#include "CViewColorSlots.h"
#include "UI/Window/CWindowSharedData.h"

#include "Other/CDynamicPalette.h"

#include "Core/CErrorTrace.h"
#include "Core/CLogListener.h"
#include "Core/UiScale.h"

namespace qor {

namespace {

// Names this source in every location line of an error chain; registerHandlers also passes it to
// the handler macros.
const char kSourcePath[] = "Sources/UI/View/CView";
const char kSharedDataPath[] = "ui.window-shared-data";
const char kDynamicPalettePath[] = "ui.palette";

// Adds this view's location to a chain that already exists. The message stays empty because the
// failing step has given its own, so a caller up the chain contributes only where the error passed
// through.
CErrorTrace* passUpView(CErrorTrace* chain, int line, const CView* view)
{
    return appendError(chain, CString(kSourcePath), line, view->fullName, g_emptyString);
}

// Starts a new chain, hence the null first argument. Use it where the failure is detected and
// passUpView where one is handed on.
CErrorTrace* failView(int line, const CView* view, const char* message)
{
    return appendError(nullptr, CString(kSourcePath), line, view->fullName, CString(message));
}

// Returning null counts as success, so a command bound to this is known to the view and can be run
// without any effect.
CErrorTrace* doNothing(CObject*)
{
    return nullptr;
}

} // namespace

CView::CView() = default;

CView::~CView()
{
    // The array holds plain pointers, so the items must be deleted one by one.
    for (int i = 0; i < drawItems.count(); ++i)
        delete drawItems.getAs<CDrawItem>(i);
    // Child views are destroyed first, so a root view's area (and the network with it) goes last.
    delete area;
    // Views below the root only hold a copy of this pointer, taken from their parent in init.
    // Deleting it anywhere but in the root would free the map more than once.
    if (m_isRootView)
        delete sectorMap;
}

// commandMap points into the class record and is not a copy, so the record has to outlive the
// views made from it. The object is not usable as a view yet: area, parentView and rootView stay
// null until init.
CObject* CView::create(CObjectClass* record)
{
    CView* object = new CView();
    object->classRecord = record;
    object->commandMap = &record->commands;
    object->pendingSetters = nullptr;
    return object;
}

// The kind of registration must follow the handler's signature: the WithArgs form is for handlers
// that take a CAttrMap record, the plain form for those without parameters. The texts are the
// names used in view descriptions and in runEvent calls, such as "mouse-exit" in setDisabled, so
// renaming one here breaks its users.
void CView::registerHandlers(CObjectClass* record)
{
    CObject::registerHandlers(record);
    using V = CView;
    record->registerAttribute("alignment-h", QOR_ATTR_SETTER(V, attrAlignmentH, kSourcePath));
    record->registerAttribute("alignment-v", QOR_ATTR_SETTER(V, attrAlignmentV, kSourcePath));
    record->registerAttribute("compact-width", QOR_ATTR_SETTER(V, attrCompactWidth, kSourcePath));
    record->registerAttribute("compact-height", QOR_ATTR_SETTER(V, attrCompactHeight, kSourcePath));
    record->registerAttribute("draw-opacity", QOR_ATTR_SETTER(V, attrDrawOpacity, kSourcePath));
    record->registerAttribute("hint", QOR_ATTR_SETTER(V, attrHint, kSourcePath));
    record->registerAttribute("inline-alignment-h", QOR_ATTR_SETTER(V, attrInlineAlignmentH, kSourcePath));
    record->registerAttribute("inline-alignment-v", QOR_ATTR_SETTER(V, attrInlineAlignmentV, kSourcePath));
    record->registerAttribute("inner-border", QOR_ATTR_SETTER(V, attrInnerBorder, kSourcePath));
    record->registerAttribute("is-disabled", QOR_ATTR_SETTER(V, attrIsDisabled, kSourcePath));
    record->registerAttribute("is-hidden", QOR_ATTR_SETTER(V, attrIsHidden, kSourcePath));
    record->registerAttribute("is-inline-vertical", QOR_ATTR_SETTER(V, attrIsInlineVertical, kSourcePath));
    record->registerAttribute("is-new-inline-row", QOR_ATTR_SETTER(V, attrIsNewInlineRow, kSourcePath));
    record->registerAttribute("is-visible", QOR_ATTR_SETTER(V, attrIsVisible, kSourcePath));
    record->registerAttribute("max-width", QOR_ATTR_SETTER(V, attrMaxWidth, kSourcePath));
    record->registerAttribute("max-height", QOR_ATTR_SETTER(V, attrMaxHeight, kSourcePath));
    record->registerAttribute("min-ratio-x", QOR_ATTR_SETTER(V, attrMinRatioX, kSourcePath));
    record->registerAttribute("min-ratio-y", QOR_ATTR_SETTER(V, attrMinRatioY, kSourcePath));
    record->registerAttribute("min-width", QOR_ATTR_SETTER(V, attrMinWidth, kSourcePath));
    record->registerAttribute("min-height", QOR_ATTR_SETTER(V, attrMinHeight, kSourcePath));
    record->registerAttribute("offset-x", QOR_ATTR_SETTER(V, attrOffsetX, kSourcePath));
    record->registerAttribute("offset-y", QOR_ATTR_SETTER(V, attrOffsetY, kSourcePath));
    record->registerAttribute("opacity", QOR_ATTR_SETTER(V, attrOpacity, kSourcePath));
    record->registerAttribute("outer-border", QOR_ATTR_SETTER(V, attrOuterBorder, kSourcePath));
    record->registerAttribute("placement", QOR_ATTR_SETTER(V, attrPlacement, kSourcePath));
    record->registerAttribute("ratio-x", QOR_ATTR_SETTER(V, attrRatioX, kSourcePath));
    record->registerAttribute("ratio-y", QOR_ATTR_SETTER(V, attrRatioY, kSourcePath));
    record->registerAttribute("scroller-width", QOR_ATTR_SETTER(V, attrScrollerWidth, kSourcePath));
    record->registerAttribute("scroller-height", QOR_ATTR_SETTER(V, attrScrollerHeight, kSourcePath));
    record->registerAttribute("spread", QOR_ATTR_SETTER(V, attrSpread, kSourcePath));
    record->registerAttribute("width", QOR_ATTR_SETTER(V, attrWidth, kSourcePath));
    record->registerAttribute("height", QOR_ATTR_SETTER(V, attrHeight, kSourcePath));
    // View states, input and focus, resources, windows and popups: names every view answers
    // ("popup-closed" succeeds without effect here; view classes that care replace it).
    record->registerCommandWithArgs("set-state", QOR_COMMAND_ARGS_HANDLER(V, onSetState, kSourcePath));
    record->registerCommand("timer", QOR_COMMAND_HANDLER(V, onTimer, kSourcePath));
    record->registerCommandWithArgs("unset-state", QOR_COMMAND_ARGS_HANDLER(V, onUnsetState, kSourcePath));
    record->registerAttribute("is-click-through", QOR_ATTR_SETTER(V, attrIsClickThrough, kSourcePath));
    record->registerCommand("blur", QOR_COMMAND_HANDLER(V, onBlur, kSourcePath));
    record->registerCommandWithArgs("focus", QOR_COMMAND_ARGS_HANDLER(V, onFocus, kSourcePath));
    record->registerCommandWithArgs("key-press", QOR_COMMAND_ARGS_HANDLER(V, onKeyPress, kSourcePath));
    record->registerCommandWithArgs("key-release", QOR_COMMAND_ARGS_HANDLER(V, onKeyRelease, kSourcePath));
    record->registerCommand("mouse-cancel", QOR_COMMAND_HANDLER(V, onMouseCancel, kSourcePath));
    record->registerCommand("mouse-cancel-r", QOR_COMMAND_HANDLER(V, onMouseCancelR, kSourcePath));
    record->registerCommand("mouse-enter", QOR_COMMAND_HANDLER(V, onMouseEnter, kSourcePath));
    record->registerCommand("mouse-exit", QOR_COMMAND_HANDLER(V, onMouseExit, kSourcePath));
    record->registerCommand("mouse-top-exit", QOR_COMMAND_HANDLER(V, onMouseTopExit, kSourcePath));
    record->registerCommandWithArgs("mouse-move", QOR_COMMAND_ARGS_HANDLER(V, onMouseMove, kSourcePath));
    record->registerCommandWithArgs("mouse-press", QOR_COMMAND_ARGS_HANDLER(V, onMousePress, kSourcePath));
    record->registerCommandWithArgs("mouse-press-r", QOR_COMMAND_ARGS_HANDLER(V, onMousePressR, kSourcePath));
    record->registerCommandWithArgs("mouse-release", QOR_COMMAND_ARGS_HANDLER(V, onMouseRelease, kSourcePath));
    record->registerCommandWithArgs("mouse-release-r", QOR_COMMAND_ARGS_HANDLER(V, onMouseReleaseR, kSourcePath));
    record->registerCommandWithArgs("mouse-wheel", QOR_COMMAND_ARGS_HANDLER(V, onMouseWheel, kSourcePath));
    record->registerCommandWithArgs("mouse-xbutton-press",
                                    QOR_COMMAND_ARGS_HANDLER(V, onMouseXbuttonPress, kSourcePath));
    record->registerCommandWithArgs("mouse-xbutton-release",
                                    QOR_COMMAND_ARGS_HANDLER(V, onMouseXbuttonRelease, kSourcePath));
    record->registerAttribute("brush-set", QOR_ATTR_SETTER(V, attrBrushSet, kSourcePath));
    record->registerAttribute("color", QOR_ATTR_SETTER(V, attrColor, kSourcePath));
    record->registerAttribute("image-set", QOR_ATTR_SETTER(V, attrImageSet, kSourcePath));
    record->registerAttribute("image-set-range", QOR_ATTR_SETTER(V, attrImageSetRange, kSourcePath));
    record->registerAttribute("is-gradient-animated", QOR_ATTR_SETTER(V, attrIsGradientAnimated, kSourcePath));
    record->registerAttribute("palette", QOR_ATTR_SETTER(V, attrPalette, kSourcePath));
    record->registerCommand("close-window", QOR_COMMAND_HANDLER(V, onCloseWindow, kSourcePath));
    record->registerCommand("popup-closed", doNothing);
    record->registerCommand("dynamic-palette-updated", QOR_COMMAND_HANDLER(V, onDynamicPaletteUpdated, kSourcePath));
    record->registerCommand("gradient-timer", QOR_COMMAND_HANDLER(V, onGradientTimer, kSourcePath));
    record->registerCommandWithArgs("pre-close-window", QOR_COMMAND_ARGS_HANDLER(V, onPreCloseWindow, kSourcePath));
    record->registerCommandWithArgs("popup-created", QOR_COMMAND_ARGS_HANDLER(V, onPopupCreated, kSourcePath));
    record->registerCommandWithArgs("popup-toggle", QOR_COMMAND_ARGS_HANDLER(V, onPopupToggle, kSourcePath));
    record->registerCommandWithArgs("popup-result", QOR_COMMAND_ARGS_HANDLER(V, onPopupResult, kSourcePath));
    record->registerCommand(CString("request-view-area-updates"),
                            QOR_COMMAND_HANDLER(CView, onRequestViewAreaUpdates, kSourcePath));
}

CErrorTrace* CView::init()
{
    if (CErrorTrace* chain = CObject::init())
        return passUpView(chain, __LINE__, this);
    // The own factors start at 1 because the "opacity" and "draw-opacity" setters run only at
    // postInit. The cumulative updates further down therefore yield the product of the ancestors'
    // factors for now.
    opacity = cumulativeOpacity = drawOpacity = cumulativeDrawOpacity = 1.0;
    isDebug = getAttrBool("debug");
    debugName = fullName;
    m_isRootView = getAttrBool("is-root-view");
    // Frees the area of an earlier init, if there was one. The pointer is cleared at once because
    // the failure returns below would otherwise leave it dangling.
    delete area;
    area = nullptr;
    if (m_isRootView) {
        area = new CViewArea(this, nullptr, false);
        rootView = this;
        parentView = nullptr;
        isDecorative = getAttrBool("is-decorative");
        // A root view is never dynamic, so the views below it become dynamic only through their
        // own attribute or that of a view in between.
        isDynamic = false;
        zIndex = 0;
        delete sectorMap;
        sectorMap = new CSectorMap();
    } else {
        // The parent must be a view that has been through init already: the new area is built
        // under the parent's area, and the root view and sector map are copied from the parent.
        parentView = dynamic_cast<CView*>(parent);
        if (parentView == nullptr || parentView->area == nullptr)
            return failView(__LINE__, this,
                            "@qorstr_CViewBasePlacement_init_NoParentView Unable to locate parent view.");
        rootView = parentView->rootView;
        if (rootView == nullptr)
            return failView(__LINE__, this, "@qorstr_CViewBasePlacement_init_NoRootView Unable to locate root view.");
        sectorMap = parentView->sectorMap;
        // Read before the area is made, because the constructor takes it.
        isScrollable = getAttrBool("is-scrollable");
        area = new CViewArea(this, parentView->area, isScrollable);
        // An "unclip-level" of 0, or none, means inherit. With a parent level of 2 this view gets
        // 3, with -1 it gets -1, and with 0 nothing is set.
        const int32_t level = getAttrInt("unclip-level");
        const int32_t inherited = parentView->area->unclipLevel;
        if (level != 0)
            area->setUnclipLevel(level);
        else if (inherited != 0)
            area->setUnclipLevel(inherited > 0 ? inherited + 1 : inherited);
        isDecorative = getAttrBool("is-decorative");
        // "is-force-non-dynamic" wins over both sources. Since children look at the parent's
        // result, it also ends the inheritance for everything below this view.
        isDynamic = (parentView->isDynamic || getAttrBool("is-dynamic")) && !getAttrBool("is-force-non-dynamic");
        zIndex = computeZIndex();
    }
    // Needs parentView, which both branches above have set, because the product is formed by
    // walking up that link.
    updateCumulativeOpacity();
    updateCumulativeDrawOpacity();
    hint = getAttr("hint");
    isClickThrough = getAttrBool("is-click-through");
    m_isFocusable = getAttrBool("is-focusable");
    isIntercepting = getAttrBool("is-intercepting");
    isInterceptingAllowChilds = getAttrBool("is-intercepting-allow-childs");
    isAutoRatio = getAttrBool("is-auto-ratio");
    if (!getAttr("redirect-get-view-at").isEmpty())
        redirectGetViewAt.setup(this, CString("redirect-get-view-at"), true);
    // Comes after the placement part because it relies on m_isRootView and rootView.
    if (CErrorTrace* chain = initDrawing())
        return passUpView(chain, __LINE__, this);
    return nullptr;
}

CErrorTrace* CView::initDrawing()
{
    debugArea = getAttrBool("debug-area");
    paintWidth = paintHeight = CDrawItem::kSectorSize;
    // Without shared data the three buffers keep their value, which is null on a new view, and
    // renderTile then paints straight into the tile.
    if (CWindowSharedData* shared = dynamic_cast<CWindowSharedData*>(findObjectByPath(CString(kSharedDataPath)))) {
        opacityBuffer = &shared->opacityBuffer;
        morphFromBuffer = &shared->morphFromBuffer;
        morphToBuffer = &shared->morphToBuffer;
    }
    // All three states start equal, so there is no difference to morph between. The key is empty
    // because no state is active yet.
    fromState = toState = nextState = CVisualState{CString(), getAttr("color-state"), getAttr("image-set-range")};
    drawingRangeName = fromState.imageRange;
    // A shared table belongs to the view it was taken from, so only an own one is freed here. The
    // pointer and the flag are reset together because the flag decides who deletes.
    if (!sharesColorSlots)
        delete colorSlots;
    colorSlots = nullptr;
    sharesColorSlots = false;
    const CString& sharedColor = getAttr("shared-color");
    if (!m_isRootView && !sharedColor.isEmpty()) {
        CView* owner = dynamic_cast<CView*>(findObjectByPath(sharedColor));
        // The owner must have run its own initDrawing first; before that its colorSlots is null
        // and this view fails to initialise.
        if (owner == nullptr || owner->colorSlots == nullptr)
            return failView(__LINE__, this, "@qorstr_CView_init_NoSharedColor Unable to find shared color.");
        colorSlots = owner->colorSlots;
        sharesColorSlots = true;
    } else {
        colorSlots = new CViewColorSlots();
    }
    if (m_isRootView) {
        // A palette named by the root view takes precedence, and the dynamic palette is looked up
        // only when that attribute is empty.
        if (!getAttr("palette").isEmpty()) {
            if (CErrorTrace* chain = updatePalette())
                return passUpView(chain, __LINE__, this);
        } else if (CDynamicPalette* dynamic =
                       dynamic_cast<CDynamicPalette*>(findObjectByPath(CString(kDynamicPalettePath)))) {
            // A tree without "ui.palette" draws with the palette its "palette" names, or not at all.
            if (colorSlots->dynamicPalette != dynamic) {
                colorSlots->dynamicPalette = dynamic;
                colorSlots->changed = true;
            }
            // Routes the palette's update event to the command "dynamic-palette-updated" that
            // registerHandlers binds, so the view hears of later changes of the colours.
            listenObject(dynamic->fullName, CString(CDynamicPalette::kUpdatedEvent),
                         CString("dynamic-palette-updated"));
        }
    }
    // Rebuilds the items from nothing. The count goes to 0 after the deletes so that no freed
    // pointer stays in the array.
    for (int i = 0; i < drawItems.count(); ++i)
        delete drawItems.getAs<CDrawItem>(i);
    drawItems.setCount(0);
    addItem();
    addItem();
    // The second item stands for the total rectangle, so the index is 1 here. handleViewAreaUpdate
    // compares it with the item count to know whether the layout items exist yet.
    fixedItemIndex = drawItems.count() - 1;
    // The setup below would write into the table of the view that owns it, replacing that view's
    // base name, row and image slots.
    if (sharesColorSlots)
        return nullptr;
    // The root's table refers to itself and the others refer to the root's, which exists because
    // the root view is initialised first.
    colorSlots->rootTable = m_isRootView ? colorSlots : rootView->colorSlots;
    colorSlots->setBaseName(CString("Panel"));
    colorSlots->selectRow(fromState.colorState);
    // Splits the text at '|'. An entry "." takes a slot number with an empty name, while an empty
    // piece takes none: "a|.|b" defines slots 0 "a", 1 empty and 2 "b", but "a||b" defines 0 "a"
    // and 1 "b".
    const CString& slots = getAttr("color-slots");
    int32_t slot = 0;
    for (int start = 0; start < slots.length();) {
        int end = start;
        while (end < slots.length() && slots.charAt(end) != '|')
            ++end;
        if (end > start) {
            const CString entry = slots.mid(start, end - start);
            colorSlots->defineImageSlot(slot++, entry == "." ? CString() : entry);
        }
        // Steps over the separator. After the last entry this is one past the length, which ends
        // the loop.
        start = end + 1;
    }
    return nullptr;
}

CErrorTrace* CView::postInit()
{
    if (CErrorTrace* chain = CObject::postInit())
        return passUpView(chain, __LINE__, this);
    if (CErrorTrace* chain = updateCompactSize())
        return passUpView(chain, __LINE__, this);
    return nullptr;
}

CErrorTrace* CView::initChilds()
{
    if (CErrorTrace* chain = CObject::initChilds())
        return passUpView(chain, __LINE__, this);
    // Runs after the base step, because the state objects are children of the view, and before the
    // first layout pass, so that this pass already sees what the states set at once.
    if (CErrorTrace* chain = applyStates(false))
        return passUpView(chain, __LINE__, this);
    if (m_isRootView) {
        if (CErrorTrace* chain = updateLayout())
            return passUpView(chain, __LINE__, this);
        // The renderer hears "content-ready" only after the layout pass, when the areas have their
        // rectangles. If nothing is found at the path, the step is skipped without an error.
        if (CObject* renderer = findObjectByPath(getAttr("window"))) {
            if (CErrorTrace* chain = renderer->runEvent(CString("content-ready")))
                return passUpView(chain, __LINE__, this);
        }
    }
    if (CErrorTrace* chain = notify(CString("view-ready"), false))
        return passUpView(chain, __LINE__, this);
    return nullptr;
}

// Runs while the view is still part of the tree. removeView is given windowRect, the clip
// rectangle the view was last filed under, so nothing may change that rectangle before this call.
void CView::detach()
{
    if (!sharesColorSlots)
        delete colorSlots;
    colorSlots = nullptr;
    if (sectorMap != nullptr)
        sectorMap->removeView(this, windowRect);
    CObject::detach();
}

// Only sets the flag and reports nothing itself: the first notification comes with the next layout
// report whose rectangles differ from the stored ones.
CErrorTrace* CView::onRequestViewAreaUpdates()
{
    m_areaUpdatesRequested = true;
    return nullptr;
}

CErrorTrace* CView::updateArea()
{
    if (area == nullptr)
        return nullptr;
    if (CErrorTrace* chain = area->update())
        return passUpView(chain, __LINE__, this);
    return nullptr;
}

// Not virtual itself, but it goes through the virtual updateArea, so an override there also takes
// effect in the first layout pass and in the pass before rendering.
CErrorTrace* CView::updateLayout()
{
    return updateArea();
}

double CView::compactWidth() const
{
    return area != nullptr ? area->var(CViewArea::VAR_COMPACT_WIDTH) : 0.0;
}

double CView::compactHeight() const
{
    return area != nullptr ? area->var(CViewArea::VAR_COMPACT_HEIGHT) : 0.0;
}

CErrorTrace* CView::handleViewAreaUpdate(const CRealRect& total, const CRealRect& clip)
{
    // The base class handles the report first; if it fails, the stored rectangles and the sector
    // map stay as they were.
    if (CErrorTrace* chain = CViewAreaUpdateHandler::handleViewAreaUpdate(total, clip))
        return passUpView(chain, __LINE__, this);
    // Compared before the members are overwritten below. The result decides only about the
    // "view-area-update" notification; the refiling happens on every report.
    const bool changed = !clip.nearlyEquals(windowRect) || !total.nearlyEquals(totalRect);
    // Still filed and shown where it was: its old place is redrawn (and a static view's sectors
    // lose their background) before it moves or goes.
    if (isAreaVisible && sectorMap != nullptr)
        sectorMap->invalidateRect(windowRect, this);
    // updateView needs the rectangle the view is filed under as well as the new one, so the old
    // value is kept before it is replaced.
    const CRealRect oldClip = windowRect;
    windowRect = clip;
    totalRect = total;
    // A report can arrive before initDrawing has made the items: the count is then 0 and the index
    // still 1. The requested rectangles are set first because updateSectors works on them, and
    // items added by view classes are refreshed too.
    if (drawItems.count() > fixedItemIndex) {
        item(0)->requested = clip;
        item(fixedItemIndex)->requested = total;
        for (int i = 0; i < drawItems.count(); ++i)
            item(i)->updateSectors();
    }
    // Set only now, because the invalidation of the old place above depends on the visibility that
    // the view had until this report.
    isAreaVisible = area != nullptr && area->isEffectiveVisible;
    if (sectorMap != nullptr)
        sectorMap->updateView(this, oldClip, clip);
    if (m_isRootView) {
        if (CObject* renderer = findObjectByPath(getAttr("window"))) {
            if (CErrorTrace* chain = renderer->runEvent(CString("update-window-bounds")))
                return passUpView(chain, __LINE__, this);
        }
    }
    if (changed && m_areaUpdatesRequested) {
        if (CErrorTrace* chain = notify(CString("view-area-update"), false))
            return passUpView(chain, __LINE__, this);
    }
    if (!isScrollable)
        return nullptr;
    // Derives the scroll ratios from the sizes. With 300 pixels visible of a content 1200 long the
    // ratio becomes 0.25, so an offset of 0.9 is pulled back to 0.75, where the end of the content
    // meets the end of the view.
    if (isAutoRatio) {
        const char* ratioNames[2] = {"ratio-x", "ratio-y"};
        const char* offsetNames[2] = {"offset-x", "offset-y"};
        const double visible[2] = {clip.width, clip.height};
        const double content[2] = {compactWidth(), compactHeight()};
        for (int axis = 0; axis < 2; ++axis) {
            // Content below one pixel counts as fully visible, which also avoids a division by
            // zero.
            double ratio = content[axis] < 1.0 ? 1.0 : visible[axis] / content[axis];
            // A ratio of 0.995 becomes 1, so a rounding difference of a pixel or so in a large
            // view does not make it scroll.
            ratio = ratio < 0.0 ? 0.0 : ratio > 0.99 ? 1.0 : ratio;
            if (CErrorTrace* chain = setAttrDouble(CString(ratioNames[axis]), ratio, true))
                return passUpView(chain, __LINE__, this);
            if (getAttrDouble(offsetNames[axis]) <= 1.0 - ratio)
                continue;
            if (CErrorTrace* chain = setAttrDouble(CString(offsetNames[axis]), 1.0 - ratio, true))
                return passUpView(chain, __LINE__, this);
        }
    }
    // Raised last, so that the scroller bars read the corrected ratios and offsets.
    if (CErrorTrace* chain = notify(CString("update-scroller"), false))
        return passUpView(chain, __LINE__, this);
    return nullptr;
}

// --- pending redraws --------------------------------------------------------------------------

void CView::queueRedraw()
{
    if (area != nullptr)
        area->graph->queueRedraw(area);
}

void CView::invalidate()
{
    isWhollyDirty = true;
    queueRedraw();
}

void CView::invalidateRect(const CRealRect& rect)
{
    if (rect.isEmpty())
        return;
    if (isWhollyDirty && !dirtyRects.isEmpty())
        return;
    // Stored in window coordinates, measured from the total rectangle and not from the clip: with
    // totalRect at (100, 50), a rectangle at (10, 5) is kept as (110, 55). In a scrolled view the
    // total rectangle can begin outside the visible part.
    dirtyRects.append(CRealRect{totalRect.x + rect.x, totalRect.y + rect.y, rect.width, rect.height});
    queueRedraw();
}

void CView::invalidateChildren()
{
    // Children also include objects that are not views, such as states and view commands, and
    // these are passed over. No view is missed below them, because init refuses a view whose
    // parent is not a view.
    for (int i = 0; i < children.count(); ++i) {
        CView* child = dynamic_cast<CView*>(children.getAs<CObject>(i));
        if (child == nullptr)
            continue;
        child->invalidate();
        child->invalidateChildren();
    }
}

// Clears only this view's own marks. The area's entry in the network's redraw list is removed by
// takePendingRedraws.
void CView::clearPendingRedraw()
{
    isWhollyDirty = false;
    dirtyRects.release();
}

// The queue belongs to the network and not to this view, so the result covers every view of the
// window that has asked for a redraw. Taking it leaves the dirty marks on the views, to be cleared
// separately.
CPtrArray* CView::takePendingRedraws()
{
    if (area == nullptr)
        return nullptr;
    CPtrArray* taken = CViewAreaGraph::takeQueue(area->graph->redrawList);
    if (taken == nullptr)
        return nullptr;
    // Every area of a window belongs to a view: the list becomes the list of those views.
    for (int i = 0; i < taken->count(); ++i)
        *taken->at(i) = static_cast<CView*>(taken->getAs<CViewArea>(i)->updateHandler);
    return taken;
}

// --- opacity and disabled state -------------------------------------------------------------

namespace {

// The machine epsilon of double. Differences up to this size count as no change, so setting the
// same value again causes no redraw.
constexpr double kEpsilon = 2.220446049250313e-16;

double changeOf(double a, double b)
{
    return a > b ? a - b : b - a;
}

} // namespace

void CView::updateCumulativeOpacity()
{
    const double old = cumulativeOpacity;
    double product = 1.0;
    for (const CView* v = this; v != nullptr; v = v->parentView)
        product *= v->opacity;
    cumulativeOpacity = product;
    // The products below change only through this one, so an unchanged value ends the descent
    // here.
    if (changeOf(product, old) <= kEpsilon)
        return;
    for (int i = 0; i < children.count(); ++i) {
        if (CView* child = dynamic_cast<CView*>(children.getAs<CObject>(i)))
            child->updateCumulativeOpacity();
    }
}

// Works like updateCumulativeOpacity on a separate chain. The two are kept apart because this
// product scales the single drawing operations, while the other decides how the finished view is
// blended into the tile.
void CView::updateCumulativeDrawOpacity()
{
    const double old = cumulativeDrawOpacity;
    double product = 1.0;
    for (const CView* v = this; v != nullptr; v = v->parentView)
        product *= v->drawOpacity;
    cumulativeDrawOpacity = product;
    if (changeOf(product, old) <= kEpsilon)
        return;
    for (int i = 0; i < children.count(); ++i) {
        if (CView* child = dynamic_cast<CView*>(children.getAs<CObject>(i)))
            child->updateCumulativeDrawOpacity();
    }
}

void CView::setOpacity(double value)
{
    if (changeOf(value, opacity) <= kEpsilon)
        return;
    // The own factor has to be stored before the update, which reads it as the first factor of the
    // product. The value is taken as given, so keeping it within 0 to 1 is up to the caller.
    opacity = value;
    updateCumulativeOpacity();
    invalidate();
}

void CView::setDrawOpacity(double value)
{
    if (changeOf(value, drawOpacity) <= kEpsilon)
        return;
    drawOpacity = value;
    updateCumulativeDrawOpacity();
    invalidate();
}

CErrorTrace* CView::setDisabled(bool disabled)
{
    if (disabled == isDisabled)
        return nullptr;
    isDisabled = disabled;
    // Runs on enabling as well as on disabling. The base handler of "mouse-exit" unsets the state
    // "hover", so the view does not go on looking hovered after the switch.
    if (CErrorTrace* chain = runEvent(CString("mouse-exit")))
        return passUpView(chain, __LINE__, this);
    invalidate();
    // Children are redrawn too because isDisabledInTree looks at the ancestors: their look changes
    // although their own flags do not.
    invalidateChildren();
    return nullptr;
}

// Worked out on demand and never stored in the children, so enabling a parent again leaves a child
// that was disabled itself still disabled.
bool CView::isDisabledInTree() const
{
    for (const CView* view = this; view != nullptr; view = view->parentView) {
        if (view->isDisabled)
            return true;
    }
    return false;
}

} // namespace qor
