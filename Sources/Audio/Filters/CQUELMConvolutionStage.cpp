/*
 * Convolves a stream with a run of taps, one block at a time, in the frequency domain. process
 * gathers input in m_frame while it plays m_outputFrame; at each block end endBlock transforms the
 * frame, adds its product with every partition to the matching accumulator, and turns the head
 * accumulator into the next output frame. Blocks circulate between these roles and the spare list
 * instead of being freed. The calls must come in the order init, prime, process, with prime again
 * after markFresh.
 */
#include "Audio/Filters/CQUELMConvolutionStage.h"

#include "Audio/CQUELMContext.h"
#include "Audio/CQUELMRealDFTPlan.h"
#include "Audio/CQUELMRealDFTWorkspace.h"
#include "Audio/Filters/CQUELMTapList.h"
#include "Core/QorAssert.h"
#include "Kernels/ConvolutionKernels.h"
#include "Kernels/QUELMVectorKernels.h"

#include <algorithm>

namespace qor {

namespace {

// The last tap of a full piece has index kMaxPieceTaps - 1, which is then exactly the furthest a
// handle can be advanced.
static_assert(kMaxPieceTaps == CQUELMContext::kMaxHandleFrames + 1);

int32_t advance(int32_t handle, int32_t frames)
{
    return CQUELMContext::advanceFrames(handle, frames);
}

} // namespace

// Without a context init has not run, so there is no workspace or plan to give back. Each block is
// in one list or held by one of the three pointers, so none is released twice.
CQUELMConvolutionStage::~CQUELMConvolutionStage()
{
    if (m_context == nullptr)
        return;
    releaseList(m_spares);
    releaseList(m_accumulators);
    releaseList(m_partitions);
    releaseBlock(m_frame);
    releaseBlock(m_spectrum);
    releaseBlock(m_outputFrame);
    m_context->releaseBuffer(m_steadyInput);
    m_context->releaseBuffer(m_steadyOutput);
    m_context->releaseBuffer(m_dcSum);
    m_context->releaseBuffer(m_inputBlock);
    m_workspace->releasePlan(m_plan);
}

void CQUELMConvolutionStage::init(CQUELMContext* context, int32_t order, int32_t blockCount, bool first,
                                  CQUELMTapCursor& cursor)
{
    QOR_ASSERT(m_context == nullptr, "a convolution stage is built once");
    m_context = context;
    m_order = order;
    m_blockSize = int32_t(1) << order;
    m_blockCount = blockCount;
    m_first = first;
    // A real transform of 2B points has B + 1 bins including DC and Nyquist: order 5 gives B = 32,
    // 64 points and 33 bins.
    m_binCount = m_blockSize + 1;
    m_outputKernel = first ? &QUELM_copy : &QUELM_add2i;
    m_workspace = CQUELMRealDFTWorkspace::get(context);
    // One order higher than the block, because a transform spans two blocks.
    m_plan = m_workspace->acquirePlan(order + 1);

    constexpr int32_t one = int32_t(sizeof(double));
    m_inputBlock = context->allocBuffer(m_blockSize * one);
    m_frame = takeBlock();
    m_outputFrame = takeBlock();
    m_steadyInput = context->allocBuffer(one);
    m_steadyOutput = context->allocBuffer(one);
    m_dcSum = context->allocBuffer(one);
    // The sum must start at zero, since the loop below adds to it in place.
    context->callKernel(QUELM_fill0, 1, 0.0, m_dcSum);

    for (int32_t j = 0; j < blockCount; ++j) {
        CQUELMConvolutionBlock* partition = takeBlock();
        loadPartition(partition, cursor);
        // A length of 1 touches just the first value of the packed spectrum, its DC term, which is
        // the sum of the partition's taps times the plan's scale.
        context->callKernel(QUELM_add2i, 1, 0.0, m_dcSum, partition->buffer);
        m_partitions.pushBack(partition);
        // One accumulator per partition: endBlock walks the two lists in step and relies on their
        // equal length.
        m_accumulators.pushBack(takeBlock());
    }
    m_fresh = true;
}

// Fills the first half of the block with scaled taps and transforms it in place. A partition may
// span pieces: with B = 32 and 20 taps left in the current piece, it takes those 20, then 12 from
// the next, and leaves the cursor at 12 for the following partition.
void CQUELMConvolutionStage::loadPartition(CQUELMConvolutionBlock* block, CQUELMTapCursor& cursor)
{
    const int32_t B = m_blockSize;
    int32_t filled = 0;
    while (filled < B && cursor.piece != nullptr) {
        const int32_t available = cursor.piece->count - cursor.used;
        if (available <= 0) {
            cursor.piece = cursor.piece->next;
            cursor.used = 0;
            continue;
        }
        const int32_t n = std::min(B - filled, available);
        // A run starting further into its piece than a handle reaches cannot be read: it counts
        // as zeros, keeping the later taps in place.
        const bool reachable = cursor.used <= CQUELMContext::kMaxHandleFrames;
        QOR_ASSERT(reachable, "a tap piece longer than a buffer handle reaches");
        if (reachable)
            m_context->callKernel(QUELM_mulc, n, m_plan->scale(), advance(block->buffer, filled),
                                  advance(cursor.piece->buffer, cursor.used));
        else
            m_context->callKernel(QUELM_fill0, n, 0.0, advance(block->buffer, filled));
        filled += n;
        cursor.used += n;
    }
    if (filled < B)
        m_context->callKernel(QUELM_fill0, B - filled, 0.0, advance(block->buffer, filled));
    // The zero second half leaves room for the circular convolution of 2B points to hold B samples
    // free of wrap-around.
    m_context->callKernel(QUELM_fill0, B, 0.0, advance(block->buffer, B));
    m_context->callKernel(QUELM_rdftf, 0, 0.0, block->buffer, m_plan->stateHandle(), m_plan->workBuffer());
}

void CQUELMConvolutionStage::prime(int32_t input)
{
    if (!m_fresh)
        return;
    // Dividing by the scale 1/(2B) gives the DC value of a frame filled with the constant. The
    // scale in m_dcSum then cancels it: for input 0.5, B = 32 and taps summing to 2, the values
    // are 32 and 0.03125, and the steady output is 1.
    m_context->callKernel(QUELM_mulc, 1, 1.0 / m_plan->scale(), m_steadyInput, input);
    m_context->callKernel(QUELM_mul2, 1, 0.0, m_steadyOutput, m_steadyInput, m_dcSum);
    m_steady = true;
    m_samplesToBlockEnd = m_blockSize;
    if (m_spectrum != nullptr) {
        spareBlock(m_spectrum);
        m_spectrum = nullptr;
    }
    // The held input block supplies the history of the first frame, so it must look as if the
    // constant had been arriving already.
    m_context->callKernel(QUELM_filld, m_blockSize, 0.0, m_inputBlock, input);
    m_context->callKernel(QUELM_filld, m_blockSize, 0.0, m_outputFrame->buffer, m_steadyOutput);
    // Marking the accumulators unwritten is enough to discard their contents, because the next
    // product then overwrites them.
    for (CQUELMConvolutionBlock* a = m_accumulators.head; a != nullptr; a = a->next)
        a->binsWritten = 0;
    m_fresh = false;
}

void CQUELMConvolutionStage::process(int32_t input, int32_t output, int32_t frames)
{
    QOR_ASSERT(!m_fresh, "a convolution stage processes after it has been primed");
    while (frames > 0) {
        // A step never crosses a block end. With B = 32, 20 samples to the block end and 50
        // frames, the steps are 20 at offset 12, then 30 at offset 0, leaving 2 to the next end.
        const int32_t s = std::min(frames, m_samplesToBlockEnd);
        const int32_t p = m_blockSize - m_samplesToBlockEnd;
        m_context->callKernel(QUELM_convacquire, convFrameWord(s, m_order), 1.0, advance(m_frame->buffer, p),
                              advance(m_inputBlock, p), input);
        m_context->callKernel(*m_outputKernel, s, 0.0, output, advance(m_outputFrame->buffer, p));
        if (s == m_samplesToBlockEnd)
            endBlock();
        else
            m_samplesToBlockEnd -= s;
        input = advance(input, s);
        output = advance(output, s);
        frames -= s;
    }
}

void CQUELMConvolutionStage::endBlock()
{
    m_spectrum = m_frame;
    m_frame = takeBlock();
    m_context->callKernel(QUELM_rdftf, 0, 0.0, m_spectrum->buffer, m_plan->stateHandle(), m_plan->workBuffer());

    const int32_t productWord = convFrameWord(m_binCount, m_order);
    // Accumulator i is played i blocks after the head, so it takes the new spectrum times
    // partition i. With three partitions, the head by now holds the newest block times partition
    // 0, the one before times partition 1 and the one before that times partition 2.
    CQUELMConvolutionBlock* partition = m_partitions.head;
    for (CQUELMConvolutionBlock* a = m_accumulators.head; a != nullptr && partition != nullptr;
         a = a->next, partition = partition->next) {
        // The first product replaces whatever a recycled buffer held; later ones add to it.
        if (a->binsWritten < m_binCount) {
            a->binsWritten = m_binCount;
            m_context->callKernel(QUELM_convmult, productWord, 0.0, a->buffer, m_spectrum->buffer, partition->buffer);
        } else {
            m_context->callKernel(QUELM_convmultadd, productWord, 0.0, a->buffer, m_spectrum->buffer,
                                  partition->buffer);
        }
    }

    // The constant input assumed before the start reaches accumulator i through every later
    // partition; it has only a DC component.
    if (m_steady) {
        // Runs once after prime, and after the products above, which would overwrite it. With
        // three partitions, accumulator 0 receives partitions 1 and 2, accumulator 1 receives
        // partition 2, and accumulator 2 needs nothing.
        m_steady = false;
        CQUELMConvolutionBlock* firstLater = m_partitions.head != nullptr ? m_partitions.head->next : nullptr;
        for (CQUELMConvolutionBlock* a = m_accumulators.head; a != nullptr && firstLater != nullptr;
             a = a->next, firstLater = firstLater->next) {
            for (CQUELMConvolutionBlock* k = firstLater; k != nullptr; k = k->next)
                m_context->callKernel(QUELM_mul2addi, 1, 0.0, a->buffer, m_steadyInput, k->buffer);
        }
    }

    // Both finished blocks go back before takeBlock is called for the new tail accumulator, so
    // that call reuses one of them instead of allocating.
    spareBlock(m_spectrum);
    m_spectrum = nullptr;
    spareBlock(m_outputFrame);
    m_outputFrame = m_accumulators.popFront();
    m_accumulators.pushBack(takeBlock());
    if (m_outputFrame->binsWritten == 0)
        m_context->callKernel(QUELM_filld, m_blockSize, 0.0, m_outputFrame->buffer, m_steadyOutput);
    else
        m_context->callKernel(QUELM_rdfti, 0, 0.0, m_outputFrame->buffer, m_plan->stateHandle(), m_plan->workBuffer());
    m_samplesToBlockEnd = m_blockSize;
}

// A spare keeps its old samples; only the count of written bins is cleared, so callers must
// overwrite the buffer before reading it.
CQUELMConvolutionBlock* CQUELMConvolutionStage::takeBlock()
{
    CQUELMConvolutionBlock* block = m_spares.popFront();
    if (block == nullptr) {
        block = new CQUELMConvolutionBlock;
        block->context = m_context;
        block->buffer = m_context->allocBuffer(2 * m_blockSize * int32_t(sizeof(double)));
    }
    block->binsWritten = 0;
    return block;
}

// The block must already be out of every other list, since pushing it overwrites its next pointer.
void CQUELMConvolutionStage::spareBlock(CQUELMConvolutionBlock* block)
{
    m_spares.pushFront(block);
}

void CQUELMConvolutionStage::releaseBlock(CQUELMConvolutionBlock* block)
{
    if (block == nullptr)
        return;
    block->context->releaseBuffer(block->buffer);
    delete block;
}

void CQUELMConvolutionStage::releaseList(CQUELMConvolutionBlockList& list)
{
    // popFront reads the next pointer before the block is deleted, so the walk does not touch
    // freed memory.
    while (CQUELMConvolutionBlock* block = list.popFront())
        releaseBlock(block);
}

// With three partitions this is 8 after init and 9 from the first block end on, when endBlock
// needs a new frame while the old one is still in use.
int32_t CQUELMConvolutionStage::heldBlocks() const
{
    return m_spares.count + m_accumulators.count + m_partitions.count + (m_frame != nullptr) + (m_spectrum != nullptr) +
           (m_outputFrame != nullptr);
}

} // namespace qor
