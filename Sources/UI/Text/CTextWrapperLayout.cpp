// Line breaking and vertical layout of the text document.
#include "CTextWrapper.h"

#include "Core/RoundHalfAway.h"
#include "Other/CFont.h"
#include "UI/Resources/CImageSetObject.h"

#include <algorithm>
#include <cmath>

namespace qor {

namespace {

constexpr unsigned kLineFeed = 10;
constexpr unsigned kBlank = 32;

// Whether text[from, to) equals the 8-bit tag by character code.
bool tagIs(const CString& text, int from, int to, const char* tag)
{
    // The match is exact and must cover the whole range: for a range holding "BR", the tag "B"
    // matches its first character but fails the final test, since from + 1 is not to.
    int i = 0;
    for (; tag[i] != 0; ++i) {
        if (from + i >= to || text.charAt(from + i) != static_cast<unsigned char>(tag[i]))
            return false;
    }
    return from + i == to;
}

// First index of code in text[from, to), or to.
int findIn(const CString& text, int from, int to, unsigned code)
{
    for (int i = from; i < to; ++i) {
        if (text.charAt(i) == code)
            return i;
    }
    return to;
}

// The style switches of the mark-up; each lasts through the whole paragraph.
struct Style {
    // Plain switches, not counters: one closing tag ends the style however often it was opened, so
    // in "[B][B]x[/B]y" the y is no longer bold.
    bool bold = false;
    bool italic = false;
    bool color1 = false;
    bool color2 = false;
    bool superscript = false;

    // Applies a style tag of text[from, to); false when it is none.
    bool apply(const CString& text, int from, int to)
    {
        const struct {
            const char* on;
            const char* off;
            bool Style::*flag;
        } kTags[] = {{"B", "/B", &Style::bold},
                     {"I", "/I", &Style::italic},
                     {"C1", "/C1", &Style::color1},
                     {"C2", "/C2", &Style::color2},
                     {"SUP", "/SUP", &Style::superscript}};
        for (const auto& tag : kTags) {
            if (tagIs(text, from, to, tag.on)) {
                this->*tag.flag = true;
                return true;
            }
            if (tagIs(text, from, to, tag.off)) {
                this->*tag.flag = false;
                return true;
            }
        }
        return false;
    }

