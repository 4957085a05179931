// Calls queued through the event bridge: postEvent, releaseBridgedChild and the command
// "release-child-bridged", the checks of a queued call on arrival, and a bridge destroyed with
// calls still queued.
#include "EventTestSupport.h"

namespace qor::test {
namespace {

using CStdEventBridgeTest = EventTreeTest;

TEST_F(CStdEventBridgeTest, PostEventQueuesEvenOnTheBridgeThread)
{
    CTestListener* l = listener(ui, "l");
    CAttrMap args;
    l->postEvent("someone", "on-event", args);
    EXPECT_EQ("someone", recordText(args, "sender"));
    EXPECT_EQ("ui.l", recordText(args, "listener"));
    EXPECT_EQ(std::to_string(l->listenerId), recordText(args, "listener-id"));
    EXPECT_EQ("on-event", recordText(args, "listener-proc"));
    EXPECT_TRUE(objectLog().empty());
    EXPECT_TRUE(bridge->pump().empty());
    EXPECT_EQ(std::vector<std::string>{"ui.l on-event <absent>"}, objectLog());

    // Outside the bridge owner's part of the tree nothing is queued and nothing written.
    CTestListener* outside = listener(elsewhere, "out");
    CAttrMap untouched;
    outside->postEvent("someone", "on-event", untouched);
    EXPECT_EQ(0, untouched.count());
    EXPECT_EQ(0, bridge->queued());
}

TEST_F(CStdEventBridgeTest, QueuedUnknownCommandReportsThroughTheBridgeObject)
{
    CTestListener* l = listener(ui, "l");
    CAttrMap args;
    l->postEvent("someone", "no-such-command", args);
    const auto failures = bridge->pump();
    ASSERT_EQ(1u, failures.size());
    ASSERT_EQ(3u, failures[0].size());
    EXPECT_EQ("Unknown event 'no-such-command'.", failures[0][0]);
    EXPECT_NE(std::string::npos, failures[0][1].find(" ) // ui.l"));
    EXPECT_NE(std::string::npos, failures[0][2].find(" ) // ui"));
}

TEST_F(CStdEventBridgeTest, ReleaseBridgedChildDestroysTheSubtreeLater)
{
    CObject* panel = begin(ui, "panel");
    leaf(panel, "knob");
    finish(panel);
    objectLog().clear();

    panel->releaseBridgedChild();
    EXPECT_EQ(panel, ui->findChild("panel")) << "nothing happens before the bridge thread pumps";
    EXPECT_TRUE(bridge->pump().empty());
    EXPECT_EQ(nullptr, ui->findChild("panel"));
    // uninit of the object first, then its children, then it goes.
    EXPECT_EQ((std::vector<std::string>{"ui.panel uninit", "ui.panel.knob uninit", "ui.panel.knob detach",
                                        "ui.panel onRemoveChild knob", "ui.panel.knob delete", "ui.panel detach",
                                        "ui.panel delete"}),
              objectLog());

    // The bridge owner's own parent has no bridge: "ui" cannot release itself this way.
    ui->releaseBridgedChild();
    EXPECT_EQ(0, bridge->queued());
}

TEST_F(CStdEventBridgeTest, ReleaseChildBridgedDestroysOnlyDescendants)
{
    struct Case {
        const char* sender;
        const char* gone; // the object that must be gone afterwards, or null
    };
    const Case cases[] = {
        {"ui.panel.child", "ui.panel.child"},
        {"ui.panel.child.grandchild", "ui.panel.child.grandchild"},
        {".child", "ui.panel.child"},
        {"ui.panel", nullptr},  // the handling object itself
        {"ui", nullptr},        // an ancestor
        {"", nullptr},          // the root
        {"elsewhere", nullptr}, // not below the handling object
        {"ui.nothing", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sender);
        CObject* panel = begin(ui, "panel", {}, false);
        CObject* child = begin(panel, "child", {}, false);
        plainLeaf(child, "grandchild");
        finish(child);
        finish(panel);

        CAttrMap args;
        args["sender"].setFromText(CString(c.sender));
        EXPECT_EQ(nullptr, panel->runEvent("release-child-bridged", args));
        for (const char* path : {"ui", "ui.panel", "ui.panel.child", "ui.panel.child.grandchild", "elsewhere"}) {
            const bool gone = c.gone != nullptr && std::string(path).rfind(c.gone, 0) == 0;
            EXPECT_EQ(!gone, root->findObjectByPath(CString(path)) != nullptr) << path;
        }
        CObject::destroyTree(panel);
    }
}

TEST_F(CStdEventBridgeTest, DestroyingTheBridgeOwnerDropsQueuedCalls)
{
    CTestListener* l = listener(ui, "l");
    CAttrMap args;
    l->postEvent("someone", "on-event", args);
    l->releaseBridgedChild();
    EXPECT_EQ(2, bridge->queued());
    CObject::destroyTree(ui);
    ui = nullptr;
    bridge = nullptr;
    EXPECT_TRUE(objectLog().empty());
}

} // namespace
} // namespace qor::test
