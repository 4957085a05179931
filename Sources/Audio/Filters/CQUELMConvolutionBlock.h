// A block buffer of a convolution stage (2B doubles in a kernel-context buffer: a frame being
// assembled, a spectrum, a partition's spectrum, an accumulator or the output frame) and the
// intrusive list the stage keeps them in. A block is in at most one list at a time; the stage owns
// every block and gives its buffer back when it is destroyed.
#pragma once

#include <cstdint>

namespace qor {

class CQUELMContext;

struct CQUELMConvolutionBlock {
    CQUELMConvolutionBlock* next = nullptr;
    int32_t binsWritten = 0; // bins of an accumulator written since it was last reset
    CQUELMContext* context = nullptr;
    int32_t buffer = -1;
};

// Count, head and tail: a queue (pushBack, popFront) or a stack (pushFront, popFront).
struct CQUELMConvolutionBlockList {
    int32_t count = 0;
    CQUELMConvolutionBlock* head = nullptr;
    CQUELMConvolutionBlock* tail = nullptr;

    void pushBack(CQUELMConvolutionBlock* block)
    {
        block->next = nullptr;
        if (tail != nullptr)
            tail->next = block;
        else
            head = block;
        tail = block;
        ++count;
    }
    void pushFront(CQUELMConvolutionBlock* block)
    {
        block->next = head;
        head = block;
        if (tail == nullptr)
            tail = block;
        ++count;
    }
    // The head, unlinked; null when empty.
    CQUELMConvolutionBlock* popFront()
    {
        CQUELMConvolutionBlock* block = head;
        if (block == nullptr)
            return nullptr;
        head = block->next;
        if (head == nullptr)
            tail = nullptr;
        block->next = nullptr;
        --count;
        return block;
    }
};

} // namespace qor
