/*
 * Answers CPUID and XGETBV queries through a replaceable source and derives from them whether AVX
 * registers may be used. The query functions go through currentSource, so an installed source also
 * decides processorKeepsAvxState.
 */
#include "ProcessorFeatures.h"

#include <atomic>
#include <cpuid.h>
#include <immintrin.h>

#include "StreamStringEncoder.h"

namespace qor {

namespace {

// The target attribute allows _xgetbv in this one function without building the whole file for
// xsave.
__attribute__((target("xsave"))) uint64_t readExtendedControlRegister(uint32_t reg)
{
    return _xgetbv(reg);
}

class ProcessorCpuidSource final : public CpuidSource {
public:
    CpuidRegs cpuid(uint32_t leaf, uint32_t subleaf) const override
    {
        unsigned a = 0, b = 0, c = 0, d = 0;
        __cpuid_count(leaf, subleaf, a, b, c, d);
        return {a, b, c, d};
    }
    uint64_t xgetbv(uint32_t reg) const override { return readExtendedControlRegister(reg); }
};

const ProcessorCpuidSource g_processor;
std::atomic<const CpuidSource*> g_cpuidSource{&g_processor};

const CpuidSource& currentSource()
{
    return *g_cpuidSource.load(std::memory_order_acquire);
}

constexpr uint32_t kLeaf1EcxOsxsave = 1u << 27;
constexpr uint32_t kLeaf1EcxAvx = 1u << 28;
// XCR0: the SSE (XMM) and AVX (upper halves of the YMM registers) states.
constexpr uint64_t kXcr0SseAndAvxState = 0x6;

} // namespace

void setCpuidSource(const CpuidSource* source)
{
    g_cpuidSource.store(source != nullptr ? source : &g_processor, std::memory_order_release);
    // Comes after the store, so a level worked out again from here on is based on the new source.
    forgetStreamStringLevel();
}

CpuidRegs processorCpuid(uint32_t leaf, uint32_t subleaf)
{
    return currentSource().cpuid(leaf, subleaf);
}

uint64_t processorXgetbv(uint32_t reg)
{
    return currentSource().xgetbv(reg);
}

bool processorKeepsAvxState()
{
    const uint32_t ecx = processorCpuid(1, 0).ecx;
    if ((ecx & kLeaf1EcxOsxsave) == 0 || (ecx & kLeaf1EcxAvx) == 0)
        return false;
    // Both bits must be set: a register value of 0x7 masks to 0x6 and passes, while 0x3 masks to
    // 0x2 and fails.
    return (processorXgetbv(0) & kXcr0SseAndAvxState) == kXcr0SseAndAvxState;
}

} // namespace qor
