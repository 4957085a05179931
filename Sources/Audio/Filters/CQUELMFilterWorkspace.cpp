/*
 * Gives each context one workspace, found or made by get, and in it one kernel set per id, which
 * getKernelSet finds or inserts. getBiquadKernelSet fills a new entry through the created flag, so
 * a later request for the same id gets the same filled set.
 */
#include "Audio/Filters/CQUELMFilterWorkspace.h"

#include "Audio/CQUELMContext.h"
#include "Core/QorAssert.h"
#include "Kernels/QUELMBiquadKernels.h"

namespace qor {

CQUELMFilterWorkspace* CQUELMFilterWorkspace::get(CQUELMContext* context)
{
    // Only this class stores a workspace under this id.
    if (auto* found = context->findWorkspace(kFilterDesignId))
        return static_cast<CQUELMFilterWorkspace*>(found);
    auto* created = new CQUELMFilterWorkspace(context);
    context->setWorkspace(kFilterDesignId, created);
    return created;
}

CQUELMFilterKernelSet* CQUELMFilterWorkspace::getKernelSet(CQUELMContext* context, int32_t id, bool& created)
{
    CQUELMFilterWorkspace* workspace = get(context);
    return &workspace->m_kernelSets.findOrInsert(id, &created)->value;
}

const CQUELMFilterKernelSet* CQUELMFilterWorkspace::getBiquadKernelSet(CQUELMContext* context, int32_t id)
{
    static const CQUELMKernelDesc* const kFilterKernels[] = {&QUELM_fltbiqcommon, &QUELM_fltbiqlp, &QUELM_fltbiqhp,
                                                             &QUELM_fltbiqbp, &QUELM_fltbiqnotch};
    // The range check also guards the table index below; 10 or 16 gives null.
    const bool known = id >= kGeneralSetId && id <= kNotchSetId;
    QOR_ASSERT(known, "not a biquad kernel-set id");
    if (!known)
        return nullptr;
    bool created = false;
    CQUELMFilterKernelSet* set = getKernelSet(context, id, created);
    // The table's order must follow the ids: 13 - 11 = 2 picks QUELM_fltbiqhp.
    if (created)
        *set = {&QUELM_fltbiqi, &QUELM_fltbiqu, kFilterKernels[id - kGeneralSetId], uint32_t(kQUELMBiquadStateBytes)};
    return set;
}

} // namespace qor
