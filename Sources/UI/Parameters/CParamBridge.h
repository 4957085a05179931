// CParamBridge: the editor side of one audio parameter as controls see it. Every read is answered
// from a local copy of the parameter's definition and values; every change leaves as a link
// command inside an undo transaction and becomes readable only when the audio side's echo has
// come back. CParamBridgeAudio ("ui:param-bridge") is the implementation.
//
// Addressing: a parameter has groups (channel groups), a group holds elements, an element holds
// getValuesPerElement values addressed by a value index. A single-group parameter reads and writes
// group 0 whatever group is passed. Values travel between controls, UI parameters and bridges in
// value records of four doubles, so a bridge reads and writes at most four values of an element
// through them.
//
// Text mode: 1 asks a converter for the compact form, other values for the full form; a negative
// mode given to a formatting call means getDefaultTextMode.
//
// Threading: the editor's thread only.
#pragma once

#include "CIntArray.h"

#include "Audio/Link/CAudioInterfaceParamListener.h"

#include "Core/CByteBuffer.h"
#include "Core/CObject.h"
#include "Core/CString.h"

#include <cstdint>

namespace qor {

class CAudioParamInfo;

// The values 0 to 3 of one element; entries beyond the parameter's values per element are 0.
struct CParamValueRecord {
    static constexpr int kValues = 4;
    double v[kValues] = {0.0, 0.0, 0.0, 0.0};
};

// How each of the values 0 to 3 of a relative edit was reached (CCountedMove; a NaN start: the
// value is set as it is).
struct CParamMoveRecord {
    CCountedMove v[CParamValueRecord::kValues];
};

class CParamBridge : public CObject {
public:
    // --- conversions (0, 0 and empty texts while inactive or for a value index out of range) --
    virtual double normalizedToPlain(double normalized, int valueIndex) = 0;
    virtual CString& formatNormalized(CString& out, double normalized, int valueIndex, int textMode) = 0;
    virtual double plainToNormalized(double plain, int valueIndex) = 0;
    virtual CString& formatPlain(CString& out, double plain, int valueIndex, int textMode) = 0;

    // --- edits -----------------------------------------------------------------------------------
    // Sends the source group's elements as the whole content of the target group under undoId.
    virtual void copyGroup(int sourceGroup, int targetGroup, int undoId) = 0;
    // Submits the bridge's transaction (own or adopted) as one undo step.
    virtual void submitUndo() = 0;

    // --- reads -----------------------------------------------------------------------------------
    virtual void getNormalizedValues(int group, int element, CParamValueRecord& out) = 0;
    virtual double getNormalizedValue(int element, int valueIndex) = 0; // 0.5 while inactive
    virtual double getStoredValue(int element, int valueIndex) = 0;     // 0 while inactive
    virtual int getDefaultTextMode() = 0;
    virtual CString& formatValue(CString& out, int element, int valueIndex, int textMode) = 0;
    virtual int getElementCount(int group) = 0;
    virtual int getValuesPerElement() = 0;
    virtual bool hasSentChanges() = 0;
    virtual double getMaxValue(int valueIndex) = 0;
    virtual double getMinValue(int valueIndex) = 0;
    virtual const CAudioParamInfo& getParamInfo() = 0;
    virtual void getStoredValues(int group, int element, CParamValueRecord& out) = 0;
    virtual void getValueText(int group, int element, int valueIndex, CString& out, int textMode) = 0;
    virtual const CByteBuffer& getRawValue(int group, int element, int valueIndex) = 0;
    virtual bool isActive() = 0;
    virtual bool isDiscrete(int valueIndex) = 0;
    virtual bool isUngrouped() = 0;

    // --- changes -----------------------------------------------------------------------------------
    // group -1 resets every group, element -1 a whole group.
    virtual void resetToDefault(int group, int element, int undoId, bool createUndo, bool useFirstElement) = 0;
    virtual void setNormalizedValues(int group, int element, const CParamValueRecord& values) = 0;
    // The same for a relative edit: each value is a movement (moves, how each value was reached:
    // the element's value the edit started from and how far it moved), so that an edit made while
    // the commands ahead of it still wait to leave moves as far from the value they leave.
    virtual void setNormalizedValuesFrom(int group, int element, const CParamValueRecord& values,
                                         const CParamMoveRecord& moves)
    {
        (void)moves;
        setNormalizedValues(group, element, values);
    }
    virtual void setNormalizedValueArray(int group, int first, int count, const CParamValueRecord* records,
                                         bool replaceRest) = 0;
    virtual void setStoredValues(int group, int element, const CParamValueRecord& values) = 0;
    virtual void setValueFromText(int group, int element, int valueIndex, const CString& text) = 0;
    virtual void setRawValue(int group, int element, int valueIndex, const CByteBuffer& bytes) = 0;
    // Adopts a change group's transaction (-1: forgets it without sending anything).
    virtual void setUndoTransaction(int id) = 0;
    // Opens the bridge's own transaction, titled from the visual name and the groups (or group).
    virtual void beginUndo(int group, bool mergeFlag, int mergeId, const CIntArray* groups) = 0;
    // A transaction (own or adopted) is open and not yet submitted or removed.
    virtual bool hasOpenUndo() = 0;
};

} // namespace qor
