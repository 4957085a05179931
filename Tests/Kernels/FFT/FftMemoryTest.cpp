/*
 * Checks the block fills and copies byte by byte, and the entries that validate their arguments.
 * Tables of routines are run over sizes and offsets inside guarded buffers, with a fake processor
 * installed so that its small caches decide when the cache-bypassing paths are taken. A further
 * test finds those size limits from outside, by counting the CPUID queries a single call makes.
 * AVX routines are left out where the host lacks AVX.
 */
#include "Kernels/FFT/FftMemory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Kernels/FakeCpuidSource.h"

namespace qor {
namespace {

using test::FakeCpuidSource;
using test::ScopedDspCpuidSource;

// ---------------------------------------------------------------------------------------------
// Fills and copies write exactly their bytes, on every path

bool hasAvx()
{
    // Asks the host and not the installed fake, because the AVX routines execute real instructions
    // whatever the fake reports.
    return __builtin_cpu_supports("avx");
}

// An Intel processor whose caches make the non-temporal paths reachable with small blocks: the
// leaf-2 descriptors name a 512 KB cache (levels 0 to 4), leaf 4 a 1 MB one (level 5).
void presentSmallCaches(FakeCpuidSource& cpu)
{
    cpu.setVendor("GenuineIntel", 4);
    cpu.setLeaf(2, 0, {0x00000001u, 0x43u, 0, 0});
    cpu.setCache(0, 3, 16, 1, 64, 1024);
}

struct Fill {
    const char* name;
    void* (*fn)(void*, int64_t);
    bool avx;
};
// The source comes first and the destination second, the reverse of memcpy.
struct Copy {
    const char* name;
    void* (*fn)(const void*, void*, int64_t);
    bool avx;
};

const Fill kFills[] = {
    {"dspZeroSse2", dspZeroSse2, false},
    {"dspZeroFill", dspZeroFill, false},
    {"dspZeroFillAvx", dspZeroFillAvx, true},
    {"dspZeroFillLarge", dspZeroFillLarge, true},
};
const Copy kCopies[] = {
    {"dspCopyBlockSse2", dspCopyBlockSse2, false},
    {"dspCopyBlockSsse3", dspCopyBlockSsse3, false},
    {"dspCopyBlockSsse3Movbe", dspCopyBlockSsse3Movbe, false},
    {"dspCopyBlockSse41", dspCopyBlockSse41, false},
    {"dspCopyAvx", dspCopyAvx, true},
    {"dspCopyBlockAvx", dspCopyBlockAvx, true},
};

constexpr uint8_t kGuard = 0xCD;
// Guard bytes checked behind the block; a stray write further out than this goes unnoticed.
constexpr size_t kSlack = 64;

uint8_t* aligned64(std::vector<uint8_t>& v)
{
    return reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(v.data()) + 63) & ~uintptr_t{63});
}

// Fills at dst offset `offset`: zeros exactly there, guard bytes intact around.
void checkFill(const Fill& fill, std::vector<uint8_t>& buffer, int64_t n, size_t offset)
{
    uint8_t* base = aligned64(buffer);
    // The block itself is filled with the guard value too, so a byte the fill misses is not 0 by
    // chance or left over from an earlier run.
    std::memset(base, kGuard, static_cast<size_t>(n) + offset + kSlack);
    void* dst = base + offset;
    ASSERT_EQ(fill.fn(dst, n), dst);
    for (size_t i = 0; i < offset; ++i) {
        ASSERT_EQ(base[i], kGuard) << fill.name << " wrote before the block: n " << n << " offset " << offset;
    }
    for (int64_t i = 0; i < n; ++i) {
        ASSERT_EQ(base[offset + static_cast<size_t>(i)], 0)
            << fill.name << " n " << n << " offset " << offset << " at " << i;
    }
    for (size_t i = 0; i < kSlack; ++i) {
        ASSERT_EQ(base[offset + static_cast<size_t>(n) + i], kGuard)
            << fill.name << " wrote past the block: n " << n << " offset " << offset;
    }
}

