/*
 * Copies a section's coefficients into one context buffer and manages the reference to it. Storing
 * first gives back the previous buffer, and the destructor gives back the last one, so the context
 * must outlive the section's hold on a buffer.
 */
#include "Audio/Filters/CAudioFilterSection.h"

#include "Audio/CQUELMContext.h"

#include <cstring>

namespace qor {

CAudioFilterSection::~CAudioFilterSection()
{
    releaseCoefficients();
}

bool CAudioFilterSection::storeCoefficients(CQUELMContext* context)
{
    releaseCoefficients();
    // A biquad has 3 + 2 coefficients, so it asks for 5 doubles.
    const int32_t count = numerator.count() + denominator.count();
    const int32_t buffer = context->allocBuffer(count * int32_t(sizeof(double)));
    auto* memory = static_cast<double*>(context->address(buffer));
    if (memory == nullptr) {
        // The fields were already reset above, so a failed store leaves the section without a
        // buffer.
        context->releaseBuffer(buffer);
        return false;
    }
    // A fresh buffer that no call refers to yet, so it is written directly.
    if (numerator.count() > 0)
        std::memcpy(memory, numerator.data(), sizeof(double) * size_t(numerator.count()));
    if (denominator.count() > 0)
        std::memcpy(memory + numerator.count(), denominator.data(), sizeof(double) * size_t(denominator.count()));
    coefficientContext = context;
    coefficientBuffer = buffer;
    coefficientCount = count;
    return true;
}

void CAudioFilterSection::releaseCoefficients()
{
    if (coefficientContext != nullptr)
        coefficientContext->releaseBuffer(coefficientBuffer);
    // Clearing the context makes a second release do nothing.
    coefficientContext = nullptr;
    coefficientBuffer = -1;
    coefficientCount = 0;
}

} // namespace qor
