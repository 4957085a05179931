// The text document's editing: the key dispatcher with and without a caret, joining and splitting
// paragraphs, moves over mark-up and across lines, accepted characters and the length limit, the
// undo history, and copy and paste through the clipboard.
#include "TextTestSupport.h"

namespace qor::test {
namespace {

class TextEditTest : public TextWrapperTest {
public:
    void setTexts(std::initializer_list<const char*> texts)
    {
        for (const char* text : texts)
            doc.addParagraph(CString(text));
    }
    std::vector<std::string> texts()
    {
        std::vector<std::string> out;
        doc.layout();
        for (int32_t i = 0; i < doc.paragraphCount(); ++i)
            out.push_back(narrow(doc.getParagraph(i)->text));
        return out;
    }
    // The low bytes of the characters (the tests' texts are ASCII).
    static std::string narrow(const CString& text)
    {
        std::string out;
        for (int k = 0; k < text.length(); ++k)
            out.push_back(char(text.charAt(k)));
        return out;
    }
    void caretAt(int32_t p, int32_t c)
    {
        doc.placeAtIndex(p, c, doc.caret, false, true, false);
        doc.collapseSelection(false);
    }
    void select(int32_t p1, int32_t c1, int32_t p2, int32_t c2)
    {
        doc.placeAtIndex(p1, c1, doc.selectionAnchor, false, false, false);
        doc.placeAtIndex(p2, c2, doc.selectionEnd, false, false, false);
        doc.caret = doc.selectionEnd;
        doc.updateSelectionRects();
    }
    // The paragraph and character of the caret.
    std::pair<int32_t, int32_t> caretPlace()
    {
        const CTextLine* line = doc.lineAt(doc.caret.lineY, false);
        return {line != nullptr ? line->paragraph : -1, doc.caret.charIndex};
    }
    bool press(int32_t code, bool shift = false)
    {
        bool finished = false;
        doc.keyPress(code, false, shift, finished);
        return finished;
    }
    void type(const char* text)
    {
        for (const char* c = text; *c != 0; ++c)
            press(*c);
    }
    static void toClipboard(const char* text) { CString(text).copyToClipboard(); }
    static std::string clipboard()
    {
        CString text;
        text.getFromClipboard();
        return narrow(text);
    }
};

using Texts = std::vector<std::string>;
using K = CTextWrapper;

TEST_F(TextEditTest, WithoutACaretOrInAReadOnlyDocumentNoKeyActs)
{
    const int32_t keys[] = {'x',       ' ',        K::keyBackspace, K::keyDelete,    K::keyEnter, K::keyPaste,
                            K::keyCut, K::keyCopy, K::keyUndo,      K::keySelectAll, K::keyRight};
    setTexts({"abc", "de"});
    toClipboard("clip");
    for (const int32_t key : keys) {
        SCOPED_TRACE(key);
        press(key);
        EXPECT_EQ((Texts{"abc", "de"}), texts());
        EXPECT_FALSE(doc.caret.hasLine());
        EXPECT_TRUE(doc.isSelectionEmpty());
    }
    // Read-only: even with a caret and a selection nothing changes, Ctrl+C included.
    doc.isReadOnly = 1;
    caretAt(0, 1);
    select(0, 0, 1, 1);
    for (const int32_t key : keys) {
        SCOPED_TRACE(key);
        press(key);
        EXPECT_EQ((Texts{"abc", "de"}), texts());
        EXPECT_EQ("clip", clipboard());
    }
    EXPECT_EQ(-1, doc.undoPosition);
}

TEST_F(TextEditTest, BackspaceAndDeleteJoinParagraphsAtTheirEdges)
{
    const struct {
        const char* name;
        int32_t key, p, c;
        Texts after;
        std::pair<int32_t, int32_t> caret;
    } cases[] = {
        {"backspace at a paragraph's start", K::keyBackspace, 1, 0, {"abcd", "ef"}, {0, 2}},
        {"delete at a paragraph's end", K::keyDelete, 0, 2, {"abcd", "ef"}, {0, 2}},
        {"backspace inside", K::keyBackspace, 1, 1, {"ab", "d", "ef"}, {1, 0}},
        {"backspace at the very start", K::keyBackspace, 0, 0, {"ab", "cd", "ef"}, {0, 0}},
        {"delete at the very end", K::keyDelete, 2, 2, {"ab", "cd", "ef"}, {2, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        doc.clear();
        doc.undoSnapshots.clear();
        doc.undoPosition = -1;
        setTexts({"ab", "cd", "ef"});
        caretAt(c.p, c.c);
        press(c.key);
        EXPECT_EQ(c.after, texts());
        EXPECT_EQ(c.caret, caretPlace());
        EXPECT_EQ(0, doc.undoPosition) << "every Delete and Backspace records an undo entry";
    }
    // A selection over two paragraphs goes as a whole.
    select(0, 1, 1, 1);
    press(K::keyBackspace);
    EXPECT_EQ((Texts{"ad", "ef"}), texts());
}

TEST_F(TextEditTest, MovesStepOverMarkUpAndTypingAfterATagTakesItsStyle)
{
    setTexts({"a[B]b"});
    caretAt(0, 0);
    press(K::keyRight);
    EXPECT_EQ(std::make_pair(0, 4), caretPlace());
    press(K::keyLeft);
    EXPECT_EQ(std::make_pair(0, 0), caretPlace());
    press(K::keyRight);
    press('x');
    EXPECT_EQ((Texts{"a[B]xb"}), texts());
    EXPECT_EQ(std::make_pair(0, 5), caretPlace());
    // Shift extends the selection from where it was.
    press(K::keyHome, true);
    EXPECT_FALSE(doc.isSelectionEmpty());
    press(K::keyEnd);
    EXPECT_TRUE(doc.isSelectionEmpty());
    EXPECT_EQ(std::make_pair(0, 6), caretPlace());
}

TEST_F(TextEditTest, VerticalMovesWalkLinesAndStopAtTheEnds)
{
    for (int i = 0; i < 15; ++i)
        doc.addParagraph(CString(("line" + std::to_string(i)).c_str()));
    caretAt(0, 2);
    press(K::keyPageDown);
    EXPECT_EQ(std::make_pair(10, 2), caretPlace());
    press(K::keyPageDown);
    EXPECT_EQ(std::make_pair(14, 2), caretPlace()) << "fewer than 10 lines follow: the last line";
    press(K::keyDown);
    EXPECT_EQ(std::make_pair(14, 6), caretPlace()) << "Down on the last line: its end";
    press(K::keyPageUp);
    press(K::keyUp);
    EXPECT_EQ(std::make_pair(3, 5), caretPlace());
    caretAt(0, 3);
    press(K::keyUp);
    EXPECT_EQ(std::make_pair(0, 0), caretPlace()) << "Up on the first line: its start";
    caretAt(1, 3);
    press(K::keyDown);
    press(K::keyUp);
    EXPECT_EQ(std::make_pair(1, 3), caretPlace()) << "Up after Down comes back to the same column";
}

TEST_F(TextEditTest, TypingKeepsToAcceptedCharactersAndTheLengthLimit)
{
    setTexts({"abcd"});
    caretAt(0, 2);
    press(K::keyEnter);
    EXPECT_EQ((Texts{"ab", "cd"}), texts());
    EXPECT_EQ(std::make_pair(1, 0), caretPlace());

    doc.setAcceptChars(CString("0123456789"));
    type("a1b2");
    EXPECT_EQ((Texts{"ab", "12cd"}), texts());
    doc.setAcceptChars(CString());

    doc.maxParagraphLength = 4;
    type("x");
    EXPECT_EQ((Texts{"ab", "12cd"}), texts()) << "a full paragraph refuses a character";
    select(1, 1, 1, 3);
    type("x");
    EXPECT_EQ((Texts{"ab", "1xd"}), texts()) << "the selection still goes first";
    // Characters from the editing range cannot be typed; codes without a key do nothing.
    for (const int32_t code : {0x7F00, 0x7F0F, 0x7F1A, 0x7FFF, 0, -5})
        press(code);
    EXPECT_EQ((Texts{"ab", "1xd"}), texts());
}

TEST_F(TextEditTest, UndoComesBackToTypingThroughRedo)
{
    setTexts({""});
    caretAt(0, 0);
    type("ab cd");
    press(K::keyUndo);
    EXPECT_EQ((Texts{"ab"}), texts());
    press(K::keyRedo);
    EXPECT_EQ((Texts{"ab cd"}), texts()) << "the text before the first undo comes back";
    press(K::keyRedo);
    EXPECT_EQ((Texts{"ab cd"}), texts());
    press(K::keyUndo);
    press(K::keyUndo);
    EXPECT_EQ((Texts{"ab"}), texts()) << "no entry before the first recorded point";
    // A new edit after an undo drops what redo could have brought back.
    press(K::keyEnd);
    press(K::keyBackspace);
    EXPECT_EQ((Texts{"a"}), texts());
    press(K::keyRedo);
    EXPECT_EQ((Texts{"a"}), texts());
    press(K::keyUndo);
    EXPECT_EQ((Texts{"ab"}), texts());

    // The history keeps the latest entries only.
    for (int i = 0; i < 3 * CTextWrapper::kUndoLimit; ++i)
        press(' ');
    EXPECT_EQ(size_t(CTextWrapper::kUndoLimit), doc.undoSnapshots.size());
    int undone = 0;
    while (doc.undoPosition >= 0 && undone < 1000) {
        press(K::keyUndo);
        ++undone;
    }
    EXPECT_EQ(CTextWrapper::kUndoLimit - 1, undone);
    EXPECT_EQ("ab" + std::string(2 * CTextWrapper::kUndoLimit + 1, ' '), texts()[0])
        << "the oldest entry kept is the one before the 201st blank";
}

TEST_F(TextEditTest, CopyWritesBreaksBetweenParagraphsAndPasteRebuildsThem)
{
    setTexts({"one\ntwo", "three", "x"});
    caretAt(0, 0);
    select(0, 1, 1, 2);
    press(K::keyCopy);
    EXPECT_EQ("ne[BR]two\r\nth", clipboard());
    select(0, 0, 0, 7);
    press(K::keyCopy);
    EXPECT_EQ("one\ntwo", clipboard()) << "inside one paragraph the raw line feed";

    // Pasting the two-paragraph copy into "x" rebuilds them around the caret.
    toClipboard("ne[BR]two\r\nth");
    caretAt(2, 1);
    press(K::keyPaste);
    EXPECT_EQ((Texts{"one\ntwo", "three", "xne\ntwo", "th"}), texts());
    EXPECT_EQ(std::make_pair(3, 2), caretPlace());
    press(K::keyUndo);
    EXPECT_EQ((Texts{"one\ntwo", "three", "x"}), texts()) << "one undo entry for the paste";
}

TEST_F(TextEditTest, PasteSplitsAtLineFeedsAndCutsToTheRoomLeft)
{
    const struct {
        const char* name;
        const char* clip;
        int32_t maxLength;
        const char* accept;
        Texts after;
    } cases[] = {
        {"CR LF pieces", "one\r\ntwo", 0, "", {"Aone", "twoB", "Z"}},
        {"cut to the room left", "one\r\ntwo", 4, "", {"Aon", "twoB", "Z"}},
        {"a full paragraph still splits", "one\r\ntwo", 2, "", {"A", "tB", "Z"}},
        {"CR LF keeps an empty line", "a\r\n\r\nb", 0, "", {"Aa", "", "bB", "Z"}},
        {"LF only loses it", "a\n\nb\n", 0, "", {"Aa", "bB", "Z"}},
        {"filtered line feeds make one piece", "12a3\n4", 0, "0123456789AB", {"A1234B", "Z"}},
        {"empty clipboard", "", 0, "", {"AB", "Z"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        doc.clear();
        doc.maxParagraphLength = c.maxLength;
        doc.setAcceptChars(CString(c.accept));
        setTexts({"AB", "Z"}); // the paragraph after the caret's stays
        caretAt(0, 1);
        toClipboard(c.clip);
        doc.pasteFromClipboard();
        EXPECT_EQ(c.after, texts());
    }
}

// Each pasted line is as wide as its own characters need: a character above 255 on one line
// leaves the others 8-bit.
TEST_F(TextEditTest, PastedLinesKeepTheirOwnWidth)
{
    setTexts({"AB"});
    caretAt(0, 1);
    CString clip("x\r\n");
    clip.appendChar(0x20AC);
    clip.appendC("\r\ny");
    clip.copyToClipboard();
    doc.pasteFromClipboard();
    ASSERT_EQ(3, doc.paragraphCount());
    EXPECT_FALSE(doc.getParagraph(0)->text.isWide());
    EXPECT_TRUE(doc.getParagraph(1)->text.isWide());
    EXPECT_EQ(0x20ACu, doc.getParagraph(1)->text.charAt(0));
    EXPECT_FALSE(doc.getParagraph(2)->text.isWide());
    EXPECT_EQ("yB", texts()[2]);
}

// A paste of one line far longer than the paragraph keeps: the paragraph gets exactly the room
// left, from the line's start, what follows a line feed still makes its paragraphs, and one undo
// takes the paste back.
TEST_F(TextEditTest, ALongLinePastesTheRoomLeftFromItsStart)
{
    std::string line;
    for (size_t i = 0; line.size() < (size_t(1) << 20); ++i)
        line.push_back(char('a' + i % 26));
    const struct {
        const char* name;
        std::string clip;
        int32_t maxLength;
        Texts after;
        std::pair<int32_t, int32_t> caret;
    } cases[] = {
        {"a field of 10", line, 10, {"AabcdefghB", "Z"}, {0, 9}},
        {"a break tag and a CR past the room", "abcdefghijk[BR]l\rm" + line, 10, {"AabcdefghB", "Z"}, {0, 9}},
        {"a break tag within it", "ab[BR]" + line, 10, {"Aab\nabcdeB", "Z"}, {0, 9}},
        {"the next line still comes",
         line.substr(0, line.size() - 5) + "\r\nxyz",
         10,
         {"Aabcdefgh", "xyzB", "Z"},
         {1, 3}},
        {"no limit", line, 0, {"A" + line + "B", "Z"}, {0, int32_t(line.size()) + 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        doc.clear();
        doc.maxParagraphLength = c.maxLength;
        doc.setAcceptChars(CString(""));
        setTexts({"AB", "Z"});
        caretAt(0, 1);
        CString(c.clip.c_str()).copyToClipboard();
        press(K::keyPaste);
        EXPECT_EQ(c.after, texts());
        EXPECT_EQ(c.caret, caretPlace());
        press(K::keyUndo);
        EXPECT_EQ((Texts{"AB", "Z"}), texts());
    }
}

// A paste of many lines (a spreadsheet column) moves and renumbers the paragraphs after the caret
// once, not once per line: the paragraphs moved and the indexes renumbered, counted as the list
// and the lines are changed, grow with the number of lines plus the paragraphs after them, into an
// empty text and in front of many paragraphs alike. The active paragraph's prefix stays on its
// index through the paste.
TEST_F(TextEditTest, APasteOfManyLinesMovesTheParagraphsAfterItOnce)
{
    const struct {
        const char* name;
        int32_t lines;
        int32_t following; // paragraphs after the caret's
        int32_t active;    // the active paragraph, or -1
    } cases[] = {
        {"into an empty text", 2000, 0, -1},
        {"in front of 2000 paragraphs", 2000, 2000, -1},
        {"in front of the active paragraph", 300, 300, 5},
        {"around the active paragraph", 300, 300, 100},
    };
    doc.activeParagraphPrefix = CString("[IMG=is.pics#Small:Action] ");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        doc.clear();
        doc.setActiveParagraph(-1);
        setTexts({"AB"});
        for (int32_t i = 0; i < c.following; ++i)
            doc.addParagraph(CString(("p" + std::to_string(i)).c_str()));
        doc.setActiveParagraph(c.active);
        caretAt(0, 1);
        std::string clip;
        for (int32_t i = 0; i < c.lines; ++i)
            clip += "x" + std::to_string(i) + "\r\n";
        toClipboard(clip.c_str());

        const int64_t moves = doc.paragraphMoves;
        const int64_t renumberings = doc.renumberings;
        press(K::keyPaste);
        // Moves: the list grows at most once, moving the caret's and each following paragraph
        // once, and each swap that turns the new paragraphs into place moves two and leaves a new
        // or a following one in its final slot: 1 + 3 * following + 2 * (lines - 1) at most, so 3
        // per line and following paragraph. Renumberings: each following paragraph's one line
        // takes its new index once and no queued index lies after the caret's paragraph, so 1 per
        // line and following paragraph covers them. A paste that moved or renumbered the following
        // paragraphs once per line would need about lines * following of either.
        const int64_t work = int64_t(c.lines) + int64_t(c.following);
        EXPECT_LE(doc.paragraphMoves - moves, 3 * work);
        EXPECT_LE(doc.renumberings - renumberings, work);

        Texts expected{"Ax0"};
        for (int32_t i = 1; i < c.lines; ++i)
            expected.push_back("x" + std::to_string(i) + (i == c.lines - 1 ? "B" : ""));
        for (int32_t i = 0; i < c.following; ++i)
            expected.push_back("p" + std::to_string(i));
        EXPECT_EQ(expected, texts());
        EXPECT_EQ(std::make_pair(c.lines - 1, int32_t(std::to_string(c.lines - 1).size()) + 1), caretPlace());
        // Only the paragraph at the active index shows the prefix (an image before its text).
        for (int32_t p = 0; p < doc.paragraphCount(); ++p) {
            const CTextParagraph* paragraph = doc.getParagraph(p);
            ASSERT_GT(paragraph->lineCount(), 0);
            EXPECT_EQ(p == c.active ? 0 : 1, paragraph->line(0)->glyphs[0].isCharacter) << "paragraph " << p;
        }
        press(K::keyUndo);
        EXPECT_EQ(c.following + 1, doc.paragraphCount()) << "one undo entry for the paste";
    }
}

// Deleting a selection of many paragraphs (the pasted column selected again) moves and renumbers the
// paragraphs after it once, not once per deleted paragraph, with Delete, Backspace and Cut alike.
// The active paragraph's prefix stays on its index: the paragraph that comes to stand there shows
// it, the one that had it and moved up does not.
TEST_F(TextEditTest, ADeletionOfManyParagraphsMovesTheParagraphsAfterItOnce)
{
    const struct {
        const char* name;
        int32_t deleted;   // paragraphs joined into the first selected one
        int32_t following; // paragraphs after the selection
        int32_t active;    // the active paragraph, or -1
        int32_t key;
        bool wholeText; // Ctrl+A, else from the first paragraph's second character with Shift
    } cases[] = {
        {"whole text", 2000, 0, -1, K::keyCut, true},
        {"in front of 2000 paragraphs", 2000, 2000, -1, K::keyDelete, false},
        {"around the active paragraph", 300, 300, 100, K::keyBackspace, false},
        {"in front of the active paragraph", 300, 400, 305, K::keyCut, false},
    };
    doc.activeParagraphPrefix = CString("[IMG=is.pics#Small:Action] ");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        doc.clear();
        doc.undoSnapshots.clear();
        doc.undoPosition = -1;
        doc.setActiveParagraph(-1);
        setTexts({"AB"});
        for (int32_t i = 1; i <= c.deleted; ++i)
            doc.addParagraph(CString(("x" + std::to_string(i)).c_str()));
        for (int32_t i = 0; i < c.following; ++i)
            doc.addParagraph(CString(("p" + std::to_string(i)).c_str()));
        doc.setActiveParagraph(c.active);
        const Texts before = texts();
        caretAt(0, 1);
        if (c.wholeText) {
            press(K::keySelectAll);
        } else {
            for (int32_t i = 0; i < c.deleted; ++i)
                press(K::keyDown, true);
            press(K::keyHome, true);
        }

        const int64_t moves = doc.paragraphMoves;
        const int64_t renumberings = doc.renumberings;
        press(c.key);
        // Moves: one erase closes the gap, moving each following paragraph once; the deleted ones
        // go where they stand. Renumberings: each following paragraph's one line takes its new
        // index once, and nothing is queued when the deletion starts (recording the undo entry laid
        // the text out). So 1 of either per deleted and following paragraph covers them; deleting
        // the paragraphs one at a time moves and renumbers the following ones once per deleted
        // paragraph, about deleted * following of either.
        const int64_t work = int64_t(c.deleted) + int64_t(c.following);
        EXPECT_LE(doc.paragraphMoves - moves, work);
        EXPECT_LE(doc.renumberings - renumberings, work);

        Texts expected{c.wholeText ? "" : "Ax" + std::to_string(c.deleted)};
        for (int32_t i = 0; i < c.following; ++i)
            expected.push_back("p" + std::to_string(i));
        EXPECT_EQ(expected, texts());
        EXPECT_EQ(std::make_pair(0, c.wholeText ? 0 : 1), caretPlace());
        EXPECT_TRUE(doc.isSelectionEmpty());
        // Only the paragraph at the active index shows the prefix (an image before its text).
        for (int32_t p = 0; p < doc.paragraphCount(); ++p) {
            const CTextParagraph* paragraph = doc.getParagraph(p);
            ASSERT_GT(paragraph->lineCount(), 0);
            const auto& glyphs = paragraph->line(0)->glyphs;
            EXPECT_EQ(p == c.active, !glyphs.empty() && glyphs[0].isCharacter == 0) << "paragraph " << p;
        }
        press(K::keyUndo);
        EXPECT_EQ(before, texts()) << "one undo entry for the deletion";
    }
}

TEST_F(TextEditTest, APasswordIsNeverCopiedOrCut)
{
    setTexts({"secret"});
    doc.isPassword = 1;
    caretAt(0, 0);
    toClipboard("before");
    select(0, 0, 0, 6);
    press(K::keyCopy);
    press(K::keyCut);
    EXPECT_EQ("before", clipboard());
    EXPECT_EQ((Texts{"secret"}), texts());
    press(K::keyPaste);
    EXPECT_EQ((Texts{"before"}), texts()) << "pasting into a password still works";
}

TEST_F(TextEditTest, EscapeEndsTheEditAsCancelled)
{
    setTexts({"ab"});
    caretAt(0, 1);
    EXPECT_FALSE(press(K::keyLeft));
    EXPECT_EQ(0, doc.isCancelled);
    EXPECT_TRUE(press(K::keyEscape));
    EXPECT_EQ(1, doc.isCancelled);
    EXPECT_EQ((Texts{"ab"}), texts());
}

} // namespace
} // namespace qor::test
