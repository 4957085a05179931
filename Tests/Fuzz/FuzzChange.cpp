// Parameter changes (CAudioParamChange::read), as link messages and the undo records carry them.
// A change read must be well formed with finite values, write and read back as the same change,
// and apply to a storage of its format without trouble.
#include "FuzzSupport.h"

#include "Audio/CAudioParamChange.h"
#include "Audio/CAudioParamChangeBuffer.h"
#include "Audio/CAudioParamStorage.h"

#include "Core/CMemoryReader.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace qor;
    CMemoryReader in(data, static_cast<int32_t>(size));
    CAudioParamChangeBuffer buffer;
    CAudioParamChange change;
    if (!fuzz::succeeded(change.read(in, buffer)))
        return 0;
    fuzz::check(change.isWellFormed(), "a change read is well formed");
    fuzz::check(change.hasFiniteValues(), "a change read holds finite values");

    CMemoryWriteBuffer out;
    fuzz::check(fuzz::succeeded(change.write(out)), "a change read can be written");
    const fuzz::Bytes first = fuzz::takeBytes(out);
    CMemoryReader again(first.data(), static_cast<int32_t>(first.size()));
    CAudioParamChangeBuffer backBuffer;
    CAudioParamChange back;
    fuzz::check(fuzz::succeeded(back.read(again, backBuffer)), "a change written reads back");
    fuzz::check(back.group == change.group && back.first == change.first && back.count == change.count &&
                    back.replaceRest == change.replaceRest && back.format == change.format,
                "a change reads back with its header");
    const int32_t values = change.valueCount();
    if (!change.format.holdsItems() && values > 0)
        fuzz::check(std::memcmp(back.values, change.values, sizeof(double) * static_cast<size_t>(values)) == 0,
                    "a change reads back with its values");

    // A storage defined with the change's format takes it as an ordinary change and as the
    // replacement of the whole set.
    CAudioParamStorage storage;
    storage.reset(change.format);
    storage.apply(change);
    CAudioParamChange all = change;
    all.group = CAudioParamChange::kAllGroups;
    if (all.isWellFormed())
        storage.apply(all);
    // Saved as it would be into memory, without holding it: 65,536 elements below a change far into
    // a group each write the shared text they took.
    fuzz::CountingOutput set;
    fuzz::check(fuzz::succeeded(storage.save(set, -1)), "a storage that took a change can be saved");
    return 0;
}
