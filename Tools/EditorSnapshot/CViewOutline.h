// CViewOutline: draws the layout of a window's view tree over its picture, for reviewing where
// views are placed while most of them draw nothing yet: a one-pixel outline of every view's total
// rectangle and, inside its top-left corner, the view's name, written with the glyphs of one of
// the skin's fonts. Views are drawn parents first, so a child's outline lies over its parent's.
// Hidden views (those whose area is not visible) are left out.
//
// Threading: on the window's thread, while the tree is alive.
#pragma once

#include "Core/CString.h"

#include <cstdint>

namespace qor {

class CFont;
class CLinearBitmap;
class CView;

class CViewOutline {
public:
    // Outlines root and every view below it in picture (window pixels). Without a font the names
    // are left out.
    static void draw(CLinearBitmap& picture, const CView& root, const CFont* font);
    // Writes text with the font's glyphs from (x, baseline), cut to the picture; returns the pen's
    // end. Characters without a glyph take no room.
    static int32_t drawText(CLinearBitmap& picture, const CFont& font, const CString& text, int32_t x,
                            int32_t baseline);
};

} // namespace qor
