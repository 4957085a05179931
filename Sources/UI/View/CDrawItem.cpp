/*
 * Splits a rectangle into per-sector pieces ahead of painting, so that drawing needs only a
 * lookup. updateSectors cuts requested by the clip item's clipped rectangle, rounds the edges and
 * stores one tile-local piece per sector; tileRect finds a piece and cuts it to a tile clip. The
 * clip item has to be updated before the items that use it, since they read its clipped result.
 */
#include "CDrawItem.h"

#include <algorithm>
#include <cmath>

namespace qor {

namespace {

constexpr double kTiny = 1e-5;

// Rounded to tenths first, then to whole pixels, halves away from zero; NaN counts as 0.
int32_t pixelEdge(double v)
{
    // The two roundings can differ from one: 2.46 becomes 2.5 and then 3.
    const double tenths = std::round(std::round(v * 10.0) * 0.1);
    if (!(tenths == tenths))
        return 0;
    // Clamping comes before the cast, as converting a double outside the int32_t range is
    // undefined.
    const double limited = std::clamp(tenths, -double(CDrawItem::kMaxCoordinate), double(CDrawItem::kMaxCoordinate));
    return static_cast<int32_t>(limited);
}

int32_t clampInt(int32_t v, int32_t low, int32_t high)
{
    return v < low ? low : v > high ? high : v;
}

} // namespace

void CDrawItem::updateSectors()
{
    clipped = requested;
    if (clipItem != nullptr) {
        if (clipped.width < kTiny) {
            columns = 0;
            return;
        }
        if (clipped.height >= kTiny) {
            const CRealRect& c = clipItem->clipped;
            if (c.width < kTiny || c.height < kTiny) {
                clipped = CRealRect{};
            } else {
                const double right = clipped.x + clipped.width;
                const double bottom = clipped.y + clipped.height;
                // Rectangles that do not meet collapse onto the clip's edge: 50 to 80 against a
                // clip of 0 to 40 gives x 40 and width 0, which the check below turns into no
                // sectors.
                const double x = std::clamp(clipped.x, c.x, c.x + c.width);
                const double y = std::clamp(clipped.y, c.y, c.y + c.height);
                clipped.width = std::min(c.x + c.width, std::max(c.x, right)) - x;
                clipped.height = std::min(c.y + c.height, std::max(c.y, bottom)) - y;
                clipped.x = x;
                clipped.y = y;
            }
        }
    }
    // Written as negated comparisons so that a NaN size also ends here. Only columns is reset;
    // rows and entries keep old values, which is why tileRect tests columns first.
    if (!(clipped.width >= kTiny) || !(clipped.height >= kTiny) || !std::isfinite(clipped.x) ||
        !std::isfinite(clipped.y)) {
        columns = 0;
        return;
    }
    const int32_t left = pixelEdge(clipped.x);
    const int32_t top = pixelEdge(clipped.y);
    const int32_t right = pixelEdge(clipped.x + clipped.width);
    const int32_t bottom = pixelEdge(clipped.y + clipped.height);
    firstColumn = std::max(0, left) >> 7;
    firstRow = std::max(0, top) >> 7;
    // The right edge counts as touched even on a sector border: 100 to 256 gives 3 columns, the
    // last with an empty entry that tileRect rejects.
    columns = (std::max(0, right) >> 7) - firstColumn + 1;
    rows = (std::max(0, bottom) >> 7) - firstRow + 1;
    entries.setCount(columns * rows, false);
    for (int32_t r = 0; r < rows; ++r) {
        for (int32_t c = 0; c < columns; ++c) {
            const int32_t ox = (firstColumn + c) * kSectorSize;
            const int32_t oy = (firstRow + r) * kSectorSize;
            CIntRect& e = entries[r * columns + c];
            if (left == right || top == bottom) {
                e = CIntRect{left - ox, top - oy, right - left, bottom - top};
                continue;
            }
            const int32_t x0 = clampInt(left, ox, ox + kSectorSize);
            const int32_t y0 = clampInt(top, oy, oy + kSectorSize);
            // An edge pair of 100 and 300 gives the pieces 100 wide 28, 0 wide 128 and 0 wide 44
            // in sectors 0, 1 and 2.
            e = CIntRect{x0 - ox, y0 - oy, clampInt(right, ox, ox + kSectorSize) - x0,
                         clampInt(bottom, oy, oy + kSectorSize) - y0};
        }
    }
}

bool CDrawItem::tileRect(int32_t column, int32_t row, const CIntRect& clip, CIntRect& out) const
{
    if (clip.width == 0 || clip.height == 0 || columns == 0)
        return false;
    if (column < firstColumn || column >= firstColumn + columns || row < firstRow || row >= firstRow + rows)
        return false;
    const CIntRect& e = entries[(row - firstRow) * columns + (column - firstColumn)];
    if (e.width == 0 || e.height == 0)
        return false;
    // Both edges are clamped to clip, so an entry beside it yields a width or height of 0 and
    // never a negative one.
    const int32_t left = clampInt(e.x, clip.x, clip.x + clip.width);
    const int32_t right = clampInt(e.x + e.width, clip.x, clip.x + clip.width);
    const int32_t top = clampInt(e.y, clip.y, clip.y + clip.height);
    const int32_t bottom = clampInt(e.y + e.height, clip.y, clip.y + clip.height);
    out = CIntRect{left, top, right - left, bottom - top};
    return true;
}

} // namespace qor
