/*
 * Checks how a holder object finds another object by path, either given directly or read from one
 * of its own attributes, and how it reacts when that object changes. Each test sets up a target,
 * calls resolve or get to look the object up, and then reads the shared log of probe calls to see
 * which commands ran. Listened targets add event bindings that follow the resolved object, so
 * their tests also raise notifications on the old and new objects. Nothing is tracked between
 * resolutions: a changed attribute or a destroyed object is noticed at the next lookup.
 */
#include "EventBridgeTestSupport.h"

#include "Core/CTarget.h"
#include "Core/CTargetListened.h"

namespace qor::test {
namespace {

// Holder "ui.holder" (a probe, whose "probe" command counts target changes) and the objects it
// links to, all under the event bridge object so that notifications reach the holder.
class TargetTest : public EditorTreeTest {
protected:
    void SetUp() override
    {
        EditorTreeTest::SetUp();
        holder = probe(ui, "holder");
    }

    // Counts over the whole log, so the tests compare running totals and not the calls since the
    // last check. Both command runs on a target change and runs caused by a bound event are
    // counted.
    int commandRuns() const
    {
        int runs = 0;
        for (const ProbeCall& call : probeCalls())
            runs += call.object == "ui.holder" && call.command == "probe" ? 1 : 0;
        return runs;
    }

