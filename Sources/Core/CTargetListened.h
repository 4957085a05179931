// CTargetListened<T>: a target (CTarget.h) that also keeps a set of bindings of the target's
// notifications to the owner's commands, and moves them whenever the target changes: the old
// object's bindings are removed (by its full name, so a deleted old object does no harm) and every
// binding is made anew on the new object. The holder calls listen for each binding, then resolve,
// so the bindings exist from the start.
#pragma once

#include "CTarget.h"
#include "CTargetBindings.h"

namespace qor {

template <class T>
class CTargetListened : public CTarget<T> {
public:
    CTargetListened() = default;
    // Unbinds every bound event (the owner, the holder itself, is still alive here) without
    // running the command.
    ~CTargetListened() override { m_bindings.unbind(this->m_owner); }

    // Runs the command (the old bindings still in place), unbinds the old object, then binds every
    // event to the new one (none when newTarget is null).
    void onTargetChanged(T* newTarget) override
    {
        this->runCommand();
        m_bindings.unbind(this->m_owner);
        if (newTarget == nullptr || this->m_owner == nullptr)
            return;
        m_bindings.bind(this->m_owner, newTarget);
    }

    // Adds the binding of the target's notification event to the owner's command (or replaces the
    // command of an event already there). A resolved target is first let go (the command runs and
    // everything is unbound); the next resolution binds all events again, the new one included.
    void listen(const CString& event, const CString& command)
    {
        if (this->m_target != nullptr) {
            this->m_target = nullptr;
            onTargetChanged(nullptr);
        }
        m_bindings.setCommand(event, command);
    }

    const CTargetBindings& bindings() const { return m_bindings; }

private:
    CTargetBindings m_bindings;
};

} // namespace qor
