#include "Kernels/FFT/FftMemory.h"

#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <emmintrin.h>
#include <immintrin.h>

#include "Kernels/CpuFeatures.h"
#include "Kernels/DspStatus.h"

namespace qor {

DspMemoryHooks dspMemoryHooks = {&std::malloc, &std::calloc, &std::realloc, &std::free};

namespace {

using Bytes = uint8_t*;
using ConstBytes = const uint8_t*;

// ---------------------------------------------------------------------------------------------
// Cache sizes

// The entries of the descriptor table from 512 KB up, each size coded in one byte: high nibble a
// multiplier m, low nibble an exponent e, size = m * 2^(e + 18).
struct InlineCacheEntry {
    uint8_t descriptor;
    uint8_t code;
};

constexpr uint8_t encodeCacheSize(int64_t size)
{
    for (int e = 0; e < 16; ++e) {
        const int64_t unit = int64_t{1} << (e + 18);
        if (size % unit == 0 && size / unit < 16) {
            return static_cast<uint8_t>(((size / unit) << 4) | e);
        }
    }
    return 0;
}

constexpr int64_t decodeCacheSize(uint8_t code)
{
    return int64_t{code >> 4} << ((code & 0xF) + 18);
}

constexpr int countInlineEntries()
{
    int count = 0;
    for (const DspCacheDescriptor& d : dspCacheDescriptorTable) {
        count += d.size >= 524288 ? 1 : 0;
    }
    return count;
}
constexpr int kInlineEntryCount = countInlineEntries();

// The entries of dspCacheDescriptorTable from its first entry (largest size) down to 512 KB.
constexpr auto makeInlineTable()
{
    struct Table {
        InlineCacheEntry e[kInlineEntryCount];
    } t{};
    for (int i = 0; i < kInlineEntryCount; ++i) {
        t.e[i] = {static_cast<uint8_t>(dspCacheDescriptorTable[i].descriptor),
                  encodeCacheSize(dspCacheDescriptorTable[i].size)};
    }
    return t;
}

constexpr auto kInlineTable = makeInlineTable();
static_assert(kInlineEntryCount == 43);
static_assert(decodeCacheSize(kInlineTable.e[0].code) == 25165824);
static_assert(decodeCacheSize(encodeCacheSize(3145728)) == 3145728);
static_assert(decodeCacheSize(encodeCacheSize(524288)) == 524288);

bool isGenuineIntel(const DspCpuidRegs& leaf0)
{
    return leaf0.ebx == 0x756E6547 && leaf0.edx == 0x49656E69 && leaf0.ecx == 0x6C65746E;
}

// The largest cache of the leaf-2 descriptors that the inline table knows, or 0. Decoded afresh on
// every call (the fills and copies of levels 0 to 4 keep nothing).
int64_t inlineCacheSize()
{
    if (!isGenuineIntel(dspCpuid(0, 0))) {
        return 0;
    }
    const DspCpuidRegs r = dspCpuid(2, 0);
    if ((r.eax & 0xFF) != 1) {
        return 0;
    }
    const uint32_t regs[4] = {r.eax, r.ebx, r.ecx, r.edx};
    for (const InlineCacheEntry& e : kInlineTable.e) {
        for (int i = 0; i < 4; ++i) {
            if (regs[i] & 0x80000000u) {
                continue;
            }
            for (int b = (i == 0) ? 1 : 0; b < 4; ++b) {
                if (static_cast<uint8_t>(regs[i] >> (8 * b)) == e.descriptor) {
                    return decodeCacheSize(e.code);
                }
            }
        }
    }
    return 0;
}

std::atomic<int32_t> gCacheStatus{1}; // 1: not yet queried
std::atomic<int32_t> gCacheSize{0};

void queryMaxCacheSize(int32_t* size, int32_t* status)
{
    *size = 0;
    if (!dspCpuidAvailable() || dspCpuidMaxLeaf() < 2 || !dspIsGenuineIntel()) {
        *status = kDspWarnCpuUnknown;
        return;
    }
    if (dspCpuidMaxLeaf() < 4) {
        const int32_t s = dspCacheSizeFromDescriptors(dspCacheDescriptorTable);
        *size = s >= 0 ? s : 0;
        *status = s >= 0 ? kDspOk : kDspWarnNoCacheSize;
        return;
    }
    int64_t largest = 0;
    for (uint32_t sub = 0; sub < 32; ++sub) {
        const DspCpuidRegs r = dspCpuid(4, sub);
        const uint32_t type = r.eax & 0x1F;
        if (type == 0) {
            break;
        }
        if (type == 2) {
            continue; // instruction cache
        }
        // ways * partitions * line size * sets; 64-bit so an absurd report cannot wrap.
        const int64_t bytes = int64_t{((r.ebx >> 22) & 0x3FF) + 1} * int64_t{((r.ebx >> 12) & 0x3FF) + 1} *
                              int64_t{(r.ebx & 0xFFF) + 1} * (int64_t{r.ecx} + 1);
        if (bytes > largest) {
            largest = bytes;
        }
    }
    if (largest > INT32_MAX) {
        largest = INT32_MAX;
    }
    *size = static_cast<int32_t>(largest);
    *status = largest > 0 ? kDspOk : kDspWarnNoCacheSize;
}

// The kept cache size when known, else 0.
int64_t knownCacheSize()
{
    int32_t size = 0;
    return (dspGetMaxCacheSize(&size) == kDspOk && size > 0) ? size : 0;
}

// ---------------------------------------------------------------------------------------------
// Small stores and moves (memcpy of a constant size compiles to one store or move)

const uint8_t kZeros[64] = {};

inline void zero8(Bytes p)
{
    std::memcpy(p, kZeros, 8);
}
inline void zero4(Bytes p)
{
    std::memcpy(p, kZeros, 4);
}
inline void zero2(Bytes p)
{
    std::memcpy(p, kZeros, 2);
}

// The last n & 15 bytes of a fill that went by the bits of n: 8-, 4-, 2- and 1-byte stores.
inline void zeroLowBits(Bytes p, int64_t n)
{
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

// Copies t bytes (below 2 * piece) in descending power-of-two pieces from 64 bytes down.
void copyPieces(ConstBytes s, Bytes d, int64_t t)
{
    for (int64_t piece = 64; piece >= 1; piece /= 2) {
        if (t & piece) {
            std::memcpy(d, s, static_cast<size_t>(piece));
            s += piece;
            d += piece;
        }
    }
}

inline __m128i load16(ConstBytes s)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
}
inline __m128i loadAligned16(ConstBytes s)
{
    return _mm_load_si128(reinterpret_cast<const __m128i*>(s));
}
inline void store16(Bytes d, __m128i v)
{
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), v);
}
inline void storeAligned16(Bytes d, __m128i v)
{
    _mm_store_si128(reinterpret_cast<__m128i*>(d), v);
}
inline void stream16(Bytes d, __m128i v)
{
    _mm_stream_si128(reinterpret_cast<__m128i*>(d), v);
}

