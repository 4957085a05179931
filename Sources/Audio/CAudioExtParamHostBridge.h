// CAudioExtParamHostBridge: the way out to the host for host-exposed parameters. The plug-in
// instance implements it: notifyHostParamChange makes the host's automate call for one host
// parameter with its new normalised value (or nothing while the instance cannot reach the host).
//
// Called only from CDeferredCallList entries, after the outermost parameter lock scope has left the
// lock, on the thread that made the change; never under a parameter lock.
#pragma once

#include <cstdint>

namespace qor {

class CAudioExtParamHostBridge {
public:
    virtual ~CAudioExtParamHostBridge() = default;
    virtual void notifyHostParamChange(int32_t index, double normalisedValue) = 0;
};

} // namespace qor
