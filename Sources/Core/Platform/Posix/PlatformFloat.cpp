#include "Core/Platform/PlatformFloat.h"

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#endif

// The SSE control register (MXCSR) read and written through the run time's control-word encoding,
// which is what the Win32 side controls for SSE code as well.
namespace qor::platform {

#if defined(__x86_64__) || defined(__i386__)

namespace {

// Control-word exception bit -> MXCSR mask bit.
struct ExceptionBit {
    uint32_t word;
    uint32_t mxcsr;
};
constexpr ExceptionBit kExceptionBits[] = {
    {0x10, 1u << 7},  // invalid
    {0x08, 1u << 9},  // division by zero
    {0x04, 1u << 10}, // overflow
    {0x02, 1u << 11}, // underflow
    {0x01, 1u << 12}, // inexact
};
constexpr uint32_t kDenormalMaskWord = 0x80000;
constexpr uint32_t kRoundingWord = 0x300;
constexpr int kRoundingShift = 13;

uint32_t toWord(uint32_t mxcsr)
{
    uint32_t word = kDenormalMaskWord; // left alone, reported as masked as on 64-bit Windows
    for (const auto& bit : kExceptionBits) {
        if (mxcsr & bit.mxcsr)
            word |= bit.word;
    }
    // MXCSR rounding: 0 nearest, 1 down, 2 up, 3 towards zero; the word uses the same order.
    word |= ((mxcsr >> kRoundingShift) & 3u) << 8;
    return word;
}

} // namespace

uint32_t controlFloatingPoint(uint32_t newWord, uint32_t mask)
{
    uint32_t mxcsr = _mm_getcsr();
    for (const auto& bit : kExceptionBits) {
        if (!(mask & bit.word))
            continue;
        mxcsr = (newWord & bit.word) ? (mxcsr | bit.mxcsr) : (mxcsr & ~bit.mxcsr);
    }
    if (mask & kRoundingWord) {
        mxcsr &= ~(3u << kRoundingShift);
        mxcsr |= ((newWord & kRoundingWord) >> 8) << kRoundingShift;
    }
    _mm_setcsr(mxcsr);
    return toWord(mxcsr);
}

#else

uint32_t controlFloatingPoint(uint32_t, uint32_t)
{
    return 0x8001F; // no SSE register to control: report the guard's own setting
}

#endif

} // namespace qor::platform
