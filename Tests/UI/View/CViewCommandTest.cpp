// View commands: the interpreter's order of actions, its parameters and forwarded arguments, its
// conditions and what it does with missing targets and failures.
#include "ViewDrawTestSupport.h"

#include "UI/View/CViewCommand.h"
#include "UI/View/CViewState.h"
#include "UI/Window/UiClock.h"

namespace qor::test {
namespace {

// What the test command "probe" saw: the active states of its view and its arguments as text.
struct SProbe {
    int runs = 0;
    // Appended to on each run, every state name followed by a space; it is not emptied between
    // runs.
    std::string statesAtRun;
    std::vector<std::string> args; // "name=value:type"
    // Makes the probe return an error after it has recorded its run.
    bool fail = false;
};
// The probe's handler captures nothing, so it reports through this global, which SetUp resets for
// each test.
SProbe g_probe;

std::string narrow(const CString& text)
{
    return CPaintView::text(text);
}

// Gives the tests views that know the command "probe", and the creators for commands, states and
// parameter children. A test attaches commands to a view with command(), fires an event with run()
// and then reads the probe's record and the view's states and attributes. The class records here
// must outlast the objects created from them.
class ViewCommandTest : public ViewDrawTest {
protected:
    void SetUp() override
    {
        ViewDrawTest::SetUp();
        g_probe = SProbe();
        CObject::registerHandlers(&commandClass);
        CObject::registerHandlers(&stateClass);
        ASSERT_EQ(nullptr, CObject::registerCreator("ui:view-command", CViewCommand::create, &commandClass));
        ASSERT_EQ(nullptr, CObject::registerCreator("ui:view-state", CViewState::create, &stateClass));
        // Parameter children need no class of their own: the tag marks them, and the plain
        // attributes "attr" and "value" carry the content.
        ASSERT_EQ(nullptr, CObject::registerCreator("ui:param-data", CObject::create, &plainClass));
        paintClass.registerCommandWithArgs("probe", [](CObject* object, CAttrMap& args) -> CErrorTrace* {
            ++g_probe.runs;
            auto* view = static_cast<CView*>(object);
            // The end of the map is reached when the iterator has no node left.
            for (auto it = view->activeStates.begin(); it.node() != nullptr; ++it)
                g_probe.statesAtRun += narrow(it->key) + " ";
            for (auto it = args.begin(); it.node() != nullptr; ++it)
                g_probe.args.push_back(narrow(it->key) + "=" + narrow(it->value.toString()) + ":" +
                                       std::to_string(static_cast<int>(it->value.type())));
            if (g_probe.fail)
                return appendError(nullptr, CString("probe"), 1, object->fullName, CString("probe failed"));
            return nullptr;
        });
        // The clock stands still unless a test moves it, so a transition cannot end by itself in
        // the middle of a test.
        uiClock = 100.0;
    }
    void TearDown() override
    {
        // The view tree goes first, while the clock still has the test's time; then the global is
        // put back for the tests that follow.
        ViewDrawTest::TearDown();
        uiClock = 0.0;
    }

    // A command with the defaults of the description's template "ui:view-command" for the targets.
    CViewCommand* command(CView* v, AttrInits attrs)
    {
        std::vector<std::pair<const char*, const char*>> all;
        // Targets that the caller leaves out become ".", the view itself. One given as empty text
        // counts as given and stays empty, which is how the tests ask for a missing target.
        for (const char* name : {"run-event-target", "state-target", "toggle-attr-target"}) {
            bool given = false;
            for (const auto& [key, value] : attrs)
                given = given || std::strcmp(key, name) == 0;
            if (!given)
                all.emplace_back(name, ".");
        }
        // The attributes are handed to createChild rather than set afterwards, so the command has
        // its event name when it is initialised and enters the view's table.
        CAttrMap args;
        for (const auto& [key, value] : attrs)
            args.findOrInsert(CString(key))->value.setFromText(value);
        for (const auto& [key, value] : all)
            args.findOrInsert(CString(key))->value.setFromText(value);
        CObject* made = nullptr;
        // The running number keeps the names of several commands on one view apart.
        const std::string name = "cmd" + std::to_string(++m_count);
        EXPECT_EQ(std::vector<std::string>{}, chainText(v->createChild(made, CString("ui:view-command"),
                                                                       CString(name.c_str()), false, nullptr, &args)));
        return dynamic_cast<CViewCommand*>(made);
    }
    std::vector<std::string> run(CView* v, const char* event, CAttrMap* args = nullptr)
    {
        // An empty list means success; otherwise it holds the lines of the error chain, the cause
        // first.
        return chainText(v->runCommand(CString(event), args));
    }

