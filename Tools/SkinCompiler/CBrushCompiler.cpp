/*
 * Renders round brushes into a qor::CBrushSet and returns its serialised bytes. compileBrushes
 * walks the source once and keeps the phase bits, the sample count and the scales as running
 * settings. Each brush line uses the settings gathered so far and has discImages draw its pixels
 * for each scale, so a setting changed further down affects only the brushes after it.
 */
#include "CBrushCompiler.h"

#include "CSkinText.h"
#include "SkinSerialise.h"

#include "Other/CBrushSet.h"

#include <cmath>

namespace skinc {

namespace {

// The coverage images of one variant, phase by phase.
std::vector<uint8_t> discImages(double diameter, double scale, int bits, int samples, int side, double offset)
{
    const int phases = 1 << bits;
    const double radius = diameter * scale / 2.0;
    // The images start out clear, which is already the right result for a disc without a radius.
    std::vector<uint8_t> images(size_t(phases) * size_t(phases) * size_t(side) * size_t(side), 0);
    // Without this return a zero disc could leave a dot: at offset 0.5 with one sample per pixel,
    // the sample of pixel 0 hits the centre exactly and passes the <= test.
    if (radius <= 0.0)
        return images;
    // Runs through the images without gaps: y phase, x phase, row, column.
    size_t at = 0;
    for (int yPhase = 0; yPhase < phases; ++yPhase) {
        for (int xPhase = 0; xPhase < phases; ++xPhase) {
            const double cx = offset + double(xPhase) / phases;
            const double cy = offset + double(yPhase) / phases;
            for (int y = 0; y < side; ++y) {
                for (int x = 0; x < side; ++x) {
                    int inside = 0;
                    for (int j = 0; j < samples; ++j) {
                        // Samples sit in the middle of their sub-cells; with 4 per axis they lie
                        // at 0.125, 0.375, 0.625 and 0.875.
                        const double dy = y + (j + 0.5) / samples - cy;
                        for (int i = 0; i < samples; ++i) {
                            const double dx = x + (i + 0.5) / samples - cx;
                            inside += dx * dx + dy * dy <= radius * radius ? 1 : 0;
                        }
                    }
                    const int all = samples * samples;
                    // Half the divisor rounds to nearest: 5 of 16 samples give (1275 + 8) / 16 =
                    // 80.
                    images[at++] = uint8_t((255 * inside + all / 2) / all);
                }
            }
        }
    }
    return images;
}

} // namespace

std::vector<unsigned char> compileBrushes(const std::string& path)
{
    // -1 means not given, since 0 bits (a single phase) is a valid setting.
    int bits = -1;
    int samples = 0;
    std::vector<double> scales;
    qor::CBrushSet set;
    for (const CSkinLine& line : readSkinText(path)) {
        const std::string& keyword = line.word(0);
        if (keyword == "subpixel-bits") {
            line.expectWords(2);
            bits = line.integer(1);
            if (bits < 0 || bits > qor::CBrush::kMaxSubPixelBits)
                line.fail("sub-pixel bits lie in 0..8");
        } else if (keyword == "supersample") {
            line.expectWords(2);
            samples = line.integer(1);
            if (samples < 1 || samples > 64)
                line.fail("supersampling lies in 1..64");
        } else if (keyword == "scales") {
            for (size_t i = 1; i < line.words.size(); ++i)
                scales.push_back(line.real(i));
        } else if (keyword == "brush") {
            line.expectWords(2);
            if (bits < 0 || samples < 1 || scales.empty())
                line.fail("subpixel-bits, supersample and scales come before the brushes");
            const double diameter = line.real(1);
            // Written as a negation so that a NaN would be refused too.
            if (!(diameter >= 0.0 && diameter < 64.0))
                line.fail("a diameter lies in 0..64");
            qor::CBrush* brush = set.brushes.adopt(new qor::CBrush());
            brush->diameter = diameter;
            brush->subPixelBits = bits;
            for (double scale : scales) {
                qor::CBrushVariant& variant = brush->variants.findOrInsert(scale)->value;
                // The disc starts at 0.5 and a phase moves it by less than 1, so two extra pixels
                // are enough: 3 x 1.25 = 3.75 gives side 6, and the disc ends below 5.25.
                variant.side = int(std::ceil(diameter * scale)) + 2;
                variant.centreOffset = 0.5 + diameter * scale / 2.0;
                const std::vector<uint8_t> images =
                    discImages(diameter, scale, bits, samples, variant.side, variant.centreOffset);
                variant.pixels.assign(images.data(), int(images.size()));
            }
        } else {
            line.fail("unknown keyword '" + keyword + "'");
        }
    }
    return serialise(set);
}

} // namespace skinc
