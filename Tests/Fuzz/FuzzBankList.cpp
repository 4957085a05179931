// The preset manager's stored bank list (CPresetManager::parseBankList): the input is the content
// of a "shared-banks" value, an int32 bank count and that many banks. A list that reads is saved
// as the window stores it and read again: the same banks, and the same bytes when saved twice.
// A count beyond the bytes left must be refused before any bank is made.
#include "FuzzSupport.h"

#include "UI/Presets/CPresetManager.h"

#include "Core/CMemoryWriteBuffer.h"

namespace {

qor::fuzz::Bytes savedList(const qor::COwnedPtrArray<qor::CAudioPresetBank>& banks)
{
    qor::CMemoryWriteBuffer buffer;
    qor::fuzz::check(qor::fuzz::succeeded(buffer.writeInt32(banks.count())), "a count writes");
    for (int i = 0; i < banks.count(); ++i)
        qor::fuzz::check(qor::fuzz::succeeded(banks.at(i)->save(buffer)), "a bank writes");
    return qor::fuzz::takeBytes(buffer);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace qor;
    CByteBuffer bytes;
    bytes.assign(data, static_cast<int>(size));
    COwnedPtrArray<CAudioPresetBank> banks;
    if (!fuzz::succeeded(CPresetManager::parseBankList(bytes, banks))) {
        fuzz::check(static_cast<size_t>(banks.count()) * 8 <= size, "no more banks made than the bytes hold");
        return 0;
    }
    const fuzz::Bytes first = savedList(banks);
    CByteBuffer again;
    again.assign(first.data(), static_cast<int>(first.size()));
    COwnedPtrArray<CAudioPresetBank> back;
    fuzz::check(fuzz::succeeded(CPresetManager::parseBankList(again, back)), "a saved list reads back");
    fuzz::check(back.count() == banks.count(), "a list keeps its banks through a save");
    fuzz::check(savedList(back) == first, "a list saves to the same bytes twice");
    return 0;
}
