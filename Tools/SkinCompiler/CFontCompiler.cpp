/*
 * Renders font faces through FreeType into qor::CFont glyph images and returns the serialised
 * bytes of each font with its name. compileFonts reads the source in order: scales and character
 * codes accumulate, and a font line uses what has been gathered so far. For each scale it sets the
 * face's pixel size and then calls renderGlyph for each code, which adds one variant to that
 * glyph's single layer. The FreeType handles are tied to scopes, so a refusal thrown midway
 * releases them as well.
 */
#include "CFontCompiler.h"

#include "CSkinText.h"
#include "SkinSerialise.h"

#include "Core/RoundHalfAway.h"
#include "Other/CFont.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdlib>
#include <memory>

namespace skinc {

namespace {

// Holds the library handle for one compile run. It has to outlive each CFace opened from it, which
// is why compileFonts declares it outside the line loop.
struct CFreeType {
    CFreeType()
    {
        if (FT_Init_FreeType(&library) != 0)
            throw CSkinError("error: FreeType does not start");
    }
    ~CFreeType() { FT_Done_FreeType(library); }
    FT_Library library = nullptr;
};

struct CFace {
    CFace(FT_Library library, const std::string& path)
    {
        // Index 0 takes the first face of the file. When this throws, the destructor does not run,
        // so no unopened face is released.
        if (FT_New_Face(library, path.c_str(), 0, &face) != 0)
            throw CSkinError(path + ": error: not a font face FreeType reads");
    }
    ~CFace() { FT_Done_Face(face); }
    FT_Face face = nullptr;
};

// Expands the words after the keyword into single codes, in the order written: "0x20-0x22" gives
// 0x20, 0x21 and 0x22. Base 16 accepts the digits with or without the 0x prefix.
std::vector<int> parseCodes(const CSkinLine& line)
{
    std::vector<int> codes;
    for (size_t i = 1; i < line.words.size(); ++i) {
        const std::string& word = line.words[i];
        const size_t dash = word.find('-');
        const std::string firstText = word.substr(0, dash);
        // A word without a dash is a range of one code.
        const std::string lastText = dash != std::string::npos ? word.substr(dash + 1) : firstText;
        char* end = nullptr;
        const long first = std::strtol(firstText.c_str(), &end, 16);
        // The parse has to stop at the terminating zero, so trailing characters refuse the word;
        // the empty test is needed because an empty text also ends there.
        bool ok = !firstText.empty() && *end == 0;
        const long last = std::strtol(lastText.c_str(), &end, 16);
        ok = ok && !lastText.empty() && *end == 0;
        if (!ok || first < 0x20 || last < first || last > 0xFFFF)
            line.fail("'" + word + "' is no code or range of codes (hexadecimal, 0x20..0xFFFF)");
        for (long code = first; code <= last; ++code)
            codes.push_back(int(code));
    }
    return codes;
}

// One glyph at one pixel size into the glyph's layer, filed under scale.
void renderGlyph(const CSkinLine& line, FT_Face face, int code, double scale, qor::CImageLayer& layer)
{
    // FreeType returns index 0 for a code the face does not map; rendering it would file the
    // missing-glyph box as if it were the character.
    const FT_UInt index = FT_Get_Char_Index(face, FT_ULong(code));
    if (index == 0)
        line.fail("the face has no glyph for U+" + std::to_string(code));
    if (FT_Load_Glyph(face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_LIGHT) != 0)
        line.fail("the glyph of code " + std::to_string(code) + " does not render");
    // The slot belongs to the face and the next load overwrites it, so the bitmap is copied out
    // before this method returns.
    const FT_GlyphSlot slot = face->glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    // A glyph without ink, such as a space, has no rows and passes whatever its pixel mode.
    if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY && bitmap.rows > 0)
        line.fail("the glyph of code " + std::to_string(code) + " is not grey coverage");
    const int width = int(bitmap.width);
    const int height = int(bitmap.rows);
    std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = &pixels[(size_t(y) * size_t(width) + size_t(x)) * 4];
            p[0] = p[1] = p[2] = 255;
            // Source rows are pitch bytes apart, which can be more than the width.
            p[3] = bitmap.buffer[y * bitmap.pitch + x];
        }
    // FreeType gives the advance in 1/64 pixel: 448 is 7 pixels.
    const double advance = double(slot->advance.x) / 64.0;
    // bitmap_top counts upwards from the baseline while the layer's y runs downwards, hence the
    // sign: a top of 9 is filed as -9.
    layer.encode(scale, 0, pixels.data(), width, height, 32, slot->bitmap_left, -slot->bitmap_top, 0, 0, advance, 1,
                 true);
}

} // namespace

std::vector<CFontFile> compileFonts(const std::string& path, const std::string& faceFolder)
{
    std::vector<double> scales;
    std::vector<int> codes;
    std::vector<CFontFile> out;
    CFreeType freeType;
    for (const CSkinLine& line : readSkinText(path)) {
        const std::string& keyword = line.word(0);
        if (keyword == "scales") {
            for (size_t i = 1; i < line.words.size(); ++i)
                scales.push_back(line.real(i));
        } else if (keyword == "glyphs") {
            const std::vector<int> more = parseCodes(line);
            codes.insert(codes.end(), more.begin(), more.end());
        } else if (keyword == "font") {
            line.expectWords(7);
            if (scales.empty() || codes.empty())
                line.fail("scales and glyphs come before the fonts");
            CFace face(freeType.library, faceFolder + "/" + line.word(2));
            const int pixels = line.integer(3);
            qor::CFont font;
            font.ascent = line.integer(4);
            font.descent = line.integer(5);
            font.topInset = line.integer(6);
            // The images are made before the scale loop, which looks them up again at each scale.
            for (int code : codes)
                font.setImage(code, new qor::CImage());
            for (double scale : scales) {
                // 13 pixels at scale 1.25 are 16.25 and render at 16. The test for less than 1
                // comes before the cast to unsigned, which would turn a negative size into a huge
                // one.
                const int size = int(qor::roundHalfAway(pixels * scale));
                if (size < 1 || FT_Set_Pixel_Sizes(face.face, 0, FT_UInt(size)) != 0)
                    line.fail("the face does not render at " + std::to_string(size) + " pixels");
                for (int code : codes) {
                    qor::CImage* glyph = font.glyph(code);
                    // Only the first scale makes the layer; later scales add their variant to the
                    // same one.
                    if (glyph->layers.isEmpty())
                        glyph->layers.adopt(new qor::CImageLayer());
                    renderGlyph(line, face.face, code, scale, glyph->layers[0]);
                }
            }
            out.push_back({line.word(1), serialise(font)});
        } else {
            line.fail("unknown keyword '" + keyword + "'");
        }
    }
    return out;
}

} // namespace skinc
