/*
 * Connects the receiving base class to the base connector of the same plug-in instance and sends
 * the editor's commands to it. init resolves the base connector through the editor root and
 * registers, and from then on send can run messages synchronously. Registration ends in detach or
 * the destructor, whichever comes first, and both use the same repeatable unregister step.
 */
#include "CAudioInterfaceClientConnectorVST.h"

#include "CAudioInterfaceBaseConnectorVST.h"

#include "Core/CAttrValue.h"
#include "Core/CErrorTrace.h"
#include "Core/CObjectClass.h"

namespace qor {

namespace {

const CString kPluginRootPtrVar(CString::ConstantTag{}, "PluginRootPtrVar");
const CString kBaseConnectorAttr(CString::ConstantTag{}, "base-connector");
const CString kNoVar("@qorstr_CAudioInterfaceClientConnectorVST_init_NoVar 'PluginRootPtrVar' variable not defined!");
const CString kInvalidConnector("@qorstr_CAudioInterfaceClientConnectorVST_init_InvalidConnector Invalid base "
                                "connector '%1' specified.");

} // namespace

CObject* CAudioInterfaceClientConnectorVST::create(CObjectClass* record)
{
    auto* object = new CAudioInterfaceClientConnectorVST();
    object->classRecord = record;
    object->commandMap = &record->commands;
    object->pendingSetters = nullptr;
    return object;
}

void CAudioInterfaceClientConnectorVST::registerHandlers(CObjectClass* record)
{
    CAudioInterfaceClientConnector::registerHandlers(record);
}

CAudioInterfaceClientConnectorVST::~CAudioInterfaceClientConnectorVST()
{
    // Runs before the base destructor deletes the queue, so the base connector has let go of this
    // object by then.
    unregister();
}

CErrorTrace* CAudioInterfaceClientConnectorVST::init()
{
    if (CErrorTrace* chain = CAudioInterfaceClientConnector::init())
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    const CAttrValue* var = root != nullptr ? root->attributes.findValue(kPluginRootPtrVar) : nullptr;
    auto* pluginRoot = var != nullptr ? static_cast<CObject**>(var->getPointer()) : nullptr;
    // Both levels are tested: the attribute may be missing, or the variable it points to may still
    // hold null.
    if (pluginRoot == nullptr || *pluginRoot == nullptr)
        return appendError(nullptr, QOR_HERE, fullName, kNoVar);
    const CString& path = getAttr(kBaseConnectorAttr);
    auto* found = dynamic_cast<CAudioInterfaceBaseConnectorVST*>((*pluginRoot)->findObjectByPath(path));
    // The cast also gives null for an object of another type, so a wrong path and a wrong type end
    // in the same error.
    if (found == nullptr)
        return appendError(nullptr, QOR_HERE, fullName, kInvalidConnector, path);
    // Gives up an earlier registration first, so running init again does not leave the old one
    // behind.
    unregister();
    baseConnector = found;
    clientId = found->registerClient(this);
    return nullptr;
}

void CAudioInterfaceClientConnectorVST::detach()
{
    unregister();
    CObject::detach();
}

bool CAudioInterfaceClientConnectorVST::send(const CByteBuffer& message)
{
    if (baseConnector == nullptr)
        return false;
    beginOwnCommand();
    CErrorTrace* chain = baseConnector->processClientData(message.data(), message.size());
    // Runs even when the command failed, so updates queued before the error are still handled and
    // the depth counter stays balanced.
    endOwnCommand();
    const bool ran = chain == nullptr;
    delete chain;
    return ran;
}

void CAudioInterfaceClientConnectorVST::unregister()
{
    // A null baseConnector means not registered, which makes a second call, such as the
    // destructor's after detach, do nothing.
    if (baseConnector == nullptr)
        return;
    baseConnector->unregisterClient(clientId, this);
    baseConnector = nullptr;
}

} // namespace qor
