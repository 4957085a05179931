// The control array against a recording editor: how many objects it makes (titles, the count
// parameter, "object-count", negative and huge counts), what each object receives (index, title,
// value index, value title, the "error" state), shrinking, and the ways back into the parameter:
// popup results (one undo step; unique values), "toggle-default-value" and
// "set-object-value-by-string"; the disabled state.
#include "UI/Parameters/ParamsTestSupport.h"

#include "Core/CResourceDirectory.h"
#include "Core/EmbeddedResource.h"
#include "UI/Controls/CButton.h"
#include "UI/Controls/CControlArray.h"
#include "UI/Parameters/CDynListValueList.h"
#include "UI/Parameters/CValueList.h"
#include "UI/View/CView.h"
#include "UI/View/CViewCommand.h"

#include <algorithm>
#include <functional>
#include <string>

namespace qor {
// Builds control arrays in a recording editor and checks them from both sides: the attribute texts
// their objects show, and the parameter values and undo steps their commands leave behind. A test
// makes its array with makeArray(), changes it through automation, an event or a direct call, and
// lets pumpPending() deliver what was posted before it reads the outcome. The arrays reach the two
// parameters through bridges, which must exist before an array's children name them. The resource
// table declared here is registered before Controls.xml is loaded by name.
extern const EmbeddedResource qorUiControlsTestResources[];
}

namespace qor::test {
namespace {

// The four-element parameter behind "sel-bridge"; object i of an array shows and writes element i
// of group 0.
const char kValues[] = "plugin.modMain.sel";
// The one-element parameter behind "count-bridge", used where an array takes its object count from
// a parameter.
const char kCount[] = "plugin.modMain.count";

// Shared by the tests: two parameters, their bridges, a root view and the helpers that build
// arrays and read results. The class objects are members because the creators are registered with
// their addresses, so they must live as long as the registrations do.
class ControlArrayTest : public ParamsTest {
protected:
    // The order matters: both parameters are defined before start(), handlers are filled in before
    // a class is handed to registerCreator(), and the creators are in place before the resource is
    // loaded. The bridges and the root view come last because they need the open editor.
    void SetUp() override
    {
        ParamsTest::SetUp();
        // Four elements from 1 to 10 (the minimum 1 is value index 0).
        values = defineParam(kValues, {1.0, 1.0, 1.0, 1.0}, false, "cvt-real", 1.0, 10.0);
        // The range reaches past the 1024 objects an array will make, and it admits fractions,
        // which the count test uses to check rounding.
        count = defineParam(kCount, {1.0}, true, "cvt-real", 0.0, 5000.0);
        start();
        CUIParam::registerHandlers(&paramClass);
        CView::registerHandlers(&viewClass);
        CObject::registerHandlers(&objectClass);
        CDynListValueList::registerHandlers(&adapterClass);
        CControlArray::registerHandlers(&arrayClass);
        CButton::registerHandlers(&buttonClass);
        CObject::registerHandlers(&commandClass);
        ASSERT_EQ(nullptr, CObject::registerCreator(CString("ui:button-base"), CButton::create, &buttonClass));
        ASSERT_EQ(nullptr, CObject::registerCreator(CString("ui:view-command"), CViewCommand::create, &commandClass));
        ASSERT_EQ(nullptr, CObject::registerCreator(CString("ui:param-data"), CObject::create, &objectClass));
        ASSERT_EQ(nullptr, CObject::registerCreator(CString("ui:ui-param"), CUIParam::create, &paramClass));
        ASSERT_EQ(nullptr, CObject::registerCreator(CString("ui:view"), CView::create, &viewClass));
        ASSERT_EQ(nullptr, CObject::registerCreator(CString("core:object"), CObject::create, &objectClass));
        ASSERT_EQ(nullptr,
                  CObject::registerCreator(CString("ui:dynlist-value-list"), CDynListValueList::create, &adapterClass));
        editor = &openRecordingEditor();
        registerEmbeddedResources(qorUiControlsTestResources);
        ASSERT_EQ(nullptr, editor->ui->loadFromResource(CString("Controls.xml"), false));
        bridge(*editor, "sel-bridge", kValues);
        bridge(*editor, "count-bridge", kCount);
        root =
            make<CView>(editor->ui, "ui:view", "main", {{"is-root-view", "true"}, {"width", "300"}, {"height", "200"}});
        ASSERT_NE(nullptr, root);
    }
    // The creators were registered with addresses of this fixture's members, so the static
    // registry is emptied here, before those members are destroyed and the next test registers its
    // own.
    void TearDown() override
    {
        ParamsTest::TearDown();
        CObject::clearCreators();
    }

