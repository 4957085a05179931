// CTextPosition: a place in a text document (CTextWrapper): the caret and the two ends of the
// selection. lineY is the y of the line that holds the place and the key under which that line is
// found (CTextWrapper::lineAt); -1 means no place. charIndex counts characters of the paragraph's
// stored text, mark-up included, and the place lies before that character. x is the left edge of
// the glyph after the place (or the end of the line); preferredX is the x that vertical moves aim
// for. All in the view's coordinates.
#pragma once

#include <cstdint>

namespace qor {

struct CTextPosition {
    double lineY = -1.0;
    int32_t charIndex = 0;
    double x = 0.0;
    double preferredX = 0.0;

    bool hasLine() const { return lineY >= 0.0; }
};

} // namespace qor
