/*
 * Turns a store notification into a queued "update" command for the owning attribute, and does
 * nothing when there is no owner.
 */
#include "CSharedAttributeBridge.h"

#include "CAttrMap.h"
#include "CSharedAttribute.h"

namespace qor {

CSharedAttributeBridge::~CSharedAttributeBridge()
{
    connect(nullptr, nullptr);
}

void CSharedAttributeBridge::onNotify(const CBridgeNotification* record)
{
    CSharedAttribute* attribute = owner();
    if (attribute == nullptr)
        return;
    CAttrMap args;
    attribute->postEvent(attribute->fullName, CString("update"), args);
}

} // namespace qor
