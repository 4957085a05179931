/*
 * Queues change records in a singly linked list whose nodes come from a free list. Records enter
 * at the tail through appendNode and leave through takeAfter; the methods around these two settle
 * who holds the reference afterwards. Growth adds a block and leaves the older blocks where they
 * are, so node pointers stay valid for as long as the list lives.
 */
#include "CAudioParamChangeList.h"

#include "CAudioParamChange.h"
#include "CAudioParamChangeRecord.h"

#include "Core/CMemPool.h"

#include <cmath>

namespace qor {

namespace {

// Time stamps closer than this are the same time.
constexpr double kSameTime = 2.220446049250313e-16;

} // namespace

CAudioParamChangeList::~CAudioParamChangeList()
{
    // Must come before the blocks are freed, since the nodes that lead to the records lie in them.
    releaseAll();
    for (int b = 0; b < m_blockCount; ++b)
        memFree(m_blocks[b]);
}

CAudioParamChangeList::CNode* CAudioParamChangeList::takeNode()
{
    if (m_free == nullptr) {
        if (m_blockCount == kMaxBlocks)
            return nullptr;
        // Each block doubles the one before: 1, 2, 4 nodes, so three blocks hold 7.
        const int32_t nodes = int32_t(1) << m_blockCount;
        auto* block = static_cast<CNode*>(memAlloc(sizeof(CNode) * static_cast<size_t>(nodes)));
        for (int32_t i = 0; i < nodes; ++i) {
            block[i].record = nullptr;
            block[i].next = i + 1 < nodes ? &block[i + 1] : nullptr;
        }
        m_blocks[m_blockCount++] = block;
        m_capacity += nodes;
        m_free = block;
    }
    CNode* node = m_free;
    m_free = node->next;
    node->next = nullptr;
    return node;
}

void CAudioParamChangeList::freeNode(CNode* node)
{
    node->record = nullptr;
    node->next = m_free;
    m_free = node;
}

bool CAudioParamChangeList::appendNode(CAudioParamChangeRecord* record)
{
    CNode* node = takeNode();
    if (node == nullptr)
        return false;
    node->record = record;
    if (m_last != nullptr)
        m_last->next = node;
    else
        m_first = node;
    m_last = node;
    ++m_count;
    return true;
}

CAudioParamChangeRecord* CAudioParamChangeList::create(CAudioParam* param, const CAudioParamChange& change, double time)
{
    // Fullness is tested before the record is made. Past this point appendNode finds a node, and
    // the record's initial reference becomes the list's own without a retain.
    if (m_free == nullptr && m_blockCount == kMaxBlocks)
        return nullptr;
    CAudioParamChangeRecord* record = CAudioParamChangeRecord::create(param, change, time);
    appendNode(record);
    return record;
}

bool CAudioParamChangeList::append(CAudioParamChangeRecord* record)
{
    if (!appendNode(record))
        return false;
    record->retain();
    return true;
}

bool CAudioParamChangeList::adopt(CAudioParamChangeRecord* record)
{
    if (appendNode(record))
        return true;
    record->release();
    return false;
}

bool CAudioParamChangeList::tryMerge(CAudioParam* param, const CAudioParamChange& change, double time)
{
    if (change.isAllGroups())
        return false;
    CAudioParamChangeRecord* candidate = nullptr;
    // The walk goes to the end so that the last match wins; merging into an earlier one would let
    // a later record of the group override the new values.
    for (CNode* node = m_first; node != nullptr; node = node->next) {
        CAudioParamChangeRecord* record = node->record;
        if (record->param != param)
            continue;
        // A candidate that an all-groups change follows is given up, because values merged into it
        // would be applied before that change and lost.
        if (record->change.isAllGroups() && candidate != nullptr && candidate->time <= record->time)
            candidate = nullptr;
        if (record->change.group == change.group && std::fabs(record->time - time) <= kSameTime)
            candidate = record;
    }
    return candidate != nullptr && candidate->merge(change);
}

CAudioParamChangeRecord* CAudioParamChangeList::peekFirst() const
{
    return m_first == nullptr ? nullptr : m_first->record;
}

CAudioParamChangeRecord* CAudioParamChangeList::takeFirst()
{
    return takeAfter(nullptr);
}

CAudioParamChangeRecord* CAudioParamChangeList::takeAfter(CNode* previous)
{
    CNode* node = previous != nullptr ? previous->next : m_first;
    if (node == nullptr)
        return nullptr;
    CAudioParamChangeRecord* record = node->record;
    (previous != nullptr ? previous->next : m_first) = node->next;
    // Taking the only node leaves previous null, so m_last becomes null too and appendNode starts
    // again at m_first.
    if (m_last == node)
        m_last = previous;
    --m_count;
    freeNode(node);
    return record;
}

void CAudioParamChangeList::releaseAll()
{
    while (CAudioParamChangeRecord* record = takeFirst())
        record->release();
}

void CAudioParamChangeList::forgetAll()
{
    while (takeFirst() != nullptr) {
    }
}

} // namespace qor
