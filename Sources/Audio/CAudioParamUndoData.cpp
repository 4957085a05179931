/*
 * Collects the values of parameters around an action, keyed by parameter name and group.
 * captureBefore must run ahead of the change, since captureAfter completes just the groups already
 * recorded. CAudioParamUndo then asks changesNothing whether a step is worth keeping, and copies
 * records with assign before replaying them.
 */
#include "CAudioParamUndoData.h"

#include "CAudioParamChange.h"
#include "CAudioParamStorage.h"

namespace qor {

void CAudioParamUndoData::captureBefore(const CString& name, int32_t group, const CAudioParamStorage& storage,
                                        bool isAbsent)
{
    CAudioParamUndoParam& param = params.findOrInsert(name)->value;
    if (group != CAudioParamChange::kAllGroups || isAbsent) {
        // The first capture wins: if a group goes from 1 to 2 to 3 within one action, undo returns
        // it to 1.
        if (param.findGroup(group) == nullptr)
            param.adoptGroup(CAudioParamUndoGroup::captureNew(group, storage, isAbsent), false);
        return;
    }
    // All groups: the shared row first, then every group the set holds now.
    if (!storage.isDefined())
        return;
    // Replay follows record order, and a change of all groups drops every group, so this record
    // has to precede those of single groups, even ones captured earlier.
    if (param.findGroup(group) == nullptr)
        param.adoptGroup(CAudioParamUndoGroup::captureNew(group, storage, false), true);
    for (int32_t g = 0; g < storage.groupCount(); ++g) {
        if (param.findGroup(g) == nullptr)
            param.adoptGroup(CAudioParamUndoGroup::captureNew(g, storage, false), false);
    }
}

void CAudioParamUndoData::captureAfter(const CString& name, int32_t group, const CAudioParamStorage& storage,
                                       bool isAbsent)
{
    CParamMap::CNode* node = params.find(name);
    if (node == nullptr)
        return;
    CAudioParamUndoParam& param = node->value;
    if (group == CAudioParamChange::kAllGroups && !isAbsent) {
        // A change of all groups touched every group the record holds.
        for (int i = 0; i < param.groupCount(); ++i)
            param.groupAt(i)->captureAfter(storage, false);
        return;
    }
    if (CAudioParamUndoGroup* record = param.findGroup(group))
        record->captureAfter(storage, isAbsent);
}

void CAudioParamUndoData::getHostEditMaps(CPtrArray& out)
{
    // The slots point into this record's own nodes, so they must not be used after params is
    // cleared or the record is deleted.
    out.setCount(params.count());
    int index = 0;
    for (auto& node : params)
        *out.at(index++) = &node.value.hostEdits;
}

int CAudioParamUndoData::groupRecordCount() const
{
    int total = 0;
    for (const auto& node : params)
        total += node.value.groupCount();
    return total;
}

bool CAudioParamUndoData::changesNothing() const
{
    for (const auto& node : params) {
        for (int i = 0; i < node.value.groupCount(); ++i) {
            if (!node.value.groupAt(i)->isUnchanged())
                return false;
        }
    }
    // Also reached with no parameters or groups captured, so an empty record counts as unchanged.
    return true;
}

void CAudioParamUndoData::assign(const CAudioParamUndoData& other)
{
    if (&other == this)
        return;
    label = other.label;
    isMergeable = other.isMergeable;
    mergeId = other.mergeId;
    params.clear();
    for (const auto& node : other.params)
        params.findOrInsert(node.key)->value.assign(node.value);
}

} // namespace qor
