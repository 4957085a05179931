// The stream string's encoder, behind COutputStream::writeString and its level: 8-bit and 16-bit
// texts to UTF-8, looked at a block of units at a time with SSE2 (StreamStringEncoder.cpp) and, at
// the AVX2 level, sixteen units at a time (StreamStringEncoderAvx2.cpp). Every level writes the same
// bytes. The level (COutputStream::StringLevel) is chosen from the processor's CPUID source
// (ProcessorFeatures.h) when the first string is written, and chosen again after the source changes.
#pragma once

#include <cstdint>

namespace qor {

class COutputStream;
class CErrorTrace;
class CString;

// Writes text to stream as COutputStream::writeString says: the int32 byte count, then the UTF-8
// bytes up to the text's first zero character. No heap block, whatever the text's length: the text
// is encoded through an array on the stack. A failure of the stream is returned with its location.
[[nodiscard]] CErrorTrace* writeStreamString(COutputStream& stream, const CString& text);

// The characters at the start of text whose stream string is at most maxBytes bytes long: the whole
// length when the UTF-8 bytes up to the text's first zero character are within maxBytes, else the
// most whole characters within it (a surrogate pair is one character, never cut).
int streamStringLengthWithin(const CString& text, int32_t maxBytes);

// The level strings are written at.
int32_t streamStringLevel();
// Sets the level, lowered to the highest the processor runs, and returns the level set.
int32_t setStreamStringLevel(int32_t level);
// Forgets the level: the next string chooses it from the processor again. Called when the CPUID
// source changes.
void forgetStreamStringLevel();

} // namespace qor
