/*
 * Ties a view's area into the window's layout tree and turns changed settings into queued work.
 * Each area borrows the root's graph for its variable nodes, and var() reads them through the
 * pointers in values. Setters do no layout: they change a node, or queue the area or its parent
 * for a later pass. A parent must therefore exist before its children and outlive them, and the
 * root, which deletes the graph, goes last.
 */
#include "CViewArea.h"

#include "CViewAreaGraph.h"

#include "Core/CLogListener.h"

namespace qor {

CViewArea::CViewArea(CViewAreaUpdateHandler* handler, CViewArea* parentArea, bool scrollable)
    : isScrollable(scrollable), updateHandler(handler), parent(parentArea)
{
    if (parent != nullptr) {
        root = parent->root;
        graph = parent->graph;
        parent->children.append(this);
        graph->queueLayout(parent);
        isEffectiveVisible = parent->isEffectiveVisible;
        isScroller = parent->isScroller;
    } else {
        placement = PLACE_FULL;
        root = this;
        graph = new CViewAreaGraph();
    }
    // Every slot first points at the shared zero, so var() can read a scrolling variable on a
    // plain area; the next loop then replaces the first 25 or all 31.
    for (int id = 0; id < kScrollableVars; ++id) {
        nodeIds[id] = CViewAreaGraph::kNoNode;
        values[id] = &m_zero;
    }
    for (int id = 0; id < varCount(); ++id) {
        float* value = nullptr;
        nodeIds[id] = graph->allocNode(this, &value);
        values[id] = value;
    }
    // The maximum wins in the size clamp, so a maximum left at 0 would hold the area at size 0.
    setVar(VAR_MAX_WIDTH, 9999.0);
    setVar(VAR_MAX_HEIGHT, 9999.0);
    setScrollVar(VAR_RATIO_X, 1.0);
    setScrollVar(VAR_RATIO_Y, 1.0);
}

CViewArea::~CViewArea()
{
    // Links from other areas are cleared while the tree is still whole, and the nodes are freed
    // before the root deletes the graph that holds them.
    if (isMatchTarget)
        root->forgetMatchTarget(this);
    graph->unqueueArea(this);
    if (parent != nullptr) {
        const int index = parent->children.indexOf(this);
        if (index >= 0)
            parent->children.removeAt(index);
        graph->queueLayout(parent);
    }
    freeRows();
    for (int id = 0; id < varCount(); ++id)
        graph->freeNode(static_cast<uint16_t>(nodeIds[id]));
    if (parent == nullptr)
        delete graph;
}

void CViewArea::setVar(int id, double value)
{
    graph->setConstant(static_cast<uint16_t>(nodeIds[id]), value);
}

void CViewArea::setScrollVar(int id, double value)
{
    // On a plain area these ids hold kNoNode, so they must not reach setVar.
    if (isScrollable)
        setVar(id, value);
}

void CViewArea::setSpread(float* side, double value)
{
    *side = static_cast<float>(value);
    // The spreads are plain fields, not graph nodes, so no change of a variable would queue this
    // notification.
    graph->queueNotify(this);
}

double CViewArea::limitMinRatio(double value)
{
    // The negated test also catches NaN: 0 becomes 1e-4, 0.25 stays, 3 becomes 1.
    if (!(value > 1e-4))
        return 1e-4;
    return value < 1.0 ? value : 1.0;
}

void CViewArea::queueParentLayout()
{
    if (parent != nullptr)
        graph->queueLayout(parent);
}

// The parent places this area, so the parent is queued. The inline settings below arrange this
// area's own children and queue the area itself.
void CViewArea::setAlignmentH(int32_t value)
{
    if (value == alignmentH)
        return;
    alignmentH = value;
    queueParentLayout();
}

void CViewArea::setAlignmentV(int32_t value)
{
    if (value == alignmentV)
        return;
    alignmentV = value;
    queueParentLayout();
}

void CViewArea::setInlineAlignmentH(int32_t value)
{
    inlineAlignmentH = value;
    graph->queueLayout(this);
}

void CViewArea::setInlineAlignmentV(int32_t value)
{
    inlineAlignmentV = value;
    graph->queueLayout(this);
}

void CViewArea::setInlineVertical(bool value)
{
    isInlineVertical = value;
    graph->queueLayout(this);
}

void CViewArea::setNewInlineRow(bool value)
{
    isNewInlineRow = value;
    queueParentLayout();
}

void CViewArea::setPlacement(int32_t kind)
{
    // The root keeps the PLACE_FULL given by the constructor.
    if (parent == nullptr)
        return;
    placement = kind;
    if (kind == PLACE_SCROLLER_H || kind == PLACE_SCROLLER_V || kind == PLACE_SCROLLER_P) {
        isScroller = true;
        if (!parent->isScrollable) {
            CString line("Invalid placement ");
            line.append(CString::fromInt(kind));
            line.appendC(", parent view does not support scrolling");
            logLine(line);
            placement = PLACE_INLINE;
        }
    }
    queueParentLayout();
}

void CViewArea::setMatchArea(CViewArea* target)
{
    matchArea = target;
    // The flag stays set when the link is later dropped; it only tells the destructor to search
    // the tree for links.
    if (target != nullptr)
        target->isMatchTarget = true;
    queueParentLayout();
}

void CViewArea::forgetMatchTarget(const CViewArea* target)
{
    if (matchArea == target) {
        matchArea = nullptr;
        queueParentLayout();
    }
    for (int i = 0; i < children.count(); ++i)
        children.getAs<CViewArea>(i)->forgetMatchTarget(target);
}

void CViewArea::setCompactWidth(double value)
{
    // Negative values and NaN become 0. Setting a size by hand also turns off the automatic one
    // for this axis.
    setVar(VAR_COMPACT_WIDTH, value > 0.0 ? value : 0.0);
    isAutoCompactWidth = false;
}

void CViewArea::setCompactHeight(double value)
{
    setVar(VAR_COMPACT_HEIGHT, value > 0.0 ? value : 0.0);
    isAutoCompactHeight = false;
}

void CViewArea::setUnclipLevel(int32_t level)
{
    unclipLevel = level;
    forceNotify();
}

void CViewArea::forceNotify()
{
    isForceNotify = true;
    graph->queueNotify(this);
}

void CViewArea::setVisible(bool visible)
{
    if (parent == nullptr)
        return;
    isVisible = visible;
    propagateVisibility();
}

void CViewArea::propagateVisibility()
{
    const bool effective = (parent == nullptr || parent->isEffectiveVisible) && isVisible;
    // Descendants depend only on the effective value, so an unchanged one ends the walk. Showing a
    // child under a hidden parent just stores isVisible, which counts once the parent is shown.
    if (effective == isEffectiveVisible)
        return;
    isEffectiveVisible = effective;
    for (int i = 0; i < children.count(); ++i)
        children.getAs<CViewArea>(i)->propagateVisibility();
    queueParentLayout();
}

} // namespace qor
