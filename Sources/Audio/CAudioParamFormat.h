// CAudioParamFormat: the shape of a parameter's values. Two value sets exchange values only when
// all five fields are equal; a redefinition of a parameter raises the version, so values made for
// an earlier definition no longer match anything.
#pragma once

#include <cstdint>

namespace qor {

struct CAudioParamFormat {
    static constexpr int32_t kFloat = 0;  // the values are the doubles themselves
    static constexpr int32_t kString = 1; // each element holds the id of a string item
    static constexpr int32_t kRaw = 2;    // each element holds the id of a raw item

    int32_t elementSize = 0; // values (components) per element; 1 for string and raw data
    int32_t dataType = kFloat;
    bool isSingleGroup = false;
    bool isSingleElement = false;
    int32_t version = 0; // definition version

    // String and raw data: the values are item ids.
    bool holdsItems() const { return dataType != kFloat; }

    bool operator==(const CAudioParamFormat& other) const
    {
        return elementSize == other.elementSize && dataType == other.dataType && isSingleGroup == other.isSingleGroup &&
               isSingleElement == other.isSingleElement && version == other.version;
    }
    bool operator!=(const CAudioParamFormat& other) const { return !(*this == other); }
};

} // namespace qor
