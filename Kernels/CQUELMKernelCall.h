// Kernel descriptors and the call record a kernel receives.
//
// A kernel is a plain function over up to five buffers of a kernel context. The context resolves
// each buffer handle to an address before the call, so a kernel only reads `frames`, `constant`
// and `ptr[0..bufferCount-1]`; the remaining fields belong to the context's bookkeeping (buffer
// slots, and the ordering of deferred calls).
#pragma once

#include <cstdint>

namespace qor {

struct CQUELMKernelCall;
struct CQUELMBufferSlot;

using QUELMKernelFn = void (*)(const CQUELMKernelCall& call);

// Maximum number of buffers one kernel takes.
inline constexpr int kQUELMMaxBuffers = 5;

// Static description of one kernel. Several identical copies may exist; nothing compares them.
struct CQUELMKernelDesc {
    QUELMKernelFn function;
    int32_t bufferCount; // 1 to kQUELMMaxBuffers
    int32_t writtenMask; // bit i set: buffer i is written (and may be read); clear: read only
    const char* name;    // "QUELM_" and the operation; identification only
};

// One entry of a buffer's wait list (deferred mode); `call` is fixed when the record is created.
struct CQUELMWaitEntry {
    CQUELMKernelCall* call;
    CQUELMWaitEntry* prev;
    CQUELMWaitEntry* next;
};

struct CQUELMKernelCall {
    const CQUELMKernelDesc* desc;
    int32_t frames;                 // frames to process; 0 or below: the kernel writes nothing unless it says so
    double constant;                // the kernel's scalar argument (gain, sample rate, phase ...)
    int32_t slot[kQUELMMaxBuffers]; // slot of each buffer; -1 once deferred mode recycled it
    void* ptr[kQUELMMaxBuffers];    // resolved address of each buffer
    CQUELMBufferSlot* slotRef[kQUELMMaxBuffers]; // deferred mode: the slot of each buffer
    int32_t version[kQUELMMaxBuffers];           // deferred mode: version each buffer must reach
    CQUELMKernelCall* next;                      // record pool, ready queue or spent list
    CQUELMWaitEntry wait[kQUELMMaxBuffers];
};

// Typed access to a call's buffers, for the kernels.
inline double* quelmBuf(const CQUELMKernelCall& call, int index)
{
    return static_cast<double*>(call.ptr[index]);
}

template <class T>
inline T* quelmState(const CQUELMKernelCall& call, int index)
{
    return static_cast<T*>(call.ptr[index]);
}

} // namespace qor
