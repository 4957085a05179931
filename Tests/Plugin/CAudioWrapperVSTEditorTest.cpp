// The instance's editor as a host drives it: opened through the effect's dispatcher in the test
// host's frame (no parent natively), over the small editor description of Fixtures.
#include "VstInstanceTestSupport.h"

#include "Plugin/CAudioWrapperVSTEditor.h"
#include "Plugin/VstEntry.h"

#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamChange.h"
#include "Audio/CAudioParamChangeContext.h"

#include "Core/CAttrValue.h"
#include "Core/CResourceDirectory.h"
#include "Core/Platform/PlatformGraphics.h"
#include "Core/Platform/PlatformInput.h"
#include "Core/Platform/PlatformWindow.h"
#include "UI/View/CView.h"
#include "UI/Window/CGlobalSettings.h"
#include "UI/Window/CWindowRenderer.h"
#include "UI/Window/CWindowSharedData.h"

#include <map>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace qor::test {
namespace {

using namespace qor::vst;
using testhost::TestHost;

constexpr int32_t kVendorStCA = 0x73744341;  // 'stCA'
constexpr intptr_t kVendorWhee = 0x57686565; // 'Whee'

// Each test starts with the effect open and its editor closed, and opens the editor itself when it
// needs one.
class VstEditorTest : public VstInstanceTest {
protected:
    void SetUp() override
    {
        VstInstanceTest::SetUp();
        // A fatal failure in SetUp makes gtest skip the test body, so the tests can rely on an
        // open effect.
        ASSERT_TRUE(host.open(&createVstEffect)) << host.error();
    }
    // This runs after a failed test too, and it is what closes the effect for tests that end with
    // their editor still open.
    void TearDown() override { host.close(); }

    // The cast result is used unchecked, so this needs an open effect whose editor has this type.
    // The editor object exists while its window is closed, which lets tests ask it for a null
    // renderer.
    CAudioWrapperVSTEditor& editor() { return *dynamic_cast<CAudioWrapperVSTEditor*>(instance(host).getEditor()); }
    intptr_t wheel(float distance)
    {
        // The two codes travel as the dispatcher's index and value, and the distance as its float
        // argument. The result is 1 when the wheel was taken and 0 when it was not.
        return host.dispatch(effVendorSpecific, kVendorStCA, kVendorWhee, nullptr, distance);
    }

