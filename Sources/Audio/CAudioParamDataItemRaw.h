// CAudioParamDataItemRaw: a raw item of a raw parameter (type 2): a byte string, 32 bytes in place
// and a heap block beyond.
#pragma once

#include "CAudioParamDataItem.h"

#include "Core/CByteBuffer.h"

namespace qor {

class CAudioParamDataItemRaw : public CAudioParamDataItem {
public:
    CAudioParamDataItemRaw() = default;
    explicit CAudioParamDataItemRaw(const CByteBuffer& value) : bytes(value) {}

    CAudioParamDataItem* clone() const override;
    [[nodiscard]] CErrorTrace* write(COutputStream& stream) const override;
    // A negative count, or one beyond the bytes left in a stream of known size, is refused before
    // anything is allocated.
    [[nodiscard]] CErrorTrace* read(CInputStream& stream) override;
    int32_t getType() const override { return kTypeRaw; }

    CByteBuffer bytes;
};

} // namespace qor
