// Zero fill and block copies of levels 0 to 4.
#include "Kernels/FFT/FftMemory.h"

#include <emmintrin.h>
#include <immintrin.h>

#include <cstring>

#include "Kernels/CpuFeatures.h"
#include "Kernels/FFT/FftCacheSize.h"
#include "Kernels/FFT/FftMemoryPrivate.h"

namespace qor {

using namespace fftmemory;

namespace {

// Tail of 1 to 15 bytes with overlapping stores.
void zeroTail(Bytes p, int64_t t)
{
    if (t >= 8) {
        if (t > 8) {
            zero8(p);
        }
        zero8(p + t - 8);
        return;
    }
    if (t >= 4) {
        if (t > 4) {
            zero4(p);
        }
        zero4(p + t - 4);
        return;
    }
    for (int64_t i = 0; i < t; ++i) {
        p[i] = 0;
    }
}

// Reads one byte every `step` bytes of [s, s + n) so the block is in the cache before it is copied.
void warm(ConstBytes s, int64_t n, int64_t step, bool downwards)
{
    volatile uint8_t sink = 0;
    if (downwards) {
        for (int64_t i = n - 1; i >= 0; i -= step) {
            sink = s[i];
        }
    } else {
        for (int64_t i = 0; i < n; i += step) {
            sink = s[i];
        }
    }
    (void)sink;
}

constexpr int64_t kWarmChunk = 262144;

// Non-temporal copy of n bytes to a 16-byte-aligned d: unaligned loads, streaming stores, warming
// every `step` bytes of each 256 KB chunk first (step 0: no warming), store fence, then the tail.
void copyNonTemporal16(ConstBytes s, Bytes d, int64_t n, int64_t step)
{
    while (n >= 16) {
        int64_t chunk = n >= kWarmChunk ? kWarmChunk : (n & ~int64_t{15});
        if (step > 0) {
            warm(s, chunk, step, chunk < kWarmChunk);
        }
        for (int64_t i = 0; i < chunk; i += 16) {
            stream16(d + i, load16(s + i));
        }
        s += chunk;
        d += chunk;
        n -= chunk;
    }
    _mm_sfence();
    copyPieces(s, d, n);
}

// ---------------------------------------------------------------------------------------------
// Zero fill of levels 0 to 4

constexpr int64_t kZeroCacheCheckAbove = 524288;

void zeroFill16(Bytes p, int64_t r)
{
    if (r < 16) {
        zeroTail(p, r);
        return;
    }
    const int64_t misalign = static_cast<int64_t>(addr(p) & 15);
    if (misalign != 0) {
        const int64_t k = 16 - misalign; // 1-, 2-, 4- and 8-byte stores by the bits of k
        if (k & 1) {
            *p = 0;
            p += 1;
        }
        if (k & 2) {
            zero2(p);
            p += 2;
        }
        if (k & 4) {
            zero4(p);
            p += 4;
        }
        if (k & 8) {
            zero8(p);
            p += 8;
        }
        r -= k;
        if (r == 0) {
            return;
        }
    }
    const __m128i z = _mm_setzero_si128();
    if (r > kZeroCacheCheckAbove) {
        const int64_t cache = dspInlineCacheSize();
        if (cache > 0 && r >= cache) {
            for (; r >= 16; r -= 16, p += 16) {
                stream16(p, z);
            }
            _mm_sfence();
            if (r > 0) {
                zeroTail(p, r);
            }
            return;
        }
    }
    for (; r >= 64; r -= 64, p += 64) {
        storeAligned16(p, z);
        storeAligned16(p + 16, z);
        storeAligned16(p + 32, z);
        storeAligned16(p + 48, z);
    }
    for (; r >= 16; r -= 16, p += 16) {
        storeAligned16(p, z);
    }
    if (r > 0) {
        zeroTail(p, r);
    }
}

// ---------------------------------------------------------------------------------------------
// Block copies of levels 0 to 4

// Copies the first 16 bytes unaligned and advances both pointers so that d is 16-byte aligned.
void alignDestination16(ConstBytes& s, Bytes& d, int64_t& n)
{
    const int64_t misalign = static_cast<int64_t>(addr(d) & 15);
    if (misalign == 0) {
        return;
    }
    store16(d, load16(s));
    s += 16 - misalign;
    d += 16 - misalign;
    n -= 16 - misalign;
}

void copyRounds64(ConstBytes& s, Bytes& d, int64_t& n, bool alignedLoads)
{
    for (; n >= 64; n -= 64, s += 64, d += 64) {
        for (int i = 0; i < 64; i += 16) {
            storeAligned16(d + i, alignedLoads ? loadAligned16(s + i) : load16(s + i));
        }
    }
}

void copyBlockSse2(ConstBytes s, Bytes d, int64_t n)
{
    if (n <= 0) {
        return;
    }
    if (n >= 64) {
        alignDestination16(s, d, n);
        if (n >= 524288) {
            const int64_t cache = dspInlineCacheSize();
            int64_t cores = 1;
            if (cache > 0 && dspCpuidMaxLeaf() >= 4) {
                cores = int64_t{dspCpuid(4, 0).eax >> 26} + 1;
            }
            if (cache > 0 && n >= (cache / cores) / 2) {
                copyNonTemporal16(s, d, n, 128);
                return;
            }
        }
        copyRounds64(s, d, n, (addr(s) & 15) == 0);
    }
    for (; n >= 8; n -= 8, s += 8, d += 8) {
        std::memcpy(d, s, 8);
    }
    for (; n > 0; --n) {
        *d++ = *s++;
    }
}

// Aligned loads merged by a byte shift: s is `Shift` bytes past a 16-byte boundary, d is aligned.
// Stops while a whole further aligned block of the source remains, so no load leaves the source.
template <int Shift>
__attribute__((target("ssse3"))) void copyMergedSsse3(ConstBytes& s, Bytes& d, int64_t& n)
{
    ConstBytes base = s - Shift;
    __m128i previous = loadAligned16(base);
    for (; n >= 64 + 16; n -= 64, s += 64, d += 64, base += 64) {
        const __m128i a = loadAligned16(base + 16);
        const __m128i b = loadAligned16(base + 32);
        const __m128i c = loadAligned16(base + 48);
        const __m128i e = loadAligned16(base + 64);
        storeAligned16(d, _mm_alignr_epi8(a, previous, Shift));
        storeAligned16(d + 16, _mm_alignr_epi8(b, a, Shift));
        storeAligned16(d + 32, _mm_alignr_epi8(c, b, Shift));
        storeAligned16(d + 48, _mm_alignr_epi8(e, c, Shift));
        previous = e;
    }
}

// Page-offset rule of the SSSE3 and SSE4.1 copies (both pointers 16-byte aligned).
bool copiesForwards(ConstBytes s, Bytes d)
{
    const int64_t delta = static_cast<int64_t>(addr(s) & 4095) - static_cast<int64_t>(addr(d) & 4095);
    return (delta > 0 && delta <= 160) || delta < -3936;
}

__attribute__((target("ssse3"))) void copyBlockSsse3(ConstBytes s, Bytes d, int64_t n)
{
    if (n <= 0) {
        return;
    }
    if (n < 64) {
        copyPieces(s, d, n);
        return;
    }
    alignDestination16(s, d, n);
    if (n >= 1048576) {
        const int64_t cache = dspInlineCacheSize();
        if (cache > 0 && n >= cache / 2) {
            copyNonTemporal16(s, d, n, 64);
            return;
        }
    }
    const uintptr_t sourceOffset = addr(s) & 15;
    if (sourceOffset == 0) {
        if (copiesForwards(s, d)) {
            copyRounds64(s, d, n, true);
            copyPieces(s, d, n);
            return;
        }
        // Backwards: the pieces below 64 bytes at the end first, then rounds from the end down.
        int64_t end = n;
        for (int64_t piece = 1; piece <= 32; piece *= 2) {
            if (n & piece) {
                end -= piece;
                std::memcpy(d + end, s + end, static_cast<size_t>(piece));
            }
        }
        for (int64_t i = end - 64; i >= 0; i -= 64) {
            for (int j = 48; j >= 0; j -= 16) {
                storeAligned16(d + i + j, loadAligned16(s + i + j));
            }
        }
        return;
    }
    switch (sourceOffset) {
    case 4:
        copyMergedSsse3<4>(s, d, n);
        break;
    case 8:
        copyMergedSsse3<8>(s, d, n);
        break;
    case 12:
        copyMergedSsse3<12>(s, d, n);
        break;
    default:
        break;
    }
    copyRounds64(s, d, n, false);
    copyPieces(s, d, n);
}

void copyBlockSsse3Movbe(ConstBytes s, Bytes d, int64_t n)
{
    if (n <= 0) {
        return;
    }
    if (n >= 16) {
        // Align the destination by the bits of its address: 1, 2, 4 and 8 bytes.
        for (int64_t piece = 1; piece <= 8; piece *= 2) {
            if (addr(d) & static_cast<uintptr_t>(piece)) {
                std::memcpy(d, s, static_cast<size_t>(piece));
                s += piece;
                d += piece;
                n -= piece;
            }
        }
        if (n > 131072 && n >= 128) {
            const int64_t cache = dspInlineCacheSize();
            if (cache > 0 && n > cache / 2) {
                copyNonTemporal16(s, d, n, 0);
                return;
            }
        }
        const bool alignedLoads = (addr(s) & 15) == 0;
        for (; n >= 128; n -= 128, s += 128, d += 128) {
            for (int i = 0; i < 128; i += 16) {
                __m128i v;
                if (alignedLoads) {
                    v = loadAligned16(s + i);
                } else {
                    uint64_t low = 0;
                    uint64_t high = 0;
                    std::memcpy(&low, s + i, 8);
                    std::memcpy(&high, s + i + 8, 8);
                    v = _mm_set_epi64x(static_cast<long long>(high), static_cast<long long>(low));
                }
                storeAligned16(d + i, v);
            }
        }
    }
    copyPieces(s, d, n);
}

} // namespace

void* dspZeroSse2(void* dst, int64_t nbytes)
{
    zeroFill16(static_cast<Bytes>(dst), nbytes);
    return dst;
}

void* dspZeroFill(void* dst, int64_t nbytes)
{
    return dspZeroSse2(dst, nbytes);
}

void* dspCopyBlockSse2(const void* src, void* dst, int64_t nbytes)
{
    copyBlockSse2(static_cast<ConstBytes>(src), static_cast<Bytes>(dst), nbytes);
    return dst;
}

void* dspCopyBlockSsse3(const void* src, void* dst, int64_t nbytes)
{
    copyBlockSsse3(static_cast<ConstBytes>(src), static_cast<Bytes>(dst), nbytes);
    return dst;
}

void* dspCopyBlockSsse3Movbe(const void* src, void* dst, int64_t nbytes)
{
    copyBlockSsse3Movbe(static_cast<ConstBytes>(src), static_cast<Bytes>(dst), nbytes);
    return dst;
}

void* dspCopyBlockSse41(const void* src, void* dst, int64_t nbytes)
{
    return dspCopyBlockSsse3(src, dst, nbytes);
}

} // namespace qor
