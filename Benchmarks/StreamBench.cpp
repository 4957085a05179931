// Cost of writing a stream string: a text of 4096 characters as a stored value set writes it once
// per element, into a memory buffer that already has room. Each text is written by the encoder of
// COutputStream::writeString and, in the same run, by the encoder as it stood at commit cd46b71
// (StreamStringBefore.h), the anchor for "no text slower than before"; the other anchor is the
// 8-bit ASCII text ("every text within a few times of ASCII"). The texts: 8-bit ASCII, the same
// with one e-acute, every character an e-acute, and "w" and e-acute alternating (8-bit, not all
// ASCII); the ASCII text with one euro sign (16-bit), and 16-bit texts that mix scripts: every unit
// U+4E2D, "w" and "Ω" alternating, every fourth unit "Ω" among ASCII letters, Cyrillic words with
// spaces and punctuation, Cyrillic letters only, surrogate pairs only (U+1F600), CJK units with a
// surrogate pair in every eight units, and CJK units with a space every fourth unit.
//
//   bench_stream [batches] [sse2]      (default 15 batches, at the processor's level)
//
// "sse2" writes with the SSE2 blocks alone (COutputStream::setStringLevel), as a processor without
// AVX2 does.
//
// A time is the best of the batches (each at least 20 ms); the contenders' batches alternate, so a
// busy machine slows them alike. Both encoders must write the same bytes for every text. Figures:
// docs/performance.md.
#include "BenchContender.h"
#include "BenchFail.h"
#include "StreamStringBefore.h"

#include "Core/CByteBuffer.h"
#include "Core/CErrorTrace.h"
#include "Core/CMemoryWriteBuffer.h"
#include "Core/COutputStream.h"
#include "Core/CString.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

namespace qor {
namespace {

constexpr int kLength = 4096;

[[noreturn]] void fail(const char* what, CErrorTrace* chain)
{
    bench::fail("bench_stream", what, chain);
}

// An 8-bit text of kLength characters: character(i) for each index.
template <class Character>
CString narrowText(Character character)
{
    CString s;
    s.resize(kLength, false);
    for (int i = 0; i < kLength; ++i)
        s.buffer8()[i] = static_cast<char>(character(i));
    return s;
}

// A 16-bit text of kLength units: unit(i) for each index.
template <class Unit>
CString wideText(Unit unit)
{
    std::u16string units(kLength, u'a');
    for (int i = 0; i < kLength; ++i)
        units[static_cast<size_t>(i)] = unit(i);
    CString s;
    s.assignUtf16(units.data(), kLength);
    return s;
}

char16_t letter(int i)
{
    return static_cast<char16_t>(u'a' + i % 26);
}

// CJK units from U+4E00 on, not all the same.
char16_t cjk(int i)
{
    return static_cast<char16_t>(0x4E00 + i * 7 % 500);
}

// The columns a name takes: its UTF-8 bytes less the continuation bytes.
int columns(const char* name)
{
    int n = 0;
    for (const char* c = name; *c != 0; ++c)
        n += (static_cast<unsigned char>(*c) & 0xC0) != 0x80 ? 1 : 0;
    return n;
}

// Writes text at the start of a buffer that has room for it.
class Writer {
public:
    explicit Writer(const CString& text) : text(text)
    {
        const std::vector<uint8_t> room(4 * kLength + 16, 0);
        if (CErrorTrace* chain = out.write(room.data(), static_cast<int32_t>(room.size())))
            fail("reserving the buffer", chain);
    }
    void write(bool before)
    {
        if (CErrorTrace* chain = out.setPosition(0))
            fail("rewinding", chain);
        if (CErrorTrace* chain = before ? bench::writeStringBefore(out, text) : out.writeString(text))
            fail("writing the string", chain);
    }
    // The bytes one encoder writes for the text.
    std::vector<uint8_t> bytes(bool before)
    {
        CMemoryWriteBuffer fresh;
        if (CErrorTrace* chain = before ? bench::writeStringBefore(fresh, text) : fresh.writeString(text))
            fail("writing the string", chain);
        CByteBuffer taken;
        fresh.takeBytes(taken, false);
        return std::vector<uint8_t>(taken.data(), taken.data() + taken.size());
    }

