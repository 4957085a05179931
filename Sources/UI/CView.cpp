/*
 * Keeps a view's place, visibility and pending redraw, and files the view in its window's sector
 * map. init copies the root and the map from the parent view, so a parent has to be initialised
 * before its children. A layout pass walks down from the root and, where a rectangle or visibility
 * changed, invalidates the old place, marks the view wholly dirty and files it anew. Redraw
 * requests gather in a list on the root until the render pass takes it.
 */
#include "CView.h"

#include "CSectorMap.h"

#include "Core/CErrorTrace.h"
#include "Core/UiScale.h"

namespace qor {

namespace {

const char kSourcePath[] = "Sources/UI/CView";

CErrorTrace* passUpView(CErrorTrace* chain, int line, const CView* view)
{
    return appendError(chain, CString(kSourcePath), line, view->fullName, g_emptyString);
}

} // namespace

CView::CView() = default;

CView::~CView()
{
    // Views below the root hold the same map pointer, so only the root may delete it. The redraw
    // list needs no such test, as enterPendingRedraw fills it on root views alone.
    if (m_isRootView)
        delete sectorMap;
    delete m_pendingRedraws;
}

CObject* CView::create(CObjectClass* record)
{
    CView* object = new CView();
    object->classRecord = record;
    object->commandMap = &record->commands;
    object->pendingSetters = nullptr;
    return object;
}

void CView::registerHandlers(CObjectClass* record)
{
    CObject::registerHandlers(record);
    // The control events that the window layer raises on views; they do nothing until views react.
    for (const char* name : {"blur", "mouse-cancel", "mouse-cancel-r", "mouse-enter", "mouse-exit", "mouse-top-exit"})
        record->registerCommand(CString(name), [](CObject*) -> CErrorTrace* { return nullptr; });
    for (const char* name :
         {"focus", "key-press", "key-release", "mouse-move", "mouse-press", "mouse-press-r", "mouse-release",
          "mouse-release-r", "mouse-wheel", "mouse-xbutton-press", "mouse-xbutton-release"})
        record->registerCommandWithArgs(CString(name), [](CObject*, CAttrMap&) -> CErrorTrace* { return nullptr; });
    record->registerCommand(CString("request-view-area-updates"),
                            QOR_COMMAND_HANDLER(CView, onRequestViewAreaUpdates, kSourcePath));
}

CErrorTrace* CView::init()
{
    if (CErrorTrace* chain = CObject::init())
        return passUpView(chain, __LINE__, this);
    // A parent that is not a view gives null; unless this view is a root, it then has neither root
    // nor sector map, and its redraw requests enter no list.
    parentView = dynamic_cast<CView*>(parent);
    m_isRootView = getAttrBool("is-root-view");
    if (m_isRootView) {
        parentView = nullptr;
        rootView = this;
        sectorMap = new CSectorMap();
    } else if (parentView != nullptr) {
        rootView = parentView->rootView;
        sectorMap = parentView->sectorMap;
    }
    zIndex = getAttrInt("z-index");
    // The forced flag wins and is passed on: under a dynamic parent, a view with it set gets
    // false, and its own children then inherit that false.
    isDynamic = !m_isRootView && ((parentView != nullptr && parentView->isDynamic) || getAttrBool("is-dynamic")) &&
                !getAttrBool("is-force-non-dynamic");
    isDecorative = getAttrBool("is-decorative");
    hint = getAttr("hint");
    m_isFocusable = getAttrBool("is-focusable");
    if (!getAttr("redirect-get-view-at").isEmpty())
        redirectGetViewAt.setup(this, CString("redirect-get-view-at"), true);
    return nullptr;
}

CErrorTrace* CView::initChilds()
{
    if (CErrorTrace* chain = CObject::initChilds())
        return passUpView(chain, __LINE__, this);
    if (!m_isRootView)
        return nullptr;
    // Layout follows CObject::initChilds so that the pass meets initialised child views, and
    // precedes content-ready so that its receivers find rectangles already worked out.
    if (CErrorTrace* chain = updateLayout())
        return passUpView(chain, __LINE__, this);
    CObject* renderer = findObjectByPath(getAttr("window"));
    if (renderer == nullptr)
        return nullptr;
    if (CErrorTrace* chain = renderer->runEvent(CString("content-ready")))
        return passUpView(chain, __LINE__, this);
    return nullptr;
}

void CView::detach()
{
    // windowRect still has to be the rectangle the view was filed under. Leaving the root's list
    // matters as well, since a view deleted later would stay there as a dangling pointer.
    if (sectorMap != nullptr)
        sectorMap->removeView(this, windowRect);
    if (rootView != nullptr && rootView != this && rootView->m_pendingRedraws != nullptr) {
        const int index = rootView->m_pendingRedraws->indexOf(this);
        if (index >= 0)
            rootView->m_pendingRedraws->removeAt(index);
    }
    CObject::detach();
}

CErrorTrace* CView::onRequestViewAreaUpdates()
{
    m_areaUpdatesRequested = true;
    return nullptr;
}

bool CView::prepareToPaint()
{
    return true;
}

bool CView::prepareToPaintOnce(int32_t renderCount)
{
    // Counts have to start above 0, the initial m_lastRenderCount; a first call with 0 would
    // return the initial false without asking prepareToPaint.
    if (renderCount <= m_lastRenderCount)
        return m_paintAnswer;
    m_lastRenderCount = renderCount;
    m_paintAnswer = prepareToPaint();
    return m_paintAnswer;
}

void CView::renderTile(CLinearBitmap&, int32_t, const CIntRect&) {}

void CView::invalidate()
{
    isWhollyDirty = true;
    enterPendingRedraw();
}

void CView::invalidateRect(const CRealRect& rect)
{
    if (rect.isEmpty())
        return;
    // For a view at (100, 50), the rectangle (4, 6, 10, 10) is stored as (104, 56, 10, 10).
    dirtyRects.append(CRealRect{windowRect.x + rect.x, windowRect.y + rect.y, rect.width, rect.height});
    enterPendingRedraw();
}

void CView::clearPendingRedraw()
{
    isWhollyDirty = false;
    dirtyRects.release();
    m_redrawPending = false;
}

CPtrArray* CView::takePendingRedraws()
{
    // Views invalidated from now on go into a fresh list, but a taken view can enter it only after
    // clearPendingRedraw has reset its m_redrawPending.
    CPtrArray* taken = m_pendingRedraws;
    m_pendingRedraws = nullptr;
    return taken;
}

void CView::enterPendingRedraw()
{
    if (m_redrawPending || rootView == nullptr)
        return;
    if (rootView->m_pendingRedraws == nullptr)
        rootView->m_pendingRedraws = new CPtrArray();
    rootView->m_pendingRedraws->append(this);
    m_redrawPending = true;
}

CErrorTrace* CView::updateLayout()
{
    return layoutView(0.0, 0.0, true);
}

CErrorTrace* CView::layoutView(double originX, double originY, bool parentVisible)
{
    const double scale = uiScale;
    // At a UI scale of 2, a child with offset-x 5 and width 30 under a parent at x 20 gets x = 20
    // + 10 = 30 and width 60.
    CRealRect rect{originX, originY, getAttrDouble("width") * scale, getAttrDouble("height") * scale};
    if (!m_isRootView) {
        rect.x += getAttrDouble("offset-x") * scale;
        rect.y += getAttrDouble("offset-y") * scale;
    }
    const bool visible = parentVisible && !getAttrBool("is-hidden");
    if (!(rect == windowRect) || visible != isAreaVisible) {
        // Still filed and shown where it was: its old place is redrawn (and a static view's sectors
        // lose their background) before it moves or goes.
        if (isAreaVisible && sectorMap != nullptr)
            sectorMap->invalidateRect(windowRect, this);
        // Saved before windowRect is overwritten, because the sector map needs the old rectangle
        // to find the sectors the view leaves.
        const CRealRect oldRect = windowRect;
        windowRect = rect;
        isAreaVisible = visible;
        invalidate();
        if (CErrorTrace* chain = handleViewAreaUpdate(oldRect, rect))
            return chain;
    }
    // Children are visited even when this view is unchanged, since their own attributes may
    // differ. A nested root view is left to its own updateLayout.
    for (int i = 0; i < children.count(); ++i) {
        CView* child = dynamic_cast<CView*>(children.getAs<CObject>(i));
        if (child == nullptr || child->m_isRootView)
            continue;
        if (CErrorTrace* chain = child->layoutView(rect.x, rect.y, visible))
            return chain;
    }
    return nullptr;
}

CErrorTrace* CView::handleViewAreaUpdate(const CRealRect& oldRect, const CRealRect& newRect)
{
    if (sectorMap != nullptr)
        sectorMap->updateView(this, oldRect, newRect);
    if (!m_isRootView)
        return nullptr;
    CObject* renderer = findObjectByPath(getAttr("window"));
    if (renderer == nullptr)
        return nullptr;
    if (CErrorTrace* chain = renderer->runEvent(CString("update-window-bounds")))
        return passUpView(chain, __LINE__, this);
    return nullptr;
}

bool CView::isDisabledInTree() const
{
    for (const CView* view = this; view != nullptr; view = view->parentView) {
        if (view->getAttrBool("is-disabled"))
            return true;
    }
    return false;
}

} // namespace qor
