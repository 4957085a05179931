// CSharedAttribute ("core:shared-attribute"): keeps one of its own attributes equal to a text
// setting of a settings store (CApplicationData.h). It loads the setting at init, reloads it
// whenever anybody in the process writes that setting, and writes it through save. The editor
// declares one per user setting (under "ui.global-data" for the global store, "ui.local-data" for
// the local one); views bind to the mirrored attribute, and controls that change a setting call
// save, so every editor of every instance in the process follows.
//
// Attributes read at init: "is-global" (bool: the global store, else the local one), "attribute"
// (the name of the mirrored attribute, required), "data-name" (the setting's name; empty: the
// object's own "name") and "def-value" (the text used while the store holds no value). The
// setting is a "dstr" value: one stream string holding the attribute's text. Registered names:
// the commands "release-child-bridged" and "update".
//
// Life: detached until init, attached to the store from init until uninit, detached afterwards
// (a later write of the setting then reaches it no more).
//
// Threading: init, onUpdate and save run on the thread of the object's tree. A write from any
// thread reaches the bridge on the writer's thread, which only queues "update" through the tree's
// event bridge; the attribute and the objects bound to it change on the tree's thread.
#pragma once

#include "CObject.h"
#include "CSharedAttributeBridge.h"
#include "CString.h"

namespace qor {

class CApplicationData;

class CSharedAttribute : public CObject {
public:
    CSharedAttribute();
    // Detaches the bridge from its store before anything else goes.
    ~CSharedAttribute() override;

    // The create and registration functions of "core:shared-attribute".
    static CObject* create(CObjectClass* record);
    static void registerHandlers(CObjectClass* record);

    // CObject::init; picks the store, the names and the default; attaches the bridge to the
    // setting; loads it (onUpdate). Fails with "No attached attribute name specified." without
    // "attribute", and passes up failures of CObject::init and of the first load.
    [[nodiscard]] CErrorTrace* init() override;
    // Detaches from the store, then CObject::uninit.
    void uninit() override;

    // Command "update": reads the setting (no reload) and sets the mirrored attribute from its
    // text, setter at once, bound objects following. No value, or one of another type: the default
    // text. Bytes that are no stream string: the empty text, the reader's error logged.
    [[nodiscard]] virtual CErrorTrace* onUpdate();

    // Writes text as the setting's new value; the attribute itself changes only when the store
    // notifies (after a successful write), as every other shared attribute of the setting does.
    // Never fails: the store logs its own write errors.
    [[nodiscard]] CErrorTrace* save(const CString& text);

    CApplicationData* store() const { return m_store; }
    const CString& attributeName() const { return m_attributeName; }
    const CString& dataName() const { return m_dataName; }
    const CString& defaultValue() const { return m_defaultValue; }
    const CSharedAttributeBridge& bridge() const { return m_bridge; }

private:
    CSharedAttributeBridge m_bridge;
    CApplicationData* m_store = nullptr;
    CString m_attributeName;
    CString m_dataName;
    CString m_defaultValue;
};

} // namespace qor