    const CString text;

private:
    CMemoryWriteBuffer out;
};

struct Shape {
    const char* name;
    CString text;
    bool wide;
};

} // namespace
} // namespace qor

int main(int argc, char** argv)
{
    using namespace qor;
    const int batches = argc > 1 ? std::atoi(argv[1]) : 15;
    if (argc > 2 && std::strcmp(argv[2], "sse2") == 0)
        COutputStream::setStringLevel(COutputStream::kStringLevelSse2);
    const char16_t omega = u'\u03A9';
    const std::u16string words = u"Съешь же ещё этих мягких "
                                 u"французских булок, да выпей чаю. ";
    const char16_t eAcute = u'\u00E9';
    const Shape shapes[] = {
        {"8-bit ASCII", narrowText(letter), false},
        {"8-bit, one e-acute", narrowText([&](int i) { return i == kLength / 2 ? eAcute : letter(i); }), false},
        {"8-bit, every character é", narrowText([&](int) { return eAcute; }), false},
        {"8-bit, w and é alternating", narrowText([&](int i) { return i % 2 == 0 ? u'w' : eAcute; }), false},
        {"16-bit, one euro sign", wideText([](int i) { return i == kLength / 2 ? u'\u20AC' : letter(i); }), true},
        {"16-bit, every unit U+4E2D", wideText([](int) { return u'\u4E2D'; }), true},
        {"16-bit, alternating w and Ω", wideText([&](int i) { return i % 2 == 0 ? u'w' : omega; }), true},
        {"16-bit, every 4th unit Ω", wideText([&](int i) { return i % 4 == 3 ? omega : letter(i); }), true},
        {"16-bit, Cyrillic words", wideText([&](int i) { return words[static_cast<size_t>(i) % words.size()]; }), true},
        {"16-bit, Cyrillic letters", wideText([](int i) { return static_cast<char16_t>(u'\u0430' + i % 32); }), true},
        {"16-bit, pairs (U+1F600)", wideText([](int i) { return i % 2 == 0 ? u'\xD83D' : u'\xDE00'; }), true},
        {"16-bit, CJK, a pair in every 8",
         wideText([](int i) { return i % 8 == 6   ? u'\xD83D'
                                     : i % 8 == 7 ? u'\xDE00'
                                                  : cjk(i); }), true},
        {"16-bit, CJK, every 4th a space", wideText([](int i) { return i % 4 == 3 ? u' ' : cjk(i); }), true},
    };
    constexpr int kShapes = sizeof(shapes) / sizeof(shapes[0]);
    std::deque<Writer> writers; // each keeps its buffer where it is
    for (const Shape& shape : shapes) {
        if (shape.text.isWide() != shape.wide) {
            std::fprintf(stderr, "bench_stream: \"%s\" does not have the width it stands for\n", shape.name);
            return 1;
        }
        writers.emplace_back(shape.text);
        if (writers.back().bytes(false) != writers.back().bytes(true)) {
            std::fprintf(stderr, "bench_stream: the two encoders write \"%s\" differently\n", shape.name);
            return 1;
        }
    }
    // Now and before, text by text.
    std::vector<bench::Contender> contenders;
    for (Writer& writer : writers) {
        contenders.push_back({[&writer] { writer.write(false); }});
        contenders.push_back({[&writer] { writer.write(true); }});
    }
    std::vector<bench::Contender*> all;
    for (bench::Contender& contender : contenders)
        all.push_back(&contender);
    bench::measure(all, batches);
    const double ascii = contenders[0].best;
    std::printf("%-30s %10s %10s %8s %8s\n", "text of 4096 characters", "before ns", "now ns", "/before", "/ASCII");
    for (int i = 0; i < kShapes; ++i) {
        const double now = contenders[static_cast<size_t>(2 * i)].best;
        const double before = contenders[static_cast<size_t>(2 * i + 1)].best;
        const int width = 30 + static_cast<int>(std::strlen(shapes[i].name)) - columns(shapes[i].name);
        std::printf("%-*s %10.1f %10.1f %8.2f %8.2f\n", width, shapes[i].name, before * 1e9, now * 1e9, now / before,
                    now / ascii);
    }
    return 0;
}
