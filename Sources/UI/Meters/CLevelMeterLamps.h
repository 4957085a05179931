// CLevelMeterLamps: the lamp arithmetic of a level meter, apart from its pictures: the lamp layout
// along the meter's axis (lamp count, the partly shown last lamp, the ends of the "ruler-scale"
// ruler's scale), the zone positions and the gradient position of each lamp's colour, the colour
// index of a lamp with mirrored zones, and the lamp runs of a bar (brightness per run of lamps).
//
// Lamp coordinates are fractions of lamps from lamp 0; they are clamped to a few lamps beyond
// either end before they become whole lamp numbers, so a level far outside the range (or not a
// number) never overflows a lamp index.
//
// Threading: none of its own; the meter calls it on the editor's thread.
#pragma once

#include "Core/CString.h"

#include <cstdint>
#include <vector>

namespace qor {

class CErrorTrace;

class CLevelMeterLamps {
public:
    struct CLayout {
        int32_t lampCount = 0;
        int32_t lampRemainder = 0;
        // The scale ends of the "ruler-scale" ruler; unset when the meter does not write them.
        double start = 0.0;
        double end = 0.0;
    };
    struct CRun {
        int32_t first = 0;
        int32_t last = 0;
        double brightness = 0.0;
    };
    struct CZones {
        double red = -0.0001;
        double yellow = -0.0001;
    };

    // The lamp size in pixels: 1 for a flat meter, else "lamp-size" x UI scale rounded; below 1
    // fails "Invalid lamp height." with owner's location.
    [[nodiscard]] static CErrorTrace* lampSize(double attribute, bool flat, double scale, const CString& owner,
                                               int32_t& out);
    // The layout along an extent of `extent` pixels with lamps of `size` pixels (size >= 1).
    static CLayout layout(double extent, int32_t size, bool zeroBase, bool reversed, bool vertical);
    // The zones as fractions of the range (1 minus them when inverted); without a valid range both
    // are -0.0001.
    static CZones zonePositions(bool rangeValid, double rangeMin, double rangeSpan, double zoneRed, double zoneYellow,
                                bool inverted);
    // The gradient position (0..1) of each of lampCount lamps' colours.
    static std::vector<double> gradientPositions(int32_t lampCount, const CZones& zones, bool zeroBase);
    // The colour index of lamp j: j, or mirrored about the mirror lamp (zeroPosition x (count - 1)
    // snapped) with mirroredZones; kept inside 0..colourCount - 1.
    static int32_t colourIndex(int32_t j, int32_t lampCount, double zeroPosition, bool mirroredZones,
                               int32_t colourCount);
    // The five runs of a bar between the lamp coordinates of its value and its base; runs may be
    // empty (last < first).
    static std::vector<CRun> barRuns(double valueCoordinate, double baseCoordinate, int32_t lampCount);
    // The opacity of a run of that brightness, before the view's own factors.
    static double runOpacity(double brightness);
    // The column width across an extent of x pixels for n columns, and per column its picture
    // variant (1: one pixel wider) in variants; with halfLampMargin the columns spread over the
    // extent plus one column.
    static int32_t columnWidth(double x, int32_t n, bool halfLampMargin, bool vertical, std::vector<int32_t>& variants);
    // The pixels (B, G, R, A, rows from the top) of a lamp picture of width x height: a frame of grey
    // 160 around shaded lines falling from 255 to about 192 along the lamp axis.
    static std::vector<uint8_t> lampPixels(int32_t width, int32_t height, bool vertical, bool inverted, bool zeroBase);
    // A lamp coordinate as a whole lamp number (floor), clamped to -2 .. lampCount + 2.
    static int32_t lampFloor(double coordinate, int32_t lampCount);
};

} // namespace qor
