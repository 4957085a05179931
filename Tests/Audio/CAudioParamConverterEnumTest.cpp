/*
 * Builds enum converters from "state-names" texts and checks how the text becomes two item lists,
 * how a value picks an item from them, and how texts and positions turn back into values. The
 * names are split when the attribute is set, both at creation and later. Display then subtracts
 * the range minimum, rounds and looks the index up, while parsing takes numbers and no item names.
 */
#include "Audio/Converters/CAudioParamConverterEnum.h"

#include "ConverterTestSupport.h"

#include <cmath>

namespace qor::convertertest {
namespace {

class CAudioParamConverterEnumTest : public ConverterTest {
protected:
    // Returns null when the converter can't be made, so callers assert the pointer before they use
    // it.
    CAudioParamConverterEnum* enumeration(const char* names)
    {
        return make<CAudioParamConverterEnum>("enum", {{"state-names", names}, {"is-discrete", "true"}});
    }
    // Copies into plain strings so that a whole list can be compared, and printed on failure, in
    // one expectation.
    static std::vector<std::string> strings(const CStringArray& array)
    {
        std::vector<std::string> out;
        for (int i = 0; i < array.count(); ++i)
            out.push_back(text8(array[i]));
        return out;
    }
};

// Values round half away from zero to an item; indices outside the items show "Reserve".
TEST_F(CAudioParamConverterEnumTest, OffOnTexts)
{
    CAudioParamConverterEnum* enable = enumeration("Off;On");
    ASSERT_NE(nullptr, enable);
    const RangeInfo info{{0.0, 1.0}};
    struct Case {
        double value;
        const char* text;
    };
    // With two items the valid indices are 0 and 1: 0.5 rounds to 1, 1.5 rounds to 2 and -0.6 to
    // -1. 1e300 and NAN fit no integer index and must still give a text.
    const Case cases[] = {
        {0.0, "Off"},     {0.4, "Off"},      {0.5, "On"},   {0.6, "On"},        {1.0, "On"},
        {1.5, "Reserve"}, {-0.6, "Reserve"}, {-0.4, "Off"}, {1e300, "Reserve"}, {NAN, "Reserve"},
    };
    for (const Case& c : cases) {
        for (int32_t style : {0, 1, 2})
            EXPECT_EQ(c.text, show(*enable, info, c.value, style)) << c.value << " style " << style;
    }
}

// A ';' separates items and a '|' separates the full name from the short one. Without a second
// piece the short name comes from the full one, and either way it is cut to seven characters.
TEST_F(CAudioParamConverterEnumTest, FullAndShortNames)
{
    struct Case {
        const char* stateNames;
        std::vector<std::string> full;
        std::vector<std::string> brief;
    };
    // Empty pieces are dropped and take no index, so in "A;;B;" the name B is item 1, not 2.
    // "Long|Abbreviation|x" gives Long and Abbrevi; the third piece is ignored.
    const Case cases[] = {
        {"Off;Peaking;Lo-shelf|Lo-shlf;Hi-shelf|Hi-shlf",
         {"Off", "Peaking", "Lo-shelf", "Hi-shelf"},
         {"Off", "Peaking", "Lo-shlf", "Hi-shlf"}},
        {"A;;B;", {"A", "B"}, {"A", "B"}},
        {";;", {}, {}},
        {"Ninechars;Long|Abbreviation|x", {"Ninechars", "Long"}, {"Ninecha", "Abbrevi"}},
        {"1/3 oct;1/2 oct", {"1/3 oct", "1/2 oct"}, {"1/3 oct", "1/2 oct"}},
        {"|Lone", {"|Lone"}, {"|Lone"}}, // a single piece: the item stays whole
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stateNames);
        CAudioParamConverterEnum* converter = enumeration(c.stateNames);
        ASSERT_NE(nullptr, converter);
        EXPECT_EQ(c.full, strings(converter->itemNames));
        EXPECT_EQ(c.brief, strings(converter->shortItemNames));
    }

