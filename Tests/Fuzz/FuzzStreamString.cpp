// Stream strings (CInputStream::readString): the input is a sequence of stream strings. Every
// string read must be written back (COutputStream::writeString) as bytes that read as the same
// characters, or keys and names would change when they are saved. The writer is also checked on
// its own: each string read, and the input's bytes taken as 16-bit units and as 8-bit characters
// (zero units and lone surrogates among them), must be written at each of its processor levels as
// the stream tests' reference encoder writes them.
#include "FuzzSupport.h"

#include "Core/CMemoryReader.h"

namespace qor::fuzz {
namespace {

void roundTrip(const CString& text)
{
    CMemoryWriteBuffer out;
    check(succeeded(out.writeString(text)), "a string read can be written");
    const Bytes bytes = takeBytes(out);
    CMemoryReader again(bytes.data(), static_cast<int32_t>(bytes.size()));
    CString back;
    check(succeeded(again.readString(back)), "a string written reads back");
    check(codes(back) == codes(text), "a string read is written back unchanged");
}

void writtenAsTheReferenceWrites(const CString& text)
{
    std::u16string units;
    for (int i = 0; i < text.length(); ++i)
        units.push_back(static_cast<char16_t>(text.charAt(i)));
    const Bytes expected = streamtest::referenceStreamString(units);
    for (const int32_t level : {COutputStream::kStringLevelSse2, COutputStream::kStringLevelAvx2}) {
        if (COutputStream::setStringLevel(level) != level)
            continue;
        CMemoryWriteBuffer out;
        check(succeeded(out.writeString(text)), "a string can be written");
        check(takeBytes(out) == expected, "a string is written as the reference encoder writes it");
    }
    COutputStream::setStringLevel(COutputStream::kStringLevelAvx2);
}

} // namespace
} // namespace qor::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace qor;
    CMemoryReader in(data, static_cast<int32_t>(size));
    CString text;
    for (int i = 0; i < 64 && fuzz::succeeded(in.readString(text)); ++i) {
        fuzz::roundTrip(text);
        fuzz::writtenAsTheReferenceWrites(text);
    }
    std::u16string units(size / 2, u'\0');
    for (size_t i = 0; i < units.size(); ++i)
        units[i] = static_cast<char16_t>(data[2 * i] | data[2 * i + 1] << 8);
    fuzz::writtenAsTheReferenceWrites(streamtest::wideString(units));
    CString narrow;
    narrow.resize(static_cast<int>(size), false);
    for (size_t i = 0; i < size; ++i)
        narrow.buffer8()[i] = static_cast<char>(data[i]);
    fuzz::writtenAsTheReferenceWrites(narrow);
    return 0;
}
