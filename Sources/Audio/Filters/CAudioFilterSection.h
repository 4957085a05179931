// One section of a filter description, in processing order: a biquad (three numerator and two
// denominator coefficients, normalised by a0, with the kernel set that runs it) or an FIR (its taps
// in time order as the numerator, no denominator, no kernel set).
//
// A biquad section realises y[n] = N0 x[n] + N1 x[n-1] + N2 x[n-2] - D0 y[n-1] - D1 y[n-2].
// The kernel set is null for an FIR and for a biquad designed without a kernel context.
//
// Coefficient buffer: generators leave it empty (kNoBuffer, count 0); a filter module gives the
// section one with storeCoefficients when it hands the coefficients to kernels. The section owns
// that buffer's reference and gives it back when it is deleted. A holder that passes the buffer on
// (a convolver build) takes its own reference.
//
// Threading: owned by one filter module; used on the thread that builds or runs it.
#pragma once

#include "Audio/CInlineArray.h"

#include <cstdint>

namespace qor {

class CQUELMContext;
struct CQUELMFilterKernelSet;

class CAudioFilterSection {
public:
    CAudioFilterSection() = default;
    // Gives back the coefficient buffer when the section holds one.
    ~CAudioFilterSection();
    CAudioFilterSection(const CAudioFilterSection&) = delete;
    CAudioFilterSection& operator=(const CAudioFilterSection&) = delete;

    // Whether the convolution engine runs it: no kernel set and no denominator.
    bool isFIR() const { return kernelSet == nullptr && denominator.isEmpty(); }

    // Gives the section a new buffer of the context holding the numerator followed by the
    // denominator (the layout QUELM_fltbiqi and QUELM_fltbiqu read), and sets coefficientCount to
    // their total. A buffer held before is given back first. False, with no buffer and count 0,
    // when the context has no buffer to give.
    bool storeCoefficients(CQUELMContext* context);
    // Gives back the coefficient buffer (if any); count 0.
    void releaseCoefficients();

    const CQUELMFilterKernelSet* kernelSet = nullptr;
    CInlineArray<double, 4> numerator;
    CInlineArray<double, 4> denominator;
    CQUELMContext* coefficientContext = nullptr;
    int32_t coefficientBuffer = -1;
    int32_t coefficientCount = 0;
};

} // namespace qor
