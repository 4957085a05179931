/*
 * Checks the frequency converter in three areas: the texts it shows, the texts it reads, and the
 * logarithmic mapping between positions and values. One table of expected texts is run through the
 * static formatter and again through a converter, so the two can't drift apart. The parsing cases
 * run unclamped and clamped, which separates a refused text from a number that merely lies outside
 * 20 to 20000.
 */
#include "Audio/Converters/CAudioParamConverterFreq.h"

#include "ConverterTestSupport.h"

#include <cmath>

namespace qor::convertertest {
namespace {

struct TextCase {
    double value;
    const char* full;
    const char* brief; // styleShort
};

// Size classes are chosen on rounded magnitudes, so no text carries one digit too many ("100.0",
// "1000" in the full form, "10.00k"); every negative value takes the one-decimal class.
const TextCase kTextCases[] = {
    {0.0, "0.0", "0"},
    {20.0, "20.0", "20"},
    {99.94, "99.9", "100"},
    {99.96, "100", "100"},
    {999.4, "999", "999"},
    {999.6, "1.00k", "1000"},
    {1500.0, "1.50k", "1.5k"},
    {9994.0, "9.99k", "10.0k"},
    {9996.0, "10.0k", "10.0k"},
    {9999.96, "10.0k", "10k"},
    {21000.0, "21.0k", "21k"},
    {-5.0, "-5.0", "-5"},
    {-20000.0, "-20000.0", "-20000"},
};

class CAudioParamConverterFreqTest : public ConverterTest {};

TEST_F(CAudioParamConverterFreqTest, FullAndShortTexts)
{
    CAudioParamConverterFreq* freq = make<CAudioParamConverterFreq>("freq", {{"label", "Hz"}});
    ASSERT_NE(nullptr, freq);
    const RangeInfo info{{20.0, 20000.0}};
    for (const TextCase& c : kTextCases) {
        SCOPED_TRACE(c.value);
        // The second argument selects the form: 0 gives the full text and 1 the short one. No
        // converter is needed for this call.
        EXPECT_EQ(c.full, text8(CAudioParamConverterFreq::formatFrequency(c.value, 0)));
        EXPECT_EQ(c.brief, text8(CAudioParamConverterFreq::formatFrequency(c.value, 1)));
        // The converter's text is formatFrequency's; the host's style is the full form.
        EXPECT_EQ(c.full, show(*freq, info, c.value));
        EXPECT_EQ(c.full, show(*freq, info, c.value, CAudioParamConverter::styleHost));
        // The short form changes class at other points than the full one. 999.6 is still below
        // 1000 and shows "1000" without a suffix, 9996 keeps one decimal and shows "10.0k", and
        // 9999.96 counts as 10000 and shows "10k".
        EXPECT_EQ(c.brief, show(*freq, info, c.value, CAudioParamConverter::styleShort));
    }
}

TEST_F(CAudioParamConverterFreqTest, TextsWithAndWithoutKiloSuffix)
{
    CAudioParamConverterFreq* freq = make<CAudioParamConverterFreq>("freq", {});
    ASSERT_NE(nullptr, freq);
    const RangeInfo info{{20.0, 20000.0}};
    struct Case {
        const char* text;
        bool parses;
        double unclamped;
        double clamped;
    };
    // One k or K at the very end multiplies by 1000, so "0,5k" is 0.5 * 1000 = 500, with the comma
    // read as a decimal point. A lone "k" is 0 * 1000 and clamps up to 20. Text after the suffix,
    // or a space before it, fails the parse.
    const Case cases[] = {
        {"1000", true, 1000.0, 1000.0},  {"1.5k", true, 1500.0, 1500.0},
        {"2K", true, 2000.0, 2000.0},    {"0,5k", true, 500.0, 500.0},
        {"k", true, 0.0, 20.0},          {"", true, 0.0, 20.0}, // empty: 0, which lies below the range
        {"25k", true, 25000.0, 20000.0}, {"-1k", true, -1000.0, 20.0},
        {"1.5kHz", false, 0.0, 0.0},     {"1.5 k", false, 0.0, 0.0},
        {"1kk", false, 0.0, 0.0},        {"k1", false, 0.0, 0.0},
        {"100Hz", false, 0.0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Starting from the wrong answer proves that the parser sets the flag on success and on
        // failure.
        bool ok = !c.parses;
        const double unclamped = freq->textToValueUnclamped(info, 0, CString(c.text), &ok);
        EXPECT_EQ(c.parses, ok);
        EXPECT_EQ(c.unclamped, unclamped);
        ok = !c.parses;
        const double clamped = freq->textToValue(info, 0, wide(c.text), &ok);
        EXPECT_EQ(c.parses, ok);
        if (c.parses) {
            EXPECT_EQ(c.clamped, clamped);
        }
    }
}

TEST_F(CAudioParamConverterFreqTest, LogarithmicPositions)
{
    CAudioParamConverterFreq* freq = make<CAudioParamConverterFreq>("freq", {});
    ASSERT_NE(nullptr, freq);
    const RangeInfo info{{20.0, 20000.0}};
    // The start of the travel must give the minimum exactly; the other positions are allowed a
    // small rounding error.
    EXPECT_EQ(20.0, freq->normalizedToValue(info, 0, 0.0));
    EXPECT_NEAR(20000.0, freq->normalizedToValue(info, 0, 1.0), 1e-9);
    // A decade per third of the travel on 20..20000 Hz.
    EXPECT_NEAR(200.0, freq->normalizedToValue(info, 0, 1.0 / 3.0), 1e-9);
    // The range spans three decades, and 2000 lies two decades above 20, hence 2/3.
    EXPECT_NEAR(2.0 / 3.0, freq->valueToNormalized(info, 0, 2000.0), 1e-12);
    // Not clamped: positions beyond the travel extrapolate.
    EXPECT_NEAR(2.0, freq->normalizedToValue(info, 0, -1.0 / 3.0), 1e-12);
}

} // namespace
} // namespace qor::convertertest
