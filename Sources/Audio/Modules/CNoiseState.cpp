/*
 * Keeps a seeded generator state in a context buffer, with renew releasing the old buffer before
 * it takes another.
 */
#include "CNoiseState.h"

#include "NoiseSeed.h"

#include <cstring>

namespace qor {

void CNoiseState::renew(CQUELMContext* owner)
{
    release();
    context = owner;
    handle = owner->allocBuffer(static_cast<int32_t>(sizeof(int32_t)));
    void* state = owner->address(handle);
    if (state == nullptr) {
        owner->releaseBuffer(handle);
        handle = CQUELMContext::kNoBuffer;
        return;
    }
    const int32_t seed = takeNoiseSeed();
    std::memcpy(state, &seed, sizeof(seed));
}

void CNoiseState::release()
{
    // This test makes a repeated release do nothing and spares a default-made object its null
    // context.
    if (handle == CQUELMContext::kNoBuffer)
        return;
    context->releaseBuffer(handle);
    handle = CQUELMContext::kNoBuffer;
}

} // namespace qor