void checkCopy(const Copy& copy, std::vector<uint8_t>& from, std::vector<uint8_t>& to, int64_t n, size_t srcOffset,
               size_t dstOffset)
{
    uint8_t* s = aligned64(from) + srcOffset;
    uint8_t* base = aligned64(to);
    for (int64_t i = 0; i < n; ++i) {
        // The pattern starts 7, 138, 18 and repeats only after 251 bytes. That is no multiple of a
        // vector width, so a chunk copied from 16, 32 or 64 bytes away does not match.
        s[i] = static_cast<uint8_t>((i * 131 + 7) % 251);
    }
    std::memset(base, kGuard, static_cast<size_t>(n) + dstOffset + kSlack);
    void* dst = base + dstOffset;
    ASSERT_EQ(copy.fn(s, dst, n), dst);
    for (size_t i = 0; i < dstOffset; ++i) {
        ASSERT_EQ(base[i], kGuard) << copy.name << " wrote before the block";
    }
    ASSERT_EQ(std::memcmp(dst, s, static_cast<size_t>(n)), 0)
        << copy.name << " n " << n << " src offset " << srcOffset << " dst offset " << dstOffset;
    for (size_t i = 0; i < kSlack; ++i) {
        ASSERT_EQ(base[dstOffset + static_cast<size_t>(n) + i], kGuard)
            << copy.name << " wrote past the block: n " << n << " src offset " << srcOffset << " dst offset "
            << dstOffset;
    }
}

// Runs all combinations of size and offsets on one pair of buffers. A failed ASSERT leaves only
// checkFill or checkCopy, so the remaining combinations still run.
void runFillsAndCopies(const std::vector<int64_t>& sizes, const std::vector<size_t>& dstOffsets,
                       const std::vector<size_t>& srcOffsets)
{
    const int64_t largest = *std::max_element(sizes.begin(), sizes.end());
    // The 256 spare bytes must cover the aligning, the offset and the slack: at most 63 + 40 + 64
    // = 167 with the offsets used below. Larger offsets need more room here.
    std::vector<uint8_t> a(static_cast<size_t>(largest) + 256), b(static_cast<size_t>(largest) + 256);
    for (int64_t n : sizes) {
        for (size_t dstOffset : dstOffsets) {
            for (const Fill& fill : kFills) {
                if (!fill.avx || hasAvx()) {
                    checkFill(fill, b, n, dstOffset);
                }
            }
            for (size_t srcOffset : srcOffsets) {
                for (const Copy& copy : kCopies) {
                    if (!copy.avx || hasAvx()) {
                        checkCopy(copy, a, b, n, srcOffset, dstOffset);
                    }
                }
            }
        }
    }
}

// All lengths from 1 to 300, so every remainder of 16-, 32- and 64-byte steps occurs. Length 0 is
// not tried.
std::vector<int64_t> smallSizes()
{
    std::vector<int64_t> sizes;
    for (int64_t n = 1; n <= 300; ++n) {
        sizes.push_back(n);
    }
    return sizes;
}

// Values on and around powers of two, among them the limits probed further down (131072, 524288,
// 1048576 and 2097152), some with odd tails: 524335 is 524288 + 47. A changed limit needs new
// neighbours here.
const std::vector<int64_t> kLargeSizes = {1023,   4096,    16383,   16384,   16385,   16447,   32767,   32768,
                                          32769,  65600,   131072,  131073,  262161,  524288,  524289,  524320,
                                          524335, 1048575, 1048576, 1048577, 1048640, 2097152, 2097153, 2097217};

