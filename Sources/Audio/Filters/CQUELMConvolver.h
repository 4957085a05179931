// A non-uniformly partitioned FFT convolution that adds one block of delay however long the
// filter is: the taps are split into stages of growing block size (CQUELMConvolutionStage), each
// a uniformly partitioned overlap-save convolution, and the partition minimises a fixed cost
// model (findPartition). Every stage's block size equals its first tap's offset plus the first
// block size, so the stages' outputs line up without delay lines and the whole convolution delays
// the filtered signal by exactly latency() = the first stage's block.
//
// Block size N: the first stage's block is 2^c with c the bit length of N - 1 (the smallest power
// of two not below N). Block sizes below kMinBlockSize or above kMaxBlockSize lie outside the cost
// table and are held to that range.
//
// Use, per host block of any length (the FIR filter module's order): run(input, output, frames),
// which primes every fresh stage with the block's input and then lets every stage process it into
// output (the first writes, the others add). reset() marks every stage fresh, so the next block
// starts from the steady state of its first sample (a flushed filter). A convolver without stages
// (no taps) writes zeros. Destroying a convolver destroys its stages last first; each returns its
// FFT plan to the context's real-DFT workspace, so a rebuilt convolver reuses the plans.
//
// Threading: built and run by one module instance on the processing thread (building may also
// happen there); no lock. The context runs the kernel calls.
#pragma once

#include "Audio/CInlineArray.h"
#include "Audio/Filters/CQUELMConvolutionStage.h"
#include "Core/COwnedPtrArray.h"

#include <cstdint>

namespace qor {

class CQUELMContext;
struct CQUELMTapList;

class CQUELMConvolver {
public:
    static constexpr int32_t kMinBlockSize = 32;
    static constexpr int32_t kMaxBlockSize = 16384;
    // The direct mode, the only one built (the mode flag's other value selected a time-spread
    // variant that nothing uses).
    static constexpr int32_t kDirectMode = 1;
    // (order index, block count) pairs of a partition; order = index + 5.
    using CPath = CInlineArray<int32_t, 8>;

    // A new convolver of the taps for host blocks of blockSize; mode must be kDirectMode.
    static CQUELMConvolver* build(CQUELMContext* context, int32_t blockSize, int32_t mode, const CQUELMTapList& taps);

    CQUELMConvolver() = default;
    ~CQUELMConvolver();
    CQUELMConvolver(const CQUELMConvolver&) = delete;
    CQUELMConvolver& operator=(const CQUELMConvolver&) = delete;

    // blockSize held to kMinBlockSize .. kMaxBlockSize.
    static int32_t clampBlockSize(int32_t blockSize);
    // Chooses the partition of taps taps for that block size into bestPath() (empty for no taps),
    // with its cost in bestCost().
    void findPartition(int32_t blockSize, int32_t taps);

    // Primes the fresh stages with the first sample of input, then processes frames samples.
    void run(int32_t input, int32_t output, int32_t frames);
    // Every stage restarts from the steady state of the next block's first sample.
    void reset();

    // The delay the convolution adds, in samples: the first stage's block (0 without stages).
    int32_t latency() const { return m_latency; }
    int32_t stageCount() const { return m_stages.count(); }
    CQUELMConvolutionStage* stage(int32_t index) const { return m_stages.at(index); }
    const CPath& bestPath() const { return m_bestPath; }
    double bestCost() const { return m_bestCost; }

private:
    void search(double cost, int32_t remaining, int32_t index);
    void complete(double cost);

    CQUELMContext* m_context = nullptr;
    COwnedPtrArray<CQUELMConvolutionStage> m_stages; // in tap order
    int32_t m_maxOrderIndex = 9;
    double m_bestCost = 1e10;
    CPath m_bestPath;
    CPath m_currentPath;
    int32_t m_latency = 0;
};

} // namespace qor
