// CFont: a bitmap font of the skin (a font resource ".fnt"): an image set whose image number n is
// the glyph of the character of code n, plus three line metrics. Each glyph is an image of one
// alpha-only layer (slot 0, 1 byte per pixel) whose rectangle lies relative to the pen position on
// the baseline (y negative above it) and whose advance is the pen advance, per UI scale variant.
// A missing number or a null entry: no glyph for that character. Fonts carry no ranges.
//
// The metrics are pixels at UI scale 1; the text layout scales and rounds them: ascent (top of the
// line to the baseline), descent (below the baseline), topInset (top of the ascent above the letters).
//
// Stream layout: int32 version (1; any other version reads successfully and leaves the font as it
// was), the image set (CImageSet.h, with its own version), int32 ascent, descent, topInset.
#pragma once

#include "CImageSet.h"

namespace qor {

class CFont : public CImageSet {
public:
    // "font" as a little-endian 32-bit value.
    static constexpr uint32_t kFontTypeCode = 1953394534u;

    CFont() = default;

    uint32_t getTypeCode() const override { return kFontTypeCode; }
    // A failure ends the read with its chain; what was read stays.
    CErrorTrace* read(CInputStream& stream) override;
    CErrorTrace* write(COutputStream& stream) override;

    // The glyph of a character code; null when the font has none.
    CImage* glyph(int32_t code) const { return image(code); }

    int32_t ascent = 0;
    int32_t descent = 0;
    int32_t topInset = 0;
};

} // namespace qor
