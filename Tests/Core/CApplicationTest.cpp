// The application object: the class registry built from a factory table, the resource directory
// built from a table of embedded resources, the shared tree read from "SharedData.xml", and the
// roots of instance and editor trees.
#include "CObjectTestFixture.h"
#include "DescriptionTestSupport.h"

#include "Core/CApplication.h"
#include "Core/CLogListener.h"
#include "Core/CNotifyServer.h"
#include "Core/CResourceDirectory.h"
#include "Core/EmbeddedResource.h"

#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace qor::test {
namespace {

// Names of the registration functions that ran, in run order. The factory tables take plain
// functions, which cannot reach a fixture member, so the list is static and SetUp empties it for
// each test.
std::vector<std::string>& registrations()
{
    static std::vector<std::string> calls;
    return calls;
}

// Notes its name, then fills the record as CObject does. The note is what lets tests see when, and
// how often, a registration ran.
void registerFirst(CObjectClass* record)
{
    registrations().push_back("first");
    CObject::registerHandlers(record);
}

void registerWidget(CObjectClass* record)
{
    registrations().push_back("widget");
    CTestWidget::registerHandlers(record);
}

// Fills the record exactly like registerFirst and differs only in the name it notes, so a test can
// tell which of two "core:object" rows was run.
void registerSecond(CObjectClass* record)
{
    registrations().push_back("second");
    CObject::registerHandlers(record);
}

void registerLater(CObjectClass* record)
{
    registrations().push_back("later");
    CObject::registerHandlers(record);
}

const CFactoryEntry kTable[] = {
    QOR_FACTORY_ROW("core:object", &CObject::create, &registerFirst),
    QOR_FACTORY_ROW("test:widget", &CTestWidget::create, &registerWidget),
    QOR_FACTORY_END,
};

// The third row repeats the tag of the first. The fourth has a tag of its own, so looking it up
// shows whether rows after the failing one were entered.
const CFactoryEntry kTableWithTwiceATag[] = {
    QOR_FACTORY_ROW("core:object", &CObject::create, &registerFirst),
    QOR_FACTORY_ROW("test:widget", &CTestWidget::create, &registerWidget),
    QOR_FACTORY_ROW("core:object", &CObject::create, &registerSecond),
    QOR_FACTORY_ROW("test:later", &CObject::create, &registerLater),
    QOR_FACTORY_END,
};

// Resources in the table's layout: an int32 little-endian byte count, then the bytes.
alignas(8) const unsigned char kThreeBytes[] = {3, 0, 0, 0, 'o', 'n', 'e'};
alignas(8) const unsigned char kTwoBytes[] = {2, 0, 0, 0, 't', 'w'};
// The count of 8 matches the bytes that follow, so the resource itself can be found and the
// failure comes from reading its content as a description.
alignas(8) const unsigned char kNoDescription[] = {8, 0, 0, 0, 0xff, 0xff, 0xff, 0x7f, 1, 2, 3, 4};

// Searches the core test resources by exact name and gives the data with its leading byte count,
// the form an EmbeddedResource row takes. An unknown name gives null.
const unsigned char* fixtureData(const char* name)
{
    for (int i = 0; i < qorCoreTestResourcesCount; ++i) {
        if (std::strcmp(qorCoreTestResources[i].name, name) == 0)
            return qorCoreTestResources[i].data;
    }
    return nullptr;
}

// Puts itself in the global logListener for its lifetime and restores the one before it. Instances
// must therefore end in reverse order of their creation. Lines are not passed on, so an outer
// instance misses what is logged while an inner one lives.
class CCapturingLog : public CLogListener {
public:
    CCapturingLog() : previous(logListener) { logListener = this; }
    ~CCapturingLog() override { logListener = previous; }
    void onLogLine(const CString& line) override { lines.push_back(text8(line)); }
    bool has(const std::string& line) const
    {
        for (const std::string& l : lines) {
            if (l == line)
                return true;
        }
        return false;
    }
    std::vector<std::string> lines;
    CLogListener* previous;
};

// Searching backwards from position 0 can only match at the start, so this is a prefix test.
bool startsWith(const std::string& text, const char* prefix)
{
    return text.rfind(prefix, 0) == 0;
}

// The registry, the resource directory and the shared object are process-wide, so each test has to
// start without them and give them back at its end.
class CApplicationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A shared object left by an earlier test would make initSharedObject refuse. A fatal
        // failure here keeps the test body from running.
        ASSERT_EQ(nullptr, CObject::sharedObject());
        registrations().clear();
        objectLog().clear();
    }
    void TearDown() override { CApplication::releaseProcessState(); }

    // init on a fresh application object, which is finalised afterwards.
    [[nodiscard]] CErrorTrace* startUp(const CFactoryEntry* table, const EmbeddedResource* resources)
    {
        // What init built outlives the application object: the tests query the registry, the
        // resources and the shared tree after finalize has been called. The caller has to take the
        // returned chain.
        CApplication* application = new CApplication();
        CErrorTrace* chain = application->init(table, resources);
        application->finalize();
        return chain;
    }

    // As a fixture member it is installed before SetUp and removed after TearDown, so it also
    // covers the release of the process state.
    CCapturingLog log;
};

