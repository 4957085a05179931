// A real FFT state of one processor level with its memory, and the transform members of the levels
// that have their own, for the transform tests.
#pragma once

#include "Kernels/CpuLevelSupport.h"
#include "Kernels/DspStatus.h"
#include "Kernels/FFT/DspFftReal.h"
#include "Kernels/FFT/FftRealState.h"

#include <cstdint>
#include <vector>

namespace qor::fftref {

using GetSizeFn = int32_t (*)(int32_t, int32_t, int32_t, int32_t*, int32_t*, int32_t*);
using InitFn = int32_t (*)(DspFftRealState**, int32_t, int32_t, int32_t, uint8_t*, uint8_t*);
using Transform = int32_t (*)(const double*, double*, const DspFftRealState*, uint8_t*);
using InPlace = int32_t (*)(double*, const DspFftRealState*, uint8_t*);

// The members of one processor level's real FFT.
struct RealFftLevel {
    int32_t level;
    const char* name;
    // Takes the source, the destination, the state and the work buffer, in that order. fwd and inv
    // share one type, as do the two in-place members, so the compiler would not notice them
    // exchanged in the tables below.
    Transform fwd;
    Transform inv;
    InPlace fwdInPlace;
    InPlace invInPlace;
    // Run before init with the same order and flag: it reports the byte sizes of the state, init
    // and work buffers.
    GetSizeFn getSize;
    InitFn init;
};

inline const RealFftLevel kRealFftSse2 = {kDspLevelSse2,
                                          "Sse2",
                                          dspFftRealFwdSse2,
                                          dspFftRealInvSse2,
                                          dspFftRealFwdInPlaceSse2,
                                          dspFftRealInvInPlaceSse2,
                                          dspFftRealGetSizeSse2,
                                          dspFftRealInitSse2};
inline const RealFftLevel kRealFftSsse3 = {kDspLevelSsse3,
                                           "Ssse3",
                                           dspFftRealFwdSsse3,
                                           dspFftRealInvSsse3,
                                           dspFftRealFwdInPlaceSsse3,
                                           dspFftRealInvInPlaceSsse3,
                                           dspFftRealGetSizeSsse3,
                                           dspFftRealInitSsse3};
inline const RealFftLevel kRealFftSsse3Movbe = {kDspLevelSsse3Movbe,
                                                "Ssse3Movbe",
                                                dspFftRealFwdSsse3Movbe,
                                                dspFftRealInvSsse3Movbe,
                                                dspFftRealFwdInPlaceSsse3Movbe,
                                                dspFftRealInvInPlaceSsse3Movbe,
                                                dspFftRealGetSizeSsse3Movbe,
                                                dspFftRealInitSsse3Movbe};
inline const RealFftLevel kRealFftSse41 = {kDspLevelSse41,
                                           "Sse41",
                                           dspFftRealFwdSse41,
                                           dspFftRealInvSse41,
                                           dspFftRealFwdInPlaceSse41,
                                           dspFftRealInvInPlaceSse41,
                                           dspFftRealGetSizeSse41,
                                           dspFftRealInitSse41};
inline const RealFftLevel kRealFftAvx = {kDspLevelAvx,
                                         "Avx",
                                         dspFftRealFwdAvx,
                                         dspFftRealInvAvx,
                                         dspFftRealFwdInPlaceAvx,
                                         dspFftRealInvInPlaceAvx,
                                         dspFftRealGetSizeAvx,
                                         dspFftRealInitAvx};
// Lets a test loop over the levels that have their own members. It holds pointers, so a test can
// compare an entry with one of the objects above by address.
inline const RealFftLevel* const kRealFftLevels[] = {&kRealFftSse2, &kRealFftSsse3, &kRealFftSsse3Movbe, &kRealFftSse41,
                                                     &kRealFftAvx};

using test::processorRuns;

// Runs the size query and init in its constructor and keeps the state's memory for as long as the
// object lives. A copy would get its own m_stateMem but the same m_state, still tied to the first
// object's buffer, so use one object in place.
class TestState {
public:
    // Without a level the Sse2 members are used. A failure does not throw; it is left in status(),
    // which a test has to check before using state().
    TestState(int32_t order, int32_t flag, GetSizeFn getSize = dspFftRealGetSizeSse2, InitFn init = dspFftRealInitSse2)
    {
        int32_t stateSize = 0, initSize = 0;
        // The work size goes straight into the member, because the caller allocates the work
        // buffer and passes it to each transform. On an error the constructor stops here, with no
        // memory taken and state() still null.
        m_status = getSize(order, flag, 1, &stateSize, &initSize, &m_workSize);
        if (m_status != 0)
            return;
        m_stateMem.resize(size_t(stateSize));
        m_initMem.resize(size_t(initSize));
        // An init size of 0 is passed on as a null pointer, since data() of an empty vector need
        // not be null.
        m_status = init(&m_state, order, flag, 1, m_stateMem.data(), initSize > 0 ? m_initMem.data() : nullptr);
        // The init buffer serves init alone. It is emptied before any transform runs, so the
        // finished state must not refer to it.
        m_initMem = {};
    }
    TestState(int32_t order, int32_t flag, const RealFftLevel& level)
        : TestState(order, flag, level.getSize, level.init)
    {}

    // The code of the size query if that failed, otherwise the code of init; 0 means the state is
    // ready.
    int32_t status() const { return m_status; }
    const DspFftRealState* state() const { return m_state; }
    // In bytes, as reported by the size query.
    int32_t workSize() const { return m_workSize; }

private:
    std::vector<uint8_t> m_stateMem;
    std::vector<uint8_t> m_initMem;
    DspFftRealState* m_state = nullptr;
    int32_t m_workSize = 0;
    // Starts as an error, so the object does not count as ready until both calls have returned 0.
    int32_t m_status = -1;
};

} // namespace qor::fftref