    TestHost host;
};

TEST_F(VstEditorTest, OpenBuildsATreeCloseDestroysItAndTheRectStays)
{
    // The flag has to be set before any editor is opened, since a host decides by it whether to
    // offer one.
    EXPECT_EQ(host.effect()->flags & effFlagsHasEditor, effFlagsHasEditor);
    ERect* rect = nullptr;
    ASSERT_EQ(host.dispatch(effEditGetRect, 0, 0, &rect), 1);
    ASSERT_NE(rect, nullptr);
    // The values are copied because rect points at storage the editor keeps and may change later;
    // comparing through the pointer would compare the rectangle with itself.
    const ERect size = *rect;
    // Asking for the rectangle must not build the tree.
    EXPECT_EQ(editor().renderer(), nullptr);

    ASSERT_TRUE(host.openEditor()) << host.error();
    CObject* root = editor().editorRoot();
    CWindowRenderer* first = editor().renderer();
    ASSERT_NE(root, nullptr);
    ASSERT_NE(first, nullptr);
    // The number is kept because the pointer is of no use once the editor closes, while
    // isLiveRenderer can still be asked about the number.
    const int32_t firstNumber = first->rendererNumber;
    // The root's attributes: the instance's root through the editor's field, the host's window.
    const CAttrValue* var = root->attributes.findValue(CString("PluginRootPtrVar"));
    ASSERT_NE(var, nullptr);
    // The attribute holds the address of a field that in turn holds the root, hence the extra step
    // through the pointer.
    EXPECT_EQ(*static_cast<CObject**>(var->getPointer()), instance(host).rootObject);
    const CAttrValue* parent = root->attributes.findValue(CString("ParentWindow"));
    ASSERT_NE(parent, nullptr);
    EXPECT_EQ(parent->getPointer(), host.editorFrame().handle());
    EXPECT_EQ(root->getAttr(CString("plugin-tech")), CString("VST PlugIn Technology by Steinberg"));
    // Right and bottom can stand for width and height as long as the rectangle starts at 0, 0.
    EXPECT_EQ(first->rootView->windowRect.width, size.right);
    EXPECT_EQ(first->rootView->windowRect.height, size.bottom);

    // A second open is refused and leaves the first tree as it was.
    EXPECT_EQ(host.dispatch(effEditOpen, 0, 0, host.editorFrame().handle()), 0);
    EXPECT_EQ(editor().editorRoot(), root);
    EXPECT_EQ(editor().renderer(), first);
    // A second open that built a tree and then dropped the pointer would show here as 2.
    EXPECT_EQ(CWindowRenderer::liveRendererCount(), 1);
    EXPECT_TRUE(CWindowRenderer::isLiveRenderer(firstNumber));

    host.closeEditor();
    EXPECT_EQ(editor().editorRoot(), nullptr);
    EXPECT_EQ(editor().renderer(), nullptr);
    EXPECT_EQ(CWindowRenderer::liveRendererCount(), 0);
    host.idleEditor(); // nothing to reach while closed

    ASSERT_TRUE(host.openEditor()) << host.error();
    ASSERT_NE(editor().renderer(), nullptr);
    // Numbers are not reused between the two opens, so a number kept from the first tree can't
    // name the second renderer, even if that one lands at the same address.
    EXPECT_NE(editor().renderer()->rendererNumber, firstNumber);
    EXPECT_FALSE(CWindowRenderer::isLiveRenderer(firstNumber));
    ERect* again = nullptr;
    ASSERT_EQ(host.dispatch(effEditGetRect, 0, 0, &again), 1);
    // The pointer itself must stay the same, as a host may keep it across closing and opening.
    EXPECT_EQ(again, rect);
    EXPECT_EQ(again->top, size.top);
    EXPECT_EQ(again->left, size.left);
    EXPECT_EQ(again->bottom, size.bottom);
    EXPECT_EQ(again->right, size.right);
    EXPECT_TRUE(fatalWindows().empty());
    // The host closes the effect with its editor open: the instance closes the editor first.
}

TEST_F(VstEditorTest, IdleRendersTheMainWindowOnlyWithBuiltinRefresh)
{
    ASSERT_TRUE(host.openEditor()) << host.error();
    CWindowRenderer* renderer = editor().renderer();
    ASSERT_NE(renderer, nullptr);
    // Opening may already have rendered, so the checks count from here and not from zero.
    int32_t passes = renderer->renderPassCount;
    host.dispatch(effEditIdle);
    EXPECT_EQ(renderer->renderPassCount, passes);

    CObject* settings = editor().editorRoot()->findObjectByPath(CString("ui.global-settings"));
    ASSERT_NE(settings, nullptr);
    // The setting is changed while the editor is open and must take effect at the next idle call,
    // without opening again.
    ASSERT_EQ(settings->setAttributeText(CString("builtin-refresh"), CString("true"), true), nullptr);
    host.dispatch(effEditIdle);
    EXPECT_EQ(renderer->renderPassCount, passes + 1);

    // Only the plug-in's main window follows the host's idle call.
    passes = renderer->renderPassCount;
    // One flag is cleared at a time and put back before the next round, so each is shown to be
    // needed while the other is set.
    for (bool* flag : {&renderer->isMainWindow, &renderer->isPluginVst}) {
        *flag = false;
        host.dispatch(effEditIdle);
        *flag = true;
    }
    // One check covers both rounds: a pass in either would raise the count.
    EXPECT_EQ(renderer->renderPassCount, passes);
}

std::vector<std::map<std::string, double>>& wheelEvents()
{
    // The command handler is a plain function without a place for test data, so the events live in
    // a static list, which a test must clear before it starts.
    static std::vector<std::map<std::string, double>> events;
    return events;
}

CErrorTrace* recordWheel(CObject*, CAttrMap& args)
{
    std::map<std::string, double> event;
    for (const char* name : {"delta", "x", "y", "is-button-l", "is-button-r", "is-alt", "is-ctrl", "is-shift"}) {
        const CAttrValue* value = args.findValue(CString(name));
        // -99.0 stands for a missing attribute. No expected value equals it, so an absent name
        // fails the comparison instead of passing as 0.
        event[name] = value != nullptr ? value->getDouble(-99.0) : -99.0;
    }
    wheelEvents().push_back(event);
    return nullptr;
}

bool onlyShiftHeld(int virtualKey)
{
    // Ctrl, Alt and the mouse buttons read as released, which makes any stale state visible.
    return virtualKey == platform::kKeyShift;
}

TEST_F(VstEditorTest, TheHostWheelRaisesMouseWheelWithOneStepAndTheKeyState)
{
    // With the editor closed there is no renderer to receive the event, so the call must answer
    // that it was not handled.
    EXPECT_EQ(wheel(1.0f), 0); // closed
    ASSERT_TRUE(host.openEditor()) << host.error();
    CWindowRenderer* renderer = editor().renderer();
    ASSERT_NE(renderer, nullptr);
    CWindowSharedData* shared = renderer->sharedData.resolve();
    ASSERT_NE(shared, nullptr);
    // The host's call carries no position, so x and y of the event have to come from the last
    // known pointer position.
    shared->hidInfo.pointerX = 12.5;
    shared->hidInfo.pointerY = 40.0;
    shared->hidInfo.isCtrl = true; // stale: the call reads the keys afresh

    // The renderer's class answers "mouse-wheel" with the probe for the length of the test.
    CCommandRecord& command = renderer->commandMap->findOrInsert(CString("mouse-wheel"))->value;
    // The record belongs to the command map and not to this test, so a copy is kept to put back at
    // the end.
    const CCommandRecord saved = command;
    // With the plain handler cleared and takesArgs set, the command goes to recordWheel together
    // with its attributes.
    command.handler = nullptr;
    command.argsHandler = recordWheel;
    command.takesArgs = 1;
    platform::setKeyStateHook(onlyShiftHeld);
    wheelEvents().clear();

    // The sign alone counts: -120 and -0.25 both give one step of -1. A distance of 0 counts as a
    // step of +1.
    const std::pair<float, double> cases[] = {{0.0f, 1.0}, {-120.0f, -1.0}, {120.0f, 1.0}, {-0.25f, -1.0}};
    for (const auto& [distance, delta] : cases) {
        SCOPED_TRACE(distance);
        EXPECT_EQ(wheel(distance), 1);
        ASSERT_FALSE(wheelEvents().empty());
        // Indexing a map adds a missing key with the value 0, but recordWheel stores all the names
        // checked here, so a zero below is one that was really received.
        std::map<std::string, double>& event = wheelEvents().back();
        EXPECT_EQ(event["delta"], delta);
        EXPECT_EQ(event["x"], 12.5);
        EXPECT_EQ(event["y"], 40.0);
        EXPECT_EQ(event["is-shift"], 1.0);
        // hidInfo said that Ctrl was down, so a 0 shows that the keys were read again before the
        // event was raised.
        EXPECT_EQ(event["is-ctrl"], 0.0);
        EXPECT_EQ(event["is-alt"], 0.0);
        EXPECT_EQ(event["is-button-l"], 0.0);
        EXPECT_EQ(event["is-button-r"], 0.0);
    }
    EXPECT_EQ(wheelEvents().size(), 4u);
    // The fresh key state is also stored back in the shared data, not just passed along with the
    // event.
    EXPECT_FALSE(shared->hidInfo.isCtrl);
    // 'stCA' with another selector is no wheel.
    EXPECT_EQ(host.dispatch(effVendorSpecific, kVendorStCA, 0x12345678, nullptr, 1.0f), 0);
    // The count is unchanged, so the refused call did not raise an event before it answered 0.
    EXPECT_EQ(wheelEvents().size(), 4u);

    // The hook and the command are put back while the renderer through which the record was
    // reached is still alive; closing the editor destroys it.
    platform::setKeyStateHook(nullptr);
    command = saved;
    host.closeEditor();
    EXPECT_EQ(wheel(-120.0f), 0);
}

// The editor description served under "UserInterface.xml" for the length of a test.
class ServedDescription {
public:
    // This remembers the address and size of the registered description, not a copy, so those
    // bytes must stay valid until the last restore.
    ServedDescription() { EXPECT_TRUE(findResource(kName, m_data, m_size)); }
    // Restoring registers the same description again, so it does no harm that a test has already
    // called restore itself.
    ~ServedDescription() { restore(); }
    void restore() { registerResource(kName, m_data, m_size); }
    void serve(const void* data, int32_t size) { registerResource(kName, data, size); }
    // ASSERT_TRUE returns from this method alone. If the resource is missing, the test goes on
    // with the description served before.
    void serveResource(const char* name)
    {
        const void* data = nullptr;
        int32_t size = 0;
        ASSERT_TRUE(findResource(CString(name), data, size));
        serve(data, size);
    }

private:
    inline static const CString kName{"UserInterface.xml"};
    const void* m_data = nullptr;
    int32_t m_size = 0;
};

TEST_F(VstEditorTest, AFailedOpenLeavesTheEditorClosedAndALaterOpenTriesAgain)
{
    ServedDescription description;
    static const unsigned char kDamaged[] = "this is no object description";
    // Static storage keeps the bytes valid after the call, and the size includes the literal's
    // closing zero.
    description.serve(kDamaged, static_cast<int32_t>(sizeof(kDamaged)));
    EXPECT_FALSE(host.openEditor());
    EXPECT_EQ(fatalWindows().size(), 1u);
    EXPECT_EQ(editor().editorRoot(), nullptr);
    EXPECT_EQ(editor().renderer(), nullptr);
    // Shared window data left here would mean that the failed open kept part of its tree.
    EXPECT_EQ(CWindowSharedData::liveCount(), 0);

    // A description without the main window's renderer is refused without a window.
    description.serveResource("NoMainWindow.xml");
    EXPECT_FALSE(host.openEditor());
    // The list of fatal windows adds up over the test, so it still holds the one from the damaged
    // description and nothing new.
    EXPECT_EQ(fatalWindows().size(), 1u);
    EXPECT_EQ(editor().editorRoot(), nullptr);
    EXPECT_EQ(CWindowSharedData::liveCount(), 0);

    description.restore();
    EXPECT_TRUE(host.openEditor()) << host.error();
    // The earlier failures must not leave a state that refuses a later open.
    EXPECT_NE(editor().renderer(), nullptr);
    EXPECT_EQ(fatalWindows().size(), 1u);
    host.closeEditor();
}

// A change of the window-size parameter resizes the editor's rectangle and asks the host, after the
// parameter's lock is left: another thread can take the lock while the host is inside the call.
TEST_F(VstInstanceTest, AWindowSizeChangeReachesTheHostOutsideTheParametersLock)
{
    CObject* shared = project();
    ASSERT_NE(shared, nullptr);
    // The attribute has to be set before the host opens the effect, so this test uses the base
    // fixture and a host of its own. It is set back right after opening, and resizing still works,
    // so the instance has taken the value by then.
    ASSERT_EQ(shared->setAttributeText(CString("use-window-resizing"), CString("true"), true), nullptr);
    std::vector<std::pair<int32_t, intptr_t>> resizes;
    bool lockFree = false;
    CAudioParam* param = nullptr;
    testhost::HostOptions options;
    options.onCall = [&](int32_t opcode, int32_t index, intptr_t value) {
        // Leaving early for other calls also matters because param is still null while the effect
        // opens.
        if (opcode != audioMasterSizeWindow)
            return;
        resizes.emplace_back(index, value);
        // The try is made from a second thread, since one from the calling thread would prove
        // nothing if the lock lets its owner in again.
        std::thread other([&] {
            // tryEnter does not wait. A blocking enter would hang the test if the lock were held,
            // because the host's call waits for this thread.
            lockFree = param->lock.tryEnter();
            if (lockFree)
                param->lock.leave();
        });
        // Joining here keeps the host inside its call until the result is known, and makes the
        // write to lockFree visible to the test.
        other.join();
    };
    TestHost host(options);
    ASSERT_TRUE(host.open(&createVstEffect)) << host.error();
    EXPECT_EQ(shared->setAttributeText(CString("use-window-resizing"), CString("false"), true), nullptr);
    param = instance(host).paramWindowSize;
    ASSERT_NE(param, nullptr);
    ERect* rect = nullptr;
    ASSERT_EQ(host.dispatch(effEditGetRect, 0, 0, &rect), 1);
    EXPECT_EQ(rect->right, 400);
    EXPECT_EQ(rect->bottom, 300);

    // The change points at this array and does not hold the values, so the array must live until
    // setValues returns.
    const double size[] = {500.0, 350.0};
    CAudioParamChange change;
    change.count = 2;
    change.format = param->info.format;
    change.values = size;
    param->setValues(change, nullptr, CAudioParamChangeContext());
    ASSERT_EQ(resizes.size(), 1u);
    // The request carries the width as index and the height as value.
    EXPECT_EQ(resizes[0], std::make_pair(int32_t{500}, intptr_t{350}));
    EXPECT_TRUE(lockFree);
    // The rectangle is not asked for again: the pointer from before the change already shows the
    // new size.
    EXPECT_EQ(rect->right, 500);
    EXPECT_EQ(rect->bottom, 350);
    // The base fixture knows nothing of this local host, so the test closes it.
    host.close();
}

std::set<std::pair<platform::WindowHandle, uintptr_t>>& runningTimers()
{
    // A timer is known by window and id together, because different windows may use the same id.
    static std::set<std::pair<platform::WindowHandle, uintptr_t>> timers;
    return timers;
}

void trackTimer(platform::WindowHandle window, uintptr_t id, uint32_t, bool started)
{
    // Starting a timer that already runs adds nothing, and stopping an unknown one removes
    // nothing, so the set holds exactly the timers started and not yet stopped.
    if (started)
        runningTimers().insert({window, id});
    else
        runningTimers().erase({window, id});
}

TEST_F(VstEditorTest, FiftyOpenAndCloseCyclesLeaveNoWindowTimerOrGraphicsObject)
{
    runningTimers().clear();
    platform::setWindowTimerHook(trackTimer);
    // The counts are taken before the first open, so objects that already exist do not disturb the
    // comparison.
    const int graphics = platform::liveGraphicsObjects();
    const int sharedData = CWindowSharedData::liveCount();
    const int renderers = CWindowRenderer::liveRendererCount();
    bool timersRan = false;
    for (int i = 0; i < 50; ++i) {
        ASSERT_TRUE(host.openEditor()) << i << ": " << host.error();
        host.idleEditor();
        // Without this, the check for an empty set would also pass if the hook were never called.
        timersRan = timersRan || !runningTimers().empty();
        host.closeEditor();
        // Checking in every round names the first cycle that leaves a timer behind, and stops
        // there.
        ASSERT_TRUE(runningTimers().empty()) << i;
    }
    // The hook goes after the last close, so the stops made while closing are still recorded.
    platform::setWindowTimerHook(nullptr);
    EXPECT_TRUE(timersRan);
    EXPECT_EQ(platform::liveGraphicsObjects(), graphics);
    EXPECT_EQ(CWindowSharedData::liveCount(), sharedData);
    EXPECT_EQ(CWindowRenderer::liveRendererCount(), renderers);
    EXPECT_TRUE(fatalWindows().empty());
}

} // namespace
} // namespace qor::test
