// Shared by the fuzz targets of the skin's data sets (image layers, image sets, fonts, palettes,
// brush sets). A read from memory borrows pixel blocks and colour tables in place, a read from a
// stream of unknown size copies them: the forms below stand for what a read kept (every field and
// every byte in use), so that the two reads can be compared. The canvas is a small bitmap every
// layer and brush read is drawn into, as the editor draws them. Inputs are read at the default UI
// scale (1.0); the fuzzer reaches every variant by changing the stored scales.
#pragma once

#include "FuzzSupport.h"

#include "Other/CBrushSet.h"
#include "Other/CColor.h"
#include "Other/CFont.h"
#include "Other/CImageSet.h"
#include "Other/CPalette.h"
#include "UI/Window/CLinearBitmap.h"

#include "Core/RoundHalfAway.h"

#include <cstring>

namespace qor::fuzz {

// Appends the bytes of a value as stored (so a NaN stands for itself).
template <class T>
void put(Bytes& out, const T& value)
{
    uint8_t raw[sizeof(T)];
    std::memcpy(raw, &value, sizeof(T));
    out.insert(out.end(), raw, raw + sizeof(T));
}

inline void putBytes(Bytes& out, const uint8_t* bytes, int32_t size)
{
    put(out, size);
    if (bytes != nullptr && size > 0)
        out.insert(out.end(), bytes, bytes + size);
}

inline void putText(Bytes& out, const CString& text)
{
    const std::u16string units = codes(text);
    put(out, static_cast<int32_t>(units.size()));
    for (char16_t unit : units)
        put(out, unit);
}

inline void putLayer(Bytes& out, const CImageLayer& layer)
{
    const CImageLayerGeometry& g = layer.geometry;
    put(out, layer.slot);
    put(out, layer.bytesPerPixel);
    put(out, layer.shadeSample);
    for (int32_t field : {g.fullWidth, g.fullHeight, g.x, g.y, g.width, g.height})
        put(out, field);
    put(out, g.advance);
    putBytes(out, layer.block(), layer.blockSize());
}

// The ranges, then per entry its layer count (-1 for a null entry) and layers.
inline Bytes formOfSet(const CImageSet& set)
{
    Bytes out;
    for (const auto& entry : set.ranges) {
        putText(out, entry.key);
        put(out, entry.value.first);
        put(out, entry.value.last);
    }
    put(out, set.imageCount());
    for (int32_t number = 0; number < set.imageCount(); ++number) {
        const CImage* image = set.image(number);
        put(out, static_cast<int32_t>(image == nullptr ? -1 : image->layers.count()));
        for (int i = 0; image != nullptr && i < image->layers.count(); ++i)
            putLayer(out, image->layers[i]);
    }
    return out;
}

inline Bytes formOfSet(const CFont& font)
{
    Bytes out = formOfSet(static_cast<const CImageSet&>(font));
    for (int32_t metric : {font.ascent, font.descent, font.topInset})
        put(out, metric);
    return out;
}

inline void putColor(Bytes& out, const CColor* color)
{
    put(out, color != nullptr);
    if (color == nullptr)
        return;
    put(out, color->opacity);
    putBytes(out, color->table(), color->table() != nullptr ? CColor::kTableBytes : 0);
}

inline Bytes formOfPalette(const CPalette& palette)
{
    Bytes out;
    for (const auto& entry : palette.colors) {
        putText(out, entry.key);
        putColor(out, entry.value);
    }
    for (const auto& entry : palette.ramps) {
        putText(out, entry.key);
        put(out, entry.value);
    }
    putColor(out, palette.defaultColor);
    return out;
}

inline Bytes formOfBrushes(const CBrushSet& set)
{
    Bytes out;
    for (int i = 0; i < set.brushes.count(); ++i) {
        const CBrush& brush = set.brushes[i];
        put(out, brush.diameter);
        put(out, brush.subPixelBits);
        put(out, brush.side);
        put(out, brush.centreOffset);
        putBytes(out, brush.coverage(), brush.coverageSize());
    }
    return out;
}

// The bytes a data set (or a layer) writes; writing what was read or encoded never fails.
template <class DataSet>
Bytes written(DataSet& set)
{
    CMemoryWriteBuffer out;
    check(succeeded(set.write(out)), "a data set can be written");
    return takeBytes(out);
}

// A 40 x 40 bitmap and a colour whose ramps are grey wedges.
class SkinCanvas {
public:
    static constexpr int32_t kSide = 40;

    SkinCanvas()
    {
        uint8_t* table = grey.makeOwnTable();
        for (int32_t i = 0; i < CColor::kTableBytes; ++i)
            table[i] = static_cast<uint8_t>(i);
        check(succeeded(bitmap.resize(kSide, kSide)), "the canvas has pixels");
        bitmap.fillRect(bitmap.bounds(), grey.toRef(), 200, 1.0);
    }

    // The layer at the canvas's origin at full strength, then with its middle on the canvas's
    // middle, clipped on every side, at half strength.
    void draw(const CImageLayer& layer)
    {
        const CImageLayerRef ref = layer.toRef();
        bitmap.drawImageLayer(ref, 0, 0, bitmap.bounds(), grey.toRef(), 1.0, true);
        const int32_t x = clampToInt32(kSide / 2 - double(ref.offsetX) - ref.width / 2);
        const int32_t y = clampToInt32(kSide / 2 - double(ref.offsetY) - ref.height / 2);
        bitmap.drawImageLayer(ref, x, y, CIntRect{3, 3, kSide - 6, kSide - 6}, grey.toRef(), 0.5, false);
    }

    void draw(const CImageSet& set)
    {
        for (int32_t number = 0; number < set.imageCount(); ++number)
            for (int i = 0; set.image(number) != nullptr && i < set.image(number)->layers.count(); ++i)
                draw(set.image(number)->layers[i]);
    }

    // A stroke over the canvas and past its edges.
    void stroke(const CBrush& brush)
    {
        const double points[] = {2.0, 3.0, 37.5, 20.25, 10.0, 45.0, -4.0, 12.5};
        bitmap.strokePolyline(points, 4, 0, 0, brush.toRef(), bitmap.bounds(), grey.toRef(), 128, 0.75);
    }

    CLinearBitmap bitmap;
    CColor grey;
};

// An image set or a font (Set): read both ways and drawn; what it writes reads back and writes the
// same bytes again (layers write their variant maps, which reading leaves empty).
template <class Set>
void fuzzImageSet(const uint8_t* data, size_t size, SkinCanvas& canvas)
{
    Set set;
    Set fromUnsized;
    if (!readAlike(
            data, size, set, fromUnsized, [](Set& into, CInputStream& in) { return into.read(in); },
            [](const Set& read) { return formOfSet(read); }))
        return;
    canvas.draw(set);
    const Bytes first = written(set);
    CMemoryReader again(first.data(), static_cast<int32_t>(first.size()));
    Set back;
    check(succeeded(back.read(again)), "a written set reads back");
    check(written(back) == first, "a set writes the same bytes twice");
}

} // namespace qor::fuzz
