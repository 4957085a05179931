// COwnedBridge<T>: a bridge that knows its owning object, usually the object it is a member of.
// The owner sets itself when it constructs the bridge; the bridge never deletes its owner. The
// owner's class supplies onNotify (see CBridge.h for what its destructor must do).
#pragma once

#include "CBridge.h"

namespace qor {

template <class T>
class COwnedBridge : public CBridge {
public:
    explicit COwnedBridge(T* owner = nullptr) : m_owner(owner) {}

    T* owner() const { return m_owner; }
    void setOwner(T* owner) { m_owner = owner; }

private:
    T* m_owner;
};

} // namespace qor
