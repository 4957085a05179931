// CModFilterFIRModule ("audio:modFilterFIR"): runs one channel through a finite-impulse-response
// filter that a generator of the definition's "gen-array" designs, by partitioned FFT convolution
// (CQUELMConvolver), and reports the delay this adds on its output entry.
//
// Keys: 0 "count" (designs per build, rounded; unbound 1), 1 "index" (the array item, rounded, read
// at element + i for design i; unbound 0), 2 "latency" (block exponent, rounded; unbound 7: blocks
// of 2^(exponent mod 32) frames, held to the convolver's 32..16384), 3 "fixsr" (at 0.5 and above the
// design sees 44100 Hz whatever the sample rate; unbound 0). Every other allocation is a generator
// parameter (CModFilterGenParams), read at element + i for design i. A "points" allocation is passed
// on as the design's points data: the element row of the module's group (group 0 when the copy is
// scoped so), with the values "element-size" (values per element) and "element-count" (elements)
// added to the value array after the generator parameters unless parameters of those names exist;
// both are 0 when the row is empty.
//
// update (every call) builds the filter afresh from the current values: the convolver starts from
// silence. Of the sections designed, the first FIR (no kernel set, no denominator) is run; when
// the designs yield more than one, the first is used and "FIR filter combining is not implemented
// yet!" is logged once per build. The entry's latency is the input latency plus the latency of the
// design that made the section run plus the convolver's block. Without an array, with a generator
// parameter that holds no values, a count below 1, no generator at any index or no FIR section, the
// module passes its input through with the input latency. A flush restarts every convolver stage
// (primed by the next block); the filter stays.
//
// The convolver is replaced directly, without a lock: builds and sub-blocks alternate on the thread
// that processes the graph.
//
// The module serves its first port only (kMaxEntries 1).
#pragma once

#include "CAudioModule.h"
#include "CAudioProcessTerminal.h"
#include "CModFilterGenParams.h"

#include <cstdint>

namespace qor {

class CAudioFilterDesc;
class CAudioFilterSection;
class CQUELMConvolver;

class CModFilterFIRModule : public CAudioModule {
public:
    static constexpr int32_t kMaxEntries = 1;
    static constexpr double kFixedSampleRate = 44100.0;
    static constexpr int32_t kDefaultBlockExponent = 7;

    // Deletes the convolver.
    ~CModFilterFIRModule() override;
    void bindParams() override;
    // Once per module object: the array and the generator parameters.
    void configure();
    // Builds the filter (see above).
    void update();
    void processSubBlock();
    // Every convolver stage restarts.
    void flushState();

    // The block length for a rounded "latency" exponent: 2^(exponent mod 32), held to what the
    // convolver's partition table covers.
    static int32_t blockLength(int32_t exponent);

    CAudioModuleParam count;
    CAudioModuleParam index;
    CAudioModuleParam latency;
    CAudioModuleParam fixsr;
    CModFilterGenParams generatorParams;
    int32_t pointsIndex = -1;
    int32_t elementSizeIndex = -1;
    int32_t elementCountIndex = -1;
    int32_t extraValueCount = 0;
    CQUELMConvolver* convolver = nullptr;

private:
    // The points row for the designs (null without one), its element size and count entered
    // into values.
    const double* fillPoints(double* values) const;
    // The designs of one build into desc; returns the first FIR section (null without one), with
    // the latency of the design that made it and the number of FIR sections of all designs.
    const CAudioFilterSection* designAll(CAudioFilterDesc& desc, double* values, int32_t valueCount,
                                         const double* points, int32_t& firLatency, int32_t& firCount) const;
};

using CModFilterFIR = CAudioProcessTerminal<CModFilterFIRModule>;
using CModFilterFIRDef = CAudioModuleDef<CModFilterFIR>;

} // namespace qor
