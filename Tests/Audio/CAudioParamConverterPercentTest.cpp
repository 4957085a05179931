/*
 * Checks the percent converter, which shows a value times 100 and divides a read number by 100,
 * with linear positions. The second test uses a reversed range to show that clamping and mapping
 * don't depend on the order of the limits.
 */
#include "Audio/Converters/CAudioParamConverterPercent.h"

#include "ConverterTestSupport.h"

namespace qor::convertertest {
namespace {

class CAudioParamConverterPercentTest : public ConverterTest {};

TEST_F(CAudioParamConverterPercentTest, DisplayTexts)
{
    CAudioParamConverterPercent* percent = make<CAudioParamConverterPercent>("percent", {{"label", "%"}});
    ASSERT_NE(nullptr, percent);
    const RangeInfo info{{0.0, 1.0}};
    struct Case {
        double value;
        const char* full;
        const char* brief;
    };
    // 0.0005 is 0.05 percent and rounds up to "0.1" in full, but to "0" in the short form without
    // decimals.
    const Case cases[] = {
        {0.5, "50.0", "50"},   {0.45, "45.0", "45"},  {1.0, "100.0", "100"},
        {-0.001, "-0.1", "0"}, {-0.0004, "0.0", "0"}, // no minus sign on a rounded zero
        {0.0005, "0.1", "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(c.full, show(*percent, info, c.value));
        EXPECT_EQ(c.full, show(*percent, info, c.value, CAudioParamConverter::styleHost));
        EXPECT_EQ(c.brief, show(*percent, info, c.value, CAudioParamConverter::styleShort));
    }
}

TEST_F(CAudioParamConverterPercentTest, TextsAndPositions)
{
    CAudioParamConverterPercent* percent = make<CAudioParamConverterPercent>("percent", {});
    ASSERT_NE(nullptr, percent);
    // A reversed range clamps the same way.
    const RangeInfo info{{1.0, 0.0}};
    bool ok = false;
    EXPECT_EQ(0.5, percent->textToValue(info, 0, CString("50"), &ok));
    EXPECT_TRUE(ok);
    // 150 gives 1.5, which clamps to the larger limit even though that is the range's first one.
    EXPECT_EQ(1.0, percent->textToValue(info, 0, CString("150"), &ok));
    EXPECT_EQ(0.0, percent->textToValue(info, 0, CString("-5"), &ok));
    EXPECT_EQ(-0.05, percent->textToValueUnclamped(info, 0, CString("-5"), &ok));
    // A percent sign isn't part of a readable number, so the parse fails and gives 0.
    EXPECT_EQ(0.0, percent->textToValueUnclamped(info, 0, CString("50%"), &ok));
    EXPECT_FALSE(ok);
    // From 1 down to 0, a quarter of the travel gives 1 - 0.25 = 0.75.
    EXPECT_EQ(0.75, percent->normalizedToValue(info, 0, 0.25));
    EXPECT_EQ(0.25, percent->valueToNormalized(info, 0, 0.75));
}

} // namespace
} // namespace qor::convertertest
