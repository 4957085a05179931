// Test support for the window layer: an application started with a factory table of the window
// classes and two test classes, the test descriptions of Tests/UI/Fixtures (compiled by qordc and
// embedded in this program), editor trees built from them the way the editor's open call builds
// its tree, and a record of what the test views drew and received.
//
//   test:fill-view       a view that fills its rectangle with a grey ("shade", 0 to 255; the fill's
//                        opacity "fill-opacity", 1 when absent) and records every renderTile,
//                        every control event ("mouse-enter", "mouse-exit", "mouse-top-exit",
//                        "blur", "focus", presses, releases, cancels, moves, the wheel and keys
//                        with their integer attributes) and "close-window";
//   test:probe-renderer  a window renderer that also records the input events the window
//                        procedure raises, with their integer attributes.
#pragma once

#include "Core/CObjectTestFixture.h"
#include "Core/EventBridgeTestSupport.h"
#include "Core/SettingsTestRoots.h"

#include "Core/CApplication.h"
#include "Core/CLogListener.h"
#include "Core/CResourceDirectory.h"
#include "Core/CSharedAttribute.h"
#include "Core/CStdEventBridge.h"
#include "Core/CTimer.h"
#include "Core/CTimerClass.h"
#include "Core/CWindowClass.h"
#include "Core/EmbeddedResource.h"
#include "Core/Platform/PlatformWindow.h"
#include "Core/UiScale.h"
#include "UI/Window/CGlobalSettings.h"
#include "UI/Window/CLinearBitmap.h"
#include "UI/Window/CSectorMap.h"
#include "UI/View/CView.h"
#include "UI/View/CViewCommand.h"
#include "UI/Window/CWindowCloser.h"
#include "UI/Window/CWindowOpener.h"
#include "UI/Window/CWindowProc.h"
#include "UI/Window/CWindowRenderer.h"
#include "UI/Window/CWindowSharedData.h"
#include "UI/Window/UiClock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace qor {
extern const EmbeddedResource qorUiTestResources[];
extern const int qorUiTestResourcesCount;
} // namespace qor

