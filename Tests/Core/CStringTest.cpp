/*
 * Pins down the visible rules of CString: when text sits inline or in a heap block, how it moves
 * between 8-bit and 16-bit characters, and what queries and conversions return at their limits.
 * Many tests walk a table of cases and print the case on failure. The helpers build wide or
 * repeated input and turn results into codes or plain text. Equality ignores width, so tests that
 * care about width check isWide separately.
 */
#include "Core/CString.h"

#include "Core/CPtrArray.h"
#include "Core/CStringArray.h"

#include "AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using qor::CString;
using qor::CStringArray;

namespace {

// Lets a test use a UTF-16 literal inside an expression, since assignUtf16 needs an existing
// object.
CString wide(const char16_t* text)
{
    CString s;
    s.assignUtf16(text);
    return s;
}

// The count must not be negative, because the cast to size_t would turn it into a huge length. The
// text is handed over zero-terminated, so a zero character would give an empty string.
CString repeated(char c, int count)
{
    return CString(std::string(static_cast<size_t>(count), c).c_str());
}

// Returns the codes up to length(), without the terminator and whatever the width, so one expected
// list serves both kinds of string.
std::vector<unsigned> codes(const CString& s)
{
    std::vector<unsigned> out;
    for (int i = 0; i < s.length(); ++i)
        out.push_back(s.charAt(i));
    return out;
}

// Plain 8-bit text of a string whose characters are all below 128.
std::string ascii(const CString& s)
{
    std::string out;
    // The cast keeps only the low byte: U+0416 would come out as 0x16.
    for (int i = 0; i < s.length(); ++i)
        out += static_cast<char>(s.charAt(i));
    return out;
}

} // namespace

// --- storage -------------------------------------------------------------------------------------

TEST(CStringStorage, CapacityRuleAtTheInlineLimit)
{
    // The inline limit is 36 bytes with the terminator: 35 8-bit characters need 36 and fit, 36
    // need 37 and do not; 17 wide ones need 18 * 2 = 36 and fit, 18 need 38. Capacity counts bytes
    // and is 0 while the text is inline.
    struct Case {
        bool wide;
        int length;
        bool inlineExpected;
        int capacity;
    } cases[] = {
        {false, 35, true, 0},
        {false, 36, false, 45},
        {true, 17, true, 0},
        {true, 18, false, 54},
    };
    for (const Case& c : cases) {
        CString s;
        // The width has to be set before the resize, as the limit in characters depends on it.
        if (c.wide)
            s.toWide();
        s.resize(c.length, false);
        EXPECT_EQ(s.isInline(), c.inlineExpected) << c.wide << " " << c.length;
        EXPECT_EQ(s.capacity(), c.capacity) << c.wide << " " << c.length;
        // Reading at length() is allowed and gives the terminator, which resize must write even
        // when it need not keep the old text.
        EXPECT_EQ(s.charAt(c.length), 0u);
    }
}

TEST(CStringStorage, HeapBlockShrinksOnlyWhenTwiceTooLarge)
{
    // A block shrinks to the exact need once it is more than twice that need. From 45 bytes,
    // length 10 needs 11 and 45 > 22, so it drops to 11; length 22 needs 23 and 45 < 46, so it
    // stays. An empty string still keeps its terminator, one byte or two.
    struct Case {
        bool wide;
        int length;
        int capacity;
    } cases[] = {
        {false, 10, 11},
        {false, 22, 45},
        {false, 0, 1},
        {true, 0, 2},
    };
    for (const Case& c : cases) {
        CString s = repeated('x', 36);
        if (c.wide) {
            s.toWide();
            s.resize(40, true); // grow the block so shrinking has a rule to follow
        }
        s.resize(c.length, true);
        EXPECT_FALSE(s.isInline()) << "a heap string never moves back inline";
        EXPECT_EQ(s.capacity(), c.capacity) << c.wide << " " << c.length;
        for (int i = 0; i < c.length; ++i)
            EXPECT_EQ(s.charAt(i), unsigned('x'));
    }
}

