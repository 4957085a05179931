// Palettes (CPalette::read), a colour scheme's named colours and ramps: the input is a palette
// file. The palette reads alike from memory (colour tables borrowed in place) and from a stream of
// unknown size (copied); every colour and every ramp is looked up, ramps at their ends, inside and
// outside; what it writes reads back and writes the same bytes again.
#include "FuzzSkin.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace qor;
    CPalette palette;
    CPalette fromUnsized;
    if (!fuzz::readAlike(
            data, size, palette, fromUnsized, [](CPalette& into, CInputStream& in) { return into.read(in); },
            fuzz::formOfPalette))
        return 0;
    fuzz::SkinCanvas canvas;
    for (const auto& entry : palette.colors)
        canvas.bitmap.fillRect(CIntRect{1, 1, 4, 4}, CColor::refOf(palette.findColor(entry.key, 0.0)), 100, 0.5);
    for (const auto& entry : palette.ramps)
        for (double position : {-0.01, 0.0, 0.5, 1.0, 1e300})
            fuzz::check(palette.findColor(entry.key, position) != nullptr, "a ramp's lookup gives a colour");

    const fuzz::Bytes first = fuzz::written(palette);
    CMemoryReader again(first.data(), static_cast<int32_t>(first.size()));
    CPalette back;
    fuzz::check(fuzz::succeeded(back.read(again)), "a written palette reads back");
    fuzz::check(fuzz::written(back) == first, "a palette writes the same bytes twice");
    return 0;
}
