// The floating-point guard: code that enters the framework from outside (host calls, window
// procedures, worker threads) runs with every floating-point exception masked and rounding to
// nearest, and the caller gets its own settings back on every way out. The guard changes the
// control word only when it differs from that setting in the bits that matter (0x8031F).
// Scope object; one thread.
#pragma once

#include <cstdint>

#include "CCheckedObject.h"

namespace qor {

class CFloatGuard : public CCheckedObject {
public:
    // The word the guarded code runs with, and the bits of it that are checked and set.
    static constexpr uint32_t kGuardedWord = 0x8001F;
    static constexpr uint32_t kGuardedMask = 0x8031F;

    CFloatGuard();
    ~CFloatGuard();
    CFloatGuard(const CFloatGuard&) = delete;
    CFloatGuard& operator=(const CFloatGuard&) = delete;

private:
    uint32_t m_saved = 0;
    bool m_changed = false;
};

} // namespace qor
