/*
 * Keeps a network of dependent float values current by pushing each change on to its readers. A
 * setter first unlinks the node's old inputs, then installs the new constant or program and
 * refills the evaluation budget. evaluate runs a program on the shared stack, and setValue stores
 * the result and evaluates the readers, so the two recurse until the values settle or a limit
 * stops them. The programs are the one record of what a node reads, and linkDependencies walks
 * them to keep the reverse lists in step. Owners of changed nodes gather in notifyQueue, which
 * takeQueue can hand over.
 */
#include "CViewAreaGraph.h"

#include "Core/CLogListener.h"
#include "Core/CString.h"
#include "Core/QorAssert.h"

#include <cmath>

namespace qor {

namespace {

using Op = CViewAreaFormula::Op;

// The number of words of the operation at words[i] (codes with an operand take two).
int operationLength(uint16_t code)
{
    return code == Op::OP_CONST || code == Op::OP_VAR ? 2 : 1;
}

// The negative half mirrors the positive one: 2.5 gives floor(3.0) = 3 and -2.5 gives -floor(3.0)
// = -3. A NaN fails the comparison and leaves the second branch still NaN.
float roundHalfAway(float a)
{
    return a >= 0.0f ? std::floor(a + 0.5f) : -std::floor(0.5f - a);
}

// The text has to end inside an open bracket, because the closing one is appended after the
// number.
void logNumbered(const char* text, int number)
{
    CString line(text);
    line.append(CString::fromInt(number));
    line.appendC(")");
    logLine(line);
}

} // namespace

CViewAreaGraph::~CViewAreaGraph()
{
    for (int block = m_blockCount - 1; block >= 0; --block)
        delete[] m_blocks[block];
    delete notifyQueue;
    delete redrawList;
    delete compactQueue;
    delete layoutQueue;
}

CViewAreaNode* CViewAreaGraph::nodeAt(uint16_t id) const
{
    // Null tells only that the id lies outside the allocated blocks; an id on the free list still
    // gives its slot.
    if (id >= nodeCapacity())
        return nullptr;
    // Id 1000 is slot 488 of block 1 (1000 - 512). The shift by 9 and the mask both assume 512
    // nodes a block, so kBlockNodes cannot change alone.
    return &m_blocks[id >> 9][id & (kBlockNodes - 1)];
}

const CViewAreaNode* CViewAreaGraph::node(uint16_t id) const
{
    return nodeAt(id);
}

float CViewAreaGraph::valueOf(uint16_t id) const
{
    const CViewAreaNode* n = nodeAt(id);
    return n != nullptr ? n->value : 0.0f;
}

uint16_t CViewAreaGraph::allocNode(CViewArea* owner, float** value)
{
    if (m_freeHead == kNoNode) {
        if (m_blockCount == kMaxBlocks) {
            if (!m_fullLogged)
                logNumbered("Layout network full (", nodeCapacity() - 1);
            m_fullLogged = true;
            // Refused callers all share this one cell, so it is zeroed again each time in case
            // something was written through an earlier pointer.
            m_refusedValue = 0.0f;
            *value = &m_refusedValue;
            return kNoNode;
        }
        CViewAreaNode* block = new CViewAreaNode[kBlockNodes];
        // Slots are chained in ascending order: the second block serves ids 512, 513 and so on,
        // and its last slot ends the list.
        const int first = m_blockCount * kBlockNodes;
        for (int i = 0; i < kBlockNodes; ++i)
            block[i].nextFree = static_cast<uint16_t>(i + 1 < kBlockNodes ? first + i + 1 : kNoNode);
        m_blocks[m_blockCount++] = block;
        m_freeHead = static_cast<uint16_t>(first);
        // The last block's last id is the end marker itself: it is never handed out.
        if (m_blockCount == kMaxBlocks)
            block[kBlockNodes - 2].nextFree = kNoNode;
    }
    const uint16_t id = m_freeHead;
    CViewAreaNode* n = nodeAt(id);
    m_freeHead = n->nextFree;
    n->nextFree = kNoNode;
    n->owner = owner;
    n->value = 0.0f;
    n->program.release();
    n->dependents.release();
    *value = &n->value;
    return id;
}

void CViewAreaGraph::freeNode(uint16_t id)
{
    CViewAreaNode* n = nodeAt(id);
    if (n == nullptr)
        return;
    // Each pass takes one reader off the list, which is how the loop ends. The reader is unlinked
    // while it still has its program, since the program's words are what name its inputs.
    while (!n->dependents.isEmpty()) {
        const uint16_t dependent = n->dependents[0];
        CViewAreaNode* reader = nodeAt(dependent);
        // Unlinking the reader from all its inputs takes it off this list too; its other inputs
        // must forget it as well, or they would evaluate it again.
        linkDependencies(dependent, true);
        if (!n->dependents.isEmpty() && n->dependents[0] == dependent)
            n->dependents.removeAt(0);
        reader->program.release();
        reader->value = 0.0f;
    }
    linkDependencies(id, true);
    n->program.release();
    n->dependents.release();
    n->value = 0.0f;
    n->owner = nullptr;
    n->nextFree = m_freeHead;
    m_freeHead = id;
}

void CViewAreaGraph::setConstant(uint16_t id, double value)
{
    CViewAreaNode* n = nodeAt(id);
    if (n == nullptr)
        return;
    // Must precede the release: linkDependencies finds the inputs through the program's words, and
    // without them this node would stay on its old inputs' lists. The node's own readers stay
    // linked.
    linkDependencies(id, true);
    n->program.release();
    beginChange();
    setValue(id, static_cast<float>(value), 0);
}

void CViewAreaGraph::setFormula(uint16_t id, const CViewAreaFormula& formula)
{
    CViewAreaNode* n = nodeAt(id);
    if (n == nullptr)
        return;
    linkDependencies(id, true);
    n->program.release();
    // The old program is already gone here, so a rejected formula leaves the node without a
    // program, holding its last value.
    if (!isProgramValid(formula.words(), formula.count())) {
        logNumbered("Invalid layout formula (node ", id);
        return;
    }
    n->program.assign(formula.words(), formula.count());
    // Cycles are not looked for. A program that reads its own node, directly or through others, is
    // evaluated again until the values settle within kTolerance or the level or evaluation limit
    // ends it.
    linkDependencies(id, false);
    beginChange();
    evaluate(id, 0);
}

void CViewAreaGraph::dropFormula(uint16_t id)
{
    CViewAreaNode* n = nodeAt(id);
    if (n == nullptr)
        return;
    linkDependencies(id, true);
    n->program.release();
}

uint16_t CViewAreaGraph::addConstant(float value)
{
    int nearest = 0;
    for (int i = 0; i < m_pool.count(); ++i) {
        // The first entry in range wins, even if a later one is closer: with 1.0 and 1.00015 in
        // the pool, 1.00009 gets the index of 1.0.
        if (std::fabs(m_pool[i] - value) <= kTolerance)
            return static_cast<uint16_t>(i);
        if (std::fabs(m_pool[i] - value) < std::fabs(m_pool[nearest] - value))
            nearest = i;
    }
    if (m_pool.count() < kMaxPoolEntries) {
        m_pool.append(value);
        return static_cast<uint16_t>(m_pool.count() - 1);
    }
    if (!m_poolFullLogged)
        logNumbered("Layout constant pool full (", kMaxPoolEntries);
    m_poolFullLogged = true;
    return static_cast<uint16_t>(nearest);
}

// Checks operands only; whether the stack balances shows when run executes the program. Constants
// must be in the pool before a formula that uses them is set.
bool CViewAreaGraph::isProgramValid(const uint16_t* words, int count) const
{
    for (int i = 0; i < count; i += operationLength(words[i])) {
        if (operationLength(words[i]) == 1)
            continue;
        if (i + 1 >= count)
            return false;
        if (words[i] == Op::OP_VAR && nodeAt(words[i + 1]) == nullptr)
            return false;
        if (words[i] == Op::OP_CONST && words[i + 1] >= m_pool.count())
            return false;
    }
    return true;
}

void CViewAreaGraph::linkDependencies(uint16_t id, bool remove)
{
    CViewAreaNode* n = nodeAt(id);
    if (n == nullptr)
        return;
    const int count = n->program.count();
    for (int i = 0; i < count; i += operationLength(n->program[i])) {
        if (n->program[i] != Op::OP_VAR || i + 1 >= count)
            continue;
        CViewAreaNode* source = nodeAt(n->program[i + 1]);
        QOR_ASSERT(source != nullptr, "a layout program reads only existing nodes");
        if (source == nullptr)
            continue;
        // A program may read the same node twice. The search links it once, and on removal the
        // second read finds nothing left to remove.
        int found = -1;
        for (int k = 0; k < source->dependents.count() && found < 0; ++k) {
            if (source->dependents[k] == id)
                found = k;
        }
        if (remove && found >= 0)
            source->dependents.removeAt(found);
        if (!remove && found < 0)
            source->dependents.append(id);
    }
}

void CViewAreaGraph::beginChange()
{
    m_evaluations = 0;
    m_evaluationLimitLogged = false;
}

void CViewAreaGraph::setValue(uint16_t id, float value, int level)
{
    CViewAreaNode* n = nodeAt(id);
    // The comparison is with the stored value, so small steps add up: from 1.0, a request for
    // 1.00006 is ignored but a later 1.00012 is stored. A NaN fails the test and counts as a
    // change.
    if (std::fabs(n->value - value) <= kTolerance)
        return;
    // First reached at level 201 and placed before the store, so the node keeps its old value and
    // its readers are not evaluated.
    if (level > kMaxLevel) {
        logNumbered("Too many recursions (level ", level);
        return;
    }
    // Stored before the loop because the readers fetch it through valueOf while they run.
    n->value = value;
    // The list is read afresh on every step: an evaluation may link new readers.
    for (int i = 0; i < n->dependents.count(); ++i)
        evaluate(n->dependents[i], level);
    if (n->owner != nullptr)
        queueNotify(n->owner);
}

void CViewAreaGraph::evaluate(uint16_t id, int level)
{
    ++evaluationCount;
    if (++m_evaluations > kEvaluationLimit) {
        if (!m_evaluationLimitLogged)
            logNumbered("Too many layout evaluations (limit ", kEvaluationLimit);
        m_evaluationLimitLogged = true;
        return;
    }
    const CViewAreaNode* n = nodeAt(id);
    float result = 0.0f;
    // A failed run returns early: the node keeps its value and nothing beyond it is evaluated on
    // this path.
    if (!n->program.isEmpty() && !run(*n, &result))
        return;
    setValue(id, result, level + 1);
}

bool CViewAreaGraph::run(const CViewAreaNode& n, float* result)
{
    // One stack serves all evaluations. That works because run finishes before setValue recurses,
    // so a nested run finds no values still in use.
    m_stack.setCount(0);
    const uint16_t* words = n.program.data();
    const int count = n.program.count();
    auto pop = [this]() {
        const float top = m_stack[m_stack.count() - 1];
        m_stack.setCount(m_stack.count() - 1);
        return top;
    };
    for (int i = 0; i < count; i += operationLength(words[i])) {
        const uint16_t code = words[i];
        if (code == Op::OP_CONST || code == Op::OP_VAR) {
            const uint16_t operand = words[i + 1];
            m_stack.append(code == Op::OP_CONST ? m_pool[operand] : valueOf(operand));
            continue;
        }
        if (code > Op::OP_ROUND)
            continue;
        const int depth = m_stack.count();
        const int needed = code == Op::OP_DIV_OR || code == Op::OP_CLAMP ? 3
                           : code == Op::OP_HALF || code == Op::OP_FLOOR || code == Op::OP_ROUND || code == Op::OP_MAX_N
                               ? 1
                               : 2;
        if (depth < needed) {
            // A program that reads below its stack is broken, unlike one that leaves extra values.
            logLine(CString("Invalid layout formula (stack underflow)"));
            return false;
        }
        if (code == Op::OP_MAX_N) {
            // The count is clamped to the values present: a program cannot read below its stack.
            // A count that is not a number counts nothing, as a count of 0.
            const float rounded = roundHalfAway(pop());
            // The bounds are tested as floats before the cast, since converting a float beyond the
            // range of int is undefined. With 3, 7 and the count 5 on the stack, depth is 3, so n
            // becomes 2 and the result is 7.
            const int n = !(rounded > 0.0f)                          ? 0
                          : rounded >= static_cast<float>(depth - 1) ? depth - 1
                                                                     : static_cast<int>(rounded);
            float maximum = n == 0 ? 0.0f : -1e20f;
            for (int k = 0; k < n; ++k)
                maximum = std::max(maximum, pop());
            m_stack.append(maximum);
            continue;
        }
        if (needed == 1) {
            const float a = pop();
            m_stack.append(code == Op::OP_HALF ? a * 0.5f : code == Op::OP_FLOOR ? std::floor(a) : roundHalfAway(a));
            continue;
        }
        if (needed == 3) {
            // The last pushed comes off first: for 5 0 3 OP_CLAMP, c = 3, b = 0 and a = 5, giving
            // min(3, max(0, 5)) = 3.
            const float c = pop();
            const float b = pop();
            const float a = pop();
            m_stack.append(code == Op::OP_CLAMP ? std::min(c, std::max(b, a)) : std::fabs(b) <= kTolerance ? c : a / b);
            continue;
        }
        const float b = pop();
        const float a = pop();
        float value = 0.0f;
        switch (code) {
        case Op::OP_DIV:
            value = a / b;
            break;
        case Op::OP_MAX:
            value = std::max(a, b);
            break;
        case Op::OP_MIN:
            value = std::min(a, b);
            break;
        case Op::OP_SUB:
            value = a - b;
            break;
        case Op::OP_MUL:
            value = a * b;
            break;
        default:
            value = a + b;
            break;
        }
        m_stack.append(value);
    }
    // Also catches a program made up of skipped codes, which leaves nothing on the stack.
    if (m_stack.count() != 1)
        return false;
    *result = m_stack[0];
    return true;
}

void CViewAreaGraph::queueArea(CPtrArray*& queue, CViewArea* area)
{
    if (queue == nullptr)
        queue = new CPtrArray();
    if (queue->indexOf(area) < 0)
        queue->append(area);
    // Called even when the area was already in the queue.
    if (m_queueObserver != nullptr)
        m_queueObserver(m_queueObserverContext);
}

void CViewAreaGraph::unqueueArea(CViewArea* area)
{
    // One removal per queue is enough, as queueArea admits an area once.
    for (CPtrArray* queue : {layoutQueue, compactQueue, redrawList, notifyQueue}) {
        if (queue == nullptr)
            continue;
        const int index = queue->indexOf(area);
        if (index >= 0)
            queue->removeAt(index);
    }
}

CPtrArray* CViewAreaGraph::takeQueue(CPtrArray*& queue)
{
    CPtrArray* taken = queue;
    // Later queueing starts a new array, so a caller walking the taken one is not disturbed by
    // areas queued meanwhile.
    queue = nullptr;
    return taken;
}

} // namespace qor