namespace qor::test {

inline const char kFillViewSourcePath[] = "Tests/UI/CFillView";

// What test views and the probe renderer saw, in order.
struct UiEvent {
    std::string object;
    std::string event;
    std::map<std::string, int32_t> ints;
    int32_t sector = -1;
    CIntRect clip;
};

inline UiEvent makeEvent(const CObject* object, const char* event)
{
    UiEvent e;
    e.object = text8(object->fullName);
    e.event = event;
    return e;
}

inline std::vector<UiEvent>& uiEvents()
{
    static std::vector<UiEvent> events;
    return events;
}

// Called after a test view recorded a control event (a test may react inside the event).
inline std::function<void(const UiEvent&)>& uiEventHook()
{
    static std::function<void(const UiEvent&)> hook;
    return hook;
}

inline std::vector<UiEvent> eventsNamed(const char* name)
{
    std::vector<UiEvent> out;
    for (const UiEvent& e : uiEvents()) {
        if (e.event == name)
            out.push_back(e);
    }
    return out;
}

// Grey shades: shade i is (i, i, i).
inline const uint8_t* greyShades()
{
    static uint8_t planes[768];
    for (int i = 0; i < 768; ++i)
        planes[i] = static_cast<uint8_t>(i & 0xFF);
    return planes;
}

class CFillView : public CView {
public:
    static CObject* create(CObjectClass* record)
    {
        CFillView* object = new CFillView();
        object->classRecord = record;
        object->commandMap = &record->commands;
        object->pendingSetters = nullptr;
        return object;
    }
    static void registerHandlers(CObjectClass* record)
    {
        CView::registerHandlers(record);
        record->registerCommand("blur", [](CObject* o) { return note(o, "blur"); });
        record->registerCommandWithArgs("focus", [](CObject* object, CAttrMap& args) -> CErrorTrace* {
            UiEvent e = makeEvent(object, "focus");
            e.ints["is-tab"] = args.findValue(CString("is-tab"))->getInt(-1);
            uiEvents().push_back(e);
            return nullptr;
        });
        record->registerCommand("mouse-enter", [](CObject* o) { return note(o, "mouse-enter"); });
        record->registerCommand("mouse-exit", [](CObject* o) { return note(o, "mouse-exit"); });
        record->registerCommand("mouse-top-exit", [](CObject* o) { return note(o, "mouse-top-exit"); });
        record->registerCommand("close-window", [](CObject* o) { return note(o, "close-window"); });
    }
    CErrorTrace* onMouseCancel() override { return noteThen("mouse-cancel", nullptr, CView::onMouseCancel()); }
    CErrorTrace* onMouseCancelR() override { return noteThen("mouse-cancel-r", nullptr, CView::onMouseCancelR()); }
    CErrorTrace* onMousePress(CAttrMap& a) override { return noteThen("mouse-press", &a, CView::onMousePress(a)); }
    CErrorTrace* onMousePressR(CAttrMap& a) override { return noteThen("mouse-press-r", &a, CView::onMousePressR(a)); }
    CErrorTrace* onMouseRelease(CAttrMap& a) override
    {
        return noteThen("mouse-release", &a, CView::onMouseRelease(a));
    }
    CErrorTrace* onMouseReleaseR(CAttrMap& a) override
    {
        return noteThen("mouse-release-r", &a, CView::onMouseReleaseR(a));
    }
    CErrorTrace* onMouseMove(CAttrMap& a) override { return noteThen("mouse-move", &a, CView::onMouseMove(a)); }
    CErrorTrace* onMouseWheel(CAttrMap& a) override { return noteThen("mouse-wheel", &a, CView::onMouseWheel(a)); }
    CErrorTrace* onMouseXbuttonPress(CAttrMap& a) override
    {
        return noteThen("mouse-xbutton-press", &a, CView::onMouseXbuttonPress(a));
    }
    CErrorTrace* onKeyPress(CAttrMap& a) override { return noteThen("key-press", &a, CView::onKeyPress(a)); }
    CErrorTrace* onKeyRelease(CAttrMap& a) override { return noteThen("key-release", &a, CView::onKeyRelease(a)); }
    // Records the event with the record's integer attributes, then passes the base's result on.
    CErrorTrace* noteThen(const char* event, const CAttrMap* args, CErrorTrace* base)
    {
        UiEvent e = makeEvent(this, event);
        if (args != nullptr) {
            for (auto it = args->begin(); it != args->end(); ++it)
                e.ints[text8(it->key)] = it->value.getInt(-99999);
        }
        uiEvents().push_back(e);
        return base;
    }
    static CErrorTrace* note(CObject* object, const char* event)
    {
        uiEvents().push_back(makeEvent(object, event));
        if (uiEventHook())
            uiEventHook()(uiEvents().back());
        return nullptr;
    }
    void renderTile(CLinearBitmap& tile, int32_t sectorIndex, const CIntRect& clip) override
    {
        UiEvent e = makeEvent(this, "render-tile");
        e.sector = sectorIndex;
        e.clip = clip;
        uiEvents().push_back(e);
        const int32_t columns = sectorMap->columns();
        const int32_t originX = 128 * (sectorIndex % columns);
        const int32_t originY = 128 * (sectorIndex / columns);
        const CIntRect own{static_cast<int32_t>(windowRect.x) - originX, static_cast<int32_t>(windowRect.y) - originY,
                           static_cast<int32_t>(windowRect.width), static_cast<int32_t>(windowRect.height)};
        const double opacity = getAttr("fill-opacity").isEmpty() ? 1.0 : getAttrDouble("fill-opacity");
        tile.fillRect(own.intersected(clip), CColorRef{1.0, greyShades()}, getAttrInt("shade"), opacity);
    }
    bool prepareToPaint() override { return !getAttrBool("skip-paint"); }
    // With "is-opaque" the fill claims to hide what lies beneath its rectangle.
    int32_t opaqueRectsInTile(int32_t column, int32_t row, const CIntRect& clip, CIntRect* out, int32_t room) override
    {
        if (!getAttrBool("is-opaque") || room <= 0)
            return 0;
        const CIntRect own{static_cast<int32_t>(windowRect.x) - 128 * column,
                           static_cast<int32_t>(windowRect.y) - 128 * row, static_cast<int32_t>(windowRect.width),
                           static_cast<int32_t>(windowRect.height)};
        out[0] = own.intersected(clip);
        return out[0].isEmpty() ? 0 : 1;
    }
};

// A renderer that records the input events and paint of the window procedure with their integer
// attributes (then runs the renderer's own handling).
class CProbeRenderer : public CWindowRenderer {
public:
    static CObject* create(CObjectClass* record)
    {
        CProbeRenderer* object = new CProbeRenderer();
        object->classRecord = record;
        object->commandMap = &record->commands;
        object->pendingSetters = nullptr;
        return object;
    }
    static void record(const CObject* object, const char* event, const CAttrMap* args)
    {
        UiEvent e = makeEvent(object, event);
        if (args != nullptr) {
            for (auto it = args->begin(); it != args->end(); ++it)
                e.ints[text8(it->key)] = it->value.getInt(-99999);
        }
        uiEvents().push_back(e);
    }
    CErrorTrace* onMouseButton(CAttrMap& args) override { return note("mouse-button", &args); }
    CErrorTrace* onMouseXbutton(CAttrMap& args) override { return note("mouse-xbutton", &args); }
    CErrorTrace* onMouseWheel(CAttrMap& args) override { return note("mouse-wheel", &args); }
    CErrorTrace* onMouseMove(CAttrMap& args) override { return note("mouse-move", &args); }
    CErrorTrace* onKeyPress(CAttrMap& args) override { return note("key-press", &args); }
    CErrorTrace* onKeyRelease(CAttrMap& args) override { return note("key-release", &args); }
    CErrorTrace* onFocusLost() override { return note("focus-lost", nullptr); }
    CErrorTrace* onDeactivateWindow() override { return note("deactivate-window", nullptr); }
    CErrorTrace* onCloseWindow() override { return note("close-window", nullptr); }
    CErrorTrace* onPopupChanged(CAttrMap& args) override
    {
        record(this, "popup-changed", nullptr);
        return CWindowRenderer::onPopupChanged(args);
    }
    CErrorTrace* onPerformCloseWindow() override
    {
        record(this, "perform-close-window", nullptr);
        return CWindowRenderer::onPerformCloseWindow();
    }
    CErrorTrace* onPaint(CAttrMap& args) override
    {
        record(this, "paint", &args);
        return CWindowRenderer::onPaint(args);
    }

private:
    CErrorTrace* note(const char* event, const CAttrMap* args)
    {
        record(this, event, args);
        return nullptr;
    }
};

inline const CFactoryEntry kUiTestFactory[] = {
    QOR_FACTORY_CLASS("core:object", CObject),
    QOR_FACTORY_CLASS("core:shared-attribute", CSharedAttribute),
    QOR_FACTORY_CLASS("core:timer", CTimer),
    QOR_FACTORY_ROW("test:fill-view", &CFillView::create, &CFillView::registerHandlers),
    QOR_FACTORY_ROW("test:probe-renderer", &CProbeRenderer::create, &CWindowRenderer::registerHandlers),
    QOR_FACTORY_CLASS("ui:global-settings", CGlobalSettings),
    QOR_FACTORY_ROW("ui:ui-event-bridge", &CStdEventBridge::create, &CObject::registerHandlers),
    QOR_FACTORY_CLASS("ui:view", CView),
    QOR_FACTORY_ROW("ui:view-command", &CViewCommand::create, &CObject::registerHandlers),
    QOR_FACTORY_CLASS("ui:window-closer", CWindowCloser),
    QOR_FACTORY_CLASS("ui:window-opener", CWindowOpener),
    QOR_FACTORY_CLASS("ui:window-renderer", CWindowRenderer),
    QOR_FACTORY_CLASS("ui:window-shared-data", CWindowSharedData),
    QOR_FACTORY_END,
};

// An application of the test classes with the test descriptions, and trees built from them.
class EditorTest : public ::testing::Test {
protected:
    EditorTest() : settings("editor") {}

