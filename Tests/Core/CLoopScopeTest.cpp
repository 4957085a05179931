// A loop that the thread's code runs itself (a system dialog) is a top for the work that waits for
// the editor's code: what is deferred with runWhenSettled inside it runs at the end of the message
// that deferred it, what waited before it runs as it starts, host calls under way below it do not
// count inside it, and the outermost scope's work still waits for the outermost scope.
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
    char outside[] = "o";
    {
        CEntryScope owner; // the window procedure that runs the dialog
        CEntryScope::runOutside(&record, outside);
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
        EXPECT_EQ("m", g_ran) << "the outermost scope's work waits for it";
    }
    EXPECT_EQ("mo", g_ran);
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

} // namespace
} // namespace qor::test
