/*
 * Forwards the real FFT entry points of four instruction-set suffixes to the two Sse2 transforms,
 * forward and inverse. The out-of-place functions call the Sse2 routine directly, and the in-place
 * ones call the out-of-place function of their own suffix with data as both source and
 * destination. New code in an out-of-place body therefore reaches its in-place partner too.
 * Nothing is checked or changed on the way: state and work pass through, and the returned status
 * is that of the Sse2 transform.
 */
#include "Kernels/FFT/DspFftReal.h"

// The transforms of processor levels 2 to 5. Until those levels get code of their own they run
// the transforms of levels 0 and 1, which read the tables that each level's initialisation builds.

namespace qor {

int32_t dspFftRealFwdSsse3(const double* src, double* dst, const DspFftRealState* state, uint8_t* work)
{
    return dspFftRealFwdSse2(src, dst, state, work);
}

int32_t dspFftRealInvSsse3(const double* src, double* dst, const DspFftRealState* state, uint8_t* work)
{
    return dspFftRealInvSse2(src, dst, state, work);
}

int32_t dspFftRealFwdInPlaceSsse3(double* data, const DspFftRealState* state, uint8_t* work)
{
    // Relies on the out-of-place routine accepting src equal to dst; a replacement for it has to
    // keep that.
    return dspFftRealFwdSsse3(data, data, state, work);
}

int32_t dspFftRealInvInPlaceSsse3(double* data, const DspFftRealState* state, uint8_t* work)
{
    return dspFftRealInvSsse3(data, data, state, work);
}

// Calls the Sse2 transform itself, not the Ssse3 function, so a change to dspFftRealFwdSsse3 does
// not reach this one.
int32_t dspFftRealFwdSsse3Movbe(const double* src, double* dst, const DspFftRealState* state, uint8_t* work)
{
    return dspFftRealFwdSse2(src, dst, state, work);
}

int32_t dspFftRealInvSsse3Movbe(const double* src, double* dst, const DspFftRealState* state, uint8_t* work)
{
    return dspFftRealInvSse2(src, dst, state, work);
}

int32_t dspFftRealFwdInPlaceSsse3Movbe(double* data, const DspFftRealState* state, uint8_t* work)
{
    return dspFftRealFwdSsse3Movbe(data, data, state, work);
}

int32_t dspFftRealInvInPlaceSsse3Movbe(double* data, const DspFftRealState* state, uint8_t* work)
{
    return dspFftRealInvSsse3Movbe(data, data, state, work);
}

int32_t dspFftRealFwdSse41(const double* src, double* dst, const DspFftRealState* state, uint8_t* work)
{
    return dspFftRealFwdSse2(src, dst, state, work);
}

int32_t dspFftRealInvSse41(const double* src, double* dst, const DspFftRealState* state, uint8_t* work)
{
    return dspFftRealInvSse2(src, dst, state, work);
}

int32_t dspFftRealFwdInPlaceSse41(double* data, const DspFftRealState* state, uint8_t* work)
{
    return dspFftRealFwdSse41(data, data, state, work);
}

int32_t dspFftRealInvInPlaceSse41(double* data, const DspFftRealState* state, uint8_t* work)
{
    return dspFftRealInvSse41(data, data, state, work);
}

int32_t dspFftRealFwdAvx(const double* src, double* dst, const DspFftRealState* state, uint8_t* work)
{
    return dspFftRealFwdSse2(src, dst, state, work);
}

int32_t dspFftRealInvAvx(const double* src, double* dst, const DspFftRealState* state, uint8_t* work)
{
    return dspFftRealInvSse2(src, dst, state, work);
}

int32_t dspFftRealFwdInPlaceAvx(double* data, const DspFftRealState* state, uint8_t* work)
{
    return dspFftRealFwdAvx(data, data, state, work);
}

int32_t dspFftRealInvInPlaceAvx(double* data, const DspFftRealState* state, uint8_t* work)
{
    // Through dspFftRealInvAvx, dspFftRealInvSse2 receives data as both src and dst.
    return dspFftRealInvAvx(data, data, state, work);
}

} // namespace qor
