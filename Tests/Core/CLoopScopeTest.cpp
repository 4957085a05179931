// A loop that the thread's code runs itself (a system dialog) is a top for the work that waits for
// the editor's code: what is deferred with runWhenSettled inside it runs at the end of the message
// that deferred it, what waited before it runs as it starts, and host calls under way below it do
// not count inside it. Work that waits only for the code under way (a closed editor's tree) does
// not wait for the scopes that run loops, whoever's loop runs above them, but does wait for any
// other scope: asked for below the loop, it waits through the loop for the scope that asked.
#include "Core/CEntryScope.h"
#include "Core/CHostCallScope.h"
#include "Core/CLoopScope.h"

#include <gtest/gtest.h>

#include <string>

namespace qor::test {
namespace {

std::string g_ran;

void record(void* context)
{
    g_ran += static_cast<const char*>(context);
}

class LoopScopeTest : public ::testing::Test {
protected:
    void SetUp() override { g_ran.clear(); }
};

TEST_F(LoopScopeTest, WorkDeferredInsideALoopRunsAtTheEndOfTheMessageThatDeferredIt)
{
    char message[] = "m";
    char returned[] = "r";
    {
        CEntryScope owner; // the window procedure that runs the dialog
        // An editor closed by this procedure's own code before it opens the dialog.
        CEntryScope::runWhenReturned(&record, returned);
        {
            CLoopScope loop;
            EXPECT_FALSE(CEntryScope::isAboveTop());
            {
                CEntryScope dispatched; // a message the dialog's loop dispatches
                EXPECT_TRUE(CEntryScope::isAboveTop());
                CHostCallScope::runWhenSettled(&record, message);
            }
            EXPECT_EQ("m", g_ran);
        }
        EXPECT_EQ("m", g_ran) << "the procedure that asked is still under way";
    }
    EXPECT_EQ("mr", g_ran);
}

TEST_F(LoopScopeTest, WorkThatWaitedBeforeTheLoopRunsAsItStarts)
{
    char before[] = "b";
    CEntryScope owner;
    CHostCallScope::runWhenSettled(&record, before);
    EXPECT_EQ("", g_ran);
    CLoopScope loop;
    EXPECT_EQ("b", g_ran);
}

TEST_F(LoopScopeTest, HostCallsBelowTheLoopDoNotCountInsideIt)
{
    char message[] = "m";
    CEntryScope owner;
    CHostCallScope call; // an unsettled call to the host under way
    ASSERT_TRUE(CHostCallScope::isInsideUnsettled());
    {
        CLoopScope loop;
        EXPECT_FALSE(CHostCallScope::isInside());
        EXPECT_FALSE(CHostCallScope::isInsideUnsettled());
        {
            CEntryScope dispatched;
            CHostCallScope::runWhenSettled(&record, message);
        }
        EXPECT_EQ("m", g_ran) << "not held until the call below returns";
    }
    EXPECT_TRUE(CHostCallScope::isInsideUnsettled());
}

TEST_F(LoopScopeTest, AHostCallInsideTheLoopHoldsWorkUntilItsCallerInsideTheLoopReturns)
{
    char message[] = "m";
    CEntryScope owner;
    CLoopScope loop;
    {
        CEntryScope dispatched;
        {
            CHostCallScope call;
            EXPECT_EQ(CEntryScope::depth() - 1, CHostCallScope::callerDepth());
            {
                CEntryScope pumped; // the host runs the editor inside its call
                CHostCallScope::runWhenSettled(&record, message);
            }
            EXPECT_EQ("", g_ran);
        }
        EXPECT_EQ("", g_ran);
    }
    EXPECT_EQ("m", g_ran);
}

// Where work that waits for the code under way runs, by what is open when it is asked for: each
// letter of the stack a scope, outermost first ('L' a scope that runs a loop, 'b' one whose code is
// under way); the work is asked for in the innermost.
struct ReturnedRow {
    const char* stack;
    // How many of the scopes (innermost first) end before the work runs; -1: at once.
    int endedBefore;
};

// The scopes that have ended since the row began, whether the work is being asked for, and how
// many scopes had ended when it ran (-1: at once, inside the call that asked for it; -2: never).
int g_ended = 0;
bool g_asking = false;
int g_ranAfter = -2;

// Opens the scopes of stack from position at on, asks for the work in the innermost, then closes
// them.
void openAndAsk(const char* stack, int at)
{
    if (stack[at] == 0) {
        g_asking = true;
        CEntryScope::runWhenReturned([](void*) { g_ranAfter = g_asking ? -1 : g_ended; }, nullptr);
        g_asking = false;
        return;
    }
    {
        CEntryScope scope;
        if (stack[at] == 'L') {
            CLoopScope loop;
            openAndAsk(stack, at + 1);
        } else {
            openAndAsk(stack, at + 1);
        }
    }
    ++g_ended;
}

TEST_F(LoopScopeTest, WorkThatWaitsForTheCodeUnderWayDoesNotWaitForLoopsButForEveryOtherScope)
{
    const ReturnedRow rows[] = {
        {"", -1},    // no scope at all
        {"L", -1},   // a dialog's loop, nothing above it
        {"LL", -1},  // another editor's dialog runs inside the first one's loop
        {"Lb", 0},   // a message the loop dispatched: at its end
        {"LLb", 0},  // the same inside the second dialog
        {"b", 0},    // no loop: the outermost scope
        {"bb", 1},   // no loop: the outermost of two
        {"LbL", 1},  // a scope under way below the second loop holds the work
        {"bL", 1},   // a scope under way below the only loop
        {"LbLb", 2}, // the outermost scope under way counts
    };
    for (const ReturnedRow& row : rows) {
        g_ended = 0;
        g_ranAfter = -2;
        openAndAsk(row.stack, 0);
        EXPECT_EQ(row.endedBefore, g_ranAfter) << row.stack;
        EXPECT_FALSE(CEntryScope::isInside());
    }
}

TEST_F(LoopScopeTest, WorkThatWaitedForALoopToStartIsCodeUnderWay)
{
    // An edit that waited runs as the loop starts, in the scope that runs the loop: what it asks
    // for waits for that scope, not for the loop's end alone.
    char returned[] = "r";
    static char* s_returned = returned;
    {
        CEntryScope owner;
        CHostCallScope::runWhenSettled([](void*) { CEntryScope::runWhenReturned(&record, s_returned); }, nullptr);
        {
            CLoopScope loop;
            EXPECT_EQ("", g_ran) << "not at once: the waiting edit was under way";
        }
        EXPECT_EQ("", g_ran);
    }
    EXPECT_EQ("r", g_ran);
}

} // namespace
} // namespace qor::test