    void SetUp() override
    {
        uiEvents().clear();
        uiScale = 1.0;
        resetUiClock();
        ASSERT_EQ(nullptr, CWindowClass::processClasses().init(CString(kTestClassPrefix), CWindowProc::uiWindowProc));
        ASSERT_EQ(nullptr, CTimerClass::processClass().init(CString("Test LYR-305 vst ")));
        CApplication* application = new CApplication();
        ASSERT_EQ(nullptr, application->init(kUiTestFactory, qorUiTestResources));
        application->finalize();
    }

    void TearDown() override
    {
        uiEventHook() = nullptr;
        for (auto it = roots.rbegin(); it != roots.rend(); ++it)
            CObject::destroyTree(*it);
        roots.clear();
        platform::pumpThreadMessages();
        CApplication::releaseProcessState();
        setUiTickSource(nullptr);
        resetUiClock();
        uiScale = 1.0;
    }

    // A tree from a test description; hostWindow (when given) becomes the root's "ParentWindow"
    // before the description is read, as the editor's open call does it.
    CObject* build(const char* description, platform::WindowHandle hostWindow = nullptr)
    {
        CObject* root = nullptr;
        EXPECT_EQ(nullptr, CApplication::initRootObject(root, CString()));
        if (root == nullptr)
            return nullptr;
        roots.push_back(root);
        if (hostWindow != nullptr) {
            CAttrValue value;
            value.setPointer(hostWindow);
            EXPECT_EQ(nullptr, root->setAttributeValue(CString("ParentWindow"), value, true));
        }
        const std::vector<std::string> lines =
            chainLines(lastChain = root->loadFromResource(CString(description), false));
        delete lastChain;
        lastChain = nullptr;
        loadErrors = lines;
        return root;
    }

    template <class T>
    static T* find(CObject* root, const char* path)
    {
        return dynamic_cast<T*>(root->findObjectByPath(CString(path)));
    }

    SettingsTestRoots settings;
    std::vector<CObject*> roots;
    std::vector<std::string> loadErrors;
    CErrorTrace* lastChain = nullptr;
};

// An editor tree of Fixtures/Scene.xml and its main window's renderer.
class SceneTest : public EditorTest {
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        root = build("Scene.xml");
        ASSERT_TRUE(loadErrors.empty()) << loadErrors.front();
        renderer = find<CWindowRenderer>(root, "ui.main-window.window-renderer");
        ASSERT_NE(nullptr, renderer);
    }

    CObject* root = nullptr;
    CWindowRenderer* renderer = nullptr;
};

// The bytes of pixel (x, y) of a bitmap: blue, green, red, fourth.
inline std::vector<int> pixelAt(const CLinearBitmap& bitmap, int x, int y)
{
    const uint8_t* p = bitmap.pixels() + y * bitmap.stride() + 4 * x;
    return {p[0], p[1], p[2], p[3]};
}

} // namespace qor::test
