/*
 * Walks one context object through its life in an object tree: registration, creation, linking
 * under a root, init, use and teardown. The context appears during the init steps and has to be
 * gone once the tree is destroyed, which a workspace that counts its own deletion makes visible.
 */
#include "Audio/CQUELMContextObject.h"

#include "Audio/CQUELMContextWorkspace.h"
#include "Core/CObjectClass.h"

#include <gtest/gtest.h>

namespace qor {
namespace {

// The count lives outside the object, so it can be read after the deletion and must outlive it.
class CountedWorkspace : public CQUELMContextWorkspace {
public:
    explicit CountedWorkspace(int* deleted) : m_deleted(deleted) {}
    ~CountedWorkspace() override { *m_deleted += 1; }

private:
    int* m_deleted;
};

// The object is made by its create function and linked like the description reader does; the
// context exists from init to detach, which the tree's teardown runs.
TEST(CQUELMContextObject, OwnsTheContextFromInitToDetach)
{
    CObject::registerHandlers(&CObject::staticClassRecord());
    CObjectClass record;
    CQUELMContextObject::registerHandlers(&record);
    EXPECT_EQ(record.commands.count(), 1);
    EXPECT_NE(record.commands.find(CString("release-child-bridged")), nullptr);

    CObject* root = new CObject();
    root->initAsRoot();
    root->setNotifyServer(nullptr);
    ASSERT_EQ(root->init(), nullptr);
    ASSERT_EQ(root->postInit(), nullptr);

    CObject* made = CQUELMContextObject::create(&record);
    ASSERT_EQ(root->linkChild(made, CString(CQUELMContextObject::kTag), CString("quelm-context"), nullptr), nullptr);
    auto* object = dynamic_cast<CQUELMContextObject*>(made);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->context(), nullptr);
    ASSERT_EQ(object->init(), nullptr);
    ASSERT_EQ(object->postInit(), nullptr);
    ASSERT_EQ(object->initChilds(), nullptr);
    ASSERT_EQ(root->initChilds(), nullptr);

    CQUELMContext* ctx = object->context();
    ASSERT_NE(ctx, nullptr);
    EXPECT_EQ(ctx->allocBuffer(256), 0);
    int deleted = 0;
    ctx->setWorkspace(CQUELMContextWorkspace::kRealDFTId, new CountedWorkspace(&deleted));

    // Destroying the root must reach the workspace through the object and its context; a count of
    // 1 rules out both a leak and a double delete.
    CObject::destroyTree(root);
    EXPECT_EQ(deleted, 1);
}

} // namespace
} // namespace qor
