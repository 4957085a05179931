#include "Audio/Converters/CAudioParamConverter.h"

#include "ConverterTestSupport.h"

#include "Audio/Converters/CAudioParamConverterBW.h"
#include "Audio/Converters/CAudioParamConverterEnum.h"
#include "Audio/Converters/CAudioParamConverterFreq.h"
#include "Audio/Converters/CAudioParamConverterGain.h"
#include "Audio/Converters/CAudioParamConverterPercent.h"
#include "Audio/Converters/CAudioParamConverterReal.h"
#include "Audio/Converters/CAudioParamConverterText.h"
#include "Audio/Converters/CAudioParamConverterTime.h"

#include <cmath>
#include <cstring>

namespace qor::convertertest {
namespace {

struct DecimalCase {
    const char* text;
    bool parses;
    double value;
};

// The decimal grammar of every numeric converter: optional leading '-', digits, one ',' or '.'
// separator followed by digits only, nothing else.
const DecimalCase kDecimalCases[] = {
    {"", true, 0.0},
    {"0", true, 0.0},
    {"42", true, 42.0},
    {"-1,25", true, -1.25},
    {"-1.25", true, -1.25},
    {",5", true, 0.5},
    {".5", true, 0.5},
    {"12.", true, 12.0},
    {"007.50", true, 7.5},
    {"-", true, -0.0},
    {"999999999999999999", true, 999999999999999999.0},
    {"9223372036854775807", true, 9223372036854775807.0},
    {"0.1234567890123456789", true, 0.123456789012345678},
    {"1.5 dB", false, 0.0},
    {"+3", false, 0.0},
    {"1e3", false, 0.0},
    {"--1", false, 0.0},
    {"1-", false, 0.0},
    {" 1", false, 0.0},
    {"1 ", false, 0.0},
    {"1.2.3", false, 0.0},
    {"1,2,3", false, 0.0},
    {"1.,5", false, 0.0},
    {"abc", false, 0.0},
    {"9223372036854775808", false, 0.0}, // beyond the 64-bit whole part
};

TEST(CAudioParamConverterTest, DecimalGrammarOnBothWidths)
{
    for (const DecimalCase& c : kDecimalCases) {
        for (const CString& text : {CString(c.text), wide(c.text)}) {
            SCOPED_TRACE(std::string("\"") + c.text + (text.isWide() ? "\" wide" : "\" 8-bit"));
            double value = 77.0;
            ASSERT_EQ(c.parses, CAudioParamConverter::parseDecimal(text, value));
            if (!c.parses) {
                EXPECT_EQ(77.0, value) << "a failed parse leaves the output alone";
                continue;
            }
            EXPECT_DOUBLE_EQ(c.value, value);
            EXPECT_EQ(std::signbit(c.value), std::signbit(value));
        }
    }
}

// Texts a user may type into an edit box (or a host pass as a parameter's text), read by every kind
// of converter. The numeric converters read only the decimal grammar: a leading '+', an exponent,
// blanks, hexadecimal and the names of non-finite numbers are refused (ok false), so the caller
// keeps its value. The enumeration reads the integer grammar, hexadecimal included; the text
// converter reads no number and always gives 0.
TEST_F(ConverterTest, TypedNumberTextsPerConverterKind)
{
    constexpr double kRefused = -12345.0;
    const double gainOfHalf = std::exp(0.5 / 8.685889638065037);
    struct Kind {
        const char* name;
        const CAudioParamConverter* converter;
        double min, max;
    };
    const Kind kinds[] = {
        {"gain", make<CAudioParamConverterGain>("gain", {{"decimals", "1"}}), 1e-3, 1e3},
        {"freq", make<CAudioParamConverterFreq>("freq", {}), 0.1, 1e5},
        {"real", make<CAudioParamConverterReal>("real", {{"decimals", "2"}}), -1e3, 1e3},
        {"percent", make<CAudioParamConverterPercent>("percent", {}), -1e3, 1e3},
        {"time", make<CAudioParamConverterTime>("time", {{"scale", "0.001"}}), -1e3, 1e3},
        {"bw", make<CAudioParamConverterBW>("bw", {}), -1e3, 1e3},
        {"enum", make<CAudioParamConverterEnum>("enum", {{"state-names", "Off;On"}}), 0.0, 100.0},
        {"text", make<CAudioParamConverterText>("text", {}), 0.0, 100.0},
    };
    struct Row {
        const char* text;
        double gain, freq, real, percent, time, bw, enumeration, text_;
    };
    const double r = kRefused;
    const Row rows[] = {
        {"0.5", gainOfHalf, 0.5, 0.5, 0.005, 0.0005, 0.5, r, 0.0},
        {"16", std::exp(16 / 8.685889638065037), 16.0, 16.0, 0.16, 0.016, 16.0, 16.0, 0.0},
        {"+0.5", r, r, r, r, r, r, r, 0.0},
        {"0.5e0", r, r, r, r, r, r, r, 0.0},
        {"1e400", r, r, r, r, r, r, r, 0.0},
        {" 0.5", r, r, r, r, r, r, r, 0.0},
        {"0.5 ", r, r, r, r, r, r, r, 0.0},
        {"0x10", r, r, r, r, r, r, 16.0, 0.0},
        {"nan", r, r, r, r, r, r, r, 0.0},
        {"inf", r, r, r, r, r, r, r, 0.0},
        {"-inf", r, r, r, r, r, r, r, 0.0},
        {"infinity", r, r, r, r, r, r, r, 0.0},
    };
    for (const Row& row : rows) {
        const double expected[] = {row.gain, row.freq, row.real,        row.percent,
                                   row.time, row.bw,   row.enumeration, row.text_};
        for (size_t k = 0; k < std::size(kinds); ++k) {
            ASSERT_NE(kinds[k].converter, nullptr);
            SCOPED_TRACE(std::string(kinds[k].name) + " \"" + row.text + "\"");
            const RangeInfo info{{kinds[k].min, kinds[k].max}};
            for (const CString& text : {CString(row.text), wide(row.text)}) {
                bool ok = expected[k] == kRefused;
                const double value = kinds[k].converter->textToValue(info, 0, text, &ok);
                EXPECT_EQ(ok, expected[k] != kRefused);
                if (ok) {
                    EXPECT_DOUBLE_EQ(value, expected[k]);
                }
            }
        }
    }
}

// A character above 255 (here U+2212, the typographic minus) is an ordinary foreign character.
TEST(CAudioParamConverterTest, WideCharactersOutsideTheGrammarFail)
{
    const char16_t minusSign[] = {0x2212, u'1', 0};
    CString text;
    text.assignUtf16(minusSign);
    double value = 0.0;
    EXPECT_FALSE(CAudioParamConverter::parseDecimal(text, value));
}

TEST(CAudioParamConverterTest, ClampHandlesBothOrdersOfTheRange)
{
    struct Case {
        double min, max, value, expected;
    };
    const Case cases[] = {
        {0.0, 10.0, 20.0, 10.0}, {0.0, 10.0, -5.0, 0.0}, {0.0, 10.0, 3.5, 3.5},       {10.0, 0.0, 20.0, 10.0},
        {10.0, 0.0, -5.0, 0.0},  {10.0, 0.0, 3.5, 3.5},  {0.0, 10.0, INFINITY, 10.0}, {0.0, 10.0, -INFINITY, 0.0},
    };
    for (const Case& c : cases) {
        const RangeInfo info{{c.min, c.max}};
        EXPECT_EQ(c.expected, CAudioParamConverter::clampToRange(info, 0, c.value))
            << c.min << ".." << c.max << " value " << c.value;
    }
}

// A zero typed with a minus sign ("-", "-0.0", "-,00") parses as -0: every numeric converter whose
// range holds zero, at either end or inside, either way round, reads it as +0, the zero that
// positions and defaults give, so that the stored value keeps its bytes.
TEST_F(ConverterTest, AZeroTypedWithAMinusSignReadsAsPlusZero)
{
    struct Kind {
        const char* name;
        const CAudioParamConverter* converter;
        double min, max;
    };
    const Kind kinds[] = {
        {"percent, bipolar", make<CAudioParamConverterPercent>("percent", {}), -1.0, 1.0},
        {"percent from zero", make<CAudioParamConverterPercent>("percent", {}), 0.0, 1.0},
        {"percent to zero, reversed", make<CAudioParamConverterPercent>("percent", {}), 0.0, -1.0},
        {"real, bipolar", make<CAudioParamConverterReal>("real", {{"decimals", "1"}}), -90.0, 90.0},
        {"time, exact", make<CAudioParamConverterTime>("time", {{"scale", "0.001"}, {"is-exact", "true"}}), -0.02,
         0.02},
        {"time from zero", make<CAudioParamConverterTime>("time", {{"scale", "0.001"}}), 0.0, 5.0},
        {"bw from zero", make<CAudioParamConverterBW>("bw", {}), 0.0, 7.0},
        {"freq, bipolar", make<CAudioParamConverterFreq>("freq", {}), -100.0, 100.0},
    };
    for (const Kind& kind : kinds) {
        ASSERT_NE(kind.converter, nullptr) << kind.name;
        const RangeInfo info{{kind.min, kind.max}};
        for (const char* typed : {"-", "-0", "-0.0", "-,00", "-.0", "-0.000"}) {
            SCOPED_TRACE(std::string(kind.name) + " \"" + typed + "\"");
            for (const CString& text : {CString(typed), wide(typed)}) {
                bool ok = false;
                const double value = kind.converter->textToValue(info, 0, text, &ok);
                ASSERT_TRUE(ok);
                EXPECT_EQ(0.0, value);
                EXPECT_FALSE(std::signbit(value));
            }
        }
    }
}

// Callers pass the element index they were given; one the info does not hold reads as 0..1
// instead of reading outside the arrays.
TEST(CAudioParamConverterTest, ElementOutsideTheInfoReadsAsUnitRange)
{
    const RangeInfo info{{5.0, 7.0}, {-3.0, 3.0}};
    for (int32_t element : {-1, 2, 1000}) {
        double min = 99.0;
        double max = 99.0;
        CAudioParamConverter::elementRange(info, element, min, max);
        EXPECT_EQ(0.0, min);
        EXPECT_EQ(1.0, max);
    }
    double min = 0.0;
    double max = 0.0;
    CAudioParamConverter::elementRange(info, 1, min, max);
    EXPECT_EQ(-3.0, min);
    EXPECT_EQ(3.0, max);
}

TEST(CAudioParamConverterTest, MappingsMeetTheirEndsAndInvertEachOther)
{
    struct Mapping {
        const char* name;
        double (*toValue)(double, double, double);
        double (*toNormalized)(double, double, double);
        double min, max;
    };
    const Mapping mappings[] = {
        {"linear", CAudioParamConverter::linearToValue, CAudioParamConverter::linearToNormalized, -20.0, 20.0},
        {"linear reversed", CAudioParamConverter::linearToValue, CAudioParamConverter::linearToNormalized, 1.0, 0.0},
        {"square", CAudioParamConverter::squareLawToValue, CAudioParamConverter::squareLawToNormalized, 0.01, 7.0},
        {"log", CAudioParamConverter::logToValue, CAudioParamConverter::logToNormalized, 20.0, 20000.0},
        {"log below zero", CAudioParamConverter::logToValue, CAudioParamConverter::logToNormalized, -0.5, -8.0},
    };
    for (const Mapping& m : mappings) {
        SCOPED_TRACE(m.name);
        EXPECT_EQ(m.min, m.toValue(m.min, m.max, 0.0));
        EXPECT_NEAR(m.max, m.toValue(m.min, m.max, 1.0), std::fabs(m.max) * 1e-12);
        for (double x : {0.0, 0.1, 0.25, 0.5, 0.9, 1.0})
            EXPECT_NEAR(x, m.toNormalized(m.min, m.max, m.toValue(m.min, m.max, x)), 1e-12);
    }
}

// The square law's inverse takes the absolute value: values beyond min map to positive positions.
TEST(CAudioParamConverterTest, SquareLawFoldsValuesBelowTheMinimum)
{
    EXPECT_DOUBLE_EQ(0.5, CAudioParamConverter::squareLawToNormalized(1.0, 5.0, 0.0));
    EXPECT_DOUBLE_EQ(1.75, CAudioParamConverter::squareLawToValue(0.0, 7.0, 0.5));
}

class CAudioParamConverterLifeCycleTest : public ConverterTest {};

// "label" keeps its width (a UTF-16 label stays UTF-16) and "is-discrete" reads as a flag; both
// absent give an empty label and false.
TEST_F(CAudioParamConverterLifeCycleTest, InitChildsReadsLabelAndDiscreteFlag)
{
    CAudioParamConverterReal* plain = make<CAudioParamConverterReal>("plain", {});
    ASSERT_NE(nullptr, plain);
    EXPECT_TRUE(plain->label.isEmpty());
    EXPECT_FALSE(plain->isDiscrete);

    CAudioParamConverterReal* labelled =
        make<CAudioParamConverterReal>("labelled", {{"label", "dB"}, {"is-discrete", "true"}});
    ASSERT_NE(nullptr, labelled);
    EXPECT_EQ("dB", text8(labelled->label));
    EXPECT_TRUE(labelled->isDiscrete);

    CAudioParamConverterReal* widened = make<CAudioParamConverterReal>("widened", {});
    ASSERT_NE(nullptr, widened);
    const char16_t micro[] = {0x03BC, u's', 0};
    CString microseconds;
    microseconds.assignUtf16(micro);
    ASSERT_EQ(nullptr, widened->setAttributeText(CString("label"), microseconds, false));
    ASSERT_EQ(nullptr, widened->initChilds());
    EXPECT_TRUE(widened->label.isWide());
    EXPECT_EQ(microseconds, widened->label);
}

} // namespace
} // namespace qor::convertertest
