// CTextWrapper: editing: the key dispatcher, the operations that change the text, the undo history
// and copy and paste through the system clipboard.
#include "CTextWrapper.h"

#include <algorithm>
#include <limits>

namespace qor {

namespace {

constexpr int32_t kFirstEditCode = 0x7F00;
constexpr int32_t kPageLines = 10;
constexpr unsigned kLineFeed = 10;
constexpr unsigned kReturn = 13;
const char kBreakTag[] = "[BR]";
constexpr int kBreakTagLength = 4;

// text[0, at) + insert + text[at, end).
CString spliced(const CString& text, int at, const CString& insert)
{
    CString out = text.mid(0, at);
    out.append(insert);
    out.append(text.mid(at, -1));
    return out;
}

// Whether text holds "[BR]" at index i.
bool breakTagAt(const CString& text, int i)
{
    if (i + kBreakTagLength > text.length())
        return false;
    for (int k = 0; k < kBreakTagLength; ++k) {
        if (text.charAt(i + k) != static_cast<unsigned char>(kBreakTag[k]))
            return false;
    }
    return true;
}

} // namespace

// --- key dispatch ---------------------------------------------------------------------------------

void CTextWrapper::keyPress(int32_t code, bool, bool shift, bool& finished)
{
    isCaretShown = 1;
    holdBlink = 1;
    finished = false;
    if (isReadOnly != 0)
        return;
    const bool isCharacter = code < kFirstEditCode;
    if (isCharacter && (code < 1 || !isCharAccepted(static_cast<unsigned>(code))))
        return;
    CTextLine* line = lineAt(caret.lineY, false);
    if (line == nullptr)
        return;
    if (code == keyRedo) {
        // The entry after undoPosition holds the text shown now; the one after it is the redo.
        if (undoPosition + 2 < static_cast<int32_t>(undoSnapshots.size())) {
            undoPosition += 2;
            restoreUndoSnapshot();
            undoPosition -= 1;
        }
        return;
    }
    if (code == keyUndo) {
        if (undoPosition < 0)
            return;
        // At the newest entry the text shown now is kept first, so that redo can come back to it.
        if (undoPosition == static_cast<int32_t>(undoSnapshots.size()) - 1)
            appendSnapshot();
        restoreUndoSnapshot();
        undoPosition -= 1;
        return;
    }
    if (isSelectionEmpty())
        collapseSelection(true);
    if (isCharacter) {
        if (code == ' ')
            pushUndo();
        deleteSelection(false);
        insertChar(code, true);
        collapseSelection(true);
        return;
    }
    // Moves end in an extended selection with Shift, else the selection collapses onto the caret.
    const auto settle = [this, shift]() {
        if (!shift) {
            collapseSelection(true);
            return;
        }
        invalidateSelection();
        selectionEnd = caret;
        updateSelectionRects();
        invalidateSelection();
    };
    switch (code) {
    case keyEscape:
        isCancelled = 1;
        finished = true;
        collapseSelection(true);
        break;
    case keyDelete:
    case keyBackspace: {
        pushUndo();
        if (!isSelectionEmpty()) {
            deleteSelection(false);
            break;
        }
        const int32_t step = code == keyDelete ? 1 : -1;
        line = lineAt(caret.lineY, false);
        if (line == nullptr)
            break;
        int32_t p = 0;
        int32_t c = 0;
        deleteRange(line->paragraph, caret.charIndex, line->paragraph, caret.charIndex + step, p, c);
        placeAtIndex(p, c, caret, true, true, false);
        collapseSelection(true);
        break;
    }
    case keyEnter:
        deleteSelection(true);
        splitParagraph();
        collapseSelection(true);
        break;
    case keyHome:
    case keyEnd:
        placeAtX(code == keyHome ? 0.0 : viewWidth, line, caret, true, true);
        settle();
        break;
    case keyUp:
    case keyPageUp:
    case keyDown:
    case keyPageDown: {
        const bool up = code == keyUp || code == keyPageUp;
        const int32_t count = code == keyUp || code == keyDown ? 1 : kPageLines;
        if ((up ? line->prev : line->next) == nullptr) {
            placeAtX(up ? 0.0 : viewWidth, line, caret, true, true);
        } else {
            CTextLine* target = lineSteps(line, up ? -count : count);
            placeAtX(caret.preferredX, target, caret, true, false);
        }
        settle();
        break;
    }
    case keyLeft:
    case keyRight: {
        const int32_t step = code == keyLeft ? -1 : 1;
        placeAtIndex(line->paragraph, caret.charIndex + step, caret, true, true, step < 0);
        isCaretShown = 1;
        settle();
        break;
    }
    case keySelectAll:
        selectAll(true);
        break;
    case keyCut:
        if (isPassword != 0)
            break;
        copySelection();
        deleteSelection(true);
        break;
    case keyCopy:
        copySelection();
        break;
    case keyPaste:
        deleteSelection(true);
        pasteFromClipboard();
        invalidateAll();
        break;
    default:
        break;
    }
}

CTextLine* CTextWrapper::lineSteps(CTextLine* from, int32_t steps)
{
    layout();
    CTextLine* line = from;
    for (; steps < 0 && line->prev != nullptr; ++steps)
        line = line->prev;
    for (; steps > 0 && line->next != nullptr; --steps)
        line = line->next;
    return line;
}

// --- text changes ---------------------------------------------------------------------------------

void CTextWrapper::insertChar(int32_t code, bool advance)
{
    const CTextLine* line = lineAt(caret.lineY, false);
    if (line == nullptr)
        return;
    const int32_t p = line->paragraph;
    const CString text = paragraphAt(p)->text;
    if (maxParagraphLength > 0 && text.length() >= maxParagraphLength)
        return;
    const int32_t c = std::clamp(caret.charIndex, 0, text.length());
    CString character;
    character.appendChar(static_cast<unsigned>(code));
    invalidateParagraph(p);
    updateParagraphText(p, spliced(text, c, character));
    invalidateParagraph(p);
    placeAtIndex(p, c + (advance ? 1 : 0), caret, true, true, false);
}

void CTextWrapper::splitParagraph()
{
    const CTextLine* line = lineAt(caret.lineY, false);
    if (line == nullptr)
        return;
    const int32_t p = line->paragraph;
    const CString text = paragraphAt(p)->text;
    const int32_t c = std::clamp(caret.charIndex, 0, text.length());
    invalidateParagraph(p);
    insertParagraph(p, CString());
    updateParagraphText(p, text.mid(0, c));
    updateParagraphText(p + 1, text.mid(c, -1));
    invalidateParagraph(p);
    invalidateParagraph(p + 1);
    placeAtIndex(p + 1, 0, caret, true, true, false);
}

void CTextWrapper::deleteRange(int32_t p1, int32_t c1, int32_t p2, int32_t c2, int32_t& p, int32_t& c)
{
    orderRange(p1, c1, p2, c2);
    p = p1;
    c = c1;
    if (paragraphCount() == 0)
        return;
    const CString& last = paragraphAt(p2)->text;
    CString joined = paragraphAt(p1)->text.mid(0, c1);
    if (c2 < last.length())
        joined.append(last.mid(c2, -1));
    invalidateCaretOf(caret);
    invalidateParagraph(p1);
    // The joined paragraphs' areas are invalidated while the text still stands as drawn, then the
    // paragraphs go at once: those after them move and are renumbered once, not once per paragraph
    // joined. (A view lays the text out again on an invalidation after a change, so invalidating
    // between removals would repeat that as well.)
    for (int32_t i = p2; i > p1; --i)
        invalidateParagraph(i);
    removeParagraphs(p1 + 1, p2 - p1);
    updateParagraphText(p1, joined);
    invalidateParagraph(p1);
}

void CTextWrapper::deleteSelection(bool withUndo)
{
    if (withUndo)
        pushUndo();
    invalidateSelection();
    const CTextLine* a = lineAt(selectionAnchor.lineY, false);
    const CTextLine* b = lineAt(selectionEnd.lineY, false);
    if (a != nullptr && b != nullptr && !isSelectionEmpty()) {
        int32_t p = 0;
        int32_t c = 0;
        deleteRange(a->paragraph, selectionAnchor.charIndex, b->paragraph, selectionEnd.charIndex, p, c);
        placeAtIndex(p, c, caret, true, true, false);
    }
    collapseSelection(false);
}

void CTextWrapper::invalidateAll()
{
    layout();
    invalidateRect(CRealRect{0.0, 0.0, std::max(viewWidth, textWidth) + borderLeft + borderRight,
                             std::max(viewHeight, textHeight) + borderTop + borderBottom});
}

// --- undo history ---------------------------------------------------------------------------------

void CTextWrapper::appendSnapshot()
{
    layout();
    auto snapshot = std::make_unique<CTextUndoSnapshot>();
    snapshot->caret = caret;
    int32_t number = -1;
    for (const CTextLine* line = lineAt(caret.lineY, false); line != nullptr; line = line->prev)
        ++number;
    snapshot->lineNumber = number;
    for (const auto& paragraph : paragraphs)
        snapshot->texts.add(paragraph->text);
    undoSnapshots.push_back(std::move(snapshot));
    if (static_cast<int32_t>(undoSnapshots.size()) > kUndoLimit) {
        undoSnapshots.erase(undoSnapshots.begin());
        undoPosition -= 1;
    }
}

void CTextWrapper::pushUndo()
{
    undoSnapshots.resize(static_cast<size_t>(std::max(undoPosition + 1, 0)));
    appendSnapshot();
    undoPosition = static_cast<int32_t>(undoSnapshots.size()) - 1;
}

void CTextWrapper::restoreUndoSnapshot()
{
    if (undoPosition < 0 || undoPosition >= static_cast<int32_t>(undoSnapshots.size()))
        return;
    const CTextUndoSnapshot& snapshot = *undoSnapshots[static_cast<size_t>(undoPosition)];
    clear();
    for (int i = 0; i < snapshot.texts.count(); ++i)
        addParagraph(snapshot.texts[i]);
    layout();
    caret = snapshot.caret;
    CTextLine* line = lineTree.isEmpty() || snapshot.lineNumber < 0 ? nullptr : lineTree.begin()->value;
    for (int32_t i = 0; i < snapshot.lineNumber && line != nullptr; ++i)
        line = line->next;
    caret.lineY = line != nullptr ? line->y : -1.0;
    collapseSelection(false);
    invalidateAll();
}

// --- clipboard ------------------------------------------------------------------------------------

void CTextWrapper::copySelection()
{
    if (isPassword != 0)
        return;
    const CTextLine* a = lineAt(selectionAnchor.lineY, false);
    const CTextLine* b = lineAt(selectionEnd.lineY, false);
    if (a == nullptr || b == nullptr || isSelectionEmpty())
        return;
    int32_t ps = a->paragraph;
    int32_t cs = selectionAnchor.charIndex;
    int32_t pe = b->paragraph;
    int32_t ce = selectionEnd.charIndex;
    orderRange(ps, cs, pe, ce);
    CString out;
    if (ps == pe) {
        out = paragraphAt(ps)->text.mid(cs, ce - cs);
    } else {
        for (int32_t i = ps; i <= pe; ++i) {
            const CString& text = paragraphAt(i)->text;
            const int from = i == ps ? cs : 0;
            const int to = i == pe ? std::min(ce, text.length()) : text.length();
            int runStart = from;
            for (int k = from; k <= to; ++k) {
                if (k < to && text.charAt(k) != kLineFeed)
                    continue;
                out.append(text.mid(runStart, k - runStart));
                if (k < to)
                    out.appendC(kBreakTag);
                runStart = k + 1;
            }
            if (i != pe)
                out.appendC("\r\n");
        }
    }
    out.copyToClipboard();
}

void CTextWrapper::pasteFromClipboard()
{
    CString clip;
    clip.getFromClipboard();
    const int length = std::min(clip.length(), kMaxPasteLength);
    // The pieces between line feeds (only accepted characters), CRs left out, "[BR]" a line feed.
    const bool breaksAccepted =
        isCharAccepted('[') && isCharAccepted('B') && isCharAccepted('R') && isCharAccepted(']');
    // No paragraph keeps more than maxParagraphLength characters, so a piece stops growing there
    // (insertPieces cuts it to the room left anyway): a long line costs a scan, not a long string.
    const int pieceLimit = maxParagraphLength > 0 ? maxParagraphLength : std::numeric_limits<int>::max();
    // One piece per line feed at most, and one more. The pieces' characters follow each other in one
    // string and each piece is where it ends there: a paste of many short lines makes one string,
    // not one per line.
    int lineFeeds = 0;
    for (int i = 0; i < length; ++i)
        lineFeeds += clip.charAt(i) == kLineFeed ? 1 : 0;
    CString kept;
    std::vector<int32_t> ends;
    ends.reserve(static_cast<size_t>(lineFeeds) + 1);
    int32_t pieceStart = 0;
    bool pieceStarted = false; // a piece of nothing but CRs still makes a paragraph
    for (int i = 0; i <= length; ++i) {
        const unsigned code = i < length ? clip.charAt(i) : kLineFeed;
        if (i < length && !isCharAccepted(code))
            continue;
        if (code == kLineFeed) {
            if (pieceStarted)
                ends.push_back(kept.length());
            pieceStart = kept.length();
            pieceStarted = false;
            continue;
        }
        pieceStarted = true;
        if (code == kReturn)
            continue;
        const bool hasRoom = kept.length() - pieceStart < pieceLimit;
        if (breaksAccepted && i + kBreakTagLength <= length && breakTagAt(clip, i)) {
            if (hasRoom)
                kept.appendChar(kLineFeed);
            i += kBreakTagLength - 1;
            continue;
        }
        if (hasRoom)
            kept.appendChar(code);
    }
    insertPieces(kept, ends);
    collapseSelection(true);
}

void CTextWrapper::insertPieces(const CString& kept, const std::vector<int32_t>& ends)
{
    // As inserting each piece and splitting after every piece but the last, laid out once: the
    // first piece joins the text before the caret, the last one the text after it, and every piece
    // after the first is cut to the room that text after the caret leaves.
    const CTextLine* line = lineAt(caret.lineY, false);
    if (line == nullptr || ends.empty())
        return;
    const int32_t p = line->paragraph;
    const CString text = paragraphAt(p)->text;
    const int32_t c = std::clamp(caret.charIndex, 0, text.length());
    const int32_t limit = maxParagraphLength > 0 ? maxParagraphLength : std::numeric_limits<int32_t>::max();
    const CString tail = text.mid(c, -1);
    // Piece i, cut to room characters: 16-bit only when it holds a character above 255, as when
    // it was typed.
    const auto piece = [&kept, &ends](int32_t i, int32_t room) {
        const int32_t start = i == 0 ? 0 : ends[static_cast<size_t>(i) - 1];
        CString out = kept.mid(start, std::clamp(ends[static_cast<size_t>(i)] - start, 0, std::max(room, 0)));
        if (out.isWide() && std::all_of(out.data16(), out.data16() + out.length(), [](char16_t u) { return u <= 255; }))
            out.toNarrow();
        return out;
    };
    invalidateParagraph(p);
    const int32_t last = static_cast<int32_t>(ends.size()) - 1;
    CString first = text.mid(0, c);
    const CString firstPiece = piece(0, limit - text.length());
    first.append(firstPiece);
    if (last == 0) {
        first.append(tail);
        updateParagraphText(p, first);
        invalidateParagraph(p);
        placeAtIndex(p, c + firstPiece.length(), caret, true, true, false);
        return;
    }
    updateParagraphText(p, first);
    // Every later piece goes in at once: the paragraphs after the caret move and are renumbered
    // once, not once per piece.
    const int32_t room = limit - tail.length();
    int32_t lastLength = 0;
    insertParagraphs(p + 1, last, [&](int32_t i) {
        CString added = piece(i + 1, room);
        if (i + 1 == last) {
            lastLength = added.length();
            added.append(tail);
        }
        return added;
    });
    invalidateAll();
    placeAtIndex(p + last, lastLength, caret, true, true, false);
}

} // namespace qor
