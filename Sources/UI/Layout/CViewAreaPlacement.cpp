// The placement builders of CViewArea: the formulas that place an area's children (position, slot,
// offered size), the rows of its inline children and its automatic compact size. They run in the
// layout pass on each area queued for layout; once written, the formulas follow every later change
// of what they read through the network, without another pass. The word order of every program is
// part of the layout's contract (32-bit float arithmetic).
#include "CViewArea.h"

#include "CViewAreaPrivate.h"

#include "Core/UiScale.h"

namespace qor {

namespace {

// Relies on the side placements having consecutive values with PLACE_TOP first and PLACE_RIGHT
// last; a kind inserted between them would count as a side kind.
bool isSideKind(int32_t kind)
{
    return kind >= CViewArea::PLACE_TOP && kind <= CViewArea::PLACE_RIGHT;
}

// The same kind of range test, for the placements that placeOverlays handles without taking room
// from their siblings.
bool isOverlayKind(int32_t kind)
{
    return kind >= CViewArea::PLACE_OVERLAY && kind <= CViewArea::PLACE_SCROLLER_P;
}

// buildRow and placeInline both filter with this, so the children measured into a row's length are
// the ones placed in it.
bool isVisibleInline(const CViewArea* child)
{
    return child->isEffectiveVisible && child->placement == CViewArea::PLACE_INLINE;
}

// The words that align a box of extent e in a room of extent r (after the room's start):
// r, e, SUB, [HALF when centred], ADD; nothing for left or top.
void pushAlignment(CViewAreaFormula& f, int32_t alignment, const CViewAreaFormula& room, const CViewAreaFormula& extent)
{
    // The start coordinate must already be in f, as the final ADD takes it from the stack. With
    // start 10, room 100 and extent 30, a negative alignment leaves 10, zero gives 10 + 35 = 45
    // and a positive one 10 + 70 = 80. An extent larger than the room makes the shift negative.
    if (alignment < 0)
        return;
    f.appendFormula(room);
    f.appendFormula(extent);
    pushOp(f, Op::OP_SUB);
    if (alignment == 0)
        pushOp(f, Op::OP_HALF);
    pushOp(f, Op::OP_ADD);
}

// A single OP_VAR word.
CViewAreaFormula varFormula(const CViewArea* area, int var)
{
    CViewAreaFormula f;
    pushVar(f, area, var);
    return f;
}

// size, outer1, ADD, outer2, ADD of a child: its extent with its outer borders.
CViewAreaFormula extentFormula(const CViewArea* child, int size, int outer1, int outer2)
{
    // Leaves exactly one value, so it can be embedded in a longer program: size 50 with borders 4
    // and 6 gives 60.
    CViewAreaFormula f;
    pushVar(f, child, size);
    pushVar(f, child, outer1);
    pushOp(f, Op::OP_ADD);
    pushVar(f, child, outer2);
    pushOp(f, Op::OP_ADD);
    return f;
}

// One coordinate of a full or side child: slot + near outer border, then flush with the slot's far
// edge (the extent rounded first) or aligned in the slot; rounded.
CViewAreaFormula sidePosition(const CViewArea* c, int slot, int outerNear, int slotSize, const CViewAreaFormula& extent,
                              bool flushFar, int32_t alignment)
{
    // The near border is added here while the extent holds both borders. Slot 0, near border 4,
    // slot size 100 and extent 60 flush with the far edge give 4 + (100 - 60) = 44, so a box of 50
    // ends at 94 and leaves 6 for the far border.
    CViewAreaFormula f = varFormula(c, slot);
    pushVar(f, c, outerNear);
    pushOp(f, Op::OP_ADD);
    if (flushFar) {
        // Rounding the extent first matters at halves. Without borders, an extent of 50.5 in a
        // slot from 0 to 100 gives 100 - 51 = 49; unrounded it would give 49.5, hence 50, and the
        // box would end past the slot at 100.5.
        CViewAreaFormula roundedExtent;
        roundedExtent.appendFormula(extent);
        pushOp(roundedExtent, Op::OP_ROUND);
        pushAlignment(f, 1, varFormula(c, slotSize), roundedExtent);
    } else {
        pushAlignment(f, alignment, varFormula(c, slotSize), extent);
    }
    pushOp(f, Op::OP_ROUND);
    return f;
}

} // namespace

// Starts the four programs that describe the room left for children. placeSides and placeInline
// change them in place and placeOverlays reads them as they stand, so getting the whole box back
// takes a new call with content clear. With content set, the inner borders are taken off.
void CViewArea::setFreeSpace(bool content)
{
    // Everything below appends, so words left from an earlier pass would end up in front of the
    // new program.
    freeX.release();
    freeY.release();
    freeWidth.release();
    freeHeight.release();
    if (isScrollable) {
        // The scrolled content: visible size / ratio, moved back by offset x that size.
        auto scrolledSize = [this](CViewAreaFormula& f, int size, int scroller, int ratio) {
            // Width 200, scroller 10 and ratio 0.5 give 190 / 0.5 = 380. OP_DIV has no guard, so
            // the ratio must not be zero.
            pushVar(f, this, size);
            pushVar(f, this, scroller);
            pushOp(f, Op::OP_SUB);
            pushVar(f, this, ratio);
            pushOp(f, Op::OP_DIV);
        };
        auto scrolledOrigin = [this](CViewAreaFormula& f, int pos, int offset, int size, int scroller, int ratio) {
            // The position waits at the bottom of the stack for the last SUB. With position 20,
            // offset 0.25 and the sizes above: 0.25 * 190 = 47.5, 47.5 / 0.5 = 95, 20 - 95 = -75.
            pushVar(f, this, pos);
            pushVar(f, this, offset);
            pushVar(f, this, size);
            pushVar(f, this, scroller);
            pushOp(f, Op::OP_SUB);
            pushOp(f, Op::OP_MUL);
            pushVar(f, this, ratio);
            pushOp(f, Op::OP_DIV);
            pushOp(f, Op::OP_SUB);
        };
        scrolledOrigin(freeX, VAR_X, VAR_OFFSET_X, VAR_WIDTH, VAR_SCROLLER_WIDTH, VAR_RATIO_X);
        scrolledOrigin(freeY, VAR_Y, VAR_OFFSET_Y, VAR_HEIGHT, VAR_SCROLLER_HEIGHT, VAR_RATIO_Y);
        scrolledSize(freeWidth, VAR_WIDTH, VAR_SCROLLER_WIDTH, VAR_RATIO_X);
        scrolledSize(freeHeight, VAR_HEIGHT, VAR_SCROLLER_HEIGHT, VAR_RATIO_Y);
    } else {
        pushVar(freeX, this, VAR_X);
        pushVar(freeY, this, VAR_Y);
        pushVar(freeWidth, this, VAR_WIDTH);
        pushVar(freeHeight, this, VAR_HEIGHT);
    }
    if (content) {
        // The borders come off the scrolled size and are not divided by the ratio: 380 with inner
        // borders 5 and 7 leaves 368, starting 5 further in.
        pushVar(freeX, this, VAR_INNER_LEFT);
        pushOp(freeX, Op::OP_ADD);
        pushVar(freeY, this, VAR_INNER_TOP);
        pushOp(freeY, Op::OP_ADD);
        pushVar(freeWidth, this, VAR_INNER_LEFT);
        pushOp(freeWidth, Op::OP_SUB);
        pushVar(freeWidth, this, VAR_INNER_RIGHT);
        pushOp(freeWidth, Op::OP_SUB);
        pushVar(freeHeight, this, VAR_INNER_TOP);
        pushOp(freeHeight, Op::OP_SUB);
        pushVar(freeHeight, this, VAR_INNER_BOTTOM);
        pushOp(freeHeight, Op::OP_SUB);
    }
    // Added last so that the rounding covers the inner border as well. Widths and heights stay
    // unrounded.
    if (uiScale < 0.9 || uiScale > 1.1) {
        pushOp(freeX, Op::OP_ROUND);
        pushOp(freeY, Op::OP_ROUND);
    }
}

// Cuts the children loose from their old placement. Dropped programs leave their values behind, so
// a child that no later step places stays where it was instead of jumping to 0.
void CViewArea::resetChildFormulas()
{
    // VAR_WIDTH and VAR_HEIGHT are not listed, so the programs for the children's own sizes
    // survive.
    static constexpr int kPlaced[] = {VAR_X,          VAR_Y,           VAR_SLOT_X,        VAR_SLOT_Y,
                                      VAR_SLOT_WIDTH, VAR_SLOT_HEIGHT, VAR_OFFERED_WIDTH, VAR_OFFERED_HEIGHT};
    for (int i = 0; i < children.count(); ++i) {
        CViewArea* child = children.getAs<CViewArea>(i);
        for (int var : kPlaced)
            graph->dropFormula(static_cast<uint16_t>(child->nodeIds[var]));
        // dropFormula queues nothing, so the child is queued here even if its placement ends up
        // with the same values.
        graph->queueNotify(child);
    }
}

// Gives each visible full or side child the current free rectangle as its slot, then cuts the
// child's extent off. From 0 and 200 wide, a left child of 50 leaves 50 and 150; a right child of
// 40 then lands at 50 + 150 - 40 = 160 and leaves 110. Child order therefore decides the result.
void CViewArea::placeSides()
{
    CViewAreaFormula offeredW, offeredH;
    offeredW.assign(freeWidth);
    offeredH.assign(freeHeight);
    // The run of like side children: orientation (0 top/bottom, 1 left/right), width and height mode.
    int32_t runKey[3] = {-1, -1, -1};
    for (int i = 0; i < children.count(); ++i) {
        CViewArea* c = children.getAs<CViewArea>(i);
        const int32_t kind = c->placement;
        if (!c->isEffectiveVisible || (kind != PLACE_FULL && !isSideKind(kind)))
            continue;
        if (kind == PLACE_FULL) {
            // A full child takes nothing from the free rectangle. The run key stays as it is, so a
            // following side child with the same key goes on with the offered size taken here.
            offeredW.assign(freeWidth);
            offeredH.assign(freeHeight);
        } else {
            const int32_t key[3] = {kind == PLACE_TOP || kind == PLACE_BOTTOM ? 0 : 1, c->widthMode, c->heightMode};
            // Children of one run are offered the room at the run's start, not what is left of it:
            // two left children of 50 with the same modes in 200 are both offered 200, though the
            // second one's slot is 150. The initial -1 makes the first side child start a run.
            if (key[0] != runKey[0] || key[1] != runKey[1] || key[2] != runKey[2]) {
                runKey[0] = key[0];
                runKey[1] = key[1];
                runKey[2] = key[2];
                offeredW.assign(freeWidth);
                offeredH.assign(freeHeight);
            }
        }
        // The slot programs must be set before the free programs are rewritten below, because
        // those will read these very nodes.
        graph->setFormula(static_cast<uint16_t>(c->nodeIds[VAR_SLOT_X]), freeX);
        graph->setFormula(static_cast<uint16_t>(c->nodeIds[VAR_SLOT_Y]), freeY);
        graph->setFormula(static_cast<uint16_t>(c->nodeIds[VAR_SLOT_WIDTH]), freeWidth);
        graph->setFormula(static_cast<uint16_t>(c->nodeIds[VAR_SLOT_HEIGHT]), freeHeight);
        graph->setFormula(static_cast<uint16_t>(c->nodeIds[VAR_OFFERED_WIDTH]), offeredW);
        graph->setFormula(static_cast<uint16_t>(c->nodeIds[VAR_OFFERED_HEIGHT]), offeredH);

        const CViewAreaFormula extentW = extentFormula(c, VAR_WIDTH, VAR_OUTER_LEFT, VAR_OUTER_RIGHT);
        const CViewAreaFormula extentH = extentFormula(c, VAR_HEIGHT, VAR_OUTER_TOP, VAR_OUTER_BOTTOM);
        // Reading the child's slot node instead of repeating its program keeps the programs short
        // however many children come before. A later size change still reaches the following
        // siblings through the nodes.
        freeX = varFormula(c, VAR_SLOT_X);
        // Only a left child moves the start; a right child just narrows the width below, since its
        // room comes off the far end. Top and bottom follow the same pattern vertically.
        if (kind == PLACE_LEFT) {
            freeX.appendFormula(extentW);
            pushOp(freeX, Op::OP_ADD);
        }
        freeY = varFormula(c, VAR_SLOT_Y);
        if (kind == PLACE_TOP) {
            freeY.appendFormula(extentH);
            pushOp(freeY, Op::OP_ADD);
        }
        freeWidth = varFormula(c, VAR_SLOT_WIDTH);
        if (kind == PLACE_LEFT || kind == PLACE_RIGHT) {
            freeWidth.appendFormula(extentW);
            pushOp(freeWidth, Op::OP_SUB);
        }
        freeHeight = varFormula(c, VAR_SLOT_HEIGHT);
        if (kind == PLACE_TOP || kind == PLACE_BOTTOM) {
            freeHeight.appendFormula(extentH);
            pushOp(freeHeight, Op::OP_SUB);
        }

        // The child's own alignment counts only across its side: a right child is flush with the
        // far edge, a left child passes -1 to stay at the near one, and the other kinds use
        // alignmentH.
        graph->setFormula(static_cast<uint16_t>(c->nodeIds[VAR_X]),
                          sidePosition(c, VAR_SLOT_X, VAR_OUTER_LEFT, VAR_SLOT_WIDTH, extentW, kind == PLACE_RIGHT,
                                       kind == PLACE_LEFT ? -1 : c->alignmentH));
        graph->setFormula(static_cast<uint16_t>(c->nodeIds[VAR_Y]),
                          sidePosition(c, VAR_SLOT_Y, VAR_OUTER_TOP, VAR_SLOT_HEIGHT, extentH, kind == PLACE_BOTTOM,
                                       kind == PLACE_TOP ? -1 : c->alignmentV));
    }
}

// Measures the children from first to last, both included, into two nodes: the row's length as a
// sum and its thickness as a maximum. Children in the range that are hidden or not inline are
// skipped. If none remain, the empty length program and the maximum of no values both evaluate to
// 0.
void CViewArea::buildRow(int first, int last)
{
    const int along = isInlineVertical ? VAR_HEIGHT : VAR_WIDTH;
    const int alongOuter1 = isInlineVertical ? VAR_OUTER_TOP : VAR_OUTER_LEFT;
    const int alongOuter2 = isInlineVertical ? VAR_OUTER_BOTTOM : VAR_OUTER_RIGHT;
    const int across = isInlineVertical ? VAR_WIDTH : VAR_HEIGHT;
    const int acrossOuter1 = isInlineVertical ? VAR_OUTER_LEFT : VAR_OUTER_TOP;
    const int acrossOuter2 = isInlineVertical ? VAR_OUTER_RIGHT : VAR_OUTER_BOTTOM;
    CViewAreaFormula length, thickness;
    int n = 0;
    for (int i = first; i <= last; ++i) {
        const CViewArea* c = children.getAs<CViewArea>(i);
        if (!isVisibleInline(c))
            continue;
        pushVar(length, c, along);
        // The first child has no sum below it, so an ADD there would underflow the stack. Children
        // of 50 with borders 2 and 2 and 30 with 1 and 1 run as 50, 54, then 84, 85, 86.
        if (n > 0)
            pushOp(length, Op::OP_ADD);
        pushVar(length, c, alongOuter1);
        pushOp(length, Op::OP_ADD);
        pushVar(length, c, alongOuter2);
        pushOp(length, Op::OP_ADD);
        thickness.appendFormula(extentFormula(c, across, acrossOuter1, acrossOuter2));
        ++n;
    }
    // The count must match the extents pushed: a smaller one would leave values on the stack, and
    // run would reject the program.
    pushConst(thickness, graph, static_cast<float>(n));
    pushOp(thickness, Op::OP_MAX_N);

    CViewAreaRow row;
    row.first = first;
    row.last = last;
    // Owned by this area, so a change of a row's length or thickness queues the parent for
    // notification. The value pointers lead into the graph's node blocks, not into the row record.
    row.lengthNode = graph->allocNode(this, &row.lengthValue);
    row.thicknessNode = graph->allocNode(this, &row.thicknessValue);
    rows.append(row);
    graph->setFormula(static_cast<uint16_t>(row.lengthNode), length);
    graph->setFormula(static_cast<uint16_t>(row.thicknessNode), thickness);
}

// freeNode also strips the programs of the nodes that read a row, such as child positions and this
// area's compact size, and sets them to 0. They have to be built again afterwards.
void CViewArea::freeRows()
{
    for (const CViewAreaRow& row : rows) {
        graph->freeNode(static_cast<uint16_t>(row.lengthNode));
        graph->freeNode(static_cast<uint16_t>(row.thicknessNode));
    }
    rows.release();
}

// Shifts the start of the rows as a block within the free room. Room 100 with rows 20 and 30 thick
// leaves 50: the far alignment adds 50, the centred one 25. Only the start moves; the free size
// stays 100.
void CViewArea::alignRows()
{
    const int32_t alignment = isInlineVertical ? inlineAlignmentH : inlineAlignmentV;
    if (alignment < 0)
        return;
    CViewAreaFormula offset;
    offset.assign(isInlineVertical ? freeWidth : freeHeight);
    for (const CViewAreaRow& row : rows) {
        pushNode(offset, row.thicknessNode);
        pushOp(offset, Op::OP_SUB);
    }
    // Halving can produce a fraction, so the centred shift is rounded: 51 left over gives 25.5,
    // hence 26.
    if (alignment == 0) {
        pushOp(offset, Op::OP_HALF);
        pushOp(offset, Op::OP_ROUND);
    }
    CViewAreaFormula& origin = isInlineVertical ? freeX : freeY;
    origin.appendFormula(offset);
    pushOp(origin, Op::OP_ADD);
}

// Places the rows built by buildRow, one after another, in the room the free programs describe, so
// the rows must exist and the side children must already have taken their part.
void CViewArea::placeInline()
{
    alignRows();
    // Copied once before the loop, so inline children in every row are offered the full free room
    // rather than what earlier rows left.
    CViewAreaFormula offeredW, offeredH;
    offeredW.assign(freeWidth);
    offeredH.assign(freeHeight);
    const int32_t alongAlignment = isInlineVertical ? inlineAlignmentV : inlineAlignmentH;
    for (const CViewAreaRow& row : rows) {
        CViewAreaFormula cursor;
        cursor.assign(isInlineVertical ? freeY : freeX);
        CViewAreaFormula rowLength;
        pushNode(rowLength, row.lengthNode);
        // The whole row is aligned by its length. In 200 from 0, a centred row of 86 starts at 57.
        pushAlignment(cursor, alongAlignment, isInlineVertical ? freeHeight : freeWidth, rowLength);
        CViewAreaFormula rowThickness;
        pushNode(rowThickness, row.thicknessNode);
        const CViewArea* lastPlaced = nullptr;
        for (int i = row.first; i <= row.last; ++i) {
            CViewArea* c = children.getAs<CViewArea>(i);
            if (!isVisibleInline(c))
                continue;
            graph->setFormula(static_cast<uint16_t>(c->nodeIds[VAR_SLOT_X]), freeX);
            graph->setFormula(static_cast<uint16_t>(c->nodeIds[VAR_SLOT_Y]), freeY);
            graph->setFormula(static_cast<uint16_t>(c->nodeIds[VAR_SLOT_WIDTH]), freeWidth);
            graph->setFormula(static_cast<uint16_t>(c->nodeIds[VAR_SLOT_HEIGHT]), freeHeight);
            graph->setFormula(static_cast<uint16_t>(c->nodeIds[VAR_OFFERED_WIDTH]), offeredW);
            graph->setFormula(static_cast<uint16_t>(c->nodeIds[VAR_OFFERED_HEIGHT]), offeredH);
            // Along the row: the cursor; across: aligned in the row's thickness.
            const int alongPos = isInlineVertical ? VAR_Y : VAR_X;
            CViewAreaFormula along;
            along.assign(cursor);
            pushVar(along, c, isInlineVertical ? VAR_OUTER_TOP : VAR_OUTER_LEFT);
            pushOp(along, Op::OP_ADD);
            pushOp(along, Op::OP_ROUND);
            CViewAreaFormula acrossF;
            acrossF.assign(isInlineVertical ? freeX : freeY);
            pushVar(acrossF, c, isInlineVertical ? VAR_OUTER_LEFT : VAR_OUTER_TOP);
            pushOp(acrossF, Op::OP_ADD);
            // The room here is the row's thickness, not the free size: an extent of 20 in a
            // centred place of a row 28 thick moves by 4.
            pushAlignment(acrossF, isInlineVertical ? c->alignmentH : c->alignmentV, rowThickness,
                          isInlineVertical ? extentFormula(c, VAR_WIDTH, VAR_OUTER_LEFT, VAR_OUTER_RIGHT)
                                           : extentFormula(c, VAR_HEIGHT, VAR_OUTER_TOP, VAR_OUTER_BOTTOM));
            pushOp(acrossF, Op::OP_ROUND);
            graph->setFormula(static_cast<uint16_t>(c->nodeIds[VAR_X]), isInlineVertical ? acrossF : along);
            graph->setFormula(static_cast<uint16_t>(c->nodeIds[VAR_Y]), isInlineVertical ? along : acrossF);
            // The next child starts from this one's rounded position, so it follows where the box
            // really is. Continuing from 57: a box of 50 with borders 2 and 2 sits at 59, the
            // cursor becomes 111, and a near border of 1 puts the next box at 112.
            cursor = varFormula(c, alongPos);
            pushVar(cursor, c, isInlineVertical ? VAR_HEIGHT : VAR_WIDTH);
            pushOp(cursor, Op::OP_ADD);
            pushVar(cursor, c, isInlineVertical ? VAR_OUTER_BOTTOM : VAR_OUTER_RIGHT);
            pushOp(cursor, Op::OP_ADD);
            lastPlaced = c;
        }
        // A row without visible children keeps the free programs unchanged, as there is no slot
        // node to read from.
        if (lastPlaced == nullptr)
            continue;
        CViewAreaFormula& origin = isInlineVertical ? freeX : freeY;
        CViewAreaFormula& room = isInlineVertical ? freeWidth : freeHeight;
        // The children of a row share one slot, so reading the last one's is enough. After a row
        // 20 thick in a room of 100, the next row starts 20 further and has 80 left.
        origin = varFormula(lastPlaced, isInlineVertical ? VAR_SLOT_X : VAR_SLOT_Y);
        pushNode(origin, row.thicknessNode);
        pushOp(origin, Op::OP_ADD);
        room = varFormula(lastPlaced, isInlineVertical ? VAR_SLOT_WIDTH : VAR_SLOT_HEIGHT);
        pushNode(room, row.thicknessNode);
        pushOp(room, Op::OP_SUB);
    }
}

// Overlays are independent of one another: the free programs are read but not changed, so child
// order has no effect on their positions.
void CViewArea::placeOverlays()
{
    for (int i = 0; i < children.count(); ++i) {
        CViewArea* c = children.getAs<CViewArea>(i);
        const int32_t kind = c->placement;
        if (!c->isEffectiveVisible || !isOverlayKind(kind))
            continue;
        auto set = [this, c](int var, const CViewAreaFormula& f) {
            graph->setFormula(static_cast<uint16_t>(c->nodeIds[var]), f);
        };
        // The slot: the whole box for an overlay, the root's box for window-overlay and match, the
        // parent's own unscrolled box for the scrollers (one axis written after the position).
        const CViewArea* box = kind == PLACE_WINDOW_OVERLAY || kind == PLACE_MATCH ? root : this;
        // The scrollers read the parent's plain position, not the free programs, so they do not
        // move with the scrolled content.
        CViewAreaFormula slotX = kind == PLACE_OVERLAY ? freeX : varFormula(box, VAR_X);
        CViewAreaFormula slotY = kind == PLACE_OVERLAY ? freeY : varFormula(box, VAR_Y);
        CViewAreaFormula slotW = kind == PLACE_OVERLAY ? freeWidth : varFormula(box, VAR_WIDTH);
        CViewAreaFormula slotH = kind == PLACE_OVERLAY ? freeHeight : varFormula(box, VAR_HEIGHT);
        // Leaves out the same strip that setFreeSpace subtracts for the visible size: 200 with a
        // scroller width of 10 gives 190.
        if (kind == PLACE_SCROLLER_H) {
            pushVar(slotW, this, VAR_SCROLLER_WIDTH);
            pushOp(slotW, Op::OP_SUB);
        }
        if (kind == PLACE_SCROLLER_V) {
            pushVar(slotH, this, VAR_SCROLLER_HEIGHT);
            pushOp(slotH, Op::OP_SUB);
        }
        set(VAR_SLOT_X, slotX);
        set(VAR_SLOT_Y, slotY);
        if (kind != PLACE_SCROLLER_H) {
            set(VAR_SLOT_WIDTH, slotW);
            set(VAR_OFFERED_WIDTH, slotW);
        }
        if (kind != PLACE_SCROLLER_V) {
            set(VAR_SLOT_HEIGHT, slotH);
            set(VAR_OFFERED_HEIGHT, slotH);
        }

        CViewAreaFormula x = varFormula(c, VAR_SLOT_X);
        CViewAreaFormula y = varFormula(c, VAR_SLOT_Y);
        if (kind == PLACE_OVERLAY || kind == PLACE_WINDOW_OVERLAY) {
            pushVar(x, c, VAR_OUTER_LEFT);
            pushOp(x, Op::OP_ADD);
            pushVar(y, c, VAR_OUTER_TOP);
            pushOp(y, Op::OP_ADD);
        }
        if (kind == PLACE_MATCH) {
            // Without a matched area the position and size programs stay as they were; the slot
            // has already been set to the root's box.
            if (c->matchArea == nullptr)
                continue;
            // Follows the other area in position and size alike, without borders or rounding. This
            // is the one kind whose size is written here.
            const CViewArea* m = c->matchArea;
            set(VAR_X, varFormula(m, VAR_X));
            set(VAR_Y, varFormula(m, VAR_Y));
            set(VAR_WIDTH, varFormula(m, VAR_WIDTH));
            set(VAR_HEIGHT, varFormula(m, VAR_HEIGHT));
            continue;
        }
        // Scrollers sit against the far edge of their slot: slot + slot size - own size.
        if (kind == PLACE_SCROLLER_V || kind == PLACE_SCROLLER_P) {
            // In a slot from 0 to 200, a box 10 wide lands at 190. PLACE_SCROLLER_P takes this
            // step and the vertical one, which puts it in the far corner.
            pushVar(x, c, VAR_SLOT_WIDTH);
            pushOp(x, Op::OP_ADD);
            pushVar(x, c, VAR_WIDTH);
            pushOp(x, Op::OP_SUB);
        }
        if (kind == PLACE_SCROLLER_H || kind == PLACE_SCROLLER_P) {
            pushVar(y, c, VAR_SLOT_HEIGHT);
            pushOp(y, Op::OP_ADD);
            pushVar(y, c, VAR_HEIGHT);
            pushOp(y, Op::OP_SUB);
        }
        set(VAR_X, x);
        set(VAR_Y, y);
        // The width held back above. The x of this kind is the slot's start alone, so it did not
        // need the width; the slot height, which y reads, was written earlier.
        if (kind == PLACE_SCROLLER_H) {
            set(VAR_SLOT_WIDTH, slotW);
            set(VAR_OFFERED_WIDTH, slotW);
        }
        if (kind == PLACE_SCROLLER_V) {
            set(VAR_SLOT_HEIGHT, slotH);
            set(VAR_OFFERED_HEIGHT, slotH);
        }
    }
}

// The result says whether there are rows, yet the formula is usable either way: without rows it is
// the constant 0, so buildCompact can go on adding to it. Rows of 86 and 120 give 120.
bool CViewArea::rowsMaxLength(CViewAreaFormula& formula)
{
    formula.release();
    if (rows.isEmpty()) {
        pushConst(formula, graph, 0.0f);
        return false;
    }
    for (const CViewAreaRow& row : rows)
        pushNode(formula, row.lengthNode);
    pushConst(formula, graph, static_cast<float>(rows.count()));
    pushOp(formula, Op::OP_MAX_N);
    return true;
}

// Keeps the same contract as rowsMaxLength, but sums: rows 20 and 30 thick give 50.
bool CViewArea::rowsTotalThickness(CViewAreaFormula& formula)
{
    formula.release();
    if (rows.isEmpty()) {
        pushConst(formula, graph, 0.0f);
        return false;
    }
    for (int i = 0; i < rows.count(); ++i) {
        pushNode(formula, rows[i].thicknessNode);
        if (i > 0)
            pushOp(formula, Op::OP_ADD);
    }
    return true;
}

// Builds the size this area needs along one axis to hold its children: one running sum for those
// lying side by side, compared with each child stacked across. For the width, children top 180,
// left 50 and full 100 give max(50 + 100, 180) = 180.
void CViewArea::buildCompact(const Axis& axis)
{
    const bool isWidth = axis.size == VAR_WIDTH;
    if (children.isEmpty()) {
        // Also drops a program left from a time when there were children.
        graph->setConstant(static_cast<uint16_t>(nodeIds[axis.compact]), 0.0);
        return;
    }
    CViewAreaFormula f;
    // Rows stacked across this axis add their thicknesses; rows along it count their longest.
    const bool hasRows = isWidth == isInlineVertical ? rowsTotalThickness(f) : rowsMaxLength(f);
    // Without rows, the last visible full or side child ends the chain and joins the sum even when
    // its kind lies across the axis. A left child of 50 followed by a top child of 180 needs 230
    // in width, because the top child sits beside the left one.
    const CViewArea* marked = nullptr;
    for (int i = 0; i < children.count() && !hasRows; ++i) {
        const CViewArea* c = children.getAs<CViewArea>(i);
        if (c->isEffectiveVisible && (c->placement == PLACE_FULL || isSideKind(c->placement)))
            marked = c;
    }
    // Kinds that lie side by side along this axis add up; those stacked across it are compared.
    const int32_t sum1 = isWidth ? PLACE_LEFT : PLACE_TOP;
    const int32_t sum2 = isWidth ? PLACE_RIGHT : PLACE_BOTTOM;
    const int32_t apart1 = isWidth ? PLACE_TOP : PLACE_LEFT;
    const int32_t apart2 = isWidth ? PLACE_BOTTOM : PLACE_RIGHT;
    auto pushSize = [&](const CViewArea* c) {
        // For this mode the size is worked out from the child's compact size and inner borders, so
        // its actual size node is not read: compact 80 with 5 and 7 gives 92. Both branches leave
        // one value.
        if (c->*axis.mode != SIZE_FULL_COMPACT) {
            pushVar(f, c, axis.size);
            return;
        }
        pushVar(f, c, axis.compact);
        pushVar(f, c, axis.inner1);
        pushOp(f, Op::OP_ADD);
        pushVar(f, c, axis.inner2);
        pushOp(f, Op::OP_ADD);
    };
    for (int i = 0; i < children.count(); ++i) {
        const CViewArea* c = children.getAs<CViewArea>(i);
        const int32_t kind = c->placement;
        if (!c->isEffectiveVisible || (kind != PLACE_FULL && kind != sum1 && kind != sum2 && c != marked))
            continue;
        pushSize(c);
        // Adds to the value the rows step left on the stack, which is why that step has to supply
        // a 0 when there are no rows.
        pushOp(f, Op::OP_ADD);
        pushVar(f, c, axis.outer1);
        pushOp(f, Op::OP_ADD);
        pushVar(f, c, axis.outer2);
        pushOp(f, Op::OP_ADD);
    }
    // Starts at 1 because the running sum is itself one of the values compared.
    int n = 1;
    for (int i = 0; i < children.count(); ++i) {
        const CViewArea* c = children.getAs<CViewArea>(i);
        const int32_t kind = c->placement;
        const int32_t mode = c->*axis.mode;
        // The balanced and ratio modes are left out of this comparison only; the sum above takes
        // its children whatever their mode.
        if (!c->isEffectiveVisible || (kind != apart1 && kind != apart2) || mode == SIZE_BALANCED || mode == SIZE_RATIO)
            continue;
        pushSize(c);
        pushVar(f, c, axis.outer1);
        pushOp(f, Op::OP_ADD);
        pushVar(f, c, axis.outer2);
        pushOp(f, Op::OP_ADD);
        ++n;
    }
    pushConst(f, graph, static_cast<float>(n));
    pushOp(f, Op::OP_MAX_N);
    graph->setFormula(static_cast<uint16_t>(nodeIds[axis.compact]), f);
}

} // namespace qor
