// Value ranges of bypass states: the range syntax with its brackets, "*", steps and numbers, and
// which values lie in a range (counted in steps, rounded half away from zero).
#include "Audio/Processes/CAudioValueRange.h"

#include "Core/CString.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace qor::test {
namespace {

TEST(CAudioValueRangeTest, ParseAndContain)
{
    const struct {
        const char* text;
        bool valid;
        std::vector<std::pair<double, bool>> probes; // value, inside
    } cases[] = {
        {"[0;1]", true, {{0.0, true}, {1.0, true}, {-0.004, true}, {-0.006, false}, {1.004, true}, {1.006, false}}},
        {"(0;1)", true, {{0.0, false}, {1.0, false}, {0.005, true}, {0.004, false}, {0.994, true}, {0.995, false}}},
        {"[1;0]", false, {}},
        {"[0.5;0.5]", true, {{0.5, true}, {0.495, true}, {0.494, false}, {0.506, false}}},
        {"(0.5;0.5)", true, {{0.5, false}, {0.0, false}, {1.0, false}}},
        {"[*;*]", true, {{-1e12, true}, {0.0, true}, {1e12, true}}},
        {"[0;1;0.5]", true, {{0.7, true}, {1.3, false}, {1.2, true}}},
        {"[0.5;*)", true, {{0.495, true}, {0.494, false}, {1e9, true}}},
        {"(*;0.5)", true, {{0.494, true}, {0.495, false}, {-1e9, true}}},
        // Missing or misplaced brackets, too short, too many or too few pieces, no number.
        {"[0;1", false, {}},
        {"0;1]", false, {}},
        {" [0;1]", false, {}},
        {"[0;1] ", false, {}},
        {"[0]", false, {}},
        {"[0;]", false, {}},
        {"[0;1;2;3]", false, {}},
        {"[a;1]", false, {}},
        {"[*;*;*]", false, {}},
        // Blanks around the pieces; pieces dropped when empty.
        {"[ 0 ; 1 ]", true, {{1.0, true}, {1.01, false}}},
        {"[\t0;\r\n1]", true, {{0.5, true}}},
        {"[0;;1]", true, {{1.0, true}}},
        {"[ ;1]", true, {{0.0, true}, {-0.01, false}}},
        // Signs, decimal commas and points with digits on one side only, exponents.
        {"[-1;1)", true, {{-1.0, true}, {0.99, true}, {1.0, false}}},
        {"[,5;1]", true, {{0.5, true}, {0.49, false}}},
        {"[1,5;2]", true, {{1.5, true}, {1.49, false}}},
        {"[1.;2]", true, {{1.0, true}}},
        {"[-;1]", true, {{0.0, true}, {-0.01, false}}},
        {"[+1;2]", false, {}},
        {"[1e2;3]", false, {}},
        {"[1-2;3]", false, {}},
        {"[--1;3]", false, {}},
        {"[1.2.3;4]", false, {}},
        // A step of 0 or less, and bounds beyond the int32 range of steps.
        {"[0;1;0]", false, {}},
        {"[0;1;-0.5]", false, {}},
        {"[0;1;,]", false, {}},
        {"[0;30000000]", false, {}},
        {"[-30000000;0]", false, {}},
        {"[0;21474836.47]", true, {{21474836.47, true}, {-0.01, false}}},
        {"[0;3e9;1]", false, {}},
    };
    for (const auto& c : cases) {
        CAudioValueRange range;
        EXPECT_EQ(c.valid, range.parse(CString(c.text))) << c.text;
        EXPECT_EQ(c.valid, range.valid) << c.text;
        if (!range.valid)
            continue;
        for (const auto& [value, inside] : c.probes)
            EXPECT_EQ(inside, range.contains(value)) << c.text << " with " << value;
    }
}

TEST(CAudioValueRangeTest, StepsAndBoundsAsRecorded)
{
    CAudioValueRange range;
    ASSERT_TRUE(range.parse(CString("(-0.5;*]")));
    EXPECT_EQ(-50, range.lower);
    EXPECT_FALSE(range.lowerInclusive);
    EXPECT_FALSE(range.lowerUnbounded);
    EXPECT_TRUE(range.upperUnbounded);
    EXPECT_TRUE(range.upperInclusive);
    EXPECT_EQ(0.01, range.step);
    ASSERT_TRUE(range.parse(CString("[0;1;0.25]")));
    EXPECT_EQ(4, range.upper);
    EXPECT_EQ(0.25, range.step);
    // Values far outside count as the nearest int32 step count; NaN as step 0.
    EXPECT_FALSE(range.contains(1e300));
    EXPECT_TRUE(range.contains(std::numeric_limits<double>::quiet_NaN()));
    // A failed parse leaves the record not valid, also after an earlier success.
    EXPECT_FALSE(range.parse(CString("[2;1]")));
    EXPECT_FALSE(range.valid);
}

} // namespace
} // namespace qor::test
