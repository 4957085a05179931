#include "CBrush.h"

#include "Core/CErrorTrace.h"
#include "Core/CInputStream.h"
#include "Core/COutputStream.h"
#include "Core/UiScale.h"

#include <cmath>
#include <string>

namespace qor {

namespace {

const char kNegativeVariantCount[] = "@qorstr_CBrush_read_VariantCount Brush variant count %1 is negative.";
const char kBadSubPixelBits[] = "@qorstr_CBrush_read_SubPixelBits Brush sub-pixel bits %1 lie outside 0..8.";
const char kBadPixelBytes[] =
    "@qorstr_CBrush_read_PixelBytes Brush variant of side %1 with %2 sub-pixel bits needs %3 pixel bytes, has %4.";

// Distances at or beyond this select nothing.
constexpr double kNoDistance = 99999.0;

// Checks the kept variant's byte count against its images.
CErrorTrace* checkKeptPixels(int32_t bits, int32_t side, int32_t byteCount)
{
    if (bits < 0 || bits > CBrush::kMaxSubPixelBits)
        return appendError(nullptr, QOR_HERE, g_emptyString, CString(kBadSubPixelBits), CString::fromInt(bits));
    // side^2 x 2^16 stays below 2^63 for every int32 side.
    const int64_t needed = side < 0 ? -1 : (int64_t(side) * side) << (2 * bits);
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
    ref.stamps = coverage();
    ref.size = coverageSize();
    return ref;
}

CErrorTrace* CBrush::read(CInputStream& stream)
{
    pixels.release();
    borrowedPixels = nullptr;
    borrowedSize = 0;
    side = 0;
    centreOffset = 0.0;
    diameter = 0.0;
    subPixelBits = 0;

    int32_t variantCount = 0;
    if (CErrorTrace* chain = stream.readDouble(diameter))
        return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
    if (CErrorTrace* chain = stream.readInt32(subPixelBits))
        return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
    if (CErrorTrace* chain = stream.readInt32(variantCount))
        return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
    if (variantCount < 0)
        return appendError(nullptr, QOR_HERE, g_emptyString, CString(kNegativeVariantCount),
                           CString::fromInt(variantCount));

    int32_t chosen = -1;
    double best = kNoDistance;
    for (int32_t i = 0; i < variantCount; ++i) {
        double scale = 0.0;
        if (CErrorTrace* chain = stream.readDouble(scale))
            return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
        const double distance = std::fabs(scale - uiScale);
        if (distance < best) {
            best = distance;
            chosen = i;
        }
    }

    for (int32_t i = 0; i < variantCount; ++i) {
        if (i != chosen) {
            int32_t skippedSide = 0;
            double skippedOffset = 0.0;
            if (CErrorTrace* chain = stream.readInt32(skippedSide))
                return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
            if (CErrorTrace* chain = stream.readDouble(skippedOffset))
                return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
            if (CErrorTrace* chain = stream.skipByteBuffer())
                return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
            continue;
        }
        int32_t keptSide = 0;
        double keptOffset = 0.0;
        if (CErrorTrace* chain = stream.readInt32(keptSide))
            return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
        if (CErrorTrace* chain = stream.readDouble(keptOffset))
            return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
        const uint8_t* place = stream.getDataPointer();
        if (place == nullptr) {
            if (CErrorTrace* chain = stream.readByteBuffer(pixels))
                return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
            if (CErrorTrace* chain = checkKeptPixels(subPixelBits, keptSide, pixels.size())) {
                pixels.release();
                return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
            }
        } else {
            int32_t byteCount = 0;
            if (CErrorTrace* chain = stream.readInt32(byteCount))
                return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
            if (CErrorTrace* chain = checkKeptPixels(subPixelBits, keptSide, byteCount))
                return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
            if (CErrorTrace* chain = stream.consume(byteCount))
                return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
            // Only now are the bytes known to be there.
            borrowedPixels = place + 4;
            borrowedSize = byteCount;
        }
        side = keptSide;
        centreOffset = keptOffset;
    }
    return nullptr;
}

CErrorTrace* CBrush::write(COutputStream& stream) const
{
    if (CErrorTrace* chain = stream.writeDouble(diameter))
        return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
    if (CErrorTrace* chain = stream.writeInt32(subPixelBits))
        return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
    if (CErrorTrace* chain = stream.writeInt32(variants.count()))
        return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
    for (const auto& entry : variants)
        if (CErrorTrace* chain = stream.writeDouble(entry.key))
            return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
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
