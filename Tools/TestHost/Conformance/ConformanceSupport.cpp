/*
 * Prepares audio buffers and the host for a case and judges the samples written. The judging is
 * layered: checkSamples counts bad values in one channel, checkOutputs sums the channels, and
 * expectCleanOutputs turns the sums into case failures. Opening is layered too, with openAndResume
 * adding the resume to openModule, while restart changes the settings of a host between suspend
 * and resume.
 */
#include "ConformanceSupport.h"

#include <algorithm>
#include <cmath>
#include <xmmintrin.h>

namespace qor::conformance {

namespace {

// MXCSR bits: flush-to-zero (results) and denormals-are-zero (operands).
constexpr unsigned kFlushToZero = 0x8000;
constexpr unsigned kDenormalsAreZero = 0x0040;

} // namespace

const std::vector<double> kSampleRates = {44100.0, 48000.0, 96000.0, 192000.0};
const std::vector<int32_t> kBlockSizes = {64, 128, 256, 512, 1024, 4096};

// Each channel has its full length before its address is taken, and no method here resizes one, so
// the stored pointers stay valid. With 1 input and 2 outputs the in-place list is input 0, then
// output 1.
ChannelBuffers::ChannelBuffers(int32_t inputs, int32_t outputs, int32_t capacity)
    : m_capacity(capacity), m_inputs(static_cast<size_t>(inputs), std::vector<float>(static_cast<size_t>(capacity))),
      m_outputs(static_cast<size_t>(outputs), std::vector<float>(static_cast<size_t>(capacity)))
{
    for (auto& channel : m_inputs)
        m_inputPointers.push_back(channel.data());
    for (auto& channel : m_outputs)
        m_outputPointers.push_back(channel.data());
    // An effect with more outputs than inputs writes its extra outputs to buffers of their own.
    for (size_t c = 0; c < m_outputs.size(); ++c)
        m_inPlacePointers.push_back(c < m_inputs.size() ? m_inputs[c].data() : m_outputs[c].data());
}

void ChannelBuffers::fillNoise(std::mt19937_64& random, int32_t frames, float amplitude)
{
    std::uniform_real_distribution<float> distribution(-amplitude, amplitude);
    // Channels are filled one after another from one generator, so an equal generator state,
    // channel count and frame count repeat the same noise. The frame count must not exceed the
    // capacity.
    for (auto& channel : m_inputs) {
        for (int32_t i = 0; i < frames; ++i)
            channel[static_cast<size_t>(i)] = distribution(random);
    }
}

void ChannelBuffers::fillInputs(float value)
{
    for (auto& channel : m_inputs)
        std::fill(channel.begin(), channel.end(), value);
}

void ChannelBuffers::fillOutputs(float value)
{
    for (auto& channel : m_outputs)
        std::fill(channel.begin(), channel.end(), value);
}

SampleCheck checkSamples(const float* samples, int32_t frames)
{
    SampleCheck found;
    for (int32_t i = 0; i < frames; ++i) {
        const int kind = std::fpclassify(samples[i]);
        // A sample has exactly one kind, so it raises at most one of the two counts; zeros and
        // normal values raise neither.
        found.nonFinite += kind == FP_NAN || kind == FP_INFINITE ? 1 : 0;
        found.subnormal += kind == FP_SUBNORMAL ? 1 : 0;
    }
    return found;
}

SampleCheck checkOutputs(ChannelBuffers& buffers, int32_t frames)
{
    SampleCheck total;
    for (int32_t c = 0; c < buffers.outputCount(); ++c) {
        const SampleCheck channel = checkSamples(buffers.outputs()[c], frames);
        total.nonFinite += channel.nonFinite;
        total.subnormal += channel.subnormal;
    }
    return total;
}

bool expectCleanOutputs(CaseContext& context, ChannelBuffers& buffers, int32_t frames, const std::string& where,
                        bool subnormalsToo)
{
    const SampleCheck found = checkOutputs(buffers, frames);
    if (found.nonFinite > 0)
        context.fail("%s: %lld NaN or infinite output samples", where.c_str(), static_cast<long long>(found.nonFinite));
    // Tested separately from the check above, so one call can report both kinds.
    if (subnormalsToo && found.subnormal > 0)
        context.fail("%s: %lld subnormal output samples", where.c_str(), static_cast<long long>(found.subnormal));
    return found.nonFinite == 0 && (!subnormalsToo || found.subnormal == 0);
}

DenormalModeScope::DenormalModeScope(bool flushToZero) : m_saved(_mm_getcsr())
{
    const unsigned modes = kFlushToZero | kDenormalsAreZero;
    // Only these two bits change; rounding and exception masks keep their values. For example,
    // 0x1F80 becomes 0x9FC0 when switched on, and 0x9FC0 becomes 0x1F80 when switched off.
    _mm_setcsr(flushToZero ? (m_saved | modes) : (m_saved & ~modes));
}

DenormalModeScope::~DenormalModeScope()
{
    // Writes the whole register back, so exception flags raised inside the scope are dropped too.
    _mm_setcsr(m_saved);
}

bool openModule(CaseContext& context, testhost::TestHost& host, double rate, int32_t block, const std::string& where)
{
    host.options().sampleRate = rate;
    host.options().blockSize = block;
    if (host.open(context.modulePath()))
        return true;
    context.fail("%s: the module does not open: %s", where.c_str(), host.error().c_str());
    return false;
}

bool openAndResume(CaseContext& context, testhost::TestHost& host, double rate, int32_t block, const std::string& where)
{
    if (!openModule(context, host, rate, block, where))
        return false;
    host.resume();
    return true;
}

void restart(testhost::TestHost& host, double rate, int32_t block)
{
    host.suspend();
    host.options().sampleRate = rate;
    host.options().blockSize = block;
    host.resume();
}

std::string rateBlock(double rate, int32_t block)
{
    // The cast drops any fraction; without it, to_string would print 44100.000000.
    return std::to_string(static_cast<long>(rate)) + "/" + std::to_string(block);
}

} // namespace qor::conformance
