// The stored bank list as the preset list reads it (CAudioPresetBankList::read) and the texts it
// shows from what it read. Input: one flag byte (bit 0 "is-show-banks", bit 1 the routing check,
// bit 2 mid/side available, bit 3 sidechain available), then the bank list's content. The content
// is read from memory and from a stream that does not know its size; both reads must agree. A
// list read must write back to bytes that read to the same list. Every list then shows one item
// per bank or preset, and no shown name holds a "[" that could open a tag.
#include "FuzzSupport.h"

#include "UI/Presets/CDynListPresets.h"

#include "Audio/CAudioPresetBankList.h"

#include "Core/CObjectClass.h"

#include <cstdint>

namespace qor::fuzz {
namespace {

constexpr unsigned kZeroWidthSpace = 0x200B;

Bytes savedList(const COwnedPtrArray<CAudioPresetBank>& banks)
{
    CMemoryWriteBuffer out;
    check(succeeded(out.writeInt32(banks.count())), "a bank count can be written");
    for (int i = 0; i < banks.count(); ++i)
        check(succeeded(banks.at(i)->save(out)), "a bank read can be saved");
    return takeBytes(out);
}

bool readList(const uint8_t* data, size_t size, COwnedPtrArray<CAudioPresetBank>& banks)
{
    streamtest::UnsizedInput unsized(Bytes(data, data + size));
    COwnedPtrArray<CAudioPresetBank> fromUnsized;
    const bool readUnsized = succeeded(CAudioPresetBankList::read(unsized, fromUnsized));
    CMemoryReader in(data, static_cast<int32_t>(size));
    const bool readSized = succeeded(CAudioPresetBankList::read(in, banks));
    check(readSized == readUnsized, "a bank list reads alike whether or not its stream knows its size");
    if (readSized)
        check(savedList(banks) == savedList(fromUnsized), "both reads give the same bank list");
    return readSized;
}

// No "[" of a shown name is followed by anything but the zero-width space.
bool inert(const CString& text)
{
    for (int i = 0; i < text.length(); ++i) {
        if (text.charAt(i) == '[' && (i + 1 >= text.length() || text.charAt(i + 1) != kZeroWidthSpace))
            return false;
    }
    return true;
}

} // namespace
} // namespace qor::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace qor;
    using namespace qor::fuzz;
    if (size < 1)
        return 0;
    const uint8_t flags = data[0];
    static CObjectClass record;
    static const bool registered = [] {
        CDynListPresets::registerHandlers(&record);
        return true;
    }();
    (void)registered;
    auto* list = static_cast<CDynListPresets*>(CDynListPresets::create(&record));
    if (readList(data + 1, size - 1, list->banks)) {
        const Bytes first = savedList(list->banks);
        CMemoryReader again(first.data(), static_cast<int32_t>(first.size()));
        COwnedPtrArray<CAudioPresetBank> back;
        check(succeeded(CAudioPresetBankList::read(again, back)), "a saved bank list reads back");
        check(savedList(back) == first, "a bank list saves to the same bytes twice");
    }
    list->isShowBanks = (flags & 1) != 0;
    list->isCheckRoutingCompatibility = (flags & 2) != 0;
    list->isMidSide = (flags & 4) != 0;
    list->isSidechain = (flags & 8) != 0;

    CStringArray items;
    list->getItems(0, items, false);
    const int banks = list->banks.count();
    if (list->isShowBanks) {
        check(items.count() == 2 + banks, "list 0 holds the two registry banks and every stored bank");
        for (int i = 0; i < items.count(); ++i)
            check(inert(items[i]), "a shown bank name opens no tag");
        for (int k = 0; k < banks; ++k) {
            const int32_t listId = 3 + k;
            list->getItems(listId, items, false);
            check(items.count() == list->banks.at(k)->count(), "a bank's list holds one item per preset");
            for (int i = 0; i < items.count(); ++i)
                check(inert(items[i]), "a shown preset name opens no tag");
        }
        list->getItems(3 + banks, items, false);
        check(items.count() == 1 && list->isItemDisabled(3 + banks, 0), "a list past the banks is one disabled item");
    } else {
        check(items.count() == (banks > 0 ? list->banks.at(0)->count() : 0), "list 0 is the first bank's presets");
        for (int i = 0; i < items.count(); ++i)
            check(inert(items[i]), "a shown preset name opens no tag");
    }
    CObject::destroyTree(list);
    return 0;
}