TEST(CStringStorage, GrowingKeepsTextAndSlack)
{
    CString s;
    for (int i = 0; i < 100; ++i)
        s.appendChar('a' + i % 26);
    ASSERT_EQ(s.length(), 100);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(s.charAt(i), unsigned('a' + i % 26));
    EXPECT_GE(s.capacity(), 101);
    // This code needs 16 bits, so the append converts the hundred characters already stored; the
    // first and last positions are checked afterwards.
    s.appendChar(0x20AC);
    EXPECT_TRUE(s.isWide());
    EXPECT_EQ(s.charAt(100), 0x20ACu);
    EXPECT_EQ(s.charAt(0), unsigned('a'));
}

// Text appended a character at a time, as a paste or a parser builds it, reallocates a number of
// times that grows with the logarithm of its length, not with the length: each growth takes half
// the block again. Both widths, and the bytes allocated stay a small multiple of the text.
TEST(CStringStorage, AppendingCharacterByCharacterGrowsGeometrically)
{
    constexpr int kLength = 1 << 20;
    for (const unsigned code : {unsigned('a'), 0x20ACu}) {
        SCOPED_TRACE(code);
        CString text;
        // Declared right before the loop so that the trace and the string's construction stay out
        // of the count.
        qor::test::CAllocationCounter counter;
        for (int i = 0; i < kLength; ++i)
            text.appendChar(code);
        // Growing by half from 36 bytes reaches 1 MiB in about 26 steps and 2 MiB, the wide case,
        // in about 28, so 40 leaves some room.
        EXPECT_LE(counter.count(), 40);
        // Blocks that each grow by half add up to about three times the last one (1 + 2/3 + 4/9
        // and so on), which stays below four.
        EXPECT_LE(counter.bytes(), int64_t(4) * text.capacity());
        ASSERT_EQ(kLength, text.length());
        EXPECT_EQ(code, text.charAt(kLength - 1));
        EXPECT_EQ(0u, text.charAt(kLength));
        EXPECT_LT(text.capacity(), 2 * (kLength + 1) * (text.isWide() ? 2 : 1)) << "below the shrink rule's bound";
    }
}

TEST(CStringStorage, WideningAndNarrowingKeepCodes)
{
    CString shortText("caf\xE9");
    shortText.toWide();
    EXPECT_TRUE(shortText.isWide());
    EXPECT_TRUE(shortText.isInline());
    EXPECT_EQ(codes(shortText), (std::vector<unsigned>{'c', 'a', 'f', 0xE9}));

    CString longText = repeated('q', 20); // inline as 8-bit, too long for the inline buffer at 16
    longText.toWide();
    EXPECT_FALSE(longText.isInline());
    // Twenty characters and the terminator take 21 * 2 = 42 bytes, so toWide allocates exactly
    // what is needed, without slack.
    EXPECT_EQ(longText.capacity(), 42);
    EXPECT_EQ(longText, repeated('q', 20));

    // Narrowing keeps the low byte of each code and so can lose text: 0x141 becomes 0x41, the
    // letter A.
    CString narrowed = wide(u"A\u0141B");
    narrowed.toNarrow();
    EXPECT_FALSE(narrowed.isWide());
    EXPECT_EQ(codes(narrowed), (std::vector<unsigned>{'A', 0x41, 'B'}));
}

TEST(CStringStorage, SelfAppendDoublesAndSelfAssignKeeps)
{
    CString s("abc");
    // Source and receiver are one object, so append must fix the source's length before it changes
    // the receiver, or it would read its own output.
    s.append(s);
    EXPECT_EQ(s, CString("abcabc"));
    CString& alias = s;
    s.assign(alias);
    EXPECT_EQ(s, CString("abcabc"));

    CString w = wide(u"\u20AC1");
    w.append(w);
    EXPECT_EQ(w, wide(u"\u20AC1\u20AC1"));

    // Thirty characters are inline and sixty are not, so here the source text moves to a new block
    // during its own append.
    CString longText = repeated('z', 30);
    longText.append(longText);
    EXPECT_EQ(longText, repeated('z', 60));
}

