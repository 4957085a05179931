// What run-time creation and targets need of the view class: creation checked against CView, and
// the command that switches area-update notifications on.
#include "UI/View/CView.h"

#include "Core/CErrorTrace.h"
#include "Core/CNotifyServer.h"

#include <gtest/gtest.h>

#include <string>

namespace qor {
namespace {

// The tests create views at run time through createChild on a small root object and check the
// returned error chain, the out pointer and the state of the tree. A null chain means success; for
// an expected failure firstLine copies the first message and frees the chain, giving an empty text
// when there is none. The fixture needs its handlers and creators registered before an object is
// created by tag, and the shared object set before the root is built.
std::string firstLine(CErrorTrace* chain)
{
    std::string text;
    if (chain != nullptr && chain->count() > 0) {
        const CString& line = chain->line(0);
        for (int i = 0; i < line.length(); ++i)
            text.push_back(static_cast<char>(line.charAt(i)));
    }
    delete chain;
    return text;
}

class CViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CObject::registerHandlers(&CObject::staticClassRecord());
        CObject::registerHandlers(&plainClass);
        CView::registerHandlers(&viewClass);
        ASSERT_EQ(nullptr, CObject::registerCreator("core:object", CObject::create, &plainClass));
        ASSERT_EQ(nullptr, CObject::registerCreator("ui:view", CView::create, &viewClass));
        shared = new CObject();
        shared->initAsRoot();
        CObject::setSharedObject(shared);
        root = new CObject();
        root->initAsRoot();
        // The root is made by hand, not by createChild, so the test gives it a notify server and
        // then runs the three initialisation steps itself, in this order.
        root->setNotifyServer(new CNotifyServer());
        ASSERT_EQ(nullptr, root->init());
        ASSERT_EQ(nullptr, root->postInit());
        ASSERT_EQ(nullptr, root->initChilds());
    }
    void TearDown() override
    {
        CObject::destroyTree(root);
        CObject::destroyTree(shared);
        CObject::setSharedObject(nullptr);
        // The creators were registered with the addresses of this fixture's class records, and
        // every test gets a new fixture, so they must not outlast it.
        CObject::clearCreators();
    }

    CObjectClass plainClass;
    CObjectClass viewClass;
    CObject* shared = nullptr;
    CObject* root = nullptr;
};

TEST_F(CViewTest, CreateChildChecksTheViewClass)
{
    CView* view = nullptr;
    CAttrMap rootArgs;
    // The view is marked as a root view because its parent is a plain object, not another view.
    rootArgs.findOrInsert(CString("is-root-view"))->value.setFromText("true");
    ASSERT_EQ(nullptr, root->createChild(view, "ui:view", "v", false, nullptr, &rootArgs));
    ASSERT_NE(nullptr, view);
    EXPECT_EQ(CObject::stateReady, view->state);

    CView* notAView = nullptr;
    EXPECT_EQ("Object of invalid class created (child tag 'core:object', child name 'o').",
              firstLine(root->createChild(notAView, "core:object", "o", false, nullptr, nullptr)));
    // The object was created before its class was found to be wrong, so the test also checks that
    // neither the out pointer nor the tree keeps it.
    EXPECT_EQ(nullptr, notAView);
    EXPECT_EQ(nullptr, root->findChild("o"));
}

TEST_F(CViewTest, RequestViewAreaUpdatesStaysOn)
{
    CView* view = nullptr;
    CAttrMap rootArgs;
    rootArgs.findOrInsert(CString("is-root-view"))->value.setFromText("true");
    ASSERT_EQ(nullptr, root->createChild(view, "ui:view", "v", false, nullptr, &rootArgs));
    EXPECT_FALSE(view->areaUpdatesRequested());
    // The second round shows that the command sets the request and does not toggle it.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(nullptr, view->runEvent("request-view-area-updates"));
        EXPECT_TRUE(view->areaUpdatesRequested());
    }
}

} // namespace
} // namespace qor