TEST(FftFillsAndCopies, SmallBlocksAtEveryAlignment)
{
    FakeCpuidSource cpu;
    presentSmallCaches(cpu);
    ScopedDspCpuidSource scope(cpu);
    runFillsAndCopies(smallSizes(), {0, 1, 2, 3, 4, 7, 8, 12, 15, 16, 17, 24, 31, 32, 33}, {0, 1, 4, 8, 12, 16, 20});
}

TEST(FftFillsAndCopies, LargeBlocksOnTheCacheBypassingPaths)
{
    FakeCpuidSource cpu;
    presentSmallCaches(cpu);
    ScopedDspCpuidSource scope(cpu);
    runFillsAndCopies(kLargeSizes, {0, 5, 16, 40}, {0, 4, 8, 12, 3, 32});
}

TEST(FftFillsAndCopies, LargeBlocksOnAProcessorWithoutKnownCache)
{
    FakeCpuidSource cpu;
    // For this vendor dspGetMaxCacheSize gives status 36 and size 0, so the routines must still
    // write the right bytes when no cache size is available.
    cpu.setVendor("AuthenticAMD", 16);
    ScopedDspCpuidSource scope(cpu);
    runFillsAndCopies(kLargeSizes, {0, 9}, {0, 8, 3});
}

// How often a call decodes the leaf-2 descriptors (levels 0 to 4) or asks for the cache size
// (level 5), on a freshly installed processor.
struct Probe {
    int leaf2;
    int anyCpuid;
};

template <typename Call>
Probe probe(Call call)
{
    FakeCpuidSource cpu;
    presentSmallCaches(cpu);
    ScopedDspCpuidSource scope(cpu);
    // Clears the counters after installing, so only the queries of the call itself are counted.
    // The source is new for each probe because a size kept from an earlier one would hide the
    // query.
    cpu.resetCounts();
    call();
    return {cpu.leafCalls(2), cpu.leafCalls(0) + cpu.leafCalls(2) + cpu.leafCalls(4)};
}

TEST(FftFillsAndCopies, SizeLimitsAtWhichTheCacheIsConsulted)
{
    std::vector<uint8_t> a(2097152 + 256), b(2097152 + 256);
    uint8_t* s = aligned64(a);
    uint8_t* d = aligned64(b);
    // Levels 0 to 4: the fill decodes the cache above 524288 bytes left after aligning.
    EXPECT_EQ(probe([&] { dspZeroSse2(d, 524288); }).leaf2, 0);
    EXPECT_GT(probe([&] { dspZeroSse2(d, 524289); }).leaf2, 0);
    // One byte past the boundary, 15 bytes bring the pointer to the next multiple of 16. The limit
    // applies to the rest: 524288 left does not consult the cache, 524289 does.
    EXPECT_EQ(probe([&] { dspZeroFill(d + 1, 524288 + 15); }).leaf2, 0);
    EXPECT_GT(probe([&] { dspZeroFill(d + 1, 524289 + 15); }).leaf2, 0);
    // Copies with a 16-byte-aligned destination.
    EXPECT_EQ(probe([&] { dspCopyBlockSse2(s, d, 524287); }).leaf2, 0);
    // The limits differ in kind as well as in size: this copy consults the cache at 524288 itself,
    // the SSSE3 and SSE4.1 ones at 1048576 itself, but the Movbe one only above 131072.
    EXPECT_GT(probe([&] { dspCopyBlockSse2(s, d, 524288); }).leaf2, 0);
    EXPECT_EQ(probe([&] { dspCopyBlockSsse3(s, d, 1048575); }).leaf2, 0);
    EXPECT_GT(probe([&] { dspCopyBlockSsse3(s, d, 1048576); }).leaf2, 0);
    EXPECT_GT(probe([&] { dspCopyBlockSse41(s, d, 1048576); }).leaf2, 0);
    EXPECT_EQ(probe([&] { dspCopyBlockSsse3Movbe(s, d, 131072); }).leaf2, 0);
    EXPECT_GT(probe([&] { dspCopyBlockSsse3Movbe(s, d, 131073); }).leaf2, 0);
    if (!hasAvx()) {
        // The skip ends the test here, after the checks that need no AVX have already run.
        GTEST_SKIP() << "no AVX";
    }
    // Level 5 asks for the kept cache size only above its limits.
    EXPECT_EQ(probe([&] { dspZeroFillLarge(d, 2097152); }).anyCpuid, 0);
    EXPECT_GT(probe([&] { dspZeroFillLarge(d, 2097153); }).anyCpuid, 0);
    EXPECT_EQ(probe([&] { dspCopyBlockAvx(s, d, 1048576); }).anyCpuid, 0);
    EXPECT_GT(probe([&] { dspCopyBlockAvx(s, d, 1048577); }).anyCpuid, 0);
}

