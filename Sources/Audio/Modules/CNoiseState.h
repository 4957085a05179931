// CNoiseState: the generator state of a tiny-noise kernel (QUELM_denormn, QUELM_denorm) that a
// module or process holds: one 4-byte context buffer whose first int32 is seeded from the
// process-wide noise seed counter (takeNoiseSeed) when it is taken, so that states taken one after
// the other run different sequences. The kernels advance the state in the buffer; it persists from
// sub-block to sub-block while it is held.
//
// Ownership: one reference on the buffer, in the context it was taken from, released by release(),
// by renew() and by the destructor.
// Threading: the thread that processes the graph (the seed counter itself is atomic).
#pragma once

#include "Audio/CQUELMContext.h"

#include <cstdint>

namespace qor {

class CNoiseState {
public:
    CNoiseState() = default;
    ~CNoiseState() { release(); }
    CNoiseState(const CNoiseState&) = delete;
    CNoiseState& operator=(const CNoiseState&) = delete;

    // Gives back the state held, then takes a fresh one from context with the next seed. When the
    // context has no buffer to give, no state is held (and no seed is taken): the kernels then skip
    // their calls.
    void renew(CQUELMContext* context);
    // Gives back the state held, if any.
    void release();
    bool isHeld() const { return handle != CQUELMContext::kNoBuffer; }

    CQUELMContext* context = nullptr;
    int32_t handle = CQUELMContext::kNoBuffer;
};

} // namespace qor
