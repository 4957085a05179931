// A filter description: what a generator's design appends to and a filter module runs. Sections
// are in processing order (the signal passes section 0 first); latency is the delay in samples the
// designs add (only the Hilbert FIR generator adds any). The filter module that asks for a design
// owns the description and empties it (clear) before asking for a new one: designs only append.
//
// Threading: owned by one filter module; used on the thread that builds or runs it.
#pragma once

#include "Audio/Filters/CAudioFilterSection.h"
#include "Core/COwnedPtrArray.h"

#include <cstdint>

namespace qor {

class CAudioFilterDesc {
public:
    CAudioFilterDesc() = default;
    ~CAudioFilterDesc() = default;
    CAudioFilterDesc(const CAudioFilterDesc&) = delete;
    CAudioFilterDesc& operator=(const CAudioFilterDesc&) = delete;

    // Appends a new empty section (no kernel set, no coefficients, no coefficient buffer) and
    // returns it.
    CAudioFilterSection* addSection() { return sections.addNew(); }
    // Latency 0; the sections deleted from the last to the first (each giving back its
    // coefficient buffer).
    void clear()
    {
        latency = 0;
        sections.clear();
    }

    int32_t latency = 0;
    COwnedPtrArray<CAudioFilterSection> sections;
};

} // namespace qor
