// What the gain and the real converter share: the "decimals" attribute, an integer 0..10 (0 when
// absent), read once in init. Each converter reports a value outside that range with its own
// message, so the check only answers whether the value is usable.
#pragma once

#include "Core/CObject.h"
#include "Core/CString.h"

#include <cstdint>

namespace qor::converterdecimals {

inline constexpr const char* kAttributeName = "decimals";

// Reads "decimals" of object into decimals; false when it lies outside 0..10.
inline bool readDecimals(const CObject& object, int32_t& decimals)
{
    decimals = object.getAttrInt(CString(kAttributeName));
    return decimals >= 0 && decimals <= 10;
}

} // namespace qor::converterdecimals
