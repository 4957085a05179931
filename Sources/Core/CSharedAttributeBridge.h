// CSharedAttributeBridge: the bridge by which a shared attribute (CSharedAttribute.h) hears every
// write of its setting. It is a member of its shared attribute, which is its owner, and is
// attached to one settings store under the setting's name.
//
// onNotify runs on the writer's thread while the store's bridge lock is held; it only queues the
// command "update" to the owner's tree (CObject::postEvent), so the owner's attribute changes on
// that tree's thread, later. Without an event bridge above the owner nothing is queued.
#pragma once

#include "CApplicationDataBridge.h"

namespace qor {

class CSharedAttribute;

class CSharedAttributeBridge : public CApplicationDataBridge<CSharedAttribute> {
public:
    explicit CSharedAttributeBridge(CSharedAttribute* owner) : CApplicationDataBridge<CSharedAttribute>(owner) {}
    // Detaches first, so that a notification in progress ends before the bridge goes away.
    ~CSharedAttributeBridge() override;

    // The record is not read: queues "update" on the owner with the owner's full name as sender.
    void onNotify(const CBridgeNotification* record) override;
};

} // namespace qor
