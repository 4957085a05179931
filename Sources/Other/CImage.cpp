/*
 * Loads and stores an image as a layer count followed by the layers, each of which reads and
 * writes itself. Array order is drawing order, so both loops run from the bottom layer up.
 */
#include "CImage.h"

#include "Core/CErrorTrace.h"
#include "Core/CInputStream.h"
#include "Core/COutputStream.h"

namespace qor {

CErrorTrace* CImage::read(CInputStream& stream)
{
    clear();
    int32_t count = 0;
    if (CErrorTrace* chain = stream.readInt32(count))
        return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
    // Every layer needs bytes of the stream, so a large count ends at the stream's end.
    for (int32_t i = 0; i < count; ++i) {
        // The image owns the layer before it is read, so the early return below leaks nothing.
        CImageLayer* layer = layers.adopt(new CImageLayer());
        if (CErrorTrace* chain = layer->read(stream))
            return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
    }
    return nullptr;
}

CErrorTrace* CImage::write(COutputStream& stream) const
{
    if (CErrorTrace* chain = stream.writeInt32(layers.count()))
        return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
    for (int i = 0; i < layers.count(); ++i)
        if (CErrorTrace* chain = layers[i].write(stream))
            return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
    return nullptr;
}

} // namespace qor
