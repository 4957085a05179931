/*
 * Pins down how an attribute value types a text, converts between bool, integer, real, text and
 * pointer, and caches what it converted. Two tests run one shared table: each row goes through
 * setFromText and is then read in every form, with a default that shows whether the conversion
 * took place. The others set values directly and cover rounding, non-finite numbers, cache flags,
 * copying and empty values. The last one calls parseDecimalText without a value around it, to test
 * long digit strings and the limit of a double.
 */
#include "Core/CAttrValue.h"
#include "TestText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

using namespace qor;

namespace {

using qor::test::text8;

// Sentinel defaults that no conversion of the texts below produces, so "did not convert" shows.
constexpr int32_t kNoInt = -777;
constexpr double kNoReal = -777.25;

// Where an Ok flag is false, the value beside it is filler, and the read must return the default
// it was given.
struct TextCase {
    const char* text;
    CAttrValue::Type type; // type after setFromText
    bool boolOk;
    bool boolValue;
    bool intOk;
    // Integers keep their low 32 bits: 4294967297 is 2^32 + 1 and is expected as 1.
    int32_t intValue;
    bool realOk;
    double realValue;
    // A text typed as integer is written anew from the number, so "007" gives "7" and "#FF" gives
    // "255". One that stays text comes back as written, as "1,5" does.
    const char* asText; // text form read back
};

// How setFromText types a text and how that value then reads in every form.
const TextCase kTextCases[] = {
    {"1", CAttrValue::typeInt, true, true, true, 1, true, 1.0, "1"},
    {"0", CAttrValue::typeInt, true, false, true, 0, true, 0.0, "0"},
    {"-0", CAttrValue::typeInt, true, false, true, 0, true, 0.0, "0"},
    {"42", CAttrValue::typeInt, true, true, true, 42, true, 42.0, "42"},
    {"-42", CAttrValue::typeInt, true, true, true, -42, true, -42.0, "-42"},
    {"007", CAttrValue::typeInt, true, true, true, 7, true, 7.0, "7"},
    {"#FF", CAttrValue::typeInt, true, true, true, 255, true, 255.0, "255"},
    {"0x1a", CAttrValue::typeInt, true, true, true, 26, true, 26.0, "26"},
    {"0X1A", CAttrValue::typeInt, true, true, true, 26, true, 26.0, "26"},
    {"$1A", CAttrValue::typeInt, true, true, true, 26, true, 26.0, "26"},
    {"-#10", CAttrValue::typeInt, true, true, true, -16, true, -16.0, "-16"},
    {"-0x10", CAttrValue::typeInt, true, true, true, -16, true, -16.0, "-16"},
    {"4294967297", CAttrValue::typeInt, true, true, true, 1, true, 1.0, "1"},
    {"true", CAttrValue::typeBool, true, true, true, 1, false, 0, "true"},
    {"false", CAttrValue::typeBool, true, false, true, 0, false, 0, "false"},
    {"", CAttrValue::typeEmpty, true, false, true, 0, true, 0.0, ""},
    {"0.8", CAttrValue::typeText, false, false, false, 0, true, 0.8, "0.8"},
    {"0.5", CAttrValue::typeText, false, false, false, 0, true, 0.5, "0.5"},
    {"1,5", CAttrValue::typeText, false, false, false, 0, true, 1.5, "1,5"},
    {"-.5", CAttrValue::typeText, false, false, false, 0, true, -0.5, "-.5"},
    {"5.", CAttrValue::typeText, false, false, false, 0, true, 5.0, "5."},
    {"-", CAttrValue::typeText, false, false, false, 0, true, 0.0, "-"},
    {"0x", CAttrValue::typeText, false, false, false, 0, false, 0, "0x"},
    {"#", CAttrValue::typeText, false, false, false, 0, false, 0, "#"},
    {"1A", CAttrValue::typeText, false, false, false, 0, false, 0, "1A"},
    {"+5", CAttrValue::typeText, false, false, false, 0, false, 0, "+5"},
    {" 5", CAttrValue::typeText, false, false, false, 0, false, 0, " 5"},
    {" 1", CAttrValue::typeText, false, false, false, 0, false, 0, " 1"},
    {"1e3", CAttrValue::typeText, false, false, false, 0, false, 0, "1e3"},
    {"1.5.2", CAttrValue::typeText, false, false, false, 0, false, 0, "1.5.2"},
    {"1.-5", CAttrValue::typeText, false, false, false, 0, false, 0, "1.-5"},
    {"TRUE", CAttrValue::typeText, false, false, false, 0, false, 0, "TRUE"},
    {"yes", CAttrValue::typeText, false, false, false, 0, false, 0, "yes"},
};

TEST(CAttrValue, TextIsTypedAndReadAsNumbersAndText)
{
    for (const TextCase& c : kTextCases) {
        SCOPED_TRACE(c.text);
        CAttrValue v;
        v.setFromText(c.text);
        EXPECT_EQ(c.type, v.type());
        // The integer and real grammars differ: "-" reads as the real 0.0 but has no integer form,
        // so getInt must return -777 for it.
        EXPECT_EQ(c.intOk ? c.intValue : kNoInt, v.getInt(kNoInt));
        if (c.realOk)
            EXPECT_DOUBLE_EQ(c.realValue, v.getDouble(kNoReal));
        else
            EXPECT_EQ(kNoReal, v.getDouble(kNoReal));
        EXPECT_EQ(c.asText, text8(v.toString()));
    }
}

TEST(CAttrValue, BoolReadsAgreeWithTable)
{
    // Bool reads checked on their own with both defaults, so a non-converting value shows.
    for (const TextCase& c : kTextCases) {
        SCOPED_TRACE(c.text);
        CAttrValue v;
        v.setFromText(c.text);
        if (c.boolOk) {
            EXPECT_EQ(c.boolValue, v.getBool(false));
            EXPECT_EQ(c.boolValue, v.getBool(true));
        } else {
            EXPECT_FALSE(v.getBool(false));
            EXPECT_TRUE(v.getBool(true));
        }
    }
}

TEST(CAttrValue, RealReadsAsFourDecimalsAndRoundsToInteger)
{
    struct Case {
        double value;
        const char* text;
        int32_t integer;
    };
    // Halves round away from zero: 2.5 gives 3, -2.5 gives -3 and -0.5 gives -1. The text is
    // rounded to four decimals, and -0.00004 must lose its sign along with its digits, giving
    // "0.0000". 4294967297.0 wraps to 1 just as the integer text does.
    const Case cases[] = {
        {0.5, "0.5000", 1},     {2.0, "2.0000", 2},      {-1.25, "-1.2500", -1}, {1234.56789, "1234.5679", 1235},
        {0.00004, "0.0000", 0}, {-0.00004, "0.0000", 0}, {2.5, "2.5000", 3},     {-2.5, "-2.5000", -3},
        {2.49, "2.4900", 2},    {-0.5, "-0.5000", -1},   {0.8, "0.8000", 1},     {4294967297.0, "4294967297.0000", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        CAttrValue v;
        v.setDouble(c.value);
        EXPECT_EQ(CAttrValue::typeReal, v.type());
        EXPECT_EQ(c.text, text8(v.toString()));
        EXPECT_EQ(c.integer, v.getInt(kNoInt));
        // Real and bool never convert into each other.
        EXPECT_TRUE(v.getBool(true));
        EXPECT_FALSE(v.getBool(false));
    }
}

TEST(CAttrValue, NonFiniteRealsDoNotBecomeIntegers)
{
    // 1e19 is finite but lies beyond the signed 64-bit range, which ends near 9.22e18. It must
    // therefore yield the default instead of wrapping as 4294967297.0 does.
    const double values[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity(), 1e19, -1e300};
    for (double x : values) {
        SCOPED_TRACE(x);
        CAttrValue v;
        v.setDouble(x);
        EXPECT_EQ(kNoInt, v.getInt(kNoInt));
        // Some text form must exist even for NaN and the infinities; its exact spelling is left
        // open.
        EXPECT_FALSE(v.toString().isEmpty());
    }
}

TEST(CAttrValue, IntegerAndBoolForms)
{
    CAttrValue v;
    v.setInt(-42);
    EXPECT_TRUE(v.getBool(false));
    EXPECT_EQ(-42.0, v.getDouble(kNoReal));
    EXPECT_EQ("-42", text8(v.toString()));
    // The text "-42" was cached by the read above, so the "0" expected below also proves that
    // setInt drops the old cache.
    v.setInt(0);
    EXPECT_FALSE(v.getBool(true));
    EXPECT_EQ("0", text8(v.toString()));

    CAttrValue t;
    t.setFromText("true");
    EXPECT_EQ(1, t.getInt(kNoInt));
    // A bool converts to an integer but not to a real, so the default 7.0 comes back.
    EXPECT_EQ(7.0, t.getDouble(7.0));
}

TEST(CAttrValue, PointerConvertsToNothing)
{
    int target = 0;
    CAttrValue p;
    p.setPointer(&target);
    EXPECT_EQ(&target, p.getPointer());
    EXPECT_EQ(5, p.getInt(5));
    EXPECT_TRUE(p.getBool(true));
    EXPECT_FALSE(p.getBool(false));
    EXPECT_EQ(2.5, p.getDouble(2.5));
    // Compares addresses: without a text form, toString returns the shared empty string itself.
    EXPECT_EQ(&g_emptyString, &p.toString());

    // One text for each type setFromText can produce: integer, bool, text and empty.
    const char* others[] = {"1", "true", "text", ""};
    for (const char* t : others) {
        CAttrValue v;
        v.setFromText(t);
        EXPECT_EQ(nullptr, v.getPointer()) << t;
    }
}

TEST(CAttrValue, ConversionsAreCachedUntilContentChanges)
{
    CAttrValue v;
    v.setFromText("007");
    // The spelling "007" is not kept once the text is typed as integer. The text bit appears after
    // toString has built "7" from the number.
    EXPECT_EQ(CAttrValue::flagInt, v.flags());
    EXPECT_EQ("7", text8(v.toString()));
    EXPECT_EQ(CAttrValue::flagInt | CAttrValue::flagText, v.flags());

    CAttrValue t;
    t.setFromText("0.25");
    EXPECT_EQ(0.25, t.getDouble(kNoReal));
    EXPECT_EQ(CAttrValue::flagText | CAttrValue::flagReal, t.flags());
    EXPECT_EQ(0.25, t.getDouble(kNoReal));
    // A form that does not convert caches nothing.
    EXPECT_EQ(kNoInt, t.getInt(kNoInt));
    EXPECT_EQ(CAttrValue::flagText | CAttrValue::flagReal, t.flags());

    // New content must clear the cached real as well; if its bit survived, the getDouble below
    // would return the old 0.25 instead of 0.75.
    t.setFromText("0.75");
    EXPECT_EQ(CAttrValue::flagText, t.flags());
    EXPECT_EQ(0.75, t.getDouble(kNoReal));
}

TEST(CAttrValue, ContentChangesKeepTheSlotBits)
{
    CAttrValue v;
    v.setQueued(true);
    // Passing null still marks the setter as resolved, which is why slot below includes
    // flagSetterResolved.
    v.setResolvedSetter(nullptr);
    const int32_t slot = CAttrValue::flagQueued | CAttrValue::flagSetterResolved;

    v.setFromText("12");
    EXPECT_EQ(slot | CAttrValue::flagInt, v.flags());
    v.setFromText("");
    // An empty value has no content bit of its own, so just the slot bits remain.
    EXPECT_EQ(slot, v.flags());
    EXPECT_TRUE(v.isEmpty());
    v.setFromText("abc");
    EXPECT_EQ(slot | CAttrValue::flagText, v.flags());
    v.setDouble(1.5);
    EXPECT_EQ(slot | CAttrValue::flagReal, v.flags());

    // After toString this value carries both the integer and the text bit, which lets the assign
    // below show which of them is copied.
    CAttrValue other;
    other.setFromText("5");
    (void)other.toString();
    v.assign(other);
    // The other's cached text is not taken over; the slot bits stay this value's.
    EXPECT_EQ(slot | CAttrValue::flagInt, v.flags());
    EXPECT_EQ(5, v.getInt(kNoInt));
}

TEST(CAttrValue, AssignCopiesTypeAndContent)
{
    CAttrValue text;
    text.setFromText("hello");
    CAttrValue a;
    a.setQueued(true);
    a.assign(text);
    EXPECT_EQ(CAttrValue::typeText, a.type());
    EXPECT_EQ("hello", text8(a.toString()));
    EXPECT_TRUE(a.isQueued());
    text.setFromText("changed");
    EXPECT_EQ("hello", text8(a.toString())); // a deep copy

    // A copy is a fresh slot.
    CAttrValue b(a);
    EXPECT_FALSE(b.isQueued());
    EXPECT_EQ("hello", text8(b.toString()));

    // Self-assignment must keep the content; clearing the target before copying from the source
    // would lose "hello" here.
    a.assign(a);
    EXPECT_EQ("hello", text8(a.toString()));

    CAttrValue empty;
    a.assign(empty);
    EXPECT_TRUE(a.isEmpty());
    // Empty counts as a successful conversion to 0, so the sentinel must not appear.
    EXPECT_EQ(0, a.getInt(kNoInt));
    EXPECT_EQ("", text8(a.toString()));
}

// Empty reads as false, 0, 0.0 and "" whatever default the caller passes. This holds for a value
// set from "", one never set and one set from a null text, so a caller cannot use a default to
// detect an empty attribute.
TEST(CAttrValue, EmptyValueReadsWithoutDefaults)
{
    CAttrValue v;
    v.setFromText("");
    EXPECT_FALSE(v.getBool(true));
    EXPECT_EQ(0, v.getInt(kNoInt));
    EXPECT_EQ(0.0, v.getDouble(kNoReal));
    EXPECT_TRUE(v.toString().isEmpty());
    CAttrValue fresh;
    EXPECT_TRUE(fresh.isEmpty());
    EXPECT_EQ(0, fresh.getInt(kNoInt));
    CAttrValue fromNull;
    fromNull.setFromText(static_cast<const char*>(nullptr));
    EXPECT_TRUE(fromNull.isEmpty());
}

TEST(CAttrValue, WideTextsFollowTheSameGrammars)
{
    CString wide;
    wide.assignUtf16(u"0x1F");
    CAttrValue v;
    v.setFromText(wide);
    EXPECT_EQ(31, v.getInt(kNoInt));

    CString wideReal;
    // A comma is accepted as the decimal separator in wide text too.
    wideReal.assignUtf16(u"2,25");
    CAttrValue r;
    r.setFromText(wideReal);
    EXPECT_EQ(2.25, r.getDouble(kNoReal));

    CString euro;
    // A leading digit is not enough: the euro sign after it keeps the whole text from being a
    // number.
    euro.assignUtf16(u"1\u20AC");
    CAttrValue e;
    e.setFromText(euro);
    EXPECT_EQ(CAttrValue::typeText, e.type());
    EXPECT_EQ(kNoReal, e.getDouble(kNoReal));
}

TEST(CAttrValue, LongDecimalTextsStayFinite)
{
    double out = 0.0;
    EXPECT_TRUE(parseDecimalText(CString("123456789012345678901234567890"), out));
    // Neighbouring doubles near 1.2e29 lie about 1.8e13 apart, so this tolerance leaves room for
    // more than fifty steps of accumulated rounding.
    EXPECT_NEAR(1.2345678901234568e29, out, 1e15);
    EXPECT_TRUE(parseDecimalText(CString("0.1234567890123456789999"), out));
    // Doubles near 0.123 are about 1.4e-17 apart, so this tolerance accepts no neighbour of the
    // expected double.
    EXPECT_NEAR(0.123456789012345678, out, 1e-17);
    EXPECT_TRUE(parseDecimalText(CString("999999999999999999"), out));
    EXPECT_EQ(999999999999999999.0, out);

    // An integral part beyond the range of a double is no number: the reader keeps its default,
    // as for any other text outside the grammar.
    const std::string largest = "1" + std::string(308, '0'); // 1e308, still a double
    const std::string beyond = "2" + std::string(308, '0');  // 2e308 would be infinite
    EXPECT_TRUE(parseDecimalText(CString(largest.c_str()), out));
    EXPECT_DOUBLE_EQ(1e308, out);
    // Covers the overflow by value, by sheer length, with a sign and with a fraction after the
    // integral part.
    for (const std::string& text : {beyond, std::string(400, '9'), "-" + beyond, beyond + ".5"}) {
        // Reset on each pass, so that the check below proves a failed parse leaves the caller's
        // variable untouched.
        out = 7.0;
        EXPECT_FALSE(parseDecimalText(CString(text.c_str()), out)) << text.size() << " characters";
        EXPECT_EQ(7.0, out);
    }
}

} // namespace
