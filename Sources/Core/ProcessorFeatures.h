// The processor's CPUID leaves and XGETBV registers, read for the whole tree in this one place: the
// kernels' dispatch and cache sizes (Kernels/CpuFeatures.h) and the stream string writer
// (COutputStream::stringLevel) choose their code by what these give.
//
// Every read goes through one process-wide source. By default it is the processor itself; tests
// install a CpuidSource to present any processor. Installing or removing a source forgets what the
// core keeps from the old one (the stream string writer's level), so the next query asks the new
// source. Where the kernels are linked, install through their dspSetCpuidSource, which comes here
// and also forgets what the kernels keep. Install sources only while no other thread reads them.
//
// The reads keep no state of their own and may run on any thread.
#pragma once

#include <cstdint>

namespace qor {

// The four registers CPUID gives for a leaf and sub-leaf.
struct CpuidRegs {
    uint32_t eax = 0;
    uint32_t ebx = 0;
    uint32_t ecx = 0;
    uint32_t edx = 0;
};

// A provider of CPUID leaves and XGETBV registers.
class CpuidSource {
public:
    virtual ~CpuidSource() = default;
    virtual CpuidRegs cpuid(uint32_t leaf, uint32_t subleaf) const = 0;
    // Only called when CPUID leaf 1 reports OSXSAVE (ECX bit 27): XGETBV faults otherwise.
    virtual uint64_t xgetbv(uint32_t reg) const = 0;
};

// Installs a source (not owned; it must outlive its installation); null restores the processor.
// Forgets the stream string writer's level.
void setCpuidSource(const CpuidSource* source);

// CPUID of leaf and sub-leaf through the current source.
CpuidRegs processorCpuid(uint32_t leaf, uint32_t subleaf);
// XGETBV of a register through the current source (the caller has checked OSXSAVE).
uint64_t processorXgetbv(uint32_t reg);

// Whether the operating system keeps the AVX registers: CPUID leaf 1 reports OSXSAVE (ECX bit 27)
// and AVX (ECX bit 28), and XCR0 has the SSE and AVX state bits (1 and 2). XCR0 is read only when
// OSXSAVE is set. Code of AVX or a later 256-bit set may run only where this holds, whatever
// CPUID reports of the set itself.
bool processorKeepsAvxState();

} // namespace qor
