// Parameter info sets (CAudioParamInfo::load), the definition data that travels with parameters.
// The product has started, and the shared tree holds one converter of each class, named by its
// class ("real", "gain", "freq", ...), for the set's converter names to resolve. The set is read
// once from memory and once from a stream that does not know its size (counts are then bounded
// only by the 16 MiB rule); both reads must agree. A set read saves and reads back to the same
// bytes, and its converters turn its default values into texts and back.
#include "FuzzProduct.h"

#include "Audio/CAudioParamInfo.h"
#include "Audio/Converters/CAudioParamConverter.h"

#include "Core/CMemoryReader.h"

namespace qor::fuzz {
namespace {

void addConverters()
{
    const char* const kinds[] = {"bw", "enum", "freq", "gain", "percent", "preset", "real", "text", "time"};
    CObject* shared = CObject::sharedObject();
    CAttrMap arguments;
    arguments[CString("scale")].setInt(1); // the time converter's unit: seconds
    for (const char* kind : kinds) {
        CString tag("audio:cvt-");
        tag.appendC(kind);
        CObject* made = nullptr;
        check(succeeded(shared->createChild(made, tag, CString(kind), false, nullptr, &arguments)),
              "a converter is made in the shared tree");
    }
}

// Every default value through its element's converter: to a text in each style and back.
void convertDefaults(const CAudioParamInfo& info)
{
    const int32_t size = info.format.elementSize;
    for (int r = 0; r < info.defaultRows.count(); ++r) {
        const CAudioParamValueRow& row = *info.defaultRows.at(r);
        for (int32_t i = 0; i < row.count(); ++i) {
            const int32_t element = size > 0 ? i % size : 0;
            if (element >= info.converters.count())
                continue;
            const auto* converter = info.converters.getAs<CAudioParamConverter>(element);
            for (int32_t style = 0; style <= CAudioParamConverter::styleHost; ++style) {
                const CString text = converter->valueToText(info, element, row[i], info.items, style);
                bool ok = false;
                converter->textToValue(info, element, text, &ok);
            }
            converter->valueToNormalized(info, element, row[i]);
        }
    }
}

} // namespace
} // namespace qor::fuzz

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qor::fuzz::startProduct();
    qor::fuzz::addConverters();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace qor;
    CAudioParamInfo info;
    CAudioParamInfo fromUnsized;
    if (!fuzz::readAlike(data, size, info, fromUnsized,
                         [](CAudioParamInfo& into, CInputStream& in) { return into.load(in); }) ||
        !info.isDefined)
        return 0;
    fuzz::convertDefaults(info);

    const fuzz::Bytes first = fuzz::saved(info);
    CMemoryReader again(first.data(), static_cast<int32_t>(first.size()));
    CAudioParamInfo back;
    fuzz::check(fuzz::succeeded(back.load(again)), "a saved info set reads back");
    fuzz::check(fuzz::saved(back) == first, "an info set saves to the same bytes twice");
    return 0;
}
