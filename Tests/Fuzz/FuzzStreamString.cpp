// Stream strings (CInputStream::readString): the input is a sequence of stream strings. Every
// string read must be written back (COutputStream::writeString) as bytes that read as the same
// characters, or keys and names would change when they are saved.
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

} // namespace
} // namespace qor::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace qor;
    CMemoryReader in(data, static_cast<int32_t>(size));
    CString text;
    for (int i = 0; i < 64 && fuzz::succeeded(in.readString(text)); ++i)
        fuzz::roundTrip(text);
    return 0;
}
