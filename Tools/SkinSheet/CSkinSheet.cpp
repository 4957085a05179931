/*
 * Draws a skin's image sets, fonts, palettes and brushes into PNG pictures. drawSkinSheets loads
 * the tinting palette and the label font, lists the data files folder by folder and hands each to
 * a draw function, which paints on a CSheet and writes it out. The global uiScale is shared state:
 * image sets, fonts and brushes are loaded once for each scale with it set, and it is back at 1.0
 * before their drawing starts. Image set and font sheets are measured first, because the bitmap
 * gets its full height before anything is drawn on it.
 */
#include "CSkinSheet.h"

#include "Core/CErrorTrace.h"
#include "Core/CString.h"
#include "Core/Platform/PlatformPng.h"
#include "Core/UiScale.h"
#include "Other/CBrushSet.h"
#include "Other/CFont.h"
#include "Other/CImageSet.h"
#include "Other/CPalette.h"
#include "UI/Window/CLinearBitmap.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>

namespace qor::sheet {

namespace {

// drawFont also indexes this array in step with its fonts: fonts[s] is the one loaded at
// kScales[s].
const double kScales[] = {0.8, 1.0, 1.25};
// Indexed by a layer's slot. Each use clamps the slot to 0-3 with a literal 3, so a name added
// here stays unused until those clamps change too.
const char* const kSlotColours[] = {"Button", "Indicator", "Custom1", "PalIconMilitaryText"};
constexpr int kMargin = 8;

// Loads a data set of a file, reporting a failure; null when it does not load.
template <class T>
std::unique_ptr<T> loadFile(const std::string& path)
{
    auto dataSet = std::make_unique<T>();
    CString name;
    name.assignUtf8(path.c_str());
    CErrorTrace* chain = dataSet->load(name);
    // A null chain means success. Otherwise the data set is destroyed on return and the caller
    // sees only null.
    if (chain == nullptr)
        return dataSet;
    CString text;
    errorsToString(chain, text, true);
    std::cerr << path << ": does not load:\n" << text.data8();
    return nullptr;
}

// A bitmap to draw a sheet on, filled with a colour's shade.
class CSheet {
public:
    CSheet(int32_t width, int32_t height, const CColor* background)
    {
        // A side of zero or less becomes 1, so the bitmap has at least one pixel.
        bitmap.resize(std::max(width, 1), std::max(height, 1));
        // Clears stride times height bytes, padding at the row ends included, so that the fill
        // goes over known contents. The product is taken in size_t to keep it out of int range
        // limits.
        std::memset(bitmap.pixels(), 0, size_t(bitmap.stride()) * size_t(bitmap.height()));
        // 200 is the shade, on the 0-255 ramp that drawPalette shows in full.
        bitmap.fillRect(bitmap.bounds(), CColor::refOf(background), 200, 1.0);
    }

    void image(const CImage& image, int32_t x, int32_t y, const CPalette& palette)
    {
        // Layers go down in index order at one position, so a later layer covers an earlier one.
        for (int i = 0; i < image.layers.count(); ++i) {
            const CImageLayer& layer = image.layers[i];
            // Without the clamp an odd slot would read outside kSlotColours; slot 7 takes entry 3,
            // slot -1 entry 0.
            const int slot = std::clamp(layer.slot, 0, 3);
            const CColor* color = palette.findColor(CString(kSlotColours[slot]), 0.0);
            bitmap.drawImageLayer(layer.toRef(), x, y, bitmap.bounds(), CColor::refOf(color), 1.0, false);
        }
    }

    // Draws text with a font's glyphs (codes above 255 as they stand); returns the pen's end.
    int32_t text(const CFont& font, const std::string& text, int32_t x, int32_t baseline, const CColor* color)
    {
        CString wide;
        wide.assignUtf8(text.c_str());
        for (int i = 0; i < wide.length(); ++i) {
            const CImage* glyph = font.glyph(int32_t(wide.charAt(i)));
            // A code without a glyph or layer leaves the pen where it is, so the next character
            // closes the gap.
            if (glyph == nullptr || glyph->layers.isEmpty())
                continue;
            const CImageLayer& layer = glyph->layers[0];
            bitmap.drawImageLayer(layer.toRef(), x, baseline, bitmap.bounds(), CColor::refOf(color), 1.0, false);
            // The cast drops any fraction: an advance of 7.6 would move the pen by 7.
            x += int32_t(layer.geometry.advance);
        }
        return x;
    }

    bool write(const std::string& path)
    {
        CString name;
        name.assignUtf8(path.c_str());
        // A result of 0 counts as success, any other as failure.
        return platform::writePngFile(name, bitmap.width(), bitmap.height(), bitmap.stride(), bitmap.pixels()) == 0;
    }

