// The described object "audio:quelm-context" (the child "quelm-context" of an instance's "plugin"
// object): makes the instance's kernel context in init and destroys it in detach. Processes and
// modules reach the context through context(). Registers no attribute or command of its own
// (its command map holds CObject's "release-child-bridged").
//
// Threading: created and torn down on the thread that builds the instance tree.
#pragma once

#include "Audio/CQUELMContext.h"
#include "Core/CObject.h"

namespace qor {

class CQUELMContextObject : public CObject {
public:
    static constexpr const char* kTag = "audio:quelm-context";

    // The create and registration functions of the tag.
    static CObject* create(CObjectClass* record);
    static void registerHandlers(CObjectClass* record);

    CQUELMContextObject() = default;
    // Destroys a context that detach did not (an object deleted without its tree's teardown).
    ~CQUELMContextObject() override;

    // CObject::init, then a new context; a failing CObject::init is passed up with this
    // object's location and no context is made.
    [[nodiscard]] CErrorTrace* init() override;
    // CObject::detach, then the context is destroyed and deleted.
    void detach() override;

    // The context between init and detach, null otherwise.
    CQUELMContext* context() const { return m_context; }

private:
    CQUELMContext* m_context = nullptr;
};

} // namespace qor
