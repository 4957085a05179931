// CAudioParamChangeList: a queue of references to change records. Nodes come from blocks the list
// owns (block k holds 2^k nodes, at most kMaxBlocks blocks, so at most 2^24 - 1 nodes); a node let
// go returns to the list's free list and blocks are freed only with the list, so a list that has
// grown once queues and dequeues without allocating.
//
// Each node holds one reference to its record: appending retains, releasing or destroying the list
// releases. A list is used by one thread at a time (a caller's list by its maker; the pending list
// under the audio environment's lock; batches and consumer lists by the audio thread).
#pragma once

#include <cstdint>

namespace qor {

class CAudioParam;
class CAudioParamChange;
class CAudioParamChangeRecord;

class CAudioParamChangeList {
public:
    static constexpr int kMaxBlocks = 24;

    struct CNode {
        CAudioParamChangeRecord* record;
        CNode* next;
    };

    CAudioParamChangeList() = default;
    CAudioParamChangeList(const CAudioParamChangeList&) = delete;
    CAudioParamChangeList& operator=(const CAudioParamChangeList&) = delete;
    // Releases every record, in order, then frees the blocks.
    ~CAudioParamChangeList();

    // A new record (reference count 1, held by this list) at the end, or null when the list is
    // full (nothing made). change must be well formed.
    CAudioParamChangeRecord* create(CAudioParam* param, const CAudioParamChange& change, double time);
    // Appends a further reference to record (retained); false when the list is full.
    bool append(CAudioParamChangeRecord* record);
    // Appends record taking over the caller's reference; when the list is full the reference is
    // released and false returned.
    bool adopt(CAudioParamChangeRecord* record);
    // Merges change into the last matching record of the same parameter and group whose time is
    // within 2^-52 of time, unless a later change of all groups of the parameter at the same or a
    // later time stands after it; a change of all groups never merges.
    bool tryMerge(CAudioParam* param, const CAudioParamChange& change, double time);

    // The first node, or null; walk on through next.
    CNode* head() const { return m_first; }
    // The first record, or null.
    CAudioParamChangeRecord* peekFirst() const;
    // Removes the first node and hands its reference to the caller; null when empty.
    CAudioParamChangeRecord* takeFirst();
    // Removes the node after previous (the first node when previous is null) and hands its
    // reference to the caller; null when there is none. previous must be a node of this list.
    CAudioParamChangeRecord* takeAfter(CNode* previous);
    // Releases every record; the nodes go back to the free list.
    void releaseAll();
    // Forgets every record without releasing it (its reference has been handed on); the nodes go
    // back to the free list.
    void forgetAll();

    int count() const { return m_count; }
    bool isEmpty() const { return m_count == 0; }
    // Nodes of all blocks made so far (2^b - 1).
    int nodeCapacity() const { return m_capacity; }

private:
    CNode* takeNode();
    void freeNode(CNode* node);
    bool appendNode(CAudioParamChangeRecord* record);

    int32_t m_capacity = 0;
    int32_t m_blockCount = 0;
    CNode* m_blocks[kMaxBlocks] = {};
    CNode* m_free = nullptr;
    CNode* m_first = nullptr;
    CNode* m_last = nullptr;
    int32_t m_count = 0;
};

} // namespace qor
