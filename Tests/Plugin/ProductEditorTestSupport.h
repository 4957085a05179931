// The fixture of the tests of the product's editor as a user meets it: the effect from its entry
// point in our test host over the module's own description and skin (each suite starts the module
// with settings in a folder of its own), opened and resumed; the editor from effEditOpen and its main
// window; objects found by path; pointer input delivered as a window delivers it to its renderer.
#pragma once

#include "VstInstanceTestSupport.h"

#include "TestText.h"

#include "Module/EditorTreeFixture.h"

#include "Plugin/CAudioWrapperVSTEditor.h"
#include "Plugin/VstEntry.h"

#include "Core/Platform/PlatformWindow.h"
#include "UI/View/CView.h"
#include "UI/Window/CSectorMap.h"
#include "UI/Window/CHIDInfo.h"
#include "UI/Window/CWindowRenderer.h"
#include "UI/Window/TestUiClock.h"
#include "UI/Window/WindowPointerInput.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace qor::test {

// The pixels of a rectangle of the window as its renderer draws them (clipped to the window), one
// 0xRRGGBB a pixel, row by row.
inline std::vector<uint32_t> drawnPixels(CWindowRenderer& window, int x0, int y0, int x1, int y1)
{
    std::vector<uint32_t> out;
    EXPECT_EQ("", firstLine(window.render()));
    const CSectorMap* map = window.sectorMap;
    if (map == nullptr)
        return out;
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, map->columns() * CSectorMap::kSectorSize);
    y1 = std::min(y1, map->rows() * CSectorMap::kSectorSize);
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            const CSectorMap::CSector* sector =
                map->sector((x >> CSectorMap::kSectorShift) + (y >> CSectorMap::kSectorShift) * map->columns());
            const CLinearBitmap& tile = sector->tile;
            const int tx = x & (CSectorMap::kSectorSize - 1), ty = y & (CSectorMap::kSectorSize - 1);
            if (tx >= tile.width() || ty >= tile.height()) {
                out.push_back(0);
                continue;
            }
            const uint8_t* p = tile.pixels() + static_cast<size_t>(ty) * tile.stride() + 4 * tx;
            out.push_back((uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0]);
        }
    }
    return out;
}

class ProductEditorUserTest : public VstInstanceTest {
protected:
    void SetUp() override
    {
        VstInstanceTest::SetUp();
        // A drag that put the pointer back on release waits for the move the system makes of
        // that; the stand-in makes none, so an earlier test's would swallow this test's first move.
        pointerWarpFlag() = false;
        ASSERT_TRUE(host.open(&createVstEffect)) << host.error();
        beforeResume();
        if (HasFatalFailure())
            return;
        host.resume();
    }
    // What a suite sets on the opened effect before it resumes.
    virtual void beforeResume() {}
    void TearDown() override
    {
        if (host.isEditorOpen())
            host.closeEditor();
        host.close();
        platform::pumpThreadMessages();
    }

    CAudioWrapperVSTEditor& editor() { return *dynamic_cast<CAudioWrapperVSTEditor*>(instance(host).getEditor()); }
    CWindowRenderer& mainWindow() { return *editor().renderer(); }
    template <class T>
    T* find(CObject* from, const std::string& path)
    {
        auto* found = from != nullptr ? dynamic_cast<T*>(from->findObjectByPath(CString(path.c_str()))) : nullptr;
        EXPECT_NE(nullptr, found) << path;
        return found;
    }

    // What the audio side and the editor's queues hold reaches the views.
    void settle()
    {
        for (int i = 0; i < 4; ++i) {
            platform::pumpThreadMessages();
            host.idleEditor();
        }
    }
    // Pointer input at a point of the window (window pixels).
    void send(CWindowRenderer& window, const char* event, double x, double y,
              std::initializer_list<std::pair<const char*, int>> ints = {})
    {
        ASSERT_EQ("", firstLine(sendPointerInput(window, event, x, y, ints))) << event;
    }

    testhost::TestHost host;
};

// The same on the UI clock the test sets, which each input steps on.
class ProductEditorClockedTest : public ProductEditorUserTest {
protected:
    // A left click at the centre of a view of the window, then what it set off settled.
    void click(CWindowRenderer& window, const CView& view)
    {
        const double x = view.totalRect.x + view.totalRect.width / 2.0;
        const double y = view.totalRect.y + view.totalRect.height / 2.0;
        send(window, "mouse-move", x, y);
        send(window, "mouse-button", x, y, {{"button", 'L'}, {"is-button-down", 1}});
        send(window, "mouse-button", x, y, {{"button", 'L'}, {"is-button-down", 0}});
        clock.at(now += 50);
        settle();
    }

    // Opens the window that a click on a view of a window opens (the view's own popup or its
    // slot's), as a user does, laid out and drawn; null after a failure.
    CWindowRenderer* openWindow(CWindowRenderer& from, const std::string& openerPath)
    {
        auto* opener = find<CView>(from.rootView, openerPath);
        if (opener == nullptr)
            return nullptr;
        click(from, *opener);
        CView* slot = opener->popupWindowName.isEmpty() ? opener->parentView : opener;
        if (slot == nullptr || slot->popupWindowName.isEmpty()) {
            ADD_FAILURE() << "a click on " << openerPath << " opened no window";
            return nullptr;
        }
        auto* window = find<CWindowRenderer>(editor().editorRoot(), text8(slot->popupWindowName));
        if (window == nullptr)
            return nullptr;
        EXPECT_EQ("", firstLine(window->rootView->updateLayout()));
        settle();
        return window;
    }
    // Closes a window with its title bar's close button, as a user does.
    void closeWindow(CWindowRenderer& window)
    {
        const std::string name = text8(window.fullName);
        auto* close = find<CView>(window.rootView, ".window-title.close");
        ASSERT_NE(nullptr, close);
        click(window, *close);
        platform::pumpThreadMessages();
        EXPECT_EQ(nullptr, editor().editorRoot()->findObjectByPath(CString(name.c_str()))) << "the window stays open";
    }

    TestUiClock clock;
    uint64_t now = 0;
};

} // namespace qor::test
