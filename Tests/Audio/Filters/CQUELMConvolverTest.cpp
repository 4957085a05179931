// The partitioned FFT convolution: the partition the search chooses, the output against a direct
// convolution delayed by one block, host blocks of any length, priming and reset, and the buffers
// and plans it holds and gives back.
#include "Audio/Filters/CQUELMConvolver.h"

#include "Audio/CQUELMContext.h"
#include "Audio/CQUELMRealDFTWorkspace.h"
#include "Audio/Filters/CQUELMTapBuffers.h"
#include "Audio/Filters/CQUELMTapList.h"
#include "AssertCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace qor::test {
namespace {

std::vector<double> noise(size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> dist(-1.0, 1.0);
    std::vector<double> v(n);
    for (double& x : v)
        x = dist(rng);
    return v;
}

class ConvolverTest : public ::testing::Test {
protected:
    int32_t bufferOf(const std::vector<double>& values)
    {
        const int32_t handle = ctx->allocBuffer(int32_t(values.size() * sizeof(double)));
        std::memcpy(ctx->address(handle), values.data(), values.size() * sizeof(double));
        return handle;
    }
    int32_t freeSlots() const
    {
        int32_t count = 0;
        for (int32_t s = ctx->freeHead(); s != -1; s = ctx->slot(s).refs)
            ++count;
        return count;
    }

    // A convolver of the taps, given in pieces of at most pieceSize taps.
    std::unique_ptr<CQUELMConvolver> build(const std::vector<double>& taps, int32_t blockSize, size_t pieceSize = 0)
    {
        if (pieceSize == 0)
            pieceSize = taps.size() + 1;
        std::vector<CQUELMTapPiece> pieces;
        std::vector<int32_t> buffers;
        for (size_t at = 0; at < taps.size(); at += pieceSize) {
            const size_t n = std::min(pieceSize, taps.size() - at);
            buffers.push_back(bufferOf(std::vector<double>(taps.begin() + long(at), taps.begin() + long(at + n))));
            pieces.push_back({nullptr, buffers.back(), int32_t(n)});
        }
        for (size_t i = 0; i + 1 < pieces.size(); ++i)
            pieces[i].next = &pieces[i + 1];
        const CQUELMTapList list{int32_t(taps.size()), pieces.empty() ? nullptr : &pieces[0]};
        std::unique_ptr<CQUELMConvolver> convolver(
            CQUELMConvolver::build(ctx.get(), blockSize, CQUELMConvolver::kDirectMode, list));
        for (const int32_t b : buffers)
            ctx->releaseBuffer(b);
        return convolver;
    }

    // Runs the input through in host blocks whose lengths cycle through pattern.
    std::vector<double> run(CQUELMConvolver& convolver, const std::vector<double>& input,
                            const std::vector<int32_t>& pattern, size_t from = 0)
    {
        std::vector<double> output(input.size() - from);
        size_t at = from;
        for (size_t step = 0; at < input.size(); ++step) {
            const auto frames = int32_t(std::min<size_t>(size_t(pattern[step % pattern.size()]), input.size() - at));
            const int32_t in =
                bufferOf(std::vector<double>(input.begin() + long(at), input.begin() + long(at) + frames));
            const int32_t out = ctx->allocBuffer(frames * 8);
            std::memset(ctx->address(out), 0x7F, size_t(frames) * 8);
            convolver.run(in, out, frames);
            std::memcpy(output.data() + (at - from), ctx->address(out), size_t(frames) * 8);
            ctx->releaseBuffer(in);
            ctx->releaseBuffer(out);
            at += size_t(frames);
        }
        return output;
    }

