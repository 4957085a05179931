// Image layers (CImageLayer::read), the run-length pixel blocks of the skin's images and glyphs:
// the input is a layer's stream form. The layer reads alike from memory (its block borrowed in
// place) and from a stream of unknown size (copied), and what it keeps is drawn. The same bytes,
// taken as rows of blue, green, red and alpha pixels, go through the encoder: the block it makes
// reads back unchanged as the variant of the UI scale, so the reader accepts all the encoder writes,
// and it is opaque exactly when every pixel is.
#include "FuzzSkin.h"

#include <algorithm>

namespace qor::fuzz {
namespace {

void encodeAndReadBack(const uint8_t* data, size_t size)
{
    if (size == 0)
        return;
    const int32_t width = 1 + data[0] % 48;
    const int32_t height = static_cast<int32_t>(std::min<size_t>(size / (4 * size_t(width)), 64));
    const int32_t bytesPerPixel = size % 3 == 0 ? 1 : (size % 3 == 1 ? 2 : 4);
    CImageLayer encoded;
    encoded.encode(1.0, 3, data, width, height, 32, -1, 2, 0, 0, 9.5, bytesPerPixel, true);
    const CByteBuffer& block = encoded.variants.find(1.0)->value.block;
    check(CImageLayer::isValidBlock(block.data(), block.size(), width, height, bytesPerPixel),
          "the encoder writes well-formed blocks");
    bool everyPixelOpaque = height > 0;
    for (int64_t i = 0; i < int64_t(width) * height; ++i)
        everyPixelOpaque = everyPixelOpaque && data[4 * i + 3] >= 249;
    check(CImageLayer::isOpaqueBlock(block.data(), block.size(), width, height, bytesPerPixel) == everyPixelOpaque,
          "a block is opaque exactly when every pixel encoded is");

    const Bytes stream = written(encoded);
    CMemoryReader in(stream.data(), static_cast<int32_t>(stream.size()));
    CImageLayer back;
    check(succeeded(back.read(in)), "an encoded layer reads back");
    check(back.blockSize() == block.size() && std::memcmp(back.block(), block.data(), size_t(block.size())) == 0,
          "an encoded block reads back unchanged");
}

Bytes formOfLayer(const CImageLayer& layer)
{
    Bytes out;
    putLayer(out, layer);
    return out;
}

} // namespace
} // namespace qor::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace qor;
    fuzz::encodeAndReadBack(data, size);

    CImageLayer layer;
    CImageLayer fromUnsized;
    if (!fuzz::readAlike(
            data, size, layer, fromUnsized, [](CImageLayer& into, CInputStream& in) { return into.read(in); },
            fuzz::formOfLayer))
        return 0;
    fuzz::check(!layer.hasPixels() || CImageLayer::isValidBlock(layer.block(), layer.blockSize(), layer.geometry.width,
                                                                layer.geometry.height, layer.bytesPerPixel),
                "a layer keeps a well-formed block or none");
    fuzz::check(!layer.isOpaque() || layer.hasPixels(), "only a layer with pixels is opaque");
    fuzz::SkinCanvas canvas;
    canvas.draw(layer);
    return 0;
}
