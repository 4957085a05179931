// The stored bank list (CAudioPresetBankList, the "shared-banks" value the preset manager and the
// preset selector read): the input is a list's content, read, saved as the manager stores it and
// read again: the same banks, and the same bytes when saved twice. A bank is made only as its
// bytes are read, whatever the count (never more banks than the bytes hold), and a bank that does
// not read whole is never kept. The same bytes from a stream that cannot tell its size (read no
// further than the list's bound, far beyond any input here) give the same banks and the same outcome.
// The same bytes are also taken as a stored file that did not read (CAudioPresetBankList::salvage):
// what still inflates stays within the length the block announces, and reads as a list does.
#include "FuzzSupport.h"

#include "Audio/CAudioPresetBankList.h"

#include "Core/CInputStream.h"

namespace {

qor::fuzz::Bytes savedList(const qor::COwnedPtrArray<qor::CAudioPresetBank>& banks)
{
    qor::CByteBuffer content;
    qor::fuzz::check(qor::fuzz::succeeded(qor::CAudioPresetBankList::write(banks, content)), "a list writes");
    return qor::fuzz::Bytes(content.data(), content.data() + content.size());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace qor;
    CByteBuffer bytes;
    bytes.assign(data, static_cast<int>(size));
    COwnedPtrArray<CAudioPresetBank> banks;
    const bool whole = fuzz::succeeded(CAudioPresetBankList::read(bytes, banks));
    {
        streamtest::UnsizedInput unsized(fuzz::Bytes(data, data + size));
        COwnedPtrArray<CAudioPresetBank> fromUnsized;
        const bool unsizedWhole = fuzz::succeeded(CAudioPresetBankList::read(unsized, fromUnsized));
        fuzz::check(unsizedWhole == whole, "a list reads alike whether or not its stream knows its size");
        fuzz::check(fromUnsized.count() == banks.count(), "both reads keep the same banks");
        if (banks.count() > 0)
            fuzz::check(savedList(fromUnsized) == savedList(banks), "both reads give the same banks");
    }
    if (!whole) {
        fuzz::check(static_cast<size_t>(banks.count()) * 8 <= size, "no more banks made than the bytes hold");
    } else {
        const fuzz::Bytes first = savedList(banks);
        CByteBuffer again;
        again.assign(first.data(), static_cast<int>(first.size()));
        COwnedPtrArray<CAudioPresetBank> back;
        fuzz::check(fuzz::succeeded(CAudioPresetBankList::read(again, back)), "a saved list reads back");
        fuzz::check(back.count() == banks.count(), "a list keeps its banks through a save");
        fuzz::check(savedList(back) == first, "a list saves to the same bytes twice");
    }
    // Whatever read whole is whole: saved, it reads back.
    if (banks.count() > 0) {
        const fuzz::Bytes whole = savedList(banks);
        CByteBuffer again;
        again.assign(whole.data(), static_cast<int>(whole.size()));
        COwnedPtrArray<CAudioPresetBank> back;
        fuzz::check(fuzz::succeeded(CAudioPresetBankList::read(again, back)), "the banks read whole read back");
    }

    CByteBuffer salvaged;
    CAudioPresetBankList::salvage(bytes, salvaged);
    if (!salvaged.isEmpty()) {
        fuzz::check(size >= 12, "only a block's header salvages");
        const uint32_t announced =
            uint32_t(data[4]) | uint32_t(data[5]) << 8 | uint32_t(data[6]) << 16 | uint32_t(data[7]) << 24;
        fuzz::check(static_cast<uint32_t>(salvaged.size()) <= announced, "no more than the block announces");
        COwnedPtrArray<CAudioPresetBank> fromSalvage;
        delete CAudioPresetBankList::read(salvaged, fromSalvage);
    }
    return 0;
}
