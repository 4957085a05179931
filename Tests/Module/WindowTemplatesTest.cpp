// The product's window templates as "UserInterface.xml" describes them, opened the way a view
// opens them ("popup-toggle" through the editor's window opener) and closed again, at the three
// UI scales; and the error window every view names.
#include "EditorTreeFixture.h"

#include "Core/CObjectTestFixture.h"

#include "Core/CAttrMap.h"
#include "Core/Platform/PlatformWindow.h"
#include "UI/Text/CTextView.h"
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
    };
    const Window windows[] = {
        {"ui:win-settings", 420, 300}, {"ui:win-global-settings", 380, 240},
        {"ui:win-whatsnew", 420, 320}, {"ui:win-correlation-meter", 480, 300},
        {"ui:calculator", 300, 180},   {"ui:win-preset-manager", 520, 360},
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
            EXPECT_FALSE(opener->popupIsPopup);
            EXPECT_TRUE(renderer->isWindowOpen);
            EXPECT_NE(nullptr, renderer->windowHandle);
            EXPECT_EQ(w.width * scale, renderer->rootView->totalRect.width);
            EXPECT_EQ(w.height * scale, renderer->rootView->totalRect.height);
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

TEST_F(WindowTemplatesTest, ThePopupListShowsItsSourceAndAChoiceOrACancellingClickClosesIt)
{
    struct Case {
        const char* name;
        int32_t clicked;  // the paragraph clicked; 1 is the selected one
        int32_t selected; // the list's selection after the click
    };
    const Case cases[] = {{"another entry", 2, 2}, {"the selected entry", 1, 1}};
    CView* opener = view("ui.main-window.button-row.settings");
    ASSERT_NE(nullptr, opener);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CLogCapture log;
        CAttrMap args;
        args[CString("popup-tag")].setFromText("ui:window-app-popup-list");
        args[CString("popup-text-source")].setFromText("ui.ui-scale-titles");
        args[CString("selected-item")].setInt(1);
        ASSERT_EQ("", firstLine(opener->runEvent(CString("popup-toggle"), args)));
        auto* renderer = dynamic_cast<CWindowRenderer*>(root->findObjectByPath(opener->popupWindowName));
        ASSERT_NE(nullptr, renderer);
        EXPECT_TRUE(opener->popupIsPopup);
        EXPECT_TRUE(renderer->isWindowOpen);
        CView* popupRoot = renderer->rootView;
        auto* list = dynamic_cast<CTextView*>(popupRoot->findObjectByPath(CString(".list")));
        ASSERT_NE(nullptr, list);
        EXPECT_EQ(popupRoot->fullName, list->getAttr(CString("result-target")));
        EXPECT_EQ("opener", text8(list->getAttr(CString("result-target-redirect-attr"))));
        EXPECT_EQ(opener->fullName, popupRoot->getAttr(CString("opener")));
        EXPECT_EQ("ui.ui-scale-titles", text8(list->getAttr(CString("text-source"))));
        EXPECT_EQ("ui.ui-scale-titles", text8(popupRoot->getAttr(CString("popup-text-source"))));
        ASSERT_EQ(3, list->wrapper->paragraphCount());
        EXPECT_EQ("125%", text8(list->wrapper->getParagraph(2)->text));
        EXPECT_EQ(1, list->wrapper->selectedParagraph);
        ASSERT_EQ("", firstLine(renderer->render()));
        // The window is as large as its list.
        EXPECT_GT(list->totalRect.width, 10.0);
        EXPECT_GT(list->totalRect.height, 3 * list->wrapper->getParagraph(0)->height);
        EXPECT_LE(list->totalRect.width, popupRoot->totalRect.width);
        EXPECT_LE(list->totalRect.height, popupRoot->totalRect.height);

        const CString rootName(popupRoot->fullName);
        CAttrMap at;
        at[CString("x")].setDouble(list->totalRect.width / 2);
        at[CString("y")].setDouble(list->wrapper->getParagraph(c.clicked)->y + 2.0);
        ASSERT_EQ("", firstLine(list->runEvent(CString("mouse-move"), at)));
        ASSERT_EQ("", firstLine(list->runEvent(CString("mouse-release"), at)));
        EXPECT_EQ(c.selected, list->wrapper->selectedParagraph);
        EXPECT_FALSE(renderer->isWindowOpen);
        platform::pumpThreadMessages();
        EXPECT_EQ(nullptr, root->findObjectByPath(rootName));
        EXPECT_EQ(std::vector<std::string>{}, log.lines);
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
