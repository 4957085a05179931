// The window drag area: a press, moves and a release on a draggable window and on the main
// window, given as the argument records the window layer hands to views; the error message
// window's copy to the clipboard.
#include "UI/View/ViewDrawTestSupport.h"

#include "UI/Controls/CWinDrag.h"
#include "UI/Controls/CWinErrorMessage.h"
#include "UI/View/CViewCommand.h"

namespace qor::test {
namespace {

int g_constrained = 0;

class WinDragTest : public ViewDrawTest {
protected:
    void SetUp() override
    {
        ViewDrawTest::SetUp();
        g_constrained = 0;
        CWinDrag::registerHandlers(&dragClass);
        CWinErrorMessage::registerHandlers(&errorClass);
        CObject::registerHandlers(&windowClass);
        CObject::registerHandlers(&commandClass);
        // The window's side of its root view's layout, which these tests leave alone.
        windowClass.registerCommandWithArgs("update-window-bounds",
                                            [](CObject*, CAttrMap&) -> CErrorTrace* { return nullptr; });
        windowClass.registerCommand("content-ready", [](CObject*) -> CErrorTrace* { return nullptr; });
        windowClass.registerCommand("constrain-window", [](CObject*) -> CErrorTrace* {
            ++g_constrained;
            return nullptr;
        });
        ASSERT_EQ(nullptr, CObject::registerCreator("ui:window-drag", CWinDrag::create, &dragClass));
        ASSERT_EQ(nullptr, CObject::registerCreator("ui:win-error-message", CWinErrorMessage::create, &errorClass));
        ASSERT_EQ(nullptr, CObject::registerCreator("test:window", CObject::create, &windowClass));
        ASSERT_EQ(nullptr, CObject::registerCreator("ui:view-command", CViewCommand::create, &commandClass));
    }

    // A window object standing at (x, y) and the root view of its window.
    template <class T = CWinDrag>
    T* window(const char* name, bool draggable, const char* tag = "ui:window-drag")
    {
        const std::string windowName = std::string(name) + "-window";
        CObject* object = child(top, "test:window", windowName.c_str(), {{"actual-x", "200"}, {"actual-y", "150"}});
        const std::string path = text8(object->fullName);
        return view<T>(top, name,
                       {{"is-root-view", "true"},
                        {"is-window-draggable", draggable ? "true" : "false"},
                        {"window", path.c_str()},
                        {"width", "100"},
                        {"height", "50"}},
                       tag);
    }
    void pointer(double x, double y)
    {
        sharedData->hidInfo.pointerX = x;
        sharedData->hidInfo.pointerY = y;
    }
    // Fills the record of a pointer event over the view.
    static void pointerRecord(CAttrMap& args, int32_t x, int32_t y)
    {
        args[CString("x")].setInt(x);
        args[CString("y")].setInt(y);
        args[CString("button")].setInt('L');
    }
    static std::string text8(const CString& text) { return CPaintView::text(text); }
    // The window object's attribute as a number (-1 when absent).
    double at(CWinDrag* drag, const char* name) const
    {
        const CObject* object = drag->findObjectByPath(drag->getAttr("window"));
        return object->getAttr(CString(name)).isEmpty() ? -1.0 : object->getAttrDouble(CString(name));
    }

