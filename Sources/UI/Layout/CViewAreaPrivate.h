// Writing layout programs: the words of a variable of an area, a pool constant and an operation.
// Shared by the size, placement and compact-size builders of CViewArea.
#pragma once

#include "CViewArea.h"
#include "CViewAreaGraph.h"

namespace qor {

using Op = CViewAreaFormula::Op;

// OP_VAR with node id of variable var of area.
inline void pushVar(CViewAreaFormula& f, const CViewArea* area, int var)
{
    f.appendVar(static_cast<uint16_t>(area->nodeIds[var]));
}

// OP_VAR with a node id of the area's own (a row node).
inline void pushNode(CViewAreaFormula& f, int32_t node)
{
    f.appendVar(static_cast<uint16_t>(node));
}

// OP_CONST with the shared pool entry of value.
inline void pushConst(CViewAreaFormula& f, CViewAreaGraph* graph, float value)
{
    f.appendConst(graph->addConstant(value));
}

inline void pushOp(CViewAreaFormula& f, Op op)
{
    f.append(op);
}

} // namespace qor
