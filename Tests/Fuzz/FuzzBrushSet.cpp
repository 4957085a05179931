// Brush sets (CBrushSet::read), the round brushes of the editor's strokes: the input is a brush set
// file. The set reads alike from memory (coverage borrowed in place) and from a stream of unknown
// size (copied); every brush strokes a polyline over the canvas and past its edges; what the set
// writes reads back and writes the same bytes again.
#include "FuzzSkin.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace qor;
    CBrushSet set;
    CBrushSet fromUnsized;
    if (!fuzz::readAlike(
            data, size, set, fromUnsized, [](CBrushSet& into, CInputStream& in) { return into.read(in); },
            fuzz::formOfBrushes))
        return 0;
    fuzz::SkinCanvas canvas;
    for (int i = 0; i < set.brushes.count(); ++i)
        canvas.stroke(set.brushes[i]);
    set.nearestBrush(3.0);

    const fuzz::Bytes first = fuzz::written(set);
    CMemoryReader again(first.data(), static_cast<int32_t>(first.size()));
    CBrushSet back;
    fuzz::check(fuzz::succeeded(back.read(again)), "a written brush set reads back");
    fuzz::check(fuzz::written(back) == first, "a brush set writes the same bytes twice");
    return 0;
}
