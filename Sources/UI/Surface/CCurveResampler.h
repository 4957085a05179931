// CCurveResampler: draws a curve through control points onto an evenly spaced grid of cells, as
// the control surface does when a layer switches to freeform drawing. Between two points the curve
// is a Catmull-Rom spline (tension 0.5; the end points repeat as their own neighbours) or a
// straight line, sampled at a density per cell of the segment's length; lines join the samples
// cell by cell, and the first run to write a cell keeps it.
//
// Positions are normalised: x 0 to 1 spans the cells 0 to cellCount - 1. A plain object of its
// user; nothing is shared.
#pragma once

#include <cstdint>
#include <vector>

namespace qor {

class CCurveResampler {
public:
    // The table of weights for t = k / steps, k = 1 .. steps (steps at least 1).
    void setup(int32_t steps, double density, bool linear);
    // Draws the count points (xs[i], ys[i]) onto cells[0 .. cellCount - 1]; cells that no part of
    // the curve reaches take fill.
    void resample(const double* xs, const double* ys, int32_t count, double* cells, int32_t cellCount,
                  double fill) const;

    int32_t steps = 0;
    double density = 0.0;
    // Four weights per entry; entry k (from 1) at index 4 (k - 1).
    std::vector<double> coefficients;
};

} // namespace qor
