/*
 * Loads and stores a font as a version number, the base image set and three line metrics. The
 * stream has no field tags, so read and write must keep the same order, and a new field needs a
 * new version.
 */
#include "CFont.h"

#include "Core/CErrorTrace.h"
#include "Core/CInputStream.h"
#include "Core/COutputStream.h"

namespace qor {

CErrorTrace* CFont::read(CInputStream& stream)
{
    int32_t version = 0;
    if (CErrorTrace* chain = stream.readInt32(version))
        return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
    // Returns success with only the version consumed, so the caller gets no sign that glyphs and
    // metrics were not loaded.
    if (version != 1)
        return nullptr;
    if (CErrorTrace* chain = CImageSet::read(stream))
        return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
    if (CErrorTrace* chain = stream.readInt32(ascent))
        return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
    if (CErrorTrace* chain = stream.readInt32(descent))
        return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
    if (CErrorTrace* chain = stream.readInt32(topInset))
        return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
    return nullptr;
}

CErrorTrace* CFont::write(COutputStream& stream)
{
    if (CErrorTrace* chain = stream.writeInt32(1))
        return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
    // The base part writes its own data between the font's version and the metrics, exactly where
    // read hands the stream to CImageSet::read.
    if (CErrorTrace* chain = CImageSet::write(stream))
        return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
    if (CErrorTrace* chain = stream.writeInt32(ascent))
        return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
    if (CErrorTrace* chain = stream.writeInt32(descent))
        return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
    if (CErrorTrace* chain = stream.writeInt32(topInset))
        return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
    return nullptr;
}

} // namespace qor
