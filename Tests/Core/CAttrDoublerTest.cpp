// The attribute doubler: a live-bound "value" copied under another name onto its targets, the
// order of copying, and the failures of init.
#include "CObjectTestFixture.h"

#include "Core/CAttrDoubler.h"

#include <algorithm>

namespace qor::test {
namespace {

bool startsWith(const std::string& text, const char* prefix)
{
    return text.rfind(prefix, 0) == 0;
}

// Looks for one whole line anywhere in the object log. Tests that care about order or extra writes
// compare the full list instead.
bool logged(const std::string& line)
{
    return std::find(objectLog().begin(), objectLog().end(), line) != objectLog().end();
}

class CAttrDoublerTest : public ObjectTreeTest {
protected:
    void SetUp() override
    {
        ObjectTreeTest::SetUp();
        // The record must be filled before a doubler is created from it, because its attribute
        // setters are found there.
        CAttrDoubler::registerHandlers(&doublerClass);
    }

    // A doubler read the way the description reader makes objects: linked, attributes stored
    // with their setters queued, init, postInit, initChilds. Returns init's or postInit's chain.
    [[nodiscard]] CErrorTrace* makeDoubler(CObject* parent, const Attrs& attrs, CAttrDoubler*& out)
    {
        // Set before any step that can fail, so after a failed init the caller still has the
        // doubler to inspect and destroy.
        out = static_cast<CAttrDoubler*>(CAttrDoubler::create(&doublerClass));
        // Linked before init, because the paths in "target" and in a binding start from the
        // doubler's place in the tree.
        EXPECT_EQ(nullptr, parent->linkChild(out, CString("core:attr-doubler"), CString("doubler"), nullptr));
        for (const auto& [key, value] : attrs)
            EXPECT_EQ(nullptr, out->setAttributeText(CString(key), CString(value), false));
        // A failing step ends the sequence: after a failed init neither postInit nor initChilds
        // runs.
        if (CErrorTrace* chain = out->init())
            return chain;
        if (CErrorTrace* chain = out->postInit())
            return chain;
        return out->initChilds();
    }

