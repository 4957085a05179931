/*
 * Checks the life of objects in a tree: how children are named and numbered, when attribute
 * setters run, what a class registers, and in which order objects are built and torn down. Most
 * tests build objects with the fixture's begin, leaf and finish, then compare the shared log of
 * calls with an expected list, clearing it first where the building steps would get in the way.
 * Tests that need a failing or half-finished object call linkChild, init, postInit and initChilds
 * themselves, in that order, because the helpers expect each step to succeed.
 */
#include "Core/CObject.h"

#include "CObjectTestFixture.h"
#include "Core/CObjectContent.h"

#include <gtest/gtest.h>

using namespace qor;
using namespace qor::test;

namespace {

using Log = std::vector<std::string>;

class CObjectTest : public ObjectTreeTest {};

// A class derived from a described class: registers its base's names first, then its own, and
// replaces one of the base's operations.
class CTestGauge : public CTestWidget {
public:
    static CObject* create(CObjectClass* record)
    {
        CTestGauge* object = new CTestGauge();
        object->classRecord = record;
        // Points into the class record and is no copy, so a command registered later is found by
        // objects already made.
        object->commandMap = &record->commands;
        object->pendingSetters = nullptr;
        return object;
    }
    static void registerHandlers(CObjectClass* record)
    {
        CTestWidget::registerHandlers(record);
        record->registerAttribute("delta", QOR_ATTR_SETTER(CTestGauge, onSetDelta, "Tests/Core/CTestGauge"));
    }
    // Needs no registration of its own: the handler the base registered for alpha calls this
    // method through the virtual call.
    [[nodiscard]] CErrorTrace* onSetAlpha(CAttrValue& value) override
    {
        log("gauge alpha=" + text8(value.toString()));
        return nullptr;
    }
    [[nodiscard]] virtual CErrorTrace* onSetDelta(CAttrValue& value)
    {
        log("gauge delta=" + text8(value.toString()));
        return nullptr;
    }
};

TEST_F(CObjectTest, ListenerIdsFollowJoinOrderAcrossTheTree)
{
    EXPECT_EQ(0, root->listenerId);
    CObject* a = begin(root, "a");
    CObject* b = leaf(a, "b");
    finish(a);
    CObject* c = leaf(root, "c");
    // Joins last and so gets 4, although it sits deeper in the tree than c with 3.
    CObject* d = leaf(b, "d");
    EXPECT_EQ(1, a->listenerId);
    EXPECT_EQ(2, b->listenerId);
    EXPECT_EQ(3, c->listenerId);
    EXPECT_EQ(4, d->listenerId);
    EXPECT_EQ(root->getNotifyServerId(), d->getNotifyServerId());

    // A second tree counts on its own; the shared tree has no server.
    CObject* other = makeRoot(2);
    EXPECT_EQ(0, other->listenerId);
    EXPECT_NE(root->getNotifyServerId(), other->getNotifyServerId());
    EXPECT_EQ(1, leaf(other, "x")->listenerId);
    // The fixture destroys just root and shared, so a further root must be destroyed by its test.
    CObject::destroyTree(other);

    CObject* s = leaf(shared, "s");
    EXPECT_EQ(-1, shared->listenerId);
    EXPECT_EQ(-1, s->listenerId);
    // Having no server passes down the tree: t, two levels below the shared root, gets -1 too.
    EXPECT_EQ(-1, leaf(s, "t")->listenerId);
}

TEST_F(CObjectTest, NamesFullNamesAndRoots)
{
    EXPECT_TRUE(root->fullName.isEmpty());
    EXPECT_EQ(root, root->root);
    EXPECT_EQ(nullptr, root->parent);

    CObject* a = begin(root, "a");
    CObject* b = leaf(a, "b");
    finish(a);
    // The root's empty name adds no leading dot.
    EXPECT_EQ("a", text8(a->fullName));
    EXPECT_EQ("a.b", text8(b->fullName));
    EXPECT_EQ(root, b->root);
    EXPECT_EQ(a, b->parent);
    EXPECT_EQ("test:widget", text8(b->tag));
    EXPECT_EQ("b", text8(b->getAttr("name")));
    EXPECT_EQ("a.b", text8(b->getAttr("full-name")));
    // Names are stored as texts, whatever they look like.
    CObject* five = leaf(root, "5");
    EXPECT_EQ(CAttrValue::typeText, five->attributes.findValue("name")->type());
    EXPECT_EQ("5", text8(five->getAttr("name")));
}

TEST_F(CObjectTest, ChildrenAreNumberedAmongSiblings)
{
    struct Case {
        std::vector<const char*> asked;
        std::vector<const char*> named;
    };
    // A name without a number asks for number 0. A number that is free is granted; otherwise the
    // child gets one more than the highest number used so far for that base name. After "x#5", "x"
    // is still free and the second "x" becomes "x#6". Leading zeros are dropped, so "x#007" takes
    // 7 and "x#7" moves on to 8. Each base name counts by itself, as n between the two m shows.
    const Case cases[] = {
        {{"x#5", "x", "x"}, {"x#5", "x", "x#6"}},
        {{"p", "p", "p"}, {"p", "p#1", "p#2"}},
        {{"x#0"}, {"x"}},
        {{"x#007", "x#7"}, {"x#7", "x#8"}},
        {{"k#2", "k#2", "k"}, {"k#2", "k#3", "k"}},
        {{"m", "n", "m"}, {"m", "n", "m#1"}},
    };
    for (const Case& c : cases) {
        // A new parent for each case, so no numbers carry over from the case before.
        CObject* parent = begin(root, "parent");
        std::vector<std::string> names;
        for (const char* asked : c.asked)
            names.push_back(text8(plainLeaf(parent, asked)->getAttr("name")));
        finish(parent);
        EXPECT_EQ(std::vector<std::string>(c.named.begin(), c.named.end()), names) << "first asked: " << c.asked[0];
        CObject::destroyTree(parent);
    }
}

TEST_F(CObjectTest, NamesWhoseNumberPartIsNoPlainDecimalAreRefused)
{
    // Each of these would give the child a name that a lookup reads otherwise: "x#-1" is "one
    // before the last", and a negative number would sort before x itself.
    const char* const refused[] = {"x#-1", "x#4294967295", "x#2147483648", "x#0x10", "x#$10",
                                   "x#+1", "x#b",          "x#",           "x#1#2",  "x# 1"};
    // Holds number 0 and is the one child allowed to remain: the count after the loop shows that
    // no refused name slipped in.
    CObject* x = plainLeaf(root, "x");
    for (const char* name : refused) {
        SCOPED_TRACE(name);
        CObject* child = nullptr;
        const std::vector<std::string> lines = takeChain(root->addChild(child, "core:object", name, false));
        ASSERT_EQ(2u, lines.size());
        EXPECT_EQ(std::string("Child name '") + name +
                      "' is refused: after '#' a child name holds a number from 0 to 2147483647 in decimal digits.",
                  lines[0]);
        EXPECT_EQ(nullptr, child);

        // The second way in, with an object that exists already. After a refusal it has no parent
        // and still belongs to the caller, hence the delete.
        CObject* linked = CObject::create(&plainClass);
        EXPECT_EQ(2u, takeChain(root->linkChild(linked, "core:object", name, nullptr)).size());
        EXPECT_EQ(nullptr, linked->parent);
        delete linked;
    }
    EXPECT_EQ(1, root->children.count());
    EXPECT_EQ(x, root->findChild("x"));
    // The largest number accepted; 2147483648, one more, is in the refused list.
    EXPECT_EQ("x#2147483647", text8(plainLeaf(root, "x#2147483647")->getAttr("name")));
}

TEST_F(CObjectTest, ReleasedNumbersAreNotHandedOutAgainByTheCounter)
{
    CObject* first = plainLeaf(root, "p");
    CObject* second = plainLeaf(root, "p");
    plainLeaf(root, "p");
    // Frees number 1, yet the next p below gets 3 and not 1.
    CObject::destroyTree(second);
    EXPECT_EQ(nullptr, root->findChild("p#1"));
    // p (number 0) is still there, so the counter moves on past 2.
    EXPECT_EQ("p#3", text8(plainLeaf(root, "p")->getAttr("name")));
    CObject::destroyTree(first);
    // Number 0 is free again and asked for.
    EXPECT_EQ("p", text8(plainLeaf(root, "p")->getAttr("name")));
}

TEST_F(CObjectTest, QueuedSettersRunNewestFirstWithTheLastStoredValue)
{
    // The first alpha puts its setter in the queue; the second replaces the stored value but does
    // not queue it again. The queue thus holds alpha, beta, gamma and runs backwards, and alpha,
    // last to run, sees 3.
    CObject* w = leaf(root, "w", {{"alpha", "1"}, {"beta", "2"}, {"alpha", "3"}, {"gamma", "4"}});
    const Log expected = {"w init", "w postInit", "w set gamma=4", "w set beta=2", "w set alpha=3", "w initChilds"};
    EXPECT_EQ(expected, objectLog());
    EXPECT_EQ(nullptr, w->pendingSetters);
    EXPECT_EQ(CObject::stateLoaded, w->state);
}

TEST_F(CObjectTest, UnregisteredAttributesHaveNoSetterButAreStored)
{
    CObject* w = leaf(root, "w", {{"free", "text"}});
    EXPECT_EQ("text", text8(w->getAttr("free")));
    EXPECT_EQ((Log{"w init", "w postInit", "w initChilds"}), objectLog());
}

TEST_F(CObjectTest, FailingSetterEndsTheQueueRun)
{
    // Built by hand because begin() expects postInit to succeed, and here it must fail.
    CObject* w = CTestWidget::create(&widgetClass);
    ASSERT_EQ(nullptr, root->linkChild(w, "test:widget", "w", nullptr));
    for (const char* attr : {"alpha", "fail", "gamma"})
        ASSERT_EQ(nullptr, w->setAttributeText(attr, "v", false));
    ASSERT_EQ(nullptr, w->init());
    objectLog().clear();

    const std::vector<std::string> lines = takeChain(w->postInit());
    // gamma ran, fail failed; alpha (queued before fail) did not run.
    EXPECT_EQ((Log{"w postInit", "w set gamma=v", "w set fail=v"}), objectLog());
    // The chain grows outwards: the message, the place that raised it, the registered handler,
    // then the lines CObject adds on the way up.
    ASSERT_EQ(5u, lines.size());
    EXPECT_EQ("Value 'v' refused.", lines[0]);
    EXPECT_EQ("Tests/Core/CTestWidget.cpp( 1 )", lines[1]);
    EXPECT_EQ(0u, lines[2].rfind("Tests/Core/CTestWidget( ", 0)) << lines[2];
    EXPECT_EQ(" )", lines[2].substr(lines[2].size() - 2));
    EXPECT_NE(std::string::npos, lines[3].find(" ) // w")) << lines[3];
    EXPECT_EQ(0u, lines[3].rfind("Sources/Core/CObject( ", 0)) << lines[3];
    // The failure stops postInit before it moves the state on, but the queue is emptied all the
    // same.
    EXPECT_EQ(CObject::stateInitialised, w->state);
    EXPECT_EQ(nullptr, w->pendingSetters);

    // The failing value stays stored; alpha keeps its queued mark and is not queued again.
    EXPECT_EQ("v", text8(w->getAttr("fail")));
    EXPECT_TRUE(w->attributes.findValue("alpha")->isQueued());
    ASSERT_EQ(nullptr, w->setAttributeText("alpha", "w", false));
    EXPECT_EQ(nullptr, w->pendingSetters);
}

TEST_F(CObjectTest, ApplyRunsTheSetterAtOnce)
{
    CObject* w = leaf(root, "w");
    objectLog().clear();
    // With true as the last argument the setter runs inside the call. Alpha below passes false, so
    // it is missing from the log until runPendingSetters.
    EXPECT_EQ(nullptr, w->setAttributeText("beta", "7", true));
    EXPECT_EQ(nullptr, w->setAttrDouble("gamma", 0.5, true));
    EXPECT_EQ(nullptr, w->setAttrInt("alpha", 3, false));
    EXPECT_EQ((Log{"w set beta=7", "w set gamma=0.5000"}), objectLog());
    ASSERT_EQ(nullptr, w->runPendingSetters());
    EXPECT_EQ("w set alpha=3", objectLog().back());
}

TEST_F(CObjectTest, RegistrationBeginsWithTheBaseClassCommand)
{
    // The widget class has this command too, because its registration calls CObject's first.
    for (CObjectClass* record : {&widgetClass, &plainClass, &CObject::staticClassRecord()}) {
        const CCommandRecord* command = record->findCommand("release-child-bridged");
        ASSERT_NE(nullptr, command);
        EXPECT_EQ(1, command->takesArgs);
        // A record fills one of its two handlers, and takesArgs tells which one to call.
        EXPECT_EQ(nullptr, command->handler);
        ASSERT_NE(nullptr, command->argsHandler);
    }
    EXPECT_EQ(1, plainClass.commands.count());
    EXPECT_EQ(0, plainClass.setters.count());
    // The inherited command and poke; the five setters are alpha, beta, fail, gamma and height.
    EXPECT_EQ(2, widgetClass.commands.count());
    EXPECT_EQ(5, widgetClass.setters.count());

    // Registering a name again replaces its record.
    CObjectClass record;
    CTestWidget::registerHandlers(&record);
    record.registerCommandWithArgs("poke", record.findCommand("release-child-bridged")->argsHandler);
    EXPECT_EQ(1, record.findCommand("poke")->takesArgs);
    // The new record replaces the old one whole: the earlier handler without arguments does not
    // linger beside the new one.
    EXPECT_EQ(nullptr, record.findCommand("poke")->handler);
}

TEST_F(CObjectTest, DerivedClassesInheritNamesAndReplaceOperations)
{
    CObjectClass gaugeClass;
    CTestGauge::registerHandlers(&gaugeClass);
    // Five from the base and delta. Overriding onSetAlpha adds no sixth name of its own.
    EXPECT_EQ(6, gaugeClass.setters.count());
    EXPECT_NE(nullptr, gaugeClass.findCommand("release-child-bridged"));
    EXPECT_NE(nullptr, gaugeClass.findCommand("poke"));

    CObject* gauge = CTestGauge::create(&gaugeClass);
    ASSERT_EQ(nullptr, root->linkChild(gauge, "test:gauge", "g", nullptr));
    objectLog().clear();
    // The base class's setter reaches the derived operation through the virtual call.
    EXPECT_EQ(nullptr, gauge->setAttributeText("alpha", "1", true));
    EXPECT_EQ(nullptr, gauge->setAttributeText("delta", "2", true));
    // Not overridden, so the base's operation runs and the log line lacks the word gauge.
    EXPECT_EQ(nullptr, gauge->setAttributeText("beta", "3", true));
    EXPECT_EQ((Log{"g gauge alpha=1", "g gauge delta=2", "g set beta=3"}), objectLog());
}

TEST_F(CObjectTest, GeneratedHandlersCallTheirOperation)
{
    CObject* plain = plainLeaf(root, "plain");
    CAttrMap args;
    args["sender"].setFromText("someone");
    // Calls the stored handler straight from the map, so the test covers the handler itself and
    // not the running of commands by name.
    EXPECT_EQ(nullptr, plain->commandMap->find("release-child-bridged")->value.argsHandler(plain, args));
    // An object whose class registers no names stores any attribute.
    EXPECT_EQ(nullptr, plain->setAttributeText("anything", "12", true));
    EXPECT_EQ(12, plain->getAttrInt("anything"));

    CObject* w = leaf(root, "w");
    objectLog().clear();
    EXPECT_EQ(nullptr, w->commandMap->find("poke")->value.handler(w));
    EXPECT_EQ((Log{"w poke"}), objectLog());
}

TEST_F(CObjectTest, LifeCycleOfATreeAndItsTeardown)
{
    CObject* a = begin(root, "a", {{"alpha", "1"}});
    CObject* b = begin(a, "b", {{"beta", "2"}});
    leaf(b, "d");
    finish(b);
    leaf(a, "c");
    finish(a);
    // An object's init, postInit and setters all run before its first child is made, and its
    // initChilds runs after its last child is finished. The parent's onAddChild comes before the
    // child's init, so a child is already linked and named when it initialises. Nothing is logged
    // for adding a, since root is a plain object.
    const Log built = {
        "a init",         "a postInit",       "a set alpha=1", "a onAddChild b", "a.b init",         "a.b postInit",
        "a.b set beta=2", "a.b onAddChild d", "a.b.d init",    "a.b.d postInit", "a.b.d initChilds", "a.b initChilds",
        "a onAddChild c", "a.c init",         "a.c postInit",  "a.c initChilds", "a initChilds",
    };
    EXPECT_EQ(built, objectLog());
    EXPECT_EQ(CObject::stateLoaded, a->state);

    objectLog().clear();
    CObject::destroyTree(a);
    // Each object gets uninit before its children go, and they go newest first, so c is gone
    // before b begins. A child is detached, then its parent gets onRemoveChild, and only then is
    // the child deleted, so the parent can still read its name.
    const Log teardown = {
        "a uninit",          "a.c uninit",   "a.c detach",
        "a onRemoveChild c", "a.c delete",   "a.b uninit",
        "a.b.d uninit",      "a.b.d detach", "a.b onRemoveChild d",
        "a.b.d delete",      "a.b detach",   "a onRemoveChild b",
        "a.b delete",        "a detach",     "a delete",
    };
    EXPECT_EQ(teardown, objectLog());
    EXPECT_EQ(0, root->children.count());
    EXPECT_EQ(nullptr, root->findChild("a"));
    // The name index must empty along with the child list, or a lookup could return a destroyed
    // object.
    EXPECT_TRUE(root->childIndex.isEmpty());
}

TEST_F(CObjectTest, RunTimeLifeCycleEndsInStateThree)
{
    CObject* w = CTestWidget::create(&widgetClass);
    ASSERT_EQ(nullptr, root->linkChild(w, "test:widget", "w", nullptr));
    CAttrMap runtime;
    runtime["alpha"].setFromText("from-runtime");
    // Must be set before init, which takes the values over and queues their setters; postInit then
    // runs them.
    w->runtimeAttributes = &runtime;
    ASSERT_EQ(nullptr, w->init());
    EXPECT_EQ(CObject::stateInitialised, w->state);
    EXPECT_EQ("from-runtime", text8(w->getAttr("alpha")));
    ASSERT_EQ(nullptr, w->postInit());
    EXPECT_EQ(CObject::statePostInit, w->state);
    ASSERT_EQ(nullptr, w->initChilds());
    // The last state reached without the description reader; stateLoaded is set separately, as
    // finish() does.
    EXPECT_EQ(CObject::stateReady, w->state);
    EXPECT_FALSE(w->readOnly);
    EXPECT_EQ((Log{"w init", "w postInit", "w set alpha=from-runtime", "w initChilds"}), objectLog());
    // The record is a local, while w lives until the teardown, so the pointer is cleared before
    // the record goes.
    w->runtimeAttributes = nullptr;
}

TEST_F(CObjectTest, DetachKeepsTheParentPointer)
{
    CObject* a = plainLeaf(root, "a");
    a->detach();
    EXPECT_EQ(root, a->parent);
    EXPECT_EQ(-1, root->children.indexOf(a));
    EXPECT_EQ(nullptr, root->findChild("a"));
    // Destroying the detached object asks the parent once more; nothing is found and nothing breaks.
    CObject::destroyTree(a);
    EXPECT_EQ(0, root->children.count());
}

TEST_F(CObjectTest, TemplateIsUnlinkedByItsName)
{
    CObject* tpl = plainLeaf(root, "tpl");
    tpl->content = new CObjectContent(CString("core:object"), nullptr, nullptr, 0, true);
    root->templates.findOrInsert("tpl")->value = tpl;
    CObject* other = plainLeaf(root, "other");
    root->templates.findOrInsert("other")->value = other; // not a template: no content
    // Taken out of the children, but its entry in templates stays, because only an object with
    // content is unlinked there.
    root->removeChild(other);
    EXPECT_NE(nullptr, root->templates.find("other"));
    root->removeChild(tpl);
    EXPECT_EQ(nullptr, root->templates.find("tpl"));
    // removeChild does not delete, so both objects are still the test's to destroy.
    CObject::destroyTree(tpl);
    CObject::destroyTree(other);
}

TEST_F(CObjectTest, RenamedChildIsStillReleasedFromTheIndex)
{
    CObject* a = plainLeaf(root, "a");
    CObject* b = plainLeaf(root, "b");
    // Something overwrote a's "name" with its sibling's: removing a must keep b's entry.
    ASSERT_EQ(nullptr, a->setAttributeText("name", "b", true));
    CObject::destroyTree(a);
    // The entry made under the old name must go as well, even though a no longer carries that
    // name.
    EXPECT_EQ(nullptr, root->findChild("a"));
    EXPECT_EQ(b, root->findChild("b"));
}

TEST_F(CObjectTest, WithoutASharedObjectInitChildsMakesObjectsReadOnly)
{
    CObject::setSharedObject(nullptr);
    CObject* lone = new CObject();
    lone->initAsRoot();
    lone->setNotifyServer(nullptr);
    ASSERT_EQ(nullptr, lone->initChilds());
    // Restored at once: read-only was decided during initChilds, and a shared object registered
    // later does not undo it.
    CObject::setSharedObject(shared);
    EXPECT_TRUE(lone->readOnly);

    // Writes to a read-only object report success and store nothing, so a caller cannot tell from
    // the result that the value was dropped.
    EXPECT_EQ(nullptr, lone->setAttributeText("a", "1", true));
    EXPECT_EQ(nullptr, lone->setAttrInt("b", 1, true));
    EXPECT_EQ(nullptr, lone->setAttrDouble("c", 1.0, true));
    CAttrMap record;
    record["d"].setInt(1);
    EXPECT_EQ(nullptr, lone->applyAttributes(record, true));
    EXPECT_TRUE(lone->attributes.isEmpty());

    CObject* child = CObject::create(&plainClass);
    // Adding a child is an error instead, and the child stays with the caller, who deletes it
    // below.
    const std::vector<std::string> lines = takeChain(lone->linkChild(child, "core:object", "c", nullptr));
    ASSERT_EQ(2u, lines.size());
    EXPECT_EQ("Error adding child to read-only object.", lines[0]);
    EXPECT_EQ(nullptr, child->parent);
    EXPECT_EQ(0, lone->children.count());
    delete child;
    CObject::destroyTree(lone);
}

TEST_F(CObjectTest, EmptyNameIsASuccessfulNoOp)
{
    CObject* w = leaf(root, "w");
    // The object already holds attributes such as its name, so "nothing stored" is measured
    // against this count and not against 0.
    const int before = w->attributes.count();
    EXPECT_EQ(nullptr, w->setAttributeText("", "1", true));
    EXPECT_EQ(nullptr, w->setAttrInt("", 1, true));
    CAttrValue v;
    v.setInt(1);
    EXPECT_EQ(nullptr, w->setAttributeValue("", v, true));
    EXPECT_EQ(before, w->attributes.count());
}

} // namespace