TEST_F(CApplicationTest, BuildsTheRegistryTheResourcesAndTheSharedTree)
{
    // The ordinary objects description is served under the name "SharedData.xml", since init picks
    // the shared description by its resource name.
    const unsigned char* objects = fixtureData("Objects.xml");
    ASSERT_NE(nullptr, objects);
    const EmbeddedResource resources[] = {
        {kThreeBytes, "One.bin"},
        {objects, "SharedData.xml"},
        {nullptr, ""},
    };
    ASSERT_EQ(nullptr, startUp(kTable, resources));

    // This has to be the very first line logged, while the finalizing line may stand anywhere.
    EXPECT_EQ("Initializing application...", log.lines.front());
    EXPECT_TRUE(log.has("Finalizing application..."));
    // A class is registered at the first lookup of its tag: the shared tree made a widget first.
    EXPECT_EQ((std::vector<std::string>{"widget", "first"}), registrations());
    EXPECT_EQ(2, CApplication::classRecordCount());

    // Each tag has its own class record, filled by its registration function.
    CCreateFunction create = nullptr;
    CObjectClass* widgetRecord = nullptr;
    CObjectClass* plainRecord = nullptr;
    ASSERT_TRUE(CObject::findCreator("test:widget", create, widgetRecord));
    EXPECT_EQ(&CTestWidget::create, create);
    // "alpha" is a setter that CTestWidget registers and CObject does not. Finding it in one
    // record and missing it in the other shows that the two are not mixed.
    EXPECT_NE(nullptr, widgetRecord->findSetter("alpha"));
    ASSERT_TRUE(CObject::findCreator("core:object", create, plainRecord));
    EXPECT_NE(widgetRecord, plainRecord);
    EXPECT_EQ(nullptr, plainRecord->findSetter("alpha"));

    // CObject's own record knows "release-child-bridged", with arguments.
    const CCommandRecord* release = CObject::staticClassRecord().findCommand("release-child-bridged");
    ASSERT_NE(nullptr, release);
    EXPECT_TRUE(release->takesArgs);
    EXPECT_NE(nullptr, release->argsHandler);

    const void* data = nullptr;
    int32_t size = 0;
    ASSERT_TRUE(findResource("One.bin", data, size));
    // The directory serves the table's own bytes without copying them: the pointer is the array's
    // start plus the four bytes of the count.
    EXPECT_EQ(kThreeBytes + 4, data);
    EXPECT_EQ(3, size);

    // The shared tree was read from the description, made by the registered classes, with no
    // notify server.
    CObject* shared = CObject::sharedObject();
    ASSERT_NE(nullptr, shared);
    EXPECT_EQ(nullptr, shared->notifyServer);
    EXPECT_TRUE(shared->getAttr("title").equals("objects"));
    CObject* widget = shared->findObjectByPath("shared::w");
    ASSERT_NE(nullptr, widget);
    EXPECT_EQ(widgetRecord, widget->classRecord);
    // Without a notify server there is no listener id to take, so it stays at -1. Compare the
    // widget of an instance tree below, whose id is above 0.
    EXPECT_EQ(-1, widget->listenerId);
    EXPECT_EQ(CObject::stateLoaded, widget->state);
    EXPECT_FALSE(widget->readOnly);
}

