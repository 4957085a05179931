// An input stream that knows its position and size (memory, file and resource readers).
// Positions and sizes cross the interface as int64 through out-parameters; the rules of
// CInputStream apply unchanged.
#pragma once

#include <cstdint>

#include "CInputStream.h"

namespace qor {

class CPosInputStream : public CInputStream {
public:
    // Bytes from the start to the current position.
    [[nodiscard]] virtual CErrorTrace* getPosition(int64_t& position) = 0;
    // Moves to an absolute position.
    [[nodiscard]] virtual CErrorTrace* setPosition(int64_t position) = 0;
    // Total size in bytes.
    [[nodiscard]] virtual CErrorTrace* getSize(int64_t& size) = 0;
};

} // namespace qor
