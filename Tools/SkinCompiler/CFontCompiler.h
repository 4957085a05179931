// The fonts from their readable source (Gfx/Fonts/fonts.txt):
//   scales <scale>...                       one glyph variant per UI scale
//   glyphs <code or first-last>...          the character codes every font holds (hexadecimal,
//                                           "0x20-0x7E", "0xA1")
//   font <name> <face file> <pixels> <ascent> <descent> <top inset>
//                                           one font file "<name>.fnt": the face rendered at
//                                           round(pixels x scale) pixels per em for each scale
// Each glyph is rendered by FreeType as 8-bit coverage (light hinting) into an alpha-only layer
// whose rectangle lies relative to the pen on the baseline and whose advance is the pen advance
// rounded to whole pixels. A face without a glyph for a listed code is refused.
#pragma once

#include <string>
#include <vector>

namespace skinc {

struct CFontFile {
    std::string name;
    std::vector<unsigned char> bytes;
};

// Every font of the source; faces are looked up in faceFolder. Refusals are CSkinError.
std::vector<CFontFile> compileFonts(const std::string& path, const std::string& faceFolder);

} // namespace skinc
