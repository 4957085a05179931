// View states: composition of the active states, values from before any state, the eased
// transitions, the morph between visual states and the end of the ticks.
#include "ViewDrawTestSupport.h"

#include "UI/View/CViewState.h"
#include "UI/Window/UiClock.h"

namespace qor::test {
namespace {

// The tests build a view with state children in memory, set and unset states on it by name, and
// read the result from the view's fields. Nothing waits for real time: a test writes uiClock and
// then calls onTimer or stepTransition itself, so an eased value is checked at an exact moment.
// The calls hand back an error chain, which chainText turns into text and frees; an empty list
// means success. The two counters here are shared by the probe handler and the test of nested
// requests.
int g_probeDepth = 0;
int g_probeMaxDepth = 0;

class ViewStatesTest : public ViewDrawTest {
protected:
    void SetUp() override
    {
        ViewDrawTest::SetUp();
        CObject::registerHandlers(&stateClass);
        // This creator comes on top of those the base SetUp registered; withStates needs it to
        // create its children.
        ASSERT_EQ(nullptr, CObject::registerCreator("ui:view-state", CViewState::create, &stateClass));
        // Setting "probe" sets a further state from inside the application that set it.
        paintClass.registerAttribute("probe", [](CObject* object, CAttrValue& value) -> CErrorTrace* {
            // The depth rises before the nested setStates and falls after it, so setting the probe
            // again from within that call would be recorded as 2.
            ++g_probeDepth;
            g_probeMaxDepth = std::max(g_probeMaxDepth, g_probeDepth);
            CErrorTrace* chain = nullptr;
            if (value.toString() == "nest")
                chain = static_cast<CView*>(object)->setStates(CString("zz"), true);
            --g_probeDepth;
            return chain;
        });
        // The counters are globals, so without this reset a value from an earlier test in the same
        // process would remain.
        g_probeDepth = g_probeMaxDepth = 0;
        // Times in the tests count from here: 100.5 is half a second after the start.
        uiClock = 100.0;
    }
    void TearDown() override
    {
        ViewDrawTest::TearDown();
        uiClock = 0.0;
    }
    // A view with state children.
    CPaintView* withStates(AttrInits viewAttrs, std::initializer_list<AttrInits> states)
    {
        // The children are named "state0", "state1" and so on in list order. These names only keep
        // them apart in the tree; setStates uses the state-name attribute.
        CPaintView* v = paintView("v", viewAttrs);
        int n = 0;
        for (const AttrInits& s : states)
            child(v, "ui:view-state", ("state" + std::to_string(n++)).c_str(), s);
        return v;
    }
    static std::string text(const CString& s) { return CPaintView::text(s); }

