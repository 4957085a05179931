// State switches: the condition grammar and its failures, evaluation of the parameters' values
// through the switch's own UI parameters, the fallback record, the order in which holding states
// apply, loading failures and the replacement of targets from a run-time template.
#include "ParamsTestSupport.h"

#include "LogCapture.h"

#include "Core/CResourceDirectory.h"
#include "Core/EmbeddedResource.h"
#include "UI/Parameters/CStateSwitch.h"

#include <string>
#include <utility>
#include <vector>

namespace qor {
// Builds state switches by hand inside a recording editor and checks what they write into plain
// objects. The fixture registers creators and resources, loads Switches.xml, bridges three
// parameters and adds two targets, knob and other; makeSwitch then takes a switch and its
// state-data children through the loading calls in order. Most tests automate a parameter and read
// the targets' attributes, which show the states that applied. The two parser tests need no
// switch: one compares the parsed record as text, the other the failure message. The last test
// hands a record it built itself to holds().
extern const EmbeddedResource qorUiTestResources[];
}

namespace qor::test {
namespace {

const char kA[] = "plugin.modMain.a";
const char kB[] = "plugin.modMain.b";
const char kC[] = "plugin.modMain.c";

// A record as text: groups joined by " | ", conditions by " & ", each "bridge[element]" then "=" or
// "!=" and the values joined by ",".
std::string describe(const CStateSwitchData& record)
{
    // Separators go before every entry but the first, so an empty record gives an empty string,
    // and two groups give for example "a[0]=1 & b[0]=2 | c[0]=3".
    std::string out;
    for (int g = 0; g < record.groupCount(); ++g) {
        if (g > 0)
            out += " | ";
        const CStateSwitchItemArray& group = record.group(g);
        for (int i = 0; i < group.count(); ++i) {
            const CStateSwitchItem& item = group.item(i);
            if (i > 0)
                out += " & ";
            out += text8(item.bridgeName) + "[" + std::to_string(item.element) + "]" + (item.negated ? "!=" : "=");
            for (int v = 0; v < item.values.count(); ++v)
                out += (v > 0 ? "," : "") + std::to_string(item.values[v]);
        }
    }
    return out;
}

struct State {
    Attrs attrs;
};

class StateSwitchTest : public ParamsTest {
protected:
    void SetUp() override
    {
        ParamsTest::SetUp();
        a = defineParam(kA, {0.0, 0.0, 0.0});
        b = defineParam(kB, {0.0});
        c = defineParam(kC, {0.0});
        start();
        CCreateFunction create = nullptr;
        CObjectClass* found = nullptr;
        // A creator that is already registered for "ui:ui-param" is kept; the fixture's own class
        // record serves only when there is none.
        if (!CObject::findCreator(CString("ui:ui-param"), create, found)) {
            CUIParam::registerHandlers(&uiParamClass);
            delete CObject::registerCreator(CString("ui:ui-param"), &CUIParam::create, &uiParamClass);
        }
        CObject::registerHandlers(&objectClass);
        CStateSwitch::registerHandlers(&switchClass);
        delete CObject::registerCreator(CString("ui:state-data"), &CObject::create, &objectClass);
        delete CObject::registerCreator(CString("core:object"), &CObject::create, &objectClass);
        // The resources must be registered before the load below, which finds Switches.xml by
        // name.
        registerEmbeddedResources(qorUiTestResources);
        editor = &openRecordingEditor();
        ASSERT_EQ(takeMessage(editor->ui->loadFromResource(CString("Switches.xml"), false)), "");
        // The bridges must exist before a switch is made, because a condition that names a missing
        // bridge fails the loading of the switch.
        bridge(*editor, "a-bridge", kA);
        bridge(*editor, "b-bridge", kB);
        bridge(*editor, "c-bridge", kC);
        // Plain objects serve as targets because the states write made-up attributes such as
        // "held" or "v", which the tests read back as text.
        knob = make<CObject>(editor->ui, "core:object", "knob", {});
        other = make<CObject>(editor->ui, "core:object", "other", {});
    }
    // The creators were registered with the addresses of class records that are members of this
    // fixture, so the registry has to be emptied before the fixture is destroyed. The base class
    // tears down first, while the creators and resources are still registered.
    void TearDown() override
    {
        ParamsTest::TearDown();
        clearResources();
        CObject::clearCreators();
    }

