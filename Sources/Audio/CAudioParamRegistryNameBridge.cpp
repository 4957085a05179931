/*
 * Turns a change in group 0 of the preset-name parameter into a posted program name: onNotify
 * filters the record, reads the text under the parameter's lock and hands it to the registry with
 * the registry's id in front.
 */
#include "CAudioParamRegistryNameBridge.h"

#include "CAudioParam.h"
#include "CAudioParamChange.h"
#include "CAudioParamNotification.h"
#include "CAudioParamRegistry.h"
#include "CAudioPreset.h"

namespace qor {

CAudioParamRegistryNameBridge::~CAudioParamRegistryNameBridge()
{
    connect(nullptr, nullptr);
}

void CAudioParamRegistryNameBridge::onNotify(const CBridgeNotification* record)
{
    const CAudioParamNotification* notification = CAudioParamNotification::from(record);
    CAudioParamRegistry* registry = owner();
    if (notification == nullptr || registry == nullptr || registry->presetNameParam == nullptr)
        return;
    if (notification->sender == static_cast<void*>(registry) || notification->change == nullptr ||
        notification->change->group != 0)
        return;
    CAudioParam* param = registry->presetNameParam;
    CCriticalSection::CScope scope(param->lock); // already held by the change; re-entrant
    if (!param->info.isDefined)
        return;
    // The text is read back from the parameter at (0, 0), so a change to another element of group
    // 0 posts that same value again.
    registry->postProgramName(CAudioPreset::composeName(registry->id, param->getValueText(0, 0)));
}

} // namespace qor