// Rows one and two are entered without running their functions. Row three runs registerSecond,
// finds its tag taken and ends init, so row four, the resources and the shared tree are not
// reached.
TEST_F(CApplicationTest, ATagThatStandsTwiceFailsAfterItsSecondRegistrationRan)
{
    const EmbeddedResource resources[] = {
        {kThreeBytes, "One.bin"},
        {nullptr, ""},
    };
    // The chain reads from the inside out: the message first, then one location for each place
    // that passed the error on.
    const std::vector<std::string> lines = takeChain(startUp(kTableWithTwiceATag, resources));
    ASSERT_EQ(3u, lines.size());
    EXPECT_EQ("Creator for 'core:object' has already been registered.", lines[0]);
    EXPECT_TRUE(startsWith(lines[1], "Sources/Core/CObject( ")) << lines[1];
    EXPECT_TRUE(startsWith(lines[2], "Sources/Core/CApplication( ")) << lines[2];

    // The rows before it wait for their first lookup; the failing row's registration has run.
    EXPECT_EQ((std::vector<std::string>{"second"}), registrations());
    // The first registration of the tag stands; nothing after the failing row was entered.
    CCreateFunction create = nullptr;
    CObjectClass* record = nullptr;
    // A first lookup runs the waiting registration, which would add "first" to the list. The check
    // of registrations() therefore has to come before this.
    EXPECT_TRUE(CObject::findCreator("core:object", create, record));
    EXPECT_FALSE(CObject::findCreator("test:later", create, record));
    const void* data = nullptr;
    int32_t size = 0;
    EXPECT_FALSE(findResource("One.bin", data, size));
    EXPECT_EQ(nullptr, CObject::sharedObject());
}

// Start-up leaves every class's registration to the first lookup of its tag, which runs it once,
// also when several threads ask at the same moment.
TEST_F(CApplicationTest, AClassIsRegisteredOnceAtTheFirstLookupOfItsTag)
{
    const EmbeddedResource resources[] = {
        {kThreeBytes, "One.bin"},
        {nullptr, ""},
    };
    ASSERT_EQ(nullptr, startUp(kTable, resources)); // no shared description: nothing is made
    // The count follows the rows of the table, not the registrations that ran: two records exist
    // while the list is still empty.
    EXPECT_EQ(2, CApplication::classRecordCount());
    EXPECT_TRUE(registrations().empty());

    CCreateFunction create = nullptr;
    CObjectClass* widgetRecord = nullptr;
    ASSERT_TRUE(CObject::findCreator("test:widget", create, widgetRecord));
    EXPECT_EQ((std::vector<std::string>{"widget"}), registrations());
    EXPECT_FALSE(widgetRecord->registrationPending());
    EXPECT_NE(nullptr, widgetRecord->findSetter("alpha"));
    CObjectClass* again = nullptr;
    ASSERT_TRUE(CObject::findCreator("test:widget", create, again));
    EXPECT_EQ(widgetRecord, again);
    EXPECT_EQ((std::vector<std::string>{"widget"}), registrations());

    // Sized before the threads start and not resized later, so the reference each thread holds to
    // its slot stays valid. Each thread writes only its own slot, which needs no lock.
    std::vector<CObjectClass*> seen(8, nullptr);
    std::vector<std::thread> threads;
    for (CObjectClass*& record : seen) {
        threads.emplace_back([&record] {
            CCreateFunction made = nullptr;
            CObject::findCreator("core:object", made, record);
        });
    }
    // All threads must have ended before the slots and the unlocked registrations list are read.
    for (std::thread& thread : threads)
        thread.join();
    // Eight lookups add a single "first", whichever thread came first.
    EXPECT_EQ((std::vector<std::string>{"widget", "first"}), registrations());
    for (CObjectClass* record : seen) {
        ASSERT_EQ(seen.front(), record);
        EXPECT_NE(nullptr, record->findCommand("release-child-bridged")) << "filled before it was handed out";
    }
}

TEST_F(CApplicationTest, TwoResourcesOfOneNameServeTheLaterOne)
{
    const EmbeddedResource resources[] = {
        {kThreeBytes, "Twice.bin"},
        {kTwoBytes, "Twice.bin"},
        {nullptr, ""},
    };
    ASSERT_EQ(nullptr, startUp(kTable, resources));
    const void* data = nullptr;
    int32_t size = 0;
    ASSERT_TRUE(findResource("Twice.bin", data, size));
    EXPECT_EQ(kTwoBytes + 4, data);
    EXPECT_EQ(2, size);
}

