// A real FFT state of one processor level with its memory, for the transform tests.
#pragma once

#include "Kernels/FFT/FftRealState.h"

#include <cstdint>
#include <vector>

namespace qor::fftref {

using GetSizeFn = int32_t (*)(int32_t, int32_t, int32_t, int32_t*, int32_t*, int32_t*);
using InitFn = int32_t (*)(DspFftRealState**, int32_t, int32_t, int32_t, uint8_t*, uint8_t*);

class TestState {
public:
    TestState(int32_t order, int32_t flag, GetSizeFn getSize = dspFftRealGetSizeSse2, InitFn init = dspFftRealInitSse2)
    {
        int32_t stateSize = 0, initSize = 0;
        m_status = getSize(order, flag, 1, &stateSize, &initSize, &m_workSize);
        if (m_status != 0)
            return;
        m_stateMem.resize(size_t(stateSize));
        m_initMem.resize(size_t(initSize));
        m_status = init(&m_state, order, flag, 1, m_stateMem.data(), initSize > 0 ? m_initMem.data() : nullptr);
        m_initMem = {};
    }

    int32_t status() const { return m_status; }
    const DspFftRealState* state() const { return m_state; }
    int32_t workSize() const { return m_workSize; }

private:
    std::vector<uint8_t> m_stateMem;
    std::vector<uint8_t> m_initMem;
    DspFftRealState* m_state = nullptr;
    int32_t m_workSize = 0;
    int32_t m_status = -1;
};

} // namespace qor::fftref
