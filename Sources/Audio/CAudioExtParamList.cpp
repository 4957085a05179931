/*
 * Collects the host parameters among an object's children in the order they are added and gives
 * each one the host bridge and its position as index.
 */
#include "CAudioExtParamList.h"

#include "CAudioExtParam.h"

#include "Core/CObjectClass.h"

namespace qor {

CObject* CAudioExtParamList::create(CObjectClass* record)
{
    auto* object = new CAudioExtParamList();
    object->classRecord = record;
    object->commandMap = &record->commands;
    object->pendingSetters = nullptr;
    return object;
}

void CAudioExtParamList::registerHandlers(CObjectClass* record)
{
    CObject::registerHandlers(record);
}

CAudioExtParamList::~CAudioExtParamList()
{
    params.setCount(0);
}

CErrorTrace* CAudioExtParamList::onAddChild(CObject* child)
{
    if (auto* param = dynamic_cast<CAudioExtParam*>(child))
        params.append(param);
    return nullptr;
}

void CAudioExtParamList::onRemoveChild(CObject* child)
{
    auto* param = dynamic_cast<CAudioExtParam*>(child);
    if (param == nullptr)
        return;
    // A child that is not in the array leaves it unchanged.
    const int index = params.indexOf(param);
    if (index >= 0)
        params.removeAt(index);
}

CAudioExtParam* CAudioExtParamList::at(int32_t index) const
{
    if (index < 0 || index >= params.count())
        return nullptr;
    return params.getAs<CAudioExtParam>(index);
}

void CAudioExtParamList::attachHost(CAudioExtParamHostBridge* bridge)
{
    // hostIndex is the position at the time of this call, so the list has to be complete before
    // it: three entries get 0, 1 and 2.
    for (int32_t i = 0; i < params.count(); ++i) {
        CAudioExtParam* param = params.getAs<CAudioExtParam>(i);
        param->hostBridge = bridge;
        param->hostIndex = i;
    }
}

} // namespace qor
