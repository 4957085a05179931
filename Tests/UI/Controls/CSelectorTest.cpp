// The button-row selectors: the row a selector builds (titles, keys, parameter blocks and the view
// commands that bring the buttons' events back), its active button, rebuilds, and what the palette
// and the scale selector store through their shared attributes and take back from them. Clicks
// are the buttons' own "mouse-release" events; stored settings come back through the tree's event
// bridge, which the tests pump.
#include "UI/View/ViewDrawTestSupport.h"

#include "Core/SettingsTestRoots.h"
#include "MessagePump.h"

#include "Core/CApplicationData.h"
#include "Core/CResourceDirectory.h"
#include "Core/CSharedAttribute.h"
#include "Core/CStdEventBridge.h"
#include "Core/CStringArray.h"
#include "Core/CWindowClass.h"
#include "Core/EmbeddedResource.h"
#include "UI/Controls/CButton.h"
#include "UI/Controls/CSelectorPalette.h"
#include "UI/Controls/CSelectorScale.h"
#include "UI/Parameters/CValueList.h"
#include "UI/View/CViewCommand.h"

#include <string>
#include <vector>

namespace qor {
// The array is defined in another translation unit. SetUp registers it before it loads
// "Controls.xml", so that the loader can find that document by name.
extern const EmbeddedResource qorUiControlsTestResources[];
}

namespace qor::test {
namespace {

// Both paths spell out the tree that SetUp builds under the bridge. The last part is also the name
// under which the value is looked up in local data: "ui-scale" in stored() belongs to
// "bridge.local-data.ui-scale". Renaming a node means changing the path, the live references in
// the selector helpers and the stored() calls together.
const char kSchemePath[] = "bridge.local-data.ui-color-scheme";
const char kScalePath[] = "bridge.local-data.ui-scale";
// The position in this array is the button index the palette tests expect, so "Red" is button 2
// and "Green" is button 4. productPaletteSelector() repeats the same names in the same order, and
// the two lists must stay equal.
const char* const kProductPalettes[] = {"Military", "Default", "Red", "Blue", "Green"};

// A global because the handler that counts is a lambda without captures and cannot reach the
// fixture. It outlives a single test, so SetUp sets it back to zero.
int g_heardSettings = 0;

// Builds the smallest tree in which a click can travel the whole way: a button's view command, the
// selector, the shared attribute, local data, and back through the bridge to whatever is bound to
// that attribute. Tests make a selector with a helper, act on it, call settle() and then compare
// the active button, the stored text and the number of values heard.
class SelectorTest : public ViewDrawTest {
protected:
    void SetUp() override
    {
        // The base fixture goes first, because the lines below already use its shared tree and its
        // top object.
        ViewDrawTest::SetUp();
        g_heardSettings = 0;
        ASSERT_EQ(nullptr, CWindowClass::processClasses().init(CString("Test LYR-305 ")));
        CObject::registerHandlers(&bridgeClass);
        CObject::registerHandlers(&commandClass);
        CObject::registerHandlers(&paramDataClass);
        CSelectorPalette::registerHandlers(&paletteSelectorClass);
        CSelectorScale::registerHandlers(&scaleSelectorClass);
        CSharedAttribute::registerHandlers(&sharedAttributeClass);
        CValueList::registerHandlers(&listClass);
        CObject::registerHandlers(&listenerClass);
        CButton::registerHandlers(&buttonClass);
        // Hears every value a shared attribute takes: one call for each stored setting.
        listenerClass.registerAttribute("heard", [](CObject*, CAttrValue&) -> CErrorTrace* {
            ++g_heardSettings;
            return nullptr;
        });
        // A creator ties a type name to a factory and to the class object whose handlers were
        // registered above. The child() and view() calls further down create objects by these
        // names, so the registrations have to come before them.
        ASSERT_EQ(nullptr, CObject::registerCreator("ui:ui-event-bridge", CStdEventBridge::create, &bridgeClass));
        ASSERT_EQ(nullptr, CObject::registerCreator("ui:view-command", CViewCommand::create, &commandClass));
        ASSERT_EQ(nullptr, CObject::registerCreator("ui:param-data", CObject::create, &paramDataClass));
        ASSERT_EQ(nullptr,
                  CObject::registerCreator("ui:selector-palette", CSelectorPalette::create, &paletteSelectorClass));
        ASSERT_EQ(nullptr, CObject::registerCreator("ui:selector-scale", CSelectorScale::create, &scaleSelectorClass));
        ASSERT_EQ(nullptr,
                  CObject::registerCreator("core:shared-attribute", CSharedAttribute::create, &sharedAttributeClass));
        ASSERT_EQ(nullptr, CObject::registerCreator("ui:value-list-manual", CValueList::create, &listClass));
        ASSERT_EQ(nullptr, CObject::registerCreator("test:listener", CObject::create, &listenerClass));
        ASSERT_EQ(nullptr, CObject::registerCreator("ui:button-base", CButton::create, &buttonClass));
        // The embedded table has to be registered before the load on the next line, which asks for
        // "Controls.xml" by name.
        registerEmbeddedResources(qorUiControlsTestResources);
        ASSERT_EQ(std::vector<std::string>{}, chainText(shared->loadFromResource(CString("Controls.xml"), false)));
        // Released buttons and stored settings go through an event bridge: the views stand under one.
        bridge = child(top, "ui:ui-event-bridge", "bridge", {});
        CObject* local = child(bridge, "core:object", "local-data", {});
        // The defaults decide the starting state: with nothing stored, "Military" makes button 0
        // of the product palettes active, and "1.0" makes the "100%" button active in the rows of
        // 80%, 100% and 125%.
        child(local, "core:shared-attribute", "ui-color-scheme",
              {{"attribute", "palette-name"}, {"def-value", "Military"}});
        child(local, "core:shared-attribute", "ui-scale", {{"attribute", "scale"}, {"def-value", "1.0"}});
        root = view(bridge, "main",
                    {{"is-root-view", "true"}, {"width", "300"}, {"height", "200"}, {"palette", "Test"}}, "ui:view");
        // The list hangs beside the selectors under the root view, and they refer to it as
        // "^titles". Its object name is therefore part of what scaleSelector() relies on.
        titles = dynamic_cast<CValueList*>(child(root, "ui:value-list-manual", "titles", {}));
        ASSERT_NE(nullptr, titles);
    }
    void TearDown() override
    {
        ViewDrawTest::TearDown();
        clearResources();
    }

