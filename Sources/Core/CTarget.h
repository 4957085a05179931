// CTarget<T>: a link from a holder to a described object of class T (CTargetBase.h), resolved
// afresh with a run-time class check at every use. The kept pointer only serves to notice a
// change: when a resolution gives another object than the one before (or null after an object,
// or an object after null), onTargetChanged runs the configured command. The old pointer is
// compared, never used, so a deleted old object does no harm.
//
// T derives from CObject. For T = CObject there is no class check: any object the path names is
// the target. An object of another class counts as nothing found.
#pragma once

#include "CObject.h"
#include "CTargetBase.h"

#include <type_traits>

namespace qor {

template <class T>
class CTarget : public CTargetBase {
public:
    CTarget() = default;
    ~CTarget() override = default;

    // The holder's configuration, before the first resolution (as a rule in its init or
    // initChilds): owner is where the path is read from (and, by attribute, whose attribute holds
    // it); command (may be empty) runs on runner (null: the owner) at each change of target.
    // Forgets the kept target without calling onTargetChanged.
    void setup(CObject* owner, const CString& name, bool byAttribute, const CString& command = CString(),
               CObject* runner = nullptr)
    {
        configure(owner, name, byAttribute, command, runner);
        m_target = nullptr;
    }

    // Resolves again and keeps the result: the object, or null when nothing (or an object of
    // another class) is found. Without an owner the kept target stays as it was and nothing runs.
    T* resolve();
    // As resolve; a missing object also writes the null-use lines. For places where the object is
    // required.
    T* get();
    // The result of the last resolution.
    T* target() const { return m_target; }

    // Runs the configured command; newTarget may be null (the link was lost). Called after the
    // kept target has been set to newTarget.
    virtual void onTargetChanged(T* newTarget) { runCommand(); }

protected:
    T* m_target = nullptr;

private:
    static T* checkClass(CObject* object)
    {
        if constexpr (std::is_same_v<T, CObject>)
            return object;
        else
            return dynamic_cast<T*>(object);
    }
};

template <class T>
T* CTarget<T>::resolve()
{
    if (m_owner == nullptr) {
        checkFound(false);
        return nullptr;
    }
    T* found = checkClass(findNamedObject());
    if (found != m_target) {
        m_target = found;
        onTargetChanged(found);
    }
    checkFound(m_target != nullptr);
    return m_target;
}

template <class T>
T* CTarget<T>::get()
{
    T* found = resolve();
    if (found == nullptr)
        reportNullUse();
    return found;
}

} // namespace qor
