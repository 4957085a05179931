#pragma once
// A processor for tests: CPUID leaves and XCR0 set by the test, with a count of the queries.
// Install it with ScopedCpuidSource (the core's installation, which forgets the stream string
// writer's level) or, where the kernels are linked, with their ScopedDspCpuidSource
// (Kernels/FakeCpuidSource.h), which also forgets the kernels' kept feature mask and cache size.

#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "Core/ProcessorFeatures.h"

namespace qor::test {

class FakeCpuidSource final : public CpuidSource {
public:
    CpuidRegs cpuid(uint32_t leaf, uint32_t subleaf) const override
    {
        std::lock_guard<std::mutex> lock(mMutex);
        ++mLeafCalls[leaf];
        auto it = mLeaves.find({leaf, subleaf});
        return it == mLeaves.end() ? CpuidRegs{} : it->second;
    }

    uint64_t xgetbv(uint32_t reg) const override
    {
        std::lock_guard<std::mutex> lock(mMutex);
        ++mXgetbvCalls;
        return reg == 0 ? mXcr0 : 0;
    }

    void setLeaf(uint32_t leaf, uint32_t subleaf, CpuidRegs regs) { mLeaves[{leaf, subleaf}] = regs; }

    // Leaf 0: highest leaf and the 12-character vendor string in EBX, EDX, ECX.
    void setVendor(const std::string& vendor, uint32_t maxLeaf)
    {
        CpuidRegs r{maxLeaf, 0, 0, 0};
        std::memcpy(&r.ebx, vendor.data(), 4);
        std::memcpy(&r.edx, vendor.data() + 4, 4);
        std::memcpy(&r.ecx, vendor.data() + 8, 4);
        setLeaf(0, 0, r);
    }

    void setFeatures(uint32_t ecx, uint32_t edx = 0, uint32_t ebx = 0) { setLeaf(1, 0, {0, ebx, ecx, edx}); }
    void setXcr0(uint64_t value) { mXcr0 = value; }

    // A leaf-4 cache entry at sub-leaf `index`.
    void setCache(uint32_t index, uint32_t type, uint32_t ways, uint32_t partitions, uint32_t lineSize, uint32_t sets,
                  uint32_t coresField = 0)
    {
        const uint32_t eax = type | (coresField << 26);
        const uint32_t ebx = (ways - 1) << 22 | (partitions - 1) << 12 | (lineSize - 1);
        setLeaf(4, index, {eax, ebx, sets - 1, 0});
    }

    int leafCalls(uint32_t leaf) const
    {
        std::lock_guard<std::mutex> lock(mMutex);
        auto it = mLeafCalls.find(leaf);
        return it == mLeafCalls.end() ? 0 : it->second;
    }
    int xgetbvCalls() const
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mXgetbvCalls;
    }
    void resetCounts()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mLeafCalls.clear();
        mXgetbvCalls = 0;
    }

private:
    std::map<std::pair<uint32_t, uint32_t>, CpuidRegs> mLeaves;
    uint64_t mXcr0 = 0;
    mutable std::mutex mMutex;
    mutable std::map<uint32_t, int> mLeafCalls;
    mutable int mXgetbvCalls = 0;
};

// Installs a source through install for its scope and the processor again at its end.
template <void (*install)(const CpuidSource*)>
class ScopedSourceOf {
public:
    explicit ScopedSourceOf(const CpuidSource& source) { install(&source); }
    ~ScopedSourceOf() { install(nullptr); }
    ScopedSourceOf(const ScopedSourceOf&) = delete;
    ScopedSourceOf& operator=(const ScopedSourceOf&) = delete;
};

using ScopedCpuidSource = ScopedSourceOf<setCpuidSource>;

} // namespace qor::test
