// CBrushSet: the skin's brushes (a brush set resource ".bs"), an ordered array addressed by
// position. Views take the brush whose diameter is nearest to the line width they want.
//
// Stream layout (little-endian): int32 version (1; any other version reads successfully as an empty
// set), int32 brush count, then the brush records (CBrush.h).
//
// Ownership: the set owns its brushes. Threading: none of its own; the shared set is read once at
// start-up and only read afterwards.
#pragma once

#include "CBrush.h"

#include "Core/CDataSet.h"
#include "Core/COwnedPtrArray.h"

namespace qor {

class CBrushSet : public CDataSet {
public:
    // "brsh" as a little-endian 32-bit value.
    static constexpr uint32_t kTypeCode = 1752396386u;

    CBrushSet() = default;

    uint32_t getTypeCode() const override { return kTypeCode; }
    // Deletes every brush, then reads the set. A brush that fails is deleted and its chain returned;
    // the brushes read before it stay.
    CErrorTrace* read(CInputStream& stream) override;
    CErrorTrace* write(COutputStream& stream) override;

    // The brush whose diameter is nearest to width (the first of equally near ones); null when the
    // set is empty.
    const CBrush* nearestBrush(double width) const;

    COwnedPtrArray<CBrush> brushes;
};

} // namespace qor
