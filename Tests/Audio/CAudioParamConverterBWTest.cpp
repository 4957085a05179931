/*
 * Checks the bandwidth converter on one range, 0.01 to 7: its texts, its square-law positions in
 * both directions, and the values its parser gives for bad, too large and empty text.
 */
#include "Audio/Converters/CAudioParamConverterBW.h"

#include "ConverterTestSupport.h"

namespace qor::convertertest {
namespace {

class CAudioParamConverterBWTest : public ConverterTest {};

TEST_F(CAudioParamConverterBWTest, TextsPositionsAndFallback)
{
    CAudioParamConverterBW* bw = make<CAudioParamConverterBW>("bw", {{"label", "Oct"}});
    ASSERT_NE(nullptr, bw);
    const RangeInfo info{{0.01, 7.0}};

    // Two decimals in every style.
    for (int32_t style : {0, 1, 2}) {
        EXPECT_EQ("1.00", show(*bw, info, 1.0, style));
        EXPECT_EQ("0.33", show(*bw, info, 1.0 / 3.0, style));
    }

    // Square law: the middle position is 1.7575 and maps back to 0.5; min maps to 0.
    EXPECT_DOUBLE_EQ(1.7575, bw->normalizedToValue(info, 0, 0.5));
    // With the minimum 0.01 and the span 6.99, 0.01 + 6.99 * 0.5 * 0.5 gives 1.7575.
    EXPECT_DOUBLE_EQ(0.5, bw->valueToNormalized(info, 0, 1.7575));
    EXPECT_EQ(0.0, bw->valueToNormalized(info, 0, 0.01));

    bool ok = true;
    EXPECT_EQ(0.001, bw->textToValueUnclamped(info, 0, CString("abc"), &ok)) << "no bandwidth is 0";
    EXPECT_FALSE(ok);
    // A number above the range still counts as parsed; the result is clamped to 7.
    EXPECT_EQ(7.0, bw->textToValue(info, 0, CString("12,5"), &ok));
    EXPECT_TRUE(ok);
    EXPECT_EQ(0.01, bw->textToValue(info, 0, CString(""), nullptr));
}

} // namespace
} // namespace qor::convertertest