TEST(CStringStorage, AppendWidensNarrowReceiver)
{
    CString s("x");
    s.append(wide(u"\u0416"));
    EXPECT_TRUE(s.isWide());
    EXPECT_EQ(codes(s), (std::vector<unsigned>{'x', 0x416}));
    CString t = wide(u"y");
    // The byte must arrive as 0xFF; widening it as a signed char would give 0xFFFF.
    t.append(CString("\xFF"));
    EXPECT_EQ(codes(t), (std::vector<unsigned>{'y', 0xFF}));
}

TEST(CStringStorage, AssignSwitchesWidth)
{
    CString s = repeated('n', 50); // heap, 8-bit
    // Assigning takes over the source's width, while append only ever widens in these tests.
    s.assign(wide(u"\u0100"));
    EXPECT_TRUE(s.isWide());
    EXPECT_EQ(codes(s), (std::vector<unsigned>{0x100}));
    s.assignC("back");
    EXPECT_FALSE(s.isWide());
    EXPECT_EQ(s, CString("back"));
    // Source and destination overlap by all but one character, so the copy must not overwrite
    // bytes it has yet to read. data8() fits here because the string has just become 8-bit again.
    s.assignC(s.data8() + 1); // a text inside the receiver
    EXPECT_EQ(s, CString("ack"));
}

TEST(CStringStorage, SharedConstants)
{
    EXPECT_TRUE(qor::g_emptyString.isEmpty());
    EXPECT_FALSE(qor::g_emptyString.isWide());
    EXPECT_TRUE(qor::g_notAvailableString.equals("[N/A]"));
    EXPECT_EQ(qor::g_actionImageString.length(), 25);
    EXPECT_TRUE(qor::g_actionImageString.equals("[IMG=is.button#HR:Action]"));
}

// --- UTF-8 ---------------------------------------------------------------------------------------

TEST(CStringUtf8, DecodesSequences)
{
    // Text stays 8-bit until a code above 0xFF appears: C3 A9 gives (3 << 6) | 0x29 = 0xE9 and
    // stays narrow, while E2 82 AC gives 0x20AC and widens. The literal after \x80 is split
    // because the b would otherwise be read as another hex digit.
    struct Case {
        const char* bytes;
        bool wide;
        std::vector<unsigned> expected;
    } cases[] = {
        {"caf\xC3\xA9", false, {'c', 'a', 'f', 0xE9}},
        {"\xE2\x82\xAC", true, {0x20AC}},
        {"\xF0\x9F\x98\x80", true, {0xF600}}, // above U+FFFF: the low 16 bits stay
        {"a\x80"
         "b",
         false,
         {'a', 'b'}}, // a stray continuation byte is skipped
        {"\xFF"
         "z",
         false,
         {'z'}},
        {"\xC3\xA9\xE2\x82\xAC", true, {0xE9, 0x20AC}}, // widened after an 8-bit start
        {"x\xC0\x80y", false, {'x'}},                   // an overlong zero ends the text
        {"", false, {}},
    };
    for (const Case& c : cases) {
        // Old contents matter most for the empty input, which must still replace them with an
        // empty 8-bit string.
        CString s("previous contents");
        s.assignUtf8(c.bytes);
        EXPECT_EQ(s.isWide(), c.wide) << c.bytes;
        EXPECT_EQ(codes(s), c.expected) << c.bytes;
    }
}

