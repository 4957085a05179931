// The product's window templates as "UserInterface.xml" describes them, opened the way a view
// opens them ("popup-toggle" through the editor's window opener) and closed again, at the three
// UI scales; and the error window every view names.
#include "EditorTreeFixture.h"

#include "Core/CObjectTestFixture.h"

#include "Core/CAttrMap.h"
#include "Core/Platform/PlatformWindow.h"
#include "UI/Window/CWindowRenderer.h"

#include <string>
#include <vector>

namespace qor::test {
namespace {

class WindowTemplatesTest : public EditorTreeTest {
protected:
    WindowTemplatesTest() : EditorTreeTest("window-templates") {}
};

void collectViews(CObject* object, std::vector<CView*>& out)
{
    if (auto* view = dynamic_cast<CView*>(object))
        out.push_back(view);
    for (int i = 0; i < object->children.count(); ++i)
        collectViews(object->children.getAs<CObject>(i), out);
}

TEST_F(WindowTemplatesTest, EachEmptyWindowOpensAndClosesAtEveryScale)
{
    struct Window {
        const char* tag;
        double width, height; // UI-scale units
        bool isPopup = false;
        double slack = 0.0; // pixels: a window sized by its content rounds each part on its own
    };
    const Window windows[] = {
        {"ui:win-settings", 420, 300},
        {"ui:win-global-settings", 380, 240},
        {"ui:win-whatsnew", 420, 320},
        {"ui:win-correlation-meter", 480, 300},
        {"ui:calculator", 300, 180},
        {"ui:win-preset-manager", 520, 360},
        {"ui:win-error-message", 400, 200},
        {"ui:win-message", 360, 160},
        {"ui:win-confirmation", 360, 160},
        {"ui:label-copy-paste", 100, 40, true},
        // The keyboards take their keys' size: rows of 26 x 24 keys (10 letters, 3 digits, one
        // special key of 75) in frames of inner border LR5 TB3 and outer border 2, side by side
        // in the window's inner border of 4.
        {"ui:virtual-keyboard", 274 + 92 + 89 + 8, 106 + 8, false, 10},
        {"ui:virtual-keyboard-digital", 92 + 89 + 8, 106 + 8, false, 10},
    };
    CView* opener = view("ui.main-window.button-row.settings");
    ASSERT_NE(nullptr, opener);
    for (const Window& w : windows) {
        for (const double scale : {0.8, 1.0, 1.25}) {
            SCOPED_TRACE(std::string(w.tag) + " at " + std::to_string(scale));
            uiScale = scale;
            CLogCapture log;
            CAttrMap args;
            args[CString("popup-tag")].setFromText(w.tag);
            ASSERT_EQ("", firstLine(opener->runEvent(CString("popup-toggle"), args)));
            auto* renderer = dynamic_cast<CWindowRenderer*>(root->findObjectByPath(opener->popupWindowName));
            ASSERT_NE(nullptr, renderer);
            const CString rootName(renderer->rootView->fullName);
            EXPECT_EQ(w.isPopup, opener->popupIsPopup);
            EXPECT_TRUE(renderer->isWindowOpen);
            EXPECT_NE(nullptr, renderer->windowHandle);
            const double slack = scale == 1.0 ? 0.0 : w.slack;
            EXPECT_NEAR(w.width * scale, renderer->rootView->totalRect.width, slack);
            EXPECT_NEAR(w.height * scale, renderer->rootView->totalRect.height, slack);
            ASSERT_EQ("", firstLine(renderer->render()));

            // The same toggle closes it; the tree goes through the event bridge.
            ASSERT_EQ("", firstLine(opener->runEvent(CString("popup-toggle"), args)));
            EXPECT_FALSE(renderer->isWindowOpen);
            platform::pumpThreadMessages();
            EXPECT_EQ(nullptr, root->findObjectByPath(rootName));
            EXPECT_EQ(std::vector<std::string>{}, log.lines);
        }
    }
}

TEST_F(WindowTemplatesTest, EveryViewNamesTheErrorWindow)
{
    CAttrMap args;
    args[CString("popup-tag")].setFromText("ui:win-settings");
    CView* opener = view("ui.main-window.button-row.settings");
    ASSERT_NE(nullptr, opener);
    ASSERT_EQ("", firstLine(opener->runEvent(CString("popup-toggle"), args)));
    std::vector<CView*> views;
    collectViews(window, views);
    ASSERT_GT(views.size(), 20u);
    for (const CView* each : views)
        EXPECT_EQ("ui:win-error-message", text8(each->getAttr(CString("win-error-message-tag"))))
            << text8(each->fullName);
}

} // namespace
} // namespace qor::test
