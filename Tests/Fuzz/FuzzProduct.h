// For the fuzz targets that read input the way the module does once it has started: the
// product's start-up (factory table, embedded resources, shared tree), run once per process from
// LLVMFuzzerInitialize.
#pragma once

#include "FuzzSupport.h"

#include "Module/AppInit.h"

namespace qor::fuzz {

inline void startProduct()
{
    check(succeeded(AppInit()), "the product starts up");
}

} // namespace qor::fuzz
