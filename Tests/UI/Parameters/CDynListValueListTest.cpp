// The value-list adapter: how a value's label and number are read (separator, hexadecimal forms,
// fallbacks to the index), the item numbers as values and source indexes, the update notice when
// the value list changes, and findValueList binding a view to a value list (one adapter child) or
// to a dynamic list (none).
#include "ParamsTestSupport.h"

#include "UI/Parameters/CDynListValueList.h"
#include "UI/Parameters/CValueList.h"

namespace qor {
extern const EmbeddedResource qorUiTestResources[];
}

namespace qor::test {
namespace {

class DynListValueListTest : public ParamsTest {
protected:
    void SetUp() override
    {
        ParamsTest::SetUp();
        CDynListValueList::registerHandlers(&adapterClass);
        // The tag given here is the one the tests later pass to make and put into the owner's tag
        // attribute, so the three must stay equal. A null result means that no error was reported.
        ASSERT_EQ(nullptr, CObject::registerCreator(CString("ui:dynlist-value-list"), &CDynListValueList::create,
                                                    &adapterClass));
        start();
        editor = &openRecordingEditor();
        ASSERT_EQ(nullptr, loadFixture(qorUiTestResources, "Lists.xml", editor->ui));
    }
    void TearDown() override
    {
        ParamsTest::TearDown();
        // The creator was registered with the address of adapterClass, a member of this fixture,
        // so the registration must not outlive the test.
        CObject::clearCreators();
    }
    CValueList* valueList(const char* name, const char* separator, const std::vector<const char*>& entries)
    {
        return manualList(editor->ui, name, separator, entries);
    }
    CDynListValueList* adapter(const CValueList* list)
    {
        // The list is handed over by its full path, not by pointer. The string from text8 is a
        // temporary that lives until the end of this full expression, which is long enough for
        // make; keeping the c_str() pointer in a variable first would leave it dangling.
        return make<CDynListValueList>(editor->ui, "ui:dynlist-value-list", "adapter",
                                       {{"value-list", text8(list->fullName).c_str()}});
    }

