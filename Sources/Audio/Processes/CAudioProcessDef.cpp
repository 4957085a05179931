/*
 * Turns the child objects of a composite definition into typed lists and makes the process that
 * runs from them. The lists point at the children without copying them, so they are valid only as
 * long as the children are. linksOfState reads what initChilds has stored and finds nothing before
 * that.
 */
#include "CAudioProcessDef.h"

#include "CAudioProcess.h"
#include "CAudioProcessBypassStateDef.h"
#include "CAudioProcessLinkDef.h"

#include "Core/CErrorTrace.h"
#include "Core/CObjectClass.h"

namespace qor {

namespace {

const CString kIsAutoLinksAttr(CString::ConstantTag{}, "is-auto-links");

} // namespace

CObject* CAudioProcessDef::create(CObjectClass* record)
{
    auto* object = new CAudioProcessDef();
    object->classRecord = record;
    object->commandMap = &record->commands;
    object->pendingSetters = nullptr;
    return object;
}

void CAudioProcessDef::registerHandlers(CObjectClass* record)
{
    CAudioProcessDefBase::registerHandlers(record);
}

CErrorTrace* CAudioProcessDef::initChilds()
{
    if (CErrorTrace* chain = CAudioProcessDefBase::initChilds())
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    isAutoLinks = getAttrBool(kIsAutoLinksAttr);
    // Emptied first, so that a second run does not list children twice.
    childDefs.setCount(0);
    linkDefs.clear();
    bypassStateDefs.setCount(0);
    for (int i = 0; i < children.count(); ++i) {
        auto* child = children.getAs<CObject>(i);
        if (auto* process = dynamic_cast<CAudioProcessDefBase*>(child)) {
            childDefs.append(process);
            continue;
        }
        if (auto* link = dynamic_cast<CAudioProcessLinkDef*>(child)) {
            // The first link of a state id creates its list; later ones are appended in document
            // order. Children of other kinds are passed over without an error.
            linkDefs.findOrInsert(link->stateId)->value.append(link);
            continue;
        }
        if (auto* state = dynamic_cast<CAudioProcessBypassStateDef*>(child))
            bypassStateDefs.append(state);
    }
    return nullptr;
}

CAudioProcessBase* CAudioProcessDef::newProcess()
{
    return new CAudioProcess();
}

const CPtrArray* CAudioProcessDef::linksOfState(int32_t stateId) const
{
    // find adds no entry, so asking for an unknown id leaves the map unchanged.
    const auto* node = linkDefs.find(stateId);
    return node != nullptr ? &node->value : nullptr;
}

} // namespace qor