// Whether "SharedData.xml" is damaged or missing, start-up succeeds with a registered shared
// object (the failure goes to the debug log) and trees can be made afterwards.
TEST_F(CApplicationTest, AFailingSharedDescriptionStillStartsUp)
{
    const EmbeddedResource damaged[] = {
        {kNoDescription, "SharedData.xml"},
        {nullptr, ""},
    };
    // The second case passes no resource table at all, which init accepts.
    const EmbeddedResource* cases[] = {damaged, nullptr};
    for (const EmbeddedResource* resources : cases) {
        SCOPED_TRACE(resources ? "damaged" : "missing");
        // Takes over from the fixture's log for this round only, so lines of the damaged case
        // cannot satisfy the check for the missing one.
        CCapturingLog failures;
        ASSERT_EQ(nullptr, startUp(kTable, resources));
        ASSERT_NE(nullptr, CObject::sharedObject());
        // The reader's chain was logged: some line names where the shared tree was made.
        bool logged = false;
        for (const std::string& line : failures.lines)
            logged = logged || startsWith(line, "Sources/Core/CApplication( ");
        EXPECT_TRUE(logged);

        CObject* first = nullptr;
        CObject* second = nullptr;
        // The empty name asks for a root without a description, so no resource is needed.
        ASSERT_EQ(nullptr, CApplication::initRootObject(first, CString()));
        ASSERT_EQ(nullptr, CApplication::initRootObject(second, CString()));
        for (CObject* root : {first, second}) {
            EXPECT_EQ(CObject::stateReady, root->state);
            // Ids are counted per notify server, so both roots have id 0. It is the server ids,
            // compared below, that tell the trees apart.
            EXPECT_EQ(0, root->listenerId);
            EXPECT_EQ(root, root->root);
            ASSERT_NE(nullptr, root->notifyServer);
            EXPECT_FALSE(root->readOnly);
        }
        EXPECT_NE(first->getNotifyServerId(), second->getNotifyServerId());
        CObject::destroyTree(first);
        CObject::destroyTree(second);
        // TearDown runs once per test, not per round. Without this the second case would start
        // with the shared object and registry of the first.
        CApplication::releaseProcessState();
    }
}

TEST_F(CApplicationTest, RootsAreRefusedBeforeTheSharedTreeExists)
{
    // A marker that is neither null nor a real object and is not dereferenced. If it is unchanged
    // after the failure, the out parameter was not written, not even with null.
    CObject* untouched = reinterpret_cast<CObject*>(0x10);
    const std::vector<std::string> lines = takeChain(CApplication::initRootObject(untouched, CString()));
    ASSERT_EQ(2u, lines.size());
    EXPECT_EQ("No shared object created.", lines[0]);
    EXPECT_TRUE(startsWith(lines[1], "Sources/Core/CApplication( ")) << lines[1];
    EXPECT_EQ(reinterpret_cast<CObject*>(0x10), untouched);
}

TEST_F(CApplicationTest, ASecondSharedTreeIsRefused)
{
    // Made directly, without init, a table or a description, so the refusal below depends only on
    // the shared object being there.
    ASSERT_EQ(nullptr, CApplication::initSharedObject(CString()));
    CObject* shared = CObject::sharedObject();
    ASSERT_NE(nullptr, shared);
    EXPECT_EQ(CObject::stateReady, shared->state);
    EXPECT_EQ(-1, shared->listenerId);

    const std::vector<std::string> lines = takeChain(CApplication::initSharedObject(CString()));
    ASSERT_EQ(2u, lines.size());
    EXPECT_EQ("Shared object already exists.", lines[0]);
    EXPECT_EQ(shared, CObject::sharedObject());
}

TEST_F(CApplicationTest, ARootWhoseDescriptionFailsIsDestroyedAndNotHandedOut)
{
    const EmbeddedResource resources[] = {
        {kNoDescription, "Broken.xml"},
        {fixtureData("Objects.xml"), "Objects.xml"},
        {nullptr, ""},
    };
    // There is no "SharedData.xml" in this table, yet start-up leaves a shared object, which
    // initRootObject requires.
    ASSERT_EQ(nullptr, startUp(kTable, resources));

    CObject* untouched = reinterpret_cast<CObject*>(0x10);
    const std::vector<std::string> lines = takeChain(CApplication::initRootObject(untouched, CString("Broken.xml")));
    ASSERT_FALSE(lines.empty());
    // The reader adds lines of its own, so their number is left open. The last one is the
    // outermost place, where the root was being made.
    EXPECT_TRUE(startsWith(lines.back(), "Sources/Core/CApplication( ")) << lines.back();
    EXPECT_EQ(reinterpret_cast<CObject*>(0x10), untouched);

    // A root read from a description: its objects take listener ids of its own server.
    CObject* root = nullptr;
    ASSERT_EQ(nullptr, CApplication::initRootObject(root, CString("Objects.xml")));
    ASSERT_NE(nullptr, root);
    EXPECT_EQ(0, root->listenerId);
    CObject* widget = root->findObjectByPath("w");
    ASSERT_NE(nullptr, widget);
    // The root has taken id 0 of its server, so an object below it must get a higher one.
    EXPECT_GT(widget->listenerId, 0);
    EXPECT_EQ(root->notifyServer, widget->notifyServer);
    // A root that was handed out belongs to the caller, who destroys it before the process state
    // is released.
    CObject::destroyTree(root);
}

} // namespace
} // namespace qor::test
