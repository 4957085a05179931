// CTextLine: one wrapped line of a paragraph of a text document (CTextWrapper): its glyphs left to
// right and its place. Positions are in the view's coordinates (relative to the top left corner of
// the view area's total rectangle); y is a whole number. Lines of the whole document are linked by
// prev and next across paragraphs once the document is laid out. Owned by its paragraph.
#pragma once

#include "CTextGlyph.h"

#include <cstdint>
#include <vector>

namespace qor {

class CTextLine {
public:
    // Replaces the glyphs by a copy of the list.
    void assignGlyphs(const std::vector<CTextGlyph>& list) { glyphs = list; }

    std::vector<CTextGlyph> glyphs;
    double height = 0.0;        // the line's height, the line-height modifier included
    CTextLine* next = nullptr;  // the following line of the document, null for the last
    int32_t firstChar = 0;      // index in the wrapped text of the line's first character
    int32_t paragraph = 0;      // index of the paragraph that holds the line
    CTextLine* prev = nullptr;  // the preceding line of the document, null for the first
    double x = 0.0;             // left edge of the first glyph
    double y = 0.0;             // top of the line (after vertical centring)
    double baselineShift = 0.0; // extra room above the glyphs for an inline image taller than the text
    double width = 0.0;         // width of the content, one pixel beyond the last glyph
    double justifyGap = 0.0;    // added after every blank of a justified line
};

} // namespace qor
