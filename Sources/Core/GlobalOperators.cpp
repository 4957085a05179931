// The global operator new and delete of the product: every object comes from the framework allocator.
// Linked as an object file (not from an archive) so that these definitions always win over the run
// time's. The allocator never returns null: an exhausted heap ends the process (see CMemPool.h), so
// neither the throwing nor the nothrow forms ever report failure.
#include "Core/CMemPool.h"

#include <cstddef>
#include <cstdint>
#include <new>

namespace {

constexpr size_t kNaturalAlignment = 16;

// Over-aligned objects (alignas above 16): a block with room to move the object up to its alignment;
// the block's own address is kept in the 8 bytes in front of the object.
void* allocAligned(size_t bytes, std::align_val_t alignment)
{
    const size_t align = static_cast<size_t>(alignment);
    if (align <= kNaturalAlignment)
        return qor::memAlloc(bytes);
    if (bytes > SIZE_MAX - align)
        qor::platform::fatalStop("qor: out of memory, the process ends");
    // The block is 16-byte aligned, so rounding block + 8 up to align stays within align bytes.
    void* block = qor::memAlloc(bytes + align);
    const uintptr_t start = reinterpret_cast<uintptr_t>(block) + sizeof(void*);
    void** object = reinterpret_cast<void**>((start + align - 1) & ~(static_cast<uintptr_t>(align) - 1));
    object[-1] = block;
    return object;
}

void freeAligned(void* object, std::align_val_t alignment)
{
    if (object == nullptr)
        return;
    if (static_cast<size_t>(alignment) <= kNaturalAlignment) {
        qor::memFree(object);
        return;
    }
    qor::memFree(static_cast<void**>(object)[-1]);
}

} // namespace

void* operator new(size_t bytes)
{
    return qor::memAlloc(bytes);
}
void* operator new[](size_t bytes)
{
    return qor::memAlloc(bytes);
}
void* operator new(size_t bytes, const std::nothrow_t&) noexcept
{
    return qor::memAlloc(bytes);
}
void* operator new[](size_t bytes, const std::nothrow_t&) noexcept
{
    return qor::memAlloc(bytes);
}
void operator delete(void* block) noexcept
{
    qor::memFree(block);
}
void operator delete[](void* block) noexcept
{
    qor::memFree(block);
}
void operator delete(void* block, size_t) noexcept
{
    qor::memFree(block);
}
void operator delete[](void* block, size_t) noexcept
{
    qor::memFree(block);
}
void operator delete(void* block, const std::nothrow_t&) noexcept
{
    qor::memFree(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept
{
    qor::memFree(block);
}

void* operator new(size_t bytes, std::align_val_t alignment)
{
    return allocAligned(bytes, alignment);
}
void* operator new[](size_t bytes, std::align_val_t alignment)
{
    return allocAligned(bytes, alignment);
}
void* operator new(size_t bytes, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return allocAligned(bytes, alignment);
}
void* operator new[](size_t bytes, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return allocAligned(bytes, alignment);
}
void operator delete(void* block, std::align_val_t alignment) noexcept
{
    freeAligned(block, alignment);
}
void operator delete[](void* block, std::align_val_t alignment) noexcept
{
    freeAligned(block, alignment);
}
void operator delete(void* block, size_t, std::align_val_t alignment) noexcept
{
    freeAligned(block, alignment);
}
void operator delete[](void* block, size_t, std::align_val_t alignment) noexcept
{
    freeAligned(block, alignment);
}
void operator delete(void* block, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    freeAligned(block, alignment);
}
void operator delete[](void* block, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    freeAligned(block, alignment);
}
