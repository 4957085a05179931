// Image sets (CImageSet::read), the skin's numbered images with named ranges: the input is an
// image set file. The set reads alike from memory and from a stream of unknown size, its layers
// are drawn, and what it writes reads back and writes the same bytes again.
#include "FuzzSkin.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    qor::fuzz::SkinCanvas canvas;
    qor::fuzz::fuzzImageSet<qor::CImageSet>(data, size, canvas);
    return 0;
}