TEST(CStringUtf8, LongTextCrossesGrowthSteps)
{
    std::string text;
    // The 140 bytes decode to 70 characters, past the inline limit of 35, so the euro sign that
    // follows has to widen text already in a heap block.
    for (int i = 0; i < 70; ++i)
        text += "\xC3\xA9";
    text += "\xE2\x82\xAC";
    CString s;
    s.assignUtf8(text.c_str());
    ASSERT_EQ(s.length(), 71);
    EXPECT_TRUE(s.isWide());
    EXPECT_EQ(s.charAt(0), 0xE9u);
    EXPECT_EQ(s.charAt(69), 0xE9u);
    EXPECT_EQ(s.charAt(70), 0x20ACu);
}

TEST(CStringUtf8, TruncatedSequenceStopsAtTerminator)
{
    // Exactly sized heap copies: reading past the zero would be caught by the sanitizer.
    const std::vector<std::vector<unsigned char>> inputs = {
        {'a', 0xE2, 0x82, 0}, {'a', 0xF0, 0}, {'a', 0xC3, 0}, {'a', 0xF0, 0x9F, 0x98, 0}};
    // Each input ends inside a sequence, so the decoder must test every continuation byte for the
    // zero before it moves on; the unfinished sequence adds no character.
    for (const auto& input : inputs) {
        std::unique_ptr<char[]> bytes(new char[input.size()]);
        std::memcpy(bytes.get(), input.data(), input.size());
        CString s;
        s.assignUtf8(bytes.get());
        EXPECT_EQ(codes(s), (std::vector<unsigned>{'a'}));
    }
}

// --- queries -------------------------------------------------------------------------------------

TEST(CStringQuery, CompareAcrossWidths)
{
    // The result is exactly -1, 0 or 1, a prefix sorts before the longer text, and each row is
    // also run with its sides swapped.
    struct Case {
        CString a;
        CString b;
        int expected;
    } cases[] = {
        {CString("abc"), wide(u"abd"), -1},    {CString("ab"), CString("abc"), -1},  {CString("abc"), CString("ab"), 1},
        {CString("\xE9"), wide(u"\u00E9"), 0}, {CString("\xFF"), CString("a"), 1}, // unsigned codes
        {wide(u"\u0100"), CString("\xFF"), 1}, {CString(""), qor::g_emptyString, 0}, {CString("B"), wide(u"B"), 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.a.compare(c.b), c.expected) << ascii(c.a);
        EXPECT_EQ(c.b.compare(c.a), -c.expected) << ascii(c.a);
    }
    EXPECT_TRUE(wide(u"\u00E9x").equals("\xE9x"));
    EXPECT_FALSE(CString("ab").equals("abc"));
    EXPECT_FALSE(CString("abc").equals("ab"));
    // A null pointer compares equal to an empty string.
    EXPECT_TRUE(CString().equals(nullptr));
}

TEST(CStringQuery, MidFindAndFindLast)
{
    const CString hello("hello");
    // A count of -1 means the rest of the text, and a count that runs past the end is cut.
    EXPECT_EQ(hello.mid(1, -1), CString("ello"));
    EXPECT_EQ(hello.mid(3, 10), CString("lo"));
    // Starting exactly at the length is allowed and gives an empty 8-bit string.
    const CString none = hello.mid(5, 2);
    EXPECT_TRUE(none.isEmpty());
    EXPECT_FALSE(none.isWide());
    EXPECT_TRUE(wide(u"h\u0100llo").mid(1, 2).isWide());

    EXPECT_EQ(hello.find('l', 0), 2);
    EXPECT_EQ(hello.find('l', 3), 3);
    EXPECT_EQ(hello.find('l', 5), -1);
    EXPECT_EQ(wide(u"\u0100xl").find('l', 0), 2);

    const CString dotted("a.b.c");
    EXPECT_EQ(dotted.findLast(CString("."), -1), 3);
    // The dots are at 1 and 3; the limit of 2 hides the later one, while -1 sets no limit.
    EXPECT_EQ(dotted.findLast(CString("."), 2), 1);
    EXPECT_EQ(dotted.findLast(CString("."), 0), -1);
    EXPECT_EQ(CString("ab").findLast(CString("abc"), -1), -1);
    EXPECT_EQ(dotted.findLast(CString(""), -1), -1);
    EXPECT_EQ(wide(u"a/b\u20AC/c").findLast(CString("/"), -1), 4);
    EXPECT_EQ(dotted.findLast(u"b.", 2, -1), 2);
}

