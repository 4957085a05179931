/*
 * Recycles FFT plans through one linked list per transform order, threaded through the plans
 * themselves. Acquiring pops the head or builds a new plan, and releasing pushes the plan back
 * under the order it carries.
 */
#include "Audio/CQUELMRealDFTWorkspace.h"

#include "Audio/CQUELMContext.h"
#include "Audio/CQUELMRealDFTPlan.h"

namespace qor {

CQUELMRealDFTWorkspace* CQUELMRealDFTWorkspace::get(CQUELMContext* context)
{
    // Only this class stores a workspace under this id.
    if (auto* found = context->findWorkspace(kRealDFTId))
        return static_cast<CQUELMRealDFTWorkspace*>(found);
    auto* created = new CQUELMRealDFTWorkspace(context);
    context->setWorkspace(kRealDFTId, created);
    return created;
}

CQUELMRealDFTWorkspace::~CQUELMRealDFTWorkspace()
{
    for (auto& node : m_freePlans) {
        CQUELMRealDFTPlan* plan = node.value;
        while (plan != nullptr) {
            // The link lives in the plan, so it is read before the delete.
            CQUELMRealDFTPlan* next = plan->nextFree();
            delete plan;
            plan = next;
        }
        node.value = nullptr;
    }
    m_freePlans.clear();
}

CQUELMRealDFTPlan* CQUELMRealDFTWorkspace::acquirePlan(int32_t order)
{
    auto* node = m_freePlans.find(order);
    if (node != nullptr && node->value != nullptr) {
        CQUELMRealDFTPlan* plan = node->value;
        node->value = plan->nextFree();
        // A plan in use carries no link into the idle list.
        plan->setNextFree(nullptr);
        return plan;
    }
    auto* plan = new CQUELMRealDFTPlan;
    // A plan whose init obtained no buffers is returned all the same; it still records its order,
    // so releasePlan can file it.
    plan->init(m_context, order);
    return plan;
}

void CQUELMRealDFTWorkspace::releasePlan(CQUELMRealDFTPlan* plan)
{
    if (plan == nullptr)
        return;
    // Inserts the entry when this order has had no plan released before.
    auto* node = m_freePlans.findOrInsert(plan->order());
    plan->setNextFree(node->value);
    node->value = plan;
}

int32_t CQUELMRealDFTWorkspace::idleCount(int32_t order) const
{
    const auto* node = m_freePlans.find(order);
    int32_t count = 0;
    for (const CQUELMRealDFTPlan* plan = node ? node->value : nullptr; plan != nullptr; plan = plan->nextFree())
        ++count;
    return count;
}

} // namespace qor
