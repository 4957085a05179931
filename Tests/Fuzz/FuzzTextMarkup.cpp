// The text document's mark-up and line layout (CTextWrapper): paragraph texts with [B] [I] [C1]
// [C2] [SUP] [BR] [IMG=...] and "[N/A]" laid out at a width, then the caret, selection and pointer
// run over them. Input: four header bytes (flags; the width in quarter pixels, 16 bits little-
// endian; the longest paragraph kept), then the paragraphs separated by byte 0x1E, taken byte for
// byte (8-bit) and again decoded from UTF-8. Flags: bit 0 wrapped, bit 1 password, bits 2-3 the
// alignment, bit 4 centred vertically, bit 5 no paragraphs allowed, bit 6 paragraph 0 active with
// a prefix holding an image, bit 7 a border of 3 pixels on each side.
//
// The input is then pasted over the selection through the clipboard and typed as keys (editing
// codes and characters), with undo and redo among them.
//
// Checked after every layout: the document's invariants (nothing queued, every line once along
// next, each line's paragraph its index); each line found where it lies; per paragraph at most
// one line more than its wrapped text has characters; glyphs strictly increasing in character
// index within the wrapped text, so never more glyphs than characters; finite positions; places
// inside the text.
#include "FuzzSupport.h"
#include "FuzzTree.h"

#include "UI/Text/TextTestSkin.h"

#include "UI/Text/CTextWrapper.h"

#include <cmath>
#include <memory>

