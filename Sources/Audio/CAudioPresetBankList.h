// CAudioPresetBankList: the stored list of user banks, the content of one "alst" settings value:
// an int32 bank count (below 1: no bank), then each bank in its stream form (CAudioPresetBank).
// Every reader of the stored list (the preset manager, the preset selector's list) reads it here,
// so that a damaged list shows the same banks everywhere.
//
// Threading: none; the callers own what they pass.
#pragma once

#include "CAudioPresetBank.h"

#include "Core/CByteBuffer.h"
#include "Core/CInputStream.h"
#include "Core/COwnedPtrArray.h"

#include <cstdint>

namespace qor {

class CErrorTrace;

class CAudioPresetBankList {
public:
    // The most bytes a list is read for from a stream that cannot tell its size (16 MiB): the most a
    // stored "alst" value may hold, so every list the product can keep is read whole. A real list is
    // far smaller: its banks are made by hand and a preset of the product takes under a kilobyte, so
    // the bound is tens of thousands of presets.
    static constexpr int64_t kMaxListBytes = kMaxStoredBlockBytes;

    // Reads a list into banks (emptied first). Each bank is made as its bytes are read; a bank that
    // fails to read (the list cut short, or a count beyond the banks it holds) is left out and its
    // chain returned: banks then holds every bank before it, each read whole. Nothing is allocated
    // from the count, so an absurd one makes no more banks than the bytes hold (8 bytes at least
    // per bank, a bank's own counts checked as CAudioPresetBank::read does). What bounds the read
    // is the stream's size or, on a stream that cannot tell it, kMaxListBytes: a bank that would
    // pass it fails as a cut one does, and a bank's preset count is weighed against the bytes the
    // bound leaves, so such a stream yields at most the banks 16 MiB hold.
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
