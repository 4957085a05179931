// Bypass states: the definition's attributes and messages, which change records reach a state's
// copies, and the evaluation of value tests, ranges, second parameters, groups and elements.
#include "Audio/Processes/CAudioBypassStateCopy.h"
#include "Audio/Processes/CAudioProcessBypassStateDef.h"

#include "Audio/ParamDefinitionTestSupport.h"

#include "Audio/CAudioParamChangeRecord.h"

#include <string>
#include <vector>

namespace qor::test {
namespace {

// Checks a bypass state from two sides: makeState turns attribute tables into definitions, and a
// CAudioBypassStateCopy built from a group number and a definition then holds the values under
// test. Its first and second parameter copies stand for "param" and "and-param". Values get into
// them either through fill, which writes rows straight into the storage, or through applyChange
// with a change record, and they are judged through isActive or read back from the storage. In
// both ways the storage is given its format by a reset before anything is applied to it.
class CAudioProcessBypassStateTest : public ParamDefinitionTest {
protected:
    CAudioProcessBypassStateDef* makeState(const Attrs& attrs, std::string* failure = nullptr)
    {
        return make<CAudioProcessBypassStateDef>(shared, "audio:process-bypass-state", "state", attrs, failure);
    }

    // Rows (element size 1) written into a copy's storage: the first one for all groups (the shared
    // row and group 0), the others for groups 1, 2, ...; empty rows are skipped, no rows leave the
    // copy without data.
    static void fill(CAudioParamCopy& copy, const std::vector<std::vector<double>>& rows)
    {
        // Leaving before the reset keeps "no data" apart from "a row holding 0": the cases "no
        // data reads 0" and "no data is not 1" run on a storage that fill never touched.
        if (rows.empty())
            return;
        copy.storage.reset(floatFormat());
        for (size_t g = 0; g < rows.size(); ++g) {
            // The row index doubles as the group number, except that row 0 goes to all groups.
            // {{0.0}, {1.0}} thus writes 0.0 everywhere first and 1.0 to group 1 afterwards, so
            // group 1 reads 1.0 while group 0 keeps 0.0.
            const int32_t group = g == 0 ? CAudioParamChange::kAllGroups : static_cast<int32_t>(g);
            // A skipped row still uses up its index: {{}, {1.0}} writes group 1 alone and leaves
            // the shared row unwritten.
            if (!rows[g].empty())
                copy.storage.apply(makeChange(group, 0, rows[g], floatFormat(), true));
        }
    }
};

TEST_F(CAudioProcessBypassStateTest, InitReadsTheAttributesAndReportsBadOnes)
{
    // The rows also fix the order of the checks. The second has both an empty name and a bad range
    // and expects the message about the name; the last has a good "range", so parsing gets as far
    // as "and-range". An "and-range" is parsed even when no "and-param" is given. Refused are a
    // lower bound above the upper one, a third bound and a missing opening bracket.
    const struct {
        Attrs attrs;
        const char* message;
    } failures[] = {
        {{}, "Invalid parameter name specified."},
        {{{"param", ""}, {"range", "[1;0]"}}, "Invalid parameter name specified."},
        {{{"param", "p"}, {"range", "[1;0]"}}, "Invalid 'range' attribute value '[1;0]' specified."},
        {{{"param", "p"}, {"range", "[0;1;0]"}}, "Invalid 'range' attribute value '[0;1;0]' specified."},
        {{{"param", "p"}, {"and-range", "0;1]"}}, "Invalid 'and-range' attribute value '0;1]' specified."},
        {{{"param", "p"}, {"range", "[0;1]"}, {"and-range", "x"}},
         "Invalid 'and-range' attribute value 'x' specified."},
    };
    for (const auto& f : failures) {
        // Declared inside the loop so that a message left by the row before cannot satisfy the
        // comparison.
        std::string failure;
        EXPECT_EQ(nullptr, makeState(f.attrs, &failure));
        EXPECT_EQ(f.message, failure);
    }

    // Sets every attribute at once, with "and-range" and "and-value" competing for the second
    // parameter. The flags are given as "true" and as "1", and both spellings have to switch them
    // on.
    CAudioProcessBypassStateDef* state = makeState({{"id", "7"},
                                                    {"param", "modCorr.mod-enable"},
                                                    {"value", "1"},
                                                    {"and-param", "other"},
                                                    {"and-range", "(*;0.5)"},
                                                    {"and-value", "3"},
                                                    {"is-inverted", "true"},
                                                    {"is-group0", "true"},
                                                    {"is-and-group0", "1"},
                                                    {"is-multiband", "true"}});
    ASSERT_NE(nullptr, state);
    EXPECT_EQ(7, state->id);
    EXPECT_EQ("modCorr.mod-enable", text8(state->param));
    EXPECT_EQ(1.0, state->value);
    // Without a "range" attribute the range stays invalid, which is how a state is known to test
    // its value instead.
    EXPECT_FALSE(state->range.valid);
    EXPECT_EQ("other", text8(state->andParam));
    // The given "and-value" of 3 is dropped. This is why a state with a range on one side only
    // compares that side with 0 in the evaluation cases.
    EXPECT_EQ(0.0, state->andValue) << "a given range leaves the value at 0";
    EXPECT_TRUE(state->andRange.valid);
    EXPECT_TRUE(state->isInverted && state->isGroup0 && state->isAndGroup0 && state->isMultiband);

    CAudioProcessBypassStateDef* plain = makeState({{"param", "p"}});
    ASSERT_NE(nullptr, plain);
    EXPECT_EQ(0, plain->id);
    EXPECT_TRUE(plain->andParam.isEmpty());
    EXPECT_FALSE(plain->isInverted || plain->isGroup0 || plain->isAndGroup0 || plain->isMultiband);
}

TEST_F(CAudioProcessBypassStateTest, Evaluation)
{
    const struct {
        const char* name;
        Attrs attrs;
        // The outer index is the group and the inner one the element. Numbers near the limits show
        // the tolerances: 1.05 is 0.05 away from 1 and holds, 1.2 is 0.2 away and does not; the
        // included bound 0.5 still accepts 0.495 but no longer 0.494.
        std::vector<std::vector<double>> first;  // rows of the first copy (see fill)
        // Read from the state's own group unless "is-and-group0" is set, and that flag moves the
        // second parameter only. In "second in group 0" the first reads 1.0 from group 1, while
        // the second reads 2.0 from group 0 and matches its "and-value"; group 1's 0.0 would fail.
        std::vector<std::vector<double>> second; // of the second copy
        // Matters only with "is-multiband": for the row {1.0, 0.0} and element 1, a plain state
        // reads 1.0 at index 0 and is active, a multi-band one reads 0.0 and is not.
        int32_t element;
        bool active;
    } cases[] = {
        {"value test holds within 0.1", {{"param", "p"}, {"value", "1"}}, {{1.05}}, {}, 0, true},
        {"value test fails beyond it", {{"param", "p"}, {"value", "1"}}, {{1.2}}, {}, 0, false},
        {"0.1 from 0 still holds", {{"param", "p"}}, {{0.1}}, {}, 0, true},
        {"no data reads 0", {{"param", "p"}}, {}, {}, 0, true},
        {"no data is not 1", {{"param", "p"}, {"value", "1"}}, {}, {}, 0, false},
        {"inverted", {{"param", "p"}, {"value", "1"}, {"is-inverted", "true"}}, {{0.0}}, {}, 0, true},
        {"range holds", {{"param", "p"}, {"range", "[0.5;*)"}}, {{0.495}}, {}, 0, true},
        {"range fails", {{"param", "p"}, {"range", "[0.5;*)"}}, {{0.494}}, {}, 0, false},
        // The composite's group is 1: its row is read, group 0's only with "is-group0".
        {"own group", {{"param", "p"}, {"value", "1"}}, {{0.0}, {1.0}}, {}, 0, true},
        {"group 0", {{"param", "p"}, {"value", "1"}, {"is-group0", "true"}}, {{0.0}, {1.0}}, {}, 0, false},
        // Elements: element 0 unless multi-band.
        {"element 0", {{"param", "p"}, {"value", "1"}}, {{}, {1.0, 0.0}}, {}, 1, true},
        {"multi-band element", {{"param", "p"}, {"value", "1"}, {"is-multiband", "1"}}, {{}, {1.0, 0.0}}, {}, 1, false},
        // Two parameters: both ranges, else both value tests (a side with a range compares with 0).
        {"both ranges hold",
         {{"param", "m"}, {"range", "[0.5;*)"}, {"and-param", "f"}, {"and-range", "(*;0.5)"}},
         {{}, {1.0}},
         {{}, {0.0}},
         0,
         true},
        {"second range fails",
         {{"param", "m"}, {"range", "[0.5;*)"}, {"and-param", "f"}, {"and-range", "(*;0.5)"}},
         {{}, {1.0}},
         {{}, {1.0}},
         0,
         false},
        {"only the first has a range: it compares with 0",
         {{"param", "m"}, {"range", "[0.5;*)"}, {"and-param", "f"}, {"and-value", "1"}},
         {{}, {0.05}},
         {{}, {1.0}},
         0,
         true},
        {"only the first has a range, first not 0",
         {{"param", "m"}, {"range", "[0.5;*)"}, {"and-param", "f"}, {"and-value", "1"}},
         {{}, {1.0}},
         {{}, {1.0}},
         0,
         false},
        {"second in group 0",
         {{"param", "m"}, {"value", "1"}, {"and-param", "f"}, {"and-value", "2"}, {"is-and-group0", "1"}},
         {{}, {1.0}},
         {{2.0}, {0.0}},
         0,
         true},
    };
    for (const auto& c : cases) {
        CAudioProcessBypassStateDef* state = makeState(c.attrs);
        ASSERT_NE(nullptr, state) << c.name;
        // The 1 makes row 1 of each table entry the state's own group. With another number the
        // entries that give group 1 a row of its own would be read from a different place.
        CAudioBypassStateCopy copy(1, state);
        fill(copy.first, c.first);
        fill(copy.second, c.second);
        EXPECT_EQ(c.active, copy.isActive(c.element)) << c.name;
    }
}

TEST_F(CAudioProcessBypassStateTest, DataWithoutAnElementToReadReadsTheSharedRowOrZero)
{
    CAudioProcessBypassStateDef* state = makeState({{"param", "p"}, {"value", "2"}, {"is-multiband", "1"}});
    ASSERT_NE(nullptr, state);
    // Group 0 here, and a single shared row: element 0 holds 2.0, which matches the state's value,
    // and element 1 holds 5.0, which does not.
    CAudioBypassStateCopy copy(0, state);
    fill(copy.first, {{2.0, 5.0}});
    // With no groups left only the shared row can answer. Element 7 lies outside its two values
    // and falls back to the first, 2.0.
    copy.first.storage.setGroupCount(0);
    EXPECT_TRUE(copy.isActive(7)) << "beyond the shared row: its first element";
    // Element 1 does exist in the shared row, so its 5.0 is compared with 2 and there is no
    // fallback to the first element.
    EXPECT_FALSE(copy.isActive(1));
    CAudioBypassStateCopy zero(0, makeState({{"param", "p"}, {"is-multiband", "1"}}));
    // Gives the storage a format but no row, a different condition from a copy that was never
    // reset; both have to read as 0, which the default value of 0 then matches.
    zero.first.storage.reset(floatFormat());
    EXPECT_TRUE(zero.isActive(3)) << "defined but empty: 0";
}

TEST_F(CAudioProcessBypassStateTest, WhichChangesReachTheCopies)
{
    // The state's group is 3, so changes for group 3 and for all groups get in. Either group 0
    // flag opens both copies to group 0: "is-and-group0" lets such a change into the first copy as
    // well as the second. Group 2 stays out even with "is-group0".
    const struct {
        Attrs attrs;
        int32_t group;
        bool toSecond;
        bool reaches;
    } cases[] = {
        {{{"param", "p"}}, 3, false, true},
        {{{"param", "p"}}, 1, false, false},
        {{{"param", "p"}}, 0, false, false},
        {{{"param", "p"}}, CAudioParamChange::kAllGroups, false, true},
        {{{"param", "p"}, {"is-group0", "1"}}, 0, false, true},
        {{{"param", "p"}, {"is-and-group0", "1"}}, 0, false, true},
        {{{"param", "p"}, {"is-and-group0", "1"}}, 0, true, true},
        {{{"param", "p"}, {"is-group0", "1"}}, 2, false, false},
    };
    for (const auto& c : cases) {
        CAudioBypassStateCopy copy(3, makeState(c.attrs));
        // Both storages start with a format and without values, so a 1.0 found below can only have
        // come from the change.
        copy.first.storage.reset(floatFormat());
        copy.second.storage.reset(floatFormat());
        CAudioParamChangeRecord* record =
            CAudioParamChangeRecord::create(nullptr, makeChange(c.group, 0, {1.0}, floatFormat()), 0.0);
        EXPECT_EQ(c.reaches, copy.applyChange(*record, c.toSecond)) << c.group;
        const CAudioParamCopy& target = c.toSecond ? copy.second : copy.first;
        // kAllGroups is an address for writing, not a row to read, so a change for all groups is
        // looked up through group 0.
        const double* value = target.storage.readElement(c.group == CAudioParamChange::kAllGroups ? 0 : c.group, 0);
        // A missing element counts as "not reached" just like a different number; the null test
        // has to come first because the pointer is dereferenced after it.
        EXPECT_EQ(c.reaches, value != nullptr && *value == 1.0) << c.group;
        // Balances the create above. The checks in this loop are EXPECTs, which do not leave the
        // test, so each record gets here.
        record->release();
    }
}

} // namespace
} // namespace qor::test