inline uintptr_t addr(const void* p)
{
    return reinterpret_cast<uintptr_t>(p);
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
        const int64_t cache = inlineCacheSize();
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
// Level-5 fills and copies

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

__attribute__((target("avx"))) void zeroFillAvx(Bytes p, int64_t n)
{
    if (n < 256) {
        zeroBitsAvx(p, n);
        return;
    }
    const __m256i z = _mm256_setzero_si256();
    const int64_t misalign = static_cast<int64_t>(addr(p) & 31);
    if (misalign != 0) {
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

constexpr int64_t kZeroLargeAbove = 2097152;
constexpr int64_t kCopyLargeAbove = 1048576;

__attribute__((target("avx"))) void zeroFillLargeAvx(Bytes p, int64_t n)
{
    const int64_t cache = n > kZeroLargeAbove ? knownCacheSize() : 0;
    if (cache <= 0 || n <= cache) {
        zeroFillAvx(p, n);
        return;
    }
    const __m256i z = _mm256_setzero_si256();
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
    copyPieces(s, d, n & 31);
}

__attribute__((target("avx"))) void copyAvx(ConstBytes s, Bytes d, int64_t n)
{
    if (n < 256) {
        copyBitsAvx(s, d, n);
        return;
    }
    const int64_t misalign = static_cast<int64_t>(addr(d) & 31);
    if (misalign != 0) {
        store32(d, load32(s));
        s += 32 - misalign;
        d += 32 - misalign;
        n -= 32 - misalign;
    }
    if (n >= 16384) {
        if (n % 64 != 0) {
            store32(d + n - 64, load32(s + n - 64));
            store32(d + n - 32, load32(s + n - 32));
            n &= ~int64_t{63};
        }
        const bool aligned = (addr(s) & 31) == 0;
        for (int64_t i = n - 64; i >= 0; i -= 64) {
            for (int j = 48; j >= 0; j -= 16) {
                storeAligned16(d + i + j, aligned ? loadAligned16(s + i + j) : load16(s + i + j));
            }
        }
        return;
    }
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
    const int64_t cache = n > kCopyLargeAbove ? knownCacheSize() : 0;
    if (cache <= 0 || n <= cache) {
        copyAvx(s, d, n);
        return;
    }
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
    _mm_sfence();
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
            const int64_t cache = inlineCacheSize();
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
        const int64_t cache = inlineCacheSize();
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
            const int64_t cache = inlineCacheSize();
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

// -----------------------------------------------------------------------------------------------

void* dspAlignedAlloc(int32_t n)
{
    if (n < 1) {
        return nullptr;
    }
    auto* p = static_cast<uint8_t*>(dspMemoryHooks.allocate(static_cast<size_t>(n) + 40));
    if (p == nullptr) {
        return nullptr;
    }
    auto* a = reinterpret_cast<uint8_t*>((addr(p) + 39) & ~uintptr_t{31});
    std::memcpy(a - 8, &p, sizeof p);
    return a;
}

void dspAlignedFree(void* block)
{
    if (block == nullptr) {
        return;
    }
    void* p = nullptr;
    std::memcpy(&p, static_cast<uint8_t*>(block) - 8, sizeof p);
    dspMemoryHooks.release(p);
}

int32_t dspGetMaxCacheSize(int32_t* size)
{
    if (size == nullptr) {
        return kDspErrNull;
    }
    const int32_t status = gCacheStatus.load(std::memory_order_acquire);
    if (status != 1) {
        *size = gCacheSize.load(std::memory_order_relaxed);
        return status;
    }
    int32_t found = 0;
    int32_t result = 0;
    queryMaxCacheSize(&found, &result);
    // Concurrent first calls compute the same pair; the size is published before the status.
    gCacheSize.store(found, std::memory_order_relaxed);
    gCacheStatus.store(result, std::memory_order_release);
    *size = found;
    return result;
}

void dspResetMaxCacheSize()
{
    gCacheStatus.store(1, std::memory_order_release);
    gCacheSize.store(0, std::memory_order_relaxed);
}

void* dspZeroSse2(void* dst, int64_t nbytes)
{
    zeroFill16(static_cast<Bytes>(dst), nbytes);
    return dst;
}

void* dspZeroFill(void* dst, int64_t nbytes)
{
    return dspZeroSse2(dst, nbytes);
}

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

void* dspZeroFillForLevel(int32_t level, void* dst, int64_t nbytes)
{
    if (level == kDspLevelAvx) {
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
    default:
        return dspCopyBlockSse2(src, dst, nbytes);
    }
}

namespace {

int32_t zeroVecAt(int32_t level, double* data, int32_t n)
{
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
