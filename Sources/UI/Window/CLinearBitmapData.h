// CLinearBitmapData: the coverage buffer of a bitmap's brush strokes (CLinearBitmap::strokePolyline),
// one per bitmap, made at its first stroke and kept for the later ones.
//
// The buffer has a margin of 8 pixels on every side of the bitmap, so that stamps overlapping the
// clip edge fit: buffer row r and buffer column c stand for bitmap row r - 8 and column c - 8. It
// holds rows + 16 rows of rowStride = columns + 24 bytes, columns and rows being the powers of two
// above the bitmap's width and height (the bit length of the value, taken as 1 for 0). Each row is
// two int32 values (read and written bytewise: a row need not be 4-byte aligned), the first
// covered column and one past the last (first -1: nothing covered), then one coverage byte (0 to
// 255) per buffer column. A pixel's coverage is the largest coverage that any stamp of the stroke
// gave it.
//
// Stroke positions are fixed point with 22 fraction bits (in 64 bits, so bitmaps wider than 511
// pixels work too); the sub-pixel phase of a position selects one of the brush's pre-shifted stamps.
//
// Threading: used by its bitmap's thread only.
#pragma once

#include "Other/CDrawSources.h"
#include "CIntRect.h"

#include "Core/CByteBuffer.h"
#include "Core/CCheckedObject.h"

#include <cstdint>

namespace qor {

class CLinearBitmapData : public CCheckedObject {
public:
    static constexpr int kMargin = 8;
    static constexpr int kFractionBits = 22;

    CLinearBitmapData() = default;
    CLinearBitmapData(const CLinearBitmapData&) = delete;
    CLinearBitmapData& operator=(const CLinearBitmapData&) = delete;

    // Sizes the buffer for a bitmap of width x height: the storage is made anew (its contents not
    // kept) when the column bits or the row bits differ from the stored ones, else kept as it is.
    void fitBitmap(int32_t width, int32_t height);
    // Takes the brush's stamps and step, the clip bounds of stamp positions for the clip rectangle
    // (a rectangle of the bitmap), and marks every row empty. The brush must be valid (isUsable).
    void beginStroke(const CBrushRef& brush, const CIntRect& clip);
    // Lays the stamps of one segment, its ends in buffer coordinates (bitmap coordinates plus the
    // margin, minus the brush's origin offset): the segment is clipped to the bounds; k stamps a
    // step apart from the start, then one at the end. A segment with a non-finite end, or wholly
    // outside the bounds, lays nothing.
    void strokeSegment(double x0, double y0, double x1, double y1);

    // Whether a brush's record is complete: 0 to 8 sub-pixel bits, a side of at least 1 and data
    // for every stamp.
    static bool isUsable(const CBrushRef& brush);

    int32_t columns() const { return m_columns; }
    int32_t rows() const { return m_rows; }
    int32_t rowStride() const { return m_rowStride; }
    int32_t storageSize() const { return m_storage.size(); }
    // How many times the storage was made.
    int32_t storageGenerations() const { return m_generations; }
    // Buffer row r (0 to rows + 15): its covered span and its coverage bytes (indexed by buffer
    // column).
    int32_t rowFirst(int32_t r) const;
    int32_t rowEnd(int32_t r) const;
    const uint8_t* rowCoverage(int32_t r) const { return m_storage.data() + int64_t(r) * m_rowStride + 8; }

private:
    // Merges the stamp of the fixed-point position (a, b) into its rows.
    void layStamp(int64_t a, int64_t b);
    // Merges one stamp row of n bytes into buffer row r at column c, keeping the covered span.
    void mergeRow(int32_t r, int32_t c, const uint8_t* stampRow);
    // The row's two int32 values (rows need not be 4-byte aligned: the stride may be 26).
    void setRowSpan(int32_t r, int32_t first, int32_t end);

    double m_left = 0.0;
    double m_top = 0.0;
    double m_right = 0.0;
    double m_bottom = 0.0;
    const uint8_t* m_stamps = nullptr;
    double m_step = 0.0;
    int32_t m_side = 0;
    int32_t m_area = 0;
    int32_t m_subPixelBits = 0;
    int32_t m_phaseMask = 0;
    int32_t m_phaseShift = 0;
    int32_t m_columnBits = 0;
    int32_t m_columns = 0;
    int32_t m_rowBits = 0;
    int32_t m_rows = 0;
    CByteBuffer m_storage;
    int32_t m_rowStride = 0;
    int32_t m_generations = 0;
};

} // namespace qor
