#include "Audio/CQUELMRealDFTWorkspace.h"

#include "Audio/CQUELMContext.h"
#include "Audio/CQUELMRealDFTPlan.h"
#include "Kernels/ConvolutionKernels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace qor {
namespace {

class RealDFTWorkspaceTest : public testing::Test {
protected:
    // A context buffer holding the values.
    int32_t bufferOf(const std::vector<double>& values)
    {
        const int32_t handle = ctx->allocBuffer(int32_t(values.size() * sizeof(double)));
        std::memcpy(ctx->address(handle), values.data(), values.size() * sizeof(double));
        return handle;
    }
    std::vector<double> valuesOf(int32_t handle, size_t count)
    {
        const auto* p = static_cast<const double*>(ctx->address(handle));
        return std::vector<double>(p, p + count);
    }
    int32_t freeSlots() const
    {
        int32_t count = 0;
        for (int32_t s = ctx->freeHead(); s != -1; s = ctx->slot(s).refs)
            ++count;
        return count;
    }
    static std::vector<double> ramp(size_t n, double seed)
    {
        std::vector<double> v(n);
        for (size_t i = 0; i < n; ++i)
            v[i] = std::sin(seed * double(i + 1)) + 0.25 * double(i % 3);
        return v;
    }

    std::unique_ptr<CQUELMContext> ctx = std::make_unique<CQUELMContext>();
};

// Forward then inverse through the context kernels with a pooled plan gives size * x (the state
// is unscaled); the forward result has the packed DC and Nyquist values. Orders above 10 need the
// init scratch, so they cover the temporary buffer.
TEST_F(RealDFTWorkspaceTest, ForwardThenInverseThroughTheContextGivesSizeTimesInput)
{
    auto* workspace = CQUELMRealDFTWorkspace::get(ctx.get());
    for (const int32_t order : {0, 1, 2, 5, 10, 11, 13}) {
        SCOPED_TRACE(order);
        CQUELMRealDFTPlan* plan = workspace->acquirePlan(order);
        ASSERT_NE(plan->stateHandle(), CQUELMContext::kNoBuffer);
        EXPECT_EQ(plan->size(), 1 << order);
        EXPECT_EQ(plan->scale(), 1.0 / plan->size());
        EXPECT_EQ(CQUELMContext::slotOf(plan->stateHandle()), CQUELMContext::slotOf(plan->specBuffer()));
        EXPECT_EQ(reinterpret_cast<uintptr_t>(ctx->address(plan->stateHandle())) % 32, 0u);

        const size_t n = size_t(plan->size());
        const std::vector<double> x = ramp(n, 0.37 + order);
        const int32_t data = bufferOf(x);
        ctx->callKernel(QUELM_rdftf, 0, 0.0, data, plan->stateHandle(), plan->workBuffer());
        const std::vector<double> spectrum = valuesOf(data, n);
        double sum = 0.0;
        double alternating = 0.0;
        for (size_t i = 0; i < n; ++i) {
            sum += x[i];
            alternating += (i % 2 ? -x[i] : x[i]);
        }
        EXPECT_NEAR(spectrum[0], sum, 1e-12 * double(n));
        if (n > 1) {
            EXPECT_NEAR(spectrum[1], alternating, 1e-12 * double(n));
        }

        ctx->callKernel(QUELM_rdfti, 0, 0.0, data, plan->stateHandle(), plan->workBuffer());
        const std::vector<double> back = valuesOf(data, n);
        for (size_t i = 0; i < n; ++i)
            ASSERT_NEAR(back[i] * plan->scale(), x[i], 1e-13) << i;
        ctx->releaseBuffer(data);
        workspace->releasePlan(plan);
    }
}

// The pool is last in, first out per order; a reused plan sets nothing up again (no buffer is
// taken); removing the workspace releases two buffers per idle plan.
TEST_F(RealDFTWorkspaceTest, PoolReusesIdlePlansAndReleasesTheirBuffers)
{
    const int32_t allFree = freeSlots();
    auto* workspace = CQUELMRealDFTWorkspace::get(ctx.get());
    EXPECT_EQ(CQUELMRealDFTWorkspace::get(ctx.get()), workspace);
    EXPECT_EQ(ctx->findWorkspace(CQUELMContextWorkspace::kRealDFTId), workspace);

    CQUELMRealDFTPlan* a = workspace->acquirePlan(6);
    CQUELMRealDFTPlan* b = workspace->acquirePlan(6);
    CQUELMRealDFTPlan* c = workspace->acquirePlan(12);
    EXPECT_NE(a, b);
    EXPECT_EQ(freeSlots(), allFree - 6); // state and work buffer per plan; the scratch went back
    workspace->releasePlan(a);
    workspace->releasePlan(b);
    workspace->releasePlan(c);
    EXPECT_EQ(workspace->idleCount(6), 2);
    EXPECT_EQ(workspace->idleCount(12), 1);

    EXPECT_EQ(workspace->acquirePlan(6), b);
    EXPECT_EQ(workspace->acquirePlan(6), a);
    EXPECT_EQ(workspace->acquirePlan(12), c);
    EXPECT_EQ(freeSlots(), allFree - 6);
    workspace->releasePlan(a);
    workspace->releasePlan(b);
    workspace->releasePlan(c);

    ctx->setWorkspace(CQUELMContextWorkspace::kRealDFTId, nullptr);
    EXPECT_EQ(freeSlots(), allFree);
}

// An order the transforms do not support leaves the plan without buffers; the context then skips
// its transform calls and the data stays as it was.
TEST_F(RealDFTWorkspaceTest, UnsupportedOrderGivesAPlanWhoseCallsAreSkipped)
{
    const int32_t allFree = freeSlots();
    auto* workspace = CQUELMRealDFTWorkspace::get(ctx.get());
    CQUELMRealDFTPlan* plan = workspace->acquirePlan(31);
    EXPECT_EQ(plan->stateHandle(), CQUELMContext::kNoBuffer);
    EXPECT_EQ(plan->specBuffer(), CQUELMContext::kNoBuffer);
    EXPECT_EQ(plan->workBuffer(), CQUELMContext::kNoBuffer);
    EXPECT_EQ(freeSlots(), allFree);
    const std::vector<double> x = {1.0, 2.0, 3.0, 4.0};
    const int32_t data = bufferOf(x);
    ctx->callKernel(QUELM_rdftf, 0, 0.0, data, plan->stateHandle(), plan->workBuffer());
    EXPECT_EQ(valuesOf(data, x.size()), x);
    workspace->releasePlan(plan);
}

// The convolution kernels through the context give exactly what the plain functions give, over
// the whole spectrum, its two real ends and an inner range chosen by a rounded constant.
TEST_F(RealDFTWorkspaceTest, SpectrumKernelsThroughTheContextEqualThePlainFunctions)
{
    constexpr int32_t k = 3;
    constexpr size_t doubles = size_t(2) << k;
    struct Case {
        double firstBin;
        int32_t count;
    };
    const Case cases[] = {{0.0, (1 << k) + 1}, {0.0, 1}, {double(1 << k), 1}, {2.5, 4}, {2.49, 3}};
    const std::vector<double> a = ramp(doubles, 0.7);
    const std::vector<double> b = ramp(doubles, 1.3);
    const std::vector<double> acc = ramp(doubles, 2.1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.firstBin);
        const int32_t frames = convFrameWord(c.count, k);
        const int32_t ha = bufferOf(a);
        const int32_t hb = bufferOf(b);
        const int32_t hp = bufferOf(acc);
        const int32_t hs = bufferOf(acc);

        ctx->callKernel(QUELM_convmult, frames, c.firstBin, hp, ha, hb);
        std::vector<double> product = acc;
        convMult(product.data(), a.data(), b.data(), frames, c.firstBin);
        EXPECT_EQ(valuesOf(hp, doubles), product);

        ctx->callKernel(QUELM_convmultadd, frames, c.firstBin, hs, ha, hb);
        std::vector<double> sum = acc;
        convMultAdd(sum.data(), a.data(), b.data(), frames, c.firstBin);
        EXPECT_EQ(valuesOf(hs, doubles), sum);
        EXPECT_NE(sum, acc);

        for (const int32_t h : {ha, hb, hp, hs})
            ctx->releaseBuffer(h);
    }
}

