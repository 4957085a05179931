// Cost of writing a stream string: a text of 4096 characters as a stored value set writes it once
// per element, into a memory buffer that already has room. The anchor is the 8-bit ASCII text;
// beside it the same text with one character changed: an e-acute (an 8-bit text that is not all
// ASCII) and a euro sign (a 16-bit text), and the 16-bit text of another 4096 units, each outside
// ASCII (U+4E2D), as the slowest case of that width.
//
//   bench_stream [batches]      (default 15)
//
// A time is the best of the batches (each at least 20 ms); the contenders' batches alternate, so a
// busy machine slows them alike. Figures: docs/performance.md.
#include "BenchContender.h"
#include "BenchFail.h"

#include "Core/CErrorTrace.h"
#include "Core/CMemoryWriteBuffer.h"
#include "Core/CString.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace qor {
namespace {

constexpr int kLength = 4096;

[[noreturn]] void fail(const char* what, CErrorTrace* chain)
{
    bench::fail("bench_stream", what, chain);
}

CString narrowText(char16_t middle)
{
    CString s;
    s.resize(kLength, false);
    for (int i = 0; i < kLength; ++i)
        s.buffer8()[i] = 'a' + static_cast<char>(i % 26);
    s.buffer8()[kLength / 2] = static_cast<char>(middle);
    return s;
}

CString wideText(char16_t middle, bool everyUnit)
{
    std::u16string units(kLength, u'a');
    for (int i = 0; i < kLength; ++i)
        units[static_cast<size_t>(i)] = everyUnit ? middle : static_cast<char16_t>(u'a' + i % 26);
    units[kLength / 2] = middle;
    CString s;
    s.assignUtf16(units.data(), kLength);
    return s;
}

// Writes text at the start of a buffer that has room for it.
struct Writer {
    explicit Writer(const CString& text) : text(text)
    {
        const std::vector<uint8_t> room(4 * kLength + 16, 0);
        if (CErrorTrace* chain = out.write(room.data(), static_cast<int32_t>(room.size())))
            fail("reserving the buffer", chain);
    }
    void call()
    {
        if (CErrorTrace* chain = out.setPosition(0))
            fail("rewinding", chain);
        if (CErrorTrace* chain = out.writeString(text))
            fail("writeString", chain);
    }
    CString text;
    CMemoryWriteBuffer out;
};

} // namespace
} // namespace qor

int main(int argc, char** argv)
{
    using namespace qor;
    const int batches = argc > 1 ? std::atoi(argv[1]) : 15;
    Writer ascii(narrowText(u'a'));
    Writer latin1(narrowText(u'\u00E9'));
    Writer wide(wideText(u'\u20AC', false));
    Writer everyWide(wideText(u'\u4E2D', true));
    if (ascii.text.isWide() || latin1.text.isWide() || !wide.text.isWide() || !everyWide.text.isWide()) {
        std::fprintf(stderr, "bench_stream: a text does not have the width it stands for\n");
        return 1;
    }
    bench::Contender contenders[] = {
        {[&] { ascii.call(); }}, {[&] { latin1.call(); }}, {[&] { wide.call(); }}, {[&] { everyWide.call(); }}};
    bench::measure({&contenders[0], &contenders[1], &contenders[2], &contenders[3]}, batches);
    const char* names[] = {"8-bit ASCII", "8-bit, one e-acute", "16-bit, one euro sign", "16-bit, every unit U+4E2D"};
    std::printf("%-28s %10s %8s\n", "text of 4096 characters", "ns", "ratio");
    for (int i = 0; i < 4; ++i) {
        std::printf("%-28s %10.1f %8.2f\n", names[i], contenders[i].best * 1e9,
                    contenders[i].best / contenders[0].best);
    }
    return 0;
}
