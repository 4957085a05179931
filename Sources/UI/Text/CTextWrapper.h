// CTextWrapper: the document behind a text view: an ordered list of paragraphs, each a text with
// inline mark-up, wrapped into lines of placed glyphs and inline images, with every line's position
// kept in a tree keyed by its vertical position; and the editing state of the view's text: caret,
// selection, paragraph hover and selection, blinking.
//
// Mark-up inside a paragraph's text: [B] [/B] bold, [I] [/I] italic, [C1] [/C1] and [C2] [/C2]
// the two extra colours, [SUP] [/SUP] superscript, [BR] a line break, and
// [IMG=image-set path#image name:colour group] an inline image of an image set already loaded in
// the shared tree (never a file). Any other bracketed text, an image that names no loaded set and
// a "[" without "]" show as typed. A text given with the "[N/A]" mark at its start is stored
// without it and flagged unavailable.
//
// Layout is lazy: setters and text changes only mark what is stale (every paragraph, or the queued
// ones in dirtyParagraphs; or only positions), and layout() brings lines up to date; getParagraph,
// measure and lineAt run it first. After layout(): nothing is queued, both dirty flags are 0,
// every line's paragraph is its paragraph's index, next links every line once from the first line
// of paragraph 0, textWidth and textHeight describe the lines.
//
// Coordinates are the view's pixels (relative to the top left corner of the view area's total
// rectangle). Paragraph and character numbers are 0-based; a character number counts the stored
// text's characters, mark-up included. Paragraph indexes out of range are ignored by every setter
// (getParagraph and the selection name the empty paragraph for them).
//
// Ownership: the document owns its paragraphs, the undo history and the line tree's nodes; fonts and
// images belong to the skin. Threading: the editor's thread only; no lock.
#pragma once

#include "CTextParagraph.h"
#include "CTextParagraphHandle.h"
#include "CTextPosition.h"
#include "CTextUndoSnapshot.h"
#include "CTextWrapperOwner.h"

#include "Core/CMap.h"
#include "Core/CString.h"
#include "UI/Window/CRealRect.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace qor {

class CErrorTrace;
class CFont;
class CFontObject;

class CTextWrapper {
public:
    // Editing codes of the text view's "key-press" keycode (character codes stay below 0x7F00).
    enum EditKey : int32_t {
        keyEscape = 0x7F01,
        keyInsert = 0x7F02,
        keyDelete = 0x7F03,
        keyBackspace = 0x7F04,
        keyTab = 0x7F05,
        keyEnter = 0x7F06,
        keyHome = 0x7F07,
        keyEnd = 0x7F08,
        keyPageUp = 0x7F09,
        keyPageDown = 0x7F0A,
        keyLeft = 0x7F0B,
        keyRight = 0x7F0C,
        keyUp = 0x7F0D,
        keyDown = 0x7F0E,
        keyAlt = 0x7F11,
        keyCtrl = 0x7F12,
        keyShift = 0x7F13,
        keySelectAll = 0x7F14,
        keyCut = 0x7F15,
        keyCopy = 0x7F16,
        keyPaste = 0x7F17,
        keyUndo = 0x7F18,
        keyRedo = 0x7F19,
    };
    // Font slots: the styles of a font object in its order.
    enum FontSlot : int32_t { slotBold = 0, slotBoldItalic = 1, slotItalic = 2, slotRegular = 3, slotSuperscript = 4 };
    static constexpr int kFontSlotCount = 5;
    // textAlignment codes.
    enum Alignment : int32_t { alignCenter = 0, alignLeft = 1, alignRight = 2, alignJustify = 3 };
    // textAlignmentV codes.
    enum AlignmentV : int32_t { alignVCenter = 0, alignVTop = 1 };
    // The text of a horizontal rule paragraph: no caret, selection or pointer there.
    static constexpr const char* kRuleText = "[IMG=is.button#HR:Action]";
    // Doubles within this count as unchanged.
    static constexpr double kEpsilon = 2.220446049250313e-16;

    // owner may be null (nothing is invalidated then).
    explicit CTextWrapper(CTextWrapperOwner* owner);
    ~CTextWrapper();
    // Never copied or moved: the paragraphs' handles count their moves in this document.
    CTextWrapper(const CTextWrapper&) = delete;
    CTextWrapper& operator=(const CTextWrapper&) = delete;

