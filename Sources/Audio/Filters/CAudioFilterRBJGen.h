// CAudioFilterRBJGen ("audio:fltgen-rbj"): one second-order section per design from the biquad
// formulas of the Audio EQ Cookbook, plus two forms of its own. The description fixes the type and
// the flags; frequency, gain and bandwidth come from the module's values.
//
// Attributes, read once in init: "type" (0..10, 0 when absent), "is-q" (the "bw" value is a Q, not
// octaves), "is-type2" (the octave bandwidth without the cookbook's w0 / sin w0 factor),
// "is-inverted" (types 0 and 1 only: the numerator negated). Another type fails init with
// "Invalid filter type '%1' specified." quoting the attribute's text.
//
// Types (A = sqrt(gain), gain linear; c = cos w0, s = sin w0):
//   0 low-pass, 1 high-pass, 2 band-pass with 0 dB peak, 3 band-pass with peak gain Q (constant
//   skirt), 4 notch, 5 all-pass, 6 peaking, 7 low shelf, 8 high shelf, 9 second-order all-pass
//   with pole radius "bw" at angle w0, 10 (-c, 2, -c) over the band-pass denominator (gain 1 at DC
//   and Nyquist, sin w0 / alpha at w0).
// The section's kernel set follows the numerator's form: low-pass 12, high-pass 13, band-pass 14,
// notch 15, anything else 11.
//
// design appends nothing when "freq", "gain" or "bw" is absent, when 2 freq > sampleRate, or when
// the coefficients are not finite (a Q or radius of 0, a frequency of exactly half the sample rate
// with the w0 / sin w0 factor). At freq 0 the w0 / sin w0 factor takes its limit 1.
#pragma once

#include "Audio/Filters/CAudioFilterGen.h"

#include <cstdint>

namespace qor {

class CAudioFilterRBJGen : public CAudioFilterGen {
public:
    static constexpr const char* kTag = "audio:fltgen-rbj";
    static constexpr int32_t kTypeCount = 11;

    // The create and registration functions of the tag (no names of their own).
    static CObject* create(CObjectClass* record);
    static void registerHandlers(CObjectClass* record);

    CAudioFilterRBJGen() = default;
    ~CAudioFilterRBJGen() override = default;

    // CObject::init, then the type and the flags.
    CErrorTrace* init() override;
    void design(CAudioFilterDesc& desc, double sampleRate, const double* values, int32_t valueCount,
                const CAudioFilterParamNames& names, CQUELMContext* context, const double* points) const override;

    int32_t type() const { return m_type; }

private:
    int32_t m_type = 0;
    bool m_isQ = false;
    bool m_isType2 = false;
    bool m_isInverted = false;
};

} // namespace qor
