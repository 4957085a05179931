/*
 * Checks the gain converter, whose values are linear factors while its texts are decibels. Parsing
 * turns dB into a factor and then, in the clamped form, limits it to the range; display goes the
 * other way with the number of decimals set by the "decimals" attribute. That attribute is
 * validated at creation, so a bad number gives no converter but an error chain. Positions follow a
 * logarithmic law between the two factors.
 */
#include "Audio/Converters/CAudioParamConverterGain.h"

#include "ConverterTestSupport.h"

#include <cmath>

namespace qor::convertertest {
namespace {

class CAudioParamConverterGainTest : public ConverterTest {};

// dB texts become linear factors through exp(dB / 8.685889638065037).
TEST_F(CAudioParamConverterGainTest, DecibelTextsToFactors)
{
    CAudioParamConverterGain* gain = make<CAudioParamConverterGain>("gain", {{"decimals", "1"}, {"label", "dB"}});
    ASSERT_NE(nullptr, gain);
    // The limits are factors too: -60 dB is about 0.001 and 12 dB about 3.98.
    const RangeInfo info{{std::exp(-60.0 / 8.685889638065037), std::exp(12.0 / 8.685889638065037)}};
    struct Case {
        const char* text;
        bool parses;
        double unclamped;
        double clamped;
    };
    const double maxGain = info.info.maxValues.get(0);
    const double minGain = info.info.minValues.get(0);
    // "20" gives a factor of about 10, above the 12 dB limit, and clamps to maxGain; "-100" gives
    // about 0.00001 and clamps to minGain. A refused text gives 1.0, which is 0 dB, from the
    // unclamped parse. The clamped column of those rows is a filler that isn't compared.
    const Case cases[] = {
        {"-6", true, 0.5011872336272722, 0.5011872336272722},
        {"0", true, 1.0, 1.0},
        {"", true, 1.0, 1.0}, // the empty text is 0 dB
        {"-6,0206", true, std::exp(-6.0206 / 8.685889638065037), std::exp(-6.0206 / 8.685889638065037)},
        {"20", true, 10.000000000000002, maxGain},
        {"-100", true, std::exp(-100.0 / 8.685889638065037), minGain},
        {"-6 dB", false, 1.0, 0.0},
        {"abc", false, 1.0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        bool ok = !c.parses;
        // This comparison allows a few units in the last place, which the exponential needs.
        EXPECT_DOUBLE_EQ(c.unclamped, gain->textToValueUnclamped(info, 0, CString(c.text), &ok));
        EXPECT_EQ(c.parses, ok);
        ok = !c.parses;
        const double clamped = gain->textToValue(info, 0, CString(c.text), &ok);
        EXPECT_EQ(c.parses, ok);
        if (c.parses) {
            EXPECT_DOUBLE_EQ(c.clamped, clamped);
        }
    }
}

// A level beyond the doubles must never become a range limit or a default: the unclamped parse
// refuses it, while the clamped one still lands on the top of the range.
TEST_F(CAudioParamConverterGainTest, LevelBeyondTheDoublesIsRefusedUnclamped)
{
    CAudioParamConverterGain* gain = make<CAudioParamConverterGain>("gain", {});
    ASSERT_NE(nullptr, gain);
    const RangeInfo info{{0.001, 4.0}};
    bool ok = true;
    // exp(10000 / 8.6859) is about exp(1151), while a double ends near exp(709.8), so the factor
    // would be infinite. The refused parse gives 1.0 instead.
    EXPECT_EQ(1.0, gain->textToValueUnclamped(info, 0, CString("10000"), &ok));
    EXPECT_FALSE(ok);
    ok = false;
    EXPECT_EQ(4.0, gain->textToValue(info, 0, CString("10000"), &ok));
    EXPECT_TRUE(ok);
}

TEST_F(CAudioParamConverterGainTest, DisplayTexts)
{
    CAudioParamConverterGain* one = make<CAudioParamConverterGain>("one", {{"decimals", "1"}});
    CAudioParamConverterGain* none = make<CAudioParamConverterGain>("none", {});
    CAudioParamConverterGain* three = make<CAudioParamConverterGain>("three", {{"decimals", "3"}});
    ASSERT_TRUE(one && none && three);
    const RangeInfo info{{0.001, 4.0}};
    struct Case {
        double value;
        const char* one;
        const char* none;
        const char* three;
        const char* brief;
    };
    // 0.5 is -6.0206 dB, shown as -6.0, -6 or -6.021. 0.999 is about -0.0087 dB, so it rounds to
    // zero with one decimal but keeps its sign with three. Zero and negative factors have no
    // logarithm and show "-inf".
    const Case cases[] = {
        {1.0, "0.0", "0", "0.000", "0"},       {0.5, "-6.0", "-6", "-6.021", "-6"},
        {2.0, "6.0", "6", "6.021", "6"},       {0.999, "0.0", "0", "-0.009", "0"}, // no minus sign on a rounded zero
        {0.0, "-inf", "-inf", "-inf", "-inf"}, {-1.0, "-inf", "-inf", "-inf", "-inf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(c.one, show(*one, info, c.value));
        EXPECT_EQ(c.none, show(*none, info, c.value));
        EXPECT_EQ(c.three, show(*three, info, c.value, CAudioParamConverter::styleHost));
        // The short style is asked of the converter with three decimals, which shows that it
        // ignores the attribute and rounds to whole dB.
        EXPECT_EQ(c.brief, show(*three, info, c.value, CAudioParamConverter::styleShort));
    }
}

TEST_F(CAudioParamConverterGainTest, DecimalsOutsideZeroToTenFailInit)
{
    struct Case {
        const char* decimals;
        const char* message; // empty: init succeeds
    };
    // 0 and 10 are the outermost numbers allowed, 11 and -1 the first ones refused on either side.
    const Case cases[] = {
        {"0", ""},
        {"10", ""},
        {"11", "Invalid decimals 11 specified."},
        {"-1", "Invalid decimals -1 specified."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.decimals);
        std::vector<std::string> failure;
        CAudioParamConverterGain* gain = make<CAudioParamConverterGain>("gain", {{"decimals", c.decimals}}, &failure);
        if (*c.message == 0) {
            EXPECT_NE(nullptr, gain);
            continue;
        }
        EXPECT_EQ(nullptr, gain);
        // Stops the test when the chain is too short, because entries 0 and 1 are read next.
        ASSERT_GE(failure.size(), 2u);
        EXPECT_EQ(c.message, failure[0]);
        // The second entry tells where the error arose: the source path, and after "//" the name
        // of the converter. Moving that source file means changing this text.
        EXPECT_NE(std::string::npos, failure[1].find("Sources/Audio/Converters/CAudioParamConverterGain.cpp"));
        EXPECT_NE(std::string::npos, failure[1].find("// gain"));
    }
}

TEST_F(CAudioParamConverterGainTest, LogarithmicPositions)
{
    CAudioParamConverterGain* gain = make<CAudioParamConverterGain>("gain", {});
    ASSERT_NE(nullptr, gain);
    const RangeInfo info{{0.01, 100.0}};
    EXPECT_EQ(0.01, gain->normalizedToValue(info, 0, 0.0));
    // 0.01 to 100 spans four decades, so the middle is two decades up, at 1, and 10 lies at 3/4.
    EXPECT_NEAR(1.0, gain->normalizedToValue(info, 0, 0.5), 1e-12);
    EXPECT_NEAR(0.75, gain->valueToNormalized(info, 0, 10.0), 1e-12);
}

} // namespace
} // namespace qor::convertertest
