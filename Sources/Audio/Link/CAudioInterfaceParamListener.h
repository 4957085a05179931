// CAudioInterfaceParamListener: an editor object that follows one audio parameter through the
// interface client (CAudioInterfaceClient::listenParam). Calls arrive on the editor's thread; every
// argument is valid only during the call, so a listener copies what it keeps. The client never
// deletes a listener; a listener unlistens itself before it goes.
#pragma once

#include "Core/CCheckedObject.h"

#include <cstdint>

namespace qor {

class CAudioParamChange;
class CInputStream;

class CAudioInterfaceParamListener : public CCheckedObject {
public:
    virtual ~CAudioInterfaceParamListener() = default;
    // stream is positioned at a parameter info set (CAudioParamInfo::save): the listener reads it
    // with CAudioParamInfo::load and keeps it as the format of the values that follow.
    virtual void onParamInfo(CInputStream& stream) = 0;
    // A change of the parameter's values: applied to the listener's copy when its info is defined
    // and the change's format equals the info's, ignored otherwise.
    virtual void onParamChange(const CAudioParamChange& change) = 0;
    // A value of one of the listener's own relative edits (a drag, a wheel notch): set to value by a
    // movement from the normalised value countedFrom, the value of that value index the edit started
    // from. Returns the value the same movement makes from before, the value the commands ahead of
    // the edit left (value itself when the edit started from it). The interface's own keeps value.
    virtual double recountValue(int32_t valueIndex, double value, double countedFrom, double before)
    {
        (void)valueIndex;
        (void)countedFrom;
        (void)before;
        return value;
    }
};

} // namespace qor