// The gather through the context over successive blocks: the frame holds the new scaled block
// and the previous one, and the previous-block buffer carries the new block to the next call.
TEST_F(RealDFTWorkspaceTest, AcquireThroughTheContextCarriesThePreviousBlock)
{
    constexpr double gain = 0.5;
    const int32_t frame = bufferOf(std::vector<double>(8, -1.0));
    const int32_t previous = bufferOf(std::vector<double>(4, 0.0));
    std::vector<double> last(4, 0.0);
    for (int block = 0; block < 3; ++block) {
        SCOPED_TRACE(block);
        const std::vector<double> in = ramp(4, 0.9 + block);
        const int32_t input = bufferOf(in);
        ctx->callKernel(QUELM_convacquire, convFrameWord(4, 2), gain, frame, previous, input);
        std::vector<double> expected(8);
        for (int i = 0; i < 4; ++i) {
            expected[size_t(i)] = in[size_t(i)] * gain;
            expected[size_t(i) + 4] = last[size_t(i)];
        }
        EXPECT_EQ(valuesOf(frame, 8), expected);
        last.assign(expected.begin(), expected.begin() + 4);
        EXPECT_EQ(valuesOf(previous, 4), last);
        ctx->releaseBuffer(input);
    }
}

} // namespace
} // namespace qor
