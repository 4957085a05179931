// Visualisation records (CAudioVizData::readTyped), as export slots and link messages carry them:
// the input is a sequence of typed frames. Every record read is written as a typed frame again,
// which must read back as a record that writes the same bytes.
#include "FuzzSupport.h"

#include "Audio/Viz/CAudioVizData.h"

#include "Core/CMemoryReader.h"

#include <memory>

namespace qor::fuzz {
namespace {

Bytes framed(const CAudioVizData& record)
{
    CMemoryWriteBuffer out;
    CMemoryWriteBuffer scratch;
    check(succeeded(record.saveTyped(out, scratch)), "a record read can be written");
    return takeBytes(out);
}

} // namespace
} // namespace qor::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace qor;
    CMemoryReader in(data, static_cast<int32_t>(size));
    for (int frame = 0; frame < 64; ++frame) {
        CAudioVizData* raw = nullptr;
        if (!fuzz::succeeded(CAudioVizData::readTyped(in, raw)))
            break;
        std::unique_ptr<CAudioVizData> record(raw);
        if (record == nullptr)
            continue;
        const fuzz::Bytes first = fuzz::framed(*record);
        CMemoryReader again(first.data(), static_cast<int32_t>(first.size()));
        CAudioVizData* back = nullptr;
        fuzz::check(fuzz::succeeded(CAudioVizData::readTyped(again, back)) && back != nullptr,
                    "a record written reads back");
        std::unique_ptr<CAudioVizData> owned(back);
        fuzz::check(back->kind == record->kind, "a record reads back as its kind");
        fuzz::check(fuzz::framed(*back) == first, "a record writes the same bytes twice");
        std::unique_ptr<CAudioVizData> copy(record->clone());
    }
    return 0;
}
