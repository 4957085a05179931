// CAudioFilterFIRHilbGen ("audio:fltgen-firhilb"): a linear-phase FIR Hilbert transformer, the
// ideal transformer's response with the sign that gives +90 degrees (a factor +j) at positive
// frequencies, truncated and Blackman-windowed. Its length in seconds is the module's "length".
//
// With x = sampleRate x 0.5 x length and e = ceil(x): 2e + 1 taps h[k], n = k - e,
//   h[k] = (cos(pi n) - 1) / (pi n) x w(n) for n < 0 (2 / (pi |n|) x w(n) at odd n, 0 at even n),
//   h[e] = 0, h[e + j] = -h[e - j];
//   w(n) = 0.42 + 0.5 cos(2 pi n / N) + 0.08 cos(4 pi n / N), N = 2x (not rounded, so the window
//   does not quite reach 0 at the outer taps).
// The section has no kernel set and no denominator; e (the centre tap's delay) is added to the
// description's latency. At 44.1 kHz and 50.023 ms: e = 1104, 2209 taps; at 48 kHz e = 1201.
//
// design appends nothing when "length" is absent, negative or not finite, or when it asks for
// more than kMaxHalfLength taps on either side. The context and the points are not used.
#pragma once

#include "Audio/Filters/CAudioFilterGen.h"

#include <cstdint>

namespace qor {

class CAudioFilterFIRHilbGen : public CAudioFilterGen {
public:
    static constexpr const char* kTag = "audio:fltgen-firhilb";
    // 2^22 taps on either side, 95 s at 44.1 kHz: far beyond any length a module asks for.
    static constexpr int32_t kMaxHalfLength = 1 << 22;

    // The create and registration functions of the tag (no names of their own).
    static CObject* create(CObjectClass* record);
    static void registerHandlers(CObjectClass* record);

    CAudioFilterFIRHilbGen() = default;
    ~CAudioFilterFIRHilbGen() override = default;

    void design(CAudioFilterDesc& desc, double sampleRate, const double* values, int32_t valueCount,
                const CAudioFilterParamNames& names, CQUELMContext* context, const double* points) const override;

    // The half length e for a length in seconds, or -1 when the length gives no filter.
    static int32_t halfLength(double sampleRate, double length);
    // Writes the 2e + 1 taps of that sample rate and length into taps and returns e; -1 (taps
    // untouched) when halfLength gives no filter.
    template <class TapArray>
    static int32_t designTaps(double sampleRate, double length, TapArray& taps)
    {
        const int32_t e = halfLength(sampleRate, length);
        if (e < 0)
            return -1;
        taps.setCount(2 * e + 1, false);
        fillTaps(sampleRate * length, e, taps.data());
        return e;
    }

private:
    // The taps of half length e with window period N into h[0 .. 2e].
    static void fillTaps(double N, int32_t e, double* h);
};

} // namespace qor
