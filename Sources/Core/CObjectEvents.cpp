// CObject: commands, notifications, bindings of notifications and calls queued through event
// bridges.
#include "CObject.h"

#include "CLogListener.h"
#include "CNotifyServer.h"
#include "CObjectEventBridge.h"
#include "CTimer.h"

namespace qor {

namespace {

const char kSourcePath[] = "Sources/Core/CObject";

const CString& unknownEventMessage()
{
    static const CString message("@qorstr_CObject_runEvent_UnknownEvent Unknown event '%1'.");
    return message;
}

void logAndDelete(CErrorTrace* chain)
{
    if (chain == nullptr)
        return;
    logErrors(chain);
    delete chain;
}

// A text for the debug log, 16-bit characters narrowed to their low byte.
CString narrowedForLog(const CString& text)
{
    CString copy(text);
    copy.toNarrow();
    return copy;
}

} // namespace

// takesArgs of the stored command picks which of the two handler pointers is called. An unknown
// name is an error, while a known command whose handler is null does nothing and counts as
// success.
CErrorTrace* CObject::runEvent(const CString& name, CAttrMap& args)
{
    const CCommandMap::CNode* command = commandMap != nullptr ? commandMap->find(name) : nullptr;
    if (command == nullptr)
        return appendError(nullptr, CString(kSourcePath), __LINE__, fullName, unknownEventMessage(), name);
    if (command->value.takesArgs != 0) {
        CErrorTrace* error = command->value.argsHandler != nullptr ? command->value.argsHandler(this, args) : nullptr;
        return error != nullptr ? passUp(error, __LINE__) : nullptr;
    }
    CErrorTrace* error = command->value.handler != nullptr ? command->value.handler(this) : nullptr;
    return error != nullptr ? passUp(error, __LINE__) : nullptr;
}

CErrorTrace* CObject::runEvent(const CString& name)
{
    const CCommandMap::CNode* command = commandMap != nullptr ? commandMap->find(name) : nullptr;
    if (command == nullptr)
        return appendError(nullptr, CString(kSourcePath), __LINE__, fullName, unknownEventMessage(), name);
    if (command->value.takesArgs != 0) {
        // A command that wants arguments still gets a map, empty and gone once this method
        // returns, so the handler must not keep a reference to it.
        CAttrMap empty;
        CErrorTrace* error = command->value.argsHandler != nullptr ? command->value.argsHandler(this, empty) : nullptr;
        return error != nullptr ? passUp(error, __LINE__) : nullptr;
    }
    CErrorTrace* error = command->value.handler != nullptr ? command->value.handler(this) : nullptr;
    return error != nullptr ? passUp(error, __LINE__) : nullptr;
}

// Without a notify server the notification is dropped and counts as success.
CErrorTrace* CObject::notify(const CString& eventName, bool alwaysQueue)
{
    if (notifyServer == nullptr)
        return nullptr;
    CAttrMap args;
    CErrorTrace* error = notifyServer->notify(fullName, eventName, args, alwaysQueue);
    return error != nullptr ? passUp(error, __LINE__) : nullptr;
}

CErrorTrace* CObject::notifyWithArgs(const CString& eventName, CAttrMap& args, bool alwaysQueue)
{
    if (notifyServer == nullptr)
        return nullptr;
    CErrorTrace* error = notifyServer->notify(fullName, eventName, args, alwaysQueue);
    return error != nullptr ? passUp(error, __LINE__) : nullptr;
}

// Binds a notification of another object to a command of this one. A command name that is not in
// commandMap is logged and nothing is bound.
void CObject::listenObject(const CString& senderFullName, const CString& eventName, const CString& commandName)
{
    const CCommandMap::CNode* command = commandMap != nullptr ? commandMap->find(commandName) : nullptr;
    if (command == nullptr) {
        CString line("Event handler '");
        line.append(narrowedForLog(commandName));
        line.appendC("' not found in listenObject().");
        if (!fullName.isEmpty()) {
            line.appendC(" // ");
            line.append(narrowedForLog(fullName));
        }
        logLine(line);
        return;
    }
    // Kept by sender, then by event, even when there is no server to tell. Listening again to the
    // same pair replaces the stored command.
    listenedEvents.findOrInsert(senderFullName)->value.findOrInsert(eventName)->value = command->value;
    if (notifyServer != nullptr)
        notifyServer->addListener(this, command->value, commandName, senderFullName, eventName);
    // A timer that nobody listened to has gone to sleep; a listener for its ticks wakes it.
    if (eventName == "tick") {
        if (CTimer* timer = dynamic_cast<CTimer*>(findObjectByPath(senderFullName)))
            timer->wake();
    }
}

// Undoes listenObject. A pair that was not recorded returns early, before the server is asked to
// remove anything.
void CObject::unlistenObject(const CString& senderFullName, const CString& eventName)
{
    CListenedEvents::CNode* sender = listenedEvents.find(senderFullName);
    if (sender == nullptr)
        return;
    CMap<CString, CCommandRecord>::CNode* event = sender->value.find(eventName);
    if (event == nullptr)
        return;
    sender->value.erase(event);
    // A sender with no events left is removed too. senderFullName is read again below, so a caller
    // must not pass a reference to the map's own key.
    if (sender->value.isEmpty())
        listenedEvents.erase(sender);
    if (notifyServer != nullptr)
        notifyServer->removeListener(this, senderFullName, eventName);
}

// The search begins at this object and ends at the first one that is not marked noEventBridge,
// even if its eventBridge is null; callers therefore test the bridge as well. On a null result the
// outputs are unchanged.
CObject* CObject::findEventBridgeOwner(int32_t& bridgeThreadOut, CObjectEventBridge*& bridgeOut)
{
    for (CObject* object = this; object != nullptr; object = object->parent) {
        if (object->noEventBridge)
            continue;
        bridgeThreadOut = object->bridgeThread;
        bridgeOut = object->eventBridge;
        return object;
    }
    return nullptr;
}

// Queues commandName to run on this object later. The four entries are written into the caller's
// own args and stay there afterwards. The listener id travels along so that the call is dropped if
// another object has taken this full name by then.
void CObject::postEvent(const CString& senderText, const CString& commandName, CAttrMap& args)
{
    int32_t thread = 0;
    CObjectEventBridge* bridge = nullptr;
    if (findEventBridgeOwner(thread, bridge) == nullptr || bridge == nullptr)
        return;
    args["sender"].setFromText(senderText);
    args["listener"].setFromText(fullName);
    args["listener-id"].setInt(listenerId);
    args["listener-proc"].setFromText(commandName);
    logAndDelete(bridge->postEvent(args));
}

// Queues this object's destruction rather than carrying it out here. The call is addressed to the
// parent, so the bridge is sought from there: for "ui.list.row" the listener is "ui.list" and the
// sender "ui.list.row".
void CObject::releaseBridgedChild()
{
    if (parent == nullptr)
        return;
    int32_t thread = 0;
    CObjectEventBridge* bridge = nullptr;
    if (parent->findEventBridgeOwner(thread, bridge) == nullptr || bridge == nullptr)
        return;
    CAttrMap record;
    record["sender"].setFromText(fullName);
    record["listener"].setFromText(parent->fullName);
    record["listener-id"].setInt(parent->listenerId);
    record["listener-proc"].setFromText(CString("release-child-bridged"));
    logAndDelete(bridge->postEvent(record));
}

// The receiving end of releaseBridgedChild, run on the parent. An empty sender, or a child that is
// already gone, finds nothing and is no error.
CErrorTrace* CObject::onReleaseChildBridged(CAttrMap& args)
{
    const CString sender(args["sender"].toString());
    CObject* found = findObjectByPath(sender);
    if (found == nullptr)
        return nullptr;
    // Only a descendant is destroyed: destroying this object or an ancestor would free the object
    // whose command is running (and the queued call's sender text is not to be trusted that far).
    for (CObject* above = found->parent; above != nullptr; above = above->parent) {
        // The climb starts at found's parent, so a sender that names this object itself is refused
        // as well.
        if (above != this)
            continue;
        destroyTree(found);
        return nullptr;
    }
    CString line("release-child-bridged: '");
    line.append(narrowedForLog(sender));
    line.appendC("' is no descendant; nothing destroyed.");
    if (!fullName.isEmpty()) {
        line.appendC(" // ");
        line.append(narrowedForLog(fullName));
    }
    logLine(line);
    return nullptr;
}

} // namespace qor
