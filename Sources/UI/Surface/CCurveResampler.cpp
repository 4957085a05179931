/*
 * Turns control points into one value per grid cell in two stages. setup computes a table of
 * blending weights, and resample walks the segments, picks table entries by segment length and
 * joins neighbouring samples with straight lines. setup has to run first, since with no steps
 * resample writes nothing but the fill value. Cells start out with a marker value, which decides
 * both where a join may still write and which cells take the fill at the end. resample changes no
 * member, so one table serves any number of curves.
 */
#include "CCurveResampler.h"

#include "Core/RoundHalfAway.h"

#include <algorithm>
#include <cmath>

namespace qor {

namespace {

// A cell holds this until a run writes it; anything above kUnwrittenAbove counts as unwritten.
constexpr double kUnwritten = 1e7;
// Curve values have to stay at or below this bound: a larger one would read as unwritten and be
// replaced.
constexpr double kUnwrittenAbove = 1e5;

// A cell index of a sample; far-off samples are held to a range that cannot overflow.
int64_t cellOf(double cellX)
{
    // Converting NaN to an integer is undefined, so it maps to a cell left of the grid, which no
    // write reaches.
    if (std::isnan(cellX))
        return -2;
    return static_cast<int64_t>(roundHalfAway(std::clamp(cellX, -1e9, 1e9)));
}

} // namespace

void CCurveResampler::setup(int32_t stepCount, double sampleDensity, bool linear)
{
    steps = std::max(1, stepCount);
    density = sampleDensity;
    coefficients.assign(static_cast<size_t>(steps) * 4, 0.0);
    // There is no entry for t = 0, because the walk already stands on the segment's left point.
    // The last entry, t = 1, has the weights 0, 0, 1, 0, so a segment ends exactly on its right
    // point.
    for (int32_t k = 1; k <= steps; ++k) {
        const double t = static_cast<double>(k) / static_cast<double>(steps);
        double* c = &coefficients[static_cast<size_t>(k - 1) * 4];
        if (linear) {
            c[1] = 1.0 - t;
            c[2] = t;
            continue;
        }
        const double t2 = t * t;
        const double t3 = t2 * t;
        // The four weights add up to 1; at t = 0.5 they are -0.0625, 0.5625, 0.5625 and -0.0625.
        c[0] = -0.5 * t3 + t2 - 0.5 * t;
        c[1] = 1.5 * t3 - 2.5 * t2 + 1.0;
        c[2] = -1.5 * t3 + 2.0 * t2 + 0.5 * t;
        c[3] = 0.5 * t3 - 0.5 * t2;
    }
}

void CCurveResampler::resample(const double* xs, const double* ys, int32_t count, double* cells, int32_t cellCount,
                               double fill) const
{
    if (cellCount < 1)
        return;
    std::fill(cells, cells + cellCount, kUnwritten);
    if (count < 1 || steps < 1) {
        std::fill(cells, cells + cellCount, fill);
        return;
    }
    const double scale = static_cast<double>(cellCount - 1);
    auto unwritten = [cells](int64_t k) { return cells[k] > kUnwrittenAbove; };
    double prevX = xs[0] * scale;
    double prevY = ys[0];
    for (int32_t i = 0; i + 1 < count; ++i) {
        const int32_t i0 = std::max(0, i - 1);
        const int32_t i2 = std::min(count - 1, i + 1);
        const int32_t i3 = std::min(count - 1, i + 2);
        // The number of samples follows the horizontal length: 0.1 over 100 cells at density 0.5
        // gives 5. A length that is not finite gives 0, which leaves just the sample at the right
        // point.
        const double span = std::fabs(xs[i + 1] - xs[i]) * cellCount * density;
        const int64_t n = std::isfinite(span) ? cellOf(span) : 0;
        std::vector<int32_t> entries;
        if (n <= 1) {
            entries.push_back(steps);
        } else if (n >= steps) {
            for (int32_t k = 1; k <= steps; ++k)
                entries.push_back(k);
        } else {
            // Spreads n samples evenly over the table: 16 steps and n = 5 give a stride of 3.2 and
            // the entries 3, 6, 10, 13 and 16. The clamp catches rounding drift at the end.
            const double stride = static_cast<double>(steps) / static_cast<double>(n);
            double at = stride;
            for (int64_t k = 0; k < n; ++k, at += stride)
                entries.push_back(static_cast<int32_t>(std::clamp<int64_t>(cellOf(at), 1, steps)));
        }
        for (int32_t entry : entries) {
            const double* c = &coefficients[static_cast<size_t>(entry - 1) * 4];
            const double x = c[0] * xs[i0] + c[1] * xs[i] + c[2] * xs[i2] + c[3] * xs[i3];
            const double y = c[0] * ys[i0] + c[1] * ys[i] + c[2] * ys[i2] + c[3] * ys[i3];
            const double newX = x * scale;
            const int64_t prevCell = cellOf(prevX);
            const int64_t newCell = cellOf(newX);
            // A sample that stays in its cell replaces the value there, so the latest one wins;
            // the joins below fill only unwritten cells.
            if (prevCell == newCell) {
                if (newCell >= 0 && newCell < cellCount)
                    cells[newCell] = y;
            } else {
                // Sorting the two ends by cell lets the same loop serve curves that run to the
                // left.
                const bool prevLow = prevCell < newCell;
                const double loX = prevLow ? prevX : newX;
                const double loY = prevLow ? prevY : y;
                const double hiX = prevLow ? newX : prevX;
                const double hiY = prevLow ? y : prevY;
                int64_t lo = prevLow ? prevCell : newCell;
                const int64_t hi = prevLow ? newCell : prevCell;
                if (lo < cellCount && hi > 0) {
                    const double g = (hiY - loY) / (hiX - loX);
                    // u is the line's value at the centre of cell lo. From (2.3, 1) to (5.3, 4)
                    // the slope is 1 and u is 0.7, so cells 2, 3 and 4 get 0.7, 1.7 and 2.7. Cell
                    // hi is left to the next run.
                    double u = loY - (loX - static_cast<double>(lo)) * g;
                    // Moves the start to cell 0 and carries u along the slope, so the visible part
                    // of the line keeps its height.
                    if (lo < 0) {
                        u -= static_cast<double>(lo) * g;
                        lo = 0;
                    }
                    for (int64_t k = lo; k < hi && k < cellCount; ++k) {
                        if (unwritten(k))
                            cells[k] = u + static_cast<double>(k - lo) * g;
                    }
                }
            }
            prevX = newX;
            prevY = y;
        }
    }
    // The joins leave out their upper cell, so the last point's cell may still be empty here.
    const int64_t last = cellOf(xs[count - 1] * scale);
    if (last >= 0 && last < cellCount && unwritten(last))
        cells[last] = ys[count - 1];
    for (int32_t k = 0; k < cellCount; ++k) {
        if (unwritten(k))
            cells[k] = fill;
    }
}

} // namespace qor
