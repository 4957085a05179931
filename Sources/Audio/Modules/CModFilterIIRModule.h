// CModFilterIIRModule ("audio:modFilterIIR"): runs one channel through the biquad sections that a
// generator of the definition's "gen-array" designs, in series, one filter kernel call per section
// and sub-block; follows value changes in place, keeping each section's history.
//
// Keys: 0 "index" (the array item, rounded; unbound 0). Every other allocation but "count" and
// "points" is a generator parameter (CModFilterGenParams), read for the module's group and element.
//
// One stage per designed section, in processing order: a state buffer of its kernel set's state
// size, set up by the set's init kernel (QUELM_fltbiqi), and a reference on the coefficients it was
// last given (what a reset reloads). A redesign with the same index moves every stage to its new
// coefficients by the update kernel (QUELM_fltbiqu: history kept, the kernel crosses over); a
// section whose kernel set differs from its stage's, and a section beyond the stages, gets a fresh
// stage; stages beyond the new section count are given back. A design that appends nothing leaves
// the stages running as they are; a section without kernel set (an FIR design, a design without a
// context) leaves no filter.
//
// When it redesigns (buildFilter): after each configure (every value read afresh), when the index
// changed (the stages are dropped first) or when a generator value differs from the one of the last
// design (compared exactly, NaN differing from everything), so setting a value to itself costs
// nothing. An index that names no array item, a missing array, or a generator parameter that holds
// no values leaves the module passing its input through; the output latency is always the input
// latency.
//
// Hooks: configure drops the stages and asks for a full re-read (the array and the generator
// parameters are bound at the first one); update restarts every stage's history at a full update
// (needsUpdate), then builds when the index or a generator value changed; flushState restarts every
// stage's history with its coefficients.
//
// The module serves its first port only (kMaxEntries 1).
#pragma once

#include "CAudioModule.h"
#include "CAudioProcessTerminal.h"
#include "CModFilterGenParams.h"

#include "Audio/CInlineArray.h"

#include <cstdint>

namespace qor {

class CAudioFilterGen;
class CAudioFilterSection;
struct CQUELMFilterKernelSet;

// One running section of the filter.
struct CModFilterIIRStage {
    const CQUELMFilterKernelSet* kernelSet; // lives in the context's filter workspace
    int32_t state;                          // a reference held
    int32_t coefficients;                   // a reference held
    int32_t coefficientCount;
};

class CModFilterIIRModule : public CAudioModule {
public:
    static constexpr int32_t kMaxEntries = 1;

    // Gives back every stage's buffers.
    ~CModFilterIIRModule() override;
    void bindParams() override;
    void configure();
    void update();
    void processSubBlock();
    // resetSections.
    void flushState();

    // Reads the index and the values and redesigns when they changed (see above).
    void buildFilter();
    // Designs with the current generator and values and brings the stages to the sections.
    void designSections();
    // Every stage restarts from silence with its coefficients (a fresh state buffer).
    void resetSections();
    // Gives back the stages from index first on.
    void dropStages(int32_t first);

    CAudioModuleParam index;
    CModFilterGenParams generatorParams;
    uint8_t isFullReread = 1;
    int32_t currentIndex = 0;
    const CAudioFilterGen* generator = nullptr;
    CInlineArray<double, 4> values; // the generator values of the last design, by value index
    CInlineArray<CModFilterIIRStage, 4> stages;

private:
    // The stage takes the section's kernel set and coefficients and starts from silence.
    void startStage(CModFilterIIRStage& stage, const CAudioFilterSection& section);
    void takeCoefficients(CModFilterIIRStage& stage, const CAudioFilterSection& section);
    void initStage(CModFilterIIRStage& stage);
};

using CModFilterIIR = CAudioProcessTerminal<CModFilterIIRModule>;
using CModFilterIIRDef = CAudioModuleDef<CModFilterIIR>;

} // namespace qor
