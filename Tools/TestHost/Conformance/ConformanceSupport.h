// Helpers the conformance cases share: a set of host channel buffers, test signals drawn from the
// case's generator, checks of the samples an effect wrote, the processor's flush-to-zero and
// denormals-are-zero modes, and opening the module ready to process.
//
// Everything runs on the calling thread; nothing here is shared between threads.
#pragma once

#include "ConformanceCase.h"

#include "TestHost.h"

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace qor::conformance {

// Host channel buffers for one effect: `inputs` and `outputs` channels of up to `capacity` frames
// each, with the pointer arrays a process call takes. Inputs and outputs are separate memory; the
// in-place arrays point the outputs at the input buffers.
class ChannelBuffers {
public:
    ChannelBuffers(int32_t inputs, int32_t outputs, int32_t capacity);

    float** inputs() { return m_inputPointers.data(); }
    float** outputs() { return m_outputPointers.data(); }
    // Output pointers that are the input buffers (a host that processes in place).
    float** inPlace() { return m_inPlacePointers.data(); }
    float* input(int32_t channel) { return m_inputs[static_cast<size_t>(channel)].data(); }
    float* output(int32_t channel) { return m_outputs[static_cast<size_t>(channel)].data(); }
    int32_t inputCount() const { return static_cast<int32_t>(m_inputs.size()); }
    int32_t outputCount() const { return static_cast<int32_t>(m_outputs.size()); }
    int32_t capacity() const { return m_capacity; }

    // Fills the first `frames` frames of every input with uniform noise in [-amplitude, amplitude).
    void fillNoise(std::mt19937_64& random, int32_t frames, float amplitude = 0.5f);
    // Sets every input sample to `value` (0 for silence).
    void fillInputs(float value);
    // Sets every output sample to `value` (a marker the effect must overwrite).
    void fillOutputs(float value);

private:
    int32_t m_capacity;
    std::vector<std::vector<float>> m_inputs;
    std::vector<std::vector<float>> m_outputs;
    std::vector<float*> m_inputPointers;
    std::vector<float*> m_outputPointers;
    std::vector<float*> m_inPlacePointers;
};

// What a look at written samples found.
struct SampleCheck {
    int64_t nonFinite = 0;
    int64_t subnormal = 0;
    bool clean() const { return nonFinite == 0 && subnormal == 0; }
};

SampleCheck checkSamples(const float* samples, int32_t frames);
// Every output channel's first `frames` frames.
SampleCheck checkOutputs(ChannelBuffers& buffers, int32_t frames);
// Fails the case (naming `where`) when the outputs hold a NaN or infinity, or a subnormal when
// `subnormalsToo`; true when they are clean.
bool expectCleanOutputs(CaseContext& context, ChannelBuffers& buffers, int32_t frames, const std::string& where,
                        bool subnormalsToo = true);

// The processor's flush-to-zero and denormals-are-zero modes of the calling thread (the MXCSR on
// x86-64); a scope sets both and restores what was there.
class DenormalModeScope {
public:
    explicit DenormalModeScope(bool flushToZero);
    ~DenormalModeScope();
    DenormalModeScope(const DenormalModeScope&) = delete;
    DenormalModeScope& operator=(const DenormalModeScope&) = delete;

private:
    unsigned m_saved;
};

// Opens the case's module in `host` with `rate` and `block` as the host's options; fails the case
// (naming `where`) and answers false when the module does not open.
bool openModule(CaseContext& context, testhost::TestHost& host, double rate, int32_t block, const std::string& where);
// openModule, then the host's resume (sample rate, block size, processing on).
bool openAndResume(CaseContext& context, testhost::TestHost& host, double rate, int32_t block,
                   const std::string& where);
// Switches processing off, sets the rate and block size and switches it on again.
void restart(testhost::TestHost& host, double rate, int32_t block);

// The sample rates and host block sizes a host may choose; the grids of several cases.
extern const std::vector<double> kSampleRates;
extern const std::vector<int32_t> kBlockSizes;

// "44100/512", for messages.
std::string rateBlock(double rate, int32_t block);

} // namespace qor::conformance
