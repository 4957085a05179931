// CAudioParamUndo: the undo history of one plug-in instance: a bounded list of steps, each one
// finished undo record, and the position that says how many are in effect. Actions hand their
// record to addStep; the editor's history view reads the labels (getHistory) and moves the position
// (setHistoryPos), which re-applies the before values of the steps it passes going back and their
// after values going forward. The audio interface base derives from it, shares `lock` for its own
// transactions and overrides onHistoryChanged to send the history to its editors.
//
// Attributes: "undo-count-max" (most steps kept; below 4 gives 4), "param-collector" (the
// collector whose parameters the steps name; a derived class may set `collector` itself).
//
// Lock order: a registry takes its own lock before `lock` (program switches, renames, presets);
// this class never holds `lock` while it changes parameters, because a parameter change can reach
// a registry (the preset-name parameter renames the current program under the registry's lock).
// setHistoryPos therefore copies the steps to replay under `lock` and replays them after leaving it.
#pragma once

#include "CAudioParamUndoDataList.h"

#include "Core/CObject.h"
#include "Core/CStringArray.h"
#include "Core/Platform/PlatformSync.h"

#include <cstdint>

namespace qor {

class CAudioParamCollector;
class CAudioParamUndoData;
class CObjectClass;

class CAudioParamUndo : public CObject {
public:
    static constexpr int32_t kMinSteps = 4;

    static CObject* create(CObjectClass* record);
    static void registerHandlers(CObjectClass* record);

    ~CAudioParamUndo() override;
    [[nodiscard]] CErrorTrace* init() override;

    // Takes over record (in every case) and adds it as a step: a record that changed no value (also
    // one without captured groups) is dropped; a mergeable record that changed exactly the groups
    // of the step before the position, with the same merge id, updates that step's after values
    // (the step goes when they are then its before values); otherwise the undone steps are dropped,
    // the oldest step goes when the list is full, and the record becomes the last step.
    void addStep(CAudioParamUndoData* record);
    // names: "Undo history start", then every step's label, oldest first; position: the steps in effect.
    void getHistory(CStringArray& names, int32_t& position);
    // Moves to target (0 .. step count), replaying the steps passed; an invalid or unchanged target
    // does nothing. notify: call onHistoryChanged once the position has moved, before the replay.
    void setHistoryPos(int32_t target, bool notify);
    // Called after every change of the list or position that the editors should see.
    virtual void onHistoryChanged() {}

    // For the master registry and the A/B snapshot: takes the step list away (null when none) and
    // installs another (null: an empty history). The caller holds `lock` and calls onHistoryChanged.
    CAudioParamUndoDataList* swapSteps(CAudioParamUndoDataList* other);

    CCriticalSection lock;
    CAudioParamCollector* collector = nullptr; // not owned
    int32_t maxSteps = kMinSteps;
    CAudioParamUndoDataList* steps = nullptr; // owned; null until the first step

protected:
    CAudioParamUndo() = default;

private:
    static bool canMerge(const CAudioParamUndoData& older, const CAudioParamUndoData& newer);
    static void mergeAfterValues(CAudioParamUndoData& older, const CAudioParamUndoData& newer);
    // Replays one side of a record on the collector's parameters as one change list.
    void applyStep(const CAudioParamUndoData& record, bool after);
};

} // namespace qor
