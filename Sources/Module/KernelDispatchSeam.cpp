#include "KernelDispatchSeam.h"

// The processor dispatch lives with the kernels (Kernels/Dispatch.h). A tree whose kernels do not
// provide it yet has a single kernel level, and there is nothing to select.
#if __has_include("Kernels/Dispatch.h")
#include "Kernels/Dispatch.h"
#define QOR_HAVE_KERNEL_DISPATCH 1
#endif

namespace qor {

int32_t selectKernelDispatchLevel()
{
#if defined(QOR_HAVE_KERNEL_DISPATCH)
    return initCpuDispatchLevel();
#else
    return 0;
#endif
}

} // namespace qor
