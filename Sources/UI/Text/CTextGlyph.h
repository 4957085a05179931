// CTextGlyph: one placed glyph of a text line, a character of a font or an inline image, as a value
// record kept in the line's glyph list. The image is the skin's (not owned): for a character the
// font's glyph image, for an inline image the image the "[IMG=...]" tag names.
#pragma once

#include <cstdint>

namespace qor {

class CImage;

struct CTextGlyph {
    int32_t colorIndex = 0;        // 0 the text colour, 1 the [C1] colour, 2 the [C2] colour
    const CImage* range = nullptr; // the image drawn (never null in a line)
    int32_t imageGroup = -1;       // index into the paragraph's imageGroups, -1 for none
    double advance = 0.0;          // horizontal advance in pixels
    uint8_t isCharacter = 0;       // 1 a character, 0 an inline image
    uint8_t isSpace = 0;           // a blank: a break opportunity, stretched by justification
    int32_t charIndex = 0;         // index in the wrapped text (an image: its opening bracket)
    double yOffset = 0.0;          // the image's origin below the line top plus baselineShift
};

} // namespace qor
