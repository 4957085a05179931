#include "Audio/Filters/CQUELMConvolver.h"

#include "Audio/CQUELMContext.h"
#include "Audio/Filters/CQUELMTapList.h"
#include "Core/QorAssert.h"
#include "Kernels/QUELMVectorKernels.h"

#include <bit>

namespace qor {

namespace {

// Cost model of the partition search: a stage of order index k (blocks of 2^(k+5) samples) costs
// kStageCost[k] plus kBlockCost per partition, in units that balance the transforms against the
// spectral products.
constexpr double kStageCost[10] = {0.002119005,        0.00217909125,      0.00232524140625, 0.00255607734375,
                                   0.00267597421875,   0.002956078125,     0.00316796484375, 0.004176580078125,
                                   0.0059840771484375, 0.00685213439941406};
constexpr double kBlockCost = 0.000994214904606;
constexpr int32_t kFirstOrder = 5;
// From this block size on the blocks may grow to 16384, below it to 8192.
constexpr int32_t kLargeBlockSize = 0x2000;

int32_t ceilDiv(int32_t a, int32_t b)
{
    return a / b + (a % b != 0);
}

} // namespace

CQUELMConvolver* CQUELMConvolver::build(CQUELMContext* context, int32_t blockSize, int32_t mode,
                                        const CQUELMTapList& taps)
{
    QOR_ASSERT(mode == kDirectMode, "only the direct convolution mode is built");
    auto* convolver = new CQUELMConvolver();
    convolver->m_context = context;
    if (taps.total <= 0)
        return convolver;
    convolver->findPartition(blockSize, taps.total);
    CQUELMTapCursor cursor{taps.first, 0};
    const CPath& path = convolver->m_bestPath;
    for (int i = 0; i + 1 < path.count(); i += 2) {
        CQUELMConvolutionStage* stage = convolver->m_stages.addNew();
        stage->init(context, path[i] + kFirstOrder, path[i + 1], i == 0, cursor);
    }
    convolver->m_latency = convolver->m_stages.isEmpty() ? 0 : convolver->stage(0)->blockSize();
    return convolver;
}

CQUELMConvolver::~CQUELMConvolver()
{
    m_stages.clear();
}

int32_t CQUELMConvolver::clampBlockSize(int32_t blockSize)
{
    if (blockSize < kMinBlockSize)
        return kMinBlockSize;
    return blockSize > kMaxBlockSize ? kMaxBlockSize : blockSize;
}

void CQUELMConvolver::findPartition(int32_t blockSize, int32_t taps)
{
    const int32_t N = clampBlockSize(blockSize);
    m_bestCost = 1e10;
    m_bestPath.setCount(0);
    m_currentPath.setCount(0);
    if (taps <= 0)
        return;
    const int32_t c = int32_t(std::bit_width(uint32_t(N - 1)));
    m_maxOrderIndex = N >= kLargeBlockSize ? 10 : 9;
    search(0.0, taps, c - kFirstOrder);
}

// Depth first, smaller steps first: at index k a stage of 2^j - 1 blocks lets the next stage
// start at index k + j exactly where this one's taps end; the last index takes whatever remains.
void CQUELMConvolver::search(double cost, int32_t remaining, int32_t index)
{
    const int32_t block = int32_t(1) << (index + kFirstOrder);
    const int32_t last = m_maxOrderIndex - 1;
    if (index >= last) {
        const int32_t count = ceilDiv(remaining, block);
        m_currentPath.append(index);
        m_currentPath.append(count);
        complete(cost + kStageCost[index] + count * kBlockCost);
        m_currentPath.setCount(m_currentPath.count() - 2);
        return;
    }
    for (int32_t j = 1; j <= last - index; ++j) {
        int32_t count = (int32_t(1) << j) - 1;
        const int64_t covered = int64_t(count) * block;
        m_currentPath.append(index);
        if (covered >= remaining) {
            count = ceilDiv(remaining, block);
            m_currentPath.append(count);
            complete(cost + kStageCost[index] + count * kBlockCost);
            m_currentPath.setCount(m_currentPath.count() - 2);
            return;
        }
        m_currentPath.append(count);
        search(cost + kStageCost[index] + count * kBlockCost, remaining - int32_t(covered), index + j);
        m_currentPath.setCount(m_currentPath.count() - 2);
    }
}

void CQUELMConvolver::complete(double cost)
{
    if (!(cost < m_bestCost))
        return;
    m_bestCost = cost;
    m_bestPath = m_currentPath;
}

void CQUELMConvolver::run(int32_t input, int32_t output, int32_t frames)
{
    if (m_stages.isEmpty()) {
        m_context->callKernel(QUELM_fill0, frames, 0.0, output);
        return;
    }
    for (int32_t i = 0; i < m_stages.count(); ++i)
        stage(i)->prime(input);
    for (int32_t i = 0; i < m_stages.count(); ++i)
        stage(i)->process(input, output, frames);
}

void CQUELMConvolver::reset()
{
    for (int32_t i = 0; i < m_stages.count(); ++i)
        stage(i)->markFresh();
}

} // namespace qor
