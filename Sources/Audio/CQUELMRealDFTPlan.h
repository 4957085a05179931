// One real FFT set-up of one order inside a kernel context: the transform state and the work
// memory of the in-place kernels QUELM_rdftf and QUELM_rdfti, both in context buffers. A plan is
// owned by the real-DFT workspace while idle and by one convolution stage while in use.
//
// A transform is one call: context.callKernel(QUELM_rdftf, 0, 0.0, data, stateHandle(),
// workBuffer()). The state is built without scaling (forward and inverse unnormalised); scale()
// is the 1/size a round trip needs.
//
// init releases whatever buffers the plan held, then acquires new ones. When the order is outside
// what the processor level supports, or the context cannot supply a buffer, the plan holds no
// buffer and stateHandle() is kNoBuffer: the context then skips the transform calls, so the
// caller's data is left as it was rather than transformed through a missing state.
// Not thread-safe; used on the thread that builds or tears down the convolutions.
#pragma once

#include "Core/CCheckedObject.h"

#include <cstdint>

namespace qor {

class CQUELMContext;

class CQUELMRealDFTPlan : public CCheckedObject {
public:
    CQUELMRealDFTPlan() = default;
    // Releases the plan's buffers (each only when held).
    ~CQUELMRealDFTPlan();
    CQUELMRealDFTPlan(const CQUELMRealDFTPlan&) = delete;
    CQUELMRealDFTPlan& operator=(const CQUELMRealDFTPlan&) = delete;

    // Sets the plan up for transforms of 2^order points in the context's buffers.
    void init(CQUELMContext* context, int32_t order);

    CQUELMContext* context() const { return m_context; }
    int32_t order() const { return m_order; }
    int32_t size() const { return m_size; }
    double scale() const { return m_scale; }
    int32_t specBuffer() const { return m_specBuffer; }
    int32_t workBuffer() const { return m_workBuffer; }
    // The handle of the transform state inside specBuffer (slot plus byte offset).
    int32_t stateHandle() const { return m_stateHandle; }

    // The workspace's idle list of this order.
    CQUELMRealDFTPlan* nextFree() const { return m_nextFree; }
    void setNextFree(CQUELMRealDFTPlan* next) { m_nextFree = next; }

private:
    void releaseBuffers();

    CQUELMContext* m_context = nullptr;
    int32_t m_order = 0;
    int32_t m_size = 0;
    double m_scale = 0.0;
    int32_t m_specBuffer = -1;
    int32_t m_workBuffer = -1;
    int32_t m_stateHandle = -1;
    CQUELMRealDFTPlan* m_nextFree = nullptr;
};

} // namespace qor
