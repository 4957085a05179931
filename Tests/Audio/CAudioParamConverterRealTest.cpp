/*
 * Checks a converter that shows parameter values as decimal numbers and reads typed text back. The
 * tests build converters from attribute lists, then format or parse against a range of one min and
 * max pair. Both directions are covered, along with a range running downwards and an attribute
 * that makes initialization fail.
 */
#include "Audio/Converters/CAudioParamConverterReal.h"

#include "ConverterTestSupport.h"

namespace qor::convertertest {
namespace {

class CAudioParamConverterRealTest : public ConverterTest {};

TEST_F(CAudioParamConverterRealTest, DecimalsOfTheDisplayText)
{
    CAudioParamConverterReal* real = make<CAudioParamConverterReal>("real", {{"decimals", "2"}});
    CAudioParamConverterReal* phase = make<CAudioParamConverterReal>("phase", {{"decimals", "1"}});
    CAudioParamConverterReal* whole = make<CAudioParamConverterReal>("whole", {});
    ASSERT_TRUE(real && phase && whole);
    const RangeInfo info{{-90.0, 90.0}};
    struct Case {
        double value;
        const char* real;
        const char* phase;
        const char* whole;
        const char* brief;
    };
    // Halves round away from zero: -30.25 with one decimal gives "-30.3". A negative value that
    // rounds to zero loses its minus sign, as -0.004 does with two decimals. The last column uses
    // the two-decimal converter, yet the short style drops the fraction.
    const Case cases[] = {
        {30.0, "30.00", "30.0", "30", "30"},  {-30.25, "-30.25", "-30.3", "-30", "-30"},
        {0.005, "0.01", "0.0", "0", "0"},     {-0.004, "0.00", "0.0", "0", "0"},
        {89.95, "89.95", "90.0", "90", "90"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(c.real, show(*real, info, c.value));
        EXPECT_EQ(c.phase, show(*phase, info, c.value, CAudioParamConverter::styleHost));
        EXPECT_EQ(c.whole, show(*whole, info, c.value));
        EXPECT_EQ(c.brief, show(*real, info, c.value, CAudioParamConverter::styleShort));
    }
}

TEST_F(CAudioParamConverterRealTest, TextsAndReversedRange)
{
    CAudioParamConverterReal* real = make<CAudioParamConverterReal>("real", {{"decimals", "2"}});
    ASSERT_NE(nullptr, real);
    // With the ends swapped, clamping still works by magnitude: 20 becomes 10 and -5 becomes 0.
    // Positions follow the given order, so 0.25 yields 10 + 0.25 * (0 - 10) = 7.5.
    const RangeInfo info{{10.0, 0.0}};
    bool ok = false;
    EXPECT_EQ(10.0, real->textToValue(info, 0, CString("20"), &ok));
    EXPECT_TRUE(ok);
    EXPECT_EQ(0.0, real->textToValue(info, 0, CString("-5"), &ok));
    EXPECT_EQ(2.5, real->textToValue(info, 0, CString("2,5"), &ok));
    real->textToValue(info, 0, CString("abc"), &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(0.0, real->textToValueUnclamped(info, 0, CString("abc"), &ok));
    EXPECT_EQ(7.5, real->normalizedToValue(info, 0, 0.25));
}

TEST_F(CAudioParamConverterRealTest, DecimalsOutsideZeroToTenFailInit)
{
    std::vector<std::string> failure;
    EXPECT_EQ(nullptr, make<CAudioParamConverterReal>("real", {{"decimals", "11"}}, &failure));
    ASSERT_FALSE(failure.empty());
    EXPECT_EQ("Invalid decimals 11 specified.", failure[0]);
}

} // namespace
} // namespace qor::convertertest
