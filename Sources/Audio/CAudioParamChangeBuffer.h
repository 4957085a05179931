// CAudioParamChangeBuffer: owns what a change read from a stream points to (CAudioParamChange::read):
// its values (16 in place) and the items its ids name. A buffer reused for several reads keeps
// numbering its items on; the caller keeps it alive while the change is used.
#pragma once

#include "CAudioParamData.h"
#include "CInlineArray.h"

namespace qor {

class CAudioParamChangeBuffer {
public:
    CAudioParamChangeBuffer() = default;
    CAudioParamChangeBuffer(const CAudioParamChangeBuffer&) = delete;
    CAudioParamChangeBuffer& operator=(const CAudioParamChangeBuffer&) = delete;

    CAudioParamData items;
    CInlineArray<double, 16> values;
};

} // namespace qor