    std::unique_ptr<CQUELMContext> ctx = std::make_unique<CQUELMContext>();
};

// Pairs (block size, count) of the stages, from the search and from the built convolver.
std::vector<int32_t> stagesOf(const CQUELMConvolver& convolver)
{
    std::vector<int32_t> stages;
    for (int32_t i = 0; i < convolver.stageCount(); ++i) {
        stages.push_back(convolver.stage(i)->blockSize());
        stages.push_back(convolver.stage(i)->blockCount());
    }
    return stages;
}

TEST_F(ConvolverTest, PartitionSearchChoosesTheCheapestStages)
{
    const struct {
        int32_t blockSize, taps;
        std::vector<int32_t> stages;
        int32_t latency;
    } cases[] = {
        {128, 2209, {128, 3, 512, 4}, 128},
        {128, 2403, {128, 3, 512, 4}, 128},
        {128, 4415, {128, 1, 256, 3, 1024, 4}, 128},
        {128, 4805, {128, 1, 256, 3, 1024, 4}, 128},
        {128, 8827, {128, 3, 512, 3, 2048, 3, 8192, 1}, 128},
        {128, 9607, {128, 3, 512, 3, 2048, 3, 8192, 1}, 128},
        {128, 100, {128, 1}, 128},
        {128, 128, {128, 1}, 128},
        {100, 100, {128, 1}, 128},
        {16384, 2209, {16384, 1}, 16384},
        {16384, 40000, {16384, 3}, 16384},
        // Outside the cost table: held to 32 .. 16384.
        {1, 40, {32, 2}, 32},
        {0, 20, {32, 1}, 32},
        {-7, 20, {32, 1}, 32},
        {1 << 20, 20, {16384, 1}, 16384},
        {0x7FFFFFFF, 20, {16384, 1}, 16384},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "block " << c.blockSize << ", " << c.taps << " taps");
        auto convolver = build(std::vector<double>(size_t(c.taps), 0.5), c.blockSize);
        EXPECT_EQ(stagesOf(*convolver), c.stages);
        EXPECT_EQ(convolver->latency(), c.latency);
        int32_t covered = 0;
        for (int32_t i = 0; i < convolver->stageCount(); ++i) {
            // Each stage's block is its first tap's offset plus the first block: one delay for all.
            EXPECT_EQ(convolver->stage(i)->blockSize(), covered + c.latency) << i;
            covered += convolver->stage(i)->blockSize() * convolver->stage(i)->blockCount();
        }
        EXPECT_GE(covered, c.taps);
    }
    auto none = build({}, 128);
    EXPECT_EQ(none->stageCount(), 0);
    EXPECT_EQ(none->latency(), 0);
}

// The output is the direct convolution of the input delayed by one block, the past before the
// first sample taken as that sample's value; taps read from several pieces.
TEST_F(ConvolverTest, OutputIsTheDirectConvolutionDelayedByOneBlock)
{
    const struct {
        int32_t blockSize, taps;
        size_t pieceSize;
    } cases[] = {{128, 2209, 0}, {128, 4415, 1000}, {128, 100, 0}, {64, 700, 33}, {32, 90, 7}, {512, 1500, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "block " << c.blockSize << ", " << c.taps << " taps");
        const std::vector<double> taps = noise(size_t(c.taps), 7u + unsigned(c.taps));
        const std::vector<double> input = noise(6000, 11u);
        auto convolver = build(taps, c.blockSize, c.pieceSize);
        const std::vector<double> output = run(*convolver, input, {c.blockSize});
        const int32_t delay = convolver->latency();
        double worst = 0.0;
        for (size_t t = 0; t < input.size(); ++t) {
            double expected = 0.0;
            for (size_t j = 0; j < taps.size(); ++j) {
                const long at = long(t) - delay - long(j);
                expected += taps[j] * (at < 0 ? input[0] : input[size_t(at)]);
            }
            worst = std::max(worst, std::fabs(output[t] - expected));
        }
        EXPECT_LT(worst, 1e-11 * std::sqrt(double(c.taps)));
    }
}

// Host blocks of one sample, of odd lengths and longer than a block give the very same samples as
// blocks of B: the block ends fall on the same input samples whatever the split.
TEST_F(ConvolverTest, HostBlockLengthsDoNotChangeTheOutput)
{
    const std::vector<double> taps = noise(2209, 3u);
    const std::vector<double> input = noise(5000, 5u);
    auto reference = build(taps, 128);
    const std::vector<double> expected = run(*reference, input, {128});
    const std::vector<std::vector<int32_t>> patterns = {{1}, {7, 1, 33, 129, 200, 3}, {512}, {127}, {1000, 1}};
    for (const auto& pattern : patterns) {
        auto convolver = build(taps, 128);
        const std::vector<double> output = run(*convolver, input, pattern);
        EXPECT_EQ(std::memcmp(output.data(), expected.data(), expected.size() * 8), 0) << pattern[0];
    }
}

// A constant input gives the constant output v x (sum of the taps) from the first sample on, for
// every stage layout.
TEST_F(ConvolverTest, ConstantInputHasNoStartTransient)
{
    for (const int32_t taps : {100, 2209, 4805, 9607}) {
        SCOPED_TRACE(taps);
        const std::vector<double> h = noise(size_t(taps), unsigned(taps));
        double sum = 0.0;
        for (const double x : h)
            sum += x;
        auto convolver = build(h, 128);
        const std::vector<double> output = run(*convolver, std::vector<double>(20000, 0.75), {77});
        double worst = 0.0;
        for (const double y : output)
            worst = std::max(worst, std::fabs(y - 0.75 * sum));
        EXPECT_LT(worst, 1e-11 * std::sqrt(double(taps)));
    }
}

// After reset the convolver continues exactly as a new one primed with the next block's first
// sample.
TEST_F(ConvolverTest, ResetRestartsFromTheNextBlock)
{
    const std::vector<double> taps = noise(2403, 9u);
    const std::vector<double> input = noise(6000, 13u);
    auto convolver = build(taps, 128);
    run(*convolver, std::vector<double>(input.begin(), input.begin() + 1700), {100});
    convolver->reset();
    for (int32_t i = 0; i < convolver->stageCount(); ++i)
        EXPECT_TRUE(convolver->stage(i)->isFresh());
    const std::vector<double> restarted = run(*convolver, input, {100}, 1700);
    auto fresh = build(taps, 128);
    const std::vector<double> expected = run(*fresh, input, {100}, 1700);
    EXPECT_EQ(std::memcmp(restarted.data(), expected.data(), expected.size() * 8), 0);
}