    int fontSlot() const
    {
        // Superscript has a single slot and wins over bold and italic; those flags stay set and
        // take effect again after "[/SUP]".
        if (superscript)
            return CTextWrapper::slotSuperscript;
        if (bold)
            return italic ? CTextWrapper::slotBoldItalic : CTextWrapper::slotBold;
        return italic ? CTextWrapper::slotItalic : CTextWrapper::slotRegular;
    }
};

// The state of the line being filled.
struct LineState {
    explicit LineState(std::vector<CTextGlyph>& list) : glyphs(list) { glyphs.clear(); }
    std::vector<CTextGlyph>& glyphs; // the document's working list, kept between wraps
    int lastBlankGlyph = -1;         // index of the last blank in glyphs, -1 for none
    int blanks = 0;
    double u = 0.0; // pen position
    double o = 0.0; // content width (one pixel beyond the last glyph)
    double m = 0.0; // baseline shift
    double t = 0.0; // line height without the modifier
    bool isRule = false;
    int lineStart = 0;
    int lastBlankPosition = 0;
    // The values of o, m and t from just before the last blank, put back when the line is broken
    // at that blank.
    double savedO = 0.0, savedM = 0.0, savedT = 0.0;
};

} // namespace

// Brings lines and positions up to date in two stages: wrapParagraph rebuilds the lines of the
// stale paragraphs and marks the line tree dirty, then positionLines places the lines of the whole
// document. With nothing dirty it does no work, so callers can call it before every read of a
// line.
void CTextWrapper::layout()
{
    if (paragraphs.empty() && allowNoParagraphs == 0)
        addParagraph(CString());
    if (isWrapDirty != 0) {
        // Positions are stale too, even when there is no paragraph to wrap (the empty text's height
        // follows the fonts).
        isWrapDirty = 0;
        isLineTreeDirty = 1;
        for (int32_t p = 0; p < paragraphCount(); ++p)
            wrapParagraph(p);
    } else {
        for (int32_t p : dirtyParagraphs)
            wrapParagraph(p);
    }
    // Cleared after a full wrap as well, since that has already covered every paragraph listed
    // here.
    dirtyParagraphs.clear();
    if (isLineTreeDirty != 0)
        positionLines();
}

void CTextWrapper::truncateGlyphs(int32_t count)
{
    // Only ever shortens the list; a negative count or one beyond the end leaves it as it is.
    if (count >= 0 && static_cast<size_t>(count) < workGlyphs.size())
        workGlyphs.resize(static_cast<size_t>(count));
}

void CTextWrapper::measure(double& width, double& height)
{
    layout();
    // The width of the widest line, without the borders.
    width = textWidth;
    height = textHeight;
}

// Stacks all lines from top to bottom, links them across paragraph borders and fills the line
// tree. The running position p stays unrounded, so rounding errors do not add up from line to
// line.
void CTextWrapper::positionLines()
{
    isLineTreeDirty = 0;
    lineTree.clear();
    centringShift = 0.0;
    textWidth = 0.0;
    double p = 0.0;
    CTextLine* previous = nullptr;
    bool anyLine = false;
    for (size_t index = 0; index < paragraphs.size(); ++index) {
        CTextParagraph& paragraph = *paragraphs[index];
        // Taken before the spacing is added, so the gap above a paragraph belongs to its own area.
        // With a first paragraph 20.4 high and a spacing of 5, the second has y 20 and its first
        // line y 25.
        paragraph.y = roundHalfAway(p);
        paragraph.height = 0.0;
        if (index > 0)
            p += paragraphSpacing;
        for (const auto& owned : paragraph.lines) {
            CTextLine* line = owned.get();
            anyLine = true;
            line->prev = previous;
            line->y = roundHalfAway(p);
            if (previous != nullptr)
                previous->next = line;
            // The key is the unrounded position before centring. The shift below changes the y of
            // the lines but not the keys, so a lookup by a line's y has to allow for
            // centringShift.
            lineTree.findOrInsert(p)->value = line;
            paragraph.height += line->height;
            textWidth = std::max(textWidth, line->width);
            p += line->height;
            previous = line;
        }
    }
    // A line kept from an earlier pass may still point to a successor that is gone.
    if (previous != nullptr)
        previous->next = nullptr;
    // Without any line, as when the view is too narrow to wrap, the text counts as one line high.
    textHeight = anyLine ? p : fontAscent + fontDescent;
    if (textAlignmentV != alignVCenter)
        return;
    // Negative when the text is higher than the view: 100 against 140 gives -20, so it sticks out
    // equally at the top and bottom.
    centringShift = (viewHeight - textHeight) * 0.5;
    for (const auto& paragraph : paragraphs) {
        paragraph->y += centringShift;
        for (const auto& line : paragraph->lines)
            line->y = roundHalfAway(line->y + centringShift);
    }
}

// Rebuilds the lines of one paragraph in a single scan that reads mark-up and fills a line until a
// line feed, a "[BR]" or an overflow ends it. After an overflow the scan goes back to the
// character behind the last blank. The y positions and links are left to positionLines.
void CTextWrapper::wrapParagraph(int32_t index)
{
    CTextParagraph* paragraph = paragraphAt(index);
    if (paragraph == nullptr)
        return;
    paragraph->imageGroups.clear();
    paragraph->lines.clear();
    // Clearing the list destroys the old lines while the tree and neighbouring lines may still
    // point to them, so positionLines has to run before anything follows those pointers.
    isLineTreeDirty = 1;

    const double available = viewWidth - borderLeft - borderRight;
    // Too narrow to wrap into: the paragraph is left without lines.
    if (isTextWrapped != 0 && available < 1.0)
        return;

    CString text;
    if (isPassword != 0) {
        // One asterisk per character, so that the character indexes still fit the real text.
        text.resize(paragraph->text.length(), false);
        for (int i = 0; i < text.length(); ++i)
            text.buffer8()[i] = '*';
    } else {
        text = paragraph->text;
    }
    if (index == activeParagraph) {
        // The prefix goes only into this working copy, after any masking, so it stays readable in
        // a password field. In this paragraph firstChar and charIndex count its characters too.
        CString prefixed(activeParagraphPrefix);
        prefixed.append(text);
        text = prefixed;
    }
    const int length = text.length();
    const double textLineHeight = fontAscent + fontDescent;

    const auto alignedX = [this](double width) {
        switch (textAlignment) {
        case alignLeft:
        case alignJustify:
            return borderLeft;
        case alignRight:
            return viewWidth - 2.0 - borderRight - width;
        default:
            // Centres on the whole view width, without regard to the borders.
            return (viewWidth - width) * 0.5;
        }
    };

    if (length == 0) {
        // An empty paragraph still gets one line without glyphs, so it takes up height and the
        // caret has a line to stand on.
        CTextLine* line = paragraph->addLine();
        line->height = textLineHeight + lineHeightModifier;
        line->paragraph = index;
        line->x = alignedX(0.0);
        return;
    }

    // closeAfter[i]: the first "]" at or after i (length when none), so that every tag is found in
    // constant time and a text of many unclosed "[" stays linear.
    std::vector<int32_t>& closeAfter = workCloseAfter;
    // The extra last entry ends the backward fill. For "a[B]c" the entries are 3, 3, 3, 3, 5, 5,
    // where 5 is the length and means none.
    closeAfter.assign(static_cast<size_t>(length) + 1, length);
    for (int i = length - 1; i >= 0; --i)
        closeAfter[static_cast<size_t>(i)] = text.charAt(i) == ']' ? i : closeAfter[static_cast<size_t>(i) + 1];

    LineState line(workGlyphs);
    // A text equal to kRuleText starts at height zero, so that the image alone sets the height of
    // the line.
    line.t = text.equals(kRuleText) ? 0.0 : textLineHeight;
    Style style;

    const auto endLine = [&](bool wrapped, int next) {
        CTextLine* out = paragraph->addLine();
        out->assignGlyphs(line.glyphs);
        out->height = line.t + lineHeightModifier;
        out->firstChar = line.lineStart;
        out->paragraph = index;
        out->baselineShift = line.m;
        out->width = std::max(line.o, line.u);
        if (!line.isRule) {
            out->x = alignedX(out->width);
            // Only wrapped lines are stretched; one ended by a line feed or the end of the text
            // keeps its width. With 300 available, a width of 280 and 4 blanks, each gap grows by
            // 5.
            if (textAlignment == alignJustify && wrapped && line.blanks > 0)
                out->justifyGap = (available - out->width) / line.blanks;
        }
        line.glyphs.clear();
        line.lastBlankGlyph = -1;
        line.isRule = false;
        line.m = 0.0;
        line.u = 0.0;
        line.o = 0.0;
        line.blanks = 0;
        line.t = textLineHeight;
        line.lineStart = next;
    };

    int k = 0;
    for (;;) {
        // One step past the last character acts as a line feed and closes the last line. A text
        // that ends in a real line feed therefore gets an empty line after it.
        unsigned c = k < length ? text.charAt(k) : kLineFeed;
        int next = k + 1;
        const CImage* image = nullptr;
        bool isImage = false;
        int32_t group = -1;
        double g = 0.0;

        if (c == kBlank) {
            // Saved before the blank is added, so a line broken here is measured without it.
            line.lastBlankPosition = k;
            line.blanks += 1;
            line.savedO = line.o;
            line.savedM = line.m;
            line.savedT = line.t;
        }
        bool produces = true;
        // A "[" without a "]" after it, or with a tag not known below, is drawn as an ordinary
        // character, and so is the text behind it.
        if (c == '[' && k + 1 < length && closeAfter[static_cast<size_t>(k) + 1] < length) {
            const int from = k + 1;
            const int close = closeAfter[static_cast<size_t>(from)];
            if (style.apply(text, from, close)) {
                produces = false;
                next = close + 1;
            } else if (tagIs(text, from, close, "BR")) {
                c = kLineFeed;
                next = close + 1;
            } else if (close - from >= 4 && tagIs(text, from, from + 4, "IMG=")) {
                // In "[IMG=a#b:c]" the path is a, the name b and the group c. The "#" is looked
                // for only before the first colon; name and group may be missing.
                const int colon = findIn(text, from + 4, close, ':');
                const int hash = findIn(text, from + 4, colon, '#');
                const CString path = text.mid(from + 4, hash - (from + 4));
                const CString name = hash < colon ? text.mid(hash + 1, colon - hash - 1) : CString();
                const CString groupName = colon < close ? text.mid(colon + 1, close - colon - 1) : CString();
                image = CImageSetObject::findRange(path, name, false);
                if (image != nullptr) {
                    isImage = true;
                    next = close + 1;
                    if (!groupName.isEmpty()) {
                        // Images with the same group name share an index within the paragraph,
                        // also when one is read again after a wrap; without a name the group stays
                        // -1.
                        for (int i = 0; i < paragraph->imageGroups.count() && group < 0; ++i) {
                            if (paragraph->imageGroups[i].compare(groupName) == 0)
                                group = i;
                        }
                        if (group < 0) {
                            paragraph->imageGroups.add(groupName);
                            group = paragraph->imageGroups.count() - 1;
                        }
                    }
                    const double h = image->nominalHeight();
                    // Centres the image on half the cap height. With a cap height of 10, an image
                    // height of 30 and an ascent of 12, g is -20, the shift m becomes 8 and the
                    // glyph's yOffset -8, so the two cancel out and the image fills the line from
                    // its top.
                    g = -(fontCapHeight + h) * 0.5;
                    if (line.t < h) {
                        line.m = -g - fontAscent;
                        line.t = h;
                    }
                    if (path.equals("is.button") && name.equals("HR"))
                        line.isRule = true;
                }
            }
        }

        if (produces) {
            if (!isImage) {
                const int slot = style.fontSlot();
                if (slot == slotSuperscript)
                    g = -fontCapHeight * 0.5;
                const CFont* font = fonts[slot];
                image = font != nullptr && c > 31 && static_cast<int>(c) < font->imageCount()
                            ? font->glyph(static_cast<int32_t>(c))
                            : nullptr;
            }
            bool endsLine = false;
            bool wrapped = false;
            if (image == nullptr || image->layers.isEmpty()) {
                // Nothing to draw: a line feed, or a character the font has no glyph for. The
                // extra pixel behind the last glyph is dropped.
                line.o = line.u;
                endsLine = c == kLineFeed;
            } else {
                const double advance =
                    isImage ? (line.isRule ? 0.0 : image->nominalWidth()) : image->layers[0].geometry.advance;
                line.o = line.u + 1.0 + advance;
                line.u += advance;
                int breakAt = -1;
                // A blank that overflows ends the line right there with all its glyphs kept;
                // anything else goes back to the last blank. Zero means there is no place to
                // break, so a word wider than the view runs on past the edge.
                if (isTextWrapped != 0 && line.u > available)
                    breakAt = c == kBlank ? static_cast<int>(line.glyphs.size()) : std::max(line.lastBlankGlyph, 0);
                if (breakAt > 0) {
                    // With advances of 10 and 45 available, the d of "ab cd" brings u to 50. The
                    // line is cut to 2 glyphs, its width goes back to 21 and the scan resumes at
                    // index 3.
                    truncateGlyphs(breakAt);
                    line.blanks -= 1;
                    line.o = line.savedO;
                    // A tall image that moves to the next line must not leave its height on this
                    // one.
                    line.m = line.savedM;
                    line.t = line.savedT;
                    line.u = line.o;
                    next = line.lastBlankPosition + 1;
                    endsLine = true;
                    wrapped = true;
                } else if (c == kLineFeed) {
                    endsLine = true;
                } else {
                    CTextGlyph glyph;
                    glyph.colorIndex = style.color2 ? 2 : (style.color1 ? 1 : 0);
                    glyph.range = image;
                    glyph.imageGroup = group;
                    glyph.advance = advance;
                    glyph.isSpace = c == kBlank ? 1 : 0;
                    glyph.isCharacter = isImage ? 0 : 1;
                    // For an image this is the index of its opening bracket.
                    glyph.charIndex = k;
                    glyph.yOffset = g + fontAscent;
                    if (glyph.isSpace != 0)
                        line.lastBlankGlyph = static_cast<int>(line.glyphs.size());
                    line.glyphs.push_back(glyph);
                }
            }
            if (endsLine)
                endLine(wrapped, next);
        }
        if (next > length)
            break;
        k = next;
    }
}

} // namespace qor
