// Zero fills and copies of level 5 (AVX chosen per function, so the file needs no flags of its own).
#include "Kernels/FFT/FftMemory.h"

#include <emmintrin.h>
#include <immintrin.h>

#include "Kernels/FFT/FftCacheSize.h"
#include "Kernels/FFT/FftMemoryPrivate.h"

namespace qor {

using namespace fftmemory;

namespace {

// The last n & 15 bytes of a fill that went by the bits of n: 8-, 4-, 2- and 1-byte stores.
inline void zeroLowBits(Bytes p, int64_t n)
{
    // Only the low four bits of n are looked at, so callers may pass a count whose higher bits are
    // already dealt with. For n = 13 the stores are 8, 4 and 1 bytes.
    if (n & 8) {
        zero8(p);
        p += 8;
    }
    if (n & 4) {
        zero4(p);
        p += 4;
    }
    if (n & 2) {
        zero2(p);
        p += 2;
    }
    if (n & 1) {
        *p = 0;
    }
}

// Clears n & 255 bytes, one step per set bit from 128 down, so n must be below 256: 200 is cleared
// as 128 + 64 + 8.
__attribute__((target("avx"))) void zeroBitsAvx(Bytes p, int64_t n)
{
    const __m256i z = _mm256_setzero_si256();
    if (n & 128) {
        for (int i = 0; i < 128; i += 32) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + i), z);
        }
        p += 128;
    }
    if (n & 64) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), z);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + 32), z);
        p += 64;
    }
    if (n & 32) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), z);
        p += 32;
    }
    if (n & 16) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm_setzero_si128());
        p += 16;
    }
    zeroLowBits(p, n);
}

// Goes by size: below 256 bytes by the bits of n, below 32768 upwards in 256-byte blocks, and from
// there downwards from the end. The second limit is compared with the count left after alignment.
__attribute__((target("avx"))) void zeroFillAvx(Bytes p, int64_t n)
{
    if (n < 256) {
        zeroBitsAvx(p, n);
        return;
    }
    const __m256i z = _mm256_setzero_si256();
    const int64_t misalign = static_cast<int64_t>(addr(p) & 31);
    if (misalign != 0) {
        // One unaligned store covers the head, then p moves to the next 32-byte boundary. With
        // misalign = 20 it advances 12 bytes and the other 20 are cleared twice. The count of at
        // least 256 keeps this store inside the block.
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), z);
        p += 32 - misalign;
        n -= 32 - misalign;
    }
    if (n < 32768) {
        for (; n >= 256; n -= 256, p += 256) {
            for (int i = 224; i >= 0; i -= 32) {
                _mm256_store_si256(reinterpret_cast<__m256i*>(p + i), z);
            }
        }
        zeroBitsAvx(p, n);
        return;
    }
    // The last 64 bytes are cleared while n still marks the true end; only then is n rounded down.
    // For n = 32800 the stores cover 32736 to 32799 and the loop starts at i = 32704.
    if (n % 64 != 0) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + n - 64), z);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + n - 32), z);
        n &= ~int64_t{63};
    }
    const __m128i z16 = _mm_setzero_si128();
    for (int64_t i = n - 64; i >= 0; i -= 64) {
        storeAligned16(p + i + 48, z16);
        storeAligned16(p + i + 32, z16);
        storeAligned16(p + i + 16, z16);
        storeAligned16(p + i, z16);
    }
}

__attribute__((target("avx"))) void zeroFillLargeAvx(Bytes p, int64_t n)
{
    // The cache size is asked for only above the threshold; 0 stands for both a small block and an
    // unknown size, and leads to the ordinary fill.
    const int64_t cache = n > kZeroLargeAbove ? dspKnownCacheSize() : 0;
    if (cache <= 0 || n <= cache) {
        zeroFillAvx(p, n);
        return;
    }
    const __m256i z = _mm256_setzero_si256();
    // Alignment is to 64 here, so that the loop streams whole cache lines; streaming stores also
    // fault on an address that is not aligned to their width.
    const int64_t misalign = static_cast<int64_t>(addr(p) & 63);
    if (misalign != 0) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), z);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + 32), z);
        p += 64 - misalign;
        n -= 64 - misalign;
    }
    for (; n >= 64; n -= 64, p += 64) {
        _mm256_stream_si256(reinterpret_cast<__m256i*>(p), z);
        _mm256_stream_si256(reinterpret_cast<__m256i*>(p + 32), z);
    }
    if (n & 32) {
        _mm256_stream_si256(reinterpret_cast<__m256i*>(p), z);
        p += 32;
    }
    if (n & 16) {
        stream16(p, _mm_setzero_si128());
        p += 16;
    }
    zeroLowBits(p, n);
    // Streaming stores are weakly ordered. Without the fence another thread could see a later flag
    // store before the zeros.
    _mm_sfence();
}

__attribute__((target("avx"))) inline __m256i load32(ConstBytes s)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s));
}
__attribute__((target("avx"))) inline void store32(Bytes d, __m256i v)
{
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), v);
}

