/*
 * Keeps a list of parameter bridges and the index of the current group, and turns two commands
 * into one undoable action over that list. initChilds binds the client and the selector, reads the
 * starting group and collects the bridges; after that onGroupChange keeps groupIndex in step.
 * onCopyGroup and onResetGroup look up the client on each call, build a title from its group
 * names, open an undo record, hand its id to the bridges and submit it last.
 */
#include "CParamGroupController.h"

#include "CParamBridge.h"
#include "CParamGroupSelector.h"

#include "Audio/Link/CAudioInterfaceClient.h"

#include "Core/CAttrMap.h"
#include "Core/CErrorTrace.h"

namespace qor {

namespace {

const char kSourcePath[] = "Sources/UI/Parameters/CParamGroupController";
const char kGroupChange[] = "group-change";

} // namespace

CParamGroupController::~CParamGroupController() = default;

CObject* CParamGroupController::create(CObjectClass* record)
{
    auto* object = new CParamGroupController();
    object->classRecord = record;
    // Points into the class record, not at a copy, so the record has to outlive the object.
    object->commandMap = &record->commands;
    object->pendingSetters = nullptr;
    return object;
}

void CParamGroupController::registerHandlers(CObjectClass* record)
{
    CObject::registerHandlers(record);
    using T = CParamGroupController;
    record->registerCommandWithArgs(kGroupChange, QOR_COMMAND_ARGS_HANDLER(T, onGroupChange, kSourcePath));
    record->registerCommandWithArgs("copy-group", QOR_COMMAND_ARGS_HANDLER(T, onCopyGroup, kSourcePath));
    record->registerCommand("reset-group", QOR_COMMAND_HANDLER(T, onResetGroup, kSourcePath));
}

CErrorTrace* CParamGroupController::initChilds()
{
    if (CErrorTrace* chain = CObject::initChilds())
        return appendError(chain, CString(kSourcePath), __LINE__, fullName, g_emptyString);
    interfaceClient.setup(this, CString("interface-client"), true);
    interfaceClient.setReportMissing(true);
    groupSelector.setup(this, CString("group-selector"), true);
    groupSelector.setReportMissing(true);
    groupSelector.listen(CString(kGroupChange), CString(kGroupChange));
    // The selector announces changes only, so the starting index is read here directly; later ones
    // arrive through the subscription made above.
    if (const CParamGroupSelector* selector = groupSelector.resolve())
        groupIndex = selector->groupIndex;
    // Cleared first, so that a second run rebuilds the list rather than doubling it.
    bridges.clear();
    for (int i = 0; i < children.count(); ++i) {
        CObject* item = children.getAs<CObject>(i);
        const CString bridgePath(item->getAttr(CString("bridge")));
        if (!bridgePath.isEmpty()) {
            // A target of another type adds nothing, and the child's "object" is still not tried.
            if (auto* bridge = dynamic_cast<CParamBridge*>(item->findObjectByPath(bridgePath)))
                bridges.push_back(bridge);
            continue;
        }
        const CString objectPath(item->getAttr(CString("object")));
        if (objectPath.isEmpty())
            continue;
        // The pointers are copied now, so the other controller must have filled its own list
        // already; bridges it gains later do not show up here.
        if (const auto* other = dynamic_cast<const CParamGroupController*>(findObjectByPath(objectPath)))
            bridges.insert(bridges.end(), other->bridges.begin(), other->bridges.end());
    }
    return nullptr;
}

CErrorTrace* CParamGroupController::onGroupChange(CAttrMap& args)
{
    const auto* index = args.find(CString("index"));
    groupIndex = index != nullptr ? index->value.getInt(0) : 0;
    return nullptr;
}

int32_t CParamGroupController::destinationGroup(const CString& text)
{
    // "Lead;3" has its last ";" at 4, which leaves "3" and gives 2. Text without a ";" is read
    // whole, so "3" gives 2 as well, while "0" gives -1.
    const int at = text.findLast(CString(";"), -1);
    const CString number(at >= 0 ? text.mid(at + 1, -1) : text);
    bool ok = false;
    const int value = number.toInt(0, &ok);
    return ok ? value - 1 : -1;
}

CErrorTrace* CParamGroupController::onCopyGroup(CAttrMap& args)
{
    const auto* text = args.find(CString("text"));
    const int32_t destination = destinationGroup(text != nullptr ? text->value.toString() : CString());
    if (destination < 0 || destination == groupIndex)
        return nullptr;
    CAudioInterfaceClient* client = interfaceClient.resolve();
    if (client == nullptr)
        return nullptr;
    CString name;
    CString title("Group ");
    // name is scratch space for both lookups, so the first result is appended before the second
    // call refills it. With groups A and B and the title Filter, the text becomes "Group A to B
    // copy (Filter)".
    title.append(client->getGroupName(name, groupIndex));
    title.appendC(" to ");
    title.append(client->getGroupName(name, destination));
    title.appendC(" copy");
    const CString own(getAttr(CString("title")));
    if (!own.isEmpty()) {
        title.appendC(" (");
        title.append(own);
        title.appendC(")");
    }
    const int32_t id = client->createUndoData(title, false, -1);
    for (CParamBridge* bridge : bridges)
        bridge->copyGroup(groupIndex, destination, id);
    // An id of -1 is not submitted, but the bridges above have been called all the same.
    if (id != -1)
        client->submitUndoData(id, CString());
    return nullptr;
}

CErrorTrace* CParamGroupController::onResetGroup()
{
    CAudioInterfaceClient* client = interfaceClient.resolve();
    if (client == nullptr)
        return nullptr;
    CString name;
    client->getGroupName(name, groupIndex);
    const CString own(getAttr(CString("title")));
    CString title;
    if (!own.isEmpty()) {
        title = own;
        title.appendC(" (");
        title.append(name);
        title.appendC(") reset");
    } else {
        title = CString("Group ");
        title.append(name);
        title.appendC(" reset");
    }
    const int32_t id = client->createUndoData(title, false, -1);
    for (CParamBridge* bridge : bridges)
        bridge->resetToDefault(groupIndex, -1, id, false, false);
    if (id != -1)
        client->submitUndoData(id, CString());
    return nullptr;
}

} // namespace qor
