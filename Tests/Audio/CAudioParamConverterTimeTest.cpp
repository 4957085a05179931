/*
 * Checks a converter that stores time in value units and shows it divided by a scale, so a scale
 * of 0.001 turns 0.005 into 5. Typed numbers are multiplied by the same scale and then, in the
 * clamped call, limited to the range. Flags choose both the display precision and the curve
 * between position and value, and initialization refuses a scale that is not above zero.
 */
#include "Audio/Converters/CAudioParamConverterTime.h"

#include "ConverterTestSupport.h"

namespace qor::convertertest {
namespace {

class CAudioParamConverterTimeTest : public ConverterTest {
protected:
    // The description's three time converters.
    CAudioParamConverterTime* time()
    {
        return make<CAudioParamConverterTime>("time", {{"scale", "0.001"}, {"label", "ms"}});
    }
    CAudioParamConverterTime* timeSec() { return make<CAudioParamConverterTime>("time-sec", {{"scale", "1.0"}}); }
    // Shares its scale with time(), so differences between their display texts come from the two
    // extra flags.
    CAudioParamConverterTime* timeExact()
    {
        return make<CAudioParamConverterTime>(
            "time-exact", {{"scale", "0.001"}, {"is-exact", "true"}, {"is-precise", "true"}, {"label", "ms"}});
    }
};

TEST_F(CAudioParamConverterTimeTest, DisplayTexts)
{
    CAudioParamConverterTime* ms = time();
    CAudioParamConverterTime* exact = timeExact();
    CAudioParamConverterTime* seconds = timeSec();
    ASSERT_TRUE(ms && exact && seconds);
    const RangeInfo info{{-0.02, 0.02}};
    struct Case {
        double value;
        const char* ms;
        const char* exact;
        const char* brief; // "time", short style
    };
    // The plain converter drops decimals as the number grows: 1.234 ms gives "1.23", 12.34 gives
    // "12.3" and 123.4 gives "123". The exact one keeps three decimals throughout. The short style
    // switches to seconds with a star for the long times, so 0.25 becomes "0.3*". Values outside
    // the range, such as 1.0, are shown unclamped, and a tiny negative value shows no minus sign.
    const Case cases[] = {
        {0.001234, "1.23", "1.234", "1.2"}, {0.01234, "12.3", "12.340", "12"},  {0.1234, "123", "123.400", "0.1*"},
        {0.00525, "5.25", "5.250", "5.3"},  {-0.02, "-20.0", "-20.000", "-20"}, {0.0, "0.00", "0.000", "0.0"},
        {0.25, "250", "250.000", "0.3*"},   {1.0, "1000", "1000.000", "1.0*"},  {-0.0000004, "0.00", "0.000", "0.0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(c.ms, show(*ms, info, c.value));
        EXPECT_EQ(c.ms, show(*ms, info, c.value, CAudioParamConverter::styleHost));
        EXPECT_EQ(c.exact, show(*exact, info, c.value));
        EXPECT_EQ(c.brief, show(*ms, info, c.value, CAudioParamConverter::styleShort));
    }
    // The same magnitudes in seconds: "time-sec" shows value units as they are.
    EXPECT_EQ("1.23", show(*seconds, info, 1.234));
    EXPECT_EQ("12.3", show(*seconds, info, 12.34));
}

TEST_F(CAudioParamConverterTimeTest, TextsAreDisplayUnitsTimesScale)
{
    CAudioParamConverterTime* ms = time();
    ASSERT_NE(nullptr, ms);
    const RangeInfo info{{0.0, 0.02}};
    struct Case {
        const char* text;
        bool parses;
        double unclamped;
        double clamped;
    };
    // "30" means 30 * 0.001 = 0.03, which the clamped call limits to 0.02. Empty text counts as
    // zero, but a unit after the number is refused even though the converter's own label is "ms".
    const Case cases[] = {
        {"5,25", true, 0.00525, 0.00525}, {"5.25", true, 0.00525, 0.00525}, {"", true, 0.0, 0.0},
        {"30", true, 0.03, 0.02},         {"-1", true, -0.001, 0.0},        {"5 ms", false, 0.0, 0.0},
        {"5ms", false, 0.0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Starts as the opposite of the expected result, so a call that leaves the flag untouched
        // fails the test.
        bool ok = !c.parses;
        EXPECT_DOUBLE_EQ(c.unclamped, ms->textToValueUnclamped(info, 0, CString(c.text), &ok));
        EXPECT_EQ(c.parses, ok);
        ok = !c.parses;
        // The clamped call gets the wide form of the text, so the table exercises both character
        // widths.
        const double clamped = ms->textToValue(info, 0, wide(c.text), &ok);
        EXPECT_EQ(c.parses, ok);
        if (c.parses) {
            EXPECT_DOUBLE_EQ(c.clamped, clamped);
        }
    }
}

// "is-log" takes precedence over "is-exact"; without either the square law spreads the short
// times over more of the travel.
TEST_F(CAudioParamConverterTimeTest, MappingByFlags)
{
    struct Case {
        const char* name;
        Attrs attrs;
        double valueAtHalf;
    };
    // At position 0.5 the square law gives 0.001 + 0.5 * 0.5 * 0.099 = 0.02575 and the linear one
    // 0.0505. The logarithmic curve gives the geometric mean of the ends, sqrt(0.001 * 0.1) =
    // 0.01.
    const Case cases[] = {
        {"square", {{"scale", "0.001"}}, 0.001 + 0.25 * 0.099},
        {"exact", {{"scale", "0.001"}, {"is-exact", "true"}}, 0.001 + 0.5 * 0.099},
        {"log", {{"scale", "0.001"}, {"is-log", "true"}}, 0.01},
        {"log-and-exact", {{"scale", "0.001"}, {"is-log", "true"}, {"is-exact", "true"}}, 0.01},
    };
    const RangeInfo info{{0.001, 0.1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CAudioParamConverterTime* converter = make<CAudioParamConverterTime>(c.name, c.attrs);
        ASSERT_NE(nullptr, converter);
        EXPECT_NEAR(c.valueAtHalf, converter->normalizedToValue(info, 0, 0.5), 1e-15);
        EXPECT_NEAR(0.5, converter->valueToNormalized(info, 0, c.valueAtHalf), 1e-12);
        // Compared without tolerance: position 0 must return the range's minimum exactly,
        // whichever curve is chosen.
        EXPECT_EQ(0.001, converter->normalizedToValue(info, 0, 0.0));
    }
}

TEST_F(CAudioParamConverterTimeTest, ScaleMustBeAboveZero)
{
    struct Case {
        Attrs attrs;
        const char* message;
    };
    // A missing scale and one that is not a number both read as 0 and end in the same refusal. The
    // message prints four decimals, so -0.001 appears as -0.0010.
    const Case cases[] = {
        {{}, "Invalid scale 0.0000 specified."},
        {{{"scale", "0"}}, "Invalid scale 0.0000 specified."},
        {{{"scale", "-0.001"}}, "Invalid scale -0.0010 specified."},
        {{{"scale", "ms"}}, "Invalid scale 0.0000 specified."},
    };
    for (const Case& c : cases) {
        std::vector<std::string> failure;
        EXPECT_EQ(nullptr, make<CAudioParamConverterTime>("time", c.attrs, &failure));
        ASSERT_FALSE(failure.empty());
        EXPECT_EQ(c.message, failure[0]);
    }
}

} // namespace
} // namespace qor::convertertest
