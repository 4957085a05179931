#include "Core/CInputStream.h"

#include <gtest/gtest.h>

#include <random>

#include "Core/CMemoryReader.h"
#include "Core/CMemoryWriteBuffer.h"
#include "AllocationCounter.h"
#include "FakeCpuidSource.h"
#include "StreamTestSupport.h"

using qor::CByteBuffer;
using qor::CMemoryReader;
using qor::CMemoryWriteBuffer;
using qor::COutputStream;
using qor::CString;
using streamtest::Bytes;
using streamtest::referenceStreamString;
using streamtest::takeMessage;
using streamtest::withLength;

namespace {

Bytes written(const CString& text)
{
    CMemoryWriteBuffer out;
    EXPECT_EQ(out.writeString(text), nullptr);
    CByteBuffer bytes;
    out.takeBytes(bytes, false);
    return streamtest::bytesOf(bytes);
}

CString narrowString(const std::string& bytes)
{
    CString s;
    s.resize(static_cast<int>(bytes.size()), false);
    for (size_t i = 0; i < bytes.size(); ++i)
        s.buffer8()[i] = bytes[i];
    return s;
}

// The UTF-8 bytes a stream string must hold for a sequence of BMP code points (no surrogates).
Bytes utf8Of(const std::u16string& units)
{
    Bytes out;
    for (char16_t u : units) {
        unsigned c = u;
        if (c < 0x80) {
            out.push_back(static_cast<uint8_t>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<uint8_t>(0xC0 | (c >> 6)));
            out.push_back(static_cast<uint8_t>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<uint8_t>(0xE0 | (c >> 12)));
            out.push_back(static_cast<uint8_t>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<uint8_t>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

// The characters (units of 0 to 0xFF when not wide) in a heap block of exactly their size and the
// terminator's: a string shrunk to less than half its block gets a block of the size it needs.
CString exactText(const std::u16string& units, bool wide)
{
    const size_t n = units.size();
    CString text =
        wide ? streamtest::wideString(std::u16string(2 * n + 64, u'x')) : narrowString(std::string(2 * n + 64, 'x'));
    text.resize(static_cast<int>(n), false);
    for (size_t i = 0; i < n; ++i) {
        if (wide)
            text.buffer16()[i] = units[i];
        else
            text.buffer8()[i] = static_cast<char>(units[i]);
    }
    return text;
}

// The units of an 8-bit text: each byte a character.
std::u16string unitsOf(const std::string& bytes)
{
    std::u16string units;
    for (char c : bytes)
        units.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
    return units;
}

std::string repeated(const std::string& piece, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

std::u16string repeated(const std::u16string& piece, int times)
{
    std::u16string out;
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

// n units, unit(i) for each index.
template <class Unit>
std::u16string unitsMade(size_t n, Unit unit)
{
    std::u16string out;
    for (size_t i = 0; i < n; ++i)
        out.push_back(unit(i));
    return out;
}

// Texts that mix scripts, of 4096 units: their encodings go past the 8 KB the encoder fills
// before it counts the rest.
const std::u16string kCyrillicWords = u"Съешь же ещё этих мягких "
                                      u"французских булок, да выпей чаю. ";

// CJK units from U+4E00 on, not all the same.
char16_t cjk(size_t i)
{
    return static_cast<char16_t>(0x4E00 + i * 7 % 500);
}

// Six CJK units and a surrogate pair, again and again: 4096 units.
const std::u16string kCjkWithPairs = unitsMade(4096, [](size_t i) {
    return i % 8 == 6 ? u'\xD83D' : i % 8 == 7 ? u'\xDE00' : cjk(i);
});

} // namespace

// The writing tests run at each level of the encoder that the processor runs: every level writes
// the same bytes.
class StreamStringWriting : public testing::TestWithParam<int32_t> {
protected:
    void SetUp() override
    {
        if (COutputStream::setStringLevel(GetParam()) != GetParam())
            GTEST_SKIP() << "the processor does not run this level";
    }
    void TearDown() override { COutputStream::setStringLevel(COutputStream::kStringLevelAvx2); }
};

INSTANTIATE_TEST_SUITE_P(Levels, StreamStringWriting,
                         testing::Values(COutputStream::kStringLevelSse2, COutputStream::kStringLevelAvx2),
                         [](const testing::TestParamInfo<int32_t>& info) {
                             return info.param == COutputStream::kStringLevelSse2 ? "Sse2" : "Avx2";
                         });

// The level follows the processor's answers: AVX2 only where CPUID reports it with POPCNT and AVX
// and the operating system keeps the AVX registers, whatever CPUID says of AVX2 itself; a level a
// test asks for is lowered to it. Each source installed is asked afresh, and the processor again
// once it is gone.
TEST(StreamStringLevel, ChosenFromTheProcessorsAnswers)
{
    using qor::test::FakeCpuidSource;
    using qor::test::ScopedCpuidSource;
    constexpr uint32_t kPopcnt = 1u << 23;
    constexpr uint32_t kOsxsave = 1u << 27;
    constexpr uint32_t kAvx = 1u << 28;
    constexpr uint32_t kAvx2 = 1u << 5;
    constexpr uint32_t kAvx512f = 1u << 16;
    constexpr int32_t sse2 = COutputStream::kStringLevelSse2;
    constexpr int32_t avx2 = COutputStream::kStringLevelAvx2;
    struct {
        const char* what;
        uint32_t maxLeaf;
        uint32_t leaf1Ecx;
        uint64_t xcr0;
        uint32_t leaf7Ebx;
        int32_t level;
    } const cases[] = {
        {"AVX2, the SSE, AVX and x87 states kept", 7, kPopcnt | kOsxsave | kAvx, 0x7, kAvx2, avx2},
        {"AVX2, the SSE and AVX states kept", 7, kPopcnt | kOsxsave | kAvx, 0x6, kAvx2, avx2},
        {"AVX2 and AVX-512, their states kept", 0xD, kPopcnt | kOsxsave | kAvx, 0xE7, kAvx2 | kAvx512f, avx2},
        {"AVX2 while the system keeps no AVX state", 7, kPopcnt | kOsxsave | kAvx, 0x3, kAvx2, sse2},
        {"AVX2 while the system keeps no SSE state", 7, kPopcnt | kOsxsave | kAvx, 0x5, kAvx2, sse2},
        {"AVX2 while the system keeps no extended state", 7, kPopcnt | kOsxsave | kAvx, 0x1, kAvx2, sse2},
        {"AVX2 without OSXSAVE", 7, kPopcnt | kAvx, 0x7, kAvx2, sse2},
        {"AVX2 without AVX", 7, kPopcnt | kOsxsave, 0x7, kAvx2, sse2},
        {"AVX2 without POPCNT", 7, kOsxsave | kAvx, 0x7, kAvx2, sse2},
        {"AVX2 in a leaf above the highest", 6, kPopcnt | kOsxsave | kAvx, 0x7, kAvx2, sse2},
        {"AVX without AVX2", 7, kPopcnt | kOsxsave | kAvx, 0x7, kAvx512f, sse2},
        {"SSE2 alone", 1, 0, 0, 0, sse2},
    };
    const int32_t processorLevel = COutputStream::stringLevel();
    EXPECT_EQ(processorLevel, __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt") ? avx2 : sse2);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeCpuidSource cpu;
        cpu.setLeaf(0, 0, {c.maxLeaf, 0, 0, 0});
        cpu.setFeatures(c.leaf1Ecx, 1u << 26);
        cpu.setXcr0(c.xcr0);
        cpu.setLeaf(7, 0, {0, c.leaf7Ebx, 0, 0});
        ScopedCpuidSource scope(cpu);
        EXPECT_EQ(COutputStream::stringLevel(), c.level);
        if ((c.leaf1Ecx & kOsxsave) == 0) {
            EXPECT_EQ(cpu.xgetbvCalls(), 0) << "XGETBV faults without OSXSAVE";
        }
        EXPECT_EQ(COutputStream::setStringLevel(avx2), c.level);
    }
    EXPECT_EQ(COutputStream::stringLevel(), processorLevel);
}

TEST_P(StreamStringWriting, WrittenBytes)
{
    struct {
        const char* what;
        CString text;
        Bytes bytes;
    } const cases[] = {
        {"empty", CString(), {0, 0, 0, 0}},
        {"8-bit e-acute", narrowString("\xE9"), {2, 0, 0, 0, 0xC3, 0xA9}},
        {"euro sign", streamtest::wideString(u"\u20AC"), {3, 0, 0, 0, 0xE2, 0x82, 0xAC}},
        {"two-byte limit", streamtest::wideString(u"\u07FF\u0800"), {5, 0, 0, 0, 0xDF, 0xBF, 0xE0, 0xA0, 0x80}},
        {"last BMP code", streamtest::wideString(u"\uFFFF"), {3, 0, 0, 0, 0xEF, 0xBF, 0xBF}},
        {"surrogate pair as one four-byte sequence",
         streamtest::wideString(u"A\U0001F600B"),
         {6, 0, 0, 0, 'A', 0xF0, 0x9F, 0x98, 0x80, 'B'}},
        {"last code point", streamtest::wideString(u"\U0010FFFF"), {4, 0, 0, 0, 0xF4, 0x8F, 0xBF, 0xBF}},
        {"lone surrogates as three bytes each",
         streamtest::wideString(u"\xDC00x\xD83D"),
         {7, 0, 0, 0, 0xED, 0xB0, 0x80, 'x', 0xED, 0xA0, 0xBD}},
        {"a high surrogate before a pair stands alone",
         streamtest::wideString(u"\xD83D\xD83D\xDE00"),
         {7, 0, 0, 0, 0xED, 0xA0, 0xBD, 0xF0, 0x9F, 0x98, 0x80}},
        {"ends at an embedded zero", narrowString(std::string("A\0B", 3)), {1, 0, 0, 0, 'A'}},
        {"ASCII over more than eight characters",
         narrowString("abcdefghij"),
         {10, 0, 0, 0, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j'}},
        {"8-bit e-acute among the first eight",
         narrowString("abc\xE9"
                      "efghij"),
         {11, 0, 0, 0, 'a', 'b', 'c', 0xC3, 0xA9, 'e', 'f', 'g', 'h', 'i', 'j'}},
        {"8-bit e-acute after eight ASCII characters",
         narrowString("abcdefgh\xE9"),
         {10, 0, 0, 0, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 0xC3, 0xA9}},
        {"ASCII up to a zero after nine characters",
         narrowString(std::string("abcdefghi\0\xE9", 11)),
         {9, 0, 0, 0, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i'}},
        {"wide text ends at a zero unit",
         streamtest::wideString(std::u16string(u"\u20ACx\0y", 4)),
         {4, 0, 0, 0, 0xE2, 0x82, 0xAC, 'x'}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(written(c.text), c.bytes);
    }
}

// Texts of every kind, short and long enough to be written in several pieces, byte for byte as the
// reference encoder gives them.
TEST_P(StreamStringWriting, WrittenBytesMatchAReferenceEncoder)
{
    // ASCII runs of 1 to 80 characters between e-acutes: every run length around those that are
    // copied and those that are written as they stand, at every fill of the staging array.
    std::string runs;
    for (int n = 1; n <= 80; ++n)
        runs += std::string(static_cast<size_t>(n), 'a') + "\xE9";
    std::string highs;
    for (int k = 0; k < 300; ++k)
        highs.push_back(static_cast<char>(0x80 + k % 0x80));
    // The same in 16 bits, and ASCII runs of 0 to 9 units before a pair: pairs at every place of a
    // word of four units.
    std::u16string wideRuns;
    for (int n = 1; n <= 80; ++n)
        wideRuns += std::u16string(static_cast<size_t>(n), u'a') + u"€";
    std::u16string pairsAfterRuns;
    for (int n = 0; n <= 9; ++n)
        pairsAfterRuns += std::u16string(static_cast<size_t>(n), u'a') + u"😀";
    // Units outside ASCII whose low 7 bits are clear, or whose top bit is set, at every place of
    // eight ASCII units; and units of 1, which a word's test for a zero unit must not take for 0.
    std::u16string edgeUnits;
    for (const char16_t unit : {u'', u'Ā', u'ƀ', u'耀', u'ﾀ', u'￿'})
        for (size_t at = 0; at < 8; ++at)
            edgeUnits += std::u16string(at, u'x') + unit + std::u16string(7 - at, u'y');
    struct {
        const char* what;
        std::string narrow;  // an 8-bit text, or
        std::u16string wide; // a 16-bit one
        bool isWide;
    } const cases[] = {
        {"8-bit empty", "", u"", false},
        {"8-bit ASCII", "Military", u"", false},
        {"8-bit ASCII of 301 characters", std::string(300, 'a') + "b", u"", false},
        {"Latin-1: one e-acute in 4096 characters", std::string(2048, 'w') + "\xE9" + std::string(2047, 'w'), u"",
         false},
        {"Latin-1: one e-acute first", "\xE9" + std::string(300, 'w'), u"", false},
        {"Latin-1: one e-acute last", std::string(300, 'w') + "\xE9", u"", false},
        {"Latin-1: high characters at both ends", "\xE9" + std::string(300, 'w') + "\xFF", u"", false},
        {"Latin-1: high characters in the first word and in the tail",
         "a\xE9\xE9"
         "bcdefg\xC0",
         u"", false},
        {"Latin-1: every character above 127", highs, u"", false},
        {"Latin-1: alternating", repeated("a\xFF", 200), u"", false},
        {"Latin-1: ASCII runs of 1 to 80 characters", runs, u"", false},
        {"Latin-1: ends at a zero after a high character", std::string("ab\xE9\0\xE9x", 6), u"", false},
        {"Latin-1: ends at a zero after 300 characters",
         std::string(150, 'a') + "\xC0" + std::string(149, 'b') + std::string("\0\xE9", 2), u"", false},
        {"16-bit empty", "", u"", true},
        {"16-bit ASCII", "", u"plain", true},
        {"16-bit ASCII of 300 units", "", std::u16string(300, u'a'), true},
        {"BMP, short", "", u"\u20AC\u4E2Dx\u00E9\u07FF\u0800\uFFFF", true},
        {"BMP, 85 three-byte units (the most encoded in one piece)", "", std::u16string(85, u'\u4E2D'), true},
        {"BMP, 86 three-byte units", "", std::u16string(86, u'\u4E2D'), true},
        {"BMP, 700 mixed units", "", repeated(u"a\u00E9\u4E2D", 233) + u"a", true},
        {"surrogate pairs, short", "", u"A\U0001F600B\U00010000\U0010FFFF", true},
        {"surrogate pairs at every offset of the pieces", "", repeated(u"ab\U0001F600", 150), true},
        {"unpaired surrogates, short", "", u"\xDC00x\xD83D", true},
        {"unpaired surrogates, long", "", repeated(u"\xDC00\xD83Dx", 100), true},
        {"a high surrogate before a pair", "", u"\xD83D\xD83D\xDE00", true},
        {"a high surrogate as the last unit, short", "", u"ab\xD83D", true},
        {"a high surrogate as the last unit, long", "", std::u16string(200, u'a') + u"\xD83D", true},
        {"a high surrogate before a zero unit, short", "", std::u16string(u"a\xD83D\0\xDE00", 4), true},
        {"a high surrogate before a zero unit, long", "",
         std::u16string(200, u'\u20AC') + std::u16string(u"\xD83D\0\xDE00", 3), true},
        {"16-bit ends at a zero, long", "", std::u16string(200, u'\u20AC') + std::u16string(u"\0xyz", 4), true},
        {"16-bit: one euro sign in 4096 units", "", std::u16string(2048, u'w') + u"\u20AC" + std::u16string(2047, u'w'),
         true},
        {"16-bit: one euro sign first, then ASCII past the staging array", "", u"\u20AC" + std::u16string(1000, u'w'),
         true},
        {"16-bit: ASCII runs of 1 to 80 units", "", wideRuns, true},
        {"16-bit: pairs after ASCII runs of 0 to 9 units", "", pairsAfterRuns, true},
        {"16-bit: units just outside ASCII at every place of a word", "", edgeUnits, true},
        {"16-bit: units of 1 among ASCII", "", repeated(u"\u0001a\u0001\u0001b\u00E9", 60), true},
        {"16-bit ends at a zero in ASCII, second place of a word", "",
         std::u16string(201, u'a') + std::u16string(u"\0\u20ACyz", 4), true},
        {"16-bit ends at a zero in ASCII, last place of a word", "",
         u"\u20AC" + std::u16string(202, u'a') + std::u16string(u"\0xyz", 4), true},
        // Counted from the unit after the euro sign, blocks of 16 units hold the zero and ASCII only.
        {"16-bit ends at a zero amid ASCII, first unit of a word", "",
         u"\u20AC" + std::u16string(100, u'a') + std::u16string(1, u'\0') + std::u16string(100, u'b'), true},
        {"16-bit ends at a zero amid ASCII, last unit of a word, a unit of 1 after it", "",
         u"\u20AC" + std::u16string(103, u'a') + std::u16string(u"\0\x01", 2) + std::u16string(100, u'b'), true},
        {"16-bit: every other unit an omega", "", repeated(u"w\u03A9", 2048), true},
        {"16-bit: every fourth unit an omega", "",
         unitsMade(4096, [](size_t i) { return i % 4 == 3 ? u'\u03A9' : static_cast<char16_t>(u'a' + i % 26); }), true},
        {"16-bit: Cyrillic words", "", repeated(kCyrillicWords, 71), true},
        {"16-bit: Cyrillic letters only", "",
         unitsMade(4096, [](size_t i) { return static_cast<char16_t>(u'\u0430' + i % 32); }), true},
        {"16-bit: 4096 units of three bytes", "", std::u16string(4096, u'\u4E2D'), true},
        {"16-bit: CJK with a space every fifth unit", "",
         unitsMade(4096, [](size_t i) { return i % 5 == 4 ? u' ' : static_cast<char16_t>(0x4E00 + i * 7 % 500); }),
         true},
        {"16-bit: one, two and three bytes in every block, 4096 units", "", repeated(u"a\u00E9\u4E2D", 1365) + u"a",
         true},
        {"16-bit: the last units below and above each kind's limits", "",
         repeated(u"\u007F\u0080\u07FF\u0800\uD7FF\uE000\uFFFF\u0001", 600), true},
        {"Latin-1: every character an e-acute, 4096 characters", std::string(4096, '\xE9'), u"", false},
        {"Latin-1: w and e-acute alternating, 4096 characters", repeated("w\xE9", 2048), u"", false},
        {"Latin-1: 63 ASCII characters before the first high one and after the last",
         std::string(63, 'a') + repeated("\xE9z", 40) + std::string(63, 'b'), u"", false},
        {"Latin-1: 64 ASCII characters before the first high one and after the last",
         std::string(64, 'a') + repeated("\xE9z", 40) + std::string(64, 'b'), u"", false},
        {"16-bit: surrogate pairs only, 4096 units", "", repeated(u"\U0001F600", 2048), true},
        {"16-bit: surrogate pairs only, one unit after the blocks' start", "", u"x" + repeated(u"\U0001F600", 2047),
         true},
        {"16-bit: CJK with a pair in every eight units", "", kCjkWithPairs, true},
        {"16-bit: CJK with a pair in every eight units, one unit after the blocks' start", "", u"x" + kCjkWithPairs,
         true},
        {"16-bit: CJK with a space every fourth unit", "",
         unitsMade(4096, [](size_t i) { return i % 4 == 3 ? u' ' : cjk(i); }), true},
        {"16-bit: a pair across every two blocks of sixteen units", "",
         unitsMade(4096, [](size_t i) { return i % 16 == 15           ? u'\xD83D'
                                               : i % 16 == 0 && i > 0 ? u'\xDE00'
                                                                      : cjk(i); }),
         true},
        {"16-bit: a lone high surrogate last in every block of sixteen units", "",
         unitsMade(4096, [](size_t i) { return i % 16 == 15 ? u'\xD83D' : cjk(i); }), true},
        {"16-bit: pairs and lone surrogates of both halves among CJK", "",
         repeated(u"\u4E2D\xD83D\u4E2D\xDE00\U0001F600\u4E2Da\xDE00\xD83D", 400), true},
        {"16-bit: one, two and three bytes and a pair in every block", "", repeated(u"a\u00E9\u4E2D\U0001F600", 800),
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const CString text = c.isWide ? streamtest::wideString(c.wide) : narrowString(c.narrow);
        ASSERT_EQ(text.isWide(), c.isWide);
        EXPECT_EQ(written(text), referenceStreamString(c.isWide ? c.wide : unitsOf(c.narrow)));
    }
}

// Texts drawn at random from ASCII runs, zero units, units of two and three bytes, surrogates alone
// and in pairs, short and long, in both widths: byte for byte as the reference encoder gives them.
TEST_P(StreamStringWriting, RandomTextsMatchAReferenceEncoder)
{
    std::mt19937 random(305);
    const auto below = [&random](unsigned n) { return static_cast<unsigned>(random() % n); };
    for (int round = 0; round < 400; ++round) {
        const bool wide = round % 4 != 0;
        const size_t length = below(4) == 0 ? below(90) : below(1500);
        std::u16string units;
        while (units.size() < length) {
            const unsigned kind = below(wide ? 12 : 6);
            if (kind < 4) {
                units += std::u16string(below(kind == 0 ? 200 : 12), static_cast<char16_t>(0x20 + below(0x5F)));
            } else if (kind == 4) {
                units += below(20) == 0 ? u'\0' : static_cast<char16_t>(1 + below(0x7F));
            } else if (kind == 5) {
                units += static_cast<char16_t>(0x80 + below(wide ? 0x780 : 0x80));
            } else if (kind < 8) {
                units += static_cast<char16_t>(0x800 + below(0xD000));
            } else if (kind < 10) {
                units += static_cast<char16_t>(0xD800 + below(0x800));
            } else if (kind == 10) {
                units += static_cast<char16_t>(0xE000 + below(0x2000));
            } else {
                units += static_cast<char16_t>(0xD800 + below(0x400));
                units += static_cast<char16_t>(0xDC00 + below(0x400));
            }
        }
        SCOPED_TRACE(testing::Message() << "round " << round << ", " << units.size() << " units");
        CString text;
        if (wide) {
            text = streamtest::wideString(units);
        } else {
            std::string narrow;
            for (char16_t unit : units)
                narrow.push_back(static_cast<char>(unit));
            text = narrowString(narrow);
        }
        ASSERT_EQ(text.isWide(), wide);
        ASSERT_EQ(written(text), referenceStreamString(units));
    }
}

// 16-bit texts are encoded eight units at a time, a block of one kind in a run of its own, or
// sixteen at a time with AVX2: a zero unit, a surrogate pair or a lone surrogate at every place of
// the first forty units, amid units of each kind.
TEST_P(StreamStringWriting, ZeroUnitsAndSurrogatesAtEveryPlaceOfABlock)
{
    const struct {
        const char* what;
        std::u16string unit;
    } kinds[] = {
        {"ASCII", u"a"},
        {"two bytes", u"\u00E9"},
        {"three bytes", u"\u4E2D"},
        {"one, two and three bytes", u"a\u00E9\u4E2D"},
        {"ASCII and three bytes", u"a\u4E2D\u4E2D"},
        {"surrogate pairs", u"\U0001F600"},
        {"three bytes and a pair", u"\u4E2D\u4E2D\U0001F600"},
    };
    const struct {
        const char* what;
        std::u16string units;
    } inserts[] = {
        {"a zero unit", std::u16string(1, u'\0')},
        {"a surrogate pair", u"\U0001F600"},
        {"a lone high surrogate", u"\xD83D"},
        {"a lone low surrogate", u"\xDE00"},
        {"two high surrogates, then a low one", u"\xD83D\xD83D\xDE00"},
    };
    for (const auto& kind : kinds) {
        const std::u16string text = repeated(kind.unit, 56).substr(0, 56);
        for (const auto& insert : inserts) {
            for (size_t at = 0; at < 40; ++at) {
                SCOPED_TRACE(testing::Message() << insert.what << " at unit " << at << " of " << kind.what);
                const std::u16string units = text.substr(0, at) + insert.units + text.substr(at);
                EXPECT_EQ(written(streamtest::wideString(units)), referenceStreamString(units));
            }
        }
    }
}

// A 16-bit text is encoded into an 8 KB array first, and a text that goes past it is counted from
// there: texts whose encodings end just before, at and just after the array's end, with a pair, a
// zero unit or a lone surrogate in the part that is counted.
TEST_P(StreamStringWriting, TextsAroundTheEncodersArray)
{
    const struct {
        const char* what;
        std::u16string tail;
    } tails[] = {
        {"nothing more", u""},
        {"a surrogate pair", u"\U0001F600xyz"},
        {"a lone high surrogate last", u"\xD83D"},
        {"a zero unit, then more", std::u16string(u"ab\0\u4E2D\u4E2D", 5)},
        {"200 ASCII units, then a zero unit", std::u16string(200, u'q') + std::u16string(1, u'\0') + u"tail"},
        {"a pair across two blocks", std::u16string(7, u'p') + u"\U0001F600" + std::u16string(30, u'r')},
    };
    for (int n = 2715; n <= 2740; ++n) {
        for (const auto& tail : tails) {
            SCOPED_TRACE(testing::Message() << n << " three-byte units, then " << tail.what);
            const std::u16string units = std::u16string(static_cast<size_t>(n), u'\u4E2D') + tail.tail;
            EXPECT_EQ(written(streamtest::wideString(units)), referenceStreamString(units));
        }
    }
    // Past the array the rest is counted sixteen units at a time in 16-bit sums, 128,000 units to a
    // round: 300,000 units of ASCII and two-byte units, then a zero unit.
    const std::u16string many = repeated(u"a\u00E9ab", 75000) + std::u16string(u"\0\u00E9", 2);
    EXPECT_EQ(written(streamtest::wideString(many)), referenceStreamString(many));
}

// Texts whose encodings fill the encoder's 8 KB array to its last bytes: 0 to 31 ASCII units and
// an e-acute or not (an odd or even count of bytes), then 4096 units of one kind, so that blocks of
// each kind begin at every place near the array's end. Every block must stay within the array (the
// sanitizer stops a test that writes past it).
TEST_P(StreamStringWriting, BlocksNearTheEndOfTheEncodersArrayStayWithinIt)
{
    const struct {
        const char* what;
        std::u16string units;
    } kinds[] = {
        {"ASCII", std::u16string(9000, u'q')},
        {"two bytes", unitsMade(4096, [](size_t i) { return static_cast<char16_t>(u'\u0430' + i % 32); })},
        {"three bytes", unitsMade(4096, cjk)},
        {"an ASCII unit, then three bytes", u"a" + unitsMade(4096, cjk)},
        {"one, two and three bytes", repeated(u"a\u00E9\u4E2D", 1365)},
        {"CJK with a space every fourth unit", unitsMade(4096, [](size_t i) { return i % 4 == 3 ? u' ' : cjk(i); })},
        {"surrogate pairs", repeated(u"\U0001F600", 2048)},
        {"CJK with a pair in every eight units", kCjkWithPairs},
        {"lone surrogates among CJK", repeated(u"\u4E2D\xD83D\u4E2D\u4E2D\xDE00\u4E2D\u4E2D\u4E2D", 512)},
    };
    for (const auto& kind : kinds) {
        for (const std::u16string odd : {u"", u"\u00E9"}) {
            for (size_t ascii = 0; ascii < 32; ++ascii) {
                SCOPED_TRACE(testing::Message()
                             << ascii << " ASCII units, " << odd.size() << " e-acute, then " << kind.what);
                const std::u16string units = std::u16string(ascii, u'a') + odd + kind.units;
                ASSERT_EQ(written(streamtest::wideString(units)), referenceStreamString(units));
            }
        }
    }
}

// Texts of every kind and of every length up to 80 characters, and from 4096 on, each in a heap
// block of its own size with no room after it: the encoder reads nothing past a text's end (the
// sanitizer stops a test that does).
TEST_P(StreamStringWriting, TextsWithNoRoomAfterThemAreReadNoFurtherThanTheirEnd)
{
    const struct {
        const char* what;
        std::u16string pattern;
        bool wide;
    } kinds[] = {
        {"Latin-1: ASCII", u"abcdefghij", false},
        {"Latin-1: above 127 only", u"\u00E9\u00FF\u0080", false},
        {"Latin-1: ASCII and above 127", u"w\u00E9xy\u00C0", false},
        {"ASCII", u"abcdefghij", true},
        {"two bytes", u"\u00E9\u03A9\u0430", true},
        {"three bytes", u"\u4E2D\u20AC", true},
        {"one, two and three bytes", u"a\u00E9\u4E2D", true},
        {"surrogate pairs", u"\U0001F600", true},
        {"CJK and pairs", u"\u4E2D\u4E2D\u4E2D\U0001F600", true},
        {"lone surrogates among CJK", u"\u4E2D\xD83D\u4E2D\xDE00", true},
    };
    std::vector<size_t> lengths;
    for (size_t n = 0; n <= 80; ++n)
        lengths.push_back(n);
    for (size_t n = 4096; n < 4096 + 16; ++n)
        lengths.push_back(n);
    for (const auto& kind : kinds) {
        for (const size_t n : lengths) {
            SCOPED_TRACE(testing::Message() << n << " characters: " << kind.what);
            const std::u16string units = repeated(kind.pattern, static_cast<int>(n)).substr(0, n);
            const CString text = exactText(units, kind.wide);
            ASSERT_EQ(text.capacity(), static_cast<int>(n + 1) * (kind.wide ? 2 : 1));
            ASSERT_EQ(written(text), referenceStreamString(units));
        }
    }
}

// Long texts drawn at random from runs of one kind (ASCII, two-byte units, three-byte units, or
// the three mixed), with now and then a zero unit, a pair or a lone surrogate: byte for byte as
// the reference encoder gives them.
TEST_P(StreamStringWriting, RandomLongTextsMatchAReferenceEncoder)
{
    std::mt19937 random(4096);
    const auto below = [&random](unsigned n) { return static_cast<unsigned>(random() % n); };
    const auto unitOf = [&below](unsigned kind) {
        switch (kind == 3 ? below(3) : kind) {
        case 0:
            return static_cast<char16_t>(1 + below(0x7F));
        case 1:
            return static_cast<char16_t>(0x80 + below(0x780));
        default:
            return static_cast<char16_t>(below(2) == 0 ? 0x800 + below(0xD000) : 0xE000 + below(0x2000));
        }
    };
    for (int round = 0; round < 60; ++round) {
        const size_t length = 2000 + below(12000);
        std::u16string units;
        while (units.size() < length) {
            const unsigned kind = below(4);
            const unsigned run = below(8) == 0 ? below(600) : below(40);
            for (unsigned k = 0; k < run; ++k)
                units.push_back(unitOf(kind));
            switch (below(60)) {
            case 0:
                units.push_back(u'\0');
                break;
            case 1:
            case 2:
                units.push_back(static_cast<char16_t>(0xD800 + below(0x400)));
                units.push_back(static_cast<char16_t>(0xDC00 + below(0x400)));
                break;
            case 3:
                units.push_back(static_cast<char16_t>(0xD800 + below(0x800)));
                break;
            default:
                break;
            }
        }
        SCOPED_TRACE(testing::Message() << "round " << round << ", " << units.size() << " units");
        ASSERT_EQ(written(streamtest::wideString(units)), referenceStreamString(units));
    }
}

TEST_P(StreamStringWriting, LongMixedTextCrossesTheStagingArray)
{
    // 1-, 2- and 3-byte characters in a rhythm that fills the staging array at every offset.
    std::u16string units;
    for (int i = 0; i < 700; ++i)
        units += i % 3 == 0 ? u'a' : i % 3 == 1 ? u'\u00E9' : u'\u4E2D';
    CString text = streamtest::wideString(units);
    EXPECT_EQ(written(text), withLength(utf8Of(units)));

    Bytes bytes = written(text);
    CMemoryReader reader(bytes.data(), static_cast<int32_t>(bytes.size()));
    CString back;
    ASSERT_EQ(reader.readString(back), nullptr);
    EXPECT_EQ(back, text);
}

// A stream string goes into the stream without a heap block of its own: a stored value set writes
// one string per element, tens of thousands of them, into a buffer that already has room.
TEST_P(StreamStringWriting, WritingAStringAllocatesNothingBeyondTheStream)
{
    const struct {
        const char* what;
        CString text;
    } cases[] = {
        {"ASCII", narrowString(std::string(300, 'a'))},
        {"8-bit with e-acute", narrowString(std::string(300, 'a') + "\xE9")},
        {"4096 8-bit characters with one e-acute",
         narrowString(std::string(2048, 'a') + "\xE9" + std::string(2047, 'a'))},
        {"UTF-16", streamtest::wideString(std::u16string(300, u'\u20AC'))},
        {"short UTF-16", streamtest::wideString(u"\u20ACx\U0001F600")},
        {"UTF-16 with surrogate pairs", streamtest::wideString(repeated(u"ab\U0001F600", 300))},
        {"4096 UTF-16 units of three bytes, past the encoder's array",
         streamtest::wideString(std::u16string(4096, u'\u4E2D'))},
        {"4096 8-bit characters, w and e-acute alternating", narrowString(repeated("w\xE9", 2048))},
        {"4096 UTF-16 units, CJK with a pair in every eight, past the encoder's array",
         streamtest::wideString(kCjkWithPairs)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CMemoryWriteBuffer out;
        const Bytes room(16384, 0);
        ASSERT_EQ(out.write(room.data(), static_cast<int32_t>(room.size())), nullptr);
        ASSERT_EQ(out.setPosition(0), nullptr);
        qor::test::CAllocationCounter counter;
        EXPECT_EQ(out.writeString(c.text), nullptr);
        EXPECT_EQ(0, counter.count());
    }
}

TEST(StreamString, ReadCases)
{
    struct {
        const char* what;
        Bytes bytes;
        std::vector<unsigned> codes;
        bool wide;
        int64_t consumed;
    } const cases[] = {
        {"empty", {0, 0, 0, 0, 'X'}, {}, false, 4},
        {"negative length is empty, nothing more consumed", {0xFF, 0xFF, 0xFF, 0xFF, 'X'}, {}, false, 4},
        {"two-byte sequence stays 8-bit", {2, 0, 0, 0, 0xC3, 0xA9}, {0xE9}, false, 6},
        {"three-byte sequence widens", {3, 0, 0, 0, 0xE2, 0x82, 0xAC}, {0x20AC}, true, 7},
        {"zero code point ends the text, all bytes consumed", {5, 0, 0, 0, 'A', 0, 'B', 'C', 'D'}, {'A'}, false, 9},
        {"lone continuation byte skipped", {3, 0, 0, 0, 'A', 0x80, 'B'}, {'A', 'B'}, false, 7},
        {"invalid lead byte skipped", {3, 0, 0, 0, 'A', 0xFF, 'B'}, {'A', 'B'}, false, 7},
        {"three-byte lead in the last two bytes ends decoding", {3, 0, 0, 0, 'A', 0xE2, 0x82}, {'A'}, false, 7},
        {"widening keeps earlier characters", {5, 0, 0, 0, 0xC3, 0xA9, 0xE2, 0x82, 0xAC}, {0xE9, 0x20AC}, true, 9},
        {"four-byte sequence becomes a surrogate pair",
         {4, 0, 0, 0, 0xF0, 0x9F, 0x98, 0x80},
         {0xD83D, 0xDE00},
         true,
         8},
        {"overlong form accepted", {2, 0, 0, 0, 0xC1, 0x81}, {'A'}, false, 6},
        {"three-byte surrogate code point stays a lone unit", {3, 0, 0, 0, 0xED, 0xA0, 0x80}, {0xD800}, true, 7},
        {"beyond U+10FFFF becomes U+FFFD", {4, 0, 0, 0, 0xF4, 0x90, 0x80, 0x80}, {0xFFFD}, true, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CMemoryReader reader(c.bytes.data(), static_cast<int32_t>(c.bytes.size()));
        CString out("previous text");
        ASSERT_EQ(reader.readString(out), nullptr);
        EXPECT_EQ(streamtest::codes(out), c.codes);
        EXPECT_EQ(out.isWide(), c.wide);
        int64_t position = 0;
        ASSERT_EQ(reader.getPosition(position), nullptr);
        EXPECT_EQ(position, c.consumed);
    }
}

TEST(StreamString, AWideReceiverStaysWide)
{
    const Bytes bytes = {2, 0, 0, 0, 'O', 'K'};
    CMemoryReader reader(bytes.data(), 6);
    CString out = streamtest::wideString(u"\u20AC");
    ASSERT_EQ(reader.readString(out), nullptr);
    EXPECT_TRUE(out.isWide());
    EXPECT_EQ(out, CString("OK"));
}

TEST(StreamString, LengthLimitOnReading)
{
    Bytes limit = withLength(Bytes(61440, 'a'));
    CMemoryReader reader(limit.data(), static_cast<int32_t>(limit.size()));
    CString out;
    ASSERT_EQ(reader.readString(out), nullptr);
    EXPECT_EQ(out.length(), 61440);

    Bytes tooLong = withLength(Bytes(61441, 'a'));
    CMemoryReader refusing(tooLong.data(), static_cast<int32_t>(tooLong.size()));
    out = "previous";
    EXPECT_EQ(takeMessage(refusing.readString(out)), "String length 61441 too long in readString().");
    EXPECT_TRUE(out.isEmpty());
    int64_t position = 0;
    ASSERT_EQ(refusing.getPosition(position), nullptr);
    EXPECT_EQ(position, 4);
}

// The start of a text that a written stream string gives back: the reader takes the text whole when
// its UTF-8 form is within 61440 bytes, and takes the start readableStringLength names (never half a
// surrogate pair) after it is cut there; where it is not whole, the text written whole is refused.
TEST(StreamString, ReadableLengthIsWhatTheReaderTakesBack)
{
    const std::u16string pair = u"\U0001F3B8";
    const std::string ascii61441(61441, 'a');
    std::string zeroEarly = ascii61441;
    zeroEarly[100] = '\0';
    std::u16string wideZeroEarly = repeated(u"\u4E2D", 30000);
    wideZeroEarly[10] = u'\0';
    const struct {
        const char* what;
        CString text;
        int readable;
    } cases[] = {
        {"empty", CString(), 0},
        {"61440 ASCII bytes", narrowString(std::string(61440, 'a')), 61440},
        {"one ASCII byte more", narrowString(ascii61441), 61440},
        {"30720 two-byte letters", narrowString(repeated("\xE9", 30720)), 30720},
        {"one two-byte letter more", narrowString(repeated("\xE9", 30721)), 30720},
        {"a two-byte letter across the limit", narrowString(std::string(61439, 'a') + "\xE9"), 61439},
        {"20480 three-byte units", streamtest::wideString(repeated(u"\u4E2D", 20480)), 20480},
        {"one three-byte unit more", streamtest::wideString(repeated(u"\u4E2D", 20481)), 20480},
        {"15361 pairs", streamtest::wideString(repeated(pair, 15361)), 30720},
        {"a pair ending at the limit", streamtest::wideString(std::u16string(61436, u'a') + pair), 61438},
        {"a pair across the limit", streamtest::wideString(std::u16string(61438, u'a') + pair), 61438},
        {"a lone surrogate across the limit", streamtest::wideString(std::u16string(61438, u'a') + u"\xD83C"), 61438},
        {"a zero before the limit, 8-bit", narrowString(zeroEarly), 61441},
        {"a zero before the limit, 16-bit", streamtest::wideString(wideZeroEarly), 30000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const int readable = COutputStream::readableStringLength(c.text);
        EXPECT_EQ(readable, c.readable);
        const Bytes cut = written(c.text.mid(0, readable));
        CMemoryReader reader(cut.data(), static_cast<int32_t>(cut.size()));
        CString back;
        EXPECT_EQ(reader.readString(back), nullptr);
        if (readable < c.text.length()) {
            EXPECT_EQ(streamtest::codes(back), streamtest::codes(c.text.mid(0, readable)));
            const Bytes whole = written(c.text);
            CMemoryReader refusing(whole.data(), static_cast<int32_t>(whole.size()));
            EXPECT_NE(takeMessage(refusing.readString(back)), "");
        }
    }
}

TEST(StreamString, TruncatedTextFailsWithTheReaderMessage)
{
    const Bytes bytes = {10, 0, 0, 0, 'a', 'b'};
    CMemoryReader reader(bytes.data(), 6);
    CString out;
    EXPECT_EQ(takeMessage(reader.readString(out)),
              "Premature end of memory resource while reading (pos 4, count 10, size 6).");
}

TEST_P(StreamStringWriting, RoundTrips)
{
    const CString texts[] = {CString(), CString("Military"), narrowString("caf\xE9 \xFF"),
                             streamtest::wideString(u"\u00E9\u20AC\u4E2D\uFFFD"),
                             CString(std::string(300, 'x').c_str())};
    CMemoryWriteBuffer out;
    for (const CString& t : texts)
        ASSERT_EQ(out.writeString(t), nullptr);
    CByteBuffer bytes;
    out.takeBytes(bytes, false);
    CMemoryReader reader(bytes.data(), bytes.size());
    for (const CString& t : texts) {
        CString back;
        ASSERT_EQ(reader.readString(back), nullptr);
        EXPECT_EQ(back, t);
    }
}

TEST_P(StreamStringWriting, EveryStringReadIsWrittenBackUnchanged)
{
    // Read, written and read again, each text must come back as the same characters, or keys
    // would change on saving and two keys could become one.
    const Bytes cases[] = {
        {0xF0, 0x9F, 0x98, 0x80},                   // U+1F600: a surrogate pair
        {'a', 0xED, 0xA0, 0xBD, 0xED, 0xB8, 0x80},  // the same pair written as two three-byte units
        {0xED, 0xA0, 0x80, 'b', 0xED, 0xBF, 0xBF},  // a lone high, a lone low surrogate
        {0xED, 0xA0, 0xBD, 0xF0, 0x9F, 0x98, 0x80}, // a high surrogate, then a pair
        {0xF7, 0xBF, 0xBF, 0xBF},                   // beyond the Unicode range
        {0xE9, 'x', 0xC3, 0xA9},                    // a stray lead byte, then a two-byte sequence
    };
    for (const Bytes& text : cases) {
        const Bytes bytes = withLength(text);
        CMemoryReader reader(bytes.data(), static_cast<int32_t>(bytes.size()));
        CString first;
        ASSERT_EQ(reader.readString(first), nullptr);
        const Bytes again = written(first);
        CMemoryReader rereader(again.data(), static_cast<int32_t>(again.size()));
        CString second;
        ASSERT_EQ(rereader.readString(second), nullptr);
        EXPECT_EQ(streamtest::codes(second), streamtest::codes(first));
    }
}
