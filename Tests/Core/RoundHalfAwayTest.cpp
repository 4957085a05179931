/*
 * Checks the rounding helpers against tables of inputs and exact results: the double form, the
 * int32 form that also saturates, and the truncating clampToInt32. The table loops stream the
 * input into the assertion, so a failure names its case. The tests share no state and can run in
 * any order.
 */
#include "Core/RoundHalfAway.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

using namespace qor;

namespace {

TEST(RoundHalfAway, HalvesGoAwayFromZero)
{
    struct Case {
        double x;
        double rounded;
    };
    // 1e15 + 0.5 is exactly representable in a double, so it is a true half and must go up to 1e15
    // + 1.
    const Case cases[] = {
        {2.5, 3.0},
        {-2.5, -3.0},
        {0.5, 1.0},
        {-0.5, -1.0},
        {2.4999, 2.0},
        {-2.4999, -2.0},
        {1.5, 2.0},
        {-1.5, -2.0},
        {0.0, 0.0},
        {7.0, 7.0},
        {-7.0, -7.0},
        {1e15 + 0.5, 1e15 + 1},
        // 0.49999999999999994 + 0.5 is exactly 1 in double precision.
        {0.49999999999999994, 1.0},
        {-0.49999999999999994, -1.0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.rounded, roundHalfAway(c.x)) << c.x;
}

TEST(RoundHalfAway, NegativeZeroGivesPositiveZero)
{
    const double r = roundHalfAway(-0.0);
    EXPECT_EQ(0.0, r);
    // -0.0 == 0.0 holds, so the comparison above passes for either zero and only the sign bit
    // tells them apart.
    EXPECT_FALSE(std::signbit(r));
}

TEST(RoundHalfAway, NonFiniteValuesPassThrough)
{
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(inf, roundHalfAway(inf));
    EXPECT_EQ(-inf, roundHalfAway(-inf));
    // NaN is unequal even to itself, so EXPECT_EQ cannot check it.
    EXPECT_TRUE(std::isnan(roundHalfAway(std::numeric_limits<double>::quiet_NaN())));
}

TEST(RoundHalfAway, ToInt32RoundsAndSaturates)
{
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double x;
        int32_t expected;
    };
    // INT32_MAX is reached in three ways: 2147483646.5 rounds up to it, 2147483647.4 rounds down
    // to it, and 1e300 saturates.
    const Case cases[] = {
        {1.5, 2},
        {-1.5, -2},
        {1.4, 1},
        {0.0, 0},
        {2147483646.5, INT32_MAX},
        {2147483647.4, INT32_MAX},
        {1e300, INT32_MAX},
        {inf, INT32_MAX},
        {-2147483648.4, INT32_MIN},
        {-2147483647.5, INT32_MIN},
        {-1e300, INT32_MIN},
        {-inf, INT32_MIN},
        {std::numeric_limits<double>::quiet_NaN(), 0},
        {0.001 * 48000.0, 48},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, roundHalfAwayToInt32(c.x)) << c.x;
}

} // namespace

// The int32 forms: halves away from zero, the int32 range kept, NaN as 0, the plain one truncating.
TEST(RoundHalfAway, Int32FormsStayInRange)
{
    struct Case {
        double x;
        int32_t rounded;
        int32_t truncated;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // The columns part where a fraction matters: 2147483646.6 rounds to INT32_MAX but truncates to
    // 2147483646.
    const Case cases[] = {
        {-0.5, -1, 0},
        {2.5, 3, 2},
        {-2.7, -3, -2},
        {2147483646.6, INT32_MAX, 2147483646},
        {3e9, INT32_MAX, INT32_MAX},
        {-3e9, INT32_MIN, INT32_MIN},
        {inf, INT32_MAX, INT32_MAX},
        {-inf, INT32_MIN, INT32_MIN},
        {std::nan(""), 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.rounded, roundHalfAwayToInt32(c.x)) << c.x;
        EXPECT_EQ(c.truncated, clampToInt32(c.x)) << c.x;
    }
}
