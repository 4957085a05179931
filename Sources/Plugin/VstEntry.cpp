/*
 * Builds an effect for a calling host and returns the interface record of the living object.
 */
#include "VstEntry.h"

#include "CAudioWrapperVST.h"

#include "Core/CErrorTrace.h"
#include "Core/CFloatGuard.h"

namespace qor {

vst::AEffect* createVstEffect(vst::HostCallback host)
{
    // The null test must precede the call; the query passes no effect, since none exists yet.
    if (host == nullptr || host(nullptr, vst::audioMasterVersion, 0, 0, nullptr, 0.0f) == 0)
        return nullptr;
    CFloatGuard guard;
    auto* effect = new CAudioWrapperVST(host);
    if (CErrorTrace* chain = effect->init()) {
        showFatalErrorWindow(chain);
        delete effect;
        return nullptr;
    }
    return effect->getAeffect();
}

} // namespace qor
