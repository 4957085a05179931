/*
 * Picks the zero fill or block copy that belongs to a processor level and offers argument-checked
 * entries over that choice. Each checked entry fixes its level and goes through one of three
 * internal helpers, which test pointers before counts and then call the dispatcher for fills or
 * for copies. The dispatchers test nothing themselves. The helpers drop the pointer the chosen
 * routine returns and report a status instead. No state is kept here.
 */
#include "Kernels/FFT/FftMemory.h"

#include "Kernels/DspStatus.h"
#include "Kernels/FFT/FftMemoryPrivate.h"

namespace qor {

using namespace fftmemory;

void* dspZeroFillForLevel(int32_t level, void* dst, int64_t nbytes)
{
    if (level == kDspLevelAvx) {
        // The large fill tests the same threshold again and falls back to dspZeroFillAvx when the
        // cache size is unknown or not exceeded, so this comparison only spares smaller blocks the
        // detour.
        return nbytes > kZeroLargeAbove ? dspZeroFillLarge(dst, nbytes) : dspZeroFillAvx(dst, nbytes);
    }
    return level <= kDspLevelSse3 ? dspZeroSse2(dst, nbytes) : dspZeroFill(dst, nbytes);
}

void* dspCopyBlockForLevel(int32_t level, const void* src, void* dst, int64_t nbytes)
{
    switch (level) {
    case kDspLevelSsse3:
        return dspCopyBlockSsse3(src, dst, nbytes);
    case kDspLevelSsse3Movbe:
        return dspCopyBlockSsse3Movbe(src, dst, nbytes);
    case kDspLevelSse41:
        return dspCopyBlockSse41(src, dst, nbytes);
    case kDspLevelAvx:
        return nbytes > kCopyLargeAbove ? dspCopyBlockAvx(src, dst, nbytes) : dspCopyAvx(src, dst, nbytes);
    // Takes the SSE2 and SSE3 levels, and also a level value that has no case above.
    default:
        return dspCopyBlockSse2(src, dst, nbytes);
    }
}

namespace {

int32_t zeroVecAt(int32_t level, double* data, int32_t n)
{
    // A null pointer wins over a bad count: null with n = 0 gives kDspErrNull.
    if (data == nullptr) {
        return kDspErrNull;
    }
    if (n < 1) {
        return kDspErrLength;
    }
    dspZeroFillForLevel(level, data, int64_t{8} * n); // 64-bit: 8 * n exceeds int32 from 2^28 doubles
    return kDspOk;
}

int32_t copyBytesAt(int32_t level, const void* src, void* dst, int32_t nbytes)
{
    if (src == nullptr || dst == nullptr) {
        return kDspErrNull;
    }
    if (nbytes < 1) {
        return kDspErrLength;
    }
    dspCopyBlockForLevel(level, src, dst, nbytes);
    return kDspOk;
}

int32_t zeroBytesAt(int32_t level, uint8_t* dst, int32_t len)
{
    if (dst == nullptr) {
        return kDspErrNull;
    }
    if (len < 1) {
        return kDspErrLength;
    }
    dspZeroFillForLevel(level, dst, len);
    return kDspOk;
}

} // namespace

int32_t dspZeroVec(double* data, int32_t n)
{
    return zeroVecAt(kDspLevelSse2, data, n);
}
int32_t dspZeroVecSsse3(double* data, int32_t n)
{
    return zeroVecAt(kDspLevelSsse3, data, n);
}
int32_t dspZeroVecSsse3Movbe(double* data, int32_t n)
{
    return zeroVecAt(kDspLevelSsse3Movbe, data, n);
}
int32_t dspZeroVecSse41(double* data, int32_t n)
{
    return zeroVecAt(kDspLevelSse41, data, n);
}
// Nothing on this path tests the processor, so the caller must already know that AVX is usable.
int32_t dspZeroVecAvx(double* data, int32_t n)
{
    return zeroVecAt(kDspLevelAvx, data, n);
}

int32_t dspCopyBytes(const void* src, void* dst, int32_t nbytes)
{
    return copyBytesAt(kDspLevelSse2, src, dst, nbytes);
}
int32_t dspCopyBytesSsse3(const void* src, void* dst, int32_t nbytes)
{
    return copyBytesAt(kDspLevelSsse3, src, dst, nbytes);
}
int32_t dspCopyBytesSsse3Movbe(const void* src, void* dst, int32_t nbytes)
{
    return copyBytesAt(kDspLevelSsse3Movbe, src, dst, nbytes);
}
int32_t dspCopyBytesSse41(const void* src, void* dst, int32_t nbytes)
{
    return copyBytesAt(kDspLevelSse41, src, dst, nbytes);
}
int32_t dspCopyBytesAvx(const void* src, void* dst, int32_t nbytes)
{
    return copyBytesAt(kDspLevelAvx, src, dst, nbytes);
}

int32_t dspZeroBytesSse2(uint8_t* dst, int32_t len)
{
    return zeroBytesAt(kDspLevelSse2, dst, len);
}
int32_t dspZeroBytesSsse3(uint8_t* dst, int32_t len)
{
    return zeroBytesAt(kDspLevelSsse3, dst, len);
}
int32_t dspZeroBytesSsse3Movbe(uint8_t* dst, int32_t len)
{
    return zeroBytesAt(kDspLevelSsse3Movbe, dst, len);
}
int32_t dspZeroBytesSse41(uint8_t* dst, int32_t len)
{
    return zeroBytesAt(kDspLevelSse41, dst, len);
}
int32_t dspZeroBytesAvx(uint8_t* dst, int32_t len)
{
    return zeroBytesAt(kDspLevelAvx, dst, len);
}

} // namespace qor