    // Public because drawFrame and the other draw functions also fill and stroke on it directly.
    CLinearBitmap bitmap;
};

// One labelled row of an image set's sheet. The image pointers are not owned: the set they were
// taken from must outlive the row.
struct CRow {
    std::string label;
    std::vector<const CImage*> images;
    // The largest nominal height among the images, at least 48 for a frame so that the assembled
    // panel fits.
    int32_t height = 0;
    bool frame = false; // eight images of a framed panel
};

// A framed panel of 64 x 48 pixels assembled from the eight images as the frame view lays them
// out: corners at the corners, edges tiled between them, the centre filled with the shade sample of
// image 5.
void drawFrame(CSheet& sheet, const std::vector<const CImage*>& images, int32_t x, int32_t y, const CPalette& palette)
{
    // Images 0 to 7 are read without a check, so the caller must pass eight of them, which
    // CRow::frame stands for.
    const auto w = [&](int i) { return images[size_t(i)]->nominalWidth(); };
    const auto h = [&](int i) { return images[size_t(i)]->nominalHeight(); };
    const int32_t W = 64, H = 48;
    // Each border is as thick as the larger of the two corners on that side. With w(4) = 5 and
    // w(6) = 7, left is 7; if right is 7 too, 64 - 14 = 50 pixels remain for the middle.
    const int32_t left = std::max(w(4), w(6)), right = std::max(w(7), w(5));
    const int32_t top = std::max(h(7), h(6)), bottom = std::max(h(4), h(5));
    // Image 5 serves twice, for the centre's shade here and as the bottom right corner below.
    // Without a layer in it the centre keeps the sheet's background.
    if (!images[5]->layers.isEmpty()) {
        const CImageLayer& fill = images[5]->layers[0];
        const CColor* color = palette.findColor(CString(kSlotColours[std::clamp(fill.slot, 0, 3)]), 0.0);
        sheet.bitmap.fillRect(CIntRect{x + left, y + top, W - left - right, H - top - bottom}, CColor::refOf(color),
                              int(fill.shadeSample), 1.0);
    }
    // Draws image i into the cell cx, cy, cw, ch and clips it there. A tiled axis steps by the
    // image's size, an untiled one by the whole cell and so runs once. A 16-pixel image across a
    // 50-pixel cell starts at 0, 16, 32 and 48, the last copy cut to 2 pixels. A cell with no
    // width or height draws nothing.
    const auto draw = [&](int i, int32_t cx, int32_t cy, int32_t cw, int32_t ch, bool tileX, bool tileY) {
        // At least 1, as a step of 0 would never leave the tiling loops.
        const int32_t stepX = std::max(w(i), 1), stepY = std::max(h(i), 1);
        for (int32_t ty = cy; ty < cy + ch; ty += tileY ? stepY : ch)
            for (int32_t tx = cx; tx < cx + cw; tx += tileX ? stepX : cw)
                for (int l = 0; l < images[size_t(i)]->layers.count(); ++l) {
                    const CImageLayer& layer = images[size_t(i)]->layers[l];
                    const CColor* color = palette.findColor(CString(kSlotColours[std::clamp(layer.slot, 0, 3)]), 0.0);
                    sheet.bitmap.drawImageLayer(layer.toRef(), tx, ty, CIntRect{cx, cy, cw, ch}, CColor::refOf(color),
                                                1.0, false);
                }
    };
    // Left column, then the middle of the top and bottom, then right column. Corners 6, 4, 7 and 5
    // are drawn once, sides 1 and 2 repeat downwards, edges 3 and 0 repeat across.
    draw(6, x, y, left, top, false, false);
    draw(1, x, y + top, left, H - top - bottom, false, true);
    draw(4, x, y + H - bottom, left, bottom, false, false);
    draw(3, x + left, y, W - left - right, top, true, false);
    draw(0, x + left, y + H - bottom, W - left - right, bottom, true, false);
    draw(7, x + W - right, y, right, top, false, false);
    draw(2, x + W - right, y + top, right, H - top - bottom, false, true);
    draw(5, x + W - right, y + H - bottom, right, bottom, false, false);
}

// The rows of one image set at the current UI scale: its ranges in name order, or every image.
std::vector<CRow> rowsOf(const CImageSet& set, double scale)
{
    std::vector<CRow> rows;
    const auto add = [&](const std::string& label, int32_t first, int32_t last) {
        CRow row;
        char text[160];
        // snprintf cuts a long name to the buffer; range 10-17 at 1.25 ends in "10-17 @1.25".
        std::snprintf(text, sizeof text, "%s %d-%d @%.2f", label.c_str(), first, last, scale);
        row.label = text;
        // Looks at no more than 256 numbers of a range and skips those without an image, so a row
        // can hold fewer images than its label spans.
        for (int32_t n = first; n <= last && n - first < 256; ++n)
            if (const CImage* image = set.image(n)) {
                row.images.push_back(image);
                row.height = std::max(row.height, image->nominalHeight());
            }
        // A frame is recognised by its shape alone: eight numbers, all with an image. For 10-17
        // the difference is 7; if one image is absent, the row stays a plain one.
        row.frame = last - first == 7 && row.images.size() == 8;
        if (row.frame)
            row.height = std::max(row.height, 48);
        rows.push_back(row);
    };
    if (set.ranges.isEmpty()) {
        // An empty set ends at -1 here and still yields one row, with a label and no images.
        add("images", 0, set.imageCount() - 1);
        return rows;
    }
    for (const auto& entry : set.ranges) {
        std::string name;
        for (int i = 0; i < entry.key.length(); ++i)
            name.push_back(char(entry.key.charAt(i)));
        add(name.empty() ? "\"\"" : "\"" + name + "\"", entry.value.first, entry.value.last);
    }
    return rows;
}

// Where each image of a row goes, wrapping the row at kSheetWidth; returns the row's height.
constexpr int32_t kSheetWidth = 1200, kImagesFrom = 270;

// Called twice for a row, first with null places to add up the sheet's height, then to get the
// positions, so its result must depend on the row alone. Places are relative to the row's top: one
// for each image in order, then one for the panel of a frame.
int32_t layoutRow(const CRow& row, std::vector<CIntRect>* places)
{
    int32_t x = kImagesFrom, y = 0;
    // At least 14 pixels for the label, plus a gap of 8: a row height of 48 gives lines of 56.
    const int32_t line = std::max(row.height, 14) + 8;
    const auto place = [&](int32_t width) {
        // Wraps only when the line already holds something, so an image wider than the line does
        // not leave an empty line above it. At x = 1180 a width of 30 would reach 1210, beyond
        // 1200, and goes to the next line.
        if (x > kImagesFrom && x + width > kSheetWidth) {
            x = kImagesFrom;
            y += line;
        }
        if (places != nullptr)
            places->push_back(CIntRect{x, y, width, line});
        x += width + 6;
    };
    for (const CImage* image : row.images)
        place(std::max(image->nominalWidth(), 1));
    // Room for the 64-pixel panel of drawFrame and 6 more.
    if (row.frame)
        place(70);
    // y is the top of the last line, so a row without images still takes one line.
    return y + line;
}

bool drawImageSet(const std::string& path, const std::string& output, const CPalette& palette, const CFont& font)
{
    // Keeps the sets of all scales alive until the sheet is drawn, as the rows point to their
    // images.
    std::vector<std::unique_ptr<CImageSet>> sets;
    std::vector<std::vector<CRow>> rowsByScale;
    int32_t height = kMargin;
    for (double scale : kScales) {
        uiScale = scale;
        sets.push_back(loadFile<CImageSet>(path));
        if (!sets.back())
            return false;
        rowsByScale.push_back(rowsOf(*sets.back(), scale));
        // The drawing loop below must advance by the same amount, or rows would run past the
        // bitmap's end.
        for (const CRow& row : rowsByScale.back())
            height += layoutRow(row, nullptr) + 6;
    }
    uiScale = 1.0;
    CSheet sheet(kSheetWidth + kMargin, height + kMargin, palette.findColor(CString("Background"), 0.0));
    const CColor* textColor = palette.findColor(CString("BackgroundText"), 0.0);
    int32_t y = kMargin;
    for (const std::vector<CRow>& rows : rowsByScale) {
        for (const CRow& row : rows) {
            std::vector<CIntRect> places;
            const int32_t rowHeight = layoutRow(row, &places);
            sheet.text(font, row.label, kMargin, y + 12, textColor);
            for (size_t i = 0; i < row.images.size(); ++i)
                sheet.image(*row.images[i], places[i].x, y + places[i].y, palette);
            // For a frame, layoutRow put the panel's place last, after those of the eight images.
            if (row.frame)
                drawFrame(sheet, row.images, places.back().x, y + places.back().y, palette);
            y += rowHeight + 6;
        }
    }
    return sheet.write(output);
}

bool drawFont(const std::string& path, const std::string& name, const std::string& output, const CPalette& palette)
{
    std::string repertoire;
    int32_t height = kMargin;
    std::vector<std::unique_ptr<CFont>> fonts;
    for (double scale : kScales) {
        uiScale = scale;
        fonts.push_back(loadFile<CFont>(path));
        if (!fonts.back())
            return false;
        // Four text lines and a gap of 16, the same sum by which y advances below. The metrics are
        // multiplied by the scale and rounded: ascent 11 and descent 3 at 1.25 give 17.5, so a
        // line of 18 and a block of 88.
        height += 4 * int32_t((fonts.back()->ascent + fonts.back()->descent) * scale + 0.5) + 16;
    }
    uiScale = 1.0;
    // The codes come from the first font loaded and are used for every scale, so that the blocks
    // show the same text.
    for (int32_t code = 0; code < fonts[0]->imageCount(); ++code)
        if (fonts[0]->glyph(code) != nullptr) {
            // UTF-8 of the code for the text routine.
            if (code < 0x80) {
                repertoire.push_back(char(code));
            } else if (code < 0x800) {
                // Two bytes: 0xE9 becomes 0xC3 0xA9.
                repertoire.push_back(char(0xC0 | (code >> 6)));
                repertoire.push_back(char(0x80 | (code & 0x3F)));
            } else {
                // Three bytes: 0x20AC becomes 0xE2 0x82 0xAC.
                repertoire.push_back(char(0xE0 | (code >> 12)));
                repertoire.push_back(char(0x80 | ((code >> 6) & 0x3F)));
                repertoire.push_back(char(0x80 | (code & 0x3F)));
            }
        }
    CSheet sheet(1100, height + kMargin, palette.findColor(CString("Panel"), 0.0));
    const CColor* textColor = palette.findColor(CString("PanelText"), 0.0);
    const CColor* lineColor = palette.findColor(CString("Line"), 0.0);
    int32_t y = kMargin;
    for (size_t s = 0; s < fonts.size(); ++s) {
        const CFont& font = *fonts[s];
        const int32_t line = int32_t((font.ascent + font.descent) * kScales[s] + 0.5);
        const int32_t ascent = int32_t(font.ascent * kScales[s] + 0.5);
        char label[96];
        std::snprintf(label, sizeof label, "%s @%.2f  ascent %d descent %d top inset %d: ", name.c_str(), kScales[s],
                      font.ascent, font.descent, font.topInset);
        // The baseline goes down before the text, so the glyphs lie over it.
        sheet.bitmap.fillRect(CIntRect{0, y + ascent, 1100, 1}, CColor::refOf(lineColor), 255, 1.0);
        sheet.text(font, label, kMargin, y + ascent, textColor);
        // The repertoire over three more lines.
        size_t at = 0;
        // Three lines at most, to stay within the height measured above; the rest of a larger
        // repertoire is left out.
        for (int l = 1; l < 4 && at < repertoire.size(); ++l) {
            size_t take = std::min<size_t>(repertoire.size() - at, 96);
            // Bytes of the form 10xxxxxx continue a character, so the cut moves on to the next
            // character's first byte and a line may exceed 96 bytes.
            while (at + take < repertoire.size() && (repertoire[at + take] & 0xC0) == 0x80)
                ++take;
            sheet.text(font, repertoire.substr(at, take), kMargin, y + ascent + l * line, textColor);
            at += take;
        }
        y += 4 * line + 16;
    }
    return sheet.write(output);
}

bool drawPalette(const CPalette& palette, const std::string& output, const CFont& font)
{
    constexpr int32_t kColumns = 4, kRowHeight = 16, kColumnWidth = 420;
    // Rounded up: 10 colours in 4 columns need 3 rows. It is 0 only for an empty palette, whose
    // loop never divides by it.
    const int32_t rows = (palette.colors.count() + kColumns - 1) / kColumns;
    CSheet sheet(kColumns * kColumnWidth + kMargin, rows * kRowHeight + 2 * kMargin, nullptr);
    int i = 0;
    for (const auto& entry : palette.colors) {
        // Fills column by column: with 3 rows, colour 7 goes to column 2, row 1.
        const int32_t x = kMargin + (i / rows) * kColumnWidth;
        const int32_t y = kMargin + (i % rows) * kRowHeight;
        // Two shades share a pixel column, the odd one drawn second, so the ramp is 128 pixels
        // wide and ends before the name at 136.
        for (int shade = 0; shade < 256; ++shade)
            sheet.bitmap.fillRect(CIntRect{x + shade / 2, y, 1, kRowHeight - 3}, entry.value->toRef(), shade, 1.0);
        std::string name;
        for (int c = 0; c < entry.key.length(); ++c)
            name.push_back(char(entry.key.charAt(c)));
        // Only an opacity other than 1 is shown, cut to four characters: 0.5 prints as 0.50.
        if (entry.value->opacity != 1.0)
            name += " (" + std::to_string(entry.value->opacity).substr(0, 4) + ")";
        sheet.text(font, name, x + 136, y + 11, palette.findColor(CString("PanelText"), 0.0));
        ++i;
    }
    return sheet.write(output);
}

bool drawBrushes(const std::string& path, const std::string& output, const CPalette& palette)
{
    // A band of 90 pixels for each of the three entries of kScales; another scale needs a taller
    // sheet.
    CSheet sheet(520, 3 * 90 + kMargin, palette.findColor(CString("CSBackground"), 0.0));
    const CColor* color = palette.findColor(CString("CSSegment"), 0.0);
    int32_t y = kMargin;
    for (double scale : kScales) {
        uiScale = scale;
        const std::unique_ptr<CBrushSet> brushes = loadFile<CBrushSet>(path);
        // Reset before the check, so that the early return leaves 1.0 as well.
        uiScale = 1.0;
        if (!brushes)
            return false;
        for (int b = 0; b < brushes->brushes.count(); ++b) {
            double points[2 * 33];
            for (int p = 0; p <= 32; ++p) {
                // 33 points 3.5 apart make a curve 112 pixels wide in a column of 120. The 0.37 *
                // b below shifts each brush by a further fraction of a pixel, so brush 2 starts at
                // x = 250 and lies 0.74 lower.
                points[2 * p] = 10.0 + 120.0 * b + p * 3.5;
                points[2 * p + 1] = y + 40.0 + 30.0 * std::sin(p * 0.25) + 0.37 * b;
            }
            sheet.bitmap.strokePolyline(points, 33, 0, 0, brushes->brushes[b].toRef(), sheet.bitmap.bounds(),
                                        CColor::refOf(color), 255, 1.0);
        }
        y += 90;
    }
    return sheet.write(output);
}

// Returns the names without folder and extension. They are sorted because directory iteration has
// no set order. An absent folder gives an empty list, so it adds no sheets and no failure.
std::vector<std::string> filesOf(const std::string& folder, const std::string& extension)
{
    std::vector<std::string> out;
    if (!std::filesystem::is_directory(folder))
        return out;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().extension() == extension)
            out.push_back(entry.path().stem().string());
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace

bool drawSkinSheets(const std::string& skinFolder, const std::string& outputFolder, const std::string& scheme,
                    std::vector<std::string>& written)
{
    std::filesystem::create_directories(outputFolder);
    uiScale = 1.0;
    const std::unique_ptr<CPalette> palette = loadFile<CPalette>(skinFolder + "/Palettes/" + scheme + ".pal");
    const std::unique_ptr<CFont> font = loadFile<CFont>(skinFolder + "/Fonts/base.fnt");
    // These two serve the sheets that follow, so without either nothing is drawn.
    if (!palette || !font)
        return false;
    bool ok = true;
    // Records one sheet's outcome. A failure makes the final result false but does not stop the
    // sheets after it.
    const auto note = [&](bool drawn, const std::string& file) {
        if (drawn)
            written.push_back(file);
        else
            std::cerr << file << ": not drawn\n";
        ok = ok && drawn;
    };
    for (const std::string& set : filesOf(skinFolder + "/Imagesets", ".is")) {
        const std::string file = outputFolder + "/" + set + ".png";
        note(drawImageSet(skinFolder + "/Imagesets/" + set + ".is", file, *palette, *font), file);
    }
    for (const std::string& name : filesOf(skinFolder + "/Fonts", ".fnt")) {
        const std::string file = outputFolder + "/font-" + name + ".png";
        note(drawFont(skinFolder + "/Fonts/" + name + ".fnt", name, file, *palette), file);
    }
    for (const std::string& name : filesOf(skinFolder + "/Palettes", ".pal")) {
        const std::unique_ptr<CPalette> other = loadFile<CPalette>(skinFolder + "/Palettes/" + name + ".pal");
        const std::string file = outputFolder + "/palette-" + name + ".png";
        // A palette that did not load is null and counts as not drawn. Each palette labels its own
        // sheet with its own text colour.
        note(other && drawPalette(*other, file, *font), file);
    }
    const std::string brushes = outputFolder + "/brushes.png";
    // Brushes have one fixed file, so unlike an empty folder its absence counts as a failure.
    note(drawBrushes(skinFolder + "/Brushes/brushes.bs", brushes, *palette), brushes);
    return ok;
}

} // namespace qor::sheet
