// Presets (CAudioPreset::read): the input is a preset's stream form. A preset read is saved and
// read again: it must come back with the same name and the same entries, and save to the same
// bytes (keys that changed on saving would merge or go missing).
#include "FuzzSupport.h"

#include "Audio/CAudioPreset.h"

#include "Core/CMemoryReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace qor;
    CMemoryReader in(data, static_cast<int32_t>(size));
    CAudioPreset preset;
    if (!fuzz::succeeded(preset.read(in)))
        return 0;
    preset.getRoutingFlags(false, false);

    const fuzz::Bytes first = fuzz::saved(preset);
    CMemoryReader again(first.data(), static_cast<int32_t>(first.size()));
    CAudioPreset back;
    fuzz::check(fuzz::succeeded(back.read(again)), "a saved preset reads back");
    fuzz::check(back.entries.count() == preset.entries.count(), "a preset keeps its entries through a save");
    fuzz::check(fuzz::codes(back.name) == fuzz::codes(preset.name), "a preset keeps its name through a save");
    fuzz::check(fuzz::saved(back) == first, "a preset saves to the same bytes twice");
    return 0;
}
