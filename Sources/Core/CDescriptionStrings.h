// CDescriptionStrings: the string pool of one loaded compiled object description, decoded once
// and shared by reference counting: one reference held by the reader while it runs, one by each
// template content cut from the description (CObjectContent), so the texts live as long as any
// template that refers to them.
//
// The pool's layout, from the description's first byte: int32 text count N, int32 area size A
// (the bytes from offset 8 to the end of the texts), N int32 offsets counted from offset 8, then
// the texts (UTF-8, each followed by one zero byte). The root prefix follows at 8 + A. decode
// trusts none of it: N and A must fit the bytes (4 x N <= A, 8 + A <= size), every offset must
// point into the texts and every text must end with its zero byte inside the area.
//
// Threading: the texts never change after decode; the reference count is atomic, since templates
// of one description may be instantiated in several trees on several threads.
#pragma once

#include "CCheckedObject.h"
#include "CPtrArray.h"

#include <atomic>
#include <cstdint>

namespace qor {

class CErrorTrace;
class CString;

class CDescriptionStrings : public CCheckedObject {
public:
    // Decodes the pool at the start of bytes[0, size). On success out is a new table holding one
    // reference and rootPrefix points at the root prefix (offset 8 + A). With memoryBacked the
    // bytes outlive the table (an embedded resource) and are not freed; without it the table
    // takes ownership of block (a heap block of new uint8_t[] that holds bytes) and frees it at
    // the last reference. On failure out is null, rootPrefix untouched, block freed unless
    // memoryBacked, and a new error chain names the fault and the numbers.
    [[nodiscard]] static CErrorTrace* decode(const uint8_t* bytes, int64_t size, bool memoryBacked, uint8_t* block,
                                             CDescriptionStrings*& out, const uint8_t*& rootPrefix);

    CDescriptionStrings(const CDescriptionStrings&) = delete;
    CDescriptionStrings& operator=(const CDescriptionStrings&) = delete;

    void addRef() { refCount.fetch_add(1, std::memory_order_relaxed); }
    // Drops one reference; deletes the table at the last one.
    void release();

    // Text index, or null when the index is at or beyond the count.
    const CString* text(uint32_t index) const;

    std::atomic<int32_t> refCount{1};
    int32_t count = 0;
    const uint8_t* offsets = nullptr; // the description's bytes from offset 8 on
    bool memoryBacked = true;
    CPtrArray texts; // owned CString*, text i at index i

private:
    CDescriptionStrings() = default;
    // Frees the bytes unless memoryBacked, then the texts from the last to the first.
    ~CDescriptionStrings();

    uint8_t* m_ownedBlock = nullptr;
};

} // namespace qor
