/*
 * Picks one variant from a list of scales and moves past the byte blocks of variants. On success
 * both functions leave the stream just behind what they read, so the caller can go on with the
 * next field.
 */
#include "SkinVariants.h"

#include "Core/CErrorTrace.h"
#include "Core/CInputStream.h"
#include "Core/UiScale.h"

#include <cmath>

namespace qor {

namespace {

const char kNegativeVariantCount[] = "@qorstr_SkinVariants_select_VariantCount Variant count %1 is negative.";
const char kNegativeBlockSize[] = "@qorstr_SkinVariants_pass_BlockSize Block size %1 is negative.";

// Distances at or beyond this select nothing.
constexpr double kNoDistance = 99999.0;

} // namespace

CErrorTrace* selectNearestScale(CInputStream& stream, int32_t count, int32_t& selected)
{
    selected = -1;
    if (count < 0)
        return appendError(nullptr, QOR_HERE, g_emptyString, CString(kNegativeVariantCount), CString::fromInt(count));
    double best = kNoDistance;
    // Even an exact match does not end the loop, because the remaining scales must still be read
    // off the stream.
    for (int32_t i = 0; i < count; ++i) {
        double scale = 0.0;
        if (CErrorTrace* chain = stream.readDouble(scale)) {
            // Drops a choice made from the earlier scales.
            selected = -1;
            return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
        }
        const double distance = std::fabs(scale - uiScale);
        // At uiScale 1.5 the scales 1, 2 and 3 lie 0.5, 0.5 and 1.5 away, so index 0 stays.
        if (distance < best) {
            best = distance;
            selected = i;
        }
    }
    return nullptr;
}

CErrorTrace* passSizedBlock(CInputStream& stream, int32_t& size)
{
    if (CErrorTrace* chain = stream.readInt32(size))
        return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
    if (size < 0)
        return appendError(nullptr, QOR_HERE, g_emptyString, CString(kNegativeBlockSize), CString::fromInt(size));
    if (CErrorTrace* chain = stream.consume(size))
        return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
    return nullptr;
}

} // namespace qor
