// The text document's paragraphs, mark-up and line layout: the stored texts, the glyphs and lines
// of the mark-up, wrapping, justification, inline images, the password and active-paragraph forms,
// vertical positions and the line tree.
#include "TextTestSupport.h"

#include "Core/CErrorTrace.h"
#include "Other/SkinTestSupport.h"

#include <functional>

namespace qor::test {
namespace {

// Every line once along next from the first, each line's paragraph its index, the tree's keys in
// order with their lines.
void expectLinked(CTextWrapper& doc)
{
    // The paragraphs field is read directly below, so any pending wrapping has to be done first or
    // the lines collected would be stale.
    doc.layout();
    std::vector<CTextLine*> inOrder;
    for (int32_t p = 0; p < doc.paragraphCount(); ++p) {
        const CTextParagraph& paragraph = *doc.paragraphs[size_t(p)];
        for (int32_t l = 0; l < paragraph.lineCount(); ++l) {
            EXPECT_EQ(p, paragraph.line(l)->paragraph);
            inOrder.push_back(paragraph.line(l));
        }
    }
    std::vector<CTextLine*> walked;
    for (CTextLine* line = inOrder.empty() ? nullptr : inOrder.front(); line != nullptr; line = line->next) {
        // Bounds the walk in case next forms a loop. With 3 lines in the paragraphs a fourth entry
        // may still be pushed, then the check fails and leaves this helper; the calling test goes
        // on.
        ASSERT_LE(walked.size(), inOrder.size());
        walked.push_back(line);
    }
    EXPECT_EQ(inOrder, walked);
    EXPECT_TRUE(doc.dirtyParagraphs.empty());
    EXPECT_EQ(0, doc.isWrapDirty);
    EXPECT_EQ(0, doc.isLineTreeDirty);
}

TEST_F(TextWrapperTest, AnEmptyDocumentIsOneEmptyLineUnlessNoParagraphsAreAllowed)
{
    doc.setLineHeightModifier(2.0);
    // Nothing has been added, yet asking for paragraph 0 yields one with a single empty line. Its
    // height is ascent 10, descent 3 and modifier 2, so 15.
    CTextParagraph* first = doc.getParagraph(0);
    ASSERT_EQ(1, doc.paragraphCount());
    ASSERT_EQ(1, first->lineCount());
    EXPECT_EQ(10.0 + 3.0 + 2.0, first->line(0)->height);
    EXPECT_EQ(0u, first->line(0)->glyphs.size());
    EXPECT_EQ(15.0, doc.textHeight);

    CTextWrapper none(nullptr);
    none.allowNoParagraphs = 1;
    ASSERT_EQ(nullptr, none.setFontObject(fonts.get()));
    // Starting at -1 shows that measure writes both results, the zero width included.
    double width = -1.0, height = -1.0;
    none.measure(width, height);
    EXPECT_EQ(0, none.paragraphCount());
    EXPECT_EQ(0.0, width);
    EXPECT_EQ(13.0, height);
    // With no paragraphs allowed the caller still gets a usable object, the document's own
    // emptyParagraph, and the count stays 0.
    EXPECT_EQ(&none.emptyParagraph, none.getParagraph(0));
}

TEST_F(TextWrapperTest, TheNotAvailableMarkAndTheLengthLimitShapeTheStoredText)
{
    // The mark is taken off before the limit counts: "[N/A]Abcdef" with limit 3 keeps "Abc", not
    // the start of the mark. A limit of 0 or -1 cuts nothing, and the mark has to match in case
    // and be closed.
    const struct {
        int32_t maxLength;
        const char* given;
        const char* stored;
        int notAvailable;
    } cases[] = {
        {0, "[N/A]Option", "Option", 1},
        {0, "[N/A]", "", 1},
        {0, "[n/a]Option", "[n/a]Option", 0},
        {0, "[N/A", "[N/A", 0},
        {3, "Abcdef", "Abc", 0},
        {3, "[N/A]Abcdef", "Abc", 1},
        {3, "Ab", "Ab", 0},
        {-1, "Abcdef", "Abcdef", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        // The limit has to be in place before the text is added, because it shapes the text as it
        // is stored.
        doc.maxParagraphLength = c.maxLength;
        doc.clear();
        doc.addParagraph(CString(c.given));
        EXPECT_EQ(c.stored, streamtest::text(doc.getParagraph(0)->text));
        EXPECT_EQ(c.notAvailable, doc.getParagraph(0)->isNotAvailable);
    }
    // A 16-bit text keeps its width and its mark is found the same way.
    CString wide;
    // The code 0x0100 does not fit in 8 bits, which makes the text wide. Seven units less the five
    // of the mark leave a length of 2.
    wide.assignUtf16(u"[N/A]\u0100b");
    doc.maxParagraphLength = 0;
    doc.setParagraphText(0, wide);
    EXPECT_TRUE(doc.getParagraph(0)->text.isWide());
    EXPECT_EQ(2, doc.getParagraph(0)->text.length());
    EXPECT_EQ(1, doc.getParagraph(0)->isNotAvailable);

    // The result tells whether the text changed: the same text gives false, a different one true.
    // The document holds one paragraph here, so 1 and -1 are out of range and also give false.
    EXPECT_FALSE(doc.updateParagraphText(0, doc.getParagraph(0)->text));
    EXPECT_TRUE(doc.updateParagraphText(0, CString("x")));
    EXPECT_FALSE(doc.updateParagraphText(1, CString("x")));
    EXPECT_FALSE(doc.updateParagraphText(-1, CString("x")));
}

TEST_F(TextWrapperTest, MarkUpTagsStyleTheGlyphsAndOtherBracketsStayLiteral)
{
    // Advances tell the fonts apart: regular 5, bold 7, superscript 3. An image glyph advances by
    // its width, 6 for "Small". Colours nest, so closing C2 inside C1 goes back to 1 and closing
    // C1 to 0. An image that cannot be found leaves its 22 characters as text.
    const struct {
        const char* text;
        const char* glyphs; // characters, "#" for an image
        std::vector<double> advances;
        std::vector<int32_t> colours;
    } cases[] = {
        {"a[B]b[/B]c", "abc", {5, 7, 5}, {0, 0, 0}},
        {"[X]", "[X]", {5, 5, 5}, {0, 0, 0}},
        {"[B", "[B", {5, 5}, {0, 0}},
        {"a[]b", "a[]b", {5, 5, 5, 5}, {0, 0, 0, 0}},
        {"[[B]x", "[x", {5, 7}, {0, 0}},
        {"[I]i[/I][B][I]j", "ij", {5, 5}, {0, 0}}, // no italic styles: both fall back to the regular font
        {"[SUP]2[/SUP]", "2", {3}, {0}},
        {"[C1]a[C2]b[/C2]c[/C1]d", "abcd", {5, 5, 5, 5}, {1, 2, 1, 0}},
        {"[b]x", "[b]x", {5, 5, 5, 5}, {0, 0, 0, 0}}, // tags are compared with case
        {"x[IMG=is.pics#Small]y", "x#y", {5, 6, 5}, {0, 0, 0}},
        {"[IMG=is.nothing#Small]", "[IMG=is.nothing#Small]", std::vector<double>(22, 5.0), std::vector<int32_t>(22, 0)},
        {"[IMG=is.pics#Empty]z", "z", {5}, {0}}, // an image without layers draws nothing
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        doc.clear();
        doc.addParagraph(CString(c.text));
        // Checked before line(0) is dereferenced; even a text that draws little or nothing must
        // keep its one line.
        ASSERT_EQ(1, doc.getParagraph(0)->lineCount());
        const CTextLine& line = *doc.getParagraph(0)->line(0);
        EXPECT_EQ(c.glyphs, lineText(0, 0));
        std::vector<double> advances;
        std::vector<int32_t> colours;
        for (const CTextGlyph& glyph : line.glyphs) {
            advances.push_back(glyph.advance);
            colours.push_back(glyph.colorIndex);
        }
        EXPECT_EQ(c.advances, advances);
        EXPECT_EQ(c.colours, colours);
    }
    // Character indices count the mark-up; the bold glyph comes from the bold slot.
    doc.clear();
    // Character a is at 0, the tag [B] takes 1 to 3, b is at 4, [/B] takes 5 to 8 and c is at 9.
    doc.addParagraph(CString("a[B]b[/B]c"));
    const CTextLine& line = *doc.getParagraph(0)->line(0);
    EXPECT_EQ(0, line.glyphs[0].charIndex);
    EXPECT_EQ(4, line.glyphs[1].charIndex);
    EXPECT_EQ(9, line.glyphs[2].charIndex);
    // Both fonts have a glyph for b, so comparing the glyph itself shows which slot it was taken
    // from.
    EXPECT_EQ(doc.fonts[CTextWrapper::slotBold]->glyph('b'), line.glyphs[1].range);
    EXPECT_EQ(5.0 + 7.0 + 5.0, line.width); // the end of the text counts no pixel beyond
}

TEST_F(TextWrapperTest, AnImageNamesOnlyAnImageSetOfTheSharedTree)
{
    // The catcher has to exist before the first layout, since that is when the missing range is
    // logged.
    CLogCatcher log;
    doc.addParagraph(CString("[IMG=is.pics#Missing:G][IMG=TextTestSkin.h#HR][IMG=is.pics#Small:G][IMG=is.pics:H]"));
    const CTextParagraph& paragraph = *doc.getParagraph(0);
    // The missing name takes the set's first image; a file name is no image set and stays text.
    EXPECT_EQ("#" + std::string("[IMG=TextTestSkin.h#HR]") + "##", lineText(0, 0));
    // Exactly one entry: neither the rejected file name nor the image named without a range logs
    // anything.
    EXPECT_EQ(std::vector<std::string>({"Range not found <Missing>"}), log.lines);
    // Group names are kept once per paragraph in order of first use. G is named by two images and
    // H by one, which gives two entries, and the glyphs hold indices into them.
    ASSERT_EQ(2, paragraph.imageGroups.count());
    EXPECT_EQ("G", streamtest::text(paragraph.imageGroups[0]));
    EXPECT_EQ("H", streamtest::text(paragraph.imageGroups[1]));
    const CTextLine& line = *paragraph.line(0);
    EXPECT_EQ(0, line.glyphs.front().imageGroup);
    // The line has 26 glyphs: an image, the 23 characters of the rejected tag and two more images.
    // The last but one is therefore "Small" with group G.
    EXPECT_EQ(0, line.glyphs[line.glyphs.size() - 2].imageGroup);
    EXPECT_EQ(1, line.glyphs.back().imageGroup);
    EXPECT_EQ(0, line.glyphs.front().isCharacter);
    EXPECT_EQ(30.0, line.height); // the "Tall" image, the set's first
}

TEST_F(TextWrapperTest, LineBreaksEndLinesAndAnEmptyLineFollowsATrailingBreak)
{
    // A line's first character comes after the whole break. "one[BR]two" continues at 3 + 4 = 7
    // and "one\ntwo" at 3 + 1 = 4. Two breaks with no text make three empty lines, at 0, 4 and 8.
    const struct {
        const char* text;
        std::vector<std::string> lines;
        std::vector<int32_t> firstChars;
    } cases[] = {
        {"one[BR]two", {"one", "two"}, {0, 7}},
        {"one[BR]", {"one", ""}, {0, 7}},
        {"one\ntwo", {"one", "two"}, {0, 4}},
        {"[BR][BR]", {"", "", ""}, {0, 4, 8}},
        {"[BR", {"[BR"}, {0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        doc.clear();
        doc.addParagraph(CString(c.text));
        EXPECT_EQ(c.lines, lineTexts(0));
        std::vector<int32_t> firstChars;
        for (const auto& line : doc.getParagraph(0)->lines)
            firstChars.push_back(line->firstChar);
        EXPECT_EQ(c.firstChars, firstChars);
    }
}

TEST_F(TextWrapperTest, WrappingBreaksAtTheLastBlankThatFitsAndKeepsLongWordsWhole)
{
    doc.setTextWrapped(true);
    doc.setViewWidth(40.0); // "aaa bbb" is 35 pixels, "aaa bbb ccc" 55
    doc.addParagraph(CString("aaa bbb ccc"));
    doc.addParagraph(CString("abcdefghijkl mn"));
    doc.addParagraph(CString("[B]aaa bbb[/B] c"));
    EXPECT_EQ(std::vector<std::string>({"aaa bbb", "ccc"}), lineTexts(0));
    const CTextParagraph& first = *doc.getParagraph(0);
    // The blank at index 7, where the line was broken, belongs to neither line, so the second one
    // starts at 8.
    EXPECT_EQ(8, first.line(1)->firstChar);
    // Seven glyphs of 5 make 35, and a line ended by wrapping counts one pixel more. The long word
    // below gives 12 * 5 + 1 = 61 in the same way.
    EXPECT_EQ(36.0, first.line(0)->width);
    EXPECT_EQ(std::vector<std::string>({"abcdefghijkl", "mn"}), lineTexts(1));
    EXPECT_EQ(61.0, doc.getParagraph(1)->line(0)->width); // runs past the width
    // The style lasts into the next line; the wrapped word is scanned again there.
    EXPECT_EQ(std::vector<std::string>({"aaa", "bbb c"}), lineTexts(2));
    // In bold "aaa bbb" needs 7 * 7 = 49 pixels and breaks after the first word. The b still
    // advances by 7 on the new line, while c, after the closing tag, advances by 5.
    EXPECT_EQ(7.0, doc.getParagraph(2)->line(1)->glyphs[0].advance);
    EXPECT_EQ(5.0, doc.getParagraph(2)->line(1)->glyphs[4].advance);
    EXPECT_EQ(61.0, doc.textWidth);
    expectLinked(doc);

    // Borders narrow the width; below one pixel there is no line at all.
    doc.borderLeft = 10.0;
    // Leaves 40 - 10 - 29.5 = 0.5 pixels for the text.
    doc.borderRight = 29.5;
    // The borders are plain fields and assigning them marks nothing, so the wrap has to be
    // invalidated by hand.
    doc.invalidateWrap();
    EXPECT_EQ(0, doc.getParagraph(0)->lineCount());
    // Even without lines the document keeps the height of one line, 10 + 3. There is still nothing
    // for lineAt to return.
    EXPECT_EQ(13.0, doc.textHeight);
    EXPECT_EQ(nullptr, doc.lineAt(0.0, true));
    doc.setTextWrapped(false);
    EXPECT_EQ(1, doc.getParagraph(0)->lineCount());
}

TEST_F(TextWrapperTest, JustificationStretchesWrappedLinesButNotTheLastOrABrokenOne)
{
    doc.setTextWrapped(true);
    doc.setViewWidth(44.0);
    doc.borderLeft = 2.0;
    doc.borderRight = 2.0; // 40 pixels: "aa bb cc" is 40, its content width 41
    doc.setTextAlignment(CTextWrapper::alignJustify);
    // "a bb c" is 30 pixels and the next word would bring it to 45, more than the 40 available, so
    // the line wraps there. "dd ee" would have room to spare but is ended by the break.
    doc.addParagraph(CString("a bb c dd ee[BR]f g"));
    EXPECT_EQ(std::vector<std::string>({"a bb c", "dd ee", "f g"}), lineTexts(0));
    const CTextParagraph& paragraph = *doc.getParagraph(0);
    // The line's width is 6 * 5 + 1 = 31, and the 9 pixels left over are shared by its two blanks,
    // 4.5 for each.
    EXPECT_DOUBLE_EQ((40.0 - 31.0) / 2.0, paragraph.line(0)->justifyGap);
    EXPECT_EQ(0.0, paragraph.line(1)->justifyGap); // ended by [BR]
    EXPECT_EQ(0.0, paragraph.line(2)->justifyGap); // the last line
    for (const auto& line : paragraph.lines)
        EXPECT_EQ(2.0, line->x);

    const struct {
        int32_t alignment;
        double x;
    } alignments[] = {{CTextWrapper::alignLeft, 2.0},
                      {CTextWrapper::alignCenter, (44.0 - 31.0) * 0.5},
                      {CTextWrapper::alignRight, 44.0 - 2.0 - 2.0 - 31.0}};
    for (const auto& a : alignments) {
        // Changing the alignment marks the wrap stale, and getParagraph lays the text out again
        // before x is read. The gap left by justifying must be back at 0.
        doc.setTextAlignment(a.alignment);
        EXPECT_EQ(a.x, doc.getParagraph(0)->line(0)->x);
        EXPECT_EQ(0.0, doc.getParagraph(0)->line(0)->justifyGap);
    }
}

TEST_F(TextWrapperTest, PasswordsShowStarsAndTheActivePrefixShiftsCharacterIndices)
{
    doc.isPassword = 1;
    // The tag is not interpreted in a password: all five characters become stars, so nothing of
    // the mark-up is lost or styled. The stored text stays as it was given.
    doc.addParagraph(CString("ab[B]"));
    const CTextLine& stars = *doc.getParagraph(0)->line(0);
    ASSERT_EQ(5u, stars.glyphs.size());
    for (const CTextGlyph& glyph : stars.glyphs)
        EXPECT_EQ(doc.fonts[CTextWrapper::slotRegular]->glyph('*'), glyph.range);
    EXPECT_EQ(4, stars.glyphs[4].charIndex);
    EXPECT_EQ("ab[B]", streamtest::text(doc.getParagraph(0)->text));

    doc.isPassword = 0;
    doc.clear();
    for (const char* text : {"zero", "one", "two"})
        doc.addParagraph(CString(text));
    doc.activeParagraphPrefix = CString("[IMG=is.pics#Small:Action] ");
    // Settles the layout first, so that the line pointer taken next can show whether paragraph 0
    // was left alone when the active paragraph changes.
    doc.layout();
    const CTextLine* untouched = doc.getParagraph(0)->line(0);
    doc.setActiveParagraph(2);
    EXPECT_EQ(1, owner.forcedNotifies);
    const CTextLine& line = *doc.getParagraph(2)->line(0);
    // One image, the blank after it and the three letters of "two". The glyphs are looked at
    // directly because lineText reads characters from the stored text, which does not contain the
    // prefix.
    ASSERT_EQ(5u, line.glyphs.size());
    EXPECT_EQ(0, line.glyphs[0].isCharacter);
    EXPECT_EQ(27, line.glyphs[2].charIndex); // "t" after the 27-character prefix
    EXPECT_EQ("two", streamtest::text(doc.getParagraph(2)->text));
    EXPECT_EQ(untouched, doc.getParagraph(0)->line(0)); // only the old and new active ones re-wrap
    // Setting the index that is already active must not notify the owner again, so the count stays
    // at 1.
    doc.setActiveParagraph(2);
    EXPECT_EQ(1, owner.forcedNotifies);
    doc.setActiveParagraph(-1);
    EXPECT_EQ(3u, doc.getParagraph(2)->line(0)->glyphs.size());
}

TEST_F(TextWrapperTest, ATallImageSetsItsLineAndARuleIsPlacedAtTheLeftEdge)
{
    doc.setLineHeightModifier(1.0);
    doc.setTextAlignment(CTextWrapper::alignCenter);
    doc.addParagraph(CString("x[IMG=is.pics#Tall]"));
    doc.addParagraph(CString(CTextWrapper::kRuleText));
    doc.addParagraph(CString("x[IMG=is.pics#Small]"));
    const CTextLine& tall = *doc.getParagraph(0)->line(0);
    EXPECT_EQ(30.0 + 1.0, tall.height);
    // The image is centred on the capital letters, 8 high. Half of both heights is (8 + 30) / 2 =
    // 19, which is 9 more than the ascent of 10, and the baseline moves down by that much.
    EXPECT_EQ((8.0 + 30.0) / 2.0 - 10.0, tall.baselineShift);
    // The text glyph sits at the ascent, 10, and the image 19 above that, at -9.
    EXPECT_EQ(-(8.0 + 30.0) * 0.5 + 10.0, tall.glyphs[1].yOffset);
    EXPECT_EQ(10.0, tall.glyphs[0].yOffset);
    const CTextLine& rule = *doc.getParagraph(1)->line(0);
    // The rule is 2 pixels high and its line takes that height plus the modifier, not the 13 of
    // the font. It stays at x 0 although the document is centred, and its advance is 0.
    EXPECT_EQ(2.0 + 1.0, rule.height);
    EXPECT_EQ(0.0, rule.x);
    EXPECT_EQ(0.0, rule.glyphs[0].advance);
    const CTextLine& small = *doc.getParagraph(2)->line(0);
    // An image of 6 pixels fits within the font's own line, so neither the height nor the baseline
    // changes.
    EXPECT_EQ(13.0 + 1.0, small.height);
    EXPECT_EQ(0.0, small.baselineShift);
}

TEST_F(TextWrapperTest, PositionsFollowSpacingModifierAndVerticalCentring)
{
    doc.setParagraphSpacing(4.0);
    doc.addParagraph(CString("a[BR]b"));
    doc.addParagraph(CString("c"));
    doc.layout();
    // These references are kept across both layouts below, while the lines are asked for anew
    // after each.
    const CTextParagraph& first = *doc.paragraphs[0];
    const CTextParagraph& second = *doc.paragraphs[1];
    EXPECT_EQ(26.0, first.height);
    EXPECT_EQ(26.0, second.y); // the end of paragraph 0
    // The spacing lies between the paragraph's y and its first line: 26 + 4 = 30. The text then
    // ends at 30 + 13 = 43.
    EXPECT_EQ(30.0, second.line(0)->y);
    EXPECT_EQ(43.0, doc.textHeight);
    EXPECT_EQ(second.line(0), doc.lineAt(30.0, false));
    EXPECT_EQ(nullptr, doc.lineAt(27.0, false)); // in the spacing

    // 100 pixels of view, 40 of text: every line 30 lower, the tree's keys stay.
    doc.setParagraphSpacing(1.0);
    doc.setTextAlignmentV(CTextWrapper::alignVCenter);
    doc.layout();
    EXPECT_EQ(40.0, doc.textHeight);
    EXPECT_EQ(30.0, first.line(0)->y);
    // The line's key is 13 + 13 + 1 = 27, and centring adds (100 - 40) / 2 = 30.
    EXPECT_EQ(57.0, second.line(0)->y);
    std::vector<double> keys;
    for (const auto& node : doc.lineTree)
        keys.push_back(node.key);
    EXPECT_EQ(std::vector<double>({0.0, 13.0, 27.0}), keys);
    expectLinked(doc);
}

TEST_F(TextWrapperTest, IndexesOutOfRangeChangeNothingAndQueuedParagraphsFollowTheirMoves)
{
    doc.addParagraph(CString("zero"));
    doc.addParagraph(CString("one"));
    // Empties the queue of dirty paragraphs, so the check after the refused calls shows that none
    // of them queued anything.
    doc.layout();
    doc.setParagraphText(2, CString("x"));
    doc.setParagraphText(-1, CString("x"));
    // With two paragraphs 3 is out of range. An index equal to the count is allowed and appends,
    // as the insertion of "last" does further down.
    doc.insertParagraph(3, CString("x"));
    doc.insertParagraph(-1, CString("x"));
    doc.removeParagraph(2);
    doc.removeParagraph(-1);
    doc.wrapParagraph(7);
    EXPECT_EQ(2, doc.paragraphCount());
    EXPECT_TRUE(doc.dirtyParagraphs.empty());

    // A text set and then moved by a removal or an insertion before it is still wrapped.
    doc.setParagraphText(1, CString("uno"));
    // The queue holds index 1 for "uno", which now stands at 0. Without the shift its new text
    // would not be wrapped. The insertion below tests the opposite move, from 0 to 1.
    doc.removeParagraph(0);
    EXPECT_EQ(std::vector<std::string>({"uno"}), lineTexts(0));
    doc.setParagraphText(0, CString("eins"));
    doc.insertParagraph(0, CString("null"));
    EXPECT_EQ(std::vector<std::string>({"null"}), lineTexts(0));
    EXPECT_EQ(std::vector<std::string>({"eins"}), lineTexts(1));
    // A queued paragraph that is removed leaves nothing behind.
    doc.setParagraphText(1, CString("x"));
    doc.removeParagraph(1);
    EXPECT_EQ(1, doc.paragraphCount());
    expectLinked(doc);
    doc.insertParagraph(1, CString("last"));
    // Moves the still queued "last" from 1 to 2; the order is now first, null, last.
    doc.insertParagraph(0, CString("first"));
    EXPECT_EQ(std::vector<std::string>({"first"}), lineTexts(0));
    EXPECT_EQ(std::vector<std::string>({"last"}), lineTexts(2));
    expectLinked(doc);

    // The active paragraph is an index: a move hands its prefix to the paragraph that comes to
    // stand there, and the one that had it is laid out again without it (no glyph beyond its text).
    doc.activeParagraphPrefix = CString("[IMG=is.pics#Small:Action] ");
    doc.setActiveParagraph(1);
    doc.layout();
    auto glyphsInsideTheirText = [this] {
        for (int32_t p = 0; p < doc.paragraphCount(); ++p) {
            // A paragraph laid out with a prefix it no longer has is caught here: the n of "null"
            // would keep index 27, while its length is only 4.
            const int32_t length = doc.getParagraph(p)->text.length() +
                                   (p == doc.activeParagraph ? doc.activeParagraphPrefix.length() : 0);
            for (int32_t l = 0; l < doc.getParagraph(p)->lineCount(); ++l) {
                for (const CTextGlyph& glyph : doc.getParagraph(p)->line(l)->glyphs) {
                    if (glyph.charIndex >= length)
                        return false;
                }
            }
        }
        return true;
    };
    // The active index stays 1 while the paragraph there changes: "first" after the insertion at
    // 0, "null" after the removal and "at" after the insertion at 1.
    for (int step = 0; step < 3; ++step) {
        if (step == 0)
            doc.insertParagraph(0, CString("before"));
        else if (step == 1)
            doc.removeParagraph(0);
        else
            doc.insertParagraph(1, CString("at"));
        doc.layout();
        EXPECT_TRUE(glyphsInsideTheirText()) << "step " << step;
        EXPECT_EQ(0, doc.getParagraph(doc.activeParagraph)->line(0)->glyphs[0].isCharacter) << "step " << step;
    }
}

TEST_F(TextWrapperTest, FontsFillEverySlotAndScaleTheirMetrics)
{
    // The font object has no italic or bold-italic font, and both slots take the regular one
    // rather than staying empty.
    EXPECT_EQ(doc.fonts[CTextWrapper::slotRegular], doc.fonts[CTextWrapper::slotItalic]);
    EXPECT_EQ(doc.fonts[CTextWrapper::slotRegular], doc.fonts[CTextWrapper::slotBoldItalic]);
    EXPECT_NE(doc.fonts[CTextWrapper::slotRegular], doc.fonts[CTextWrapper::slotBold]);
    EXPECT_EQ(10.0, doc.fontAscent);
    EXPECT_EQ(3.0, doc.fontDescent);
    EXPECT_EQ(8.0, doc.fontCapHeight);
    // Clears the flag, so that a value of 0 after setting the same fonts again means nothing was
    // marked stale.
    doc.layout();
    EXPECT_EQ(nullptr, doc.setFontObject(fonts.get()));
    EXPECT_EQ(0, doc.isWrapDirty); // the same fonts

    {
        CUiScaleFor scale(1.25); // 12.5, 3.75 and 2.5 round half away from zero
        // The font object is the same but the scale is not, so the metrics must be worked out
        // again.
        EXPECT_EQ(nullptr, doc.setFontObject(fonts.get()));
        EXPECT_EQ(13.0, doc.fontAscent);
        EXPECT_EQ(4.0, doc.fontDescent);
        // The cap height is the rounded ascent less the rounded top inset, 13 - 3 = 10.
        EXPECT_EQ(13.0 - 3.0, doc.fontCapHeight);
    }

    CErrorTrace* chain = doc.setFontObject(nullptr);
    CString message;
    ASSERT_TRUE(errorsToString(chain, message, false));
    EXPECT_EQ("Font object is empty.\r\n", streamtest::text(message));
    // The scale object is gone by now, and the failed call still leaves the metrics of the last
    // successful one in place.
    EXPECT_EQ(13.0, doc.fontAscent); // unchanged
}

TEST_F(TextWrapperTest, SettingsMarkOnlyWhatAChangeMakesStale)
{
    doc.layout();
    // The rows run in order on one document, so a "same" row depends on the value set before it.
    // 200.0 + 1e-17 is exactly 200.0 as a double. The modifier and the spacing make only the line
    // tree stale, because they move lines without breaking them differently.
    const struct {
        const char* name;
        std::function<void()> set;
        int wrap;
        int tree;
    } cases[] = {
        {"same width", [&] { doc.setViewWidth(200.0 + 1e-17); }, 0, 0},
        {"width", [&] { doc.setViewWidth(150.0); }, 1, 0},
        {"height", [&] { doc.setViewHeight(50.0); }, 1, 0},
        {"wrapped", [&] { doc.setTextWrapped(true); }, 1, 0},
        {"same alignment", [&] { doc.setTextAlignment(CTextWrapper::alignLeft); }, 0, 0},
        {"alignment", [&] { doc.setTextAlignment(CTextWrapper::alignRight); }, 1, 0},
        {"vertical", [&] { doc.setTextAlignmentV(CTextWrapper::alignVCenter); }, 1, 0},
        {"modifier", [&] { doc.setLineHeightModifier(3.0); }, 0, 1},
        {"spacing", [&] { doc.setParagraphSpacing(3.0); }, 0, 1},
        {"invalidate", [&] { doc.invalidateWrap(); }, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.set();
        EXPECT_EQ(c.wrap, doc.isWrapDirty);
        EXPECT_EQ(c.tree, doc.isLineTreeDirty);
        // Clears both flags, so that the next row sees only what its own call marks.
        doc.layout();
    }
}

TEST_F(TextWrapperTest, AcceptedCharactersFormATableOfCodes)
{
    // No table has been set yet, and then a character is not restricted.
    EXPECT_TRUE(doc.isCharAccepted('x'));
    CString accepted("0123456789.,-");
    accepted.appendChar(0x2212);
    doc.setAcceptChars(accepted);
    // The table is indexed by code and reaches just past the highest one accepted, 0x2212, so its
    // size is 0x2213.
    EXPECT_EQ(0x2213u, doc.acceptedChars.size());
    for (unsigned code : {unsigned('0'), unsigned('-'), 0x2212u})
        EXPECT_TRUE(doc.isCharAccepted(code));
    // The code of a lies inside the table but is not marked; 0x2213 is the first one past its end
    // and must be refused without being looked up.
    for (unsigned code : {unsigned('a'), 0x2213u, 0xFFFFu})
        EXPECT_FALSE(doc.isCharAccepted(code));
    doc.setAcceptChars(CString());
    EXPECT_TRUE(doc.isCharAccepted('a'));
}

} // namespace
} // namespace qor::test
