#include "Core/CAttrReference.h"

#include "CObjectTestFixture.h"
#include "Core/CObject.h"

#include <gtest/gtest.h>

using namespace qor;
using namespace qor::test;

namespace {

using Log = std::vector<std::string>;

// top (title "Top", color "red", height 20)
//   style (color "blue")
//   mid (window-full-name "top.win")
//     leaf
//   win (title-message "Hello")
class CAttrReferenceTest : public ObjectTreeTest {
protected:
    void SetUp() override
    {
        ObjectTreeTest::SetUp();
        top = begin(root, "top", {{"title", "Top"}, {"color", "red"}, {"height", "20"}}, false);
        style = plainLeaf(top, "style", {{"color", "blue"}});
        mid = begin(top, "mid", {{"window-full-name", "top.win"}}, false);
        leafObject = plainLeaf(mid, "leaf");
        finish(mid);
        win = plainLeaf(top, "win", {{"title-message", "Hello"}});
        finish(top);
        objectLog().clear();
    }

    // Sets attribute "t" of an object from a text and returns the stored text form.
    std::string evaluate(CObject* object, const char* text, const char* name = "t")
    {
        EXPECT_EQ(nullptr, object->setAttributeText(name, text, true));
        return text8(object->getAttr(name));
    }

    CObject* top = nullptr;
    CObject* style = nullptr;
    CObject* mid = nullptr;
    CObject* leafObject = nullptr;
    CObject* win = nullptr;
};

TEST_F(CAttrReferenceTest, ReferencesWithNothingToFind)
{
    struct Case {
        const char* text;
        const char* stored;
    };
    const Case cases[] = {
        {"{x?a?b}", "a?b"},
        {"{x}tail", "tail"},
        {"{x?d}tail", "dtail"},
        {"{a} {b", "{a} {b"},
        {"{a}{", "{a}{"},
        {"{", "{"},
        {"}", "}"},
        {"no braces", "no braces"},
        {"{x}", ""},
        {"{@x?none}", "none"},
        {"{/nowhere title?gone}", "gone"},
        {"{/nowhere}", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.stored, evaluate(leafObject, c.text)) << c.text;
}

TEST_F(CAttrReferenceTest, ReferencesSearchAncestorsUnlessExact)
{
    struct Case {
        const char* text;
        const char* name;
        const char* stored;
    };
    const Case cases[] = {
        {"{/^ title}", "t", "Top"}, // mid has none: the nearest further ancestor
        {"{@/^ title}", "t", ""},   // mid only
        {"{@/^ window-full-name}", "t", "top.win"},
        {"{/^?Panel}", "color", "red"}, // the attribute being set, from mid up
        {"{/^?Panel}", "shade", "Panel"},
        {"{title}", "t", "Top"},
        {"{@title?none}", "t", "none"},
        {"{/^^ title}!", "t", "Top!"},
        {"{/top.style color}", "t", "blue"},
        {"{/{window-full-name} title-message}", "t", "Hello"},
        {"{/shared::nothing x?fallback}", "t", "fallback"},
        {"{ x?not trimmed}", "t", "not trimmed"},
        {"{/^ title}-{/^^ color}", "t", "Top-red"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.stored, evaluate(leafObject, c.text, c.name)) << c.text << " as " << c.name;
    // Blanks belong to the names: "{ x}" names the attribute " x".
    ASSERT_EQ(nullptr, leafObject->setAttributeText(" x", "spaced", true));
    EXPECT_EQ("spaced", evaluate(leafObject, "{ x}"));
}

TEST_F(CAttrReferenceTest, EmptyReferenceNamesTheAttributeBeingSet)
{
    // First set: the nearest ancestor's attribute of the same name.
    EXPECT_EQ("red", evaluate(leafObject, "{?}", "color"));
    EXPECT_EQ("", evaluate(leafObject, "{?}", "unknown"));
    // Second set: the object's previous value.
    ASSERT_EQ(nullptr, leafObject->setAttributeText("color", "green", true));
    EXPECT_EQ("green+", evaluate(leafObject, "{?}+", "color"));
}

TEST_F(CAttrReferenceTest, LastBraceIsEvaluatedFirstAndTheTextRescanned)
{
    // b holds a lone "{", stored as written. Evaluating {b} first leaves "{a}{", whose last "{"
    // closes nothing, so evaluation ends there; evaluating {a} first would have given "A{".
    ASSERT_EQ(nullptr, leafObject->setAttributeText("a", "A", true));
    ASSERT_EQ(nullptr, leafObject->setAttributeText("b", "{", true));
    EXPECT_EQ("{", text8(leafObject->getAttr("b")));
    EXPECT_EQ("{a}{", evaluate(leafObject, "{a}{b}"));
    // A replacement that completes a reference is evaluated in turn.
    ASSERT_EQ(nullptr, leafObject->setAttributeText("open", "{ti", true));
    EXPECT_EQ("{ti", text8(leafObject->getAttr("open")));
    EXPECT_EQ("Top", evaluate(leafObject, "{open}tle}"));
}

TEST_F(CAttrReferenceTest, ReferencedValuesAreInsertedAsText)
{
    ASSERT_EQ(nullptr, mid->setAttrInt("five", 5, true));
    ASSERT_EQ(nullptr, mid->setAttrDouble("half", 0.5, true));
    EXPECT_EQ("5", evaluate(leafObject, "{five}"));
    EXPECT_EQ(CAttrValue::typeInt, leafObject->attributes.findValue("t")->type());
    EXPECT_EQ("0.5000", evaluate(leafObject, "{half}"));
    int target = 0;
    mid->attributes["handle"].setPointer(&target);
    EXPECT_EQ("", evaluate(leafObject, "{handle?unused}"));
}

TEST_F(CAttrReferenceTest, TextAndValueSettingTypeTheResult)
{
    ASSERT_EQ(nullptr, leafObject->setAttributeText("n", "007", true));
    EXPECT_EQ(CAttrValue::typeInt, leafObject->attributes.findValue("n")->type());
    EXPECT_EQ(7, leafObject->getAttrInt("n"));

    CAttrValue text;
    text.setText("007");
    ASSERT_EQ(nullptr, leafObject->setAttributeValue("n", text, true));
    EXPECT_EQ(CAttrValue::typeText, leafObject->attributes.findValue("n")->type());
    EXPECT_EQ("007", text8(leafObject->getAttr("n")));

    ASSERT_EQ(nullptr, leafObject->setAttributeText("x", "7", true));
    text.setText("{x}");
    ASSERT_EQ(nullptr, leafObject->setAttributeValue("n", text, true));
    EXPECT_EQ(CAttrValue::typeInt, leafObject->attributes.findValue("n")->type());
    EXPECT_EQ(7, leafObject->getAttrInt("n"));

    CAttrValue real;
    real.setDouble(1.25);
    ASSERT_EQ(nullptr, leafObject->setAttributeValue("n", real, true));
    EXPECT_EQ(1.25, leafObject->getAttrDouble("n"));
}

TEST_F(CAttrReferenceTest, LiveBindingFollowsItsSource)
{
    CObject* child = leaf(top, "child", {{"height", "{*/^ height}"}});
    EXPECT_EQ(20, child->getAttrInt("height"));
    EXPECT_EQ((Log{"top.child init", "top.child postInit", "top.child set height=20", "top.child initChilds"}),
              objectLog());
    objectLog().clear();

    ASSERT_EQ(nullptr, top->setAttrInt("height", 30, false));
    EXPECT_EQ(CAttrValue::typeInt, child->attributes.findValue("height")->type());
    EXPECT_EQ(30, child->getAttrInt("height"));
    // The bound object's setter runs at once, even when the source queues its own.
    EXPECT_EQ((Log{"top.child set height=30"}), objectLog());

    ASSERT_EQ(nullptr, top->setAttributeText("height", "tall", true));
    EXPECT_EQ("tall", text8(child->getAttr("height")));
    CAttrValue real;
    real.setDouble(2.5);
    ASSERT_EQ(nullptr, top->setAttributeValue("height", real, true));
    EXPECT_EQ(2.5, child->getAttrDouble("height"));
}

TEST_F(CAttrReferenceTest, BindingSourcesByChildName)
{
    // "style" is no child of leaf or mid, but of top: the nearest ancestor that has one.
    EXPECT_EQ("blue", evaluate(leafObject, "{*style color}", "color"));
    ASSERT_EQ(nullptr, style->setAttributeText("color", "teal", true));
    EXPECT_EQ("teal", text8(leafObject->getAttr("color")));
    // Words after the second are ignored; extra blanks are no words.
    EXPECT_EQ("Hello", evaluate(leafObject, "{*  /top.win   title-message  ignored}", "msg"));
    ASSERT_EQ(nullptr, win->setAttributeText("title-message", "Bye", true));
    EXPECT_EQ("Bye", text8(leafObject->getAttr("msg")));
}

TEST_F(CAttrReferenceTest, OnlyTheLaterOfTwoBoundAttributesFollows)
{
    ASSERT_EQ(nullptr, leafObject->setAttributeText("h1", "{*/top height}", true));
    ASSERT_EQ(nullptr, leafObject->setAttributeText("h2", "{*/top height}", true));
    ASSERT_EQ(nullptr, top->setAttrInt("height", 99, true));
    EXPECT_EQ(20, leafObject->getAttrInt("h1"));
    EXPECT_EQ(99, leafObject->getAttrInt("h2"));
}

TEST_F(CAttrReferenceTest, BindingsThatRegisterNothing)
{
    struct Case {
        const char* text;
    };
    const Case cases[] = {{"{*/^}"}, {"{*title}"}, {"{*}"}, {"{*/nowhere title}"}, {"{*absent title}"}, {"{*. title}"}};
    for (const Case& c : cases) {
        EXPECT_EQ("", evaluate(leafObject, c.text)) << c.text;
        EXPECT_TRUE(leafObject->bindingSources.isEmpty()) << c.text;
    }
    EXPECT_TRUE(mid->attrBindings.isEmpty());

    // A read-only source refuses to be bound.
    mid->readOnly = true;
    EXPECT_EQ("", evaluate(leafObject, "{*/^ window-full-name}"));
    mid->readOnly = false;
    EXPECT_TRUE(mid->attrBindings.isEmpty());
    EXPECT_TRUE(leafObject->bindingSources.isEmpty());
}

TEST_F(CAttrReferenceTest, SchemeBindingStartsEmptyAndForwardsLaterSets)
{
    ASSERT_EQ(nullptr, top->setAttributeText("scheme", "Military", true));
    EXPECT_EQ("", evaluate(leafObject, "{*/top scheme}", "scheme"));
    ASSERT_EQ(nullptr, top->setAttributeText("scheme", "Desert", true));
    EXPECT_EQ("Desert", text8(leafObject->getAttr("scheme")));
    // A source attribute that does not exist yet: empty now, followed from its first set.
    EXPECT_EQ("", evaluate(leafObject, "{*/top later}", "later"));
    ASSERT_EQ(nullptr, top->setAttrInt("later", 4, true));
    EXPECT_EQ(4, leafObject->getAttrInt("later"));
}

TEST_F(CAttrReferenceTest, BoundSetterFailurePassesUp)
{
    CObject* w = leaf(top, "w");
    ASSERT_EQ(nullptr, w->setAttributeText("fail", "{*/top height}", false));
    const std::vector<std::string> lines = takeChain(top->setAttrInt("height", 5, true));
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ("Value '5' refused.", lines[0]);
    EXPECT_NE(std::string::npos, lines[3].find(" ) // top.w")) << lines[3];
    const std::string last = lines.back();
    EXPECT_EQ(" ) // top", last.substr(last.size() - 9)) << last;
    // Both keep the new value although the bound object's setter failed.
    EXPECT_EQ(5, top->getAttrInt("height"));
    EXPECT_EQ(5, w->getAttrInt("fail"));
}

TEST_F(CAttrReferenceTest, BindingCycleStopsWithAnError)
{
    CObject* a = plainLeaf(top, "a");
    CObject* b = plainLeaf(top, "b");
    ASSERT_EQ(nullptr, a->setAttributeText("x", "{*/top.b y}", true));
    const std::vector<std::string> lines = takeChain(b->setAttributeText("y", "{*/top.a x}", true));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(0u, lines[0].rfind("Forwarding of attribute '", 0)) << lines[0];
    EXPECT_NE(std::string::npos, lines[0].find("form a cycle")) << lines[0];

    const std::vector<std::string> again = takeChain(a->setAttrInt("x", 1, true));
    ASSERT_FALSE(again.empty());
    EXPECT_NE(std::string::npos, again[0].find("form a cycle"));
    EXPECT_EQ(1, a->getAttrInt("x"));
    EXPECT_EQ(1, b->getAttrInt("y"));
}

TEST_F(CAttrReferenceTest, RunawayReferenceIsRefused)
{
    // A child named "{name}": its "name" refers to itself for ever.
    CObject* odd = plainLeaf(top, "{name}");
    ASSERT_EQ("{name}", text8(odd->getAttr("name")));
    const std::vector<std::string> lines = takeChain(odd->setAttributeText("t", "{name}", true));
    ASSERT_EQ(3u, lines.size());
    EXPECT_EQ("References in attribute 't' still expand after 4096 replacements; the value is "
              "not stored.",
              lines[0]);
    EXPECT_EQ(nullptr, odd->attributes.findValue("t"));

    CAttrValue text;
    text.setText("x{name}");
    EXPECT_EQ(3u, takeChain(odd->setAttributeValue("t", text, true)).size());
    EXPECT_EQ(nullptr, odd->attributes.findValue("t"));
}

TEST_F(CAttrReferenceTest, ReferencesThatInsertMoreThanTheBoundAreRefused)
{
    // v0 is one character and every further v holds its predecessor sixteen times, so v4's
    // references insert 16^4 characters, the bound itself, and v5's would insert 16 times that.
    ASSERT_EQ(nullptr, leafObject->setAttributeText("v0", "x", true));
    std::string sixteen;
    for (int level = 1; level <= 5; ++level) {
        sixteen.clear();
        for (int i = 0; i < 16; ++i)
            sixteen += "{v" + std::to_string(level - 1) + "}";
        const std::string name = "v" + std::to_string(level);
        const std::vector<std::string> lines =
            takeChain(leafObject->setAttributeText(name.c_str(), sixteen.c_str(), true));
        if (level < 5) {
            EXPECT_TRUE(lines.empty()) << name;
            continue;
        }
        ASSERT_EQ(3u, lines.size());
        EXPECT_EQ("References in attribute 'v5' insert more than 65536 characters; the value is not stored.", lines[0]);
    }
    EXPECT_EQ(CObject::kMaxExpandedLength, leafObject->getAttr("v4").length());
    EXPECT_EQ(nullptr, leafObject->attributes.findValue("v5"));

    // A text that completes the reference it inserts: each step inserts v once more, ahead of
    // three further references to it; scanning the whole text again at every step made this take
    // seconds (minutes with longer fillers) before the bounds refused it.
    for (int filler : {100, 1000}) {
        SCOPED_TRACE(filler);
        const std::string v = "{v}{v}{v}}" + std::string(static_cast<size_t>(filler), 'x') + "{";
        ASSERT_EQ(nullptr, leafObject->setAttributeText("v", v.c_str(), true));
        EXPECT_EQ(v, text8(leafObject->getAttr("v"))) << "the last \"{\" closes nothing: stored as written";
        const std::vector<std::string> lines = takeChain(leafObject->setAttributeText("w", "{v}}}", true));
        ASSERT_FALSE(lines.empty());
        EXPECT_NE(std::string::npos, lines[0].find("References in attribute 'w'")) << lines[0];
        EXPECT_EQ(nullptr, leafObject->attributes.findValue("w"));
    }

    // Each {a}} inserts 40001 characters that form a reference to an attribute of that name,
    // which then resolves to nothing: the text never grows past the bound, but every pair costs
    // time in proportion to what it inserted, so the total is what is bounded.
    const std::string a = "{" + std::string(40000, 'x');
    ASSERT_EQ(nullptr, leafObject->setAttributeText("a", a.c_str(), true));
    EXPECT_EQ(nullptr, leafObject->setAttributeText("once", "{a}}", true));
    EXPECT_EQ("", text8(leafObject->getAttr("once")));
    const std::vector<std::string> lines = takeChain(leafObject->setAttributeText("twice", "{a}}{a}}", true));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ("References in attribute 'twice' insert more than 65536 characters; the value is not stored.", lines[0]);
}

TEST_F(CAttrReferenceTest, SourceDestroyedBeforeItsBoundObjects)
{
    CObject* source = plainLeaf(top, "source", {{"v", "1"}});
    CObject* bound = plainLeaf(top, "bound", {{"v", "{*/top.source v}"}});
    ASSERT_EQ(1, bound->getAttrInt("v"));
    ASSERT_FALSE(bound->bindingSources.isEmpty());

    CObject::destroyTree(source);
    EXPECT_TRUE(bound->bindingSources.isEmpty());
    // Setting and tearing down the bound object must not reach the destroyed source.
    ASSERT_EQ(nullptr, bound->setAttrInt("v", 2, true));
    CObject::destroyTree(bound);
}

TEST_F(CAttrReferenceTest, BoundObjectDestroyedBeforeItsSource)
{
    CObject* bound = plainLeaf(leafObject, "bound", {{"v", "{*/top height}"}});
    ASSERT_FALSE(top->attrBindings.isEmpty());
    CObject::destroyTree(bound);
    EXPECT_TRUE(top->attrBindings.isEmpty());
    ASSERT_EQ(nullptr, top->setAttrInt("height", 3, true));
}

TEST_F(CAttrReferenceTest, SourceInsideTheBoundObjectsSubtree)
{
    // The bound object binds to its own child; destroyTree uninits the parent, then deletes the
    // child (the source), then deletes the parent.
    CObject* holder = begin(top, "holder", {}, false);
    CObject* inner = plainLeaf(holder, "inner", {{"v", "8"}});
    (void)inner;
    ASSERT_EQ(nullptr, holder->setAttributeText("v", "{*inner v}", true));
    finish(holder);
    EXPECT_EQ(8, holder->getAttrInt("v"));
    CObject::destroyTree(holder);
}

TEST_F(CAttrReferenceTest, ApplyAttributesStoresInNameOrderThenRunsTheQueue)
{
    CObject* w = leaf(top, "w");
    objectLog().clear();
    CAttrMap record;
    record["gamma"].setFromText("{/top title}");
    record["alpha"].setInt(1);
    record["beta"].setFromText("b");
    ASSERT_EQ(nullptr, w->applyAttributes(record, false));
    EXPECT_TRUE(objectLog().empty());
    ASSERT_EQ(nullptr, w->runPendingSetters());
    // Stored alpha, beta, gamma (name order), so their setters run gamma, beta, alpha.
    EXPECT_EQ((Log{"top.w set gamma=Top", "top.w set beta=b", "top.w set alpha=1"}), objectLog());

    objectLog().clear();
    record["alpha"].setInt(2);
    ASSERT_EQ(nullptr, w->applyAttributes(record, true));
    EXPECT_EQ(3u, objectLog().size());
    EXPECT_EQ(2, w->getAttrInt("alpha"));
}

TEST(CAttrReference, FindNextPicksTheLastOpeningBrace)
{
    struct Case {
        const char* text;
        bool found;
        int open;
        int close;
        CAttrReference::Kind kind;
        const char* target;
        const char* defaultText;
    };
    const Case cases[] = {
        {"{a}{b}", true, 3, 5, CAttrReference::plain, "b", ""},
        {"{x?a?b}", true, 0, 6, CAttrReference::plain, "x", "a?b"},
        {"{@/^ t?d}", true, 0, 8, CAttrReference::exact, "/^ t", "d"},
        {"{*/^ h}", true, 0, 6, CAttrReference::binding, "/^ h", ""},
        {"{}", true, 0, 1, CAttrReference::plain, "", ""},
        {"{?}", true, 0, 2, CAttrReference::plain, "", ""},
        {"{a?}b?c", true, 0, 3, CAttrReference::plain, "a", ""},
        {"{a}b?c", true, 0, 2, CAttrReference::plain, "a", ""},
        {"{a} {b", false, 0, 0, CAttrReference::plain, "", ""},
        {"x{", false, 0, 0, CAttrReference::plain, "", ""},
        {"", false, 0, 0, CAttrReference::plain, "", ""},
    };
    for (const Case& c : cases) {
        CAttrReference ref;
        ASSERT_EQ(c.found, CAttrReference::findNext(c.text, ref)) << c.text;
        if (!c.found)
            continue;
        EXPECT_EQ(c.open, ref.open) << c.text;
        EXPECT_EQ(c.close, ref.close) << c.text;
        EXPECT_EQ(c.kind, ref.kind) << c.text;
        EXPECT_EQ(c.target, text8(ref.target)) << c.text;
        EXPECT_EQ(c.defaultText, text8(ref.defaultText)) << c.text;
    }
}

} // namespace