__attribute__((target("avx"))) void copyBitsAvx(ConstBytes s, Bytes d, int64_t n)
{
    if (n & 128) {
        for (int i = 0; i < 128; i += 32) {
            store32(d + i, load32(s + i));
        }
        s += 128;
        d += 128;
    }
    if (n & 64) {
        store32(d, load32(s));
        store32(d + 32, load32(s + 32));
        s += 64;
        d += 64;
    }
    if (n & 32) {
        store32(d, load32(s));
        s += 32;
        d += 32;
    }
    // The mask leaves only the bytes that the steps above have not copied.
    copyPieces(s, d, n & 31);
}

__attribute__((target("avx"))) void copyAvx(ConstBytes s, Bytes d, int64_t n)
{
    if (n < 256) {
        copyBitsAvx(s, d, n);
        return;
    }
    // Only the destination is aligned. The source moves by the same amount, so its alignment must
    // be tested after this step.
    const int64_t misalign = static_cast<int64_t>(addr(d) & 31);
    if (misalign != 0) {
        store32(d, load32(s));
        s += 32 - misalign;
        d += 32 - misalign;
        n -= 32 - misalign;
    }
    if (n >= 16384) {
        // The tail is copied before n is rounded down: n = 20000 copies 19936 to 19999 here and
        // leaves 19968 for the loop.
        if (n % 64 != 0) {
            store32(d + n - 64, load32(s + n - 64));
            store32(d + n - 32, load32(s + n - 32));
            n &= ~int64_t{63};
        }
        // Both offsets below are multiples of 16, so one test of s holds for every load in the
        // loop.
        const bool aligned = (addr(s) & 31) == 0;
        for (int64_t i = n - 64; i >= 0; i -= 64) {
            for (int j = 48; j >= 0; j -= 16) {
                storeAligned16(d + i + j, aligned ? loadAligned16(s + i + j) : load16(s + i + j));
            }
        }
        return;
    }
    // Either loop leaves fewer than 256 bytes, as copyBitsAvx needs.
    if ((addr(s) & 15) == 0) {
        const bool aligned = (addr(s) & 31) == 0;
        for (; n >= 256; n -= 256, s += 256, d += 256) {
            for (int i = 0; i < 256; i += 32) {
                const __m256i v = aligned ? _mm256_load_si256(reinterpret_cast<const __m256i*>(s + i)) : load32(s + i);
                _mm256_store_si256(reinterpret_cast<__m256i*>(d + i), v);
            }
        }
    } else {
        for (; n >= 64; n -= 64, s += 64, d += 64) {
            for (int i = 0; i < 64; i += 16) {
                storeAligned16(d + i, load16(s + i));
            }
        }
    }
    copyBitsAvx(s, d, n);
}

__attribute__((target("avx"))) void copyBlockAvx(ConstBytes s, Bytes d, int64_t n)
{
    const int64_t cache = n > kCopyLargeAbove ? dspKnownCacheSize() : 0;
    if (cache <= 0 || n <= cache) {
        copyAvx(s, d, n);
        return;
    }
    // With misalign = 48 the head copies 64 bytes but advances 16, and the loop copies the other
    // 48 again. This is harmless only because source and destination do not overlap.
    const int64_t misalign = static_cast<int64_t>(addr(d) & 63);
    if (misalign != 0) {
        store32(d, load32(s));
        store32(d + 32, load32(s + 32));
        s += 64 - misalign;
        d += 64 - misalign;
        n -= 64 - misalign;
    }
    for (; n >= 64; n -= 64, s += 64, d += 64) {
        _mm256_stream_si256(reinterpret_cast<__m256i*>(d), load32(s));
        _mm256_stream_si256(reinterpret_cast<__m256i*>(d + 32), load32(s + 32));
    }
    // The loop leaves d on a 64-byte boundary, so the 32-byte and then the 16-byte streaming store
    // are still aligned.
    if (n & 32) {
        _mm256_stream_si256(reinterpret_cast<__m256i*>(d), load32(s));
        s += 32;
        d += 32;
    }
    if (n & 16) {
        stream16(d, load16(s));
        s += 16;
        d += 16;
    }
    copyPieces(s, d, n & 15);
    // Orders the streamed bytes before later stores; the early return through copyAvx streams
    // nothing and needs no fence.
    _mm_sfence();
}

} // namespace

void* dspZeroFillAvx(void* dst, int64_t nbytes)
{
    zeroFillAvx(static_cast<Bytes>(dst), nbytes);
    return dst;
}

void* dspZeroFillLarge(void* dst, int64_t nbytes)
{
    zeroFillLargeAvx(static_cast<Bytes>(dst), nbytes);
    return dst;
}

void* dspCopyAvx(const void* src, void* dst, int64_t nbytes)
{
    copyAvx(static_cast<ConstBytes>(src), static_cast<Bytes>(dst), nbytes);
    return dst;
}

void* dspCopyBlockAvx(const void* src, void* dst, int64_t nbytes)
{
    copyBlockAvx(static_cast<ConstBytes>(src), static_cast<Bytes>(dst), nbytes);
    return dst;
}

} // namespace qor
