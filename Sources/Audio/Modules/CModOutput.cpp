/*
 * Copies the input latency to the environment on a relink and resolves input handles to sample
 * pointers for the reader.
 */
#include "CModOutput.h"

#include "Audio/CAudioEnv.h"
#include "Audio/CQUELMContext.h"

namespace qor {

void CModOutput::rebuild()
{
    if (relinked && environment != nullptr)
        environment->outputLatency = maxInputLatency;
}

const double* CModOutput::inputSamples(int32_t k) const
{
    return static_cast<const double*>(context->address(inputHandle(k)));
}

} // namespace qor
