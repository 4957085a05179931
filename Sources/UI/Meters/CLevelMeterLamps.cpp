/*
 * Works out how a meter's pixels divide into lamps, which colour and brightness each lamp gets,
 * and how a lamp picture is shaded. The functions are static and share no state; results pass
 * through the caller, with the size from lampSize fitting layout, its lampCount fitting barRuns
 * and gradientPositions, and a run's brightness fitting runOpacity. Extents and bar coordinates
 * are clamped before they become integers.
 */
#include "CLevelMeterLamps.h"
#include "MeterPixels.h"

#include "Core/CErrorTrace.h"
#include "Core/RoundHalfAway.h"

#include <algorithm>
#include <cmath>

namespace qor {

namespace {

constexpr const char* kSourcePath = "Sources/UI/Meters/CLevelMeter";
using meterpixels::kEps;

using meterpixels::snap;
using meterpixels::toInt;

} // namespace

CErrorTrace* CLevelMeterLamps::lampSize(double attribute, bool flat, double scale, const CString& owner, int32_t& out)
{
    // A size of 3 at scale 1.5 gives 4.5 and rounds to 5; 0.4 rounds to 0 and fails, with out
    // already written. A flat meter ignores both factors.
    out = flat ? 1 : toInt(roundHalfAway(attribute * scale), 0.0, 65536.0);
    if (out >= 1)
        return nullptr;
    return appendError(nullptr, CString(kSourcePath), __LINE__, owner,
                       CString("@qorstr_CLevelMeter_updateLamps_BadLampHeight Invalid lamp height."));
}

CLevelMeterLamps::CLayout CLevelMeterLamps::layout(double extent, int32_t d, bool zeroBase, bool reversed,
                                                   bool vertical)
{
    CLayout out;
    // d is a divisor below, so 0 or less counts as 1.
    d = std::max<int32_t>(1, d);
    const double e = std::isfinite(extent) ? std::clamp(extent, 0.0, 1e7) : 0.0;
    const double f = e - 1.0;
    double lo = 0.0, hi = 0.0;
    if (zeroBase) {
        // One lamp sits in the middle: w is its first pixel, a the pixels left after it. With e =
        // 100 and d = 10, w = 50 - 5 = 45 and a = 45, so k = 4 whole lamps fit on each side.
        const int32_t c = toInt(snap(e / 2.0), 0.0, 1e7);
        const int32_t w = c - d / 2;
        const int32_t a = toInt(roundHalfAway(e), 0.0, 1e7) - d - w;
        int32_t k = std::max(0, std::min(w, a) / d);
        // A cut lamp is added on both sides or on neither, which keeps the count odd. With d = 10
        // each side needs 7 spare pixels; the 5 in the example add nothing, and lo and hi become 5
        // and 94.
        if (a - d * k >= d - d / 3 && w - d * k >= d - d / 3)
            ++k;
        out.lampCount = 2 * k + 1;
        lo = std::max(0.0, double(w - d * k));
        hi = std::min(f, double(w + d * (k + 1) - 1));
        if (reversed && !vertical) {
            out.start = f - lo;
            out.end = f - hi;
        } else {
            out.start = f - hi;
            out.end = f - lo;
        }
        return out;
    }
    out.lampCount = std::max<int32_t>(1, toInt(std::ceil(e / d), 0.0, 1e7));
    // over is how far the last lamp passes the extent. With e = 95 and d = 10, over = 5 exceeds 3,
    // so 5 pixels of the lamp remain and the scale stops at 89. With e = 98, over = 2 and the lamp
    // counts as whole.
    const int32_t over = d * out.lampCount - toInt(std::floor(e), 0.0, 1e7);
    if (over > d / 3) {
        out.lampRemainder = d - over;
        hi = double(out.lampCount - 1) * d - 1.0;
    } else {
        hi = f;
    }
    if (reversed) {
        out.start = vertical ? 0.0 : hi;
        out.end = vertical ? hi : 0.0;
    } else {
        out.start = f - hi;
        out.end = f;
    }
    return out;
}

CLevelMeterLamps::CZones CLevelMeterLamps::zonePositions(bool rangeValid, double rangeMin, double rangeSpan,
                                                         double zoneRed, double zoneYellow, bool inverted)
{
    CZones zones;
    if (!rangeValid)
        return zones;
    zones.red = (zoneRed - rangeMin) / rangeSpan;
    zones.yellow = (zoneYellow - rangeMin) / rangeSpan;
    if (inverted) {
        zones.red = 1.0 - zones.red;
        zones.yellow = 1.0 - zones.yellow;
    }
    return zones;
}

std::vector<double> CLevelMeterLamps::gradientPositions(int32_t lampCount, const CZones& zones, bool zeroBase)
{
    std::vector<double> out;
    if (lampCount <= 0)
        return out;
    // A single lamp takes the colour at the gradient's start.
    if (lampCount == 1)
        return {0.0};
    // The ramp has two halves: d * d / 2 covers 0..0.5 and upper adds 0.5. With yellow 0.6 and red
    // 0.8, both t = 0.3 and t = 0.7 give d = 0.5, but positions 0.125 and 0.625.
    const double red = zones.red, yellow = zones.yellow;
    const bool sameZones = std::fabs(yellow - red) <= kEps;
    for (int32_t i = 0; i < lampCount; ++i) {
        const double t = double(i) / (lampCount - 1);
        bool upper = false;
        double d = 0.0;
        if (red > yellow) {
            if (t < yellow || sameZones) {
                d = std::fabs(yellow) <= kEps ? 0.0 : t / yellow;
            } else if (t < red) {
                upper = true;
                d = (t - yellow) / (red - yellow);
            } else {
                upper = true;
                d = 1.0;
            }
        } else if (zeroBase) {
            // With distinct zones inside the range the ramp runs backwards here: the position
            // falls from 1 to 0.5 at red, then to 0 at yellow, and stays there because d keeps its
            // initial 0.
            if (t < red || sameZones) {
                upper = true;
                d = std::fabs(red) <= kEps ? 1.0 : 1.0 - t / red;
            } else if (t < yellow) {
                const double s = std::sqrt(std::max(0.0, 1.0 - (t - red) / (yellow - red)));
                d = (s + std::sqrt(s)) / 2.0;
            }
        } else {
            if (t < red || sameZones) {
                upper = true;
                d = 1.0;
            } else if (t < yellow) {
                upper = true;
                d = 1.0 - (t - red) / (yellow - red);
            } else if (std::fabs(1.0 - yellow) <= kEps) {
                d = 1.0;
            } else {
                d = 1.0 - (t - yellow) / (1.0 - yellow);
            }
        }
        // A position is a place on the zone ramp: zones that lie outside the range (an empty range
        // puts both just below 0) would otherwise point far past the ramp's last colour.
        const double position = d * d / 2.0 + (upper ? 0.5 : 0.0);
        out.push_back(std::isfinite(position) ? std::clamp(position, 0.0, 1.0) : 0.0);
    }
    return out;
}

int32_t CLevelMeterLamps::colourIndex(int32_t j, int32_t lampCount, double zeroPosition, bool mirroredZones,
                                      int32_t colourCount)
{
    int32_t h = j;
    if (mirroredZones) {
        // Lamps equally far from mirror lamp g share an index: with g = 4, lamps 2 and 6 both give
        // 5.
        const int32_t g = toInt(snap(zeroPosition * (lampCount - 1)), -1e7, 1e7);
        h = (j > g ? j : 2 * g - j) - 1;
    }
    return std::clamp(h, 0, std::max(0, colourCount - 1));
}

int32_t CLevelMeterLamps::lampFloor(double coordinate, int32_t lampCount)
{
    const double limit = double(std::max<int32_t>(0, lampCount)) + 2.0;
    // Not a number fails the comparison and gives -2, as minus infinity does.
    if (!std::isfinite(coordinate))
        return coordinate > 0.0 ? static_cast<int32_t>(limit) : -2;
    return static_cast<int32_t>(std::floor(std::clamp(coordinate, -2.0, limit)));
}

std::vector<CLevelMeterLamps::CRun> CLevelMeterLamps::barRuns(double valueCoordinate, double baseCoordinate,
                                                              int32_t lampCount)
{
    double lo = std::min(valueCoordinate, baseCoordinate);
    double hi = std::max(valueCoordinate, baseCoordinate);
    const double limit = double(std::max<int32_t>(0, lampCount)) + 2.0;
    lo = std::isfinite(lo) ? std::clamp(lo, -2.0, limit) : -2.0;
    hi = std::isfinite(hi) ? std::clamp(hi, -2.0, limit) : -2.0;
    const int32_t F = lampFloor(lo, lampCount), G = lampFloor(hi, lampCount);
    // Coordinates 2.25 and 5.5 with 10 lamps leave 0..1 dark, give lamp 2 brightness 0.75, light
    // 3..5 fully, give lamp 6 0.5 and leave 7..9 dark. Runs may name lamps outside the meter,
    // since F can be -2.
    return {
        {0, F - 1, 0.0}, {F, F, 1.0 - (lo - F)}, {F + 1, G, 1.0}, {G + 1, G + 1, hi - G}, {G + 2, lampCount - 1, 0.0}};
}

int32_t CLevelMeterLamps::columnWidth(double x, int32_t n, bool halfLampMargin, bool vertical,
                                      std::vector<int32_t>& variants)
{
    n = std::max<int32_t>(1, n);
    x = std::isfinite(x) ? std::clamp(x, 0.0, 1e7) : 0.0;
    auto widthOf = [n](double extent) {
        return n > 1 ? toInt(std::floor(extent / n), 0.0, 1e7) : toInt(roundHalfAway(extent), 0.0, 1e7);
    };
    int32_t width = widthOf(x);
    if (halfLampMargin) {
        x += width;
        width = widthOf(x);
    }
    variants.assign(static_cast<size_t>(n), 0);
    if (n < 2)
        return width;
    // Rounding the column edges, not the widths, makes the spans add up to the whole extent. With
    // x = 103, n = 4 and vertical set, width is 25, the spans are 26, 26, 25, 26 and the variants
    // 1, 1, 0, 1.
    const double q = std::floor(x) / n;
    for (int32_t c = 0; c < n; ++c) {
        const int32_t span = toInt(roundHalfAway((c + 1) * q) - roundHalfAway(c * q), -1e7, 1e7);
        variants[c] = span != width ? 1 : 0;
        if (!vertical)
            variants[c] = 1 - variants[c];
    }
    return width;
}

std::vector<uint8_t> CLevelMeterLamps::lampPixels(int32_t width, int32_t height, bool vertical, bool inverted,
                                                  bool zeroBase)
{
    width = std::clamp(width, 0, 4096);
    height = std::clamp(height, 0, 4096);
    std::vector<uint8_t> pixels(size_t(width) * height * 4, 160);
    for (size_t i = 3; i < pixels.size(); i += 4)
        pixels[i] = 255;
    const int32_t length = vertical ? height : width;
    const int32_t across = vertical ? width : height;
    const int32_t lines = std::max(1, length - 1);
    int32_t firstLine = 0;
    if (length > 2 && (vertical ? inverted && !zeroBase : !inverted && !zeroBase))
        firstLine = 1;
    // u climbs for r lines, then turns back. r * step stays within 32 bits, so u cannot wrap, and
    // its top six bits take 0..63 off 255. A length of 12 gives r = 10 and a last shade of 192.
    const uint32_t r = length > 2 ? static_cast<uint32_t>(std::ceil(0.99 * (length - 2))) : 2u;
    const uint32_t step = 4294967295u / r;
    uint32_t u = 0;
    for (int32_t i = 0; i < lines; ++i) {
        const uint8_t s = static_cast<uint8_t>(255u - (u >> 26));
        const int32_t line = firstLine + i;
        if (line < length) {
            for (int32_t k = 1; k <= across - 2; ++k) {
                const int32_t px = vertical ? k : line, py = vertical ? line : k;
                uint8_t* p = &pixels[(size_t(py) * width + px) * 4];
                p[0] = p[1] = p[2] = s;
            }
        }
        if (static_cast<uint32_t>(i) < r)
            u += step;
        else
            u -= step;
    }
    return pixels;
}

double CLevelMeterLamps::runOpacity(double brightness)
{
    return std::clamp(0.1 + 0.9 * brightness, 0.0, 1.0);
}

} // namespace qor