    // An array "array" under the root view, made as the loader makes it: attributes, init,
    // postInit, the children that children() adds, initChilds.
    CControlArray* makeArray(Attrs attrs, const std::function<void(CControlArray*)>& children = {},
                             std::string* failure = nullptr)
    {
        // Defaults that let a test name only what it cares about. The attributes are set in list
        // order, so an entry in attrs with the same key is applied later and replaces the default,
        // as "object-tag" does in several tests.
        Attrs all = {{"placement", "overlay"},
                     {"width", "full"},
                     {"height", "full"},
                     {"interface-client", "ui.interface-client"},
                     {"object-tag", "test:array-item"},
                     {"dynlist-value-list-tag", "ui:dynlist-value-list"},
                     {"element", "0"},
                     {"selected-object", "-1"}};
        all.insert(all.end(), attrs.begin(), attrs.end());
        // A name of its own each time, so the probe hears this array's announcement.
        const std::string name = "array" + std::to_string(++made);
        // The array announces itself while it is being built, so the probe has to follow its path
        // before the array exists.
        editor->probe->follow(("ui.main." + name).c_str(), {"control-array-ready"});
        auto* array = static_cast<CControlArray*>(CControlArray::create(&arrayClass));
        EXPECT_EQ(nullptr, root->linkChild(array, CString("ui:control-array"), CString(name.c_str()), nullptr));
        for (const auto& [key, value] : all)
            EXPECT_EQ(nullptr, array->setAttributeText(CString(key), CString(value), false));
        // Each step runs only if the one before it returned no error, so the message taken below
        // belongs to the first failing step. The children are added between postInit and
        // initChilds.
        CErrorTrace* chain = array->init();
        if (chain == nullptr)
            chain = array->postInit();
        if (chain == nullptr && children)
            children(array);
        if (chain == nullptr)
            chain = array->initChilds();
        const std::string message = takeMessage(chain);
        if (failure != nullptr)
            *failure = message;
        else
            EXPECT_EQ(message, "");
        // The result is dropped on purpose: messages sent during the build should not be counted
        // with those a test provokes later.
        sentSince(*editor);
        // Returned even after a failed build, so that a test can check how many objects were kept;
        // such a test destroys the array itself.
        return array;
    }
    // The children: the values parameter, and a value list of these entries.
    static std::function<void(CControlArray*)> withValues(ControlArrayTest* t,
                                                          const std::vector<const char*>& entries = {})
    {
        // The lambda runs after withValues() has returned, in some tests from a table of cases, so
        // it holds its own copy of the entries instead of the reference. The strings are still
        // held by pointer and must outlive it; the callers pass literals.
        return [t, entries](CControlArray* a) {
            t->uiParam(a, "ui-param-values", {{"bridge", "ui.sel-bridge"}, {"element", "0"}});
            // Without entries there is no child called "values", which is how the tests get an
            // array whose value indexes have no list to be looked up in.
            if (!entries.empty())
                t->valueList(a, "values", entries);
        };
    }
    // An entry may carry a source index after the separator: "Five;5" is an item titled "Five"
    // that stands for source index 5, wherever it sits in the list.
    CValueList* valueList(CObject* parent, const char* name, const std::vector<const char*>& entries)
    {
        return manualList(parent, name, ";", entries);
    }
    static std::string attr(const CObject* o, const char* name) { return text8(o->getAttr(CString(name))); }
    static bool hasError(const CView* v) { return v->activeStates.find(CString("error")) != nullptr; }
    // Goes by objectCount(), not by the array's children, so objects that are hidden and waiting
    // for release are left out.
    static std::vector<std::string> names(const CControlArray* a)
    {
        std::vector<std::string> out;
        for (int32_t i = 0; i < a->objectCount(); ++i)
            out.push_back(text8(a->object(i)->getAttr(CString("name"))));
        return out;
    }
    // Returns the error message of the event, or an empty list on success. Pending work is
    // delivered before returning, so the caller can read attributes and parameter values straight
    // away.
    std::vector<std::string> run(CObject* o, const char* command, const Attrs& attrs)
    {
        CAttrMap args;
        for (const auto& [key, value] : attrs)
            args.findOrInsert(CString(key))->value.setFromText(value);
        std::vector<std::string> out;
        if (CErrorTrace* chain = o->runEvent(CString(command), args))
            out.push_back(takeMessage(chain));
        pumpPending();
        return out;
    }
    // Pumps first, because a written value may still be on its way to the parameter; then reads
    // the four elements of group 0.
    std::vector<double> stored()
    {
        pumpPending();
        std::vector<double> out;
        for (int i = 0; i < 4; ++i)
            out.push_back(values->currentValue(0, i));
        return out;
    }
    // How often the probe heard an array announce itself.
    int readies() const
    {
        // The probe's list is shared by all the arrays of a test, so this is a total; a test that
        // wants the count for one array clears the list first.
        return static_cast<int>(
            std::count(editor->probe->seen.begin(), editor->probe->seen.end(), std::string("control-array-ready")));
    }
    // Only the list of undo steps matters here, so the position that history() also reports is
    // dropped. Tests compare the size before and after an action.
    std::vector<std::string> steps()
    {
        int32_t position = 0;
        return history(base, position);
    }

