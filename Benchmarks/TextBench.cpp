// The text document's layout (CTextWrapper): wrapping and measuring a paragraph of 10,000
// characters at a width and unwrapped, a list of 1,000 short paragraphs laid out whole and after
// one changed text, paragraphs made of "[" only (each starts a tag scan; the scan finds every
// closing bracket in constant time, so the time grows linearly with the length), and editing: a
// keystroke in a 200-character paragraph, a 1 MB paste in 78-character lines, in one-letter lines
// (into an empty text and in front of 20,000 paragraphs) and in a single line.
// Figures in characters per second: docs/performance.md.
#include "UI/Text/TextTestSkin.h"

#include "UI/Text/CTextWrapper.h"

#include <benchmark/benchmark.h>

#include <string>

namespace qor {
namespace {

// Words of one to eight letters with a bold word now and then, length characters in all.
CString proseText(int length)
{
    std::string text;
    unsigned seed = 12345u;
    while (int(text.size()) < length) {
        seed = seed * 1103515245u + 12345u;
        const int word = 1 + int((seed >> 16) % 8);
        const bool bold = (seed >> 8) % 13 == 0;
        if (bold)
            text += "[B]";
        for (int i = 0; i < word; ++i)
            text.push_back(char('a' + (seed >> (i + 3)) % 26));
        if (bold)
            text += "[/B]";
        text.push_back(' ');
    }
    text.resize(size_t(length));
    return CString(text.c_str());
}

struct Document {
    explicit Document(bool wrapped)
    {
        fonts = test::makeTextTestFonts();
        (void)doc.setFontObject(fonts.get());
        doc.setTextAlignment(CTextWrapper::alignJustify);
        doc.setTextWrapped(wrapped);
        doc.setViewWidth(300.0);
    }
    std::unique_ptr<CFontObject> fonts;
    CTextWrapper doc{nullptr};
};

void measureAgain(benchmark::State& state, Document& d, int64_t characters)
{
    double width = 0.0, height = 0.0;
    for (auto _ : state) {
        d.doc.invalidateWrap();
        d.doc.measure(width, height);
        benchmark::DoNotOptimize(height);
    }
    state.SetItemsProcessed(state.iterations() * characters);
    state.counters["lines"] = double(d.doc.lineTree.count());
}

void BM_TextWrapProse(benchmark::State& state)
{
    Document d(state.range(1) != 0);
    d.doc.addParagraph(proseText(int(state.range(0))));
    measureAgain(state, d, state.range(0));
}
BENCHMARK(BM_TextWrapProse)->ArgNames({"chars", "wrapped"})->Args({10000, 1})->Args({10000, 0});

void BM_TextOpenBrackets(benchmark::State& state)
{
    Document d(state.range(1) != 0);
    d.doc.addParagraph(CString(std::string(size_t(state.range(0)), '[').c_str()));
    measureAgain(state, d, state.range(0));
}
BENCHMARK(BM_TextOpenBrackets)
    ->ArgNames({"chars", "wrapped"})
    ->Args({1000, 1})
    ->Args({10000, 1})
    ->Args({100000, 1})
    ->Args({10000, 0});

void BM_TextList(benchmark::State& state)
{
    Document d(true);
    for (int i = 0; i < 1000; ++i)
        d.doc.addParagraph(CString((std::string("Preset ") + std::to_string(i) + " [C1]factory[/C1]").c_str()));
    measureAgain(state, d, 1000);
}
BENCHMARK(BM_TextList);

void BM_TextListOneChange(benchmark::State& state)
{
    Document d(true);
    for (int i = 0; i < 1000; ++i)
        d.doc.addParagraph(CString((std::string("Preset ") + std::to_string(i)).c_str()));
    d.doc.layout();
    int i = 0;
    for (auto _ : state) {
        d.doc.setParagraphText(500, CString((i++ & 1) != 0 ? "Preset A" : "Preset B"));
        d.doc.layout();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TextListOneChange);

// One keystroke in the middle of a wrapped 200-character paragraph, laid out again: a character
// typed, then Backspace (which records an undo entry), in turns; items are keystrokes.
void BM_TextKeystroke(benchmark::State& state)
{
    Document d(true);
    d.doc.addParagraph(proseText(200));
    d.doc.placeAtIndex(0, 100, d.doc.caret, false, true, false);
    d.doc.collapseSelection(false);
    bool finished = false;
    for (auto _ : state) {
        d.doc.keyPress('x', false, false, finished);
        d.doc.layout();
        d.doc.keyPress(CTextWrapper::keyBackspace, false, false, finished);
        d.doc.layout();
    }
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_TextKeystroke);

// A paste of 1 MB of clipboard text in lines of 78 characters and CR LF into an empty document,
// laid out; items are characters.
// 1 MiB of 78-character prose lines, each followed by lineEnd, put on the clipboard.
std::string clipboardMegabyte(const char* lineEnd)
{
    const CString line = proseText(78);
    std::string text;
    while (text.size() < (1u << 20)) {
        for (int i = 0; i < line.length(); ++i)
            text.push_back(char(line.charAt(i)));
        text += lineEnd;
    }
    text.resize(1u << 20);
    CString(text.c_str()).copyToClipboard();
    return text;
}

// The document emptied, the clipboard pasted at its start and laid out.
void pasteIntoEmpty(Document& d)
{
    d.doc.clear();
    d.doc.addParagraph(CString());
    d.doc.placeAtIndex(0, 0, d.doc.caret, false, true, false);
    d.doc.collapseSelection(false);
    d.doc.pasteFromClipboard();
    d.doc.layout();
}

void BM_TextPasteMegabyte(benchmark::State& state)
{
    Document d(true);
    const std::string text = clipboardMegabyte("\r\n");
    for (auto _ : state)
        pasteIntoEmpty(d);
    state.SetItemsProcessed(state.iterations() * int64_t(text.size()));
    state.counters["paragraphs"] = double(d.doc.paragraphCount());
}
BENCHMARK(BM_TextPasteMegabyte)->Unit(benchmark::kMillisecond);

// A paste of 1 MiB of one-letter lines ("a" and CR LF: 349,525 lines, a spreadsheet column) at the
// start of a document holding nothing else (following 0) or in front of 20,000 laid-out paragraphs,
// laid out; items are characters. The document is made again outside the timing.
void pasteShortLines(benchmark::State& state, int following)
{
    Document d(true);
    std::string text;
    while (text.size() < (1u << 20))
        text += "a\r\n";
    text.resize(1u << 20);
    CString(text.c_str()).copyToClipboard();
    for (auto _ : state) {
        state.PauseTiming();
        d.doc.clear();
        d.doc.addParagraph(CString());
        for (int i = 0; i < following; ++i)
            d.doc.addParagraph(CString("Preset"));
        d.doc.placeAtIndex(0, 0, d.doc.caret, false, true, false);
        d.doc.collapseSelection(false);
        state.ResumeTiming();
        d.doc.pasteFromClipboard();
        d.doc.layout();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(text.size()));
    state.counters["paragraphs"] = double(d.doc.paragraphCount());
}

// Both cases after a warm-up paste, as a text field pastes again: the allocator's pools already
// hold the blocks a paste takes.
void BM_TextPasteShortLines(benchmark::State& state)
{
    pasteShortLines(state, int(state.range(0)));
}
BENCHMARK(BM_TextPasteShortLines)
    ->ArgNames({"following"})
    ->Arg(0)
    ->Arg(20000)
    ->MinTime(0.5)
    ->MinWarmUpTime(0.5)
    ->Unit(benchmark::kMillisecond);

// The first such paste of a process into an empty text, one iteration: the pools' first refills
// and the system's first touch of the memory they take are timed with it. Fresh only when it runs
// alone (--benchmark_filter=BM_TextPasteShortLinesFirst).
void BM_TextPasteShortLinesFirst(benchmark::State& state)
{
    pasteShortLines(state, 0);
}
BENCHMARK(BM_TextPasteShortLinesFirst)->Iterations(1)->Unit(benchmark::kMillisecond);

// A paste of 1 MB of clipboard text in one line (no line feed) into an empty document, laid out:
// into a field that keeps 10 characters (maxlength 10) and into one without a limit (maxlength 0);
// items are characters read.
void BM_TextPasteOneLine(benchmark::State& state)
{
    Document d(true);
    d.doc.maxParagraphLength = int32_t(state.range(0));
    const std::string text = clipboardMegabyte("");
    for (auto _ : state)
        pasteIntoEmpty(d);
    state.SetItemsProcessed(state.iterations() * int64_t(text.size()));
    state.counters["kept"] = double(d.doc.getParagraph(0)->text.length());
}
BENCHMARK(BM_TextPasteOneLine)->ArgNames({"maxlength"})->Arg(10)->Arg(0)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace qor
