// The filter workspace: one kernel set per id per context, created once and filled by whoever
// creates it, at an address that stays put while further sets are added.
#include "Audio/Filters/CQUELMFilterWorkspace.h"

#include "Audio/CQUELMContext.h"
#include "AssertCapture.h"
#include "Kernels/QUELMBiquadKernels.h"

#include <gtest/gtest.h>

namespace qor::test {
namespace {

TEST(FilterWorkspace, KernelSetsAreCreatedOncePerIdAndKeepTheirAddress)
{
    CQUELMContext context;
    EXPECT_EQ(context.findWorkspace(CQUELMContextWorkspace::kFilterDesignId), nullptr);
    bool created = false;
    CQUELMFilterKernelSet* first = CQUELMFilterWorkspace::getKernelSet(&context, 11, created);
    EXPECT_TRUE(created);
    EXPECT_EQ(first->filterKernel, nullptr);
    *first = {&QUELM_fltbiqi, &QUELM_fltbiqu, &QUELM_fltbiqcommon, 200};
    EXPECT_NE(context.findWorkspace(CQUELMContextWorkspace::kFilterDesignId), nullptr);

    for (int32_t id = 100; id < 164; ++id) {
        CQUELMFilterWorkspace::getKernelSet(&context, id, created);
        EXPECT_TRUE(created);
    }
    EXPECT_EQ(CQUELMFilterWorkspace::getKernelSet(&context, 11, created), first);
    EXPECT_FALSE(created);
    EXPECT_EQ(first->filterKernel, &QUELM_fltbiqcommon);
    EXPECT_EQ(CQUELMFilterWorkspace::get(&context)->kernelSetCount(), 65);

    // Each context has its own sets.
    CQUELMContext other;
    EXPECT_NE(CQUELMFilterWorkspace::getKernelSet(&other, 11, created), first);
    EXPECT_TRUE(created);
}

TEST(FilterWorkspace, BiquadSetsHoldTheirFormsKernels)
{
    CQUELMContext context;
    const CQUELMKernelDesc* const forms[] = {&QUELM_fltbiqcommon, &QUELM_fltbiqlp, &QUELM_fltbiqhp, &QUELM_fltbiqbp,
                                             &QUELM_fltbiqnotch};
    for (int32_t id = 11; id <= 15; ++id) {
        const CQUELMFilterKernelSet* set = CQUELMFilterWorkspace::getBiquadKernelSet(&context, id);
        ASSERT_NE(set, nullptr);
        EXPECT_EQ(set->initKernel, &QUELM_fltbiqi);
        EXPECT_EQ(set->updateKernel, &QUELM_fltbiqu);
        EXPECT_EQ(set->filterKernel, forms[id - 11]);
        EXPECT_EQ(set->stateSize, 200u);
        EXPECT_EQ(CQUELMFilterWorkspace::getBiquadKernelSet(&context, id), set);
    }

    // A set that another user created first keeps what it filled in.
    bool created = false;
    CQUELMContext early;
    *CQUELMFilterWorkspace::getKernelSet(&early, 12, created) = {&QUELM_fltbiqi, &QUELM_fltbiqu, &QUELM_fltbiqlp, 256};
    EXPECT_EQ(CQUELMFilterWorkspace::getBiquadKernelSet(&early, 12)->stateSize, 256u);

    CAssertCapture capture;
    EXPECT_EQ(CQUELMFilterWorkspace::getBiquadKernelSet(&context, 16), nullptr);
    EXPECT_EQ(CQUELMFilterWorkspace::getBiquadKernelSet(&context, 10), nullptr);
    EXPECT_EQ(capture.failures().size(), 2u);
}

} // namespace
} // namespace qor::test