    CAudioParam* values = nullptr;
    CAudioParam* count = nullptr;
    Editor* editor = nullptr;
    CView* root = nullptr;
    CObjectClass paramClass, viewClass, objectClass, adapterClass, arrayClass, buttonClass, commandClass;
    // Numbers the arrays of one test, giving paths such as "ui.main.array1" and "ui.main.array2".
    int made = 0;
};

// Three titles give three objects although "object-count" asks for one, so the title list decides.
TEST_F(ControlArrayTest, TitlesMakeOneObjectEachAndTheCountFollowsTheirList)
{
    CControlArray* a = makeArray({{"object-count", "1"}, {"object-title-list", ".titles"}}, [this](CControlArray* a) {
        valueList(a, "titles", {"Left", "Right", "12"});
    });
    EXPECT_EQ(names(a), (std::vector<std::string>{"object0", "object1", "object2"}));
    // "object-index" counts from 0 and "object-index-incr" from 1, so the second object has 1 and
    // 2.
    struct Case {
        const char* index;
        const char* incr;
        const char* title;
    };
    const Case cases[] = {{"0", "1", "Left"}, {"1", "2", "Right"}, {"2", "3", "12"}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(attr(a->object(i), "object-index"), cases[i].index);
        EXPECT_EQ(attr(a->object(i), "object-index-incr"), cases[i].incr);
        EXPECT_EQ(attr(a->object(i), "object-title"), cases[i].title);
    }
    EXPECT_EQ(readies(), 1);

    // The list changes: the count and the titles follow; nothing is announced again.
    auto* titles = dynamic_cast<CValueList*>(a->findChild(CString("titles")));
    // The higher index goes first: removing child 0 beforehand would shift the others, and index 2
    // would no longer name "12". Only "Right" remains.
    CObject::destroyTree(titles->children.getAs<CObject>(2));
    CObject::destroyTree(titles->children.getAs<CObject>(0));
    // The array hears of the new list through pending work, hence the pump. The remaining object
    // keeps the name "object0" and takes the title "Right", since titles go by position.
    ASSERT_EQ(nullptr, titles->rebuild());
    pumpPending();
    EXPECT_EQ(names(a), std::vector<std::string>{"object0"});
    EXPECT_EQ(attr(a->object(0), "object-title"), "Right");
    EXPECT_EQ(readies(), 1);
}

TEST_F(ControlArrayTest, CountsFromTheAttributeAndTheCountParameter)
{
    // "-1" makes none and still announces the array; negative counts act as 0; the count is capped.
    struct Case {
        const char* count;
        int32_t objects;
    };
    // "x" is not a number and acts as 0, as the negative counts do; 5000 is cut to 1024. Even with
    // no objects the array announces itself exactly once.
    for (const Case& c : {Case{"-1", 0}, Case{"-5", 0}, Case{"2", 2}, Case{"x", 0}, Case{"5000", 1024}}) {
        editor->probe->seen.clear();
        CControlArray* a = makeArray({{"object-count", c.count}});
        EXPECT_EQ(a->objectCount(), c.objects) << c.count;
        EXPECT_EQ(readies(), 1) << c.count;
        CObject::destroyTree(a);
        pumpPending();
    }

    // The count parameter wins over "object-count"; 3.5 asks for four; a title list shorter than
    // the count titles the rest "?".
    CControlArray* a = makeArray({{"object-count", "2"}, {"object-title-list", ".titles"}}, [this](CControlArray* a) {
        uiParam(a, "ui-param-count", {{"bridge", "ui.count-bridge"}, {"element", "0"}});
        valueList(a, "titles", {"A", "B"});
    });
    // The count parameter still has its default of 1.0 here, yet the array has two objects; the
    // parameter's count takes hold when a value arrives by automation.
    EXPECT_EQ(a->objectCount(), 2);
    automate(count, 0, {3.5});
    EXPECT_EQ(names(a), (std::vector<std::string>{"object0", "object1", "object2", "object3"}));
    EXPECT_EQ(attr(a->object(1), "object-title"), "B");
    EXPECT_EQ(attr(a->object(3), "object-title"), "?");
    // Together with 3.5 giving four, this shows rounding to the nearest whole number: 4.4 also
    // gives four, where rounding up would give five.
    automate(count, 0, {4.4});
    EXPECT_EQ(a->objectCount(), 4);
}

TEST_F(ControlArrayTest, ShrinkingHidesAtOnceAndReleasesThroughTheBridge)
{
    CControlArray* a = makeArray({{"object-count", "4"}});
    // Taken before shrinking, because index 2 is outside the count afterwards. The pointer is good
    // only until pumpPending() releases the object, so "is-hidden" is read before that.
    CView* third = a->object(2);
    ASSERT_EQ(nullptr, a->changeObjectCount(2));
    EXPECT_EQ(a->objectCount(), 2);
    EXPECT_EQ(attr(third, "is-hidden"), "1");
    EXPECT_NE(nullptr, a->findChild(CString("object3"))); // released later
    pumpPending();
    EXPECT_EQ(nullptr, a->findChild(CString("object2")));
    EXPECT_EQ(nullptr, a->findChild(CString("object3")));
    // Growing again after the release makes a new "object2"; the name is free because the old
    // object has left the tree.
    ASSERT_EQ(nullptr, a->changeObjectCount(3));
    EXPECT_EQ(names(a), (std::vector<std::string>{"object0", "object1", "object2"}));
}

// A failed changeObjectCount() must leave the count equal to the number of usable objects: none
// when the first one made is not a view, one when an existing array cannot make its second.
TEST_F(ControlArrayTest, AFailedGrowthKeepsExactlyTheObjectsMade)
{
    std::string failure;
    CControlArray* a = makeArray({{"object-count", "2"}, {"object-tag", "test:array-no-view"}}, {}, &failure);
    EXPECT_EQ(failure, "Object is not a view.");
    EXPECT_EQ(a->objectCount(), 0);
    CObject::destroyTree(a);

    CControlArray* b = makeArray({{"object-count", "1"}});
    // Set directly on the field, after the first object was made from a working tag, so that only
    // the later growth fails.
    b->objectTag = CString("test:no-such-template");
    EXPECT_NE("", takeMessage(b->changeObjectCount(3)));
    EXPECT_EQ(b->objectCount(), 1);
    // Shrinking makes no objects, so it succeeds although the tag still names nothing that can be
    // made.
    ASSERT_EQ(nullptr, b->changeObjectCount(0));
    EXPECT_EQ(b->objectCount(), 0);

    failure.clear();
    makeArray({{"object-tag", ""}}, {}, &failure);
    EXPECT_EQ(failure, "Object tag not defined.");
}

// Follows a value to what an object shows: element value minus the parameter's minimum gives a
// source index, and the position of the list item carrying that source becomes "object-value". If
// no item carries it, the result is -1, the title "?" and the error state.
TEST_F(ControlArrayTest, ValueIndexesAndTitlesFromTheParameterAndTheValueList)
{
    // Element values 3, 1, 2, 7 over the minimum 1: source indexes 2, 0, 1, 6.
    automate(values, 0, {3.0, 1.0, 2.0, 7.0});
    struct Case {
        const char* label;
        std::function<void(CControlArray*)> children;
        Attrs attrs;
        std::vector<std::string> valueIndexes;
        std::vector<std::string> titles;
    };
    const Case cases[] = {
        // No value list: the raw differences, "?" and the error state.
        {"no list", withValues(this), {}, {"2", "0", "1", "6"}, {"?", "?", "?", "?"}},
        // Items carry source indexes: item 0 is source 2, item 1 source 0 ...; 6 is no item.
        {"list",
         withValues(this, {"Two;2", "Zero;0", "[N/A]One;1", "A;b;3"}),
         {{"value-separator-char", ";"}},
         {"0", "1", "2", "-1"},
         {"Two", "Zero", "One", "?"}},
        // No values parameter: -1 everywhere.
        {"no parameter", {}, {}, {"-1", "-1", "-1", "-1"}, {"?", "?", "?", "?"}},
        // Attribute mode: the array's own value for every object.
        {"attribute mode",
         withValues(this, {"A", "B", "C"}),
         {{"is-attr-mode", "true"}, {"object-value", "2"}},
         {"2", "2", "2", "2"},
         {"C", "C", "C", "C"}},
    };
    for (const Case& c : cases) {
        Attrs attrs = {{"object-count", "4"}, {"object-value-list", ".values"}};
        attrs.insert(attrs.end(), c.attrs.begin(), c.attrs.end());
        CControlArray* a = makeArray(attrs, c.children);
        ASSERT_EQ(a->objectCount(), 4) << c.label;
        // The first values come with the objects; a refresh gives the same (the mark taken off).
        for (int pass = 0; pass < 2; ++pass) {
            for (int i = 0; i < 4; ++i) {
                CView* o = a->object(i);
                EXPECT_EQ(attr(o, "object-value"), c.valueIndexes[i]) << c.label << " " << i;
                const std::string title = attr(o, "object-value-title");
                // On the first pass only the "?" titles are compared. The real titles are checked
                // after the refresh, where "[N/A]One;1" has to read "One".
                if (pass == 1 || c.titles[i] == "?") {
                    EXPECT_EQ(title, c.titles[i]) << c.label << " " << i;
                }
                auto* cell = dynamic_cast<CView*>(o->findChild(CString("cell")));
                ASSERT_NE(nullptr, cell);
                // The error state is put on the "cell" child inside the object, and the object's
                // own view must stay without it.
                EXPECT_EQ(hasError(cell), c.titles[i] == "?") << c.label << " " << i;
                EXPECT_FALSE(hasError(o)) << c.label << " " << i;
            }
            ASSERT_EQ(nullptr, a->updateObjectValues());
        }
        CObject::destroyTree(a);
        pumpPending();
    }

    // A value change refreshes the objects: 2 over 1 is source 1, item 3.
    CControlArray* a = makeArray({{"object-count", "1"}, {"object-value-list", ".values"}},
                                 withValues(this, {"Zero;0", "x;5", "y;9", "One;1"}));
    // Element 0 still holds 3.0 from the automation at the top, which is source 2, and the items
    // carry only 0, 5, 9 and 1, so the index starts at -1.
    EXPECT_EQ(attr(a->object(0), "object-value"), "-1");
    automate(values, 0, {2.0});
    EXPECT_EQ(attr(a->object(0), "object-value"), "3");
    EXPECT_EQ(attr(a->object(0), "object-value-title"), "One");
    EXPECT_FALSE(hasError(dynamic_cast<CView*>(a->object(0)->findChild(CString("cell")))));
}

// A "popup-result" names the opener in "source" and a list position in "index". The opener's
// "object-index" selects the element, and the item's source index plus the minimum is the value
// written.
TEST_F(ControlArrayTest, APopupResultWritesTheChosenItemsSourceAsOneUndoStep)
{
    automate(values, 0, {1.0, 1.0, 1.0, 1.0});
    struct Case {
        const char* label;
        Attrs attrs;
        const char* source; // object name, or a path
        const char* index;
        const char* combine;
        std::vector<double> expected;
        size_t newSteps;
    };
    // The cases share one parameter and run in order, so each expected row starts from the row
    // above. In the second, item 1 has source 3, which gives 3 + 1 = 4 in element 0 while the 6
    // from the first case stays in element 1.
    const Case cases[] = {
        // Item 2 carries source 5: 5 + minimum 1 into the opener's element.
        {"item with source", {}, "object1", "2", "0", {1.0, 6.0, 1.0, 1.0}, 1},
        // No opener found: element 0.
        {"no source", {}, "ui.nothing", "1", "0", {4.0, 6.0, 1.0, 1.0}, 1},
        // Only writes into the one element; the others with the same value drop to 0.
        {"unique", {{"is-unique-values-only", "true"}}, "object2", "2", "0", {4.0, 0.0, 6.0, 1.0}, 1},
        // A step joined through the change group is one undo step too.
        {"combined", {}, "object3", "1", "1", {4.0, 0.0, 6.0, 4.0}, 1},
        {"disabled updates", {{"is-disable-values-update", "true"}}, "object3", "0", "0", {4.0, 0.0, 6.0, 4.0}, 0},
    };
    for (const Case& c : cases) {
        Attrs attrs = {{"object-count", "4"}, {"object-value-list", ".values"}};
        attrs.insert(attrs.end(), c.attrs.begin(), c.attrs.end());
        CControlArray* a = makeArray(attrs, withValues(this, {"Zero;0", "Three;3", "Five;5"}));
        // Counted after the array is built, so that only steps made by the popup result are
        // measured.
        const size_t before = steps().size();
        // Names starting with "object" are completed to a path inside this array; other texts are
        // passed on as they are, so "ui.nothing" finds no object.
        const std::string source =
            std::string(c.source).rfind("object", 0) == 0 ? text8(a->fullName) + "." + c.source : c.source;
        EXPECT_EQ(
            run(a, "popup-result", {{"source", source.c_str()}, {"index", c.index}, {"combine-changes", c.combine}}),
            std::vector<std::string>{})
            << c.label;
        EXPECT_EQ(stored(), c.expected) << c.label;
        EXPECT_EQ(steps().size(), before + c.newSteps) << c.label;
        CObject::destroyTree(a);
        pumpPending();
    }

    // An opener whose "object-index" is negative changes nothing.
    CControlArray* a = makeArray({{"object-count", "1"}}, withValues(this));
    // This opener exists but has a negative index, which differs from an opener that is not found:
    // the latter falls back to element 0, while this one must write nothing.
    CObject* stray = make<CObject>(root, "core:object", "stray", {{"object-index", "-1"}});
    run(a, "popup-result", {{"source", text8(stray->fullName).c_str()}, {"index", "3"}});
    EXPECT_EQ(stored(), (std::vector<double>{4.0, 0.0, 6.0, 4.0}));
}

// The product's wiring with a real button: a two-item list switches on release and the choice
// reaches the element of the button's object; the right release toggles that element's default.
TEST_F(ControlArrayTest, AButtonsChoiceAndRightReleaseReachItsElement)
{
    automate(values, 0, {1.0, 1.0, 1.0, 1.0});
    CControlArray* a = makeArray({{"object-count", "2"},
                                  {"object-tag", "test:array-button-item"},
                                  {"object-value-list", ".values"},
                                  {"value-separator-char", ";"}},
                                 withValues(this, {"Off;0", "On;1"}));
    // The button sits in the second object, so its choices must land in element 1 and leave the
    // other three alone.
    auto* button = dynamic_cast<CButton*>(a->object(1)->findChild(CString("button")));
    ASSERT_NE(nullptr, button);
    EXPECT_EQ(attr(button, "title"), "Off");
    EXPECT_EQ(attr(button, "selected-item"), "0");
    const size_t before = steps().size();

    // With two items a release picks the other one without a popup: from "Off" to "On", whose
    // source 1 plus the minimum 1 stores 2.0. Title and selected item then follow from the new
    // value.
    EXPECT_EQ(run(button, "popup-toggle-check-release", {}), std::vector<std::string>{});
    EXPECT_EQ(stored(), (std::vector<double>{1.0, 2.0, 1.0, 1.0}));
    EXPECT_EQ(steps().size(), before + 1);
    EXPECT_EQ(attr(button, "title"), "On");
    EXPECT_EQ(attr(button, "selected-item"), "1");

    CAttrMap args;
    // The first right release puts the default 1.0 into the element and remembers 2.0; the second
    // finds the default and brings 2.0 back. runCommand() is called directly, so the pump inside
    // stored() delivers the change.
    ASSERT_EQ(nullptr, button->runCommand(CString("mouse-release-r"), &args));
    EXPECT_EQ(stored(), (std::vector<double>{1.0, 1.0, 1.0, 1.0}));
    ASSERT_EQ(nullptr, button->runCommand(CString("mouse-release-r"), &args));
    EXPECT_EQ(stored(), (std::vector<double>{1.0, 2.0, 1.0, 1.0}));
    EXPECT_EQ(attr(button, "title"), "On");
}

TEST_F(ControlArrayTest, ToggleDefaultSwitchesBetweenTheDefaultAndTheLastOtherValue)
{
    CControlArray* a = makeArray({{"object-count", "2"}}, withValues(this));
    automate(values, 0, {1.0, 1.0, 1.0, 1.0});
    // At the default with nothing remembered: stays.
    run(a, "toggle-default-value", {{"object-index", "1"}});
    EXPECT_EQ(stored()[1], 1.0);
    automate(values, 0, {1.0, 7.0, 1.0, 1.0});
    // Starting from 7.0, the first toggle gives the default and remembers 7.0, the second restores
    // it, and the third returns to the default.
    const std::vector<double> sequence = {1.0, 7.0, 1.0};
    for (double expected : sequence) {
        run(a, "toggle-default-value", {{"object-index", "1"}});
        EXPECT_EQ(stored()[1], expected);
    }
    // Another "element" keeps its own remembered values.
    ASSERT_EQ(nullptr, a->setAttributeText(CString("element"), CString("3"), true));
    // The 7.0 was remembered while "element" was 0. Under 3 nothing is remembered yet, so the
    // value stays at the default.
    run(a, "toggle-default-value", {{"object-index", "1"}});
    EXPECT_EQ(stored()[1], 1.0);
    // Indexes outside the elements change nothing and remember nothing.
    for (const char* index : {"-1", "4", "100000000"}) {
        run(a, "toggle-default-value", {{"object-index", index}});
        EXPECT_EQ(stored(), (std::vector<double>{1.0, 1.0, 1.0, 1.0})) << index;
    }
    // Remembered values are kept per "element", here 3, in a list by object index. Index 1 needs
    // at most two entries, so a larger count would mean that one of the refused indexes had left
    // something behind.
    EXPECT_LE(a->savedValues.findOrInsert(3)->value.count(), 2);
}

TEST_F(ControlArrayTest, SetByStringTakesTheFirstMatchingItemOrKeepsTheValue)
{
    CControlArray* a = makeArray(
        {{"object-count", "2"}, {"is-attr-mode", "true"}, {"object-value", "1"}, {"object-value-list", ".values"}},
        withValues(this, {"Low", "High", "Low"}));
    struct Case {
        const char* text;
        const char* value;
    };
    // The cases run in order on one array that starts at 1. "Low" is the title of items 0 and 2
    // and must give 0; "Nothing" matches no item and leaves that 0 in place instead of turning it
    // into -1.
    for (const Case& c : {Case{"Low", "0"}, Case{"Nothing", "0"}, Case{"High", "1"}, Case{"high", "1"}}) {
        EXPECT_EQ(run(a, "set-object-value-by-string", {{"string", c.text}}), std::vector<std::string>{});
        EXPECT_EQ(attr(a, "object-value"), c.value) << c.text;
        // In attribute mode the objects show the array's own value, so the second object changes
        // along with it, without a parameter write.
        EXPECT_EQ(attr(a->object(1), "object-value"), c.value) << c.text;
    }
    EXPECT_EQ(attr(a->object(0), "object-value-title"), "High");
}

TEST_F(ControlArrayTest, DisabledWhileTheAttributeIsSetOrAParameterIsInactive)
{
    // The bridge starts without a parameter, so the array's values parameter is inactive until the
    // bridge is given one further down.
    CParamBridgeAudio* b = bridge(*editor, "late-bridge", "");
    CControlArray* a = makeArray({{"object-count", "1"}}, [this](CControlArray* a) {
        uiParam(a, "ui-param-values", {{"bridge", "ui.late-bridge"}, {"element", "0"}});
    });
    EXPECT_TRUE(a->isDisabled);
    // Either cause alone disables the array, so clearing the attribute is not enough while the
    // parameter is inactive.
    ASSERT_EQ(nullptr, a->setAttributeText(CString("is-disabled"), CString("false"), true));
    EXPECT_TRUE(a->isDisabled);
    // Giving the bridge its parameter removes the last cause; the array learns of it through
    // pending work, so it is enabled only after the pump. Setting the attribute afterwards takes
    // effect at once.
    ASSERT_EQ(nullptr, b->setAttributeText(CString("param"), CString(kValues), true));
    pumpPending();
    EXPECT_FALSE(a->isDisabled);
    ASSERT_EQ(nullptr, a->setAttributeText(CString("is-disabled"), CString("true"), true));
    EXPECT_TRUE(a->isDisabled);
}

} // namespace
} // namespace qor::test
