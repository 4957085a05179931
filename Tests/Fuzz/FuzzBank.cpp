// Banks (CAudioPresetBank::read): the input is a bank's stream form, read once from memory and
// once from a stream that does not know its size (as a zip stream gives it), where no count can be
// refused up front; both reads must agree. A bank read is saved and read again: it must save to
// the same bytes.
#include "FuzzSupport.h"

#include "Audio/CAudioPresetBank.h"

#include "Core/CMemoryReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace qor;
    CAudioPresetBank bank;
    CAudioPresetBank fromUnsized;
    if (!fuzz::readAlike(data, size, bank, fromUnsized,
                         [](CAudioPresetBank& into, CInputStream& in) { return into.read(in); }))
        return 0;

    const fuzz::Bytes first = fuzz::saved(bank);
    CMemoryReader again(first.data(), static_cast<int32_t>(first.size()));
    CAudioPresetBank back;
    fuzz::check(fuzz::succeeded(back.read(again)), "a saved bank reads back");
    fuzz::check(back.count() == bank.count(), "a bank keeps its presets through a save");
    fuzz::check(fuzz::saved(back) == first, "a bank saves to the same bytes twice");
    return 0;
}
