// The curve resampler of freeform drawing: its weights, a straight line through two points, the
// cells beyond the points' span and the first writer of a cell.
#include "UI/Surface/CCurveResampler.h"

#include <gtest/gtest.h>

#include <vector>

namespace qor::test {
namespace {

// Each test sets up a fresh resampler, since setup has to come before both the weight table and
// resample. The first reads the table directly; the others pass points with x from 0 to 1 and
// check the cells written, cell k of n standing at k / (n - 1).
TEST(CurveResamplerTest, TheCubicTableEndsOnTheSegmentsSecondPoint)
{
    CCurveResampler r;
    r.setup(4, 0.5, false);
    ASSERT_EQ(r.coefficients.size(), 16u);
    // t = 0.5: -1/16, 9/16, 9/16, -1/16.
    EXPECT_DOUBLE_EQ(r.coefficients[4], -0.0625);
    EXPECT_DOUBLE_EQ(r.coefficients[5], 0.5625);
    EXPECT_DOUBLE_EQ(r.coefficients[6], 0.5625);
    EXPECT_DOUBLE_EQ(r.coefficients[7], -0.0625);
    // Row 3, the last of four weights, is t = 1: all the weight falls on the third.
    EXPECT_EQ(std::vector<double>(r.coefficients.begin() + 12, r.coefficients.end()),
              (std::vector<double>{0.0, 0.0, 1.0, 0.0}));
}

TEST(CurveResamplerTest, TwoPointsGiveAStraightLineAndCellsOutsideTheSpanTakeTheFill)
{
    struct Row {
        const char* name;
        std::vector<double> xs, ys;
        double at0, at59, at30;
    } rows[] = {{"whole span", {0.0, 1.0}, {0.2, 0.8}, 0.2, 0.8, 0.2 + 0.6 * 30.0 / 59.0},
                {"right half", {0.5, 1.0}, {0.2, 0.8}, 0.0, 0.8, 0.2 + 0.6 * (30.0 / 59.0 - 0.5) / 0.5}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CCurveResampler r;
        r.setup(60, 0.5, false);
        // No expected value is -1, so a cell left unwritten fails its check.
        std::vector<double> cells(60, -1.0);
        r.resample(row.xs.data(), row.ys.data(), 2, cells.data(), 60, 0.0);
        EXPECT_NEAR(cells[0], row.at0, 1e-12);
        EXPECT_NEAR(cells[59], row.at59, 1e-12);
        EXPECT_NEAR(cells[30], row.at30, 1e-9);
        // Cell 20 stands at 20 / 59, about 0.34, before the first point at 0.5.
        if (row.xs[0] > 0.0) {
            EXPECT_EQ(cells[20], 0.0);
        }
    }
}

TEST(CurveResamplerTest, OnePointWritesItsCellAndFillsTheRest)
{
    CCurveResampler r;
    r.setup(10, 0.5, false);
    const double x = 0.5;
    const double y = 0.7;
    // With 11 cells, x = 0.5 falls exactly on cell 0.5 * 10 = 5.
    std::vector<double> cells(11, -1.0);
    r.resample(&x, &y, 1, cells.data(), 11, 0.25);
    for (size_t k = 0; k < cells.size(); ++k)
        EXPECT_EQ(cells[k], k == 5 ? 0.7 : 0.25) << k;
}

} // namespace
} // namespace qor::test
