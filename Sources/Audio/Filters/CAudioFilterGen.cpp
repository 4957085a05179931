/*
 * Fetches named parameters from a design's value array and turns six raw coefficients into a
 * stored biquad section. A name gives an index, the index is checked against the value count, and
 * the value is copied out; the band lookup chains three such fetches. The append step takes a
 * generator's finished coefficients and writes into the caller's description, so nothing is kept
 * here between designs.
 */
#include "Audio/Filters/CAudioFilterGen.h"

#include "Audio/Filters/CAudioFilterDesc.h"
#include "Audio/Filters/CQUELMFilterWorkspace.h"

#include <cmath>

namespace qor {

const CString CAudioFilterGen::kFreqName(CString::ConstantTag{}, "freq");
const CString CAudioFilterGen::kGainName(CString::ConstantTag{}, "gain");
const CString CAudioFilterGen::kBandwidthName(CString::ConstantTag{}, "bw");
const CString CAudioFilterGen::kLengthName(CString::ConstantTag{}, "length");
const CString CAudioFilterGen::kItemGeneratorAttr(CString::ConstantTag{}, "fltgen");

bool CAudioFilterGen::findValue(const double* values, int32_t valueCount, const CAudioFilterParamNames& names,
                                const CString& name, double& out)
{
    const auto* node = names.find(name);
    if (node == nullptr || node->value < 0 || node->value >= valueCount)
        return false;
    out = values[node->value];
    return true;
}

bool CAudioFilterGen::findBandValues(const double* values, int32_t valueCount, const CAudioFilterParamNames& names,
                                     double sampleRate, double& freq, double& gain, double& bw)
{
    // A freq of 24000 at a sample rate of 48000 passes, 24001 fails. Outputs fetched before a
    // failure keep their new values.
    if (!findValue(values, valueCount, names, kFreqName, freq) || 2.0 * freq > sampleRate)
        return false;
    return findValue(values, valueCount, names, kGainName, gain) &&
           findValue(values, valueCount, names, kBandwidthName, bw);
}

bool CAudioFilterGen::appendBiquad(CAudioFilterDesc& desc, CQUELMContext* context, int32_t kernelSetId,
                                   const double (&coeffs)[6])
{
    const double a0 = coeffs[3];
    const double normalised[5] = {coeffs[0] / a0, coeffs[1] / a0, coeffs[2] / a0, coeffs[4] / a0, coeffs[5] / a0};
    // Tested before addSection so that a rejected design leaves the description as it was. An a0
    // of 0 ends here, because the quotients become infinite or NaN.
    for (const double c : normalised) {
        if (!std::isfinite(c))
            return false;
    }
    CAudioFilterSection* section = desc.addSection();
    if (context != nullptr)
        section->kernelSet = CQUELMFilterWorkspace::getBiquadKernelSet(context, kernelSetId);
    section->numerator.assign(normalised, 3);
    section->denominator.assign(normalised + 3, 2);
    return true;
}

} // namespace qor
