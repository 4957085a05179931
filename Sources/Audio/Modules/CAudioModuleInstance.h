// CAudioModuleInstance: the holder of one instance of a terminal process (one channel of input
// port 0, or the whole process): the module object in service and, during a cross-fade, the one
// being faded out, with the cross-fade's progress.
//
// A cross-fade (renewal) runs in three phases over consecutive sub-blocks: for delayFrames frames
// the previous module's output passes alone (the new module's added latency), then fadeFrames
// frames move from the previous module's output to the new one's along a raised cosine (one state
// of three doubles per entry in fadeStates), then the new module's output passes alone until the
// process clock raises isFadeDone and the next rebuild retires the previous module.
//
// Ownership: owns module, previousModule and one reference on each fade state buffer (in the
// context of its process). The destructor releases the fade states (last first) and deletes
// previousModule, then module.
// Threading: the thread that processes the graph.
#pragma once

#include "Audio/CInlineArray.h"

#include <cstdint>

namespace qor {

class CAudioModule;
class CQUELMContext;

class CAudioModuleInstance {
public:
    explicit CAudioModuleInstance(CQUELMContext* context) : context(context) {}
    ~CAudioModuleInstance();
    CAudioModuleInstance(const CAudioModuleInstance&) = delete;
    CAudioModuleInstance& operator=(const CAudioModuleInstance&) = delete;

    // Releases every fade state buffer, last first, and empties the list.
    void releaseFadeStates();

    CQUELMContext* context;
    CAudioModule* module = nullptr;
    CAudioModule* previousModule = nullptr;
    uint8_t isFading = 0;
    uint8_t isFadeDone = 0;     // raised by the process clock at the fade's end time
    uint8_t isRenewPending = 0; // a smooth change arrived during the fade: renew again at its end
    int32_t delayFrames = 0;
    int32_t fadeFrames = 0;
    CInlineArray<int32_t, 2> fadeStates; // buffer handles, one per entry
};

} // namespace qor
