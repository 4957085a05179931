// The kernels that run one kind of biquad section: how its state is set up from coefficients,
// how a running state moves to new coefficients, which filter form processes a block, and the
// byte size of the state buffer a filter module acquires for it.
//
// A kernel set lives in its context's filter workspace (CQUELMFilterWorkspace) and stays at one
// address as long as the context lives; sections of a filter description point at it. The
// descriptors are static, so a set owns nothing.
#pragma once

#include "Kernels/CQUELMKernelCall.h"

#include <cstdint>

namespace qor {

struct CQUELMFilterKernelSet {
    const CQUELMKernelDesc* initKernel;   // state from coefficients (QUELM_fltbiqi)
    const CQUELMKernelDesc* updateKernel; // running state to new coefficients (QUELM_fltbiqu)
    const CQUELMKernelDesc* filterKernel; // one of the five biquad forms
    uint32_t stateSize;                   // bytes of the per-section state buffer
};

} // namespace qor
