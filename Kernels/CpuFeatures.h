#pragma once
// Processor feature tests: CPUID availability, highest leaf, vendor, AVX usable by the operating
// system, the leaf-2 cache descriptors, and single feature bits.
//
// Every CPUID and XGETBV read goes through one process-wide source. By default it is the processor
// itself; tests install a DspCpuidSource to present any processor. Installing or removing a source
// also forgets the values the library keeps once per process (the feature mask of the dispatch and
// the cache size of the FFT memory helpers), so the next query asks the new source.
// Install sources only while no other thread uses the library.
//
// The tests keep no state of their own and may run on any thread.

#include <cstdint>

namespace qor {

struct DspCpuidRegs {
  uint32_t eax = 0;
  uint32_t ebx = 0;
  uint32_t ecx = 0;
  uint32_t edx = 0;
};

// A provider of CPUID leaves and XGETBV registers.
class DspCpuidSource {
public:
  virtual ~DspCpuidSource() = default;
  virtual DspCpuidRegs cpuid(uint32_t leaf, uint32_t subleaf) const = 0;
  // Only called when CPUID leaf 1 reports OSXSAVE (ECX bit 27).
  virtual uint64_t xgetbv(uint32_t reg) const = 0;
};

// Installs a source (not owned; it must outlive its installation); null restores the processor.
// Forgets the kept feature mask and cache size.
void dspSetCpuidSource(const DspCpuidSource* source);

// CPUID of leaf and sub-leaf through the current source: EAX, EBX, ECX, EDX.
DspCpuidRegs dspCpuid(uint32_t leaf, uint32_t subleaf);
// XGETBV of a register through the current source (the caller has checked OSXSAVE).
uint64_t dspXgetbv(uint32_t reg);

// 1: CPUID may be used. Always 1 on the 64-bit processors this library runs on.
int32_t dspCpuidAvailable();
// EAX of CPUID leaf 0: the highest standard leaf.
int32_t dspCpuidMaxLeaf();
// 1 exactly when the vendor string of CPUID leaf 0 is "GenuineIntel".
int32_t dspIsGenuineIntel();
// 1 when leaf 1 reports OSXSAVE and AVX and XCR0 has the SSE and AVX state bits; XCR0 is read only
// when OSXSAVE is set.
int32_t dspIsAvxEnabledByOs();

// One entry of a cache descriptor table: a CPUID leaf-2 descriptor byte and the cache size in bytes.
struct DspCacheDescriptor {
  int32_t descriptor;
  int32_t size;
};
// The descriptors of the caches of 128 KB and more, largest size first, ended by {0, 0}.
extern const DspCacheDescriptor dspCacheDescriptorTable[];
constexpr int32_t kDspCacheDescriptorCount = 55;  // entries before the terminating pair

// Size of the first table entry (in table order) whose descriptor CPUID leaf 2 reports, or -1
// when leaf 2 needs more than one execution (AL other than 1) or no entry matches. Registers with
// bit 31 set hold no descriptors; the low byte of EAX is the repeat count, not a descriptor.
int32_t dspCacheSizeFromDescriptors(const DspCacheDescriptor* table);

// The 64-bit time-stamp counter.
uint64_t dspReadTimeStamp();

// Single feature tests, each 1 or 0, from CPUID leaf 1 unless stated.
int32_t dspHasTimeStampCounter();  // EDX bit 4
int32_t dspHasMmx();               // EDX bit 23
int32_t dspHasSse();               // EDX bit 25
int32_t dspHasSse2();              // EDX bit 26
int32_t dspHasMultiThreading();    // EDX bit 28 and more than one logical processor (EBX bits 16-23)
int32_t dspHasSse3();              // ECX bit 0
int32_t dspHas64BitMode();         // extended leaf 0x80000001 EDX bit 29, 0 when that leaf is absent
int32_t dspHasSsse3();             // ECX bit 9
int32_t dspHasSse41();             // ECX bit 19
int32_t dspHasSse42();             // ECX bit 20
int32_t dspHasMovbe();             // ECX bit 22
// Cores per package: CPUID leaf 4 sub-leaf 0 EAX bits 26-31 plus 1 when the highest leaf is at
// least 4, else 1.
int32_t dspCoreCount();

// Classification of a double by its bits (no floating-point exceptions raised).
int32_t dspIsNan(double value);
int32_t dspIsFinite(double value);

}  // namespace qor