    // A switch under ui with its state-data children, loaded as the description loader loads it;
    // null (and the first line of the failure) when its children fail to load.
    CStateSwitch* makeSwitch(const Attrs& attrs, const std::vector<Attrs>& states, std::string* failure = nullptr,
                             CObject* parent = nullptr)
    {
        // The switch is linked to its parent before its attributes are set and before init() and
        // postInit(), so that relative paths such as "^a-bridge" have a parent to start from.
        // Under the default parent that path means "ui.a-bridge".
        auto* sw = static_cast<CStateSwitch*>(CStateSwitch::create(&switchClass));
        parent = parent != nullptr ? parent : editor->ui;
        EXPECT_EQ(nullptr, parent->linkChild(sw, CString("ui:state-switch"), CString("switch"), nullptr));
        for (const auto& [key, value] : attrs)
            EXPECT_EQ(nullptr, sw->setAttributeText(CString(key), CString(value), false));
        EXPECT_EQ(nullptr, sw->init());
        EXPECT_EQ(nullptr, sw->postInit());
        // Each state goes through its whole loading sequence before the switch's own initChilds(),
        // which needs the finished children to build its records.
        for (const Attrs& state : states) {
            CObject* data = nullptr;
            EXPECT_EQ(nullptr, sw->addChild(data, CString("ui:state-data"), CString("state"), false));
            for (const auto& [key, value] : state)
                EXPECT_EQ(nullptr, data->setAttributeText(CString(key), CString(value), false));
            EXPECT_EQ(nullptr, data->init());
            EXPECT_EQ(nullptr, data->postInit());
            EXPECT_EQ(nullptr, data->initChilds());
        }
        // Bad conditions, targets and bridges come to light in this call, not in the steps above,
        // which are all expected to succeed. The failure goes to the caller if it passed a string
        // for it; otherwise it fails the test. A string passed in stays unchanged on success.
        CErrorTrace* chain = sw->initChilds();
        if (chain != nullptr) {
            const std::string message = takeMessage(chain);
            if (failure != nullptr)
                *failure = message;
            else
                ADD_FAILURE() << message;
            // Removing the failed switch frees the path "ui.switch" for the next one; the expected
            // messages contain that path.
            CObject::destroyTree(sw);
            return nullptr;
        }
        // No loader runs here, so the switch is marked as loaded by hand once its children are
        // initialised.
        sw->state = CObject::stateLoaded;
        return sw;
    }
    // A switch whose one conditional state sets the knob's "held" to "yes" and whose fallback sets
    // it to "no".
    CStateSwitch* heldSwitch(const char* condition)
    {
        // Both records write the same attribute, so "held" tells after any evaluation whether the
        // condition or the fallback applied.
        return makeSwitch({},
                          {{{"if", condition}, {"state-target", "ui.knob"}, {"state-attrs", "held"}, {"held", "yes"}},
                           {{"state-target", "ui.knob"}, {"state-attrs", "held"}, {"held", "no"}}});
    }
    std::string knobAttr(const char* name) const { return text8(knob->getAttr(CString(name))); }
    int dynamicParams(const CObject* sw) const
    {
        int count = 0;
        // rfind with position 0 can match only at the start of the name, which makes it a prefix
        // test; the bool result adds 0 or 1 to the count.
        for (int i = 0; i < sw->children.count(); ++i)
            count += text8(sw->children.getAs<CObject>(i)->getAttr(CString("name"))).rfind("ui-param-dynamic", 0) == 0;
        return count;
    }