    // --- paragraphs (CTextWrapper.cpp) --------------------------------------------------------
    // Appends a paragraph holding text (as setParagraphText) and returns its index.
    int32_t addParagraph(const CString& text);
    // Inserts a paragraph holding text before index (0..count; otherwise nothing happens) and
    // renumbers the lines of the later paragraphs; their queued indexes follow them.
    void insertParagraph(int32_t index, const CString& text);
    // As count insertions of textAt(0), textAt(1), ... one after the other from index, at the cost
    // of one: the later paragraphs move and are renumbered once. Each text is asked for just
    // before it is stored, so that the texts are never all held at once.
    void insertParagraphs(int32_t index, int32_t count, const std::function<CString(int32_t)>& textAt);
    // Stores text (its width kept) in paragraph index and queues it for wrapping: a leading
    // "[N/A]" mark is taken off and sets isNotAvailable; with maxParagraphLength > 0 the rest is cut
    // to that many characters. An index out of range changes nothing.
    void setParagraphText(int32_t index, const CString& text);
    // setParagraphText when the stored text differs by character code from text; false for an
    // index out of range or an equal text. A text with the "[N/A]" mark always differs.
    bool updateParagraphText(int32_t index, const CString& text);
    // Deletes paragraph index (out of range: nothing) and renumbers the lines of the later ones;
    // their queued indexes follow them, the deleted one's go.
    void removeParagraph(int32_t index);
    // As count removals of paragraph first, at the cost of one: the later paragraphs move and are
    // renumbered once. A run that does not lie wholly in the list (or count <= 0) changes nothing.
    void removeParagraphs(int32_t first, int32_t count);
    // Deletes every paragraph and marks everything stale.
    void clear();
    // Runs layout(), then the paragraph, or emptyParagraph for an index out of range.
    CTextParagraph* getParagraph(int32_t index);
    // The paragraph count as stored now (no layout).
    int32_t paragraphCount() const { return static_cast<int32_t>(paragraphs.size()); }
    // Shows activeParagraphPrefix before paragraph index (-1 for none): re-wraps only the old and
    // the new one and force-notifies the view's area.
    void setActiveParagraph(int32_t index);

    // --- layout (CTextWrapperLayout.cpp) ------------------------------------------------------
    // Brings lines and positions up to date.
    void layout();
    // layout(), then the widest line's width and the total text height.
    void measure(double& width, double& height);
    // Re-wraps one paragraph; an index out of range does nothing.
    void wrapParagraph(int32_t index);

    // --- settings (CTextWrapper.cpp); each marks what a change makes stale --------------------
    // Takes the five styles of the font object (a missing style falls back to the regular one) and
    // the largest scaled metrics. Null fails with the NoFontObject message and changes nothing.
    [[nodiscard]] CErrorTrace* setFontObject(CFontObject* fontObject);
    void setTextWrapped(bool wrapped);
    // In pixels (already multiplied by the UI scale).
    void setLineHeightModifier(double value);
    void setParagraphSpacing(double value);
    void setTextAlignment(int32_t code);
    void setTextAlignmentV(int32_t code);
    void setViewWidth(double width);
    void setViewHeight(double height);
    // Marks every paragraph for re-wrapping.
    void invalidateWrap();
    // The characters typing and pasting may insert; empty accepts every character.
    void setAcceptChars(const CString& text);
    bool isCharAccepted(unsigned code) const;

