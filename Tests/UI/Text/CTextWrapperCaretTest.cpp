// The text document's caret, selection and pointer: places from character numbers and from x,
// select-all, focus, blur and blinking, presses, drags and releases, paragraph hover and selection,
// and what each asks the view to redraw.
#include "TextTestSupport.h"

#include <algorithm>

namespace qor::test {
namespace {

struct Place {
    double lineY;
    int32_t charIndex;
    double x;
    bool operator==(const Place&) const = default;
};

Place placeOf(const CTextPosition& position)
{
    return {position.lineY, position.charIndex, position.x};
}

std::ostream& operator<<(std::ostream& out, const Place& place)
{
    return out << "(" << place.lineY << ", " << place.charIndex << ", " << place.x << ")";
}

class TextCaretTest : public TextWrapperTest {
public:
    bool invalidatedContains(const CRealRect& rect) const
    {
        return std::find(owner.invalidated.begin(), owner.invalidated.end(), rect) != owner.invalidated.end();
    }
};

TEST_F(TextCaretTest, PlacesFromCharacterNumbersLandOnGlyphBoundaries)
{
    doc.addParagraph(CString("a[B]b")); // glyphs at characters 0 and 4
    doc.addParagraph(CString("aaa bbb ccc"));
    doc.addParagraph(CString("cd"));
    doc.setTextWrapped(true);
    doc.setViewWidth(40.0); // paragraph 1: "aaa bbb" at 13 and "ccc" at 26, from character 8
    const struct {
        int32_t p, c;
        bool snapBack;
        Place expected;
    } cases[] = {
        {0, 0, false, {0, 0, 0}},   {0, 1, false, {0, 4, 5}},     {0, 3, false, {0, 4, 5}},
        {0, 1, true, {0, 0, 0}},    {0, 3, true, {0, 0, 0}},      {0, 5, false, {0, 5, 12}},
        {1, 9, false, {26, 9, 5}},  {1, 9, true, {26, 9, 5}},     {1, 7, false, {13, 7, 35}},
        {1, 7, true, {13, 6, 30}},  {1, 11, false, {26, 11, 15}}, {0, 6, false, {13, 0, 0}},
        {1, -1, false, {0, 5, 12}}, {0, 99, false, {39, 2, 10}},  {-4, -7, false, {0, 0, 0}},
        {7, 1, false, {39, 1, 5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.p << " " << c.c << (c.snapBack ? " snap" : ""));
        CTextPosition place;
        place.preferredX = -5.0;
        doc.placeAtIndex(c.p, c.c, place, false, false, c.snapBack);
        EXPECT_EQ(c.expected, placeOf(place));
        EXPECT_EQ(-5.0, place.preferredX);
        doc.placeAtIndex(c.p, c.c, place, false, true, c.snapBack);
        EXPECT_EQ(c.expected.x, place.preferredX);
    }
}

TEST_F(TextCaretTest, APressPlacesTheCaretAtTheNearestGlyphBoundary)
{
    doc.addParagraph(CString("abc"));
    doc.addParagraph(CString("x[BR]"));                 // an empty second line from character 5
    doc.addParagraph(CString(CTextWrapper::kRuleText)); // at 39
    doc.addParagraph(CString("[N/A]gone"));             // at 41
    const struct {
        const char* name;
        double x, y;
        Place expected;
    } cases[] = {
        {"right of the end", 100.0, 5.0, {0, 3, 15}},
        {"left of the first glyph", -3.0, 5.0, {0, 0, 0}},
        {"on a glyph's middle", 7.5, 5.0, {0, 2, 10}},
        {"before a glyph's middle", 7.4, 5.0, {0, 1, 5}},
        {"on an empty line", 50.0, 30.0, {26, 5, 0}},
        {"above the text", 5.0, -1.0, {26, 5, 0}},
        {"below the text", 5.0, 500.0, {26, 5, 0}},
        {"on a rule", 5.0, 40.0, {26, 5, 0}},
        {"on an unavailable paragraph", 5.0, 45.0, {26, 5, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        owner.invalidated.clear();
        doc.mousePress(c.x, c.y, false);
        EXPECT_EQ(c.expected, placeOf(doc.caret));
        EXPECT_EQ(c.expected.x, doc.caret.preferredX);
        EXPECT_TRUE(doc.isSelectionEmpty());
        EXPECT_EQ(placeOf(doc.caret), placeOf(doc.selectionAnchor));
    }
    doc.mousePress(7.5, 5.0, false);
    EXPECT_TRUE(invalidatedContains(CRealRect{10.0, 0.0, 2.0, 13.0})); // the new caret
    EXPECT_TRUE(invalidatedContains(CRealRect{0.0, 26.0, 2.0, 13.0})); // the old one
    EXPECT_TRUE(doc.isInertAt(5.0, 40.0));
    EXPECT_FALSE(doc.isInertAt(5.0, 5.0));
    EXPECT_EQ(nullptr, doc.lineAt(40.0, false));
    EXPECT_NE(nullptr, doc.lineAt(40.0, true));
    EXPECT_EQ(nullptr, doc.lineAt(std::nan(""), true));
}

TEST_F(TextCaretTest, ADoubleClickSelectsEverythingAndPutsTheCaretAtTheFirstLinesEnd)
{
    doc.addParagraph(CString("[B]ab"));
    doc.addParagraph(CString("cd"));
    doc.mousePress(1.0, 20.0, true);
    EXPECT_EQ(Place({0, 5, 14}), placeOf(doc.caret));
    EXPECT_EQ(Place({0, 3, 0}), placeOf(doc.selectionAnchor)); // in front of the first glyph
    EXPECT_EQ(Place({13, 2, 10}), placeOf(doc.selectionEnd));
    EXPECT_EQ(CRealRect({0, 0, 200, 13}), doc.selectionRects[0]);
    EXPECT_EQ(CRealRect({0, 13, 200, 0}), doc.selectionRects[1]);
    EXPECT_EQ(CRealRect({0, 13, 11, 13}), doc.selectionRects[2]);

    // Within one line the selection is one rectangle; an end before the anchor is ordered first.
    doc.mousePress(14.0, 5.0, false);
    doc.mouseMove(1.0, 5.0, true);
    EXPECT_EQ(CRealRect({0, 0, 15, 13}), doc.selectionRects[0]);
    EXPECT_TRUE(doc.selectionRects[1].isEmpty());
    doc.collapseSelection(true);
    EXPECT_EQ(CRealRect{}, doc.selectionRects[0]);
}

TEST_F(TextCaretTest, TheCaretShowsOnTheFirstTickAfterFocusAndHidesOnTheSecond)
{
    doc.addParagraph(CString("ab"));
    doc.mousePress(3.0, 5.0, false);
    doc.onFocus(false, false);
    std::vector<int> shown;
    for (int tick = 0; tick < 4; ++tick) {
        doc.blinkCaret();
        shown.push_back(doc.isCaretShown);
    }
    EXPECT_EQ(std::vector<int>({1, 0, 1, 0}), shown);
    owner.invalidated.clear();
    doc.blinkCaret();
    EXPECT_EQ(std::vector<CRealRect>({CRealRect{5, 0, 2, 13}}), owner.invalidated);

    doc.mousePress(100.0, 5.0, false);
    doc.mouseMove(0.0, 5.0, true);
    doc.onBlur();
    EXPECT_EQ(0, doc.isCaretShown);
    EXPECT_FALSE(doc.caret.hasLine());
    EXPECT_TRUE(doc.isSelectionEmpty());
    EXPECT_EQ(CRealRect{}, doc.selectionRects[0]);
    doc.blinkCaret(); // without a caret only the phase changes
    EXPECT_EQ(1, doc.isCaretShown);
}

TEST_F(TextCaretTest, ASelectAllFocusWithHoldSurvivesTheFirstClick)
{
    doc.addParagraph(CString("abc"));
    doc.addParagraph(CString("de"));
    doc.onFocus(true, true);
    const Place all[2] = {placeOf(doc.selectionAnchor), placeOf(doc.selectionEnd)};
    EXPECT_EQ(Place({0, 0, 0}), all[0]);
    EXPECT_EQ(Place({13, 2, 10}), all[1]);
    doc.mousePress(5.0, 5.0, false);
    doc.mouseMove(2.0, 20.0, true);
    EXPECT_EQ(all[1], placeOf(doc.selectionEnd));
    doc.mouseRelease(2.0, 20.0);
    EXPECT_EQ(0, doc.holdSelectAll);
    EXPECT_EQ(all[0], placeOf(doc.selectionAnchor));
    EXPECT_EQ(all[1], placeOf(doc.selectionEnd));
    doc.mousePress(5.0, 5.0, false);
    EXPECT_TRUE(doc.isSelectionEmpty());
    EXPECT_EQ(Place({0, 1, 5}), placeOf(doc.caret));

    // Read-only text takes no selection from focus or clicks.
    doc.isReadOnly = 1;
    doc.onFocus(true, true);
    doc.mousePress(5.0, 20.0, true);
    EXPECT_EQ(0, doc.holdSelectAll);
    EXPECT_EQ(Place({0, 1, 5}), placeOf(doc.caret));
}

TEST_F(TextCaretTest, ADragMovesTheSelectionEndButNeverTheCaret)
{
    doc.addParagraph(CString("abc"));
    doc.addParagraph(CString("def"));
    doc.mousePress(5.0, 5.0, false);
    doc.mouseMove(10.0, 20.0, true);
    EXPECT_EQ(Place({0, 1, 5}), placeOf(doc.caret));
    EXPECT_EQ(Place({13, 2, 10}), placeOf(doc.selectionEnd));
    EXPECT_EQ(0.0, doc.selectionEnd.preferredX);
    doc.mouseMove(10.0, 500.0, true);
    EXPECT_EQ(Place({13, 2, 10}), placeOf(doc.selectionEnd));
    doc.mouseMove(0.0, 5.0, false);
    EXPECT_EQ(Place({13, 2, 10}), placeOf(doc.selectionEnd));
    EXPECT_FALSE(doc.isSelectionEmpty());

    // After a re-wrap the caret finds its character again on the line at its old place.
    doc.setTextAlignment(CTextWrapper::alignRight);
    doc.refreshCaret();
    EXPECT_EQ(Place({0, 1, 200 - 2 - 15 + 5}), placeOf(doc.caret));
}

TEST_F(TextCaretTest, HoverAndSelectionSkipRulesAndUnavailableParagraphs)
{
    doc.isParagraphHoverable = 1;
    doc.addParagraph(CString("zero"));
    doc.addParagraph(CString("[N/A]one"));
    doc.addParagraph(CString(CTextWrapper::kRuleText));
    doc.addParagraph(CString("three"));
    doc.layout(); // lines at 0, 13, 26 (the rule, 2 high) and 28
    const struct {
        double x, y;
        int32_t hovered;
    } moves[] = {{5, 5, 0},    {5, 15, -1},   {5, 27, -1},  {5, 30, 3},
                 {-1, 30, -1}, {201, 30, -1}, {200, 30, 3}, {-1, -1, -1}};
    for (const auto& move : moves) {
        SCOPED_TRACE(::testing::Message() << move.x << " " << move.y);
        doc.mouseMove(move.x, move.y, false);
        EXPECT_EQ(move.hovered, doc.hoverParagraph);
    }
    owner.invalidated.clear();
    doc.mouseMove(5, 5, false);
    EXPECT_TRUE(invalidatedContains(CRealRect{-4, 0, 208, 14})); // paragraph 0 with a pixel below

    EXPECT_FALSE(doc.setSelectedParagraph(3)); // not selectable
    doc.isParagraphSelectable = 1;
    EXPECT_TRUE(doc.setSelectedParagraph(3));
    EXPECT_FALSE(doc.setSelectedParagraph(1)); // unavailable: the choice stays
    EXPECT_EQ(3, doc.selectedParagraph);
    doc.mouseRelease(5, 15);
    EXPECT_EQ(3, doc.selectedParagraph);
    doc.mouseRelease(5, 5);
    EXPECT_EQ(0, doc.selectedParagraph);
    EXPECT_TRUE(doc.setSelectedParagraph(9)); // beyond the count: the empty paragraph
    EXPECT_EQ(CRealRect({0, 0, 50, 0}), doc.highlightRect(9, 50.0));
    EXPECT_EQ(CRealRect({0, 28, 50, 13}), doc.highlightRect(3, 50.0));
}

// With spacing between paragraphs, a paragraph's highlight and the rectangle redrawn for it cover
// its row, its line after the spacing: the whole row, down to its last pixel row, and not the
// spacing above it.
TEST_F(TextCaretTest, AHighlightCoversItsRowBelowTheParagraphSpacing)
{
    doc.isParagraphHoverable = 1;
    doc.setParagraphSpacing(2.0);
    doc.addParagraph(CString("zero"));
    doc.addParagraph(CString("one"));
    doc.addParagraph(CString("two"));
    doc.layout(); // lines 13 high at 0, 15 and 30
    const double tops[] = {0.0, 15.0, 30.0};
    for (int32_t p = 0; p < 3; ++p) {
        SCOPED_TRACE(p);
        ASSERT_EQ(tops[p], doc.getParagraph(p)->line(0)->y);
        EXPECT_EQ(CRealRect({0, tops[p], 50, 13}), doc.highlightRect(p, 50.0));
    }
    doc.mouseMove(5, 35, false);
    ASSERT_EQ(2, doc.hoverParagraph);
    owner.invalidated.clear();
    doc.mouseMove(5, 5, false);
    EXPECT_TRUE(invalidatedContains(CRealRect{-4, 30, 208, 14})) << "the last row, with a pixel below";
}

TEST_F(TextCaretTest, CentredLinesAreFoundWhereTheyAreDrawn)
{
    doc.isParagraphHoverable = 1;
    doc.setTextAlignmentV(CTextWrapper::alignVCenter);
    for (const char* text : {"a", "b", "c"})
        doc.addParagraph(CString(text));
    doc.layout(); // 39 pixels in 100: the lines' tops 30.5 lower, rounded to 31, 44 and 57
    const struct {
        double y;
        int32_t hovered;
    } moves[] = {{30.0, -1}, {31.0, 0}, {43.9, 0}, {44.0, 1}, {50.0, 1}, {57.0, 2}, {69.9, 2}, {70.0, -1}};
    for (const auto& move : moves) {
        SCOPED_TRACE(move.y);
        doc.mouseMove(2.0, move.y, false);
        EXPECT_EQ(move.hovered, doc.hoverParagraph);
    }
    doc.mousePress(100.0, 45.0, false);
    EXPECT_EQ(Place({44, 1, 5}), placeOf(doc.caret));

    // A select-all focus puts the caret at the end of the first line, wherever it lies.
    doc.onFocus(true, false);
    EXPECT_EQ(Place({31, 1, 5}), placeOf(doc.caret));
    EXPECT_EQ(Place({31, 0, 0}), placeOf(doc.selectionAnchor));
    EXPECT_EQ(Place({57, 1, 5}), placeOf(doc.selectionEnd));
    EXPECT_EQ(CRealRect({0, 31, 200, 13}), doc.selectionRects[0]);

    // Taller than the view: the lines move up 9.5 to -10, 4 and 17; a band is drawn from the line
    // that crosses its top.
    doc.setViewHeight(20.0);
    EXPECT_EQ(doc.getParagraph(0)->line(0), doc.lineFrom(0.0));
    EXPECT_EQ(-10.0, doc.lineFrom(0.0)->y);
    EXPECT_EQ(doc.getParagraph(1)->line(0), doc.lineFrom(16.9));
    EXPECT_EQ(doc.getParagraph(2)->line(0), doc.lineFrom(17.0));
    EXPECT_EQ(doc.getParagraph(1)->line(0), doc.lineAt(5.0, false));
}

} // namespace
} // namespace qor::test
