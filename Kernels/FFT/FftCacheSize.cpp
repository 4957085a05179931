#include "Kernels/FFT/FftCacheSize.h"

#include <atomic>
#include <climits>

#include "Kernels/CpuFeatures.h"
#include "Kernels/DspStatus.h"

namespace qor {

namespace {

// The entries of the descriptor table from 512 KB up, each size coded in one byte: high nibble a
// multiplier m, low nibble an exponent e, size = m * 2^(e + 18).
struct InlineCacheEntry {
    uint8_t descriptor;
    uint8_t code;
};

constexpr uint8_t encodeCacheSize(int64_t size)
{
    for (int e = 0; e < 16; ++e) {
        const int64_t unit = int64_t{1} << (e + 18);
        if (size % unit == 0 && size / unit < 16) {
            return static_cast<uint8_t>(((size / unit) << 4) | e);
        }
    }
    return 0;
}

constexpr int64_t decodeCacheSize(uint8_t code)
{
    return int64_t{code >> 4} << ((code & 0xF) + 18);
}

constexpr int countInlineEntries()
{
    int count = 0;
    for (const DspCacheDescriptor& d : dspCacheDescriptorTable) {
        count += d.size >= 524288 ? 1 : 0;
    }
    return count;
}
constexpr int kInlineEntryCount = countInlineEntries();

// The entries of dspCacheDescriptorTable from its first entry (largest size) down to 512 KB.
constexpr auto makeInlineTable()
{
    struct Table {
        InlineCacheEntry e[kInlineEntryCount];
    } t{};
    for (int i = 0; i < kInlineEntryCount; ++i) {
        t.e[i] = {static_cast<uint8_t>(dspCacheDescriptorTable[i].descriptor),
                  encodeCacheSize(dspCacheDescriptorTable[i].size)};
    }
    return t;
}

constexpr auto kInlineTable = makeInlineTable();
static_assert(kInlineEntryCount == 43);
static_assert(decodeCacheSize(kInlineTable.e[0].code) == 25165824);
static_assert(decodeCacheSize(encodeCacheSize(3145728)) == 3145728);
static_assert(decodeCacheSize(encodeCacheSize(524288)) == 524288);

bool isGenuineIntel(const DspCpuidRegs& leaf0)
{
    return leaf0.ebx == 0x756E6547 && leaf0.edx == 0x49656E69 && leaf0.ecx == 0x6C65746E;
}

std::atomic<int32_t> gCacheStatus{1}; // 1: not yet queried
std::atomic<int32_t> gCacheSize{0};

void queryMaxCacheSize(int32_t* size, int32_t* status)
{
    *size = 0;
    if (!dspCpuidAvailable() || dspCpuidMaxLeaf() < 2 || !dspIsGenuineIntel()) {
        *status = kDspWarnCpuUnknown;
        return;
    }
    if (dspCpuidMaxLeaf() < 4) {
        const int32_t s = dspCacheSizeFromDescriptors(dspCacheDescriptorTable);
        *size = s >= 0 ? s : 0;
        *status = s >= 0 ? kDspOk : kDspWarnNoCacheSize;
        return;
    }
    int64_t largest = 0;
    for (uint32_t sub = 0; sub < 32; ++sub) {
        const DspCpuidRegs r = dspCpuid(4, sub);
        const uint32_t type = r.eax & 0x1F;
        if (type == 0) {
            break;
        }
        if (type == 2) {
            continue; // instruction cache
        }
        // ways * partitions * line size * sets. The geometry and the sets each reach 2^32, so the size of an
        // answer with every field at its maximum (a hypervisor may give one) is 2^64, past every integer
        // type: a size past INT32_MAX saturates there before the last multiplication.
        const int64_t geometry =
            int64_t{((r.ebx >> 22) & 0x3FF) + 1} * int64_t{((r.ebx >> 12) & 0x3FF) + 1} * int64_t{(r.ebx & 0xFFF) + 1};
        const int64_t sets = int64_t{r.ecx} + 1;
        const int64_t bytes = geometry > INT32_MAX / sets ? int64_t{INT32_MAX} : geometry * sets;
        if (bytes > largest) {
            largest = bytes;
        }
    }
    *size = static_cast<int32_t>(largest);
    *status = largest > 0 ? kDspOk : kDspWarnNoCacheSize;
}

} // namespace

int64_t dspInlineCacheSize()
{
    if (!isGenuineIntel(dspCpuid(0, 0))) {
        return 0;
    }
    const DspCpuidRegs r = dspCpuid(2, 0);
    if ((r.eax & 0xFF) != 1) {
        return 0;
    }
    const uint32_t regs[4] = {r.eax, r.ebx, r.ecx, r.edx};
    for (const InlineCacheEntry& e : kInlineTable.e) {
        for (int i = 0; i < 4; ++i) {
            if (regs[i] & 0x80000000u) {
                continue;
            }
            for (int b = (i == 0) ? 1 : 0; b < 4; ++b) {
                if (static_cast<uint8_t>(regs[i] >> (8 * b)) == e.descriptor) {
                    return decodeCacheSize(e.code);
                }
            }
        }
    }
    return 0;
}

int64_t dspKnownCacheSize()
{
    int32_t size = 0;
    return (dspGetMaxCacheSize(&size) == kDspOk && size > 0) ? size : 0;
}

int32_t dspGetMaxCacheSize(int32_t* size)
{
    if (size == nullptr) {
        return kDspErrNull;
    }
    const int32_t status = gCacheStatus.load(std::memory_order_acquire);
    if (status != 1) {
        *size = gCacheSize.load(std::memory_order_relaxed);
        return status;
    }
    int32_t found = 0;
    int32_t result = 0;
    queryMaxCacheSize(&found, &result);
    // Concurrent first calls compute the same pair; the size is published before the status.
    gCacheSize.store(found, std::memory_order_relaxed);
    gCacheStatus.store(result, std::memory_order_release);
    *size = found;
    return result;
}

void dspResetMaxCacheSize()
{
    gCacheStatus.store(1, std::memory_order_release);
    gCacheSize.store(0, std::memory_order_relaxed);
}

} // namespace qor
