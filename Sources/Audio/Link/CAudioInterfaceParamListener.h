// CAudioInterfaceParamListener: an editor object that follows one audio parameter through the
// interface client (CAudioInterfaceClient::listenParam). Calls arrive on the editor's thread; every
// argument is valid only during the call, so a listener copies what it keeps. The client never
// deletes a listener; a listener unlistens itself before it goes.
#pragma once

#include "Core/CCheckedObject.h"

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
};

} // namespace qor
