// An input stream over bytes in memory that it does not own: the bytes must outlive the reader.
// Reading never copies more than asked and consume/setPosition never touch the bytes, so embedded
// resources are parsed in place (getDataPointer). Every count must satisfy
// 0 <= count <= size - position; a call that breaks this fails and leaves the position unchanged.
#pragma once

#include <cstdint>

#include "CPosInputStream.h"

namespace qor {

class CMemoryReader : public CPosInputStream {
public:
    // A negative size counts as 0.
    CMemoryReader(const void* data, int32_t size);

    // data + position while bytes remain, else null.
    const uint8_t* getDataPointer() override;
    [[nodiscard]] CErrorTrace* consume(int32_t count) override;
    [[nodiscard]] CErrorTrace* read(void* buffer, int32_t count) override;
    // Never fails: count is cut to the bytes left (a negative count reads nothing).
    [[nodiscard]] CErrorTrace* readStreamed(void* buffer, int32_t& count) override;
    [[nodiscard]] CErrorTrace* getPosition(int64_t& position) override;
    // 0 <= position <= size; position == size is allowed.
    [[nodiscard]] CErrorTrace* setPosition(int64_t position) override;
    [[nodiscard]] CErrorTrace* getSize(int64_t& size) override;

private:
    const uint8_t* m_data;
    int32_t m_size;
    int32_t m_position = 0;
};

} // namespace qor
