/*
 * Answers questions about the processor by reading CPUID leaves through dspCpuid and testing bits
 * of the returned registers. Each query reads its leaf afresh, so a source installed with
 * dspSetCpuidSource takes effect on the next call. The time-stamp read goes straight to the
 * processor, and the two classifiers of doubles at the end use no CPUID at all.
 */
#include "Kernels/CpuFeatures.h"

#include <bit>
#include <x86intrin.h>

#include "Kernels/Dispatch.h"
#include "Kernels/FFT/FftCacheSize.h"

namespace qor {

namespace {

// "Genu", "ineI", "ntel" in EBX, EDX, ECX of leaf 0.
constexpr uint32_t kGenuineIntelEbx = 0x756E6547;
constexpr uint32_t kGenuineIntelEdx = 0x49656E69;
constexpr uint32_t kGenuineIntelEcx = 0x6C65746E;

bool bit(uint32_t word, int index)
{
    // The index must lie in 0 to 31; shifting a 32-bit word further is undefined.
    return ((word >> index) & 1u) != 0;
}

int32_t leaf1EdxBit(int index)
{
    return bit(dspCpuid(1, 0).edx, index) ? 1 : 0;
}
int32_t leaf1EcxBit(int index)
{
    return bit(dspCpuid(1, 0).ecx, index) ? 1 : 0;
}

} // namespace

void dspSetCpuidSource(const DspCpuidSource* newSource)
{
    // The source goes in before the resets, so anything recomputed after them is read from it.
    setCpuidSource(newSource);
    dspResetCpuFeatures();
    dspResetMaxCacheSize();
}

DspCpuidRegs dspCpuid(uint32_t leaf, uint32_t subleaf)
{
    return processorCpuid(leaf, subleaf);
}

uint64_t dspXgetbv(uint32_t reg)
{
    return processorXgetbv(reg);
}

int32_t dspCpuidAvailable()
{
    return 1;
}

int32_t dspCpuidMaxLeaf()
{
    return static_cast<int32_t>(dspCpuid(0, 0).eax);
}

int32_t dspIsGenuineIntel()
{
    const DspCpuidRegs r = dspCpuid(0, 0);
    return (r.ebx == kGenuineIntelEbx && r.edx == kGenuineIntelEdx && r.ecx == kGenuineIntelEcx) ? 1 : 0;
}

int32_t dspIsAvxEnabledByOs()
{
    return processorKeepsAvxState() ? 1 : 0;
}

int32_t dspCacheSizeFromDescriptors(const DspCacheDescriptor* table)
{
    const DspCpuidRegs r = dspCpuid(2, 0);
    if ((r.eax & 0xFF) != 1) {
        return -1;
    }
    // At most 15 descriptors fit in the registers: three from EAX, whose low byte is skipped, and
    // four from each of the other three.
    uint8_t bytes[16];
    int count = 0;
    const uint32_t regs[4] = {r.eax, r.ebx, r.ecx, r.edx};
    for (int i = 0; i < 4; ++i) {
        if (bit(regs[i], 31)) {
            continue; // a register with bit 31 set carries no descriptors
        }
        for (int b = (i == 0) ? 1 : 0; b < 4; ++b) {
            const uint8_t descriptor = static_cast<uint8_t>(regs[i] >> (8 * b));
            if (descriptor != 0) {
                bytes[count++] = descriptor;
            }
        }
    }
    if (count == 0) {
        return -1;
    }
    // Table order decides, not register order: with dspCacheDescriptorTable, reported bytes 0x43
    // and 0x4A give 6291456, because 0x4A stands earlier. A table without a zero descriptor at its
    // end would be read past its bounds.
    for (const DspCacheDescriptor* e = table; e->descriptor != 0; ++e) {
        for (int i = 0; i < count; ++i) {
            if (bytes[i] == e->descriptor) {
                return e->size;
            }
        }
    }
    return -1;
}

uint64_t dspReadTimeStamp()
{
    return __rdtsc();
}

int32_t dspHasTimeStampCounter()
{
    return leaf1EdxBit(4);
}
int32_t dspHasMmx()
{
    return leaf1EdxBit(23);
}
int32_t dspHasSse()
{
    return leaf1EdxBit(25);
}
int32_t dspHasSse2()
{
    return leaf1EdxBit(26);
}

int32_t dspHasMultiThreading()
{
    const DspCpuidRegs r = dspCpuid(1, 0);
    return (bit(r.edx, 28) && ((r.ebx >> 16) & 0xFF) > 1) ? 1 : 0;
}

int32_t dspHasSse3()
{
    return leaf1EcxBit(0);
}

int32_t dspHas64BitMode()
{
    if (dspCpuid(0x80000000u, 0).eax < 0x80000001u) {
        return 0;
    }
    return bit(dspCpuid(0x80000001u, 0).edx, 29) ? 1 : 0;
}

int32_t dspHasSsse3()
{
    return leaf1EcxBit(9);
}
int32_t dspHasSse41()
{
    return leaf1EcxBit(19);
}
int32_t dspHasSse42()
{
    return leaf1EcxBit(20);
}
int32_t dspHasMovbe()
{
    return leaf1EcxBit(22);
}

int32_t dspCoreCount()
{
    if (dspCpuidMaxLeaf() < 4) {
        return 1;
    }
    // The shift is unsigned, so only the top six bits remain: EAX 0x1C004121 gives 7, hence 8
    // cores.
    return static_cast<int32_t>(dspCpuid(4, 0).eax >> 26) + 1;
}

int32_t dspIsNan(double value)
{
    const uint64_t b = std::bit_cast<uint64_t>(value);
    // A zero fraction means infinity, so 0x7FF0000000000000 gives 0 and 0x7FF8000000000000 gives
    // 1; the sign bit is in neither mask.
    return ((b & 0x7FF0000000000000ull) == 0x7FF0000000000000ull && (b & 0x000FFFFFFFFFFFFFull) != 0) ? 1 : 0;
}

int32_t dspIsFinite(double value)
{
    const uint64_t b = std::bit_cast<uint64_t>(value);
    return ((b & 0x7FF0000000000000ull) != 0x7FF0000000000000ull) ? 1 : 0;
}

} // namespace qor
