// Runs a kernel directly on plain memory, the way a kernel context would after resolving handles.
#pragma once

#include "Kernels/CQUELMKernelCall.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>

namespace qor::test {

inline void runKernel(const CQUELMKernelDesc& desc, int frames, double constant, std::initializer_list<void*> buffers)
{
    ASSERT_EQ(static_cast<int>(buffers.size()), desc.bufferCount) << desc.name;
    CQUELMKernelCall call{};
    call.desc = &desc;
    call.frames = frames;
    call.constant = constant;
    int i = 0;
    for (void* b : buffers)
        call.ptr[i++] = b;
    desc.function(call);
}

inline bool sameBits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

} // namespace qor::test