    CObjectClass doublerClass;
};

// The editor's use: the grandparent's attribute follows the parent's "height" under another name,
// typed again by the target and with the target's setter run at once.
TEST_F(CAttrDoublerTest, CopiesItsBoundValueToTheTargetUnderAnotherName)
{
    // Two levels are needed: from a doubler under parent, "^" leads to parent and "^^" to grand.
    CObject* grand = finish(begin(root, "grand"));
    CObject* parent = finish(begin(grand, "parent"));
    CAttrDoubler* doubler = nullptr;
    ASSERT_EQ(nullptr, makeDoubler(parent, {{"value", "{*/^ height}"}, {"target", "^^"}, {"attr", "alpha"}}, doubler));
    ASSERT_EQ(1, doubler->targets().count());
    EXPECT_EQ(grand, doubler->targets().getAs<CObject>(0));

    // Building the tree may already have logged writes, so the log is emptied to leave only those
    // caused by the next change.
    objectLog().clear();
    // Only parent is changed. The binding carries 120 into the doubler's "value", and that setter
    // writes it to grand as "alpha".
    ASSERT_EQ(nullptr, parent->setAttrInt("height", 120, true));
    EXPECT_TRUE(logged("grand set alpha=120"));
    const CAttrValue* alpha = grand->attributes.findValue(CString("alpha"));
    ASSERT_NE(nullptr, alpha);
    EXPECT_EQ(CAttrValue::typeInt, alpha->type());
    EXPECT_EQ(120, grand->getAttrInt("alpha"));

    // A second change shows that the binding stays live and was not a single copy made at init.
    ASSERT_EQ(nullptr, parent->setAttrInt("height", 96, true));
    EXPECT_EQ(96, grand->getAttrInt("alpha"));
}

// Targets are written in the order "target" names them; the first failing target ends the copy.
TEST_F(CAttrDoublerTest, CopiesInOrderAndStopsAtTheFirstFailingTarget)
{
    leaf(root, "a");
    CObject* b = leaf(root, "b");
    CAttrDoubler* doubler = nullptr;
    // Leading, repeated and trailing spaces only separate names: this text gives two targets, not
    // empty ones in between.
    ASSERT_EQ(nullptr, makeDoubler(root, {{"target", "  a   b "}, {"attr", "gamma"}}, doubler));
    ASSERT_EQ(2, doubler->targets().count());

    objectLog().clear();
    ASSERT_EQ(nullptr, doubler->setAttributeText("value", "7", true));
    EXPECT_EQ((std::vector<std::string>{"a set gamma=7", "b set gamma=7"}), objectLog());

    CAttrDoubler* failing = nullptr;
    // The test objects refuse the attribute "fail". No "value" is given yet, so init has nothing
    // to copy and succeeds.
    ASSERT_EQ(nullptr, makeDoubler(root, {{"target", "a b"}, {"attr", "fail"}}, failing));
    objectLog().clear();
    // The write to a is logged and then refused, which ends the copy before b. The log holds one
    // entry, and b does not get the attribute at all.
    const std::vector<std::string> lines = takeChain(failing->setAttributeText("value", "8", true));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ("Value '8' refused.", lines[0]);
    bool located = false;
    for (const std::string& line : lines)
        located = located || startsWith(line, "Sources/Core/CAttrDoubler( ");
    EXPECT_TRUE(located);
    EXPECT_EQ((std::vector<std::string>{"a set fail=8"}), objectLog());
    EXPECT_EQ(nullptr, b->attributes.findValue(CString("fail")));
}

TEST_F(CAttrDoublerTest, BeforeInitSettingTheValueWritesNothing)
{
    leaf(root, "a");
    // Built by hand because makeDoubler would run init, which is what finds the targets.
    CAttrDoubler* doubler = static_cast<CAttrDoubler*>(CAttrDoubler::create(&doublerClass));
    ASSERT_EQ(nullptr, root->linkChild(doubler, CString("core:attr-doubler"), CString("early"), nullptr));
    ASSERT_EQ(nullptr, doubler->setAttributeText("target", "a", true));
    ASSERT_EQ(nullptr, doubler->setAttributeText("attr", "alpha", true));
    objectLog().clear();
    // Both setters above have run, but the target list is still empty, so the copy loops over
    // nothing and reports no error.
    EXPECT_EQ(nullptr, doubler->setAttributeText("value", "5", true));
    EXPECT_TRUE(objectLog().empty());
}

TEST_F(CAttrDoublerTest, InitFailsWithoutTargetsOrWithATargetThatDoesNotExist)
{
    leaf(root, "a");
    struct Case {
        const char* target; // null: no "target" attribute
        const char* message;
        int found;
    };
    // In the last case the first "a" is found and kept, "nowhere" fails, and the second "a" is not
    // tried, so one target remains. A missing "target" and a blank one give the same message.
    const Case cases[] = {
        {nullptr, "No target objects specified.", 0},
        {"   ", "No target objects specified.", 0},
        {"nowhere", "Target object 'nowhere' not found.", 0},
        {"a nowhere a", "Target object 'nowhere' not found.", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target ? c.target : "(none)");
        Attrs attrs = {{"attr", "alpha"}};
        if (c.target != nullptr)
            attrs.push_back({"target", c.target});
        CAttrDoubler* doubler = nullptr;
        const std::vector<std::string> lines = takeChain(makeDoubler(root, attrs, doubler));
        ASSERT_EQ(2u, lines.size());
        EXPECT_EQ(c.message, lines[0]);
        EXPECT_TRUE(startsWith(lines[1], "Sources/Core/CAttrDoubler( ")) << lines[1];
        // The location line also carries the doubler's full name, which tells the reader of a log
        // which object failed.
        EXPECT_NE(std::string::npos, lines[1].find(" // " + text8(doubler->fullName))) << lines[1];
        EXPECT_EQ(c.found, doubler->targets().count());
        // A failed init leaves the doubler linked under root, so each round removes its own before
        // the next links another named "doubler".
        CObject::destroyTree(doubler);
    }
}

} // namespace
} // namespace qor::test
