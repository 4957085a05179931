// The layout pass of CViewArea: re-layout of the queued areas, notification of changed rectangles
// (with the clip rectangle cut by the ancestors according to the unclip level), compact-size
// updates, repeated until no work is left.
#include "CViewArea.h"

#include "CViewAreaGraph.h"
#include "CViewAreaUpdateHandler.h"

#include "Core/CErrorTrace.h"
#include "Core/CLogListener.h"

#include <algorithm>

namespace qor {

namespace {

CErrorTrace* passUp(CErrorTrace* chain, int line)
{
    return appendError(chain, CString(projectRelativePath(__FILE__)), line, g_emptyString, g_emptyString);
}

// R cut by B: an R outside B collapses to zero width or height at B's nearest edge.
void cutBy(CRealRect& r, const CRealRect& b)
{
    if (r.isEmpty())
        return;
    if (b.isEmpty()) {
        r = CRealRect{};
        return;
    }
    const double x = std::min(b.x + b.width, std::max(b.x, r.x));
    const double y = std::min(b.y + b.height, std::max(b.y, r.y));
    const double width = std::min(b.x + b.width, std::max(b.x, r.x + r.width)) - x;
    const double height = std::min(b.y + b.height, std::max(b.y, r.y + r.height)) - y;
    r = CRealRect{x, y, width, height};
}

// R cut by parent p for its child a: by p's inner box (its total rectangle less the inner borders;
// an overlay child uses the total rectangle), then by p's clip rectangle. A scroller of a scrollable
// parent skips the inner box and may use the parent's scroller room beyond its clip rectangle.
void cutByParent(CRealRect& r, const CViewArea* p, const CViewArea* a)
{
    CRealRect clip = p->clipRect;
    if (a->isScroller && p->isScrollable) {
        clip.width += p->var(CViewArea::VAR_SCROLLER_WIDTH);
        clip.height += p->var(CViewArea::VAR_SCROLLER_HEIGHT);
    } else {
        CRealRect inner = p->totalRect;
        if (a->placement != CViewArea::PLACE_OVERLAY) {
            const double left = p->var(CViewArea::VAR_INNER_LEFT);
            const double top = p->var(CViewArea::VAR_INNER_TOP);
            inner = CRealRect{inner.x + left, inner.y + top, inner.width - left - p->var(CViewArea::VAR_INNER_RIGHT),
                              inner.height - top - p->var(CViewArea::VAR_INNER_BOTTOM)};
        }
        if (r.isEmpty())
            return;
        cutBy(r, inner);
    }
    if (r.isEmpty())
        return;
    cutBy(r, clip);
}

void spread(CRealRect& r, const CViewArea* area)
{
    if (r.isEmpty())
        return;
    r.x -= area->spreadLeft;
    r.y -= area->spreadTop;
    r.width += static_cast<double>(area->spreadLeft) + area->spreadRight;
    r.height += static_cast<double>(area->spreadTop) + area->spreadBottom;
}

} // namespace

CErrorTrace* CViewArea::update()
{
    if (CErrorTrace* chain = updatePass())
        return passUp(chain, __LINE__);
    return nullptr;
}

void CViewArea::relayout()
{
    freeRows();
    int first = -1;
    int last = -1;
    bool newRow = true;
    for (int k = 0; k < children.count(); ++k) {
        const CViewArea* c = children.getAs<CViewArea>(k);
        if (c->placement != PLACE_INLINE)
            continue;
        // A hidden child still breaks the row it asks to break.
        newRow = newRow || c->isNewInlineRow;
        if (!c->isEffectiveVisible)
            continue;
        if (newRow && first >= 0)
            buildRow(first, last);
        if (newRow)
            first = k;
        last = k;
        newRow = false;
    }
    if (first >= 0)
        buildRow(first, last);
    if (isAutoCompactWidth)
        buildCompactWidth();
    if (isAutoCompactHeight)
        buildCompactHeight();
    int counted = 0;
    for (int k = 0; k < children.count(); ++k) {
        const CViewArea* c = children.getAs<CViewArea>(k);
        counted += c->isEffectiveVisible && c->placement >= PLACE_INLINE && c->placement <= PLACE_RIGHT ? 1 : 0;
    }
    graph->setConstant(static_cast<uint16_t>(nodeIds[VAR_CHILD_COUNT]), counted);
    setFreeSpace(true);
    resetChildFormulas();
    placeSides();
    placeInline();
    setFreeSpace(false);
    placeOverlays();
}

// Each round is one pass. A pass whose notifications queued further notifications, or that ran
// compact-size updates, is followed by another round, in the order that passes nested inside one
// another would take; the loop only bounds their number.
CErrorTrace* CViewArea::updatePass()
{
    for (int round = 0; round < kPassLimit; ++round) {
        if (CPtrArray* queue = CViewAreaGraph::takeQueue(graph->layoutQueue)) {
            for (int i = 0; i < queue->count(); ++i)
                queue->getAs<CViewArea>(i)->relayout();
            delete queue;
        }
        if (CPtrArray* queue = CViewAreaGraph::takeQueue(graph->notifyQueue)) {
            for (int i = 0; i < queue->count(); ++i)
                queue->getAs<CViewArea>(i)->isNotifyPending = true;
            for (int i = 0; i < queue->count(); ++i) {
                CViewArea* area = queue->getAs<CViewArea>(i);
                if (!area->isNotifyPending)
                    continue;
                if (CErrorTrace* chain = notifyUpdate(area)) {
                    delete queue;
                    return passUp(chain, __LINE__);
                }
            }
            delete queue;
            if (graph->notifyQueue != nullptr && !graph->notifyQueue->isEmpty())
                continue;
        }
        CPtrArray* compact = CViewAreaGraph::takeQueue(graph->compactQueue);
        if (compact == nullptr)
            return nullptr;
        for (int i = 0; i < compact->count(); ++i) {
            CViewArea* area = compact->getAs<CViewArea>(i);
            if (CErrorTrace* chain = area->updateHandler->updateCompactSize()) {
                delete compact;
                return passUp(chain, __LINE__);
            }
        }
        delete compact;
    }
    CString line("Layout did not settle after ");
    line.append(CString::fromInt(kPassLimit));
    line.appendC(" passes");
    logLine(line);
    return nullptr;
}

CErrorTrace* CViewArea::notifyUpdate(CViewArea* area)
{
    if (!area->isEffectiveVisible) {
        area->totalRect = CRealRect{};
        if (CErrorTrace* chain = area->updateHandler->handleViewAreaUpdate(CRealRect{}, CRealRect{}))
            return passUp(chain, __LINE__);
        area->isNotifyPending = false;
        return nullptr;
    }
    CRealRect total;
    CRealRect clip;
    for (bool retry = true; retry;) {
        retry = false;
        const double x = area->var(VAR_X);
        const double y = area->var(VAR_Y);
        double width = area->var(VAR_WIDTH);
        double height = area->var(VAR_HEIGHT);
        if (area->isScrollable) {
            width -= area->var(VAR_SCROLLER_WIDTH);
            height -= area->var(VAR_SCROLLER_HEIGHT);
            const double ratioX = area->var(VAR_RATIO_X);
            const double ratioY = area->var(VAR_RATIO_Y);
            total = CRealRect{x - area->var(VAR_OFFSET_X) * width / ratioX,
                              y - area->var(VAR_OFFSET_Y) * height / ratioY, width / ratioX, height / ratioY};
        } else {
            total = CRealRect{x, y, width, height};
        }
        clip = CRealRect{x, y, width, height};
        spread(total, area);
        spread(clip, area);
        CViewArea* p = area->parent;
        if (p == nullptr)
            break;
        if (area->placement == PLACE_WINDOW_OVERLAY || area->unclipLevel == -2) {
            cutBy(clip, root->clipRect);
            break;
        }
        if (p->isNotifyPending) {
            if (CErrorTrace* chain = notifyUpdate(p))
                return passUp(chain, __LINE__);
            retry = true;
            continue;
        }
        if (area->unclipLevel == -1) {
            if (p->isScrollable)
                cutByParent(clip, p, area);
            if (CErrorTrace* chain = p->clipToAncestors(clip, 0, true, retry))
                return passUp(chain, __LINE__);
            continue;
        }
        const int level = area->unclipLevel < 0 ? 0 : area->unclipLevel;
        if (level < 1)
            cutByParent(clip, p, area);
        if (CErrorTrace* chain = p->clipToAncestors(clip, level - 1, false, retry))
            return passUp(chain, __LINE__);
    }
    if (total.nearlyEquals(area->totalRect) && clip.nearlyEquals(area->clipRect) && !area->isForceNotify) {
        area->isNotifyPending = false;
        return nullptr;
    }
    area->totalRect = total;
    area->clipRect = clip;
    area->isForceNotify = false;
    if (CErrorTrace* chain = area->updateHandler->handleViewAreaUpdate(total, clip))
        return passUp(chain, __LINE__);
    graph->queueRedraw(area);
    area->isNotifyPending = false;
    return nullptr;
}

// Walks up from this area (the parent of the area whose clip rectangle is cut): each ancestor cuts
// the rectangle once levelsToSkip levels are passed or, with scrollableOnly, when it scrolls. A
// window-overlay area on the way hands the cut to the root. A pending ancestor is notified first
// (and retry set: the caller starts again with the ancestor's new rectangles).
CErrorTrace* CViewArea::clipToAncestors(CRealRect& rect, int levelsToSkip, bool scrollableOnly, bool& retry)
{
    for (CViewArea* a = this; a != nullptr; a = a->parent, --levelsToSkip) {
        if (a->placement == PLACE_WINDOW_OVERLAY) {
            cutBy(rect, root->clipRect);
            return nullptr;
        }
        CViewArea* q = a->parent;
        if (q == nullptr)
            return nullptr;
        if (q->isNotifyPending) {
            if (CErrorTrace* chain = notifyUpdate(q))
                return passUp(chain, __LINE__);
            retry = true;
        }
        if (scrollableOnly ? q->isScrollable : levelsToSkip < 1)
            cutByParent(rect, q, a);
    }
    return nullptr;
}

} // namespace qor