    CAudioParam* a = nullptr;
    CAudioParam* b = nullptr;
    CAudioParam* c = nullptr;
    Editor* editor = nullptr;
    CObject* knob = nullptr;
    CObject* other = nullptr;
    CObjectClass uiParamClass;
    CObjectClass objectClass;
    CObjectClass switchClass;
};

TEST_F(StateSwitchTest, ConditionsParseToGroupsOfConditions)
{
    struct Case {
        const char* text;
        const char* expected;
    };
    // One or two bars separate groups alike, and spaces around the operators don't matter. A "!"
    // before the values and "!=" set the same flag, so "a!=!0" is negated once and doesn't cancel
    // out. An index that is not a number becomes 0. Text without "=" is a value list for the
    // default bridge, here "def", and the prefixes 0x, 0X, # and $ mark hexadecimal, so "10" after
    // them is 16.
    const Case cases[] = {
        {"a==1 || b == 0", "a[0]=1 | b[0]=0"},
        {"a=1|b=0", "a[0]=1 | b[0]=0"},
        {"a = 1 | b = 0", "a[0]=1 | b[0]=0"},
        {"a=1 & b=2 | c=3", "a[0]=1 & b[0]=2 | c[0]=3"},
        {"a != 0", "a[0]!=0"},
        {"a=!0", "a[0]!=0"},
        {"a!=!0", "a[0]!=0"},
        {"a=0 1 2", "a[0]=0,1,2"},
        {"a=!0 1", "a[0]!=0,1"},
        {"a[2]=1", "a[2]=1"},
        {"a[x]=1", "a[0]=1"},
        {"a[1]!=0", "a[1]!=0"},
        {"a=-1", "a[0]=-1"},
        {"16", "def[0]=16"},
        {"0x10", "def[0]=16"},
        {"0X10", "def[0]=16"},
        {"#10", "def[0]=16"},
        {"$10", "def[0]=16"},
        {"!3", "def[0]!=3"},
    };
    for (const Case& c : cases) {
        CStateSwitchData record;
        CErrorTrace* chain = CStateSwitch::parseExpression(CString(c.text), CString("def"), record, nullptr, {});
        EXPECT_EQ(takeMessage(chain), "") << c.text;
        EXPECT_EQ(describe(record), c.expected) << c.text;
    }
}

TEST_F(StateSwitchTest, MalformedConditionsFailWithTheirMessages)
{
    struct Case {
        const char* text;
        const char* defaultBridge;
        const char* message;
    };
    // The blank in "a= " makes the difference to "a=": with it the value list is reached and found
    // empty, without it the failure is the missing default bridge. Only spaces split values, so
    // "1\t2" is reported as one bad integer, while in "1 x" only the "x" is. Empty pieces between
    // separators are dropped, which leaves "|" with no group at all and the second group of
    // "a=1|&" with no condition.
    const Case cases[] = {
        {"a= ", "", "Value list cannot be empty: 'a= '"},
        {"a=", "", "Default bridge name is not set."},
        {"1", "", "Default bridge name is not set."},
        {"a=1=2", "def", "Invalid 'if' attribute syntax."},
        {"a=1 !2", "def", "The '!' sign is only allowed before the list of values: '1 !2'"},
        {"a=1 x", "def", "Invalid integer value 'x'"},
        {"a=1\t2", "def", "Invalid integer value '1\t2'"},
        {"|", "def", "Condition group list cannot be empty: '|'"},
        {"", "def", "Condition group list cannot be empty: ''"},
        {"a=1|&", "def", "Condition list cannot be empty: '&'"},
    };
    for (const Case& c : cases) {
        CStateSwitchData record;
        EXPECT_EQ(
            takeMessage(CStateSwitch::parseExpression(CString(c.text), CString(c.defaultBridge), record, nullptr, {})),
            c.message)
            << c.text;
    }
}

TEST_F(StateSwitchTest, ConditionsCompareTheRoundedValueOfTheirElement)
{
    struct Case {
        const char* condition;
        std::vector<double> a, b, c;
        bool held;
    };
    // Halves round away from zero: 0.5 matches 1 and -0.5 matches -1, while 0.49 matches 0. "&"
    // binds tighter than "|", so a=1, b=0, c=0 fails "a=1 & b=2 | c=3" in both groups. A plain
    // list holds when one of its values matches, a negated list when none does: 5 passes "!0 1"
    // and 1 does not. Elements count from zero, so "[2]" reads the third value.
    const Case cases[] = {
        {"ui.a-bridge=1", {0.5}, {0}, {0}, true},
        {"ui.a-bridge=-1", {-0.5}, {0}, {0}, true},
        {"ui.a-bridge=0", {0.49}, {0}, {0}, true},
        {"ui.a-bridge=1", {0.49}, {0}, {0}, false},
        {"ui.a-bridge=1 & ui.b-bridge=2 | ui.c-bridge=3", {1}, {2}, {0}, true},
        {"ui.a-bridge=1 & ui.b-bridge=2 | ui.c-bridge=3", {1}, {0}, {0}, false},
        {"ui.a-bridge=1 & ui.b-bridge=2 | ui.c-bridge=3", {0}, {0}, {3}, true},
        {"ui.a-bridge != 0", {0}, {0}, {0}, false},
        {"ui.a-bridge != 0", {2}, {0}, {0}, true},
        {"ui.a-bridge=!0", {2}, {0}, {0}, true},
        {"ui.a-bridge!=!0", {0}, {0}, {0}, false},
        {"ui.a-bridge!=!0", {2}, {0}, {0}, true},
        {"ui.a-bridge=0 1 2", {2}, {0}, {0}, true},
        {"ui.a-bridge=0 1 2", {3}, {0}, {0}, false},
        {"ui.a-bridge=!0 1", {1}, {0}, {0}, false},
        {"ui.a-bridge=!0 1", {5}, {0}, {0}, true},
        {"ui.a-bridge[2]=1", {0, 0, 1}, {0}, {0}, true},
        {"ui.a-bridge[2]=1", {1, 1, 0}, {0}, {0}, false},
        {"ui.a-bridge[x]=1", {1, 0, 0}, {0}, {0}, true},
        // Relative paths name the same bridge and read its values.
        {"^a-bridge=1", {1}, {0}, {0}, true},
        {"^a-bridge=1", {0}, {0}, {0}, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.condition);
        // The values are set before the switch is made, so the expected result comes from the
        // evaluation during loading and not from a later change.
        automate(a, 0, k.a);
        automate(b, 0, k.b);
        automate(c, 0, k.c);
        CStateSwitch* sw = heldSwitch(k.condition);
        ASSERT_NE(nullptr, sw);
        EXPECT_EQ(knobAttr("held"), k.held ? "yes" : "no");
        CObject::destroyTree(sw);
    }
}

TEST_F(StateSwitchTest, ParameterChangesReapplyTheStates)
{
    // The capture starts before the switch is made, so lines logged during loading count too. The
    // empty log matters because a condition whose parameter isn't found counts as holding, and a
    // "yes" alone could hide that.
    CLogCapture log;
    CStateSwitch* sw = heldSwitch("ui.a-bridge=1 | ^b-bridge=1");
    ASSERT_NE(nullptr, sw);
    struct Step {
        CAudioParam* param;
        double value;
        const char* held;
    };
    // Each step changes one parameter and relies on the other being 0 at that moment, so either
    // side of the "|" is shown to trigger the switch. The last value, 0.2, rounds to 0 and so no
    // longer matches 1.
    for (const Step& s : {Step{a, 1.0, "yes"}, Step{a, 0.0, "no"}, Step{b, 1.0, "yes"}, Step{b, 0.2, "no"}}) {
        automate(s.param, 0, {s.value});
        EXPECT_EQ(knobAttr("held"), s.held) << s.value;
    }
    // Every bridge was found, however it was named.
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(StateSwitchTest, OneUIParameterServesEveryConditionOnABridge)
{
    struct Case {
        const char* condition;
        int params;
    };
    // "ui.a-bridge" and "^a-bridge" are two spellings of one bridge and must share a parameter.
    // Counting the children as well as paramsByName shows that no second object was made outside
    // the map.
    for (const Case& k : {Case{"ui.a-bridge=1 | ui.a-bridge=2", 1}, Case{"ui.a-bridge=1 & ^a-bridge=2", 1},
                          Case{"ui.a-bridge=1 | ui.b-bridge=0", 2}}) {
        CStateSwitch* sw = heldSwitch(k.condition);
        ASSERT_NE(nullptr, sw);
        EXPECT_EQ(dynamicParams(sw), k.params) << k.condition;
        EXPECT_EQ(sw->paramsByName.count(), k.params) << k.condition;
        CObject::destroyTree(sw);
    }
}

TEST_F(StateSwitchTest, FallbackStatesMergeAndApplyOnlyWhenNothingHolds)
{
    // The three states without "if" form one fallback. They apply in order, so the later "second"
    // replaces "first" for y while x keeps "first", and each state keeps its own target list: z
    // reaches both objects.
    CStateSwitch* sw =
        makeSwitch({}, {{{"if", "ui.a-bridge=1"}, {"state-target", "ui.knob"}, {"state-attrs", "x"}, {"x", "cond"}},
                        {{"state-target", "ui.knob"}, {"state-attrs", "x y"}, {"x", "first"}, {"y", "first"}},
                        {{"state-target", "ui.knob"}, {"state-attrs", "y"}, {"y", "second"}},
                        {{"state-target", "ui.knob ui.other"}, {"state-attrs", "z"}, {"z", "true"}}});
    ASSERT_NE(nullptr, sw);
    EXPECT_EQ(knobAttr("x"), "first");
    EXPECT_EQ(knobAttr("y"), "second");
    EXPECT_TRUE(knob->getAttrBool(CString("z")));
    EXPECT_TRUE(other->getAttrBool(CString("z")));
    // Only the conditional state applies now, and it names just x. Leaving the fallback undoes
    // nothing.
    automate(a, 0, {1.0});
    EXPECT_EQ(knobAttr("x"), "cond");
    EXPECT_EQ(knobAttr("y"), "second"); // left as the fallback set it
}

TEST_F(StateSwitchTest, HoldingStatesApplyInDocumentOrder)
{
    CStateSwitch* sw = makeSwitch(
        {}, {{{"if", "ui.a-bridge=1"}, {"state-target", "ui.knob"}, {"state-attrs", "v w"}, {"v", "1"}, {"w", "1"}},
             {{"if", "ui.b-bridge=1"}, {"state-target", "ui.knob"}, {"state-attrs", "v"}, {"v", "2"}},
             {{"if", "ui.a-bridge=1"}, {"state-target", "ui.other"}, {"state-attrs", "v"}, {"v", "3"}}});
    ASSERT_NE(nullptr, sw);
    struct Case {
        double a, b;
        const char* knobV;
        const char* knobW;
        const char* otherV;
    };
    // With a and b both 1, the first state writes v=1 and w=1 and the second then overwrites v
    // with 2, while w stays 1. With only b at 1, nothing writes w or the other object's v, so they
    // stay empty.
    for (const Case& k : {Case{1, 0, "1", "1", "3"}, Case{1, 1, "2", "1", "3"}, Case{0, 1, "2", "", ""}}) {
        // A switch doesn't take back what earlier states wrote, so the attributes are emptied
        // here; otherwise values from the previous case would remain and look like results of this
        // one.
        for (CObject* target : {knob, other}) {
            for (const char* name : {"v", "w"})
                ASSERT_EQ(nullptr, target->setAttributeText(CString(name), CString(""), true));
        }
        automate(a, 0, {k.a});
        automate(b, 0, {k.b});
        EXPECT_EQ(knobAttr("v"), k.knobV) << k.a << " " << k.b;
        EXPECT_EQ(knobAttr("w"), k.knobW) << k.a << " " << k.b;
        EXPECT_EQ(text8(other->getAttr(CString("v"))), k.otherV) << k.a << " " << k.b;
    }
}

TEST_F(StateSwitchTest, LoadingFailsOnBadStatesTargetsAndBridges)
{
    struct Case {
        Attrs switchAttrs;
        Attrs state;
        const char* message;
    };
    // Reserved names are refused in conditional and fallback states alike. The messages give a
    // path as written and then as resolved: '^missing' becomes 'ui.missing' because the switch is
    // a child of ui. "ui.knob" as a bridge exists but has the wrong type, which is reported
    // differently from a path that leads nowhere.
    const Case cases[] = {
        {{},
         {{"if", "ui.a-bridge=1"}, {"state-target", "ui.knob"}, {"state-attrs", "if"}},
         "Reserved attribute name specified in state-attrs in ui.switch.state"},
        {{},
         {{"state-target", "ui.knob"}, {"state-attrs", "held full-name"}},
         "Reserved attribute name specified in state-attrs in ui.switch.state"},
        {{},
         {{"if", "ui.a-bridge=1"}, {"state-target", "ui.knob"}},
         "Both state-attrs and state-tag are empty in ui.switch.state"},
        {{{"target", "ui.knob ^missing"}},
         {{"state-target", "ui.knob"}, {"state-attrs", "x"}},
         "Unable to find object '^missing' ('ui.missing')"},
        {{},
         {{"if", "ui.nothing=1"}, {"state-target", "ui.knob"}, {"state-attrs", "x"}},
         "Unable to find object 'ui.nothing' ('ui.nothing')"},
        {{},
         {{"if", "ui.knob=1"}, {"state-target", "ui.knob"}, {"state-attrs", "x"}},
         "Incompatible type of object 'ui.knob' ('ui.knob')"},
        {{}, {{"if", "1"}, {"state-target", "ui.knob"}, {"state-attrs", "x"}}, "Default bridge name is not set."},
        {{},
         {{"state-target", "ui.knob ui.gone"}, {"state-attrs", "x"}},
         "Unable to find object 'ui.gone' ('ui.gone')"},
    };
    for (const Case& k : cases) {
        std::string failure;
        EXPECT_EQ(nullptr, makeSwitch(k.switchAttrs, {k.state}, &failure));
        EXPECT_EQ(failure, k.message);
    }
    // A condition without "=" compares the switch's own bridge.
    CStateSwitch* sw = makeSwitch({{"bridge", "ui.b-bridge"}},
                                  {{{"if", "!0"}, {"state-target", "ui.knob"}, {"state-attrs", "x"}, {"x", "on"}},
                                   {{"state-target", "ui.knob"}, {"state-attrs", "x"}, {"x", "off"}}});
    ASSERT_NE(nullptr, sw);
    EXPECT_EQ(knobAttr("x"), "off");
    // 4 is not 0, so "!0" now holds; at loading the parameter was 0 and the fallback wrote "off".
    automate(b, 0, {4.0});
    EXPECT_EQ(knobAttr("x"), "on");
}

TEST_F(StateSwitchTest, AStateTagReplacesTheTargetsOnce)
{
    CObject* holder = make<CObject>(editor->ui, "core:object", "holder", {});
    make<CObject>(holder, "core:object", "old", {});
    // The switch's own "target" is what the tag states replace. The second state and the fallback
    // also name the knob for their attributes. At loading a is 0, so the fallback applies and
    // "old" is still the original object.
    CStateSwitch* sw = makeSwitch({{"target", "ui.holder.old"}},
                                  {{{"if", "ui.a-bridge=1"}, {"state-tag", "test:replacement"}},
                                   {{"if", "ui.a-bridge=2"},
                                    {"state-tag", "test:none"},
                                    {"state-target", "ui.knob"},
                                    {"state-attrs", "x"},
                                    {"x", "y"}},
                                   {{"state-target", "ui.knob"}, {"state-attrs", "x"}, {"x", "fallback"}}});
    ASSERT_NE(nullptr, sw);
    automate(a, 0, {1.0});
    CObject* made = editor->ui->findObjectByPath(CString("ui.holder.old"));
    // The replacement takes over the path of the old object, so the lookup succeeds in either
    // case; the "marker" attribute is what tells the two apart.
    ASSERT_NE(nullptr, made);
    EXPECT_EQ(text8(made->getAttr(CString("marker"))), "replaced");
    // The switch must now hold the new object in its target list, because later states act on that
    // list and the old object has been replaced.
    EXPECT_EQ(sw->targets.getAs<CObject>(0), made);
    // The same tag again replaces nothing.
    ASSERT_EQ(nullptr, sw->updateStates(true));
    EXPECT_EQ(editor->ui->findObjectByPath(CString("ui.holder.old")), made);
    // A template that does not exist fails the change and leaves the target in place.
    {
        // The failure of a change that comes from a parameter has no caller to return to, so the
        // log is captured here and the message is checked below by calling updateStates directly.
        CLogCapture log;
        automate(a, 0, {2.0});
    }
    EXPECT_EQ(editor->ui->findObjectByPath(CString("ui.holder.old")), made);
    EXPECT_EQ(sw->targets.getAs<CObject>(0), made);
    EXPECT_EQ(takeMessage(sw->updateStates(true)), "Run-time template 'test:none' does not exist.");
    EXPECT_EQ(editor->ui->findObjectByPath(CString("ui.holder.old")), made);
}

TEST_F(StateSwitchTest, UnknownBridgesCountAsHoldingAndLogABoundedLine)
{
    CStateSwitch* sw = heldSwitch("ui.a-bridge=1");
    ASSERT_NE(nullptr, sw);
    struct Case {
        size_t nameLength;
        size_t lineLength;
    };
    // "No UIParam for " is 15 characters, the separator " // " 4 and the path "ui.switch" 9, so a
    // name of 8 gives 36. With a name of 5000 the part before the separator is cut at kMaxLogLine,
    // and the path still follows in full.
    for (const Case& k : {Case{8, 15 + 8 + 4 + 9}, Case{5000, CStateSwitch::kMaxLogLine + 4 + 9}}) {
        CStateSwitchData record;
        // The record is built by hand because a switch whose condition names an unknown bridge
        // would not load.
        CStateSwitchItem& item = record.addGroup().addItem();
        item.bridgeName = CString(std::string(k.nameLength, 'n').c_str());
        item.values.add(7);
        CLogCapture log;
        EXPECT_TRUE(sw->holds(record));
        ASSERT_EQ(log.lines.size(), 1u);
        EXPECT_EQ(log.lines[0].size(), k.lineLength);
        EXPECT_EQ(log.lines[0].rfind("No UIParam for nnnnnnnn", 0), 0u);
        // The last 13 characters are the separator and the path, so the cut can't have removed the
        // object's name.
        EXPECT_EQ(log.lines[0].substr(log.lines[0].size() - 13), " // ui.switch");
    }
}

} // namespace
} // namespace qor::test