    // The palettes of "shared::pal" become the given ones, in order; the fixture's own palettes
    // stay alive elsewhere in the shared tree.
    void usePalettes(std::initializer_list<const char*> names)
    {
        // The container "pal" itself stays in place and only its children change, so a selector
        // made afterwards still finds it, even with an empty list of names.
        CObject* pal = shared->findObjectByPath(CString("pal"));
        CObject* spare = child(shared, "core:object", "spare", {});
        // Child 0 is taken on each pass because removing it moves the next one to the front; an
        // increasing index would skip every second palette. The loop ends when the container is
        // empty.
        while (pal->children.count() > 0) {
            CObject* old = pal->children.getAs<CObject>(0);
            pal->removeChild(old);
            // Linking the removed palette under "spare" with its old tag and name keeps it owned
            // by the tree, so views that were set up with one of the fixture's palettes do not
            // lose it.
            ASSERT_EQ(nullptr, spare->linkChild(old, old->tag, old->getAttr(CString("name")), nullptr));
        }
        for (const char* name : names)
            addPalette(pal, name);
    }
    void setTitles(std::initializer_list<const char*> texts)
    {
        // Replacing the values also drives the rebuild tests: a selector that already exists and
        // refers to this list makes its row anew during setValues(), so the button pointers a test
        // took earlier belong to the old row.
        CStringArray list;
        for (const char* text : texts)
            list.add(CString(text));
        EXPECT_EQ(std::vector<std::string>{}, chainText(titles->setValues(list)));
    }
    template <class T>
    T* selector(const char* tag, AttrInits attrs)
    {
        auto* made = view<T>(root, "selector", attrs, tag);
        layout();
        return made;
    }
    CSelectorScale* scaleSelector(AttrInits more = {})
    {
        // The "scale" entry is a live reference to the same shared attribute that
        // "shared-attribute" names as the place to store. A click therefore comes back to the
        // selector as a new scale, which is the echo the tests watch for.
        std::vector<std::pair<const char*, const char*>> attrs = {
            {"button-tag", "test:selector-button"},
            {"button-title-list", "^titles"},
            {"shared-attribute", kScalePath},
            {"scale", "{*/bridge.local-data.ui-scale scale}"},
        };
        // The caller's pairs go after the defaults because selectorWith() lets a later pair win.
        // Passing "button-title-list" again thus replaces "^titles" instead of adding a second
        // value.
        attrs.insert(attrs.end(), more.begin(), more.end());
        return selectorWith<CSelectorScale>("ui:selector-scale", attrs);
    }
    CSelectorPalette* paletteSelector()
    {
        return selectorWith<CSelectorPalette>("ui:selector-palette",
                                              {{"button-tag", "test:selector-button"},
                                               {"shared-attribute", kSchemePath},
                                               {"palette-name", "{*/bridge.local-data.ui-color-scheme palette-name}"}});
    }
    template <class T>
    T* selectorWith(const char* tag, const std::vector<std::pair<const char*, const char*>>& attrs)
    {
        CAttrMap args;
        // findOrInsert() returns the existing entry for a repeated key, and the assignment then
        // overwrites its value, so the last pair with a given key counts.
        for (const auto& [key, value] : attrs)
            args.findOrInsert(CString(key))->value.setFromText(value);
        T* made = nullptr;
        // The attributes travel with the creation call, so the row is built from them at once. The
        // error chain is kept in lastErrors and must be empty here; tests that expect a failing
        // creation call createChild() themselves.
        lastErrors = chainText(root->createChild(made, CString(tag), CString("selector"), false, nullptr, &args));
        EXPECT_EQ(std::vector<std::string>{}, lastErrors);
        layout();
        return made;
    }
    // The palette selector over the product's five palettes.
    CSelectorPalette* productPaletteSelector()
    {
        // The palettes must be in place before the selector is made, since it takes its buttons
        // from the palettes present at that time.
        usePalettes({"Military", "Default", "Red", "Blue", "Green"});
        return paletteSelector();
    }
    // A listener bound live to a shared attribute's mirrored attribute.
    void listenTo(const char* path, const char* attribute)
    {
        const std::string reference = std::string("{*/") + path + " " + attribute + "}";
        CObject* listener = child(bridge, "test:listener", "listener", {});
        ASSERT_EQ(std::vector<std::string>{}, set(listener, "heard", reference.c_str()));
        // Binding the attribute may already have delivered the current value. Counting starts
        // after that, so the tests see just the changes they cause.
        g_heardSettings = 0;
    }
    static std::vector<int> activeFlags(const CSelector* s)
    {
        // Every slot is dereferenced, so this may be used only on rows without empty slots. The
        // failed rebuild test compares activeButton alone for that reason.
        std::vector<int> flags;
        for (int32_t i = 0; i < s->buttonCount(); ++i)
            flags.push_back(s->buttonAt(i)->getAttrInt(CString("is-active")));
        return flags;
    }
    static std::string attr(const CObject* object, const char* name)
    {
        return CPaintView::text(object->getAttr(CString(name)));
    }
    // A press and the release of that button (or one pointer event alone) on a button of the row.
    std::vector<std::string> click(CSelector* s, int32_t index, const char* event = "mouse-release")
    {
        // The same record serves the press and the event after it, so both happen at the point (2,
        // 2) of the button.
        CAttrMap args;
        args[CString("x")].setInt(2);
        args[CString("y")].setInt(2);
        args[CString("xbutton")].setInt(1);
        CView* button = s->buttonAt(index);
        // A left release is preceded by its press, and an error of the press ends the click and is
        // returned in its place. Other events are sent alone, so a caller can test, say,
        // "mouse-enter" without a press before it.
        if (std::string(event) == "mouse-release") {
            std::vector<std::string> pressed = chainText(button->runEvent(CString("mouse-press"), args));
            if (!pressed.empty())
                return pressed;
        }
        return chainText(button->runEvent(CString(event), args));
    }
    static std::string stored(const char* name)
    {
        // Reads local data directly and not through the shared attribute. An attribute's default
        // therefore does not show up here, and a test can tell "nothing stored" from "the default
        // is in force".
        CString text;
        CLocalData.readStringValue(text, CString(name), CString());
        return CPaintView::text(text);
    }
    // Delivers the stores' notifications and the calls they queue.
    static void settle() { pumpFor(30); }