    CObjectClass stateClass;
};

TEST_F(ViewStatesTest, ActiveStatesComposeInNameOrder)
{
    // Colour states are joined, so active and hover give "ActiveHover", while an image range
    // replaces the one before it, so active and pushed give "Pushed". A leading slash drops what
    // was joined so far: with zreset, "ActiveHover" becomes "Hover".
    CPaintView* v =
        withStates({}, {{{"state-name", "active"},
                         {"state-attrs", "color-state image-set-range"},
                         {"color-state", "Active"},
                         {"image-set-range", "Active"}},
                        {{"state-name", "hover"}, {"state-attrs", "color-state"}, {"color-state", "Hover"}},
                        {{"state-name", "pushed"}, {"state-attrs", "image-set-range"}, {"image-set-range", "Pushed"}},
                        {{"state-name", "zreset"}, {"state-attrs", "color-state"}, {"color-state", "/Hover"}}});
    struct Case {
        const char* states;
        const char* colorState;
        const char* range;
        const char* key;
    };
    // The key lists the states sorted by name, whatever the order of the request: "pushed active"
    // gives "active pushed". A name without a state object, such as "elsewhere", still enters the
    // key but changes no value.
    const Case cases[] = {
        {"active hover", "ActiveHover", "Active", "active hover"},
        {"hover", "Hover", "", "hover"},
        {"pushed active", "Active", "Pushed", "active pushed"},
        {"active hover zreset", "Hover", "Active", "active hover zreset"},
        {"elsewhere", "", "", "elsewhere"},
    };
    for (const Case& c : cases) {
        // Setting adds to the active states, so each case has to start from an empty set.
        v->activeStates.clear();
        ASSERT_EQ(std::vector<std::string>{}, chainText(v->setStates(CString(c.states), true))) << c.states;
        EXPECT_EQ(c.key, text(v->fromState.key)) << c.states;
        EXPECT_EQ(c.colorState, text(v->fromState.colorState)) << c.states;
        EXPECT_EQ(c.range, text(v->fromState.imageRange)) << c.states;
    }
}

TEST_F(ViewStatesTest, UnsettingTheLastStateRestoresTheValuesFromBefore)
{
    CPaintView* v = withStates({{"hint", "Off"}}, {{{"state-name", "on"}, {"state-attrs", "hint"}, {"hint", "On"}}});
    ASSERT_EQ(std::vector<std::string>{}, chainText(v->setStates(CString("on"), false)));
    EXPECT_EQ("On", text(v->hint));
    ASSERT_EQ(std::vector<std::string>{}, chainText(v->unsetStates(CString("on"), false)));
    EXPECT_EQ("Off", text(v->hint));
    CAttrMap args;
    // Without arguments the command succeeds and makes no state active.
    ASSERT_EQ(std::vector<std::string>{}, chainText(v->runEvent(CString("set-state"), args)));
    EXPECT_TRUE(v->activeStates.isEmpty());
}

TEST_F(ViewStatesTest, StateObjectsThatCannotDeclareFail)
{
    CPaintView* v = paintView("v", {});
    struct Case {
        AttrInits attrs;
        const char* line;
    };
    // The cases fail in turn on "duration" listed as a state attribute, on a missing state-attrs
    // and on a missing state-name.
    const Case cases[] = {
        {{{"state-name", "a"}, {"state-attrs", "hint duration"}},
         "Reserved attribute name specified in state-attrs in "},
        {{{"state-name", "b"}}, "The state-attrs attribute is empty in "},
        {{{"state-attrs", "hint"}}, "State name is empty."},
    };
    for (const Case& c : cases) {
        CObject* made = nullptr;
        CAttrMap args;
        for (const auto& [key, value] : c.attrs)
            args.findOrInsert(CString(key))->value.setFromText(value);
        // The child helper would report any error as a test failure, so createChild is called
        // directly here.
        const std::vector<std::string> lines =
            chainText(v->createChild(made, CString("ui:view-state"), CString("s"), false, nullptr, &args));
        ASSERT_FALSE(lines.empty()) << c.line;
        // Position 0 means the line starts with the expected text; what follows it is left open.
        EXPECT_EQ(0u, lines[0].find(c.line)) << lines[0];
    }
}

TEST_F(ViewStatesTest, OpacityEasesInAndStateReadyFollowsTheViewsOwnDuration)
{
    CPaintView* v =
        withStates({{"opacity", "0.0"}, {"duration", "0.5"}},
                   {{{"state-name", "shown"}, {"state-attrs", "opacity"}, {"opacity", "1.0"}, {"duration", "0.1"}}});
    ASSERT_EQ(std::vector<std::string>{}, chainText(v->setStates(CString("shown"), false)));
    EXPECT_TRUE(v->timerBound);
    uiClock = 100.05;
    ASSERT_EQ(std::vector<std::string>{}, chainText(v->onTimer()));
    // Half of the state's duration of 0.1 has passed, so the opacity is halfway from 0 to 1. With
    // the view's 0.5 it would be only 0.1.
    EXPECT_NEAR(0.5, v->opacity, 1e-9);
    uiClock = 100.2;
    ASSERT_EQ(std::vector<std::string>{}, chainText(v->onTimer()));
    // The elapsed time is twice the duration, yet the value stops exactly at its target, hence the
    // exact comparison.
    EXPECT_EQ(1.0, v->opacity);
    EXPECT_FALSE(v->timerBound);

    // The tick that raises "state-ready" is the one that unbinds the timer.
    ASSERT_EQ(std::vector<std::string>{}, chainText(v->unsetStates(CString("shown"), false)));
    EXPECT_EQ(0.0, v->opacity); // a smaller value applies at once
    EXPECT_TRUE(v->timerBound);
    // The state was unset at 100.2, so the view's own duration of 0.5 runs to 100.7. The ticks at
    // 100.6 and 100.71 lie on either side of that end.
    uiClock = 100.6;
    ASSERT_EQ(std::vector<std::string>{}, chainText(v->onTimer()));
    EXPECT_TRUE(v->timerBound);
    uiClock = 100.71;
    ASSERT_EQ(std::vector<std::string>{}, chainText(v->onTimer()));
    EXPECT_FALSE(v->timerBound);
}

TEST_F(ViewStatesTest, PercentTextsEaseAsPercentagesAndMixedFormsApplyAtOnce)
{
    CPaintView* v = paintView("v", {{"width", "50%"}});
    // The record belongs to the test, which steps it directly instead of going through onTimer.
    CView::CTransition record;
    ASSERT_EQ(std::vector<std::string>{}, chainText(v->startTransition(record, CString("width"), CString("80%"), 1.0)));
    uiClock = 100.5;
    ASSERT_EQ(std::vector<std::string>{}, chainText(v->stepTransition(record, v->transitionsRunning)));
    // Half of the way from 50 to 80 percent is 50 + 0.5 * 30 = 65, written with four decimals and
    // the percent sign.
    EXPECT_EQ("65.0000%", text(v->getAttr("width")));

    ASSERT_EQ(std::vector<std::string>{}, chainText(v->startTransition(record, CString("width"), CString("22"), 1.0)));
    // A percentage cannot be eased towards a plain number, so the transition is over without a
    // step.
    EXPECT_TRUE(record.finished);
    EXPECT_EQ(22.0, v->getAttrDouble("width"));

    struct Case {
        const char* text;
        double value;
    };
    // A comma counts as the decimal point. A plus sign, trailing text or an empty text makes the
    // whole number 0, so "3px" does not give 3.
    for (const Case& c : {Case{"1,5", 1.5}, Case{"-2.25", -2.25}, Case{"+3", 0.0}, Case{"3px", 0.0}, Case{"", 0.0}})
        EXPECT_EQ(c.value, CView::transitionNumber(CString(c.text))) << c.text;
}

TEST_F(ViewStatesTest, OfTwoRequestsDuringAMorphStepOnlyTheLatestIsShown)
{
    CPaintView* v = paintView("v", {});
    const CView::CVisualState a{CString("a"), CString("A"), CString()};
    const CView::CVisualState b{CString("b"), CString("B"), CString()};
    const CView::CVisualState c{CString("c"), CString("C"), CString()};
    ASSERT_EQ(std::vector<std::string>{}, chainText(v->startMorph(a, 1.0)));
    ASSERT_EQ(std::vector<std::string>{}, chainText(v->startMorph(b, 1.0)));
    // The morph to a is still running, so b and c have to wait. There is room for one waiting
    // request, and c takes the place of b.
    ASSERT_EQ(std::vector<std::string>{}, chainText(v->startMorph(c, 1.0)));
    EXPECT_EQ("a", text(v->toState.key));
    uiClock = 100.5;
    ASSERT_EQ(std::vector<std::string>{}, chainText(v->onTimer()));
    EXPECT_NEAR(0.5, v->morphFactor, 1e-9);
    uiClock = 101.0;
    // At 101.0 the morph to a is complete: a becomes the state to start from, and the waiting c
    // starts its own second.
    ASSERT_EQ(std::vector<std::string>{}, chainText(v->onTimer()));
    EXPECT_EQ("a", text(v->fromState.key));
    EXPECT_EQ("c", text(v->toState.key));
    uiClock = 102.0;
    ASSERT_EQ(std::vector<std::string>{}, chainText(v->onTimer()));
    EXPECT_EQ("c", text(v->fromState.key));
    // The tick that completes the last morph leaves the timer bound. It takes one more tick, even
    // at the same clock time, to find nothing waiting and unbind.
    EXPECT_TRUE(v->timerBound);
    ASSERT_EQ(std::vector<std::string>{}, chainText(v->onTimer()));
    EXPECT_FALSE(v->morphRunning);
    EXPECT_FALSE(v->timerBound);
}

TEST_F(ViewStatesTest, AnApplicationStartedInsideAnotherRunsAfterIt)
{
    // Applying "a" sets the probe to "nest", and its handler asks for "zz" while "a" is still
    // being applied.
    CPaintView* v = withStates({}, {{{"state-name", "a"}, {"state-attrs", "probe"}, {"probe", "nest"}},
                                    {{"state-name", "zz"}, {"state-attrs", "hint"}, {"hint", "inner"}}});
    ASSERT_EQ(std::vector<std::string>{}, chainText(v->setStates(CString("a"), false)));
    EXPECT_EQ(1, g_probeMaxDepth); // the nested request ran after, not inside, and only once
    // The postponed request added its state to "a" instead of replacing it or being lost.
    EXPECT_EQ(2, v->activeStates.count());
    EXPECT_EQ("inner", text(v->hint));
}

} // namespace
} // namespace qor::test