namespace qor::fuzz {
namespace {

constexpr uint8_t kParagraphSeparator = 0x1E;
const char* const kPrefix = "[IMG=is.pics#Small:Action] ";

struct Skin {
    test::CTextTestImages images;
    std::unique_ptr<CFontObject> fonts;
};

Skin& skin()
{
    static Skin* made = [] {
        auto* s = new Skin();
        s->images.addTo(sharedRoot());
        s->fonts = test::makeTextTestFonts();
        return s;
    }();
    return *made;
}

int32_t wrappedLength(const CTextWrapper& doc, int32_t p)
{
    int32_t length = doc.paragraphs[size_t(p)]->text.length();
    if (p == doc.activeParagraph)
        length += doc.activeParagraphPrefix.length();
    return length;
}

void checkLayout(CTextWrapper& doc)
{
    double width = 0.0, height = 0.0;
    doc.measure(width, height);
    check(doc.dirtyParagraphs.empty() && doc.isWrapDirty == 0 && doc.isLineTreeDirty == 0, "layout settles");
    check(std::isfinite(width) && std::isfinite(height) && width >= 0.0 && height >= 0.0, "finite text size");
    check(doc.allowNoParagraphs != 0 || doc.paragraphCount() > 0, "a paragraph unless none are allowed");
    const CTextLine* expected = nullptr;
    int64_t lineCount = 0;
    for (int32_t p = 0; p < doc.paragraphCount(); ++p) {
        const CTextParagraph& paragraph = *doc.paragraphs[size_t(p)];
        const int32_t length = wrappedLength(doc, p);
        check(paragraph.lineCount() <= length + 1, "at most one line more than characters");
        int32_t lastChar = -1;
        int32_t lastFirst = 0;
        for (int32_t l = 0; l < paragraph.lineCount(); ++l) {
            const CTextLine& line = *paragraph.line(l);
            check(line.paragraph == p, "a line knows its paragraph");
            check(expected == nullptr || expected == &line, "lines are linked in order");
            check(std::isfinite(line.x) && std::isfinite(line.y) && std::isfinite(line.height), "finite lines");
            check(line.firstChar >= lastFirst && line.firstChar <= length, "line starts in order");
            lastFirst = line.firstChar;
            for (const CTextGlyph& glyph : line.glyphs) {
                check(glyph.charIndex > lastChar && glyph.charIndex < length, "glyphs follow the text");
                check(glyph.range != nullptr, "every glyph has an image");
                lastChar = glyph.charIndex;
            }
            if (line.y >= 0.0 && line.height >= 1.0) {
                check(doc.lineAt(line.y, true) == &line, "a line is found at its top");
                check(doc.lineAt(line.y + line.height - 0.5, true) == &line, "a line is found at its bottom");
            }
            expected = line.next;
            ++lineCount;
        }
    }
    check(expected == nullptr, "the last line ends the chain");
    check(doc.lineTree.count() <= lineCount, "one tree entry at most per line");
}

void checkPlace(CTextWrapper& doc, const CTextPosition& place)
{
    if (!place.hasLine())
        return;
    const CTextLine* line = doc.lineAt(place.lineY, true);
    if (line == nullptr)
        return;
    check(place.charIndex >= 0 && place.charIndex <= wrappedLength(doc, line->paragraph), "a place lies in its text");
    check(std::isfinite(place.x), "a place has a finite x");
}

void run(const uint8_t* data, size_t size, bool utf8)
{
    Skin& s = skin();
    const uint8_t flags = size > 0 ? data[0] : 0;
    const double width = size > 2 ? (data[1] | (data[2] << 8)) / 4.0 : 200.0;
    CTextWrapper doc(nullptr);
    doc.maxParagraphLength = size > 3 ? data[3] : 0;
    doc.isPassword = (flags & 2) != 0;
    doc.allowNoParagraphs = (flags & 32) != 0;
    doc.isParagraphHoverable = 1;
    doc.isParagraphSelectable = 1;
    check(succeeded(doc.setFontObject(s.fonts.get())), "fonts are taken");
    doc.setTextWrapped((flags & 1) != 0);
    doc.setTextAlignment((flags >> 2) & 3);
    doc.setTextAlignmentV((flags & 16) != 0 ? 0 : 1);
    doc.setViewWidth(width);
    doc.setViewHeight(120.0);
    if ((flags & 128) != 0) {
        doc.borderLeft = doc.borderRight = 3.0;
        doc.invalidateWrap();
    }
    if ((flags & 64) != 0) {
        doc.activeParagraphPrefix = CString(kPrefix);
        doc.setActiveParagraph(0);
    }
    size_t start = 4;
    for (size_t i = start; i <= size; ++i) {
        if (i < size && data[i] != kParagraphSeparator)
            continue;
        if (utf8) {
            const std::string piece(reinterpret_cast<const char*>(data + start), i - start);
            CString text;
            text.assignUtf8(piece.c_str());
            doc.addParagraph(text);
        } else {
            doc.addParagraph(narrow(data + start, i - start));
        }
        start = i + 1;
    }
    checkLayout(doc);

    // Caret, selection and pointer over the text, at points the input gives.
    doc.onFocus(true, (flags & 8) != 0);
    for (size_t i = 0; i + 1 < size && i < 64; i += 2) {
        const double x = data[i] - 16.0;
        const double y = data[i + 1] - 8.0;
        doc.mousePress(x, y, (data[i] & 3) == 0);
        doc.mouseMove(y, x, true);
        doc.mouseRelease(x, y);
        CTextPosition place;
        doc.placeAtIndex(data[i] % 5, data[i + 1] - 128, place, true, true, (data[i] & 1) != 0);
        checkPlace(doc, place);
        checkPlace(doc, doc.caret);
        checkPlace(doc, doc.selectionEnd);
        doc.blinkCaret();
    }
    doc.selectAll(true);
    checkPlace(doc, doc.selectionAnchor);
    checkPlace(doc, doc.selectionEnd);

    // The input's bytes pasted over the selection, as the clipboard would bring them, then the
    // input read as keys: bytes below 32 as editing codes (bit 5 of the next byte Ctrl, bit 6
    // Shift), the others as typed characters.
    CString clip = narrow(data, size);
    if (utf8) {
        const std::string all(reinterpret_cast<const char*>(data), size);
        clip.assignUtf8(all.c_str());
    }
    clip.copyToClipboard();
    bool finished = false;
    doc.keyPress(CTextWrapper::keyPaste, false, false, finished);
    checkLayout(doc);
    checkPlace(doc, doc.caret);
    for (size_t i = 0; i < size && i < 96; ++i) {
        const uint8_t next = i + 1 < size ? data[i + 1] : 0;
        const int32_t code = data[i] < 32 ? 0x7F01 + data[i] % 0x19 : data[i];
        doc.keyPress(code, (next & 32) != 0, (next & 64) != 0, finished);
    }
    checkLayout(doc);
    checkPlace(doc, doc.caret);
    checkPlace(doc, doc.selectionEnd);

    // Edits of the paragraph list, then a different width.
    doc.setParagraphText(1, CString("[B]x[BR]y"));
    doc.removeParagraph(0);
    doc.insertParagraph(doc.paragraphCount(), CString("[IMG=is.pics#Tall]"));
    doc.setViewWidth(width / 2.0 + 1.0);
    checkLayout(doc);
    doc.refreshCaret();
    checkPlace(doc, doc.caret);
    doc.onBlur();
}

} // namespace
} // namespace qor::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 8192)
        return 0;
    qor::fuzz::run(data, size, false);
    qor::fuzz::run(data, size, true);
    return 0;
}