TEST(CStringQuery, Trimmed)
{
    EXPECT_EQ(CString(" \t a b\r\n").trimmed(), CString("a b"));
    // With nothing but blanks, the scans from both ends must not pass each other and produce a
    // negative length.
    const CString blanks = CString("   ").trimmed();
    EXPECT_TRUE(blanks.isEmpty());
    EXPECT_TRUE(wide(u" \u0100 ").trimmed().isWide());
    EXPECT_EQ(CString("x").trimmed(), CString("x"));
}

TEST(CStringQuery, Split)
{
    // Without skipEmpty, n separators give n + 1 pieces, so a lone comma gives two empty ones; the
    // empty text is the exception and gives none.
    struct Case {
        const char* text;
        bool skipEmpty;
        std::vector<std::string> pieces;
    } cases[] = {
        {"", false, {}},        {"a,,b", false, {"a", "", "b"}}, {"a,,b", true, {"a", "b"}}, {"a,", false, {"a", ""}},
        {"a,", true, {"a"}},    {",a", false, {"", "a"}},        {",a", true, {"a"}},        {",", false, {"", ""}},
        {"abc", true, {"abc"}},
    };
    CStringArray out;
    // The first case expects no pieces, so it fails if split adds to the array instead of
    // replacing its contents.
    out.add(CString("left over"));
    for (const Case& c : cases) {
        CString(c.text).split(out, ',', c.skipEmpty);
        std::vector<std::string> got;
        for (int i = 0; i < out.count(); ++i)
            got.push_back(ascii(out[i]));
        EXPECT_EQ(got, c.pieces) << c.text << " skipEmpty=" << c.skipEmpty;
    }
    wide(u"\u0100|b").split(out, '|', true);
    ASSERT_EQ(out.count(), 2);
    // Pieces keep the source's width: this one is wide although its only character would fit in 8
    // bits.
    EXPECT_TRUE(out[1].isWide());
}

TEST(CStringQuery, SplitAtColon)
{
    // Only the first colon splits. Without one, the whole text goes to the second output and the
    // first becomes empty.
    struct Case {
        const char* text;
        const char* before;
        const char* after;
    } cases[] = {
        {"name:value", "name", "value"}, {"a:b:c", "a", "b:c"}, {":x", "", "x"}, {"x:", "x", ""},
        {"plain", "", "plain"},          {"", "", ""},
    };
    for (const Case& c : cases) {
        CString before("old"), after("old");
        CString(c.text).splitAtColon(before, after);
        EXPECT_EQ(before, CString(c.before)) << c.text;
        EXPECT_EQ(after, CString(c.after)) << c.text;
    }
    CString self("k:v");
    CString rest;
    // The receiver is also the first output, so the part after the colon must not be read from it
    // once "k" has been stored.
    self.splitAtColon(self, rest);
    EXPECT_EQ(self, CString("k"));
    EXPECT_EQ(rest, CString("v"));
}

TEST(CStringQuery, Replace)
{
    // Positions and counts are clamped to the text: in "abc", position 10 acts as 3, and a count
    // of 10 at position 2 acts as 1. A count of 0 inserts.
    struct Case {
        const char* text;
        int position;
        int count;
        const char* with;
        const char* expected;
    } cases[] = {
        {"hello world", 6, 5, "there", "hello there"},
        {"abc", 1, 1, "XYZ", "aXYZc"},
        {"abc", 0, 0, ">", ">abc"},
        {"abc", 2, 10, "!", "ab!"},
        {"abc", 10, 2, "+", "abc+"},
        {"abc", 1, 2, "", "a"},
    };
    for (const Case& c : cases) {
        CString s(c.text);
        s.replace(c.position, c.count, c.with);
        EXPECT_EQ(s, CString(c.expected)) << c.text;
    }
}

