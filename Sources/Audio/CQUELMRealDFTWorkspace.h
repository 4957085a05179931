// The pool of real FFT plans of one kernel context, by transform order, stored in the context
// under CQUELMContextWorkspace::kRealDFTId. Convolution stages take a plan when they are built
// and give it back when they are destroyed, so rebuilding a convolution sets up no new FFT state:
// a plan is set up once, when it is first created.
//
// The idle plans of one order form a last-in first-out list. The workspace owns its idle plans
// only; a plan in use belongs to its stage, which returns it before the context is destroyed.
// Destroying the workspace (the context does it while its buffers are intact) destroys every
// idle plan, each releasing its two buffers. No lock: one context is used by one thread at a time.
#pragma once

#include "Audio/CQUELMContextWorkspace.h"
#include "Core/CMapTypes.h"

#include <cstdint>

namespace qor {

class CQUELMContext;
class CQUELMRealDFTPlan;

class CQUELMRealDFTWorkspace : public CQUELMContextWorkspace {
public:
    // The context's workspace, created empty and stored in the context on first use.
    static CQUELMRealDFTWorkspace* get(CQUELMContext* context);

    explicit CQUELMRealDFTWorkspace(CQUELMContext* context) : m_context(context) {}
    ~CQUELMRealDFTWorkspace() override;

    // The most recently released idle plan of that order, or a new plan set up for it.
    CQUELMRealDFTPlan* acquirePlan(int32_t order);
    // Returns a plan taken from acquirePlan to the front of its order's idle list. Null is ignored.
    void releasePlan(CQUELMRealDFTPlan* plan);

    CQUELMContext* context() const { return m_context; }
    // Idle plans of that order, for diagnostics and tests.
    int32_t idleCount(int32_t order) const;

private:
    CQUELMContext* m_context;
    CPlainMap<int32_t, CQUELMRealDFTPlan*> m_freePlans;
};

} // namespace qor
