#include "CAudioModule.h"

#include "CAudioProcessTerminalBase.h"

#include "Core/QorAssert.h"

namespace qor {

void CAudioModule::bindParam(int32_t key, CAudioModuleParam& param)
{
    QOR_ASSERT(key >= 0 && key < kMaxKeys, "module parameter keys are 0 to 31");
    if (key < 0 || key >= kMaxKeys)
        return;
    process->getModuleParam(key, &param.value);
    paramChanged[key] = &param.changed;
}

void CAudioModule::setAllChanged(uint8_t value)
{
    for (uint8_t* flag : paramChanged) {
        if (flag != nullptr)
            *flag = value;
    }
}

} // namespace qor
