#include "Kernels/FFT/FftBitReversal.h"

#include <cstring>
#include <type_traits>
#include <emmintrin.h>

namespace qor {

namespace {

int32_t* alignUp32(int32_t* p)
{
    return reinterpret_cast<int32_t*>((reinterpret_cast<uintptr_t>(p) + 31) & ~uintptr_t{31});
}

// Steps c from rev(i - 1) to rev(i) over a table of `length` entries without reversing bits one by
// one: the highest bit value is cleared while set, then the first clear one is set.
inline int64_t nextReversed(int64_t c, int64_t length)
{
    int64_t h = length / 2;
    while (h > 0 && h <= c) {
        c -= h;
        h /= 2;
    }
    return c + h;
}

// A point is two doubles moved as one 16-byte unit.
inline __m128d loadPoint(const double* p)
{
    return _mm_loadu_pd(p);
}
inline void storePoint(double* p, __m128d v)
{
    _mm_storeu_pd(p, v);
}

inline void swapPoints(double* data, int64_t a, int64_t b)
{
    const __m128d x = loadPoint(data + 2 * a);
    const __m128d y = loadPoint(data + 2 * b);
    storePoint(data + 2 * a, y);
    storePoint(data + 2 * b, x);
}
// Point a after p with point b after q.
inline void swapPoints(double* p, int64_t a, double* q, int64_t b)
{
    const __m128d x = loadPoint(p + 2 * a);
    const __m128d y = loadPoint(q + 2 * b);
    storePoint(p + 2 * a, y);
    storePoint(q + 2 * b, x);
}

constexpr int kRev2[4] = {0, 2, 1, 3};

constexpr int32_t reverseLow(int32_t i, int32_t bits)
{
    int32_t r = 0;
    for (int32_t k = 0; k < bits; ++k)
        r = (r << 1) | ((i >> k) & 1);
    return r;
}

// Run r goes to the column rev(r) of the tile, point c of the run to its row rev(c): the inner
// loop is unrolled over a run with the row offsets as constants.
template <int32_t B>
void gatherTileReversed(const double* src, double* dst, int64_t stride)
{
    constexpr int32_t side = 1 << B;
    struct Rows {
        int32_t at[side];
    };
    static constexpr Rows kRow = [] {
        Rows o{};
        for (int32_t c = 0; c < side; ++c)
            o.at[c] = 2 * side * reverseLow(c, B);
        return o;
    }();
    for (int32_t r = 0; r < side; ++r) {
        const double* from = src + 2 * stride * r;
        double* to = dst + (kRow.at[r] >> B); // 2 rev(r)
#pragma GCC unroll 64
        for (int32_t c = 0; c < side; ++c)
            _mm_store_pd(to + kRow.at[c], loadPoint(from + 2 * c));
    }
}

// The 16 points of tile `tile` (four quarters of Q points, four places each).
inline void loadTile(const double* data, int64_t quarter, int64_t tile, __m128d out[4][4])
{
    for (int q = 0; q < 4; ++q) {
        const double* row = data + 2 * (q * quarter + 4 * tile);
        for (int p = 0; p < 4; ++p) {
            out[q][p] = loadPoint(row + 2 * p);
        }
    }
}

// Writes tile contents v (quarter q, place p) to tile `tile` transposed in bit-reversed order:
// quarter rev2(p), place rev2(q).
inline void storeTileReversed(double* data, int64_t quarter, int64_t tile, const __m128d v[4][4])
{
    for (int q = 0; q < 4; ++q) {
        for (int p = 0; p < 4; ++p) {
            storePoint(data + 2 * (kRev2[p] * quarter + 4 * tile + kRev2[q]), v[q][p]);
        }
    }
}

// Calls f with the tile bits as a compile-time constant for the 32 x 32 and 64 x 64 tiles of the
// blocked reversals, whose loops are then unrolled; false (and no call) for other sizes.
template <class F>
bool withTileBits(int32_t b, F f)
{
    if (b == 5) {
        f(std::integral_constant<int32_t, 5>{});
        return true;
    }
    if (b == 6) {
        f(std::integral_constant<int32_t, 6>{});
        return true;
    }
    return false;
}

template <int32_t B>
void storeTile(double* dst, const double* src, int64_t stride)
{
    constexpr int32_t side = 1 << B;
    for (int32_t r = 0; r < side; ++r) {
        double* to = dst + 2 * stride * r;
        const double* from = src + 2 * side * r;
#pragma GCC unroll 64
        for (int32_t c = 0; c < side; ++c)
            storePoint(to + 2 * c, _mm_load_pd(from + 2 * c));
    }
}

} // namespace

int32_t* dspFftMakeBitRevTable(int32_t m, int32_t* table)
{
    if (m < 2) {
        return table;
    }
    const int64_t K = int64_t{1} << (m - 2);
    int64_t c = 0;
    table[0] = 0;
    for (int64_t i = 1; i < K; ++i) {
        c = nextReversed(c, K);
        table[i] = static_cast<int32_t>(2 * c);
    }
    table[K] = 0;
    return alignUp32(table + K + 1);
}

int32_t* dspFftMakeBitRevSwapTable(int32_t m, int32_t* table)
{
    if (m < 2) {
        return table;
    }
    const int64_t K = int64_t{1} << (m - 2);
    int64_t c = 0;
    int64_t front = 0;
    int64_t back = K - 1;
    for (int64_t k = 1; k < K; ++k) {
        c = nextReversed(c, K);
        if (k < c) {
            table[front] = static_cast<int32_t>(4 * k);
            table[front + 1] = static_cast<int32_t>(4 * c);
            front += 2;
        } else if (k == c) {
            table[back] = static_cast<int32_t>(4 * k);
            back -= 1;
        }
    }
    table[front] = 0;
    table[K] = 0;
    return alignUp32(table + K + 1);
}

int32_t* dspFftMakeBlockBitRevTable(int32_t m, int32_t b, int32_t* table)
{
    const int64_t n = int64_t{1} << (m - 2 * b);
    int64_t c = 0;
    table[0] = 0;
    for (int64_t i = 1; i < n; ++i) {
        c = nextReversed(c, n);
        table[i] = static_cast<int32_t>(c << b);
    }
    return dspFftMakeBitRevSwapTable(2 * b, table + n);
}

void dspBitRevSwapPairs(double* data, int64_t n, const int32_t* table)
{
    if (n < 4) {
        return;
    }
    const int64_t half = n / 2;
    // Point (h, k, l) sits at h * n/2 + 2k + l and goes to (l, rev(k), h).
    const auto at = [half](int64_t h, int64_t k, int64_t l) { return h * half + 2 * k + l; };
    // The entries are 4k with k >= 0; the pair loop addresses the two halves from two bases.
    const auto index = [](int32_t entry) { return int64_t(uint32_t(entry) >> 2); };
    double* const upper = data + 2 * half;
    int64_t i = 0;
    for (; table[i] != 0; i += 2) {
        const int64_t k = 4 * index(table[i]);
        const int64_t c = 4 * index(table[i + 1]);
        swapPoints(data + k, 0, data + c, 0);
        swapPoints(data + k, 1, upper + c, 0);
        swapPoints(upper + k, 0, data + c, 1);
        swapPoints(upper + k, 1, upper + c, 1);
    }
    // k = 0, which the 0 after the pairs stands for, then the self-reversed entries.
    swapPoints(data, at(0, 0, 1), at(1, 0, 0));
    for (++i; table[i] != 0; ++i) {
        const int64_t k = index(table[i]);
        swapPoints(data, at(0, k, 1), at(1, k, 0));
    }
}

void dspGatherTileReversed(const double* src, double* dst, int64_t stride, int32_t b)
{
    if (withTileBits(b, [&](auto bits) { gatherTileReversed<bits()>(src, dst, stride); })) {
        return;
    }
    const int32_t side = int32_t(1) << b;
    for (int32_t r = 0; r < side; ++r) {
        for (int32_t c = 0; c < side; ++c)
            _mm_store_pd(dst + 2 * (int64_t(reverseLow(c, b)) * side + reverseLow(r, b)),
                         loadPoint(src + 2 * (stride * r + c)));
    }
}

void dspStoreTile(double* dst, const double* src, int64_t stride, int32_t b)
{
    if (withTileBits(b, [&](auto bits) { storeTile<bits()>(dst, src, stride); })) {
        return;
    }
    const int32_t side = int32_t(1) << b;
    for (int32_t r = 0; r < side; ++r) {
        for (int32_t c = 0; c < side; ++c)
            storePoint(dst + 2 * (stride * r + c), _mm_load_pd(src + 2 * (side * r + c)));
    }
}

void dspBitRevInPlace(double* data, int64_t n, const int32_t* table)
{
    if (n == 8) {
        swapPoints(data, 1, 4);
        swapPoints(data, 3, 6);
        return;
    }
    const int64_t quarter = n / 4;
    __m128d a[4][4];
    __m128d b[4][4];
    for (int64_t tile = n / 16 - 1; tile >= 0; --tile) {
        const int64_t partner = table[tile] / 8;
        if (partner < tile) {
            continue; // exchanged when the walk met the partner
        }
        loadTile(data, quarter, tile, a);
        if (partner == tile) {
            storeTileReversed(data, quarter, tile, a);
            continue;
        }
        loadTile(data, quarter, partner, b);
        storeTileReversed(data, quarter, partner, a);
        storeTileReversed(data, quarter, tile, b);
    }
}

void dspBitRevCopy(const double* src, double* dst, int64_t n, const int32_t* table)
{
    if (n == 8) {
        static constexpr int kOrder[8] = {0, 4, 2, 6, 1, 5, 3, 7};
        for (int k = 0; k < 8; ++k) {
            storePoint(dst + 2 * k, loadPoint(src + 2 * kOrder[k]));
        }
        return;
    }
    const int64_t quarter = n / 4;
    __m128d a[4][4];
    // Up to 65536 points the source is read in order and the writes scatter; above that the
    // destination is written in order and the reads gather. The tile map is its own inverse.
    const bool readInOrder = n <= 65536;
    for (int64_t tile = n / 16 - 1; tile >= 0; --tile) {
        const int64_t partner = table[tile] / 8;
        const int64_t from = readInOrder ? tile : partner;
        const int64_t to = readInOrder ? partner : tile;
        loadTile(src, quarter, from, a);
        storeTileReversed(dst, quarter, to, a);
    }
}

} // namespace qor
