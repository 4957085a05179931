/*
 * Draws the images a manifest lists out of an SVG and returns the serialised qor::CImageSet.
 * readManifest turns image, frame and film lines into a flat list of ImageSpec, so that
 * compileImageSet handles them alike: it picks the drawing, finds one element per layer and calls
 * renderLayer for each scale. Film frames differ only in the values put into the SVG text before
 * it is parsed. checkFill runs last, because it inspects the encoded blocks. The specs keep
 * pointers to their manifest lines for error messages, so those lines must stay in place until the
 * end.
 */
#include "CImageSetCompiler.h"

#include "CSkinText.h"
#include "CSvgDocument.h"
#include "SkinSerialise.h"

#include "Core/RoundHalfAway.h"
#include "Other/CImageSet.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>

namespace skinc {

namespace {

// A rectangle in unscaled drawing units. It stays fractional so that each scale rounds the edges
// itself.
struct Cell {
    double x = 0, y = 0, w = 0, h = 0;
};

// One image still to be drawn. An image line yields one, a frame line eight and a film line one
// per frame.
struct ImageSpec {
    int number = 0;
    Cell cell;
    // One entry per layer: the index picks the element "layer-<i>", the value is the slot the
    // layer is filed under.
    std::vector<int> slots{0};
    double bleed = 0.0;
    std::string layerOf; // the image whose layer elements are drawn ("img-<n>")
    // Film frames: the values that replace "{angle}" and "{arc}"; none for plain images.
    bool film = false;
    double angle = 0.0, arc = 0.0;
    // Points into the vector given to readManifest and does not own the line.
    const CSkinLine* line = nullptr;
};

// A check put off until the images are encoded; line is where a refusal is reported.
struct FillCheck {
    int image;
    const CSkinLine* line;
};

// What the manifest says, with the defaults for lines it leaves out. Images keep the order in
// which they are given.
struct Manifest {
    int bytesPerPixel = 2;
    std::vector<double> scales{0.8, 1.0, 1.25};
    std::vector<std::tuple<std::string, int, int>> ranges;
    std::vector<ImageSpec> images;
    std::vector<FillCheck> fills;
};

// Reads the optional "slots ..." and "bleed <b>" words from index on; flags are words the caller
// allows ("fill"), reported back through set.
void readOptions(const CSkinLine& line, size_t from, ImageSpec& spec, bool* fill)
{
    for (size_t i = from; i < line.words.size(); ++i) {
        const std::string& word = line.words[i];
        if (word == "bleed") {
            spec.bleed = line.real(++i);
            if (spec.bleed < 0.0)
                line.fail("bleed is not negative");
        } else if (word == "slots") {
            // The default slot 0 has to go first, or it would count as an extra layer. "slots 1 3
            // bleed 2" leaves {1, 3}.
            spec.slots.clear();
            while (i + 1 < line.words.size() && line.words[i + 1] != "bleed" && line.words[i + 1] != "angle")
                spec.slots.push_back(line.integer(++i));
            if (spec.slots.empty())
                line.fail("slots needs at least one slot");
        } else if (word == "fill" && fill != nullptr) {
            *fill = true;
        } else {
            line.fail("unexpected word '" + word + "'");
        }
    }
}

// Reads x, y, width and height from four successive words starting at the given index.
Cell readCell(const CSkinLine& line, size_t at)
{
    Cell cell{line.real(at), line.real(at + 1), line.real(at + 2), line.real(at + 3)};
    if (cell.w <= 0.0 || cell.h <= 0.0)
        line.fail("a cell has a width and a height");
    return cell;
}

// Expands the lines into specs. The result points into the given lines, so the caller has to keep
// that vector alive and unchanged.
Manifest readManifest(const std::vector<CSkinLine>& lines)
{
    Manifest m;
    std::map<int, const CSkinLine*> numbers;
    // Image, frame and film lines all file their specs through here, so the range and duplicate
    // checks also cover the numbers that a frame or film counts up by itself.
    const auto addImage = [&](ImageSpec spec) {
        if (spec.number < 0 || spec.number > qor::CImageSet::kMaxImageNumber)
            spec.line->fail("image numbers lie in 0..65535");
        if (!numbers.emplace(spec.number, spec.line).second)
            spec.line->fail("image " + std::to_string(spec.number) + " is given twice");
        m.images.push_back(std::move(spec));
    };
    for (const CSkinLine& line : lines) {
        const std::string& keyword = line.word(0);
        if (keyword == "bytes") {
            line.expectWords(2);
            m.bytesPerPixel = line.integer(1);
            if (m.bytesPerPixel != 1 && m.bytesPerPixel != 2 && m.bytesPerPixel != 4)
                line.fail("bytes per pixel are 1, 2 or 4");
        } else if (keyword == "scales") {
            // A given list replaces the default scales instead of adding to them.
            m.scales.clear();
            for (size_t i = 1; i < line.words.size(); ++i)
                m.scales.push_back(line.real(i));
        } else if (keyword == "range") {
            line.expectWords(4);
            m.ranges.emplace_back(line.word(1), line.integer(2), line.integer(3));
        } else if (keyword == "image") {
            ImageSpec spec;
            spec.line = &line;
            spec.number = line.integer(1);
            spec.cell = readCell(line, 2);
            spec.layerOf = "img-" + std::to_string(spec.number);
            readOptions(line, 6, spec, nullptr);
            addImage(spec);
        } else if (keyword == "frame") {
            const int first = line.integer(1);
            const Cell region = readCell(line, 2);
            const double left = line.real(6), top = line.real(7), right = line.real(8), bottom = line.real(9);
            // Equality is refused too: the middle column and row need a size above zero, as they
            // become the cells of the edge images.
            if (left <= 0 || top <= 0 || right <= 0 || bottom <= 0 || left + right >= region.w ||
                top + bottom >= region.h)
                line.fail("the borders leave no centre");
            ImageSpec base;
            bool fill = false;
            readOptions(line, 10, base, &fill);
            // Starts and sizes of the three columns and rows. With x 10, width 20, left 6 and
            // right 4 the columns start at 10, 16 and 26 and are 6, 10 and 4 wide.
            const double xs[3] = {region.x, region.x + left, region.x + region.w - right};
            const double ws[3] = {left, region.w - left - right, right};
            const double ys[3] = {region.y, region.y + top, region.y + region.h - bottom};
            const double hs[3] = {top, region.h - top - bottom, bottom};
            // (column, row) of each image of the frame, in the frame view's order.
            const int cells[8][2] = {{1, 2}, {0, 1}, {2, 1}, {1, 0}, {0, 2}, {2, 2}, {0, 0}, {2, 0}};
            // The centre cell (1, 1) is not in the table, so no image is made for it.
            for (int i = 0; i < 8; ++i) {
                // The copy hands the frame's slots and bleed to each of its eight images.
                ImageSpec spec = base;
                spec.line = &line;
                spec.number = first + i;
                const int column = cells[i][0], row = cells[i][1];
                spec.cell = Cell{xs[column], ys[row], ws[column], hs[row]};
                spec.layerOf = "img-" + std::to_string(spec.number);
                addImage(spec);
            }
            // Image first + 5 is cell (2, 2), the bottom right corner.
            if (fill)
                m.fills.push_back({first + 5, &line});
        } else if (keyword == "film") {
            const int first = line.integer(1);
            const int last = line.integer(2);
            // This also keeps the division by last - first below away from zero.
            if (last <= first)
                line.fail("a film has at least two frames");
            ImageSpec base;
            base.cell = readCell(line, 3);
            // The options start after the keyword, two numbers and four cell values, and may come
            // in any order.
            size_t at = 7;
            double angles[2] = {0, 0}, arcs[2] = {0, 0};
            std::vector<std::string> rest;
            for (; at < line.words.size(); ++at) {
                if (line.words[at] == "angle") {
                    angles[0] = line.real(at + 1);
                    angles[1] = line.real(at + 2);
                    at += 2;
                } else if (line.words[at] == "arc") {
                    arcs[0] = line.real(at + 1);
                    arcs[1] = line.real(at + 2);
                    at += 2;
                } else if (line.words[at] == "slots") {
                    base.slots.clear();
                    // The slot list has no count; it ends at the next option word or at the end of
                    // the line.
                    while (at + 1 < line.words.size() && line.words[at + 1] != "angle" && line.words[at + 1] != "arc" &&
                           line.words[at + 1] != "bleed")
                        base.slots.push_back(line.integer(++at));
                } else if (line.words[at] == "bleed") {
                    base.bleed = line.real(++at);
                } else {
                    line.fail("unexpected word '" + line.words[at] + "'");
                }
            }
            for (int n = first; n <= last; ++n) {
                ImageSpec spec = base;
                spec.line = &line;
                spec.number = n;
                // All frames name the elements of the first image; they look different only
                // through their angle and arc.
                spec.layerOf = "img-" + std::to_string(first);
                spec.film = true;
                // Runs from 0 to 1 with both ends included. Over frames 10..14 and angles -135 to
                // 135, frame 11 has t = 0.25 and angle -67.5.
                const double t = double(n - first) / double(last - first);
                spec.angle = angles[0] + (angles[1] - angles[0]) * t;
                spec.arc = arcs[0] + (arcs[1] - arcs[0]) * t;
                addImage(spec);
            }
        } else {
            line.fail("unknown keyword '" + keyword + "'");
        }
    }
    return m;
}

// The search resumes behind the inserted text, so a replacement that contained the searched text
// would not be replaced again.
std::string replaceAll(std::string text, const std::string& from, const std::string& to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// Four fixed decimals, used both for the values put into the SVG text and for scales in messages:
// -67.5 becomes "-67.5000".
std::string decimal(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.4f", value);
    return text;
}

int roundPixel(double value)
{
    return int(qor::roundHalfAway(value));
}

// One layer of one image at one scale, rendered, cut to its ink and filed in layer.
void renderLayer(const CSvgDocument& document, const ImageSpec& spec, const std::string& id, int slot, double scale,
                 int bytesPerPixel, qor::CImageLayer& layer)
{
    // The edges are rounded, not the size, so cells that share an edge still meet. At scale 1.25 a
    // cell at 10 of width 6 covers 13..20 and its neighbour at 16 starts at 20; a rounded width of
    // 8 would overlap it.
    const int x0 = roundPixel(spec.cell.x * scale), y0 = roundPixel(spec.cell.y * scale);
    const int x1 = roundPixel((spec.cell.x + spec.cell.w) * scale);
    const int y1 = roundPixel((spec.cell.y + spec.cell.h) * scale);
    // Rounded up, so a fractional bleed never cuts ink it allows.
    const int bleed = int(std::ceil(spec.bleed * scale));
    const int width = x1 - x0 + 2 * bleed, height = y1 - y0 + 2 * bleed;
    // The area grows by the bleed on all four sides. With bleed 0 it is the cell itself, which is
    // what cuts the ink at the cell.
    std::vector<uint8_t> pixels = document.render(id, scale, x0 - bleed, y0 - bleed, width, height);

    // Unpremultiplied: 2 and 1 bytes per pixel keep the blue channel as the shade.
    int left = width, top = height, right = -1, bottom = -1;
    // The box starts inside out; right stays -1 if no pixel counts as ink.
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint8_t* p = &pixels[(size_t(y) * size_t(width) + size_t(x)) * 4];
            const int alpha = p[3];
            // A stored 64 at alpha 128 becomes (16320 + 64) / 128 = 128. Alpha 0 must skip the
            // division, and the cap keeps the result within a byte.
            for (int c = 0; c < 3; ++c)
                p[c] = alpha == 0 ? 0 : uint8_t(std::min(255, (p[c] * 255 + alpha / 2) / alpha));
            if (bytesPerPixel != 4)
                p[1] = p[2] = p[0];
            // Fainter pixels do not widen the box, but those inside it are still copied with their
            // alpha.
            if (alpha < 4)
                continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    const int fullWidth = x1 - x0, fullHeight = y1 - y0;
    // A layer without ink still gets a variant for this scale: no pixels, with the whole cell size
    // passed as the remainder.
    if (right < 0) {
        layer.encode(scale, slot, nullptr, 0, 0, 32, 0, 0, fullWidth, fullHeight, 0.0, bytesPerPixel, true);
        return;
    }
    const int inkWidth = right - left + 1, inkHeight = bottom - top + 1;
    std::vector<uint8_t> ink(size_t(inkWidth) * size_t(inkHeight) * 4);
    // The rows are copied one by one because the rendered area and the cut image have different
    // row lengths.
    for (int y = 0; y < inkHeight; ++y)
        std::memcpy(&ink[size_t(y) * size_t(inkWidth) * 4],
                    &pixels[(size_t(top + y) * size_t(width) + size_t(left)) * 4], size_t(inkWidth) * 4);
    // The position is counted from the cell, not from the rendered area, so it can be negative,
    // and so can the remainder. With a cell 24 wide, bleed 2 and ink in columns 1 to 26, the left
    // is -1 and the remainder 24 - 26 = -2.
    layer.encode(scale, slot, ink.data(), inkWidth, inkHeight, 32, left - bleed, top - bleed, fullWidth - inkWidth,
                 fullHeight - inkHeight, 0.0, bytesPerPixel, true);
}

// A frame's fill image must open its first row with two opaque pixels of one shade, so that the
// shade sample the frame view fills its centre with is that shade.
void checkFill(const qor::CImageSet& set, const FillCheck& check)
{
    const qor::CImage* image = set.image(check.image);
    if (image == nullptr || image->layers.isEmpty())
        check.line->fail("image " + std::to_string(check.image) + " has no layer to take the fill shade from");
    // Each scale is encoded on its own, so the opening pixels may hold at one scale and be lost at
    // another.
    for (const auto& entry : image->layers[0].variants) {
        const qor::CByteBuffer& block = entry.value.block;
        const uint8_t* b = block.data();
        const int size = block.size();
        // The position of the first row is read from bytes 2 to 5, low byte first. A block too
        // short to hold it gives 0, which counts as no row.
        const size_t row0 = size >= 6 ? size_t(b[2] | b[3] << 8 | b[4] << 16 | uint32_t(b[5]) << 24) : 0;
        bool opens = row0 != 0 && row0 + 4 <= size_t(size);
        if (opens) {
            // Bit 2 of the first byte says whether the run header takes two bytes or one.
            const bool longForm = (b[row0] & 4) != 0;
            const uint32_t header = longForm ? uint32_t(b[row0] | b[row0 + 1] << 8) : b[row0];
            const size_t pixels = row0 + (longForm ? 2 : 1);
            // The low two bits must be 2 and the count above bit 2 at least 2. A header byte of
            // 0x12 passes: 0x12 & 3 is 2, 0x12 >> 3 is 2, and the two shades follow right behind
            // it. The size test comes before the reads it guards.
            opens = (header & 3) == 2 && (header >> 3) >= 2 && pixels + 2 <= size_t(size) && b[pixels] == b[pixels + 1];
        }
        if (!opens)
            check.line->fail("the first row of image " + std::to_string(check.image) + " at scale " +
                             decimal(entry.key) + " does not open with two opaque pixels of the fill shade");
    }
}

} // namespace

// Builds the set in three passes: ranges, images in manifest order, then the fill checks. A
// missing element or a failed check ends the run without a result.
std::vector<unsigned char> compileImageSet(const std::string& folder, const std::string& set)
{
    const std::string svgPath = folder + "/" + set + ".svg";
    // Declared before the manifest and kept to the end, since specs and checks point into it.
    const std::vector<CSkinLine> lines = readSkinText(folder + "/" + set + ".txt");
    const Manifest manifest = readManifest(lines);
    const std::string svg = readFileBytes(svgPath);
    // A film's drawing is only valid with its values in place: the other images are drawn from the
    // film's first frame.
    const auto withValues = [&](const ImageSpec& spec) {
        return replaceAll(replaceAll(svg, "{angle}", decimal(spec.angle)), "{arc}", decimal(spec.arc));
    };
    const auto firstFilm =
        std::find_if(manifest.images.begin(), manifest.images.end(), [](const ImageSpec& spec) { return spec.film; });
    // Plain images and frames all draw from this one document; without a film the text is parsed
    // as it stands.
    const CSvgDocument document(firstFilm != manifest.images.end() ? withValues(*firstFilm) : svg, svgPath);

    qor::CImageSet out;
    for (const auto& [name, first, last] : manifest.ranges) {
        qor::CImageRange& range = out.ranges.findOrInsert(qor::CString(name.c_str()))->value;
        range.first = first;
        range.last = last;
    }
    for (const ImageSpec& spec : manifest.images) {
        std::unique_ptr<CSvgDocument> frame;
        // A film frame needs a document of its own, because its values are part of the text that
        // is parsed.
        if (spec.film)
            frame = std::make_unique<CSvgDocument>(withValues(spec), svgPath);
        const CSvgDocument& drawing = frame ? *frame : document;
        auto* image = new qor::CImage();
        out.setImage(spec.number, image);
        for (size_t i = 0; i < spec.slots.size(); ++i) {
            // The layer number in the id counts from 0 in the order of the slots: for image 20
            // with two slots the ids are "img-20.layer-0" and "img-20.layer-1".
            const std::string id = spec.layerOf + ".layer-" + std::to_string(i);
            if (!drawing.hasElement(id))
                spec.line->fail("the drawing has no element '" + id + "'");
            qor::CImageLayer* layer = image->layers.adopt(new qor::CImageLayer());
            // All scales go into the same layer as its variants.
            for (double scale : manifest.scales)
                renderLayer(drawing, spec, id, spec.slots[i], scale, manifest.bytesPerPixel, *layer);
        }
    }
    for (const FillCheck& check : manifest.fills)
        checkFill(out, check);
    return serialise(out);
}

} // namespace skinc
