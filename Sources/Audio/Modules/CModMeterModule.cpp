/*
 * Chooses a kernel pair and a start value from the definition, keeps a state block and a ring in
 * context buffers, and runs one kernel of the pair over each span. configure settles the kind
 * before any measuring, and update then compares parameter changes to decide between a restart and
 * merely taking new gains. resetState sizes and fills the buffers that meterSpan hands to the
 * kernels. createVizRecord turns the two values of a reading into a record.
 */
#include "CModMeterModule.h"

#include "Audio/Processes/CAudioProcessDefBase.h"
#include "Audio/Viz/CAudioVizDataMeter.h"
#include "Core/CString.h"
#include "Core/RoundHalfAway.h"
#include "Kernels/QUELMMeterKernels.h"

#include <algorithm>

namespace qor {

namespace {

const CString kFpsAttr(CString::ConstantTag{}, "fps");
const CString kIsDiffAttr(CString::ConstantTag{}, "is-diff");
const CString kIsCompressionAttr(CString::ConstantTag{}, "is-compression");
const CString kIsInvertedAttr(CString::ConstantTag{}, "is-inverted");

enum Key : int32_t {
    kPeakTime = 0,
    kRmsTime = 1,
    kGain = 2,
    kBiasTime = 3,
    kUseBias = 4,
    kRelease = 5,
    kPeakGain = 6,
    kRmsTime2 = 7,
    kRelease2 = 8,
    kUseTime2 = 9,
};

bool isDigit(unsigned c)
{
    return c >= '0' && c <= '9';
}

} // namespace

CModMeterModule::~CModMeterModule()
{
    context->releaseBuffer(ring);
    context->releaseBuffer(state);
}

void CModMeterModule::bindParams()
{
    for (int32_t key = 0; key < kKeyCount; ++key)
        bindParam(key, params[key]);
}

double CModMeterModule::parseRefreshRate(const CString& text)
{
    const int n = text.length();
    int i = 0;
    const bool negative = n > 0 && text.charAt(0) == '-';
    if (negative)
        i = 1;
    double value = 0.0;
    int digits = 0;
    for (; i < n && isDigit(text.charAt(i)); ++i, ++digits)
        value = value * 10.0 + (text.charAt(i) - '0');
    if (i < n && (text.charAt(i) == '.' || text.charAt(i) == ',')) {
        double scale = 0.1;
        for (++i; i < n && isDigit(text.charAt(i)); ++i, ++digits, scale /= 10.0)
            value += (text.charAt(i) - '0') * scale;
    }
    // digits counts both sides of the separator, so ".5" and "5." pass while "-" and "." alone
    // fall back to the default.
    if (i != n || digits == 0)
        return kDefaultRefreshRate;
    return negative ? -value : value;
}

void CModMeterModule::configure()
{
    configureReadings();
    if (definition != nullptr) {
        const CString& fps = definition->getAttr(kFpsAttr);
        if (!fps.isEmpty())
            refreshRate = parseRefreshRate(fps);
        isInverted = definition->getAttrBool(kIsInvertedAttr) ? 1 : 0;
        if (definition->getAttrBool(kIsDiffAttr))
            kind = Kind::Difference;
        else if (definition->getAttrBool(kIsCompressionAttr))
            kind = Kind::Compression;
        else
            kind = Kind::Plain;
    }
    // Stands outside the definition check so that without a definition the kernels are still set
    // for the current kind; meterSpan dereferences these pointers.
    switch (kind) {
    case Kind::Plain:
        blockKernel = &QUELM_meter;
        readKernel = &QUELM_metersub;
        initialValue = 0.0;
        break;
    case Kind::Compression:
        blockKernel = &QUELM_meterc;
        readKernel = &QUELM_metersubc;
        initialValue = 1.0;
        break;
    case Kind::Difference:
        blockKernel = &QUELM_meterd;
        readKernel = &QUELM_metersubd;
        initialValue = 1.0;
        break;
    }
}

void CModMeterModule::update()
{
    bool restartNeeded = needsUpdate != 0;
    // The two gains are left out because they are not part of the stored state: gain is an
    // argument of the reading kernel and peakGain is applied in createVizRecord.
    for (int32_t key = 0; key < kKeyCount && !restartNeeded; ++key)
        restartNeeded = key != kGain && key != kPeakGain && params[key].changed;
    if (restartNeeded) {
        // Looked up afresh on each restart. When neither the port match nor a second channel
        // exists it stays invalid, which meterSpan checks before using it.
        secondInput = CAudioModulePort();
        if (portCount > 0) {
            process->findPortBuffers(&secondInput, &ports[0], 1, 1);
            if (!secondInput.isValid() && portCount >= 2)
                secondInput = ports[1];
        }
        restart();
    }
    if (needsUpdate || params[kGain].changed)
        gain = paramValue(params[kGain], 1.0);
    if (needsUpdate || params[kPeakGain].changed)
        peakGain = paramValue(params[kPeakGain], 1.0);
}

void CModMeterModule::resetState()
{
    context->releaseBuffer(state);
    context->releaseBuffer(ring);
    // Cleared because the early return below would otherwise leave a released handle here;
    // meterSpan takes kNoBuffer as the sign to do nothing.
    ring = CQUELMContext::kNoBuffer;
    state = context->allocBuffer(static_cast<int32_t>(sizeof(CQUELMMeterState)));
    auto* st = static_cast<CQUELMMeterState*>(context->address(state));
    if (st == nullptr)
        return;
    const int32_t period = periodFrames();
    const double peakTime = paramValue(params[kPeakTime], 1.0);
    // The peak time is counted in whole periods: 1 s at 48000 Hz with 1024 frames per period is
    // 46.875, so 47. A peak time of 0 is raised to 1, which keeps the ring from being empty.
    holdPeriods = std::clamp(roundHalfAwayToInt32(peakTime * sampleRate / period), 1, kMaxHoldPeriods);
    const bool second = paramValue(params[kUseTime2], 0.0) >= 0.5;
    *st = CQUELMMeterState{};
    st->initial = initialValue;
    st->N = holdPeriods;
    st->blockLength = period;
    st->T1 = second ? paramValue(params[kRmsTime2], 0.15) : paramValue(params[kRmsTime], 0.15);
    st->T2 = second ? paramValue(params[kRelease2], 0.0) : paramValue(params[kRelease], 0.0);
    st->T3 = paramValue(params[kBiasTime], 1.0);
    st->normalised = paramValue(params[kUseBias], 0.0) >= 0.5 ? 1 : 0;
    // One 8-byte double per held period. The ring is sized from the same holdPeriods that was
    // stored in N, so the two must change together.
    ring = context->allocBuffer(holdPeriods * 8);
    context->callKernel(QUELM_meteri, 0, sampleRate, ring, state);
}

void CModMeterModule::meterSpan(bool report)
{
    // Without a state (the context ran out of buffers) nothing is measured and nothing read.
    if (state == CQUELMContext::kNoBuffer || ring == CQUELMContext::kNoBuffer)
        return;
    // Both inputs are advanced by the same offset, so the kernel compares frames of the same
    // moment.
    const int32_t a = CQUELMContext::advanceFrames(ports[0].handle(), spanOffset);
    const int32_t b = kind != Kind::Difference ? CQUELMContext::kNoBuffer
                      : secondInput.isValid()  ? CQUELMContext::advanceFrames(secondInput.handle(), spanOffset)
                                               : a;
    // A due report may still get no reading buffer. The span then goes through the block kernel,
    // so the measurement has no gap even though the reading is lost.
    const int32_t out = report ? takeReading() : CQUELMContext::kNoBuffer;
    if (out == CQUELMContext::kNoBuffer) {
        if (kind == Kind::Difference)
            context->callKernel(*blockKernel, spanFrames, 0.0, ring, state, a, b);
        else
            context->callKernel(*blockKernel, spanFrames, 0.0, ring, state, a);
        return;
    }
    if (kind == Kind::Difference)
        context->callKernel(*readKernel, spanFrames, gain, ring, state, out, a, b);
    else
        context->callKernel(*readKernel, spanFrames, gain, ring, state, out, a);
}

// Returns a newly allocated record that the caller takes over. peakGain multiplies after the
// inversion: a peak of 0.5 with a factor of 2 gives 1 directly and 4 when inverted.
CAudioVizData* CModMeterModule::createVizRecord(const double* values)
{
    auto* record = new CAudioVizDataMeter();
    if (isInverted) {
        record->firstValue = 1.0 / values[0];
        record->secondValue = peakGain / values[1];
    } else {
        record->firstValue = values[0];
        record->secondValue = values[1] * peakGain;
    }
    return record;
}

} // namespace qor
