// The filter workspace of a kernel context (stored under CQUELMContextWorkspace::kFilterDesignId):
// one biquad kernel set per kernel-set id, shared by every biquad generator designing into that
// context. Ids and the filter kernel each one runs:
//
//   11 QUELM_fltbiqcommon  general biquad
//   12 QUELM_fltbiqlp      low-pass form (numerator proportional to 1, 2, 1)
//   13 QUELM_fltbiqhp      high-pass form (1, -2, 1)
//   14 QUELM_fltbiqbp      band-pass form (1, 0, -1)
//   15 QUELM_fltbiqnotch   notch form (1, b1, 1)
//
// Every set of these ids holds QUELM_fltbiqi, QUELM_fltbiqu, its filter kernel and the biquad state
// size (kQUELMBiquadStateBytes, 200).
// A set is created on first request and keeps its address until the context is destroyed (the
// map's nodes never move), so sections may keep a pointer to it.
//
// Threading: no lock; a context is used by one thread at a time (design runs on the thread that
// builds or updates the instance's modules).
#pragma once

#include "Audio/CQUELMContextWorkspace.h"
#include "Audio/Filters/CQUELMFilterKernelSet.h"
#include "Core/CMap.h"

#include <cstdint>

namespace qor {

class CQUELMContext;

class CQUELMFilterWorkspace : public CQUELMContextWorkspace {
public:
    // Kernel-set ids of the biquad forms.
    static constexpr int32_t kGeneralSetId = 11;
    static constexpr int32_t kLowPassSetId = 12;
    static constexpr int32_t kHighPassSetId = 13;
    static constexpr int32_t kBandPassSetId = 14;
    static constexpr int32_t kNotchSetId = 15;

    // The context's workspace, created empty and stored in the context on first use.
    static CQUELMFilterWorkspace* get(CQUELMContext* context);
    // The kernel set of that id in the context's workspace; a new (zeroed) entry when absent, with
    // created set: the caller then fills all four fields before anything reads them.
    static CQUELMFilterKernelSet* getKernelSet(CQUELMContext* context, int32_t id, bool& created);
    // getKernelSet for one of the biquad ids 11..15, filled with that form's kernels when new.
    // Another id is a broken contract and gives null.
    static const CQUELMFilterKernelSet* getBiquadKernelSet(CQUELMContext* context, int32_t id);

    explicit CQUELMFilterWorkspace(CQUELMContext* context) : m_context(context) {}
    ~CQUELMFilterWorkspace() override = default;

    CQUELMContext* context() const { return m_context; }
    // Kernel sets created so far, for diagnostics and tests.
    int32_t kernelSetCount() const { return m_kernelSets.count(); }

private:
    CMap<int32_t, CQUELMFilterKernelSet> m_kernelSets;
    CQUELMContext* m_context;
};

} // namespace qor
