// One stage of a partitioned FFT convolution: a uniformly partitioned overlap-save convolution of
// m consecutive partitions of B = 2^n taps each, with transforms of 2B points. Every product runs as
// a kernel call on the stage's context; the stage only schedules the calls and keeps the handles.
//
// Timing: a stage delays its partitions' sum by B samples (the input block is transformed when it
// is complete, the result played during the next block), partition j by j further blocks. A stage
// whose first tap has offset O and whose block is B therefore contributes at a delay of B - O
// relative to the taps' own positions; the convolver arranges that this is the same for every
// stage.
//
// Spectra use the real FFT's packed layout (DC, Nyquist, then re/im of bins 1 .. B-1). Partition
// spectra are built with the plan's scale 1/(2B), so the inverse transform needs none.
//
// Start: a built stage is fresh. prime (a no-op unless fresh) puts it into the steady state of a
// constant input equal to the first sample of the block it is given: the first block's output is
// that value times the sum of the stage's taps, and the history that constant would have left is
// added at the first block end, so a constant input gives a constant output from the first sample.
// markFresh makes the next prime start the stage anew (a flushed filter).
//
// Buffers: the stage holds at most 2m + 3 block buffers, all of them after its first completed
// block, so processing allocates nothing from then on. A context that cannot supply a buffer makes
// the calls naming it no-ops (the output is then wrong, never unsafe); nothing is reported.
//
// Threading: used by one module instance on the processing thread; no lock.
#pragma once

#include "Audio/Filters/CQUELMConvolutionBlock.h"

#include <cstdint>

namespace qor {

class CQUELMContext;
class CQUELMRealDFTPlan;
class CQUELMRealDFTWorkspace;
struct CQUELMKernelDesc;
struct CQUELMTapPiece;

// The read position in a tap list while the stages are built, across the pieces.
struct CQUELMTapCursor {
    const CQUELMTapPiece* piece; // null when every piece is used up
    int32_t used;                // taps of piece already read
};

class CQUELMConvolutionStage {
public:
    CQUELMConvolutionStage() = default;
    // Gives back every block buffer, the one-value buffers and the input block, and returns the
    // plan to the real-DFT workspace.
    ~CQUELMConvolutionStage();
    CQUELMConvolutionStage(const CQUELMConvolutionStage&) = delete;
    CQUELMConvolutionStage& operator=(const CQUELMConvolutionStage&) = delete;

    // Builds the stage for blocks of 2^order samples (order 5 .. 14) and blockCount partitions,
    // reading B x blockCount taps from the cursor (zeros once the taps run out). The first stage
    // writes the output (copy), every later one adds to it. Called once; the stage is then fresh.
    void init(CQUELMContext* context, int32_t order, int32_t blockCount, bool first, CQUELMTapCursor& cursor);

    // When fresh: the steady state of a constant input equal to the first value of input.
    void prime(int32_t input);
    // Consumes frames samples of input and writes (first stage) or adds (later stages) frames
    // samples to output, in steps that end at block ends. The stage must have been primed.
    void process(int32_t input, int32_t output, int32_t frames);
    // The next prime starts the stage anew from its input.
    void markFresh() { m_fresh = true; }

    bool isFresh() const { return m_fresh; }
    int32_t order() const { return m_order; }
    int32_t blockSize() const { return m_blockSize; }
    int32_t blockCount() const { return m_blockCount; }
    // Block buffers the stage holds, for diagnostics and tests.
    int32_t heldBlocks() const;

private:
    CQUELMConvolutionBlock* takeBlock();
    void spareBlock(CQUELMConvolutionBlock* block);
    void loadPartition(CQUELMConvolutionBlock* block, CQUELMTapCursor& cursor);
    void endBlock();
    void releaseList(CQUELMConvolutionBlockList& list);
    void releaseBlock(CQUELMConvolutionBlock* block);

    bool m_fresh = false;
    CQUELMContext* m_context = nullptr;
    const CQUELMKernelDesc* m_outputKernel = nullptr;
    int32_t m_order = 0;
    int32_t m_blockSize = 0;
    int32_t m_blockCount = 0;
    bool m_first = false;
    int32_t m_binCount = 0;
    CQUELMRealDFTPlan* m_plan = nullptr;
    CQUELMRealDFTWorkspace* m_workspace = nullptr;
    int32_t m_steadyInput = -1;  // first input sample x 2B
    int32_t m_steadyOutput = -1; // the output for that constant input
    int32_t m_dcSum = -1;        // sum of the partition spectra's DC values
    int32_t m_inputBlock = -1;   // the last block of input samples
    CQUELMConvolutionBlock* m_frame = nullptr;
    CQUELMConvolutionBlock* m_spectrum = nullptr;
    CQUELMConvolutionBlock* m_outputFrame = nullptr;
    int32_t m_samplesToBlockEnd = 0;
    bool m_steady = false;
    CQUELMConvolutionBlockList m_accumulators; // accumulator j is played j block switches later
    CQUELMConvolutionBlockList m_partitions;   // partition spectra in tap order
    CQUELMConvolutionBlockList m_spares;
};

} // namespace qor
