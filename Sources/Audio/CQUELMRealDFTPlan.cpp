/*
 * Builds the state of a real FFT inside buffers of a kernel context. The FFT library first reports
 * three byte counts; init then allocates that much, lets the library place the state in the spec
 * buffer and records its position as a handle. The scratch buffer is needed only while the state
 * is built.
 */
#include "Audio/CQUELMRealDFTPlan.h"

#include "Audio/CQUELMContext.h"
#include "Kernels/Dispatch.h"
#include "Kernels/FFT/FftRealState.h"

namespace qor {

CQUELMRealDFTPlan::~CQUELMRealDFTPlan()
{
    releaseBuffers();
}

void CQUELMRealDFTPlan::releaseBuffers()
{
    if (m_context != nullptr) {
        if (m_workBuffer != CQUELMContext::kNoBuffer)
            m_context->releaseBuffer(m_workBuffer);
        if (m_specBuffer != CQUELMContext::kNoBuffer)
            m_context->releaseBuffer(m_specBuffer);
    }
    // Cleared handles keep a second release, such as the destructor's after a failed init, from
    // dropping a reference twice.
    m_workBuffer = CQUELMContext::kNoBuffer;
    m_specBuffer = CQUELMContext::kNoBuffer;
    m_stateHandle = CQUELMContext::kNoBuffer;
}

void CQUELMRealDFTPlan::init(CQUELMContext* context, int32_t order)
{
    // Must precede the assignment of m_context, because the old buffers belong to the old context.
    releaseBuffers();
    m_context = context;
    m_order = order;
    // Order 10 gives size 1024 and scale 1/1024; an order outside 0..30 gives 0 for both.
    m_size = (order >= 0 && order < 31) ? int32_t(1) << order : 0;
    m_scale = m_size > 0 ? 1.0 / m_size : 0.0;
    if (context == nullptr)
        return;

    int32_t stateSize = 0;
    int32_t initSize = 0;
    int32_t workSize = 0;
    if (dspFftRealGetSize(order, kDspFftScaleNone, 1, &stateSize, &initSize, &workSize) != kDspOk)
        return;

    // The sizes include the slack the state and the transforms need to start on 32 bytes, so the
    // heap's alignment of the slot memory is enough.
    const int32_t scratch = context->allocBuffer(initSize);
    m_specBuffer = context->allocBuffer(stateSize);
    m_workBuffer = context->allocBuffer(workSize);
    auto* specMem = static_cast<uint8_t*>(context->address(m_specBuffer));
    DspFftRealState* state = nullptr;
    const bool built = specMem != nullptr && m_workBuffer != CQUELMContext::kNoBuffer &&
                       dspFftRealInit(&state, order, kDspFftScaleNone, 1, specMem,
                                      static_cast<uint8_t*>(context->address(scratch))) == kDspOk;
    context->releaseBuffer(scratch);
    if (!built) {
        releaseBuffers();
        return;
    }
    // The state may start past specMem: slot 5 with offset 32 becomes handle 131077.
    const auto offset = static_cast<int32_t>(reinterpret_cast<uint8_t*>(state) - specMem);
    m_stateHandle = CQUELMContext::makeHandle(CQUELMContext::slotOf(m_specBuffer), offset);
}

} // namespace qor
