/*
 * Reads, checks and writes one brush, and hands its images to the stroker as a CBrushRef. Reading
 * first picks one variant from the list of scales, then walks through every variant record,
 * keeping the picked one and skipping the others. The kept pixels are either borrowed from the
 * stream's memory or copied into the brush's own buffer, and coverage() hides which. Writing works
 * from the variant table instead, which reading never fills.
 */
#include "CBrush.h"

#include "SkinVariants.h"

#include "Core/CErrorTrace.h"
#include "Core/CInputStream.h"
#include "Core/COutputStream.h"

#include <string>

namespace qor {

namespace {

const char kBadSubPixelBits[] = "@qorstr_CBrush_read_SubPixelBits Brush sub-pixel bits %1 lie outside 0..8.";
const char kBadPixelBytes[] =
    "@qorstr_CBrush_read_PixelBytes Brush variant of side %1 with %2 sub-pixel bits needs %3 pixel bytes, has %4.";

// Checks the kept variant's byte count against its images.
CErrorTrace* checkKeptPixels(int32_t bits, int32_t side, int32_t byteCount)
{
    // This test has to come first, because the bits are used as a shift count below.
    if (bits < 0 || bits > CBrush::kMaxSubPixelBits)
        return appendError(nullptr, QOR_HERE, g_emptyString, CString(kBadSubPixelBits), CString::fromInt(bits));
    // side^2 x 2^16 stays below 2^63 for every int32 side.
    const int64_t needed = side < 0 ? -1 : (int64_t(side) * side) << (2 * bits);
    // With side 12 and 2 bits, 144 << 4 gives 2304 bytes; a longer block passes. A negative side
    // gives -1, which fails here and is reported as 0 bytes needed.
    if (needed < 0 || byteCount < needed)
        return appendError(nullptr, QOR_HERE, g_emptyString, CString(kBadPixelBytes), CString::fromInt(side),
                           CString::fromInt(bits), CString(std::to_string(needed < 0 ? 0 : needed).c_str()),
                           CString::fromInt(byteCount));
    return nullptr;
}

} // namespace

CBrushRef CBrush::toRef() const
{
    CBrushRef ref;
    ref.width = diameter;
    ref.subPixelBits = subPixelBits;
    ref.side = side;
    ref.originOffset = centreOffset;
    // A plain pointer into the brush's own or borrowed bytes, so the ref must not be used after
    // the brush is read again or destroyed.
    ref.stamps = coverage();
    ref.size = coverageSize();
    return ref;
}

CErrorTrace* CBrush::read(CInputStream& stream)
{
    // Everything from an earlier read is dropped first. coverage() prefers the borrowed pointer,
    // so a stale one would hide newly copied pixels.
    pixels.release();
    borrowedPixels = nullptr;
    borrowedSize = 0;
    side = 0;
    centreOffset = 0.0;
    diameter = 0.0;
    subPixelBits = 0;

    int32_t variantCount = 0;
    // No index equals -1, so while it stands the loop below skips every variant and the brush
    // stays without pixels.
    int32_t chosen = -1;
    if (CErrorTrace* chain = stream.readDouble(diameter))
        return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
    if (CErrorTrace* chain = stream.readInt32(subPixelBits))
        return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
    if (CErrorTrace* chain = stream.readInt32(variantCount))
        return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
    if (CErrorTrace* chain = selectNearestScale(stream, variantCount, chosen))
        return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);

    // The loop goes on after the chosen variant, because the stream must end up just past this
    // record, where the next brush of a set begins.
    for (int32_t i = 0; i < variantCount; ++i) {
        int32_t variantSide = 0;
        double variantOffset = 0.0;
        if (CErrorTrace* chain = stream.readInt32(variantSide))
            return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
        if (CErrorTrace* chain = stream.readDouble(variantOffset))
            return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
        if (i != chosen) {
            int32_t skipped = 0;
            if (CErrorTrace* chain = passSizedBlock(stream, skipped))
                return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
            continue;
        }
        // Taken before the block is passed, so it points at the block's int32 byte count. Null
        // means that the stream has no memory to borrow from, and the bytes are copied.
        const uint8_t* place = stream.getDataPointer();
        int32_t byteCount = 0;
        CErrorTrace* chain = place != nullptr ? passSizedBlock(stream, byteCount) : stream.readByteBuffer(pixels);
        if (chain == nullptr)
            chain = checkKeptPixels(subPixelBits, variantSide, place != nullptr ? byteCount : pixels.size());
        if (chain != nullptr) {
            pixels.release();
            return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
        }
        if (place != nullptr) {
            // Only now are the bytes known to be there, and enough of them.
            borrowedPixels = place + 4;
            // Borrowed bytes are not freed by the brush; the stream's memory must outlive their
            // use.
            borrowedSize = byteCount;
        }
        // Set only after the check has passed, so a rejected variant leaves side at 0.
        side = variantSide;
        centreOffset = variantOffset;
    }
    return nullptr;
}

CErrorTrace* CBrush::write(COutputStream& stream) const
{
    if (CErrorTrace* chain = stream.writeDouble(diameter))
        return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
    if (CErrorTrace* chain = stream.writeInt32(subPixelBits))
        return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
    if (CErrorTrace* chain = writeScales(stream, variants))
        return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
    // Records must come in the same order as the scales written before them, since read matches
    // the two by index.
    for (const auto& entry : variants) {
        if (CErrorTrace* chain = stream.writeInt32(entry.value.side))
            return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
        if (CErrorTrace* chain = stream.writeDouble(entry.value.centreOffset))
            return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
        if (CErrorTrace* chain = stream.writeByteBuffer(entry.value.pixels))
            return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
    }
    return nullptr;
}

} // namespace qor
