#include "CAudioModuleInstance.h"

#include "CAudioModule.h"

#include "Audio/CQUELMContext.h"

namespace qor {

CAudioModuleInstance::~CAudioModuleInstance()
{
    releaseFadeStates();
    delete previousModule;
    delete module;
}

void CAudioModuleInstance::releaseFadeStates()
{
    for (int i = fadeStates.count() - 1; i >= 0; --i)
        context->releaseBuffer(fadeStates[i]);
    fadeStates.setCount(0);
}

} // namespace qor
