// The product's window templates as "UserInterface.xml" describes them, opened the way a view
// opens them ("popup-toggle" through the editor's window opener) and closed again, at the three
// UI scales; and the error window every view names.
#include "EditorTreeFixture.h"

#include "Core/CObjectTestFixture.h"

#include "Core/CAttrMap.h"
#include "Core/Platform/PlatformWindow.h"
#include "UI/Text/CTextView.h"
#include "UI/Window/CWindowRenderer.h"
#include "UI/Window/CWindowSharedData.h"
#include "MessagePump.h"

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

TEST_F(WindowTemplatesTest, TheEditBoxRenamesATextViewInPlace)
{
    auto* name = dynamic_cast<CTextView*>(view("ui.main-window.window-title.instance-name.name"));
    ASSERT_NE(nullptr, name);
    for (const auto& [attr, value] :
         {std::pair{"editbox-popup-tag", "ui:editbox-popup"}, std::pair{"editbox-placement", "match"},
          std::pair{"editbox-readout-placement", "match"}, std::pair{"is-editbox-full", "true"}})
        ASSERT_EQ("", firstLine(name->setAttributeText(CString(attr), CString(value), true)));
    name->isEditboxOnSingleclick = 1; // read at init: a one-value field
    name->wrapper->setParagraphText(0, CString("Old"));
    CLogCapture log;
    ASSERT_EQ("", firstLine(name->requestEditBox(0, false)));
    ASSERT_EQ("", firstLine(name->rootView->updateArea()));
    auto* box = dynamic_cast<CView*>(root->findObjectByPath(name->editBoxPath));
    ASSERT_NE(nullptr, box);
    const CString boxPath(box->fullName);
    auto* readout = dynamic_cast<CTextView*>(box->findChild(CString("readout")));
    ASSERT_NE(nullptr, readout);
    // A full box covers the view, its spread of 5 beyond it on each side.
    EXPECT_EQ(name->totalRect.x - 5, box->totalRect.x);
    EXPECT_EQ(name->totalRect.width + 10, box->totalRect.width);
    EXPECT_EQ(name->totalRect.height + 10, box->totalRect.height);
    EXPECT_EQ(1, readout->hasFocus);
    EXPECT_EQ(1, readout->isAcceptEnter);
    EXPECT_EQ("ui:win-error-message", text8(readout->getAttr(CString("win-error-message-tag"))));

    for (const int32_t code : {int32_t(CTextWrapper::keyBackspace), int32_t('N'), int32_t('e'), int32_t('w'),
                               int32_t(CTextWrapper::keyEnter)}) {
        CAttrMap args;
        args[CString("keycode")].setInt(code);
        ASSERT_EQ("", firstLine(readout->runEvent(CString("key-press"), args)));
    }
    EXPECT_EQ("New", text8(name->wrapper->getParagraph(0)->text));
    EXPECT_TRUE(name->editBoxPath.isEmpty());
    EXPECT_TRUE(pumpUntil([&] { return root->findObjectByPath(boxPath) == nullptr; }));
    EXPECT_EQ(std::vector<std::string>{}, log.lines);
}

} // namespace
} // namespace qor::test
