// The stream-string encoder as it stood at commit cd46b71, before 16-bit texts and the characters
// above 127 of 8-bit texts were encoded a block at a time: bench_stream runs it beside
// COutputStream::writeString, in the same run, as the anchor its figures are read against. Same
// contract and bytes as COutputStream::writeString.
#pragma once

namespace qor {

class COutputStream;
class CErrorTrace;
class CString;

namespace bench {

[[nodiscard]] CErrorTrace* writeStringBefore(COutputStream& stream, const CString& text);

} // namespace bench
} // namespace qor
