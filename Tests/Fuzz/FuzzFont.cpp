// Fonts (CFont::read), an image set of glyphs by character code with three metrics: the input is a
// font file. As for image sets: read alike both ways, every glyph drawn, written and read back.
#include "FuzzSkin.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    qor::fuzz::SkinCanvas canvas;
    qor::fuzz::fuzzImageSet<qor::CFont>(data, size, canvas);
    return 0;
}
