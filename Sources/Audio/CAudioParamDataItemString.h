// CAudioParamDataItemString: a string item of a string parameter (type 1). The text keeps its
// character width (8-bit or UTF-16) through clones and copies.
#pragma once

#include "CAudioParamDataItem.h"

#include "Core/CString.h"

namespace qor {

class CAudioParamDataItemString : public CAudioParamDataItem {
public:
    CAudioParamDataItemString() = default;
    explicit CAudioParamDataItemString(const CString& value) : text(value) {}

    CAudioParamDataItem* clone() const override;
    [[nodiscard]] CErrorTrace* write(COutputStream& stream) const override;
    [[nodiscard]] CErrorTrace* read(CInputStream& stream) override;
    int32_t getType() const override { return kTypeString; }

    CString text;
};

} // namespace qor
