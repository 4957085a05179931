// CAudioPresetBankList: the stored list of user banks, the content of one "alst" settings value:
// an int32 bank count (below 1: no bank), then each bank in its stream form (CAudioPresetBank).
// Every reader of the stored list (the preset manager, the preset selector's list) reads it here,
// so that a damaged list shows the same banks everywhere.
//
// Threading: none; the callers own what they pass.
#pragma once

#include "CAudioPresetBank.h"

#include "Core/CByteBuffer.h"
#include "Core/COwnedPtrArray.h"

#include <cstdint>

namespace qor {

class CErrorTrace;
class CInputStream;

class CAudioPresetBankList {
public:
    // Reads a list into banks (emptied first). Each bank is made as its bytes are read; a bank that
    // fails to read (the list cut short, or a count beyond the banks it holds) is left out and its
    // chain returned: banks then holds every bank before it, each read whole. Nothing is allocated
    // from the count, so an absurd one makes no more banks than the bytes hold (8 bytes at least
    // per bank, a bank's own counts checked as CAudioPresetBank::read does).
    [[nodiscard]] static CErrorTrace* read(CInputStream& in, COwnedPtrArray<CAudioPresetBank>& banks);
    [[nodiscard]] static CErrorTrace* read(const CByteBuffer& content, COwnedPtrArray<CAudioPresetBank>& banks);
    // The content of banks: the count, then each bank.
    [[nodiscard]] static CErrorTrace* write(const COwnedPtrArray<CAudioPresetBank>& banks, CByteBuffer& content);
    // What still inflates from the bytes of a stored "alst" block that does not read whole (a file
    // cut short, or damaged inside its zlib stream): the content up to the fault, at most the length
    // the block announces. Empty when the bytes do not begin with an intact "alst" block header.
    static void salvage(const CByteBuffer& block, CByteBuffer& content);
};

} // namespace qor
