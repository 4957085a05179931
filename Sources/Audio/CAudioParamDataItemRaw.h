// CAudioParamDataItemRaw: a raw item of a raw parameter (type 2): a byte string, 32 bytes in place
// and a heap block beyond.
//
// The bytes never change in place (read replaces them): clones share them, so a clone costs an
// item, not a copy of the bytes. Their share count is atomic, so clones may belong to maps that
// different threads own.
#pragma once

#include "CAudioParamDataItem.h"

#include "Core/CByteBuffer.h"

#include <memory>

namespace qor {

class CAudioParamDataItemRaw : public CAudioParamDataItem {
public:
    CAudioParamDataItemRaw() = default;
    explicit CAudioParamDataItemRaw(const CByteBuffer& value);

    CAudioParamDataItem* clone() const override;
    [[nodiscard]] CErrorTrace* write(COutputStream& stream) const override;
    // A negative count, or one beyond the bytes left in a stream of known size, is refused before
    // anything is allocated.
    [[nodiscard]] CErrorTrace* read(CInputStream& stream) override;
    int32_t getType() const override { return kTypeRaw; }

    // The bytes; no bytes when none were given.
    const CByteBuffer& bytes() const;

private:
    explicit CAudioParamDataItemRaw(std::shared_ptr<const CByteBuffer> shared) : m_bytes(std::move(shared)) {}

    std::shared_ptr<const CByteBuffer> m_bytes; // null: no bytes
};

} // namespace qor
