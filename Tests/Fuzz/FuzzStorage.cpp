// Stored value sets (CAudioParamStorage::load), as presets and host chunks carry them. The first
// input byte picks the format the set is read with (element size 1 to 4 for float data, 1 for
// string and raw data); the rest is the set. A set read is saved and read again into a fresh
// storage: it must save to the same bytes.
#include "FuzzSupport.h"

#include "Audio/CAudioParamStorage.h"

#include "Core/CMemoryReader.h"

namespace qor::fuzz {
namespace {

Bytes savedSet(const CAudioParamStorage& storage)
{
    CMemoryWriteBuffer out;
    check(succeeded(storage.save(out, -1)), "a set read can be saved");
    return takeBytes(out);
}

} // namespace
} // namespace qor::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace qor;
    if (size < 1)
        return 0;
    CAudioParamFormat format;
    format.dataType = (data[0] >> 2) % 3;
    format.elementSize = format.dataType == CAudioParamFormat::kFloat ? 1 + (data[0] & 3) : 1;
    format.version = 1;
    CAudioParamStorage storage;
    storage.reset(format);
    CMemoryReader in(data + 1, static_cast<int32_t>(size - 1));
    if (!fuzz::succeeded(storage.load(in)))
        return 0;
    for (int32_t g = 0; g < storage.groupCount(); ++g) {
        for (int32_t e = 0; e < storage.elementCount(g); ++e)
            fuzz::check(storage.readElement(g, e) != nullptr, "every element a group holds reads");
    }

    const fuzz::Bytes first = fuzz::savedSet(storage);
    CAudioParamStorage back;
    back.reset(format);
    CMemoryReader again(first.data(), static_cast<int32_t>(first.size()));
    fuzz::check(fuzz::succeeded(back.load(again)), "a saved set reads back");
    fuzz::check(fuzz::savedSet(back) == first, "a set saves to the same bytes twice");
    return 0;
}
