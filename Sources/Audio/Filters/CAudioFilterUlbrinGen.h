// CAudioFilterUlbrinGen ("audio:fltgen-magnus"): one second-order section per design, like the
// RBJ generator, but with the gain at half the sample rate taken from an analog prototype's
// response instead of left to the bilinear transform. Types, from the attribute "type" (0..5, 0
// when absent; another fails init with "Invalid filter type '%1' specified."):
//   0 peaking, lower band edge matched          3 band-pass, lower band edge matched (x gain)
//   1 peaking, frequencies relative to Nyquist  4 band-pass, relative to Nyquist (gain unused)
//   2 peaking by Orfanidis's design              5 band-pass by Orfanidis's design (gain unused)
// Peaking types have gain 1 at DC and the linear "gain" at "freq"; band-pass types gain 0 at DC.
// "bw" is in octaves. Types 0, 1 and 2 divide by gain^2 - 1, so a gain within 0.001 of 1 is
// designed as 0.999. Every section runs on the general biquad kernels (kernel set 11).
//
// design appends nothing when "freq", "gain" or "bw" is absent, when 2 freq > sampleRate, or when
// the coefficients are not finite (inputs far outside 20 Hz .. 21 kHz and 0.01 .. 7 octaves can
// make a square root's argument negative).
#pragma once

#include "Audio/Filters/CAudioFilterGen.h"

#include <cstdint>

namespace qor {

class CAudioFilterUlbrinGen : public CAudioFilterGen {
public:
    static constexpr const char* kTag = "audio:fltgen-magnus";
    static constexpr int32_t kTypeCount = 6;

    // The create and registration functions of the tag (no names of their own).
    static CObject* create(CObjectClass* record);
    static void registerHandlers(CObjectClass* record);

    CAudioFilterUlbrinGen() = default;
    ~CAudioFilterUlbrinGen() override = default;

    // CObject::init, then the type.
    CErrorTrace* init() override;
    void design(CAudioFilterDesc& desc, double sampleRate, const double* values, int32_t valueCount,
                const CAudioFilterParamNames& names, CQUELMContext* context, const double* points) const override;

    // Orfanidis's digital parametric equaliser with prescribed Nyquist-frequency gain: gain G0 at
    // DC, G at f0, GB at the two band edges df apart (f0 and df in cycles per sample). Writes
    // {b0, b1, b2, a0, a1, a2}, not normalised.
    static void designOrfanidis(double G0, double G, double GB, double f0, double df, double (&coeffs)[6]);

    int32_t type() const { return m_type; }

private:
    int32_t m_type = 0;
};

} // namespace qor
