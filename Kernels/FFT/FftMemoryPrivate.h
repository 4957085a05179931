// Helpers shared by the fills and copies of every processor level (the FftMemory sources only).
#pragma once

#include <emmintrin.h>

#include <cstdint>
#include <cstring>

namespace qor::fftmemory {

using Bytes = uint8_t*;
using ConstBytes = const uint8_t*;

// Level 5 consults the kept cache size only above these sizes.
inline constexpr int64_t kZeroLargeAbove = 2097152;
inline constexpr int64_t kCopyLargeAbove = 1048576;

// Small stores and moves (memcpy of a constant size compiles to one store or move)

inline constexpr uint8_t kZeros[64] = {};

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

// Copies t bytes (below 2 * piece) in descending power-of-two pieces from 64 bytes down.
inline void copyPieces(ConstBytes s, Bytes d, int64_t t)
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

} // namespace qor::fftmemory
