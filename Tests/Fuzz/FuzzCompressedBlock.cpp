// Compressed blocks (CInputStream::readCompressedData): the input is a block; the tag it is read
// with is its own first four bytes, so the fuzzer reaches the header checks and the inflater
// without having to guess a tag. A record read is written again and must read back the same.
#include "FuzzSupport.h"

#include "Core/CInputStream.h"
#include "Core/CMemoryReader.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace qor;
    uint32_t tag = 0;
    if (size >= 4)
        tag = static_cast<uint32_t>(data[0]) | static_cast<uint32_t>(data[1]) << 8 |
              static_cast<uint32_t>(data[2]) << 16 | static_cast<uint32_t>(data[3]) << 24;
    CMemoryReader in(data, static_cast<int32_t>(size));
    CByteBuffer record;
    if (!fuzz::succeeded(in.readCompressedData(record, tag)))
        return 0;

    CMemoryWriteBuffer out;
    fuzz::check(fuzz::succeeded(out.writeCompressedData(record, tag)), "a record read can be written");
    const fuzz::Bytes block = fuzz::takeBytes(out);
    CMemoryReader again(block.data(), static_cast<int32_t>(block.size()));
    CByteBuffer back;
    fuzz::check(fuzz::succeeded(again.readCompressedData(back, tag)), "a block written reads back");
    fuzz::check(back.size() == record.size() &&
                    (record.size() == 0 || std::memcmp(back.data(), record.data(), record.size()) == 0),
                "a block reads back as the record written");
    return 0;
}
