// CAudioVizDataInfo: the Info record (kind 1): a text and a number. Nothing in the system makes or
// reads one beyond carrying it.
//
// Body: the header (CAudioVizData), text as a stream string (int32 byte count, then the UTF-8
// bytes), number (int32): 32 bytes plus the text's UTF-8 bytes. A text of more than 61440 bytes is
// refused on reading.
#pragma once

#include "CAudioVizData.h"

#include "Core/CString.h"

namespace qor {

class CAudioVizDataInfo : public CAudioVizData {
public:
    // Kind 1, an empty 8-bit text, number 0.
    CAudioVizDataInfo() : CAudioVizData(kKindInfo) {}

    CErrorTrace* save(COutputStream& out) const override;
    CErrorTrace* read(CInputStream& in) override;
    // Copies the text with its character width.
    CAudioVizData* clone() const override;

    CString text;
    int32_t number = 0;
};

} // namespace qor