    // --- caret, selection and pointer (CTextWrapperCaret.cpp) ---------------------------------
    // The line at y (view coordinates, vertical centring included), after layout(); null when y
    // is below 0 or not a number, outside every line, or (without includeRule) on a rule paragraph.
    CTextLine* lineAt(double y, bool includeRule);
    // The line to start from for a band of the view from y down (view coordinates, centring
    // included), after layout(): the line of the greatest lineTree key not above y moved back by
    // the centring, else the first line; null without lines. The lines crossing the band follow
    // along next while their y lies above the band's bottom.
    CTextLine* lineFrom(double y);
    // Sets place to the glyph boundary at character c of paragraph p (both normalised across
    // paragraphs, a paragraph break counting one character). A number inside mark-up goes to the
    // next glyph, or with snapBack to the glyph before it. invalidate redraws the old and new caret
    // rectangles of the place.
    void placeAtIndex(int32_t p, int32_t c, CTextPosition& place, bool invalidate, bool setPreferredX, bool snapBack);
    // Sets place to the glyph boundary nearest to x on line (null: no place); a glyph's middle
    // belongs to its right half.
    void placeAtX(double x, CTextLine* line, CTextPosition& place, bool invalidate, bool setPreferredX);
    // The place the pointer at (x, y) names (lineY -1 where no line lies).
    CTextPosition placeAtPoint(double x, double y);
    void updateSelectionRects();
    // Selects the whole text; with moveCaret the caret goes to the end of the first line first.
    void selectAll(bool moveCaret);
    // Both selection ends onto the caret.
    void collapseSelection(bool invalidateFirst);
    // Places the caret again on the line found at its old lineY after a re-layout.
    void refreshCaret();
    bool isSelectionEmpty() const;

    void onFocus(bool selectAllNow, bool hold);
    void onBlur();
    // One tick of the cursor timer.
    void blinkCaret();

    // True where a press or release does nothing: no line, a rule or an unavailable paragraph.
    bool isInertAt(double x, double y);
    void mousePress(double x, double y, bool isDoubleClick);
    // (-1, -1, false) tells that the pointer left the view.
    void mouseMove(double x, double y, bool isDragging);
    void mouseRelease(double x, double y);
    // Selects a paragraph by index; an unavailable one keeps the previous choice. True on a change.
    bool setSelectedParagraph(int32_t index);

    // --- editing, undo and clipboard (CTextWrapperEdit.cpp) -------------------------------------
    // One key of the view's "key-press": a character code (below 0x7F00) or an EditKey. finished
    // tells that the edit is over (Escape, which also sets isCancelled). Nothing acts in a
    // read-only document or without a caret.
    void keyPress(int32_t code, bool ctrl, bool shift, bool& finished);
    // Inserts one character at the caret (refused at maxParagraphLength); advance moves the caret
    // behind it.
    void insertChar(int32_t code, bool advance);
    // Splits the caret's paragraph at the caret; the caret goes to the start of the second half.
    void splitParagraph();
    // Deletes from (p1, c1) to (p2, c2) (normalised and ordered; a paragraph break counts one
    // character, so a range over it joins the paragraphs) and gives the start of the range.
    void deleteRange(int32_t p1, int32_t c1, int32_t p2, int32_t c2, int32_t& p, int32_t& c);
    // Deletes the selected text and collapses the selection onto the caret.
    void deleteSelection(bool withUndo);
    // Records the caret and every paragraph's text in the undo history after undoPosition,
    // dropping what lay ahead; the history keeps the latest kUndoLimit entries.
    void pushUndo();
    // Shows the text and caret of the snapshot at undoPosition.
    void restoreUndoSnapshot();
    // Puts the selected text on the clipboard: paragraphs joined by CR LF, their inner line feeds
    // written "[BR]" when the selection spans paragraphs. Never from a password document.
    void copySelection();
    // Inserts the clipboard's text at the caret (accepted characters only, at most
    // kMaxPasteLength characters read): line feeds start new paragraphs, CRs go, "[BR]" becomes a
    // line feed.
    void pasteFromClipboard();
    // Entries the undo history keeps; characters a paste reads from the clipboard.
    static constexpr int32_t kUndoLimit = 100;
    static constexpr int32_t kMaxPasteLength = 1 << 20;

    // Rectangles the view invalidates and places its draw items at. A paragraph's and its highlight
    // cover its row: its lines, from the first line's top, without the spacing before it.
    static CRealRect caretRect(const CTextPosition& place, const CTextLine& line);
    CRealRect paragraphRect(int32_t index) const;
    CRealRect highlightRect(int32_t index, double areaWidth) const;
    // Whether paragraph index is the horizontal rule (kRuleText).
    bool isRuleParagraph(int32_t index) const;