    CAudioParamConverterEnum* filters = enumeration("Off;Peaking;Lo-shelf|Lo-shlf");
    ASSERT_NE(nullptr, filters);
    const RangeInfo info{{0.0, 5.0}};
    EXPECT_EQ("Lo-shelf", show(*filters, info, 2.0, CAudioParamConverter::styleDisplay));
    // The short style still shows the full name; the host style is the one that reads the short
    // list.
    EXPECT_EQ("Lo-shelf", show(*filters, info, 2.0, CAudioParamConverter::styleShort));
    EXPECT_EQ("Lo-shlf", show(*filters, info, 2.0, CAudioParamConverter::styleHost));
    // Index 3 lies within the range 0 to 5, yet there are three items, so the item count decides
    // and not the range.
    EXPECT_EQ("Reserve", show(*filters, info, 3.0));
}

// Short names count characters, not bytes: a UTF-16 name keeps its first seven characters.
TEST_F(CAudioParamConverterEnumTest, ShortNamesCountCharacters)
{
    CAudioParamConverterEnum* converter = enumeration("x");
    ASSERT_NE(nullptr, converter);
    // Nine characters stand before the ';'. Their UTF-8 form takes two or three bytes each, so a
    // cut after seven bytes would split the fourth character. The closing 0 ends the text, as no
    // length is passed.
    const char16_t names[] = {0x0394, 0x03B5, 0x03BB, 0x03C4, 0x03B1, 0x2011, 0x03A3, 0x03B7, 0x03B9, u';', u'B', 0};
    CString text;
    text.assignUtf16(names);
    // A null result means success; the test stops here otherwise, since the lines below index the
    // lists.
    ASSERT_EQ(nullptr, converter->setAttributeText(CString("state-names"), text, true));
    ASSERT_EQ(2, converter->itemNames.count());
    // The full name keeps its nine characters; the limit of seven applies to the short list.
    EXPECT_EQ(9, converter->itemNames[0].length());
    EXPECT_EQ(text.mid(0, 7), converter->shortItemNames[0]);
    EXPECT_EQ("B", text8(converter->itemNames[1]));
}

// Setting "state-names" again rebuilds both lists.
TEST_F(CAudioParamConverterEnumTest, StateNamesFollowTheAttribute)
{
    CAudioParamConverterEnum* converter = enumeration("Off;On");
    ASSERT_NE(nullptr, converter);
    // The new text has three names after two, so appending to the old lists instead of replacing
    // them would leave five.
    ASSERT_EQ(nullptr, converter->setAttributeText(CString("state-names"), CString("Encode;Decode;Inline"), true));
    EXPECT_EQ((std::vector<std::string>{"Encode", "Decode", "Inline"}), strings(converter->itemNames));
    EXPECT_EQ((std::vector<std::string>{"Encode", "Decode", "Inline"}), strings(converter->shortItemNames));
}

// Without names the index itself shows, in decimal.
TEST_F(CAudioParamConverterEnumTest, NoNamesShowsTheIndex)
{
    CAudioParamConverterEnum* converter = enumeration("");
    ASSERT_NE(nullptr, converter);
    const RangeInfo info{{1.0, 64.0}};
    // The index counts from the range minimum: 8 - 1 = 7. Below the minimum it goes negative, 0 -
    // 1 = -1, and is shown as it is because there are no items to bound it.
    EXPECT_EQ("7", show(*converter, info, 8.0));
    EXPECT_EQ("0", show(*converter, info, 1.4));
    EXPECT_EQ("-1", show(*converter, info, 0.0));
    EXPECT_EQ("Reserve", show(*converter, info, NAN));
}

TEST_F(CAudioParamConverterEnumTest, OnlyIntegerTextsParse)
{
    CAudioParamConverterEnum* converter = enumeration("Off;On");
    ASSERT_NE(nullptr, converter);
    const RangeInfo info{{0.0, 64.0}};
    struct Case {
        const char* text;
        bool parses;
        double unclamped;
        double clamped;
    };
    // "$", "#", "0x" and "0X" introduce hexadecimal digits in either case. Other digits are
    // decimal, so "010" is ten and "1F" fails. A minus sign is accepted; a plus sign, a leading
    // space, a decimal point and an item name are not.
    const Case cases[] = {
        {"$1F", true, 31.0, 31.0}, {"#1f", true, 31.0, 31.0}, {"0x40", true, 64.0, 64.0}, {"0X41", true, 65.0, 64.0},
        {"-3", true, -3.0, 0.0},   {"0", true, 0.0, 0.0},     {"-0", true, 0.0, 0.0},     {"010", true, 10.0, 10.0},
        {"", false, 0.0, 0.0},     {"1.0", false, 0.0, 0.0},  {"On", false, 0.0, 0.0},    {"+1", false, 0.0, 0.0},
        {" 1", false, 0.0, 0.0},   {"0x", false, 0.0, 0.0},   {"-", false, 0.0, 0.0},     {"1F", false, 0.0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The flag starts as the opposite of the expected result, so a parser that never writes it
        // fails the check.
        bool ok = !c.parses;
        EXPECT_EQ(c.unclamped, converter->textToValueUnclamped(info, 0, CString(c.text), &ok));
        EXPECT_EQ(c.parses, ok);
        ok = !c.parses;
        const double clamped = converter->textToValue(info, 0, wide(c.text), &ok);
        EXPECT_EQ(c.parses, ok);
        // After a failed parse the clamped value is left unchecked; the unclamped one must be 0.
        if (c.parses) {
            EXPECT_EQ(c.clamped, clamped);
        }
    }
}

TEST_F(CAudioParamConverterEnumTest, PositionsRoundToItems)
{
    CAudioParamConverterEnum* converter = enumeration("Off;On");
    ASSERT_NE(nullptr, converter);
    struct Case {
        double min, max, x, value;
    };
    // The position is scaled first and rounded afterwards: 3 to 0 at 0.2 gives 3 - 0.6 = 2.4,
    // hence 2, and 0 to 3 at 2.0 gives 6, beyond the range.
    const Case cases[] = {
        {0.0, 1.0, 0.5, 1.0},                                               // 0.5 rounds away from zero
        {-1.0, 0.0, 0.5, -1.0},                                             // -0.5 as well
        {0.0, 1.0, 0.49, 0.0},  {0.0, 3.0, 1.0, 3.0}, {0.0, 3.0, 2.0, 6.0}, // not clamped
        {3.0, 0.0, 0.2, 2.0},                                               // reversed
    };
    for (const Case& c : cases) {
        const RangeInfo info{{c.min, c.max}};
        EXPECT_EQ(c.value, converter->normalizedToValue(info, 0, c.x)) << c.min << ".." << c.max << " at " << c.x;
    }
    const RangeInfo info{{0.0, 3.0}};
    // 1.5 / 3 is 0.5; rounding the value to 2 first would give 2/3.
    EXPECT_DOUBLE_EQ(0.5, converter->valueToNormalized(info, 0, 1.5)) << "not rounded";
}

} // namespace
} // namespace qor::convertertest
