// The size formulas of CViewArea: width, height and their minimum and maximum. The word order of
// each program is part of the layout's contract: the network computes in 32-bit floats, so another
// order of the same operations can give other pixels.
#include "CViewArea.h"

#include "CViewAreaPrivate.h"

namespace qor {

// The builders below are written once and work on either axis through these two tables. The
// initialisers are positional: size, offered, outer1, outer2, compact, inner1, inner2, scroller,
// min, max, then the member that holds the mode.
const CViewArea::Axis CViewArea::kWidthAxis = {
    VAR_WIDTH,       VAR_OFFERED_WIDTH,  VAR_OUTER_LEFT, VAR_OUTER_RIGHT, VAR_COMPACT_WIDTH,    VAR_INNER_LEFT,
    VAR_INNER_RIGHT, VAR_SCROLLER_WIDTH, VAR_MIN_WIDTH,  VAR_MAX_WIDTH,   &CViewArea::widthMode};
const CViewArea::Axis CViewArea::kHeightAxis = {
    VAR_HEIGHT,       VAR_OFFERED_HEIGHT,  VAR_OUTER_TOP,  VAR_OUTER_BOTTOM, VAR_COMPACT_HEIGHT,    VAR_INNER_TOP,
    VAR_INNER_BOTTOM, VAR_SCROLLER_HEIGHT, VAR_MIN_HEIGHT, VAR_MAX_HEIGHT,   &CViewArea::heightMode};

namespace {

float limitRatio(double ratio)
{
    // The negated test also sends NaN to 0. A ratio of 1.5 becomes 1, and -0.2 becomes 0.
    if (!(ratio > 0.0))
        return 0.0f;
    return static_cast<float>(ratio < 1.0 ? ratio : 1.0);
}

} // namespace

// offered, parent's child count, offered, DIV_OR, outer1, SUB, outer2, SUB
void CViewArea::pushBalancedShare(CViewAreaFormula& f, const Axis& axis) const
{
    // The parent is read without a check, so callers test it first. An offered size of 300 shared
    // by 3 children gives 100, and outer borders of 5 and 5 leave 90.
    pushVar(f, this, axis.offered);
    pushVar(f, parent, VAR_CHILD_COUNT);
    pushVar(f, this, axis.offered);
    pushOp(f, Op::OP_DIV_OR);
    pushVar(f, this, axis.outer1);
    pushOp(f, Op::OP_SUB);
    pushVar(f, this, axis.outer2);
    pushOp(f, Op::OP_SUB);
}

// compact, inner1, ADD, inner2, ADD, [scroller, ADD]
void CViewArea::pushCompactContent(CViewAreaFormula& f, const Axis& axis) const
{
    pushVar(f, this, axis.compact);
    pushVar(f, this, axis.inner1);
    pushOp(f, Op::OP_ADD);
    pushVar(f, this, axis.inner2);
    pushOp(f, Op::OP_ADD);
    // isScrollable is read while the program is written, so the formula must be set again after
    // that flag changes.
    if (!isScrollable)
        return;
    pushVar(f, this, axis.scroller);
    pushOp(f, Op::OP_ADD);
}

// offered, const(r), MUL, outer1, SUB, outer2, SUB
void CViewArea::pushOfferedShare(CViewAreaFormula& f, const Axis& axis, double ratio) const
{
    pushVar(f, this, axis.offered);
    pushConst(f, graph, limitRatio(ratio));
    pushOp(f, Op::OP_MUL);
    pushVar(f, this, axis.outer1);
    pushOp(f, Op::OP_SUB);
    pushVar(f, this, axis.outer2);
    pushOp(f, Op::OP_SUB);
}

// min, max, CLAMP, [ROUND]
void CViewArea::pushClamp(CViewAreaFormula& f, const Axis& axis, bool round) const
{
    pushVar(f, this, axis.min);
    pushVar(f, this, axis.max);
    pushOp(f, Op::OP_CLAMP);
    if (round)
        pushOp(f, Op::OP_ROUND);
}

void CViewArea::setSize(const Axis& axis, const CViewAreaFormula& f, int32_t mode)
{
    // Formula and mode are stored together so that the recorded mode describes the installed
    // program.
    graph->setFormula(static_cast<uint16_t>(nodeIds[axis.size]), f);
    this->*axis.mode = mode;
}

void CViewArea::setBalanced(const Axis& axis)
{
    CViewAreaFormula f;
    // A root has no parent to count children in, so it starts from 0 and the clamp alone decides
    // the size.
    if (parent != nullptr)
        pushBalancedShare(f, axis);
    else
        pushConst(f, graph, 0.0f);
    pushClamp(f, axis, true);
    setSize(axis, f, SIZE_BALANCED);
}

void CViewArea::setCompact(const Axis& axis)
{
    CViewAreaFormula f;
    pushCompactContent(f, axis);
    pushClamp(f, axis, true);
    setSize(axis, f, SIZE_COMPACT);
}

void CViewArea::setFullCompact(const Axis& axis)
{
    CViewAreaFormula f;
    // Takes the larger of the parent's compact size and the own share. With 500 in the parent, 400
    // offered and borders of 10 and 10, the larger of 500 and 380 is 500; the scroller comes on
    // top of that.
    if (parent != nullptr)
        pushVar(f, parent, axis.compact);
    else
        pushConst(f, graph, 0.0f);
    pushVar(f, this, axis.offered);
    pushVar(f, this, axis.outer1);
    pushOp(f, Op::OP_SUB);
    pushVar(f, this, axis.outer2);
    pushOp(f, Op::OP_SUB);
    pushOp(f, Op::OP_MAX);
    if (isScrollable) {
        pushVar(f, this, axis.scroller);
        pushOp(f, Op::OP_ADD);
    }
    pushClamp(f, axis, true);
    setSize(axis, f, SIZE_FULL_COMPACT);
}

void CViewArea::setFixed(const Axis& axis, double size)
{
    CViewAreaFormula f;
    pushConst(f, graph, static_cast<float>(size > 0.0 ? size : 0.0));
    pushClamp(f, axis, true);
    setSize(axis, f, SIZE_FIXED);
}

void CViewArea::setRatio(const Axis& axis, double ratio)
{
    CViewAreaFormula f;
    pushOfferedShare(f, axis, ratio);
    // Ratio sizes stay unrounded: half of 333 remains 166.5.
    pushClamp(f, axis, false);
    setSize(axis, f, SIZE_RATIO);
}

void CViewArea::setMinBalanced(const Axis& axis)
{
    CViewAreaFormula f;
    // Without a parent the empty program is still installed, so an earlier minimum formula does
    // not linger.
    if (parent != nullptr)
        pushBalancedShare(f, axis);
    graph->setFormula(static_cast<uint16_t>(nodeIds[axis.min]), f);
}

void CViewArea::setMinCompact(const Axis& axis)
{
    CViewAreaFormula f;
    // No clamp here: pushClamp reads this same minimum, which would then depend on itself.
    pushCompactContent(f, axis);
    graph->setFormula(static_cast<uint16_t>(nodeIds[axis.min]), f);
}

void CViewArea::setBoundRatio(const Axis& axis, int target, double ratio)
{
    CViewAreaFormula f;
    pushOfferedShare(f, axis, ratio);
    graph->setFormula(static_cast<uint16_t>(nodeIds[target]), f);
}

} // namespace qor
