// The reader of compiled object descriptions and the making of children: a description compiled
// by qordc read in place, numbering among siblings, the "" and "false" rule, templates and
// run-time creation with its class check, a description read from a file, and damaged
// descriptions refused with an error chain without reading past their bytes.
#include "CObjectTestFixture.h"
#include "DescriptionTestSupport.h"
#include "StreamTestFolder.h"

#include "Core/CDescriptionStrings.h"
#include "Core/CLogListener.h"
#include "Core/CObjectContent.h"
#include "Core/CResourceDirectory.h"

#include <memory>

namespace qor::test {
namespace {

// Loads compiled descriptions into fresh object trees and checks the objects, attributes,
// templates and error chains that come out. The fixture registers two creators and the embedded
// test resources by name, and loadFromResource then finds the bytes by that name. Damaged input is
// put together byte by byte with describe, registered as "Bad.xml", loaded or instantiated, and
// judged by the first line of its chain. Creators, resources and the log listener are shared
// beyond a single test, so they are put back or withdrawn, and trees are destroyed before the
// bytes that their templates may point into.
class CCapturingLog : public CLogListener {
public:
    void onLogLine(const CString& line) override { lines.push_back(text8(line)); }
    std::vector<std::string> lines;
};

// Each test starts with the creators and resources registered and with log lines going to
// capturedLog.
class CObjectDescriptionTest : public ObjectTreeTest {
protected:
    void SetUp() override
    {
        ObjectTreeTest::SetUp();
        // Creators must be known before a load, since a tag without one gets a plain CObject and a
        // log line instead of its own class.
        ASSERT_EQ(nullptr, CObject::registerCreator("core:object", CObject::create, &plainClass));
        ASSERT_EQ(nullptr, CObject::registerCreator("test:widget", CTestWidget::create, &widgetClass));
        for (int i = 0; i < qorCoreTestResourcesCount; ++i) {
            const EmbeddedResource& entry = qorCoreTestResources[i];
            // Each embedded entry starts with its length as a little-endian 32-bit number; the
            // description itself begins 4 bytes later, and only that part is registered.
            registerResource(CString(entry.name), entry.data + 4, static_cast<int32_t>(readLe32(entry.data)));
        }
        previousLog = logListener;
        logListener = &capturedLog;
    }

    void TearDown() override
    {
        // capturedLog dies with the fixture, so the pointer is put back first, before the base
        // class tears down.
        logListener = previousLog;
        ObjectTreeTest::TearDown();
        // Without this the next SetUp would fail, because registering a tag twice is refused.
        CObject::clearCreators();
    }

    // Loads bytes, held in a block of exactly their size, as the resource "Bad.xml" into a fresh
    // root; returns the chain's lines (empty on success) and destroys the root.
    std::vector<std::string> loadBytes(const std::vector<uint8_t>& bytes)
    {
        // The block has no spare bytes behind the description, so a read past its end leaves the
        // allocation, where a memory checker can notice it. A size of 0 is valid here too.
        std::unique_ptr<uint8_t[]> exact(new uint8_t[bytes.size()]);
        std::copy(bytes.begin(), bytes.end(), exact.get());
        registerResource("Bad.xml", exact.get(), static_cast<int32_t>(bytes.size()));
        CObject* target = makeRoot(0);
        const std::vector<std::string> lines = takeChain(target->loadFromResource("Bad.xml", true));
        CObject::destroyTree(target);
        // Withdraws the pointer before the block is freed on return. The root is already destroyed
        // by then, as its template bodies may point into the block.
        registerResource("Bad.xml", nullptr, 0);
        return lines;
    }

