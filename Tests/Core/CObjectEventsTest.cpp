// Running commands by name and binding notifications to commands.
#include "EventTestSupport.h"

namespace qor::test {
namespace {

using CObjectEventsTest = EventTreeTest;

// Collects the lines sent to it, so a test can compare what was logged, and how often, as plain
// strings.
class CCapturingLog : public CLogListener {
public:
    void onLogLine(const CString& line) override { lines.push_back(text8(line)); }
    std::vector<std::string> lines;
};

TEST_F(CObjectEventsTest, UnknownCommandGivesTwoLinesInBothForms)
{
    CTestListener* l = listener(ui, "l");
    CAttrMap args;
    // Both overloads must fail in the same way, so one set of checks runs on each, and the trace
    // text tells which form broke.
    for (const bool withArgs : {false, true}) {
        SCOPED_TRACE(withArgs ? "with a record" : "without");
        const std::vector<std::string> lines = takeChain(withArgs ? l->runEvent("nope", args) : l->runEvent("nope"));
        ASSERT_EQ(2u, lines.size());
        EXPECT_EQ("Unknown event 'nope'.", lines[0]);
        // Just the two ends of this line are checked, because the source line number between the
        // brackets may change with edits of that source.
        EXPECT_EQ(0u, lines[1].find("Sources/Core/CObject( "));
        EXPECT_NE(std::string::npos, lines[1].find(" ) // ui.l"));
    }
    const std::vector<std::string> rootLines = takeChain(root->runEvent("nope"));
    ASSERT_EQ(2u, rootLines.size());
    // The last " )" sits at the very end, so no " // name" part follows it.
    EXPECT_EQ(rootLines[1].size() - 2, rootLines[1].rfind(" )")) << "a root has no name to add";
}

TEST_F(CObjectEventsTest, ArgumentsReachOnlyCommandsThatTakeThem)
{
    CTestListener* l = listener(ui, "l");
    CAttrMap seen;
    l->action = [&](CAttrMap& args) {
        // Copied before the write below, so seen holds just what the caller passed in.
        copyRecord(args, seen);
        args["written"].setFromText(CString("by the command"));
    };
    CAttrMap args;
    args["event-name"].setFromText(CString("given"));
    EXPECT_EQ(nullptr, l->runEvent("on-event", args));
    EXPECT_EQ("by the command", recordText(args, "written")) << "the caller's record itself";
    EXPECT_EQ("given", recordText(seen, "event-name"));

    seen.clear();
    EXPECT_EQ(nullptr, l->runEvent("on-event"));
    EXPECT_EQ(0, seen.count()) << "a fresh empty record";

    objectLog().clear();
    // This command takes no record. Giving it one is no error, and both calls log the same line.
    EXPECT_EQ(nullptr, l->runEvent("on-plain", args));
    EXPECT_EQ(nullptr, l->runEvent("on-plain"));
    EXPECT_EQ((std::vector<std::string>{"ui.l on-plain", "ui.l on-plain"}), objectLog());
}

TEST_F(CObjectEventsTest, ListeningToAMissingCommandMakesNoBindingAndLogsOnce)
{
    CCapturingLog capture;
    // The old listener is put back right after the call, because capture is a local and the
    // pointer must not outlive it.
    CLogListener* previous = logListener;
    logListener = &capture;
    CTestListener* l = listener(ui, "l");
    l->listenObject("ui.s", "changed", "missing");
    logListener = previous;

    EXPECT_EQ(std::vector<std::string>{"Event handler 'missing' not found in listenObject(). // ui.l"}, capture.lines);
    EXPECT_EQ(0, l->listenedEvents.count());
    EXPECT_EQ(0, root->notifyServer->listenerCount());
    l->unlistenObject("ui.s", "changed"); // never bound: nothing happens
}

TEST_F(CObjectEventsTest, TwoListenersOfOnePairAreEachCalledOnce)
{
    CTestListener* a = listener(ui, "a");
    CTestListener* b = listener(ui, "b");
    // Both bind before ui.s exists; the name is enough.
    a->listenObject("ui.s", "changed", "on-plain");
    b->listenObject("ui.s", "changed", "on-plain");
    CObject* sender = plainLeaf(ui, "s");
    EXPECT_EQ(nullptr, sender->notify("changed", false));
    std::vector<std::string> log = objectLog();
    // Sorted because the order of the two calls is not part of the check.
    std::sort(log.begin(), log.end());
    EXPECT_EQ((std::vector<std::string>{"ui.a on-plain", "ui.b on-plain"}), log);

    // The binding is kept by full name: a sender made again under that name reaches them too.
    CObject::destroyTree(sender);
    objectLog().clear();
    EXPECT_EQ(nullptr, plainLeaf(ui, "s")->notify("changed", false));
    EXPECT_EQ(2u, objectLog().size());
}

TEST_F(CObjectEventsTest, TheSharedTreeNotifiesNobody)
{
    CObject* s = plainLeaf(shared, "s");
    EXPECT_EQ(nullptr, s->notify("changed", false));
    CTestListener* l = listener(ui, "l");
    // The shared object's full name is also s, so a notification that leaked into the instance
    // tree would log on-plain here.
    l->listenObject("s", "changed", "on-plain");
    EXPECT_EQ(nullptr, s->notify("changed", false));
    EXPECT_TRUE(objectLog().empty());
}

} // namespace
} // namespace qor::test