    CObjectClass dragClass, errorClass, windowClass, commandClass;
};

// The drag ends on the release, or on the cancel that comes instead when the release cannot reach
// the window (a modal window opened while the button was held blocks it), also when a "mouse-cancel"
// command of the view fails: moves after it do nothing, whatever the pointer does.
TEST_F(WinDragTest, ADraggedPopupFollowsThePointerAndIsKeptOnItsMonitor)
{
    struct Ending {
        const char* name;
        const char* event;
        bool failingCommand; // the view has a "mouse-cancel" command that fails
    };
    for (const Ending& ending : {Ending{"release", "mouse-release", false}, Ending{"cancel", "mouse-cancel", false},
                                 Ending{"cancel-failing", "mouse-cancel", true}}) {
        SCOPED_TRACE(ending.name);
        g_constrained = 0;
        CWinDrag* popup = window(ending.name, true);
        ASSERT_NE(nullptr, popup);
        if (ending.failingCommand) {
            CObject* made = nullptr;
            CAttrMap args;
            args[CString("on-event")].setFromText("mouse-cancel");
            args[CString("run-event")].setFromText("no-such-event");
            args[CString("run-event-target")].setFromText(".");
            ASSERT_EQ(std::vector<std::string>{},
                      chainText(popup->createChild(made, CString("ui:view-command"), CString("fails"), false, nullptr,
                                                   &args)));
        }
        pointer(500, 400);
        CAttrMap press;
        pointerRecord(press, 10, 10);
        ASSERT_EQ(std::vector<std::string>{}, chainText(popup->runEvent(CString("mouse-press"), press)));
        EXPECT_TRUE(popup->isDragging);
        pointer(520, 395);
        CAttrMap move;
        pointerRecord(move, 30, 5);
        ASSERT_EQ(std::vector<std::string>{}, chainText(popup->runEvent(CString("mouse-move"), move)));
        pointer(530, 390);
        ASSERT_EQ(std::vector<std::string>{}, chainText(popup->runEvent(CString("mouse-move"), move)));
        EXPECT_EQ(230.0, at(popup, "x"));
        EXPECT_EQ(140.0, at(popup, "y"));
        EXPECT_EQ(0, g_constrained);
        CAttrMap release;
        pointerRecord(release, 40, 0);
        const std::vector<std::string> failure = chainText(popup->runEvent(CString(ending.event), release));
        EXPECT_EQ(ending.failingCommand, !failure.empty());
        EXPECT_FALSE(popup->isDragging);
        EXPECT_EQ(1, g_constrained);
        // After the release moves do nothing.
        pointer(600, 600);
        ASSERT_EQ(std::vector<std::string>{}, chainText(popup->runEvent(CString("mouse-move"), move)));
        EXPECT_EQ(230.0, at(popup, "x"));
    }
}

TEST_F(WinDragTest, TheMainWindowNeverMovesButRunsItsCommands)
{
    CWinDrag* main = window("fixed", false);
    ASSERT_NE(nullptr, main);
    for (const char* event : {"mouse-press", "mouse-move", "mouse-release"}) {
        CObject* made = nullptr;
        CAttrMap args;
        args[CString("on-event")].setFromText(event);
        args[CString("toggle-attr")].setFromText(event);
        ASSERT_EQ(std::vector<std::string>{}, chainText(main->createChild(made, CString("ui:view-command"),
                                                                          CString(event), false, nullptr, &args)));
    }
    pointer(500, 400);
    for (const char* event : {"mouse-press", "mouse-move", "mouse-release"}) {
        CAttrMap args;
        pointerRecord(args, 1, 1);
        pointer(530, 390);
        ASSERT_EQ(std::vector<std::string>{}, chainText(main->runEvent(CString(event), args))) << event;
    }
    EXPECT_EQ(-1.0, at(main, "x"));
    EXPECT_EQ(-1.0, at(main, "y"));
    EXPECT_EQ(0, g_constrained);
    EXPECT_EQ("1", text8(main->getAttr(CString("mouse-press"))));
    EXPECT_EQ("", text8(main->getAttr(CString("mouse-move")))) << "dragging never started";
    EXPECT_EQ("1", text8(main->getAttr(CString("mouse-release"))));
}

TEST_F(WinDragTest, ErrorMessageCopiesItsText)
{
    CWinErrorMessage* error = window<CWinErrorMessage>("error", true, "ui:win-error-message");
    ASSERT_NE(nullptr, error);
    ASSERT_TRUE(set(error, "title-message", "Disk full: the preset was not saved.").empty());
    ASSERT_EQ(std::vector<std::string>{}, chainText(error->runEvent(CString("copy-to-clipboard"))));
    CString pasted;
    pasted.getFromClipboard();
    EXPECT_EQ("Disk full: the preset was not saved.", text8(pasted));

    CWinErrorMessage* empty = window<CWinErrorMessage>("empty", true, "ui:win-error-message");
    ASSERT_EQ(std::vector<std::string>{}, chainText(empty->runEvent(CString("copy-to-clipboard"))));
    pasted.getFromClipboard();
    EXPECT_EQ("", text8(pasted));

    CWinDrag* plain = window("plain", true);
    const std::vector<std::string> lines = chainText(plain->runEvent(CString("copy-to-clipboard")));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(0u, lines[0].find("Unknown event 'copy-to-clipboard'.")) << lines[0];
}

} // namespace
} // namespace qor::test