    CObjectClass commandClass, stateClass;

private:
    int m_count = 0;
};

TEST_F(ViewCommandTest, RunEventComesBeforeSetStateWhoseStatesStayOnFailure)
{
    CPaintView* v = paintView("v", {});
    // Both commands listen to "go" and run in the order they were created, so the hint tells
    // whether the run got past the first one.
    command(v, {{"on-event", "go"}, {"run-event", "probe"}, {"set-state", "on lit"}});
    command(v, {{"on-event", "go"}, {"set-attr", "hint"}, {"set-attr-value", "second"}});

    ASSERT_EQ(std::vector<std::string>{}, run(v, "go"));
    EXPECT_EQ(1, g_probe.runs);
    EXPECT_EQ("", g_probe.statesAtRun) << "the event runs before the states are set";
    EXPECT_NE(nullptr, v->activeStates.find(CString("on")));
    EXPECT_NE(nullptr, v->activeStates.find(CString("lit")));
    EXPECT_EQ("second", narrow(v->hint));

    // A failing event ends the run: its states and the later command stay undone.
    ASSERT_EQ(std::vector<std::string>{}, chainText(v->unsetStates(CString("on lit"), true)));
    // A value other than "second" is put in place, so that the later command would show if it
    // still ran.
    ASSERT_TRUE(set(v, "hint", "first").empty());
    g_probe.fail = true;
    const std::vector<std::string> lines = run(v, "go");
    // The first line is the probe's own error; the last names the place in the view's code that
    // passed it on.
    ASSERT_GE(lines.size(), 2u);
    EXPECT_NE(std::string::npos, lines[0].find("probe failed"));
    EXPECT_NE(std::string::npos, lines.back().find("Sources/UI/View/CViewBaseState")) << lines.back();
    EXPECT_TRUE(v->activeStates.isEmpty());
    EXPECT_EQ("first", narrow(v->hint));
    // No command listens: nothing happens; a command without "on-event" sits under the empty name.
    EXPECT_EQ(std::vector<std::string>{}, run(v, "elsewhere"));
    // One run that succeeded and one that failed; "elsewhere" added none.
    EXPECT_EQ(2, g_probe.runs);
}

TEST_F(ViewCommandTest, ToggleAndSetAttributeTargets)
{
    CPaintView* v = paintView("v", {});
    CPaintView* other = paintView("other", {{"flag", "true"}});
    // The path "^other" goes up to the parent and down to the sibling, so a command on one view
    // changes another.
    command(v, {{"on-event", "t"}, {"toggle-attr", "flag"}, {"toggle-attr-target", "^other"}});
    command(v, {{"on-event", "t"}, {"toggle-attr", "absent"}});
    command(v, {{"on-event", "t"}, {"toggle-attr", "missing-target"}, {"toggle-attr-target", "^nowhere"}});
    command(v, {{"on-event", "s"}, {"set-attr", "hint"}, {"set-attr-value", "set here"}, {"set-attr-target", ""}});
    command(v, {{"on-event", "s"}, {"set-state", "x"}, {"state-target", ""}});

    ASSERT_EQ(std::vector<std::string>{}, run(v, "t"));
    struct SCase {
        CObject* object;
        const char* name;
        const char* text;
    };
    const SCase cases[] = {
        {other, "flag", "0"},       // "true" becomes the integer 0
        {v, "absent", "1"},         // absent counts as false
        {v, "missing-target", "1"}, // a target that names nothing: the view itself
    };
    for (const SCase& c : cases) {
        EXPECT_EQ(c.text, narrow(c.object->getAttr(CString(c.name)))) << c.name;
    }
    // A second toggle turns the values back, but as integers: "flag" went from "true" to 0 and is
    // now 1, not "true" again.
    ASSERT_EQ(std::vector<std::string>{}, run(v, "t"));
    EXPECT_EQ("1", narrow(other->getAttr(CString("flag"))));
    EXPECT_EQ("0", narrow(v->getAttr(CString("absent"))));

    // An empty "set-attr-target" sets on the view; an empty "state-target" changes nothing.
    ASSERT_EQ(std::vector<std::string>{}, run(v, "s"));
    EXPECT_EQ("set here", narrow(v->hint));
    EXPECT_TRUE(v->activeStates.isEmpty());
}

TEST_F(ViewCommandTest, ParametersAndForwardedArguments)
{
    CPaintView* v = paintView("v", {});
    // The parameter path starts at the command, so ".params" is its own child. The forward list
    // has surplus spaces, and it names "list-id", which the incoming record lacks; neither causes
    // an error or an extra argument.
    CViewCommand* cmd = command(v, {{"on-event", "go"},
                                    {"run-event", "probe"},
                                    {"run-event-params", ".params"},
                                    {"run-event-forward-params", " list-id  index "}});
    // The attributes of the parameter object itself are passed on too, here "popup-tag".
    CObject* params = child(cmd, "core:object", "params", {{"popup-tag", "menu"}});
    child(params, "ui:param-data", "a", {{"attr", "count"}, {"value", "5"}});
    // The same name as the child before: the later value, 12, wins over 5.
    child(params, "ui:param-data", "b", {{"attr", "count"}, {"value", "12"}});
    child(params, "ui:param-data", "c", {{"attr", "on"}, {"value", "true"}});
    // Loses to the forwarded argument of the same name, so the event sees 7 as long as an incoming
    // record is given.
    child(params, "ui:param-data", "d", {{"attr", "index"}, {"value", "replaced"}});

    CAttrMap incoming;
    incoming[CString("index")].setInt(7);
    incoming[CString("other")].setFromText("not forwarded");
    ASSERT_EQ(std::vector<std::string>{}, run(v, "go", &incoming));
    // Sample values supply the expected types, so the test does not depend on the numbers behind
    // them.
    CAttrValue integer, boolean, text;
    integer.setInt(1);
    boolean.setFromText("true");
    text.setFromText("x");
    const auto typed = [](const char* nameValue, const CAttrValue& kind) {
        return std::string(nameValue) + ":" + std::to_string(static_cast<int>(kind.type()));
    };
    // The arguments come in the order of their names, not of their creation. The text "12" has
    // become an integer and "true" a boolean, while "menu" stays text.
    EXPECT_EQ((std::vector<std::string>{typed("count=12", integer), typed("index=7", integer),
                                        typed("on=true", boolean), typed("popup-tag=menu", text)}),
              g_probe.args);

    // Without an incoming record nothing is forwarded.
    g_probe.args.clear();
    ASSERT_EQ(std::vector<std::string>{}, run(v, "go"));
    // Index 1 is "index" again, after "count". Nothing replaces the child's value now, and as it
    // is no number it stays text.
    EXPECT_EQ(typed("index=replaced", text), g_probe.args.at(1));

    // A parameter child of another tag fails before the event runs.
    child(params, "core:object", "stray", {});
    g_probe.runs = 0;
    const std::vector<std::string> lines = run(v, "go");
    ASSERT_FALSE(lines.empty());
    // What follows " in " is cut off before comparing; if that is absent, find gives npos and the
    // whole line is compared.
    EXPECT_EQ("Unexpected tag 'core:object', expected <param>.", lines[0].substr(0, lines[0].find(" in "))) << lines[0];
    EXPECT_EQ(0, g_probe.runs);
}

TEST_F(ViewCommandTest, MissingTargetLogsAndTheOtherActionsFollow)
{
    CPaintView* v = paintView("v", {});
    command(v, {{"on-event", "go"}, {"run-event", "probe"}, {"run-event-target", ""}, {"set-state", "after"}});
    CLogCapture log;
    // A target that cannot be found is no error for the caller: the event is skipped with one log
    // line, and the state of the same command is still set.
    ASSERT_EQ(std::vector<std::string>{}, run(v, "go"));
    EXPECT_EQ(0, g_probe.runs);
    EXPECT_NE(nullptr, v->activeStates.find(CString("after")));
    ASSERT_EQ(1u, log.lines.size());
    EXPECT_EQ("Target not found: '' (command go) // " + narrow(v->fullName), log.lines[0]);
}

TEST_F(ViewCommandTest, ConditionsWaitForSettledStates)
{
    CPaintView* v = paintView("v", {{"opacity", "0.0"}});
    // Setting this state takes the opacity from 0 to 1 over 0.2 on the clock, which gives the
    // conditions a time when the state is set but not settled.
    child(v, "ui:view-state", "s",
          {{"state-name", "hover"}, {"state-attrs", "opacity"}, {"opacity", "1.0"}, {"duration", "0.2"}});
    command(v, {{"on-event", "go"}, {"condition-state-set", "hover"}, {"run-event", "probe"}});
    // The two commands ask opposite things of the same state, so the probe and the hint show which
    // condition held.
    command(v, {{"on-event", "go"}, {"condition-state-unset", "hover"}, {"set-attr", "hint"}, {"set-attr-value", "u"}});

    ASSERT_EQ(std::vector<std::string>{}, run(v, "go"));
    EXPECT_EQ(0, g_probe.runs);
    EXPECT_EQ("u", narrow(v->hint));

    ASSERT_TRUE(set(v, "hint", "").empty());
    ASSERT_EQ(std::vector<std::string>{}, chainText(v->setStates(CString("hover"), false)));
    ASSERT_TRUE(v->transitionsRunning);
    // While the transition runs neither condition holds: the state is no longer unset, and it does
    // not yet count as set.
    ASSERT_EQ(std::vector<std::string>{}, run(v, "go"));
    EXPECT_EQ(0, g_probe.runs) << "hover is set but its transition still runs";
    EXPECT_EQ("", narrow(v->hint));

    // The end of the transition runs the commands of "state-ready".
    command(v, {{"on-event", "state-ready"}, {"set-attr", "hint"}, {"set-attr-value", "ready"}});
    // One past the start at 100, well beyond the duration of 0.2, so the next timer call ends the
    // transition.
    uiClock = 101.0;
    ASSERT_EQ(std::vector<std::string>{}, chainText(v->onTimer()));
    EXPECT_EQ("ready", narrow(v->hint));
    ASSERT_EQ(std::vector<std::string>{}, run(v, "go"));
    EXPECT_EQ(1, g_probe.runs);
}

TEST_F(ViewCommandTest, CommandsEnterAndLeaveTheirViewsTable)
{
    CPaintView* v = paintView("v", {});
    CViewCommand* cmd = command(v, {{"on-event", "go"}, {"run-event", "probe"}});
    ASSERT_EQ(std::vector<std::string>{}, chainText(cmd->init())); // entered once only
    ASSERT_EQ(std::vector<std::string>{}, run(v, "go"));
    // Creating the command had already initialised it. A second entry from the extra init would
    // have made this 2.
    EXPECT_EQ(1, g_probe.runs);
    CObject::destroyTree(cmd);
    // Destroying the last command of an event removes the event's entry as well, so a later run
    // finds nothing to call.
    EXPECT_EQ(nullptr, v->commandTable.find(CString("go")));
    ASSERT_EQ(std::vector<std::string>{}, run(v, "go"));
    EXPECT_EQ(1, g_probe.runs);

    CObject* plain = child(root, "core:object", "plain", {});
    CObject* made = nullptr;
    const std::vector<std::string> lines =
        chainText(plain->createChild(made, CString("ui:view-command"), CString("c"), false, nullptr, nullptr));
    ASSERT_FALSE(lines.empty());
    // The message must open the line; text may follow it.
    EXPECT_EQ(0u, lines[0].find("Parent object is not a view.")) << lines[0];
}

} // namespace
} // namespace qor::test
