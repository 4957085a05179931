// The process heap's reallocation, beside heapAlloc and heapFree (PlatformSync.h); only the
// allocator (CMemPool) uses it.
#pragma once

#include <cstddef>

namespace qor::platform {

// Resizes a block of heapAlloc or heapRealloc (not null) to at least bytes bytes, in place where the
// heap can, keeping the first min(old, bytes) bytes. The result is aligned as the heap's own blocks
// are (16 bytes on the 64-bit systems the product runs on; callers check), or null when the system
// cannot supply it, with the old block left as it was.
void* heapRealloc(void* block, size_t bytes);

} // namespace qor::platform
