#pragma once

#include <cstdint>

// The floating-point control word of the calling thread, in the encoding of the C run time's
// control-word function: 0x1F the exception masks (bit set = masked: 0x10 invalid, 0x08 division
// by zero, 0x04 overflow, 0x02 underflow, 0x01 inexact), 0x80000 the denormal-operand mask (left
// unchanged on 64-bit processors whatever the mask says), 0x300 the rounding control (0 nearest,
// 0x100 down, 0x200 up, 0x300 towards zero).
namespace qor::platform {

// Sets the bits of newWord selected by mask (mask 0: only reads) and returns the resulting word.
uint32_t controlFloatingPoint(uint32_t newWord, uint32_t mask);

} // namespace qor::platform
