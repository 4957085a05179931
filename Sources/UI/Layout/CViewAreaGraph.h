// CViewAreaGraph: the layout network of one editor window. Every layout variable of every area of
// the window is a node holding a 32-bit float that is either a constant or a postfix program over
// other nodes and pool constants (CViewAreaFormula). Changing a node re-evaluates at once, depth
// first, every node whose program reads it, and queues the area owning each changed node in
// notifyQueue after its dependents have settled. The network also holds the four queues that join
// the area setters, the layout pass and the window renderer: layoutQueue, compactQueue, notifyQueue
// and redrawList (each null until first use, each area at most once, in order of first queueing).
//
// Values are equal within 1e-4: a change by at most that stores nothing and propagates nothing, and
// pool constants within 1e-4 share one entry. A propagation path deeper than 200 levels stops with
// the debug line "Too many recursions (level %i)"; a top-level change that runs more than
// kEvaluationLimit evaluations (diamond-shaped graphs visit a node once per path) stops there with
// one debug line, leaving the values reached.
//
// Nodes live in blocks of 512 that never move, so the value pointer that allocNode returns stays
// valid until the node is freed. Ids are 16-bit (block = id >> 9); 0xFFFF (kNoNode) is never a node.
// A full network refuses further nodes: allocNode returns kNoNode and a pointer to a value that stays
// 0, and operations on kNoNode do nothing. A program that reads a node or pool entry that does not
// exist, or that leaves other than one value, keeps the node's old value (the former logged).
//
// Threading: the editor's thread only; no locks.
#pragma once

#include "CViewAreaFormula.h"

#include "Audio/CInlineArray.h"
#include "Core/CCheckedObject.h"
#include "Core/CPtrArray.h"

#include <cstdint>

namespace qor {

class CViewArea;

struct CViewAreaNode {
    CInlineArray<uint16_t, CViewAreaFormula::kInlineWords> program;
    CViewArea* owner = nullptr;
    uint16_t nextFree = 0xFFFF;
    float value = 0.0f;
    // Nodes whose program reads this one, each once, in order of linking.
    CInlineArray<uint16_t, 4> dependents;
};

class CViewAreaGraph : public CCheckedObject {
public:
    static constexpr uint16_t kNoNode = 0xFFFF;
    static constexpr int kBlockNodes = 512;
    static constexpr int kMaxBlocks = 128;
    static constexpr int kMaxLevel = 200;
    static constexpr float kTolerance = 1e-4f;
    static constexpr int kEvaluationLimit = 100000;
    static constexpr int kMaxPoolEntries = 65536;

    CViewAreaGraph() = default;
    // Frees the node blocks (last first), the four queues, then the pool.
    ~CViewAreaGraph();
    CViewAreaGraph(const CViewAreaGraph&) = delete;
    CViewAreaGraph& operator=(const CViewAreaGraph&) = delete;

    // A fresh node owned by owner (value 0, no program): the last freed node, else the next of a new
    // block of 512. Returns kNoNode (and *value pointing at a constant 0) when all 65,535 are in use.
    uint16_t allocNode(CViewArea* owner, float** value);
    // Readers of the node lose their programs and read 0 (no propagation, no notice); the node
    // forgets its program and value and heads the free list.
    void freeNode(uint16_t id);

    // Drops the node's program and sets the value (stored as a float), propagating the change.
    void setConstant(uint16_t id, double value);
    // Replaces the node's program and evaluates it, propagating the change. An empty formula
    // evaluates to 0.
    void setFormula(uint16_t id, const CViewAreaFormula& formula);
    // Drops the node's program but keeps its value; nothing is evaluated or queued.
    void dropFormula(uint16_t id);
    // Pool index of the first entry within 1e-4 of value, appending it when there is none. A full
    // pool (65,536 entries) answers the nearest entry and logs once.
    uint16_t addConstant(float value);

    // Adds (remove clear, each reader once) or removes id from the dependents of every node its
    // program reads.
    void linkDependencies(uint16_t id, bool remove);

    // Called after every queueing below with its context (the window renderer wakes its render
    // timer there); null: nobody.
    using CQueueObserver = void (*)(void* context);
    void setQueueObserver(CQueueObserver observer, void* context)
    {
        m_queueObserver = observer;
        m_queueObserverContext = context;
    }

    // Queue an area unless it is already there.
    void queueLayout(CViewArea* area) { queueArea(layoutQueue, area); }
    void queueNotify(CViewArea* area) { queueArea(notifyQueue, area); }
    void queueCompactUpdate(CViewArea* area) { queueArea(compactQueue, area); }
    void queueRedraw(CViewArea* area) { queueArea(redrawList, area); }
    // An area whose clip rectangle must be computed again (its placement or an ancestor's clip
    // changed without a change of its size): the notify pass computes every queued area's total
    // and clip rectangles and tells its update handlers, so the area joins that queue.
    void queueClipUpdate(CViewArea* area) { queueNotify(area); }
    // Removes the area from all four queues (first occurrence, order kept).
    void unqueueArea(CViewArea* area);
    // Hands a queue to the caller (who deletes it) and leaves null in its place.
    static CPtrArray* takeQueue(CPtrArray*& queue);

    // Reading nodes (tests, diagnostics): value and program of an allocated node.
    float valueOf(uint16_t id) const;
    const CViewAreaNode* node(uint16_t id) const;
    int nodeCapacity() const { return m_blockCount * kBlockNodes; }
    int poolCount() const { return m_pool.count(); }
    float poolEntry(int index) const { return m_pool[index]; }

    // Evaluations run since the network was made (a measure for benchmarks and tests).
    int64_t evaluationCount = 0;

    CPtrArray* layoutQueue = nullptr;
    CPtrArray* compactQueue = nullptr;
    CPtrArray* redrawList = nullptr;
    CPtrArray* notifyQueue = nullptr;

private:
    void queueArea(CPtrArray*& queue, CViewArea* area);
    CViewAreaNode* nodeAt(uint16_t id) const;
    bool isProgramValid(const uint16_t* words, int count) const;
    // Starts a top-level change: the evaluation budget is refilled.
    void beginChange();
    void setValue(uint16_t id, float value, int level);
    void evaluate(uint16_t id, int level);
    // Runs a program; false when it did not leave exactly one value.
    bool run(const CViewAreaNode& node, float* result);

    CInlineArray<float, 8> m_pool;
    uint16_t m_freeHead = kNoNode;
    CInlineArray<float, 256> m_stack;
    int32_t m_blockCount = 0;
    CViewAreaNode* m_blocks[kMaxBlocks] = {};
    int32_t m_evaluations = 0;
    bool m_evaluationLimitLogged = false;
    bool m_fullLogged = false;
    bool m_poolFullLogged = false;
    float m_refusedValue = 0.0f;
    CQueueObserver m_queueObserver = nullptr;
    void* m_queueObserverContext = nullptr;
};

} // namespace qor