// A stage holds 2m + 3 block buffers once a block has completed and takes no more; destroying the
// convolver gives back every buffer but the plans, which go to the real-DFT workspace and serve
// the next build without a new set-up.
TEST_F(ConvolverTest, BuffersAndPlansArePooled)
{
    const std::vector<double> taps = noise(2209, 21u);
    const int32_t allFree = freeSlots();
    auto convolver = build(taps, 128);
    run(*convolver, noise(600, 1u), {128});
    std::vector<int32_t> held;
    for (int32_t i = 0; i < convolver->stageCount(); ++i) {
        held.push_back(convolver->stage(i)->heldBlocks());
        EXPECT_EQ(held.back(), 2 * convolver->stage(i)->blockCount() + 3) << i;
    }
    const int32_t inUse = freeSlots();
    run(*convolver, noise(3000, 2u), {64, 1, 300});
    EXPECT_EQ(freeSlots(), inUse);
    for (int32_t i = 0; i < convolver->stageCount(); ++i)
        EXPECT_EQ(convolver->stage(i)->heldBlocks(), held[size_t(i)]);

    convolver.reset();
    CQUELMRealDFTWorkspace* workspace = CQUELMRealDFTWorkspace::get(ctx.get());
    EXPECT_EQ(workspace->idleCount(8), 1);
    EXPECT_EQ(workspace->idleCount(10), 1);
    const int32_t plansOnly = freeSlots();
    EXPECT_EQ(plansOnly, allFree - 4); // two buffers per idle plan

    auto rebuilt = build(taps, 128);
    EXPECT_EQ(workspace->idleCount(8), 0);
    EXPECT_EQ(workspace->idleCount(10), 0);
    rebuilt.reset();
    EXPECT_EQ(freeSlots(), plansOnly);
    ctx->setWorkspace(CQUELMContextWorkspace::kRealDFTId, nullptr);
    EXPECT_EQ(freeSlots(), allFree);
}

TEST_F(ConvolverTest, WithoutTapsTheOutputIsSilent)
{
    auto convolver = build({}, 128);
    const std::vector<double> output = run(*convolver, noise(300, 4u), {100});
    for (const double y : output)
        EXPECT_EQ(y, 0.0);
}

// A long filter copied into pieces a handle can reach gives its impulse response in full; one
// piece longer than that is a broken contract, and the taps out of reach count as zeros instead
// of being read from before the buffer.
TEST_F(ConvolverTest, LongFiltersComeInReachablePieces)
{
    const std::vector<double> taps = noise(70000, 17u);
    std::vector<double> impulse(size_t(taps.size()) + 16384 + 1, 0.0);
    impulse[1] = 1.0; // the first sample 0 primes a silent past
    const int32_t allFree = freeSlots();
    CQUELMTapBuffers pieces;
    ASSERT_TRUE(pieces.assign(ctx.get(), taps.data(), int32_t(taps.size())));
    EXPECT_EQ(pieces.pieceCount(), 2);
    EXPECT_EQ(pieces.list().total, 70000);
    EXPECT_EQ(pieces.list().first->count, kMaxPieceTaps);
    EXPECT_EQ(pieces.list().first->next->count, 70000 - kMaxPieceTaps);
    EXPECT_EQ(pieces.list().first->next->next, nullptr);
    std::unique_ptr<CQUELMConvolver> split(
        CQUELMConvolver::build(ctx.get(), 16384, CQUELMConvolver::kDirectMode, pieces.list()));
    pieces.release();
    EXPECT_EQ(pieces.list().first, nullptr);

    CAssertCapture capture;
    auto whole = build(taps, 16384);
    EXPECT_EQ(capture.failures().size(), 1u);

    for (CQUELMConvolver* convolver : {split.get(), whole.get()}) {
        const bool reachesAll = convolver == split.get();
        SCOPED_TRACE(reachesAll ? "pieces" : "one piece");
        const std::vector<double> output = run(*convolver, impulse, {4096});
        const size_t delay = size_t(convolver->latency()) + 1;
        double worst = 0.0;
        for (size_t j = 0; j < taps.size(); ++j) {
            const double expected = reachesAll || j < size_t(kMaxPieceTaps) ? taps[j] : 0.0;
            worst = std::max(worst, std::fabs(output[delay + j] - expected));
        }
        EXPECT_LT(worst, 1e-12);
    }
    split.reset();
    whole.reset();
    ctx->setWorkspace(CQUELMContextWorkspace::kRealDFTId, nullptr);
    EXPECT_EQ(freeSlots(), allFree);
}

} // namespace
} // namespace qor::test
