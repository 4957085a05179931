/*
 * Turns the segments of a brush stroke into one coverage map. fitBitmap must have sized the
 * storage before beginStroke loads the brush and empties the rows; strokeSegment then clips each
 * segment, spaces stamps along it and passes fixed-point positions to layStamp, which picks a
 * pre-shifted stamp and merges it row by row through mergeRow. Only the span in a row's header
 * holds valid coverage; bytes outside it may be left from earlier strokes. The stamp data is not
 * copied, so it must outlive the stroke.
 */
#include "CLinearBitmapData.h"

#include "Core/RoundHalfAway.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qor {

namespace {

// Digits of the value in base 2; 1 for 0.
int32_t bitLength(int32_t value)
{
    // Shifting 1 by the result gives a power of two strictly above the value: 511 gives 9 bits
    // (512), 512 gives 10 (1024).
    int32_t bits = 1;
    while (bits < 31 && (value >> bits) != 0)
        ++bits;
    return bits;
}

constexpr double kFixedOne = double(int64_t(1) << CLinearBitmapData::kFractionBits);
// About 42 units of the 22-bit fraction, so that small rounding errors do not carry a clipped
// position over a whole-pixel boundary.
constexpr double kBoundInset = 0.00001;
// 1 / 2^8: a stamp position per phase of the finest brush (8 sub-pixel bits).
constexpr double kFinestStep = 1.0 / 256.0;

// Outcodes of a point against the bounds, each by a strict comparison.
constexpr int kLeftOf = 8;
constexpr int kRightOf = 4;
constexpr int kAbove = 2;
constexpr int kBelow = 1;

int64_t fixedFloor(double v)
{
    return static_cast<int64_t>(std::floor(v * kFixedOne));
}

int64_t fixedRounded(double v)
{
    return static_cast<int64_t>(roundHalfAway(v * kFixedOne));
}

} // namespace

bool CLinearBitmapData::isUsable(const CBrushRef& brush)
{
    if (brush.stamps == nullptr || brush.subPixelBits < 0 || brush.subPixelBits > 8 || brush.side < 1 ||
        brush.side > 4096)
        return false;
    // One stamp per pair of x and y phases: 2 bits and side 5 need 16 x 25 = 400 bytes. The
    // largest accepted record needs 2^40, hence 64 bits.
    const int64_t needed = (int64_t(1) << (2 * brush.subPixelBits)) * brush.side * brush.side;
    return brush.size >= needed;
}

void CLinearBitmapData::fitBitmap(int32_t width, int32_t height)
{
    const int32_t columnBits = bitLength(width);
    const int32_t rowBits = bitLength(height);
    // Sizes with equal bit lengths share a layout: 640 x 480 and 600 x 300 both use 1024 columns
    // and 512 rows.
    if (columnBits == m_columnBits && rowBits == m_rowBits)
        return;
    m_columnBits = columnBits;
    m_rowBits = rowBits;
    m_columns = int32_t(1) << columnBits;
    m_rows = int32_t(1) << rowBits;
    m_rowStride = m_columns + 24;
    const int64_t bytes = int64_t(m_rowStride) * (m_rows + 16);
    // A size beyond int32 leaves the storage empty, which beginStroke and strokeSegment check
    // before touching any row.
    m_storage.setSize(bytes <= INT32_MAX ? static_cast<int>(bytes) : 0);
    ++m_generations;
}

void CLinearBitmapData::beginStroke(const CBrushRef& brush, const CIntRect& clip)
{
    m_step = 0.25 * brush.width;
    m_stamps = brush.stamps;
    m_side = brush.side;
    m_area = brush.side * brush.side;
    m_subPixelBits = brush.subPixelBits;
    m_phaseMask = (1 << brush.subPixelBits) - 1;
    m_phaseShift = kFractionBits - brush.subPixelBits;
    m_left = clip.x + kBoundInset;
    m_top = clip.y + kBoundInset;
    // The last start column that keeps a stamp within the margin. With clip.x 0, width 100 and
    // side 5 the bound is just under 111, so the stamp covers at most buffer columns 110 to 114,
    // which are bitmap columns 102 to 106.
    m_right = double(clip.x) + clip.width - m_side + 16 - kBoundInset;
    m_bottom = double(clip.y) + clip.height - m_side + 16 - kBoundInset;
    if (m_storage.isEmpty())
        return;
    // Resetting the headers is enough to empty the buffer, because mergeRow writes or zeroes each
    // byte before the span takes it in.
    for (int32_t r = 0; r < m_rows + 16; ++r)
        setRowSpan(r, -1, 0);
}

