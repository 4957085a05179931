// Banks (CAudioPresetBank::read): the input is a bank's stream form, read once from memory and
// once from a stream that does not know its size (as a zip stream gives it), where no count can be
// refused up front; both reads must agree. A bank read is saved and read again: it must save to
// the same bytes.
#include "FuzzSupport.h"

#include "Audio/CAudioPresetBank.h"

#include "Core/CMemoryReader.h"
#include "Core/StreamTestSupport.h"

namespace qor::fuzz {
namespace {

Bytes saved(const CAudioPresetBank& bank)
{
    CMemoryWriteBuffer out;
    check(succeeded(bank.save(out)), "a bank read can be saved");
    return takeBytes(out);
}

} // namespace
} // namespace qor::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace qor;
    streamtest::UnsizedInput unsized(fuzz::Bytes(data, data + size));
    CAudioPresetBank fromUnsized;
    const bool readUnsized = fuzz::succeeded(fromUnsized.read(unsized));
    CMemoryReader in(data, static_cast<int32_t>(size));
    CAudioPresetBank bank;
    const bool read = fuzz::succeeded(bank.read(in));
    fuzz::check(read == readUnsized, "a bank reads alike whether or not its stream knows its size");
    if (!read)
        return 0;

    const fuzz::Bytes first = fuzz::saved(bank);
    fuzz::check(fuzz::saved(fromUnsized) == first, "both reads give the same bank");
    CMemoryReader again(first.data(), static_cast<int32_t>(first.size()));
    CAudioPresetBank back;
    fuzz::check(fuzz::succeeded(back.read(again)), "a saved bank reads back");
    fuzz::check(back.count() == bank.count(), "a bank keeps its presets through a save");
    fuzz::check(fuzz::saved(back) == first, "a bank saves to the same bytes twice");
    return 0;
}