    Editor* editor = nullptr;
    CObjectClass adapterClass;
};

TEST(DynListValueListSplitTest, LabelsAndNumbersAtTheLastSeparator)
{
    struct Case {
        const char* separator;
        const char* value;
        const char* label;
        int32_t number; // 99: the fallback (the item's index)
    };
    // The split and the number are judged apart: "x;12a" still loses its tail and gives the label
    // x, although 12a is not wholly a number and the fallback 99 is used. Without any separator in
    // the text, the label is the whole value.
    const Case cases[] = {
        {";", "label;12", "label", 12},
        {";", "a;b;12", "a;b", 12},
        {";", "x;", "x", 99},
        {";", "x;ab", "x", 99},
        {";", "x;12a", "x", 99},
        {";", ";7", "", 7},
        {";", "x;0", "x", 0},
        {";", "x;-5", "x", -5},
        {";", "x;0x1F", "x", 31},
        {";", "x;0X1f", "x", 31},
        {";", "x;#ff", "x", 255},
        {";", "x;$10", "x", 16},
        {";", "x;-0x10", "x", -16},
        {";", "x;0x1G", "x", 99},
        {";", "x;0x", "x", 99},
        {";", "plain", "plain", 99},
        {"", "a;5", "a;5", 99},
        // A longer separator: the number is read from after its first character.
        {"::", "a::12", "a", 99},
        {"::", "a:b", "a:b", 99},
    };
    for (const Case& c : cases) {
        CString label;
        // No row expects -7, so a call that leaves the number unwritten fails in every case.
        int32_t number = -7;
        CDynListValueList::splitValue(CString(c.value), CString(c.separator), 99, label, number);
        EXPECT_EQ(text8(label), c.label) << c.value;
        EXPECT_EQ(number, c.number) << c.value;
    }
}

TEST_F(DynListValueListTest, ItemsCarryTheirNumbersAsValuesAndSourceIndexes)
{
    // Mid;x has no readable number and takes its index 1, High;0x10 gives 16, and Dup repeats the
    // 4 of Low to test the lookup of equal numbers.
    CValueList* list = valueList("values", ";", {"Low;4", "Mid;x", "High;0x10", "Dup;4"});
    CDynListValueList* items = adapter(list);
    ASSERT_NE(nullptr, items);
    CStringArray out;
    items->getItems(0, out, true);
    EXPECT_EQ(texts(out), (std::vector<std::string>{"Low", "Mid", "High", "Dup"}));
    struct Case {
        int32_t item;
        int32_t number;
    };
    // Item 4 is one past the last item and must read as -1.
    for (const Case& c : {Case{0, 4}, Case{1, 1}, Case{2, 16}, Case{3, 4}, Case{4, -1}}) {
        EXPECT_EQ(items->getItemValue(0, c.item), c.number) << c.item;
        EXPECT_EQ(items->getSourceIndex(0, c.item), c.number) << c.item;
    }
    // Two items with one number: the lower item.
    EXPECT_EQ(items->findItemIndex(0, 4), 0);
    EXPECT_EQ(items->findItemByValue(0, 16), 2);
    EXPECT_EQ(items->findItemIndex(0, 5), -1);
    // Any list id gives the same items.
    CStringArray other;
    items->getItems(3, other, false);
    EXPECT_EQ(texts(other), texts(out));
    EXPECT_EQ(items->getSubListId(-1, 0), 0);
    EXPECT_EQ(items->getSubListId(0, 1), -1);

    // Without a separator every value is whole and numbered by its index.
    CValueList* plain = valueList("plain", "", {"a;5", "b"});
    CDynListValueList* byIndex =
        make<CDynListValueList>(editor->ui, "ui:dynlist-value-list", "by-index", {{"value-list", "ui.plain"}});
    ASSERT_NE(nullptr, byIndex);
    // The array still holds the four texts of the first list; expecting just two shows that
    // getItems replaces the contents instead of appending.
    byIndex->getItems(0, out, true);
    EXPECT_EQ(texts(out), (std::vector<std::string>{"a;5", "b"}));
    EXPECT_EQ(byIndex->getItemValue(0, 0), 0);
    EXPECT_EQ(byIndex->findItemByValue(0, 1), 1);
    (void)plain;
}

TEST_F(DynListValueListTest, AChangedValueListDropsTheStatesAndTellsTheUsers)
{
    CValueList* list = valueList("values", ";", {"A;1", "B;2"});
    CDynListValueList* items = adapter(list);
    ASSERT_NE(nullptr, items);
    // Looked up before the change, so that a state kept from here would later answer 1 for the
    // number 2, where 0 is expected.
    EXPECT_EQ(items->findItemIndex(0, 2), 1);
    editor->probe->follow("ui.adapter", {"dynamic-list-updated"});
    // Cleared so that the comparison below covers the attribute change and the rebuild alone,
    // which together must give exactly one event.
    editor->probe->seen.clear();
    CObject* first = list->children.getAs<CObject>(0);
    ASSERT_EQ(nullptr, first->setAttributeText(CString("content"), CString("A;2"), true));
    ASSERT_EQ(nullptr, list->rebuild());
    EXPECT_EQ(editor->probe->seen, std::vector<std::string>{"dynamic-list-updated"});
    // Read before the next lookup, so the count shows what the update itself left behind.
    EXPECT_EQ(items->itemStates.count(), 0);
    // The contents are now A;2 and B;2, and of two items with one number the lower index wins.
    EXPECT_EQ(items->findItemIndex(0, 2), 0);
}

TEST_F(DynListValueListTest, FindValueListWrapsAValueListOnceAndBindsADynamicListAsItIs)
{
    CValueList* list = valueList("values", ";", {"A;1", "B;2"});
    CDynListValueList* existing = adapter(list);
    ASSERT_NE(nullptr, existing);
    CObject* owner = editor->probe;
    // Names the tag under which findValueList creates the adapter child when the path leads to a
    // plain value list.
    ASSERT_EQ(nullptr,
              owner->setAttributeText(CString("dynlist-value-list-tag"), CString("ui:dynlist-value-list"), true));
    struct Case {
        const char* path;
        bool wraps;
    };
    for (const Case& c : {Case{"ui.values", true}, Case{"ui.adapter", false}}) {
        ASSERT_EQ(nullptr, owner->setAttributeText(CString("values"), CString(c.path), true));
        // A new target in each round, so the second binding cannot pass on what the first one
        // left.
        CTargetListened<CDynListObject> target;
        ASSERT_EQ(nullptr, CDynListValueList::findValueList(owner, target, CString("values"), CString("seen"), false));
        CDynListObject* bound = target.resolve();
        ASSERT_NE(nullptr, bound) << c.path;
        CObject* made = owner->findChild(CString("dynlist-value-list"));
        EXPECT_EQ(made != nullptr, c.wraps) << c.path;
        EXPECT_EQ(owner->children.count(), c.wraps ? 1 : 0) << c.path;
        // A wrapped list must be bound through the child just made, while a dynamic list must be
        // bound as the very object that existed before.
        EXPECT_EQ(static_cast<CObject*>(bound), c.wraps ? made : static_cast<CObject*>(existing)) << c.path;

        // The bound list's updates run the owner's command.
        editor->probe->seen.clear();
        ASSERT_EQ(nullptr, bound->notifyListUpdated());
        EXPECT_EQ(editor->probe->seen, std::vector<std::string>{"dynamic-list-updated"}) << c.path;
        // The child must go before the next round, which expects the owner to have no children at
        // all.
        if (made != nullptr)
            CObject::destroyTree(made);
    }

    // A name that gives no list: silent without report, the message with it.
    ASSERT_EQ(nullptr, owner->setAttributeText(CString("values"), CString("ui.nothing"), true));
    CTargetListened<CDynListObject> target;
    EXPECT_EQ(nullptr, CDynListValueList::findValueList(owner, target, CString("values"), CString("seen"), false));
    EXPECT_EQ(nullptr, target.resolve());
    EXPECT_EQ(takeMessage(CDynListValueList::findValueList(owner, target, CString("values"), CString("seen"), true)),
              "Name attribute 'values' refers to invalid dynamic/value list 'ui.nothing' (in "
              "'ui.probe').");
}

} // namespace
} // namespace qor::test