void CLinearBitmapData::strokeSegment(double x0, double y0, double x1, double y1)
{
    if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1) || m_storage.isEmpty())
        return;
    auto outcode = [this](double x, double y) {
        return (x < m_left ? kLeftOf : 0) | (x > m_right ? kRightOf : 0) | (y < m_top ? kAbove : 0) |
               (y > m_bottom ? kBelow : 0);
    };
    int code0 = outcode(x0, y0);
    int code1 = outcode(x1, y1);
    // Each move takes one end onto one bound, so a few rounds settle every segment; the limit only
    // guards against rounding that would keep an end just outside.
    for (int round = 0; (code0 | code1) != 0; ++round) {
        // A shared bit means both ends lie beyond the same bound, so the segment cannot cross the
        // area. Past this test the divisors below are not zero: the other end is not beyond the
        // bound being handled.
        if ((code0 & code1) != 0 || round == 8)
            return;
        const bool moveStart = code0 != 0;
        const int code = moveStart ? code0 : code1;
        double x = 0.0, y = 0.0;
        if (code & kLeftOf) {
            x = m_left;
            y = y0 + (y1 - y0) * (m_left - x0) / (x1 - x0);
        } else if (code & kRightOf) {
            x = m_right;
            y = y0 + (y1 - y0) * (m_right - x0) / (x1 - x0);
        } else if (code & kAbove) {
            y = m_top;
            x = x0 + (x1 - x0) * (m_top - y0) / (y1 - y0);
        } else {
            y = m_bottom;
            x = x0 + (x1 - x0) * (m_bottom - y0) / (y1 - y0);
        }
        if (moveStart) {
            x0 = x;
            y0 = y;
            code0 = outcode(x0, y0);
        } else {
            x1 = x;
            y1 = y;
            code1 = outcode(x1, y1);
        }
    }
    // A brush without width has no step: only the end stamp is laid. Stamps lie at least
    // kFinestStep apart, the finest sub-pixel phase a brush has: closer stamps would only repeat
    // one, and a brush record of a near-zero width would lay stamps without bound.
    const double step = std::max(m_step, kFinestStep);
    const double steps = m_step > 0.0 ? std::sqrt((x1 - x0) * (x1 - x0) + (y1 - y0) * (y1 - y0)) / step : 0.0;
    // The segment is cut into k + 1 equal gaps, each shorter than a step: length 10.5 at step 1
    // gives k = 10 and gaps of about 0.95. A segment shorter than a step gets its end stamp only.
    const int64_t k = static_cast<int64_t>(std::floor(steps));
    const int64_t dx = fixedRounded((x1 - x0) / double(k + 1));
    const int64_t dy = fixedRounded((y1 - y0) / double(k + 1));
    int64_t a = fixedFloor(x0);
    int64_t b = fixedFloor(y0);
    for (int64_t i = 0; i < k; ++i) {
        layStamp(a, b);
        a += dx;
        b += dy;
    }
    // Taken from the end point itself, so the rounding of dx and dy summed over the loop does not
    // shift it.
    layStamp(fixedFloor(x1), fixedFloor(y1));
}

void CLinearBitmapData::layStamp(int64_t a, int64_t b)
{
    const int64_t c = a >> kFractionBits;
    const int64_t r = b >> kFractionBits;
    // Positions inside the bounds always fit; a stamp that would not is left out.
    if (c < 0 || r < 0 || c + m_side > m_columns + 16 || r + m_side > m_rows + 16)
        return;
    // The top fraction bits choose the phase. With 2 sub-pixel bits, (10.75, 5.5) gives column 10,
    // row 5 and phases 3 and 2, so stamp 3 + 2 x 4 = 11.
    const int32_t phaseX = static_cast<int32_t>(a >> m_phaseShift) & m_phaseMask;
    const int32_t phaseY = static_cast<int32_t>(b >> m_phaseShift) & m_phaseMask;
    const uint8_t* stamp = m_stamps + int64_t(phaseX + (phaseY << m_subPixelBits)) * m_area;
    for (int32_t j = 0; j < m_side; ++j)
        mergeRow(static_cast<int32_t>(r) + j, static_cast<int32_t>(c), stamp + int64_t(j) * m_side);
}

void CLinearBitmapData::mergeRow(int32_t r, int32_t c, const uint8_t* stampRow)
{
    uint8_t* coverage = m_storage.data() + int64_t(r) * m_rowStride + 8;
    const int32_t n = m_side;
    const int32_t stampEnd = c + n;
    int32_t first = rowFirst(r);
    int32_t end = rowEnd(r);
    if (first == -1) {
        std::memcpy(coverage + c, stampRow, n);
        setRowSpan(r, c, stampEnd);
        return;
    }
    if (c >= end) {
        // The gap joins the span, so stale bytes in it must become 0.
        std::memset(coverage + end, 0, c - end);
        std::memcpy(coverage + c, stampRow, n);
        setRowSpan(r, first, stampEnd);
        return;
    }
    int32_t i = 0; // stamp bytes handled
    if (c < first) {
        // Only the part left of the span is copied. A 5-byte stamp at 8 against span 10 to 15
        // copies 2 bytes and leaves 3 for the maximum loop; at 3 it copies all 5 and columns 8 and
        // 9 are zeroed.
        const int32_t before = std::min(stampEnd, first) - c;
        std::memcpy(coverage + c, stampRow, before);
        if (stampEnd < first)
            std::memset(coverage + stampEnd, 0, first - stampEnd);
        first = c;
        i = before;
    }
    for (; i < n && c + i < end; ++i)
        coverage[c + i] = std::max(coverage[c + i], stampRow[i]);
    if (i < n) {
        // Bytes past the old end are stale, so they are overwritten, not compared: a 5-byte stamp
        // at 12 on span 10 to 15 compares columns 12 to 14, copies 15 and 16, and moves the end to
        // 17.
        std::memcpy(coverage + c + i, stampRow + i, n - i);
        end = stampEnd;
    }
    setRowSpan(r, first, end);
}

int32_t CLinearBitmapData::rowFirst(int32_t r) const
{
    int32_t value = 0;
    std::memcpy(&value, m_storage.data() + int64_t(r) * m_rowStride, 4);
    return value;
}

int32_t CLinearBitmapData::rowEnd(int32_t r) const
{
    int32_t value = 0;
    std::memcpy(&value, m_storage.data() + int64_t(r) * m_rowStride + 4, 4);
    return value;
}

void CLinearBitmapData::setRowSpan(int32_t r, int32_t first, int32_t end)
{
    uint8_t* header = m_storage.data() + int64_t(r) * m_rowStride;
    std::memcpy(header, &first, 4);
    std::memcpy(header + 4, &end, 4);
}

} // namespace qor
