#pragma once
// Processor feature tests: CPUID availability, highest leaf, vendor, AVX usable by the operating
// system, the leaf-2 cache descriptors, and single feature bits.
//
// Every CPUID and XGETBV read goes through the core's one process-wide source
// (Core/ProcessorFeatures.h). By default it is the processor itself; tests install a DspCpuidSource
// to present any processor. Installing or removing a source here also forgets the values the
// library keeps once per process (the feature mask of the dispatch and the cache size of the FFT
// memory helpers) and those the core keeps, so the next query asks the new source.
// Install sources only while no other thread uses the library.
//
// The tests keep no state of their own and may run on any thread.

#include <cstdint>

#include "Core/ProcessorFeatures.h"

namespace qor {

using DspCpuidRegs = CpuidRegs;
// A provider of CPUID leaves and XGETBV registers.
using DspCpuidSource = CpuidSource;

// Installs a source (not owned; it must outlive its installation); null restores the processor.
// Forgets the kept feature mask and cache size, and what the core keeps.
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
constexpr int32_t kDspCacheDescriptorCount = 55; // entries before the terminating pair
// The descriptors of the caches of 128 KB and more, largest size first, ended by {0, 0}.
inline constexpr DspCacheDescriptor dspCacheDescriptorTable[kDspCacheDescriptorCount + 1] = {
    {0xEC, 25165824},                                                                                       // 24 MB
    {0xEB, 18874368},                                                                                       // 18 MB
    {0x4D, 16777216},                                                                                       // 16 MB
    {0xEA, 12582912}, {0x4C, 12582912},                                                                     // 12 MB
    {0xE4, 8388608},  {0xDE, 8388608},  {0x4B, 8388608}, {0x47, 8388608},                                   // 8 MB
    {0x4E, 6291456},  {0x4A, 6291456},                                                                      // 6 MB
    {0xE3, 4194304},  {0xDD, 4194304},  {0xD8, 4194304}, {0x49, 4194304}, {0x29, 4194304}, {0x46, 4194304}, // 4 MB
    {0x48, 3145728},                                                                                        // 3 MB
    {0xE2, 2097152},  {0xDC, 2097152},  {0xD7, 2097152}, {0xD2, 2097152}, {0x25, 2097152}, {0x7D, 2097152},
    {0x85, 2097152},  {0x45, 2097152}, // 2 MB
    {0xD6, 1048576},  {0xD1, 1048576},  {0x23, 1048576}, {0x87, 1048576}, {0x7C, 1048576}, {0x78, 1048576},
    {0x84, 1048576},  {0x44, 1048576}, // 1 MB
    {0xD0, 524288},   {0x22, 524288},   {0x7B, 524288},  {0x80, 524288},  {0x86, 524288},  {0x3E, 524288},
    {0x7F, 524288},   {0x83, 524288},   {0x43, 524288},                                                    // 512 KB
    {0x3D, 393216},                                                                                        // 384 KB
    {0x21, 262144},   {0x7A, 262144},   {0x82, 262144},  {0x3C, 262144},  {0x3F, 262144},  {0x42, 262144}, // 256 KB
    {0x3A, 196608},                                                                                        // 192 KB
    {0x79, 131072},   {0x39, 131072},   {0x3B, 131072},  {0x41, 131072},                                   // 128 KB
    {0, 0},
};

// Size of the first table entry (in table order) whose descriptor CPUID leaf 2 reports, or -1
// when leaf 2 needs more than one execution (AL other than 1) or no entry matches. Registers with
// bit 31 set hold no descriptors; the low byte of EAX is the repeat count, not a descriptor.
int32_t dspCacheSizeFromDescriptors(const DspCacheDescriptor* table);

// The 64-bit time-stamp counter.
uint64_t dspReadTimeStamp();

// Single feature tests, each 1 or 0, from CPUID leaf 1 unless stated.
int32_t dspHasTimeStampCounter(); // EDX bit 4
int32_t dspHasMmx();              // EDX bit 23
int32_t dspHasSse();              // EDX bit 25
int32_t dspHasSse2();             // EDX bit 26
int32_t dspHasMultiThreading();   // EDX bit 28 and more than one logical processor (EBX bits 16-23)
int32_t dspHasSse3();             // ECX bit 0
int32_t dspHas64BitMode();        // extended leaf 0x80000001 EDX bit 29, 0 when that leaf is absent
int32_t dspHasSsse3();            // ECX bit 9
int32_t dspHasSse41();            // ECX bit 19
int32_t dspHasSse42();            // ECX bit 20
int32_t dspHasMovbe();            // ECX bit 22
// Cores per package: CPUID leaf 4 sub-leaf 0 EAX bits 26-31 plus 1 when the highest leaf is at
// least 4, else 1.
int32_t dspCoreCount();

// Classification of a double by its bits (no floating-point exceptions raised).
int32_t dspIsNan(double value);
int32_t dspIsFinite(double value);

} // namespace qor
