/*
 * Checks how a path or a child name picks an object. The fixture builds an instance tree and a
 * shared tree, and tables of cases ask objects in them and compare the object found and the
 * resolved text. Child selectors are tested twice, as parsed text and against three siblings of
 * one base name. The last two tests cover the lookups that return an error chain, where the output
 * pointer after each kind of failure matters as much as the message.
 */
#include "Core/CObjectPath.h"

#include "CObjectTestFixture.h"
#include "Core/CObject.h"

#include <gtest/gtest.h>

using namespace qor;
using namespace qor::test;

namespace {

// Instance tree:                      Shared tree:
//   (root)                              (shared)
//     plugin                              audio
//       param-registry                      modOutput
//     a
//       b
//     p, p#1, p#2 (widgets)
//     knob, knob#1
class CObjectPathTest : public ObjectTreeTest {
protected:
    void SetUp() override
    {
        ObjectTreeTest::SetUp();
        plugin = begin(root, "plugin", {}, false);
        registry = plainLeaf(plugin, "param-registry");
        finish(plugin);
        a = begin(root, "a", {}, false);
        b = plainLeaf(a, "b");
        finish(a);
        // Asked for under one name, the three become p, p#1 and p#2, so the index in ps equals the
        // child's number.
        for (CObject*& p : ps)
            p = leaf(root, "p");
        knob = plainLeaf(root, "knob");
        knob1 = plainLeaf(root, "knob");
        audio = begin(shared, "audio", {}, false);
        modOutput = plainLeaf(audio, "modOutput");
        finish(audio);
    }

public:
    // Public because the path table forms pointers such as &T::b: through the base class's name,
    // C++ allows that to a derived test class only for public members.
    CObject* plugin = nullptr;
    CObject* registry = nullptr;
    CObject* a = nullptr;
    CObject* b = nullptr;
    CObject* ps[3] = {};
    CObject* knob = nullptr;
    CObject* knob1 = nullptr;
    CObject* audio = nullptr;
    CObject* modOutput = nullptr;
};

TEST_F(CObjectPathTest, PathsFromEveryStart)
{
    struct Case {
        CObject* CObjectPathTest::*asker;
        const char* path;
        CObject* CObjectPathTest::*found; // null member: nothing found
        // An empty text can mean the root, whose full name is empty, or that nothing was resolved;
        // the found column tells them apart.
        const char* resolved;
    };
    using T = CObjectPathTest;
    // From b, "^^" climbs to a and then to the root, so "^^knob#1" picks a child of the root. A
    // path that begins with a name starts at the asker's own root: "audio.modOutput" works from
    // modOutput because its root is the shared tree. A missing child can still leave a text, the
    // full name of the last object reached, a dot and the rest: "plugin.missing.more" stops at
    // plugin, while "ui.main-window" stops at the nameless root and so gets a leading dot.
    const Case cases[] = {
        {&T::b, "", nullptr, ""},
        {&T::b, ".", &T::b, "a.b"},
        {&T::root, "^", nullptr, ""},
        {&T::b, "^", &T::a, "a"},
        {&T::b, "^^", &T::root, ""},
        {&T::root, ".a.", nullptr, ""},
        {&T::root, ".a..", &T::a, "a"},
        {&T::root, ".a", &T::a, "a"},
        {&T::a, ".b", &T::b, "a.b"},
        {&T::b, "^b", &T::b, "a.b"},
        {&T::b, "^.b", &T::b, "a.b"},
        {&T::b, "^^knob#1", &T::knob1, "knob#1"},
        {&T::b, "^^plugin.param-registry", &T::registry, "plugin.param-registry"},
        {&T::b, "/", nullptr, ""},
        {&T::b, "/plugin", &T::plugin, "plugin"},
        {&T::b, "plugin.param-registry", &T::registry, "plugin.param-registry"},
        {&T::b, "/plugin.param-registry", &T::registry, "plugin.param-registry"},
        {&T::b, "shared::audio.modOutput", &T::modOutput, "audio.modOutput"},
        {&T::b, "shared::audio/plugin", &T::plugin, "plugin"},
        {&T::b, "shared::", nullptr, ""},
        {&T::b, "SHARED::audio", nullptr, ".SHARED::audio"},
        {&T::root, "plugin.missing.more", nullptr, "plugin.missing.more"},
        {&T::root, "ui.main-window", nullptr, ".ui.main-window"},
        {&T::root, "plugin.param-registry.x", nullptr, "plugin.param-registry.x"},
        {&T::b, "a.b^", &T::root, ""},
        {&T::b, "x^b", nullptr, ""},
        {&T::b, ".x^b", &T::b, "a.b"},
        {&T::plugin, ".param-registry#-0", &T::registry, "plugin.param-registry"},
        {&T::modOutput, "^", &T::audio, "audio"},
        {&T::modOutput, "audio.modOutput", &T::modOutput, "audio.modOutput"},
    };
    for (const Case& c : cases) {
        const CObject* asker = this->*c.asker;
        SCOPED_TRACE(std::string(c.path) + " from " + text8(asker->fullName));
        CObject* expected = c.found != nullptr ? this->*c.found : nullptr;
        EXPECT_EQ(expected, asker->findObjectByPath(c.path));
        EXPECT_EQ(c.resolved, text8(asker->resolvePath(c.path)));
    }
}

TEST_F(CObjectPathTest, SharedPathsNameNothingWithoutASharedTree)
{
    CObject::setSharedObject(nullptr);
    EXPECT_EQ(nullptr, b->findObjectByPath("shared::audio"));
    EXPECT_EQ("", text8(b->resolvePath("shared::audio")));
    // Put back for the teardown. The checks above are EXPECT and not ASSERT, so this line runs
    // even when one of them fails.
    CObject::setSharedObject(shared);
}

TEST_F(CObjectPathTest, FullNamesNameTheirObjectsFromAnywhereInTheTree)
{
    // The root is left out: its full name is empty, and an empty path finds nothing.
    CObject* objects[] = {plugin, registry, a, b, ps[0], ps[1], ps[2], knob, knob1};
    for (CObject* from : objects) {
        for (CObject* target : objects)
            EXPECT_EQ(target, from->findObjectByPath(target->fullName)) << text8(target->fullName);
    }
}

TEST_F(CObjectPathTest, ChildSelectors)
{
    struct Case {
        const char* name;
        int index; // into ps, -1 for nothing
    };
    // With three children, "p#+n" is index n and "p#-n" is index 2 - n: "p#-2" gives 0, while
    // "p#+3" and "p#-3" fall outside and give nothing. Text that is no number counts as 0, so
    // "p#x" and "p#+-1" both find the first p.
    const Case cases[] = {
        {"p", 0},   {"p#1", 1},  {"p#2", 2},   {"p#+0", 0}, {"p#+1", 1},  {"p#+2", 2},  {"p#-0", 2},
        {"p#-", 2}, {"p#-1", 1}, {"p#-2", 0},  {"p#+", 0},  {"p#+3", -1}, {"p#-3", -1}, {"p#3", -1},
        {"p#x", 0}, {"p#", 0},   {"p#+-1", 0}, {"q", -1},   {"", -1},
    };
    for (const Case& c : cases) {
        CObject* expected = c.index >= 0 ? ps[c.index] : nullptr;
        EXPECT_EQ(expected, root->findChild(c.name)) << c.name;
    }
}

TEST_F(CObjectPathTest, BaseNameWithAllChildrenRemovedNamesNothing)
{
    // The pointers in ps dangle after this loop, so the checks below and the teardown go through
    // root.
    for (int i = 2; i >= 0; --i)
        CObject::destroyTree(ps[i]);
    EXPECT_EQ(nullptr, root->findChild("p"));
    EXPECT_EQ(nullptr, root->findChild("p#-"));
    EXPECT_EQ(nullptr, root->findObjectByPath("p"));
}

TEST_F(CObjectPathTest, SelectorParsing)
{
    struct Case {
        const char* name;
        const char* key;
        CChildSelector::Mode mode;
        int32_t count;
    };
    // The first '#' ends the key, so "a#b#c" has key a, and "b#c" is no number and counts as 0. A
    // sign chooses the mode and is not part of the count: "knob#-2" is fromLast with 2, not -2.
    // Without a '#' the mode is fromFirst, but a bare "knob#" is byNumber.
    const Case cases[] = {
        {"knob", "knob", CChildSelector::fromFirst, 0},
        {"knob#7", "knob", CChildSelector::byNumber, 7},
        {"knob#0x10", "knob", CChildSelector::byNumber, 16},
        {"knob#+2", "knob", CChildSelector::fromFirst, 2},
        {"knob#-2", "knob", CChildSelector::fromLast, 2},
        {"knob#-", "knob", CChildSelector::fromLast, 0},
        {"knob#", "knob", CChildSelector::byNumber, 0},
        {"a#b#c", "a", CChildSelector::byNumber, 0},
        {"#3", "", CChildSelector::byNumber, 3},
    };
    for (const Case& c : cases) {
        const CChildSelector s = CChildSelector::parse(c.name);
        EXPECT_EQ(c.key, text8(s.key)) << c.name;
        EXPECT_EQ(c.mode, s.mode) << c.name;
        EXPECT_EQ(c.count, s.count) << c.name;
    }
}

TEST_F(CObjectPathTest, WideAndNarrowNamesMatch)
{
    CString wide;
    wide.assignUtf16(u"plugin.param-registry");
    EXPECT_EQ(registry, b->findObjectByPath(wide));
    CString euro;
    euro.assignUtf16(u"\u20AC");
    CObject* child = plainLeaf(root, "x");
    ASSERT_EQ(nullptr, root->findChild(euro));
    EXPECT_EQ(child, root->findChild("x"));
}

TEST_F(CObjectPathTest, DescendantTests)
{
    CObject* mainWindow = begin(root, "ui", {}, false);
    CObject* window = begin(mainWindow, "main-window", {}, false);
    CObject* k = plainLeaf(window, "knob");
    finish(window);
    finish(mainWindow);
    ASSERT_EQ("ui.main-window.knob", text8(k->fullName));
    struct Case {
        const char* other;
        bool descendant;
        bool selfOrDescendant;
    };
    // Names must match up to a dot or the end: "ui.main" is a prefix of the text
    // "ui.main-window.knob" but names no ancestor. The empty name is the root, above every object
    // here. The object's own name passes only the second test.
    const Case cases[] = {
        {"ui.main-window", true, true},       {"ui", true, true}, {"ui.main", false, false},
        {"ui.main-window.knob", false, true}, {"", true, true},   {"ui.main-window.knob.x", false, false},
        {"ui.main-window.kno", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.descendant, k->isDescendantOf(c.other)) << c.other;
        EXPECT_EQ(c.selfOrDescendant, k->isSelfOrDescendantOf(c.other)) << c.other;
    }
}

TEST_F(CObjectPathTest, FindObjectByAttr)
{
    CObject* asker = plainLeaf(
        a, "asker", {{"target", "^^plugin"}, {"missing", "plugin.nope"}, {"widget", "p#1"}, {"plain", "knob"}});
    // A known non-null start value, so that an output set to null can be told from one left
    // untouched.
    CObject* sentinel = knob;

    CObject* out = sentinel;
    EXPECT_EQ(nullptr, asker->findObjectByAttr(out, "target", true));
    EXPECT_EQ(plugin, out);

    // Absent attribute: success without an object unless reported.
    out = sentinel;
    EXPECT_EQ(nullptr, asker->findObjectByAttr(out, "absent", false));
    EXPECT_EQ(nullptr, out);
    out = sentinel;
    std::vector<std::string> lines = takeChain(asker->findObjectByAttr(out, "absent", true));
    EXPECT_EQ(nullptr, out);
    ASSERT_EQ(2u, lines.size());
    EXPECT_EQ("Object name attribute 'absent' cannot be empty.", lines[0]);
    EXPECT_EQ(0u, lines[1].rfind("Sources/Core/CObject( ", 0));
    // 13 is the length of the expected ending: 6 characters of " ) // " and 7 of "a.asker".
    EXPECT_EQ(" ) // a.asker", lines[1].substr(lines[1].size() - 13));

    // Names nothing: output untouched.
    out = sentinel;
    lines = takeChain(asker->findObjectByAttr(out, "missing", true));
    EXPECT_EQ(sentinel, out);
    ASSERT_EQ(2u, lines.size());
    EXPECT_EQ("Name attribute 'missing' refers to a non-existent object 'plugin.nope' "
              "('plugin.nope')",
              lines[0]);

    // Class check: a widget passes as CTestWidget, a plain object does not.
    CTestWidget* widget = nullptr;
    EXPECT_EQ(nullptr, asker->findObjectByAttr(widget, "widget", true));
    EXPECT_EQ(ps[1], widget);
    // Preset to a real widget to show that a wrong class sets the output to null, unlike a name
    // that finds nothing.
    widget = static_cast<CTestWidget*>(ps[0]);
    lines = takeChain(asker->findObjectByAttr(widget, "plain", true));
    EXPECT_EQ(nullptr, widget);
    ASSERT_EQ(2u, lines.size());
    EXPECT_EQ("Name attribute 'plain' refers to object 'knob' ('knob') of incompatible type.", lines[0]);
    out = nullptr;
    // The same attribute succeeds through a CObject pointer, so the refusal above came from the
    // type asked for.
    EXPECT_EQ(nullptr, asker->findObjectByAttr(out, "plain", true));
    EXPECT_EQ(knob, out);
}

TEST_F(CObjectPathTest, FindObjectChecked)
{
    CObject* out = nullptr;
    EXPECT_EQ(nullptr, root->findObjectChecked(out, "plugin.param-registry"));
    EXPECT_EQ(registry, out);

    out = knob;
    std::vector<std::string> lines = takeChain(root->findObjectChecked(out, "plugin.missing.more"));
    EXPECT_EQ(knob, out);
    ASSERT_EQ(2u, lines.size());
    EXPECT_EQ("Unable to find object 'plugin.missing.more' ('plugin.missing.more')", lines[0]);
    // The asker is a root: no name after the line number.
    EXPECT_EQ(" )", lines[1].substr(lines[1].size() - 2));
    EXPECT_EQ(std::string::npos, lines[1].find("//"));

    CTestWidget* widget = static_cast<CTestWidget*>(ps[2]);
    // The message gives the path as written and then as resolved: from a.b, "^^knob#1" becomes
    // "knob#1".
    lines = takeChain(b->findObjectChecked(widget, "^^knob#1"));
    EXPECT_EQ(nullptr, widget);
    ASSERT_EQ(2u, lines.size());
    EXPECT_EQ("Incompatible type of object '^^knob#1' ('knob#1')", lines[0]);
    EXPECT_EQ(" ) // a.b", lines[1].substr(lines[1].size() - 9));

    EXPECT_EQ(nullptr, b->findObjectChecked(widget, "^^p#+2"));
    EXPECT_EQ(ps[2], widget);
}

} // namespace
