// The product's host parameters in the order the effect lists them (the "plugin" template of the
// audio description), for tests and tools that address them by place.
#pragma once

#include <cstdint>

namespace qor::testhost {

enum HostParam : int32_t {
    kBypass,
    kFMono,
    kPhEnab,
    kDlyEnab,
    kMonoMix,
    kLRSwap,
    kDelayL,
    kDelayR,
    kPhaseL,
    kPhaseR,
    kPhInvL,
    kPhInvR,
    kSideMix,
    kPan,
    kOGain,
    kHostParamCount
};

// Their names, as effGetParamName gives them.
inline constexpr const char* kHostParamNames[kHostParamCount] = {
    "Bypass", "FMono",  "PhEnab", "DlyEnab", "MonoMix", "LRSwap", "DelayL", "DelayR",
    "PhaseL", "PhaseR", "PhInvL", "PhInvR",  "SideMix", "Pan",    "OGain",
};

} // namespace qor::testhost