    // --- data ---------------------------------------------------------------------------------
    double borderLeft = 0.0;
    double borderRight = 0.0;
    double borderTop = 0.0;
    double borderBottom = 0.0;
    // Each line's top before vertical centring -> the line.
    CMap<double, CTextLine*> lineTree;
    int32_t maxParagraphLength = 0; // 0 or less: no limit
    CTextWrapperOwner* view = nullptr;
    int32_t activeParagraph = -1;
    CString activeParagraphPrefix;
    double viewHeight = 0.0;
    CTextParagraph emptyParagraph;
    CFont* fonts[kFontSlotCount] = {};
    uint8_t isLineTreeDirty = 0;
    uint8_t allowNoParagraphs = 0;
    uint8_t isPassword = 0;
    uint8_t isTextWrapped = 0;
    double lineHeightModifier = 0.0;
    double fontAscent = 0.0;
    double fontDescent = 0.0;
    double fontCapHeight = 0.0;
    uint8_t isWrapDirty = 0;
    double paragraphSpacing = 0.0;
    std::vector<CTextParagraphHandle> paragraphs;
    int32_t textAlignment = alignCenter;
    int32_t textAlignmentV = alignVTop;
    double textHeight = 0.0;
    double textWidth = 0.0;
    std::vector<int32_t> dirtyParagraphs; // may hold an index twice, or a stale one
    // The work of keeping paragraphs in order since the document was made, counted as it is done,
    // so that a test sees what an edit of many paragraphs costs beyond its own paragraphs. Moves:
    // paragraphs moved from one slot of paragraphs to another (CTextParagraphHandle counts them,
    // a swap as two). Renumberings: lines given their paragraph's new index and queued indexes
    // shifted after an insertion or a removal.
    int64_t paragraphMoves = 0;
    int64_t renumberings = 0;
    double viewWidth = 0.0;

    // Editing state.
    CTextPosition caret;
    uint8_t isCaretShown = 0;
    uint8_t holdBlink = 0;
    std::vector<std::unique_ptr<CTextUndoSnapshot>> undoSnapshots;
    int32_t undoPosition = -1;
    int32_t hoverParagraph = -1;
    uint8_t isCancelled = 0;
    std::vector<uint8_t> acceptedChars; // empty: every character
    uint8_t holdSelectAll = 0;
    uint8_t isCtrlEnterBreak = 1;
    uint8_t isEnterBreak = 1;
    uint8_t isParagraphHoverable = 0;
    uint8_t isParagraphSelectable = 0;
    uint8_t isReadOnly = 0;
    CRealRect selectionRects[3];
    int32_t selectedParagraph = -1;
    CTextPosition selectionAnchor;
    CTextPosition selectionEnd;

private:
    // Cuts the working glyph list of the line being wrapped to its first count entries.
    void truncateGlyphs(int32_t count);

    // Working lists of wrapParagraph, kept so that re-wrapping a long paragraph does not allocate
    // them again: the glyphs of the line being filled, and per character the first "]" at or after
    // it.
    std::vector<CTextGlyph> workGlyphs;
    std::vector<int32_t> workCloseAfter;
    // How far vertical centring moved the lines below their keys in lineTree (0 without it).
    double centringShift = 0.0;

    CTextParagraph* paragraphAt(int32_t index) const;
    void queueDirty(int32_t index);
    void renumberFrom(int32_t index);
    void invalidateRect(const CRealRect& rect);
    void invalidateCaretOf(const CTextPosition& place);
    void invalidateSelection();
    void invalidateParagraph(int32_t index);
    void normalise(int32_t& p, int32_t& c) const;
    // Normalises both ends of a range and puts the earlier one first.
    void orderRange(int32_t& p1, int32_t& c1, int32_t& p2, int32_t& c2) const;
    // The caret to place (its preferredX that x), both old and new caret redrawn, the selection
    // collapsed onto it.
    void moveCaretTo(const CTextPosition& place);
    void positionLines();
    // Appends a snapshot of the caret and the texts (the history's oldest entries go past the limit).
    void appendSnapshot();
    // Inserts the pieces of a paste at the caret, a paragraph break between two: piece i is
    // kept[ends[i - 1], ends[i]) (the first from 0).
    void insertPieces(const CString& kept, const std::vector<int32_t>& ends);
    // Redraws the whole text.
    void invalidateAll();
    // The caret's line moved by steps along prev (negative) or next links, after layout().
    CTextLine* lineSteps(CTextLine* from, int32_t steps);
};

} // namespace qor
