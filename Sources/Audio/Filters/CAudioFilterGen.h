// CAudioFilterGen: the base of the filter generators, described objects of the shared tree that
// turn a sample rate and a module's parameter values into sections of a filter description.
// Filter modules reach them through a generator array (CAudioFilterGenArray) by index.
//
// design (the one operation of a generator):
//   - desc: the caller's description; sections are appended, never removed, and the generator's
//     own delay is added to desc.latency;
//   - sampleRate in hertz;
//   - values[0 .. valueCount - 1] with names, a map from parameter name to value index: the
//     calling module's parameter values. A parameter is present only when its name is in the map
//     with an index in 0 .. valueCount - 1. Names read: "freq" (Hz), "gain" (linear factor,
//     1 = unity), "bw" (octaves, Q or pole radius, by generator), "length" (seconds);
//   - context: the caller's kernel context, used only to find the kernel sets of biquad sections
//     (null: biquad sections get no kernel set);
//   - points: the module's "points" values or null, passed on by the serial generator, read by
//     no generator of this system.
// A design reports nothing: inputs that are missing, out of range or that give coefficients that
// are not finite append nothing.
//
// Attributes are read once, in init, and never registered as setters: generators serve the
// modules of every instance at the same time, so a design reads only fields fixed in init and
// writes only into the caller's description and the caller's context. No lock is needed.
#pragma once

#include "Core/CMapTypes.h"
#include "Core/CObject.h"
#include "Core/CString.h"

#include <cstdint>

namespace qor {

class CAudioFilterDesc;
class CQUELMContext;

// Parameter name -> index into the value array of a design.
using CAudioFilterParamNames = CNameMap<int32_t>;

class CAudioFilterGen : public CObject {
public:
    // The parameter names the generators read.
    static const CString kFreqName;
    static const CString kGainName;
    static const CString kBandwidthName;
    static const CString kLengthName;
    // The attribute by which array and serial items name their generator (an object path).
    static const CString kItemGeneratorAttr;

    CAudioFilterGen() = default;
    ~CAudioFilterGen() override = default;

    virtual void design(CAudioFilterDesc& desc, double sampleRate, const double* values, int32_t valueCount,
                        const CAudioFilterParamNames& names, CQUELMContext* context, const double* points) const = 0;

    // The value of a present parameter into out; false (out untouched) when it is absent.
    static bool findValue(const double* values, int32_t valueCount, const CAudioFilterParamNames& names,
                          const CString& name, double& out);

    // The "freq", "gain" and "bw" values of a band design; false when one is absent or when
    // 2 freq > sampleRate (exactly half the sample rate passes).
    static bool findBandValues(const double* values, int32_t valueCount, const CAudioFilterParamNames& names,
                               double sampleRate, double& freq, double& gain, double& bw);

protected:
    // Appends one biquad section with b0/a0, b1/a0, b2/a0 and a1/a0, a2/a0 of coeffs = {b0, b1, b2,
    // a0, a1, a2}, its kernel set the context's biquad set of kernelSetId (none without a context).
    // When any normalised coefficient is not finite nothing is appended (a filter fed a NaN or an
    // infinity never recovers) and false is returned.
    static bool appendBiquad(CAudioFilterDesc& desc, CQUELMContext* context, int32_t kernelSetId,
                             const double (&coeffs)[6]);
};

} // namespace qor
