// An output stream that knows its position and size (file writer, memory write buffer).
#pragma once

#include <cstdint>

#include "COutputStream.h"

namespace qor {

class CPosOutputStream : public COutputStream {
public:
    [[nodiscard]] virtual CErrorTrace* getPosition(int64_t& position) = 0;
    // Moves to an absolute position; writing there overwrites or extends the stream.
    [[nodiscard]] virtual CErrorTrace* setPosition(int64_t position) = 0;
    // Bytes in the stream.
    [[nodiscard]] virtual CErrorTrace* getSize(int64_t& size) = 0;
};

} // namespace qor