// ---------------------------------------------------------------------------------------------
// Checked entries

TEST(FftCheckedEntries, RefuseNullPointersAndEmptyCounts)
{
    using ZeroVec = int32_t (*)(double*, int32_t);
    using CopyBytes = int32_t (*)(const void*, void*, int32_t);
    using ZeroBytes = int32_t (*)(uint8_t*, int32_t);
    // The three arrays are indexed by the same level, so they must keep the same order, with the
    // AVX entry last, where the loop looks for it.
    const ZeroVec zeroVecs[] = {dspZeroVec, dspZeroVecSsse3, dspZeroVecSsse3Movbe, dspZeroVecSse41, dspZeroVecAvx};
    const CopyBytes copies[] = {dspCopyBytes, dspCopyBytesSsse3, dspCopyBytesSsse3Movbe, dspCopyBytesSse41,
                                dspCopyBytesAvx};
    const ZeroBytes zeroBytes[] = {dspZeroBytesSse2, dspZeroBytesSsse3, dspZeroBytesSsse3Movbe, dspZeroBytesSse41,
                                   dspZeroBytesAvx};
    for (int level = 0; level < 5; ++level) {
        const bool avx = level == 4;
        if (avx && !hasAvx()) {
            continue;
        }
        double values[4] = {1, 2, 3, 4};
        EXPECT_EQ(zeroVecs[level](values, 0), -6);
        EXPECT_EQ(zeroVecs[level](values, -3), -6);
        EXPECT_EQ(zeroVecs[level](nullptr, 4), -8);
        // The refused calls must have left the data alone.
        EXPECT_EQ(values[0], 1.0);
        // The count is in doubles here: three are cleared and the fourth keeps its 4. The byte
        // entries below count bytes.
        EXPECT_EQ(zeroVecs[level](values, 3), 0);
        EXPECT_EQ(values[2], 0.0);
        // -0.0 compares equal to 0.0, so the comparison above would not notice a sign bit left
        // set.
        EXPECT_FALSE(std::signbit(values[2]));
        EXPECT_EQ(values[3], 4.0);

        uint8_t src[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        uint8_t dst[8] = {};
        EXPECT_EQ(copies[level](src, nullptr, 8), -8);
        EXPECT_EQ(copies[level](nullptr, dst, 8), -8);
        EXPECT_EQ(copies[level](src, dst, 0), -6);
        EXPECT_EQ(dst[0], 0);
        // Five of eight bytes: the fifth arrives and the sixth stays 0, so the copy neither stops
        // short nor rounds up to a wider store.
        EXPECT_EQ(copies[level](src, dst, 5), 0);
        EXPECT_EQ(dst[4], 5);
        EXPECT_EQ(dst[5], 0);

        EXPECT_EQ(zeroBytes[level](nullptr, 4), -8);
        EXPECT_EQ(zeroBytes[level](src, 0), -6);
        EXPECT_EQ(src[0], 1);
        EXPECT_EQ(zeroBytes[level](src, 3), 0);
        EXPECT_EQ(src[2], 0);
        EXPECT_EQ(src[3], 4);
    }
}

} // namespace
} // namespace qor
