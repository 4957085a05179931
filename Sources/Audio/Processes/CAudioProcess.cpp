// CAudioProcess: members, bypass-state copies, the sub-block loop, flush and disconnection. The
// graph update is in CAudioProcessGraph.cpp.
#include "CAudioProcess.h"

#include "CAudioProcessBypassStateDef.h"
#include "CAudioProcessDef.h"

#include "Audio/CAudioParamChangeRecord.h"
#include "Core/CErrorTrace.h"

namespace qor {

namespace {

const CString kNameAttr(CString::ConstantTag{}, "name");
const CString kNodeTag(CString::ConstantTag{}, "audio:modNode");

} // namespace

CAudioProcess::CAudioProcess()
{
    isLeaf = 0;
}

CAudioProcess::~CAudioProcess()
{
    // The two process lists, the id map and memberOrder only point at objects owned elsewhere, so
    // each is emptied before its objects are deleted: the map before bypassStates, the lists
    // before the members.
    sequence.setCount(0);
    unsequenced.setCount(0);
    bypassStateById.clear();
    bypassStates.clear();
    memberOrder.setCount(0);
    for (auto& node : members)
        delete node.value;
    members.clear();
}

CAudioProcessMember* CAudioProcess::findMember(const CString& childName) const
{
    const auto* node = members.find(childName);
    return node != nullptr ? node->value : nullptr;
}

bool CAudioProcess::isStateActive(int32_t stateId) const
{
    const auto* node = bypassStateById.find(stateId);
    return node != nullptr && node->value->isActive(elementIndex);
}

CErrorTrace* CAudioProcess::init()
{
    auto* composite = dynamic_cast<CAudioProcessDef*>(definition);
    if (composite == nullptr)
        return appendError(nullptr, QOR_HERE, g_emptyString,
                           "@qorstr_CAudioProcess_init_ProcessDefClassInvalid Audio process def of invalid class "
                           "supplied.");
    // The first child that fails ends init, so the children after it and all bypass states are
    // then not made.
    for (int i = 0; i < composite->childDefs.count(); ++i) {
        auto* child = composite->childDefs.getAs<CAudioProcessDefBase>(i);
        if (child->isPrototype)
            continue;
        if (CErrorTrace* chain = addProcess(child))
            return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
    }
    for (int i = 0; i < composite->bypassStateDefs.count(); ++i)
        addBypassState(composite->bypassStateDefs.getAs<CAudioProcessBypassStateDef>(i));
    return nullptr;
}

CErrorTrace* CAudioProcess::addProcess(CAudioProcessDefBase* child)
{
    const CString& childName = child->getAttr(kNameAttr);
    // A null value marks a node that was just inserted; a value already set means that an earlier
    // child took the name.
    auto* node = members.findOrInsert(childName);
    if (node->value != nullptr)
        return appendError(nullptr, QOR_HERE, g_emptyString,
                           "@qorstr_CAudioProcess_addProcess_DupeName Duplicate audio process name '%1'.", childName);
    auto* member = new CAudioProcessMember();
    // The member's full name is a path: child "b" of a process named "a" becomes "a.b". The map
    // key stays the bare child name, which is what findMember expects.
    member->name = name;
    member->name.append(CString("."));
    member->name.append(childName);
    member->isNode = child->tag == kNodeTag;
    member->definition = child;
    // Read before the append below, so index is the member's position in memberOrder.
    member->index = memberOrder.count();
    node->value = member;
    memberOrder.append(member);
    graphDirty = 1;
    return nullptr;
}

void CAudioProcess::addBypassState(const CAudioProcessBypassStateDef* state)
{
    auto* copy = bypassStates.adopt(new CAudioBypassStateCopy(groupIndex, state));
    const bool allElements = !state->isMultiband;
    bindParamCopy(CAudioProcessDefBase::resolveName(state->param, name), &copy->first, allElements, state->isGroup0);
    if (!state->andParam.isEmpty())
        bindParamCopy(CAudioProcessDefBase::resolveName(state->andParam, name), &copy->second, allElements,
                      state->isAndGroup0);
    // A repeated id only redirects the map entry to the later state. The earlier copy stays in
    // bypassStates, where rebuild still applies changes to it and can mark the graph dirty.
    bypassStateById.findOrInsert(state->id)->value = copy;
    graphDirty = 1;
}

void CAudioProcess::rebuild()
{
    // Each record is offered to both parameters of every state, since several states may watch the
    // same one. This only sets graphDirty; process then runs updateGraph once, however many
    // changes were applied.
    consumeDueChanges(dueTime, [this](CAudioParamChangeRecord* record) {
        for (int i = 0; i < bypassStates.count(); ++i) {
            CAudioBypassStateCopy* copy = bypassStates.at(i);
            if (record->param == copy->first.param && copy->applyChange(*record, false))
                graphDirty = 1;
            if (record->param == copy->second.param && copy->applyChange(*record, true))
                graphDirty = 1;
        }
    });
}

void CAudioProcess::process()
{
    while (beginSubBlock()) {
        if (graphDirty) {
            // Cleared before the update, so that a change which marks the graph dirty during
            // updateGraph is kept for the next sub-block.
            graphDirty = 0;
            updateGraph();
        }
        // updateGraph makes new member processes at the composite's clock, so it has to run before
        // the clock moves on.
        advanceClock();
        // Passes the input blocks on to the members, so it has to precede their process calls. The
        // result is kept until the end of the pass, so that the members still handle the last
        // sub-block before the loop returns.
        const bool drained = endSubBlock();
        for (void* entry : sequence)
            static_cast<CAudioProcessBase*>(entry)->process();
        // Members a cycle keeps from running would otherwise collect blocks until their links and
        // the context's slots are full.
        for (void* entry : unsequenced)
            static_cast<CAudioProcessBase*>(entry)->CAudioProcessBase::flush();
        if (drained)
            return;
    }
}

void CAudioProcess::flush()
{
    // The qualified call handles this process's own part; the calls on the members are virtual, so
    // a nested composite flushes its own running order in turn.
    CAudioProcessBase::flush();
    for (void* entry : sequence)
        static_cast<CAudioProcessBase*>(entry)->flush();
}

void CAudioProcess::disconnectOutputs()
{
    // Goes through memberOrder rather than sequence, so that members which a cycle keeps out of
    // the running order are disconnected too. Members with no refs or without a process are
    // skipped.
    for (void* entry : memberOrder) {
        auto* member = static_cast<CAudioProcessMember*>(entry);
        if (member->refs > 0 && member->process != nullptr)
            member->process->disconnectOutputs();
    }
    CAudioProcessBase::disconnectOutputs();
}

} // namespace qor
