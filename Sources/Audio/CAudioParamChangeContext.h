// CAudioParamChangeContext: how one CAudioParam::setValues call reports its change.
//   undo        the record that captures the group before and after the change; null: no undo
//   changeList  when set, the change is queued into this list as a record, which the caller hands
//               to the collector later (CAudioParamCollector::queueChanges); when null, the change
//               goes straight to the collector (CAudioParamCollector::deliverChange)
//   immediate   for the collector: true hands the change at once to the consumers (changes made on
//               the audio thread during a block, module definitions, filter seeds); false queues it
//               for the next block
//   time        time stamp of the record: 0 off the audio thread, the environment's current time on it
#pragma once

namespace qor {

class CAudioParamChangeList;
class CAudioParamUndoData;

struct CAudioParamChangeContext {
    CAudioParamUndoData* undo = nullptr;
    CAudioParamChangeList* changeList = nullptr;
    bool immediate = false;
    double time = 0.0;
};

} // namespace qor
