/*
 * Measures the correlation of two channels in a state block that the kernels carry from span to
 * span. A relink or a new averaging time makes update restart the measurement, and resetState
 * supplies a fresh block for it. meterSpan feeds each span to the kernels, and createVizRecord
 * turns a finished reading into a meter record.
 */
#include "CModMeterCorrModule.h"

#include "Audio/Viz/CAudioVizDataMeter.h"
#include "Kernels/QUELMMeterKernels.h"

namespace qor {

CModMeterCorrModule::~CModMeterCorrModule()
{
    context->releaseBuffer(state);
}

void CModMeterCorrModule::bindParams()
{
    bindParam(0, averageTime);
}

void CModMeterCorrModule::configure()
{
    configureReadings();
}

void CModMeterCorrModule::update()
{
    if (needsUpdate || averageTime.changed)
        restart();
}

void CModMeterCorrModule::resetState()
{
    context->releaseBuffer(state);
    state = context->allocBuffer(static_cast<int32_t>(sizeof(CQUELMCorrState)));
    auto* st = static_cast<CQUELMCorrState*>(context->address(state));
    if (st == nullptr)
        return;
    *st = CQUELMCorrState{};
    // The cut-off must be in the block before the init kernel is called on it. The default of 0.15
    // s gives about 6.67.
    st->freq = 1.0 / paramValue(averageTime, kDefaultAverageTime);
    context->callKernel(QUELM_metercorri, 0, sampleRate, state);
}

void CModMeterCorrModule::meterSpan(bool report)
{
    if (state == CQUELMContext::kNoBuffer)
        return;
    const int32_t a = CQUELMContext::advanceFrames(ports[0].handle(), spanOffset);
    const int32_t b = portCount >= 2 ? CQUELMContext::advanceFrames(ports[1].handle(), spanOffset) : a;
    const int32_t out = report ? takeReading() : CQUELMContext::kNoBuffer;
    // Without a reading buffer the span is still measured, so the running means have no gap even
    // when a reading was wanted but none could be taken.
    if (out == CQUELMContext::kNoBuffer)
        context->callKernel(QUELM_metercorr, spanFrames, 0.0, state, a, b);
    else
        context->callKernel(QUELM_metercorrsub, spanFrames, 0.0, state, out, a, b);
}

CAudioVizData* CModMeterCorrModule::createVizRecord(const double* values)
{
    auto* record = new CAudioVizDataMeter();
    record->firstValue = values[0];
    record->secondValue = values[0];
    return record;
}

} // namespace qor
