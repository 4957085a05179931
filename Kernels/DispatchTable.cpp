// The dispatched entry points: a constant table of one variant per operation and processor level.
#include "Kernels/Dispatch.h"

#include "Kernels/DspStatus.h"
#include "Kernels/FFT/DspComplexVector.h"
#include "Kernels/FFT/DspFftReal.h"
#include "Kernels/FFT/FftRealState.h"

namespace qor {

namespace {

// The variants of one level. Rows are initialised by position, so the field order must match
// kTable and the FFT row macros. The first three fields have the same signature, as do the two
// transforms; swapping such entries would still compile and run the wrong operation.
struct DispatchRow {
    DspMulComplexFn mulComplex;
    // Levels 0 to 4 add the two partial products to the accumulator one after the other, while
    // level 5 adds their finished sum, so the last bits of a result can depend on the level.
    DspAddProductComplexFn addProductComplex;
    DspMulPackedFn mulPacked;
    DspSqrComplexInPlaceFn sqrComplexInPlace;
    DspFftRealInPlaceFn fftRealFwdInPlace;
    DspFftRealInPlaceFn fftRealInvInPlace;
    DspFftRealGetSizeFn fftRealGetSize;
    DspFftRealInitFn fftRealInit;
};

// The real FFT rows: a state is read only by the transforms of the level whose initialisation
// built it, so a level takes its four real FFT entries together.
#define QOR_FFT_ROW_SSE2 dspFftRealFwdInPlaceSse2, dspFftRealInvInPlaceSse2, dspFftRealGetSizeSse2, dspFftRealInitSse2
#define QOR_FFT_ROW_SSSE3                                                                                              \
    dspFftRealFwdInPlaceSsse3, dspFftRealInvInPlaceSsse3, dspFftRealGetSizeSsse3, dspFftRealInitSsse3
// A state built at level 2 does not belong with these transforms, although the two levels differ
// only in MOVBE.
#define QOR_FFT_ROW_SSSE3_MOVBE                                                                                        \
    dspFftRealFwdInPlaceSsse3Movbe, dspFftRealInvInPlaceSsse3Movbe, dspFftRealGetSizeSsse3Movbe,                       \
        dspFftRealInitSsse3Movbe
#define QOR_FFT_ROW_SSE41                                                                                              \
    dspFftRealFwdInPlaceSse41, dspFftRealInvInPlaceSse41, dspFftRealGetSizeSse41, dspFftRealInitSse41
#define QOR_FFT_ROW_AVX dspFftRealFwdInPlaceAvx, dspFftRealInvInPlaceAvx, dspFftRealGetSizeAvx, dspFftRealInitAvx

// Level 3 prefers its own variants for the complex multiply and the FFT.
constexpr DispatchRow kTable[kDspLevelCount] = {
    {dspMulComplexSse2, dspAddProductComplexSse2, dspMulPackedSse2, dspSqrComplexInPlaceSse2, QOR_FFT_ROW_SSE2},
    {dspMulComplexSse2, dspAddProductComplexSse2, dspMulPackedSse2, dspSqrComplexInPlaceSse2, QOR_FFT_ROW_SSE2},
    {dspMulComplexSse2, dspAddProductComplexSsse3, dspMulPackedSsse3, dspSqrComplexInPlaceSsse3, QOR_FFT_ROW_SSSE3},
    {dspMulComplexSsse3Movbe, dspAddProductComplexSsse3, dspMulPackedSsse3, dspSqrComplexInPlaceSsse3,
     QOR_FFT_ROW_SSSE3_MOVBE},
    {dspMulComplexSse2, dspAddProductComplexSse41, dspMulPackedSse41, dspSqrComplexInPlaceSse41, QOR_FFT_ROW_SSE41},
    {dspMulComplexAvx, dspAddProductComplexAvx, dspMulPackedAvx, dspSqrComplexInPlaceAvx, QOR_FFT_ROW_AVX},
};

#undef QOR_FFT_ROW_SSE2
#undef QOR_FFT_ROW_SSSE3
#undef QOR_FFT_ROW_SSSE3_MOVBE
#undef QOR_FFT_ROW_SSE41
#undef QOR_FFT_ROW_AVX

// Needs no bounds check because every store to gLevel keeps it in 0 to 5. The level is read again
// on each call, so changing it between two calls sends them to different rows.
const DispatchRow& row()
{
    return kTable[dspGetCpuDispatchLevel()];
}

} // namespace

// Here len counts complex elements, two doubles each. The variants test pointers before the
// length, so a null pointer with length 0 returns kDspErrNull.
int32_t dspMulComplex(const double* src1, const double* src2, double* dst, int32_t len)
{
    return row().mulComplex(src1, src2, dst, len);
}

int32_t dspAddProductComplex(const double* src1, const double* src2, double* srcDst, int32_t len)
{
    return row().addProductComplex(src1, src2, srcDst, len);
}

// Here len counts doubles. With len 8, elements 0 and 1 are multiplied as separate reals and the
// pairs starting at 2, 4 and 6 as complex values; with len 7, only element 0 is real and the pairs
// start at 1, 3 and 5.
int32_t dspMulPacked(const double* src1, const double* src2, double* dst, int32_t len)
{
    return row().mulPacked(src1, src2, dst, len);
}

int32_t dspSqrComplexInPlace(double* srcDst, int32_t len)
{
    return row().sqrComplexInPlace(srcDst, len);
}

// The state must come from dspFftRealInit run at the level in force now; nothing here compares the
// two.
int32_t dspFftRealFwdInPlace(double* data, const DspFftRealState* state, uint8_t* work)
{
    return row().fftRealFwdInPlace(data, state, work);
}

int32_t dspFftRealInvInPlace(double* data, const DspFftRealState* state, uint8_t* work)
{
    return row().fftRealInvInPlace(data, state, work);
}

int32_t dspFftRealGetSize(int32_t order, int32_t flag, int32_t mode, int32_t* stateSize, int32_t* initSize,
                          int32_t* workSize)
{
    return row().fftRealGetSize(order, flag, mode, stateSize, initSize, workSize);
}

// Ties the new state to the current level. A test that forces a level must do so before this call,
// not between it and the transforms.
int32_t dspFftRealInit(DspFftRealState** state, int32_t order, int32_t flag, int32_t mode, uint8_t* stateMem,
                       uint8_t* initMem)
{
    return row().fftRealInit(state, order, flag, mode, stateMem, initMem);
}

} // namespace qor
