/*
 * Checks the complex multiply, multiply-add, packed multiply and square variants of each level
 * against plain scalar formulas, mostly bit for bit. The level table feeds a parameterised
 * fixture, so each test body runs once per row and takes its functions from GetParam. Random
 * inputs come from fixed seeds, which makes failures repeatable. Lengths are chosen around the
 * points where an implementation may change its loop, and vectors are also shifted by one double
 * to leave 16-byte alignment. Only the multiply-add has a result that depends on the level.
 */
#include "Kernels/FFT/DspComplexVector.h"

#include "Kernels/CpuLevelSupport.h"
#include "Kernels/FFT/FftReference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace qor {
namespace {

using BinaryOp = int32_t (*)(const double*, const double*, double*, int32_t);
using UnaryOp = int32_t (*)(double*, int32_t);

// One row of function pointers for a level; the level also decides whether the row can run on this
// machine and which rounding order is expected.
struct LevelOps {
    int level;
    BinaryOp mul;
    BinaryOp addProduct;
    BinaryOp mulPacked;
    UnaryOp sqr;
};

// The variants each processor level runs (levels 0 and 1 share the SSE2 code).
const LevelOps kLevels[] = {
    {0, dspMulComplexSse2, dspAddProductComplexSse2, dspMulPackedSse2, dspSqrComplexInPlaceSse2},
    {2, dspMulComplexSse2, dspAddProductComplexSsse3, dspMulPackedSsse3, dspSqrComplexInPlaceSsse3},
    {3, dspMulComplexSsse3Movbe, dspAddProductComplexSsse3, dspMulPackedSsse3, dspSqrComplexInPlaceSsse3},
    {4, dspMulComplexSse2, dspAddProductComplexSse41, dspMulPackedSse41, dspSqrComplexInPlaceSse41},
    {5, dspMulComplexAvx, dspAddProductComplexAvx, dspMulPackedAvx, dspSqrComplexInPlaceAvx},
};

// The same seed and length give the same values, so the two factors take different seeds to be
// independent.
std::vector<double> randomVector(size_t doubles, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> dist(-1e3, 1e3);
    std::vector<double> v(doubles);
    for (double& x : v)
        x = dist(rng);
    return v;
}

using fftref::sameBits;

// The scalar formulas with every product rounded by itself, as the contract fixes them.
void referenceMul(const double* a, const double* b, double* d, int32_t len)
{
    for (int32_t i = 0; i < len; ++i) {
        // All four products are taken before anything is stored, so the result stays right when d
        // is the same vector as a or b.
        const double p1 = a[2 * i] * b[2 * i];
        const double p2 = a[2 * i + 1] * b[2 * i + 1];
        const double p3 = a[2 * i + 1] * b[2 * i];
        const double p4 = a[2 * i] * b[2 * i + 1];
        d[2 * i] = p1 - p2;
        d[2 * i + 1] = p3 + p4;
    }
}

void referenceAddProduct(const double* a, const double* b, double* d, int32_t len, bool level5)
{
    for (int32_t i = 0; i < len; ++i) {
        const double p1 = a[2 * i] * b[2 * i];
        const double p2 = a[2 * i + 1] * b[2 * i + 1];
        const double p3 = a[2 * i + 1] * b[2 * i];
        const double p4 = a[2 * i] * b[2 * i + 1];
        // The same three terms are added in two groupings. Level 5 forms the product first and
        // then adds the old value; the others add the old value to the first partial product. The
        // rounded sums can differ, so swapping the groupings breaks bit equality.
        if (level5) {
            d[2 * i] = (p1 - p2) + d[2 * i];
            d[2 * i + 1] = (p3 + p4) + d[2 * i + 1];
        } else {
            d[2 * i] = (p1 + d[2 * i]) - p2;
            d[2 * i + 1] = (p3 + d[2 * i + 1]) + p4;
        }
    }
}

// Skipping in SetUp keeps the test body from running, so no instruction that the processor lacks
// is executed.
class ComplexVectorLevels : public testing::TestWithParam<LevelOps> {
protected:
    void SetUp() override
    {
        if (!test::processorRuns(GetParam().level))
            GTEST_SKIP() << "the processor lacks level " << GetParam().level;
    }
};

TEST_P(ComplexVectorLevels, ArgumentChecksTouchNothing)
{
    const LevelOps& ops = GetParam();
    double a[4] = {1, 2, 3, 4};
    double b[4] = {5, 6, 7, 8};
    double d[4] = {9, 9, 9, 9};
    for (BinaryOp op : {ops.mul, ops.addProduct, ops.mulPacked}) {
        // The pointer check comes before the length check: a null pointer gives -8 even when the
        // length is 0 or -1. Only with three valid pointers does a length below 1 give -6.
        EXPECT_EQ(op(nullptr, b, d, 0), -8);
        EXPECT_EQ(op(a, nullptr, d, 2), -8);
        EXPECT_EQ(op(a, b, nullptr, -1), -8);
        EXPECT_EQ(op(a, b, d, 0), -6);
        EXPECT_EQ(op(a, b, d, -5), -6);
    }
    EXPECT_EQ(ops.sqr(nullptr, 0), -8);
    EXPECT_EQ(ops.sqr(d, 0), -6);
    // No refused call may have written to the destination, so the nines are still there.
    for (double x : d)
        EXPECT_EQ(x, 9.0);
}

TEST_P(ComplexVectorLevels, MulComplexIsBitIdenticalToTheFormulaAcrossTheStreamingThreshold)
{
    const LevelOps& ops = GetParam();
    // Two sources and a destination of 16-byte values take 48 bytes per element. 21845 elements
    // make 1048560 bytes, just under 1 MiB, and 21846 make 1048608, just over it.
    for (int32_t len : {1, 2, 3, 17, 21845, 21846, 30001}) {
        const auto a = randomVector(2 * len, 1);
        const auto b = randomVector(2 * len, 2);
        std::vector<double> expect(2 * len);
        referenceMul(a.data(), b.data(), expect.data(), len);
        // The fill value makes an element that was never written show up in the comparison.
        std::vector<double> got(2 * len, -1.0);
        ASSERT_EQ(ops.mul(a.data(), b.data(), got.data(), len), 0);
        EXPECT_TRUE(sameBits(got, expect)) << "len " << len;
        // In place on either source.
        auto inA = a;
        ASSERT_EQ(ops.mul(inA.data(), b.data(), inA.data(), len), 0);
        EXPECT_TRUE(sameBits(inA, expect)) << "dst = src1, len " << len;
        auto inB = b;
        ASSERT_EQ(ops.mul(a.data(), inB.data(), inB.data(), len), 0);
        EXPECT_TRUE(sameBits(inB, expect)) << "dst = src2, len " << len;
    }
}

TEST_P(ComplexVectorLevels, MulComplexAtOddAddresses)
{
    // 8-byte-aligned vectors that are not 16-byte aligned take the same results.
    const LevelOps& ops = GetParam();
    // This length lies above the 21846 used in the test before, so the long-vector path meets
    // these addresses too.
    const int32_t len = 25000;
    const auto a = randomVector(2 * len + 1, 3);
    const auto b = randomVector(2 * len + 1, 4);
    std::vector<double> expect(2 * len);
    referenceMul(a.data() + 1, b.data() + 1, expect.data(), len);
    std::vector<double> got(2 * len + 1);
    ASSERT_EQ(ops.mul(a.data() + 1, b.data() + 1, got.data() + 1, len), 0);
    // The byte comparison also tells 0.0 from -0.0. It starts at the second double, since the
    // first one is only there to shift the vector.
    EXPECT_EQ(std::memcmp(got.data() + 1, expect.data(), expect.size() * sizeof(double)), 0);
}

TEST_P(ComplexVectorLevels, AddProductKeepsTheLevelsRoundingOrder)
{
    const LevelOps& ops = GetParam();
    const bool level5 = ops.level == 5;
    // At 48 bytes per element over the three vectors, 682 elements take 32736 bytes and 683 take
    // 32784, one on each side of 32 KiB.
    for (int32_t len : {1, 5, 682, 683, 4000}) {
        const auto a = randomVector(2 * len, 5);
        const auto b = randomVector(2 * len, 6);
        const auto d0 = randomVector(2 * len, 7);
        auto expect = d0;
        referenceAddProduct(a.data(), b.data(), expect.data(), len, level5);
        auto got = d0;
        ASSERT_EQ(ops.addProduct(a.data(), b.data(), got.data(), len), 0);
        EXPECT_TRUE(sameBits(got, expect)) << "len " << len;
    }
}

TEST_P(ComplexVectorLevels, AddProductSmallAccumulator)
{
    // (1, 1) * (1, 1) + (2^-60, 0): the accumulator is lost at levels 0-4 and kept at level 5.
    const LevelOps& ops = GetParam();
    const double tiny = std::ldexp(1.0, -60);
    const double a[2] = {1, 1};
    const double b[2] = {1, 1};
    double d[2] = {tiny, 0};
    ASSERT_EQ(ops.addProduct(a, b, d, 1), 0);
    EXPECT_EQ(d[0], ops.level == 5 ? tiny : 0.0);
    EXPECT_EQ(d[1], 2.0);
}

TEST_P(ComplexVectorLevels, AddProductTwiceDoublesTheContribution)
{
    const LevelOps& ops = GetParam();
    // These products and sums are exact in double, so one expected value holds for both rounding
    // orders.
    const double a[4] = {1.5, -2, 0.25, 4};
    const double b[4] = {3, 0.5, -8, 2};
    double d[4] = {0, 0, 0, 0};
    ASSERT_EQ(ops.addProduct(a, b, d, 2), 0);
    ASSERT_EQ(ops.addProduct(a, b, d, 2), 0);
    // (1.5 - 2i)(3 + 0.5i) = 5.5 - 5.25i; (0.25 + 4i)(-8 + 2i) = -10 - 31.5i
    EXPECT_EQ(d[0], 11.0);
    EXPECT_EQ(d[1], -10.5);
    EXPECT_EQ(d[2], -20.0);
    EXPECT_EQ(d[3], -63.0);
}

TEST_P(ComplexVectorLevels, MulPackedLayouts)
{
    // Rows: len, expected dst; src1 = 1..len, src2 = 2 everywhere but complex bins (re, im) = (0, 1),
    // which rotate each bin by +i.
    const LevelOps& ops = GetParam();
    struct Row {
        int32_t len;
        std::vector<double> expect;
    };
    const Row rows[] = {
        {1, {2, -1, -1, -1, -1, -1}}, {2, {2, 4, -1, -1, -1, -1}},
        {3, {2, -3, 2, -1, -1, -1}}, // DC, bin (2, 3) * i = (-3, 2)
        {4, {2, 4, -4, 3, -1, -1}},  // DC, Nyquist, bin (3, 4) * i
        {5, {2, -3, 2, -5, 4, -1}},  // DC, bins (2, 3) and (4, 5)
        {6, {2, 4, -4, 3, -6, 5}},
    };
    for (const Row& row : rows) {
        std::vector<double> s1(6), s2(6, 0.0), d(6, -1.0);
        for (int i = 0; i < 6; ++i)
            s1[i] = i + 1;
        // An odd length has one real value (DC) before the complex bins, an even length has two
        // (DC and Nyquist). For length 6 the bins are (3, 4) and (5, 6), and multiplying by i
        // gives (-4, 3) and (-6, 5).
        const int first = (row.len & 1) ? 1 : 2;
        s2[0] = 2;
        if (first == 2)
            s2[1] = 2;
        // The bins are filled up to the end of the array, beyond row.len, so a variant that runs
        // too far would overwrite a -1 in d.
        for (int i = first; i + 1 < 6; i += 2)
            s2[i + 1] = 1;
        ASSERT_EQ(ops.mulPacked(s1.data(), s2.data(), d.data(), row.len), 0);
        EXPECT_EQ(d, row.expect) << "len " << row.len;
    }
}

TEST_P(ComplexVectorLevels, SquareInPlace)
{
    const LevelOps& ops = GetParam();
    // (3 + 4i) squared is 9 - 16 + 24i, that is -7 + 24i, and i squared is -1.
    double v[6] = {3, 4, 0, 1, -1.5, 0.5};
    ASSERT_EQ(ops.sqr(v, 3), 0);
    EXPECT_EQ(v[0], -7.0);
    EXPECT_EQ(v[1], 24.0);
    EXPECT_EQ(v[2], -1.0);
    EXPECT_EQ(v[3], 0.0);
    EXPECT_EQ(v[4], 2.0);  // 2.25 - 0.25
    EXPECT_EQ(v[5], -1.5); // 2 * (-0.75)

    // Either side of the length from which the level 2-3 variant prefetches.
    for (int32_t len : {1023, 1024, 1500}) {
        const auto x = randomVector(2 * size_t(len), 8);
        std::vector<double> expect(x.size());
        // The square must have the bits of x times x from the general formula, where the imaginary
        // part is the sum of two equal products.
        referenceMul(x.data(), x.data(), expect.data(), len);
        auto got = x;
        ASSERT_EQ(ops.sqr(got.data(), len), 0);
        EXPECT_TRUE(sameBits(got, expect)) << len;
    }
}

// Long vectors 8 bytes past a 16-byte boundary (the wide loops and their odd last element): the
// packed product and the square give the formulas' bits.
TEST_P(ComplexVectorLevels, PackedProductAndSquareOfLongVectorsAtOddAddresses)
{
    const LevelOps& ops = GetParam();
    // The lengths cover both layouts and leave 499, 500 and 501 complex bins, so the wide loops
    // end with and without a left-over element.
    for (int32_t len : {1000, 1001, 1003}) {
        const auto a = randomVector(size_t(len) + 1, 11);
        const auto b = randomVector(size_t(len) + 1, 12);
        const int32_t first = (len & 1) ? 1 : 2;
        std::vector<double> expect(static_cast<size_t>(len));
        // The leading real values are multiplied on their own; index 1 is the first element
        // because the vectors start one double into their storage.
        expect[0] = a[1] * b[1];
        if (first == 2)
            expect[1] = a[2] * b[2];
        referenceMul(a.data() + 1 + first, b.data() + 1 + first, expect.data() + first, (len - first) / 2);
        std::vector<double> got(static_cast<size_t>(len) + 1);
        ASSERT_EQ(ops.mulPacked(a.data() + 1, b.data() + 1, got.data() + 1, len), 0);
        EXPECT_EQ(std::memcmp(got.data() + 1, expect.data(), expect.size() * sizeof(double)), 0) << "packed " << len;

        // The square takes whole complex values only: length 1000 gives 499 of them, which stay
        // within the shifted vector.
        const int32_t values = (len - 1) / 2;
        std::vector<double> square(a.begin() + 1, a.begin() + 1 + 2 * values), sqExpect(square.size());
        referenceMul(square.data(), square.data(), sqExpect.data(), values);
        // The input is copied one double further on, so that the in-place square works at an
        // address off the 16-byte boundary.
        std::vector<double> shifted(square.size() + 1);
        std::memcpy(shifted.data() + 1, square.data(), square.size() * sizeof(double));
        ASSERT_EQ(ops.sqr(shifted.data() + 1, values), 0);
        EXPECT_EQ(std::memcmp(shifted.data() + 1, sqExpect.data(), sqExpect.size() * sizeof(double)), 0)
            << "square " << values;
    }
}

// The suffix is built from the level, so levels in the table must be distinct: test names within a
// suite may not repeat.
INSTANTIATE_TEST_SUITE_P(Levels, ComplexVectorLevels, testing::ValuesIn(kLevels),
                         [](const testing::TestParamInfo<LevelOps>& info) {
                             return "Level" + std::to_string(info.param.level);
                         });

} // namespace
} // namespace qor