    // A member with an initializer is constructed before SetUp runs and destroyed after TearDown,
    // so the settings location named "selector" covers the whole life of the tree built in
    // between.
    SettingsTestRoots settings{"selector"};
    // Registration keeps working with the addresses of these objects. As members they outlive
    // TearDown, where the tree that uses them is taken apart.
    CObjectClass bridgeClass, commandClass, paramDataClass, paletteSelectorClass, scaleSelectorClass,
        sharedAttributeClass, listClass, listenerClass, buttonClass;
    CObject* bridge = nullptr;
    CValueList* titles = nullptr;
};

// --- the row ---------------------------------------------------------------------------------------

TEST_F(SelectorTest, WithoutATitleListEachOfTheCountedButtonsIsTitledQuestionMarkAndKnowsItsIndex)
{
    // The override clears the title list, so "button-count" decides the length of the row.
    CSelectorScale* s = scaleSelector({{"button-title-list", ""}, {"button-count", "3"}});
    ASSERT_NE(nullptr, s);
    ASSERT_EQ(3, s->buttonCount());
    for (int32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const CView* button = s->buttonAt(i);
        EXPECT_EQ(s, button->parent);
        EXPECT_EQ("?", attr(button, "title"));
        EXPECT_EQ("?", attr(button, "real-title"));
        EXPECT_EQ("left", attr(button, "placement"));
        EXPECT_EQ("compact", attr(button, "width"));
        // This block is how a button knows its place: its view commands name it as their
        // parameters, so the selector receives "index" with the value i when one of them runs.
        const CObject* param = button->findObjectByPath(CString(".run-event-params.param"));
        ASSERT_NE(nullptr, param);
        EXPECT_EQ("index", attr(param, "attr"));
        EXPECT_EQ(i, param->getAttrInt(CString("value")));
    }
}

// Each event of a button reaches the selector's command of the same meaning with the button's
// index, whatever the template's view command says by default.
TEST_F(SelectorTest, EveryButtonForwardsItsEventsToTheSelector)
{
    setTitles({"80%", "100%", "125%"});
    CSelectorScale* s = scaleSelector();
    ASSERT_NE(nullptr, s);
    struct Case {
        const char* child;
        const char* onEvent;
        const char* runEvent;
        const char* forwarded;
    };
    // Just the extra-button release forwards something of the original event, the "xbutton" value,
    // which says which button it was. The other commands send the index alone.
    const Case cases[] = {
        {"cmd-release", "mouse-release", "button-released", ""},
        {"cmd-cancel", "mouse-cancel-r", "button-cancelled-r", ""},
        {"cmd-press-r", "mouse-press-r", "button-pressed-r", ""},
        {"cmd-release-r", "mouse-release-r", "button-released-r", ""},
        {"cmd-enter", "mouse-enter", "button-enter", ""},
        {"cmd-exit", "mouse-exit", "button-exit", ""},
        {"cmd-xbutton", "mouse-xbutton-release", "button-xbutton", "xbutton"},
    };
    const CView* button = s->buttonAt(2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.child);
        const CObject* command = button->findChild(CString(c.child));
        ASSERT_NE(nullptr, command);
        EXPECT_EQ(c.onEvent, attr(command, "on-event"));
        EXPECT_EQ(c.runEvent, attr(command, "run-event"));
        // The target and the parameter block are given as full names, so they do not depend on
        // where the command object sits below the button.
        EXPECT_EQ(CPaintView::text(s->fullName), attr(command, "run-event-target"));
        EXPECT_EQ(CPaintView::text(button->fullName) + ".run-event-params", attr(command, "run-event-params"));
        EXPECT_EQ(c.forwarded, attr(command, "run-event-forward-params"));
    }
}

// The last separator splits a title into what is shown and the key behind it, while "real-title"
// keeps the whole text. "a|b|c" shows "a|b" with key "c"; "plain" has no separator and is both
// title and key; "|key" shows nothing but still has the key "key".
TEST_F(SelectorTest, ATitleShowsWhatStandsBeforeTheLastSeparator)
{
    setTitles({"a|b|c", "plain", "|key"});
    CSelectorScale* s = scaleSelector({{"separator-char", "|"}});
    ASSERT_NE(nullptr, s);
    ASSERT_EQ(3, s->buttonCount());
    struct Case {
        int32_t index;
        const char* title;
        const char* realTitle;
        const char* key;
    };
    const Case cases[] = {
        {0, "a|b", "a|b|c", "c"},
        {1, "plain", "plain", "plain"},
        {2, "", "|key", "key"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.realTitle);
        EXPECT_EQ(c.title, attr(s->buttonAt(c.index), "title"));
        EXPECT_EQ(c.realTitle, attr(s->buttonAt(c.index), "real-title"));
        EXPECT_EQ(c.key, CPaintView::text(CSelector::titleKey(CString(c.realTitle), s->separator)));
    }
    // A separator of several characters is matched whole.
    EXPECT_EQ("x", CPaintView::text(CSelector::titleKey(CString("a::b::x"), CString("::"))));
    EXPECT_EQ("a::b", CPaintView::text(CSelector::shownTitle(CString("a::b::x"), CString("::"))));
    // A single colon is not the separator "::", so the text counts as having none and the whole of
    // it is the key.
    EXPECT_EQ("a:b", CPaintView::text(CSelector::titleKey(CString("a:b"), CString("::"))));
}

// An index is valid from 0 up to the button count less one. With three buttons, 3 is the first one
// past the end and gives -1 just as 5 and -1 do. The valid 0 stands between bad values to show
// that the selector recovers after one.
TEST_F(SelectorTest, ActiveButtonOutsideTheRowLeavesEveryButtonInactive)
{
    setTitles({"80%", "100%", "125%"});
    CSelectorScale* s = scaleSelector();
    ASSERT_NE(nullptr, s);
    struct Case {
        const char* index;
        int32_t active;
        std::vector<int> flags;
    };
    const Case cases[] = {
        {"2", 2, {0, 0, 1}}, {"5", -1, {0, 0, 0}}, {"0", 0, {1, 0, 0}}, {"-1", -1, {0, 0, 0}}, {"3", -1, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(std::vector<std::string>{}, set(s, "active-button", c.index));
        EXPECT_EQ(c.active, s->activeButton);
        EXPECT_EQ(c.flags, activeFlags(s));
    }
}

// Events other than the left release select nothing, store nothing and fail nothing.
TEST_F(SelectorTest, RightButtonEnterExitAndExtraButtonEventsChangeNothing)
{
    // Right clicks are switched on, so the unchanged result comes from the selector's handling of
    // those events and not from the buttons holding them back.
    setTitles({"80%", "100%", "125%"});
    CSelectorScale* s = scaleSelector({{"is-right-click-allowed", "true"}});
    ASSERT_NE(nullptr, s);
    listenTo(kScalePath, "scale");
    ASSERT_EQ(1, s->activeButton);
    for (const char* event :
         {"mouse-press-r", "mouse-release-r", "mouse-cancel-r", "mouse-enter", "mouse-exit", "mouse-xbutton-release"}) {
        SCOPED_TRACE(event);
        EXPECT_EQ(std::vector<std::string>{}, click(s, 2, event));
        // Settling inside the loop ties an unexpected store to the event named in the trace.
        settle();
        EXPECT_EQ(1, s->activeButton);
        EXPECT_EQ((std::vector<int>{0, 1, 0}), activeFlags(s));
    }
    EXPECT_EQ(0, g_heardSettings);
    EXPECT_EQ("", stored("ui-scale"));
}

// A bad index is not ignored: it clears the selection, as an index outside the row does.
// Hexadecimal text is an integer, so "0x2" selects button 2, while "0x" without digits is refused.
TEST_F(SelectorTest, AReleasedIndexThatIsNoIntegerSelectsNothing)
{
    setTitles({"80%", "100%", "125%"});
    CSelectorScale* s = scaleSelector();
    ASSERT_NE(nullptr, s);
    listenTo(kScalePath, "scale");
    for (const char* index : {"abc", "1.5", "", "0x"}) {
        SCOPED_TRACE(index);
        // Button 1 is made active again before each release, so the -1 below must come from this
        // release and not from the one before.
        ASSERT_EQ(std::vector<std::string>{}, set(s, "active-button", "1"));
        CAttrMap args;
        args[CString("index")].setFromText(index);
        EXPECT_EQ(std::vector<std::string>{}, chainText(s->runEvent(CString("button-released"), args)));
        EXPECT_EQ(-1, s->activeButton);
        EXPECT_EQ((std::vector<int>{0, 0, 0}), activeFlags(s));
    }
    CAttrMap hex;
    hex[CString("index")].setFromText("0x2");
    EXPECT_EQ(std::vector<std::string>{}, chainText(s->runEvent(CString("button-released"), hex)));
    EXPECT_EQ(2, s->activeButton);
}

// A rebuild keeps the active index while the entry there keeps its key; when another entry took
// its place, the first button becomes the user's choice and is stored.
TEST_F(SelectorTest, ARebuildThatChangedTheActiveKeySelectsAndStoresTheFirstButton)
{
    setTitles({"80%", "100%", "125%"});
    CSelectorScale* s = scaleSelector();
    ASSERT_NE(nullptr, s);
    // Clicking "125%" stores 1.2500 and makes 2 the active index, the starting point from which
    // the rebuilds below are judged.
    ASSERT_EQ(std::vector<std::string>{}, click(s, 2));
    settle();
    ASSERT_EQ("1.2500", stored("ui-scale"));
    listenTo(kScalePath, "scale");

    // Same key at the active index: nothing stored.
    setTitles({"50%", "90%", "125%", "150%"});
    settle();
    EXPECT_EQ(4, s->buttonCount());
    EXPECT_EQ(2, s->activeButton);
    EXPECT_EQ((std::vector<int>{0, 0, 1, 0}), activeFlags(s));
    EXPECT_EQ(0, g_heardSettings);

    // An entry inserted before it: the first button, stored as the choice.
    setTitles({"50%", "90%", "110%", "125%"});
    settle();
    EXPECT_EQ(0, s->activeButton);
    EXPECT_EQ((std::vector<int>{1, 0, 0, 0}), activeFlags(s));
    EXPECT_EQ("0.5000", stored("ui-scale"));
    EXPECT_EQ(1, g_heardSettings);
    // The echo of the stored 0.5 finds the first button active.
    EXPECT_EQ(0, s->activeButton);

    // The first button itself changed its key: it is chosen again and stored.
    setTitles({"60%", "90%"});
    settle();
    EXPECT_EQ(0, s->activeButton);
    EXPECT_EQ((std::vector<int>{1, 0}), activeFlags(s));
    EXPECT_EQ("0.6000", stored("ui-scale"));
    EXPECT_EQ(2, g_heardSettings);
}

// The replaced buttons live on until the bridge runs their destruction, and their commands still
// carry the old index. Index 2 no longer fits a row of two, so the late click clears the selection
// and stores nothing.
TEST_F(SelectorTest, ARebuildReleasesTheOldButtonsAndTheirLateClicksAreRangeChecked)
{
    setTitles({"80%", "100%", "125%"});
    CSelectorScale* s = scaleSelector();
    ASSERT_NE(nullptr, s);
    CView* old = s->buttonAt(2);
    // The name is copied while the button exists. After settle() the pointer must not be used, so
    // the last check looks the button up by name.
    const std::string oldName = CPaintView::text(old->fullName);
    setTitles({"80%", "100%"});
    // Until the bridge destroys it, a click on the old button reaches the selector with index 2.
    ASSERT_EQ(std::vector<std::string>{}, chainText(old->runEvent(CString("mouse-release"))));
    EXPECT_EQ(-1, s->activeButton);
    EXPECT_EQ((std::vector<int>{0, 0}), activeFlags(s));
    settle();
    EXPECT_EQ("", stored("ui-scale"));
    EXPECT_EQ(nullptr, top->findObjectByPath(CString(oldName.c_str())));
}

// A rebuild that fails part of the way keeps the buttons it made; the slots after them stay empty,
// and selecting, clicking and nearest-scale searches pass over them.
TEST_F(SelectorTest, AFailedRebuildLeavesEmptySlotsThatLaterOperationsSkip)
{
    // The creation is written out because selectorWith() treats any error as a failure. No live
    // "scale" is given either, so the active button changes only through the steps below.
    setTitles({"80%", "100%", "125%"});
    CAttrMap args;
    for (const auto& [key, value] : std::vector<std::pair<const char*, const char*>>{
             {"button-tag", "test:selector-button"},
             {"button-title-list", "^titles"},
             {"shared-attribute", kScalePath},
             {"param-data-tag", "test:no-such-template"},
         })
        args[CString(key)].setFromText(value);
    CSelectorScale* s = nullptr;
    const std::vector<std::string> lines =
        chainText(root->createChild(s, CString("ui:selector-scale"), CString("selector"), false, nullptr, &args));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ("Run-time template 'test:no-such-template' does not exist.", lines[0]);
    ASSERT_NE(nullptr, s);
    // The slots are counted for the three titles before the buttons are made. Button 0 is created,
    // its parameter block then fails on the unknown template, and the build stops with slots 1 and
    // 2 still null.
    ASSERT_EQ(3, s->buttonCount());
    ASSERT_NE(nullptr, s->buttonAt(0));
    EXPECT_EQ(nullptr, s->buttonAt(1));
    EXPECT_EQ(nullptr, s->buttonAt(2));
    listenTo(kScalePath, "scale");
    struct Case {
        const char* attr;
        const char* value;
        int32_t active;
    };
    // Choosing the empty slot 2 or 1 gives -1. A scale of 1.25 would belong to "125%" in slot 2,
    // but that slot has no button, so the search ends at button 0, the one that exists.
    const Case cases[] = {
        {"active-button", "2", -1}, {"active-button", "0", 0}, {"scale", "1.25", 0},
        {"active-button", "1", -1}, {"scale", "0.8", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.attr) + " " + c.value);
        EXPECT_EQ(std::vector<std::string>{}, set(s, c.attr, c.value));
        EXPECT_EQ(c.active, s->activeButton);
    }
    CAttrMap release;
    // Index 2 lies within the count of three, so a range check alone would let it through; the
    // null slot has to be noticed as well.
    release[CString("index")].setInt(2);
    EXPECT_EQ(std::vector<std::string>{}, chainText(s->runEvent(CString("button-released"), release)));
    EXPECT_EQ(-1, s->activeButton);
    settle();
    EXPECT_EQ(0, g_heardSettings);
}

// --- the palette selector ------------------------------------------------------------------------

TEST_F(SelectorTest, OnePaletteButtonPerPaletteColouredByItsName)
{
    CSelectorPalette* s = productPaletteSelector();
    ASSERT_NE(nullptr, s);
    ASSERT_EQ(5, s->buttonCount());
    // The selector writes the number of palettes into its own "button-count", although no count
    // was passed in.
    EXPECT_EQ(5, s->getAttrInt(CString("button-count")));
    for (int32_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(std::string("PalIcon") + kProductPalettes[i], attr(s->buttonAt(i), "color"));
        EXPECT_EQ("?", attr(s->buttonAt(i), "title"));
    }
    // Nothing stored anywhere: the shared attribute's default "Military" is the first palette.
    EXPECT_EQ(0, s->activeButton);
    EXPECT_EQ((std::vector<int>{1, 0, 0, 0, 0}), activeFlags(s));
}

// Names are compared exactly: "red" differs in case and "Red " has a trailing space, so both give
// -1. Setting the name from outside moves the selection but is no user choice, so nothing is
// stored.
TEST_F(SelectorTest, PaletteNamesSelectByCharacterCode)
{
    CSelectorPalette* s = productPaletteSelector();
    ASSERT_NE(nullptr, s);
    listenTo(kSchemePath, "palette-name");
    struct Case {
        const char* name;
        int32_t active;
    };
    const Case cases[] = {{"Red", 2}, {"red", -1}, {"Green", 4}, {"", -1}, {"Military", 0}, {"Red ", -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(std::vector<std::string>{}, set(s, "palette-name", c.name));
        EXPECT_EQ(c.active, s->activeButton);
        EXPECT_EQ(c.active, s->getAttrInt(CString("active-button")));
    }
    settle();
    EXPECT_EQ(0, g_heardSettings);
}

TEST_F(SelectorTest, AClickStoresThePalettesNameAndTheEchoStoresNothing)
{
    CSelectorPalette* s = productPaletteSelector();
    ASSERT_NE(nullptr, s);
    CObject* window = child(bridge, "core:object", "window", {});
    // A second object bound to the same shared attribute stands in for a window that follows the
    // chosen palette; it must change together with the selector.
    ASSERT_EQ(std::vector<std::string>{}, set(window, "palette", "{*/bridge.local-data.ui-color-scheme palette-name}"));
    listenTo(kSchemePath, "palette-name");
    ASSERT_EQ(std::vector<std::string>{}, click(s, 3));
    EXPECT_EQ(3, s->activeButton);
    settle();
    EXPECT_EQ("Blue", stored("ui-color-scheme"));
    EXPECT_EQ("Blue", attr(s, "palette-name"));
    EXPECT_EQ("Blue", attr(window, "palette"));
    EXPECT_EQ(3, s->activeButton);
    // One value heard means one store. The echo brings "Blue" back to the selector, finds button 3
    // already active and must not start another store, or the two would keep answering each other.
    EXPECT_EQ(1, g_heardSettings);
    // A click on the active button stores nothing either.
    ASSERT_EQ(std::vector<std::string>{}, click(s, 3));
    settle();
    EXPECT_EQ(1, g_heardSettings);
    // A change of the setting made elsewhere moves the active button without storing.
    CLocalData.writeStringValue(CString("ui-color-scheme"), CString("Default"), nullptr);
    // The change arrives through the pump at no fixed moment, so the test waits for its effect.
    // The settle() after it leaves time for a wrong second store to be heard, which would raise
    // the count above 2.
    ASSERT_TRUE(pumpUntil([&] { return s->activeButton == 1; }));
    settle();
    EXPECT_EQ(2, g_heardSettings);
    EXPECT_EQ("Default", stored("ui-color-scheme"));
}

// Two different cases: an empty container is a valid row of no buttons and gives no error, while a
// missing container is reported. In the second case the selector object is still created and
// handed back, with a count of 0.
TEST_F(SelectorTest, PaletteSelectorWithoutPalettesOrWithoutTheirContainer)
{
    usePalettes({});
    CSelectorPalette* s = paletteSelector();
    ASSERT_NE(nullptr, s);
    EXPECT_EQ(0, s->buttonCount());
    EXPECT_EQ(0, s->getAttrInt(CString("button-count")));
    EXPECT_EQ(-1, s->activeButton);
    EXPECT_EQ(-1, s->getAttrInt(CString("active-button")));

    CObject* pal = shared->findObjectByPath(CString("pal"));
    // The earlier palettes were moved under "spare", outside "pal", so destroying this container
    // does not take them along.
    CObject::destroyTree(pal);
    CObject* made = nullptr;
    CAttrMap args;
    args[CString("button-tag")].setFromText("test:selector-button");
    const std::vector<std::string> lines =
        chainText(root->createChild(made, CString("ui:selector-palette"), CString("other"), false, nullptr, &args));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ("Unable to locate palette object 'shared::pal'.", lines[0]);
    ASSERT_NE(nullptr, dynamic_cast<CSelector*>(made));
    EXPECT_EQ(0, dynamic_cast<CSelector*>(made)->buttonCount());
}

// --- the scale selector --------------------------------------------------------------------------

TEST_F(SelectorTest, TitlesReadAsPercentages)
{
    struct Case {
        const char* title;
        double scale;
    };
    // Percent signs are dropped wherever they stand, so "%8%0%" reads as 80 and gives 0.8, and a
    // comma works as a decimal point, so "12,5%" gives 0.125. A leading minus is accepted, but a
    // plus, a space or any other stray character makes the whole title read as 0.
    const Case cases[] = {
        {"125%", 1.25}, {"12,5%", 0.125}, {"12.5%", 0.125}, {"%8%0%", 0.8}, {"-80%", -0.8}, {"100", 1.0},
        {"1 00%", 0.0}, {" 100%", 0.0},   {"", 0.0},        {"%", 0.0},     {"abc", 0.0},   {"1.2.5", 0.0},
        {"1-00%", 0.0}, {"+100%", 0.0},   {"0x10", 0.0},    {"100%x", 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        EXPECT_DOUBLE_EQ(c.scale, CSelectorScale::titleScale(CString(c.title)));
    }
}

TEST_F(SelectorTest, TheButtonNearestToTheScaleIsActive)
{
    setTitles({"80%", "100%", "125%"});
    CSelectorScale* s = scaleSelector();
    ASSERT_NE(nullptr, s);
    listenTo(kScalePath, "scale");
    EXPECT_EQ(1, s->activeButton);
    struct Case {
        const char* scale;
        int32_t active;
    };
    // The smallest distance wins: 1.1 is 0.1 from "100%" and 0.15 from "125%", so button 1. For
    // 0.9, halfway between "80%" and "100%", the earlier button is taken. The search has a limit:
    // 5 still finds "125%", but 2000 finds no button. The unreadable "abc" ends at the smallest
    // scale, as 0 would.
    const Case cases[] = {
        {"1.25", 2}, {"1.1", 1}, {"0.9", 0},   {"0.8", 0}, {"1.0", 1},
        {"5", 2},    {"-3", 0},  {"2000", -1}, {"abc", 0}, {"1.2", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale);
        EXPECT_EQ(std::vector<std::string>{}, set(s, "scale", c.scale));
        EXPECT_EQ(c.active, s->activeButton);
    }
    settle();
    EXPECT_EQ(0, g_heardSettings);
}

// With an empty row there is no nearest button and even index 0 is out of range, so both ways of
// selecting must end at -1 without an error.
TEST_F(SelectorTest, AScaleSelectorWithoutButtonsHasNoActiveButton)
{
    CSelectorScale* s = scaleSelector({{"button-title-list", ""}, {"button-count", "0"}});
    ASSERT_NE(nullptr, s);
    EXPECT_EQ(0, s->buttonCount());
    EXPECT_EQ(std::vector<std::string>{}, set(s, "scale", "1.0"));
    EXPECT_EQ(-1, s->activeButton);
    EXPECT_EQ(-1, s->getAttrInt(CString("active-button")));
    EXPECT_EQ(std::vector<std::string>{}, set(s, "active-button", "0"));
    EXPECT_EQ(-1, s->activeButton);
}

TEST_F(SelectorTest, AClickStoresThePercentageWithFourDecimalsAndTheEchoStoresNothing)
{
    setTitles({"80%", "100%", "125%"});
    CSelectorScale* s = scaleSelector();
    ASSERT_NE(nullptr, s);
    listenTo(kScalePath, "scale");
    struct Case {
        int32_t index;
        const char* stored;
        int heard;
    };
    // The "heard" column is a running total. The second click on button 2 leaves it at 1 because
    // that button is already active; the clicks on 0 and 1 add one each.
    const Case cases[] = {{2, "1.2500", 1}, {2, "1.2500", 1}, {0, "0.8000", 2}, {1, "1.0000", 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        ASSERT_EQ(std::vector<std::string>{}, click(s, c.index));
        settle();
        EXPECT_EQ(c.stored, stored("ui-scale"));
        EXPECT_EQ(c.index, s->activeButton);
        EXPECT_EQ(c.heard, g_heardSettings);
    }
}

// A scale of 0 or below would give windows of no size at the next load: such a title is shown
// active when clicked but never stored.
TEST_F(SelectorTest, AClickNeverStoresAScaleOfZeroOrBelow)
{
    // These titles read as 1.0, 0, -0.5, 0 and 0: the space inside "1 25%" and the letter "x" make
    // them unreadable, which gives 0 and so falls under the same rule as a real "0%".
    setTitles({"100%", "0%", "-50%", "1 25%", "x"});
    CSelectorScale* s = scaleSelector();
    ASSERT_NE(nullptr, s);
    listenTo(kScalePath, "scale");
    for (int32_t index : {1, 2, 3, 4}) {
        SCOPED_TRACE(index);
        ASSERT_EQ(std::vector<std::string>{}, click(s, index));
        settle();
        EXPECT_EQ(index, s->activeButton);
        EXPECT_EQ("", stored("ui-scale"));
    }
    EXPECT_EQ(0, g_heardSettings);
    // A valid title clicked after the refused ones is stored as usual, so the refusals leave no
    // lasting effect. The click does change the selection, since button 4 was active before it.
    ASSERT_EQ(std::vector<std::string>{}, click(s, 0));
    settle();
    EXPECT_EQ("1.0000", stored("ui-scale"));
}

} // namespace
} // namespace qor::test
