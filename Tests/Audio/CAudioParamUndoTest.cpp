// Undo history: bounded steps, merging, moving the position and replaying values.
#include "Audio/CAudioParamUndo.h"
#include "Audio/CAudioParamUndoData.h"

#include "AudioParamTestSupport.h"

#include "Core/CObjectClass.h"
#include "Core/CStringArray.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qor::test {
namespace {

// Counts the notifications, so that a test can tell a call that altered the history from one that
// was ignored.
class CountingUndo : public CAudioParamUndo {
public:
    // Sets up by hand the base fields that tie the object to its class record. The command map
    // points into that record instead of being copied.
    static CObject* make(CObjectClass* record)
    {
        auto* object = new CountingUndo();
        object->classRecord = record;
        object->commandMap = &record->commands;
        object->pendingSetters = nullptr;
        return object;
    }
    void onHistoryChanged() override { ++changes; }
    int changes = 0;
};

class UndoTest : public AudioTreeTest {
protected:
    // A null maxSteps leaves the attribute out altogether, which is a different case from "0". The
    // name lets one test add several undo objects to the same plugin.
    CountingUndo* makeUndo(const char* maxSteps, const char* name = "undo")
    {
        CAudioParamUndo::registerHandlers(&undoClass);
        std::vector<std::pair<const char*, const char*>> attrs = {{"param-collector", "^param-collector"}};
        if (maxSteps != nullptr)
            attrs.emplace_back("undo-count-max", maxSteps);
        return static_cast<CountingUndo*>(add(plugin, CountingUndo::make(&undoClass), "audio:param-undo", name, attrs));
    }
    // Sets element 0 of group of param to value, capturing into a new record that is returned.
    CAudioParamUndoData* change(CAudioParam* param, double value, const char* label, bool mergeable = false,
                                int32_t mergeId = -1, int32_t group = 0)
    {
        // The record is handed on to addStep(), and the tests do not touch it after that call,
        // whether or not a step came of it.
        auto* record = new CAudioParamUndoData(CString(label), mergeable, mergeId);
        std::vector<double> values{value};
        CAudioParamChangeContext context;
        // Passing the record in the context is what makes setValues() capture into it. The
        // parameter has its new value as soon as this returns; addStep() later just files the
        // record.
        context.undo = record;
        param->setValues(makeChange(group, 0, values, param->values.format()), nullptr, context);
        return record;
    }
    std::vector<std::string> history(CAudioParamUndo* undo, int32_t& position)
    {
        CStringArray names;
        // The list begins with the start entry, so it has one name more than there are steps, and
        // position indexes it directly: 0 means that every step is undone.
        undo->getHistory(names, position);
        std::vector<std::string> out;
        for (int i = 0; i < names.count(); ++i)
            out.push_back(text8(*names.at(i)));
        return out;
    }
    CObjectClass undoClass;
};

TEST_F(UndoTest, EmptyHistoryIsTheStartEntryAtZero)
{
    CountingUndo* undo = makeUndo("32");
    // Starting from -1 shows that getHistory() really writes the position.
    int32_t position = -1;
    EXPECT_EQ(history(undo, position), std::vector<std::string>{"Undo history start"});
    EXPECT_EQ(position, 0);
}

TEST_F(UndoTest, ListKeepsAtMostMaxStepsAndForgetsTheOldest)
{
    struct Case {
        const char* attr;
        int expectedMax;
    };
    // An absent limit and limits below 4 all end up as 4, while 32 is taken as given.
    for (const Case& c : {Case{nullptr, 4}, Case{"0", 4}, Case{"1", 4}, Case{"3", 4}, Case{"32", 32}}) {
        SCOPED_TRACE(c.attr == nullptr ? "absent" : c.attr);
        const std::string name = std::string("undo") + (c.attr == nullptr ? "-" : c.attr);
        CountingUndo* undo = makeUndo(c.attr, name.c_str());
        ASSERT_EQ(lastInitError, "");
        CAudioParam* param = defineParam("p", {{0.0}});
        // Adds one step more than fit. With a maximum of 4 the steps are "0" to "4", and the list
        // ends as the start entry and "1" to "4", at position 4. The values begin at 1 because the
        // parameter holds 0.0, and a step that changes nothing would not be kept.
        for (int i = 0; i <= c.expectedMax; ++i)
            undo->addStep(change(param, i + 1, std::to_string(i).c_str()));
        int32_t position = 0;
        const std::vector<std::string> names = history(undo, position);
        ASSERT_EQ(static_cast<int>(names.size()), c.expectedMax + 1);
        EXPECT_EQ(position, c.expectedMax);
        EXPECT_EQ(names[1], "1"); // step "0" was forgotten
        EXPECT_EQ(names.back(), std::to_string(c.expectedMax));
    }
}

TEST_F(UndoTest, RecordWithoutCapturedGroupsMakesNoStepAndNoNotification)
{
    CountingUndo* undo = makeUndo("32");
    // No setValues() call has used this record, so it has no group in it at all.
    undo->addStep(new CAudioParamUndoData(CString("nothing"), false, -1));
    int32_t position = -1;
    EXPECT_EQ(history(undo, position).size(), 1u);
    EXPECT_EQ(undo->changes, 0);
}

// Captured groups whose values end as they began are nothing to undo: no step, no notification,
// and the step before stays the last one (undo then takes that step back).
TEST_F(UndoTest, RecordThatChangedNoValueMakesNoStep)
{
    CountingUndo* undo = makeUndo("32");
    CAudioParam* number = defineParam("number", {{0.5}, {0.25}});
    CAudioParam* text = defineTextParam("text", "text", "Same");
    // Takes group 0 from 0.5 to 0.75, the value that the cases below set again or return to. Group
    // 1 stays at 0.25.
    undo->addStep(change(number, 0.75, "earlier"));
    const int notified = undo->changes;

    struct Case {
        const char* what;
        std::vector<std::pair<int32_t, double>> values; // group, value of element 0, in order
        const char* text;                               // set to this text after the values, or null
    };
    // What counts is the first before side against the last after side: 0.75, 0.1, 0.75 is no
    // change, although two edits were made. Strings have to be compared by their text, since
    // setting "Same" again can give it another item id.
    const Case cases[] = {
        {"the value it holds", {{0, 0.75}}, nullptr},
        {"there and back", {{0, 0.1}, {0, 0.75}}, nullptr},
        {"two groups, each to its own value", {{0, 0.75}, {1, 0.25}}, nullptr},
        {"the text it holds, as a new item", {}, "Same"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto* record = new CAudioParamUndoData(CString(c.what), false, -1);
        CAudioParamChangeContext context;
        context.undo = record;
        for (const auto& [group, value] : c.values) {
            std::vector<double> values{value};
            number->setValues(makeChange(group, 0, values, number->values.format()), nullptr, context);
        }
        if (c.text != nullptr)
            text->setString(0, 0, CString(c.text), nullptr, record, nullptr);
        // Makes sure that groups were captured, so the record is dropped for its equal values and
        // not for being empty, as in the test above.
        ASSERT_GT(record->groupRecordCount(), 0);
        undo->addStep(record);
        int32_t position = 0;
        EXPECT_EQ(history(undo, position), (std::vector<std::string>{"Undo history start", "earlier"}));
        EXPECT_EQ(position, 1);
        EXPECT_EQ(undo->changes, notified);
    }
    // Undoing returns to 0.5, so the dropped records neither replaced nor altered the step
    // "earlier".
    undo->setHistoryPos(0, true);
    EXPECT_EQ(number->currentValue(0, 0), 0.5);
}

TEST_F(UndoTest, NewStepAfterUndoingDropsTheUndoneSteps)
{
    CountingUndo* undo = makeUndo("32");
    CAudioParam* param = defineParam("p", {{0.0}});
    for (int i = 1; i <= 5; ++i)
        undo->addStep(change(param, i, std::to_string(i).c_str()));
    // Undoes steps 5 and 4, which leaves the value of step 3. The step added next takes fourth
    // place, and "4" and "5" can no longer be redone.
    undo->setHistoryPos(3, true);
    EXPECT_EQ(param->currentValue(0, 0), 3.0);
    undo->addStep(change(param, 9, "new"));
    int32_t position = 0;
    EXPECT_EQ(history(undo, position), (std::vector<std::string>{"Undo history start", "1", "2", "3", "new"}));
    EXPECT_EQ(position, 4);
}

TEST_F(UndoTest, MergeableStepsOfTheSameGroupsJoin)
{
    CountingUndo* undo = makeUndo("32");
    CAudioParam* a = defineParam("a", {{0.0}, {0.0}});
    CAudioParam* b = defineParam("b", {{0.0}});
    // Both steps are mergeable, share merge id 7 and touch the same group of the same parameter,
    // so the second joins the first. The joined step keeps the label "drag".
    undo->addStep(change(a, 1, "drag", true, 7));
    undo->addStep(change(a, 2, "drag2", true, 7));
    int32_t position = 0;
    EXPECT_EQ(history(undo, position), (std::vector<std::string>{"Undo history start", "drag"}));
    // The merged step replays the values before the first and after the second change.
    undo->setHistoryPos(0, false);
    EXPECT_EQ(a->currentValue(0, 0), 0.0);
    undo->setHistoryPos(1, false);
    EXPECT_EQ(a->currentValue(0, 0), 2.0);
    const int notified = undo->changes;

    struct Case {
        const char* what;
        CAudioParam* param;
        int32_t mergeId;
        int32_t group;
    };
    // Each row follows a step with merge id 7 on a's group 0 and must start a step of its own. Every
    // row sets new values, as a step that changes nothing is no step.
    double next = 10.0;
    for (const Case& c :
         {Case{"other merge id", a, 8, 0}, Case{"other parameter", b, 7, 0}, Case{"other group", a, 7, 1}}) {
        SCOPED_TRACE(c.what);
        // The separator is not mergeable and keeps "base" from joining an earlier step on the same
        // group: in the first row that would be "drag", which also has id 7. The row's own step
        // then has just "base" to join.
        undo->addStep(change(b, next++, "separator"));
        undo->addStep(change(a, next++, "base", true, 7));
        int32_t base = 0;
        ASSERT_EQ(history(undo, base).back(), "base");
        undo->addStep(change(c.param, next++, c.what, true, c.mergeId, c.group));
        const std::vector<std::string> names = history(undo, position);
        // A step that had merged would leave the position at base. In the first row the list is
        // "drag", "separator", "base", so base is 3 and the new step must be at 4.
        EXPECT_EQ(position, base + 1);
        EXPECT_EQ(names.back(), c.what);
    }
    EXPECT_GT(undo->changes, notified);
}

// A mergeable change that brings the values back to where the step before began (a knob dragged
// up, then down again) leaves that step nothing to undo: it goes, and the one before is next.
TEST_F(UndoTest, AStepMergedBackToWhereItBeganGoes)
{
    CountingUndo* undo = makeUndo("32");
    CAudioParam* a = defineParam("a", {{0.0}});
    CAudioParam* b = defineParam("b", {{0.0}});
    undo->addStep(change(b, 3, "earlier"));
    undo->addStep(change(a, 1, "drag", true, 7));
    const int notified = undo->changes;
    // Joined with "drag", the step would run from 0 to 0, so it is taken out whole.
    undo->addStep(change(a, 0, "drag back", true, 7));
    int32_t position = 0;
    EXPECT_EQ(history(undo, position), (std::vector<std::string>{"Undo history start", "earlier"}));
    EXPECT_EQ(position, 1);
    // Unlike a record that changed nothing from the outset, this one removes a step already in the
    // list, so listeners must hear of it.
    EXPECT_GT(undo->changes, notified);
    undo->setHistoryPos(0, false);
    EXPECT_EQ(b->currentValue(0, 0), 0.0);
    EXPECT_EQ(a->currentValue(0, 0), 0.0);
    // The next change is a step of its own, not merged into the one before.
    undo->setHistoryPos(1, false);
    undo->addStep(change(a, 2, "drag again", true, 7));
    EXPECT_EQ(history(undo, position), (std::vector<std::string>{"Undo history start", "earlier", "drag again"}));
}

TEST_F(UndoTest, MovingThePositionReplaysEveryStepInOrder)
{
    CountingUndo* undo = makeUndo("32");
    CAudioParam* a = defineParam("a", {{0.5}});
    CAudioParam* b = defineParam("b", {{0.25}});
    undo->addStep(change(a, 1, "a1"));
    undo->addStep(change(b, 2, "b2"));
    undo->addStep(change(a, 3, "a3"));
    // Undoing runs from the newest step to the oldest. For a that means 3, then 1, then 0.5; in
    // the opposite order, the before side of "a3" would come last and leave a at 1.
    undo->setHistoryPos(0, true);
    EXPECT_EQ(a->currentValue(0, 0), 0.5);
    EXPECT_EQ(b->currentValue(0, 0), 0.25);
    undo->setHistoryPos(3, true);
    EXPECT_EQ(a->currentValue(0, 0), 3.0);
    EXPECT_EQ(b->currentValue(0, 0), 2.0);
    // Going from 3 to 1 takes back "a3" and "b2" but keeps "a1", so a returns to 1 and b to its
    // starting 0.25.
    undo->setHistoryPos(1, true);
    EXPECT_EQ(a->currentValue(0, 0), 1.0);
    EXPECT_EQ(b->currentValue(0, 0), 0.25);

    const int notified = undo->changes;
    // 1 is the current position, while -1 and 4 lie outside the range 0 to 3 of a history with
    // three steps. Each is ignored: no move, no replay and no notification.
    for (int32_t target : {1, -1, 4}) {
        undo->setHistoryPos(target, true);
        int32_t position = 0;
        history(undo, position);
        EXPECT_EQ(position, 1) << target;
    }
    EXPECT_EQ(undo->changes, notified);
    EXPECT_EQ(a->currentValue(0, 0), 1.0);
}

} // namespace
} // namespace qor::test