    // The probes that ran "request-view-area-updates", in order.
    static std::vector<std::string> areaRequests()
    {
        std::vector<std::string> out;
        for (const ProbeCall& call : probeCalls()) {
            if (call.command == "request-view-area-updates")
                out.push_back(call.object);
        }
        return out;
    }

public:
    CTestProbe* holder = nullptr;
};

TEST_F(TargetTest, ResolvesAfreshAtEveryUseAndRunsTheCommandOnChanges)
{
    CTestProbe* first = probe(ui, "first");
    CTarget<CTestProbe> target;
    // Setup only stores the path and the command; the target stays null until the first resolve.
    target.setup(holder, CString("ui.first"), false, CString("probe"));
    EXPECT_EQ(nullptr, target.target());

    EXPECT_EQ(first, target.resolve());
    EXPECT_EQ(first, target.resolve());
    EXPECT_EQ(1, commandRuns()) << "the same object twice: one change";

    CObject::destroyTree(first);
    // The lookup by name now finds nothing, which is a change from an object to null and runs the
    // command once. The second resolve goes from null to null and runs nothing.
    EXPECT_EQ(nullptr, target.resolve());
    EXPECT_EQ(nullptr, target.resolve());
    EXPECT_EQ(2, commandRuns()) << "lost once, with a null target";

    // A new object under the old name is picked up, since the path is what is kept. Here get does
    // the lookup itself, just as resolve does, and the change brings the total to 3.
    CTestProbe* second = probe(ui, "first");
    EXPECT_EQ(second, target.get());
    EXPECT_EQ(3, commandRuns());
}

TEST_F(TargetTest, ByAttributeFollowsTheOwnersAttribute)
{
    CTestProbe* a = probe(ui, "a");
    CTestProbe* b = probe(ui, "b");
    CTarget<CTestProbe> target;
    // With the last argument true, the text names an attribute of the holder, whose value is the
    // path to look up.
    target.setup(holder, CString("link"), true);
    EXPECT_EQ(nullptr, target.resolve()) << "no such attribute yet";
    ASSERT_EQ(nullptr, holder->setAttributeText(CString("link"), CString("ui.a"), true));
    EXPECT_EQ(a, target.resolve());
    // The path starts at the holder, "ui.holder": "^" climbs to "ui", and "b" then gives "ui.b".
    ASSERT_EQ(nullptr, holder->setAttributeText(CString("link"), CString("^.b"), true));
    EXPECT_EQ(b, target.resolve()) << "a path relative to the owner";
}

TEST_F(TargetTest, TheClassIsCheckedExceptForPlainObjects)
{
    plainLeaf(ui, "plain");
    CTarget<CTestProbe> probeTarget;
    probeTarget.setup(holder, CString("ui.plain"), false);
    CTarget<CObject> anyTarget;
    anyTarget.setup(holder, CString("ui.plain"), false);
    // The object exists but is not a CTestProbe, so the typed target answers null as if nothing
    // were there, while the CObject target accepts it.
    EXPECT_EQ(nullptr, probeTarget.resolve());
    ASSERT_NE(nullptr, anyTarget.resolve());
    EXPECT_EQ("ui.plain", text8(anyTarget.target()->fullName));
}

TEST_F(TargetTest, MissingTargetsWriteTheirLines)
{
    struct Case {
        const char* what;
        bool withOwner;
        bool byAttribute;
        bool reportMissing;
        bool required; // get instead of resolve
        std::vector<std::string> lines;
    };
    // Two independent sources write lines: reportMissing adds the "not found" group, and get adds
    // the "NULL pointer" group after it. With both on, the owner is therefore named twice; without
    // an owner, the "Owner:" lines drop out of both groups.
    const Case cases[] = {
        {"quiet resolve", true, false, false, false, {}},
        {"reported path", true, false, true, false, {"Target object not found: ui.gone", "Owner: ui.holder"}},
        {"reported attribute",
         true,
         true,
         true,
         false,
         {"Target object not found by attribute: ui.gone", "Attribute value: ", "Owner: ui.holder"}},
        {"required, not reported",
         true,
         false,
         false,
         true,
         {"NULL pointer usage detected!", "Owner: ui.holder", "ObjectName: ui.gone"}},
        {"required and reported",
         true,
         false,
         true,
         true,
         {"Target object not found: ui.gone", "Owner: ui.holder", "NULL pointer usage detected!", "Owner: ui.holder",
          "ObjectName: ui.gone"}},
        {"no owner",
         false,
         false,
         true,
         true,
         {"Target object not found: ui.gone", "NULL pointer usage detected!", "ObjectName: ui.gone"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CTarget<CTestProbe> target;
        target.setup(c.withOwner ? holder : nullptr, CString("ui.gone"), c.byAttribute);
        target.setReportMissing(c.reportMissing);
        CapturedLog log;
        EXPECT_EQ(nullptr, c.required ? target.get() : target.resolve());
        EXPECT_EQ(c.lines, log.lines);
    }
}

TEST_F(TargetTest, WideNamesAreLoggedByTheirLowBytes)
{
    CTarget<CTestProbe> target;
    CString name;
    name.assignUtf16(u"ui.\u0141x");
    target.setup(holder, name, false);
    target.setReportMissing(true);
    CapturedLog log;
    target.resolve();
    ASSERT_FALSE(log.lines.empty());
    // U+0141 has the low byte 0x41, which is "A", so the name is logged as "ui.Ax".
    EXPECT_EQ("Target object not found: ui.Ax", log.lines[0]);
}

TEST_F(TargetTest, ListenedTargetsMoveTheirBindingsToTheNewTarget)
{
    CTestProbe* a = probe(ui, "a");
    CTestProbe* b = probe(ui, "b");
    ASSERT_EQ(nullptr, holder->setAttributeText(CString("link"), CString("ui.a"), true));
    CTargetListened<CTestProbe> target;
    target.setup(holder, CString("link"), true);
    // The events are added in reverse alphabetical order so that the checks below can tell name
    // order from insertion order.
    target.listen(CString("second"), CString("probe"));
    target.listen(CString("first"), CString("probe"));
    ASSERT_EQ(a, target.resolve());
    EXPECT_EQ("ui.a", text8(target.bindings().boundName()));
    ASSERT_EQ(2, target.bindings().boundEvents().count());
    EXPECT_EQ("first", text8(target.bindings().boundEvents()[0])) << "bound in name order";
    EXPECT_EQ("second", text8(target.bindings().boundEvents()[1]));

    // A notification returns an error chain that the caller owns; deleting the null of a
    // successful one is harmless.
    delete a->notify(CString("second"), false);
    EXPECT_EQ(1, commandRuns());

    ASSERT_EQ(nullptr, holder->setAttributeText(CString("link"), CString("ui.b"), true));
    // Writing the attribute moves nothing by itself. This resolve finds the new object, drops the
    // bindings on "ui.a" and makes them on "ui.b".
    ASSERT_EQ(b, target.resolve());
    EXPECT_EQ("ui.b", text8(target.bindings().boundName()));
    delete a->notify(CString("first"), false);
    delete a->notify(CString("second"), false);
    EXPECT_EQ(1, commandRuns()) << "the old target no longer reaches the holder";
    delete b->notify(CString("first"), false);
    EXPECT_EQ(2, commandRuns());

    // Losing the target unbinds everything.
    CObject::destroyTree(b);
    EXPECT_EQ(nullptr, target.resolve());
    EXPECT_TRUE(target.bindings().boundName().isEmpty());
    EXPECT_EQ(0, target.bindings().boundEvents().count());
}

TEST_F(TargetTest, ListenOnAResolvedTargetRebindsAtTheNextResolution)
{
    CTestProbe* a = probe(ui, "a");
    CTargetListened<CTestProbe> target;
    target.setup(holder, CString("ui.a"), false, CString("probe"));
    target.listen(CString("first"), CString("probe"));
    ASSERT_EQ(a, target.resolve());
    EXPECT_EQ(1, commandRuns());

    // Adding an event to a resolved target lets the target go, so that the next resolve binds the
    // full set of events. Letting go counts as a change and runs the command, taking the total
    // from 1 to 2.
    target.listen(CString("later"), CString("probe"));
    EXPECT_EQ(nullptr, target.target());
    EXPECT_EQ(2, commandRuns()) << "the command runs with the target let go";
    EXPECT_EQ(0, target.bindings().boundEvents().count());
    delete a->notify(CString("first"), false);
    EXPECT_EQ(2, commandRuns()) << "unbound until the next resolution";

    // The target is already null, so this repeated listen runs no command: the total is still 2
    // before the resolve below makes it 3.
    target.listen(CString("later"), CString("probe"));
    EXPECT_EQ(2, target.bindings().events().count()) << "an event listened twice stays one entry";
    ASSERT_EQ(a, target.resolve());
    EXPECT_EQ(3, commandRuns());
    delete a->notify(CString("later"), false);
    EXPECT_EQ(4, commandRuns());
}

TEST_F(TargetTest, ViewAreaUpdatesAreRequestedFromEachNewTarget)
{
    CTestProbe* a = probe(ui, "a");
    CTestProbe* b = probe(ui, "b");
    ASSERT_EQ(nullptr, holder->setAttributeText(CString("link"), CString("ui.a"), true));
    CTargetListened<CTestProbe> viewTarget;
    viewTarget.setup(holder, CString("link"), true);
    viewTarget.listen(CString("view-area-update"), CString("probe"));
    CTargetListened<CTestProbe> otherTarget;
    otherTarget.setup(holder, CString("ui.a"), false);
    otherTarget.listen(CString("changed"), CString("probe"));

    ASSERT_EQ(a, viewTarget.resolve());
    // Resolving to the same object again sends no second request, and otherTarget sends none
    // because it does not listen to "view-area-update". That leaves one request for "ui.a" and one
    // for "ui.b".
    ASSERT_EQ(a, viewTarget.resolve());
    ASSERT_EQ(a, otherTarget.resolve());
    ASSERT_EQ(nullptr, holder->setAttributeText(CString("link"), CString("ui.b"), true));
    ASSERT_EQ(b, viewTarget.resolve());
    EXPECT_EQ(std::vector<std::string>({"ui.a", "ui.b"}), areaRequests());
}

TEST_F(TargetTest, DestroyingAListenedTargetUnbindsWithoutRunningTheCommand)
{
    CTestProbe* a = probe(ui, "a");
    // Allocated on the heap so that the test can destroy it while the holder and the listened
    // object are still alive.
    auto* target = new CTargetListened<CTestProbe>();
    target->setup(holder, CString("ui.a"), false, CString("probe"));
    target->listen(CString("first"), CString("probe"));
    target->listen(CString("second"), CString("probe"));
    ASSERT_EQ(a, target->resolve());
    // Taken after the resolve, so the count includes the two bindings; deleting the target must
    // remove exactly those two.
    const int32_t registered = root->notifyServer->listenerCount();
    const int runs = commandRuns();

    delete target;
    EXPECT_EQ(runs, commandRuns());
    EXPECT_EQ(registered - 2, root->notifyServer->listenerCount());
    // A binding left behind would still run "probe" on the holder here and raise the count.
    delete a->notify(CString("first"), false);
    EXPECT_EQ(runs, commandRuns());
}

} // namespace
} // namespace qor::test