TEST(CStringQuery, MatchWildcard)
{
    // The pattern must cover the whole text and case counts. A star can match nothing and may have
    // to be retried: for "*X?" on "aXbXc", stopping at the first X leaves "bXc" for a single "?",
    // so the star must stretch to the second X.
    struct Case {
        const char* text;
        const char* pattern;
        bool match;
    } cases[] = {
        {"abc", "a?c", true},   {"abc", "a*", true},  {"abc", "*c", true}, {"abc", "*", true},
        {"", "", true},         {"", "*", true},      {"a", "a*b", false}, {"abc", "ABC", false},
        {"abc", "a**c", true},  {"abc", "", false},   {"", "?", false},    {"Cubase WaveLab 9", "*WaveLab*", true},
        {"aXbXc", "*X?", true}, {"ab", "a?b", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CString(c.text).matchWildcard(CString(c.pattern)), c.match) << c.text << " ~ " << c.pattern;
}

// --- conversions ---------------------------------------------------------------------------------

TEST(CStringConvert, Format)
{
    const CString three("3"), five("5");
    const CString* args[] = {&three, &five};
    // Arguments are numbered from 1. A number without an argument, or a percent sign before
    // another character, disappears together with that character, and a lone percent sign at the
    // end is dropped.
    struct Case {
        const char* pattern;
        const char* expected;
    } cases[] = {
        {"%1 of %2 (%%)", "3 of 5 (%)"},
        {"%3", ""},
        {"a%", "a"},
        {"%x", ""},
        {"%0", ""},
        {"%2%1", "53"},
        {"100%%", "100%"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CString(c.pattern).format(args, 2), CString(c.expected)) << c.pattern;

    qor::CPtrArray list;
    list.append(const_cast<CString*>(&three));
    list.append(const_cast<CString*>(&five));
    // The list overload numbers the arguments in the order they were appended.
    EXPECT_EQ(CString("%2-%1").format(list), CString("5-3"));

    const CString euro = wide(u"\u20AC");
    const CString* wideArg[] = {&euro};
    EXPECT_TRUE(CString("x%1").format(wideArg, 1).isWide());
    EXPECT_FALSE(wide(u"plain %1").format(args, 1).isWide()) << "no character above 255 in sight";
    EXPECT_EQ(wide(u"\u0100%1").format(args, 1), wide(u"\u01003"));
}

TEST(CStringConvert, FromInt)
{
    // The digits value is a minimum that leaves out the sign, so -5 with 3 gives "-005". The
    // smallest int has no positive counterpart in int, so its magnitude needs an unsigned type.
    struct Case {
        int value;
        int digits;
        int radix;
        const char* expected;
    } cases[] = {
        {-42, 0, 10, "-42"},
        {255, 4, 16, "00FF"},
        {-5, 3, 10, "-005"},
        {0, 0, 10, "0"},
        {std::numeric_limits<int>::min(), 0, 10, "-2147483648"},
        {std::numeric_limits<int>::max(), 0, 36, "ZIK0ZJ"},
        {5, 0, 2, "101"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CString::fromInt(c.value, c.digits, c.radix), CString(c.expected)) << c.expected;
    EXPECT_EQ(CString::fromInt(-1, 100, 10).length(), 39) << "at most 39 characters";
}

TEST(CStringConvert, FromDouble)
{
    // Halves round away from zero, so 2.5 gives 3 and -2.5 gives -3. A value that rounds to zero
    // loses its minus sign, and nan and inf ignore the decimals. The rows for 2^70 and -1e19 lie
    // outside the range of a 64-bit signed integer.
    struct Case {
        double value;
        int decimals;
        const char* expected;
    } cases[] = {
        {2.5, 0, "3"},
        {-2.5, 0, "-3"},
        {0.05, 2, "0.05"},
        {3, 2, "3.00"},
        {-0.001, 2, "0.00"},
        {12.345, 1, "12.3"},
        {-12.5, 1, "-12.5"},
        {0.5, 0, "1"},
        {1234.5678, 3, "1234.568"},
        {9007199254740992.0, 0, "9007199254740992"},
        {std::ldexp(1.0, 70), 0, "1180591620717411303424"},
        {-1e19, 0, "-10000000000000000000"},
        {std::nan(""), 2, "nan"},
        {std::numeric_limits<double>::infinity(), 0, "inf"},
        {-std::numeric_limits<double>::infinity(), 3, "-inf"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CString::fromDouble(c.value, c.decimals), CString(c.expected)) << c.expected;

    // The scaled value overflows: the whole digits of the value, then zero decimals.
    const CString huge = CString::fromDouble(1e308, 20);
    // 309 whole digits, the point and 20 decimals. Only the first 17 digits are compared below,
    // about as many as a double carries.
    ASSERT_EQ(huge.length(), 309 + 1 + 20);
    EXPECT_EQ(huge.mid(0, 17), CString("10000000000000000"));
    EXPECT_EQ(huge.mid(309, -1), CString(".00000000000000000000"));
    const CString maxText = CString::fromDouble(-std::numeric_limits<double>::max(), 0);
    // The minus sign and 309 digits.
    EXPECT_EQ(maxText.length(), 310);
    EXPECT_EQ(maxText.mid(0, 18), CString("-17976931348623157"));
    // Beyond 2^63 after scaling: still a plain decimal text with the point in place.
    const CString scaled = CString::fromDouble(1e15, 6);
    EXPECT_EQ(scaled, CString("1000000000000000.000000"));
}

TEST(CStringConvert, ToInt)
{
    // An optional minus comes first, then 0x, 0X, # or $ for hexadecimal, then digits up to the
    // end of the text. Blanks, a plus sign or a prefix without digits fail, and toInt then returns
    // the caller's fallback, here 7. 4294967295 is 2^32 - 1, hence -1.
    struct Case {
        const char* text;
        bool ok;
        int value;
    } cases[] = {
        {"42", true, 42},         {"-0x1F", true, -31}, {"#ff", true, 255},
        {"$10", true, 16},        {"007", true, 7},     {"-0", true, 0},
        {"0", true, 0},           {"0X1a", true, 26},   {"-2147483648", true, std::numeric_limits<int>::min()},
        {"4294967295", true, -1}, // wraps in 32 bits
        {"12a", false, 7},        {"", false, 7},       {"-", false, 7},
        {"0x", false, 7},         {" 5", false, 7},     {"+5", false, 7},
        {"5 ", false, 7},         {"0a", false, 7},     {"#", false, 7},
        {"--1", false, 7},
    };
    for (const Case& c : cases) {
        // Starts as the opposite of the expected result, so a call that never sets the flag fails
        // the check.
        bool ok = !c.ok;
        EXPECT_EQ(CString(c.text).toInt(7, &ok), c.value) << c.text;
        EXPECT_EQ(ok, c.ok) << c.text;
        CString w(c.text);
        w.toWide();
        // The flag pointer may be null.
        EXPECT_EQ(w.toInt(7, nullptr), c.value) << c.text;
        bool okA = !c.ok;
        // This function takes no fallback and returns 0 on failure.
        EXPECT_EQ(qor::parseIntegerA(c.text, &okA), c.ok ? c.value : 0) << c.text;
        EXPECT_EQ(okA, c.ok);
    }
    bool ok = false;
    EXPECT_EQ(qor::parseIntegerW(u"-#10", &ok), -16);
    EXPECT_TRUE(ok);
}