    CCapturingLog capturedLog;
    CLogListener* previousLog = nullptr;
};

// A chain of nested "core:object" children below the root node, levels in all (root included).
std::vector<uint8_t> nested(int levels)
{
    // Root prefix: tag text 0 and name text 0, two bytes each. For levels = 3 the result is this
    // prefix, two 9-byte open nodes and the 5-byte leaf, 27 bytes; for levels = 1 the loop adds
    // nothing.
    std::vector<uint8_t> nodes = {0, 0, 0, 0};
    for (int level = 1; level < levels; ++level) {
        const std::vector<uint8_t> open = {0, 0, 0, 1, 0, 1, 0, 2, 0}; // element, 1 child "core:object" "n"
        nodes.insert(nodes.end(), open.begin(), open.end());
    }
    // An element with 0 attributes and 0 children, which ends the innermost level.
    const std::vector<uint8_t> leafNode = {0, 0, 0, 0, 0};
    nodes.insert(nodes.end(), leafNode.begin(), leafNode.end());
    return describe({"", "core:object", "n"}, nodes);
}

TEST_F(CObjectDescriptionTest, ReadsTheCompiledFixtureInPlace)
{
    // With true the root goes through its own life cycle up to stateLoaded; with false only its
    // contents are read and it stays at stateReady.
    ASSERT_EQ(nullptr, root->loadFromResource("Objects.xml", true));
    EXPECT_EQ(CObject::stateLoaded, root->state);
    EXPECT_EQ("objects", text8(root->getAttr("title")));
    // "" and "false" never add an attribute that the object does not hold.
    EXPECT_EQ(nullptr, root->attributes.find("enabled"));
    EXPECT_EQ(nullptr, root->attributes.find("blank"));

    struct Expected {
        const char* path;
        const char* tag;
    };
    // Numbering: three children asked for as p become p, p#1 and p#2, while x#5 leaves the bare x
    // free and pushes the next x to x#6. Templates appear as children too, under the tag template.
    const Expected objects[] = {
        {"w", "test:widget"},     {"w.p", "core:object"}, {"w.p#1", "core:object"}, {"w.p#2", "core:object"},
        {"x#5", "core:object"},   {"x", "core:object"},   {"x#6", "core:object"},   {"a#7", "core:object"},
        {"odd", "unknown:thing"}, {"panel", "template"},  {"plain", "template"},
    };
    for (const Expected& e : objects) {
        SCOPED_TRACE(e.path);
        CObject* object = root->findObjectByPath(e.path);
        ASSERT_NE(nullptr, object);
        EXPECT_EQ(e.tag, text8(object->tag));
        // Path and full name agree because the root adds nothing to the full name.
        EXPECT_EQ(e.path, text8(object->fullName));
        EXPECT_EQ(CObject::stateLoaded, object->state);
    }
    EXPECT_EQ("a#7", text8(root->findObjectByPath("a#7")->getAttr("name"))) << "asked for as a#07";

    CObject* w = root->findChild("w");
    EXPECT_NE(nullptr, dynamic_cast<CTestWidget*>(w));
    EXPECT_EQ("1", text8(w->getAttr("alpha")));
    EXPECT_EQ("two", text8(w->getAttr("beta")));
    EXPECT_EQ(nullptr, w->attributes.find("gamma"));
    EXPECT_EQ(nullptr, w->attributes.find("height"));
    // The literal is split because a hex escape takes in every hex digit that follows, and e is
    // one. text8 gives one byte per character here.
    EXPECT_EQ("Gr\xFC\xDF"
              "e",
              text8(root->findChild("odd")->getAttr("note")));
    // A tag without a creator is not an error: the object is made and one line is logged. The
    // template children, whose tag has no creator here either, log nothing.
    EXPECT_EQ(std::vector<std::string>{"Creating CObject \"odd\" (tag \"unknown:thing\")"}, capturedLog.lines);

    // The widget's life cycle: setters queued with its attributes run in postInit, before its
    // children are made; its initChilds after theirs.
    const std::vector<std::string> widgetLog = {"w init",           "w postInit",     "w set beta=two",
                                                "w set alpha=1",    "w onAddChild p", "w onAddChild p#1",
                                                "w onAddChild p#2", "w initChilds"};
    EXPECT_EQ(widgetLog, objectLog());

    // Templates: their bodies stay in the resource's bytes.
    for (const char* name : {"panel", "plain"}) {
        SCOPED_TRACE(name);
        ASSERT_NE(nullptr, root->templates.find(name));
        const CObject* templ = root->templates.find(name)->value;
        ASSERT_NE(nullptr, templ->content);
        EXPECT_TRUE(templ->content->memoryBacked);
        // No copy is owned: bytes stays null and the body is reached through cursor, so the
        // resource must outlive the template.
        EXPECT_EQ(nullptr, templ->content->bytes);
    }
}

TEST_F(CObjectDescriptionTest, ContentNodeLayoutMatchesTheCompiledBytes)
{
    ASSERT_EQ(nullptr, root->loadFromResource("Objects.xml", true));
    const std::vector<uint8_t> bytes = fixtureBytes("Objects.xml");
    // The length of the string area stands at offset 4 and the area starts at offset 8, so the
    // nodes begin at 8 + area.
    const uint32_t area = readLe32(bytes.data() + 4);
    const uint8_t* prefix = bytes.data() + 8 + area;
    // One 32-bit read covers the two 16-bit indexes for tag and name.
    EXPECT_EQ(0u, readLe32(prefix)) << "root prefix: tag 0, name 0";
    EXPECT_EQ(0, prefix[4]) << "the root is an element node";
    EXPECT_EQ(3, readLe16(prefix + 5)) << "all three root attributes are written; the reader skips two";

    // The last child, template "plain", runs to the end: its content node is has-content 1, the
    // content tag, the length L, and L bytes that end the description.
    const CObjectContent* content = root->templates.find("plain")->value->content;
    ASSERT_NE(nullptr, content);
    // The body ends the description, so its start is the total size less byteCount. Going back
    // from there: 4 bytes of length, 2 of content tag and 1 of has-content, which gives the
    // offsets -4, -6 and -7 used below.
    const size_t bodyOffset = bytes.size() - static_cast<size_t>(content->byteCount);
    EXPECT_EQ(static_cast<uint32_t>(content->byteCount), readLe32(bytes.data() + bodyOffset - 4));
    EXPECT_EQ(1, bytes[bodyOffset - 7]) << "has-content";
    const uint16_t contentTag = readLe16(bytes.data() + bodyOffset - 6);
    EXPECT_EQ("core:object", text8(*content->strings->text(contentTag)));
    EXPECT_EQ("core:object", text8(content->tag));
    EXPECT_EQ(contentTag, readLe16(bytes.data() + bodyOffset)) << "nested prefix: the content tag";
    EXPECT_EQ(0, readLe16(bytes.data() + bodyOffset + 2)) << "nested prefix: name 0";
    // Compares contents, not addresses: bytes is a vector of its own, while cursor points into the
    // registered resource.
    EXPECT_EQ(0, memcmp(bytes.data() + bodyOffset, content->cursor, content->byteCount));
}

TEST_F(CObjectDescriptionTest, EmptyOrFalseTextsOnlyChangeAttributesAlreadyHeld)
{
    // Both attributes are held before the load, which is what lets the "false" and "" of the
    // description take effect.
    ASSERT_EQ(nullptr, root->setAttributeText("enabled", "true", true));
    ASSERT_EQ(nullptr, root->setAttributeText("blank", "something", true));
    ASSERT_EQ(nullptr, root->loadFromResource("Objects.xml", false));
    EXPECT_EQ(CObject::stateReady, root->state) << "the root's own life cycle did not run";
    EXPECT_EQ("false", text8(root->getAttr("enabled")));
    // An empty text empties a held attribute but does not remove it.
    ASSERT_NE(nullptr, root->attributes.find("blank"));
    EXPECT_TRUE(root->attributes.find("blank")->value.isEmpty());
}

TEST_F(CObjectDescriptionTest, CreateChildFromATemplateAppliesArgumentsTemplateAndRuntimeInOrder)
{
    ASSERT_EQ(nullptr, root->loadFromResource("Objects.xml", true));
    CAttrMap arguments;
    // alpha is given here and by the template as well; that it ends as from-template shows that
    // the arguments go in first. extra comes only from the arguments and survives.
    arguments["alpha"].setFromText(CString("from-arguments"));
    arguments["extra"].setFromText(CString("e"));
    CAttrMap runtime;
    runtime["gamma"].setFromText(CString("from-runtime"));
    CObject* made = nullptr;
    // The template belongs to root but is asked for on w, so the search climbs through the
    // ancestors.
    ASSERT_EQ(nullptr, root->findChild("w")->createChild(made, "panel", "made", true, &runtime, &arguments));
    ASSERT_NE(nullptr, made);
    EXPECT_NE(nullptr, dynamic_cast<CTestWidget*>(made)) << "made by the content's tag";
    EXPECT_EQ("test:widget", text8(made->tag));
    EXPECT_EQ("w.made", text8(made->fullName));
    EXPECT_EQ(root->templates.find("panel")->value, made->templateObject);
    // The object keeps the address of the caller's map, not a copy, so the map must live for as
    // long as the object uses it.
    EXPECT_EQ(&runtime, made->runtimeAttributes);
    // createChild stops at stateReady, unlike the children read from a description, which reach
    // stateLoaded.
    EXPECT_EQ(CObject::stateReady, made->state);
    EXPECT_EQ("from-template", text8(made->getAttr("alpha")));
    EXPECT_EQ("objects", text8(made->getAttr("beta"))) << "references resolved against ancestors";
    EXPECT_EQ("from-runtime", text8(made->getAttr("gamma")));
    EXPECT_EQ("e", text8(made->getAttr("extra")));
    EXPECT_EQ("v", text8(made->findChild("inner")->getAttr("value")));

    // A template inside a template body is cut from the same bytes and usable from below it.
    CObject* cell = nullptr;
    ASSERT_EQ(nullptr, made->findChild("inner")->createChild(cell, "cell", "c", true, nullptr, nullptr));
    EXPECT_EQ("cell", text8(cell->getAttr("kind")));
    EXPECT_TRUE(made->findChild("cell")->content->memoryBacked);
    // The template cell belongs to made, whose body contains it. The search goes upwards, so cell
    // finds it and root does not.
    EXPECT_FALSE(root->hasTemplate("cell"));
    EXPECT_TRUE(cell->hasTemplate("cell"));
}

TEST_F(CObjectDescriptionTest, CreateChildRefusesMissingTemplatesAndObjectsOfAnotherClass)
{
    ASSERT_EQ(nullptr, root->loadFromResource("Objects.xml", true));
    CObject* plainMade = nullptr;
    std::vector<std::string> lines = takeChain(root->createChild(plainMade, "nothing", "n", true, nullptr, nullptr));
    ASSERT_EQ(2u, lines.size());
    EXPECT_EQ("Run-time template 'nothing' does not exist.", lines[0]);
    // The lookup fails before any child is linked.
    EXPECT_EQ(nullptr, root->findChild("n"));

    // The type of this pointer decides which class createChild accepts. The body of plain is a
    // core:object, so it does not pass as a CTestWidget.
    CTestWidget* widget = nullptr;
    lines = takeChain(root->createChild(widget, "plain", "p", true, nullptr, nullptr));
    ASSERT_EQ(2u, lines.size());
    EXPECT_EQ("Object of invalid class created (child tag 'plain', child name 'p').", lines[0]);
    EXPECT_EQ(nullptr, widget);
    EXPECT_EQ(nullptr, root->findChild("p")) << "the refused object is destroyed";

    // The name p is given again, which works because the refused object no longer holds it.
    ASSERT_EQ(nullptr, root->createChild(widget, "panel", "p", true, nullptr, nullptr));
    EXPECT_NE(nullptr, widget);
    // Without a template the registry makes it; requireTemplate off.
    ASSERT_EQ(nullptr, root->createChild(widget, "test:widget", "q", false, nullptr, nullptr));
    EXPECT_EQ(nullptr, widget->templateObject);
}

TEST_F(CObjectDescriptionTest, TemplatesOfTheSharedTreeServeEveryTree)
{
    ASSERT_EQ(nullptr, shared->loadFromResource("Objects.xml", false));
    // Nothing was loaded into root itself, so the template can only come from the shared tree.
    EXPECT_TRUE(root->hasTemplate("plain"));
    CObject* made = nullptr;
    ASSERT_EQ(nullptr, root->createChild(made, "plain", "from-shared", true, nullptr, nullptr));
    EXPECT_EQ("plain", text8(made->getAttr("kind")));
    // Only the template is shared; the new object is linked into the tree that asked for it.
    EXPECT_EQ(root, made->parent);
}

TEST_F(CObjectDescriptionTest, ADescriptionReadFromAFileCopiesItsTemplateBodies)
{
    streamtest::TestFolder folder("description");
    const std::vector<uint8_t> bytes = fixtureBytes("Objects.xml");
    folder.put("Objects.bin", std::string(bytes.begin(), bytes.end()));
    // A file path takes the place of a resource name here.
    ASSERT_EQ(nullptr, root->loadFromResource(folder.path("Objects.bin"), true));
    const CObjectContent* content = root->templates.find("panel")->value->content;
    EXPECT_FALSE(content->memoryBacked);
    // The content owns a copy and the cursor stands at its start. Bytes read from a file are not
    // backed by a lasting resource, so pointing into them as above would not do.
    EXPECT_EQ(content->bytes, content->cursor);
    EXPECT_FALSE(content->strings->memoryBacked);

    CObject* made = nullptr;
    ASSERT_EQ(nullptr, root->createChild(made, "panel", "made", true, nullptr, nullptr));
    CObject* cell = nullptr;
    ASSERT_EQ(nullptr, made->createChild(cell, "cell", "c", true, nullptr, nullptr));
    EXPECT_EQ("cell", text8(cell->getAttr("kind")));
    // A template nested in a copied body is owned by copy as well.
    EXPECT_FALSE(made->findChild("cell")->content->memoryBacked);
}

TEST_F(CObjectDescriptionTest, EveryTruncationOfTheFixtureIsRefused)
{
    const std::vector<uint8_t> bytes = fixtureBytes("Objects.xml");
    ASSERT_FALSE(bytes.empty());
    // The full bytes must load first, so that each refusal below is due to the cut alone.
    EXPECT_TRUE(loadBytes(bytes).empty());
    // Runs from the empty description up to one that lacks just its last byte; each size gets a
    // fresh root and a block of its own.
    for (size_t size = 0; size < bytes.size(); ++size) {
        const std::vector<std::string> lines = loadBytes(std::vector<uint8_t>(bytes.begin(), bytes.begin() + size));
        ASSERT_FALSE(lines.empty()) << "a description cut to " << size << " bytes was accepted";
    }
}

TEST_F(CObjectDescriptionTest, DamagedNodesAreRefusedWithTheirNumbers)
{
    // Texts: 0 "", 1 "core:object", 2 "n", 3 "template".
    const std::vector<std::string> texts = {"", "core:object", "n", "template"};
    struct Case {
        const char* what;
        std::vector<uint8_t> nodes;
        const char* message;
    };
    // After the 4-byte root prefix comes the node: a kind byte, the attribute count, name and
    // value pairs, the child count, then tag and name before each child's node. The pool holds 4
    // texts, so index 3 is the last valid one and 4 is already refused. A length of 0, 0, 0, 0x80
    // is 2147483648, one more than int32 can hold, which would turn negative if read as signed.
    const Case cases[] = {
        {"no root prefix", {}, "ends inside a node"},
        {"prefix without a node", {0, 0, 0, 0}, "ends inside a node"},
        {"attributes missing", {0, 0, 0, 0, 0, 5, 0}, "ends inside a node"},
        {"attribute name past the pool",
         {0, 0, 0, 0, 0, 1, 0, 4, 0, 0, 0, 0, 0},
         "refers to text 4, but its string pool holds 4 texts"},
        {"attribute value past the pool", {0, 0, 0, 0, 0, 1, 0, 2, 0, 0xFF, 0xFF, 0, 0}, "refers to text 65535"},
        {"children missing", {0, 0, 0, 0, 0, 0, 0, 2, 0, 1, 0, 2, 0, 0, 0, 0, 0, 0}, "ends inside a node"},
        {"child tag past the pool", {0, 0, 0, 0, 0, 0, 0, 1, 0, 9, 0, 2, 0, 0, 0, 0, 0, 0}, "refers to text 9"},
        {"content length past the end",
         {0, 0, 0, 0, 0, 0, 0, 1, 0, 3, 0, 2, 0, 1, 1, 0, 100, 0, 0, 0, 1, 0, 0, 0, 0},
         "A template body of 100 bytes runs past the end of the object description (5 bytes left)."},
        {"content length beyond int32",
         {0, 0, 0, 0, 0, 0, 0, 1, 0, 3, 0, 2, 0, 1, 1, 0, 0, 0, 0, 0x80},
         "2147483648 bytes"},
        {"content tag past the pool", {0, 0, 0, 0, 0, 0, 0, 1, 0, 3, 0, 2, 0, 1, 7, 0, 0, 0, 0, 0}, "refers to text 7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<std::string> lines = loadBytes(describe(texts, c.nodes));
        ASSERT_FALSE(lines.empty());
        // The innermost message comes first in the chain and must carry the number found in the
        // bytes, not just say that something is wrong.
        EXPECT_NE(std::string::npos, lines[0].find(c.message)) << lines[0];
        EXPECT_EQ(0u, lines.back().find("Sources/Core/CObject( "));
    }
}

TEST_F(CObjectDescriptionTest, NestingIsBoundedAtTheCompilersDepth)
{
    // The limit itself is still accepted: 64 levels load and 65 are refused, the root counting as
    // the first.
    EXPECT_TRUE(loadBytes(nested(CObject::kMaxDescriptionDepth)).empty());
    const std::vector<std::string> lines = loadBytes(nested(CObject::kMaxDescriptionDepth + 1));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ("Objects nest deeper than 64 levels in the object description.", lines[0]);
}

TEST_F(CObjectDescriptionTest, ADamagedTemplateBodyFailsWhenItIsInstantiated)
{
    // The template's length fits the bytes, but the body inside it is cut short, names a text
    // that is not there, or has a template as its root node (an object made from it becomes a
    // template of the same body in postInit and reads it again, for ever unless bounded; qordc
    // never writes this). The load succeeds (bodies are read later) and creation fails.
    struct Case {
        const char* what;
        std::vector<uint8_t> body;
        const char* message;
    };
    // The first body announces 2 attributes but ends after the first one's name. The second has
    // only 3 of the 4 prefix bytes. The third names value text 8 in a pool of 4 texts.
    const Case cases[] = {
        {"body cut inside its attributes", {1, 0, 0, 0, 0, 2, 0, 2, 0}, "ends inside a node"},
        {"body without its node", {1, 0, 0}, "ends inside a node"},
        {"body attribute past the pool", {1, 0, 0, 0, 0, 1, 0, 2, 0, 8, 0, 0, 0}, "refers to text 8"},
        {"body whose root is a template",
         {1, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0},
         "Objects made from templates nest deeper than 64 levels."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A root with one child, tag text 3 (template) and name text 2 (n), then has-content 1 and
        // content tag 1. The true length of the body and the body itself follow, so the outer
        // description is sound.
        std::vector<uint8_t> nodes = {0, 0, 0, 0, 0, 0, 0, 1, 0, 3, 0, 2, 0, 1, 1, 0};
        putLe32(nodes, static_cast<uint32_t>(c.body.size()));
        nodes.insert(nodes.end(), c.body.begin(), c.body.end());
        const std::vector<uint8_t> bytes = describe({"", "core:object", "n", "template"}, nodes);
        std::unique_ptr<uint8_t[]> exact(new uint8_t[bytes.size()]);
        std::copy(bytes.begin(), bytes.end(), exact.get());
        registerResource("Bad.xml", exact.get(), static_cast<int32_t>(bytes.size()));
        CObject* tree = makeRoot(0);
        // Must succeed: at this stage only the length of the body is checked against the bytes.
        ASSERT_EQ(nullptr, tree->loadFromResource("Bad.xml", true));
        CObject* made = nullptr;
        const std::vector<std::string> lines = takeChain(tree->createChild(made, "n", "m", true, nullptr, nullptr));
        ASSERT_FALSE(lines.empty());
        EXPECT_NE(std::string::npos, lines[0].find(c.message)) << lines[0];
        // An object of the wrong class is destroyed on refusal, but one that fails while its body
        // is read is handed back and stays in the tree, to be destroyed with it.
        EXPECT_EQ(made, tree->findChild("m")) << "the failed child stays linked";
        // The template's content points into exact, so the tree goes first, then the registration,
        // and the block is freed at the end of the round.
        CObject::destroyTree(tree);
        registerResource("Bad.xml", nullptr, 0);
    }
}

TEST_F(CObjectDescriptionTest, NamesAmongSiblingsAndTagsOfNoClass)
{
    struct Case {
        std::vector<const char*> asked;
        std::vector<const char*> named;
    };
    // In the second row the explicit 5 does not block the bare x, and the third child gets 6, one
    // above the highest number, not 1. In the third row the number 0 is the same as no number.
    const Case cases[] = {
        {{"p", "p", "p"}, {"p", "p#1", "p#2"}},
        {{"x#5", "x", "x"}, {"x#5", "x", "x#6"}},
        {{"x#0"}, {"x"}},
    };
    for (const Case& c : cases) {
        // A new parent for each row, so that numbers given in one row do not affect the next.
        CObject* parent = plainLeaf(root, "parent");
        std::vector<std::string> named;
        for (const char* name : c.asked) {
            CObject* child = nullptr;
            ASSERT_EQ(nullptr, parent->addChild(child, "core:object", name, false));
            named.push_back(text8(child->getAttr("name")));
        }
        EXPECT_EQ(std::vector<std::string>(c.named.begin(), c.named.end()), named);
        CObject::destroyTree(parent);
    }

    capturedLog.lines.clear();
    CObject* parent = plainLeaf(root, "parent");
    CObject* child = nullptr;
    // All three tags lack a creator, but only no:class is logged; template and content are
    // accepted silently.
    for (const char* tag : {"no:class", "template", "content"})
        ASSERT_EQ(nullptr, parent->addChild(child, tag, "t", false));
    // The log line ends with the parent's full name; for a child directly under the root, whose
    // name is empty, that ending is left out.
    EXPECT_EQ(std::vector<std::string>{"Creating CObject \"t\" (tag \"no:class\") // parent"}, capturedLog.lines);
    // child holds the last object made, the one with the tag content, and it is a plain CObject.
    EXPECT_EQ(&CObject::staticClassRecord(), child->classRecord);
}

TEST_F(CObjectDescriptionTest, ACreatorRegisteredTwiceIsRefused)
{
    // A different class is offered for a tag taken in SetUp, so the object made below shows which
    // registration is in force.
    const std::vector<std::string> lines =
        takeChain(CObject::registerCreator("core:object", CTestWidget::create, &widgetClass));
    ASSERT_EQ(2u, lines.size());
    EXPECT_EQ("Creator for 'core:object' has already been registered.", lines[0]);
    CObject* child = nullptr;
    ASSERT_EQ(nullptr, root->addChild(child, "core:object", "c", false));
    EXPECT_EQ(nullptr, dynamic_cast<CTestWidget*>(child)) << "the first registration stays";
}

} // namespace
} // namespace qor::test
